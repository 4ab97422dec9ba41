#pragma once
// The deletions of a cleanup, all below the backup folder it names: files,
// whole folders with everything in them, and the folders a deletion left
// empty. Every path is reached from that folder without following a link
// (platform/PathBeneath.h); a link met on the way or inside a deleted tree
// is never followed and never deleted, so nothing outside the backup folder
// can go. Only regular files are deleted as files. Into the trash (the
// freedesktop trash of the user) a file or folder goes by its checked path.
//
// Each deletion is written to the run log (the levels of a cleanup: 2 for
// each deleted file or folder, 3 for the details of a tree); failures come
// back as the suite's error numbers. Run-thread only; stopped is asked
// between entries.

#include <QString>

#include <functional>

class TRunLog;

struct TTreeCounts {
  int Files = 0;   // files deleted
  int Errors = 0;  // files or folders that could not go
};

class TCleanupDeleter {
public:
  TCleanupDeleter(QString root, TRunLog& log, std::function<bool()> stopped);

  const QString& Root() const { return FRoot; }
  // path relative to the root ("a/b.txt"); false for a path not below it.
  bool Relative(const QString& path, QString& rel) const;

  // Deletes the regular file path; 0 or the error (a link or a folder at
  // path, or a link on the way, is refused).
  int DeleteFile(const QString& path, bool toTrash) const;
  // Deletes the folder path (a real folder below the root) with its tree;
  // into the trash whole. True when the folder is gone; with keepDir the
  // emptied folder stays and true means its files went.
  bool DeleteDir(const QString& path, bool toTrash, bool keepDir, TTreeCounts& counts) const;
  // Removes the empty folders below the root bottom-up, the root itself
  // too when delRoot; errors counts the folders that could not go.
  void RemoveEmptyDirs(bool delRoot, int& errors) const;

private:
  bool Stopped() const { return FStopped && FStopped(); }
  bool DeleteTreeAt(int parentFd, const QString& rel, bool delDir, TTreeCounts& counts) const;
  bool RemoveEmptyAt(int parentFd, const QString& rel, bool delThis, int& errors) const;

  QString FRoot;
  TRunLog& FLog;
  std::function<bool()> FStopped;
};

// The number of regular files below dir (links not followed).
int CountTreeFiles(const QString& dir);
