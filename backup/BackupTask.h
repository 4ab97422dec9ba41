#pragma once
// The backup task: every setting a task consists of, shared by the run, the
// editor, the restore and the companion programs. The editor's option
// controls are plain members here (their check state is the stored Boolean);
// the editor shows them and the engine reads them, neither reaches into the
// other. The task file form is in BackupTaskFile.h, the new-task state in
// SetNewTaskDefaults.

#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/PreferencesFwd.h"
#include "services/ftp/FtpParams.h"
#include "backup/MailData.h"
#include "backup/SourceEntries.h"
#include "backup/TaskSecrets.h"
#include "foundation/NetConnections.h"
#include "foundation/TimePeriod.h"
#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>

// A program run before or after a backup.
struct TExternalProg {
  QString Command;
  int ErrorLevel = 1;
  // Bits 0-11 time-out in seconds; flags below.
  int Wait = 0;
  static constexpr int ConsoleWindow = 0x1000;
  static constexpr int Enabled = 0x2000;
  static constexpr int IgnoreTimeout = 0x4000;
  static constexpr int AsAdmin = 0x8000;
  static constexpr int TimeoutMask = 0x0FFF;
  // ErrorLevel of the program after a backup: flags, not a limit.
  static constexpr int SkipOnCancel = 1;
  static constexpr int SkipOnErrors = 2;
  static constexpr int SkipWhenIdle = 4;
  static constexpr int IgnoreExitCode = 8;
  bool IsEnabled() const { return (Wait & Enabled) != 0; }
  bool operator==(const TExternalProg&) const = default;
};

// No command, switched off, waiting without a time-out; ErrorLevel = value.
inline void InitExternalProg(TExternalProg& prog, int value)
{
  prog = TExternalProg();
  prog.ErrorLevel = value;
}

// The key length chosen for encrypted files (the editor's radio buttons).
enum class TEncKeyChoice { ekAuto, ek128, ek256 };

// Destination layouts (DestMode): 0-3 files copied one by one, 4-7 zip archives.
namespace DestModes {
inline constexpr int SeparateDrives = 0;
inline constexpr int FullPath = 1;
inline constexpr int OneDirectory = 2;
inline constexpr int ByRootDirectory = 3;
inline constexpr int OneZip = 4;
inline constexpr int ZipPerRootDir = 5;
inline constexpr int ZipPerDriveAndSubDir = 6;
inline constexpr int ZipPerSubDir = 7;
inline bool IsZipMode(int destMode) { return destMode >= OneZip; }
}  // namespace DestModes

// The log mode bit that asks for the list of errors during the backup.
inline constexpr int ShowErrorsLogBit = 1024;
// The part of the program's log mode that is a task's default.
inline constexpr int TaskLogModeMask = 0x47;
inline const QString DefaultZipName = QStringLiteral("TN-Zip-%date%");

// The copy buffer of a task, in bytes: what the editor offers, and what a
// task file may give (a value outside is brought inside when read).
namespace TaskBufferBounds {
inline constexpr int Min = 64 * 1024;
inline constexpr int LocalMax = 512 * 1024 * 1024;
inline constexpr int FtpMax = 16 * 1024 * 1024;
inline constexpr int Fallback = 256 * 1024;  // a task without a buffer size
}  // namespace TaskBufferBounds
// The smallest segment of a split zip archive, in bytes.
inline constexpr qint64 MinZipSegmentSize = 64 * 1024;

class TBackupTask {
public:
  // The state of a new, empty task from the program's settings and the
  // account given on the command line (cmdAltUser). The source entries,
  // TimeOutMax, LastCrypt, EncChg, LastBackupTime and ArchFile stay; callers
  // that start a new task clear the entries themselves.
  void SetNewTaskDefaults(const TTnSettings& settings, const TUserAccount& cmdAltUser = TUserAccount());

  // Counters of every entry to their saved copies and back (around a run).
  void SaveEntryCounters();
  void RestoreEntryCounters();

  // The value stored as "Encrypt": 0 off, else 1 automatic, 2 128 bit, 3 256 bit.
  int EncryptValue() const;
  // TaskBufferSize within its bounds for the destination: the one size every
  // copy, cipher and archive worker of a run takes.
  int TaskBufferBytes() const;
  // Any entry that is selected and has directory filter masks.
  bool HasDirFilters() const;

  // ---- names
  QString LoadedTaskName;   // the task file last read or written
  QString ActTaskName;      // the active task file

  // ---- destination
  bool BuFtp = false;                   // the destination is an FTP server
  QString Destination;                  // BuDest: the destination directory as entered
  QStringList DestHistory;              // BuDest's drop-down list, newest first
  TFileSystem TargetType = TFileSystem::fsNotAvail;  // of Destination, when found (ProbeDestination, the run)
  QString DriveId;
  TFtpParams FtpPar;
  TUserAccount UserAccount;             // account of a network destination (section "User")
  int DestMode = 0;                     // DestModes
  QString UserZipName = DefaultZipName; // ZipDefault
  QString ZipName;                      // ZipNameEdit: the zip archive's name pattern
  qint64 MaxZipSize = 0;                // segment size, 0 = not split
  bool ClearDest = false;

  // ---- task
  QString TaskNote;
  QString TaskPwd;                      // asked before the editor overwrites the file
  int MaxRate = 0;                      // kByte/s, 0 = unlimited
  TThreadPriority TaskPriority = TThreadPriority::tpNormal;
  bool FullSpeed = true;

  // ---- mail
  TMailData MailData;
  TMailMode MailMode = TMailMode::mmNone;  // cbMail = MailMode != mmNone

  // ---- source handling
  bool SourceDelete = false;            // cbSourceDelete
  int DelSourceDelDir = 0;              // bit 0 emptied subdirectories, bit 1 emptied roots
  bool Verify = false;                  // cbVerify
  bool UseVss = false;                  // cbUseVss mirrors it
  bool IgnoreJunctions = true;
  bool UseJunctions = false;
  bool FollowJunctions = false;
  bool ScanDirs = false;
  bool SkipDir = false;
  bool NoVolCheck = false;

  // ---- compression and encryption
  bool Compress = false;                // cbCompress
  bool ZipCompress = false;             // cbZipCompress: per file as zip, not gzip
  QStringList AktNoComp;                // types never compressed
  int LastCrypt = 0;                    // Encrypt as read; after a run 0 or 1
  bool Encrypt = false;                 // cbEncrypt
  TEncKeyChoice EncKey = TEncKeyChoice::ekAuto;  // rbEncAuto, rbEnc128, rbEnc256
  bool EncNames = false;                // cbEncNames (zip layouts only)
  bool EncChg = false;                  // the encryption choice changed since the last run
  bool FixPwd = false;                  // cbFixPwd
  QString CryptPwd;                     // fixed encryption password (empty = asked at run time)

  // ---- copying
  TTextChange FnMode = TTextChange::tcNone;
  int TaskBufferSize = 0;               // bytes; the workers take TaskBufferBytes()
  int CopyTimeout = 60;                 // seconds, 0 = none
  int TimeOutMax = 5;
  int DeltaTime = 2;                    // seconds of tolerance
  int DstIgnore = 2;                    // 0 no, 1 yes, 2 automatic
  int CompareMode = 0;                  // 0 newer, 1 differing time, 2 time or size, 3 size
  bool NoWriteCache = false;
  bool WriteTsFile = false;
  bool DisplayOff = false;
  TCharRepl ReplMode = TCharRepl::cpNot;
  QChar ReplChar = u'~';
  bool CopySummary = false;             // cbCopySummary
  bool Xattrs = false;              // cbXattrs
  bool CopyPerms = false;               // cbCopyPerms
  bool CreationTime = true;             // cbCreationTime
  bool NoAttributes = false;            // cbNoAttributes
  bool DelDir = false;                  // cbDelDir: empty directories at the destination
  bool ResetChanged = false;               // ResetChangedCB: reset the archive bit
  bool UseChanged = false;               // UseChangedCB: use the archive bit
  bool ArchFile = false;                // cbArchFile: only files with the archive bit

  // ---- log
  int TaskProtMode = 0;                 // log mode flags; bit 10 stored for ShowErrors
  bool ShowErrors = false;
  bool ErrorSummary = false;
  QString TaskLogName;                  // pattern; empty = the program's default log
  QString LastLogFile;                  // expanded when read

  // ---- synchronisation and old versions
  int SyncMode = 0;                     // 0 off, 1 all, 2 selected keep others, 3 selected delete others
  bool SyncBefore = false;
  bool SyncRecycle = false;             // cbSyncRecycle
  bool KeepBak = false;                 // KeepBakCB
  bool KeepSync = false;                // KeepSyncCB
  TSecSettings BakSec;
  TSecSettings SyncSec;

  // ---- programs before and after
  int CmdEnc = 0;                       // 1: commands stored enciphered
  TExternalProg BuPreCmd;
  TExternalProg BuPostCmd;

  // ---- counters
  int BackupCount = 1;
  TDateTime LastBackupTime = 0;         // 0 = never
  QString LastBuTime;                   // the label's text of the last backup time

  // ---- entries and filters
  QStringList MaskExprs;                // predefined directory filter masks
  TTimePeriod NewPeriod;                // time slot of new entries
  bool SortDirs = false;
  bool IncludeSubDirs = false;
  // The source entries (SelectedDirBox): checked = Selected, greyed = not IsAvailable.
  TSourceEntryList Entries;

  // The stored forms of the passwords and commands read from the task file,
  // used again while they stand for the same text.
  TStoredSecrets StoredSecrets;
};
