#pragma once
// The checks of a task before it is written or run, without questions: the
// destination's name, a destination on the root of a source drive, the
// sources a method allows, source and destination lying inside each other,
// and the run's own path checks (RunValidation.h). The editor and the
// new-task wizard show the message of the first check that fails; the
// questions that come after (source deletion, full modes) are theirs.
//
// Linux form: a "drive" is the mount point holding a path; paths compare
// with case and with links resolved where they exist, as path prefixes
// that end at a "/" (so "/data/a" does not lie inside "/data/ab"). A
// source inside its destination is refused as well as the reverse: a
// later synchronisation or a cleared destination would delete the source.
//
// Stateless; any thread may call these.

#include <QString>
#include <QStringList>

class TBackupTask;

enum class TTaskCheckError {
  None,
  NoSources,         // no source entry
  NoDestination,     // an empty local destination, or an FTP one without server or user
  IllegalDestName,   // a component of the destination is no valid name
  DestOnSourceRoot,  // the destination is the root of a source's drive (layouts other than 0 and 6)
  RootNamesClash,    // layouts 3 and 5: two sources end in the same folder name
  SeveralDrives,     // layouts 1, 2, 4 and 7: sources on more than one drive
  Overlap,           // a source inside the destination or the destination inside a source
  RunPaths           // refused by the run's checks (destructive modes, shared destinations)
};

struct TTaskCheck {
  TTaskCheckError Error = TTaskCheckError::None;
  QString Message;  // translated, for the error box
  bool Ok() const { return Error == TTaskCheckError::None; }
};

// The captions that the method messages name, as the asking window shows them.
struct TMethodCaptions {
  QString SeparateFiles;     // "Separate files" / "As separate files"
  QString SeparateDrives;    // "Separate directories for drives"
  QString ZipArchives;       // "Zip archive(s)" / "Into zip archive(s)"
  QString DriveAndSubDir;    // "Separated by drive and subdirectory"
  QString ByRootDirectory;   // "Separated by root directory"
};
// The editor's captions.
TMethodCaptions EditorMethodCaptions();

// An empty path is valid; a volume-name path (":label:/rest") needs a valid
// label; every component must be a valid file name.
bool DestinationNameValid(const QString& path);

// True when a local destination of a layout other than 0 and 6 is the root
// of its drive and a selected source lies on that drive.
bool DestOnSourceRoot(const TBackupTask& task);

// The sources a layout allows (true without sources): unique last folder
// names for layouts 3 and 5, one drive for 1, 2, 4 and 7 (or one volume
// name).
TTaskCheck CheckMethodSources(const TBackupTask& task, const TMethodCaptions& captions = EditorMethodCaptions());

// Sources present, a destination given, and no source inside the local
// destination nor the destination inside a source (an entry of single
// files may hold the destination).
TTaskCheck CheckDestination(const TBackupTask& task);

// Everything above in the editor's order, then the run's path checks: a
// task that passes is one the run accepts.
TTaskCheck ValidateTask(const TBackupTask& task, const TMethodCaptions& captions = EditorMethodCaptions());
