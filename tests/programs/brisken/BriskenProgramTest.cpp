// The program brisken as a user starts it: batch starts that run real
// backups through the real main program beside it, into test folders, in
// sequence and in parallel; its log file, exit codes and the error mail to
// a real SMTP server on 127.0.0.1 over STARTTLS.
#include "programs/brisken/BatchStart.h"
#include "programs/brisken/BriskenSettings.h"

#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace brisken {
namespace {

// Starts the built starter as a separate process, lets it run real backups through the main
// program, and checks exit code, copied files, log and error mail. Each test writes tasks and
// settings into a temporary home folder, runs the starter with its arguments and then inspects
// what it left there. The environment has to be set before the start, because the child process
// takes its home folder and display from it.
class BriskenProgramTest : public ::testing::Test {
protected:
  // HOME points into the test folder so that the user's own settings are neither read nor changed.
  // The display variables are cleared so that the starter finds no display, even when the tests
  // run on a desktop.
  BriskenProgramTest()
      : FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray()),
        FDisplay("DISPLAY", QByteArray()), FWayland("WAYLAND_DISPLAY", QByteArray()), FQpa("QT_QPA_PLATFORM", QByteArray())
  {
    // Created up front because copying a file into the folder, as the STARTTLS test does, does not
    // create it.
    QDir().mkpath(Config());
  }

  QString Config() const { return Dir.File("home/.config/Tarnwick/"); }

  // A source folder with a few files, and a task that backs it up.
  QString Task(const QString& name, bool sourceExists = true)
  {
    const QString source = Dir.File("src/" + name);
    if (sourceExists) {
      Dir.Write("src/" + name + "/a.txt", "alpha " + name.toUtf8());
      Dir.Write("src/" + name + "/sub dir/b.bin", QByteArray(70000, 'b'));
    }
    const QString task = Dir.Write("tasks/" + name + ".buj",
                                   "[Global]\nDestination=" + Dir.File("dest/" + name).toUtf8() +
                                       "\nDirCount=1\n[Dir000]\nSource=" + source.toUtf8() +
                                       "\nEnabled=1\nBackupMode=1\n");
    QFile::setPermissions(task, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return task;
  }
  // The copy of a task's source below its destination (the layout keeps
  // the source's path under a drive folder).
  QString CopyOf(const QString& name) const
  {
    // The copy's path ends with the full source path: a source /t/src/docs lies at
    // dest/docs/<drive folder>/t/src/docs. Comparing the end avoids having to know the drive
    // folder's name. Without a match the result is a null string.
    const QString tail = Dir.File("src/" + name);
    QDirIterator it(Dir.File("dest/" + name), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString d = it.next();
      if (d.endsWith(tail))
        return d;
    }
    return QString();
  }
  // rsync's list of files that differ by content (empty: the same tree).
  void ExpectSameTree(const QString& name) const
  {
    const QString copy = CopyOf(name);
    // Leaves this helper only; the calling test goes on with its next check.
    ASSERT_FALSE(copy.isEmpty()) << "no copy of " << name.toStdString();
    // -r goes through subfolders, -c compares contents by checksum instead of size and time, and
    // -n changes nothing. The slashes at the end compare the contents of the two folders, not the
    // folders themselves.
    const TToolResult r = RunTool("rsync", {"-rcn", "--out-format=%n", Dir.File("src/" + name) + "/", copy + "/"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QByteArray()) << r.Out.toStdString();
  }

  void Save(const TBriskenSettings& s) { SaveBriskenSettings(Config() + "Brisken.ini", s, StoredPasswordKey(QString())); }
  TToolResult Brisken(const QStringList& args) { return RunTool(TN_BRISKEN, args, {}, 120000); }
  QByteArray Log() const { return ReadWholeFile(Config() + "Brisken.log"); }

  // Must stay declared before the environment members: members are initialized in the order of
  // declaration, and FHome takes its value from Dir.
  TTempDir Dir;

private:
  TEnvVar FHome, FXdg, FDisplay, FWayland, FQpa;
};

struct TRunCase {
  const char* Name;
  bool Parallel;
};

class BriskenRunTest : public BriskenProgramTest, public ::testing::WithParamInterface<TRunCase> {};

// Both modes have to give the same log, with the tasks in the order of the group. The group is
// saved as Evening and asked for as "evening", so the name is found regardless of case.
TEST_P(BriskenRunTest, TheGroupsTasksAreBackedUpByTheMainProgram)
{
  TBriskenSettings s;
  TTaskProperties g("Evening");
  g.ParProc = GetParam().Parallel;
  g.AddTask(Task("docs"), true);
  // A disabled task leaves no trace: no destination folder and no line in the log.
  g.AddTask(Task("skipped"), false);
  g.AddTask(Task("photos"), true);
  s.Groups.push_back(g);
  Save(s);

  const TToolResult r = Brisken({"evening", "/force", "/logmode:1"});
  EXPECT_EQ(r.ExitCode, BatchOk) << r.Err.toStdString();
  ExpectSameTree("docs");
  ExpectSameTree("photos");
  EXPECT_FALSE(QFileInfo::exists(Dir.File("dest/skipped")));

  // The file has CR LF line ends, so after splitting at the line feed each line keeps its "\r"; a
  // blank line is then "\r", not empty.
  const QList<QByteArray> lines = Log().split('\n');
  ASSERT_GE(lines.size(), 7) << Log().toStdString();
  EXPECT_TRUE(lines[0].startsWith("Brisken - 64-bit ("));
  EXPECT_TRUE(lines[1].startsWith("  ==> Start: "));
  EXPECT_EQ(lines[2], "  ->  Backup group: Evening - User name: \r");
  EXPECT_EQ(lines[3], "      Backup task: " + Dir.File("tasks/docs.buj").toUtf8() + "\r");
  EXPECT_EQ(lines[4], "      Backup task: " + Dir.File("tasks/photos.buj").toUtf8() + "\r");
  EXPECT_TRUE(lines[5].startsWith("  ==> End: "));
  EXPECT_EQ(lines[6], "\r");
}

INSTANTIATE_TEST_SUITE_P(Modes, BriskenRunTest,
                         ::testing::Values(TRunCase{"InSequence", false}, TRunCase{"InParallel", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BriskenProgramTest, AFailingTaskSendsTheErrorMailOverStartTls)
{
  TSmtpTestServer server(TTestServerMode::StartTls);
  ASSERT_TRUE(server.Ok());
  // The test server's certificate is signed by its own root, which no system store knows; it has
  // to be in the settings folder before the starter connects.
  ASSERT_TRUE(QFile::copy(server.CertFolder() + "root.pem", Config() + "tarnwickroot.pem"));
  TBriskenSettings s;
  s.Mail.SMTP = "127.0.0.1";
  s.Mail.Port = server.Port();
  s.Mail.Username = TSmtpTestServer::User;
  s.Mail.Password = TSmtpTestServer::Password;
  s.Mail.Sender = "backup@example.org";
  s.Mail.Recipients = "jo@example.org";
  s.Mail.SecureMode = TSecTransfer::stExplicit;
  s.Mail.Enabled = true;
  TTaskProperties g("Nightly");
  g.AddTask(Task("ok"), true);
  // The source of this task is missing, which gives the one error to mail; the task beside it must
  // still be backed up.
  g.AddTask(Task("gone", false), true);
  g.ParProc = true;
  s.Groups.push_back(g);
  Save(s);

  const TToolResult r = Brisken({"Nightly", "/force"});
  EXPECT_EQ(r.ExitCode, BatchErrors) << r.Err.toStdString();
  ExpectSameTree("ok");
  ASSERT_EQ(server.MessageCount(), 1) << r.Err.toStdString();
  const QJsonObject info = server.Info();
  EXPECT_TRUE(info["tls"].toBool());
  EXPECT_TRUE(info["login"].toBool());
  // The prints come out one per line in this order, which the check of the beginning relies on.
  const QByteArray mail = server.Parse("print(msg['Subject']); print(msg['From']); print(msg['Sender']);"
                                       "print(msg.get_payload(decode=True).decode())");
  EXPECT_TRUE(mail.startsWith("Brisken error report\nBrisken <backup@example.org>\nbackup@example.org\n"))
      << mail.toStdString();
  EXPECT_TRUE(mail.contains("Brisken error report - 1 error:"));
  // In a parallel group the message names its task, as several run at once. In the sequential
  // group of the next test it ends after "not found!".
  EXPECT_TRUE(mail.contains("  *** Error reported by Tarnwick: Source directory not found! - Backup task: " +
                            Dir.File("tasks/gone.buj").toUtf8()))
      << mail.toStdString();
  EXPECT_FALSE(QFile::exists(Config() + "Brisken.log"));  // no /logmode: mailed only
}

TEST_F(BriskenProgramTest, AnUnreachableMailServerIsLoggedAndTheExitCodeSaysSo)
{
  // The system picks a free port for the probe, and closing the probe at the end of the block
  // leaves nothing listening there, so the connection is refused.
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  TBriskenSettings s;
  s.Mail.SMTP = "127.0.0.1";
  s.Mail.Port = closedPort;
  s.Mail.Recipients = "jo@example.org";
  s.Mail.Enabled = true;
  TTaskProperties g("Nightly");
  g.AddTask(Task("gone", false), true);
  s.Groups.push_back(g);
  Save(s);

  const TToolResult r = Brisken({"Nightly", "/force", "/logmode:1"});
  EXPECT_EQ(r.ExitCode, BatchErrors);
  const QByteArray log = Log();
  // The CR LF right after the message shows that no task name is added in a sequential group. The
  // failed mail gets its own line and does not replace the backup's error.
  EXPECT_TRUE(log.contains("  *** Error reported by Tarnwick: Source directory not found!\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("  *** The error mail could not be sent: ")) << log.toStdString();
}

// Nobody can be asked without a display: the groups run without a change
// of the end action, never waiting on a question.
TEST_F(BriskenProgramTest, ThePromptWithoutADisplayAsksNothingAndTheGroupRuns)
{
  TBriskenSettings s;
  TTaskProperties g("Daily");
  g.AddTask(Task("docs"), true);
  s.Groups.push_back(g);
  Save(s);
  const TToolResult r = Brisken({"Daily", "/force", "/prompt"});
  EXPECT_EQ(r.ExitCode, BatchOk) << r.Err.toStdString();
  // The note goes to standard error, so an unattended start does not wait for an answer, and the
  // exit code stays that of a clean run.
  EXPECT_TRUE(r.Err.contains("no display to ask for the end action")) << r.Err.toStdString();
  ExpectSameTree("docs");
}

// The group exists and could run, so the missing /force alone keeps it from starting. The user
// gets a hint on the command line form, and exit code 2.
TEST_F(BriskenProgramTest, AStartWithoutForceSaysTheWindowIsNotThereAndRunsNothing)
{
  TBriskenSettings s;
  TTaskProperties g("Daily");
  g.AddTask(Task("docs"), true);
  s.Groups.push_back(g);
  Save(s);
  const TToolResult r = Brisken({"Daily"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Err.contains("brisken <group> /force"));
  EXPECT_FALSE(QFileInfo::exists(Dir.File("dest/docs")));
}

TEST_F(BriskenProgramTest, TheIniOptionMovesTheSettingsAndTheLog)
{
  const QString folder = Dir.File("elsewhere/conf");
  TBriskenSettings s;
  TTaskProperties g("Daily");
  g.AddTask(Task("docs"), true);
  s.Groups.push_back(g);
  // Written directly because Save puts the file into the default folder, which has to stay unused
  // here.
  SaveBriskenSettings(folder + "/Brisken.ini", s, StoredPasswordKey(QString()));
  // "/log:" is a shortened /logmode without a number, which switches the log on.
  const TToolResult r = Brisken({"/ini:" + folder, "Daily", "/f", "/log:"});
  EXPECT_EQ(r.ExitCode, BatchOk) << r.Err.toStdString();
  ExpectSameTree("docs");
  EXPECT_TRUE(ReadWholeFile(folder + "/Brisken.log").contains("  ->  Backup group: Daily"));
  // The log follows the settings into the given folder, and nothing is written to the default one.
  EXPECT_FALSE(QFile::exists(Config() + "Brisken.log"));
}

}  // namespace
}  // namespace brisken
