// The editor's commands that hand the task to other parts of the program:
// its time schedule (an automatic-backup slot), its scheduled task, a
// desktop shortcut for several tasks, the jumps to its log settings and
// description, and the verification of its backup.
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "editor/DesktopIconDlg.h"
#include "editor/DestinationPanel.h"
#include "editor/TaskCommandPanel.h"
#include "editor/VerifyLocations.h"
#include "editor/pages/MiscOptionsPage.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "scheduling/SchedTaskLookup.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "ui/ProgWinUtils.h"
#include "ui/SelectDialog.h"
#include "ui/WindowUtils.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

// Connects the task being edited to scheduling, desktop shortcuts, option pages and verification,
// without doing that work itself. The menu built here calls the handlers below, and several of
// them go through callbacks the form may not have been given, so each callback is tested before it
// is called. The two handlers that create a schedule first pass TaskIsSaved, because they hand
// over the task's file name and not the task in memory. Choosing to edit an existing time
// schedule, or adding one successfully, also closes the editor through accept().
void TBackupForm::CreateScheduleCommands()
{
  pmMain->addSeparator();
  const auto item = [this](QMenu* menu, const char* name, const QString& caption, void (TBackupForm::*handler)()) {
    QAction* a = menu->addAction(caption, this, handler);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  QMenu* sched = pmMain->addMenu(_("Task Scheduler"));
  itmAddSched = item(sched, "itmAddSched", _("Add current backup task"), &TBackupForm::sbSchedulerClick);
  itmEditSched = item(sched, "itmEditSched", _("Edit scheduled task"), &TBackupForm::itmEditSchedClick);
  QMenu* shortcut = pmMain->addMenu(_("Create Desktop shortcut ..."));
  QAction* current = shortcut->addAction(_("for current task ..."), this,
                                        [this] { FCommands->Run(TTaskCommand::Shortcut); });
  current->setObjectName(QStringLiteral("itmShortcut"));
  item(shortcut, "itmSeveralTasks", _("for several tasks ..."), &TBackupForm::itmSeveralTasksClick);
  QMenu* task = pmMain->addMenu(_("Task"));
  item(task, "pmiTaskDesc", _("Task description"), &TBackupForm::pmiTaskDescClick);
  item(task, "pmiLogfileItem", _("Log settings"), &TBackupForm::pmiLogfileItemClick);
  QMenu* actions = pmMain->addMenu(_("Actions"));
  itmVerifyBackup = item(actions, "itmVerifyBackup", _("Verify backup ..."), &TBackupForm::itmVerifyBackupClick);
  // Availability is worked out each time the menu opens, so a callback assigned after the menu was
  // built still counts. Adding needs both the wizard and NewScheduledTask, editing only the
  // wizard.
  connect(pmMain, &QMenu::aboutToShow, this, [this] {
    itmVerifyBackup->setEnabled(bool(VerifyBackup));
    const bool wizard = ScheduleWizard && ScheduleWizard();
    itmAddSched->setEnabled(wizard && bool(NewScheduledTask));
    itmEditSched->setEnabled(wizard);
  });
}

// A changed task leads to a question, and only the answer 0 lets the caller go on. A task in any
// state other than saved or changed yields false without a question.
bool TBackupForm::TaskIsSaved()
{
  if (FEditStatus == TEditStatus::esSaved)
    return true;
  return FEditStatus == TEditStatus::esChanged && AskSaveTask() == 0;
}

void TBackupForm::sbAutoClick()
{
  if (!TaskIsSaved() || !AutoTaskIndexOf || !AddSchedule)
    return;
  const QString taskFile = FTask.ActTaskName;
  const QPoint pos = FCommands->ScreenCorner(TTaskCommand::TimeSchedule, Qt::BottomRightCorner);
  // A negative slot means that the task has no time schedule yet. The choice is then skipped and
  // AddSchedule is called with ask still true.
  const int slot = AutoTaskIndexOf(taskFile, 0);
  bool ask = true;
  if (slot >= 0) {
    const int choice = ChooseButtonAt(
        pos, _("Backup task") + QStringLiteral(": ") + ExtractFileName(taskFile),
        _("This task has already a time schedule!\r\nAdd new or edit existing time schedule?"),
        TMsgDlgType::mtConfirmation, false, {_("Add"), _("Edit")});
    // The choice is the index of the button: 0 is "Add", 1 is "Edit", and a negative value leaves
    // the editor open with nothing done.
    if (choice < 0)
      return;
    if (choice == 1) {
      if (ShowAutoBackups)
        ShowAutoBackups(slot);
      accept();
      return;
    }
    ask = false;
  }
  if (AddSchedule(pos, taskFile, ask))
    accept();
}

void TBackupForm::sbSchedulerClick()
{
  if (TaskIsSaved() && NewScheduledTask)
    NewScheduledTask(QuoteIfContains(FTask.ActTaskName, QStringLiteral(" ,")));
}

void TBackupForm::itmEditSchedClick()
{
  TTaskScheduleDialog* wizard = ScheduleWizard ? ScheduleWizard() : nullptr;
  if (!wizard)
    return;
  // The task name goes through the same quoting as in sbSchedulerClick, so both commands pass the
  // scheduler the same form of name.
  const QString task = QuoteIfContains(FTask.ActTaskName, QStringLiteral(" ,"));
  int taskNr = -1, trgNr = 0;
  // False for the first call of the wizard and true for each repetition, as the loop feeds the
  // last result back in.
  bool retry = false;
  // Again while the registration failed for the account and may be retried.
  do
    retry = wizard->Execute(0, 0, TTnAction::paBackup, TaskFolder, task, QString(), taskNr, trgNr, retry) ==
            TModalResult::mrRetry;
  while (retry);
}

// Builds one shortcut from all chosen files. For /t/a.x and /t/b.x the arguments are "/t/a.x"
// "/t/b.x", each in its own quotes so that a space cannot split a path. The shortcut is named
// Tn-Bu-a after the first file and described as "Backup: a, b".
void TBackupForm::itmSeveralTasksClick()
{
  const QString filter = SafeFormat(_("Backup tasks|*.%s"), {BackupTaskExt}) + u'|' + _("all|*.*");
  const QStringList files = ChooseTaskFiles
                                ? ChooseTaskFiles(_("Select one or more backup tasks for desktop shortcut"), TaskFolder,
                                                  filter)
                                : QStringList();
  // An empty list, from a cancelled choice or an unset callback, must stop here because
  // names.first() below needs at least one element.
  if (files.isEmpty())
    return;
  QStringList quoted, names;
  for (const QString& f : files) {
    quoted << u'"' + f + u'"';
    names << RemoveFileExt(ExtractFileName(f));
  }
  CreateMultiShortcut(QStringLiteral("Tn-Bu-") + names.first(), _("Backup: ") + names.join(QStringLiteral(", ")),
                      quoted.join(u' '), ShortcutProgram);
}

void TBackupForm::pmiLogfileItemClick()
{
  // The options tab is brought to the front first, then the page inside it picks its topic.
  pcMain->setCurrentWidget(tsOptions);
  if (auto* misc = findChild<TMiscOptionsPage*>())
    misc->ShowOptionsPage(TMiscOptionsPage::otLogSettings);
}

void TBackupForm::pmiTaskDescClick()
{
  pcMain->setCurrentWidget(tsOptions);
  if (auto* misc = findChild<TMiscOptionsPage*>())
    misc->ShowOptionsPage(TMiscOptionsPage::otDescription);
}

void TBackupForm::itmVerifyBackupClick()
{
  if (!VerifyBackup)
    return;
  // The destination as shown, typed but not yet saved included.
  FTask.Destination = FDest->Destination();
  // The locations are derived from the task in memory, which is why the destination had to be
  // copied into it first.
  VerifyBackup(BackupVerifyLocations(FTask, GetDocumentsFolder()));
}
