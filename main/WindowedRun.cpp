#include "main/WindowedRun.h"

#include "backup/JobResult.h"
#include "backup/RunOptions.h"
#include "backup/forms/LogViewer.h"
#include "backup/forms/QueuedRunObserver.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramState.h"
#include "main/CommandLineJobs.h"
#include "main/ProgramSettings.h"
#include "restore/CleanupStart.h"
#include "restore/RestoreStart.h"
#include "restore/forms/ConfirmFilesDlg.h"
#include "restore/forms/RestoreDlg.h"
#include "ui/PrinterSettings.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"

#include "platform/InterruptSignals.h"

#include <QApplication>
#include <QTimer>

bool WindowsAvailable()
{
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void ApplyWindowStyle(bool dark)
{
  SetDarkStyle(SuiteDarkStyleName);
  if (dark || (TnSettings.ViewSettings.DarkMode && UseDarkAppsTheme()))
    SelectDarkMode(true);
}

namespace {

// The progress window of one run with its log viewer, placed from and
// saved to the program's settings file. GUI thread.
class TRunWindow {
public:
  TRunWindow(const TMainSettings& settings, int instance, bool soundOn)
      // A program that shows windows already (the main window) keeps its boxes.
      : FHeadless(dynamic_cast<TUnattendedPresenter*>(&MessagePresenter()) != nullptr)
  {
    if (FHeadless)
      UseWindowMessages(true);
    FViewer.DefaultLogFile = settings.DefLogName;
    FViewer.LogDir = settings.LogFolder;
    FViewer.Printer = LoadPrinterSettings(settings.IniName, QStringLiteral("Printer"));
    Window.LoadFromIni(settings.IniName);
    Window.WriteVersion(GetProgramTitle(3), GetUserNameLine());
    Window.SetShowOnTop(TnSettings.ViewSettings.StatusOnTop);
    Window.SetPlaySound(TnSettings.ViewSettings.PlaySound && soundOn);
    Window.SetAutoWaitTime(TnSettings.ViewSettings.AutoWaitTime);
    Window.SetInstance(instance);
    Window.SetLogViewer([this](const QString& logFile) {
      FViewer.LastLogFile = logFile;
      FViewer.ProtView(false, true);
    });
    // An interrupt (SIGTERM at logout, Ctrl+C) cancels the run and ends its status view.
    QObject::connect(&FInterrupts, &QTimer::timeout, &Window, [this] {
      if (InterruptRequested())
        Window.StopRun();
    });
    FInterrupts.start(100);
  }
  // The run has ended: the boxes are the program's again, before the next
  // run may begin.
  void Ended()
  {
    FInterrupts.stop();
    if (std::exchange(FHeadless, false))
      UseWindowMessages(false);
  }

private:
  bool FHeadless;
  TLogViewer FViewer;

public:
  TProgressWindow Window;

private:
  QTimer FInterrupts;

public:
  // Made after the window, ended before it.
  std::unique_ptr<TWindowedJob> Job;
  std::unique_ptr<TQueuedRunObserver> Observer;
};

// Starts job with the progress window and returns; done gets its result
// when the run has ended. GUI thread.
void StartWithProgressWindow(const TMainSettings& settings, int instance, bool soundOn, const TWindowedRun& run,
                             TWindowJob job, TJobDone done)
{
  auto* shown = new TRunWindow(settings, instance, soundOn);
  if (run.Started)
    run.Started(shown->Window);
  shown->Job = std::make_unique<TWindowedJob>(
      shown->Window, std::move(job), [shown, finished = run.Finished, done = std::move(done)](const TJobResult& result) {
        if (finished)
          finished();
        shown->Ended();
        // The run's thread and window end after this call has returned.
        PostToGui([shown] { delete shown; });
        if (done)
          done(result);
      });
}

// Runs job here, on a thread that goes from one run to the next, with the
// progress window made and ended on the GUI thread; returns its result.
TJobResult RunWithProgressWindow(const TMainSettings& settings, int instance, bool soundOn, const TWindowedRun& run,
                                 const TWindowJob& job)
{
  Q_ASSERT(!OnGuiThread());
  std::unique_ptr<TRunWindow> shown;
  bool adopted = false;
  CallOnGui([&] {
    shown = std::make_unique<TRunWindow>(settings, instance, soundOn);
    adopted = AdoptByModalDialog(shown->Window);
    shown->Observer = std::make_unique<TQueuedRunObserver>(shown->Window);
    if (run.Started)
      run.Started(shown->Window);
  });
  // What the run posted last comes before this call, and is drawn first.
  const auto end = [&] {
    CallOnGui([&] {
      if (run.Finished)
        run.Finished();
      shown->Ended();
      ReleaseFromDialog(shown->Window, adopted);
      shown.reset();
    });
  };
  TJobResult result;
  try {
    result = job(*shown->Observer);
  } catch (...) {
    end();
    throw;
  }
  end();
  return result;
}

}  // namespace

void StartTaskWithWindow(const QString& taskFile, const TBackupRunOptions& options, const TMainSettings& settings,
                         const TWindowedRun& run, TJobDone done)
{
  StartWithProgressWindow(settings, options.Instance, options.SoundOn, run,
                          [taskFile, options, nr = run.Nr, context = run.Context](TRunObserver& window) {
                            return DoBackupJob(nr, taskFile, options, window, context);
                          },
                          std::move(done));
}

TJobResult RunTaskWithWindow(const QString& taskFile, const TBackupRunOptions& options, const TMainSettings& settings,
                             const TWindowedRun& run)
{
  return RunWithProgressWindow(settings, options.Instance, options.SoundOn, run, [&](TRunObserver& window) {
    return DoBackupJob(run.Nr, taskFile, options, window, run.Context);
  });
}

TProgressWindowRunner ProgressWindowRunner(const TMainSettings& settings, const TWindowedRun& run)
{
  return [settings, run](TWindowJob job, TJobDone done) {
    StartWithProgressWindow(settings, 0, true, run, std::move(job), std::move(done));
  };
}

QString EditRestoreTaskInWindow(const QString& taskFile, const TMainSettings& settings)
{
  const bool boxes = WindowMessagesInUse();
  UseWindowMessages(true);
  SetRestoreDialogHost(ProgressWindowRunner(settings), {}, {});
  const QString shown = EditRestoreTask(taskFile);
  if (TRestoreDialog* dialog = RestoreDialogInstance())
    dialog->SaveToIni();
  UseWindowMessages(boxes);
  return shown;
}

namespace {

TWindowJob RestoreJob(const TRestoreJob& job)
{
  return [job](TRunObserver& window) {
    TRestoreJobHooks hooks;
    hooks.Confirm = [](const TConfirmRequest& request, TFileTransferList& list) {
      return ConfirmFileList(request, list);
    };
    return StartRestoreTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, window, hooks);
  };
}

TWindowJob CleanupJob(const TRestoreJob& job)
{
  return [job](TRunObserver& window) {
    TCleanupJobHooks hooks;
    hooks.Confirm = [](const TConfirmRequest& request, TFileTransferList& list) {
      return ConfirmFileList(request, list);
    };
    return StartCleanupTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, window, hooks);
  };
}

}  // namespace

TJobResult RunRestoreWithWindow(const TRestoreJob& job, const TMainSettings& settings)
{
  return RunWithProgressWindow(settings, 0, true, {}, RestoreJob(job));
}

TJobResult RunCleanupWithWindow(const TRestoreJob& job, const TMainSettings& settings)
{
  return RunWithProgressWindow(settings, 0, true, {}, CleanupJob(job));
}

void StartCleanupWithWindow(const TRestoreJob& job, const TMainSettings& settings, const TWindowedRun& run,
                            TJobDone done)
{
  StartWithProgressWindow(settings, 0, true, run, CleanupJob(job), std::move(done));
}

void StartCleanupFromDialog(const QString& taskFile, const TMainSettings& settings, TJobDone done)
{
  TRestoreJob job;
  job.TaskFile = taskFile;
  job.Interaction = TInteraction::iaPrompt;
  StartCleanupWithWindow(job, settings, {}, std::move(done));
}
