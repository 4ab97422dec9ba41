/*
 * Drives RunStartJob with whole command lines and checks which runs, windows, exit codes and end
 * actions come out. The fixture parses the arguments into a TCmdLineState and passes it on with
 * its settings and a TJobEnvironment, whose hooks record each call and return prepared results.
 * Parallel starts do launch child processes, but of a fake program. Slot tests go through the
 * settings file in the temporary folder, which the job reads and updates. A hook left null stands
 * for something the start does not have, such as a display.
 */
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunOptions.h"
#include "backup/TaskEnums.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "foundation/TaskNames.h"
#include "main/CommandLine.h"
#include "main/CommandLineJobs.h"
#include "main/ProgramSettings.h"
#include "main/SlotWait.h"
#include "platform/InterruptSignals.h"
#include "tests/main/FakeInstance.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The jobs over a fake run, fake instances and fake power actions.
class CommandLineJobs : public ::testing::Test {
protected:
  void SetUp() override
  {
    FSettings.TaskFolder = FDir.Path() + "/tasks/";
    FSettings.DefLogName = FDir.Path() + "/tarnwick.log";
    FSettings.IniName = FDir.Path() + "/tarnwick.ini";
    FSettings.ReadName = FSettings.IniName;
    QDir().mkpath(FSettings.TaskFolder);
    // Each run takes the front of FResults, and once that is empty a run ends with brOK and 0. A
    // test lists its results in the order of the runs; those not used up would go to its next Run.
    FEnv.RunTask = [this](const QString& file, const TBackupRunOptions& o) {
      FRuns.push_back(file);
      FOptions.push_back(o);
      const TJobResult r = FResults.empty() ? TJobResult{TBuResult::brOK, 0} : FResults.front();
      if (!FResults.empty())
        FResults.erase(FResults.begin());
      return r;
    };
    FEnv.PerformEndAction = [this](const TEndAction& a, QString*) {
      FEndActions.push_back(a);
      return true;
    };
    FEnv.LockSession = [this](QString*) {
      ++FLocks;
      return true;
    };
    // Parallel jobs start this program instead of the real one; it acts on the body of the task
    // file it is given.
    FEnv.Program = WriteFakeInstance(FDir);
    // Temporary files take the place of the two streams, so that the tests can read back what the
    // job printed. They vanish when TearDown closes them.
    FEnv.Err = std::tmpfile();
    FEnv.Out = std::tmpfile();
  }
  void TearDown() override
  {
    std::fclose(FEnv.Err);
    std::fclose(FEnv.Out);
  }
  QString Task(const QString& name)
  {
    return FDir.Write("tasks/" + name, "[Global]\r\n");
  }
  // The first slot runs task at logoff.
  void LogoffSlot(const QString& task)
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FSettings.IniName, false);
    ini.WriteInteger("Config", "TaskCount", 16);
    ini.WriteString("AutoTask0", "Name", task);
    ini.WriteInteger("AutoTask0", "Mode", int(TAutoStart::asLogoff));
    ini.Save();
  }
  // A task of the parallel jobs: what its fake instance does.
  QString InstanceTask(const QString& name, const QByteArray& body) { return FDir.Write("tasks/" + name, body); }
  // Reads from the start each time, so it returns all that was printed since SetUp, not only by
  // the last Run. A stream must be flushed or repositioned between writing and reading.
  QString ErrText()
  {
    std::fflush(FEnv.Err);
    std::rewind(FEnv.Err);
    QByteArray text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, FEnv.Err)) > 0;)
      text.append(buffer, qsizetype(n));
    return QString::fromLocal8Bit(text);
  }
  // Goes the way from arguments to exit code. The command line state is new for each call, while
  // FEnv and the records in the fixture stay, so a test with several runs clears those it looks at
  // again.
  int Run(const QStringList& args)
  {
    TCmdLineState cmd;
    ReadCommandLine(cmd, args, QString());
    return RunStartJob(cmd, FSettings, FEnv);
  }

  TTempDir FDir;
  TMainSettings FSettings;
  TJobEnvironment FEnv;
  std::vector<TJobResult> FResults;
  std::vector<QString> FRuns;
  std::vector<TBackupRunOptions> FOptions;
  std::vector<TEndAction> FEndActions;
  int FLocks = 0;
};

TEST_F(CommandLineJobs, TasksRunInSequenceFromTheTaskFolder)
{
  Task("a.buj");
  Task("b.buj");
  // The job goes on after a task that ended with 4, and of 4 and 5 it returns the 5. The name "a"
  // gets the ending .buj.
  FResults = {{TBuResult::brOK, 4}, {TBuResult::brError, 5}};
  EXPECT_EQ(Run({"/force", "a", "b.buj"}), 5);
  EXPECT_EQ(FRuns, (std::vector<QString>{FSettings.TaskFolder + "a.buj", FSettings.TaskFolder + "b.buj"}));
  EXPECT_TRUE(FEndActions.empty());
}

TEST_F(CommandLineJobs, CommandLineValuesReachTheRun)
{
  Task("a.buj");
  EXPECT_EQ(Run({"/force", "/mode:full", "/logmode:2", "/timeslot:D7", "/speed:slow", "/zipname:x.zip",
                 "/backupdir:sub", "/xinst:3", "/sched", "a.buj"}),
            0);
  ASSERT_EQ(FOptions.size(), 1u);
  const TBackupRunOptions& o = FOptions[0];
  EXPECT_EQ(o.SpecMode, TSpecMode::smFull);
  EXPECT_EQ(o.CmdProtMode, 2);
  EXPECT_EQ(o.CmdTmPeriod.Mode, TTimeMode::tmLastDays);
  EXPECT_EQ(o.CmdTmPeriod.Days, 7);
  EXPECT_EQ(o.Priority, TThreadPriority::tpLowest);
  EXPECT_EQ(o.CmdZip, "x.zip");
  EXPECT_EQ(o.BackupSubDir, "sub");
  EXPECT_EQ(o.Instance, 3);
  EXPECT_EQ(o.StartApp, 1);
  // With /force nobody is expected to watch: the run is unattended, and with no /prompt given the
  // interaction is iaDelay.
  EXPECT_TRUE(o.Unattended);
  EXPECT_EQ(o.Interaction, TInteraction::iaDelay);
}

// A start from the main window's list (/showprogress) shows each run in the
// progress window, tiled by its instance number; without a display, or
// without the option, the runs stay headless.
TEST_F(CommandLineJobs, ShowProgressRunsEachTaskInTheProgressWindowWhenThereIsADisplay)
{
  Task("a.buj");
  Task("b.buj");
  struct TCase {
    const char* Name;
    QStringList Args;
    bool Display;
    int Windowed;
    int Headless;
  } const cases[] = {
      {"from the list, in sequence", {"/force", "/showprogress", "/prompt:wait", "a", "b"}, true, 2, 0},
      {"from the list, instance 2", {"/force", "/showprogress", "/xinst:2", "b"}, true, 1, 0},
      {"no display", {"/force", "/showprogress", "a", "b"}, false, 0, 2},
      {"a plain batch", {"/force", "a", "b"}, true, 0, 2},
  };
  for (const TCase& c : cases) {
    std::vector<TBackupRunOptions> windowed;
    FOptions.clear();
    // A null hook means that there is no display; the job chooses between the window and the
    // headless run by it.
    FEnv.RunTaskWithWindow = nullptr;
    if (c.Display)
      FEnv.RunTaskWithWindow = [&windowed](const QString&, const TBackupRunOptions& o) {
        windowed.push_back(o);
        return TJobResult{TBuResult::brOK, 0};
      };
    EXPECT_EQ(Run(c.Args), 0) << c.Name;
    ASSERT_EQ(int(windowed.size()), c.Windowed) << c.Name;
    EXPECT_EQ(int(FOptions.size()), c.Headless) << c.Name;
    for (const TBackupRunOptions& o : windowed) {
      EXPECT_FALSE(o.Unattended) << c.Name << ": the user watches it";
      EXPECT_EQ(o.Instance, c.Args.contains("/xinst:2") ? 2 : 0) << c.Name;
    }
    for (const TBackupRunOptions& o : FOptions)
      EXPECT_TRUE(o.Unattended) << c.Name;
  }
  // The hook refers to the vector of the loop body, which is gone by now.
  FEnv.RunTaskWithWindow = nullptr;
}

TEST_F(CommandLineJobs, ParallelTasksStartOneInstanceEachAndCombineTheirCodes)
{
  const QString a = InstanceTask("a.buj", "exit 4\n");
  const QString b = InstanceTask("b.buj", "exit 0\n");
  // Only two instances start: a.buj is named twice and missing.buj does not exist. They get the
  // numbers 1 and 2 in the order of the command line, and their codes 4 and 0 combine to 4.
  EXPECT_EQ(Run({"/force", "/parallel", "/prompt:quiet", "/speed:fast", "/startapp:brisken", "a.buj", "b.buj",
                 "a.buj", "missing.buj"}),
            4);
  // An instance gets /noaction and no /parallel, so it runs its one task without starting
  // instances itself. The options that concern the run are passed on as given, and "--" ends the
  // options ahead of the task file.
  const QStringList base{FEnv.Program, "/force", "/noaction", "/ini:" + FSettings.IniName, "/hide", "/prompt:quiet",
                         "/speed:fast", "/startapp:brisken"};
  EXPECT_EQ(RecordedArguments(a), (base + QStringList{"/xinst:1", "--", FSettings.TaskFolder + "a.buj"}))
      << "the same task once, missing tasks left out";
  EXPECT_EQ(RecordedArguments(b), (base + QStringList{"/xinst:2", "--", FSettings.TaskFolder + "b.buj"}));
  EXPECT_FALSE(QFile::exists(FSettings.TaskFolder + "missing.buj.args"));
  EXPECT_TRUE(FRuns.empty());

  // Each instance shows its run when the start asked for progress windows.
  EXPECT_EQ(Run({"/force", "/parallel", "/showprogress", "a.buj", "b.buj"}), 4);
  EXPECT_TRUE(RecordedArguments(a).contains("/showprogress")) << RecordedArguments(a).join(' ').toStdString();
}

// Severity does not follow the number: 3 outweighs 4. Both orders are tried, so that neither the
// first nor the last code can win by its place.
TEST_F(CommandLineJobs, AFailedInstanceOutweighsErrorsWhateverItsPlace)
{
  InstanceTask("a.buj", "exit 3\n");
  InstanceTask("b.buj", "exit 4\n");
  EXPECT_EQ(Run(QStringList{"/force", "/parallel", "a.buj", "b.buj"}), 3);
  InstanceTask("a.buj", "exit 4\n");
  InstanceTask("b.buj", "exit 3\n");
  EXPECT_EQ(Run(QStringList{"/force", "/parallel", "a.buj", "b.buj"}), 3);
}

TEST_F(CommandLineJobs, ThreeParallelTasksEndWithTheMostSevereCode)
{
  InstanceTask("a.buj", TogetherThenExit(3, 6));
  InstanceTask("b.buj", TogetherThenExit(3, 3));
  InstanceTask("c.buj", TogetherThenExit(3, 4));
  // 6 outweighs both 3 and 4 although it comes from the first task.
  EXPECT_EQ(Run(QStringList{"/force", "/parallel", "a.buj", "b.buj", "c.buj"}), 6);
  EXPECT_TRUE(ErrText().contains("Invalid task")) << ErrText().toStdString();
}

TEST_F(CommandLineJobs, AnInstanceThatCannotStartIsAnErrorWithItsReason)
{
  FEnv.Program = FDir.File("no-such-program");
  InstanceTask("a.buj", "exit 0\n");
  InstanceTask("b.buj", "exit 0\n");
  EXPECT_EQ(Run(QStringList{"/force", "/parallel", "a.buj", "b.buj"}), 5);
  const QString err = ErrText();
  // One line for each task that could not start; the second is tried although the first failed.
  EXPECT_EQ(err.count("Error on starting Tarnwick: " + FEnv.Program), 2) << err.toStdString();
}

TEST_F(CommandLineJobs, AnInterruptEndsTheParallelInstances)
{
  const QStringList tasks{InstanceTask("a.buj", SleepUntilEnded()), InstanceTask("b.buj", SleepUntilEnded())};
  QVector<qint64> pids;
  // Interrupted once both instances run.
  FEnv.Interrupted = [&] {
    if (pids.isEmpty())
      pids = WaitForPids(tasks);
    return true;
  };
  EXPECT_EQ(Run(QStringList{"/force", "/parallel", "a.buj", "b.buj"}), 5);
  ASSERT_EQ(pids.size(), 2);
  for (qint64 pid : pids)
    EXPECT_TRUE(ProcessGone(pid)) << pid;
}

TEST_F(CommandLineJobs, RestartHappensWhateverTheResult)
{
  Task("a.buj");
  // A restart needs no brShutdown result, unlike the shutdown in the next test, and the exit code
  // still carries the error.
  FResults = {{TBuResult::brError, 4}};
  EXPECT_EQ(Run({"/force", "/end:restart", "a.buj"}), 4);
  ASSERT_EQ(FEndActions.size(), 1u);
  EXPECT_EQ(FEndActions[0].Down, TDownMode::dmRestart);
}

TEST_F(CommandLineJobs, ShutdownFollowsTheResultAndErrActions)
{
  Task("a.buj");
  // A shutdown needs the result brShutdown; with brError nothing follows, as the last step shows.
  // /erractions:16 brings the exit code into the decision: 4 suppresses the action, 5 does not.
  FResults = {{TBuResult::brShutdown, 0}};
  Run({"/force", "/end:shutdown", "a.buj"});
  ASSERT_EQ(FEndActions.size(), 1u);
  EXPECT_EQ(FEndActions[0].Down, TDownMode::dmShutdown);

  FEndActions.clear();
  FResults = {{TBuResult::brShutdown, 4}};
  Run({"/force", "/end:shutdown", "/erractions:16", "a.buj"});
  EXPECT_TRUE(FEndActions.empty()) << "errors suppress the end action";

  FResults = {{TBuResult::brShutdown, 5}};
  Run({"/force", "/end:shutdown", "/erractions:16", "a.buj"});
  ASSERT_EQ(FEndActions.size(), 1u) << "an abort lets the result decide";

  FEndActions.clear();
  FResults = {{TBuResult::brError, 2}};
  Run({"/force", "/end:shutdown", "a.buj"});
  EXPECT_TRUE(FEndActions.empty());
}

TEST_F(CommandLineJobs, LockdownLocksTheSession)
{
  Task("a.buj");
  // The lock has a hook of its own and happens despite /noaction.
  Run({"/force", "/end:lockdown", "/noaction", "a.buj"});
  EXPECT_EQ(FLocks, 1);
}

TEST_F(CommandLineJobs, TheDelayIsATimerThatAnInterruptEnds)
{
  Task("a.buj");
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(Run({"/force", "/delay:1", "a.buj"}), 0);
  // A little under one second is allowed because a timer may fire slightly early.
  EXPECT_GE(t.elapsed(), 900);
  EXPECT_EQ(FRuns.size(), 1u);

  // With the interrupt already set, a delay of 60 seconds must end far sooner, with code 5; FRuns
  // keeps the one entry of the first run.
  FEnv.Interrupted = [] { return true; };
  t.restart();
  EXPECT_EQ(Run({"/force", "/delay:60", "a.buj"}), 5);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(FRuns.size(), 1u) << "no task runs after an interrupt";
}

TEST_F(CommandLineJobs, SlotSelectorsRunTheirSlotsAndStoreEachResult)
{
  const QString a = Task("a.buj"), b = Task("b.buj");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FSettings.IniName, false);
    ini.WriteInteger("Config", "TaskCount", 16);
    // AutoTask1 is slot 2 and AutoTask3 is slot 4: selectors and the hook count from 1, while
    // AutoSlot and the section names count from 0.
    ini.WriteString("AutoTask1", "Name", a);
    ini.WriteInteger("AutoTask1", "Mode", int(TAutoStart::asByRequest));
    ini.WriteString("AutoTask3", "Name", b);
    ini.WriteInteger("AutoTask3", "Mode", int(TAutoStart::asLogon));
    ini.Save();
  }
  std::vector<int> ranSlots;
  FEnv.RunSlotTask = [&](int nr, const QString& file, const TBackupRunOptions& o, const TRunSlot& slot) {
    ranSlots.push_back(nr);
    FRuns.push_back(file);
    EXPECT_TRUE(o.Unattended);
    EXPECT_EQ(o.AutoSlot, nr - 1);
    EXPECT_EQ(slot.TaskName, TaskNameOf(file));
    const TJobResult r = FResults.empty() ? TJobResult{TBuResult::brOK, 0} : FResults.front();
    if (!FResults.empty())
      FResults.erase(FResults.begin());
    return r;
  };
  const auto stored = [this](const char* section, const char* key) {
    return ReadIniString(FSettings.IniName, section, key, "");
  };
  EXPECT_EQ(Run({"/force", "#2"}), 0);
  EXPECT_EQ(ranSlots, (std::vector<int>{2}));
  EXPECT_EQ(FRuns, (std::vector<QString>{a}));
  EXPECT_NE(stored("AutoTask1", "LastDate"), "0") << "the run is recorded at once";

  ranSlots.clear();
  // The results go to the slots in the order of the run, 0 to slot 2 and 4 to slot 4. Each is
  // stored in its own section, and the exit code is the worse one.
  FResults = {{TBuResult::brOK, 0}, {TBuResult::brOK, 4}};
  EXPECT_EQ(Run({"/force"}), 4) << "without tasks every active slot runs";
  EXPECT_EQ(ranSlots, (std::vector<int>{2, 4}));
  EXPECT_EQ(stored("AutoTask3", "ErrorStatus"), "4");
  EXPECT_EQ(stored("AutoTask1", "ErrorStatus"), "0");

  ranSlots.clear();
  EXPECT_EQ(Run({"/auto"}), 0);
  EXPECT_EQ(ranSlots, (std::vector<int>{4})) << "after logon: the logon slot, not the by-request one";
  EXPECT_TRUE(FRuns.size() == 4u);
}

TEST_F(CommandLineJobs, ShowLogWritesTheLog)
{
  FDir.Write("tarnwick.log", "line one\n");
  EXPECT_EQ(Run({"/showlog"}), 0);
  std::rewind(FEnv.Out);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, FEnv.Out), nullptr);
  EXPECT_STREQ(buf, "line one\n");
  EXPECT_EQ(Run({"/showlog", "nolog"}), 1);
}

TEST(ResolveTaskFile, PrefersTheCurrentDirectoryThenTheTaskFolder)
{
  TTempDir dir;
  dir.Write("here.buj", "x");
  // The current directory belongs to the whole process, so it must be set back before the
  // temporary folder goes and other tests run.
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.Path());
  EXPECT_EQ(ResolveTaskFile("here", "/tasks/"), dir.Path() + "/here.buj");
  // Found nowhere, a name is still placed in the task folder with .buj added; the file need not
  // exist. An absolute path stays as it is, with its own ending.
  EXPECT_EQ(ResolveTaskFile("there", "/tasks/"), "/tasks/there.buj");
  EXPECT_EQ(ResolveTaskFile("/abs/x.task", "/tasks/"), "/abs/x.task");
  QDir::setCurrent(old);
}

}  // namespace

TEST_F(CommandLineJobs, TaskFileWithoutBatchOptionRunsWithTheWindowWhenThereIsADisplay)
{
  Task("a.buj");
  // Without a display nobody could watch the window: the task runs as with /force.
  EXPECT_EQ(Run({"a"}), 0);
  ASSERT_EQ(FOptions.size(), 1u);
  EXPECT_TRUE(FOptions[0].Unattended);
  FRuns.clear();
  FOptions.clear();
  // Nor is a restore task taken for a backup task.
  FDir.Write("tasks/r.rsj", "");
  // No hook for restore tasks is set, and the job ends with 5; what counts is that RunTask is not
  // called with the file.
  EXPECT_EQ(Run({FSettings.TaskFolder + "r.rsj"}), 5);
  EXPECT_TRUE(FRuns.empty());

  std::vector<TBackupRunOptions> shown;
  FEnv.RunTaskWithWindow = [&](const QString& file, const TBackupRunOptions& o) {
    FRuns.push_back(file);
    shown.push_back(o);
    // Code 5 differs from the 0 of the headless hook, so the exit code shows which of the two ran.
    return TJobResult{TBuResult::brError, 5};
  };
  EXPECT_EQ(Run({"a"}), 5);
  ASSERT_EQ(FRuns, std::vector<QString>{FSettings.TaskFolder + "a.buj"});
  EXPECT_FALSE(shown[0].Unattended);
  EXPECT_EQ(shown[0].Interaction, TInteraction::iaPrompt) << "the status view waits for the user";
  EXPECT_TRUE(FOptions.empty()) << "not the headless run";

  EXPECT_EQ(Run({"/prompt:delay", "a"}), 5);
  EXPECT_EQ(shown[1].Interaction, TInteraction::iaDelay);
  // A batch option stays headless even with a display.
  EXPECT_EQ(Run({"/force", "a"}), 0);
  EXPECT_EQ(FOptions.size(), 1u);
  EXPECT_TRUE(FOptions[0].Unattended);
}

// "Edit" of the companion programs (task /edit, with or without
// /startapp:): the task editor through the window, never a run; without a
// display nothing runs either.
TEST_F(CommandLineJobs, EditOpensTheEditorAndNeverRunsTheTask)
{
  Task("a.buj");
  const auto noRun = [this](const QString& file, const TBackupRunOptions&) {
    FRuns.push_back(file);
    return TJobResult{TBuResult::brOK, 0};
  };
  // Both ways to run a task would leave a trace, this one in FRuns and the headless one in
  // FOptions, so the checks at the end cover them.
  FEnv.RunTaskWithWindow = noRun;
  for (const QStringList& args : {QStringList{"/startapp:brisken", "a.buj", "/edit"}, QStringList{"a", "/edit"},
                                  QStringList{"a.buj", "/startapp:almanor", "/edit"}}) {
    // Without the window hook the job ends with 5 and a message; it does not fall back to running
    // the task, as a plain start without a display does.
    FEnv.RunMainWindow = nullptr;
    EXPECT_EQ(Run(args), 5) << args.join(' ').toStdString();
    EXPECT_TRUE(ErrText().contains("needs a display; no task was run"));
    QStringList edited;
    FEnv.RunMainWindow = [&edited](TCmdLineState& state) {
      EXPECT_TRUE(state.DoEdit);
      edited << state.CmdTasks;
      return 0;
    };
    EXPECT_EQ(Run(args), 0);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited[0] == "a" || edited[0] == "a.buj") << edited[0].toStdString();
  }
  EXPECT_TRUE(FRuns.empty()) << "a task was run";
  EXPECT_TRUE(FOptions.empty()) << "a task was run headless";
}

// On a desktop a restore task file named alone opens in the restore
// dialog; the main window follows when the dialog gave a task back.
TEST_F(CommandLineJobs, ARestoreTaskFileAloneOpensInTheDialogWhereThereIsOne)
{
  FDir.Write("tasks/r.rsj", "");
  QStringList opened;
  // Returning the file means that the dialog gave the task back; the empty string returned further
  // down means that it was closed without one.
  FEnv.EditRestoreTask = [&](const QString& file) {
    opened << file;
    return file;
  };
  int windows = 0;
  FEnv.RunMainWindow = [&](TCmdLineState& state) {
    ++windows;
    EXPECT_TRUE(state.CmdTasks.isEmpty()) << "the window does not open the task again";
    return 0;
  };
  FEnv.RunRestoreTaskWithWindow = [](const TRestoreJob&) {
    ADD_FAILURE() << "a restore task alone is not run";
    return TJobResult{};
  };
  EXPECT_EQ(Run({FSettings.TaskFolder + "r.rsj"}), 0);
  EXPECT_EQ(opened, QStringList{FSettings.TaskFolder + "r.rsj"});
  EXPECT_EQ(windows, 1);
  FEnv.EditRestoreTask = [](const QString&) { return QString(); };
  EXPECT_EQ(Run({"r.rsj"}), 0);
  EXPECT_EQ(windows, 1) << "closed without a task: the program ends";
  EXPECT_EQ(Run({"none.rsj"}), 1);
}

TEST_F(CommandLineJobs, RestoreTasksRunInTurnWithTheirOptionsAndTheWorstCode)
{
  std::vector<TRestoreJob> jobs;
  FEnv.RunRestoreTask = [&](const TRestoreJob& job) {
    jobs.push_back(job);
    return job.TaskFile.endsWith("b.rsj") ? TJobResult{TBuResult::brError, 4} : TJobResult{TBuResult::brOK, 0};
  };
  // Neither file has been written: with /restore the names are completed with the task folder and
  // .rsj and handed on. Both run, and the worse of 0 and 4 is returned.
  EXPECT_EQ(Run({"/restore", "/prompt:quiet", "/wait:7", "/suspend:standby", "a", "b.rsj"}), 4);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].TaskFile, FSettings.TaskFolder + "a.rsj");
  EXPECT_EQ(jobs[0].Interaction, TInteraction::iaQuiet);
  EXPECT_EQ(jobs[0].WaitTime, 7);
  EXPECT_EQ(jobs[0].SelectedAction, 3);
  // A restore task file alone runs as a restore, with the window when there is one.
  jobs.clear();
  // With no /restore and no EditRestoreTask hook the file goes to the window hook with iaPrompt,
  // and RunRestoreTask is left alone.
  FDir.Write("tasks/r.rsj", "");
  std::vector<TRestoreJob> shown;
  FEnv.RunRestoreTaskWithWindow = [&](const TRestoreJob& job) {
    shown.push_back(job);
    return TJobResult{TBuResult::brOK, 0};
  };
  EXPECT_EQ(Run({FSettings.TaskFolder + "r.rsj"}), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Interaction, TInteraction::iaPrompt);
  EXPECT_TRUE(jobs.empty());
}

TEST_F(CommandLineJobs, CleanupTasksRunInTurnAndAloneWithTheWindowWhenThereIsOne)
{
  std::vector<TRestoreJob> jobs;
  FEnv.RunCleanupTask = [&](const TRestoreJob& job) {
    jobs.push_back(job);
    return job.TaskFile.endsWith("b.cuj") ? TJobResult{TBuResult::brError, 3} : TJobResult{TBuResult::brOK, 0};
  };
  EXPECT_EQ(Run({"/clean", "/prompt:quiet", "/wait:5", "a", "b.cuj"}), 3);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].TaskFile, FSettings.TaskFolder + "a.cuj");
  EXPECT_EQ(jobs[1].TaskFile, FSettings.TaskFolder + "b.cuj");
  EXPECT_EQ(jobs[0].Interaction, TInteraction::iaQuiet);
  EXPECT_EQ(jobs[0].WaitTime, 5);
  jobs.clear();
  FDir.Write("tasks/c.cuj", "");
  // Only the headless hook is set at this point, so the cleanup runs through it; once
  // RunCleanupTaskWithWindow is there, that one is used.
  EXPECT_EQ(Run({FSettings.TaskFolder + "c.cuj"}), 0) << "a cleanup task file alone runs as a cleanup";
  ASSERT_EQ(jobs.size(), 1u);
  std::vector<TRestoreJob> shown;
  FEnv.RunCleanupTaskWithWindow = [&](const TRestoreJob& job) {
    shown.push_back(job);
    return TJobResult{TBuResult::brOK, 0};
  };
  EXPECT_EQ(Run({FSettings.TaskFolder + "c.cuj"}), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Interaction, TInteraction::iaPrompt);
}

// The file manager's "Backup this folder": the default task backs the
// folder up, or the one the user picks, which becomes the default.
TEST_F(CommandLineJobs, AFolderIsBackedUpWithTheDefaultTask)
{
  // TnSettings is shared by the whole program, so the value is saved here and put back at the end
  // for the other tests.
  const QString saved = TnSettings.OtherSettings.DefaultTask;
  const QString folder = FDir.Path() + "/My Photos, 2024";
  QDir().mkpath(folder);
  const QString task = Task("one click.buj");

  // No default task and nobody to ask: nothing runs, and the user learns why.
  TnSettings.OtherSettings.DefaultTask.clear();
  EXPECT_EQ(Run({"/hide", "/dir:" + folder}), 1);
  EXPECT_TRUE(FRuns.empty());
  EXPECT_TRUE(ErrText().contains("no default task for one-click backup")) << ErrText().toStdString();

  // The user declines, then picks one.
  QStringList asked;
  QString pick;
  // The hook is given the present default and returns the chosen task; an empty answer means that
  // the user declined, which ends with 0 and no run.
  FEnv.PickDefaultTask = [&](const QString& current) {
    asked << current;
    return pick;
  };
  EXPECT_EQ(Run({"/hide", "/dir:" + folder}), 0);
  EXPECT_TRUE(FRuns.empty());
  pick = task;
  FResults = {{TBuResult::brOK, 4}};
  // The picked task runs at once with the folder in ReplSourceDir, and is stored under
  // DefaultTask, so the next start needs no question.
  EXPECT_EQ(Run({"/hide", "/dir:" + folder}), 4);
  EXPECT_EQ(asked.size(), 2);
  ASSERT_EQ(FRuns, std::vector<QString>{task});
  EXPECT_EQ(FOptions[0].ReplSourceDir, folder);
  EXPECT_EQ(ReadIniString(FSettings.IniName, "Config", "DefaultTask", ""), task);

  // The default from now on: no question.
  FRuns.clear();
  FOptions.clear();
  EXPECT_EQ(Run({"/hide", "/dir:" + folder}), 0);
  EXPECT_EQ(asked.size(), 2);
  ASSERT_EQ(FRuns, std::vector<QString>{task});

  // A default task that is gone is asked for again.
  QFile::remove(task);
  pick.clear();
  FRuns.clear();
  EXPECT_EQ(Run({"/hide", "/dir:" + folder}), 0);
  EXPECT_EQ(asked.value(2), task);
  EXPECT_TRUE(FRuns.empty());

  // A task file named beside the folder backs it up, a relative folder
  // taken against the current one.
  const QString other = Task("other.buj");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(FDir.Path()));
  EXPECT_EQ(Run({"/dir:My Photos, 2024", "other"}), 0);
  QDir::setCurrent(before);
  ASSERT_EQ(FRuns, std::vector<QString>{other});
  EXPECT_EQ(FOptions[0].ReplSourceDir, folder);
  TnSettings.OtherSettings.DefaultTask = saved;
}

// The wait for later slots is served by the application's event loop: a
// click on the tray icon (the request for the window) ends it, and the
// window then opens with an event loop of its own, none around it; an
// interrupt ends it with the pass at logoff.
TEST_F(CommandLineJobs, TheSlotWaitServesEventsAndEndsOnTheTrayOrAnInterrupt)
{
  const QString a = Task("a.buj");
  LogoffSlot(a);
  const struct {
    const char* Name;
    bool Interrupt;
    int ExitCode;
  } cases[] = {{"a click on the tray icon", false, 3}, {"an interrupt", true, 4}};
  for (const auto& c : cases) {
    bool show = false;
    // -1 means that the window was never opened; 0 is the level with no event loop running around
    // it.
    int windowLoopLevel = -1;
    std::vector<int> slotRuns;
    FEnv.ShowRequested = [&show] { return show; };
    FEnv.RunMainWindow = [&windowLoopLevel](TCmdLineState&) {
      windowLoopLevel = QThread::currentThread()->loopLevel();
      return 3;
    };
    FEnv.RunSlotTask = [&slotRuns](int nr, const QString&, const TBackupRunOptions&, const TRunSlot&) {
      slotRuns.push_back(nr);
      return TJobResult{TBuResult::brOK, 4};
    };
    // This is the program's own wait, so the test covers how it handles events; the window and the
    // slot runs around it are hooks.
    FEnv.WaitForSlots = [this](TAutoTaskList& autoTasks, const TAutoRunHooks& hooks,
                               const std::function<bool()>& stopWaiting, std::function<void(int)> done) {
      WaitForPendingSlots(autoTasks, hooks, FSettings.IniName, {}, stopWaiting, std::move(done));
    };
    // The handler must be in place before SIGTERM is raised, or the signal would end the test
    // program.
    if (c.Interrupt)
      CatchInterrupts();
    // Fires only while the job waits in the event loop.
    QTimer::singleShot(0, [&] {
      if (c.Interrupt)
        std::raise(SIGTERM);
      else
        show = true;
    });
    EXPECT_EQ(Run({"/auto"}), c.ExitCode) << c.Name;
    if (c.Interrupt) {
      EXPECT_EQ(windowLoopLevel, -1) << c.Name << ": no window after an interrupt";
      EXPECT_EQ(slotRuns, std::vector<int>{1}) << c.Name << ": the pass at logoff runs";
      // Clears the noted signal so that later waits in this process do not see it.
      ResetInterruptsForTesting();
    } else {
      EXPECT_EQ(windowLoopLevel, 0) << c.Name;
      EXPECT_TRUE(slotRuns.empty()) << c.Name << ": the window takes the slots over";
    }
  }
}

// A start at logon shows its tray icon while it checks and waits.
TEST_F(CommandLineJobs, TheLogonStartSaysInTheTrayWhetherItStays)
{
  QStringList notices;
  std::vector<int> pauses;
  int removed = 0;
  FEnv.TrayNotice = [&](const QString& text) { notices << text; };
  FEnv.TrayRemove = [&] { ++removed; };
  // Records the seconds and goes on at once, so the test does not spend the time.
  FEnv.Pause = [&](int seconds, std::function<void()> done) {
    pauses.push_back(seconds);
    done();
  };
  FEnv.RunSlotTask = [](int, const QString&, const TBackupRunOptions&, const TRunSlot&) {
    return TJobResult{TBuResult::brOK, 0};
  };
  int waits = 0;
  FEnv.WaitForSlots = [&](TAutoTaskList&, const TAutoRunHooks&, const std::function<bool()>&,
                          std::function<void(int)> done) {
    EXPECT_EQ(notices.size(), 2) << "the notice comes before the wait";
    ++waits;
    done(0);
  };

  EXPECT_EQ(Run({"/auto"}), 0);
  EXPECT_EQ(notices, (QStringList{"is checking for pending backups!",
                                  "is closed because there are no more pending backups this day!"}));
  // Two seconds follow the notice about the check and five the closing one; a start that stays has
  // only the first pause.
  EXPECT_EQ(pauses, (std::vector<int>{2, 5}));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(waits, 0);

  // A slot at logoff keeps the program waiting.
  const QString a = Task("a.buj");
  LogoffSlot(a);
  notices.clear();
  pauses.clear();
  EXPECT_EQ(Run({"/auto"}), 0);
  EXPECT_EQ(notices, (QStringList{"is checking for pending backups!",
                                  "will remain active to perform scheduled backups!"}));
  EXPECT_EQ(pauses, (std::vector<int>{2}));
  EXPECT_EQ(waits, 1);
  // Counted over both starts: the icon is removed once in each.
  EXPECT_EQ(removed, 2);
}
