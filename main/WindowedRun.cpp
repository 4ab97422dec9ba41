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

// Runs job with the progress window, placed from and saved to the
// program's settings file.
TJobResult RunWithProgressWindow(const TMainSettings& settings, int instance, bool soundOn, const TWindowedRun& run,
                                 const std::function<TJobResult(TRunObserver& observer)>& job)
{
  // A program that shows windows already (the main window) keeps its boxes.
  const bool headless = dynamic_cast<TUnattendedPresenter*>(&MessagePresenter()) != nullptr;
  if (headless)
    UseWindowMessages(true);
  TLogViewer viewer;
  viewer.DefaultLogFile = settings.DefLogName;
  viewer.LogDir = settings.LogFolder;
  viewer.Printer = LoadPrinterSettings(settings.IniName, QStringLiteral("Printer"));

  TProgressWindow window;
  window.LoadFromIni(settings.IniName);
  window.WriteVersion(GetProgramTitle(3), GetUserNameLine());
  window.SetShowOnTop(TnSettings.ViewSettings.StatusOnTop);
  window.SetPlaySound(TnSettings.ViewSettings.PlaySound && soundOn);
  window.SetAutoWaitTime(TnSettings.ViewSettings.AutoWaitTime);
  window.SetInstance(instance);
  window.SetLogViewer([&viewer](const QString& logFile) {
    viewer.LastLogFile = logFile;
    viewer.ProtView(false, true);
  });
  // An interrupt (SIGTERM at logout, Ctrl+C) cancels the run and ends its status view.
  QTimer interrupts;
  QObject::connect(&interrupts, &QTimer::timeout, &window, [&window] {
    if (InterruptRequested())
      window.StopRun();
  });
  interrupts.start(100);
  if (run.Started)
    run.Started(window);
  const TJobResult result = RunJobWithWindow(window, job);
  if (run.Finished)
    run.Finished();
  if (headless)
    UseWindowMessages(false);
  return result;
}

}  // namespace

TJobResult RunTaskWithWindow(const QString& taskFile, const TBackupRunOptions& options, const TMainSettings& settings,
                             const TWindowedRun& run)
{
  return RunWithProgressWindow(settings, options.Instance, options.SoundOn, run, [&](TRunObserver& window) {
    return DoBackupJob(run.Nr, taskFile, options, window, run.Context);
  });
}

TProgressWindowRunner ProgressWindowRunner(const TMainSettings& settings, const TWindowedRun& run)
{
  return [settings, run](const std::function<TJobResult(TRunObserver& window)>& job) {
    return RunWithProgressWindow(settings, 0, true, run, job);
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

TJobResult RunRestoreWithWindow(const TRestoreJob& job, const TMainSettings& settings)
{
  return RunWithProgressWindow(settings, 0, true, {}, [&](TRunObserver& window) {
    TRestoreJobHooks hooks;
    hooks.Confirm = [](const TConfirmRequest& request, TFileTransferList& list) {
      return ConfirmFileList(request, list);
    };
    return StartRestoreTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, window, hooks);
  });
}

TJobResult RunCleanupWithWindow(const TRestoreJob& job, const TMainSettings& settings, const TWindowedRun& run)
{
  return RunWithProgressWindow(settings, 0, true, run, [&](TRunObserver& window) {
    TCleanupJobHooks hooks;
    hooks.Confirm = [](const TConfirmRequest& request, TFileTransferList& list) {
      return ConfirmFileList(request, list);
    };
    return StartCleanupTask(job.TaskFile, job.WaitTime, job.SelectedAction, job.Interaction, window, hooks);
  });
}

TJobResult RunCleanupFromDialog(const QString& taskFile, const TMainSettings& settings)
{
  TRestoreJob job;
  job.TaskFile = taskFile;
  job.Interaction = TInteraction::iaPrompt;
  return RunCleanupWithWindow(job, settings);
}
