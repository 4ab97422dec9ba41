// The main window's ways into the restore and verify dialogs: the menu's
// and the tray's new task, a restore task file handed over, and the
// dialogs' runs in this window's progress window.

#include "main/forms/BuMainForm.h"

#include "main/WindowedRun.h"
#include "main/forms/BackupPage.h"
#include "restore/forms/RestoreDlg.h"
#include "restore/forms/ToolSchedule.h"
#include "restore/forms/VerifyDlg.h"

#include <QAction>

void TBuMainForm::ConnectRestoreDialog()
{
  SetRestoreDialogHost(ProgressWindowRunner(FSettings), [this](TBuResult result) { PerformAction(result); },
                       ToolScheduleHook(TTnAction::paRestore));
  SetVerifyDialogHost(ProgressWindowRunner(FSettings), [this](TBuResult result) { PerformAction(result); },
                      ToolScheduleHook(TTnAction::paVerify));
  NewToolTask = [this](int kind) {
    if (kind == 1)
      NewRestoreTaskFromBackup();
    else if (kind == 2)
      NewVerifyTaskFromBackup();
    else if (QAction* clean = findChild<QAction*>(QStringLiteral("pmiClean")); kind == 3 && clean)
      clean->trigger();
  };
}

void TBuMainForm::NewRestoreTaskFromBackup()
{
  const bool active = std::exchange(FTaskActive, true);
  NewRestoreTask(FBackupPage->CurrentTask());
  FTaskActive = active;
}

void TBuMainForm::NewVerifyTaskFromBackup()
{
  const bool active = std::exchange(FTaskActive, true);
  NewVerifyTask(FBackupPage->CurrentTask());
  FTaskActive = active;
}

void TBuMainForm::EditRestoreTaskFile(const QString& fileName)
{
  const bool active = std::exchange(FTaskActive, true);
  EditRestoreTask(fileName);
  FTaskActive = active;
}

void TBuMainForm::EditVerifyTaskFile(const QString& fileName)
{
  const bool active = std::exchange(FTaskActive, true);
  EditVerifyTask(fileName);
  FTaskActive = active;
}
