#include "restore/VerifyStart.h"

#include "backup/BackupTaskFile.h"
#include "backup/JobResult.h"
#include "backup/ProgramValues.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/LoginSessions.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreRun.h"
#include "restore/ToolJobs.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "services/ftp/FtpUtils.h"

namespace {

constexpr int kVerifyLogFlags = 8;

const TToolJobTexts& VerifyTexts()
{
  static const TToolJobTexts texts{_("Verify backed-up files"), _("Verify task"), _("Verified on "),
                                          TToolJob::Verify};
  return texts;
}

// Why the task cannot run before anything is compared; empty when it can.
QString MissingPlace(const TVerifyTask& task)
{
  if (task.VfFtp ? task.FtpPar.Host.isEmpty() : task.Source.isEmpty())
    return _("Please specify the directory to be verified!");
  if (!task.Origin && task.Dest.isEmpty())
    return _("Please specify the directory used for verification!");
  return QString();
}

}  // namespace

namespace {

// Runs the task as it was read or shown: opens its log, runs it and turns a
// run that could not start into its message, logged and mailed. From the
// dialog a location or compare folder that cannot be used is only named
// with the field's text, and the exit code stays the run's.
TJobResult RunTask(TVerifyTask& task, int wtDel, int selAction, TInteraction iaMode, bool fromDialog,
                   TRunObserver& observer, const TVerifyJobHooks& hooks, TErrorSide& errorSide,
                   const QStringList& warnings = {})
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  const bool quiet = iaMode == TInteraction::iaQuiet || iaMode == TInteraction::iaQuietError;
  const TToolJobTexts& texts = VerifyTexts();
  task.CryptPwd.clear();

  TRunLog log(hooks.LogSettings.value_or(TRunLogSettings::FromProgram()));
  OpenToolTaskLog(log, task.VJobName, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData,
                  !quiet && interactive, texts.Action, {task.DefPwd, task.UserAccount.Password, task.FtpPar.Password});

  // The system stays awake from the run's start to its end.
  const TLogindInhibitor awake(QStringLiteral("idle:sleep"), QStringLiteral("Tarnwick"), _("A verification is running"),
                               QStringLiteral("block"));
  TRunControl control;
  TJobResult result;
  QString message;
  errorSide = TErrorSide::None;
  std::unique_ptr<TExtFtp> ftp;
  if (task.VfFtp && MissingPlace(task).isEmpty())
    ftp = OpenToolFtpConnection(task.FtpPar, observer, interactive, message);
  if (task.VfFtp && !ftp && !message.isEmpty()) {
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else if (message = MissingPlace(task); !message.isEmpty()) {
    // Nothing to compare is a failure, not an empty success.
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else {
    TVerifyRun run(task, log, observer, control, PreferencesOr(hooks.Settings));
    run.Ftp = ftp.get();
    run.SetPrompts = hooks.SetPrompts;
    run.SelectedAction = selAction;
    run.Caption = texts.Action;
    run.TaskWarnings = warnings;
    result.Result = run.RunVerify(interactive, quiet, wtDel, errorSide);
    result.ExitCode = run.ExitCode();
    if (errorSide == TErrorSide::Location) {
      message = task.VfFtp ? SafeFormat(_("Could not find directory: \"%s\""), {FtpParamsToUrl(task.FtpPar)})
                : task.VerifyMode == RestModes::SeparateFiles
                    ? SafeFormat(_("Could not find directory: \"%s\""), {task.Source})
                    : SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {task.Source});
      if (!fromDialog && (task.VfFtp || task.VerifyMode == RestModes::SeparateFiles))
        message += QStringLiteral(" (S)");
    } else if (errorSide == TErrorSide::Destination) {
      message = SafeFormat(_("Could not find directory: \"%s\""), {task.Dest});
      if (!fromDialog)
        message += QStringLiteral(" (D)");
    }
    if (errorSide != TErrorSide::None)
      result.ExitCode = TRunExit::SourceMissing;
    result.Message = message.isEmpty() ? run.StatusText() : message;
    if (hooks.Finished)
      hooks.Finished(run);
  }
  if (!message.isEmpty()) {
    result.Result = TBuResult::brError;
    if (interactive)
      observer.Choose({TMsgDialogType::mdtError, message, TMsgDlgBtn::mbOK});
    // The dialog's Start shows the failure only.
    if (!fromDialog)
      ReportToolStartFailure(texts, log, task.VJobName, task.MailMode, task.MailData, message, iaMode, observer,
                             warnings);
  }
  if (ftp)
    ftp->Disconnect();
  log.CloseLogFile(true, result.ExitCode, ToolResultCodeText(TToolJob::Verify, result.ExitCode));
  if (!message.isEmpty())
    result.Message = message;
  if (result.ExitCode == TRunExit::Success)
    result.Message.clear();
  return result;
}

}  // namespace

TJobResult StartVerifyTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                           TRunObserver& observer, const TVerifyJobHooks& hooks)
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  const TToolJobTexts& texts = VerifyTexts();
  const TRunLogSettings logSettings = hooks.LogSettings.value_or(TRunLogSettings::FromProgram());
  if (const auto refused = CheckToolTaskFile(texts, logSettings, taskFile, interactive, iaMode, observer))
    return *refused;

  TVerifyTask task(PreferencesOr(hooks.Settings));
  // A task file without its own log mode logs as the caller says.
  task.ProtMode = hooks.ProtMode ? *hooks.ProtMode & 0x47 : GetLogModeFlags(PreferencesOr(hooks.Settings), kVerifyLogFlags);
  const TTaskFileResult read = ReadVerifyTask(taskFile, task, DefaultTaskFileEnv());
  if (!read.Ok)
    return RefuseToolTask(texts, logSettings, taskFile, read.Error, TRunExit::InvalidTask, iaMode, observer);
  // A file cut off or lacking a key would let a default decide what is compared with what.
  if (const QString why = CheckVerifyTaskForRun(taskFile, DefaultTaskFileEnv()); !why.isEmpty())
    return RefuseToolTask(texts, logSettings, taskFile, why, TRunExit::InvalidTask, iaMode, observer);
  TErrorSide errorSide = TErrorSide::None;
  return RunTask(task, wtDel, selAction, iaMode, false, observer, hooks, errorSide, read.Warnings);
}

TJobResult RunShownVerifyTask(TVerifyTask& task, int wtDel, TRunObserver& observer, const TVerifyJobHooks& hooks,
                              TErrorSide& errorSide)
{
  return RunTask(task, wtDel, 0, TInteraction::iaPrompt, true, observer, hooks, errorSide);
}
