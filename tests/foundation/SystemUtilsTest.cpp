/*
 * Checks names, folders, power control and the start of a program as another user. Names are
 * compared with command line tools and folders with variables set for the purpose. Power calls go
 * to a fake login manager on a private bus, whose recorded calls and held inhibitors are then read
 * back. The last test needs root and runuser for its main part; without root it checks the refusal
 * and then skips.
 */
#include "foundation/SystemUtils.h"
#include "foundation/DesktopUtils.h"
#include "platform/LoginSessions.h"
#include "platform/SysErrors.h"
#include "platform/SysInfo.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <pwd.h>
#include <sys/stat.h>

TEST(SystemUtilsTest, NamesAreThoseTheSystemToolsReport)
{
  EXPECT_EQ(GetCurrentUserName(), Out(RunTool("id", {"-un"})));
  EXPECT_EQ(GetDomainUserName(), GetCurrentUserName());
  // A recognizable value, to show that a name format that isn't supported leaves the output alone.
  QString name = "untouched";
  EXPECT_FALSE(GetUserNameExText(2, name));
  EXPECT_EQ(name, "untouched");
  if (!FindTool("hostname").isEmpty()) {
    EXPECT_EQ(GetLocalComputerName(), Out(RunTool("hostname", {})));
  }
  EXPECT_EQ(IsKernel64Bit(), QSysInfo::currentCpuArchitecture().contains("64"));
}

TEST(SystemUtilsTest, FoldersComeFromTheEnvironmentAndXdg)
{
  {
    const TEnvVar tmp("TMPDIR", "/var/tmp");
    // The first absolute entry wins, so "relative" is passed over and /etc/xdg isn't reached. The
    // entry is also tidied: "/opt//xdg/./" becomes "/opt/xdg". The temp folder, by contrast, is
    // returned with a slash at its end.
    const TEnvVar dirs("XDG_CONFIG_DIRS", "relative:/opt//xdg/./:/etc/xdg");
    EXPECT_EQ(GetTempDir(), "/var/tmp/");
    EXPECT_EQ(GetAllUsersProfileDir(), "/opt/xdg");
    // The shell's folder of all users' program data is the same text.
    EXPECT_EQ(GetCommonAppDataFolder(), "/opt/xdg");
    EXPECT_EQ(GetKnownFolder(TKnownFolder::ProgramData), "/opt/xdg");
  }
  {
    const TEnvVar dirs("XDG_CONFIG_DIRS", QByteArray());
    // The default that the XDG base directory rules give for this variable.
    EXPECT_EQ(GetAllUsersProfileDir(), "/etc/xdg");
  }
  EXPECT_EQ(GetUserProfileDir(), QDir::homePath());
}

TEST(SystemUtilsTest, CallsLinuxLacksFailAsAMissingFunction)
{
  // Starts with an old entry, because a failed call must empty the list and not leave windows that
  // look current.
  QVector<TAppWindow> windows{{"stale", 1}};
  EXPECT_FALSE(ListAppWindows(windows));
  EXPECT_TRUE(windows.isEmpty());
  EXPECT_EQ(GetFirstAppWindow(), 0u);
  // The second argument is the answer for a file without version information.
  EXPECT_EQ(GetFileVersionText("/bin/sh", "6.3"), "6.3");
  void* lib = LoadSharedLibrary("libc.so.6");
  EXPECT_NE(lib, nullptr);
  FreeSharedLibrary(lib);
  EXPECT_EQ(LoadSharedLibrary("libdoes-not-exist.so"), nullptr);
}

namespace {

// The power calls of one test go to a private bus with a fake logind on it.
class SystemPower : public TLogindBusTest {};

// Joins what, mode and reason into one text per inhibitor, so a whole list can be compared at once
// and a failure prints readably.
QStringList Reasons(const QVector<TFakeLogind::TInhibitor>& held)
{
  QStringList r;
  for (const auto& i : held)
    r << i.What + '/' + i.Mode + '/' + i.Why;
  return r;
}

}  // namespace

TEST_F(SystemPower, SuspendAndHibernateAreAskedOfTheLoginManager)
{
  EXPECT_TRUE(SuspendSystem(false, false, false));
  EXPECT_TRUE(SuspendSystem(true, true, true));
  FLogind.FRefuse = true;
  EXPECT_FALSE(SuspendSystem(false, false, false));  // refused: said so
  // The first flag chooses between suspend and hibernate. The other two have no effect on the
  // request: with both set, the argument sent is still false. The refused call is recorded as
  // well.
  EXPECT_EQ(FLogind.Calls(), QStringList({"Suspend(false)", "Hibernate(false)", "Suspend(false)"}));
}

TEST_F(SystemPower, CapabilitiesAreWhatTheLoginManagerAllows)
{
  // "challenge" counts as available, since the action is possible after authentication; "no" and
  // "na" don't. The two states are judged separately.
  const struct {
    QString Suspend, Hibernate;
    bool S3, S4;
  } cases[] = {{"yes", "no", true, false}, {"challenge", "yes", true, true}, {"na", "na", false, false}};
  for (const auto& c : cases) {
    FLogind.SetCan("CanSuspend", c.Suspend);
    FLogind.SetCan("CanHibernate", c.Hibernate);
    TPowerCapabilities caps;
    ASSERT_TRUE(GetPowerCapabilities(caps));
    EXPECT_EQ(caps.SystemS3, c.S3) << c.Suspend.toStdString();
    EXPECT_EQ(caps.SystemS4, c.S4) << c.Hibernate.toStdString();
  }
}

TEST_F(SystemPower, ShutdownBlockIsADelayInhibitorHeldUntilDestroyed)
{
  ASSERT_TRUE(CreateShutdownBlockReason(7, "Backup of Home running"));
  auto held = FLogind.Held();
  ASSERT_EQ(held.size(), 1);
  EXPECT_EQ(held[0].Who, QCoreApplication::applicationName());
  EXPECT_EQ(Reasons(held), QStringList{"shutdown/delay/Backup of Home running"});

  ASSERT_TRUE(CreateShutdownBlockReason(7, "Verifying"));  // replaces the reason
  ASSERT_TRUE(CreateShutdownBlockReason(8, "Mail"));
  // Reason 7 was replaced and 8 added, which leaves 2. A logind inhibitor ends when its file
  // descriptor is closed, and the other side notices that on its own time, so the list is asked
  // for with the number expected to remain.
  EXPECT_EQ(Reasons(FLogind.HeldAfterRelease(2)), QStringList({"shutdown/delay/Verifying", "shutdown/delay/Mail"}));

  EXPECT_TRUE(DestroyShutdownBlockReason(7));
  // The first call removed the entry, so a second one for the same number finds nothing.
  EXPECT_FALSE(DestroyShutdownBlockReason(7));
  EXPECT_EQ(Reasons(FLogind.HeldAfterRelease(1)), QStringList{"shutdown/delay/Mail"});
  EXPECT_TRUE(DestroyShutdownBlockReason(8));
  EXPECT_TRUE(FLogind.HeldAfterRelease(0).isEmpty());

  FLogind.FRefuse = true;
  EXPECT_FALSE(CreateShutdownBlockReason(9, "refused"));
  // A refused request leaves no entry behind, so there is nothing to destroy.
  EXPECT_FALSE(DestroyShutdownBlockReason(9));
}

TEST(SystemPowerWithoutLoginManager, EveryCallFails)
{
  // No bus is served at this address, so the connection itself fails, a different case from a
  // login manager that refuses.
  SetPowerBusForTesting("unix:path=/nonexistent/system_bus_socket");
  TPowerCapabilities caps;
  EXPECT_FALSE(GetPowerCapabilities(caps));
  EXPECT_FALSE(SuspendSystem(true, false, false));
  EXPECT_FALSE(CreateShutdownBlockReason(1, "backup"));
  // Takes the override back, as it would outlast this test.
  SetPowerBusForTesting(QString());
}

TEST(StartProcessWithLogon, RunsTheProgramAsTheUserWithoutThePasswordOnAnyCommandLine)
{
  // Values that no outcome below produces, so the checks show that both outputs were written.
  qint64 pid = -1;
  int error = -1;
  if (::geteuid() != 0) {
    EXPECT_FALSE(StartProcessWithLogon("nobody", "", "secret", 0, "", "/bin/true", 0, "", &pid, &error));
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(error, SysErr::NotSupported);
    GTEST_SKIP() << "only root starts programs as another user here";
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody || (FindTool("runuser").isEmpty() && !QFileInfo::exists("/usr/sbin/runuser")))
    GTEST_SKIP() << "needs the user nobody and runuser";
  const uid_t uid = nobody->pw_uid;
  TTempDir tmp;
  // The directory belongs to root, but nobody has to enter it and create a file there. An explicit
  // chmod also isn't reduced by the umask.
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.Path()).constData(), 0777), 0);
  const QString password = "pw-5f3a91-never-shown";

  // Sleeps long enough for the command line to be read from /proc while the process still exists.
  ASSERT_TRUE(StartProcessWithLogon("nobody", "", password, 0, "", "sleep 2", 0, tmp.Path(), &pid, &error));
  EXPECT_EQ(error, SysErr::Success);
  ASSERT_GT(pid, 0);
  const QByteArray cmdline = ReadWholeFile(QString("/proc/%1/cmdline").arg(pid));
  EXPECT_TRUE(cmdline.contains("nobody")) << cmdline.toStdString();
  EXPECT_FALSE(cmdline.contains(password.toUtf8()));

  // Arguments with blanks arrive as one word each; the file belongs to the
  // user, who gets nothing of the caller's environment but the language.
  TEnvVar secret("TN_ROOT_ONLY", "token");
  TEnvVar lang("LANG", "C.UTF-8");
  const QString script = tmp.Write("dump env", "#!/bin/sh\nenv > \"$1\"\n");
  // The script is root's file, so the other user depends on the permissions for others: execute to
  // start it and read for the shell that interprets it.
  ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
  ASSERT_TRUE(StartProcessWithLogon("nobody", "", password, 0, "", '"' + script + "\" \"made by nobody\"", 0,
                                    tmp.Path(), &pid, &error));
  const QString made = tmp.File("made by nobody");
  const QDeadlineTimer deadline(10000);
  // The start doesn't wait for the program to finish, so the file is polled for up to ten seconds.
  while (!QFileInfo::exists(made) && !deadline.hasExpired())
    QThread::msleep(20);
  ASSERT_TRUE(QFileInfo::exists(made));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, uid);
  QByteArray env;
  // The shell creates the file before env writes to it, so it may still be empty; up to 100 rounds
  // of 20 ms are allowed. LANG is looked for at the start of a line, so a longer name ending in it
  // doesn't count.
  for (int i = 0; i < 100 && !env.contains("\nLANG=") && !env.startsWith("LANG="); ++i) {
    QThread::msleep(20);  // written after the file appeared
    env = ReadWholeFile(made);
  }
  EXPECT_TRUE(env.contains("LANG=C.UTF-8")) << env.toStdString();
  EXPECT_TRUE(env.contains("USER=nobody")) << env.toStdString();
  EXPECT_FALSE(env.contains("TN_ROOT_ONLY")) << env.toStdString();

  // Each row breaks one thing: the user, the program, the command text or the start directory. An
  // empty command is reported like a program that doesn't exist.
  const struct {
    QString User, Command, Dir;
    int Error;
  } failures[] = {{"no-such-user-tn", "/bin/true", "", SysErr::LogonFailure},
                  {"nobody", "/no/such/program", "", SysErr::FileNotFound},
                  {"nobody", "", "", SysErr::FileNotFound},
                  {"nobody", "/bin/true", tmp.File("missing"), SysErr::PathNotFound}};
  for (const auto& f : failures) {
    EXPECT_FALSE(StartProcessWithLogon(f.User, "", password, 0, "", f.Command, 0, f.Dir, &pid, &error));
    EXPECT_EQ(error, f.Error) << f.User.toStdString() << " " << f.Command.toStdString();
    // The process id still held that of the successful start before the loop, so 0 shows that a
    // failure clears it.
    EXPECT_EQ(pid, 0);
  }
}
