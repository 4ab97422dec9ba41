// The main window's scheduler connection, its scheduler page and the
// scheduled tasks of the tools page's task files.

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "main/forms/BuMainForm.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/forms/BackupPage.h"
#include "main/forms/MainMenu.h"
#include "main/forms/SchedulerPage.h"
#include "main/forms/ToolsPage.h"
#include "scheduling/SchedTaskLookup.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "ui/ProgWinUtils.h"

#include <QFileDialog>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

// Connects or reconnects: the old wizard goes, the status is kept for ShowSchedulerPage's error
// text, and the scheduler page and tool lists are set to match. A negative status means no
// connection.
qint32 TBuMainForm::ConnectScheduler()
{
  // The wizard was initialised with the raw scheduler pointer, so it has to go before the connect
  // call works on FTaskScheduler.
  FSchedWizard.reset();
  FTaskSchedStatus = ConnectTaskScheduler(FTaskScheduler);
  TaskSchedulerAvailable = FTaskSchedStatus >= 0;
  if (TaskSchedulerAvailable) {
    FSchedWizard = std::make_unique<TTaskScheduleDialog>();
    FSchedWizard->InitTaskScheduler(FTaskScheduler.get());
  }
  // The page borrows both pointers, and this window keeps owning them. Without a connection both
  // are null, since the wizard was reset above.
  FSchedulerPage->SetScheduler(TaskSchedulerAvailable ? FTaskScheduler.get() : nullptr, FSchedWizard.get());
  // The tools page's Task Scheduler buttons follow the connection.
  for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup}) {
    TToolTaskPage* page = FToolsPage->Page(kind);
    // Read, change and set back, so that the list's New, Edit and Start survive a reconnect.
    TToolActions actions = page->Actions();
    actions.Schedule = nullptr;
    // TToolKind counts from 0 and NewToolSchedule from 1: Verify is 1 here and goes out as 2.
    if (TaskSchedulerAvailable)
      actions.Schedule = [this, kind](const QString& file) { NewToolSchedule(int(kind) + 1, file); };
    page->SetActions(actions);
  }
  // The scheduler mark of the selected task follows the connection.
  FBackupPage->ShowSelectedSummary();
  return FTaskSchedStatus;
}

bool TBuMainForm::SchedulerAvailable() const
{
  return FSchedulerPage->Available();
}

int TBuMainForm::GetSchedIndex(const QString& taskFile)
{
  return FSchedulerPage ? FSchedulerPage->SchedIndexOf(taskFile) : -1;
}

void TBuMainForm::ConnectSchedulerPage()
{
  FSchedulerPage->CurrentTask = [this] { return FBackupPage->CurrentTask(); };
  FSchedulerPage->SelectBackupTasks = [this] {
    QFileDialog dialog(this, _("Select backup tasks"), TaskFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Labels and patterns alternate between the bars, so the translated labels must not contain a
    // bar themselves.
    SetDialogFileTypes(&dialog, SafeFormat(_("Backup tasks|*.%s"), {BackupTaskExt}) + QStringLiteral("|") + _("all") +
                                    QStringLiteral("|*"));
    const QString current = FBackupPage->CurrentTask();
    if (!current.isEmpty())
      dialog.selectFile(current);
    QStringList files;
    // Names are quoted because a space or comma would otherwise split them in a task list. A
    // cancelled dialog gives an empty list.
    if (dialog.exec() == QDialog::Accepted)
      for (const QString& f : dialog.selectedFiles())
        files << QuoteIfContains(f, QStringLiteral(" ,"));
    return files;
  };
  // The extension picks the editor: a restore, verify or cleanup file opens in its tool dialog,
  // anything else in the backup editor.
  FSchedulerPage->EditTaskFile = [this](const QString& entry) {
    const QString file = ExpandTaskFileName(entry, QString());
    // mid(1) drops the dot and the rest is lowered, so the extensions in the table must be lower
    // case to match.
    const QString ext = ExtractFileExt(file).mid(1).toLower();
    static const QString exts[] = {RestoreTaskExt, VerifyTaskExt, CleanupTaskExt};
    for (int i = 0; i < 3; ++i)
      if (ext == exts[i]) {
        TToolTaskPage* page = FToolsPage->Page(TToolKind(i));
        // The return below holds even when OpenTask reports false: a tool file must not fall
        // through to the backup editor.
        if (page->OpenTask(file))
          ShowToolsPage(i);
        return;
      }
    ShowBackupPage();
    FBackupPage->EditTask(ExpandTaskFileName(entry, BackupTaskExt), 0);
  };
}

// Without a connection the page shown before stays, and the status kept by ConnectScheduler gives
// the reason.
void TBuMainForm::ShowSchedulerPage(int taskIndex)
{
  if (!SchedulerAvailable()) {
    ErrorMessage(GetSchedulerErrorText(FTaskSchedStatus));
    return;
  }
  LeaveAutoPage();
  sbScheduler->setChecked(true);
  FMenu->pnTitle->setText(_("Task Scheduler"));
  SetHelpContextItem(_("Task Scheduler"), 2);
  FPages->setCurrentWidget(FSchedulerPage);
  FSchedulerPage->UpdateSchedTaskList(taskIndex, 0);
}

bool TBuMainForm::NewScheduledTask(const QString& taskList)
{
  return FSchedulerPage->NewScheduledTask(taskList);
}

void TBuMainForm::NewToolSchedule(int kind, const QString& taskFile)
{
  // The wizard exists only while the scheduler is connected; without it the request ends silently.
  if (!FSchedWizard)
    return;
  static const TTnAction kinds[] = {TTnAction::paRestore, TTnAction::paVerify, TTnAction::paCleanup};
  int taskNr = -1, trgNr = 0;
  bool retry = false;
  // The dialog reopens for as long as it answers mrRetry, and each further round is told so by
  // retry = true. A kind out of range is clamped: 0 takes the restore entry, 5 the cleanup entry.
  do
    retry = FSchedWizard->Execute(-1, 0, kinds[qBound(1, kind, 3) - 1], TaskFolder, taskFile, QString(), taskNr,
                                  trgNr, retry) == TModalResult::mrRetry;
  while (retry);
}
