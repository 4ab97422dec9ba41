// What the main menu's commands decide without widgets: the arguments of
// the companion programs, the cut-off of old logs and the files it removes,
// the split of a task deletion, and the user's utility list in its section.
#include "foundation/DateTimeUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "main/AppList.h"
#include "main/MainMenuCommands.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct TRestoreCase {
  // Also becomes the name of the test, so only letters, digits and underscores will do.
  const char* Name;
  bool Ftp;
  QString Destination;
  QStringList Expected;
};

class RestoreFilesArgs : public ::testing::TestWithParam<TRestoreCase> {};

// Compares whole argument lists: the path has to stay a single element whatever blanks, quotes or
// dollar signs it contains, since no shell is meant to split or expand it.
TEST_P(RestoreFilesArgs, PassTheFixedDestinationAsOneArgument)
{
  const TRestoreCase& c = GetParam();
  EXPECT_EQ(RestoreFilesArguments(c.Ftp, c.Destination), c.Expected);
}

// An FTP destination gives no argument at all, an empty one still gives the bare switch. A path
// with a placeholder is cut back to the last folder that is certain: "/data/run %date%/files"
// loses everything after "/data/", including the "run " that shares a folder name with the
// placeholder.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFilesArgs,
    ::testing::Values(TRestoreCase{"ftp", true, "/srv/backup", {}},
                      TRestoreCase{"blanks", false, "/data/my backups/$HOME 'x'", {"/path:/data/my backups/$HOME 'x'"}},
                      TRestoreCase{"placeholder", false, "/data/run %date%/files", {"/path:/data/"}},
                      TRestoreCase{"empty", false, "", {"/path:"}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TZipCase {
  const char* Name;
  int DestMode;
  QString ZipName;
  QString Destination;
  QStringList Expected;
};

class RestoreFromZipArgs : public ::testing::TestWithParam<TZipCase> {};

// Writes a small task file with just the three keys in question and checks the arguments derived
// from it.
TEST_P(RestoreFromZipArgs, NameTheArchiveOnlyForZipLayoutsWithoutPlaceholders)
{
  const TZipCase& c = GetParam();
  TTempDir dir;
  const QString task = dir.File("task one.buj");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task, false);
    ini.WriteInteger("Global", "DestMode", c.DestMode);
    ini.WriteString("Global", "ZipName", c.ZipName);
    ini.WriteString("Global", "Destination", c.Destination);
    // RestoreFromZipArguments() gets only the path, so the values must have reached the disk by
    // then.
    ini.Save();
  }
  EXPECT_EQ(RestoreFromZipArguments(task), c.Expected);
}

// Mode 5 has a placeholder in its archive name and mode 2 passes no name although one is set, so
// both give an empty second argument; mode 4 passes "weekly $1" as it stands. The empty argument
// is kept so that the path stays in third place. In the last case the destination is cut at its
// placeholder to "/mnt/usb/".
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFromZipArgs,
    ::testing::Values(
        TZipCase{"dated_zip", 5, "TN-Zip-%date%", "/mnt/usb/backups/", {"/zip", "", "/path:/mnt/usb/backups/"}},
        TZipCase{"named_zip", 4, "weekly $1", "/mnt/my usb/a;b", {"/zip", "weekly $1", "/path:/mnt/my usb/a;b"}},
        TZipCase{"files_layout", 2, "weekly", "/mnt/usb/%date%/x", {"/zip", "", "/path:/mnt/usb/"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A task file that does not exist gives the same three arguments with nothing filled in, not an
// empty list.
TEST(RestoreFromZip, AMissingTaskGivesEmptyValues)
{
  TTempDir dir;
  EXPECT_EQ(RestoreFromZipArguments(dir.File("gone.buj")), (QStringList{"/zip", "", "/path:"}));
}

// A bare program name is joined to the folder with one slash. With an absolute name the folder is
// ignored.
TEST(Companions, AreTheSuitesLowerCaseProgramsBesideThisOne)
{
  EXPECT_EQ(CompanionProgram(TCompanion::Ravelin), "ravelin");
  EXPECT_EQ(CompanionProgram(TCompanion::Brisken), "brisken");
  EXPECT_EQ(ProgramFilePath("gantry", "/opt/tn"), "/opt/tn/gantry");
  EXPECT_EQ(ProgramFilePath("/usr/bin/my tool", "/opt/tn/"), "/usr/bin/my tool") << "an absolute name stays";
}

// ---------------------------------------------------------------- logs

// The moment of the cases: built when used, after the foundation's statics.
QDateTime NowQt()
{
  return QDateTime(QDate(2026, 8, 31), QTime(12, 0));
}

// Qt moves to the last day of a shorter month. From 31 August 2026, 2 months back is 30 June, 6
// months back is 28 February and 12 months back is 31 August 2025, so expected values must be
// built this way and not from a number of days.
TDateTime Months(int months)
{
  return DateTimeFromQt(NowQt().addMonths(-months));
}

TDateTime Now()
{
  return DateTimeFromQt(NowQt());
}

struct TCutOffCase {
  const char* Name;
  TDateSelection Selection;
  // A function, so that the moment is worked out when the test runs and not while the cases are
  // being registered.
  std::function<TDateTime()> Expected;
};

class LogCutOff : public ::testing::TestWithParam<TCutOffCase> {};

TEST_P(LogCutOff, CountsUnitsBackOrTakesTheDate)
{
  EXPECT_DOUBLE_EQ(LogDeletionCutOff(GetParam().Selection, Now()), GetParam().Expected());
}

// The first number of a selection picks the kind: 1 days, 2 weeks, 3 months, 4 years, 0 a fixed
// date. The second is how many, so three weeks are 21 days and one year is 12 months. In the last
// case the count of 9 must have no effect: only the date counts, and 46000.5 is noon of its day.
INSTANTIATE_TEST_SUITE_P(Cases, LogCutOff,
                         ::testing::Values(TCutOffCase{"days", {1, 5, 0, 0}, [] { return Now() - 5; }},
                                           TCutOffCase{"three_weeks", {2, 3, 0, 0}, [] { return Now() - 21; }},
                                           TCutOffCase{"months", {3, 2, 0, 0}, [] { return Months(2); }},
                                           TCutOffCase{"years", {4, 1, 0, 0}, [] { return Months(12); }},
                                           TCutOffCase{"fixed_date", {0, 9, 0, 46000.5}, [] { return 46000.5; }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Preset 2 means 28 days, not a calendar month, whereas 3 and 4 go back by calendar months.
TEST(LogCutOff, PresetsGoBackAWeekFourWeeksOrMonths)
{
  EXPECT_DOUBLE_EQ(LogDeletionPreset(1, Now()), Now() - 7);
  EXPECT_DOUBLE_EQ(LogDeletionPreset(2, Now()), Now() - 28);
  EXPECT_DOUBLE_EQ(LogDeletionPreset(3, Now()), Months(6));
  EXPECT_DOUBLE_EQ(LogDeletionPreset(4, Now()), Months(12));
  EXPECT_DOUBLE_EQ(LogDeletionPreset(0, Now()), Months(6)) << "a fixed date starts 6 months back";
}

// Dates a file back from the real clock. Qt can only set the time of an open file, and opening it
// for reading and writing keeps its content. The assertions leave only this helper, not the test
// that calls it.
void SetAge(const QString& file, int days)
{
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

TEST(OldLogs, OnlyOlderLogFilesDirectlyInTheFolderGo)
{
  TTempDir dir;
  for (const char* name : {"old.log", "recent.log", "old.txt", "sub/old.log", "Old Run.log"})
    dir.Write(name, "x");
  // The limit used below is three weeks, so 22 days is just too old and 20 days just young enough.
  // The text file and the log in the subfolder are old as well, and stay only because of their
  // extension and their place.
  SetAge(dir.File("old.log"), 30);
  SetAge(dir.File("Old Run.log"), 22);
  SetAge(dir.File("recent.log"), 20);
  SetAge(dir.File("old.txt"), 30);
  SetAge(dir.File("sub/old.log"), 30);
  // Done after SetAge(), which needs to open the file for writing.
  QFile::setPermissions(dir.File("old.log"), QFile::ReadOwner);
  // Measured from the real clock, like the ages set above, and not from the fixed moment of the
  // cut-off cases.
  const int count = DeleteOldLogFiles(dir.Path() + "/", LogDeletionCutOff({2, 3, 0, 0}, NowDateTime()));
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(QFile::exists(dir.File("old.log"))) << "read-only logs go too";
  EXPECT_FALSE(QFile::exists(dir.File("Old Run.log")));
  for (const char* kept : {"recent.log", "old.txt", "sub/old.log"})
    EXPECT_TRUE(QFile::exists(dir.File(kept))) << kept;
  // Three forms of the text: none, the singular, and the plural with a comma between the
  // thousands.
  EXPECT_EQ(DeletedLogsText("/logs/", 0), "/logs/\r\nNo files deleted");
  EXPECT_EQ(DeletedLogsText("/logs/", 1), "/logs/\r\n1 file deleted");
  EXPECT_EQ(DeletedLogsText("/logs/", 12345), "/logs/\r\n12,345 files deleted");
}

// ---------------------------------------------------------------- task files

TEST(TaskDeletion, BackupTasksOfSlotsAreKeptAndTheRestAsked)
{
  const QStringList scheduled = {"/t/Daily.buj"};
  // Stands in for the lookup in the slots. It holds scheduled by reference, so the list has to
  // outlive the call below.
  const auto hasSchedule = [&scheduled](const QString& f) { return scheduled.contains(f); };
  const TTaskDeletion split =
      SplitTaskDeletion({"/t/a.buj", "/t/Daily.buj", "/t/r.RSJ", "/t/Daily.vfj", "/t/notes.txt"}, hasSchedule);
  // Only the exact backup task is held back. "Daily.vfj" shares its base name but still goes to
  // the files to be asked about, which keep the order they came in.
  EXPECT_EQ(split.Scheduled, (QStringList{"/t/Daily.buj"}));
  EXPECT_EQ(split.Ask, (QStringList{"/t/a.buj", "/t/r.RSJ", "/t/Daily.vfj", "/t/notes.txt"}));
  // The kind of task comes from the extension without regard to case, so ".RSJ" is a restore task;
  // an unknown extension is simply called a file.
  EXPECT_EQ(DeleteTaskQuestion("/t/r.RSJ", false), "Delete Restore task\r\n\"/t/r.RSJ\"?");
  EXPECT_EQ(DeleteTaskQuestion("/t/a.buj", true), "Delete currently opened Backup task:\r\n\"/t/a.buj\"?");
  EXPECT_EQ(DeleteTaskQuestion("/t/x.cuj", false), "Delete Cleanup task\r\n\"/t/x.cuj\"?");
  EXPECT_EQ(DeleteTaskQuestion("/t/notes.txt", false), "Delete File\r\n\"/t/notes.txt\"?");
  // Only the end is compared, one path to a line after the colon; the wording before it is left
  // open.
  EXPECT_TRUE(ScheduledTasksText({"/t/a.buj", "/t/b.buj"}).endsWith(":\r\n/t/a.buj\r\n/t/b.buj"));
}

TEST(Help, EveryPageTagHasItsTopic)
{
  EXPECT_EQ(HelpTopicOfTag(0), "tn-panel.html");
  EXPECT_EQ(HelpTopicOfTag(1), "tn-auto.html");
  EXPECT_EQ(HelpTopicOfTag(2), "tn-sched.html");
  EXPECT_EQ(HelpTopicOfTag(3), "tn-panel.html#rest");
  EXPECT_EQ(HelpTopicOfTag(4), "tn-panel.html#verify");
  EXPECT_EQ(HelpTopicOfTag(5), "tn-panel.html#cleanup");
  // A tag without a page of its own leads to the same topic as tag 0.
  EXPECT_EQ(HelpTopicOfTag(17), "tn-panel.html");
}

// ---------------------------------------------------------------- utilities

TEST(AppList, UsableEntriesAreReadAndKeepTheirOrder)
{
  TTempDir dir;
  const QString tool = dir.Write("my tools/show args", "#!/bin/sh\n");
  const QString other = dir.Write("other", "#!/bin/sh\n");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(dir.File("Tarnwick.ini"), false);
  // Each value but "Show" and "Other" has one reason to be dropped. The last is well formed, but
  // as App06 it lies beyond the count of 6, which covers App00 to App05.
  const QStringList values = {"Show|" + tool,  "",         "No bar " + tool, "|" + tool,
                              "Gone|" + dir.File("gone"), "Other|" + other, "Beyond|" + tool};
  // Keys carry two digits with a leading zero: App00, App01 and so on.
  for (int i = 0; i < values.size(); ++i)
    ini.WriteString("Utilities", QString("App%1").arg(i, 2, 10, QChar('0')), values[i]);
  ini.WriteInteger("Utilities", "Count", 6);
  TAppList list;
  list.LoadFromIni(ini, UtilitiesSection);
  ASSERT_EQ(list.Count(), 2) << "empty, without '|', without caption, missing and beyond Count are dropped";
  EXPECT_EQ(list[0], (TAppDesc{"Show", tool}));
  EXPECT_EQ(list[1], (TAppDesc{"Other", other}));
  // The list is not cleared first, so the two usable entries come in again. Whoever wants to
  // reload needs an empty list.
  list.LoadFromIni(ini, UtilitiesSection);
  EXPECT_EQ(list.Count(), 4) << "loading appends";
}

// Saves two entries with the same program and reads them twice: with the class itself, then with
// Python's parser as an independent judge of the file format.
TEST(AppList, TheSavedSectionReadsBackInConfigParser)
{
  TTempDir dir;
  const QString tool = dir.Write("my tools/show args", "#!/bin/sh\n");
  TAppList list;
  list.AddApp("Show it", tool);
  list.AddApp("Again", tool);
  const QString file = dir.File("Tarnwick.ini");
  list.SaveToIni(file, UtilitiesSection);
  TAppList back;
  ASSERT_TRUE(back.LoadFromIni(file, UtilitiesSection));
  EXPECT_EQ(back, list);
  // A missing file is reported by the return value.
  EXPECT_FALSE(back.LoadFromIni(dir.File("none.ini"), UtilitiesSection));
  // Placed after the checks that need no Python, so that these have already run when the tool is
  // asked for.
  TN_REQUIRE_TOOL("python3");
  // The file is decoded as UTF-16, and interpolation is switched off so that a percent sign in a
  // path would be taken literally.
  const TToolResult py = RunPython("import configparser,sys\n"
                                   "c=configparser.ConfigParser(interpolation=None)\n"
                                   "c.read(sys.argv[1],encoding='utf-16')\n"
                                   "u=c['Utilities']\n"
                                   "print(u['Count'],u['App00'],u['App01'],sep='\\n')",
                                   {file});
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  EXPECT_EQ(Out(py), "2\nShow it|" + tool + "\nAgain|" + tool);
}

// The index is padded to two digits but never cut, so 123 keeps all three. Going back, a name
// without digits, with other characters after "miApp" or with something before it gives -1.
TEST(AppList, MenuItemNamesCarryTheIndex)
{
  EXPECT_EQ(AppItemName(0), "miApp00");
  EXPECT_EQ(AppItemName(12), "miApp12");
  EXPECT_EQ(AppItemName(123), "miApp123");
  EXPECT_EQ(AppIndexOfItemName("miApp07"), 7);
  EXPECT_EQ(AppIndexOfItemName("miApp123"), 123);
  for (const char* none : {"miApp", "miAppx", "pmiApp01", "miApp-1", ""})
    EXPECT_EQ(AppIndexOfItemName(none), -1) << none;
}

// The program is recognised by its file name in any case, so "WINMERGE" and "WinMergeU" get the
// same options; an unknown program gets none.
TEST(AppList, AComparisonProgramItKnowsGetsItsOptions)
{
  EXPECT_EQ(CompareOptionsFor("/opt/WinMergeU"), "/e /x /s /u /wl /wr");
  EXPECT_EQ(CompareOptionsFor("/opt/winmerge/bin/WINMERGE"), "/e /x /s /u /wl /wr");
  EXPECT_EQ(CompareOptionsFor("/usr/bin/meld"), "");
  EXPECT_EQ(CompareOptionsFor("/opt/winmerge/bin/diff"), "") << "the folder does not count";
}

}  // namespace
