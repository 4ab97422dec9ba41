// Restoring "as of" a date: after three runs with changes, the old versions
// the backup kept give the tree as it was after the run before the date
// (for each file the newest version not newer than it).
#include "foundation/ProgramState.h"
#include "tests/restore/RestoreRunSupport.h"

#include "restore/SecCopySettings.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/TempDir.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

struct TAsOfCase {
  const char* Name;
  bool Compress;
  const char* Suffix;
  TSecDirMode VersionDir;
  int MaxHist;
};

std::ostream& operator<<(std::ostream& os, const TAsOfCase& c)
{
  return os << c.Name;
}

qint64 DaysAgo(int days)
{
  return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
}

class RestoreAsOf : public testing::TestWithParam<TAsOfCase> {
protected:
  void SetUp() override
  {
    Run.Env.Settings = TestSettings();
    Run.Env.Settings.OtherSettings.MaxWaitTime = 0;
    const TAsOfCase& c = GetParam();
    TBackupTask& t = Run.Task;
    t.SetNewTaskDefaults(Run.Env.Settings);
    t.Destination = Dir.File("dest");
    t.DestMode = DestModes::FullPath;
    t.Compress = c.Compress;
    t.ZipCompress = false;
    t.KeepBak = true;
    t.BakSec.FileSuffix = c.Suffix;
    t.BakSec.DirMode = c.VersionDir;
    t.BakSec.MaxHist = c.MaxHist;
  }

  // One state of the source, then a backup run of it.
  void State(const std::vector<std::pair<const char*, const char*>>& files, int daysAgo)
  {
    for (const auto& [name, text] : files) {
      const QString path = Dir.Write(QString("src/") + name, text);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(DaysAgo(daysAgo)), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  }

  // The tree restored with the age selection "older than" the date.
  QString RestoreAt(int ageMode, int daysAgo)
  {
    TRestoreHarness r;
    r.Task.Source = Dir.File("dest" + Dir.File("src"));
    r.Task.Dest = Dir.File(QString("restored-%1-%2").arg(ageMode).arg(daysAgo));
    r.Task.AgeMode = ageMode;
    r.Task.Date = double(QDate(1899, 12, 30).daysTo(QDate::currentDate().addDays(-daysAgo)));
    r.Task.SecurityCopies = true;
    ImportSecSettings(Run.Task, r.Task.BakSec, r.Task.SyncSec, Run.Env.Settings);
    r.Task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
    const TRestoreCounts c = r.ScanAndRestore();
    EXPECT_EQ(c.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
    return r.Task.Dest;
  }

  QString Expected(const std::vector<std::pair<const char*, const char*>>& files)
  {
    static int n = 0;
    const QString dir = Dir.File(QString("expected-%1").arg(++n));
    QDir().mkpath(dir);
    for (const auto& [name, text] : files)
      Dir.Write(dir.mid(Dir.Path().size() + 1) + '/' + name, text);
    return dir;
  }

  TTempDir Dir;
  TTestRun Run{Dir};
};

TEST_P(RestoreAsOf, GivesTheTreeAsItWasAfterTheRightRun)
{
  State({{"a.txt", "a1"}, {"sub/b.txt", "b1"}, {"c.txt", "c1"}}, 30);
  State({{"a.txt", "a2"}, {"d.txt", "d2"}}, 20);
  State({{"a.txt", "a3"}, {"sub/b.txt", "b3"}}, 10);
  if (HasFailure())
    return;
  EXPECT_EQ(RsyncDifferences(Expected({{"a.txt", "a2"}, {"sub/b.txt", "b1"}, {"c.txt", "c1"}, {"d.txt", "d2"}}),
                             RestoreAt(1, 15)),
            QStringList());
  EXPECT_EQ(RsyncDifferences(Expected({{"a.txt", "a1"}, {"sub/b.txt", "b1"}, {"c.txt", "c1"}}), RestoreAt(1, 25)),
            QStringList());
  EXPECT_EQ(RsyncDifferences(Expected({{"a.txt", "a3"}, {"sub/b.txt", "b3"}, {"c.txt", "c1"}, {"d.txt", "d2"}}),
                             RestoreAt(0, 0)),
            QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RestoreAsOf,
    testing::Values(TAsOfCase{"numbered_beside_the_file", false, "#", TSecDirMode::sdNone, 3},
                    TAsOfCase{"dated_in_a_version_folder_gz", true, "%fdate%", TSecDirMode::sdSubDir, 1},
                    TAsOfCase{"numbered_in_a_separate_tree", false, "old#", TSecDirMode::sdSepDir, 3}),
    [](const testing::TestParamInfo<TAsOfCase>& info) { return std::string(info.param.Name); });

}  // namespace
