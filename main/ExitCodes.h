#pragma once
// The program's exit code across several runs, and whether an end action
// may follow it.
//
// Codes: 0 success, 1 task file not found, 2 destination not found, 3 source
// directory not found, 4 errors during the backup, 5 aborted, 6 invalid
// task. Stateless.

#include "backup/RunEnumsFwd.h"
#include "foundation/ShutdownModes.h"

// The code after a run that ended with next, where the earlier runs gave
// current: a failure (1, 2, 3, 5, 6) replaces what was there; errors (4)
// count only while nothing worse happened; success changes nothing. This is
// how runs in sequence combine.
int CombineExitCodes(int current, int next);

// The more severe of two codes, for runs side by side, whose order means
// nothing: success, then errors (4), a missing source (3), an abort (5), and
// the runs that backed up nothing: task file not found (1), destination not
// found (2), invalid task (6); any other value ranks above them all, a
// larger one higher. Either order gives the same code.
int MostSevereExitCode(int a, int b);

// The end action may follow a job that ended with exitCode: always after an
// abort (5) or with no bits set; otherwise not when noActionOnError has the
// bit of the code (0x01 for 1, 0x02 for 2, 0x04 for 3, 0x08 for 6, 0x10 for 4).
bool EndActionAllowed(int exitCode, int noActionOnError);

// What the computer does after the jobs.
struct TEndAction {
  TDownMode Down = TDownMode::dmNone;
  TSuspendMode Suspend = TSuspendMode::smNone;
  bool operator==(const TEndAction&) const = default;
};

// The end action a job's result asks for, when it is allowed (the exit
// code, NoActionOnError and AllowAction) and not brOK: brShutdown gives
// dmIdleOff when the command line asked for that, else dmShutdown;
// brLogOff dmLogOff; brStandby and brHibernate the suspend modes.
TEndAction EndActionOfResult(TBuResult result, int exitCode, int noActionOnError, bool allowAction, bool idleOffAsked);
