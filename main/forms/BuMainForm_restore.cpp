// The main window's ways into the restore and verify dialogs: the menu's
// and the tray's new task, a restore task file handed over, and the
// dialogs' runs in this window's progress window.

#include "backup/JobResult.h"
#include "backup/RunEnumsFwd.h"
#include "main/forms/BuMainForm.h"

#include "foundation/Translation.h"
#include "main/WindowedRun.h"
#include "main/forms/BackupPage.h"
#include "main/forms/ToolsPage.h"
#include "restore/forms/RestoreDlg.h"
#include "restore/forms/ToolSchedule.h"
#include "restore/forms/VerifyDlg.h"

#include <QAction>

void TBuMainForm::ConnectRestoreDialog()
{
  // A dialog's Start is this window's last run, as the lists' Start is.
  const auto runner = [this](QChar letter, const QString& action) -> TProgressWindowRunner {
    return [this, letter, action](TWindowJob job, TJobDone done) {
      StartToolInWindow(letter, action, FToolTaskFile, std::move(job),
                        [form = QPointer<TBuMainForm>(this), done = std::move(done)](const TJobResult& result) {
                          if (form) {
                            form->FExitCode = result.ExitCode;
                            form->UpdateLogView();
                            emit form->RunFinished(result.ExitCode);
                          }
                          if (done)
                            done(result);
                        });
    };
  };
  SetRestoreDialogHost(runner(u'R', _("Restore files")), [this](TBuResult result) { PerformAction(result); },
                       ToolScheduleHook(TTnAction::paRestore));
  SetVerifyDialogHost(runner(u'V', _("Verify files")), [this](TBuResult result) { PerformAction(result); },
                      ToolScheduleHook(TTnAction::paVerify));
  VerifyDialog = [](const QString& file, bool newTask) { return newTask ? NewVerifyTask(file) : EditVerifyTask(file); };
  UpdateVerifyActions();
  // The tray's "Open dialog ..." items are the New buttons of the tools page's lists.
  NewToolTask = [this](int kind) {
    if (kind >= 1 && kind <= 3)
      FToolsPage->Page(TToolKind(kind - 1))->NewClick();
  };
}

