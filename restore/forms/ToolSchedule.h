#pragma once
// The scheduled-task wizard for the restore, verify and cleanup dialogs: a
// new scheduled task that runs the dialog's task file. The wizard works on
// the program's scheduler connection: the one handed over with
// SetToolScheduler, else one made at the first need and kept.
//
// GUI thread only.

#include "scheduling/SchedJobKinds.h"

#include <QString>

#include <functional>

class TTaskScheduler;

// The connection to use from now on (not owned; nullptr: make one when
// needed) and the program the tasks run (empty: the running one).
void SetToolScheduler(TTaskScheduler* scheduler, const QString& program = QString());
// Whether the scheduler answers; connects on the first call.
bool ToolSchedulerAvailable();
// The wizard for a new scheduled task of kind that runs taskFile.
void ScheduleToolTask(TTnAction kind, const QString& taskFolder, const QString& taskFile);
// The same as the dialogs' schedule hook takes it.
std::function<void(const QString& taskFolder, const QString& taskFile)> ToolScheduleHook(TTnAction kind);
