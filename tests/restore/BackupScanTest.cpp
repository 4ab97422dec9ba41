// What the scans list of small hand-made backups: stored forms and versions
// merged by destination, the files that are never listed, security copies
// as placeholders, the name filter and the age modes, and the folders and
// archives that hold nothing.
#include "backup/SecurityCopies.h"
#include "foundation/TempNames.h"
#include "tests/restore/RestoreRunSupport.h"

#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Writes a file below the backup with its write time (Unix seconds).
void Stored(const TTempDir& dir, const QString& name, const QByteArray& data, qint64 time)
{
  // The data goes in first and the time is set last, because writing would set the time to now.
  QFile f(dir.Write("backup/" + name, data));
  // QFile sets a file time only on an open file. ReadWrite opens it without cutting its contents.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(time), QFileDevice::FileModificationTime));
}

qint64 DaysAgo(int days)
{
  // Noon keeps each file well inside its day, away from the midnights the age references lie on.
  // For 0 days the time may be later than now.
  return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
}

class ScanBackup : public testing::Test {
protected:
  ScanBackup()
  {
    R.Task.Source = Dir.File("backup");
    R.Task.Dest = Dir.File("restored");
    // With unpacking on, a.txt.gz has the destination a.txt and so competes with a plain a.txt.
    R.Task.GzUnPack = true;
  }
  // The selected entries as "name <- stored name".
  QStringList Taken() const
  {
    // Each root is cut off with the slash after it, so Source and Dest must be set without a
    // trailing slash.
    QStringList taken;
    for (int i = 0; i < R.List.Count(); ++i) {
      // Folders and empty entries stand in the same list; only selected files count here.
      const TFileTransferInfo& e = R.List.FileTransferInfo(i);
      if (e.IsSelected && IsFileType(e.FType))
        taken << e.FDest.mid(R.Task.Dest.size() + 1) + " <- " + e.FSource.mid(R.Task.Source.size() + 1);
    }
    // The order of the list is not under test. The sort goes by character code, so capitals come
    // before small letters in the expected lists.
    taken.sort();
    return taken;
  }
  // Declared before R, so the folder exists before the harness is built and is removed after it is
  // gone.
  TTempDir Dir;
  TRestoreHarness R;
};

TEST_F(ScanBackup, SeveralStoredFormsOfOneFileGiveOneEntryTheNewest)
{
  Stored(Dir, "a.txt", "plain, older", 1700000000);
  // PackGz and the file get the same second, so the two times of a packed copy cannot contradict
  // each other.
  Stored(Dir, "a.txt.gz", PackGz("packed, newer", "a.txt", 1700000500), 1700000500);
  Stored(Dir, "b.txt", "plain, newer", 1700000900);
  Stored(Dir, "b.txt.gz", PackGz("packed, older", "b.txt", 1700000100), 1700000100);
  // Names differ in case only: two files on Linux.
  Stored(Dir, "B.txt", "capital", 1700000000);
  R.Scan();
  // For a.txt the packed form wins by 500 seconds, for b.txt the plain one by 800, so neither form
  // is preferred as such.
  EXPECT_EQ(Taken(), QStringList({"B.txt <- B.txt", "a.txt <- a.txt.gz", "b.txt <- b.txt"}));
  EXPECT_EQ(R.Restore().Errors, 0);
  // The contents show that the chosen form was restored, and that the packed one was unpacked on
  // the way.
  EXPECT_EQ(Dir.Read("restored/a.txt"), "packed, newer");
  EXPECT_EQ(Dir.Read("restored/b.txt"), "plain, newer");
  EXPECT_EQ(Dir.Read("restored/B.txt"), "capital");
}

TEST_F(ScanBackup, TimeStampFileLeftoversAndUnwantedDescriptorsAreNeverListed)
{
  Stored(Dir, "$TimeStamp.tnu", "12345678", 1700000000);
  // The name comes from the same helper that makes temporary names, so the test follows if their
  // pattern changes.
  Stored(Dir, "sub/" + MakeTempFileName("a.txt"), "a killed run's copy", 1700000000);
  Stored(Dir, "sub/a.txt", "kept", 1700000000);
  Stored(Dir, "Docs.tnlink", "\xEF\xBB\xBF# Junction\r\nDocuments/\r\n2\r\n", 1700000000);
  // The argument decides about link descriptors: false leaves Docs.tnlink out, true lists it. The
  // time stamp file and the leftover stay out both times.
  R.Scan(false);
  EXPECT_EQ(Taken(), QStringList({"sub/a.txt <- sub/a.txt"}));
  // Emptied so that the second result stands by itself and holds no entry of the first scan.
  R.List.Clear();
  R.Scan(true);
  EXPECT_EQ(Taken(), QStringList({"Docs.tnlink <- Docs.tnlink", "sub/a.txt <- sub/a.txt"}));
}

TEST_F(ScanBackup, FoldersWithoutFilesAreEmptyEntriesAndMadeOnlyWhenAsked)
{
  // Neither folder holds a file, not even further down, so both hollow and hollow/deeper count as
  // empty.
  QDir().mkpath(Dir.File("backup/hollow/deeper"));
  Stored(Dir, "a.txt", "a", 1700000000);
  R.Scan();
  int empty = 0;
  for (int i = 0; i < R.List.Count(); ++i)
    empty += R.List.GetFileType(i) == TFileType::ftEmpty;
  EXPECT_EQ(empty, 2);
  R.Restore();
  EXPECT_FALSE(QFile::exists(Dir.File("restored/hollow")));
  // The list of the one scan is restored a second time; only the task's switch differs, so the
  // switch alone decides whether the folders are made.
  R.Task.EmptyDirs = true;
  R.Restore();
  EXPECT_TRUE(QFileInfo(Dir.File("restored/hollow/deeper")).isDir());
}

// Old versions taken into account: a current copy that fails the age
// test stands as a placeholder, and a kept version that passes it takes
// its place. One that nothing replaces is not restored.
TEST_F(ScanBackup, AnOlderVersionTakesThePlaceOfACopyTooNewForTheAge)
{
  // The limit is the midnight 5 days back. The current copies are 1 day old and fail; the kept
  // ones, 30 and 10 days old, pass. One is kept in a folder of old versions, the other under a
  // suffix, and b.txt has none.
  Stored(Dir, "a.txt", "now", DaysAgo(1));
  Stored(Dir, "$Bakbak/a.txt", "a month ago", DaysAgo(30));
  Stored(Dir, "b.txt", "only now", DaysAgo(1));
  Stored(Dir, "c.txt", "now", DaysAgo(1));
  Stored(Dir, "c.bak1.txt", "ten days ago", DaysAgo(10));
  R.Task.SecurityCopies = true;
  R.Task.BakSec.DirPrefix = "$Bakbak";
  R.Task.BakSec.FileSuffix = "bak";
  // Both forms are taken into account: copies below the folder $Bakbak and copies named with the
  // suffix, as c.bak1.txt for c.txt.
  R.Task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
  // Emptied so that only the forms set above play a part.
  R.Task.SyncSec.Selection = {};
  R.Task.AgeMode = 3;  // older than 5 days
  R.Task.TimeCount = 5;
  TBackupScan& scan = R.Scan();
  EXPECT_EQ(Taken(), QStringList({"a.txt <- $Bakbak/a.txt", "c.txt <- c.bak1.txt"}));
  // The placeholder of b.txt does not count as selected.
  EXPECT_EQ(scan.Selected(), 2);
  EXPECT_EQ(R.Restore().Errors, 0);
  // The kept version is restored under the plain name, not under its folder or suffix.
  EXPECT_EQ(Dir.Read("restored/a.txt"), "a month ago");
  EXPECT_EQ(Dir.Read("restored/c.txt"), "ten days ago");
  EXPECT_FALSE(QFile::exists(Dir.File("restored/b.txt")));
}

// With only the folders of old versions left out there is no file mask at
// all: no name is left out by a mask meant to match nothing ("<.x" is a
// name like any other here).
TEST_F(ScanBackup, LeavingOutVersionFoldersOnlyLeavesOutNoFileByName)
{
  Stored(Dir, "<.x", "odd but real", 1700000000);
  // It looks like a dated copy, but no suffix is set below, so it has to be listed as a file of
  // its own.
  Stored(Dir, "a.bak1.txt", "a file of the user", 1700000000);
  Stored(Dir, "$Bakbak/a.txt", "old version", 1700000000);
  R.Task.SecurityCopies = true;
  R.Task.BakSec.DirPrefix = "$Bakbak";
  R.Task.BakSec.FileSuffix.clear();
  // Security copies are on but no form is selected, which leaves the folder $Bakbak out instead of
  // merging its files.
  R.Task.BakSec.Selection = {};
  R.Task.SyncSec.DirPrefix.clear();
  R.Task.SyncSec.FileSuffix.clear();
  R.Task.SyncSec.Selection = {};
  R.Scan();
  EXPECT_EQ(Taken(), QStringList({"<.x <- <.x", "a.bak1.txt <- a.bak1.txt"}));
}

TEST_F(ScanBackup, AFolderOfArchivesWhoseMembersAllFailTheFilterIsEmpty)
{
  // Layout 1 made by hand with Python's zipfile: the top and sub hold "Z.zip".
  const TToolResult r = RunPython(R"(
import sys, zipfile, os
top = sys.argv[1]
os.makedirs(top + '/sub')
with zipfile.ZipFile(top + '/Z.zip', 'w') as z:
    z.writestr('a.txt', 'alpha')
    z.writestr('empty.txt', '')
with zipfile.ZipFile(top + '/sub/Z.zip', 'w') as z:
    z.writestr('b.log', 'beta')
)",
                                  {Dir.File("backup")});
  // Without the archives the counts below would mean nothing, so the test stops here.
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // The source names the top archive, not the folder; the scan finds the archive of the same name
  // in sub from there.
  R.Task.Source = Dir.File("backup/Z.zip");
  R.Task.RestMode = RestModes::ZipPerDirectory;
  // b.log fails the mask and is the only member of sub's archive, so that archive ends up with
  // nothing to restore.
  SetRestoreFilter(R.Task.RFilter, TFilterMode::fmInclude, false, "*.txt");
  R.Scan();
  int archives = 0, emptied = 0;
  for (int i = 0; i < R.List.Count(); ++i) {
    // An archive that still has members to restore keeps its type, one without any turns into an
    // empty entry. The counts therefore tell the two archives apart.
    archives += R.List.GetFileType(i) == TFileType::ftZipName;
    emptied += R.List.GetFileType(i) == TFileType::ftEmpty;
  }
  EXPECT_EQ(archives, 1);
  EXPECT_EQ(emptied, 2);  // sub's archive and its folder
  // An empty member is a file like any other.
  EXPECT_EQ(R.SelectedFiles(), QStringList({"a.txt", "empty.txt"}));
  EXPECT_EQ(R.Restore().Errors, 0);
  EXPECT_TRUE(QFileInfo(Dir.File("restored/empty.txt")).isFile());
}

TEST(SelectNewest, KeepsTheLatestOfEachNamePerFolder)
{
  TFileTransferList list;
  // Adds a selected archive member. The name is what versions are compared by, the time decides
  // between them.
  const auto file = [&](const char* name, const char* dest, TDateTime t) {
    list.AddItem(name, TFileTransferItem{.Type = TFileType::ftZipFile, .Source = name, .Dest = dest,
                                         .TimeStamp = t, .Selected = true});
  };
  // A folder entry opens a group: the members after it, up to the next folder entry, belong to it.
  list.AddAndSelectItem("./", TFileType::ftDir, "", "/r", 0, 0);
  file("a", "/r/a", 3);
  file("a", "/r/a", 5);
  file("b", "/r/b", 4);
  file("b", "/r/b", 4);
  list.AddAndSelectItem("./s", TFileType::ftDir, "", "/r/s", 0, 0);
  file("a", "/r/s/a", 1);
  // Only the selection flags change; the seven entries stay in place, which the comparison by
  // position relies on.
  SelectNewestVersions(list);
  std::vector<bool> selected;
  for (int i = 0; i < list.Count(); ++i)
    selected.push_back(list.GetSelected(i));
  // In the first folder a with time 5 beats a with time 3, and of the two equal b entries the
  // first stays. The a in ./s is kept in spite of its time 1, since it competes only within its
  // own folder. Folder entries keep their flag.
  EXPECT_EQ(selected, std::vector<bool>({true, false, true, true, false, true, true}));
}

// ---------------------------------------------------------------- selection

struct TSelectCase {
  const char* Name;
  int AgeMode;
  int Count;
  int DateDaysAgo;  // the dialog's date
  TFilterMode FilterMode;
  // True when Filter is a regular expression, false when it is a mask.
  bool Regular;
  const char* Filter;
  // Names as they appear below the destination, in any order; the test sorts them.
  std::vector<const char*> Expected;
};

std::ostream& operator<<(std::ostream& os, const TSelectCase& c)
{
  return os << c.Name;
}

// Files written 0, 3, 10, 40 and 400 days ago (at noon), each as .txt and .log.
class SelectByNameAndAge : public testing::TestWithParam<TSelectCase> {};

TEST_P(SelectByNameAndAge, TakesExactlyTheFilesTheRulesName)
{
  const TSelectCase& c = GetParam();
  TTempDir dir;
  for (int days : {0, 3, 10, 40, 400})
    for (const char* ext : {"txt", "log"})
      Stored(dir, QString("d%1.%2").arg(days).arg(ext), "x", DaysAgo(days));
  TRestoreHarness r;
  r.Task.Source = dir.File("backup");
  r.Task.Dest = dir.File("restored");
  r.Task.AgeMode = c.AgeMode;
  r.Task.TimeCount = c.Count;
  // The task keeps its date as a count of days since 30 December 1899; 31 March 2024 would be
  // 45382.
  r.Task.Date = double(QDate(1899, 12, 30).daysTo(QDate::currentDate().addDays(-c.DateDaysAgo)));
  // A filter that was refused would make the row test something else, so the test stops.
  ASSERT_TRUE(SetRestoreFilter(r.Task.RFilter, c.FilterMode, c.Regular, c.Filter));
  r.Scan();
  QStringList expected;
  for (const char* e : c.Expected)
    expected << e;
  // Sorted as text, d10 comes before d3, so the readable order of the table cannot be compared
  // directly.
  expected.sort();
  EXPECT_EQ(r.SelectedFiles(), expected);
}

// The ages lie far enough apart that the length of a month or year does not matter: 40 days are
// more than one month and less than two, 400 are more than a year. The day of the date itself
// belongs to since and not to before, so d10.txt is in since_date but not in before_date.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectByNameAndAge,
    testing::Values(
        TSelectCase{"all", 0, 1, 0, TFilterMode::fmInclude, false, "*.txt",
                    {"d0.txt", "d3.txt", "d10.txt", "d40.txt", "d400.txt"}},
        TSelectCase{"before_date", 1, 1, 10, TFilterMode::fmInclude, false, "*.txt", {"d40.txt", "d400.txt"}},
        TSelectCase{"since_date", 2, 1, 10, TFilterMode::fmInclude, false, "*.txt", {"d0.txt", "d3.txt", "d10.txt"}},
        TSelectCase{"older_than_days", 3, 5, 0, TFilterMode::fmOff, false, "*",
                    {"d10.log", "d10.txt", "d40.log", "d40.txt", "d400.log", "d400.txt"}},
        TSelectCase{"not_older_than_days", 4, 5, 0, TFilterMode::fmExclude, false, "*.log", {"d0.txt", "d3.txt"}},
        TSelectCase{"older_than_weeks", 5, 2, 0, TFilterMode::fmInclude, false, "*.txt", {"d40.txt", "d400.txt"}},
        TSelectCase{"not_older_than_weeks", 6, 2, 0, TFilterMode::fmInclude, false, "*.txt",
                    {"d0.txt", "d3.txt", "d10.txt"}},
        TSelectCase{"older_than_months", 7, 2, 0, TFilterMode::fmInclude, false, "*.txt", {"d400.txt"}},
        TSelectCase{"not_older_than_months", 8, 1, 0, TFilterMode::fmInclude, false, "*.txt",
                    {"d0.txt", "d3.txt", "d10.txt"}},
        TSelectCase{"older_than_years", 9, 1, 0, TFilterMode::fmInclude, false, "*.txt", {"d400.txt"}},
        TSelectCase{"not_older_than_years", 10, 1, 0, TFilterMode::fmInclude, true, "^d[0-9]+\\.txt$",
                    {"d0.txt", "d3.txt", "d10.txt", "d40.txt"}},
        TSelectCase{"only_this_date", 11, 1, 3, TFilterMode::fmOff, false, "*", {"d3.log", "d3.txt"}},
        TSelectCase{"only_a_date_without_files", 11, 1, 4, TFilterMode::fmOff, false, "*", {}}),
    [](const testing::TestParamInfo<TSelectCase>& info) { return std::string(info.param.Name); });

}  // namespace
