#pragma once
// Starting a restore task file: the start of a restore from the command
// line, a scheduled task or the main window. Reads the task file, opens
// the task's log, runs the restore (RestoreRun.h), and turns a run that
// could not start into its message, a log entry, the report mail and the
// exit code: 1 the task file is missing, 2 the destination cannot be
// created, 3 the backup or the destination is not there, 4 errors, 5
// cancelled, 6 a damaged or untrusted task file.
//
// Unattended starts refuse a task file that another user owns or that
// others may change: its synchronisation deletes files.
//
// Run-thread only. The observer reports and answers for the whole start.

#include "backup/BackupStart.h"
#include "foundation/Interaction.h"
#include "foundation/PreferencesFwd.h"
#include "restore/RestoreRun.h"

#include <optional>

class TRestoreTask;

struct TRestoreJobHooks {
  std::optional<TRunLogSettings> LogSettings;  // empty: the program's
  const TTnSettings* Settings = nullptr;        // null: the program's preferences
  TConfirmList Confirm;                        // interactive runs' confirmation window
  std::function<void(TRestorePrompts& prompts)> SetPrompts;
};

// Runs taskFile; wtDel: the seconds the final status waits; selAction: the
// subsequent action offered (0 none); iaMode: only iaPrompt shows messages
// and the confirmation window, iaQuiet and iaQuietError no window during
// the scan.
TJobResult StartRestoreTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                            TRunObserver& observer, const TRestoreJobHooks& hooks = {});

// Starts a job (see TWindowJob) on a thread of its own with a progress
// window as its observer and returns; done gets the job's result on the
// GUI thread when it has ended. The main program's own runner places the
// window as it was last and offers the log viewer.
using TProgressWindowRunner = std::function<void(TWindowJob job, TJobDone done)>;

// Runs task as the restore dialog shows it (its Start button), with
// messages and the confirmation window: its log is opened and the run goes
// as from a task file, except that a location or destination that cannot
// be used (errorSide) is only shown, with the field's text, and a cancel
// shows nothing more. The exit code is the run's.
TJobResult RunShownRestoreTask(TRestoreTask& task, int wtDel, TRunObserver& observer, const TRestoreJobHooks& hooks,
                               TErrorSide& errorSide);
