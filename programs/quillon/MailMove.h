#pragma once
// Moving a profile's folder to another place without ever leaving the
// profile without a complete copy: every file is copied (links as links,
// times and permissions kept), the copy is read back and compared, made
// durable, and only then the profile list is pointed at the new place
// (by the caller's commit) and the old folder's content removed. A move
// cut off at any moment leaves a complete profile where the list points.
//
// Nothing raises; errors come back as text. Any thread, one move at a time.

#include <QString>

#include <functional>

namespace quillon {

// Stages reported to the hook (tests cut the move off there).
enum class TMoveStage { FileCopied, Copied, Committed, OldRemoved };

struct TMoveHooks {
  // The list is pointed at the new folder; false (with error) stops the
  // move before anything old is removed, and the copy is taken away again.
  std::function<bool(QString* error)> Commit;
  std::function<void(TMoveStage stage, int files)> Progress;
};

// from: the profile folder; to: an empty or missing folder outside from.
bool MoveFolderContents(const QString& from, const QString& to, const TMoveHooks& hooks, QString* error);

}  // namespace quillon
