// The cleanup job of the program: `tarnwick /clean task.cuj` on a backup
// made by three real `tarnwick /force` runs that kept numbered or dated old
// versions. Each selection removes exactly the files its rules pick, and a
// restore of what is left still gives the source tree (rsync).

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "foundation/Preferences.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Lists what rsync would have to change to make dest equal to source; an empty list means equal
// trees. -n keeps it a dry run, -c compares contents rather than size and time, and --delete also
// reports files found only in dest. The slashes at the end compare what is in the folders, and
// "./" is the top folder itself, not a difference.
QStringList RsyncDifferences(const QString& source, const QString& dest)
{
  const TToolResult r = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", source + '/', dest + '/'});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  lines.removeAll("./");
  return lines;
}

// The age is set after the file is closed, since writing would move the time to now again, and the
// age rules of the cleanup rest on it. The helper returns void because the ASSERT macros need
// that; a failed one ends only this helper, not its caller.
void WriteFile(const QString& path, const QByteArray& data, int daysAgo)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
  f.close();
  const QString stamp = QDateTime::currentDateTime().addDays(-daysAgo).toString("yyyy-MM-dd HH:mm:ss");
  ASSERT_EQ(RunTool("touch", {"-d", stamp, path}).ExitCode, 0);
}

// Returns paths relative to dir, which must come without a slash at its end: the + 1 removes the
// separator, so /x/copy/sub/b.txt becomes sub/b.txt.
QSet<QString> FilesBelow(const QString& dir)
{
  QSet<QString> files;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files.insert(it.next().mid(dir.size() + 1));
  return files;
}

QByteArray ReadFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three backups of one source into two destinations: "numbered" keeps old
// versions as name.bak1.ext, name.bak2.ext; "dated" with the replaced
// copy's time in the name. Made once for the whole suite.
class CleanupProgram : public testing::Test {
protected:
  // GoogleTest runs this once per suite, and CleanupSelection is a suite of its own, so each gets
  // its own sandbox. Tests must leave the shared backups as they are and work on a CopyOf one.
  static void SetUpTestSuite()
  {
    Box = new TProgramSandbox;
    const QString src = Box->Path("src");
    WriteFile(src + "/a.txt", "a first", 400);
    WriteFile(src + "/keep.dat", "keep first", 400);
    WriteFile(src + "/sub/b.txt", "b first", 400);
    WriteFile(src + "/sub/c.log", "c only", 400);
    WriteFile(src + "/gone.txt", "its source goes later", 400);
    const QString numbered = WriteBackupTask("numbered", src, "bak#", 3);
    const QString dated = WriteBackupTask("dated", src, "%fdate%", 1);
    const auto backup = [&] {
      for (const QString& task : {numbered, dated}) {
        const TProgramRun run = Box->Run({"/force", task});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
      }
    };
    // Three rounds give a.txt two old versions and keep.dat and sub/b.txt one each, while c.log
    // and gone.txt have none. In the numbered folder a.bak1.txt is the 100-day version and
    // a.bak2.txt the 400-day one, so a limit of 200 days takes a.bak2.txt, keep.bak1.dat and
    // sub/b.bak1.txt.
    backup();
    WriteFile(src + "/a.txt", "a second", 100);
    WriteFile(src + "/keep.dat", "keep second", 100);
    WriteFile(src + "/sub/b.txt", "b second", 100);
    backup();
    WriteFile(src + "/a.txt", "a third", 1);
    backup();
    // The snapshot must come before gone.txt is removed: a restore that still holds the orphan is
    // compared with it, one after an orphan cleanup with src as it is now. gone.txt goes only
    // after the last backup.
    ASSERT_EQ(RunTool("cp", {"-a", src, Box->Path("src-at-backup")}).ExitCode, 0);
    QFile::remove(src + "/gone.txt");
  }
  // A backup task file of src into the folder name, written by the
  // task's own writer: all files, into one folder, old versions kept.
  static QString WriteBackupTask(const QString& name, const QString& src, const QString& suffix, int maxHist)
  {
    TTnSettings settings;
    DefaultSettings(settings);
    TBackupTask t;
    t.SetNewTaskDefaults(settings);
    t.Destination = Box->Path(name);
    t.DestMode = DestModes::OneDirectory;
    t.KeepBak = true;
    t.BakSec.FileSuffix = suffix;
    t.BakSec.MaxHist = maxHist;
    TExtensionList e;
    e.SPath = e.VPath = src;
    e.Selected = true;
    t.Entries.Add(e);
    const QString file = Box->Path(name + ".buj");
    EXPECT_TRUE(WriteTaskFile(file, t, {}, DefaultTaskFileEnv()).Ok);
    return file;
  }
  static void TearDownTestSuite()
  {
    delete Box;
    Box = nullptr;
  }

  // A copy of one destination for this test.
  QString CopyOf(const QString& name)
  {
    // The number counted up here also names the task files of CleanupTask and Restore, so a test
    // calls CopyOf first to get fresh names. cp -a keeps the file times, which the age rules read.
    const QString copy = Box->Path(QString("%1-%2").arg(name).arg(++Copies));
    EXPECT_EQ(RunTool("cp", {"-a", Box->Path(name), copy}).ExitCode, 0);
    return copy;
  }

  // The keys are further lines of the same [Cleanup] section, each ended by CRLF. A test that did
  // not call CopyOf reuses the last number and overwrites that file.
  QString CleanupTask(const QString& dir, const QString& keys)
  {
    const QString text = "[Cleanup]\r\nDirectory=" + dir + "\r\nLogFile=3\r\n" + keys;
    const QString path = Box->Path(QString("c%1.cuj").arg(Copies));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }

  // Restores dir as the backup of the numbered or dated form.
  QString Restore(const QString& dir, const QString& suffix)
  {
    // BakSuffix tells the restore which names are old versions. If a.bak1.txt came back as a file
    // of its own, the comparison with the source tree would list it.
    const QString dest = dir + "-restored";
    const QString task = Box->Path(QString("r%1.rsj").arg(Copies));
    QFile f(task);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("[Restore]\r\nSource=" + dir + "\r\nDestDir=" + dest +
             "\r\nOverwrite=0\r\nSecurityCopies=1\r\nBakFiles=1\r\nBakSuffix=" + suffix + "\r\n")
                .toUtf8());
    f.close();
    QFile::setPermissions(task, QFile::ReadOwner | QFile::WriteOwner);
    const TProgramRun run = Box->Run({"/restore", task});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    return dest;
  }

  static TProgramSandbox* Box;
  static int Copies;
};

TProgramSandbox* CleanupProgram::Box = nullptr;
int CleanupProgram::Copies = 0;

struct TSelectionCase {
  const char* Name;
  const char* Backup;   // "numbered" or "dated"
  // The test fills in $SUFFIX and $SRC, since the folder of the sandbox is known only at run time.
  // The age limits lie between the two ages of old versions: 200 days, and 30 weeks, which are 210
  // days.
  const char* Keys;     // of section [Cleanup]
  // The files that go, each as a regular expression over the relative path.
  std::vector<const char*> Deleted;
  bool OrphanGone = false;  // the restore then matches today's source
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const TSelectionCase& c)
{
  return os << c.Name;
}

class CleanupSelection : public CleanupProgram, public testing::WithParamInterface<TSelectionCase> {};

TEST_P(CleanupSelection, RemovesExactlyWhatItsRulesPickAndKeepsEveryNewestCopy)
{
  const TSelectionCase& c = GetParam();
  const bool dated = QString(c.Backup) == "dated";
  const QString suffix = dated ? "%fdate%" : "bak#";
  const QString dir = CopyOf(c.Backup);
  const QSet<QString> before = FilesBelow(dir);
  const TProgramRun run = Box->Run({"/clean", CleanupTask(dir, QString(c.Keys).replace("$SUFFIX", suffix)
                                                                   .replace("$SRC", Box->Path("src")))});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // What was there before minus what is there now gives the files the run removed.
  QStringList gone = QStringList(before.begin(), before.end());
  for (const QString& kept : FilesBelow(dir))
    gone.removeAll(kept);
  gone.sort();
  QStringList unexpected = gone;
  // Each pattern must take exactly one name off the list, so one that matches none or two fails by
  // itself, and what is left afterwards was deleted without a rule. The anchors make a pattern
  // cover the whole relative path, so one for a.bak1.txt cannot match a file in sub.
  for (const char* pattern : c.Deleted) {
    const QRegularExpression re(QString("^(?:%1)$").arg(pattern));
    const qsizetype n = unexpected.size();
    unexpected.erase(std::remove_if(unexpected.begin(), unexpected.end(),
                                    [&](const QString& f) { return re.match(f).hasMatch(); }),
                     unexpected.end());
    EXPECT_EQ(n - unexpected.size(), 1) << "exactly one file for " << pattern << " in " << gone.join(' ').toStdString();
  }
  EXPECT_EQ(unexpected, QStringList()) << "deleted beyond the rules";
  const QString restored = Restore(dir, suffix);
  // The copies that are left must still give the full tree; only a case that removes the orphan is
  // compared with the source without gone.txt.
  EXPECT_EQ(RsyncDifferences(Box->Path(c.OrphanGone ? "src" : "src-at-backup"), restored), QStringList());
}

// Ages: the first versions are 400 days old, the second ones 100 days.
INSTANTIATE_TEST_SUITE_P(
    Modes, CleanupSelection,
    testing::Values(
        TSelectionCase{"OldVersionsOlderThan200Days", "numbered",
                       "Subject=2\r\nMode=1\r\nTimeCount=200\r\nBakFiles=1\r\nBakSuffix=$SUFFIX\r\n",
                       {"a\\.bak2\\.txt", "keep\\.bak1\\.dat", "sub/b\\.bak1\\.txt"}},
        TSelectionCase{"EveryOldVersion", "numbered", "Subject=2\r\nMode=0\r\nTimeCount=1\r\nBakFiles=1\r\nBakSuffix=$SUFFIX\r\n",
                       {"a\\.bak1\\.txt", "a\\.bak2\\.txt", "keep\\.bak1\\.dat", "sub/b\\.bak1\\.txt"}},
        TSelectionCase{"OldVersionsOfOneType", "numbered",
                       "Subject=2\r\nMode=0\r\nTimeCount=1\r\nTypes=1\r\nTypeList=txt\r\nBakFiles=1\r\nBakSuffix=$SUFFIX\r\n",
                       {"a\\.bak1\\.txt", "a\\.bak2\\.txt", "sub/b\\.bak1\\.txt"}},
        TSelectionCase{"DatedVersionsOlderThan30Weeks", "dated",
                       "Subject=2\r\nMode=2\r\nTimeCount=30\r\nBakFiles=1\r\nBakSuffix=$SUFFIX\r\n",
                       {"a\\.[-0-9]+\\.txt", "keep\\.[-0-9]+\\.dat", "sub/b\\.[-0-9]+\\.txt"}},
        TSelectionCase{"OrphansOfTheSource", "numbered",
                       "Subject=0\r\nMode=0\r\nTimeCount=1\r\nSync=2\r\nSyncDir=$SRC\r\nBakFiles=1\r\nBakSuffix=$SUFFIX\r\n",
                       {"gone\\.txt"}, true},
        TSelectionCase{"OrphansWithDatedVersionsKept", "dated",
                       "Subject=0\r\nMode=0\r\nTimeCount=1\r\nSync=2\r\nSyncDir=$SRC\r\nBakFiles=1\r\nBakSuffix=$SUFFIX\r\n",
                       {"gone\\.txt"}, true}),
    [](const testing::TestParamInfo<TSelectionCase>& info) { return std::string(info.param.Name); });

TEST_F(CleanupProgram, AMissingFolderGivesCodeThreeAndItsLogLine)
{
  const TProgramRun run = Box->Run({"/clean", CleanupTask(Box->Path("no such backup"), "Subject=0\r\nMode=0\r\nTimeCount=1\r\n")});
  EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
  QString logs;
  // All .log files under the home are read together, so the test does not depend on where exactly
  // the program puts its log.
  for (QDirIterator it(Box->Home(), {"*.log"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    logs += QString::fromUtf8(ReadFile(it.next()));
  EXPECT_TRUE(logs.contains("  *** Could not find directory: \"" + Box->Path("no such backup") + "\""))
      << logs.toStdString();
}

// A task file started as a file runs as the cleanup it is.
TEST_F(CleanupProgram, ACleanupTaskFileGivenAsAFileRunsTheCleanup)
{
  const QString dir = CopyOf("numbered");
  const TProgramRun run =
      Box->Run({CleanupTask(dir, "Subject=2\r\nMode=0\r\nTimeCount=1\r\nBakFiles=1\r\nBakSuffix=bak#\r\n")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir + "/a.bak1.txt"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/a.txt"));
}

}  // namespace
