/*
 * Runs the gio mounter against shell scripts that play the tool's side of a dialogue, and checks
 * the answers it types, the error numbers it derives from the tool's messages and the local path
 * it reads. The scripts write what they receive into the temporary folder, where the tests read it
 * back. The last two tests leave gio aside: one follows a call that overruns its deadline, the
 * other probes a folder for its space.
 */
#include "platform/DeadlineCall.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QThread>

#include <future>
#include <gtest/gtest.h>

namespace {

// A stand-in for gio: a shell script that plays one dialogue.
QString FakeGio(const TTempDir& dir, const QByteArray& body)
{
  const QString path = dir.Write("gio", "#!/bin/sh\n" + body);
  // The mounter starts the script as a program by its path, so its owner needs the right to
  // execute it.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QByteArray Logged(const TTempDir& dir, const QString& name)
{
  return ReadWholeFile(dir.File(name));
}

}  // namespace

TEST(NetMountsTest, CredentialsGoToStandardInputNeverOnTheCommandLine)
{
  TTempDir dir;
  const QByteArray log = QFile::encodeName(dir.Path());
  // The script logs its arguments one per line before it asks anything, so a user name or password
  // on the command line would show up in args. The three answers end up in one line, joined by
  // bars, which also shows that each went to its own prompt.
  TGioMounter gio(FakeGio(dir, "printf '%s\\n' \"$@\" > " + log + "/args\n"
                               "echo 'Authentication Required'\n"
                               "printf 'User [root]: '; read -r u\n"
                               "printf 'Domain [WORKGROUP]: '; read -r d\n"
                               "printf 'Password: '; read -r p\n"
                               "printf '%s|%s|%s\\n' \"$u\" \"$d\" \"$p\" > " + log + "/answers\n"));
  // The space and the two-byte character in the password show that it arrives whole, neither split
  // nor recoded.
  TMountCredentials c{"bob", "OFFICE", "s3cr\xc3\xa9t pass", true};
  const TNetResult r = gio.Mount("smb://nas/backup", c, 10000);
  EXPECT_EQ(r.Code, 0) << r.Message.toStdString();
  EXPECT_EQ(Logged(dir, "args"), "mount\nsmb://nas/backup\n");
  EXPECT_EQ(Logged(dir, "answers"), "bob|OFFICE|s3cr\xc3\xa9t pass\n");
}

TEST(NetMountsTest, RefusedOrMissingPasswordFailsAsLogonFailureWithoutRetrying)
{
  TTempDir dir;
  const QByteArray log = QFile::encodeName(dir.Path());
  // Asks again after the first answer, as a server that refused it.
  TGioMounter again(FakeGio(dir, "printf 'Password: '; read -r p; echo \"$p\" >> " + log + "/tries\n"
                                 "printf 'Password: '; read -r p; echo \"$p\" >> " + log + "/tries\n"
                                 "sleep 5\n"));
  // The second prompt has to end the attempt, and tries must hold one line. Sending the password
  // again would add a second "wrong", and an empty answer or a closed input would add an empty
  // line, because the script echoes whatever read leaves in p.
  TNetResult r = again.Mount("smb://nas/backup", {"", "", "wrong", true}, 10000);
  EXPECT_EQ(r.Code, SysErr::LogonFailure);
  EXPECT_EQ(Logged(dir, "tries"), "wrong\n");

  // Without this the line from the first attempt would still be there for the last check.
  QFile::remove(dir.File("tries"));
  // With no password given, the first prompt must already end the attempt. Even an empty answer
  // would create tries with a line break in it.
  r = again.Mount("smb://nas/backup", {"bob", "", "", false}, 10000);
  EXPECT_EQ(r.Code, SysErr::LogonFailure);
  EXPECT_TRUE(Logged(dir, "tries").isEmpty());
}

TEST(NetMountsTest, ToolFailuresMapToErrorNumbersWithTheToolsMessage)
{
  TTempDir dir;
  TGioMounter refused(FakeGio(dir, "echo 'gio: smb://nas/backup: Failed to mount Windows share: Connection refused' >&2\n"
                                   "exit 2\n"));
  TNetResult r = refused.Mount("smb://nas/backup", {}, 10000);
  EXPECT_EQ(r.Code, SysErr::ConnectionRefused);
  // The tool's name and the address in front are cut off; the user sees the reason alone.
  EXPECT_EQ(r.Message, "Failed to mount Windows share: Connection refused");

  TGioMounter missing(dir.File("no-such-gio"));
  EXPECT_EQ(missing.Mount("smb://nas/backup", {}, 10000).Code, SysErr::CallNotImplemented);

  TTempDir slowDir;
  // With exec the sleep takes the place of the shell, so ending the started process leaves no
  // child behind that holds its output open.
  TGioMounter slow(FakeGio(slowDir, "exec sleep 30\n"));
  EXPECT_EQ(slow.Mount("smb://nas/backup", {}, 200).Code, SysErr::Timeout);
  QString path;
  EXPECT_EQ(slow.LocalPath("smb://nas/backup", 200, &path), SysErr::Timeout);

  struct TCase {
    const char* Message;
    int Code;
  };
  // Several messages share the start "Failed to mount Windows share", so the reason after it
  // decides: "Permission denied" gives AccessDenied, "Connection reset by peer" gives
  // NetNameDeleted. A location that is already mounted counts as success, and an unknown text
  // still gives an error.
  const TCase cases[] = {
      {"Location is already mounted", 0},
      {"The specified location is not mounted", SysErr::NotConnected},
      {"Password dialog cancelled", SysErr::Cancelled},
      {"Failed to mount Windows share: Permission denied", SysErr::AccessDenied},
      {"Failed to mount Windows share: No such file or directory", SysErr::BadNetPath},
      {"Failed to retrieve share list from server: Connection timed out", SysErr::Timeout},
      {"Failed to mount Windows share: Connection reset by peer", SysErr::NetNameDeleted},
      {"The specified location is not supported", SysErr::NotSupported},
      {"Something new", SysErr::UnexpectedNetError},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GioMessageToSysError(c.Message), c.Code) << c.Message;
}

TEST(NetMountsTest, LocalPathOfMountedAndUnmountedLocations)
{
  TTempDir dir;
  TGioMounter mounted(FakeGio(dir, "echo 'display name: backup on nas'\n"
                                   "echo 'uri: smb://nas/backup/'\n"
                                   "echo 'local path: /run/user/1000/gvfs/smb-share:server=nas,share=backup'\n"));
  QString path;
  EXPECT_EQ(mounted.LocalPath("smb://nas/backup", 10000, &path), 0);
  EXPECT_EQ(path, "/run/user/1000/gvfs/smb-share:server=nas,share=backup");

  TTempDir dir2;
  TGioMounter unmounted(FakeGio(dir2, "echo 'gio: smb://nas/backup: The specified location is not mounted' >&2\n"
                                      "exit 1\n"));
  // The variable still holds the path from the first call, so a failing call must empty it and not
  // leave the old folder to be used.
  EXPECT_EQ(unmounted.LocalPath("smb://nas/backup", 10000, &path), SysErr::NotConnected);
  EXPECT_TRUE(path.isEmpty());
}

TEST(NetMountsTest, OverrunCallTimesOutAndItsKeyRefusesFurtherCallsUntilItEnds)
{
  // The call runs on past its deadline, so it holds its own copies of the future and the counter
  // and does not lean on the locals of this test.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto blocking = [released, calls] {
    ++*calls;
    released.wait();
  };
  EXPECT_FALSE(RunWithDeadline("k", 20, blocking));
  EXPECT_TRUE(DeadlineKeyBusy("k"));
  // Refused because the first call still holds the key: the block is not run again, which the
  // count of 1 confirms at the end. Other keys are not held up.
  EXPECT_FALSE(RunWithDeadline("k", 20, blocking));
  EXPECT_TRUE(RunWithDeadline("other", 10000, [] {}));

  release->set_value();
  // The key comes free a little after the release, when the blocked call has really returned, so
  // this polls for up to 1000 times 10 ms, about ten seconds.
  for (int i = 0; i < 1000 && DeadlineKeyBusy("k"); ++i)
    QThread::msleep(10);
  EXPECT_FALSE(DeadlineKeyBusy("k"));
  EXPECT_EQ(*calls, 1);
  EXPECT_TRUE(RunWithDeadline("k", 10000, [] {}));
}

TEST(NetMountsTest, ProbeReadsFolderSpaceAndErrors)
{
  TTempDir dir;
  qint64 free = -1;
  qint64 total = -1;
  EXPECT_EQ(ProbeFolder(dir.Path(), 10000, &free, &total), 0);
  EXPECT_GT(total, 0);
  EXPECT_LE(free, total);
  EXPECT_EQ(ProbeFolder(dir.File("missing"), 10000), SysErr::FileNotFound);
}
