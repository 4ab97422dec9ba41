#pragma once
// Status and result of a run, and the job of a tool dialog. Stored by ordinal
// in task and settings files: append only.

// The job of a restore, verification or cleanup dialog.
enum class TAction { taRestore, taVerify, taCleanup };
// Status of a backup run.
enum class TBuStatus { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };
// Result of a backup job; brRepeat asks the caller to run the job again.
enum class TBuResult { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };
