#pragma once
// The selection preview of a source entry: the files a run of the task
// backs up (or leaves out), as preview lines in the order of a depth-first
// walk (a directory's line, its files, then its subdirectories).
//
// Line kinds, by the first character:
//   "*" + directory   a directory whose files follow; Count = their number
//   "#" + directory   a directory whose files are not listed
//   " " + name + "|" + date and time + "|" + size   a file
// A directory is its full path, or "./" + its path below the entry's
// directory ("./" alone for the entry's own); no "/" at its end.
//
// The builder decides with the run's own rules (backup/WalkDecisions.h):
// the files listed for Inverse = false are exactly those a run copies into
// an empty destination. Inverse = true lists every other file of the
// folders the run looks at (those that fail the tests, or the archive-bit
// rule), and marks with "#" the folders it leaves out and all below them.
//
// BuildPreviewList runs on any thread; the cancel flag is read after every
// file. TPreviewThread runs it on a worker thread.

#include "backup/FileSelection.h"

#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

class TBackupTask;
class TExtensionList;

struct TPreviewLine {
  QString Text;
  int Count = 0;  // for "*" lines: the files listed for the directory
};

struct TPreviewList {
  QVector<TPreviewLine> Lines;
  int Count = 0;    // files listed
  qint64 Size = 0;  // their total size
  bool Cancelled = false;
};

struct TPreviewRequest {
  bool Inverse = false;       // the files left out instead of those backed up
  bool FullPaths = false;     // full directory paths instead of relative ones
  bool ArchiveCheck = false;  // apply the task's archive-bit rule
  TSelectionContext Context;  // the run's context (today, last backup)
};

// The context of a preview of task now: today and the task's last backup.
TSelectionContext PreviewContext(const TBackupTask& task);

// Appends the preview lines of entry (its directory SPath) of task to
// list, adding the files listed to its Count and Size. False when cancel
// was set (list then holds what was built so far, Cancelled set).
bool BuildPreviewList(const TBackupTask& task, const TExtensionList& entry, const TPreviewRequest& request,
                      TPreviewList& list, const std::atomic_bool* cancel = nullptr);

// The builder on a worker thread. The task and entry are copied, so the
// caller may change its own while the thread runs. Result() is valid
// after finished().
class TPreviewThread : public QThread {
  Q_OBJECT
public:
  TPreviewThread(const TBackupTask& task, int entryIndex, const TPreviewRequest& request,
                 QObject* parent = nullptr);
  ~TPreviewThread() override;

  void Cancel() { FCancel = true; }
  const TPreviewList& Result() const { return FList; }

protected:
  void run() override;

private:
  TBackupTask* FTask;
  int FEntryIndex;
  TPreviewRequest FRequest;
  TPreviewList FList;
  std::atomic_bool FCancel{false};
};
