#include "restore/RestoreStart.h"

#include "backup/BackupTaskFile.h"
#include "backup/JobResult.h"
#include "backup/ProgramValues.h"
#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/RunValidation.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "platform/LoginSessions.h"
#include "foundation/Translation.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/ToolJobs.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"

#include <QFileInfo>

namespace {

constexpr int kRestoreLogFlags = 16;

const TToolJobTexts& RestoreTexts()
{
  static const TToolJobTexts texts{_("Restore files from backup"), _("Restore task"), _("Restore on "),
                                          TToolJob::Restore};
  return texts;
}

TJobResult Refuse(const QString& taskFile, const QString& text, int exitCode, const TRestoreJobHooks& hooks,
                  TInteraction iaMode, TRunObserver& observer)
{
  return RefuseToolTask(RestoreTexts(), hooks.LogSettings.value_or(TRunLogSettings::FromProgram()), taskFile, text,
                        exitCode, iaMode, observer);
}

}  // namespace

namespace {

// Why the location or the destination cannot be used: nothing given, an
// archive not there, or a folder not found ("(S)" and "(D)" tell which
// side in the log of a task run).
QString LocationText(const TRestoreTask& task, TErrorSide side, bool fromDialog)
{
  if (side == TErrorSide::Destination)
    return task.Dest.isEmpty() ? _("Please specify the directory you want to restore")
                               : SafeFormat(_("Could not find directory: \"%s\""), {task.Dest}) +
                                     (fromDialog ? QString() : QStringLiteral(" (D)"));
  if (!task.RsFtp && task.Source.isEmpty())
    return _("Please select the location from which to restore files!");
  if (!task.RsFtp && task.RestMode != RestModes::SeparateFiles)
    return SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {task.Source});
  return SafeFormat(_("Could not find directory: \"%s\""), {task.RsFtp ? FtpParamsToUrl(task.FtpPar) : task.Source}) +
         (fromDialog ? QString() : QStringLiteral(" (S)"));
}

// Runs the task as it was read or shown: opens its log, runs it and turns a
// run that could not start into its message. From the dialog the message
// names the field as it stands, and the dialog shows it; from a task file
// the failure is also logged and mailed and gives exit code 3.
TJobResult RunTask(TRestoreTask& task, int wtDel, int selAction, TInteraction iaMode, bool fromDialog,
                   TRunObserver& observer, const TRestoreJobHooks& hooks, TErrorSide& errorSide,
                   const QStringList& warnings = {})
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  const bool quiet = iaMode == TInteraction::iaQuiet || iaMode == TInteraction::iaQuietError;
  task.CryptPwd.clear();

  TRunLog log(hooks.LogSettings.value_or(TRunLogSettings::FromProgram()));
  OpenToolTaskLog(log, task.RJobName, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData,
                  !quiet && interactive, RestoreTexts().Action,
                  {task.DefPwd, task.UserAccount.Password, task.FtpPar.Password});

  // The system stays awake from the run's start to its end.
  const TLogindInhibitor awake(QStringLiteral("idle:sleep"), QStringLiteral("Tarnwick"), _("A restore is running"),
                               QStringLiteral("block"));
  TRunControl control;
  TJobResult result;
  QString message;
  bool reported = fromDialog;
  errorSide = TErrorSide::None;
  std::unique_ptr<TExtFtp> ftp;
  if (task.RsFtp)
    ftp = OpenToolFtpConnection(task.FtpPar, observer, interactive, message);
  if (task.RsFtp && !ftp) {
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else {
    TRestoreRun run(task, log, observer, control, PreferencesOr(hooks.Settings));
    run.Ftp = ftp.get();
    run.Confirm = interactive ? hooks.Confirm : TConfirmList();
    run.SetPrompts = hooks.SetPrompts;
    run.SelectedAction = selAction;
    run.Caption = _("Restore files from backup");
    run.TaskWarnings = warnings;
    result.Result = run.RunRestore(interactive, quiet, wtDel, errorSide);
    result.ExitCode = run.ExitCode();
    task.ClearDest = false;
    if (result.Result == TBuResult::brError) {
      if (errorSide != TErrorSide::None) {
        message = LocationText(task, errorSide, fromDialog);
        if (!fromDialog)
          result.ExitCode = TRunExit::SourceMissing;
      } else {
        message = result.ExitCode == TRunExit::Cancelled ? _("Canceled by user") : run.StatusText();
        // Past its scan the run has logged and mailed its outcome itself.
        reported = reported || run.HeaderWritten();
      }
    }
  }
  // A cancel at Start says nothing more; the run has shown it.
  const bool silentCancel = fromDialog && result.ExitCode == TRunExit::Cancelled;
  if (result.Result == TBuResult::brError && !silentCancel) {
    if (interactive)
      observer.Choose({TMsgDialogType::mdtError, message, TMsgDlgBtn::mbOK});
    if (!reported)
      ReportToolStartFailure(RestoreTexts(), log, task.RJobName, task.MailMode, task.MailData, message, iaMode,
                             observer, warnings);
  }
  if (ftp)
    ftp->Disconnect();
  log.CloseLogFile(true, result.ExitCode, ToolResultCodeText(TToolJob::Restore, result.ExitCode));
  if (result.ExitCode != TRunExit::Success)
    result.Message = message;
  return result;
}

}  // namespace

TJobResult StartRestoreTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                            TRunObserver& observer, const TRestoreJobHooks& hooks)
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  if (const auto refused = CheckToolTaskFile(RestoreTexts(), hooks.LogSettings.value_or(TRunLogSettings::FromProgram()),
                                             taskFile, interactive, iaMode, observer))
    return *refused;

  TRestoreTask task(PreferencesOr(hooks.Settings));
  task.ProtMode = GetLogModeFlags(PreferencesOr(hooks.Settings), kRestoreLogFlags);
  const TTaskFileResult read = ReadRestoreTask(taskFile, task, DefaultTaskFileEnv());
  if (!read.Ok)
    return Refuse(taskFile, read.Error, TRunExit::InvalidTask, hooks, iaMode, observer);
  // A file cut off or lacking a key would let a default decide what is restored where.
  if (const QString why = CheckRestoreTaskForRun(taskFile, DefaultTaskFileEnv()); !why.isEmpty())
    return Refuse(taskFile, why, TRunExit::InvalidTask, hooks, iaMode, observer);
  TErrorSide errorSide = TErrorSide::None;
  return RunTask(task, wtDel, selAction, iaMode, false, observer, hooks, errorSide, read.Warnings);
}

TJobResult RunShownRestoreTask(TRestoreTask& task, int wtDel, TRunObserver& observer, const TRestoreJobHooks& hooks,
                               TErrorSide& errorSide)
{
  return RunTask(task, wtDel, 0, TInteraction::iaPrompt, true, observer, hooks, errorSide);
}
