/*
 * Binds the function members of TJobEnvironment to the backup, restore, cleanup and verify runs,
 * their windowed forms, and the session and power calls. Members that need a display are filled
 * only when WindowsAvailable() says so, so a caller tests them before use. Each run without a
 * window gets an observer of its own, which as a rule also ties an interrupt to the control object
 * of that run. The slot runner and the wait for slots share one flag, through which the wait tells
 * later runs that the session is ending.
 */
#include "backup/HeadlessObserver.h"
#include "backup/JobResult.h"
#include "backup/RunOptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ShutdownModes.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "main/CommandLineJobs.h"
#include "main/EndActions.h"
#include "main/ProgramSettings.h"
#include "main/SlotWait.h"
#include "main/WindowedRun.h"
#include "platform/InterruptSignals.h"
#include "restore/CleanupStart.h"
#include "restore/RestoreStart.h"
#include "restore/VerifyStart.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShowMessageDlg.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

// The handler carries an untyped pointer, so whatever is registered together with this function
// has to be a TRunControl.
void CancelRun(void* control)
{
  static_cast<TRunControl*>(control)->RequestCancel(true);
}

// An interrupt (Ctrl+C, SIGTERM) cancels the run in progress, which then
// closes its log and ends as aborted.
class TInterruptibleObserver : public THeadlessObserver {
public:
  // A run may return without reaching CloseProgress; clearing here as well keeps the handler from
  // holding a control pointer beyond the observer's life.
  ~TInterruptibleObserver() override { SetInterruptHandler(nullptr, nullptr); }
  void ShowProgress(const TProgressStart& start) override
  {
    THeadlessObserver::ShowProgress(start);
    if (start.Control) {
      SetInterruptHandler(CancelRun, start.Control);
      // The interrupt may have come before the handler was set. Testing after the registration
      // leaves no gap between the two; one interrupt may then request the cancel twice.
      if (InterruptRequested())
        start.Control->RequestCancel(true);
    }
  }
  void CloseProgress() override
  {
    // The handler goes first, so that an interrupt during the closing no longer reaches the run's
    // control.
    SetInterruptHandler(nullptr, nullptr);
    THeadlessObserver::CloseProgress();
  }
};

// A suspend mode wins over a shutdown mode when both are set. With neither, the result is true and
// error stays untouched, so "nothing to do" counts as success.
bool LogindEndAction(const TEndAction& end, QString* error)
{
  if (end.Suspend != TSuspendMode::smNone)
    return PerformSuspendMode(end.Suspend, error);
  return end.Down == TDownMode::dmNone || PerformDownMode(end.Down, error);
}

}  // namespace

TJobEnvironment ProgramJobEnvironment(const TMainSettings& settings)
{
  TJobEnvironment env;
  // The lambdas hold a copy of settings because the environment outlives this call; fields the
  // caller changes afterwards don't reach these runs.
  if (WindowsAvailable())
    env.RunTaskWithWindow = [settings](const QString& taskFile, const TBackupRunOptions& options) {
      return RunTaskWithWindow(taskFile, options, settings);
    };
  if (WindowsAvailable())
    env.RunRestoreTaskWithWindow = [settings](const TRestoreJob& job) { return RunRestoreWithWindow(job, settings); };
  if (WindowsAvailable())
    env.RunCleanupTaskWithWindow = [settings](const TRestoreJob& job) { return RunCleanupWithWindow(job, settings); };
  if (WindowsAvailable())
    env.EditRestoreTask = [settings](const QString& taskFile) { return EditRestoreTaskInWindow(taskFile, settings); };
  if (WindowsAvailable())
    env.PickDefaultTask = [taskFolder = settings.TaskFolder](const QString& current) {
      // Messages go to windows just for this question and the file dialog. Every path has to come
      // to the switch back below, so an early return in between would leave the rest of the job
      // with window messages.
      UseWindowMessages(true);
      QString chosen;
      if (ConfirmMessage(_("Until now, no default task for one-click backup was specified!\r\nSelect a task?")))
        chosen = ChooseBackupTaskFile(nullptr, _("Select default backup task"),
                                      QFileInfo(current).isFile() ? current : taskFolder, false);
      UseWindowMessages(false);
      return chosen;
    };
  env.RunRestoreTask = [](const TRestoreJob& job) {
    TInterruptibleObserver observer;
    return StartRestoreTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, observer);
  };
  env.RunCleanupTask = [](const TRestoreJob& job) {
    TInterruptibleObserver observer;
    return StartCleanupTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, observer);
  };
  env.RunVerifyTask = [](const TRestoreJob& job) {
    TInterruptibleObserver observer;
    return StartVerifyTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, observer);
  };
  env.RunTask = [](const QString& taskFile, const TBackupRunOptions& options) {
    TInterruptibleObserver observer;
    // The 0 stands where the slot runner passes its slot number from 1 to 16.
    return DoBackupJob(0, taskFile, options, observer);
  };
  // The runs at logoff start after the interrupt that ends the session:
  // that one must not cancel them.
  auto atLogoff = std::make_shared<bool>(false);
  // The flag is held by shared_ptr because both lambdas, and any copies of the environment, must
  // see the same value; it is read at the start of each run.
  env.RunSlotTask = [atLogoff](int nr, const QString& taskFile, const TBackupRunOptions& options,
                               const TRunSlot& slot) {
    TJobContext context;
    context.Slot = slot;
    // TInterruptibleObserver would test InterruptRequested() in ShowProgress and cancel such a run
    // at its very start, hence the plain observer.
    if (*atLogoff) {
      THeadlessObserver observer;
      return DoBackupJob(nr, taskFile, options, observer, context);
    }
    TInterruptibleObserver observer;
    return DoBackupJob(nr, taskFile, options, observer, context);
  };
  const QString iniName = settings.IniName;
  env.WaitForSlots = [atLogoff, iniName](TAutoTaskList& autoTasks, const TAutoRunHooks& hooks,
                                         const std::function<bool()>& stopWaiting, std::function<void(int)> done) {
    WaitForPendingSlots(autoTasks, hooks, iniName, [atLogoff] { *atLogoff = true; }, stopWaiting, std::move(done));
  };
  env.Now = NowDateTime;
  // Taken once here, whereas Now is asked anew at each call.
  env.LogonTime = GetLogonTime();
  env.PerformEndAction = LogindEndAction;
  env.LockSession = LockSession;
  env.Interrupted = InterruptRequested;
  env.Program = QCoreApplication::applicationFilePath();
  return env;
}
