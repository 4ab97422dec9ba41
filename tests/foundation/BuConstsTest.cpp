/*
 * Tests the program's settings: how they are written to and read from the section "Config", which
 * defaults and limits apply, and a few helpers for dates, day names and file names. PrefRows is
 * the shared table; the round trip and the defaults tests walk it, changing or reading fields
 * through its functions. ConfigByPython reads a saved file with a second, independent parser, so
 * the stored text is checked apart from the program's own reader. Some of the later tests set
 * global formats, names and folders instead of a local TTnSettings, so there the order of the
 * calls matters.
 */
#include "backup/SecurityCopies.h"
#include "foundation/DayNames.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "foundation/PrinterSettings.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"
#include "tests/support/TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <gtest/gtest.h>

namespace {

// One key of section "Config": the field behind it as text, its value when
// the key is missing, a value that differs, and how that value is stored.
struct TPrefRow {
  const char* Key;
  // Gives the field as text, so that rows of different types can be compared in one loop.
  std::function<QString(const TTnSettings&)> Get;
  std::function<void(TTnSettings&)> Change;
  // In the text form of Get, not that of the file: for "Protocol" this is 57, while the file holds
  // $0039.
  QString Missing;
  // Has to lie within the limits that loading enforces, or the value read back would differ; the
  // 3600 of "Startup" is just the upper limit.
  QString Changed;
  // Differs from Changed only where the file uses another notation: 0x239 reads as "569" through
  // Get but is stored as "$0239".
  QString Stored;
};

// B and N give the same text as the file has for plain keys, which lets the macros below use one
// value for both Changed and Stored.
QString B(bool b) { return b ? "1" : "0"; }
QString N(qint64 n) { return QString::number(n); }

// The field is a member path pasted behind "s.", so one row reaches into a nested settings group
// without a function of its own.
#define TEXT_ROW(key, field, missing, value) \
  {key, [](const TTnSettings& s) { return s.field; }, [](TTnSettings& s) { s.field = value; }, missing, value, value}
#define INT_ROW(key, field, missing, value) \
  {key, [](const TTnSettings& s) { return N(s.field); }, [](TTnSettings& s) { s.field = value; }, N(missing), N(value), N(value)}
// The changed value is the opposite of the default, so it differs from it by construction.
#define BOOL_ROW(key, field, missing) \
  {key, [](const TTnSettings& s) { return B(s.field); }, [](TTnSettings& s) { s.field = !(missing); }, B(missing), B(!(missing)), B(!(missing))}

// Two keys of the section have no row: "NoCompress", whose list is merged on reading, and
// "ShowNotifications", whose missing value follows "ShowHints". Other tests check them. A new
// plain key needs a row here and a place in the fixed order below.
QVector<TPrefRow> PrefRows()
{
  return {
      INT_ROW("BufferSize", CopySettings.BufferSize, 4194304, 1048576),
      INT_ROW("FtpBufferSize", CopySettings.FTPBufferSize, 262144, 65536),
      INT_ROW("CompPref", CopySettings.CompMode, 0, 2),
      TEXT_ROW("BakPrefix", SecCopySettings.BakPrefix, "~", "old_"),
      TEXT_ROW("SyncPrefix", SecCopySettings.SyncPrefix, "_", "s_"),
      TEXT_ROW("BakSuffix", SecCopySettings.BakSuffix, "bak", "%bdate%_old"),
      TEXT_ROW("SyncSuffix", SecCopySettings.SyncSuffix, "sync", "mirror"),
      BOOL_ROW("SizeProgress", ViewSettings.SizeProgress, false),
      BOOL_ROW("InstantShow", ViewSettings.InstantShowTask, false),
      BOOL_ROW("StatusOnTop", ViewSettings.StatusOnTop, false),
      BOOL_ROW("PlaySound", ViewSettings.PlaySound, true),
      BOOL_ROW("ShowHints", ViewSettings.ShowToolTips, true),
      INT_ROW("WaitTime", ViewSettings.AutoWaitTime, 5, 12),
      INT_ROW("CommentBgColor", ViewSettings.ComBgCol, 10551295, 0x123456),
      INT_ROW("CommentFgColor", ViewSettings.ComFgCol, 255, 0),
      TEXT_ROW("CustomColors", ViewSettings.CustomCols, "", "ColorA=FFFFFF,ColorB=00FF00"),
      BOOL_ROW("NoSplash", StartSettings.NoSplashScreen, false),
      BOOL_ROW("NotifyFailure", StartSettings.FailNotification, true),
      BOOL_ROW("ScanDir", StartSettings.ScanOnStart, true),
      INT_ROW("Startup", StartSettings.StartupDelay, 10, 3600),
      {"Shutdown", [](const TTnSettings& s) { return N(int(s.ShutdownSettings.DownMode)); },
       [](TTnSettings& s) { s.ShutdownSettings.DownMode = TDownMode::dmRestart; }, "2", "4", "4"},
      BOOL_ROW("LockComputer", ShutdownSettings.LockComputer, false),
      INT_ROW("ShutdownDelay", ShutdownSettings.ShutdownDelay, 0, 600),
      {"Protocol", [](const TTnSettings& s) { return N(s.LogSettings.LogMode); },
       [](TTnSettings& s) { s.LogSettings.LogMode = 0x239; }, "57", N(0x239), "$0239"},
      INT_ROW("ProtocolSize", LogSettings.LogSize, 1000, 5000),
      BOOL_ROW("DecimalSizes", LogSettings.DecimalSizes, false),
      TEXT_ROW("MailLogPrefix", LogSettings.MailLogPrefix, "TN", "Mail"),
      {"ProtocolDelete",
       [](const TTnSettings& s) {
         // Only these three parts are compared. The date is left out because reading sets it to
         // the current day, so it would not match a fixed text.
         const TDateSelection& d = s.LogSettings.LogDelSettings;
         return QString("%1/%2/%3").arg(d.Mode).arg(d.Count).arg(d.Auto);
       },
       [](TTnSettings& s) { s.LogSettings.LogDelSettings = {1, 14, 2, 0}; }, "3/6/1", "1/14/2", "$1100E"},
      TEXT_ROW("JobDir", Directories.TaskDir, "", "/data/tasks/"),
      TEXT_ROW("ProtDir", Directories.LogDir, "", "/data/logs/"),
      TEXT_ROW("TempDir", Directories.TempDir, "", "/var/tmp/tn/"),
      TEXT_ROW("DefaultTask", OtherSettings.DefaultTask, "", "/data/tasks/daily.buj"),
      TEXT_ROW("DriveId", OtherSettings.DefDriveId, "Drv?", "Disk?"),
      INT_ROW("MinPwdLength", OtherSettings.MinPwdLength, 8, 12),
      INT_ROW("MaxWaitTime", OtherSettings.MaxWaitTime, 2, 30),
      BOOL_ROW("UseWizard", OtherSettings.UseWizard, true),
      {"LogFiles", [](const TTnSettings& s) { return N((s.OtherSettings.VssLog ? 1 : 0) | (s.OtherSettings.SMTPLog ? 2 : 0)); },
       [](TTnSettings& s) { s.OtherSettings.VssLog = s.OtherSettings.SMTPLog = true; }, "0", "3", "3"},
  };
}

// Section [Config] of a saved file as Python's configparser reads it:
// printed as the line says, of the section c.
QString ConfigByPython(const QString& file, const QString& printLine)
{
  // Interpolation is off because values such as "%bdate%_old" contain percent signs that
  // configparser would try to expand. The optionxform line keeps the case of the keys, which would
  // otherwise be lowered and no longer match the table.
  const TToolResult r = RunPython(
      "import configparser, json, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-16')\n"
      "c = c['Config']\n" + printLine + "\n",
      {file});
  // A fatal ASSERT cannot be used in a function that returns a value, so after a failed script the
  // caller goes on with whatever was printed.
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return Out(r);
}

}  // namespace

TEST(PreferencesTest, EveryKeyRoundTripsThroughTheSettingsFileWithItsDefault)
{
  TTempDir dir;
  const QVector<TPrefRow> rows = PrefRows();

  // Missing keys give the defaults of the settings file.
  TTnSettings missing;
  // The return value only tells that there was no file; the struct is filled with defaults all the
  // same, as the loop below relies on.
  EXPECT_FALSE(LoadTnSettings(dir.File("none.ini"), missing));
  for (const TPrefRow& row : rows)
    EXPECT_EQ(row.Get(missing), row.Missing) << row.Key;
  // Checked by hand since it has no row: with both keys missing it takes the default of
  // "ShowHints", which is on.
  EXPECT_TRUE(missing.ViewSettings.ShowNotifications);

  // Every field changed, saved, and read back.
  TTnSettings changed;
  // Gives the fields that no row touches a defined value before the save.
  DefaultSettings(changed);
  for (const TPrefRow& row : rows)
    row.Change(changed);
  const QString file = dir.File("Tarnwick.ini");
  SaveTnSettings(file, changed);
  // The stored text is compared as well as the values read back, because a writer and a reader
  // with the same mistake would still agree with each other.
  const QJsonObject stored = QJsonDocument::fromJson(ConfigByPython(file, "print(json.dumps(dict(c)))").toUtf8()).object();
  TTnSettings loaded;
  ASSERT_TRUE(LoadTnSettings(file, loaded));
  for (const TPrefRow& row : rows) {
    EXPECT_EQ(stored.value(row.Key).toString(), row.Stored) << row.Key;
    EXPECT_EQ(row.Get(loaded), row.Changed) << row.Key;
  }
}

TEST(PreferencesTest, NewFileHoldsTheKeysInTheirFixedOrder)
{
  TTempDir dir;
  TTnSettings s;
  DefaultSettings(s);
  const QString file = dir.File("Tarnwick.ini");
  SaveTnSettings(file, s);
  // configparser keeps the keys in the order of the file, so the joined names show the written
  // order. A key added, dropped or moved in the writer changes this text.
  EXPECT_EQ(ConfigByPython(file, "print(','.join(c))"), "NoCompress,BufferSize,FtpBufferSize,CompPref,BakPrefix,SyncPrefix,BakSuffix,"
            "SyncSuffix,SizeProgress,InstantShow,StatusOnTop,PlaySound,ShowHints,ShowNotifications,"
            "WaitTime,CommentBgColor,CommentFgColor,CustomColors,Startup,NoSplash,NotifyFailure,"
            "ScanDir,Shutdown,ShutdownDelay,LockComputer,Protocol,ProtocolSize,DecimalSizes,"
            "MailLogPrefix,ProtocolDelete,JobDir,ProtDir,TempDir,DefaultTask,DriveId,"
            "MinPwdLength,MaxWaitTime,UseWizard,LogFiles");
}

// Spot checks a few built-in values first, then compares the whole struct after a save and a load,
// not just the fields in the table.
TEST(PreferencesTest, BuiltInDefaultsSurviveASaveAndReadBack)
{
  TTempDir dir;
  TTnSettings defaults;
  DefaultSettings(defaults);
  EXPECT_EQ(defaults.CopySettings.CompMode, 0);
  EXPECT_EQ(defaults.OtherSettings.MinPwdLength, 8);
  EXPECT_EQ(defaults.PrinterSettings.Margins, (TPrinterMargins{200, 150, 100, 150}));
  EXPECT_EQ(defaults.PrinterSettings.FontName, "Courier New");
  EXPECT_EQ(defaults.StartSettings.ProxySettings.Port, 80);

  const QString file = dir.File("Tarnwick.ini");
  SaveTnSettings(file, defaults);
  TTnSettings loaded;
  ASSERT_TRUE(LoadTnSettings(file, loaded));
  // Read back as written, but for the date of the log deletion (today on reading).
  loaded.LogSettings.LogDelSettings = defaults.LogSettings.LogDelSettings = {};
  EXPECT_TRUE(loaded == defaults);
}

TEST(PreferencesTest, AFreshFileHoldsTheDefaultsThatAMissingKeyGives)
{
  // One table: what the built-in defaults write is what a missing key reads.
  TTempDir dir;
  TTnSettings defaults;
  DefaultSettings(defaults);
  const QString file = dir.File("Tarnwick.ini");
  SaveTnSettings(file, defaults);
  const QJsonObject stored = QJsonDocument::fromJson(ConfigByPython(file, "print(json.dumps(dict(c)))").toUtf8()).object();
  TTnSettings missing;
  // The file does not exist, so each key counts as missing; the false it returns is expected and
  // ignored.
  LoadTnSettings(dir.File("none.ini"), missing);
  for (const TPrefRow& row : PrefRows()) {
    // A missing key reads as "3/6/1" here, which is not what the built-in defaults hold, so this
    // row cannot match.
    if (QLatin1String(row.Key) == "ProtocolDelete")
      continue;  // the built-in defaults leave the log deletion alone
    EXPECT_EQ(row.Get(defaults), row.Missing) << row.Key;
    // Skips rows whose file notation differs from the text of Get. "Protocol" is one of them
    // ("569" against "$0239") and is checked on its own below, where 57 is hexadecimal 39.
    if (row.Stored == row.Changed)  // plain decimal or text keys
      EXPECT_EQ(stored.value(row.Key).toString(), row.Missing) << row.Key;
  }
  EXPECT_EQ(stored.value("Protocol").toString(), "$0039");
  EXPECT_EQ(stored.value("NoCompress").toString(), DefaultNoCompress);
  // The one known difference is levelled out before the structs are compared as a whole.
  missing.LogSettings.LogDelSettings = defaults.LogSettings.LogDelSettings;
  EXPECT_TRUE(missing == defaults);
}

// A number out of range becomes the nearest limit, not the default: "Startup" 99999 gives 3600 and
// not 10, and "BufferSize" 100 gives 65536 and not 4194304.
TEST(PreferencesTest, StoredNumbersOutsideTheirLimitsAreBroughtIntoThem)
{
  struct TCase {
    const char* Key;
    const char* Value;
    std::function<int(const TTnSettings&)> Get;
    int Expected;
  };
  const TCase cases[] = {
      {"WaitTime", "0", [](const TTnSettings& s) { return s.ViewSettings.AutoWaitTime; }, TnLimits::AutoWaitTime.Min},
      {"Startup", "99999", [](const TTnSettings& s) { return s.StartSettings.StartupDelay; }, 3600},
      {"ShutdownDelay", "-5", [](const TTnSettings& s) { return s.ShutdownSettings.ShutdownDelay; }, 0},
      {"BufferSize", "100", [](const TTnSettings& s) { return s.CopySettings.BufferSize; }, 65536},
      {"CompPref", "7", [](const TTnSettings& s) { return s.CopySettings.CompMode; }, 2},
      {"MinPwdLength", "1", [](const TTnSettings& s) { return s.OtherSettings.MinPwdLength; }, 5},
      {"MaxWaitTime", "61", [](const TTnSettings& s) { return s.OtherSettings.MaxWaitTime; }, 60},
      {"ProtocolSize", "20000", [](const TTnSettings& s) { return s.LogSettings.LogSize; }, 10000},
  };
  TTempDir dir;
  const QString file = dir.File("Tarnwick.ini");
  // Each case has a key of its own, so one file and one load serve the whole table.
  for (const TCase& c : cases)
    WriteIniString(file, "Config", c.Key, c.Value);
  TTnSettings s;
  ASSERT_TRUE(LoadTnSettings(file, s));
  for (const TCase& c : cases)
    EXPECT_EQ(c.Get(s), c.Expected) << c.Key;
}

TEST(PreferencesTest, StoredFormsAreReadAsTheSettingsFileDefines)
{
  TTempDir dir;
  const QString file = dir.File("Tarnwick.ini");
  // Reading merges this list with the default one. The result is only one entry longer than the
  // default, so two of the three names add nothing, and it starts with "7z,ace," wherever the
  // names stood in the file.
  WriteIniString(file, "Config", "NoCompress", "tar,ZIP,7z");
  WriteIniString(file, "Config", "Shutdown", "1");  // power off reads as shut down
  WriteIniString(file, "Config", "ShowHints", "0");
  // The 0x notation is accepted on reading although the program itself writes the number with a
  // "$".
  WriteIniString(file, "Config", "Protocol", "0x3A");
  WriteIniString(file, "Config", "ProtocolDelete", "$5001");  // mode 5 is none
  WriteIniString(file, "Config", "JobDir", "/not/read/");
  TTnSettings s;
  DefaultSettings(s);
  // With this flag off "JobDir" must not replace the folder, so the path set below has to survive
  // the read.
  s.Directories.UseTaskDir = false;  // a task folder from the command line
  s.Directories.TaskDir = "/from/command/line/";
  // ReadTnSettings is called directly on the prepared struct, because the flag and the folder set
  // above must be in place when the keys are read.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
  ReadTnSettings(ini, s);

  EXPECT_EQ(s.CopySettings.NoCompress.split(',').size(), DefaultNoCompress.split(',').size() + 1);
  EXPECT_TRUE(s.CopySettings.NoCompress.startsWith("7z,ace,"));
  EXPECT_TRUE(s.CopySettings.NoCompress.contains(",tar,"));
  EXPECT_EQ(s.ShutdownSettings.DownMode, TDownMode::dmShutdown);
  EXPECT_FALSE(s.ViewSettings.ShowNotifications);  // follows ShowHints when missing
  EXPECT_EQ(s.LogSettings.LogMode, 0x3A);
  EXPECT_EQ(s.LogSettings.LogDelSettings.Mode, 0);
  // The count is kept even though the mode is dropped: $5001 ends as mode 0 with count 1.
  EXPECT_EQ(s.LogSettings.LogDelSettings.Count, 1);
  EXPECT_EQ(s.Directories.TaskDir, "/from/command/line/");
}

// The separator is the character right behind the token, whose case does not matter, and it counts
// only if more text follows: "%bdate%_old" gives "_", while "%bdate%_" gives none.
TEST(PreferencesTest, DateSeparatorFollowsTheBackupDateToken)
{
  struct TCase {
    const char* Suffix;
    QChar Separator;
  };
  const TCase cases[] = {{"%bdate%_old", u'_'}, {"old%bdate%", QChar(0)}, {"%BDATE%-x", u'-'},
                         {"%bdate%_", QChar(0)}, {"x%BDate%.bak", u'.'}, {"", QChar(0)}};
  for (const TCase& c : cases) {
    TSecSettings s;
    s.FileSuffix = c.Suffix;
    // A mark that no case expects, so the second check shows that the call also stores its result,
    // even when that is the zero character.
    s.BDateSeparator = u'?';
    EXPECT_EQ(s.GetBDateSeparator(), c.Separator) << c.Suffix;
    EXPECT_EQ(s.BDateSeparator, c.Separator) << c.Suffix;
  }
}

TEST(PreferencesTest, DateAndTimeFormatsFollowTheLocale)
{
  struct TCase {
    const char* Locale;
    const char* Date;
    const char* ShortTime;
    const char* LongTime;
    const char* PickerTime;
  };
  // Date order and clock are chosen apart from each other: en_AU shares its date with de_DE but
  // its 12-hour time with en_US. Minutes are "nn" in the program's own time formats and "mm" in
  // the picker's.
  const TCase cases[] = {
      {"en_US", "MM/dd/yyyy", "hh:nn am/pm", "hh:nn:ss am/pm", "hh:mm tt"},
      {"en_AU", "dd.MM.yyyy", "hh:nn am/pm", "hh:nn:ss am/pm", "hh:mm tt"},  // 12-hour, day first
      {"de_DE", "dd.MM.yyyy", "hh:nn", "hh:nn:ss", "HH:mm"},
      {"ja_JP", "yyyy-MM-dd", "hh:nn", "hh:nn:ss", "HH:mm"},
  };
  for (const TCase& c : cases) {
    // Overwrites the global formats, so the checks of a case have to come before the next call.
    InitDateTimeFormats(QLocale(c.Locale));
    EXPECT_EQ(TnPickerDateFormat, c.Date) << c.Locale;
    EXPECT_EQ(TnDateFormat, c.Date) << c.Locale;
    EXPECT_EQ(TnShortTimeFormat, c.ShortTime) << c.Locale;
    EXPECT_EQ(TnLongTimeFormat, c.LongTime) << c.Locale;
    EXPECT_EQ(TnPickerTimeFormat, c.PickerTime) << c.Locale;
  }
}

TEST(PreferencesTest, DayNamesCodesAndSettingsNames)
{
  {
    // The names depend on the language, so English is set for as long as this block lasts.
    const TDefaultLocale english;
    EXPECT_EQ(GetLongDayName(1), "Monday");
    EXPECT_EQ(GetLongDayName(7), "Sunday");
    EXPECT_EQ(GetShortDayName(3), "Wed");
    // Days count from 1 for Monday to 7 for Sunday; the numbers just outside, 0 here and 8 below,
    // give an empty name.
    EXPECT_EQ(GetShortDayName(0), "");
    EXPECT_EQ(GetLongDayName(8), "");
  }

  // Valid codes run from 1 to 4, and both neighbours of that range give an empty text.
  EXPECT_EQ(StartAppCode(0), "");
  EXPECT_EQ(StartAppCode(1), "WS");
  EXPECT_EQ(StartAppCode(4), "ZM");
  EXPECT_EQ(StartAppCode(5), "");

  // InitIniNames looks at this global folder for the log's name, so it must be empty to get the
  // log beside the settings file.
  TnSettings.Directories.LogDir.clear();
  InitIniNames("/home/u/.config/Tarnwick", "/opt/tarnwick/bin", "Tarnwick");
  EXPECT_EQ(IniFolder, "/home/u/.config/Tarnwick/");
  EXPECT_EQ(IniName, "/home/u/.config/Tarnwick/Tarnwick.ini");
  EXPECT_EQ(ProgIniName, "/opt/tarnwick/bin/Tarnwick.ini");
  EXPECT_EQ(DefLogName, "/home/u/.config/Tarnwick/Tarnwick.log");
  TnSettings.Directories.LogDir = "/data/logs/";
  // The folders end with a slash this time and without one above; the log folder set before the
  // call now wins over the settings folder.
  InitIniNames("/home/u/.config/Tarnwick/", "/opt/tarnwick/bin/", "Tarnwick");
  EXPECT_EQ(DefLogName, "/data/logs/Tarnwick.log");
  // Clears the global again, so the folder of this test does not reach code that runs later in the
  // same process.
  TnSettings.Directories.LogDir.clear();
}
