#pragma once
// `/schedrun:<task path>`: the main program carries out a scheduled task
// of the suite's task store (scheduling/SchedRun.h) and ends with the exit
// code of the task's program. The service and timer units of the task, its
// autostart entry and "run now" start the program so; nothing is shown.
//
// Main thread of a program without windows.

#include "scheduling/TaskUnits.h"

struct TCmdLineState;
struct TJobEnvironment;
struct TMainSettings;

// Where this program's scheduler keeps its tasks, and how it starts the
// runner: this executable, with the settings file when the command line
// named one, so the runner finds the same store.
TSchedulerPaths ProgramSchedulerPaths(const TCmdLineState& cmd, const TMainSettings& settings);

int RunScheduledTaskJob(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env);
