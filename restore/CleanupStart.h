#pragma once
// Starting a cleanup task file: the start of a cleanup from the command
// line, a scheduled task or the main window. Reads the task file into the
// task, opens the task's log, runs the cleanup (CleanupRun.h), and turns a
// run that could not start into its message, a log entry, the report mail
// and the exit code: 1 the task file is missing, 3 the backup folder, the
// FTP connection or the folder to compare with is not there, 4 errors, 5
// cancelled, 6 a damaged, cut or untrusted task file (or a folder or fifo
// given as one) or an invalid free-space size. The reader's warnings go
// to the log and the observer.
//
// Unattended starts never ask, and refuse a task file that another user
// owns or that others may change: a cleanup deletes files.
//
// Run-thread only. The observer reports and answers for the whole start.

#include "backup/BackupStart.h"
#include "foundation/Interaction.h"
#include "foundation/PreferencesFwd.h"
#include "restore/RestoreRun.h"

#include <optional>

class TCleanupTask;

struct TCleanupJobHooks {
  std::optional<TRunLogSettings> LogSettings;  // empty: the program's
  const TTnSettings* Settings = nullptr;        // null: the program's preferences
  TConfirmList Confirm;                        // interactive runs' confirmation window
  // The task the run uses (the dialog's, so it keeps what the file held);
  // unset: a task of its own.
  TCleanupTask* Task = nullptr;
};

// Runs taskFile; wtDel: the seconds the final status waits; selAction: the
// subsequent action offered (0 none); iaMode: only iaPrompt shows messages
// and the confirmation window, iaQuiet and iaQuietError no window during
// the scan.
TJobResult StartCleanupTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                            TRunObserver& observer, const TCleanupJobHooks& hooks = {});
