// The launcher of parallel backups over fake instances (tests/main/FakeInstance.h):
// real processes, started side by side, whose codes, arguments and ends the
// tests read back.
#include "main/RunTasks.h"
#include "tests/main/FakeInstance.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A test writes shell scripts as task files, builds a launcher that runs them through the fake
// instance, and reads back the exit code, the recorded arguments and the start failures. Launcher
// hands out a launcher whose gate is still closed, so tasks can be added first. Run then adds
// them, opens the gate with SetPaused(false) and waits, while tests that need a step in between
// make these calls themselves and finish with WaitForEnd.
class RunTasks : public ::testing::Test {
protected:
  QString Task(const QString& name, const QByteArray& body) { return FDir.Write("tasks/" + name, body); }
  // A launcher of the fake instance whose start failures land in FFailures.
  std::unique_ptr<TRunTasks> Launcher(const QStringList& options = {"/force", "/hide"})
  {
    return Launcher(WriteFakeInstance(FDir), options);
  }
  std::unique_ptr<TRunTasks> Launcher(const QString& program, const QStringList& options)
  {
    auto launcher = std::make_unique<TRunTasks>(program, options);
    // FReceiver is the context object of the connection, so the lambda runs in the test's thread
    // even when the signal comes from another one; it is then queued until events are served.
    QObject::connect(launcher.get(), &TRunTasks::StartFailed, &FReceiver,
                     [this](const QString& message) { FFailures << message; });
    return launcher;
  }
  int Run(TRunTasks& launcher, const QStringList& tasks)
  {
    // All tasks are added while the gate is closed, so none has ended before the last one is in.
    for (const QString& task : tasks)
      EXPECT_TRUE(launcher.AddTask(task));
    launcher.SetPaused(false);
    return WaitForEnd(launcher);
  }
  // The exit code that WhenTerminated reports, the event loop served meanwhile.
  static int WaitForEnd(TRunTasks& launcher, const std::function<bool()>& cancelRequested = {})
  {
    // The optional tells "not ended yet" from an end with code 0. If the end never comes, the test
    // fails here and gets -1, which no case expects.
    std::optional<int> code;
    launcher.WhenTerminated([&code](int c) { code = c; }, cancelRequested);
    EXPECT_TRUE(ServeEventsUntil([&code] { return code.has_value(); }, 120000)) << "the launcher did not end";
    return code.value_or(-1);
  }

  TTempDir FDir;
  QObject FReceiver;
  QStringList FFailures;
};

struct TCodesCase {
  const char* Name;
  QVector<int> Codes;
  int ExitCode;
};

void PrintTo(const TCodesCase& c, std::ostream* os)
{
  *os << c.Name;
}

class RunTasksCodes : public RunTasks, public ::testing::WithParamInterface<TCodesCase> {};

// Every instance waits for the others, so they pass only when run at once.
TEST_P(RunTasksCodes, InstancesRunSideBySideAndEndWithTheMostSevereCode)
{
  const QVector<int>& codes = GetParam().Codes;
  QStringList tasks;
  // For the codes {0, 4, 0} this writes t0.buj, t1.buj and t2.buj, each told to wait for 3
  // instances; the second then exits with 4, and 4 is what the launcher must report.
  for (int i = 0; i < codes.size(); ++i)
    tasks << Task(QString("t%1.buj").arg(i), TogetherThenExit(int(codes.size()), codes[i]));
  const auto launcher = Launcher();
  EXPECT_EQ(Run(*launcher, tasks), GetParam().ExitCode);
  EXPECT_TRUE(launcher->Terminated());
  EXPECT_TRUE(FFailures.isEmpty());
}

// Severity does not follow the numbers: 3 outweighs 4, 5 outweighs 3, and 6 outweighs both 3 and
// 4, wherever they stand in the list. The unlisted 42 outweighs even 6. No row sets 5 against 6.
INSTANTIATE_TEST_SUITE_P(
    Table, RunTasksCodes,
    ::testing::Values(TCodesCase{"all succeed", {0, 0, 0}, 0}, TCodesCase{"errors in one", {0, 4, 0}, 4},
                      TCodesCase{"a missing source outweighs errors", {4, 3, 0}, 3},
                      TCodesCase{"an invalid task outweighs what follows it", {6, 3, 4}, 6},
                      TCodesCase{"the order of the tasks does not matter", {3, 4, 6}, 6},
                      TCodesCase{"an abort outweighs a missing source", {3, 5, 0}, 5},
                      TCodesCase{"an unknown code is the most severe", {6, 0, 42}, 42}));

TEST_F(RunTasks, EachInstanceGetsTheOptionsItsNumberAndItsTaskOnce)
{
  const QString a = Task("a b.buj", "exit 0\n");
  const QString b = Task("c.buj", "exit 0\n");
  const QString program = WriteFakeInstance(FDir);
  const auto launcher = Launcher(program, {"/force", "/ini:/x y/t.ini"});
  // The second a is a duplicate: AddTask must still return true for it, as Run checks, but it uses
  // up no result of its own. The spaces in the task name and in the /ini option show that each
  // argument arrives whole, and the "--" keeps the task apart from the options.
  EXPECT_EQ(Run(*launcher, {a, b, a}), 0);
  EXPECT_EQ(RecordedArguments(a), (QStringList{program, "/force", "/ini:/x y/t.ini", "/xinst:1", "--", a}));
  EXPECT_EQ(RecordedArguments(b), (QStringList{program, "/force", "/ini:/x y/t.ini", "/xinst:2", "--", b}));
}

TEST_F(RunTasks, AReleasedLauncherWithoutTasksEndsAtOnce)
{
  const auto launcher = Launcher();
  // With no task to add, Run only opens the gate. The launcher then has nothing to wait for and
  // ends with 0, after which AddTask must answer false.
  EXPECT_EQ(Run(*launcher, {}), 0);
  EXPECT_TRUE(launcher->Terminated());
  EXPECT_FALSE(launcher->AddTask(Task("late.buj", "exit 0\n"))) << "an ended launcher takes no more tasks";
}

TEST_F(RunTasks, AnInstanceThatCannotStartIsReportedOnceAndCountsAsAborted)
{
  const QString notAProgram = FDir.Write("plain.txt", "no program\n");
  struct TCase {
    QString Program;
    const char* Reason;
  };
  // Three ways to fail: a path that does not exist, a file that is not executable, and a folder.
  // The system's own reason has to reach the message.
  const TCase cases[] = {{FDir.File("missing/tarnwick"), "No such file"},
                         {notAProgram, "denied"},
                         {FDir.Path(), "denied"}};
  for (const TCase& c : cases) {
    // The list belongs to the fixture, so failures of the case before would be counted again
    // without this.
    FFailures.clear();
    const auto launcher = Launcher(c.Program, {"/force"});
    EXPECT_EQ(Run(*launcher, {Task("a.buj", "exit 0\n"), Task("b.buj", "exit 0\n")}), 5) << c.Program.toStdString();
    // Two tasks make two messages, one for each start that failed. The assertion stops the test
    // before the loop could pass over an empty list.
    ASSERT_EQ(FFailures.size(), 2) << FFailures.join('\n').toStdString();
    for (const QString& message : FFailures) {
      EXPECT_TRUE(message.startsWith("Error on starting Tarnwick: " + c.Program)) << message.toStdString();
      EXPECT_TRUE(message.contains(c.Reason, Qt::CaseInsensitive)) << message.toStdString();
    }
  }
}

TEST_F(RunTasks, ATaskAddedWhileOthersRunIsStartedToo)
{
  // The first instance ends only once the second has run.
  const QString first = Task("first.buj",
                             "touch \"$task.started\"\n"
                             "n=0; while [ ! -e \"${task%/*}/go\" ]; do n=$((n + 1)); [ $n -gt 600 ] && exit 99; "
                             "sleep 0.1; done\n");
  // The first script looks for "go" in the tasks folder up to 600 times, 0.1 seconds apart, and
  // gives up with 99. If the second were not started, that 99 would be the result instead of 3.
  const QString second = Task("second.buj", "touch \"${task%/*}/go\"\nexit 3\n");
  const auto launcher = Launcher();
  launcher->AddTask(first);
  launcher->SetPaused(false);
  QDeadlineTimer deadline(60000);
  // This loop sleeps without serving events, so the first instance has to start without help from
  // this thread's event loop.
  while (!QFile::exists(first + ".started") && !deadline.hasExpired())
    QThread::msleep(20);
  ASSERT_TRUE(launcher->AddTask(second));
  EXPECT_EQ(WaitForEnd(*launcher), 3);
  // Position 0 holds the program, so position 1 is the first option: the late task gets the same
  // options as the others.
  EXPECT_EQ(RecordedArguments(second).mid(1, 1), QStringList{"/force"});
}

struct TCancelCase {
  const char* Name;
  bool IgnoresTerminate;
};

void PrintTo(const TCancelCase& c, std::ostream* os)
{
  *os << c.Name;
}

class RunTasksCancel : public RunTasks, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(RunTasksCancel, EndsTheRunningInstances)
{
  const QStringList tasks{Task("a.buj", SleepUntilEnded(GetParam().IgnoresTerminate)),
                          Task("b.buj", SleepUntilEnded(GetParam().IgnoresTerminate))};
  const auto launcher = Launcher();
  launcher->SetEndGrace(200);
  for (const QString& task : tasks)
    launcher->AddTask(task);
  launcher->SetPaused(false);
  // The cancel may come only once both instances run. Before that, the launcher could end with 5
  // without having had any process to end.
  const QVector<qint64> pids = WaitForPids(tasks);
  ASSERT_EQ(pids.size(), 2) << "the instances did not start";
  // The callback answers true whenever it is asked, so the cancel takes effect during the wait.
  // The short grace set above keeps the case brief in which the scripts ignore the request and
  // must be killed.
  EXPECT_EQ(WaitForEnd(*launcher, [] { return true; }), 5);
  for (qint64 pid : pids)
    EXPECT_TRUE(ProcessGone(pid)) << pid;
}

INSTANTIATE_TEST_SUITE_P(Table, RunTasksCancel,
                         ::testing::Values(TCancelCase{"asked to end", false},
                                           TCancelCase{"killed when it ignores the request", true}));

TEST_F(RunTasks, ACancelledLauncherStartsNothingMore)
{
  const auto launcher = Launcher();
  launcher->AddTask(Task("a.buj", "exit 0\n"));
  // The gate was never opened here. Cancel alone must bring the launcher to its end, with 5 as for
  // an abort, and the missing record shows that the task did not run.
  launcher->Cancel();
  EXPECT_EQ(WaitForEnd(*launcher), 5);
  EXPECT_TRUE(RecordedArguments(FDir.File("tasks/a.buj")).isEmpty());
}

TEST_F(RunTasks, ALauncherDestroyedWhileItsInstancesRunLetsThemFinish)
{
  const QString task = Task("a.buj", "touch \"$task.started\"\nsleep 0.3\ntouch \"$task.done\"\n");
  auto launcher = Launcher();
  launcher->AddTask(task);
  launcher->SetPaused(false);
  QDeadlineTimer deadline(60000);
  while (!QFile::exists(task + ".started") && !deadline.hasExpired())
    QThread::msleep(20);
  // The script still sleeps 0.3 seconds after its first mark. The second mark can be there right
  // after reset() only if the destructor waits for the instance.
  launcher.reset();
  EXPECT_TRUE(QFile::exists(task + ".done"));
}

TEST_F(RunTasks, ALauncherDestroyedAtTheClosedGateEnds)
{
  auto launcher = Launcher();
  launcher->AddTask(Task("a.buj", "exit 0\n"));
  // Nobody opens the gate any more, so the destructor must not wait for that; otherwise the test
  // would hang here.
  launcher.reset();
  EXPECT_TRUE(RecordedArguments(FDir.File("tasks/a.buj")).isEmpty());
}

}  // namespace
