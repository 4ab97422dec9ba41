#pragma once
// Interrupts of a program run from a terminal or a service manager (SIGINT,
// SIGTERM): instead of ending the process at once, they set a flag that the
// program's waits look at, and call one handler that may only do what a
// signal handler may (store to a lock-free atomic), so that a running job
// ends as cancelled and writes its log.

// Catches SIGINT and SIGTERM from now on. A second interrupt of the same
// kind ends the process as the default action would. Writes to a closed
// pipe (a terminal gone, `| head`) fail with EPIPE from now on instead of
// ending a running backup.
void CatchInterrupts();
// An interrupt has arrived since CatchInterrupts.
bool InterruptRequested();
// Called from the signal handler with context on every interrupt; nullptr
// for none. The caller keeps context alive while it is set.
void SetInterruptHandler(void (*handler)(void* context), void* context);
// Tests start over.
void ResetInterruptsForTesting();
