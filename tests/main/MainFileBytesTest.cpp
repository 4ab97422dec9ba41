// The exact bytes of the main program's own keys in its settings file (the
// program's state in [Config], the tray, the automatic slots, the backup and
// tool lists, the utilities) and of the update keys of the configuration
// file, for the defaults and for every value set, against kept files; a kept
// file read back gives the same values and, written again, its bytes.
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "main/AppList.h"
#include "main/AutoTasks.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/TaskListPage.h"
#include "main/ToolTaskPages.h"
#include "main/TrayState.h"
#include "main/UpdateCheck.h"
#include "tests/support/GlobalState.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The position here is also the index into TMainFile::Tools. The writer and the reader both walk 0
// to 2 and pair ToolKinds[i] with Tools[i], so a new order here would hand, for instance, the
// restore list to the verify tasks.
constexpr TToolKind ToolKinds[] = {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup};
// 2026-03-02, a Monday.
const TDateTime Today = DateOfDayNumber(46083 + 693594);

// What the main window writes of its own, in its order.
struct TMainFile {
  int ErrorCount = 0;
  // Not part of the block that WriteMainFile saves in one go; SaveLastError() adds it to the file
  // afterwards.
  int LastError = 0;
  QString LastExportDir;
  QString DefaultTask;  // written by itself; empty: not written
  TAutoTaskList AutoTasks;
  TTaskList Backups;
  // One list for each entry of ToolKinds, in the same order.
  TToolList Tools[3];
  TAppList Apps;
  TTraySettings Tray;
};

// Makes an empty file together with its missing parent folders. Only its existence matters to the
// tests, so nothing is written into it.
void Touch(const QString& path)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
}

// Puts all of m into fileName in two stages: everything that shares one ini object is collected
// and saved together, then the values whose savers take a file name are added to the file on disk.
void WriteMainFile(const QString& fileName, TMainFile& m)
{
  {
    // WriteMainConfig() is not handed the error count in settings, where it keeps its default; it
    // travels through the program-wide ErrorCount. That variable therefore holds the count of m
    // for this block and gets its former value back at the end.
    TSavedValue<int> count(ErrorCount, m.ErrorCount);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    TMainSettings settings;
    settings.LastExportDir = m.LastExportDir;
    TTnSettings prefs;
    LoadTnSettings(QString(), prefs);
    WriteMainConfig(ini, settings, prefs);
    m.AutoTasks.Save(ini);
    SaveTaskList(ini, BackupListSection, m.Backups);
    for (int i = 0; i < 3; ++i)
      SaveToolList(ini, ToolKinds[i], m.Tools[i]);
    m.Apps.SaveToIni(ini, UtilitiesSection);
    WriteTraySettings(ini, m.Tray);
    // The file must be on disk before the block ends, because the two savers below know it only by
    // its name.
    ini.Save();
  }
  // An empty name leaves the key out altogether. That is the state of the default case, and
  // reading it back has to give an empty name again, so that the second writing leaves it out too.
  if (!m.DefaultTask.isEmpty())
    SaveDefaultTask(fileName, m.DefaultTask);
  SaveLastError(fileName, m.LastError);
}

// Collects a TMainFile from two sources: the general values come through LoadMainSettings(), as at
// a program start with a command line, and the slots, lists and tray values straight from the ini
// file.
TMainFile ReadMainFile(const QString& fileName)
{
  TMainFile m;
  TCmdLineState cmd;
  // The settings file is named by the switch, so that the reader takes this file and not the one
  // of the current user.
  ReadCommandLine(cmd, {QStringLiteral("/ini:") + fileName}, QString());
  // The reader sets the program-wide names; the test keeps its own.
  TSavedValue<int> count(ErrorCount);
  TSavedValue<QString> folder(TaskFolder), iniName(IniName), iniFolder(IniFolder), logName(DefLogName),
      temp(TempFolder), logDir(CmdLogDir);
  // Destroyed at the return, which puts the old preferences back. Whatever is wanted from
  // TnSettings has to be copied into m before that.
  TSavedValue<TTnSettings> prefs(TnSettings);
  // Kept separately from the saved value above, since it is needed again in the middle of the
  // function and not only at its end.
  const QString taskFolder = TaskFolder;
  const TMainSettings s = LoadMainSettings(cmd, ExtractFilePath(fileName), TIniLoc::ilNormal);
  m.ErrorCount = s.ErrorCount;
  m.LastError = s.LastError;
  m.LastExportDir = s.LastExportDir;
  // The default task is not in the result of LoadMainSettings() but in the global preferences that
  // it fills.
  m.DefaultTask = TnSettings.OtherSettings.DefaultTask;
  // From here on the slots and lists are read under the same task folder as they were written
  // with, whatever folder the settings file led to.
  TaskFolder = taskFolder;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
  // The day is passed in, so that the next run of a free slot comes out the same on whatever day
  // the test is run.
  m.AutoTasks.Load(ini, QString(), QString(), Today);
  m.Backups = LoadTaskList(ini, BackupListSection);
  for (int i = 0; i < 3; ++i)
    m.Tools[i] = LoadToolList(ini, ToolKinds[i]);
  m.Apps.LoadFromIni(ini, UtilitiesSection);
  m.Tray = ReadTraySettings(ini, false);
  return m;
}

// Compares field by field with expectations that do not stop, so one run shows the differing
// fields together with the index of their slot or list.
void ExpectSameValues(const TMainFile& read, const TMainFile& m)
{
  EXPECT_EQ(read.ErrorCount, m.ErrorCount);
  EXPECT_EQ(read.LastError, m.LastError);
  EXPECT_EQ(read.LastExportDir, m.LastExportDir);
  EXPECT_EQ(read.DefaultTask, m.DefaultTask);
  for (int i = 0; i < AutoTaskCount; ++i) {
    const TAutoTask& a = read.AutoTasks[i];
    const TAutoTask& b = m.AutoTasks[i];
    EXPECT_EQ(a.TaskPath, b.TaskPath) << i;
    EXPECT_EQ(a.TaskName, b.TaskName) << i;
    // A free slot is written as the defaults; its next run reads as today's.
    if (b.IsFree())
      continue;
    EXPECT_EQ(a.BuProcess, b.BuProcess) << i;
    EXPECT_EQ(a.ThPr, b.ThPr) << i;
    EXPECT_EQ(a.AutoEnd, b.AutoEnd) << i;
    EXPECT_EQ(a.ErrStatus, b.ErrStatus) << i;
    EXPECT_EQ(a.WeekDay, b.WeekDay) << i;
    EXPECT_EQ(a.RunIfMissed, b.RunIfMissed) << i;
    EXPECT_EQ(a.SchedProps.StepMode, b.SchedProps.StepMode) << i;
    EXPECT_EQ(a.SchedProps.FullZyk, b.SchedProps.FullZyk) << i;
    EXPECT_EQ(a.SchedProps.NumZyk, b.SchedProps.NumZyk) << i;
    EXPECT_EQ(a.SchedProps.WeekZyk, b.SchedProps.WeekZyk) << i;
    EXPECT_EQ(a.SchedProps.AktZyk, b.SchedProps.AktZyk) << i;
    EXPECT_EQ(a.SchedProps.LastZyk, b.SchedProps.LastZyk) << i;
    EXPECT_EQ(a.SchedProps.SchedMode, b.SchedProps.SchedMode) << i;
    // TDateTime counts in days, so 0.5 / 86400000 is half a millisecond. This lets the rounding of
    // a stored time pass, but not a difference of a whole millisecond.
    EXPECT_NEAR(a.LastTime, b.LastTime, 0.5 / 86400000) << i;
    EXPECT_NEAR(a.NextTime, b.NextTime, 0.5 / 86400000) << i;
  }
  EXPECT_EQ(read.Backups, m.Backups);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.Tools[i].Names, m.Tools[i].Names) << i;
    EXPECT_EQ(read.Tools[i].Current, m.Tools[i].Current) << i;
  }
  // The loop below indexes both lists up to the count of m, so it may only run when the counts
  // agree. A failure leaves just this function; the calling test goes on.
  ASSERT_EQ(read.Apps.Count(), m.Apps.Count());
  for (int i = 0; i < m.Apps.Count(); ++i) {
    EXPECT_EQ(read.Apps.Caption(i), m.Apps.Caption(i)) << i;
    EXPECT_EQ(read.Apps.App(i), m.Apps.App(i)) << i;
  }
  EXPECT_EQ(read.Tray.SysTray, m.Tray.SysTray);
  EXPECT_EQ(read.Tray.IconStyle, m.Tray.IconStyle);
}

// Slots as a program that has read its file holds them: a free slot's next
// run is today at eight.
void ReadSlots(TMainFile& m)
{
  for (int i = 0; i < AutoTaskCount; ++i)
    m.AutoTasks[i].NextTime = DateOf(Today) + 8.0 / 24;
}

// The base folder goes unused and has no name; it is there so that the function fits
// TMainCase::Make.
void DefaultMainFile(TMainFile& m, const QString&)
{
  // This folder depends on the home in use, so the test passes it to the comparison as @DOCS@.
  m.LastExportDir = DocFolder;
  ReadSlots(m);
}

// Sets values away from the defaults, with umlauts in paths and names so that the encoding of the
// file is tested as well.
void FullMainFile(TMainFile& m, const QString& base)
{
  // Has to come before the slots are filled, because it overwrites the next run of each of them.
  ReadSlots(m);
  m.ErrorCount = 3;
  m.LastError = 1507;
  m.LastExportDir = base + QStringLiteral("Exporte für Jörg/");
  m.DefaultTask = base + QStringLiteral("Aufträge/täglich.buj");
  const QString daily = base + QStringLiteral("Aufträge/Büro.buj");
  const QString weekly = base + QStringLiteral("Aufträge/wöchentlich.buj");
  for (const QString& f : {m.DefaultTask, daily, weekly})
    Touch(f);
  TAutoTask& a = m.AutoTasks[0];
  a.SetTask(daily);
  a.TaskName = QStringLiteral("Büro täglich");
  a.BuProcess = TAutoStart::asDailyAt;
  a.ThPr = TThreadPriority::tpIdle;
  a.AutoEnd = TInteraction::iaNone;
  a.ErrStatus = 4;
  a.WeekDay = 0x1F;
  a.RunIfMissed = false;
  // Filled by position, so it relies on the order of the members in TSchedule. The six numbers
  // differ from one another, so two fields swapped in the file would show up.
  a.SchedProps = TSchedule{1, 7, 4, 2, 3, 5, TSchedMode::smIncr2};
  // The last run is 18:00 on 1 March and the next one 06:00 on 2 March: 0.75 and 0.25 of a day.
  a.LastTime = DateOf(Today) - 1 + 0.75;
  a.NextTime = DateOf(Today) + 0.25;
  TAutoTask& b = m.AutoTasks[15];
  b.SetTask(weekly);
  b.BuProcess = TAutoStart::asLogoff;
  b.ErrStatus = 255;
  // Two whole days after Today, so midnight at the start of 4 March.
  b.NextTime = DateOf(Today) + 2;
  // Mixes a bare name, a full path and two entries with the flag set, one of them without any
  // text. The lists are compared whole, so order and flags count.
  m.Backups = {{QStringLiteral("Büro.buj"), false}, {QStringLiteral("==> Wöchentliche"), true},
               {weekly, false}, {QString(), true}};
  // The three lists cover names with a current file, names without one, and a current file without
  // names. None of these files is created, and still the values are expected back unchanged.
  m.Tools[0] = {{QStringLiteral("Rücksicherung.rsj"), QStringLiteral("sub/zwei.rsj")},
                base + QStringLiteral("Aufträge/Rücksicherung.rsj")};
  m.Tools[1] = {{QStringLiteral("prüfen.vfj")}, QString()};
  m.Tools[2] = {{}, base + QStringLiteral("Aufträge/aufräumen.cuj")};
  const QString tool = base + QStringLiteral("bin/Prüfer");
  // Reading the utilities drops an entry whose program is missing, so the file must exist before
  // the kept file is read.
  Touch(tool);
  m.Apps.AddApp(QStringLiteral("Prüfer für Sicherungen"), tool);
  m.Apps.AddApp(QStringLiteral("Zweites"), tool);
  m.Tray = {true, TTrayIconStyle::OldStyle};
}

struct TMainCase {
  const char* Kept;
  // A function instead of ready values, because the cases are registered before any test has its
  // home, and the paths can only be built from that test's base folder.
  void (*Make)(TMainFile&, const QString& base);
};

class MainFileBytes : public ::testing::TestWithParam<TMainCase> {};

}  // namespace

// Goes round in both directions: values to bytes, then kept bytes to values and back to bytes.
TEST_P(MainFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TProgramHome home;
  // Called once the home is there and before DocFolder is used, so that the default export folder
  // and the @DOCS@ placeholder get the same value.
  InitBuConsts();
  const QString base = home.Path(QStringLiteral("t/"));
  QDir().mkpath(base);
  // Holds for the whole test, so both writings and the reading see the same task folder.
  TSavedValue<QString> folder(TaskFolder, base + QStringLiteral("Aufträge/"));
  const TKeptPlaceholders placeholders{{QStringLiteral("@BASE@"), base}, {QStringLiteral("@DOCS@"), DocFolder}};
  const QString kept = QString::fromLatin1(GetParam().Kept);
  TMainFile m;
  GetParam().Make(m, base);
  const QString out = base + QStringLiteral("out.ini");
  WriteMainFile(out, m);
  ExpectKeptBytes(ReadWholeFile(out), kept, placeholders);

  // The reader gets the kept file with the placeholders filled in, not the file just written. A
  // mistake made alike by writer and reader thus cannot cancel itself out.
  const QString in = PutKeptFile(kept, base + QStringLiteral("in.ini"), placeholders);
  TMainFile read = ReadMainFile(in);
  ExpectSameValues(read, m);
  const QString again = base + QStringLiteral("again.ini");
  // Also covers what ExpectSameValues() passes over, such as the remaining fields of a free slot.
  WriteMainFile(again, read);
  ExpectKeptBytes(ReadWholeFile(again), kept, placeholders);
}

INSTANTIATE_TEST_SUITE_P(Files, MainFileBytes,
                         ::testing::Values(TMainCase{"main-defaults.ini", DefaultMainFile},
                                           TMainCase{"main-full.ini", FullMainFile}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "main-defaults.ini" becomes "main_defaults".
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).replace(u'-', u'_').toStdString();
                         });

namespace {

// The update keys, as the three writers of the configuration file leave them.
struct TUpdateFile {
  TUpdateSettings Settings;
  TTnStartSettings Prefs;
  // Handed to SaveUpdateState() on its own; when read back it arrives in
  // Settings.LastCheckedVersion.
  QString Version;
};

void WriteUpdateFile(const QString& cfg, const TUpdateFile& u)
{
  SaveUpdateSettings(cfg, u.Prefs);
  SaveUpdateState(cfg, u.Settings, u.Version);
  SaveUpdateDay(cfg, u.Settings.UpdateDay);
  // An invalid date stands for "never checked" and writes no key.
  if (u.Settings.LastUpdateCheck.isValid())
    SetLastCheck(cfg, u.Settings.LastUpdateCheck);
}

TUpdateFile DefaultUpdateFile()
{
  return {};
}

TUpdateFile FullUpdateFile()
{
  TUpdateFile u;
  u.Settings.DownloadDir = QStringLiteral("/home/jörg/Downloads/Neue Fassung/");
  u.Settings.CleanUpDl = false;
  u.Settings.UpdateDay = 7;
  u.Settings.LastUpdateCheck = QDate(2026, 3, 1);
  u.Prefs.CheckUpdates = true;
  // Filled by position. The last value, 65535, is the largest that sixteen bits can hold.
  u.Prefs.ProxySettings = {true, QStringLiteral("proxy.büro.example"), QStringLiteral("jörg"),
                           QStringLiteral("geheim ä 1234"), 65535};
  u.Version = QStringLiteral("6.4.0.1");
  return u;
}

struct TUpdateCase {
  const char* Kept;
  TUpdateFile (*Make)();
};

class UpdateFileBytes : public ::testing::TestWithParam<TUpdateCase> {};

// The cipher salts every password afresh: the stored form stands in the
// kept file as a placeholder, which reading back gets a fresh one for.
TKeptPlaceholders UpdatePlaceholders(const QString& cfg, bool written, const TUpdateFile& u)
{
  TKeptPlaceholders p;
  const QString& password = u.Prefs.ProxySettings.Password;
  // Without a password there is nothing to replace. Otherwise a file already written is asked for
  // the form it holds, while a file still to be made gets one encrypted with the key belonging to
  // its own path, so that LoadUpdateSettings() can decrypt it.
  if (!password.isEmpty())
    p.push_back({QStringLiteral("@PROXYPASSWORD@"),
                 written ? TMemIniFile(cfg).ReadString(QStringLiteral("Proxy"), QStringLiteral("Password"), QString())
                         : EncryptPasswordText(StoredPasswordKey(cfg), password)});
  return p;
}

}  // namespace

TEST_P(UpdateFileBytes, WritersGiveTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TUpdateFile u = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  const QString out = dir.File(QStringLiteral("out.cfg"));
  WriteUpdateFile(out, u);
  // The placeholder is read out of out.cfg, so this has to follow the writing.
  ExpectKeptBytes(dir.Read(QStringLiteral("out.cfg")), kept, UpdatePlaceholders(out, true, u));

  const QString in = dir.File(QStringLiteral("in.cfg"));
  PutKeptFile(kept, in, UpdatePlaceholders(in, false, u));
  TUpdateFile read;
  LoadUpdateSettings(in, read.Settings, read.Prefs);
  EXPECT_EQ(read.Prefs.CheckUpdates, u.Prefs.CheckUpdates);
  EXPECT_EQ(read.Prefs.ProxySettings, u.Prefs.ProxySettings);
  EXPECT_EQ(read.Settings.DownloadDir, u.Settings.DownloadDir);
  EXPECT_EQ(read.Settings.CleanUpDl, u.Settings.CleanUpDl);
  // Neither case sets this field, so the value expected after reading is the same fixed number for
  // both.
  EXPECT_EQ(read.Settings.CheckHash, 2);
  EXPECT_EQ(read.Settings.UpdateDay, u.Settings.UpdateDay);
  EXPECT_EQ(read.Settings.LastCheckedVersion, u.Version);
  // Without a stored date the reader answers with yesterday instead of an invalid date.
  EXPECT_EQ(read.Settings.LastUpdateCheck,
            u.Settings.LastUpdateCheck.isValid() ? u.Settings.LastUpdateCheck : QDate::currentDate().addDays(-1));
  EXPECT_EQ(read.Settings.Url, DefaultUpdateUrl());
  // Undoes that substitute. Otherwise WriteUpdateFile() would store yesterday's date, a key that
  // the first writing of the default case left out.
  if (!u.Settings.LastUpdateCheck.isValid())
    read.Settings.LastUpdateCheck = QDate();
  // WriteUpdateFile() takes the version from this member, not from Settings.
  read.Version = read.Settings.LastCheckedVersion;
  const QString again = dir.File(QStringLiteral("again.cfg"));
  WriteUpdateFile(again, read);
  ExpectKeptBytes(dir.Read(QStringLiteral("again.cfg")), kept, UpdatePlaceholders(again, true, u));
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateFileBytes,
                         ::testing::Values(TUpdateCase{"update-defaults.cfg", DefaultUpdateFile},
                                           TUpdateCase{"update-full.cfg", FullUpdateFile}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).replace(u'-', u'_').toStdString();
                         });
