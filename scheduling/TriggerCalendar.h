#pragma once
// When the time triggers of a task run: the model's own calendar, the
// calendar lines of the user's timer (systemd's OnCalendar=), and the
// decision of a timer run whether a run of the task is due.
//
// A time trigger (once, daily, weekly, monthly by days or by weeks) runs at
// its start time on each day its rule allows, from its start boundary on and
// before its end boundary; with a repetition it runs again every interval
// for the duration after each start (without a duration until the next
// start). Times are local clock times; a boundary written with a zone
// names one moment.
//
// Days of a weekly trigger every N weeks count whole weeks from the week
// (Sunday to Saturday) that holds the start; of a daily trigger every N
// days from the start day. Monthly days that a month lacks (the 31st in
// April) do not run there; "last day" and "last week" count from the end
// of each month.
//
// The calendar lines fire at every run and, where the rule is more than
// systemd's calendar can say (every N days or weeks, some repetitions, end
// boundaries), at more moments besides; the timer's run then asks
// DecideTimerRun, which carries out only the moments that are runs.
//
// Stateless; any thread.

#include "scheduling/TaskDefinitionData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Once, daily, weekly and the two monthly kinds.
bool IsTimeTriggerKind(int serviceType);

// The next runs of one trigger after the moment after (not at it), at most
// count; none for a disabled trigger or one of another kind.
QList<QDateTime> NextTriggerRuns(const TTriggerData& trigger, const QDateTime& after, int count);
// The latest run at or before the moment; invalid when there is none.
QDateTime LastTriggerRunAtOrBefore(const TTriggerData& trigger, const QDateTime& at);
// The next runs of all enabled time triggers of the task, merged.
QList<QDateTime> NextTaskRuns(const TTaskDefinitionData& task, const QDateTime& after, int count);

struct TCalendarSpec {
  QStringList Lines;   // values of OnCalendar=
  bool Exact = true;   // every firing from the start boundary on is a run
};
TCalendarSpec TriggerCalendarSpec(const TTriggerData& trigger);

struct TTimerDecision {
  bool Due = false;
  QDateTime Moment;   // the run moment the timer stands for; invalid when none
  int Missed = 0;     // run moments left out since the last one carried out
};
// lastHandled: the last run moment carried out or missed (invalid: none).
// A moment longer ago than tolerance seconds is a missed run unless the
// task runs missed starts (RunIfMissed).
TTimerDecision DecideTimerRun(const TTaskDefinitionData& task, const QDateTime& lastHandled, const QDateTime& now,
                              qint64 toleranceSeconds);
