// The restore job of the program: `tarnwick /restore task.rsj` gives back
// what a backup in the plain and gzip forms holds, checked with rsync. The
// plain backups are made with cp, the gzipped ones by a backup run.

#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QStringList RsyncDifferences(const QString& source, const QString& dest)
{
  const TToolResult r = RunTool("rsync", {"-rcn", "--delete", "--out-format=%n", source + '/', dest + '/'});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  lines.removeAll("./");
  return lines;
}

void WriteFile(const QString& path, const QByteArray& data)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

QByteArray ReadFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sandbox with a source tree, its backup and restore tasks.
class RestoreProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    Source = Box.Path("src");
    Backup = Box.Path("backup");
    WriteFile(Source + "/top.txt", "top\n");
    WriteFile(Source + "/docs/report.txt", QByteArray(70000, 'r'));
    WriteFile(Source + "/docs/deep/notes.md", "notes\n");
    WriteFile(Source + "/pics/a b.jpg", QByteArray(3000, 'j'));
  }

  void MakeBackup()
  {
    QDir(Backup).removeRecursively();
    ASSERT_EQ(RunTool("cp", {"-a", Source, Backup}).ExitCode, 0);
  }

  // A backup run of the program's own, each file a gzip copy.
  void MakeGzippedBackup()
  {
    const QString text = "[Global]\r\nDestination=" + Backup + "\r\nDestMode=2\r\nCompress=1\r\nDirCount=1\r\n"
                         "[Dir000]\r\nSource=" + Source + "\r\nEnabled=1\r\nBackupMode=1\r\n";
    WriteFile(Box.Path("b.buj"), text.toUtf8());
    QFile::setPermissions(Box.Path("b.buj"), QFile::ReadOwner | QFile::WriteOwner);
    const TProgramRun run = Box.Run({"/force", "b.buj"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  }

  // overwrite: 0 all existing files, 1 older ones, 2 none.
  QString RestoreTask(const QString& dest, const QString& extra = QString(), int overwrite = 0)
  {
    const QString text = "[Restore]\r\nSource=" + Backup + "\r\nDestDir=" + dest +
                         QString("\r\nOverwrite=%1\r\nLogFile=2\r\n").arg(overwrite) + extra;
    WriteFile(Box.Path("r.rsj"), text.toUtf8());
    QFile::setPermissions(Box.Path("r.rsj"), QFile::ReadOwner | QFile::WriteOwner);
    return "r.rsj";
  }

  // The lines of every log the program wrote.
  QString Logs() const
  {
    QString text;
    for (QDirIterator it(Box.Home(), {"*.log"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      text += QString::fromUtf8(ReadFile(it.next()));
    return text;
  }

  TProgramSandbox Box;
  QString Source;
  QString Backup;
};

TEST_F(RestoreProgram, GivesBackTheBackedUpTreeInANewFolderHeadless)
{
  MakeBackup();
  const QString dest = Box.Path("restored/here");
  const TProgramRun run = Box.Run({"/restore", RestoreTask(dest)});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, dest), QStringList());
  const QString log = Logs();
  EXPECT_TRUE(log.contains("Restore task: r.rsj")) << log.toStdString();
  EXPECT_TRUE(log.contains("  Restore from Separate files"));
  EXPECT_TRUE(log.contains("  From: " + Backup + "/ to: " + dest));
  EXPECT_TRUE(log.contains("  Status: OK (4 files restored)")) << log.toStdString();
}

// A file the source held gzipped already is backed up as it stands and
// comes back as it was, not unpacked under the name in its header; one
// named like another file's packed copy ("top.txt.gz" beside "top.txt") is
// packed as well, so neither copy takes the other's place.
TEST_F(RestoreProgram, GzippedCopiesComeBackUnpackedAndGzipFilesOfTheSourceAsTheyWere)
{
  WriteFile(Source + "/docs/notes.txt", "notes of the source\n");
  ASSERT_EQ(RunTool("gzip", {"-k", Source + "/docs/notes.txt"}).ExitCode, 0);
  ASSERT_TRUE(QFile::rename(Source + "/docs/notes.txt.gz", Source + "/docs/archive.tar.gz"));
  WriteFile(Source + "/docs/notes.txt", "other notes\n");
  // Beside the file whose packed copy takes its name.
  ASSERT_TRUE(QFile::copy(Source + "/docs/archive.tar.gz", Source + "/top.txt.gz"));
  MakeGzippedBackup();
  ASSERT_TRUE(QFileInfo::exists(Backup + "/top.txt.gz"));
  ASSERT_TRUE(QFileInfo::exists(Backup + "/docs/archive.tar.gz"));
  const QString dest = Box.Path("restored");
  const TProgramRun run = Box.Run({"/restore", RestoreTask(dest)});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, dest), QStringList());
}

// Back into the source after a file was deleted and one changed there:
// the deleted one comes back, the newer change stays ("when older"), and
// synchronisation removes what the backup lacks only inside the target.
TEST_F(RestoreProgram, IntoTheOriginalPlaceWithSynchronisation)
{
  MakeBackup();
  WriteFile(Box.Path("beside/keep.txt"), "not mine\n");
  QFile::remove(Source + "/docs/report.txt");
  WriteFile(Source + "/top.txt", "changed later\n");
  QFile changed(Source + "/top.txt");
  ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
  ASSERT_TRUE(changed.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
  changed.close();
  WriteFile(Source + "/docs/extra.txt", "not in the backup\n");
  WriteFile(Source + "/new/only.txt", "not in the backup\n");
  const TProgramRun run = Box.Run({"/restore", RestoreTask(Source, "SyncMode=1\r\n", 1)});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(ReadFile(Source + "/docs/report.txt"), QByteArray(70000, 'r'));
  EXPECT_EQ(ReadFile(Source + "/top.txt"), "changed later\n");
  EXPECT_FALSE(QFileInfo::exists(Source + "/docs/extra.txt"));
  EXPECT_FALSE(QFileInfo::exists(Source + "/new")) << "a folder left empty goes";
  EXPECT_EQ(ReadFile(Box.Path("beside/keep.txt")), "not mine\n");
  EXPECT_EQ(RsyncDifferences(Backup, Source), QStringList{"top.txt"});
  EXPECT_TRUE(Logs().contains("File was deleted: \"docs/extra.txt\""));
}

// A damaged packed copy: the others come back, the run ends with code 4
// and says so in the restore's own words, not the backup's.
TEST_F(RestoreProgram, ADamagedCopyEndsWithTheRestoresOwnResultText)
{
  MakeGzippedBackup();
  QFile copy(Backup + "/docs/report.txt.gz");
  ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
  copy.seek(copy.size() / 2);
  copy.write("damaged");
  copy.close();
  const TProgramRun run = Box.Run({"/restore", RestoreTask(Box.Path("restored"))});
  EXPECT_EQ(run.ExitCode, 4) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.trimmed().endsWith("Errors during restore!")) << run.Err.toStdString();
  EXPECT_FALSE(run.Err.contains("during backup")) << run.Err.toStdString();
  EXPECT_EQ(ReadFile(Box.Path("restored/top.txt")), "top\n");
}

TEST_F(RestoreProgram, ADestinationThatCannotBeMadeGivesCodeTwoAndItsMessage)
{
  MakeBackup();
  WriteFile(Box.Path("plain-file"), "x");
  const TProgramRun run = Box.Run({"/restore", RestoreTask(Box.Path("plain-file/dest"))});
  EXPECT_EQ(run.ExitCode, 2) << run.Err.toStdString();
  EXPECT_TRUE(Logs().contains("Could not create directory: \"" + Box.Path("plain-file/dest") + "\""));
}

TEST_F(RestoreProgram, AMissingBackupGivesCodeThreeAndAMissingTaskFileOne)
{
  TProgramRun run = Box.Run({"/restore", RestoreTask(Box.Path("dest"))});
  EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
  EXPECT_TRUE(Logs().contains("Could not find directory: \"" + Backup + "\" (S)"));
  run = Box.Run({"/restore", "nothing.rsj"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
}

// Killed at random moments, a restore over older files leaves each of them
// either as it was or complete; the next run finishes the job.
TEST_F(RestoreProgram, KilledAndRunAgainLeavesNoFileHalfWritten)
{
  const int files = 60;
  const QByteArray oldData(20000, 'o');
  for (int i = 0; i < files; ++i)
    WriteFile(Source + QString("/f%1.bin").arg(i), QByteArray(400000 + i, char('a' + i % 26)));
  MakeBackup();
  const QString dest = Box.Path("dest");
  for (int i = 0; i < files; ++i)
    WriteFile(dest + QString("/f%1.bin").arg(i), oldData);
  const QString task = RestoreTask(dest);
  for (int round = 0; round < 4; ++round) {
    QProcess p;
    Box.Start(p, {"/restore", task});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(50 + QRandomGenerator::global()->bounded(400));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    for (int i = 0; i < files; ++i) {
      const QString name = QString("f%1.bin").arg(i);
      const QByteArray now = ReadFile(dest + '/' + name);
      EXPECT_TRUE(now == oldData || now == ReadFile(Source + '/' + name)) << name.toStdString() << " round " << round;
    }
  }
  const TProgramRun run = Box.Run({"/restore", task});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, dest), QStringList());
}

// With a display the run ends in its status view, which waits (here ten
// minutes) for Done: the log is complete on disk by then, so a program
// killed there keeps it, "End" and the counts included.
TEST_F(RestoreProgram, KilledWhileItsStatusViewWaitsKeepsTheWholeLog)
{
  MakeBackup();
  const QString task = RestoreTask(Box.Path("restored"));
  QProcess p;
  QProcessEnvironment env = Box.Environment();
  env.insert("DISPLAY", ":590");  // windows shown; the platform stays offscreen
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(Box.Path(""));
  p.start(QStringLiteral(TN_TARNWICK), {"/restore", "/showprogress", "/prompt:delay", "/wait:600", task});
  ASSERT_TRUE(p.waitForStarted());
  // The program is still there in its status view when the log is whole,
  // or the wait below runs out.
  const QDeadlineTimer guard(60000);
  while (!Logs().contains("Status: OK") && !guard.hasExpired() && p.state() == QProcess::Running)
    QThread::msleep(20);
  const bool running = p.state() == QProcess::Running;
  ::kill(pid_t(p.processId()), SIGKILL);
  p.waitForFinished();
  EXPECT_TRUE(running) << "the program waits in its status view";
  const QString log = Logs();
  EXPECT_TRUE(log.contains("Status: OK (4 files restored")) << log.toStdString();
  EXPECT_TRUE(log.contains(QRegularExpression("End: [^\\r\\n]+"))) << log.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, Box.Path("restored")), QStringList());
}

// The same with many small files, which go in batches: a batch cut by the
// kill leaves each file old or complete, and the next run leaves no
// temporary file behind.
TEST_F(RestoreProgram, KilledInTheMiddleOfABatchLeavesNoFileHalfWrittenNorTemporary)
{
  const int files = 3000;
  const QByteArray oldData("the old contents\n");
  const auto name = [](int i) { return QString("d%1/f%2.txt").arg(i % 10).arg(i); };
  for (int i = 0; i < files; ++i)
    WriteFile(Source + '/' + name(i), QByteArray(2000 + i, char('a' + i % 26)));
  MakeBackup();
  const QString dest = Box.Path("dest");
  for (int i = 0; i < files; ++i)
    WriteFile(dest + '/' + name(i), oldData);
  const QString task = RestoreTask(dest);
  for (int round = 0; round < 4; ++round) {
    QProcess p;
    Box.Start(p, {"/restore", task});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(100 + QRandomGenerator::global()->bounded(1500));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    int bad = 0;
    for (int i = 0; i < files; ++i) {
      const QByteArray now = ReadFile(dest + '/' + name(i));
      if (now != oldData && now != ReadFile(Source + '/' + name(i)))
        ++bad;
    }
    EXPECT_EQ(bad, 0) << "round " << round;
  }
  const TProgramRun run = Box.Run({"/restore", task});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, dest), QStringList());
  QStringList temporary;
  for (QDirIterator it(dest, {".*.tmp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    temporary << it.next();
  EXPECT_EQ(temporary, QStringList());
}

// The soft limit of open files of this process, lowered while it lives; the
// programs started meanwhile inherit it.
class TLowOpenFileLimit {
public:
  explicit TLowOpenFileLimit(rlim_t soft)
  {
    getrlimit(RLIMIT_NOFILE, &FSaved);
    rlimit low = FSaved;
    low.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &low);
  }
  ~TLowOpenFileLimit() { setrlimit(RLIMIT_NOFILE, &FSaved); }

private:
  rlimit FSaved{};
};

// Runs keep batches of files open until they are durable: started with a
// soft limit far below that (the hard limit above it, as on a desktop), the
// backup and the restore of many small files still copy every file.
TEST_F(RestoreProgram, ManySmallFilesUnderALowSoftLimitOfOpenFiles)
{
  for (int i = 0; i < 3000; ++i)
    WriteFile(Source + QString("/many/d%1/f%2.txt").arg(i % 30).arg(i), QByteArray(100 + i % 500, 'm'));
  const QString task = "[Global]\r\nDestination=" + Backup + "\r\nDestMode=2\r\nDirCount=1\r\n[Dir000]\r\nSource=" +
                       Source + "\r\nEnabled=1\r\nBackupMode=1\r\n";
  WriteFile(Box.Path("b.buj"), task.toUtf8());
  QFile::setPermissions(Box.Path("b.buj"), QFile::ReadOwner | QFile::WriteOwner);
  const QString dest = Box.Path("restored");
  const TLowOpenFileLimit low(256);
  const TProgramRun backup = Box.Run({"/force", "b.buj"});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, Backup), QStringList());
  const TProgramRun restore = Box.Run({"/restore", RestoreTask(dest)});
  ASSERT_EQ(restore.ExitCode, 0) << restore.Err.toStdString();
  EXPECT_EQ(RsyncDifferences(Source, dest), QStringList());
}

}  // namespace
