// Restoring "as of" a date: after three runs with changes, the old versions
// the backup kept give the tree as it was after the run before the date
// (for each file the newest version not newer than it; for the archive
// layouts, per folder the archive that was current then).
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/ProgramState.h"
#include "tests/restore/RestoreRunSupport.h"

#include "restore/RestoreSync.h"
#include "restore/SecCopySettings.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDirIterator>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct TAsOfCase {
  const char* Name;
  bool Compress;
  const char* Suffix;
  TSecDirMode VersionDir;
  int MaxHist;
  int DestMode = DestModes::FullPath;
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
    t.DestMode = c.DestMode;
    t.ZipName = "TNZ";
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
    const QDateTime start = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
    // The archives this run wrote carry the day of the run.
    for (const QString& archive : Archives())
      if (QFileInfo(archive).lastModified() >= start) {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::fromSecsSinceEpoch(DaysAgo(daysAgo)), QFileDevice::FileModificationTime));
      }
  }

  bool Zipped() const { return DestModes::IsZipMode(GetParam().DestMode); }

  // Every archive of the backup, old versions included, the top folder's first.
  QStringList Archives() const
  {
    QStringList paths;
    for (QDirIterator it(Dir.File("dest"), {"*.zip"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      paths << it.next();
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
      return a.count('/') != b.count('/') ? a.count('/') < b.count('/') : a < b;
    });
    return paths;
  }

  // The backup as the restore task names it: its folder, or its (top) archive.
  QString BackupSource() const
  {
    if (!Zipped())
      return Dir.File("dest" + Dir.File("src"));
    const QStringList archives = Archives();
    for (const QString& a : archives)
      if (a.endsWith("/TNZ.zip"))
        return a;
    return QString();
  }

  // The tree restored with the age selection "older than" the date.
  QString RestoreAt(int ageMode, int daysAgo, const QString& source = QString())
  {
    TRestoreHarness r;
    r.Task.Source = source.isEmpty() ? BackupSource() : source;
    r.Task.RestMode = !Zipped()                                    ? RestModes::SeparateFiles
                      : GetParam().DestMode == DestModes::OneZip ? RestModes::SingleZip
                                                                 : RestModes::ZipPerDirectory;
    r.Task.Dest = Dir.File(QString("restored-%1-%2-%3").arg(ageMode).arg(daysAgo).arg(ExtractFileName(source)));
    r.Task.AgeMode = ageMode;
    r.Task.Date = double(QDate(1899, 12, 30).daysTo(QDate::currentDate().addDays(-daysAgo)));
    r.Task.SecurityCopies = true;
    ImportSecSettings(Run.Task, r.Task.BakSec, r.Task.SyncSec, Run.Env.Settings);
    r.Task.BakSec.Selection = {TSecSelection::ssDirs, TSecSelection::ssFiles};
    const TRestoreCounts c = r.ScanAndRestore();
    EXPECT_EQ(c.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
    EXPECT_GT(c.Restored, 0);
    // As the run ends: a folder whose files all came later goes.
    DeleteEmptyDirs(r.Task.Dest, QString(), [] { return false; });
    // One archive holds the source's full path.
    return GetParam().DestMode == DestModes::OneZip ? r.Task.Dest + Dir.File("src") : r.Task.Dest;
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
  using TFiles = std::vector<std::pair<const char*, const char*>>;
  const TFiles first = {{"a.txt", "a1"}, {"sub/b.txt", "b1"}, {"c.txt", "c1"}};
  const TFiles second = {{"a.txt", "a2"}, {"sub/b.txt", "b1"}, {"c.txt", "c1"}, {"d.txt", "d2"}, {"new/e.txt", "e2"}};
  const TFiles third = {{"a.txt", "a3"}, {"sub/b.txt", "b3"}, {"c.txt", "c1"}, {"d.txt", "d2"}, {"new/e.txt", "e2"}};
  State(first, 30);
  State({{"a.txt", "a2"}, {"d.txt", "d2"}, {"new/e.txt", "e2"}}, 20);
  State({{"a.txt", "a3"}, {"sub/b.txt", "b3"}}, 10);
  if (HasFailure())
    return;
  EXPECT_EQ(RsyncDifferences(Expected(second), RestoreAt(1, 15)), QStringList());
  EXPECT_EQ(RsyncDifferences(Expected(first), RestoreAt(1, 25)), QStringList());
  EXPECT_EQ(RsyncDifferences(Expected(third), RestoreAt(0, 0)), QStringList());
  if (!Zipped() || GetParam().VersionDir != TSecDirMode::sdNone)
    return;
  // An old version chosen itself gives the whole backup as it was when that
  // version was written, with the subfolders that have no such version.
  for (const QString& archive : Archives()) {
    if (!archive.contains(".old-") || ExtractFileDir(archive) != ExtractFileDir(BackupSource()) ||
        QFileInfo(archive).lastModified().toSecsSinceEpoch() != DaysAgo(20))
      continue;
    EXPECT_EQ(RsyncDifferences(Expected(second), RestoreAt(0, 0, archive)), QStringList()) << archive.toStdString();
    return;
  }
  ADD_FAILURE() << "no old version of the second run: " << Archives().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RestoreAsOf,
    testing::Values(TAsOfCase{"numbered_beside_the_file", false, "#", TSecDirMode::sdNone, 3},
                    TAsOfCase{"dated_in_a_version_folder_gz", true, "%fdate%", TSecDirMode::sdSubDir, 1},
                    TAsOfCase{"numbered_in_a_separate_tree", false, "old#", TSecDirMode::sdSepDir, 3},
                    TAsOfCase{"one_archive_numbered", false, "old-#", TSecDirMode::sdNone, 3, DestModes::OneZip},
                    TAsOfCase{"archive_per_folder_numbered", false, "old-#", TSecDirMode::sdNone, 3,
                              DestModes::ZipPerSubDir},
                    TAsOfCase{"archive_per_folder_in_a_version_folder", false, "old-#", TSecDirMode::sdSubDir, 3,
                              DestModes::ZipPerSubDir}),
    [](const testing::TestParamInfo<TAsOfCase>& info) { return std::string(info.param.Name); });

}  // namespace
