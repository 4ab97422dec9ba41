#pragma once
// What the directory walk shares with the destinations it writes to and
// with its copier: the run's setup, the counters, the log, the stop and
// the destination folder made last. The walk owns one (backup/DirWalk.h);
// a destination (backup/WalkDestination.h) or a copier
// (backup/PendingCopy.h) reaches the walk through it only. Run-thread only.

#include "backup/FileOps.h"
#include "backup/FileSelection.h"
#include "backup/RunEnumsFwd.h"
#include "foundation/FileSystems.h"

class TDirScan;

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <set>

class TBackupTask;
class TFileCopier;
class TRunControl;
class TRunObserver;
class TWalkDestination;
struct THeldCopy;

// The counts of one entry's walk.
struct TWalkCounters {
  int FileCount = 0;
  int CopiedCount = 0;
  int ErrorCount = 0;
  int WarningCount = 0;
  qint64 CopiedBytes = 0;
  qint64 ExaminedBytes = 0;
  qint64 ErrorBytes = 0;
};

// What the walk takes from its run.
struct TWalkSetup {
  const TBackupTask* Task = nullptr;
  QString BaseDir;
  QString DriveMask;         // DriveId, or the default mask
  int DstIgnore = 0;         // bit 0: a difference of one hour is no difference
  bool ClearDest = false;    // the destination was emptied for this run
  bool UseChanged = false;
  bool ResetChanged = false;
  TFileSystem SourceType = TFileSystem::fsNotAvail;
  // Source and local destination keep times to the nanosecond: compared
  // exactly, the change times too where the run writes no archive marks.
  bool ExactTimes = false;
  QString ReplSourceDrv;     // drive replacement of a snapshot
  bool Prompt = false;
  TSelectionContext Selection;
  TRunControl* Control = nullptr;
  TRunObserver* Observer = nullptr;
  // The copier of a local destination (separate files or per-folder
  // archives); none for an FTP server.
  TFileCopier* Copier = nullptr;
  bool Encrypt = false;      // files are enciphered (the copier has the cipher)
  // Total progress: the files and bytes of the run examined so far.
  std::function<void(int files, qint64 bytes)> TotalProgress;
  // Where the selected folders and files go: a local folder, zip archives
  // or an FTP server (not owned).
  TWalkDestination* Destination = nullptr;
  // The run's local destination folder (its device and inode; 0 for none):
  // a source folder that is it is left out of the walk.
  quint64 DestDevice = 0;
  quint64 DestInode = 0;
  // The longest file name (bytes) the destination takes.
  int MaxNameBytes = 255;
  // The source files this run moved away (move mode), for the run's
  // synchronisation: their copies are no gone files.
  QSet<QString>* MovedSources = nullptr;
  // Zip layouts in move mode: the sources whose entries wait for their
  // archive to take its name. They are moved away only then, and stay
  // when it cannot (MoveArchivedSources).
  QStringList* ArchivedSources = nullptr;
  // Layouts 4 and 5: the "Copied" lines of the run's archive, held until it
  // takes its name (ReleaseHeldCopies).
  QVector<THeldCopy>* HeldCopies = nullptr;
};

class TWalkContext {
public:
  TWalkContext(const TWalkSetup& setup, TFileOps& ops, TWalkCounters& counters, TBuStatus& status);
  TWalkContext(const TWalkContext&) = delete;
  TWalkContext& operator=(const TWalkContext&) = delete;

  const TBackupTask& Task() const { return *FSetup.Task; }
  const TWalkSetup& Setup() const { return FSetup; }
  TFileOps& Ops() { return FOps; }
  TWalkCounters& Counters() { return FCounters; }
  TBuStatus& BuStatus() { return FStatus; }
  void Line(int level, const QString& text) const;
  void Error(int level, const QString& group, const QString& text, int code) const;
  int LogMode() const { return FOps.Sink().LogMode; }
  bool Stopped() const;
  void Stop();

  // The root of the entry being walked (without a trailing "/").
  const QString& EntryRoot() const { return FEntryRoot; }
  void SetEntryRoot(const QString& root) { FEntryRoot = root; }
  // Set by the copier while a completed file's archive bit is still set;
  // cleared when a folder's files are scanned.
  void SetArchLeft(bool left = true) { FArchLeft = left; }
  bool ArchLeft() const { return FArchLeft; }
  // The destination folder made last (each is made once per run).
  const QString& CurDir() const { return FCurDir; }
  void SetCurDir(const QString& dir) { FCurDir = dir; }
  void ShowTotalProgress();
  // Removes the temporary files of killed runs in the destination folder
  // dir (those no running process holds), once per walk, and logs each.
  void SweepTempFiles(const QString& dir);
  // The same through scan, the open listing of dir, which is rewound after.
  void SweepTempFiles(TDirScan& scan, const QString& dir);

  // The destination name of a source file name (case change, replaced characters).
  QString DestFileName(const QString& name) const;
  // Where the source file is read: its snapshot path, else source.
  QString ReadPath(const QString& source) const;

private:
  TWalkSetup FSetup;
  TFileOps& FOps;
  TWalkCounters& FCounters;
  TBuStatus& FStatus;
  QString FEntryRoot;
  QString FCurDir;
  bool FArchLeft = false;
  std::set<QString> FSwept;
};
