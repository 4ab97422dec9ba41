#include "restore/RestoreStart.h"

#include "backup/BackupTaskFile.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/ToolJobStart.h"


namespace {

constexpr int kRestoreLogFlags = 16;

TToolJobTexts RestoreTexts()
{
  return {_("Restore task"), _("Restore files from backup"), _("Restore on ")};
}

}  // namespace

TJobResult StartRestoreTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                            TRunObserver& observer, const TRestoreJobHooks& hooks)
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  const bool quiet = iaMode == TInteraction::iaQuiet || iaMode == TInteraction::iaQuietError;
  const TToolJobTexts texts = RestoreTexts();
  if (const auto refused = CheckToolTaskFile(taskFile, interactive, hooks.LogSettings, texts, iaMode, observer))
    return *refused;

  TRestoreTask task(TnSettings);
  task.ProtMode = GetLogModeFlags(kRestoreLogFlags);
  const TTaskFileResult read = ReadRestoreTask(taskFile, task, DefaultTaskFileEnv());
  if (!read.Ok)
    return RefuseToolTask(taskFile, read.Error, TRunExit::InvalidTask, hooks.LogSettings, texts, iaMode, observer);
  task.CryptPwd.clear();

  TRunLog log(hooks.LogSettings.value_or(TRunLogSettings::FromProgram()));
  OpenToolTaskLog(log, task.RJobName, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData,
                  !quiet && interactive, texts.Action, {task.DefPwd, task.UserAccount.Password, task.FtpPar.Password});

  TRunControl control;
  TJobResult result;
  QString message;
  bool reported = false;
  if (task.RsFtp) {
    message = _("Restoring from an FTP server is not possible in this version.");
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else {
    TRestoreRun run(task, log, observer, control, TnSettings);
    run.Confirm = interactive ? hooks.Confirm : TConfirmList();
    run.SetPrompts = hooks.SetPrompts;
    run.SelectedAction = selAction;
    run.Caption = _("Restore files from backup");
    int errorSide = TErrorSide::None;
    result.Result = run.RunRestore(interactive, quiet, wtDel, errorSide);
    result.ExitCode = run.ExitCode();
    task.ClearDest = false;
    if (result.Result == TBuResult::brError) {
      if (errorSide != TErrorSide::None) {
        message = errorSide == TErrorSide::Location
                      ? SafeFormat(_("Could not find directory: \"%s\""), {task.Source}) + QStringLiteral(" (S)")
                      : SafeFormat(_("Could not find directory: \"%s\""), {task.Dest}) + QStringLiteral(" (D)");
        result.ExitCode = TRunExit::SourceMissing;
      } else {
        message = result.ExitCode == TRunExit::Cancelled ? _("Canceled by user") : run.StatusText();
        // Past its scan the run has logged and mailed its outcome itself.
        reported = run.HeaderWritten();
      }
    }
  }
  if (result.Result == TBuResult::brError) {
    if (interactive)
      observer.Ask({TMsgDialogType::mdtError, message, TMsgDlgBtn::mbOK});
    if (!reported)
      ReportToolFailure(log, task.RJobName, task.MailMode, task.MailData, message, texts, iaMode, observer);
  }
  log.CloseLogFile(true, result.ExitCode);
  return result;
}
