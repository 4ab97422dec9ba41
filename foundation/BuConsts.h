#pragma once
// Suite-wide enumerations and small shared records.
//
// The ordinals of these enumerations are stored in task and settings files:
// never reorder members, only append new ones at the end.

#include "foundation/DateTimeUtils.h"
#include "foundation/EnumSet.h"
#include "foundation/PrinterSettings.h"

#include <QChar>
#include <QMargins>
#include <QString>

class QLocale;

// Where security copies (older versions) of replaced files are stored.
enum class TSecDirMode { sdNone, sdSubDir, sdSepDir, sdRootDir, sdRootDate, sdRootDrive };
// What security copies cover.
enum class TSecSelection { ssDirs, ssFiles };
using TSecSelections = TEnumSet<TSecSelection>;
// The job of a restore, verification or cleanup dialog.
enum class TAction { taRestore, taVerify, taCleanup };
// What is done with the computer after a run.
enum class TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum class TSuspendMode { smNone, smStandby, smHibernate };
// How a job started automatically or from the command line ends and prompts.
enum class TInteraction { iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone };
// Placement of the status window.
enum class TStatusStyle { ssDefault, ssNormal, ssOnTop, ssBehind };
// Whether the file-type list of a source entry includes or excludes.
enum class TIncludeMode { buInclude, buExclude };
// Caption kind of the task editor.
enum class TACaptionType { ctNew, ctNewTask, ctBuTask };
// Edit state of the loaded task.
enum class TEditStatus { esNew, esChanged, esSaved };
// File-size limit of a source entry.
enum class TSizeMode { szAll, szSmaller, szLarger, szBetween };
// Trigger of an automatic backup slot.
enum class TAutoStart { asNone, asLogon, asDaily, asDailyAt, asLogoff, asWeekly, asWeekDay, asByRequest };
// Status of a backup run.
enum class TBuStatus { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };
// Result of a backup job; brRepeat asks the caller to run the job again.
enum class TBuResult { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };
// Replacement of characters not allowed in target file names.
enum class TCharRepl { cpNot, cpSimple };
// Where the settings folder came from: default, the stored value, the command line.
enum class TIniLoc { ilNormal, ilValueStore, ilCommand };
// File system of a source or destination; fsOther for every type the
// others do not name (xfs, tmpfs, fuse, ...), which must not get FAT's limits.
enum class TFileSystem { fsNotAvail, fsNtfs, fsExtFat, fsLtfs, fsRemote, fsReFS, fsBTRFS, fsCryptomat, fsExt4, fsFat, fsOther };
// Backup mode of a rotation schedule.
enum class TSchedMode { smNormal, smDiff, smIncr, smDiff2, smIncr2 };
// Window options.
enum class TWindowAction { waDefPos, waChangeSize, waToolTips };
using TWindowActions = TEnumSet<TWindowAction>;

// Rotation schedule of an automatic slot.
struct TSchedule {
  int StepMode = 0;
  int LastZyk = 0;
  int AktZyk = 0;
  int WeekZyk = 0;
  int NumZyk = 0;
  int FullZyk = 0;
  TSchedMode SchedMode = TSchedMode::smNormal;
};

// How security copies are kept.
struct TSecSettings {
  TSecDirMode DirMode = TSecDirMode::sdNone;
  QString DirPrefix;
  QString DirSuffix;
  QString FileSuffix;
  int MaxHist = 0;
  int MinHist = 0;
  int AgeInWeeks = 0;
  TSecSelections Selection;
  QChar BDateSeparator;

  // The character right after "%bdate%" in FileSuffix (found without regard
  // to case) when at least two characters follow the token, else U+0000;
  // stored in BDateSeparator and returned.
  QChar GetBDateSeparator();
};

// A window's stored place: left and top on a single-monitor and on a
// multi-monitor desktop, client width and height, the difference between
// actual and stored client width, and the pixels per inch of w and h.
struct TFormPos {
  int xprim = 0;
  int xmult = 0;
  int yprim = 0;
  int ymult = 0;
  int w = 0;
  int h = 0;
  int wdiff = 0;
  int dpi = 0;
};

// Which old logs to delete.
struct TDateSelection {
  int Mode = 0;
  int Count = 0;
  int Auto = 0;
  TDateTime Date = 0;
  bool operator==(const TDateSelection&) const = default;
};

// Proxy of the update check.
struct TProxyParams {
  bool UseProxy = false;
  QString Server;
  QString Username;
  QString Password;
  int Port = 0;
  bool operator==(const TProxyParams&) const = default;
};

// ---- program preferences and program-wide state

struct TTnCopySettings {
  QString NoCompress;  // comma list of extensions not to compress
  int CompMode = 0;
  int BufferSize = 0;
  int FTPBufferSize = 0;
  bool operator==(const TTnCopySettings&) const = default;
};

// Default prefixes and suffixes of security copies of backups and synchronisations.
struct TTnSecCopySettings {
  QString BakPrefix;
  QString SyncPrefix;
  QString BakSuffix;
  QString SyncSuffix;
  bool operator==(const TTnSecCopySettings&) const = default;
};

struct TTnViewSettings {
  TWindowActions WindowActions;
  bool SizeProgress = false;
  bool InstantShowTask = false;
  bool StatusOnTop = false;
  bool PlaySound = false;
  bool ShowNotifications = false;
  bool ShowToolTips = false;
  bool DarkMode = false;
  int AutoWaitTime = 0;
  int ComBgCol = 0;  // colours with red in the low byte
  int ComFgCol = 0;
  QString CustomCols;
  bool operator==(const TTnViewSettings&) const = default;
};

struct TTnStartSettings {
  bool NoSplashScreen = false;
  bool FailNotification = false;
  bool ScanOnStart = false;
  bool UpdateChg = false;
  bool CheckUpdates = false;
  TProxyParams ProxySettings;
  int StartupDelay = 0;
  bool operator==(const TTnStartSettings&) const = default;
};

struct TTnShutdownSettings {
  TDownMode DownMode = TDownMode::dmNone;
  bool LockComputer = false;
  int ShutdownDelay = 0;
  bool operator==(const TTnShutdownSettings&) const = default;
};

// LogMode bits 0-1: level (0 off, 1 short, 2 long, 3 verbose); 4: warnings
// (short) or skipped files (long); 8, 16, 32: logs of verification, restore
// and cleanup; 64: print after a backup; 128 shown as "E"; 256: delete
// previous entries; 512: task-specific log file.
struct TTnLogSettings {
  int LogMode = 0;
  int LogSize = 0;  // kB
  bool DecimalSizes = false;
  QString MailLogPrefix;
  TDateSelection LogDelSettings;
  bool operator==(const TTnLogSettings&) const = default;
};

struct TTnOtherSettings {
  QString DefaultTask;
  QString DefDriveId;
  int MinPwdLength = 0;
  int MaxWaitTime = 0;
  bool ContextMenu = false;
  bool UseWizard = false;
  bool VssLog = false;
  bool SMTPLog = false;
  bool operator==(const TTnOtherSettings&) const = default;
};

// Folders chosen by the user (empty for the defaults).
struct TTnDirectories {
  QString TaskDir;
  QString LogDir;
  QString TempDir;
  TIniLoc IniLoc = TIniLoc::ilNormal;
  bool UseTaskDir = false;
  bool UseLogDir = false;
  bool UseTempDir = false;
  bool operator==(const TTnDirectories&) const = default;
};

// The program preferences.
struct TTnSettings {
  TTnCopySettings CopySettings;
  TTnSecCopySettings SecCopySettings;
  TTnViewSettings ViewSettings;
  TTnStartSettings StartSettings;
  TTnShutdownSettings ShutdownSettings;
  TPrinterSettings PrinterSettings;
  TTnLogSettings LogSettings;
  TTnOtherSettings OtherSettings;
  TTnDirectories Directories;
  bool operator==(const TTnSettings&) const = default;
};

// The extensions that are never compressed; always part of NoCompress.
extern const QString DefaultNoCompress;

// The range of a number of the preferences. The settings file brings a
// stored value into it, and the preferences dialog offers no other.
struct TIntLimits {
  int Min;
  int Max;
  int Step = 1;
  constexpr int Clamp(int value) const { return value < Min ? Min : value > Max ? Max : value; }
};

namespace TnLimits {
inline constexpr TIntLimits BufferSize{65536, 16777216, 65536};  // bytes; the dialog shows KiB
inline constexpr TIntLimits FtpBufferSize{65536, 16777216, 65536};
inline constexpr TIntLimits CompMode{0, 2};
inline constexpr TIntLimits AutoWaitTime{1, 20};
inline constexpr TIntLimits StartupDelay{5, 3600};
inline constexpr TIntLimits ProxyPort{0, 65535};
inline constexpr TIntLimits ShutdownDelay{0, 600};
inline constexpr TIntLimits LogSize{50, 10000, 100};  // kB
inline constexpr TIntLimits LogDeleteCount{1, 999};
inline constexpr TIntLimits MinPwdLength{5, 64};
inline constexpr TIntLimits MaxWaitTime{1, 60};
}  // namespace TnLimits

// The built-in defaults of the preferences (LogDelSettings untouched). A
// key missing from the settings file reads as the same default: both come
// from one table.
void DefaultSettings(TTnSettings& settings);

class TMemIniFile;
// The preferences in section "Config" of a settings file. Keys that are
// missing give the built-in defaults; numbers outside their TnLimits are
// brought into them. The folders are read and written only where their
// Use... flag is set, so a folder from the command line never replaces the
// stored one. The printer settings (the
// viewer's section), dark mode, the update check, the proxy and the context
// menu are kept elsewhere and left as they are.
void ReadTnSettings(const TMemIniFile& ini, TTnSettings& settings);
void WriteTnSettings(TMemIniFile& ini, const TTnSettings& settings);
// The built-in defaults, then the file; false when the file does not exist.
// Raises EFOpenError when it exists but cannot be read.
bool LoadTnSettings(const QString& iniName, TTnSettings& settings);
// Writes the preferences into the file, keeping its other content; raises
// EWriteError (the old file stays as it was).
void SaveTnSettings(const QString& iniName, const TTnSettings& settings);

// Weekday names of the user's locale, 1 = Monday ... 7 = Sunday; empty
// for any other number.
QString GetLongDayName(int day);
QString GetShortDayName(int day);

// The short code of the program that started a run (StartApp): "", "WS"
// (task scheduler), "QL", "BK", "ZM"; empty for other numbers.
QString StartAppCode(int startApp);
