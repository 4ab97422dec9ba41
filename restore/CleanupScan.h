#pragma once
// Selecting what a cleanup deletes from a backup in the separate-files
// layout: old files, security copies past an age, files whose origin is
// gone, files of chosen types, whole top-level folders, or the oldest files
// until enough space is free. The scan walks the backup folder (never
// through a link: a linked folder is neither entered nor listed, a link to
// a file is no stored file) and fills a TFileTransferList with everything
// that is to go; the run (CleanupRun.h) then deletes the selected entries.
//
// Times are Unix seconds of the UTC write time in 64 bits; the references
// are local calendar moments turned into UTC (AgeSelection.h). A top-level
// folder is judged by the date in its name, else by the newest write time
// in its tree, never by its own time (which a rename or a new entry sets).
//
// Run-thread only; Stopped is asked between entries.

#include "backup/SecurityCopies.h"
#include "foundation/PreferencesFwd.h"
#include "restore/AgeSelection.h"
#include "restore/SecCopySettings.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class TCleanupTask;
class TExtFtp;
class TFileTransferList;

// The age selection of a cleanup (age modes of CleanupTask.h, counted from
// today; 5 and 6 from the task's date). Its text begins "Only root
// directories " for the root-folder subject, else "Only files "; mode 0
// reads "All files".
TAgeSelection CleanupAgeSelection(int ageMode, int count, const QDate& date, const QDate& today, bool rootDirs);
// Security copies dated before this moment (Unix seconds, UTC) are expired.
qint64 SecCopyLimit(int count, int unit, const QDate& today);

// name with every digit at or after startPos (1-based; below 1 counts as
// 1) replaced by "?".
QString MaskDigits(const QString& name, int startPos);
// Whether fileName carries the date of a security copy (by the "%bdate%"
// in the suffix of bakSec, then of syncSec, each only with ssFiles selected)
// earlier than secLimit.
bool IsOldSecCopyFile(const QString& fileName, qint64 secLimit, const TSecSettings& bakSec, const TSecSettings& syncSec);
// Whether dirName carries a date "yyyy-mm-dd" earlier than secLimit.
bool IsOldSecCopyDir(const QString& dirName, qint64 secLimit);
// The first date "yyyy-mm-dd" in name as local midnight in Unix seconds.
bool DateInName(const QString& name, qint64& unixTime);

// Why dir cannot serve as the folder a cleanup judges files by their origin
// in: not named, below the mount folders (/media, /run/media, /mnt) on a
// volume not mounted, missing, no folder, or not readable; empty when it
// can. Against such a folder every file would count as orphaned.
QString CompareFolderProblem(const QString& dir);

struct TCleanupScanHooks {
  std::function<bool()> Stopped;
  std::function<void(const QString& text)> ShowDir;    // the folder being looked at
  std::function<void(const QString& text)> ShowFound;  // "Found: ..."
};

class TCleanupScan {
public:
  // today: the local date the ages count from.
  TCleanupScan(const TCleanupTask& task, TFileTransferList& list, const TTnSettings& settings, const QDate& today,
               TCleanupScanHooks hooks = {});

  const TAgeSelection& Age() const { return FAge; }
  qint64 SecLimit() const { return FSecLimit; }
  int TypeMode() const { return FTypeMode; }
  // "all", "of type "...", "except for types "..."".
  QString TypeText() const;
  // Selected file entries (folders in the root-folder subject).
  int Count() const { return FCount; }

  // The backup lies on this FTP server: dir and the roots are absolute
  // server paths, read over the client (FtpFolderReader.h) with the same
  // rules as a local backup; the origins stay local.
  void SetFtp(TExtFtp* ftp) { FFtp = ftp; }

  // Scans the backup folder dir as the task asks: with synchronisation
  // with the origin, each drive folder (or the drive folder dir lies in)
  // against its drive; else dir against the task's SyncDir. False when the
  // origin was asked for and none was found. A folder to compare with that
  // is not available (CompareFolderProblem) stops the scan before its part
  // of the backup: OriginProblem then says why, and the list must not be
  // used.
  bool ScanRoots(const QString& dir);
  const QString& OriginProblem() const { return FOriginProblem; }
  // Scans one root (SubDir empty) against syncRoot.
  void ScanCleanupDir(const QString& root, const QString& syncRoot);

  // Keeps selected only the oldest files whose sizes bring the free space
  // of the backup's file system (freeBytes now) to at least targetBytes;
  // the others leave the list. A target of 0, or one already reached,
  // selects nothing. Returns the bytes the kept entries hold.
  qint64 ApplyFreeSpace(qint64 targetBytes, qint64 freeBytes);

  // Internal to the walk.
  struct TWalk;

private:
  void ScanRootDirs(const QString& root);
  void ScanFtpRootDirs(const QString& root);
  // The names of the folders in the server folder dir, in byte order.
  QStringList FtpFolders(const QString& dir) const;
  bool ScanToOrigin(const QString& dir);
  // Whether the scan judges files by a folder to compare with.
  bool ComparesWithOrigin() const;
  // Whether dir may serve as that folder; else OriginProblem says why.
  bool OriginAvailable(const QString& dir);

  const TCleanupTask& FTask;
  TFileTransferList& FList;
  const TTnSettings& FSettings;
  TCleanupScanHooks FHooks;
  TAgeSelection FAge;
  qint64 FSecLimit = 0;
  int FTypeMode = 0;
  QStringList FTypes;
  TSecCopyFilter FBakMasks;   // the security copies of backups the task selects
  TSecCopyFilter FSyncMasks;  // and of synchronisations
  int FCount = 0;
  TExtFtp* FFtp = nullptr;
  QString FOriginProblem;
};
