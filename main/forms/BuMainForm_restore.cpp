// The main window's ways into the restore dialog: the menu's and the tray's
// new restore task, a restore task file handed over, and the dialog's runs
// in this window's progress window.

#include "main/forms/BuMainForm.h"

#include "main/WindowedRun.h"
#include "main/forms/BackupPage.h"
#include "main/forms/ToolsPage.h"
#include "restore/forms/RestoreDlg.h"

void TBuMainForm::ConnectRestoreDialog()
{
  SetRestoreDialogHost(ProgressWindowRunner(FSettings), [this](TBuResult result) { PerformAction(result); },
                       [this](const QString&, const QString& taskFile) { NewToolSchedule(1, taskFile); });
  // The tray's "Open dialog ..." items are the New buttons of the tools page's lists.
  NewToolTask = [this](int kind) {
    if (kind >= 1 && kind <= 3)
      FToolsPage->Page(TToolKind(kind - 1))->NewClick();
  };
}

void TBuMainForm::NewRestoreTaskFromBackup()
{
  const bool active = std::exchange(FTaskActive, true);
  NewRestoreTask(FBackupPage->CurrentTask());
  FTaskActive = active;
}

void TBuMainForm::EditRestoreTaskFile(const QString& fileName)
{
  const bool active = std::exchange(FTaskActive, true);
  EditRestoreTask(fileName);
  FTaskActive = active;
}
