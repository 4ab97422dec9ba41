#pragma once
// What the programs of the suite do with the scheduled tasks of a job
// besides creating and editing them: find a job's task by its user data,
// list the tasks that run a program, show a task's state, run or delete a
// task, and delete one trigger of it. The scheduled-task wizard's window
// offers these over one TSchedTaskLookup; the starter, the planner and the
// mail-profile backup use them the same way.
//
// Task indexes are folder positions + 1 (the form in which the wizard takes
// an existing task), 0 meaning none; trigger indexes count from 0. Without
// a connection every lookup finds nothing and changes nothing.
//
// Messages go through the suite's message boxes (foundation/MessageBoxes.h),
// which answer by themselves in unattended runs. GUI thread.

#include "foundation/MsgTypes.h"
#include "scheduling/SchedJobKinds.h"

#include <QList>
#include <QString>

class TTaskScheduler;

struct TActiveTask {
  QString Name;
  int FolderIndex = -1;
};

class TSchedTaskLookup {
public:
  // The connection made at start; not owned.
  void InitTaskScheduler(TTaskScheduler* scheduler) { FTaskSchedule = scheduler; }
  bool IsAvailable() const { return FTaskSchedule != nullptr; }
  TTaskScheduler* TaskSchedule() const { return FTaskSchedule; }

  // 1 + the folder position of the first task whose user data is the
  // kind's word, "-" and userId (without regard to case); 0 for none.
  int GetUserTask(TTnAction kind, const QString& userId) const;
  // The tasks, in folder order, with an exec action whose program ends
  // with filter (a file name); the result is always 0.
  int GetActiveTasks(const QString& filter, QList<TActiveTask>& list) const;
  // "Status: ...", "Last run time: ...", "Next run time: ..." on three
  // lines; empty for an index out of range.
  QString GetStatus(int index) const;
  // Errors of the run reach the caller.
  void RunTask(int index) const;
  void DeleteTask(int index) const;
  // mrOk, mrCancel, or mrRetry when registering again failed for the
  // account (the caller asks again).
  TModalResult DeleteTrigger(int index, int triggerIndex) const;

private:
  TTaskScheduler* FTaskSchedule = nullptr;
};

// The text of a failed connection.
QString GetSchedulerErrorText(qint32 code);
// What the connection's result means for the user: empty when tasks are
// stored and fire; in plain words when they are stored but will not fire
// (and how a service manager of the user comes to run); GetSchedulerErrorText
// for a failure.
QString GetSchedulerStatusText(qint32 code);
// What the scheduling windows say while nothing starts tasks by themselves
// (the user's service manager, asked now, does not answer); empty while it
// runs.
QString SchedulerTimerNotice();
// The account failures (low 16 bits 1326 to 1332) after which the user
// may try again.
bool IsAccountError(quint32 code);
