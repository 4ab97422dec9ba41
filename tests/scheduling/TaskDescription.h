/*
 * Turns a task or a whole folder into text that is equal when the tasks are. DescribeFolder()
 * heads each task with its name and leaves the fields to Describe(), which writes them in a fixed
 * order and numbers triggers and actions by their place in the list. Values are not escaped, so
 * one with a line break covers several lines. The text is for comparing, not for reading back.
 */
#pragma once
// Everything the model offers of a task as "key=value" lines, so that two
// processes can compare what they see of the same store.

#include "scheduling/TaskScheduler.h"
#include "transfer/WorkerThread.h"

#include <QDateTime>
#include <QStringList>

// Pads to eight hex digits: 1 becomes 0x00000001.
inline QString MaskText(quint32 v)
{
  return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

// Zero stands for "no date" and gives an empty text. Other times are written as local time in
// whole seconds, so smaller differences do not show.
inline QString TimeText(TDateTime t)
{
  return t ? LocalQtFromDateTime(t).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) : QString();
}

// Everything the model offers of a task, one "key=value" per line.
inline QString Describe(TScheduledTask& t)
{
  QStringList lines;
  auto add = [&lines](const QString& key, const QString& value) { lines << key + u'=' + value; };
  // Flags pass through here as well and come out as 0 or 1.
  auto num = [](qint64 v) { return QString::number(v); };
  add("Description", t.Description());
  add("Author", t.Author());
  add("Documentation", t.Documentation());
  add("Date", TimeText(t.Date()));
  add("UserData", t.UserData());
  // The bars stay even when a part is empty, so a value that moved from one field to another still
  // changes the line.
  add("Principal", t.Id() + u'|' + t.UserId() + u'|' + t.GroupId() + u'|' + t.DisplayName());
  add("LogonType", num(int(t.LogonType())));
  add("HighestRunLevel", num(t.HighestRunLevel()));
  add("Compatibility", t.CompatibilityAsString());
  TTaskSettings& s = t.Settings();
  add("AllowDemandStart", num(s.AllowDemandStart()));
  add("AllowHardTerminate", num(s.AllowHardTerminate()));
  add("DeleteExpiredTaskAfter", num(s.DeleteExpiredTaskAfter()));
  add("ExecutionTimeLimit", num(s.ExecutionTimeLimit()));
  add("RunIfMissed", num(s.RunIfMissed()));
  add("RunOnlyIfIdle", num(s.RunOnlyIfIdle()));
  add("RunOnlyIfNetwork", num(s.RunOnlyIfNetwork()));
  add("MultipleInstances", num(int(s.MultipleInstances())));
  add("Priority", num(int(s.Priority())));
  add("Restart", num(s.RestartCount()) + u'/' + num(s.RestartInterval()));
  add("WakeToRun", num(s.WakeToRun()));
  add("Batteries", num(s.DisallowOnBatteries()) + u'/' + num(s.StopOnBatteries()));
  TTaskIdleSettings& idle = s.IdleSettings();
  add("Idle", num(idle.IdleDuration()) + u'/' + num(idle.WaitTimeout()) + u'/' + num(idle.StopOnIdleEnd()) + u'/' +
                  num(idle.RestartOnIdle()));
  for (int i = 0; i < t.TriggerCount(); ++i) {
    const TTaskTrigger* g = t.Triggers(i);
    // The index in the key keeps triggers of one type apart and makes a changed order visible:
    // "Trigger0.Type", "Trigger1.Type".
    const QString p = QStringLiteral("Trigger%1.").arg(i);
    add(p + "Type", g->TriggerTypeAsString() + u'/' + num(int(g->TriggerType())));
    add(p + "Id", g->Id());
    add(p + "Enabled", num(g->Enabled()));
    add(p + "Bounds", TimeText(g->StartTime()) + u'|' + TimeText(g->EndTime()) + u'|' + num(g->UseTimeZone()));
    add(p + "Limit", num(g->ExecutionTimeLimit()));
    add(p + "Repeat", num(g->Interval()) + u'/' + num(g->Duration()) + u'/' + num(g->StopAtDurationEnd()));
    add(p + "RandomDelay", num(g->RandomDelay()));
    add(p + "Delay", num(g->Delay()));
    add(p + "DaysInterval", num(g->DaysInterval()));
    add(p + "DaysOfWeek", num(g->DaysOfWeek()));
    add(p + "WeeksInterval", num(g->WeeksInterval()));
    add(p + "WeeksOfMonth", num(g->WeeksOfMonth()));
    add(p + "DaysOfMonth", MaskText(g->DaysOfMonth()));
    add(p + "MonthsOfYear", num(g->MonthsOfYear()));
    add(p + "LogonUserId", g->LogonUserId());
    add(p + "Subscription", g->Subscription());
  }
  for (int i = 0; i < t.ActionCount(); ++i) {
    const TTaskAction* a = t.Actions(i);
    const QString p = QStringLiteral("Action%1.").arg(i);
    add(p + "Type", a->ActionTypeAsString() + u'|' + a->Id());
    // Path, arguments and folder are written only for actions that start a program. Other kinds
    // show just their type and id.
    if (a->ActionType() == TTaskActionType::taExec) {
      add(p + "Path", a->Path());
      // Brackets keep the borders of the arguments: {"a b", "c"} gives [a b][c]. An empty list
      // gives [], the same as a single empty argument.
      add(p + "Args", u'[' + a->ArgumentList().join(QStringLiteral("][")) + u']');
      add(p + "WorkDir", a->WorkingDirectory());
    }
  }
  return lines.join(u'\n');
}

// Tasks come in the order of the folder's list, and subfolders are not entered. An empty folder
// gives an empty text.
inline QString DescribeFolder(TTaskFolder& folder)
{
  QStringList tasks;
  for (int i = 0; i < folder.TaskCount(); ++i)
    tasks << QStringLiteral("== ") + folder.Tasks(i)->TaskName() + u'\n' + Describe(*folder.Tasks(i)->Definition());
  return tasks.join(u'\n');
}

