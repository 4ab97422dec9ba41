#pragma once
// The cleanup task: which backup folder is cleaned up, what is deleted
// there (files, whole top-level folders, or only security copies), how old
// it must be, which types and names count, whether files whose origin is
// gone go (synchronisation), whether only the oldest files go until enough
// space is free, and what is logged and mailed. The cleanup dialog shows
// and edits one task; the run reads it, so a cleanup also runs headless
// from a task file.
//
// The option fields carry the names of the dialog's controls in their
// comments. The task file form is in CleanupTaskFile.h. Plain data; one
// thread at a time.

#include "backup/MailData.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "backup/TaskSecrets.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/PreferencesFwd.h"
#include "foundation/TextFilter.h"
#include "services/ftp/FtpParams.h"

#include <QString>
#include <QStringList>

// What is deleted (rbFiles, rbDirs, rbBakFiles).
namespace CleanSubjects {
inline constexpr int Files = 0;
inline constexpr int RootDirs = 1;
inline constexpr int SecCopies = 2;
}  // namespace CleanSubjects

// Age modes of a cleanup: 0 all; 1-4 older than the count in days, weeks,
// months, years; 5 before the date; 6 since the date.
namespace CleanAgeModes {
inline constexpr int All = 0;
inline constexpr int Days = 1;
inline constexpr int Weeks = 2;
inline constexpr int Months = 3;
inline constexpr int Years = 4;
inline constexpr int Before = 5;
inline constexpr int Since = 6;
}  // namespace CleanAgeModes

// Synchronisation: off, with the backup's own source folders, with SyncDir.
namespace CleanSyncModes {
inline constexpr int Off = 0;
inline constexpr int Origin = 1;
inline constexpr int Select = 2;
}  // namespace CleanSyncModes

inline constexpr int CleanMinCount = 1;
inline constexpr int CleanMaxCount = 999;
inline constexpr int CleanHistoryCount = 50;
inline constexpr qint64 DefaultCleanVolSize = 104857600;
// The security-copy age integer: 6 months, not active.
inline constexpr int DefaultSecOptions = 4102;

// The security-copy age as one integer ("SecOptions"): bits 0-11 the count,
// bits 12-15 the unit (0 weeks, 1 months, 2 years; others read as weeks),
// bit 16 set when the option is on.
struct TSecCopyAge {
  bool Active = false;  // cxSecOptions
  int Count = 6;        // reSecCount
  int Unit = 1;         // 0 rbSecWeeks, 1 rbSecMonths, 2 rbSecYears

  int Value() const;
  static TSecCopyAge FromValue(int value);
};

// The snapshot of the dialog's settings, taken before a task file is read
// and put back when the dialog closes, so that a loaded task never becomes
// the user's defaults.
struct TDOptions {
  int DeleteMode = 0;
  int SyncMd = 0;
  int TmCount = 0;
  int SMode = 0;
  int PMode = 0;
  int SecMode = 0;
  qint64 VolSize = 0;
  TDateTime Date = 0;
  bool Incl = false;
  bool Excl = false;
  bool DelVol = false;
  bool Unpack = false;
  bool NoCrypt = false;
  bool EmptyDirs = false;
  bool Recycle = false;
  TSecSettings Bak;
  TSecSettings Sync;
  QString SDir;
  QString DrvId;
  QString Types;
  bool RegExp = false;
  TFilterMode FilterMode = TFilterMode::fmOff;
  QString FilterString;
  TFtpParams FFtpPar;
};

class TCleanupTask {
public:
  // The state of a dialog just created, from the preferences.
  explicit TCleanupTask(const TTnSettings& settings);

  // The snapshot into DOptions, and back (RestoreOptions also clears the
  // mail and "Retain empty root directories"; LoadedTask becomes false).
  void SaveOptions();
  void RestoreOptions();

  // Text put first in its history (equal entries removed, at most
  // CleanHistoryCount).
  void SetDirectory(const QString& dir);
  void SetSyncDir(const QString& dir);
  // VolSizeText as bytes; false when it is no size.
  bool VolSize(qint64& size) const;
  void SetVolSize(qint64 size);
  // The type list as the run compares it: upper case, without dots.
  QStringList TypeList() const;

  // ---- where
  bool CuFtp = false;              // rbFtp
  QString Directory;               // cbDir text
  QStringList DirHistory;
  TFtpParams FtpPar;
  TUserAccount UserAccount;        // of a network location

  // ---- what
  int Subject = CleanSubjects::Files;
  int AgeMode = CleanAgeModes::Weeks;
  int TimeCount = 4;               // reCount
  TDateTime Date = 0;              // dpDate, without a time
  int TypeMode = 0;                // 0 rbAllTypes, 1 cbIncludeTypes, 2 cbExcludeTypes
  QString TypeListText;            // TypenEdit
  bool Unpack = true;              // UnPackCB
  bool ConsiderEnc = true;         // cbHasCrypt
  TTextFilter DFilter{true, true};
  TSecSettings BakSec;
  TSecSettings SyncSec;
  TSecCopyAge SecAge;              // cxSecOptions, reSecCount, unit
  int SyncMode = CleanSyncModes::Off;
  QString SyncDir;                 // cbSyncDir text
  QStringList SyncDirHistory;
  QString DriveIdent;              // folder-name mask of drive folders, "?" for the drive
  bool DelVol = false;             // cbDelVol
  QString VolSizeText;             // edVolSize

  // ---- how
  bool Recycle = false;            // RecycleCB: into the trash
  bool RetainEmptyDirs = false;    // cbEmptyDirs
  bool RetainEmptyRoot = false;    // cbEmptyRoot

  // ---- log and mail
  int ProtMode = 0;
  QString TaskLogName;
  TMailMode MailMode = TMailMode::mmNone;
  TMailData MailData;

  // ---- names and state
  QString FIniName;
  QString BuJobName;
  QString CJobName;
  TEditStatus EditStatus = TEditStatus::esNew;
  bool Loading = false;
  bool LoadedTask = false;
  int CuAction = 0;
  TDOptions DOptions;
  TStoredSecrets StoredSecrets;
};
