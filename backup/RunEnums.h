#pragma once
// Status and result of a run, and where its windows go. Stored by ordinal
// in task and settings files: append only.

// The job of a restore, verification or cleanup dialog.
enum class TAction { taRestore, taVerify, taCleanup };
// Placement of the status window.
enum class TStatusStyle { ssDefault, ssNormal, ssOnTop, ssBehind };
// Status of a backup run.
enum class TBuStatus { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };
// Result of a backup job; brRepeat asks the caller to run the job again.
enum class TBuResult { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };
