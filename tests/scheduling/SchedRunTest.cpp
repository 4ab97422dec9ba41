// `tarnwick /schedrun:<task>` carries out stored tasks: the program itself
// in a private home, as the timers, the autostart entry and "run now"
// start it.

#include "foundation/SystemUtils.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskStore.h"
#include "scheduling/TaskScheduler.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/scheduling/SchedSandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A program that writes each argument it gets in brackets, one a line,
// into args.txt of its working folder, and ends with 7.
const QByteArray kArgsScript = "for a; do printf '[%s]\\n' \"$a\"; done > args.txt\nexit 7\n";

// Each of these would change if a shell, a unit file or an option parser touched it on the way:
// quotes, a percent sign, a dollar name, two blanks in a row, and one that looks like an option of
// the program itself.
const QStringList kNastyArgs{QStringLiteral("/tmp/my \"file\" 100%.buj"), QStringLiteral("/end:shutdown"),
                             QStringLiteral("$HOME"), QStringLiteral("a  b"), QStringLiteral("'q'")};

// Joins two processes over one store: the scheduler in the test registers and reads tasks, the
// runner started by FBox.Run() or Run() carries them out. They share nothing but files, so a
// result shows here only after the store is read again.
class SchedRun : public ::testing::Test {
protected:
  SchedRun()
  {
    // The fake has to be in place before the scheduler is connected and tasks are registered, or
    // their reload and restart calls would go to the user's real manager.
    SetUserManagerForTesting(&FManager);
    // The runs get only a task path, so the runner finds the store through its home. This must
    // name that same folder, or it would not find the tasks registered here.
    FPaths.StoreDir = FBox.Home() + QStringLiteral("/.config/Tarnwick/Scheduler/");
    FPaths.UnitDir = FBox.Path("units/");
    FPaths.AutostartDir = FBox.Path("autostart/");
    FPaths.RunnerProgram = QStringLiteral(TN_TARNWICK);
    // "Run now" starts the runner with the test's own home: the settings file leads it here.
    FPaths.RunnerOptions << QStringLiteral("/ini:") + FBox.Home() + QStringLiteral("/.config/Tarnwick/tarnwick.ini");
    ConnectTaskScheduler(FScheduler, FPaths);
  }
  // The body runs before the members are destroyed, so the global pointer is cleared while
  // FManager still exists.
  ~SchedRun() override { SetUserManagerForTesting(nullptr); }

  // Registers a task that starts script with args in the sandbox folder.
  void Register(const QString& name, const QByteArray& script, const QStringList& args,
                const std::function<void(TScheduledTask&)>& configure = {})
  {
    // Each task has its own script, named after it, but they share one working folder and so one
    // args.txt. A test with several runs must remove that file or mind their order.
    const QString program = FBox.Path("bin/" + name + ".sh");
    WriteScript(program, script);
    std::unique_ptr<TScheduledTask> task = NewProgramTask(*FScheduler, program, args);
    task->Actions(0)->SetWorkingDirectory(FBox.Path(""));
    if (configure)
      configure(*task);
    // The result is the task's index in the list, or negative on failure. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_GE(FScheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0)
        << FScheduler->TaskFolder()->ErrorMessage().toStdString();
  }

  static void WriteScript(const QString& path, const QByteArray& body)
  {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    // The script is started directly through its #! line and so needs the execute right. It is
    // closed first, as Linux refuses to execute a file that is still open for writing.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
  }

  // Reads the store again before looking, because the runner changes a task's state from another
  // process. Gives null for a name not in the current folder. Call it again after a run instead of
  // reading the result from a pointer fetched before.
  TRegisteredTask* Task(const QString& name)
  {
    FScheduler->Refresh();
    const int index = FScheduler->TaskFolder()->IndexOfTask(name);
    return index < 0 ? nullptr : FScheduler->TaskFolder()->Tasks(index);
  }

  QString ArgsWritten() const { return QString::fromUtf8(ReadWholeFile(FBox.Path("args.txt"))); }

  // The text kArgsScript writes for these arguments: {"a", "b c"} gives "[a]\n[b c]\n", so an
  // argument split at its blank would show as two lines.
  static QString Bracketed(const QStringList& args)
  {
    QString text;
    for (const QString& a : args)
      text += u'[' + a + QStringLiteral("]\n");
    return text;
  }

  // Waits up to 20 s for what must come.
  static bool WaitFor(const std::function<bool()>& done)
  {
    // The condition is tested before the clock, so one that already holds returns at once, and one
    // that comes true during the last sleep still counts.
    QDeadlineTimer deadline(20000);
    while (!done()) {
      if (deadline.hasExpired())
        return false;
      QThread::msleep(50);
    }
    return true;
  }

  TProgramSandbox FBox;
  TFakeUserManager FManager;
  TSchedulerPaths FPaths;
  // Declared last and so destroyed first, while the paths, the fake manager and the sandbox folder
  // still exist.
  std::unique_ptr<TTaskScheduler> FScheduler;
};

TEST_F(SchedRun, RunsTheProgramWithItsExactArgumentsAndRecordsItsExitCode)
{
  Register(QStringLiteral("Args"), kArgsScript, kNastyArgs);
  const TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\Args")});
  // The runner passes on the program's own exit code. The script ends with 7 because the runner
  // itself ends with 0 or 1 in these tests when it starts nothing or fails.
  EXPECT_EQ(run.ExitCode, 7) << run.Err.toStdString();
  EXPECT_EQ(ArgsWritten(), Bracketed(kNastyArgs));
  TRegisteredTask* task = Task(QStringLiteral("Args"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->LastResult(), 7);
  // A TDateTime counts days, so the difference times 86400 is seconds. The run must have been
  // recorded within two minutes of now.
  EXPECT_LT(std::abs(task->LastRunTime() - NowDateTime()) * 86400, 120);
  EXPECT_EQ(task->Status(), TTaskStatus::tsReady);
}

// The store finds names without regard to case, so /schedrun does too: a
// name typed in other case runs the stored task, in a folder as well, and
// its run is recorded on that task.
TEST_F(SchedRun, ANameInOtherCaseRunsTheStoredTask)
{
  ASSERT_GE(FScheduler->TaskFolder()->CreateFolder(QStringLiteral("Nightly Jobs")), 0);
  Register(QStringLiteral("Args"), kArgsScript, {QStringLiteral("root")});
  // Register() writes to the scheduler's current folder, so this call decides where "Photos" goes.
  // The two tasks differ in their argument, which tells later which one ran.
  FScheduler->SetPath(QStringLiteral("\\Nightly Jobs"));
  Register(QStringLiteral("Photos"), kArgsScript, {QStringLiteral("in folder")});
  // The second case leaves out the leading backslash and must still reach the task in the root
  // folder.
  struct TCase {
    const char* Given;
    const char* Stored;
    const char* Argument;
  } const cases[] = {{"/schedrun:\\ARGS", "\\Args", "root"},
                     {"/schedrun:args", "\\Args", "root"},
                     {"/schedrun:\\nightly jobs\\PHOTOS", "\\Nightly Jobs\\Photos", "in folder"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Given);
    // The first two cases expect the same argument, so a file left by the first would let the
    // second pass without a run.
    QFile::remove(FBox.Path("args.txt"));
    const TProgramRun run = FBox.Run({QString::fromLatin1(c.Given)});
    EXPECT_EQ(run.ExitCode, 7) << run.Err.toStdString();
    EXPECT_EQ(ArgsWritten(), Bracketed({QString::fromLatin1(c.Argument)}));
    // Task() looks only in the current folder, by now \Nightly Jobs, so the state is read by the
    // full stored path instead.
    EXPECT_EQ(FScheduler->Context().Store.ReadState(QString::fromLatin1(c.Stored)).LastResult, 7);
  }
  EXPECT_FALSE(QFileInfo::exists(FPaths.StoreDir + QStringLiteral("ARGS.state"))) << "no second task of that name";
}

TEST_F(SchedRun, RunNowStartsTheRunnerWhichRecordsTheResult)
{
  Register(QStringLiteral("Now"), kArgsScript, {QStringLiteral("one arg")});
  TRegisteredTask* task = Task(QStringLiteral("Now"));
  ASSERT_TRUE(task);
  task->Run();
  // The run goes on in another process, so its result is polled for. By the time 7 is recorded the
  // script has ended and args.txt is complete.
  ASSERT_TRUE(WaitFor([&] { return Task(QStringLiteral("Now"))->LastResult() == 7; }));
  EXPECT_EQ(ArgsWritten(), Bracketed({QStringLiteral("one arg")}));
}

TEST_F(SchedRun, ATimerRunWhenNothingIsDueRunsNothing)
{
  Register(QStringLiteral("Tomorrow"), kArgsScript, {}, [](TScheduledTask& t) {
    // One day ahead, so no start of this trigger has come due yet.
    t.NewTrigger(TTaskTriggerType::ttDaily)->SetStartTime(NowDateTime() + 1);
  });
  // The second option says that a timer brought the start, which makes the runner check whether a
  // start is due. Without it, as in the first test, a task runs even with no trigger at all.
  const TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\Tomorrow"), QStringLiteral("/schedtrigger:timer")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(FBox.Path("args.txt")));
  EXPECT_EQ(Task(QStringLiteral("Tomorrow"))->LastResult(), SchedResult::TaskHasNotRun);
}

// A start half an hour ago that the timer brings late: missed, unless the
// task runs missed starts.
TEST_F(SchedRun, ALateTimerRunIsMissedUnlessMissedStartsRun)
{
  for (const bool runIfMissed : {false, true}) {
    const QString name = runIfMissed ? QStringLiteral("CatchUp") : QStringLiteral("Missed");
    Register(name, kArgsScript, {name}, [runIfMissed](TScheduledTask& t) {
      // 1440 minutes make a day, so this is half an hour ago. The 30.0 matters: 30 / 1440 in whole
      // numbers would be 0.
      t.NewTrigger(TTaskTriggerType::ttDaily)->SetStartTime(NowDateTime() - 30.0 / 1440);
      t.Settings().SetRunIfMissed(runIfMissed);
    });
    const TTaskStore store(FPaths.StoreDir);
    TTaskRunState state = store.ReadState(u'\\' + name);
    // Puts the last handled start a day back, leaving just one start open. At 12:00 the trigger
    // says 11:30 and the last start was yesterday at 12:00, so only today's 11:30 lies between.
    state.LastScheduled = DateTimeToIsoText(NowDateTime() - 1, true);
    store.WriteState(u'\\' + name, state);
    QFile::remove(FBox.Path("args.txt"));
    const TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\") + name, QStringLiteral("/schedtrigger:timer")});
    TRegisteredTask* task = Task(name);
    if (runIfMissed) {
      EXPECT_EQ(run.ExitCode, 7) << run.Err.toStdString();
      EXPECT_EQ(ArgsWritten(), Bracketed({name}));
      EXPECT_EQ(task->NumberOfMissedRuns(), 0);
    } else {
      // A missed start is no failure: the runner ends with 0, starts nothing and counts the start
      // on the task.
      EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
      EXPECT_FALSE(QFileInfo::exists(FBox.Path("args.txt")));
      EXPECT_EQ(task->NumberOfMissedRuns(), 1);
      // The same moment is not counted twice.
      FBox.Run({QStringLiteral("/schedrun:\\") + name, QStringLiteral("/schedtrigger:timer")});
      EXPECT_EQ(Task(name)->NumberOfMissedRuns(), 1);
    }
  }
}

TEST_F(SchedRun, ALogonStartRunsOnlyTasksWithALogonTriggerOfThisUser)
{
  Register(QStringLiteral("Logon"), kArgsScript, {QStringLiteral("logon")}, [](TScheduledTask& t) {
    t.NewTrigger(TTaskTriggerType::ttLogon)->SetLogonUserId(GetCurrentUserName());
  });
  Register(QStringLiteral("NoLogon"), kArgsScript, {QStringLiteral("other")});
  // This run comes first because it must leave no args.txt, and the Logon run below writes one. A
  // task without a logon trigger ends with 0, not with an error.
  EXPECT_EQ(FBox.Run({QStringLiteral("/schedrun:\\NoLogon"), QStringLiteral("/schedtrigger:logon")}).ExitCode, 0);
  EXPECT_FALSE(QFileInfo::exists(FBox.Path("args.txt")));
  EXPECT_EQ(FBox.Run({QStringLiteral("/schedrun:\\Logon"), QStringLiteral("/schedtrigger:logon")}).ExitCode, 7);
  EXPECT_EQ(ArgsWritten(), Bracketed({QStringLiteral("logon")}));
}

TEST_F(SchedRun, DisabledAndMissingTasksDoNotRunAndSaySo)
{
  Register(QStringLiteral("Off"), kArgsScript, {});
  Task(QStringLiteral("Off"))->SetEnabled(false);
  TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\Off")});
  // A disabled or unknown task gives 1 and a reason on stderr, unlike a start that is not due or
  // is left out, which gives 0.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains("disabled")) << run.Err.toStdString();
  run = FBox.Run({QStringLiteral("/schedrun:\\Nowhere")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains("Nowhere")) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(FBox.Path("args.txt")));
}

TEST_F(SchedRun, ASecondStartWhileOneRunsIsLeftOut)
{
  Register(QStringLiteral("Busy"), kArgsScript, {});
  int error = 0;
  // The test takes the lock file of the task itself and so poses as a run in progress. The handle
  // has to stay open until the runner below has ended.
  TFileHandle held(OpenPath(TTaskStore(FPaths.StoreDir).LockFileName(QStringLiteral("\\Busy")),
                            TOpenMode::CreateTruncate, 0600, &error));
  ASSERT_EQ(TryLockHandle(held.Get(), true, 0, 0), 0);
  // Nothing has run and no state was written, so "running" is read from the held lock alone.
  EXPECT_EQ(Task(QStringLiteral("Busy"))->Status(), TTaskStatus::tsRunning);
  const TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\Busy")});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Err.contains("running already")) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(FBox.Path("args.txt")));
}

TEST_F(SchedRun, StopEndsTheRunAndTheTimeLimitEndsAProgramThatRunsTooLong)
{
  // With exec the shell becomes the sleep process, so ending the started process leaves no child
  // behind.
  Register(QStringLiteral("Long"), "exec sleep 60\n", {});
  TRegisteredTask* task = Task(QStringLiteral("Long"));
  task->Run();
  // Stop() has to meet a run that has begun, so the test first waits until the runner has recorded
  // itself as running.
  ASSERT_TRUE(WaitFor([&] { return Task(QStringLiteral("Long"))->LastResult() == SchedResult::TaskRunning; }));
  EXPECT_EQ(Task(QStringLiteral("Long"))->Status(), TTaskStatus::tsRunning);
  Task(QStringLiteral("Long"))->Stop();
  ASSERT_TRUE(WaitFor([&] { return Task(QStringLiteral("Long"))->Status() == TTaskStatus::tsReady; }));
  EXPECT_EQ(Task(QStringLiteral("Long"))->LastResult(), SchedResult::TaskTerminated);

  Register(QStringLiteral("Limited"), "exec sleep 60\n", {},
           [](TScheduledTask& t) { t.Definition()->Settings.ExecutionTimeLimit = QStringLiteral("PT1S"); });
  // The limit PT1S is one second against a sleep of 60. This run is in the foreground, and its
  // recorded timeout differs from the TaskTerminated that Stop() leaves.
  const TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\Limited")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(Task(QStringLiteral("Limited"))->LastResult(), SchedResult::FromSysError(SysErr::Timeout));
}

TEST_F(SchedRun, AProgramThatCannotStartIsRecordedAsAFailure)
{
  // Built without Register(), which would create the script. Registering succeeds although the
  // program does not exist, so the failure shows only when the task runs.
  std::unique_ptr<TScheduledTask> task = NewProgramTask(*FScheduler, FBox.Path("missing/program"), {});
  ASSERT_GE(FScheduler->TaskFolder()->RegisterTask(QStringLiteral("Missing"), *task, QString(), QString()), 0);
  const TProgramRun run = FBox.Run({QStringLiteral("/schedrun:\\Missing")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains("missing/program")) << run.Err.toStdString();
  EXPECT_EQ(Task(QStringLiteral("Missing"))->LastResult(), SchedResult::FromSysError(SysErr::FileNotFound));
  // System errors are stored in the 0x8007.... form, which is negative as a signed number and so
  // cannot be mistaken for an exit code such as 7.
  EXPECT_LT(Task(QStringLiteral("Missing"))->LastResult(), 0);
}

}  // namespace
