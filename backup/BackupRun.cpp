/*
 * Runs one backup task from its first stage to its result. The entry point stores the call's
 * arguments in the run context, which the stages share by reference, and then calls the stages in
 * a fixed order. The opening can end the run early with a result of its own, while a destination
 * that cannot be prepared skips just the entries, the zip archives and the document copy, so the
 * closing still runs. An exception from a stage goes to the closing's error path and gives an
 * error result.
 */
#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/RunEnums.h"
#include "backup/ZipRun.h"
#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/NetConnections.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"

// What every way out of a run does once the lock file step is reached.
struct TBackupRun::TFinalProtection {
  TRunContext& Run;
  ~TFinalProtection()
  {
    CloseNetConnection();
    Run.DestLock.Release();
    if (Run.LockCreated)
      DeleteLockFile();
    Run.LockCreated = false;
    Run.KeepAwake.Release();
  }
};

TBackupRun::TBackupRun(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
                       TRunEnvironment environment)
    : FRun(task, log, observer, options, std::move(environment)),
      FOpening(FRun),
      FDestination(FRun),
      FSnapshots(FRun, FDestination),
      FZip(FRun),
      FEntries(FRun, FDestination, FZip),
      FClosing(FRun, FSnapshots, FDestination)
{
}

TBackupRun::~TBackupRun() = default;

TBuResult TBackupRun::RunBackupTask(int slot, const QString& taskName, TInteraction interAct)
{
  FRun.Slot = slot;
  FRun.TaskName = taskName;
  FRun.InterAct = interAct;
  // Declared before the hold and outside the try block, so its destructor runs last: connection,
  // locks and keep-awake are given back after the closing, also when a catch handler did the
  // closing.
  TFinalProtection protection{FRun};
  // The run's workers wait on its pause.
  const TRunHoldScope hold(FRun.Control.Hold());
  // Whatever a step throws ends the run as an error: the closing steps run,
  // the holds are released as on every other way out, the caller closes the log.
  try {
    return RunStages();
  } catch (const EInOutError& e) {
    FClosing.UnexpectedError(SystemErrorText(e.ErrorCode()));
  } catch (const std::exception& e) {
    FClosing.UnexpectedError(QString::fromUtf8(e.what()));
  } catch (...) {
    FClosing.UnexpectedError(_("unknown failure"));
  }
  return TBuResult::brError;
}

TBuResult TBackupRun::RunStages()
{
  if (!FOpening.Begin())
    return TBuResult::brError;
  ResetState();
  if (const std::optional<TBuResult> end = FOpening.Open())
    return *end;
  FSnapshots.Make();
  FEntries.ShowTotalAmount();
  if (FDestination.Prepare()) {
    FEntries.Run();
    FRun.Control.HoldAtStep();
    FZip.Finish();
    FDestination.End();
    FSnapshots.CopyDocument();
  }
  FRun.Control.HoldAtStep();
  FClosing.Close();
  return FClosing.Finish();
}

void TBackupRun::ResetState()
{
  // The exit code is left out here on purpose of a repeated sequence: it carries over until
  // SetExitCode changes it.
  FRun.ActPwd.clear();
  FRun.Encrypt = false;
  FRun.BuStatus = TBuStatus::bsOK;
  FRun.Counters = TRunCounters();
  FRun.FatalText.clear();
  FRun.BaseDir.clear();
  FRun.Snapshots.Drive.clear();
  FRun.Snapshots.Document.clear();
  FRun.LastEntryRoot.clear();
  FRun.MovedSources.clear();
  FRun.ArchivedSources.clear();
  FRun.HeldCopies.clear();
  FRun.NetConnected = false;
  FRun.Control.Reset();
  FRun.RunZip.reset();
  FOpening.Reset();
  FClosing.Reset();
}
