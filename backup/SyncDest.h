#pragma once
// Synchronisation of a local destination with one source entry: what is gone
// from the source (or, in the selecting modes, no longer selected) is
// deleted from the entry's destination folder, or moved to the trash.
//
// Destination names are matched against the source folder's listing mapped
// the way the copy maps names (FnMode, replaced characters), so a copy made
// under a changed name is never taken for a gone file. Packed copies
// (".gz", ".gze", ".enc", ".zip") and old versions are traced back to their
// source names.
//
// It never deletes outside the run's base folder: a destination folder that
// does not lie inside it (after links are resolved) is refused, links at the
// destination are removed as links and never entered, and a source that
// cannot be read deletes nothing. Every failed deletion is an error line of
// group "S" and makes the result false.
//
// With KeepSync nothing is deleted: a file or folder that would be is
// renamed into a synchronisation copy (beside it or in a copy folder, by
// SyncSec). Without it, the old versions of a deleted file go with it and
// emptied version folders are removed.
//
// The number of destination files examined is kept in the entry
// (SyncCount) as the 100 % mark of the next run's progress; without one, a
// quick count of the destination comes first.
//
// Run-thread only.

#include "backup/FileSelection.h"
#include "backup/RunObserver.h"
#include "backup/SecurityCopies.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Preferences.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TBackupTask;
class TExtensionList;
class TFileOps;

struct TSyncSetup {
  const TBackupTask* Task = nullptr;
  QString BaseDir;  // the run's base folder at the destination
  TSelectionContext Selection;
  const TRunControl* Control = nullptr;
  TRunObserver* Observer = nullptr;  // the item and folder being synchronised, the progress
  TDateTime StartTime = 0;           // of the run, for the elapsed time
  // A line for the report mail.
  std::function<void(const QString& line)> Mail;
  // Shows the source error in a box (prompting runs without SkipDir).
  std::function<void(const QString& text)> ErrorBox;
  // Source files the run itself moved away: their copies are never deleted.
  const QSet<QString>* MovedSources = nullptr;
  // The preferences' default suffixes of synchronisation copies.
  TTnSecCopySettings SecCopy;
};

// A destination file's name traced back to its source file.
struct TSyncTraced {
  QString Unpacked;  // the name with its packed ending removed
  QString Source;    // the source's name (an old version's file)
  QString Packed;    // the packed ending removed ("gz", ...; lower case), or empty
  QString OwnExt;    // that ending as the file has it (".GZ"), or empty
};
// Whether the destination file name stands for a source file that is gone:
// sourceHas tells whether the source folder holds a file of a name (as the
// copy names it). Old-version names are traced to their file's name in
// plain and ".enc" copies, and with versionsInPacked in every packed form.
bool SyncFileGone(const TBackupTask& task, const QString& name, const std::function<bool(const QString&)>& sourceHas,
                  TSyncTraced& traced, bool versionsInPacked = false);

// Whether a synchronisation in syncMode (1 all, 2 selected keep others, 3
// selected delete others) removes a file: gone from the source, selected by
// the entry, at the top of an entry with an include list.
bool SyncRemovesFile(int syncMode, bool gone, bool selected, bool topOfIncludeList);

// "No files deleted", "1 file deleted", "%u files deleted"; "No files", "1 file", "%u files".
QString SyncDeletedText(int n);
QString SyncFilesText(int n);
// The closing lines of an entry's synchronisation, its status and after
// errors a warning, each to the log (line) and to the report mail.
void ReportSyncEnd(const std::function<void(const QString&)>& mail, const std::function<void(const QString&)>& line,
                   int deleted, bool ok);
// The time-stamp file and the snapshot document at the top of a destination.
bool IsInternalTopFile(const QString& name);
// A name that stays one folder entry: no "/", not "." or "..".
bool IsSingleName(const QString& name);
// With copies kept beside their files (no copy folder in sec): the file,
// traced to its source, already is a synchronisation copy and stays.
bool IsSyncCopyBeside(const TSecSettings& sec, const QString& name, const TSyncTraced& traced,
                      const TTnSecCopySettings& defaults);
// Files a synchronisation never removes: the internal ones at the top of a
// destination and link descriptors.
bool SyncIgnoresFile(bool top, const QString& name);

// What the removal loop of one destination level (SyncRemoveGoneFiles)
// asks of a local or an FTP synchronisation.
struct TSyncFileSteps {
  int SyncMode = 1;
  bool TopOfIncludeList = false;  // the top level of an entry with an include list
  QString SrcDir;                 // the level's source folder, for the log
  std::function<bool()> Stopped;
  // Logs that the file index of the names is examined; false passes it over.
  std::function<bool(int index)> Examine;
  // Whether the file's source is gone (traced to it), and whether the entry
  // selects that source.
  std::function<bool(const QString& name, TSyncTraced& traced)> Gone;
  std::function<bool(const TSyncTraced& traced)> Selected;
  // Deletes the file or keeps it as a synchronisation copy; false on an error.
  std::function<bool(const QString& name, const TSyncTraced& traced)> Remove;
  std::function<void(int level, const QString& text)> Line;
};
// Examines the names of a destination level in order and removes each file
// the synchronisation mode removes; examined (and levelExamined) count the
// files examined. False when a removal failed; on a cancel it ends early
// with stopped set.
bool SyncRemoveGoneFiles(const QStringList& names, const TSyncFileSteps& steps, int& levelExamined, int& examined,
                         bool& stopped);

// The name under which the copy stores a source file or folder.
QString CopyFileName(const TBackupTask& task, const QString& sourceName);
QString CopyDirName(const TBackupTask& task, const QString& sourceName);

class TSyncDest {
public:
  TSyncDest(const TSyncSetup& setup, TFileOps& ops);
  ~TSyncDest();
  TSyncDest(const TSyncDest&) = delete;
  TSyncDest& operator=(const TSyncDest&) = delete;

  // Synchronises dest with source for the entry. deleted: the run's count
  // (files deleted or moved), errors: the run's error count. True when it
  // finished without an error. Sets the entry's SyncCount.
  bool SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest, int& deleted, int& errors);

  // The number of destination files a synchronisation of the entry would
  // examine, added to its SyncCount.
  void CountDestFiles(TExtensionList& entry, const QString& source, const QString& dest);

private:
  struct TLevel;
  using TTraced = TSyncTraced;
  void CountDestDir(const QString& srcDir, const QString& dstRel, quint32& count) const;
  bool SyncDestDir(const QString& srcDir, const QString& dstRel, bool included, int& deleted, int& examined);
  bool SyncSubDirs(TLevel& level, bool included, int& deleted, int& examined);
  bool SyncFiles(TLevel& level, int& deleted, int& examined);
  void ShowProgress(int examined);
  bool FileGone(const TLevel& level, const QString& name, TTraced& traced) const;
  bool FileSelected(const TLevel& level, const QString& sourceName) const;
  bool RemoveFile(TLevel& level, const QString& name, const TTraced& traced, int& deleted);
  bool KeepFileCopy(TLevel& level, const QString& name, const TTraced& traced, int& deleted);
  bool RemoveDestDir(const QString& dstRel, const QString& name, int& deleted, int& examined);
  bool KeepDirCopy(const QString& dstRel, const QString& name, int& deleted, int& examined);
  void DeleteOldVersions(TLevel& level, const TTraced& traced) const;
  void RemoveEmptyVersionDirs(const TLevel& level) const;
  void RemoveEmptyDir(const TLevel& level, bool& result);
  bool CreateCopyDir(const QString& dir) const;
  void Removed(const QString& text) const;
  void Renamed(const QString& kind, const QString& from, const QString& to, const QString& extra) const;
  bool Stopped() const;
  QString Relative(const QString& path) const;
  void Line(int level, const QString& text) const;
  void Error(int level, const QString& text, int code) const;

  TSyncSetup FSetup;
  TFileOps& FOps;
  TProgressThrottle FThrottle;
  const TExtensionList* FEntry = nullptr;
  TFileSelection* FSelection = nullptr;
  QString FSrcRoot;
  QString FDstRoot;
};
