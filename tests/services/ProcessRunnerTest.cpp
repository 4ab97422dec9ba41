/*
 * Starts real child processes, mostly sh scripts, and checks the result code, the captured output
 * and whether the child is gone. One int carries every outcome: 0 for success, 0x20000000 plus the
 * exit code for other exits, SignalBase plus the number for a signal, TimedOut for an expired or
 * aborted wait, and a SysErr value when the program cannot start. ExecuteProcess starts and waits
 * in one call, while StartProcess and WaitForProcess split these steps and leave a QProcess with
 * the caller between them.
 */
#include "services/processes/ProcessRunner.h"

#include "foundation/ExtSysUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <sys/types.h>
#include <unistd.h>

namespace {

TProcessCall Shell(const QString& script, const QString& workDir = {})
{
  return TProcessCall{QStringLiteral("sh"), {QStringLiteral("-c"), script}, workDir, {}, {}};
}

// Signal 0 sends nothing and just tests whether the process exists. A dead child that was not yet
// waited for still counts, so false also means it was reaped. Text that is no number gives 0,
// which kill would take as the caller's own process group, hence the check for pid > 0.
bool ProcessAlive(const QString& pidFile)
{
  const qint64 pid = ReadWholeFile(pidFile).trimmed().toLongLong();
  return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

}  // namespace

TEST(ProcessRunnerTest, ResultsFollowTheConvention)
{
  // A timeout of 0 waits without limit. An expired wait gives 258 and counts as not run, but with
  // exitCodeOnTimeout set it gives 0x20000103 and counts as run. A child killed by a signal also
  // counts as not run.
  struct Case {
    const char* script;
    int timeoutMs;
    bool exitCodeOnTimeout;
    int expected;
    bool ran;
  } const cases[] = {
      {"exit 0", 10000, false, 0, true},
      {"exit 3", 10000, false, 0x20000003, true},
      {"exit 255", 0, false, 0x200000FF, true},
      {"kill -9 $$", 10000, false, ProcResult::SignalBase + SIGKILL, false},
      {"kill -TERM $$", 0, false, ProcResult::SignalBase + SIGTERM, false},
      {"exec sleep 30", 300, false, 258, false},
      {"exec sleep 30", -300, true, 0x20000103, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    QElapsedTimer timer;
    timer.start();
    const int result = ExecuteProcess(Shell(QString::fromLatin1(c.script)), ExecFlags::Console, c.timeoutMs,
                                      c.exitCodeOnTimeout, nullptr);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(ProcessRan(result), c.ran);
    // Far below the 30 seconds of sleep, so the timed out cases cannot pass by waiting for the
    // child's own end.
    EXPECT_LT(timer.elapsed(), 8000);
  }
  EXPECT_NE(ProcessResultText(ProcResult::SignalBase + SIGKILL).indexOf(QStringLiteral("signal 9")), -1);
}

TEST(ProcessRunnerTest, ATimedOutChildIsEnded)
{
  TTempDir dir;
  const QString pidFile = dir.File(QStringLiteral("pid"));
  // The shell writes its own pid and exec turns it into sleep under that same pid, so the file
  // names the process that has to be ended. Each round overwrites the pid of the one before.
  for (const int flags : {ExecFlags::Console, ExecFlags::Console | ExecFlags::OwnConsole, 0}) {
    const int result =
        ExecuteProcess(Shell(QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pidFile)), flags, 500, false, nullptr);
    EXPECT_EQ(result, ProcResult::TimedOut);
    EXPECT_FALSE(ProcessAlive(pidFile)) << flags;
  }
}

TEST(ProcessRunnerTest, TenMegabytesOfOutputArriveWhole)
{
  // Far more than a pipe holds: the child only ends when it is drained.
  const QString script = QStringLiteral("yes 0123456789abcdefghij | head -c 10485760; exit 3");
  for (const int timeoutMs : {60000, 0}) {
    QStringList output;
    EXPECT_EQ(ExecuteProcess(Shell(script), ExecFlags::Console, timeoutMs, false, &output), 0x20000003);
    // A full line is 20 characters and a line end, 21 bytes. 10485760 / 21 is 499321 with 19 left
    // over, so 499322 pieces arrive, the last one cut to 19 characters.
    ASSERT_EQ(output.size(), 10485760 / 21 + 1);
    qint64 bytes = 0;
    for (const QString& line : output)
      bytes += line.size() + 1;
    EXPECT_EQ(bytes - 1, 10485760);  // the last piece has no line end
    EXPECT_EQ(output.count(QStringLiteral("0123456789abcdefghij")), output.size() - 1);
    EXPECT_EQ(output.last(), QStringLiteral("0123456789abcdefghij").left(10485760 % 21));
  }
}

TEST(ProcessRunnerTest, ErrorsJoinTheCaptureOnlyWhenAskedAndTextKeepsItsCharacters)
{
  const TProcessCall call = Shell(QStringLiteral("echo 'out äöü'; echo err >&2"));
  QStringList output;
  EXPECT_EQ(ExecuteProcess(call, ExecFlags::Console, 10000, false, &output), 0);
  EXPECT_EQ(output, QStringList{QStringLiteral("out äöü")});
  // The same list is passed again without clearing it, so the call must replace the old content,
  // not append to it.
  EXPECT_EQ(ExecuteProcess(call, ExecFlags::Console | ExecFlags::StdErr, 10000, false, &output), 0);
  EXPECT_EQ(output, (QStringList{QStringLiteral("out äöü"), QStringLiteral("err")}));
}

TEST(ProcessRunnerTest, InputAndEnvironmentReachTheChild)
{
  TProcessCall call = Shell(QStringLiteral("read secret; echo \"$secret/$TN_TEST_VALUE\""));
  call.Input = "from stdin\n";
  call.Environment.insert(QStringLiteral("TN_TEST_VALUE"), QStringLiteral("from env"));
  QStringList output;
  EXPECT_EQ(ExecuteProcess(call, ExecFlags::Console, 10000, false, &output), 0);
  EXPECT_EQ(output, QStringList{QStringLiteral("from stdin/from env")});
}

TEST(ProcessRunnerTest, MissingOrUnrunnableProgramsGiveTheirErrors)
{
  TTempDir dir;
  const QString plain = dir.Write(QStringLiteral("plain.txt"), "text");
  EXPECT_EQ(ExecuteProcess({QStringLiteral("tn-no-such-program"), {}, {}, {}, {}}, 1, 1000, false, nullptr),
            SysErr::FileNotFound);
  EXPECT_EQ(ExecuteProcess({plain, {}, {}, {}, {}}, 1, 1000, false, nullptr), SysErr::AccessDenied);
  // A relative program path is looked up from the call's working directory; the file is found
  // there but is not executable.
  EXPECT_EQ(ExecuteProcess({QStringLiteral("./plain.txt"), {}, dir.Path(), {}, {}}, 1, 1000, false, nullptr),
            SysErr::AccessDenied);
  try {
    // Unlike ExecuteProcess, StartProcess reports a failed start by an exception that carries the
    // same code.
    StartProcess({dir.File(QStringLiteral("missing")), {}, {}, {}, {}});
    FAIL() << "no exception";
  } catch (const EProcessError& e) {
    EXPECT_EQ(e.ErrorCode(), SysErr::FileNotFound);
    EXPECT_NE(e.Message().indexOf(SystemErrorText(SysErr::FileNotFound)), -1);
  }
}

TEST(ProcessRunnerTest, ACommandLineIsSplitOnceAndNothingInItIsRun)
{
  TTempDir dir;
  QStringList output;
  // No shell sees this line, so ; and $( ) and backquotes are plain characters in the words given
  // to printf. It repeats its format for each argument, which puts every word on its own line in
  // brackets.
  const QString line = QStringLiteral("printf '[%s]\\n' 'a b' \"$(touch x)\" ; rm -rf x `touch y` c\\ d");
  EXPECT_EQ(ExecuteCommandLine(line, dir.Path(), ExecFlags::Console, 10000, false, &output), 0);
  EXPECT_EQ(output, (QStringList{"[a b]", "[$(touch x)]", "[;]", "[rm]", "[-rf]", "[x]", "[`touch]", "[y`]",
                                 "[c d]"}));
  EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("x"))));
  EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("y"))));
  EXPECT_EQ(ExecuteCommandLine(QStringLiteral("echo 'open"), dir.Path(), 1, 1000, false, nullptr),
            SysErr::InvalidParameter);
  QStringList words;
  // A backslash keeps a quote inside double quotes, '' yields an empty word, and a run of spaces
  // separates once.
  EXPECT_TRUE(SplitCommandLine(QStringLiteral("  \"a \\\"b\\\" c\"  ''  d"), words));
  EXPECT_EQ(words, (QStringList{"a \"b\" c", "", "d"}));
}

TEST(ProcessRunnerTest, AbortEndsAnUntimedWait)
{
  TTempDir dir;
  const QString pidFile = dir.File(QStringLiteral("pid"));
  // The abort comes from another thread once the child runs; the waiting
  // thread handles no events meanwhile.
  std::thread aborter([&] {
    // Waits for the pid to appear, so the abort cannot come before the child runs.
    while (ReadWholeFile(pidFile).trimmed().isEmpty())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    AbortProcessWait();
  });
  bool served = false;
  // Would fire as soon as this thread handled events, so served staying false shows that the wait
  // ran no event loop.
  QTimer::singleShot(0, [&] { served = true; });
  const int result = ExecuteProcess(Shell(QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pidFile)),
                                    ExecFlags::Console, 0, false, nullptr);
  // Joined before the checks, because destroying a thread that is still joinable ends the whole
  // program.
  aborter.join();
  EXPECT_EQ(result, ProcResult::TimedOut);
  EXPECT_FALSE(served);
  EXPECT_FALSE(ProcessAlive(pidFile));
  // The flag is cleared for the next wait.
  EXPECT_EQ(ExecuteProcess(Shell(QStringLiteral("sleep 0.2; exit 1")), 1, 0, false, nullptr), 0x20000001);
}

// With false an expired wait leaves the process running and the pointer set, so the caller can
// wait again. With true the pointer comes back null, as it does when the process ends by itself.
TEST(ProcessRunnerTest, WaitForProcessLeavesATimedOutProcessToTheCaller)
{
  QProcess* process = StartProcess(Shell(QStringLiteral("exec sleep 30")));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForProcess(process, 100, false), ProcResult::TimedOut);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->state(), QProcess::Running);
  EXPECT_EQ(WaitForProcess(process, 100, true), 0x20000103);
  EXPECT_EQ(process, nullptr);

  process = StartProcess(Shell(QStringLiteral("exit 7")));
  EXPECT_EQ(WaitForProcess(process, 0, false), 0x20000007);
  EXPECT_EQ(process, nullptr);
}

TEST(ProcessRunnerTest, OpenRunsProgramsWithTheirArguments)
{
  // After the script, sh takes the next argument as $0, so the second "sh" fills that place and
  // "4" becomes $1.
  EXPECT_EQ(OpenAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit $1"),
                                                       QStringLiteral("sh"), QStringLiteral("4")},
                                {}, false, 10000, false),
            0x20000004);
  EXPECT_EQ(OpenAndWait(QStringLiteral("tn-no-such-program"), {}, {}, false, 1000, false),
            SysErr::FileNotFound);
}

TEST(ProcessRunnerTest, AnotherUsersLogonIsRefused)
{
  try {
    StartProcessAsUser(QStringLiteral("someone"), {}, QStringLiteral("secret"), Shell(QStringLiteral("true")));
    FAIL() << "no exception";
  } catch (const EProcessError& e) {
    EXPECT_NE(e.Message().indexOf(QStringLiteral("not supported on this system")), -1);
    // The password passed in must not show up in the error text.
    EXPECT_EQ(e.Message().indexOf(QStringLiteral("secret")), -1);
    EXPECT_EQ(e.ErrorCode(), SysErr::CallNotImplemented);
  }
}

TEST(ProcessRunnerTest, RunAsAdminDoesNothingWhenElevatedAlready)
{
  // The result checked here holds for an elevated caller, so the test is skipped for other users.
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs an elevated test run";
  EXPECT_FALSE(RunAsAdmin(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("true")}));
}
