// The rotation schedule as its dialog sets it up, and the backups that
// schedule then makes day after day: the user's choices go through the
// dialog's rules into a slot, the slot runs at every logon with a clock the
// test moves, and the kind of each run (full, differential, incremental)
// is read from the schedule the run was given.
#include "backup/BackupRun.h"
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "main/AutoRuns.h"
#include "main/RotationRules.h"

#include <QDate>
#include <gtest/gtest.h>

#include <functional>

namespace {

TDateTime At(int y, int m, int d, int hh = 0, int mm = 0)
{
  return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(hh, mm)));
}

// 2026-05-04 is a Monday.
// Functions, not constants: the clock's conversions are not ready before main.
TDateTime Monday() { return At(2026, 5, 4); }
TDateTime Wednesday() { return At(2026, 5, 6); }
TDateTime Friday() { return At(2026, 5, 8); }

TSchedule FreshSchedule()
{
  TAutoTask t;
  return t.SchedProps;
}

// The dialog opened on schedule, answered by answer, confirmed on the day today.
TSchedule Edited(const TSchedule& schedule, TDateTime today, const std::function<void(TRotationForm&)>& answer)
{
  TRotationForm form = RotationFormOf(schedule, today);
  answer(form);
  TSchedule result = schedule;
  StoreRotationForm(form, result, today);
  return result;
}

// ---------------------------------------------------------------- the dialog's rules

TEST(RotationDialog, DailyProposesAWeekWithTodayAsItsStep)
{
  TRotationForm f = RotationFormOf(FreshSchedule(), Wednesday());
  EXPECT_FALSE(f.StepsEnabled);
  EXPECT_FALSE(f.ModeEnabled);
  ChangeRecurrence(f, rcDaily, Wednesday());
  EXPECT_EQ(f.Steps, 7);
  EXPECT_EQ(f.StepsMax, 366);
  EXPECT_EQ(f.Current, 3) << "Wednesday";
  EXPECT_FALSE(f.CurrentEnabled);
  EXPECT_FALSE(f.FullVisible) << "as defined in the task: no full-backup day";
  ChangeRotationMode(f, int(TSchedMode::smDiff), Wednesday());
  EXPECT_TRUE(f.FullVisible);

  ChangeSteps(f, 10, Wednesday());
  EXPECT_TRUE(f.CurrentEnabled);
  EXPECT_EQ(f.CurrentMax, 10);
  EXPECT_EQ(f.Current, 1);
  EXPECT_FALSE(f.FullVisible);
}

TEST(RotationDialog, TheDoubleModesShowHalfTheStoredSteps)
{
  const TSchedule s = Edited(FreshSchedule(), Wednesday(), [](TRotationForm& f) {
    ChangeRecurrence(f, rcDaily, Wednesday());
    ChangeRotationMode(f, int(TSchedMode::smIncr2), Wednesday());
  });
  EXPECT_EQ(s.NumZyk, 14);
  EXPECT_EQ(s.SchedMode, TSchedMode::smIncr2);
  EXPECT_EQ(RotationFormOf(s, Wednesday()).Steps, 7) << "reopened";
}

TEST(RotationDialog, TheUsersStepIsKeptOutsideADailyCycle)
{
  struct TCase {
    int Recurrence;
    int Steps;
    int Current;
    int Stored;  // AktZyk after OK on a Wednesday
  } cases[] = {
      {rcWeekly, 7, 5, 5},       // whole weeks of weekly changes: the user's step
      {rcOncePerWeek, 14, 9, 9},
      {rcDaily, 10, 8, 8},
      {rcDaily, 14, 1, 3},       // a daily cycle over two weeks: today's week day
  };
  for (const TCase& c : cases) {
    const TSchedule s = Edited(FreshSchedule(), Wednesday(), [&](TRotationForm& f) {
      ChangeRecurrence(f, c.Recurrence, Wednesday());
      ChangeSteps(f, c.Steps, Wednesday());
      if (f.CurrentEnabled)
        f.Current = c.Current;
    });
    EXPECT_EQ(s.AktZyk, c.Stored) << c.Recurrence << "/" << c.Steps;
    const TRotationForm reopened = RotationFormOf(s, Friday());
    EXPECT_EQ(reopened.Current, c.Recurrence == rcDaily && c.Steps % 7 == 0 ? 5 : c.Stored);
    EXPECT_EQ(reopened.CurrentEnabled, !(c.Recurrence == rcDaily && c.Steps % 7 == 0));
  }
}

TEST(RotationDialog, ChangingTheModeOfAWeeklyChangeKeepsItsSteps)
{
  TRotationForm f = RotationFormOf(FreshSchedule(), Wednesday());
  ChangeRecurrence(f, rcWeekly, Wednesday());
  ChangeSteps(f, 14, Wednesday());
  f.Current = 6;
  ChangeRotationMode(f, int(TSchedMode::smIncr), Wednesday());
  EXPECT_EQ(f.Steps, 14);
  EXPECT_EQ(f.StepsMax, 52);
  EXPECT_EQ(f.Current, 6);
  EXPECT_TRUE(f.CurrentEnabled);
  EXPECT_FALSE(f.FullVisible) << "only a daily cycle has a full-backup day";
}

TEST(RotationDialog, ARunningCycleGoesOnUnlessTheUserRestartsIt)
{
  TSchedule running{1, 4, 4, 1, 14, 0, TSchedMode::smDiff};  // Thursday of its second week
  const TSchedule kept = Edited(running, Friday(), [](TRotationForm&) {});
  EXPECT_EQ(kept.LastZyk, 4);
  EXPECT_EQ(kept.WeekZyk, 1);
  const TSchedule restarted = Edited(running, Friday(), [](TRotationForm& f) { ChooseStart(f, true); });
  EXPECT_EQ(restarted.LastZyk, 0);
  EXPECT_EQ(restarted.WeekZyk, 0);

  // A new recurrence starts the cycle as chosen: at once, or on the full-backup day.
  const auto daily = [](bool immediately) {
    return Edited(FreshSchedule(), Wednesday(), [immediately](TRotationForm& f) {
      ChangeRecurrence(f, rcDaily, Wednesday());
      ChangeRotationMode(f, int(TSchedMode::smDiff), Wednesday());
      if (!immediately)
        ChooseStart(f, false);
    });
  };
  EXPECT_EQ(daily(true).LastZyk, 0);
  EXPECT_EQ(daily(false).LastZyk, RestartCycle);
  EXPECT_FALSE(RotationFormOf(daily(false), Wednesday()).StartImmediately) << "it still waits";
}

TEST(RotationDialog, NoneClearsTheRotation)
{
  TSchedule s{1, 3, 3, 0, 7, 2, TSchedMode::smIncr};
  s = Edited(s, Wednesday(), [](TRotationForm& f) { ChangeRecurrence(f, rcNone, Wednesday()); });
  EXPECT_EQ(s.StepMode, 0);
  EXPECT_EQ(s.SchedMode, TSchedMode::smNormal);
  TAutoTask t;
  t.SchedProps = s;
  EXPECT_EQ(t.GetScheduleInfo(), "No schedule configured!");
  EXPECT_EQ(t.GetAltSchedDesc(), "");
}

// ---------------------------------------------------------------- the runs over weeks

struct TRotationCase {
  const char* Name;
  int FirstDay;  // of May 2026
  int Days;
  std::function<void(TRotationForm&, TDateTime)> Answer;
  // Per day the kinds of its runs (F full, D differential, I incremental,
  // N as in the task, - no run); weeks end with " |".
  const char* Expected;
};

// The kind letters of the runs of a "daily on logon" slot at 09:00 on each day.
QString RunDays(const TRotationCase& c)
{
  TAutoTaskList autoTasks;
  TAutoTask& t = autoTasks[0];
  t.SetTask("/tasks/rotating.buj");
  t.BuProcess = TAutoStart::asDaily;
  const TDateTime first = At(2026, 5, c.FirstDay);
  t.SchedProps = Edited(t.SchedProps, first, [&c, first](TRotationForm& f) { c.Answer(f, first); });
  TDateTime now = 0;
  QString kinds;
  TAutoRunHooks hooks;
  hooks.Now = [&now] { return now; };
  hooks.RunJob = [&kinds](int, const QString&, TInteraction, TThreadPriority, const TRunSlot& slot) {
    kinds += QString("NFDI")[RotationStepKind(slot.Schedule)];
    return TJobResult{TBuResult::brOK, 0};
  };
  QStringList days;
  for (int i = 0; i < c.Days; ++i) {
    now = first + i + 9.0 / 24;
    kinds.clear();
    TAutoRunner(autoTasks, hooks).RunAutoTasks(QString(), TAutoRunKind::AfterLogon, TInteraction::iaNone);
    days << (kinds.isEmpty() ? QString("-") : kinds);
    if (DayOfTheWeek(now) == 7)
      days.last() += " |";
  }
  return days.join(' ');
}

class RotationRuns : public ::testing::TestWithParam<TRotationCase> {};

TEST_P(RotationRuns, MakeTheirKindsOfBackupDayAfterDay)
{
  InitBuConsts();
  EXPECT_EQ(RunDays(GetParam()), GetParam().Expected);
}

void Daily(TRotationForm& f, TDateTime today, TSchedMode mode, int steps = 7)
{
  ChangeRecurrence(f, rcDaily, today);
  ChangeRotationMode(f, int(mode), today);
  if (steps != 7)
    ChangeSteps(f, steps, today);
}

INSTANTIATE_TEST_SUITE_P(
    Weeks, RotationRuns,
    ::testing::Values(
        TRotationCase{"a weekly cycle with differentials started at once makes the missed full backup first",
                      6, 19,
                      [](TRotationForm& f, TDateTime today) { Daily(f, today, TSchedMode::smDiff); },
                      "FD D D D D | F D D D D D D | F D D D D D D |"},
        TRotationCase{"a weekly cycle with incrementals waits for its full-backup day", 6, 12,
                      [](TRotationForm& f, TDateTime today) {
                        Daily(f, today, TSchedMode::smIncr);
                        f.FullDay = 4;  // Friday
                        ChooseStart(f, false);
                      },
                      "- - F I I | I I I I F I I |"},
        TRotationCase{"two full backups in a cycle of two weeks", 4, 21,
                      [](TRotationForm& f, TDateTime today) { Daily(f, today, TSchedMode::smDiff2); },
                      "F D D D D D D | F D D D D D D | F D D D D D D |"},
        TRotationCase{"five daily steps with incrementals", 4, 14,
                      [](TRotationForm& f, TDateTime today) { Daily(f, today, TSchedMode::smIncr, 5); },
                      "F I I I I F I | I I I F I I I |"},
        TRotationCase{"a weekly change keeps the user's step and reaches the full backup in its fourth week",
                      6, 26,
                      [](TRotationForm& f, TDateTime today) {
                        ChangeRecurrence(f, rcWeekly, today);
                        ChangeSteps(f, 7, today);
                        f.Current = 5;
                        ChangeRotationMode(f, int(TSchedMode::smDiff), today);
                      },
                      "FD D D D D | D D D D D D D | D D D D D D D | F F F F F F F |"},
        TRotationCase{"one incremental a week after the full backup", 6, 33,
                      [](TRotationForm& f, TDateTime today) {
                        ChangeRecurrence(f, rcOncePerWeek, today);
                        ChangeRotationMode(f, int(TSchedMode::smIncr), today);
                      },
                      "F - - - - | I - - - - - - | I - - - - - - | I - - - - - - | F - - - - - - |"}),
    [](const ::testing::TestParamInfo<TRotationCase>& info) {
      std::string name;
      for (const char* p = info.param.Name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
          name += *p;
      return name;
    });

}  // namespace
