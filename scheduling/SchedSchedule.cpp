/*
 * Moves one trigger's schedule between a task definition and the plain values a dialog edits.
 * ReadSchedule fills the values and WriteSchedule puts them back, with ScheduleTriggerType
 * choosing the trigger kind and WriteKindValues setting the fields that only this kind has. The
 * five task-wide conditions travel apart, through ReadTaskConditions and WriteTaskConditions,
 * because they belong to the task and not to a trigger. Triggers hold durations in seconds and the
 * values hold repetition and limit in minutes; the unit functions turn such numbers into something
 * to show and back.
 */
#include "scheduling/SchedSchedule.h"

#include "foundation/Translation.h"
#include "scheduling/TaskDefinition.h"
#include "scheduling/TaskTriggers.h"

#include <cmath>

namespace {

constexpr qint64 MinutesPerDay = 1440;
// A TDateTime counts days with the time of day as the fraction, so one minute is 1/1440 and
// multiplying by 1440 gives minutes.
constexpr TDateTime OneMinute = 1.0 / 1440.0;

// Raises the maximum to a stored value that lies above the unit's usual one, so that showing it
// does not clip it: 10500 repetition minutes become 175 hours with maximum 175 instead of 167.
TUnitValue Shown(TTimeUnit unit, qint64 value, const TUnitChoice& choice)
{
  return {unit, value, qMax(choice.Maximum, value)};
}

}  // namespace

// Each unit reaches as far as the largest: a number that can be stored
// can be typed in any unit that divides it.
TUnitChoice RepeatUnitChoice(TTimeUnit unit)
{
  return unit == TTimeUnit::Hours ? TUnitChoice{167, 1, 1} : TUnitChoice{167 * 60, 30, 10};
}

TUnitChoice LimitUnitChoice(TTimeUnit unit)
{
  switch (unit) {
  case TTimeUnit::Days: return {3650, 3, 1};
  case TTimeUnit::Hours: return {3650 * 24, 6, 1};
  default: return {3650 * MinutesPerDay, 30, 10};
  }
}

TUnitChoice DelayUnitChoice(TTimeUnit unit)
{
  switch (unit) {
  case TTimeUnit::Hours: return {24, 1, 1};
  case TTimeUnit::Minutes: return {24 * 60, 1, 10};
  default: return {24 * 3600, 30, 10};
  }
}

QString TimeUnitText(TTimeUnit unit)
{
  switch (unit) {
  case TTimeUnit::Days: return _("day(s)");
  case TTimeUnit::Hours: return _("hour(s)");
  case TTimeUnit::Minutes: return _("minute(s)");
  case TTimeUnit::Seconds: return _("seconds(s)");
  }
  return {};
}

TUnitValue MinutesToUnit(qint64 minutes, bool withDays)
{
  const auto choice = withDays ? LimitUnitChoice : RepeatUnitChoice;
  // Zero divides by everything, so without the test for > 0 it would show as 0 days; it falls
  // through to 0 hours. 2880 gives 2 days, 1500 gives 25 hours, 1501 stays in minutes.
  if (withDays && minutes > 0 && minutes % MinutesPerDay == 0)
    return Shown(TTimeUnit::Days, minutes / MinutesPerDay, choice(TTimeUnit::Days));
  if (minutes % 60 == 0)
    return Shown(TTimeUnit::Hours, minutes / 60, choice(TTimeUnit::Hours));
  return Shown(TTimeUnit::Minutes, minutes, choice(TTimeUnit::Minutes));
}

TUnitValue SecondsToUnit(qint64 seconds)
{
  if (seconds > 0 && seconds % 3600 == 0)
    return Shown(TTimeUnit::Hours, seconds / 3600, DelayUnitChoice(TTimeUnit::Hours));
  if (seconds > 0 && seconds % 60 == 0)
    return Shown(TTimeUnit::Minutes, seconds / 60, DelayUnitChoice(TTimeUnit::Minutes));
  return Shown(TTimeUnit::Seconds, seconds, DelayUnitChoice(TTimeUnit::Seconds));
}

qint64 UnitToMinutes(TTimeUnit unit, qint64 value)
{
  switch (unit) {
  case TTimeUnit::Days: return value * MinutesPerDay;
  case TTimeUnit::Hours: return value * 60;
  case TTimeUnit::Minutes: return value;
  case TTimeUnit::Seconds: return value / 60;
  }
  return value;
}

qint64 UnitToSeconds(TTimeUnit unit, qint64 value)
{
  // Seconds must not pass through UnitToMinutes, whose integer division would turn 90 seconds into
  // 1 minute and so into 60 seconds.
  return unit == TTimeUnit::Seconds ? value : UnitToMinutes(unit, value) * 60;
}

TDateTime RoundToMinute(TDateTime value)
{
  // Only the fraction is rounded, and it may carry into the next day: 23:59:40 is minute 1439.67,
  // rounds to 1440 and yields midnight of the following day.
  const double day = std::floor(value);
  return day + std::round((value - day) * 1440.0) / 1440.0;
}

int MondayFirstDays(int sundayFirst)
{
  // Every day moves down one bit and Sunday goes from bit 0 to bit 6: 0x41 (Sunday and Saturday)
  // becomes 0x60.
  return ((sundayFirst >> 1) & 0x3F) | ((sundayFirst & 1) << 6);
}

int SundayFirstDays(int mondayFirst)
{
  // The inverse: 0x60 becomes 0x41 again. The mask 0x7E removes the Sunday bit that the shift
  // pushed up to bit 7.
  return ((mondayFirst << 1) & 0x7E) | ((mondayFirst >> 6) & 1);
}

TScheduleValues NewSchedule(TDateTime start)
{
  TScheduleValues v;
  // Cut, not rounded, so the start never lies after the moment passed in: 10:15:50 gives 10:15.
  v.Start = std::floor(start * 1440.0) / 1440.0;
  v.Adv.EndDate = v.Start;
  return v;
}

TTaskTriggerType ScheduleTriggerType(const TScheduleValues& values)
{
  switch (values.Cycle) {
  case TScheduleCycle::Daily: return TTaskTriggerType::ttDaily;
  case TScheduleCycle::Weekly: return TTaskTriggerType::ttWeekly;
  case TScheduleCycle::Monthly:
    return values.MonthlyDow ? TTaskTriggerType::ttMonthlyDow : TTaskTriggerType::ttMonthly;
  case TScheduleCycle::OneTime: return TTaskTriggerType::ttTime;
  case TScheduleCycle::Logon: return TTaskTriggerType::ttLogon;
  case TScheduleCycle::WakeUp: return TTaskTriggerType::ttEvent;
  }
  return TTaskTriggerType::ttDaily;
}

// Both refusals come before the first assignment, so v is untouched when the result is false. On
// success only the fields of the trigger's kind are overwritten; the others keep what v held,
// which leaves usable defaults in a fresh TScheduleValues if the user then picks another cycle.
bool ReadSchedule(const TTaskTrigger& trigger, TDateTime now, TScheduleValues& v)
{
  using T = TTaskTriggerType;
  const T type = trigger.TriggerType();
  switch (type) {
  case T::ttEvent: v.Cycle = TScheduleCycle::WakeUp; break;
  case T::ttTime: v.Cycle = TScheduleCycle::OneTime; break;
  case T::ttDaily: v.Cycle = TScheduleCycle::Daily; break;
  case T::ttWeekly: v.Cycle = TScheduleCycle::Weekly; break;
  case T::ttMonthly:
  case T::ttMonthlyDow: v.Cycle = TScheduleCycle::Monthly; break;
  case T::ttLogon:
    if (trigger.LogonUserId().isEmpty())
      return false;
    v.Cycle = TScheduleCycle::Logon;
    break;
  default: return false;
  }
  v.Enabled = trigger.Enabled();
  const TDateTime start = trigger.StartTime();
  // A start below 1, thus within day zero, counts as no boundary. The current minute then stands
  // in for it, and Activate remembers that it was not stored.
  v.Activate = start >= 1;
  v.Start = v.Activate ? start : std::floor(now * 1440.0) / 1440.0;
  // The end boundary as stored, also a past one: OK must not drop it.
  v.Adv.UseEndDate = trigger.EndTime() != 0;
  if (v.Adv.UseEndDate)
    v.Adv.EndDate = trigger.EndTime();
  v.Adv.RepeatTask = trigger.Interval() != 0;
  if (v.Adv.RepeatTask) {
    v.Adv.MinutesInterval = int(trigger.Interval() / 60);
    v.Adv.MinutesDuration = int(trigger.Duration() / 60);
  }
  v.Adv.StopEndDuration = trigger.StopAtDurationEnd();
  v.Adv.UseLimit = trigger.ExecutionTimeLimit() != 0;
  if (v.Adv.UseLimit)
    v.Adv.MinutesLimit = int(trigger.ExecutionTimeLimit() / 60);
  switch (type) {
  case T::ttEvent:
    v.Subscription = trigger.Subscription();
    v.Delay = trigger.Delay();
    break;
  case T::ttLogon:
    v.LogonUser = trigger.LogonUserId();
    v.Delay = trigger.Delay();
    break;
  case T::ttTime: v.RandomDelay = trigger.RandomDelay(); break;
  case T::ttDaily: v.DaysInterval = qMax(1, trigger.DaysInterval()); break;
  case T::ttWeekly:
    v.WeeksInterval = qMax(1, trigger.WeeksInterval());
    v.DaysOfWeek = trigger.DaysOfWeek();
    break;
  case T::ttMonthly:
    v.MonthlyDow = false;
    v.DaysOfMonth = trigger.DaysOfMonth();
    v.MonthsOfYear = trigger.MonthsOfYear();
    break;
  // Only ttMonthlyDow arrives here, since the first switch has already turned away the kinds it
  // does not list.
  default:
    v.MonthlyDow = true;
    v.WeeksOfMonth = trigger.WeeksOfMonth();
    v.DaysOfWeek = trigger.DaysOfWeek();
    v.MonthsOfYear = trigger.MonthsOfYear();
    break;
  }
  return true;
}

void ReadTaskConditions(TScheduledTask& task, TAdvancedSettings& adv)
{
  TTaskSettings& s = task.Settings();
  adv.ReRun = s.RunIfMissed();
  adv.PowerOnly = s.DisallowOnBatteries();
  adv.StopBattery = s.StopOnBatteries();
  adv.WakeUp = s.WakeToRun();
  adv.NetworkOnly = s.RunOnlyIfNetwork();
}

// Changes the definition in memory only; registering it is left to the caller, as it is after
// WriteSchedule.
void WriteTaskConditions(TScheduledTask& task, const TAdvancedSettings& adv)
{
  TTaskSettings& s = task.Settings();
  s.SetRunIfMissed(adv.ReRun);
  s.SetDisallowOnBatteries(adv.PowerOnly);
  s.SetStopOnBatteries(adv.StopBattery);
  s.SetWakeToRun(adv.WakeUp);
  s.SetRunOnlyIfNetwork(adv.NetworkOnly);
}

namespace {

// Goes by the trigger's own kind, not by v.Cycle: when WriteSchedule could not remove a trigger of
// another kind, the two differ and only fields the trigger really has may be set.
void WriteKindValues(TTaskTrigger& t, const TScheduleValues& v)
{
  using T = TTaskTriggerType;
  TDateTime start = v.Start;
  switch (t.TriggerType()) {
  case T::ttTime: t.SetRandomDelay(v.RandomDelay); break;
  case T::ttDaily: t.SetDaysInterval(qMax(1, v.DaysInterval)); break;
  case T::ttWeekly:
    t.SetWeeksInterval(qMax(1, v.WeeksInterval));
    // An empty mask would name no day at all, so it falls back to Monday (2); bits beyond the
    // seven days are dropped first, so 0x80 also ends as 2. Months, weeks and days of the month
    // below fall back to their first entry in the same way.
    t.SetDaysOfWeek(v.DaysOfWeek & 0x7F ? v.DaysOfWeek & 0x7F : 2);
    break;
  case T::ttMonthly:
    t.SetDaysOfMonth(v.DaysOfMonth ? v.DaysOfMonth : 1);
    t.SetMonthsOfYear(v.MonthsOfYear & 0xFFF ? v.MonthsOfYear & 0xFFF : 1);
    break;
  case T::ttMonthlyDow:
    t.SetWeeksOfMonth(v.WeeksOfMonth & 0x1F ? v.WeeksOfMonth & 0x1F : 1);
    t.SetDaysOfWeek(v.DaysOfWeek & 0x7F ? v.DaysOfWeek & 0x7F : 2);
    t.SetMonthsOfYear(v.MonthsOfYear & 0xFFF ? v.MonthsOfYear & 0xFFF : 1);
    break;
  case T::ttEvent:
  case T::ttLogon:
    if (t.TriggerType() == T::ttEvent)
      t.SetSubscription(v.Subscription);
    else
      t.SetLogonUserId(v.LogonUser);
    t.SetDelay(v.Delay);
    // Only logon and wake-up triggers can do without a start; for the other kinds v.Start is
    // written even when Activate is false.
    if (!v.Activate)
      start = 0;
    break;
  default: break;
  }
  t.SetStartTime(start > 0 ? RoundToMinute(start) : 0);
}

}  // namespace

TScheduleWrite WriteSchedule(TScheduledTask& task, int index, const TScheduleValues& v)
{
  const TTaskTriggerType type = ScheduleTriggerType(v);
  TScheduleWrite result;
  TTaskTrigger* t = nullptr;
  if (index >= 0 && index < task.TriggerCount()) {
    t = task.Triggers(index);
    result.TriggerIndex = index;
    if (t->TriggerType() != type) {
      // After a successful removal t must be cleared, both because its trigger is gone and because
      // a null t is what makes the code below create the new one.
      if (task.DeleteTrigger(index))
        t = nullptr;
      else
        result.ReplaceFailed = true;
    }
  }
  if (!t) {
    t = task.NewTrigger(type);
    // Taken after the insertion: with three triggers and index 0 replaced, two remain, the new one
    // is the third and its index is 2.
    result.TriggerIndex = task.TriggerCount() - 1;
  }
  t->SetEnabled(v.Enabled);
  if (!v.Adv.UseEndDate) {
    t->SetEndTime(0);
  } else {
    // An end not after the start would never let the trigger fire.
    const TDateTime start = v.Activate ? RoundToMinute(v.Start) : t->StartTime();
    // WriteKindValues stores the start later and rounded, hence the comparison with the rounded
    // value. An end of 09:00 against a start of 10:00 becomes 10:01; a later end is stored
    // unrounded and keeps its seconds.
    t->SetEndTime(v.Adv.EndDate > start ? v.Adv.EndDate : start + OneMinute);
  }
  t->SetStopAtDurationEnd(v.Adv.StopEndDuration);
  // Zero is what ReadSchedule takes as "off". The factor is widened to qint64 before multiplying
  // so that a large number of minutes cannot overflow int.
  t->SetDuration(v.Adv.RepeatTask ? qint64(v.Adv.MinutesDuration) * 60 : 0);
  t->SetInterval(v.Adv.RepeatTask ? qint64(v.Adv.MinutesInterval) * 60 : 0);
  t->SetExecutionTimeLimit(v.Adv.UseLimit ? qint64(v.Adv.MinutesLimit) * 60 : 0);
  WriteKindValues(*t, v);
  return result;
}
