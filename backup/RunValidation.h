#pragma once
// The checks every start of a run makes before anything is touched, over
// plain paths so that the editor and the run share them:
//   - a destructive mode (clearing the destination, synchronisation that
//     deletes, moving the sources) is refused when the destination lies
//     inside a source, a source inside the destination, or the destination
//     is the root of a file system: clearing or synchronising would delete
//     the sources or a whole volume;
//   - a source that is the destination itself is refused in every mode;
//   - two source entries whose destination folders are the same are
//     refused: the second would overwrite, clear or synchronise away the
//     first one's files;
//   - a task file that an unattended run would execute must belong to the
//     user and must not be writable by group or others.
// Paths are compared after links are resolved where they exist, so a link
// cannot hide an overlap. Stateless; any thread may call these.

#include <QList>
#include <QString>

struct TRunPathEntry {
  QString Source;  // the entry's source folder
  QString Dest;    // the folder its files go to (empty: none, e.g. a zip layout)
};

struct TRunPathCheck {
  QString Destination;  // the base folder of the run
  QList<TRunPathEntry> Entries;
  bool ClearDest = false;
  bool SyncDeletes = false;
  bool MoveSources = false;

  bool Destructive() const { return ClearDest || SyncDeletes || MoveSources; }
};

enum class TRunPathError { None, DestInsideSource, SourceInsideDest, DestIsRoot, DestinationsCollide, SourceIsDest };

struct TRunPathVerdict {
  TRunPathError Error = TRunPathError::None;
  QString Path1;  // the paths involved
  QString Path2;
  QString Message;  // translated, for the log and the error box

  bool Ok() const { return Error == TRunPathError::None; }
};

TRunPathVerdict CheckRunPaths(const TRunPathCheck& check);

class TBackupTask;
// The check of a task's selected entries as a run uses them: destination
// is the run's base folder (resolved; cleared for FTP), modeClears adds the
// clearing that a full mode of the command line or a rotation step brings.
TRunPathCheck TaskRunPathCheck(const TBackupTask& task, const QString& destination, bool modeClears);

// The path with links resolved as far as it exists, "." and ".." removed,
// without a trailing "/" (except "/" itself).
QString ComparablePath(const QString& path);

// Empty when an unattended run may execute the task file, else the reason.
QString CheckTaskFileTrust(const QString& taskFile);
