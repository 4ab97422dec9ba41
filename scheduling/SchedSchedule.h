#pragma once
// The schedule of one trigger as the scheduled-task wizard edits it
// (TScheduleValues with its advanced settings TAdvancedSettings), read from
// and written into a task definition, and the units in which its numbers
// are shown.
//
// Nothing typed changes on a round trip: a number of minutes or seconds is
// shown in the largest unit that divides it exactly (10500 minutes are 175
// hours, 1830 seconds stay seconds), and a trigger's end boundary is kept
// to the second, also when it lies in the past.
//
// Stateless; any thread.

#include "foundation/DateTimeUtils.h"
#include "scheduling/TaskTypes.h"

#include <QString>

class TScheduledTask;
class TTaskTrigger;

// The wake-up query of a new "On waking up the computer" schedule: the
// kernel power provider's events 107 and 507 (the computer resumed).
inline const QString DefaultWakeQuery = QStringLiteral(
    "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
    "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>");

struct TAdvancedSettings {
  bool UseEndDate = false;
  bool RepeatTask = false;
  bool StopEndDuration = false;
  bool UseLimit = false;
  bool ReRun = false;       // task setting RunIfMissed
  bool PowerOnly = true;    // DisallowOnBatteries
  bool StopBattery = true;  // StopOnBatteries
  bool WakeUp = false;      // WakeToRun
  bool NetworkOnly = false; // RunOnlyIfNetwork
  TDateTime EndDate = 0;
  int MinutesLimit = 4320;
  int MinutesInterval = 60;
  int MinutesDuration = 480;
  bool operator==(const TAdvancedSettings&) const = default;
};

// The units of the wizard's lists, by their index in the list that holds them.
enum class TTimeUnit { Days, Hours, Minutes, Seconds };

struct TUnitValue {
  TTimeUnit Unit = TTimeUnit::Minutes;
  qint64 Value = 0;
  qint64 Maximum = 0;  // of the up-down, never below Value
};

// Minutes shown in days (withDays), hours or minutes: the largest that
// divides them.
TUnitValue MinutesToUnit(qint64 minutes, bool withDays);
// Seconds shown in hours, minutes or seconds, likewise.
TUnitValue SecondsToUnit(qint64 seconds);
qint64 UnitToMinutes(TTimeUnit unit, qint64 value);
qint64 UnitToSeconds(TTimeUnit unit, qint64 value);
// What choosing a unit by hand sets: the maximum, the value and the step.
// The maxima span the same time in every unit of a field (a week less an
// hour for repetitions, ten years for the limit, a day for delays).
struct TUnitChoice {
  qint64 Maximum, Value;
  int Step;
};
TUnitChoice RepeatUnitChoice(TTimeUnit unit);  // interval and duration: hours, minutes
TUnitChoice LimitUnitChoice(TTimeUnit unit);   // days, hours, minutes
TUnitChoice DelayUnitChoice(TTimeUnit unit);   // hours, minutes, seconds
// "hour(s)", "minute(s)", ...: the unit's text in the lists.
QString TimeUnitText(TTimeUnit unit);

// The cycles of the schedule page, in the order of its list.
enum class TScheduleCycle { Daily, Weekly, Monthly, OneTime, Logon, WakeUp };

struct TScheduleValues {
  TScheduleCycle Cycle = TScheduleCycle::Daily;
  bool MonthlyDow = false;      // monthly "On:" (weeks and weekdays) rather than "Days:"
  bool Enabled = true;
  TDateTime Start = 0;          // whole minutes
  bool Activate = true;         // logon and wake-up: the start is a boundary
  int DaysInterval = 1;
  int WeeksInterval = 1;
  int DaysOfWeek = 2;           // bit 0 Sunday
  quint32 DaysOfMonth = 1;      // bit 31 the last day
  int WeeksOfMonth = 1;         // bit 4 the last week
  int MonthsOfYear = 0xFFF;     // bit 0 January
  qint64 RandomDelay = 0;       // seconds, one-time schedule
  qint64 Delay = 0;             // seconds, logon and wake-up
  QString Subscription = DefaultWakeQuery;
  QString LogonUser;
  TAdvancedSettings Adv;
};

// A new schedule that starts at start (cut to whole minutes).
TScheduleValues NewSchedule(TDateTime start);
// The trigger kind the values write.
TTaskTriggerType ScheduleTriggerType(const TScheduleValues& values);
// False for a trigger the wizard does not edit (boot, idle, a logon of any
// user, ...). now: the moment that stands in for a missing start.
bool ReadSchedule(const TTaskTrigger& trigger, TDateTime now, TScheduleValues& values);
// The task's settings that the advanced dialog shows, both ways.
void ReadTaskConditions(TScheduledTask& task, TAdvancedSettings& adv);
void WriteTaskConditions(TScheduledTask& task, const TAdvancedSettings& adv);

struct TScheduleWrite {
  int TriggerIndex = -1;  // the trigger's position in the definition
  bool ReplaceFailed = false;  // the old trigger could not be removed and was written instead
};
// Writes the values into the trigger at index (-1: a new one); a trigger of
// another kind is replaced by a new one at the end.
TScheduleWrite WriteSchedule(TScheduledTask& task, int index, const TScheduleValues& values);

// Days of week between the trigger's mask (Sunday first) and the wizard's
// list (Monday first).
int MondayFirstDays(int sundayFirst);
int SundayFirstDays(int mondayFirst);
// The date's day plus the time rounded to the nearest minute.
TDateTime RoundToMinute(TDateTime value);
