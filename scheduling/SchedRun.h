#pragma once
// The run of a stored task, which the main program carries out for
// `/schedrun:<task path>`:
//   - on demand (no trigger): the task runs now, unless it is disabled or
//     may not start on demand;
//   - for its timer ("timer"): only when a run of a time trigger is due now
//     (DecideTimerRun, TriggerCalendar.h); a moment that came too late is
//     counted as missed unless the task runs missed starts;
//   - at logon ("logon"): when an enabled logon trigger is for this user,
//     after its delay.
// A triggered run also keeps the task's conditions (not on battery, only
// with a network) and counts a run they stopped as missed.
//
// The run takes the task's lock (TTaskStore::LockFileName) for its length,
// so a second run follows the task's rule for more instances (ignore the
// new one, run beside it, wait, or stop the old one). It starts the first
// program action of the task as a program with its argument list, never
// through a shell, in its working folder, waits for it (ending it after the
// task's time limit, or when the run is interrupted: SIGTERM from Stop),
// and records the last run time and the exit code as the last result in
// the task's state file. A task that runs as another account is started
// through runuser, which only the administrator may do.
//
// Blocks the calling thread until the program ends; main thread of a
// program without windows.

#include "scheduling/TaskUnits.h"

#include <QString>

struct TSchedRunOutcome {
  int ExitCode = 0;   // of the runner: the program's exit code, 0 when nothing was due, 1 when the task could not run
  bool Ran = false;
  QString Message;    // for standard error; empty when there is nothing to say
};

TSchedRunOutcome RunScheduledTask(const TSchedulerPaths& paths, const QString& taskPath, const QString& trigger);
