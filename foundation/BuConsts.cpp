#include "foundation/BuConsts.h"

#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinApiUtils.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

// ---- program-wide state

TTnSettings TnSettings;
QString IniFolder;
QString ProgIniName;
QString IniName;
QString ProgTempFolder;
QString TempFolder;
QString DocFolder;
QString TaskFolder;
QString DefLogName;
QString CurUserName;
int ErrorCount = 0;
int StartApp = 0;
int RunExitCode = 0;
bool ScreenReaderActive = false;
bool TaskSchedulerAvailable = false;
bool Is64BitWindows = IsWindows64Bit();
bool Is64BitProcess = IsNative64Bit();
bool IsWin2000OrLater = true;
bool IsVistaOrLater = true;
bool IsWin7OrLater = true;
bool IsWin8OrLater = true;
bool IsWin10OrLater = true;

QString TnDateFormat = QStringLiteral("yyyy-mm-dd");
QString TnLongTimeFormat = QStringLiteral("hh:nn:ss");
QString TnShortTimeFormat = QStringLiteral("hh:nn");
QString TnPickerDateFormat = QStringLiteral("yyyy-MM-dd");
QString TnPickerTimeFormat = QStringLiteral("HH:mm");

const QString DefaultNoCompress = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,"
    "ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

QChar TSecSettings::GetBDateSeparator()
{
  const qsizetype p = FileSuffix.indexOf(QLatin1String("%bdate%"), 0, Qt::CaseInsensitive);
  // Counted from 1 as the token's position P: a separator needs P + 7 < length.
  BDateSeparator = p >= 0 && p + 1 + 7 < FileSuffix.size() ? FileSuffix[p + 7] : QChar(0);
  return BDateSeparator;
}

void InitBuConsts()
{
  CurUserName = GetCurrentUserName();
  DocFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ScreenReaderActive = IsScreenReaderActive();
  TaskSchedulerAvailable = false;
  ErrorCount = 0;
  StartApp = 0;
  RunExitCode = 0;
}

void InitIniNames(const QString& iniFolder, const QString& progFolder, const QString& progName)
{
  IniFolder = AddPathDelimiter(iniFolder);
  IniName = IniFolder + progName + QStringLiteral(".ini");
  ProgIniName = AddPathDelimiter(progFolder) + progName + QStringLiteral(".ini");
  DefLogName = ReplaceFileExt(IniName, QStringLiteral(".log"));
  if (!TnSettings.Directories.LogDir.isEmpty())
    DefLogName = JoinPath(TnSettings.Directories.LogDir, ExtractFileName(DefLogName));
}

// ---- date and time formats, day names, codes

void InitDateTimeFormats(const QLocale& locale)
{
  const QString time = locale.timeFormat(QLocale::ShortFormat);
  if (time.contains(u'a', Qt::CaseInsensitive)) {
    TnPickerTimeFormat = QStringLiteral("hh:mm tt");
    TnShortTimeFormat = QStringLiteral("hh:nn am/pm");
    TnLongTimeFormat = QStringLiteral("hh:nn:ss am/pm");
  } else {
    TnPickerTimeFormat = QStringLiteral("HH:mm");
    TnShortTimeFormat = QStringLiteral("hh:nn");
    TnLongTimeFormat = QStringLiteral("hh:nn:ss");
  }
  // The order of the fields of the locale's short date.
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const qsizetype d = date.indexOf(u'd');
  const qsizetype m = date.indexOf(u'M');
  const qsizetype y = date.indexOf(u'y');
  auto before = [](qsizetype a, qsizetype b) { return a >= 0 && (b < 0 || a < b); };
  if (before(m, d) && before(m, y))
    TnPickerDateFormat = QStringLiteral("MM/dd/yyyy");
  else if (before(d, m) && before(d, y))
    TnPickerDateFormat = QStringLiteral("dd.MM.yyyy");
  else
    TnPickerDateFormat = QStringLiteral("yyyy-MM-dd");
  TnDateFormat = TnPickerDateFormat;
}

void InitDateTimeFormats()
{
  InitDateTimeFormats(QLocale());
}

QString GetLongDayName(int day)
{
  return day >= 1 && day <= 7 ? QLocale().dayName(day, QLocale::LongFormat) : QString();
}

QString GetShortDayName(int day)
{
  return day >= 1 && day <= 7 ? QLocale().dayName(day, QLocale::ShortFormat) : QString();
}

QString StartAppCode(int startApp)
{
  static const char* const kCodes[] = {"", "WS", "QL", "BK", "ZM"};
  return startApp >= 0 && startApp < 5 ? QString::fromLatin1(kCodes[startApp]) : QString();
}

// ---- defaults and the settings file

void DefaultSettings(TTnSettings& s)
{
  const TDateSelection logDel = s.LogSettings.LogDelSettings;
  s = TTnSettings();
  s.CopySettings = {DefaultNoCompress, 1, 4194304, 262144};
  s.SecCopySettings = {QStringLiteral("~"), QStringLiteral("_"), QStringLiteral("bak"), QStringLiteral("sync")};
  TTnViewSettings& v = s.ViewSettings;
  v.PlaySound = v.ShowNotifications = v.ShowToolTips = true;
  v.AutoWaitTime = 5;
  v.ComBgCol = 0xA0FFFF;
  v.ComFgCol = 0x0000FF;
  TTnStartSettings& st = s.StartSettings;
  st.FailNotification = st.ScanOnStart = st.CheckUpdates = true;
  st.ProxySettings.Port = 80;
  st.StartupDelay = 10;
  s.ShutdownSettings.DownMode = TDownMode::dmShutdown;
  s.PrinterSettings.Init();
  s.LogSettings.LogMode = 57;
  s.LogSettings.LogSize = 1000;
  s.LogSettings.MailLogPrefix = QStringLiteral("TN");
  s.LogSettings.LogDelSettings = logDel;
  TTnOtherSettings& o = s.OtherSettings;
  o.DefDriveId = QStringLiteral("Drv?");
  o.MinPwdLength = 8;
  o.MaxWaitTime = 2;
  o.UseWizard = true;
  TTnDirectories& d = s.Directories;
  d.UseTaskDir = d.UseLogDir = d.UseTempDir = true;
}

namespace {

const QString kConfig = QStringLiteral("Config");

// An integer in the suite's syntax ("$" or "0x" for hexadecimal).
int ReadNumber(const TMemIniFile& ini, const QString& key, int def)
{
  qint64 v = 0;
  return TryStrToInt64(ini.ReadString(kConfig, key, QString()).trimmed(), &v) ? static_cast<int>(v) : def;
}

QString HexText(quint32 value)
{
  return u'$' + IntToHexGrouped(value, 4, 0);
}

// Bits 0-11 Count, 12-15 Mode (1 to 4), bit 16 automatic deletion.
TDateSelection UnpackLogDelete(int packed)
{
  TDateSelection d;
  d.Count = packed & 0xFFF;
  const int mode = (packed >> 12) & 0xF;
  d.Mode = mode >= 1 && mode <= 4 ? mode : 0;
  d.Auto = (packed & 0x10000) ? 2 : 1;
  d.Date = std::floor(NowDateTime());
  return d;
}

quint32 PackLogDelete(const TDateSelection& d)
{
  const quint32 mode = d.Mode >= 1 && d.Mode <= 4 ? static_cast<quint32>(d.Mode) : 0;
  return (static_cast<quint32>(d.Count) & 0xFFF) | (mode << 12) | (d.Auto == 2 ? 0x10000u : 0u);
}

TDownMode ReadDownMode(const TMemIniFile& ini)
{
  int mode = ini.ReadInteger(kConfig, QStringLiteral("Shutdown"), 2);
  if (mode == static_cast<int>(TDownMode::dmPowerOff) && IsWin10OrLater)
    mode = static_cast<int>(TDownMode::dmShutdown);
  if (mode < 0 || mode > static_cast<int>(TDownMode::dmHybrid))
    mode = static_cast<int>(TDownMode::dmShutdown);
  return static_cast<TDownMode>(mode);
}

}  // namespace

void ReadTnSettings(const TMemIniFile& ini, TTnSettings& s)
{
  auto str = [&ini](const char* key, const QString& def) { return ini.ReadString(kConfig, QLatin1String(key), def); };
  auto num = [&ini](const char* key, int def) { return ini.ReadInteger(kConfig, QLatin1String(key), def); };
  auto flag = [&ini](const char* key, bool def) { return ini.ReadBool(kConfig, QLatin1String(key), def); };

  TTnCopySettings& c = s.CopySettings;
  const QString noCompress = str("NoCompress", {});
  c.NoCompress = SortCommaText(noCompress.isEmpty() ? DefaultNoCompress : noCompress + u',' + DefaultNoCompress);
  c.BufferSize = num("BufferSize", 4194304);
  c.FTPBufferSize = num("FtpBufferSize", 262144);
  c.CompMode = num("CompPref", 0);
  s.SecCopySettings = {str("BakPrefix", QStringLiteral("~")), str("SyncPrefix", QStringLiteral("_")),
                       str("BakSuffix", QStringLiteral("bak")), str("SyncSuffix", QStringLiteral("sync"))};

  TTnViewSettings& v = s.ViewSettings;
  v.WindowActions = {};
  v.SizeProgress = flag("SizeProgress", false);
  v.InstantShowTask = flag("InstantShow", false);
  v.StatusOnTop = flag("StatusOnTop", false);
  v.PlaySound = flag("PlaySound", true);
  v.ShowToolTips = flag("ShowHints", true);
  v.ShowNotifications = flag("ShowNotifications", v.ShowToolTips);
  v.AutoWaitTime = num("WaitTime", 5);
  v.ComBgCol = num("CommentBgColor", 10551295);
  v.ComFgCol = num("CommentFgColor", 255);
  v.CustomCols = str("CustomColors", {});

  TTnStartSettings& st = s.StartSettings;
  st.NoSplashScreen = flag("NoSplash", false);
  st.FailNotification = flag("NotifyFailure", true);
  st.ScanOnStart = flag("ScanDir", true);
  st.StartupDelay = num("Startup", 10);
  s.ShutdownSettings.DownMode = ReadDownMode(ini);
  s.ShutdownSettings.LockComputer = flag("LockComputer", false);
  s.ShutdownSettings.ShutdownDelay = num("ShutdownDelay", 0);

  TTnLogSettings& l = s.LogSettings;
  l.LogMode = ReadNumber(ini, QStringLiteral("Protocol"), 57);
  l.LogSize = num("ProtocolSize", 1000);
  l.DecimalSizes = flag("DecimalSizes", false);
  l.MailLogPrefix = str("MailLogPrefix", QStringLiteral("TN"));
  l.LogDelSettings = UnpackLogDelete(ReadNumber(ini, QStringLiteral("ProtocolDelete"), 12294));

  TTnDirectories& d = s.Directories;
  if (d.UseTaskDir)
    d.TaskDir = str("JobDir", {});
  if (d.UseLogDir)
    d.LogDir = str("ProtDir", {});
  if (d.UseTempDir)
    d.TempDir = str("TempDir", {});

  TTnOtherSettings& o = s.OtherSettings;
  o.DefaultTask = str("DefaultTask", {});
  o.DefDriveId = str("DriveId", QStringLiteral("Drv?"));
  o.MinPwdLength = num("MinPwdLength", 6);
  o.MaxWaitTime = num("MaxWaitTime", 2);
  o.UseWizard = flag("UseWizard", true);
  const int logFiles = num("LogFiles", 0);
  o.VssLog = (logFiles & 1) != 0;
  o.SMTPLog = (logFiles & 2) != 0;
}

void WriteTnSettings(TMemIniFile& ini, const TTnSettings& s)
{
  auto str = [&ini](const char* key, const QString& v) { ini.WriteString(kConfig, QLatin1String(key), v); };
  auto num = [&ini](const char* key, int v) { ini.WriteInteger(kConfig, QLatin1String(key), v); };
  auto flag = [&ini](const char* key, bool v) { ini.WriteBool(kConfig, QLatin1String(key), v); };

  str("NoCompress", s.CopySettings.NoCompress);
  num("BufferSize", s.CopySettings.BufferSize);
  num("FtpBufferSize", s.CopySettings.FTPBufferSize);
  num("CompPref", s.CopySettings.CompMode);
  str("BakPrefix", s.SecCopySettings.BakPrefix);
  str("SyncPrefix", s.SecCopySettings.SyncPrefix);
  str("BakSuffix", s.SecCopySettings.BakSuffix);
  str("SyncSuffix", s.SecCopySettings.SyncSuffix);
  const TTnViewSettings& v = s.ViewSettings;
  flag("SizeProgress", v.SizeProgress);
  flag("InstantShow", v.InstantShowTask);
  flag("StatusOnTop", v.StatusOnTop);
  flag("PlaySound", v.PlaySound);
  flag("ShowHints", v.ShowToolTips);
  flag("ShowNotifications", v.ShowNotifications);
  num("WaitTime", v.AutoWaitTime);
  num("CommentBgColor", v.ComBgCol);
  num("CommentFgColor", v.ComFgCol);
  str("CustomColors", v.CustomCols);
  num("Startup", s.StartSettings.StartupDelay);
  flag("NoSplash", s.StartSettings.NoSplashScreen);
  flag("NotifyFailure", s.StartSettings.FailNotification);
  flag("ScanDir", s.StartSettings.ScanOnStart);
  num("Shutdown", static_cast<int>(s.ShutdownSettings.DownMode));
  num("ShutdownDelay", s.ShutdownSettings.ShutdownDelay);
  flag("LockComputer", s.ShutdownSettings.LockComputer);
  str("Protocol", HexText(static_cast<quint32>(s.LogSettings.LogMode)));
  num("ProtocolSize", s.LogSettings.LogSize);
  flag("DecimalSizes", s.LogSettings.DecimalSizes);
  str("MailLogPrefix", s.LogSettings.MailLogPrefix);
  str("ProtocolDelete", HexText(PackLogDelete(s.LogSettings.LogDelSettings)));
  const TTnDirectories& d = s.Directories;
  if (d.UseTaskDir)
    str("JobDir", d.TaskDir);
  if (d.UseLogDir)
    str("ProtDir", d.LogDir);
  if (d.UseTempDir)
    str("TempDir", d.TempDir);
  const TTnOtherSettings& o = s.OtherSettings;
  str("DefaultTask", o.DefaultTask);
  str("DriveId", o.DefDriveId);
  num("MinPwdLength", o.MinPwdLength);
  num("MaxWaitTime", o.MaxWaitTime);
  flag("UseWizard", o.UseWizard);
  num("LogFiles", (o.VssLog ? 1 : 0) | (o.SMTPLog ? 2 : 0));
}

bool LoadTnSettings(const QString& iniName, TTnSettings& settings)
{
  DefaultSettings(settings);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  ReadTnSettings(ini, settings);
  return QFileInfo::exists(iniName);
}

void SaveTnSettings(const QString& iniName, const TTnSettings& settings)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  WriteTnSettings(ini, settings);
  ini.Save();
}
