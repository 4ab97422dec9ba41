#pragma once
// What the suite's lists of scheduled tasks (the list of scheduled tasks
// and the main window's scheduler page) show, so both show the same: the
// tasks they list, the marks beside a name, the mark and hover text of a
// task's last result, and (there and in the wizard) the notice that tasks
// will not start by themselves. GUI thread.

#include <QString>

class QLabel;
class QTreeWidgetItem;
class TTaskAction;
class TRegisteredTask;

// The tasks that run program (a file name), and every task that runs none
// of the suite's programs: no task the suite registered stays out of sight.
// A task of another program of the suite is that program's to show. Selects
// the action that runs program, if any (TScheduledTask::SelectedAction).
bool IsListedTask(TRegisteredTask& task, const QString& program);
// The task starts neither program nor any other of the suite's: its
// command line is its own.
bool IsForeignTask(TRegisteredTask& task, const QString& program);
// The action the lists show: the one that runs program, else the first
// that starts a program; nullptr for none.
TTaskAction* ShownAction(TRegisteredTask& task, const QString& program);
// The name with its marks: "Cleaner (hidden, runs rm)".
QString TaskListName(TRegisteredTask& task, const QString& program);

// A failure of the scheduler (a negative code) or of the program (an exit
// code other than 0); the scheduler's notes (running, not yet run, stopped)
// are none.
bool IsFailedResult(qint32 result);
// The hover text of a last result; empty for 0.
QString LastResultText(qint32 result);
// The result's mark and hover text on the item's column.
void ShowLastResult(QTreeWidgetItem* item, int column, qint32 result);

// Shows SchedulerTimerNotice (SchedTaskLookup.h) in label, hidden when it
// is empty; a command in it is never broken across lines (its blanks are
// no-break spaces, its hyphens followed by word joiners).
void ShowTimerNotice(QLabel* label);
