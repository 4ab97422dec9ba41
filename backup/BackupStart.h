#pragma once
// Starting a backup run: the manual start from the editor and the job start
// of automatic slots, scheduled tasks and the command line. Both load and
// check the task, open the task's log, run it (again while the run asks for
// a repeat) and update the task file's counters unless the run failed.
//
// Every start validates the task first (backup/RunValidation.h), unattended
// ones too. An unattended job refuses a task file that another user owns or
// that group or others may write, since it would run that file's commands
// and deletions without anybody looking.
//
// Run-thread only. The observer reports and answers for the whole start.

#include "backup/BackupRun.h"
#include "backup/RunLog.h"

#include <QString>

#include <functional>
#include <optional>

struct TBackupRunOptions;
struct TJobResult;
class TBackupTask;
class TRunObserver;

// A run with a window: the job runs on a thread of its own with the
// window as its observer; done gets its result on the GUI thread.
using TWindowJob = std::function<TJobResult(TRunObserver& window)>;
using TJobDone = std::function<void(const TJobResult& result)>;

// What a start runs with besides the task; empty members take the
// program's values (preferences, folders).
struct TJobContext {
  std::optional<TRunLogSettings> LogSettings;
  std::optional<TRunEnvironment> Environment;
  std::optional<TRunSlot> Slot;  // the automatic slot of Nr >= 1
};

// An automatic (nr = slot 1 to 16), scheduled or command-line job (nr <= 0)
// of the task file taskPath, with the interaction and the command-line
// values of options. Repeats the run while it asks for that.
TJobResult DoBackupJob(int nr, const QString& taskPath, const TBackupRunOptions& options, TRunObserver& observer,
                       const TJobContext& context = {});

// One task file as a command-line job without a display: the exit code 0-6.
int RunBackupJob(const QString& taskPath, const TBackupRunOptions& options, TRunObserver& observer);

// The manual start of the task held by the editor (taskName empty for an
// unsaved task); the editor's questions go through the observer.
TJobResult StartDirectBackup(TBackupTask& task, const QString& taskName, const TBackupRunOptions& options,
                             TRunObserver& observer, const TJobContext& context = {});

// "TN-Zip-" and today for an empty pattern, else the pattern with its
// volume and date placeholders expanded; ".zip" added unless present.
QString MakeZipName(const QString& pattern, const QString& volumeName, int backupCount);
