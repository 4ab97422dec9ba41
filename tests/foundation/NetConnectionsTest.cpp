/*
 * Checks how network shares are connected, prompted for, remembered and unmounted, using a fake
 * mounter, a scripted prompt, recorded pauses and a made-up mount table. ConnectNetworkPath finds
 * the share in a path, mounts it if needed and returns a code; the connected share, its user and
 * the error text stay in program-wide state, which the Get and Cancel calls read. The fakes must
 * therefore be installed before the first connection and stay until the last one has ended. The
 * tests of write access and of the volume thread work on real folders.
 */
#include "foundation/NetConnections.h"
#include "platform/MountTable.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeMounter.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <future>
#include <gtest/gtest.h>

namespace {

// Answers the questions in order, the first with Answers[0] and so on, and cancels once the
// answers run out. The size of Problems is the number of questions asked so far, so clearing it
// starts the answers again.
class TScriptedPrompt : public TNetLogonPrompt {
public:
  QVector<TUserAccount> Answers;  // an empty name cancels
  QStringList Problems;
  bool AskLogon(const QString&, const QString& problem, TUserAccount& account) override
  {
    // Noted before the decision, so a cancelled question counts too and size() - 1 is the index of
    // its answer.
    Problems << problem;
    // The size is compared first, which keeps the index within Answers.
    if (Problems.size() > Answers.size() || Answers[Problems.size() - 1].Username.isEmpty())
      return false;
    account = Answers[Problems.size() - 1];
    return true;
  }
};

class NetConnectionsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The fake mounts at a real folder, so a share that counts as mounted can also be reached and
    // written to.
    Mounter.MountAt = Share.Path();
    SetNetMounterForTesting(&Mounter);
    // Pauses are noted and not waited for, so the retries take no time and their lengths can be
    // compared.
    SetNetPauseForTesting([this](int ms) { Pauses << ms; });
    // These lines have the form of Linux's mountinfo: the mount point is the fifth field, and the
    // file system type and the source follow the dash. The cifs share lies on the test's folder,
    // and the nfs4 one serves as the server that does not answer.
    SetMountTableForTesting(ParseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:50 / " + QFile::encodeName(Share.Path()) + " rw - cifs //nas/backup rw\n"
        "3 1 0:51 / /mnt/stale rw - nfs4 nas:/export rw\n"));
  }
  void TearDown() override
  {
    // Has to come first: the connections end while the fake mounter is still installed, so their
    // unmounts go to it.
    CancelNetConnections();
    SetNetMounterForTesting(nullptr);
    SetNetLogonPrompt(nullptr);
    SetNetPauseForTesting({});
    SetFolderProbeForTesting({});
    SetMountTableForTesting({});
    // One test shortens this wait, and it would otherwise stay short for the tests that follow.
    SetNetTimeout(20000);
  }

  TTempDir Share;
  TFakeMounter Mounter;
  QVector<int> Pauses;
};

}  // namespace

TEST_F(NetConnectionsTest, AlreadyMountedShareIsUsedAsItIs)
{
  // The path is a local one below the cifs mount; the share reported is the source from the mount
  // table, not the folder.
  EXPECT_EQ(ConnectNetworkPath(Share.File("tasks/daily"), "bob", {}, false, false), 0);
  EXPECT_EQ(GetConnectedShare(), "//nas/backup");

  Mounter.Mounted.insert("smb://srv/data", Share.Path());
  EXPECT_EQ(ConnectNetworkPath("smb://srv/data/dir", "", MakeUserAccount("bob", "pw"), false, true), 0);
  EXPECT_EQ(GetConnectedShare(), "smb://srv/data");
  EXPECT_TRUE(Mounter.MountCalls.isEmpty());

  // Not connected with an account here, so nothing is unmounted.
  QString share;
  QString user;
  // The share's name is handed back even though the result is -1, and the share is forgotten
  // afterwards.
  EXPECT_EQ(CancelNetConnection(share, user), -1);
  EXPECT_EQ(share, "smb://srv/data");
  EXPECT_TRUE(Mounter.Unmounted.isEmpty());
  EXPECT_EQ(GetConnectedShare(), "");
}

TEST_F(NetConnectionsTest, DeadMountReturnsTheTimeOutResultInsteadOfHanging)
{
  // A probe can still be waiting after the connection has given up on it. The lambda therefore
  // holds its own copies of the future and the counter, and no references to locals of the test.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto probes = std::make_shared<std::atomic<int>>(0);
  SetFolderProbeForTesting([released, probes](const QString& path, qint64*, qint64*) {
    if (!path.startsWith("/mnt/stale"))
      return 0;
    // Counted before the wait, so a probe that hangs is counted too.
    ++*probes;
    released.wait();  // a server that never answers
    return 0;
  });
  SetNetTimeout(50);

  EXPECT_EQ(ConnectNetworkPath("/mnt/stale/backup", "bob", {}, true, true), SysErr::Timeout);
  EXPECT_TRUE(GetNetErrorText().contains("/mnt/stale")) << GetNetErrorText().toStdString();
  EXPECT_EQ(GetConnectedShare(), "");
  // The hung probe is not joined by a second one.
  EXPECT_FALSE(IsPathReachable("/mnt/stale/backup"));
  // The second check of the same dead mount failed without starting another probe, so repeated
  // checks do not pile up waiting threads.
  EXPECT_EQ(*probes, 1);
  // One dead mount does not block the others: a different path still gets its own probe and
  // answer.
  EXPECT_TRUE(IsPathReachable(Share.Path()));

  // Lets the waiting probe return, so that no thread stays blocked after the test.
  release->set_value();
}

// Prompting is allowed here, but an error other than a refused logon ends the attempt after one
// mount call.
TEST_F(NetConnectionsTest, MissingShareGivesTheToolsErrorWithoutPrompting)
{
  TScriptedPrompt prompt;
  SetNetLogonPrompt(&prompt);
  Mounter.MountResults = {{SysErr::BadNetPath, "Failed to mount Windows share: No such file or directory"}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/none/dir", "bob", {}, false, true), SysErr::BadNetPath);
  // The text starts with the share, without the "/dir" of the path, followed by the tool's own
  // message.
  EXPECT_EQ(GetNetErrorText(), "smb://nas/none: Failed to mount Windows share: No such file or directory");
  EXPECT_TRUE(prompt.Problems.isEmpty());
  ASSERT_EQ(Mounter.MountCalls.size(), 1);
  EXPECT_EQ(Mounter.MountCalls[0].User, "bob");
  EXPECT_FALSE(Mounter.MountCalls[0].HasPassword);

  // Without any user name there is nothing to connect with.
  Mounter.MountCalls.clear();
  // Fails before the mounter is called, because there is neither a name nor leave to prompt for
  // one.
  EXPECT_EQ(ConnectNetworkPath("smb://nas/none", "", {}, false, false), SysErr::LogonFailure);
  EXPECT_TRUE(Mounter.MountCalls.isEmpty());
  EXPECT_EQ(ConnectNetworkPath("relative/dir", "bob", {}, false, false), SysErr::InvalidName);
}

TEST_F(NetConnectionsTest, AccountIsTriedThreeTimesWhileTheConnectionDrops)
{
  // The fake repeats its last result, so this single entry answers all three calls.
  Mounter.MountResults = {{SysErr::NetNameDeleted, "Connection reset by peer"}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "", MakeUserAccount("OFFICE\\bob", "pw"), true, false),
            SysErr::NetNameDeleted);
  ASSERT_EQ(Mounter.MountCalls.size(), 3);
  // The pauses lie between the tries: three tries give two pauses, with none after the last
  // failure.
  EXPECT_EQ(Pauses, QVector<int>({1000, 1000}));
  // "OFFICE\bob" is split at the backslash into a domain and a user.
  EXPECT_EQ(Mounter.MountCalls[0].Domain, "OFFICE");
  EXPECT_EQ(Mounter.MountCalls[0].User, "bob");
  EXPECT_EQ(Mounter.MountCalls[0].Password, "pw");

  // A connection made with an account is the one that gets unmounted.
  Mounter.MountCalls.clear();
  // An empty entry is a success, so the second try connects and the third is not made.
  Mounter.MountResults = {{SysErr::NetNameDeleted, {}}, {}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup/sub", "", MakeUserAccount("bob", "pw"), true, false), 0);
  EXPECT_EQ(Mounter.MountCalls.size(), 2);
  QString user;
  EXPECT_TRUE(GetConnectedUser(user));
  EXPECT_EQ(user, "bob");
  QString share;
  EXPECT_EQ(CancelNetConnection(share, user), 0);
  EXPECT_EQ(Mounter.Unmounted, QStringList({"smb://nas/backup"}));
  EXPECT_FALSE(GetConnectedUser(user));
}

TEST_F(NetConnectionsTest, PromptIsAskedWhileTheLogonIsRefused)
{
  TScriptedPrompt prompt;
  prompt.Answers = {{"bob", "wrong"}, {"bob", "right"}};
  SetNetLogonPrompt(&prompt);
  // The first mount call is made without a password, the next two with the answers of the prompt.
  // Each question shows the message of the failure just before it.
  Mounter.MountResults = {{SysErr::LogonFailure, "needs a password"}, {SysErr::LogonFailure, "refused"}, {}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "bob", {}, false, true), 0);
  EXPECT_EQ(prompt.Problems, QStringList({"needs a password", "refused"}));
  EXPECT_EQ(Mounter.MountCalls.last().Password, "right");
  EXPECT_EQ(GetConnectedShare(), "smb://nas/backup");
  QString user;
  EXPECT_FALSE(GetConnectedUser(user));  // a prompted connection stays
}

TEST_F(NetConnectionsTest, PromptEndsOnCancelOnOtherErrorsAndInUnattendedRuns)
{
  Mounter.MountResults = {{SysErr::LogonFailure, "needs a password"}};
  // No prompt is set at this point, so the refused logon ends as Cancelled at once, with a text
  // that names the reason.
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "bob", {}, false, true), SysErr::Cancelled);
  EXPECT_TRUE(GetNetErrorText().contains("unattended")) << GetNetErrorText().toStdString();

  TScriptedPrompt cancel;
  SetNetLogonPrompt(&cancel);
  // This prompt has no answers, so its first question cancels.
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "bob", {}, false, true), SysErr::Cancelled);
  EXPECT_EQ(cancel.Problems.size(), 1);

  TScriptedPrompt once;
  // There are two answers but only one is used: the second mount call fails with
  // ConnectionRefused, and a new password would not help against that.
  once.Answers = {{"bob", "pw"}, {"bob", "pw"}};
  SetNetLogonPrompt(&once);
  Mounter.MountCalls.clear();
  Mounter.MountResults = {{SysErr::LogonFailure, "needs a password"}, {SysErr::ConnectionRefused, "Connection refused"}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "bob", {}, false, true), SysErr::ConnectionRefused);
  EXPECT_EQ(once.Problems.size(), 1);
}

TEST_F(NetConnectionsTest, PromptedShareThatTakesNoFileIsAccessDenied)
{
  TScriptedPrompt prompt;
  prompt.Answers = {{"bob", "pw"}};
  SetNetLogonPrompt(&prompt);
  // A path below a plain file cannot exist, so the mount succeeds while writing a file there has
  // to fail.
  Mounter.MountAt = Share.Write("plain-file", "x") + "/below";
  Mounter.MountResults = {{SysErr::LogonFailure, {}}, {}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "bob", {}, false, true), SysErr::AccessDenied);
  // The share stays connected although the call returned an error, so a caller still has it to
  // end.
  EXPECT_EQ(GetConnectedShare(), "smb://nas/backup");

  // The mount, the questions and the calls are all reset, so the next call goes through the same
  // refusal and prompt. With its fourth argument true, the share is accepted without taking a
  // file.
  Mounter.Mounted.clear();
  prompt.Problems.clear();
  Mounter.MountCalls.clear();
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup", "bob", {}, true, true), 0);
}

TEST_F(NetConnectionsTest, EveryShareMountedHereIsUnmountedWhateverCameAfterIt)
{
  // A share of the system's, one with an account, one as the user, one by
  // a prompt: each later call used to make the program forget the last.
  TScriptedPrompt prompt;
  prompt.Answers = {{"carol", "pw"}};
  SetNetLogonPrompt(&prompt);
  Mounter.Mounted.insert("smb://srv/system", Share.Path());
  EXPECT_EQ(ConnectNetworkPath("smb://srv/system/dir", "bob", {}, true, false), 0);
  EXPECT_EQ(ConnectNetworkPath("smb://nas/backup/dir", "", MakeUserAccount("alice", "pw"), true, false), 0);
  EXPECT_EQ(ConnectNetworkPath("smb://nas/data/src", "bob", {}, true, false), 0);
  // The results are counted from the first mount call of the test. The two empty entries belong to
  // the calls already made, so "photos" is first refused and then mounted with the prompt's
  // account.
  Mounter.MountResults = {{}, {}, {SysErr::LogonFailure, "needs a password"}, {}};
  EXPECT_EQ(ConnectNetworkPath("smb://nas/photos", "bob", {}, true, true), 0);
  EXPECT_EQ(ConnectNetworkPath("smb://nas/data/other", "bob", {}, true, false), 0);  // mounted already
  // One call for "backup", one for "data" and two for "photos". The system's share and the second
  // path on "data" needed none.
  EXPECT_EQ(Mounter.MountCalls.size(), 4);

  const QVector<TNetDisconnection> ended = CancelNetConnections();
  ASSERT_EQ(ended.size(), 3);
  // The shares are unmounted in reverse order, the last one mounted first.
  EXPECT_EQ(Mounter.Unmounted, QStringList({"smb://nas/photos", "smb://nas/data", "smb://nas/backup"}));
  EXPECT_EQ(ended[0].User, "carol");
  EXPECT_EQ(ended[1].User, "bob");
  EXPECT_EQ(ended[2].User, "alice");
  EXPECT_EQ(ended[2].Code, 0);
  // This share was mounted before the program used it, so it is not the program's to unmount.
  EXPECT_TRUE(Mounter.Mounted.contains("smb://srv/system"));
  EXPECT_EQ(GetConnectedShare(), "");
  // Nothing is left for a second end.
  EXPECT_TRUE(CancelNetConnections().isEmpty());
  EXPECT_EQ(CloseNetConnection(), -1);
}

TEST(NetWriteTest, WriteTestMakesANewFileAndLeavesExistingOnesAlone)
{
  TTempDir dir;
  // Files of every name a three-digit random test name could take.
  for (int i = 0; i < 1000; ++i)
    dir.Write(QString("dest/test-%1.tmp").arg(i, 3, 10, QChar('0')), "keep");
  // Hidden files are listed as well, so a leftover whose name starts with a dot would be noticed.
  const QStringList before = QDir(dir.File("dest")).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(TestWriteAccess(dir.File("dest")));
  EXPECT_EQ(QDir(dir.File("dest")).entryList(QDir::Files | QDir::Hidden), before);
  EXPECT_EQ(dir.Read("dest/test-123.tmp"), "keep");
  EXPECT_EQ(dir.Read("dest/test-999.tmp"), "keep");

  // A missing folder is made for the test and removed again, with every
  // level the test made (the run makes them with their own modes).
  EXPECT_TRUE(TestWriteAccess(dir.File("new")));
  EXPECT_FALSE(QFileInfo::exists(dir.File("new")));
  EXPECT_TRUE(TestWriteAccess(dir.File("new/deeper/still")));
  EXPECT_FALSE(QFileInfo::exists(dir.File("new")));

  // A folder cannot be made below a plain file, and a relative path is refused.
  EXPECT_FALSE(TestWriteAccess(dir.Write("file", "x") + "/sub"));
  EXPECT_FALSE(TestWriteAccess("relative"));

  TUnwritableDir locked(dir.File("dest"));
  // Some accounts, such as root, can write whatever the mode says. The skip comes last, so the
  // checks above have run by then.
  if (!locked.Ok())
    GTEST_SKIP() << "no way to make a folder unwritable here";
  EXPECT_FALSE(TestWriteAccess(dir.File("dest")));
}

TEST(NetWriteTest, VolumeThreadReportsTheSpaceOfThePath)
{
  TTempDir dir;
  bool ended = false;
  TNetGetVolThread thread(dir.Path(), [&ended] { ended = true; });
  const QDeadlineTimer limit(30000);
  // Events are processed during the wait so that a callback delivered through them can arrive. The
  // limit makes the test fail after 30 seconds instead of hanging.
  while (!ended && !limit.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(thread.Success());
  // Python supplies the total independently. The free space can change between two readings, so it
  // is only compared with the total.
  const TToolResult py = RunPython("import shutil, sys; print(shutil.disk_usage(sys.argv[1]).total)", {dir.Path()});
  ASSERT_EQ(py.ExitCode, 0);
  EXPECT_EQ(thread.TotalSpace(), py.Out.trimmed().toLongLong());
  EXPECT_LE(thread.FreeSpace(), thread.TotalSpace());

  TNetGetVolThread missing(dir.File("none"), {});
  // Without a callback the test waits for the thread itself, since Success() is only meaningful
  // once the thread has finished.
  missing.wait();
  EXPECT_FALSE(missing.Success());
}
