// The restore dialog's runs (Start, and a task file started without the
// window), its modal uses and the unit procedures through which the rest of
// the program reaches it.

#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "restore/RestoreRun.h"
#include "restore/forms/RestoreDlg.h"

#include "backup/forms/ProgressWindow.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestorePrefill.h"
#include "restore/RestoreStart.h"
#include "restore/RestoreTaskFile.h"
#include "restore/forms/ConfirmFilesDlg.h"
#include "restore/forms/ToolSchedule.h"
#include "ui/DialogKit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Used for a new task and for a task file opened in the window, so both ask for the log mode in
// the same way.
constexpr int kRestoreLogFlags = 16;

// Kept apart from the dialog, so the main window can set it before a dialog exists.
TToolDialogHost& Host()
{
  static TToolDialogHost host;
  return host;
}

// Made at the first use, gone with the application's event loop (its
// end saves the settings once more, unless SaveRestoreSettings did).
QPointer<TRestoreDialog>& Instance()
{
  // The QPointer turns null by itself when the dialog is deleted, so the tests on it hold at
  // shutdown too.
  static QPointer<TRestoreDialog> dialog;
  return dialog;
}

TRestoreJobHooks WindowHooks()
{
  TRestoreJobHooks hooks;
  // The list goes on by reference, so whatever ConfirmFileList changes in it reaches the run.
  hooks.Confirm = [](const TConfirmRequest& request, TFileTransferList& list) { return ConfirmFileList(request, list); };
  return hooks;
}

}  // namespace

// ---- settings

// ---- modal uses

QString TRestoreDialog::RestoreDir(const QString& buTask)
{
  // The task is prepared even where no window may be shown. PrepareNewTask empties RJobName, so
  // the name returned below was set while the window was open, and it counts only if that file
  // exists.
  PrepareNewTask(buTask);
  if (!KitDialogMayShow(windowTitle()))
    return QString();
  exec();
  return QFileInfo(FTask.RJobName).isFile() ? FTask.RJobName : QString();
}

void TRestoreDialog::PrepareNewTask(const QString& buTask)
{
  FTask.ProtMode = GetLogModeFlags(kRestoreLogFlags);
  FTask.RJobName.clear();
  const TTaskFileResult prefill = PrefillRestoreTask(FTask, buTask, DefaultTaskFileEnv());
  // A failed prefill is reported but does not stop the rest: the task is still shown and treated
  // as new.
  if (!prefill.Error.isEmpty())
    ErrorMessage(prefill.Error);
  FTask.CryptPwd.clear();
  SetCaption(QString());
  ShowTask();
  // Set after ShowTask, so that the task ends up as new whatever filling the controls did to its
  // status.
  SetEditStatus(TEditStatus::esNew);
  FTask.LoadedTask = false;
}

QString TRestoreDialog::RestoreTask(const QString& restFile)
{
  return ShowTaskFileModal(restFile, FTask.ProtMode, GetLogModeFlags(kRestoreLogFlags), FTask.CryptPwd);
}

// ---- Start

void TRestoreDialog::bbtStartClick()
{
  // Takes over the controls first, since the checks below and the copy for the run work on FTask.
  // The password is emptied so that one from an earlier run is not used again.
  TakeTask();
  FTask.RsFtp = rbFtp->isChecked();
  FTask.CryptPwd.clear();
  if (FTask.EditStatus == TEditStatus::esNew)
    SetEditStatus(TEditStatus::esChanged);
  if (!FTask.RsFtp) {
    if (FTask.Source.isEmpty()) {
      ErrorMessage(_("Please select the location from which to restore files!"));
      return;
    }
    // With Origin set the files go back to where they came from, so an empty destination is
    // accepted.
    if (!FTask.Origin && FTask.Dest.isEmpty()) {
      ErrorMessage(_("Please specify the directory you want to restore"));
      return;
    }
    // Setting the paths to their own values is done for the histories, which ShowHistories then
    // puts back into the boxes.
    FTask.SetSource(FTask.Source);
    FTask.SetDest(FTask.Dest);
    ShowHistories();
  }
  // The run works on a copy of the task taken now and hands it back at
  // its end (the histories, the log it wrote).
  auto task = std::make_shared<TRestoreTask>(FTask);
  // Shared, like the task, because the job goes on after this handler has returned and its local
  // variables are gone.
  auto errorSide = std::make_shared<TErrorSide>(TErrorSide::None);
  const int wait = TnSettings.ViewSettings.AutoWaitTime;
  RunInWindow(
      [task, errorSide, wait](TRunObserver& window) {
        return RunShownRestoreTask(*task, wait, window, WindowHooks(), *errorSide);
      },
      FTask.FIniName,
      [this, task](const TJobResult& done) {
        // The dialog still exists here: RunInWindow drops this callback when the dialog has been
        // deleted.
        FTask = *task;
        if (done.Result != TBuResult::brOK && done.Result != TBuResult::brError && PerformAction)
          PerformAction(done.Result);
      });
}

// Runs the file tn and leaves the task shown in the window alone. The StartRestoreTask called in
// the job takes a window and hooks and is not the unit procedure of that name below, which would
// lead back here. done is passed on as a copy, so it can still be called after a refusal, then
// with an empty result.
void TRestoreDialog::StartRestore(const QString& tn, int wtDel, int selAction, TInteraction iaMode, TJobDone done)
{
  // Refused while a run of the dialog lasts: the caller still learns the end.
  if (!RunInWindow(
          [=](TRunObserver& window) { return StartRestoreTask(tn, wtDel, selAction, iaMode, window, WindowHooks()); },
          FTask.FIniName, done) &&
      done)
    done(TJobResult{});
}

// ---- unit procedures

namespace {

TRestoreDialog& Dialog()
{
  QPointer<TRestoreDialog>& dialog = Instance();
  if (!dialog) {
    dialog = new TRestoreDialog;
    // Reads the settings, so it belongs to the creation and is not repeated for a dialog that
    // already exists.
    dialog->Init(IniName);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, [] { delete Instance().data(); });
  }
  // Done on each way in, so an existing dialog also gets a host that was set after it was made.
  dialog->UseHost(Host());
  return *dialog;
}

}  // namespace

void StartRestoreTask(const QString& tn, int wtDel, int selAction, TInteraction iaMode, TJobDone done)
{
  Dialog().StartRestore(tn, wtDel, selAction, iaMode, std::move(done));
}

QString NewRestoreTask(const QString& buTask)
{
  return Dialog().RestoreDir(buTask);
}

QString EditRestoreTask(const QString& restFile)
{
  return Dialog().RestoreTask(restFile);
}

void ResetRestorePosition()
{
  // Does not go through Dialog(), as that would make a dialog just to reset its position.
  if (Instance())
    Instance()->ResetPosition();
}

void SaveRestoreSettings()
{
  if (!Instance())
    return;
  // Saving has to come first, because it needs the name that the next line forgets.
  Instance()->SaveToIni();
  Instance()->ForgetIniName();
}

void SetRestoreDialogHost(TProgressWindowRunner runner, std::function<void(TBuResult)> performAction,
                          std::function<void(const QString& taskFolder, const QString& taskFile)> scheduleTask)
{
  // Replaces all three hooks together; the dialog takes them over at the next call of Dialog().
  Host() = {std::move(runner), std::move(performAction), std::move(scheduleTask)};
}

TRestoreDialog* RestoreDialogInstance()
{
  return Instance().data();
}
