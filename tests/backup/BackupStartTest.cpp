/*
 * Runs backup jobs from task files in a temporary folder and checks the exit code, the result, the
 * log text and what appears on disk. A test of the fixture fills Task, stores it with WriteTask
 * and hands the resulting path to Job or StartDirectBackup. Changes to Task must therefore come
 * before WriteTask, because Job passes on only the path. Job gathers both logs into LogText, which
 * reflects the latest call alone. Two further tests need no fixture: one for the naming of zip
 * files, one for the answers and error output of THeadlessObserver.
 */
#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/HeadlessObserver.h"
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunOptions.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using ::testing::HasSubstr;

namespace {

// Command-line jobs of task files, as the program runs them without a display.
class BackupJobTest : public ::testing::Test {
protected:
  // Builds a complete setup below Dir, so that logs, locks, temporary files and tasks stay out of
  // the user's folders. "dest" is deliberately not created: several tests take its absence as
  // proof that nothing ran.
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

  // Stores the current Task under the same name each time, replacing the previous one. The mode is
  // set by an explicit chmod, so the umask has no influence on it.
  QString WriteTask(mode_t mode = 0600)
  {
    QDir().mkpath(Dir.File("tasks"));
    const QString name = Dir.File("tasks/job.buj");
    const TTaskFileResult r = WriteTaskFile(name, Task, {}, DefaultTaskFileEnv());
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    ::chmod(QFile::encodeName(name).constData(), mode);
    return name;
  }

  TJobResult Job(const QString& taskFile)
  {
    const TJobResult r = DoBackupJob(0, taskFile, Options, Observer, Context);
    // Joins the job's own log and the program's default log, so a test finds a message whichever
    // of the two received it.
    LogText = QString::fromUtf8(Dir.Read("log/job.log")) + QString::fromUtf8(Dir.Read("log/Tarnwick.log"));
    return r;
  }

  // Names a socket that doesn't exist, so no connection to the real system bus can succeed. As the
  // first member it is constructed before the others and destroyed after them.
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
  EXPECT_THAT(LogText.toStdString(), HasSubstr((" - File not found: " + Dir.File("tasks/none.buj")).toStdString()));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> Start: "));
}

TEST_F(BackupJobTest, TaskFileRunsFromHeaderToExitCode)
{
  AddEntry(Dir.File("src"));
  const TJobResult r = Job(WriteTask());
  EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
  EXPECT_EQ(r.Result, TBuResult::brOK);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  1st Directory: "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  Status: OK"));
}

TEST_F(BackupJobTest, JobReportsMissingSourceAndEmptyTask)
{
  AddEntry(Dir.File("gone"));
  EXPECT_EQ(Job(WriteTask()).ExitCode, 3);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("  *** Directory \"" + Dir.File("gone") + "\" not found!").toStdString()));
  Task.Entries.Clear();
  // A fresh destination name, so the check below can't be confused by anything the first job did.
  Task.Destination = Dir.File("dest2");
  // A task without entries is stored in its short form; it never runs.
  EXPECT_EQ(Job(WriteTask()).ExitCode, 6);
  EXPECT_FALSE(QDir(Dir.File("dest2")).exists());
}

TEST_F(BackupJobTest, UnattendedJobRefusesTaskFilesOthersMayChange)
{
  AddEntry(Dir.File("src"));
  // 0664 adds write permission for the group, which the default 0600 withholds.
  const QString task = WriteTask(0664);
  const TJobResult r = Job(task);
  EXPECT_EQ(r.ExitCode, 6);
  EXPECT_THAT(LogText.toStdString(), HasSubstr("may be changed by other users"));
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

// What is wrong with a task file or its values is named, and nothing runs.
TEST_F(BackupJobTest, BadTaskFilesAndValuesAreNamed)
{
  AddEntry(Dir.File("src"));
  QDir().mkpath(Dir.File("tasks/folder.buj"));
  // Opening a FIFO for reading normally blocks until a writer appears, so this case would hang if
  // the job simply opened the path.
  ASSERT_EQ(::mkfifo(QFile::encodeName(Dir.File("tasks/pipe.buj")).constData(), 0600), 0);
  struct TCase {
    const char* Name;
    QString TaskFile;
    QString Message;
  } cases[] = {
      {"folder", Dir.File("tasks/folder.buj"), "\"" + Dir.File("tasks/folder.buj") + "\" is a folder, not a task file"},
      {"fifo", Dir.File("tasks/pipe.buj"), "\"" + Dir.File("tasks/pipe.buj") + "\" is not a regular file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Job(c.TaskFile).ExitCode, 6);
    EXPECT_THAT(LogText.toStdString(), HasSubstr(c.Message.toStdString()));
    // Each case starts without the program log of the one before.
    QFile::remove(Dir.File("log/Tarnwick.log"));
  }

  // A source that is the destination itself.
  Task.Destination = Dir.File("src");
  EXPECT_EQ(Job(WriteTask()).ExitCode, 6);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("The source \"" + Dir.File("src") + "\" is the destination itself").toStdString()));
  EXPECT_EQ(Dir.Read("src/a.txt"), "a");

  // A task file cut off in the middle of its entries.
  Task.Destination = Dir.File("dest");
  const QString task = WriteTask();
  const QByteArray whole = Dir.Read("tasks/job.buj");
  // The length is given because the pattern contains NUL bytes: 8 bytes are the four UTF-16LE
  // characters "[Dir".
  const qsizetype cut = whole.indexOf(QByteArray("[\0D\0i\0r\0", 8));
  // indexOf gives -1 when the pattern is absent; without this stop the cut would keep 5 arbitrary
  // bytes.
  ASSERT_GT(cut, 0);
  // cut + 6 keeps "[Di", three whole two-byte characters, so the file ends inside a line but not
  // inside a character.
  Dir.Write("tasks/job.buj", whole.left(cut + 6));
  ::chmod(QFile::encodeName(task).constData(), 0600);
  // Earlier jobs wrote to these logs; removing them ensures that the message found comes from this
  // run.
  QFile::remove(Dir.File("log/job.log"));
  QFile::remove(Dir.File("log/Tarnwick.log"));
  EXPECT_EQ(Job(task).ExitCode, 6);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("The task file \"" + task + "\" ends in the middle of a line").toStdString()))
      << whole.left(cut + 6).toHex().toStdString();
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

// A relative destination lies beside the task file, wherever the run starts.
TEST_F(BackupJobTest, ARelativeDestinationLiesBesideTheTaskFile)
{
  AddEntry(Dir.File("src"));
  Task.Destination = "backups/here";
  const QString task = WriteTask();
  const QString before = QDir::currentPath();
  // Starting inside "src" separates the two possible bases: a destination resolved against the
  // current folder would show up as "src/backups", which the last check rules out.
  ASSERT_TRUE(QDir::setCurrent(Dir.File("src")));
  const TJobResult r = Job(task);
  // The current folder belongs to the whole process, so later tests would inherit the change.
  QDir::setCurrent(before);
  EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
  // The full-path layout repeats the source's path below the destination.
  EXPECT_EQ(Dir.Read("tasks/backups/here" + Dir.File("src/a.txt")), "a") << LogText.toStdString();
  EXPECT_FALSE(QDir(Dir.File("src/backups")).exists());
}

// Also covers the ending and the placeholder: ".ZIP" counts as an ending already present, while
// "Backup-%volume%" with "USB" becomes "Backup-USB" and then gains ".zip".
TEST(MakeZipNameTest, EmptyPatternGivesTheDatedDefault)
{
  EXPECT_EQ(MakeZipName("", "", 1), "TN-Zip-" + QDate::currentDate().toString("yyyy-MM-dd") + ".zip");
  EXPECT_EQ(MakeZipName("Backup.ZIP", "", 1), "Backup.ZIP");
  EXPECT_EQ(MakeZipName("Backup-%volume%", "USB", 1), "Backup-USB.zip");
}

TEST_F(BackupJobTest, ManualStartRunsOnlyWhenConfirmed)
{
  AddEntry(Dir.File("src"));
  TAnsweringObserver no(TModalResult::mrNo);
  const TJobResult refused = StartDirectBackup(Task, WriteTask(), Options, no, Context);
  EXPECT_EQ(refused.Result, TBuResult::brError);
  // Comparing the whole list also proves that the question was asked exactly once.
  EXPECT_EQ(no.Questions, QStringList{"Do you really want to execute this task?"});
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());

  TAnsweringObserver yes(TModalResult::mrYes);
  // Uses the task file that the refused start above has already stored.
  const TJobResult done = StartDirectBackup(Task, Dir.File("tasks/job.buj"), Options, yes, Context);
  EXPECT_EQ(done.Result, TBuResult::brOK);
  EXPECT_EQ(done.ExitCode, 0);
  EXPECT_TRUE(QDir(Dir.File("dest")).exists());
}

TEST(HeadlessObserverTest, QuestionsTakeTheirDefaultAnswerAndErrorsGoToStandardError)
{
  TTempDir dir;
  FILE* err = std::fopen(QFile::encodeName(dir.File("err")).constData(), "w+");
  ASSERT_NE(err, nullptr);
  THeadlessObserver observer(err);
  EXPECT_TRUE(observer.Unattended());
  TModalResult button = TModalResult::mrNone;
  // Nobody says that no person answered, yet button still receives the default: mbNo becomes mrNo.
  EXPECT_EQ(observer.Ask({TMsgDialogType::mdtConfirm, "Replace it?", TMsgDlgBtn::mbNo}, button), TJobAnswer::Nobody);
  EXPECT_EQ(button, TModalResult::mrNo);
  // Choose yields mrCancel although the button passed in is mbOK, unlike Ask, which follows the
  // default it is given.
  EXPECT_EQ(observer.Choose({TMsgDialogType::mdtError, "Drive not ready!\r\nPlease insert medium!", TMsgDlgBtn::mbOK}),
            TModalResult::mrCancel);
  // Starts non-empty so that the clearing by AskPassword is visible.
  QString password = "old";
  EXPECT_EQ(observer.AskPassword({"File encryption", "", 0, true}, password), TJobAnswer::Nobody);
  EXPECT_TRUE(password.isEmpty());
  // The two lines differ in their last argument: the one with 1 must reach the error stream, the
  // one with 2 must not.
  observer.LogLine("  *** Directory \"/x\" not found!", 1);
  observer.LogLine("  Computer: host", 2);
  TRunStatusView view;
  view.Mode = TResultStatus::psCancel;
  view.Notice = "Backup completed";
  view.Status1 = "Canceled by user";
  EXPECT_EQ(observer.ShowStatus(view), TStatusResult::Cancelled);
  // Closing flushes the buffered output; the file is read by name only afterwards.
  std::fclose(err);
  const QString text = QString::fromUtf8(dir.Read("err"));
  EXPECT_TRUE(text.contains("->  Replace it? => No (unattended)")) << text.toStdString();
  // The CR LF inside the message has become a single space, keeping the report on one line.
  EXPECT_TRUE(text.contains("Drive not ready! Please insert medium! =>")) << text.toStdString();
  EXPECT_TRUE(text.contains("File encryption: no password (unattended)"));
  EXPECT_TRUE(text.contains("*** Directory \"/x\" not found!"));
  EXPECT_FALSE(text.contains("Computer"));
  EXPECT_TRUE(text.contains("Backup completed: Canceled by user"));
}
