#pragma once
// The program preferences and the records they are made of, their
// defaults and limits, and their place in the settings file.
//
// The ordinals of these enumerations are stored in settings files: never
// reorder members, only append new ones at the end.

#include "foundation/DateTimeUtils.h"
#include "foundation/EnumSet.h"
#include "foundation/IniLocation.h"
#include "foundation/PrinterSettings.h"
#include "foundation/ShutdownModes.h"

#include <QString>

// Window options.
enum class TWindowAction { waDefPos, waChangeSize, waToolTips };
using TWindowActions = TEnumSet<TWindowAction>;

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
// Writes the one preference stored under key (compared without case),
// leaving the others; false when none is stored under it.
bool WriteTnSetting(TMemIniFile& ini, const TTnSettings& settings, const QString& key);
// The built-in defaults, then the file; false when the file does not exist.
// Raises EFOpenError when it exists but cannot be read.
bool LoadTnSettings(const QString& iniName, TTnSettings& settings);
// Writes the preferences into the file, keeping its other content; raises
// EWriteError (the old file stays as it was).
void SaveTnSettings(const QString& iniName, const TTnSettings& settings);
