/*
 * Finds the backup slots that are due, runs their jobs and moves their rotation and next start on.
 * For a due slot GetSchedStep works out the step, RunMissedFullBackup makes up a full backup whose
 * day went by, ApplySchedStep sets the step for the run, RunSlotJob runs the job, and
 * AdvanceSchedStep leaves the step that the slot keeps. That order matters, since they share the
 * slot's SchedProps. RunSlotJob also sets FExitCode and FBuStatus, and the loops over the slots
 * stop once a run leaves bsCancelAll there.
 */
#include "main/AutoRuns.h"

#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "main/ExitCodes.h"

#include <optional>

namespace {

constexpr int SetStepMark = 0x1000;
constexpr double OneMinute = 1.0 / 1440;
// Added to midnight for starts that are bound to a day only. The sum still passes the due tests,
// which compare with a day plus OneSecond.
constexpr double TenthSecond = 1.0 / 864000;

// Monday of the week that holds t, at midnight.
TDateTime MondayOf(TDateTime t)
{
  return DateOf(t) - (DayOfTheWeek(t) - 1);
}

TDateTime MondayAfter(TDateTime t)
{
  return MondayOf(t) + 7;
}

// 1 Monday to 7 Sunday for the lowest day of days; 0 for none.
int FirstWeekdayOf(unsigned days)
{
  for (int bit = 0; bit < 7; ++bit)
    if (days & (1u << bit))
      return bit + 1;
  return 0;
}

// A cycle of no steps counts as one step.
int StepsOf(const TSchedule& s)
{
  // Keeps the divisions and remainders by the step count from dividing by zero.
  return qMax(s.NumZyk, 1);
}

TInteraction EndActionOf(const TAutoTask& slot, TInteraction interaction)
{
  return interaction == TInteraction::iaNone ? slot.AutoEnd : interaction;
}

TBuStatus StatusOf(const TJobResult& job, bool cancelAll)
{
  // A cancelled run is told by its exit code, whatever its Result says.
  if (job.ExitCode == TRunExit::Cancelled)
    return cancelAll ? TBuStatus::bsCancelAll : TBuStatus::bsCanceled;
  return job.Result == TBuResult::brError ? TBuStatus::bsBroken : TBuStatus::bsOK;
}

}  // namespace

int SlotSelectorNumber(const QString& selector)
{
  if (!selector.startsWith(u'#'))
    return -2;
  // At most two characters after the # count, and a comma ends them: "#123" gives 12 and "#5,7"
  // gives 5.
  const QString digits = selector.mid(1, 2).section(u',', 0, 0);
  int n = 0, i = 0;
  for (; i < digits.size() && digits[i].isDigit(); ++i)
    n = n * 10 + digits[i].digitValue();
  return i == 0 ? -1 : n;
}

TDateTime NextWeekdayTime(TDateTime time, unsigned days, bool inclusive)
{
  // i counts days from the Monday of time's week, and i % 7 is the bit tested. On a Wednesday (d =
  // 3) the inclusive search covers 2 to 8, the other one 3 to 9, so each looks at seven days. With
  // only Monday chosen both stop at 7, the next Monday.
  const int d = DayOfTheWeek(time + OneSecond);
  const int last = inclusive ? d + 5 : d + 6;
  int i = inclusive ? d - 1 : d;
  while (i <= last && !(days & (1u << (i % 7))))
    ++i;
  // Without days: the same day a week on.
  if (i > last)
    i = d + 6;
  return MondayOf(time) + i + TimeOfDay(time);
}

// ---------------------------------------------------------------- steps

int TAutoRunner::GetSchedStep(int slot, TDateTime date, TAutoStart kind)
{
  // More than a query: in a weekly cycle it may move WeekZyk on, so call it once for a decision
  // and use that result.
  TAutoTask& t = FSlots[slot];
  TSchedule& s = t.SchedProps;
  const int d = DayOfTheWeek(date);
  const int steps = StepsOf(s);
  if (s.StepMode < 1)
    return 0;
  if (s.StepMode == 1) {
    // Logon and logoff slots may run several times a day; a request passes asLogon and so gets
    // past this test too.
    if (DateOf(t.LastTime) >= DateOf(date) && kind != TAutoStart::asLogon && kind != TAutoStart::asLogoff)
      return -1;  // one run a day
    // The current step runs now and this is the one to keep afterwards. With 5 steps, AktZyk 3
    // gives 4 and 5 gives 1.
    if (!t.IsWeeklyCycle())
      return s.AktZyk % steps + 1;
    if (s.LastZyk == 1000)  // waits for its full-backup day
      return s.SchedMode == TSchedMode::smNormal || d == s.FullZyk + 1 ? SetStepMark + d : -1;
    // Stops a further run once one was made at or after today's start time: with 08:00 in NextTime
    // and a run at 08:10 today the answer is -1, even at a logon.
    if (DateOf(date) + TimeOfDay(t.NextTime) <= t.LastTime)
      return -1;
    // AktZyk is the week day of the last run here. In a cycle of 14 with the last run on a Friday
    // (5, week 0), a Tuesday (2) is smaller, so week 1 begins and the result is 0x1000 + 9.
    if (d + 7 * s.WeekZyk != s.LastZyk && d < s.AktZyk)  // the week has turned
      s.WeekZyk = (s.WeekZyk + 1) % (steps / 7);
    return SetStepMark + d + 7 * s.WeekZyk;
  }
  const int following = SetStepMark + s.AktZyk % steps + 1;
  // A step lasts a whole week. It moves on by one, however many weeks went by, once the Monday
  // after the last run is reached; OneSecond lets that Monday's midnight count.
  if (s.StepMode == 2)
    return s.LastZyk != 1000 && MondayAfter(t.LastTime) < date + OneSecond ? following : SetStepMark + s.AktZyk;
  // A rotation without a run so far starts at once with its current step.
  if (s.LastZyk == 1000)
    return SetStepMark + s.AktZyk;
  if (t.BuProcess == TAutoStart::asLogon || t.BuProcess == TAutoStart::asDaily ||
      t.BuProcess == TAutoStart::asLogoff)
    return date + OneSecond <= MondayAfter(t.LastTime) ? -1 : following;
  // The other modes run only up to the first chosen day of the week: with Tuesday and Friday
  // chosen, a Friday gives 2 < 5 and so -1.
  return FirstWeekdayOf(t.WeekDay) < DayOfTheWeek(date + OneSecond) ? -1 : following;
}

int TAutoRunner::ApplySchedStep(int slot, int step)
{
  TSchedule& s = FSlots[slot].SchedProps;
  if (step > SetStepMark && s.StepMode > 0) {
    // Has to happen before the run, because RunSlotJob copies AktZyk to LastZyk.
    s.AktZyk = step & 0xFFF;
    if (s.StepMode == 1)
      return s.AktZyk + 1;
  }
  return step;
}

void TAutoRunner::AdvanceSchedStep(int slot, int step)
{
  TAutoTask& t = FSlots[slot];
  TSchedule& s = t.SchedProps;
  if (step <= 0 || s.StepMode <= 0)
    return;
  // During the run AktZyk counts through the whole cycle. Afterwards it is split into week and
  // week day again, as GetSchedStep expects them: 10 becomes WeekZyk 1 and AktZyk 3.
  if (t.IsWeeklyCycle()) {
    s.WeekZyk = (s.AktZyk - 1) / 7;
    s.AktZyk = (s.AktZyk - 1) % 7 + 1;
  } else {
    s.AktZyk = ((step & 0xFFF) - 1) % StepsOf(s) + 1;
  }
}

TBuResult TAutoRunner::RunMissedFullBackup(int slot, TDateTime date, TInteraction interaction)
{
  // Call this before ApplySchedStep, while the AktZyk of a weekly cycle is still a plain week day.
  // brOK is also the answer when nothing was missed.
  TAutoTask& t = FSlots[slot];
  TSchedule& s = t.SchedProps;
  if (s.SchedMode == TSchedMode::smNormal)
    return TBuResult::brOK;
  const int steps = StepsOf(s);
  const int d = DayOfTheWeek(date);
  const int f = s.FullZyk + 1;
  bool missed;
  if (t.IsWeeklyCycle()) {
    // No extra run when today's own run is the full one, or while GetSchedStep still waits for the
    // first full day.
    if (d == f || s.LastZyk == 1000)
      missed = false;
    else if (s.LastZyk == 0)
      missed = true;
    else {
      // The full day lies after the last run's day and before today,
      // counted forward through the week (over its turn too).
      const int l = (s.LastZyk - 1) % 7 + 1;
      // With the last run on Friday (l = 5) and today Tuesday (d = 2), a full day on Sunday (7 >
      // 5) or Monday (1 < 2) was missed, one on Wednesday (3) was not.
      missed = l < d ? l < f && f < d : f > l || f < d;
    }
  } else {
    // Missed when the last run lies in another round and the current step is not the first. With 5
    // steps, LastZyk 1000 gives round 199 against 0, so a rotation standing at step 3 without a
    // run gets its full backup first.
    missed = !((s.LastZyk - 1) / steps == (s.AktZyk - 1) / steps || s.AktZyk % steps == 1);
  }
  if (!missed)
    return TBuResult::brOK;

  const int keptStep = s.AktZyk;
  const TDateTime keptLast = t.LastTime;
  // From mode 3 on the week matters too. A full day that comes later in the week than today was
  // missed in the other week: f = 5, d = 2 and WeekZyk 0 give 12.
  if (t.IsWeeklyCycle())
    s.AktZyk = int(s.SchedMode) < 3 ? f : d < f ? f + 7 * (1 - s.WeekZyk) : f + 7 * s.WeekZyk;
  else
    s.AktZyk = int(s.SchedMode) < 3 ? 1 : (s.AktZyk - 1) % qMax(steps / 2, 1) + 1;
  const TJobResult job = RunSlotJob(slot, EndActionOf(t, interaction));
  // The regular run still needs its own step and last time. LastZyk keeps what the extra run set,
  // so the next check counts from the full backup.
  s.AktZyk = keptStep;
  t.LastTime = keptLast;
  return job.Result;
}

// ---------------------------------------------------------------- runs

TJobResult TAutoRunner::RunSlotJob(int slot, TInteraction interaction)
{
  TAutoTask& t = FSlots[slot];
  // Taken before the job, so that a run past midnight counts for the day it began.
  const TDateTime start = Now();
  const TRunSlot info{t.TaskName, AutoStartText(t.BuProcess), t.SchedProps};
  TJobResult job;
  do {
    // RunJob is the one hook that must be set; the others are tested before they are called.
    job = FHooks.RunJob(slot + 1, t.TaskPath, interaction, t.ThPr, info);
  } while (job.Result == TBuResult::brRepeat);
  FExitCode = CombineExitCodes(FExitCode, job.ExitCode);
  FBuStatus = StatusOf(job, CancelAll());
  t.ErrStatus = job.ExitCode;
  // A failed run keeps LastTime and LastZyk, so later due tests still go by the run before it.
  if (job.Result != TBuResult::brError) {
    t.LastTime = start;
    if (t.HasRotation())
      t.SchedProps.LastZyk = t.SchedProps.AktZyk;
  }
  return job;
}

void TAutoRunner::StoreSlot(int slot)
{
  // RunAtLogoff sets bsCanceled before each slot, so storing a slot that did not run does not
  // count as a success.
  if (FHooks.SaveSlot)
    FHooks.SaveSlot(slot, FSlots[slot].ErrStatus, FBuStatus == TBuStatus::bsOK);
}

TBuResult TAutoRunner::RunSlot(int slot, int step, TInteraction interaction, bool onRequest)
{
  TAutoTask& t = FSlots[slot];
  const TDateTime today = DateOf(Now());
  const TInteraction end = onRequest ? EndActionOf(t, interaction) : t.AutoEnd;
  // A request runs the slot even when the step is 0 or -1; then the current step is used and
  // stays.
  const bool stepped = !onRequest || step > 0;
  if (stepped)
    RunMissedFullBackup(slot, today, onRequest ? end : TInteraction::iaNone);
  const int v = stepped ? ApplySchedStep(slot, step) : step;
  const TJobResult job = RunSlotJob(slot, end);
  if (job.Result != TBuResult::brError) {
    if (!onRequest && t.BuProcess == TAutoStart::asWeekly)
      t.NextTime = NextWeekdayTime(today + TenthSecond, t.WeekDay, false);
    AdvanceSchedStep(slot, v);
  }
  StoreSlot(slot);
  return job.Result;
}

TBuResult TAutoRunner::RunOnRequest(const QString& selector, TInteraction interaction)
{
  const int n = SlotSelectorNumber(selector);
  const TDateTime today = DateOf(Now());
  if (n >= 1) {
    // A slot asked for by number runs whatever its start mode is; a free slot or a number too high
    // does nothing.
    if (n > AutoTaskCount || FSlots[n - 1].IsFree())
      return TBuResult::brOK;
    return RunSlot(n - 1, GetSchedStep(n - 1, today, TAutoStart::asLogon), interaction, true);
  }
  if (n < -1)
    return TBuResult::brOK;
  TBuResult state = TBuResult::brOK;
  for (int i = 0; i < AutoTaskCount; ++i) {
    const TAutoTask& t = FSlots[i];
    const bool chosen = n < 0 ? t.IsActive()
                              : t.BuProcess == TAutoStart::asByRequest && t.WeekdayInSchedule(today);
    if (t.IsFree() || !chosen)
      continue;
    if (RunSlot(i, GetSchedStep(i, today, TAutoStart::asLogon), interaction, true) == TBuResult::brError)
      state = TBuResult::brError;
    if (FBuStatus == TBuStatus::bsCancelAll)
      break;
  }
  return state;
}

TBuResult TAutoRunner::RunAfterLogon()
{
  const TDateTime now = Now();
  const TDateTime today = DateOf(now);
  TBuResult state = TBuResult::brOK;
  bool pending = false;
  for (int i = 0; i < AutoTaskCount && FBuStatus != TBuStatus::bsCancelAll; ++i) {
    TAutoTask& t = FSlots[i];
    FBuStatus = TBuStatus::bsCanceled;
    if (t.IsFree())
      continue;
    std::optional<int> step;  // set: run the slot with it
    bool moved = false;       // NextTime changed without a run
    switch (t.BuProcess) {
      case TAutoStart::asLogon:
        step = GetSchedStep(i, today, TAutoStart::asLogon);
        break;
      case TAutoStart::asDaily:
        if (DateOf(t.LastTime) < today)
          step = GetSchedStep(i, today, TAutoStart::asDaily);
        break;
      case TAutoStart::asDailyAt:
        if (t.NextTime < now) {
          // A start from earlier today goes to tomorrow at the soonest, one from a past day may
          // still fall on today.
          const TDateTime day = DateOf(t.NextTime) == today ? today + 1 : today;
          t.NextTime = NextWeekdayTime(day + TimeOfDay(t.NextTime), t.WeekDay, true);
          moved = true;
          if (t.RunIfMissed)
            step = GetSchedStep(i, today, TAutoStart::asDailyAt);
        }
        pending = true;
        break;
      case TAutoStart::asLogoff:
        pending = true;
        break;
      case TAutoStart::asWeekly:
        if (t.NextTime < today + OneSecond && (t.RunIfMissed || t.WeekdayInSchedule(today)))
          step = GetSchedStep(i, today, TAutoStart::asWeekly);
        break;
      case TAutoStart::asWeekDay:
        if (DateOf(t.NextTime) < today) {
          if (!t.RunIfMissed) {
            t.NextTime = NextWeekdayTime(today + TenthSecond, t.WeekDay, true);
            moved = true;
          } else {
            step = GetSchedStep(i, today, TAutoStart::asWeekDay);
          }
        }
        pending = pending || DateOf(t.NextTime) - today < 2;
        break;
      case TAutoStart::asByRequest:
      case TAutoStart::asNone:
        break;
    }
    if (step && *step >= 0) {
      if (RunSlot(i, *step, TInteraction::iaNone, false) == TBuResult::brError)
        state = TBuResult::brError;
    } else if (moved && FHooks.SaveSlot) {
      // Without a run nothing else would store the moved NextTime.
      FHooks.SaveSlot(i, t.ErrStatus, true);
    }
  }
  // Pending slots win over a failure: brWait replaces brError.
  if (pending && (state == TBuResult::brOK || state == TBuResult::brError))
    state = TBuResult::brWait;
  return state;
}

TJobResult TAutoRunner::RunLogoffStep(int slot, int step, TDateTime nextTime)
{
  TAutoTask& t = FSlots[slot];
  const int v = ApplySchedStep(slot, step);
  const TJobResult job = RunSlotJob(slot, t.AutoEnd);
  if (job.Result != TBuResult::brError) {
    t.NextTime = nextTime;
    AdvanceSchedStep(slot, v);
  }
  return job;
}

TBuResult TAutoRunner::RunAtLogoff()
{
  const TDateTime now = Now();
  TDateTime date = DateOf(now);
  TBuResult state = TBuResult::brOK;
  int failedTask = 0;
  for (int i = 0; i < AutoTaskCount; ++i) {
    TAutoTask& t = FSlots[i];
    FBuStatus = TBuStatus::bsCanceled;
    if (t.IsFree())
      continue;
    std::optional<TJobResult> job;
    if (t.BuProcess == TAutoStart::asLogoff) {
      const bool reached = TimeOfDay(t.NextTime) <= TimeOfDay(now) || TimeOfDay(t.NextTime) < OneMinute;
      // After midnight the logoff belongs to the day of the logon.
      const bool loggedOnToday = DateOf(FHooks.LogonTime) == DateOf(now);
      if (!loggedOnToday)
        date = DateOf(now) - 1;
      // After a logon on an earlier day the time of day no longer decides. With a start time of
      // 18:00, a logon at 20:00 and a logoff at 00:30, the slot still runs, as yesterday's.
      if (reached || !loggedOnToday) {
        const int step = GetSchedStep(i, date, TAutoStart::asLogoff);
        if (step > 0)
          RunMissedFullBackup(i, date, TInteraction::iaNone);
        if (step >= 0)
          job = RunLogoffStep(i, step, date + TimeOfDay(t.NextTime) + 1);
        StoreSlot(i);
      }
    } else if (t.BuProcess == TAutoStart::asWeekDay) {
      if (t.NextTime < date + OneSecond) {
        const int step = GetSchedStep(i, date, TAutoStart::asWeekDay);
        if (step >= 0) {
          RunMissedFullBackup(i, date, TInteraction::iaNone);
          job = RunLogoffStep(i, step, NextWeekdayTime(date + TenthSecond, t.WeekDay, false));
        }
      }
      StoreSlot(i);
    }
    if (job && job->Result == TBuResult::brError)
      state = TBuResult::brError;
    if (job && job->ExitCode != 0)
      failedTask = i + 1;
    // Slot 3 with a combined exit code of 2 gives 302.
    if (FExitCode != 0)
      FLastError = failedTask * 100 + FExitCode;
    if (FBuStatus == TBuStatus::bsCancelAll)
      break;
  }
  return state;
}

bool TimedSlotDue(const TAutoTask& slot, TDateTime now)
{
  return !slot.IsFree() && slot.BuProcess == TAutoStart::asDailyAt && slot.NextTime <= now;
}

TBuResult TAutoRunner::RunTimedSlots()
{
  const TDateTime now = Now();
  const TDateTime today = DateOf(now);
  TBuResult state = TBuResult::brOK;
  for (int i = 0; i < AutoTaskCount; ++i) {
    TAutoTask& t = FSlots[i];
    if (!TimedSlotDue(t, now))
      continue;
    FBuStatus = TBuStatus::bsCanceled;
    const bool onTime = DateOf(t.NextTime) == today && t.WeekdayInSchedule(today);
    // The next start moves on before the run, so that a failing run is not
    // started again at every tick.
    const TDateTime todayAt = today + TimeOfDay(t.NextTime);
    // Today counts again only while its time lies ahead. With every day chosen, a start missed on
    // Monday at 18:00 and found on Wednesday at 09:00 moves to Wednesday 18:00; found at 18:05 it
    // moves to Thursday.
    t.NextTime = NextWeekdayTime(todayAt, t.WeekDay, todayAt > now);
    const int step = onTime || t.RunIfMissed ? GetSchedStep(i, today, TAutoStart::asDailyAt) : -1;
    if (step < 0) {
      if (FHooks.SaveSlot)
        FHooks.SaveSlot(i, t.ErrStatus, true);
      continue;
    }
    if (RunSlot(i, step, TInteraction::iaNone, false) == TBuResult::brError)
      state = TBuResult::brError;
    if (FBuStatus == TBuStatus::bsCancelAll)
      break;
  }
  return state;
}

TBuResult TAutoRunner::RunAutoTasks(const QString& selector, TAutoRunKind kind, TInteraction interaction)
{
  // RunTimedSlots does not reset these, so its runs add to the exit code until the next call here.
  FExitCode = 0;
  FBuStatus = TBuStatus::bsOK;
  switch (kind) {
    case TAutoRunKind::OnRequest: return RunOnRequest(selector, interaction);
    case TAutoRunKind::Logoff: return RunAtLogoff();
    case TAutoRunKind::AfterLogon:
    case TAutoRunKind::Edit: break;
  }
  return RunAfterLogon();
}
