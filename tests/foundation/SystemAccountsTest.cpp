/*
 * Checks accounts, privileges, the system log and login sessions. Where Linux keeps its own
 * record, as with the id tool, /proc or the journal, results are compared with that. Session tests
 * replace the login manager by TFakeSessions, which the fixture installs before a test and
 * withdraws afterwards, and log tests can redirect entries to a socket in a temp directory. Both
 * replacements are global settings, so they have to be undone.
 */
#include "foundation/SystemUtils.h"
#include "platform/LoginSessions.h"
#include "platform/SysLog.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/SysLogListener.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {


// Answers from fields that a test fills in directly. They are read at the moment of the call, so a
// test can change them between two calls to play a logoff or a failure.
class TFakeSessions : public TLoginSessionSource {
public:
  QVector<TLoginSession> Sessions;
  // When false, ListSessions reports failure although it has still filled the list, so a caller
  // has to heed the result.
  bool Reachable = true;
  QMap<qint64, QString> ProcessSessions;  // pid -> session
  int ProcessError = 0;

  bool ListSessions(QVector<TLoginSession>* s) override
  {
    *s = Sessions;
    return Reachable;
  }
  int ListProcesses(QVector<qint64>* pids) override
  {
    *pids = ProcessSessions.keys().toVector();
    return ProcessError;
  }
  // A process that isn't in the map gives an empty text, meaning no session.
  QString SessionOfProcess(qint64 pid) override { return ProcessSessions.value(pid); }
};

TLoginSession Session(const QString& id, const QString& user, const QString& cls, bool remote,
                      const QString& state = "active")
{
  TLoginSession s;
  s.Id = id;
  // All fake sessions carry the uid of the test process, whatever their user name, so tests tell
  // them apart by id and name.
  s.Uid = ::getuid();
  s.UserName = user;
  s.Class = cls;
  s.Remote = remote;
  s.State = state;
  s.RemoteHost = remote ? "laptop.lan" : "";
  s.StartUsec = 1700000000LL * 1000000;  // 2023-11-14 22:13:20 UTC
  return s;
}

class SessionsTest : public ::testing::Test {
protected:
  // The source keeps a pointer to the member. TearDown runs before the fixture is destroyed, so
  // the pointer is withdrawn while Fake still exists.
  void SetUp() override { SetLoginSessionsForTesting(&Fake); }
  void TearDown() override { SetLoginSessionsForTesting(nullptr); }
  TFakeSessions Fake;
};

}  // namespace

TEST(AccountsTest, IdentityAndGroupsAreThoseOfTheIdTool)
{
  EXPECT_EQ(GetUserSidText(), Out(RunTool("id", {"-u"})));
  const QStringList groups = Out(RunTool("id", {"-G"})).split(u' ', Qt::SkipEmptyParts);
  ASSERT_FALSE(groups.isEmpty());
  for (const QString& g : groups)
    EXPECT_TRUE(IsUserInGroup(g.toUInt())) << g.toStdString();
  // Looks for a group id this process doesn't have, counting up from an arbitrary start until the
  // id tool's list lacks it.
  quint32 other = 4242;
  while (groups.contains(QString::number(other)))
    ++other;
  EXPECT_FALSE(IsUserInGroup(other));
  EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
  EXPECT_EQ(IsProcessElevated(), ::geteuid() == 0);
}

TEST(AccountsTest, PrivilegesSwitchTheCapabilitiesTheKernelReports)
{
  // The kernel's own account of the calling thread's effective set.
  auto effective = [] {
    // Capabilities belong to a thread, not to the process, so thread-self is read: it describes
    // the thread that makes the calls. The CapEff line is a hex mask.
    const QString status = QString::fromLatin1(ReadWholeFile("/proc/thread-self/status"));
    const QRegularExpressionMatch m = QRegularExpression("CapEff:\\s*([0-9a-f]+)").match(status);
    return m.captured(1).toULongLong(nullptr, 16);
  };
  // The CAP constants are bit numbers, so the mask is 1 shifted by that number.
  const quint64 dacOverride = quint64(1) << CAP_DAC_OVERRIDE;
  // An unknown name fails, while the second name succeeds even in a process without the
  // capability. Both checks therefore stand before the skip.
  EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", true));
  EXPECT_TRUE(EnablePrivilege("SeCreateSymbolicLinkPrivilege", true));
  if (!(effective() & dacOverride))
    GTEST_SKIP() << "this process holds no CAP_DAC_OVERRIDE to switch";

  // Off first, then on, which ends in the state the test began with. Raising it again works
  // because a capability dropped from the effective set can stay in the permitted one.
  ASSERT_TRUE(EnablePrivilege("SeRestorePrivilege", false));
  EXPECT_EQ(effective() & dacOverride, 0u);
  ASSERT_TRUE(EnablePrivilege("SeRestorePrivilege", true));
  EXPECT_EQ(effective() & dacOverride, dacOverride);
}

TEST(EventLogTest, EntryReachesTheSystemLogWithTheSuitesIdentity)
{
  TTempDir dir;
  const QString path = dir.File("log");
  // The socket has to exist before the path is switched, since the source counts as registered
  // just when something listens there.
  TLogListener listener(path);
  ASSERT_TRUE(listener.Ok());
  SetSysLogSocketPathForTesting(path);

  EXPECT_TRUE(IsEventSourceRegistered("Tarnwick"));
  EXPECT_EQ(WriteEventLogEntry("Tarnwick", TnEvent::ErrorType, 1, TnEvent::BackupTaskMissing, {"/tasks/daily.buj"}), 0);
  const QString entry = listener.Next();
  // RFC 3164 local form: <PRI>Mmm dd hh:mm:ss ident[pid]: text; user facility, error severity.
  const QRegularExpression form(
      QString("^<11>[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] Tarnwick\\[%1\\]: (.*)$").arg(::getpid()));
  const QRegularExpressionMatch m = form.match(entry);
  ASSERT_TRUE(m.hasMatch()) << entry.toStdString();
  EXPECT_EQ(m.captured(1), "Backup task file not found: /tasks/daily.buj (event 0xC000000E, category 1)");

  // No insertion strings, information type; planner entries with their own identifiers.
  EXPECT_EQ(WriteEventLogEntry("Tarnwick", TnEvent::InformationType, 1, TnEvent::PendingAutoBackups, {}), 0);
  EXPECT_TRUE(listener.Next().startsWith("<14>"));
  EXPECT_EQ(WriteEventLogEntry("Tarnwick", TnEvent::ErrorType, 2, 0xC0000015, {"a", "b"}), 0);
  // Insertion strings go to numbered places, not in order of appearance: "b" fills the schedule
  // and "a" the reason. A place without a string stays empty, which explains the two blanks before
  // "failed".
  EXPECT_TRUE(listener.Next().endsWith(": Schedule b: backup task  failed: a (event 0xC0000015, category 2)"));
  EXPECT_EQ(EventLogText(TnEvent::UnattendedRun, 1, {}), "Unattended run started from the command line:  (event 0x4000000A, category 1)");

  SetSysLogSocketPathForTesting(dir.File("nobody-listens"));
  EXPECT_FALSE(IsEventSourceRegistered("Tarnwick"));
  // Writing still returns 0 with nobody listening, so a missing log doesn't stop the caller.
  // Availability has to be asked of IsEventSourceRegistered.
  EXPECT_EQ(WriteEventLogEntry("Tarnwick", TnEvent::ErrorType, 1, TnEvent::LogOpenFailed, {}), 0);
  // The path would otherwise still point into this test's temp directory when later tests write
  // entries.
  SetSysLogSocketPathForTesting({});
}

TEST(EventLogTest, JournalRecordsTheEntryWhereItRuns)
{
  TN_REQUIRE_TOOL("journalctl");
  if (!QFile::exists("/run/systemd/journal/socket") || !SysLogAvailable())
    GTEST_SKIP() << "no journal runs here";
  // Process id and milliseconds make the text unique, so an entry of an earlier run can't satisfy
  // the search.
  const QString marker = QString("probe-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
  ASSERT_EQ(WriteEventLogEntry("Tarnwick", TnEvent::InformationType, 1, TnEvent::UnattendedRun, {marker}), 0);
  // Has the journal process what is pending, as the entry could otherwise be missing from the
  // query that follows.
  RunTool("journalctl", {"--sync"});
  const TToolResult r = RunTool("journalctl", {"-t", "Tarnwick", "-o", "cat", "--no-pager", "-n", "50"});
  EXPECT_TRUE(QString::fromUtf8(r.Out).contains(marker));
}

TEST_F(SessionsTest, InteractiveSessionsWithProcessesAreCounted)
{
  Fake.Sessions = {Session("1", "alice", "user", false), Session("2", "bob", "user", true, "online"),
                   Session("3", "carol", "user", false, "closing"), Session("c1", "cron", "background", false),
                   Session("4", "gdm", "greeter", false)};
  // Session 3 was left behind by a logoff: no process runs in it any more.
  Fake.ProcessSessions = {{100, "1"}, {101, "1"}, {200, "2"}, {300, "c1"}, {400, "4"}, {::getpid(), "3"}};

  TLuidArray ids;
  // The process passed in is left out, so session 3, where it is the sole process, is missing.
  // Session 1 has two processes but is listed once.
  ASSERT_EQ(GetProcessLogonIds(::getpid(), ids), 0);
  EXPECT_EQ(ids, QStringList({"1", "2", "c1", "4"}));
  EXPECT_TRUE(LogonIdInList("c1", ids));
  EXPECT_FALSE(LogonIdInList("3", ids));

  TSessionList list;
  ASSERT_TRUE(GetSessionList(list));
  // Of the four sessions with processes, c1 and 4 drop out by their class, background and greeter.
  // Alice and Bob remain, and Bob's need not be "active" for that.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].UserName, "alice");
  EXPECT_EQ(list[0].LogonType, TSecurityLogonType::Interactive);
  EXPECT_EQ(list[1].LogonType, TSecurityLogonType::RemoteInteractive);
  EXPECT_EQ(list[1].Domain, "laptop.lan");
  // The logon time is kept as local time, so it is converted to UTC before it is compared with the
  // start second.
  EXPECT_EQ(LocalQtFromDateTime(list[0].LogonTime).toUTC(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
  EXPECT_EQ(GetSessionCount(), 2);

  // Now the calling process is the last one anywhere, and a session it alone keeps alive doesn't
  // count.
  Fake.ProcessSessions = {{::getpid(), "1"}};
  EXPECT_EQ(GetSessionCount(), 0);
  Fake.ProcessError = 2;
  // A failure passes the error code on and leaves the caller's list untouched. GetSessionCount
  // turns it into -1, which keeps it apart from a true count of 0.
  ids = {"kept"};
  EXPECT_EQ(GetProcessLogonIds(0, ids), 2);
  EXPECT_EQ(ids, QStringList({"kept"}));
  EXPECT_EQ(GetSessionCount(), -1);
  Fake.ProcessError = 0;
  Fake.Reachable = false;
  EXPECT_EQ(GetSessionCount(), -1);
}

TEST_F(SessionsTest, OwnSessionGivesTheLogonTimeAndTypesFollowTheSessionClass)
{
  Fake.Sessions = {Session("c7", "Cron", "background", false), Session("5", "alice", "user", false)};
  Fake.ProcessSessions = {{::getpid(), "5"}};
  TSessionData d;
  ASSERT_TRUE(GetSessionData(d));
  EXPECT_EQ(d.UserLuid, "5");
  EXPECT_EQ(d.UserName, "alice");
  EXPECT_EQ(GetLogonTime(), d.LogonTime);

  // The batch type comes from the background class of the user's session. Names match in any case:
  // "cron" finds "Cron".
  EXPECT_TRUE(IsBatchLogon("cron"));
  EXPECT_FALSE(IsBatchLogon("alice"));
  EXPECT_EQ(GetLogonType("ALICE"), TSecurityLogonType::Interactive);
  EXPECT_EQ(GetLogonType("nobody"), TSecurityLogonType::seltError);

  // A session switched away or of a batch job is not the interactive one.
  Fake.Sessions[1].State = "online";
  EXPECT_FALSE(GetSessionData(d));
  Fake.ProcessSessions = {{::getpid(), "c7"}};
  EXPECT_FALSE(GetSessionData(d));
  // Taken before the call: without a usable session GetLogonTime can't give a session start, and
  // 2023 would fail the comparison. It falls back to the present.
  const TDateTime before = NowDateTime();
  EXPECT_GE(GetLogonTime(), before);
}

TEST(LoginSessionsTest, ProcessSessionComesFromItsControlGroup)
{
  // The id is what stands between "session-" and ".scope" in a path element, even with a subgroup
  // behind it. A user service belongs to no session, and "session-x.scope.d" is refused because
  // the element must end with ".scope".
  EXPECT_EQ(SessionOfCgroup("0::/user.slice/user-1000.slice/session-3.scope\n"), "3");
  EXPECT_EQ(SessionOfCgroup("12:pids:/user.slice/user-0.slice/session-c12.scope/sub\n"
                            "0::/user.slice/user-0.slice/session-c12.scope\n"),
            "c12");
  EXPECT_EQ(SessionOfCgroup("0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.service\n"), "");
  EXPECT_EQ(SessionOfCgroup("0::/system.slice/session-x.scope.d\n"), "");

  // The real process table lists this process.
  TLogindSessionSource real;
  QVector<qint64> pids;
  ASSERT_EQ(real.ListProcesses(&pids), 0);
  EXPECT_TRUE(pids.contains(::getpid()));
  // Holds outside a login session too, where both sides are empty.
  EXPECT_EQ(real.SessionOfProcess(::getpid()), SessionOfCgroup(ReadWholeFile("/proc/self/cgroup")));
}
