#pragma once
// Starting a verify task file: from the command line, a scheduled task or
// the main window. Reads the task file, opens the task's log, runs the
// verification (VerifyRun.h), and turns a run that could not start into
// its message, a log entry, the report mail and the exit code: 1 the task
// file is missing, 3 the backup, the compare folder or the location is not
// there (an empty location too), 4 files missing or different, 5
// cancelled, 6 a damaged or untrusted task file.
//
// Run-thread only. The observer reports and answers for the whole start.

#include "backup/BackupStart.h"
#include "foundation/Interaction.h"
#include "foundation/PreferencesFwd.h"
#include "restore/VerifyRun.h"

#include <optional>

struct TVerifyJobHooks {
  std::optional<TRunLogSettings> LogSettings;  // empty: the program's
  const TTnSettings* Settings = nullptr;        // null: the program's preferences
  // The log mode of a task file without its own; empty: the preferences'.
  std::optional<int> ProtMode;
  std::function<void(TRestorePrompts& prompts)> SetPrompts;
  // Sees the run when it ends (tests, the dialog).
  std::function<void(const TVerifyRun& run)> Finished;
};

TJobResult StartVerifyTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                           TRunObserver& observer, const TVerifyJobHooks& hooks = {});

class TVerifyTask;

// Runs task as the verify dialog shows it (its Start button), with
// messages: a location or compare folder that cannot be used (errorSide)
// is named with the field's text and not logged; the exit code is the
// run's, 3 for such a folder.
TJobResult RunShownVerifyTask(TVerifyTask& task, int wtDel, TRunObserver& observer, const TVerifyJobHooks& hooks,
                              TErrorSide& errorSide);
