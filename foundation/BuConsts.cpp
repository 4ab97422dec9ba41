/*
 * Moves the preferences between their record and section "Config" of a settings file, and holds
 * small helpers for weekday names, start codes and the date separator of a suffix. VisitConfigKeys
 * is the one walk over keys, fields and defaults; the visitors TDefaultApplier, TConfigReader and
 * TConfigWriter give it its meaning, with overloads chosen by the types of field and default.
 * Loading applies the defaults first and then reads, so the Use... flags that DefaultSettings sets
 * let the folders be read too. Saving takes the same walk over a const record.
 */
#include "foundation/BuConsts.h"

#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinApiUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cmath>
#include <type_traits>

const QString DefaultNoCompress = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,"
    "ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

QChar TSecSettings::GetBDateSeparator()
{
  // The token is 7 characters long. For "%bdate%-x" p is 0 and 8 < 9 holds, giving "-"; for
  // "%bdate%-" 8 < 8 fails, giving U+0000, as does a suffix without the token.
  const qsizetype p = FileSuffix.indexOf(QLatin1String("%bdate%"), 0, Qt::CaseInsensitive);
  // Counted from 1 as the token's position P: a separator needs P + 7 < length.
  BDateSeparator = p >= 0 && p + 1 + 7 < FileSuffix.size() ? FileSuffix[p + 7] : QChar(0);
  return BDateSeparator;
}

// ---- day names, codes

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
  // startApp is the index, so the order must stay, and the bound 5 below has to grow with the
  // array.
  static const char* const kCodes[] = {"", "WS", "QL", "BK", "ZM"};
  return startApp >= 0 && startApp < 5 ? QString::fromLatin1(kCodes[startApp]) : QString();
}

// ---- defaults and the settings file

namespace {

const QString kConfig = QStringLiteral("Config");

// An integer in the suite's syntax ("$" or "0x" for hexadecimal).
int ReadNumber(const TMemIniFile& ini, const QString& key, int def)
{
  qint64 v = 0;
  // Parsing in 64 bits and then cutting to int lets a 32-bit pattern with its top bit set, as
  // HexText gets for a negative field, come back as the same negative number. Text that does not
  // parse gives def.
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
  // The default 12294 is 0x3006: Count 6, Mode 3, and bit 16 clear, so Auto 1. Modes 5 to 15 would
  // fit the four bits but become 0.
  d.Count = packed & 0xFFF;
  const int mode = (packed >> 12) & 0xF;
  d.Mode = mode >= 1 && mode <= 4 ? mode : 0;
  d.Auto = (packed & 0x10000) ? 2 : 1;
  // The packed number has no room for a date, so the day of reading is used, without its time.
  d.Date = std::floor(NowDateTime());
  return d;
}

quint32 PackLogDelete(const TDateSelection& d)
{
  const quint32 mode = d.Mode >= 1 && d.Mode <= 4 ? static_cast<quint32>(d.Mode) : 0;
  // Count is cut to 12 bits, so 4096 would be written as 0. Date is dropped, and an Auto other
  // than 2 reads back as 1.
  return (static_cast<quint32>(d.Count) & 0xFFF) | (mode << 12) | (d.Auto == 2 ? 0x10000u : 0u);
}

// How a key's text reads where its field alone does not say: a number in
// its range, a number written in hexadecimal ("$..."), the list that always
// holds the built-in extensions, and the two bits of "LogFiles".
struct TRanged {
  int Default;
  TIntLimits Limits;
};
// A type of its own, though it holds just an int, so that the overloads can tell a hexadecimal key
// from a decimal one.
struct THex {
  int Default;
};
struct TWithBuiltInNoCompress {};
// Holds references, so a visitor that gets this struct by value still sets the real flags. TBool
// is const bool when the settings are const.
template <typename TBool>
struct TLogFileBits {
  TBool& Vss;
  TBool& Smtp;
};

// Every key of section "Config" in the order a new file lists them: the key,
// its field, and its default, which is both the built-in preference and the
// value of a missing key. Defaults, reading and writing all walk this one
// list; a folder counts only where its Use... flag is set.
template <typename TSettings, typename TVisit>
void VisitConfigKeys(TSettings& s, TVisit&& visit)
{
  auto& c = s.CopySettings;
  visit("NoCompress", c.NoCompress, TWithBuiltInNoCompress{});
  visit("BufferSize", c.BufferSize, TRanged{4194304, TnLimits::BufferSize});
  visit("FtpBufferSize", c.FTPBufferSize, TRanged{262144, TnLimits::FtpBufferSize});
  // No compression: what task and settings files without the key have always meant.
  visit("CompPref", c.CompMode, TRanged{0, TnLimits::CompMode});
  auto& sec = s.SecCopySettings;
  visit("BakPrefix", sec.BakPrefix, QStringLiteral("~"));
  visit("SyncPrefix", sec.SyncPrefix, QStringLiteral("_"));
  visit("BakSuffix", sec.BakSuffix, QStringLiteral("bak"));
  visit("SyncSuffix", sec.SyncSuffix, QStringLiteral("sync"));
  auto& v = s.ViewSettings;
  visit("SizeProgress", v.SizeProgress, false);
  visit("InstantShow", v.InstantShowTask, false);
  visit("StatusOnTop", v.StatusOnTop, false);
  visit("PlaySound", v.PlaySound, true);
  visit("ShowHints", v.ShowToolTips, true);
  // The order of these two lines matters: with "ShowHints" stored as off and this key missing,
  // notifications are off as well.
  visit("ShowNotifications", v.ShowNotifications, bool(v.ShowToolTips));  // as read just before
  visit("WaitTime", v.AutoWaitTime, TRanged{5, TnLimits::AutoWaitTime});
  visit("CommentBgColor", v.ComBgCol, 0xA0FFFF);  // light yellow, red in the low byte
  visit("CommentFgColor", v.ComFgCol, 0x0000FF);  // red
  visit("CustomColors", v.CustomCols, QString());
  auto& st = s.StartSettings;
  visit("Startup", st.StartupDelay, TRanged{10, TnLimits::StartupDelay});
  visit("NoSplash", st.NoSplashScreen, false);
  visit("NotifyFailure", st.FailNotification, true);
  visit("ScanDir", st.ScanOnStart, true);
  auto& sd = s.ShutdownSettings;
  visit("Shutdown", sd.DownMode, static_cast<int>(TDownMode::dmShutdown));
  visit("ShutdownDelay", sd.ShutdownDelay, TRanged{0, TnLimits::ShutdownDelay});
  visit("LockComputer", sd.LockComputer, false);
  auto& l = s.LogSettings;
  visit("Protocol", l.LogMode, THex{57});
  visit("ProtocolSize", l.LogSize, TRanged{1000, TnLimits::LogSize});
  visit("DecimalSizes", l.DecimalSizes, false);
  visit("MailLogPrefix", l.MailLogPrefix, QStringLiteral("TN"));
  visit("ProtocolDelete", l.LogDelSettings, THex{12294});
  auto& d = s.Directories;
  // While a flag is off, reading leaves the field as it is and writing leaves the key alone.
  if (d.UseTaskDir)
    visit("JobDir", d.TaskDir, QString());
  if (d.UseLogDir)
    visit("ProtDir", d.LogDir, QString());
  if (d.UseTempDir)
    visit("TempDir", d.TempDir, QString());
  auto& o = s.OtherSettings;
  visit("DefaultTask", o.DefaultTask, QString());
  visit("DriveId", o.DefDriveId, GetDriveFolderMask());
  visit("MinPwdLength", o.MinPwdLength, TRanged{8, TnLimits::MinPwdLength});
  visit("MaxWaitTime", o.MaxWaitTime, TRanged{2, TnLimits::MaxWaitTime});
  visit("UseWizard", o.UseWizard, true);
  // The double parentheses make decltype look at an expression, which carries the const of s. The
  // plain member type would be bool, and a bool& cannot bind to a const record.
  visit("LogFiles", TLogFileBits<std::remove_reference_t<decltype((o.VssLog))>>{o.VssLog, o.SMTPLog}, 0);
}

// Sets a field to its default.
class TDefaultApplier {
public:
  // A new kind of field or default needs an overload here, in TConfigReader and in TConfigWriter,
  // since all three take the same walk.
  void operator()(const char*, QString& field, const QString& def) const { field = def; }
  void operator()(const char*, QString& field, TWithBuiltInNoCompress) const { field = DefaultNoCompress; }
  void operator()(const char*, int& field, int def) const { field = def; }
  void operator()(const char*, int& field, TRanged def) const { field = def.Default; }
  void operator()(const char*, int& field, THex def) const { field = def.Default; }
  void operator()(const char*, bool& field, bool def) const { field = def; }
  void operator()(const char*, TDownMode& field, int def) const { field = static_cast<TDownMode>(def); }
  // The log deletion keeps what it had.
  void operator()(const char*, TDateSelection&, THex) const {}
  void operator()(const char*, TLogFileBits<bool> field, int def) const
  {
    field.Vss = (def & 1) != 0;
    field.Smtp = (def & 2) != 0;
  }
};

}  // namespace

void DefaultSettings(TTnSettings& s)
{
  // Put aside because the reset below would clear it, and the visitor does nothing for this field.
  const TDateSelection logDel = s.LogSettings.LogDelSettings;
  s = TTnSettings();
  s.LogSettings.LogDelSettings = logDel;
  TTnDirectories& d = s.Directories;
  // Must come before the walk, which skips folders whose flag is off. The flags stay true
  // afterwards.
  d.UseTaskDir = d.UseLogDir = d.UseTempDir = true;
  VisitConfigKeys(s, TDefaultApplier());
  s.ViewSettings.DarkMode = false;
  TTnStartSettings& st = s.StartSettings;
  // These fields have no key in the walk, so their defaults are set by hand.
  st.CheckUpdates = true;
  st.ProxySettings.Port = 80;
  s.PrinterSettings.Init();
}

namespace {

// Fills a field from its key.
class TConfigReader {
public:
  explicit TConfigReader(const TMemIniFile& ini) : FIni(ini) {}
  void operator()(const char* key, QString& field, const QString& def) const { field = FIni.ReadString(kConfig, Key(key), def); }
  void operator()(const char* key, int& field, int def) const { field = FIni.ReadInteger(kConfig, Key(key), def); }
  void operator()(const char* key, bool& field, bool def) const { field = FIni.ReadBool(kConfig, Key(key), def); }
  void operator()(const char* key, int& field, TRanged def) const
  {
    // A stored "BufferSize" of 1000 becomes 65536 and a "CompPref" of 9 becomes 2. Step is not
    // applied, so a value between two steps is kept.
    field = def.Limits.Clamp(FIni.ReadInteger(kConfig, Key(key), def.Default));
  }
  void operator()(const char* key, int& field, THex def) const { field = ReadNumber(FIni, Key(key), def.Default); }
  void operator()(const char* key, TDateSelection& field, THex def) const
  {
    field = UnpackLogDelete(ReadNumber(FIni, Key(key), def.Default));
  }
  void operator()(const char* key, QString& field, TWithBuiltInNoCompress) const
  {
    // The built-in extensions are joined on at each read, so taking one out of the stored list has
    // no lasting effect.
    const QString own = FIni.ReadString(kConfig, Key(key), QString());
    field = SortCommaText(own.isEmpty() ? DefaultNoCompress : own + u',' + DefaultNoCompress);
  }
  void operator()(const char* key, TDownMode& field, int def) const
  {
    // Power off is shut down since Windows 10; an unknown mode too.
    int mode = FIni.ReadInteger(kConfig, Key(key), def);
    if (mode == static_cast<int>(TDownMode::dmPowerOff) && IsWin10OrLater)
      mode = static_cast<int>(TDownMode::dmShutdown);
    // This test relies on dmHybrid being the last member: a stored 7 becomes dmShutdown, and so
    // would a newly appended mode until the bound is moved.
    if (mode < 0 || mode > static_cast<int>(TDownMode::dmHybrid))
      mode = static_cast<int>(TDownMode::dmShutdown);
    field = static_cast<TDownMode>(mode);
  }
  void operator()(const char* key, TLogFileBits<bool> field, int def) const
  {
    // 2 sets Smtp alone and 3 sets both. Other bits are ignored and are gone after the next write,
    // which builds the number from the two flags.
    const int bits = FIni.ReadInteger(kConfig, Key(key), def);
    field.Vss = (bits & 1) != 0;
    field.Smtp = (bits & 2) != 0;
  }

private:
  static QString Key(const char* key) { return QLatin1String(key); }
  const TMemIniFile& FIni;
};

// Writes a field under its key.
class TConfigWriter {
public:
  explicit TConfigWriter(TMemIniFile& ini) : FIni(ini) {}
  // One template serves plain texts and the extension list, as the default plays no part in
  // writing.
  template <typename TDefault>
  void operator()(const char* key, const QString& field, TDefault) const { FIni.WriteString(kConfig, Key(key), field); }
  void operator()(const char* key, int field, int) const { FIni.WriteInteger(kConfig, Key(key), field); }
  // Written as it stands; the limits are applied on reading.
  void operator()(const char* key, int field, TRanged) const { FIni.WriteInteger(kConfig, Key(key), field); }
  void operator()(const char* key, bool field, bool) const { FIni.WriteBool(kConfig, Key(key), field); }
  void operator()(const char* key, int field, THex) const
  {
    FIni.WriteString(kConfig, Key(key), HexText(static_cast<quint32>(field)));
  }
  void operator()(const char* key, const TDateSelection& field, THex) const
  {
    FIni.WriteString(kConfig, Key(key), HexText(PackLogDelete(field)));
  }
  void operator()(const char* key, TDownMode field, int) const
  {
    FIni.WriteInteger(kConfig, Key(key), static_cast<int>(field));
  }
  void operator()(const char* key, TLogFileBits<const bool> field, int) const
  {
    FIni.WriteInteger(kConfig, Key(key), (field.Vss ? 1 : 0) | (field.Smtp ? 2 : 0));
  }

private:
  static QString Key(const char* key) { return QLatin1String(key); }
  TMemIniFile& FIni;
};

}  // namespace

void ReadTnSettings(const TMemIniFile& ini, TTnSettings& s)
{
  // Has no key in the walk, so it is cleared here instead of keeping the caller's value.
  s.ViewSettings.WindowActions = {};
  VisitConfigKeys(s, TConfigReader(ini));
}

void WriteTnSettings(TMemIniFile& ini, const TTnSettings& s)
{
  VisitConfigKeys(s, TConfigWriter(ini));
}

bool LoadTnSettings(const QString& iniName, TTnSettings& settings)
{
  // Overwrites the caller's Use... flags with true, so the folders stored in the file are read.
  DefaultSettings(settings);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  ReadTnSettings(ini, settings);
  return QFileInfo::exists(iniName);
}

void SaveTnSettings(const QString& iniName, const TTnSettings& settings)
{
  // Starts from the file's present content, so the key of a folder whose flag is off survives the
  // save.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  WriteTnSettings(ini, settings);
  ini.Save();
}
