// The main window's tools page: the restore, verify and cleanup lists get
// their dialogs and runs from here.

#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "main/forms/BuMainForm.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "editor/BackupForm.h"
#include "editor/NewTaskAnswers.h"
#include "editor/VerifyLocations.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreRun.h"
#include "restore/ToolJobs.h"
#include "restore/VerifyRun.h"
#include "restore/VerifyTask.h"
#include "main/CommandLineJobs.h"
#include "main/WindowedRun.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/MainMenu.h"
#include "main/forms/TaskEditorAccess.h"
#include "main/forms/ToolsPage.h"
#include "restore/VerifyStart.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/RestoreDlg.h"
#include "restore/forms/ToolSchedule.h"
#include "restore/forms/VerifyDlg.h"

#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// The program's cleanup dialog with the editor's small dialogs and the
// progress window of its own Start.
TCleanUpDialog& PreparedCleanupDialog(const TMainSettings& settings)
{
  // The dialog comes by reference and its hooks are set again at each opening, so they carry the
  // current settings.
  TCleanUpDialog& dialog = CleanupDialog(settings.IniName);
  dialog.SetEditors(CleanupEditorDialogs());
  // The settings are captured by value: StartRun can be called after this function has returned,
  // when its reference parameter may no longer be valid.
  dialog.StartRun = [settings](const QString& taskFile, TJobDone done) {
    StartCleanupFromDialog(taskFile, settings, std::move(done));
  };
  dialog.ScheduleTask = ToolScheduleHook(TTnAction::paCleanup);
  // Asked anew at each opening, so the button follows a scheduler connection that came or went in
  // between.
  dialog.btnSchedTask->setEnabled(ToolSchedulerAvailable());
  return dialog;
}

}  // namespace

// Gives the three lists their actions. Restore and cleanup get a fresh TToolActions that replaces
// the whole set, the Schedule action included, so ConnectScheduler has to run after this method.
void TBuMainForm::ConnectToolsPage()
{
  FToolsPage->PageShown = [this](const QString& title, int helpTag) {
    FMenu->pnTitle->setText(title);
    SetHelpContextItem(title, helpTag);
  };
  FToolsPage->ShowLog = [this](const QString& logFile) { ShowLog(logFile, false); };
  // The dialogs count as a task in progress: a second start waits for them.
  const auto busy = [this](const std::function<QString()>& open) {
    // The former value is put back rather than false: when a task was already active outside, the
    // flag stays true after the dialog closes. While it is set, ReceiveTaskFile keeps a handed
    // over task for later.
    const bool active = std::exchange(FTaskActive, true);
    const QString result = open();
    FTaskActive = active;
    return result;
  };
  TToolActions restore;
  // busy is a local, so the actions hold copies of it; a reference would dangle once this method
  // returns.
  restore.New = [this, busy] { return busy([this] { return NewRestoreTask(FBackupPage->CurrentTask()); }); };
  // Capturing file by reference is enough for the inner function, because busy calls it before
  // returning.
  restore.Edit = [busy](const QString& file) { return busy([&file] { return EditRestoreTask(file); }); };
  restore.Start = [this](const QString& file) { StartToolTask(1, file); };
  FToolsPage->Page(TToolKind::Restore)->SetActions(restore);

  TToolActions cleanup;
  cleanup.New = [this, busy] {
    return busy([this] { return PreparedCleanupDialog(FSettings).CleanUpNew(FBackupPage->CurrentTask()); });
  };
  cleanup.Edit = [this, busy](const QString& file) {
    return busy([this, &file] { return PreparedCleanupDialog(FSettings).CleanupTask(file); });
  };
  cleanup.Start = [this](const QString& file) { StartToolTask(3, file); };
  FToolsPage->Page(TToolKind::Cleanup)->SetActions(cleanup);
  UpdateVerifyActions();
}

// Runs again when ConnectRestoreDialog has set VerifyDialog, since the list may have been
// connected before the dialog was there.
void TBuMainForm::UpdateVerifyActions()
{
  // Starts from the present actions, so a Schedule action set by ConnectScheduler is kept.
  TToolActions verify = FToolsPage->Page(TToolKind::Verify)->Actions();
  verify.Unavailable = _("The verify dialog is not available in this version.");
  // Cleared first, so that without a dialog both stay empty; ToolHistoryClick tests Edit for this
  // before calling it.
  verify.New = nullptr;
  verify.Edit = nullptr;
  if (VerifyDialog) {
    verify.New = [this] {
      // Marks a task in progress as the other lists' dialogs do, and restores the former value
      // afterwards.
      const bool active = std::exchange(FTaskActive, true);
      const QString result = VerifyDialog(FBackupPage->CurrentTask(), true);
      FTaskActive = active;
      return result;
    };
    verify.Edit = [this](const QString& file) {
      const bool active = std::exchange(FTaskActive, true);
      const QString result = VerifyDialog(file, false);
      FTaskActive = active;
      return result;
    };
  }
  // Set with or without the dialog, because a start from the list does not go through
  // VerifyDialog.
  verify.Start = [this](const QString& file) { StartToolTask(2, file); };
  FToolsPage->Page(TToolKind::Verify)->SetActions(verify);
}

// Kind 1 is restore, 2 verify, and any other value runs as cleanup. The method only starts the
// run; the cleaning up after it happens in the ended callback.
void TBuMainForm::StartToolTask(int kind, const QString& taskFile)
{
  if (FBackupIsRunning)
    return;
  const int wait = TnSettings.ViewSettings.AutoWaitTime;
  // Set before the start, so that a second start, a tray end item or a handed over task finds the
  // window busy. Only the ended callback clears it.
  FBackupIsRunning = true;
  // The restore branch does not pass this file to the window itself: the runner made in
  // ConnectRestoreDialog reads it from here.
  FToolTaskFile = taskFile;
  // The guarded pointer lets a run end after its window is gone; the callback then does nothing.
  TJobDone ended = [form = QPointer<TBuMainForm>(this)](const TJobResult& result) {
    if (!form)
      return;
    form->FToolTaskFile.clear();
    form->setWindowTitle(form->BaseCaption());
    form->ResetProgressInfo();
    // Cleared before the end action and the pending hand-over below: TakePendingHandOver returns
    // at once while the flag is set.
    form->FBackupIsRunning = false;
    form->FExitCode = result.ExitCode;
    form->UpdateLogView();
    emit form->RunFinished(result.ExitCode);
    // Success and error call for no end action. Other results go to PerformAction, which acts on
    // four of them, such as brShutdown, and ignores the rest.
    if (result.Result != TBuResult::brOK && result.Result != TBuResult::brError)
      form->PerformAction(result.Result);
    // Queued, so that a waiting task opens from the event loop after this callback has returned.
    QTimer::singleShot(0, form, &TBuMainForm::TakePendingHandOver);
  };
  if (kind == 1) {
    // Through the restore dialog's host: this window's progress window.
    ::StartRestoreTask(taskFile, wait, 0, TInteraction::iaPrompt, std::move(ended));
  } else if (kind == 2) {
    // The job holds its own copies of the file name and wait time, as it may run after this method
    // has returned.
    StartToolInWindow(
        u'V', _("Verify files"), taskFile,
        [taskFile, wait](TRunObserver& window) {
          return StartVerifyTask(taskFile, wait, 0, TInteraction::iaPrompt, window);
        },
        std::move(ended));
  } else {
    // Cleanup takes its input as a TRestoreJob too; fields not set here keep their defaults.
    TRestoreJob job;
    job.TaskFile = taskFile;
    job.Interaction = TInteraction::iaPrompt;
    job.WaitTime = wait;
    StartCleanupWithWindow(job, FSettings, ShownJob(u'C', _("Cleanup"), taskFile), std::move(ended));
  }
}

// The page counts from 0, unlike the kinds of StartToolTask and ToolHistoryClick: verify is page 1
// but kind 2.
void TBuMainForm::ShowToolsPage(int page)
{
  LeaveAutoPage();
  sbTools->setChecked(true);
  FPages->setCurrentWidget(FToolsPage);
  FToolsPage->ShowToolPage(page);
}

// The editor reaches the schedules, the wizard and the verify run through these callbacks. They
// capture this window, so it must outlive any call the editor makes.
void TBuMainForm::ConnectEditorCommands(TBackupForm& editor)
{
  editor.AutoTaskIndexOf = [this](const QString& taskFile, int fromIndex) {
    return FAutoTasks.IndexOf(taskFile, fromIndex);
  };
  // The slot is used as an index without a check, so it must be a valid one, as AutoTaskIndexOf
  // finds it. If the schedule page shows that very slot, it is reloaded to show the new name.
  editor.RenameAutoTask = [this](int slot, const QString& taskFile) {
    FAutoTasks[slot].SetTask(taskFile);
    if (FPages->currentWidget() == FAutoPage && FAutoPage->AutoTaskNr() == slot)
      FAutoPage->ShowAutoTask(slot);
  };
  editor.ShowAutoBackups = [this](int slot) { ShowAutoBackups(slot); };
  editor.AddSchedule = [this](const QPoint& pos, const QString& taskFile, bool ask) {
    return AddSchedule(pos, taskFile, ask);
  };
  editor.GetFreeAutoTask = [this] { return FAutoTasks.FreeSlot(); };
  editor.SetAutoTask = [this](const TWizardAnswers& answers) { SetAutoTask(answers); };
  editor.NewScheduledTask = [this](const QString& taskList) { return NewScheduledTask(taskList); };
  // Fetched at each call, because ConnectScheduler replaces the wizard; the editor must not keep
  // the pointer and has to expect null.
  editor.ScheduleWizard = [this] { return FSchedWizard.get(); };
  editor.VerifyBackup = [this](const TVerifyLocations& locations) { VerifyBackupOf(locations); };
  editor.ShowVersion = [this] { ShowVersionInfo(TDefaultMonitor::dmActiveForm); };
  editor.OpenHomepage = [this] { FMenu->pmiHomepageClick(); };
}

// Returns true only when a slot was taken. An empty file name, a declined question and a full list
// give false, the last with a message.
bool TBuMainForm::AddSchedule(const QPoint& pos, const QString& taskFile, bool ask)
{
  if (taskFile.isEmpty())
    return false;
  if (ask && !ConfirmMessageAt(pos, _("Add new schedule for this backup?"), TMsgDlgBtn::mbYes,
                               TDefaultMonitor::dmActiveForm))
    return false;
  // A negative slot means that none is free.
  const int slot = FAutoTasks.FreeSlot();
  if (slot < 0) {
    ErrorMessage(_("The maximum number of 16 backup schedules is exceeded!"));
    return false;
  }
  FAutoTasks[slot].SetTask(taskFile);
  ShowAutoBackups(slot);
  return true;
}

// Writes the new task wizard's answers into one schedule slot. A slot number outside 0 to Count()
// - 1 or an empty task name leaves the schedules untouched.
void TBuMainForm::SetAutoTask(const TWizardAnswers& answers)
{
  if (answers.AutoNr < 0 || answers.AutoNr >= FAutoTasks.Count() || answers.NewTaskName.isEmpty())
    return;
  const bool shown = FPages->currentWidget() == FAutoPage;
  // The page's entries are stored before the slot changes. With slot 2 shown and also the target,
  // storing later would write the old entries over the new answers.
  if (shown)
    FAutoPage->StoreAutoTask(FAutoPage->AutoTaskNr());
  TAutoTask& slot = FAutoTasks[answers.AutoNr];
  slot.SetTask(answers.NewTaskName);
  slot.Reset();
  slot.BuProcess = answers.AutoMode;
  slot.NextTime = TimeOfDay(answers.AutoTime);
  slot.WeekDay = answers.AutoDays;
  slot.RunIfMissed = answers.Resume;
  if (shown)
    FAutoPage->ShowAutoBackups(answers.AutoNr);
  UpdateAutoFlags();
  // A waiting schedule needs the program to stay alive, so background running is switched on. It
  // is not switched off here when nothing waits.
  if (FAutoTasks.WaitActive())
    SetKeepRunningInBackground(true);
}

// The 0 returned says nothing about the outcome: a call refused during a run gives it as well.
int TBuMainForm::VerifyBackupOf(const TVerifyLocations& locations)
{
  if (FBackupIsRunning)
    return 0;
  // Counts as a task in progress, so a second start's file waits until the check is over.
  const bool active = std::exchange(FTaskActive, true);
  if (locations.Ftp) {
    VerifyFtpBackup(locations.FtpPar, locations.TaskFile, locations.Origin, locations.DriveId);
  } else {
    VerifyBackupDir(locations.TaskFile, locations.Source, locations.ZipBase, locations.Origin, locations.DriveId,
                    locations.DestMode, locations.Compress);
  }
  FTaskActive = active;
  return 0;
}

// Kinds run from 1 to 3, as 2 gives page 1, Verify; others give an empty list.
QStringList TBuMainForm::ToolTaskNames(int kind) const
{
  return kind >= 1 && kind <= 3 ? FToolsPage->Page(TToolKind(kind - 1))->Names() : QStringList();
}

// Opens a tool task by its list entry. An entry whose file no longer exists is reported and then
// taken out of the list.
void TBuMainForm::ToolHistoryClick(int kind, const QString& name)
{
  if (kind < 1 || kind > 3)
    return;
  TToolTaskPage* page = FToolsPage->Page(TToolKind(kind - 1));
  const QString file = ToolTaskFileOfEntry(name, page->Kind());
  if (!QFileInfo(file).isFile()) {
    // The CursorPos hook, where set, takes the place of the real mouse position.
    ErrorMessageAt(CursorPos ? CursorPos() : QCursor::pos(),
                   SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {file}), TDefaultMonitor::dmActiveForm);
    page->RemoveTask(name);
    return;
  }
  // Edit is empty for verify tasks while there is no verify dialog; calling an empty std::function
  // would throw.
  if (page->Actions().Edit)
    page->Actions().Edit(file);
}
