// Which slots run when, with a clock the test moves: the logon pass, the
// slot selectors, the schedule timer, the logoff pass, and the steps of
// rotation schedules.
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "main/AutoRuns.h"
#include "tests/support/EnvVar.h"

#include <QDate>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Runs TAutoRunner against slots in memory, with a clock set by the tests and jobs that are
// recorded instead of run. Logon, Request, Logoff and Tick each set the time, empty the run
// record, build a new runner from Hooks and make one pass. What carries over from pass to pass
// therefore lives in the fixture, above all in FSlots, where the runner moves next starts and
// rotation steps on. The tests then compare the slot numbers that ran with the dates left in the
// slots, so the order of the calls within a test matters.
TDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

// 2026-05-04 is a Monday.
constexpr unsigned Mon = 1, Tue = 2, Wed = 4, Sat = 32, Sun = 64, AllDays = 127;

struct TRunRecord {
  int Nr;
  int Step;  // the current step the run was given
};

// FRuns holds the last pass alone, while FSaved and FFailNext carry on through the whole test.
class SlotRuns : public ::testing::Test {
protected:
  void SetUp() override { InitBuConsts(); }

  // Takes the slot number from 1 and returns the slot itself, not a copy, so a test can set
  // NextTime or SchedProps on the result.
  TAutoTask& Slot(int nr, TAutoStart mode, unsigned days = AllDays, bool runIfMissed = false)
  {
    TAutoTask& t = FSlots[nr - 1];
    t.SetTask(QString("/tasks/slot%1.buj").arg(nr));
    t.BuProcess = mode;
    t.WeekDay = days;
    t.RunIfMissed = runIfMissed;
    return t;
  }

  TAutoRunHooks Hooks()
  {
    TAutoRunHooks hooks;
    // Now reads FNow at the time of the call, whereas LogonTime below takes the value FLogon has
    // at this moment. FLogon must therefore be set before the runner is built.
    hooks.Now = [this] { return FNow; };
    hooks.LogonTime = FLogon;
    hooks.RunJob = [this](int nr, const QString& path, TInteraction, TThreadPriority, const TRunSlot& slot) {
      EXPECT_EQ(path, FSlots[nr - 1].TaskPath);
      FRuns.push_back({nr, slot.Schedule.AktZyk});
      // Each planned failure is used up by one run: the comma expression counts FFailNext down and
      // yields code 2, and after that runs succeed again with 0.
      const int code = FFailNext > 0 ? (--FFailNext, 2) : 0;
      return TJobResult{code ? TBuResult::brError : TBuResult::brOK, code};
    };
    // SaveSlot gets an index from 0, RunJob a number from 1. Adding 1 makes FSaved hold slot
    // numbers like FRuns.
    hooks.SaveSlot = [this](int index, int, bool) { FSaved.push_back(index + 1); };
    return hooks;
  }

  TBuResult Logon(TDateTime now)
  {
    FNow = now;
    FLogon = now;
    FRuns.clear();
    TAutoRunner runner(FSlots, Hooks());
    return runner.RunAutoTasks(QString(), TAutoRunKind::AfterLogon, TInteraction::iaNone);
  }
  TBuResult Request(const QString& selector, TDateTime now)
  {
    FNow = now;
    FRuns.clear();
    TAutoRunner runner(FSlots, Hooks());
    return runner.RunAutoTasks(selector, TAutoRunKind::OnRequest, TInteraction::iaNone);
  }
  // Leaves FLogon alone, so a test can log on one day and off the next.
  TBuResult Logoff(TDateTime now)
  {
    FNow = now;
    FRuns.clear();
    TAutoRunner runner(FSlots, Hooks());
    return runner.RunAutoTasks(QString(), TAutoRunKind::Logoff, TInteraction::iaNone);
  }
  void Tick(TDateTime now)
  {
    FNow = now;
    FRuns.clear();
    TAutoRunner runner(FSlots, Hooks());
    runner.RunTimedSlots();
  }
  QVector<int> Ran() const
  {
    QVector<int> nrs;
    for (const TRunRecord& r : FRuns)
      nrs << r.Nr;
    return nrs;
  }

  TAutoTaskList FSlots;
  TDateTime FNow = 0, FLogon = 0;
  std::vector<TRunRecord> FRuns;
  QVector<int> FSaved;
  int FFailNext = 0;
};

TEST_F(SlotRuns, LogonRunsEachModeWhenItIsDue)
{
  Slot(1, TAutoStart::asLogon);
  Slot(2, TAutoStart::asDaily);
  Slot(3, TAutoStart::asWeekly, Wed);
  Slot(4, TAutoStart::asByRequest);
  Slot(5, TAutoStart::asNone);
  // Already past at the first logon, so it is the weekday alone that holds the weekly slot back
  // until Wednesday.
  FSlots[2].NextTime = At(2026, 5, 4, 8);

  EXPECT_EQ(Logon(At(2026, 5, 4, 9)), TBuResult::brOK);
  EXPECT_EQ(Ran(), (QVector<int>{1, 2})) << "Monday is not the weekly slot's day";
  EXPECT_EQ(FSlots[1].LastTime, At(2026, 5, 4, 9));
  EXPECT_EQ(Logon(At(2026, 5, 4, 14)), TBuResult::brOK);
  EXPECT_EQ(Ran(), (QVector<int>{1})) << "once a day at logon means once";
  EXPECT_EQ(Logon(At(2026, 5, 6, 8)), TBuResult::brOK);
  EXPECT_EQ(Ran(), (QVector<int>{1, 2, 3}));
  EXPECT_NEAR(FSlots[2].NextTime, At(2026, 5, 13), 1e-5) << "next Wednesday";
  // By noon the daily slot has run today and the weekly one has moved on to the 13th, which leaves
  // the plain logon slot.
  EXPECT_EQ(Logon(At(2026, 5, 6, 12)), TBuResult::brOK);
  EXPECT_EQ(Ran(), (QVector<int>{1}));
}

TEST_F(SlotRuns, AMissedDailyTimeRunsAtLogonOnlyWithRunIfMissed)
{
  // The two slots differ in RunIfMissed alone. Both must move on to the next chosen day, whether
  // or not the missed run is made up for.
  Slot(1, TAutoStart::asDailyAt, Mon | Tue, true).NextTime = At(2026, 5, 4, 8);
  Slot(2, TAutoStart::asDailyAt, Mon | Tue, false).NextTime = At(2026, 5, 4, 8);
  // The time passed earlier today while the program did not run.
  EXPECT_EQ(Logon(At(2026, 5, 4, 10)), TBuResult::brWait);
  EXPECT_EQ(Ran(), (QVector<int>{1}));
  EXPECT_EQ(FSlots[0].NextTime, At(2026, 5, 5, 8));
  EXPECT_EQ(FSlots[1].NextTime, At(2026, 5, 5, 8));
  // Tuesday's time missed too: next is the Monday after.
  EXPECT_EQ(Logon(At(2026, 5, 5, 9)), TBuResult::brWait);
  EXPECT_EQ(Ran(), (QVector<int>{1}));
  EXPECT_EQ(FSlots[1].NextTime, At(2026, 5, 11, 8));
  // Slot 2 did not run in this test, so it was saved for its new start time and not for a run.
  EXPECT_TRUE(std::find(FSaved.begin(), FSaved.end(), 2) != FSaved.end()) << "the moved time is stored";
}

TEST_F(SlotRuns, TheScheduleTimerRunsOnTimeAndCatchesUpOnlyWithRunIfMissed)
{
  Slot(1, TAutoStart::asDailyAt, Mon, false).NextTime = At(2026, 5, 4, 8);
  Slot(2, TAutoStart::asDailyAt, Mon, true).NextTime = At(2026, 5, 4, 8);
  Tick(At(2026, 5, 4, 7, 59, 50));
  EXPECT_TRUE(Ran().isEmpty());
  // Five seconds late still counts as on time: slot 1 runs as well, though it has no RunIfMissed.
  Tick(At(2026, 5, 4, 8, 0, 5));
  EXPECT_EQ(Ran(), (QVector<int>{1, 2}));
  EXPECT_EQ(FSlots[0].NextTime, At(2026, 5, 11, 8));
  // Nothing is due ten seconds later because the run moved both slots to the 11th; without that,
  // each tick would start them again.
  Tick(At(2026, 5, 4, 8, 0, 15));
  EXPECT_TRUE(Ran().isEmpty());
  // The computer slept through Monday's time; Wednesday is no chosen day.
  Tick(At(2026, 5, 13, 10));
  EXPECT_EQ(Ran(), (QVector<int>{2}));
  // The start on the 11th was missed by two days. Slot 1 drops it, slot 2 makes up for it on a
  // Wednesday, and both go on with Monday the 18th.
  EXPECT_EQ(FSlots[0].NextTime, At(2026, 5, 18, 8));
  EXPECT_EQ(FSlots[1].NextTime, At(2026, 5, 18, 8));
}

TEST_F(SlotRuns, ADailyTimeKeepsItsClockTimeAcrossSummerTime)
{
  {
    const TEnvVar tz("TZ", "Europe/Berlin");
    // The C library has to read TZ again before local times are worked out, so this comes before
    // the first At.
    tzset();
    Slot(1, TAutoStart::asDailyAt).NextTime = At(2026, 3, 28, 8);
    Tick(At(2026, 3, 28, 8, 0, 5));
    // Adding 24 hours to 08:00 on the 28th would give 09:00 summer time here.
    EXPECT_EQ(FSlots[0].NextTime, At(2026, 3, 29, 8));
    // The night of 28 to 29 March has one hour less; the start stays at 08:00.
    Tick(At(2026, 3, 29, 7, 59));
    EXPECT_TRUE(Ran().isEmpty());
    Tick(At(2026, 3, 29, 8, 0, 5));
    EXPECT_EQ(Ran(), (QVector<int>{1}));
    EXPECT_EQ(LocalQtFromDateTime(FSlots[0].NextTime), QDateTime(QDate(2026, 3, 30), QTime(8, 0)));
    // 8 hours of 3600000 ms each: the start stays on the full clock time, without a rounding rest.
    EXPECT_EQ(MillisecondsOfDay(FSlots[0].NextTime), 28800000);
    Slot(2, TAutoStart::asDailyAt).NextTime = At(2026, 10, 25, 8);
    Tick(At(2026, 10, 25, 8, 0, 1));  // the night with one hour more
    // Slot 1 has been due since 30 March but has no RunIfMissed, so it stays out of this pass.
    EXPECT_EQ(Ran(), (QVector<int>{2}));
    EXPECT_EQ(FSlots[1].NextTime, At(2026, 10, 26, 8));
  }
  // Called after tz has gone out of scope, so that the time zone set for this test doesn't stay in
  // force for later ones.
  tzset();
}

TEST_F(SlotRuns, SelectorsChooseTheirSlots)
{
  Slot(1, TAutoStart::asLogon);
  Slot(2, TAutoStart::asByRequest, Mon);
  Slot(3, TAutoStart::asByRequest, Tue);
  Slot(4, TAutoStart::asNone);
  // The start lies five days after the requests below; "#" and "#12" run the slot all the same.
  Slot(12, TAutoStart::asDailyAt).NextTime = At(2026, 5, 9, 8);
  Request("#0", At(2026, 5, 4, 9));
  EXPECT_EQ(Ran(), (QVector<int>{2})) << "by-request autoTasks whose days hold Monday";
  Request("#", At(2026, 5, 4, 9));
  EXPECT_EQ(Ran(), (QVector<int>{1, 2, 3, 12})) << "every active slot, whatever its mode";
  Request("#4", At(2026, 5, 4, 9));
  EXPECT_EQ(Ran(), (QVector<int>{4})) << "a slot named by number runs even when deactivated";
  Request("#12", At(2026, 5, 4, 9));
  EXPECT_EQ(Ran(), (QVector<int>{12}));
  Request("#17", At(2026, 5, 4, 9));
  EXPECT_TRUE(Ran().isEmpty());
  Request("#9", At(2026, 5, 4, 9));
  EXPECT_TRUE(Ran().isEmpty()) << "a free slot";
  // The number tells the selectors apart: -1 for "#" without a number, 0 for the by-request slots
  // of the day, a positive one for a single slot and -2 for text that is no selector. A comma ends
  // the number.
  EXPECT_EQ(SlotSelectorNumber("#"), -1);
  EXPECT_EQ(SlotSelectorNumber("#0"), 0);
  EXPECT_EQ(SlotSelectorNumber("#12,x"), 12);
  EXPECT_EQ(SlotSelectorNumber("#3,"), 3);
  EXPECT_EQ(SlotSelectorNumber("task"), -2);
}

TEST_F(SlotRuns, LogoffRunsAfterItsTimeAndForTheDayOfTheLogon)
{
  // The date is three days old on purpose. At 16:00 on the 4th the slot must still wait, so its
  // clock time of 17:00 counts for the day of the logon.
  Slot(1, TAutoStart::asLogoff).NextTime = At(2026, 5, 1, 17);
  Slot(2, TAutoStart::asWeekDay, Mon | Wed).NextTime = At(2026, 5, 4);
  EXPECT_EQ(Logon(At(2026, 5, 4, 8)), TBuResult::brWait) << "logoff autoTasks keep the program";
  EXPECT_TRUE(Ran().isEmpty());

  FLogon = At(2026, 5, 4, 8);
  Logoff(At(2026, 5, 4, 16));
  EXPECT_EQ(Ran(), (QVector<int>{2})) << "16:00 is before the logoff slot's time";
  // The run on Monday moves the slot to Wednesday, which also keeps it out of the second logoff at
  // 17:30.
  EXPECT_NEAR(FSlots[1].NextTime, At(2026, 5, 6), 1e-5) << "next chosen day";
  Logoff(At(2026, 5, 4, 17, 30));
  EXPECT_EQ(Ran(), (QVector<int>{1}));
  EXPECT_EQ(FSlots[0].NextTime, At(2026, 5, 5, 17));

  // Logged on Tuesday, off after midnight: the run counts for Tuesday.
  FLogon = At(2026, 5, 5, 9);
  Logoff(At(2026, 5, 6, 0, 30));
  EXPECT_EQ(Ran(), (QVector<int>{1}));
  // The run at 00:30 on the 6th made up Tuesday's logoff, so 17:00 on the 6th is still to come and
  // must not be skipped.
  EXPECT_EQ(FSlots[0].NextTime, At(2026, 5, 6, 17));
  EXPECT_NEAR(FSlots[1].NextTime, At(2026, 5, 6), 1e-5) << "the day before is not Wednesday's logoff yet";
}

TEST_F(SlotRuns, AFailedRunLeavesTheNextTimeAndTheStep)
{
  TAutoTask& t = Slot(1, TAutoStart::asLogon);
  t.SchedProps = TSchedule{1, 1000, 1, 0, 5, 0, TSchedMode::smNormal};
  QVector<int> steps;
  for (int day = 4; day <= 10; ++day) {
    // Makes the third of seven runs fail. Step 3 then comes up on the 6th and again on the 7th,
    // which leaves 4, 5 and 1 for the last three days.
    if (day == 6)
      FFailNext = 1;
    Logon(At(2026, 5, day, 9));
    ASSERT_EQ(FRuns.size(), 1u);
    steps << FRuns[0].Step;
  }
  // Steps 1 to 5 and 1 again; the failed run on the 6th repeats its step.
  EXPECT_EQ(steps, (QVector<int>{1, 2, 3, 3, 4, 5, 1}));
}

TEST_F(SlotRuns, AWeeklyRotationWaitsForItsFullBackupDay)
{
  // Seven steps a week, full backups on Monday (day 0), the first run on Wednesday.
  TAutoTask& t = Slot(1, TAutoStart::asDaily);
  // With smDiff the later steps build on a full backup, so the slot lets logons pass until Monday
  // brings step 1.
  t.SchedProps = TSchedule{1, 1000, 1, 0, 7, 0, TSchedMode::smDiff};
  Logon(At(2026, 5, 6, 9));
  EXPECT_TRUE(Ran().isEmpty()) << "Wednesday: the cycle has not started";
  Logon(At(2026, 5, 10, 9));
  EXPECT_TRUE(Ran().isEmpty()) << "Sunday";
  Logon(At(2026, 5, 11, 9));
  ASSERT_EQ(FRuns.size(), 1u);
  EXPECT_EQ(FRuns[0].Step, 1) << "Monday, the full backup";
  Logon(At(2026, 5, 12, 9));
  ASSERT_EQ(FRuns.size(), 1u);
  EXPECT_EQ(FRuns[0].Step, 2);

  // Without a full-backup day the cycle starts on any day, with that day's step.
  TAutoTask& n = Slot(2, TAutoStart::asDaily);
  n.SchedProps = TSchedule{1, 1000, 1, 0, 7, 0, TSchedMode::smNormal};
  Logon(At(2026, 5, 13, 9));
  // Slot 1 is in its cycle by now and runs first, so slot 2 is the second record.
  ASSERT_EQ(FRuns.size(), 2u);
  EXPECT_EQ(FRuns[1].Nr, 2);
  EXPECT_EQ(FRuns[1].Step, 3) << "Wednesday is step 3";
}

TEST_F(SlotRuns, AMissedFullBackupRunsFirst)
{
  // A daily rotation of 4 steps with differential backups: after a new start
  // outside the cycle the full step runs before the due one.
  TAutoTask& t = Slot(1, TAutoStart::asLogon);
  // Sets the slot to step 3 of 4 with no full backup made yet.
  t.SchedProps = TSchedule{1, 7, 3, 0, 4, 0, TSchedMode::smDiff};
  Logon(At(2026, 5, 4, 9));
  ASSERT_EQ(FRuns.size(), 2u);
  EXPECT_EQ(FRuns[0].Step, 1) << "the missed full backup";
  EXPECT_EQ(FRuns[1].Step, 3);
  // The extra full backup doesn't reset the cycle: the step that follows is 4, after the due 3,
  // and not 2.
  EXPECT_EQ(t.SchedProps.AktZyk, 4);
}

TEST(NextWeekday, FindsTheNextChosenDay)
{
  const TDateTime monday = At(2026, 5, 4, 8);
  // The last argument tells whether the given day itself may be the answer: true returns this
  // Monday, false the one a week later.
  EXPECT_EQ(NextWeekdayTime(monday, Mon, true), monday);
  EXPECT_EQ(NextWeekdayTime(monday, Mon, false), monday + 7);
  EXPECT_EQ(NextWeekdayTime(monday, Sat | Sun, false), monday + 5);
  // From a Sunday the search goes on into the next week and keeps the clock time of 08:00.
  EXPECT_EQ(NextWeekdayTime(At(2026, 5, 10, 8), Mon | Wed, true), At(2026, 5, 11, 8));
  EXPECT_EQ(NextWeekdayTime(monday, 0, false), monday + 7) << "no days: a week on";
}

}  // namespace
