#pragma once
// The walk over one source entry's directory tree (BackupDirTree): which
// directories are selected, links followed or noted, destination folders
// made, every file selected and compared with its destination copy, and
// the files that need a copy handed to the copier (backup/PendingCopy.h).
//
// A folder is listed through one open descriptor with one statx per entry;
// a destination copy is looked up relative to its open folder, and the
// decision reads no file when size and time decide. Memory grows with the
// depth and the subfolders of one folder, never with the number of files.
// Link loops are caught by the set of folders (device, inode) entered in
// this entry and a depth cap.
//
// Local destinations, separate files (layouts 0-3) or zip archives (4-7,
// through TWalkSetup::Zip), or an FTP server (TWalkSetup::Ftp). Run-thread only.

#include "backup/FileOps.h"
#include "backup/FileSelection.h"
#include "backup/PendingCopy.h"
#include "backup/SourceFiles.h"
#include "backup/WalkDecisions.h"
#include "foundation/BuConsts.h"

#include <QSet>
#include <QString>

#include <functional>
#include <set>
#include <utility>

class TBackupTask;
class TExtensionList;
class TRunControl;
class TRunObserver;
class TDirScan;
class TZipLayout;
class TFtpDestination;
struct TStatInfo;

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
  bool UseArchiv = false;
  bool ResArchiv = false;
  TFileSystem SourceType = TFileSystem::fsNotAvail;
  QString ReplSourceDrv;     // drive replacement of a snapshot
  bool Prompt = false;
  TSelectionContext Selection;
  TRunControl* Control = nullptr;
  TRunObserver* Observer = nullptr;
  TFileCopier* Copier = nullptr;
  bool Encrypt = false;      // files are enciphered (the copier has the cipher)
  // Total progress: the files and bytes of the run examined so far.
  std::function<void(int files, qint64 bytes)> TotalProgress;
  // The zip layouts (4-7) add files to archives (backup/ZipLayouts.h).
  TZipLayout* Zip = nullptr;
  // An FTP destination (layouts 0-3; with Zip, layouts 6 and 7, whose
  // server directories it enters) instead of a local folder
  // (backup/FtpDestination.h); Copier is then unused.
  TFtpDestination* Ftp = nullptr;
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

// Deepest folder level a walk enters (links can build any depth).
inline constexpr int MaxWalkDepth = 256;

class TDirWalk {
public:
  TDirWalk(const TWalkSetup& setup, TFileOps& ops, TWalkCounters& counters, TBuStatus& status);
  ~TDirWalk();
  TDirWalk(const TDirWalk&) = delete;
  TDirWalk& operator=(const TDirWalk&) = delete;

  // One entry: its source root, its destination folder and the root's
  // times and attributes (invalid times for a drive root).
  void BackupEntry(const TExtensionList& entry, const QString& srcRoot, const QString& dstRoot,
                   const TFileTimestamps& dirTimes, quint32 dirAttr);

  // ---- for the copier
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
  // Set by the copier while a completed file's archive bit is still set.
  void SetArchLeft() { FArchLeft = true; }
  // The destination folder made last (each is made once per run).
  const QString& CurDir() const { return FCurDir; }
  void SetCurDir(const QString& dir) { FCurDir = dir; }
  void ShowTotalProgress();
  // Removes the temporary files of killed runs in the destination folder
  // dir (those no running process holds), once per walk, and logs each.
  void SweepTempFiles(const QString& dir);

private:
  struct TDirArgs;
  struct TDirCall;
  struct TDirDone;
  struct TFileCall;

  // false: the walk ends here (stopped, or a completion said so).
  bool BackupDirTree(const TDirArgs& args);
  // Links: false when the directory ends here; may redirect args.
  bool FollowLink(TDirArgs& args, bool selected);
  bool WalkSubDirs(TDirCall& call, const TDirArgs& args, bool& filesSkipped);
  bool ScanFiles(TDirCall& call);
  // The listed entry as a file of the folder to select, or false with a
  // line for what is skipped (devices, link loops, unreadable entries).
  bool TakeSourceFile(const TDirCall& call, const TDirScan& scan, TFileCall& file);
  // One selected file of a local destination; false ends the walk.
  bool BackupLocalFile(TDirCall& call, const TFileCall& file);
  // One selected file of a zip layout (ZipLayouts.cpp); false ends the walk.
  bool ZipFile(TDirCall& call, const TFileCall& file);
  // One selected file of an FTP destination; false ends the walk.
  bool FtpFile(TDirCall& call, const TFileCall& file);
  void UpToDateFile(TDirCall& call, const TFileCall& file, int mark, const TStatInfo& dst);
  bool MakeFileDir(TDirCall& call);
  // The destination folder of call, made or found once: false when it
  // cannot be made.
  bool MakeDestDir(TDirCall& call);
  // Opens the local destination folder for its files' look-ups and sweeps
  // it as SweepTempFiles does, through the same listing.
  void OpenDestDir(TDirCall& call);
  void FinishDirectory(TDirCall& call);
  // After the copies into the folder: its times and attributes, or its
  // removal when empty; the source folder's removal in move mode.
  void FinishDestDir(const TDirDone& dir);
  // A pause completes the copies in flight first (their wait pauses them).
  void WaitWhilePaused();
  QString DestFileName(const QString& name) const;

  TWalkSetup FSetup;
  TFileOps& FOps;
  TWalkCounters& FCounters;
  TBuStatus& FStatus;
  const TExtensionList* FEntry = nullptr;
  TFileSelection* FSelection = nullptr;
  QString FCurDir;
  QString FSrcRoot;
  bool FArchLeft = false;
  TSourceFileNeeds FNeeds;
  TArchiveRule FArchiveRule;
  std::set<std::pair<quint64, quint64>> FEntered;
  std::set<QString> FSwept;
};
