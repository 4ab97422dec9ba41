#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunOptions.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Command-line jobs of task files, as the program runs them without a display.
class BackupJobTest : public ::testing::Test {
protected:
  BackupJobTest()
  {
    QDir().mkpath(Dir.File("src"));
    Dir.Write("src/a.txt", "a");
    QDir().mkpath(Dir.File("cfg"));
    QDir().mkpath(Dir.File("tmp"));
    TRunLogSettings log;
    log.LogDir = Dir.File("log/");
    log.DefaultLogFile = Dir.File("log/Tarnwick.log");
    log.TempDir = Dir.File("tmp/");
    log.ProgramName = "Tarnwick";
    log.Portable = true;  // no record in a shared error log
    Context.LogSettings = log;
    TRunEnvironment env;
    env.LockDir = Dir.File("cfg/");
    env.TaskFolder = Dir.File("tasks/");
    Context.Environment = env;
    Options.Interaction = TInteraction::iaQuiet;
    Options.Unattended = true;
    Task.Destination = Dir.File("dest");
    Task.DestMode = DestModes::FullPath;
    Task.TaskProtMode = 3;
    Task.TaskLogName = Dir.File("log/job.log");
  }

  void AddEntry(const QString& path)
  {
    TExtensionList e;
    e.SPath = e.VPath = path;
    Task.Entries.Add(e);
  }

  QString WriteTask(mode_t mode = 0600)
  {
    QDir().mkpath(Dir.File("tasks"));
    const QString name = Dir.File("tasks/job.buj");
    const TTaskFileResult r = WriteTaskFile(name, Task, {}, DefaultTaskFileEnv());
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    ::chmod(QFile::encodeName(name).constData(), mode);
    return name;
  }

  TJobResult Job(const QString& taskFile)
  {
    const TJobResult r = DoBackupJob(0, taskFile, Options, Observer, Context);
    LogText = QString::fromUtf8(Dir.Read("log/job.log")) + QString::fromUtf8(Dir.Read("log/Tarnwick.log"));
    return r;
  }

  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TTempDir Dir;
  TJobContext Context;
  TBackupRunOptions Options;
  TBackupTask Task;
  THeadlessObserver Observer{nullptr};
  QString LogText;
};

}  // namespace

TEST_F(BackupJobTest, MissingTaskFileGivesExitCode1)
{
  const TJobResult r = Job(Dir.File("tasks/none.buj"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Result, TBuResult::brError);
  EXPECT_TRUE(LogText.contains(" - File not found: " + Dir.File("tasks/none.buj"))) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("  ==> Start: ")) << LogText.toStdString();
}

TEST_F(BackupJobTest, TaskFileRunsFromHeaderToExitCode)
{
  AddEntry(Dir.File("src"));
  const TJobResult r = Job(WriteTask());
  EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
  EXPECT_EQ(r.Result, TBuResult::brOK);
  EXPECT_TRUE(LogText.contains("  1st Directory: ")) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("  Status: OK")) << LogText.toStdString();
}

TEST_F(BackupJobTest, JobReportsMissingSourceAndEmptyTask)
{
  AddEntry(Dir.File("gone"));
  EXPECT_EQ(Job(WriteTask()).ExitCode, 3);
  EXPECT_TRUE(LogText.contains("  *** Directory \"" + Dir.File("gone") + "\" not found!")) << LogText.toStdString();
  Task.Entries.Clear();
  Task.Destination = Dir.File("dest2");
  // A task without entries is stored in its short form; it never runs.
  EXPECT_EQ(Job(WriteTask()).ExitCode, 6);
  EXPECT_FALSE(QDir(Dir.File("dest2")).exists());
}

TEST_F(BackupJobTest, UnattendedJobRefusesTaskFilesOthersMayChange)
{
  AddEntry(Dir.File("src"));
  const QString task = WriteTask(0664);
  const TJobResult r = Job(task);
  EXPECT_EQ(r.ExitCode, 6);
  EXPECT_TRUE(LogText.contains("may be changed by other users")) << LogText.toStdString();
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

TEST(MakeZipNameTest, EmptyPatternGivesTheDatedDefault)
{
  EXPECT_EQ(MakeZipName("", "", 1), "TN-Zip-" + QDate::currentDate().toString("yyyy-MM-dd") + ".zip");
  EXPECT_EQ(MakeZipName("Backup.ZIP", "", 1), "Backup.ZIP");
  EXPECT_EQ(MakeZipName("Backup-%volume%", "USB", 1), "Backup-USB.zip");
}
