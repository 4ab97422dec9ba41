#pragma once
// The checks of a task before the editor saves it or a run starts it: the
// destination's name, the backup method against the source folders, folders
// that overlap. Widget-free and stateless, so the editor and the run make
// the same checks; the caller shows the messages.
//
// A path "lies in" another when it is that folder or below it (whole names,
// with case, as Linux compares them). A "drive" is the mount point that
// holds a path; a volume-name path (":label:/x") is resolved without a prompt.

#include <QString>

class TBackupTask;
class TExtensionList;
class TSourceEntryList;

// The first entry other than skipIndex whose folder (with its subfolders)
// holds path; with both, and when there is none, the first entry other than
// skipIndex that lies in path. -1 when none overlaps.
int FindOverlappingEntry(const TSourceEntryList& entries, const QString& path, bool both, int skipIndex);

// Every component of the destination is a valid file name; a volume-name
// path's label too; an address's scheme is left alone. An empty path is valid.
bool DestinationNameValid(const QString& path);

// Trailing blanks of every component removed, an empty component becomes
// "NewDir", a trailing "/" dropped ("/" stays).
QString NormalizeDestPath(const QString& text);

// The destination (resolved) with a volume-name path resolved to its mount
// point; the text itself when it is none or its volume is absent.
QString ResolvedDestination(const QString& destination);

// The destination is the root of the file system that holds a source entry,
// for a method that names no drive folder (all but 0 and 6). False for FTP.
bool DestOnSourceRoot(const TBackupTask& task);

enum class TMethodCheck { Ok, RootNamesNotUnique, SeveralDrives };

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
// The method against the source folders: methods 3 and 5 need unique last
// folder names, 1, 2, 4 and 7 one drive (or one volume label). With an empty
// newPath the whole list is checked, else newPath (with newVolume) against
// every entry but skipIndex.
TMethodCheck CheckMethodSources(const TBackupTask& task, const QString& newPath, const QString& newVolume,
                                int skipIndex);
// The message of a failed method check, translated.
QString MethodCheckMessage(TMethodCheck check, const TMethodCaptions& captions = EditorMethodCaptions());

// A source lies in the local destination, or the destination lies in a
// source other than an entry of single files: whatever the method, a backup
// would copy its own copies again. Links are resolved, so a link cannot hide
// the overlap.
bool DestinationOverlapsSources(const TBackupTask& task);
bool SourceOverlapsDestination(const TExtensionList& entry, const QString& destination);

// Fewer than two entries, or every entry on the first one's drive or with
// its (non-empty) volume label.
bool SourcesOnOneVolume(const TBackupTask& task);

// ---- the whole task, without questions: the first check that fails

enum class TTaskCheckError {
  None,
  NoSources,         // no source entry
  NoDestination,     // an empty local destination, or an FTP one without server or user
  IllegalDestName,   // a component of the destination is no valid name
  DestOnSourceRoot,  // the destination is the root of a source's drive (layouts other than 0 and 6)
  RootNamesClash,    // layouts 3 and 5: two sources end in the same folder name
  SeveralDrives,     // layouts 1, 2, 4 and 7: sources on more than one drive
  Overlap,           // a source inside the destination or the destination inside a source
  RunPaths,          // refused by the run's checks (destructive modes, shared destinations)
  MoveWithSync       // source files deleted after the backup while synchronisation deletes copies
};

struct TTaskCheck {
  TTaskCheckError Error = TTaskCheckError::None;
  QString Message;  // translated, for the error box
  bool Ok() const { return Error == TTaskCheckError::None; }
};

TTaskCheck CheckMethodSources(const TBackupTask& task, const TMethodCaptions& captions = EditorMethodCaptions());
// Deleting the source files after the backup and synchronisation together:
// the synchronisation would take each moved file for a gone one and delete
// its only copy. Task files come from outside, so every start checks it.
TTaskCheck CheckSourceDeletion(const TBackupTask& task);
// Sources present, a destination given, and no overlap of sources and the
// local destination (DestinationOverlapsSources).
TTaskCheck CheckDestination(const TBackupTask& task);
// The destination's name, its place on a source root, the method, source
// deletion with synchronisation, the destination, in the editor's order.
TTaskCheck ValidateTask(const TBackupTask& task, const TMethodCaptions& captions = EditorMethodCaptions());
