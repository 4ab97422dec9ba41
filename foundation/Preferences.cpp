/*
 * Moves the program preferences between the settings record and section "Config" of a settings
 * file, and sets their defaults. Each group of settings has a table of rows, and a row ties a key
 * to a member, a default and the way to read and write it. VisitConfigTables pairs the tables with
 * their records, and setting defaults, reading, writing and writing a single key all go through
 * it. Loading needs the defaults first, because the folder rows depend on flags that
 * DefaultSettings turns on. Changes reach the disk only when SaveTnSettings saves the ini object.
 */
#include "foundation/Preferences.h"

#include "foundation/DriveUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
#include "foundation/ShutdownModes.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/SystemUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cmath>
#include <type_traits>

// Keep the list in alphabetical order. The defaults copy it as it stands, while reading a missing
// key passes it through SortCommaText, so an entry out of place could make the two differ.
const QString DefaultNoCompress = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,"
    "ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

// ---- defaults and the settings file

namespace {

const QString kConfig = QStringLiteral("Config");

// An integer in the suite's syntax ("$" or "0x" for hexadecimal).
int ReadNumber(const TSettingSource& in, const TRowPlace& at, int def)
{
  // Parsed in 64 bits and then narrowed, so that a 32-bit pattern with the top bit set still
  // reads: "$FFFFFFFF" becomes -1. Text that is no number gives def.
  qint64 v = 0;
  return TryStrToInt64(in.Text(at.Section, at.Key, QString()).trimmed(), &v) ? static_cast<int>(v) : def;
}

QString HexText(quint32 value)
{
  return u'$' + IntToHexGrouped(value, 4, 0);
}

// Bits 0-11 Count, 12-15 Mode (1 to 4), bit 16 automatic deletion.
TDateSelection UnpackLogDelete(int packed)
{
  // Example: 12294 is 0x3006, which gives Count 6, Mode 3 and, with bit 16 clear, Auto 1. A stored
  // mode above 4 becomes 0. Date is not part of the number; it is set to the start of the current
  // day.
  TDateSelection d;
  d.Count = packed & 0xFFF;
  const int mode = (packed >> 12) & 0xF;
  d.Mode = mode >= 1 && mode <= 4 ? mode : 0;
  d.Auto = (packed & 0x10000) ? 2 : 1;
  d.Date = std::floor(NowDateTime());
  return d;
}

// The reverse of UnpackLogDelete, with limits: Date is dropped, Count keeps its low 12 bits (4096
// would be stored as 0), and only Auto 2 sets bit 16, so an Auto of 0 comes back as 1.
quint32 PackLogDelete(const TDateSelection& d)
{
  const quint32 mode = d.Mode >= 1 && d.Mode <= 4 ? static_cast<quint32>(d.Mode) : 0;
  return (static_cast<quint32>(d.Count) & 0xFFF) | (mode << 12) | (d.Auto == 2 ? 0x10000u : 0u);
}

// The rows of section "Config", a table per settings record, in the order a
// new file lists them. A row's default is both the built-in preference and
// the value of a missing key; a folder counts only where its Use... flag is
// set.
namespace R = SettingRows;

template <class Owner>
using TConfigRow = TSettingRow<Owner>;

// Takes only Min and Max from the limits. Step is not applied here, so a stored number inside the
// range need not be a multiple of it.
template <class Owner, auto Member>
TConfigRow<Owner> Limited(const QString& key, int def, TIntLimits limits)
{
  return R::Clamped<TConfigRow<Owner>, Member>(key, def, limits.Min, limits.Max);
}

// A number written in hexadecimal ("$...").
template <class Owner, auto Member, int Default>
TConfigRow<Owner> Hex(const QString& key)
{
  // Default is a template argument, so reading and resetting share one value and the lambdas need
  // no captures.
  return R::Custom<TConfigRow<Owner>>(
      key, [](const TSettingSource& in, const TRowPlace& at, Owner& o) { o.*Member = ReadNumber(in, at, Default); },
      [](const TSettingSink& out, const TRowPlace& at, const Owner& o) {
        // The cast writes a negative number as its 32-bit pattern, which ReadNumber narrows back
        // to the same value.
        out.Text(at.Section, at.Key, HexText(static_cast<quint32>(o.*Member)));
      },
      [](Owner& o) { o.*Member = Default; });
}

template <class Owner>
TConfigRow<Owner> Flag(const QString& key, bool Owner::*member, bool def)
{
  return R::Flag<TConfigRow<Owner>>(key, member, def);
}

template <class Owner>
TConfigRow<Owner> Text(const QString& key, QString Owner::*member, const QString& def = QString())
{
  return R::Text<TConfigRow<Owner>>(key, member, def);
}

const std::vector<TConfigRow<TTnCopySettings>>& CopyRows()
{
  using T = TTnCopySettings;
  // Built on the first call and shared from then on, as in the other table functions. The rows
  // hold no settings of their own; the record is handed to them at each use.
  static const std::vector<TConfigRow<T>> rows{
      // The list always holds the built-in extensions.
      R::Custom<TConfigRow<T>>(
          QStringLiteral("NoCompress"),
          [](const TSettingSource& in, const TRowPlace& at, T& c) {
            const QString own = in.Text(at.Section, at.Key, QString());
            // With "iso" stored, the text to sort is "iso,7z,ace,...". The list written back holds
            // the built-in extensions too, so the next read joins them to it a second time before
            // sorting.
            c.NoCompress = SortCommaText(own.isEmpty() ? DefaultNoCompress : own + u',' + DefaultNoCompress);
          },
          [](const TSettingSink& out, const TRowPlace& at, const T& c) { out.Text(at.Section, at.Key, c.NoCompress); },
          [](T& c) { c.NoCompress = DefaultNoCompress; }),
      Limited<T, &T::BufferSize>(QStringLiteral("BufferSize"), 4194304, TnLimits::BufferSize),
      Limited<T, &T::FTPBufferSize>(QStringLiteral("FtpBufferSize"), 262144, TnLimits::FtpBufferSize),
      // No compression: what task and settings files without the key have always meant.
      Limited<T, &T::CompMode>(QStringLiteral("CompPref"), 0, TnLimits::CompMode),
  };
  return rows;
}

const std::vector<TConfigRow<TTnSecCopySettings>>& SecCopyRows()
{
  using T = TTnSecCopySettings;
  static const std::vector<TConfigRow<T>> rows{
      Text<T>(QStringLiteral("BakPrefix"), &T::BakPrefix, QStringLiteral("~")),
      Text<T>(QStringLiteral("SyncPrefix"), &T::SyncPrefix, QStringLiteral("_")),
      Text<T>(QStringLiteral("BakSuffix"), &T::BakSuffix, QStringLiteral("bak")),
      Text<T>(QStringLiteral("SyncSuffix"), &T::SyncSuffix, QStringLiteral("sync")),
  };
  return rows;
}

const std::vector<TConfigRow<TTnViewSettings>>& ViewRows()
{
  using T = TTnViewSettings;
  static const std::vector<TConfigRow<T>> rows{
      Flag<T>(QStringLiteral("SizeProgress"), &T::SizeProgress, false),
      Flag<T>(QStringLiteral("InstantShow"), &T::InstantShowTask, false),
      Flag<T>(QStringLiteral("StatusOnTop"), &T::StatusOnTop, false),
      Flag<T>(QStringLiteral("PlaySound"), &T::PlaySound, true),
      Flag<T>(QStringLiteral("ShowHints"), &T::ShowToolTips, true),
      // Its default is the hints' value, as read just before.
      R::Custom<TConfigRow<T>>(
          QStringLiteral("ShowNotifications"),
          [](const TSettingSource& in, const TRowPlace& at, T& v) {
            // The row must stay below "ShowHints": a file with hints off and no
            // "ShowNotifications" key then gives no notifications either.
            v.ShowNotifications = in.Flag(at.Section, at.Key, v.ShowToolTips);
          },
          [](const TSettingSink& out, const TRowPlace& at, const T& v) {
            out.Flag(at.Section, at.Key, v.ShowNotifications);
          },
          [](T& v) { v.ShowNotifications = v.ShowToolTips; }),
      Limited<T, &T::AutoWaitTime>(QStringLiteral("WaitTime"), 5, TnLimits::AutoWaitTime),
      R::Number<TConfigRow<T>, &T::ComBgCol>(QStringLiteral("CommentBgColor"), 0xA0FFFF),  // light yellow, red low
      R::Number<TConfigRow<T>, &T::ComFgCol>(QStringLiteral("CommentFgColor"), 0x0000FF),  // red
      Text<T>(QStringLiteral("CustomColors"), &T::CustomCols),
  };
  return rows;
}

const std::vector<TConfigRow<TTnStartSettings>>& StartRows()
{
  using T = TTnStartSettings;
  static const std::vector<TConfigRow<T>> rows{
      Limited<T, &T::StartupDelay>(QStringLiteral("Startup"), 10, TnLimits::StartupDelay),
      Flag<T>(QStringLiteral("NoSplash"), &T::NoSplashScreen, false),
      Flag<T>(QStringLiteral("NotifyFailure"), &T::FailNotification, true),
      Flag<T>(QStringLiteral("ScanDir"), &T::ScanOnStart, true),
  };
  return rows;
}

const std::vector<TConfigRow<TTnShutdownSettings>>& ShutdownRows()
{
  using T = TTnShutdownSettings;
  static const std::vector<TConfigRow<T>> rows{
      R::Custom<TConfigRow<T>>(
          QStringLiteral("Shutdown"),
          [](const TSettingSource& in, const TRowPlace& at, T& sd) {
            // Power off is shut down since Windows 10; an unknown mode too.
            int mode = in.Number(at.Section, at.Key, static_cast<int>(TDownMode::dmShutdown));
            // On systems before Windows 10 a stored power off is kept as it is.
            if (mode == static_cast<int>(TDownMode::dmPowerOff) && IsWin10OrLater)
              mode = static_cast<int>(TDownMode::dmShutdown);
            // Checked before the cast, so a damaged number never becomes a mode. dmHybrid is the
            // upper bound here; a mode appended after it would read as shut down until this bound
            // is moved.
            if (mode < 0 || mode > static_cast<int>(TDownMode::dmHybrid))
              mode = static_cast<int>(TDownMode::dmShutdown);
            sd.DownMode = static_cast<TDownMode>(mode);
          },
          [](const TSettingSink& out, const TRowPlace& at, const T& sd) {
            out.Number(at.Section, at.Key, static_cast<int>(sd.DownMode));
          },
          [](T& sd) { sd.DownMode = TDownMode::dmShutdown; }),
      Limited<T, &T::ShutdownDelay>(QStringLiteral("ShutdownDelay"), 0, TnLimits::ShutdownDelay),
      Flag<T>(QStringLiteral("LockComputer"), &T::LockComputer, false),
  };
  return rows;
}

const std::vector<TConfigRow<TTnLogSettings>>& LogRows()
{
  using T = TTnLogSettings;
  static const std::vector<TConfigRow<T>> rows{
      Hex<T, &T::LogMode, 57>(QStringLiteral("Protocol")),
      Limited<T, &T::LogSize>(QStringLiteral("ProtocolSize"), 1000, TnLimits::LogSize),
      Flag<T>(QStringLiteral("DecimalSizes"), &T::DecimalSizes, false),
      Text<T>(QStringLiteral("MailLogPrefix"), &T::MailLogPrefix, QStringLiteral("TN")),
      // The log deletion keeps what it had when the defaults are set.
      R::Custom<TConfigRow<T>>(
          QStringLiteral("ProtocolDelete"),
          [](const TSettingSource& in, const TRowPlace& at, T& l) {
            // The default 12294 stands for Mode 3, Count 6 and no automatic deletion.
            l.LogDelSettings = UnpackLogDelete(ReadNumber(in, at, 12294));
          },
          [](const TSettingSink& out, const TRowPlace& at, const T& l) {
            out.Text(at.Section, at.Key, HexText(PackLogDelete(l.LogDelSettings)));
          }),
  };
  return rows;
}

const std::vector<TConfigRow<TTnDirectories>>& DirectoryRows()
{
  using T = TTnDirectories;
  // The conditions look at the record being read or written, so its Use... flags must be right
  // before the table is visited.
  static const std::vector<TConfigRow<T>> rows{
      R::Present(Text<T>(QStringLiteral("JobDir"), &T::TaskDir), [](const T& d) { return d.UseTaskDir; }),
      R::Present(Text<T>(QStringLiteral("ProtDir"), &T::LogDir), [](const T& d) { return d.UseLogDir; }),
      R::Present(Text<T>(QStringLiteral("TempDir"), &T::TempDir), [](const T& d) { return d.UseTempDir; }),
  };
  return rows;
}

const std::vector<TConfigRow<TTnOtherSettings>>& OtherRows()
{
  using T = TTnOtherSettings;
  static const std::vector<TConfigRow<T>> rows{
      Text<T>(QStringLiteral("DefaultTask"), &T::DefaultTask),
      // The mask's default is in the program's language.
      R::Custom<TConfigRow<T>>(
          QStringLiteral("DriveId"),
          [](const TSettingSource& in, const TRowPlace& at, T& o) {
            // The mask is asked for at each read and not stored in the row, so the table, which is
            // built once, does not fix it to one language.
            o.DefDriveId = in.Text(at.Section, at.Key, GetDriveFolderMask());
          },
          [](const TSettingSink& out, const TRowPlace& at, const T& o) { out.Text(at.Section, at.Key, o.DefDriveId); },
          [](T& o) { o.DefDriveId = GetDriveFolderMask(); }),
      Limited<T, &T::MinPwdLength>(QStringLiteral("MinPwdLength"), 8, TnLimits::MinPwdLength),
      Limited<T, &T::MaxWaitTime>(QStringLiteral("MaxWaitTime"), 2, TnLimits::MaxWaitTime),
      Flag<T>(QStringLiteral("UseWizard"), &T::UseWizard, true),
      // Bit 0 the snapshot log, bit 1 the mail log.
      R::Custom<TConfigRow<T>>(
          QStringLiteral("LogFiles"),
          [](const TSettingSource& in, const TRowPlace& at, T& o) {
            // A value of 2 turns on the mail log alone, 3 both. Other bits are ignored and are
            // gone after the next write.
            const int bits = in.Number(at.Section, at.Key, 0);
            o.VssLog = (bits & 1) != 0;
            o.SMTPLog = (bits & 2) != 0;
          },
          [](const TSettingSink& out, const TRowPlace& at, const T& o) {
            out.Number(at.Section, at.Key, (o.VssLog ? 1 : 0) | (o.SMTPLog ? 2 : 0));
          },
          [](T& o) { o.VssLog = o.SMTPLog = false; }),
  };
  return rows;
}

// Each table with its record, in the order of the file.
template <typename TSettings, typename TVisit>
void VisitConfigTables(TSettings& s, TVisit&& visit)
{
  // The record may be const (writing) or not (defaults and reading), and each call passes other
  // types, so visit has to be a generic callable. A new table needs its line here to take part in
  // any of these operations.
  visit(CopyRows(), s.CopySettings);
  visit(SecCopyRows(), s.SecCopySettings);
  visit(ViewRows(), s.ViewSettings);
  visit(StartRows(), s.StartSettings);
  visit(ShutdownRows(), s.ShutdownSettings);
  visit(LogRows(), s.LogSettings);
  visit(DirectoryRows(), s.Directories);
  visit(OtherRows(), s.OtherSettings);
}

}  // namespace

// Starts from an empty record, so members without a row, such as ContextMenu and IniLoc, return to
// their initial values too. The log deletion is saved across this because its row has no default
// to set.
void DefaultSettings(TTnSettings& s)
{
  const TDateSelection logDel = s.LogSettings.LogDelSettings;
  s = TTnSettings();
  s.LogSettings.LogDelSettings = logDel;
  TTnDirectories& d = s.Directories;
  // Set before the tables are visited, since the folder rows test them. LoadTnSettings relies on
  // them still being on when it reads the file.
  d.UseTaskDir = d.UseLogDir = d.UseTempDir = true;
  VisitConfigTables(s, [](const auto& rows, auto& record) { SetSettingRowDefaults(rows, record); });
  s.ViewSettings.DarkMode = false;
  TTnStartSettings& st = s.StartSettings;
  st.CheckUpdates = true;
  st.ProxySettings.Port = 80;
  s.PrinterSettings.Init();
}

// Clears the window options, which have no row; other members without one keep what the caller
// had. With the Use... flags of a fresh record, which are off, the folders are not read.
void ReadTnSettings(const TMemIniFile& ini, TTnSettings& s)
{
  s.ViewSettings.WindowActions = {};
  const TIniSettingSource in(ini);
  VisitConfigTables(s, [&](const auto& rows, auto& record) { ReadSettingRows(rows, in, kConfig, record); });
}

void WriteTnSettings(TMemIniFile& ini, const TTnSettings& s)
{
  const TSettingSink out(ini);
  VisitConfigTables(s, [&](const auto& rows, const auto& record) { WriteSettingRows(rows, out, kConfig, record); });
}

// The result says whether a row has this key, not that something was written: a folder whose
// Use... flag is off is found but left out. The visit cannot stop early, so found keeps it to the
// first match.
bool WriteTnSetting(TMemIniFile& ini, const TTnSettings& s, const QString& key)
{
  const TSettingSink out(ini);
  bool found = false;
  VisitConfigTables(s, [&](const auto& rows, const auto& record) {
    if (const auto* row = FindSettingRow(rows, key); row && !found) {
      WriteSettingRow(*row, out, kConfig, record);
      found = true;
    }
  });
  return found;
}

// The record is complete even when the result is false. The defaults go in before the file is
// opened, so if reading raises, the earlier settings are already replaced.
bool LoadTnSettings(const QString& iniName, TTnSettings& settings)
{
  DefaultSettings(settings);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  ReadTnSettings(ini, settings);
  return QFileInfo::exists(iniName);
}

void SaveTnSettings(const QString& iniName, const TTnSettings& settings)
{
  // The file's present content is taken in first and the rows are set over it in memory, which is
  // how foreign sections and keys survive. Without Save nothing would reach the file.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  WriteTnSettings(ini, settings);
  ini.Save();
}
