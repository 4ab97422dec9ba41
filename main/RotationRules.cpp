/*
 * Converts a stored schedule into dialog values, applies the user's edits to them and writes them
 * back. RotationFormOf fills the form, the Change functions alter it in place, and
 * StoreRotationForm turns it into schedule fields. A new recurrence other than rcNone, and a new
 * mode in a daily one, go on through ChangeSteps, which reads Recurrence and Mode, so both must be
 * set before that call.
 */
#include "main/RotationRules.h"

#include "backup/TaskEnums.h"
#include "main/AutoTasks.h"

namespace {

constexpr int DailyStepsMax = 366;
constexpr int WeeklyStepsMax = 52;
constexpr int StepsOfAWeek = 7;
constexpr int WeeklyStepsProposed = 4;

// Zero needs its own test because 0 % 7 is 0. Shown and stored counts give the same answer: 7
// steps in a double mode are stored as 14, and both are whole weeks.
bool IsWeeklyCycle(int recurrence, int steps)
{
  return recurrence == rcDaily && steps > 0 && steps % StepsOfAWeek == 0;
}

// The current step of a weekly cycle is today's week day, fixed.
void FixCurrentToToday(TRotationForm& form, TDateTime today)
{
  form.Current = DayOfTheWeek(today);
  form.CurrentEnabled = false;
}

}  // namespace

TRotationForm RotationFormOf(const TSchedule& schedule, TDateTime today)
{
  TRotationForm f;
  f.Mode = int(schedule.SchedMode);
  f.Steps = IsDoubleMode(f.Mode) ? schedule.NumZyk / 2 : schedule.NumZyk;
  // At least 1, so that the range for Current below is not empty at 0 steps.
  f.CurrentMax = qMax(f.Steps, 1);
  f.Recurrence = qBound(0, schedule.StepMode, int(rcOncePerWeek));
  f.FullDay = qBound(0, schedule.FullZyk, 6);
  f.LastZyk = schedule.LastZyk;
  if (f.Recurrence != rcNone) {
    f.StepsEnabled = f.ModeEnabled = true;
    f.StepsMax = f.Recurrence == rcDaily ? DailyStepsMax : WeeklyStepsMax;
    if (IsWeeklyCycle(f.Recurrence, schedule.NumZyk)) {
      FixCurrentToToday(f, today);
    } else {
      f.CurrentEnabled = true;
      f.Current = qBound(1, schedule.AktZyk, f.CurrentMax);
    }
  }
  f.FullVisible = f.Mode != 0 && IsWeeklyCycle(f.Recurrence, schedule.NumZyk);
  // A cycle that still waits for its full-backup day shows that choice.
  f.StartImmediately = !(f.Recurrence != rcNone && schedule.LastZyk == RestartCycle);
  return f;
}

void ChangeSteps(TRotationForm& form, int steps, TDateTime today)
{
  form.Steps = steps;
  form.CurrentMax = qMax(steps, 1);
  if (IsWeeklyCycle(form.Recurrence, steps)) {
    FixCurrentToToday(form, today);
  } else {
    // The old step may lie beyond the new count, such as step 9 after a change to 4 steps.
    form.Current = 1;
    form.CurrentEnabled = true;
  }
  // CurrentEnabled was set just above, so false here means a weekly cycle.
  form.FullVisible = form.Mode != 0 && !form.CurrentEnabled;
}

void ChangeRecurrence(TRotationForm& form, int recurrence, TDateTime today)
{
  // Picking the same recurrence again must not reset the steps or mark the cycle for a restart.
  if (recurrence == form.Recurrence)
    return;
  form.Recurrence = recurrence;
  form.RecurrenceChanged = true;
  form.LastZyk = RestartCycle;
  form.FullVisible = false;
  if (recurrence == rcNone) {
    form.StepsEnabled = form.ModeEnabled = form.CurrentEnabled = false;
    form.Mode = 0;
    return;
  }
  form.StepsEnabled = form.ModeEnabled = true;
  if (recurrence == rcDaily) {
    form.StepsMax = DailyStepsMax;
    ChangeSteps(form, StepsOfAWeek, today);
  } else {
    form.StepsMax = WeeklyStepsMax;
    ChangeSteps(form, WeeklyStepsProposed, today);
  }
}

void ChangeRotationMode(TRotationForm& form, int mode, TDateTime today)
{
  form.Mode = mode;
  // A daily rotation with full backups proposes a weekly cycle; the
  // weekly recurrences keep their steps and the user's current step.
  if (form.Recurrence == rcDaily) {
    form.StepsMax = DailyStepsMax;
    ChangeSteps(form, StepsOfAWeek, today);
    return;
  }
  form.FullVisible = false;
}

void ChooseStart(TRotationForm& form, bool immediately)
{
  form.StartImmediately = immediately;
  form.StartChosen = true;
}

void StoreRotationForm(const TRotationForm& form, TSchedule& schedule, TDateTime today)
{
  schedule.StepMode = form.Recurrence;
  schedule.SchedMode = TSchedMode(qBound(0, form.Mode, int(TSchedMode::smIncr2)));
  schedule.NumZyk = IsDoubleMode(form.Mode) ? form.Steps * 2 : form.Steps;
  // The week day is taken anew from the caller's date, since form.Current may date from when the
  // dialog was filled.
  schedule.AktZyk = IsWeeklyCycle(form.Recurrence, schedule.NumZyk) ? DayOfTheWeek(today) : form.Current;
  schedule.FullZyk = form.Recurrence == rcDaily ? form.FullDay : 0;
  // A running cycle goes on unless the user restarts it or changed its recurrence.
  const bool startDecided = form.FullVisible && (form.StartChosen || form.RecurrenceChanged);
  // StartImmediately is also true for a cycle that is merely running, so testing it alone would
  // reset LastZyk on every store.
  if (startDecided && form.StartImmediately) {
    schedule.WeekZyk = 0;
    schedule.LastZyk = 0;
  } else {
    schedule.LastZyk = form.LastZyk;
  }
}
