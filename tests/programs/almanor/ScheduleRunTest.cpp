// The schedule run with a stand-in for the main program: which step each
// day gets, the folders and arguments, the catch-up full backup, repeats on
// one day, failures that leave the rotation where it was, what the system
// log and the windows are told, and the command-line check.
#include "foundation/MsgTypes.h"
#include "programs/almanor/ScheduleRun.h"

#include "foundation/IniFileUtils.h"
#include "services/processes/ProcessRunner.h"
#include "platform/SysLog.h"
#include "tests/support/SysLogListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>

namespace almanor {
namespace {

// One call of Env.WriteEvent as the planner made it, with its parameters in their order.
struct TEvent {
  int Type;
  quint32 Id;
  QStringList Strings;
};

// Takes the place of the window. Messages are sorted by type so a test can tell what was shown
// from what was merely logged, and each question gets the answer set beforehand.
class TRecordingObserver : public TScheduleObserver {
public:
  TJobAnswer Ask(const TJobQuestion& q, TModalResult& button) override
  {
    // The delay is added in brackets, so a test can check it together with the text: a message
    // with a delay of 5 ends in " [5]".
    if (q.Type == TMsgDialogType::mdtInformation)
      Infos << q.Text + QString(" [%1]").arg(q.Delay);
    else if (q.Type == TMsgDialogType::mdtError)
      Errors << q.Text;
    else
      Questions << q.Text;
    button = Answer ? TModalResult::mrYes : TModalResult::mrNo;
    return TJobAnswer::Ok;
  }
  void LogLine(const QString& line, int level) override
  {
    // The level is a set of bits, so the error bit is tested and not the whole value. A quiet run
    // sends its errors here instead of to Ask.
    if (level & TJobLevel::Error)
      Quiet << line;
  }
  QStringList Infos, Errors, Questions, Quiet;
  bool Answer = false;
};

// Keeps the schedules twice, in Settings and in the file, as the program does, and replaces the
// clock, the main program and the system log by callbacks. A test adds a schedule, sets Day and
// Results, runs, and compares the calls, events, messages and stored position.
class ScheduleRunTest : public ::testing::Test {
protected:
  ScheduleRunTest()
  {
    Env.TnPath = "/opt/tarnwick/tarnwick";
    Env.IniName = Dir.File("Almanor.ini");
    Env.Today = [this] { return Day; };
    // Each start takes the next prepared result, and with none left it succeeds with 0. A test
    // therefore lists results just up to its last failure.
    Env.RunProgram = [this](const QString& exe, const QStringList& args) {
      EXPECT_EQ(exe, Env.TnPath);
      Calls << args;
      if (Results.empty())
        return 0;
      const int r = Results.front();
      Results.pop_front();
      return r;
    };
    Env.WriteEvent = [this](int type, quint32 id, const QStringList& strings) { Events.push_back({type, id, strings}); };
  }

  // Saves at once, so file and memory agree before the run and a later difference is the run's
  // doing.
  int Add(TSchedTask s)
  {
    Settings.Schedules.push_back(s);
    SaveAlmanorSettings(Env.IniName, Settings);
    return int(Settings.Schedules.size()) - 1;
  }
  // Calls and Events cover the last run alone, while the observer's messages and unused Results
  // carry over to the next. Each run builds a new planner from the present Env.
  TRunOutcome Run(int index = 0)
  {
    Calls.clear();
    Events.clear();
    TSchedulePlanner planner(Settings, Env, Obs);
    return planner.RunSchedule(index, {"/hide", "/logmode:1"});
  }
  // The backup folders of the last run's starts.
  QStringList Folders() const
  {
    // The prefix "/backupdir:" has 11 characters, so "/backupdir:Bu01F" gives "Bu01F".
    QStringList dirs;
    for (const QStringList& c : Calls)
      for (const QString& a : c)
        if (a.startsWith("/backupdir:"))
          dirs << a.mid(11);
    return dirs;
  }
  // Reads the file anew, so it shows what a later start of the program would find, whatever
  // Settings holds in memory.
  TSchedTask Stored(int index = 0) const
  {
    return LoadAlmanorSettings(Env.IniName, {}, {}).Schedules.at(size_t(index));
  }

  TTempDir Dir;
  TAlmanorSettings Settings;
  TRunEnvironment Env;
  TRecordingObserver Obs;
  QDate Day{2026, 12, 14};  // a Monday
  QList<QStringList> Calls;
  std::deque<int> Results;
  std::vector<TEvent> Events;
};

// FirstDay 0 makes the folders carry step numbers. The rotation has cycles times steps positions,
// and the first step of each cycle is a full backup.
TSchedTask Numbered(int cycles, int steps, bool diff)
{
  TSchedTask s;
  s.SName = "Rota";
  s.Task = "/tasks/rota.buj";
  s.Cycles = cycles;
  s.Steps = steps;
  s.FirstDay = 0;
  s.Diff = diff;
  return s;
}

// Seven steps and a FirstDay make the folders carry weekdays: day and cycle, as in BuMo1F. With
// two cycles the rotation has 14 steps, and steps 1 and 8 are the full backups. The task path
// holds a blank on purpose.
TSchedTask Weekly(bool diff)
{
  TSchedTask s;
  s.SName = "Weekly";
  s.Task = "/tasks/my docs.buj";
  s.Cycles = 2;
  s.Steps = 7;
  s.FirstDay = 1;
  s.Diff = diff;
  return s;
}

TEST_F(ScheduleRunTest, ANumberedRotationWalksItsFoldersAndStartsAgain)
{
  // Three cycles of four steps give 12 folders, with full backups at 1, 5 and 9. The thirteenth
  // run is back at step 1.
  Add(Numbered(3, 4, true));
  QStringList folders;
  for (int i = 0; i < 13; ++i) {
    ASSERT_EQ(Run(), TRunOutcome::Done);
    ASSERT_EQ(Calls.size(), 1);
    folders << Folders();
    // Without a new day the next run would end as AlreadyDone.
    Day = Day.addDays(1);
  }
  EXPECT_EQ(folders, QStringList({"Bu01F", "Bu02D", "Bu03D", "Bu04D", "Bu05F", "Bu06D", "Bu07D", "Bu08D", "Bu09F",
                                  "Bu10D", "Bu11D", "Bu12D", "Bu01F"}));
  // The whole argument list of the last start; the task path is one argument.
  EXPECT_EQ(Calls[0], QStringList({"/tasks/rota.buj", "/startapp:almanor", "/mode:full", "/backupdir:Bu01F", "/force",
                                   "/hide", "/logmode:1"}));
  EXPECT_EQ(Stored().NextCyc, 2);
  // The loop has already moved Day past the last run, so the stored day is the one before it.
  EXPECT_EQ(Stored().LastDay, DayNumber(Day.addDays(-1)));
}

TEST_F(ScheduleRunTest, AHundredStepsGetThreeDigitsAndIncrementalSteps)
{
  // 20 cycles of 5 steps make 100, and the width of the number follows the whole rotation, not the
  // step: step 99 becomes Bu099I. The runs here do steps 99, 100 and then 1.
  TSchedTask s = Numbered(20, 5, false);
  s.NextCyc = 99;
  Add(s);
  Run();
  Day = Day.addDays(1);
  Run();
  EXPECT_EQ(Folders(), QStringList({"Bu100I"}));
  EXPECT_EQ(Calls[0][2], "/mode:incremental");
  Day = Day.addDays(1);
  Run();
  EXPECT_EQ(Folders(), QStringList({"Bu001F"}));
  EXPECT_EQ(NumberedDirName(s, 99, TStepMode::Incremental), "Bu099I");
}

TEST_F(ScheduleRunTest, AWeeklyScheduleWaitsForItsFirstDayAndStoresNothing)
{
  Add(Weekly(true));
  Day = QDate(2026, 12, 16);  // a Wednesday
  EXPECT_EQ(Run(), TRunOutcome::Waiting);
  EXPECT_TRUE(Calls.isEmpty());
  ASSERT_EQ(Obs.Infos.size(), 1);
  EXPECT_TRUE(Obs.Infos[0].startsWith("First full backup on next \"Monday\"!\nSchedule: Weekly\n")) << Obs.Infos[0].toStdString();
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Id, PlanEvent::WaitingForFirstDay);
  EXPECT_EQ(Events[0].Strings, QStringList({"Monday", "Weekly", "/tasks/my docs.buj"}));
  // Waiting is no step: the position stays 0, so the schedule keeps waiting until a Monday comes.
  EXPECT_EQ(Stored(), Settings.Schedules[0]);
  EXPECT_EQ(Stored().NextCyc, 0);

  Day = QDate(2026, 12, 21);  // the next Monday
  EXPECT_EQ(Run(), TRunOutcome::Done);
  EXPECT_EQ(Folders(), QStringList({"BuMo1F"}));
  // LastFull holds the step of the last full backup; the next run compares it with the cycle it is
  // in to see whether a catch-up is due.
  EXPECT_EQ(Stored().LastFull, 1);
  EXPECT_EQ(Stored().NextCyc, 2);
}

struct TMissedMondayCase {
  const char* Name;
  bool Diff;
  const char* DayFolder;
};

class MissedMondayTest : public ScheduleRunTest, public ::testing::WithParamInterface<TMissedMondayCase> {};

TEST_P(MissedMondayTest, TheNextDayMakesTheCatchUpFullBackupFirst)
{
  TSchedTask s = Weekly(GetParam().Diff);
  // Step 8 opens the second cycle, but the last full backup is still step 1, so Monday's backup is
  // missing when Tuesday's run begins.
  s.NextCyc = 8;
  s.LastFull = 1;
  Add(s);
  Day = QDate(2026, 12, 22);  // a Tuesday
  EXPECT_EQ(Run(), TRunOutcome::Done);
  // The catch-up goes into Monday's folder, not Tuesday's, and comes first, because the day's step
  // needs it as its base.
  EXPECT_EQ(Folders(), QStringList({"BuMo2F", GetParam().DayFolder}));
  EXPECT_EQ(Calls[0][2], "/mode:full");
  EXPECT_EQ(Stored().LastFull, 8);
  // Two backups move the position by one: the catch-up leaves it at 8, and the day's own step
  // takes it to 9.
  EXPECT_EQ(Stored().NextCyc, 9);
  // The catch-up reports its own step, the day's step the next one.
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_EQ(Events[0].Strings, QStringList({"Weekly", "/tasks/my docs.buj", "Full", "8"}));
  EXPECT_EQ(Events[1].Strings.at(3), "9");
}

INSTANTIATE_TEST_SUITE_P(Modes, MissedMondayTest,
                         ::testing::Values(TMissedMondayCase{"Differential", true, "BuTu2D"},
                                           TMissedMondayCase{"Incremental", false, "BuTu2I"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The day's own full backup goes to the folder the catch-up would use.
TEST_F(ScheduleRunTest, OnItsFullBackupDayANewCycleMakesOneFullBackupOnly)
{
  TSchedTask s = Weekly(true);
  // The same position as in the missed Monday test; only the weekday differs, and here step 8 is
  // itself the full backup that is due.
  s.NextCyc = 8;
  s.LastFull = 1;
  Add(s);
  Day = QDate(2026, 12, 21);  // a Monday
  Run();
  EXPECT_EQ(Folders(), QStringList({"BuMo2F"}));
  EXPECT_EQ(Stored().LastFull, 8);
}

// A start day whose step is not the first of its cycle (a day was missed
// in the cycle, or its start day, which a catch-up made up for) begins the
// next cycle, so its full backup never goes into a folder of the cycle.
struct TStartDayCase {
  const char* Name;
  int Cycles;
  int NextCyc;
  int LastFull;
  const char* Folder;
  // The position after the run, which is one past the full backup just made.
  int NextAfter;
};

class StartDayTest : public ScheduleRunTest, public ::testing::WithParamInterface<TStartDayCase> {};

TEST_P(StartDayTest, BeginsTheNextCycle)
{
  const TStartDayCase& c = GetParam();
  TSchedTask s = Weekly(true);
  s.Cycles = c.Cycles;
  s.NextCyc = c.NextCyc;
  s.LastFull = c.LastFull;
  Add(s);
  Day = QDate(2026, 12, 21);  // a Monday
  EXPECT_EQ(Run(), TRunOutcome::Done);
  EXPECT_EQ(Folders(), QStringList({c.Folder}));
  EXPECT_EQ(Calls.at(0).at(2), "/mode:full");
  EXPECT_EQ(Stored().NextCyc, c.NextAfter);
  EXPECT_EQ(Stored().LastFull, c.NextAfter - 1);
  // The full backup is reported as the step it was.
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Strings.at(3), QString::number(c.NextAfter));
}

// The position moves on to the next step that opens a cycle: with three cycles 14 becomes 15, the
// first of cycle 3, and 7 becomes 8. With two cycles nothing follows 14, so it wraps to step 1.
// Position 15 is such a step already and must not skip a cycle.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartDayTest,
    ::testing::Values(TStartDayCase{"AfterACatchUp", 3, 14, 8, "BuMo3F", 16},
                      TStartDayCase{"AfterAMissedWeekDay", 3, 7, 1, "BuMo2F", 9},
                      TStartDayCase{"AfterTheLastCycleTheFirst", 2, 14, 8, "BuMo1F", 2},
                      TStartDayCase{"OnItsOwnStep", 3, 15, 8, "BuMo3F", 16}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScheduleRunTest, AFailedCatchUpStopsTheRunAndStoresNothing)
{
  TSchedTask s = Weekly(true);
  s.NextCyc = 8;
  s.LastFull = 1;
  Add(s);
  Day = QDate(2026, 12, 22);
  // A single failure is prepared; the day's step would succeed if it were tried, so the one folder
  // below proves that the run stopped.
  Results = {ProcResult::Ran | 2};
  EXPECT_EQ(Run(), TRunOutcome::Failed);
  EXPECT_EQ(Folders(), QStringList({"BuMo2F"}));
  EXPECT_EQ(Stored(), s);
  EXPECT_EQ(Settings.Schedules[0], s);
  ASSERT_EQ(Obs.Errors.size(), 1);
  EXPECT_TRUE(Obs.Errors[0].startsWith("\"tarnwick\" returned exit code: 2\nSchedule: Weekly\n")) << Obs.Errors[0].toStdString();
}

// A result of the main program and how the event reports it: EventType is the entry's type,
// FirstString the reason placed before the other strings.
struct TFailureCase {
  const char* Name;
  int Result;
  int EventType;
  const char* FirstString;
};

class FailedStepTest : public ScheduleRunTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(FailedStepTest, LeavesTheRotationWhereItWasAndTheNextDayRepeatsTheStep)
{
  TSchedTask s = Numbered(3, 4, true);
  s.NextCyc = 2;
  // The last run was yesterday, so the step is due and does not end as already done.
  s.LastDay = DayNumber(Day.addDays(-1));
  Add(s);
  Results = {GetParam().Result};
  EXPECT_EQ(Run(), TRunOutcome::Failed);
  EXPECT_EQ(Folders(), QStringList({"Bu02D"}));
  EXPECT_EQ(Stored(), s);
  EXPECT_EQ(Settings.Schedules[0], s);  // memory too: a later save keeps the step
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Id, PlanEvent::StepFailed);
  EXPECT_EQ(Events[0].Type, GetParam().EventType);
  EXPECT_EQ(Events[0].Strings.at(0), GetParam().FirstString);
  EXPECT_EQ(Obs.Errors.size(), 1);

  // The same day again is no "already done": the step had failed.
  EXPECT_EQ(Run(), TRunOutcome::Done);
  // The prepared failure is used up, so this start succeeds, with the same folder as before, and
  // only now does the position move to 3.
  EXPECT_EQ(Folders(), QStringList({"Bu02D"}));
  EXPECT_EQ(Stored().NextCyc, 3);
}

// With the Ran flag the number is the exit code, of which the low byte counts: 0x102 is reported
// as 2. Without the flag the program never started, and the number is a system error that is
// turned into its text.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedStepTest,
    ::testing::Values(TFailureCase{"NonZeroExitCode", ProcResult::Ran | 0x102, 4, "ExitCode = 2"},
                      TFailureCase{"StartFailed", 2, 1, "No such file or directory (0x00000002)"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScheduleRunTest, ASecondRunOnOneDayIsDoneUnlessTheUserAsksForItAgain)
{
  TSchedTask s = Numbered(3, 4, true);
  Add(s);
  Run();
  const TSchedTask afterFirst = Stored();
  EXPECT_EQ(Run(), TRunOutcome::AlreadyDone);
  EXPECT_TRUE(Calls.isEmpty());
  // Messages are kept across runs, so the first entry is from the run that did the backup and the
  // second from this one.
  ASSERT_EQ(Obs.Infos.size(), 2);
  EXPECT_EQ(Obs.Infos[1], "Backup already done for this day!\nSchedule: Rota\nBackup task: /tasks/rota.buj [5]");
  EXPECT_EQ(Events.at(0).Id, PlanEvent::AlreadyDone);
  EXPECT_EQ(Stored(), afterFirst);

  // In an interactive run the notice becomes a question; answering no gives the same outcome as a
  // run without a user.
  Env.IntAct = true;
  Obs.Answer = false;
  EXPECT_EQ(Run(), TRunOutcome::AlreadyDone);
  ASSERT_EQ(Obs.Questions.size(), 1);
  EXPECT_TRUE(Obs.Questions[0].endsWith("\nRun again?"));
  Obs.Answer = true;
  EXPECT_EQ(Run(), TRunOutcome::Done);
  EXPECT_EQ(Folders(), QStringList({"Bu01F"}));  // the same step again
  // The repeat goes from 2 back to step 1 and then forward again, so doing a day twice does not
  // shift the rotation.
  EXPECT_EQ(Stored().NextCyc, 2);
}

TEST_F(ScheduleRunTest, ARepeatOfTheFirstStepGoesBackToTheLastOne)
{
  TSchedTask s = Numbered(3, 4, true);
  // Position 1 with today's date means that the last of the 12 steps was done today. One step back
  // from 1 must wrap to 12, not reach 0, which stands for a schedule that never ran.
  s.NextCyc = 1;
  s.LastDay = DayNumber(Day);
  Add(s);
  Env.IntAct = true;
  Obs.Answer = true;
  Run();
  EXPECT_EQ(Folders(), QStringList({"Bu12D"}));
  EXPECT_EQ(Stored().NextCyc, 1);
}

TEST_F(ScheduleRunTest, AQuietRunShowsNothingAndTheSystemLogHasEverything)
{
  TSchedTask s = Numbered(3, 4, true);
  s.Silent = true;
  Add(s);
  // Set to show that Silent outweighs it: not even the second run of the day asks.
  Env.IntAct = true;
  Run();
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Type, 4);
  EXPECT_EQ(Events[0].Id, PlanEvent::StepStarted);
  // The number is the position after the step, so the first full backup is reported with 2.
  EXPECT_EQ(Events[0].Strings, QStringList({"Rota", "/tasks/rota.buj", "Full", "2"}));
  Run();  // already done: no question in a quiet run
  Day = Day.addDays(1);
  Results = {ProcResult::Ran | 4};
  Run();
  EXPECT_TRUE(Obs.Infos.isEmpty());
  EXPECT_TRUE(Obs.Errors.isEmpty());
  EXPECT_TRUE(Obs.Questions.isEmpty());
  // Of the three runs just the failed one leaves an error line; the notice of the second is
  // dropped without a trace here.
  ASSERT_EQ(Obs.Quiet.size(), 1);
  EXPECT_TRUE(Obs.Quiet[0].contains("returned exit code: 4"));
}

TEST_F(ScheduleRunTest, APositionThatCannotBeStoredIsReported)
{
  Add(Numbered(3, 4, true));
  Dir.Write("blocker", "x");
  // Changed after Add has saved, so the schedule itself is sound and the failure comes when the
  // run wants to store its position.
  Env.IniName = Dir.File("blocker/Almanor.ini");
  // The backup was made, yet the outcome must not be Done: the file still has the old position,
  // and the next start would do the same step again.
  EXPECT_EQ(Run(), TRunOutcome::NotStored);
  EXPECT_EQ(OutcomeExitCode(TRunOutcome::NotStored), 1);
  EXPECT_EQ(Obs.Errors.size(), 1);
  EXPECT_EQ(Events.back().Id, PlanEvent::PositionNotStored);
}

// Quiet or not, the entry reaches the system log, in the planner's category.
TEST_F(ScheduleRunTest, TheSystemLogGetsTheEntryOfEveryRun)
{
  TLogListener listener(Dir.File("log"));
  // The listener has to be there before the run, as the entries are sent while the planner works.
  ASSERT_TRUE(listener.Ok());
  SetSysLogSocketPathForTesting(Dir.File("log"));
  // With no callback set the planner writes to the real system log function, which now ends at the
  // listener's socket.
  Env.WriteEvent = {};
  Add(Numbered(3, 4, true));
  Run();
  Results = {ProcResult::Ran | 4};
  Day = Day.addDays(1);
  Run();
  SetSysLogSocketPathForTesting({});
  const QString started = listener.Next();
  // In syslog's numbering 14 is facility 1 (user) times 8 plus severity 6 (informational).
  EXPECT_TRUE(started.startsWith("<14>")) << started.toStdString();
  EXPECT_TRUE(started.endsWith("Tarnwick[" + QString::number(::getpid()) +
                               "]: Schedule Rota: Full backup of task /tasks/rota.buj done (step 2) "
                               "(event 0x40000017, category 2)"))
      << started.toStdString();
  const QString failed = listener.Next();
  EXPECT_TRUE(failed.endsWith(": Schedule Rota: backup task /tasks/rota.buj failed: ExitCode = 4 "
                              "(event 0xC0000015, category 2)"))
      << failed.toStdString();
}

// The command-line check: which start shows the window and which runs alone.
TEST_F(ScheduleRunTest, CheckScheduleRunsAKnownScheduleWithTheDefaultOptions)
{
  Add(Numbered(3, 4, true));
  TSchedulePlanner planner(Settings, Env, Obs);
  int code = -1;
  // True means the start is settled and the program can end with the given code; no window is
  // needed. The name is matched without regard to case.
  EXPECT_TRUE(planner.CheckSchedule("ROTA", {}, {"/hide"}, code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(Calls.size(), 1);
  EXPECT_EQ(Calls[0].last(), "/hide");
  Day = Day.addDays(1);
  EXPECT_TRUE(planner.CheckSchedule("rota", {"-force", "/prompt:wait"}, {"/hide"}, code));
  // The first five arguments are the task and the planner's own options. What follows are the
  // caller's options alone: they replace the defaults, so "/hide" is not there.
  EXPECT_EQ(Calls[1].mid(5), QStringList({"-force", "/prompt:wait"}));
}

TEST_F(ScheduleRunTest, CheckScheduleWithoutWorkShowsTheWindowOrEndsABatchRun)
{
  Add(Numbered(3, 4, true));
  int code = 0;
  {
    TSchedulePlanner planner(Settings, Env, Obs);
    // No name is no error: the window is shown and nothing is reported. An unknown name also leads
    // to the window, but with a message.
    EXPECT_FALSE(planner.CheckSchedule("", {}, {}, code));
    EXPECT_FALSE(planner.CheckSchedule("Nightly", {}, {}, code));
  }
  EXPECT_EQ(Obs.Errors, QStringList({"Schedule \"Nightly\" not found!"}));

  Env.IsBatch = true;
  Events.clear();
  TSchedulePlanner batch(Settings, Env, Obs);
  // In a batch run there is nobody to see a window, so the same unknown name is settled with code
  // 1 and an entry in the system log.
  EXPECT_TRUE(batch.CheckSchedule("Nightly", {}, {}, code));
  EXPECT_EQ(code, 1);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].Id, PlanEvent::ScheduleMissing);
  EXPECT_EQ(Events[0].Strings, QStringList({"Nightly", Env.IniName}));
  EXPECT_EQ(Obs.Errors.size(), 1);  // no window in a batch run
  EXPECT_TRUE(Calls.isEmpty());
}

TEST_F(ScheduleRunTest, CheckScheduleReportsAMissingMainProgramAndSettingsFile)
{
  // Two things are missing at once, and both are reported, the program before the settings file.
  Env.TnPath.clear();
  Env.IniName = Dir.File("none.ini");
  int code = 0;
  TSchedulePlanner planner(Settings, Env, Obs);
  EXPECT_FALSE(planner.CheckSchedule("Rota", {}, {}, code));
  ASSERT_EQ(Obs.Errors.size(), 2);
  EXPECT_EQ(Obs.Errors[0], "\"tarnwick\" not found on this system!");
  EXPECT_EQ(Obs.Errors[1], "Tarnwick\nFile\n\"" + Env.IniName + "\"\nnot found!");
  EXPECT_EQ(Events.at(0).Id, PlanEvent::MainProgramMissing);
  // The window's first start, before any settings file, names no schedule.
  Env.TnPath = "/opt/tarnwick/tarnwick";
  TSchedulePlanner first(Settings, Env, Obs);
  EXPECT_FALSE(first.CheckSchedule("", {}, {}, code));
  // Still the two messages from before: the settings file is missing as it was, but without a
  // schedule name this is not worth a message.
  EXPECT_EQ(Obs.Errors.size(), 2);
}

}  // namespace
}  // namespace almanor
