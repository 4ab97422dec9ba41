#include "restore/VerifyStart.h"

#include "backup/BackupTaskFile.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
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
  static const TToolJobTexts texts{_("Verify backed-up files"), _("Verify task"), _("Verified on ")};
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

TJobResult StartVerifyTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                           TRunObserver& observer, const TVerifyJobHooks& hooks)
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  const bool quiet = iaMode == TInteraction::iaQuiet || iaMode == TInteraction::iaQuietError;
  const TToolJobTexts& texts = VerifyTexts();
  const TRunLogSettings logSettings = hooks.LogSettings.value_or(TRunLogSettings::FromProgram());
  if (const auto refused = CheckToolTaskFile(texts, logSettings, taskFile, interactive, iaMode, observer))
    return *refused;

  TVerifyTask task(TnSettings);
  task.ProtMode = GetLogModeFlags(kVerifyLogFlags);
  const TTaskFileResult read = ReadVerifyTask(taskFile, task, DefaultTaskFileEnv());
  if (!read.Ok)
    return RefuseToolTask(texts, logSettings, taskFile, read.Error, TRunExit::InvalidTask, iaMode, observer);
  task.CryptPwd.clear();

  TRunLog log(logSettings);
  OpenToolTaskLog(log, task.VJobName, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData,
                  !quiet && interactive, texts.Action, {task.DefPwd, task.UserAccount.Password, task.FtpPar.Password});

  TRunControl control;
  TJobResult result;
  QString message;
  std::unique_ptr<TExtFtp> ftp;
  if (task.VfFtp && MissingPlace(task).isEmpty())
    ftp = OpenToolFtpConnection(task.FtpPar, observer, interactive, message);
  if (task.VfFtp && !ftp && !message.isEmpty()) {
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else if (message = MissingPlace(task); !message.isEmpty()) {
    // Nothing to compare is a failure, not an empty success.
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else {
    TVerifyRun run(task, log, observer, control, TnSettings);
    run.Ftp = ftp.get();
    run.SetPrompts = hooks.SetPrompts;
    run.SelectedAction = selAction;
    run.Caption = texts.Action;
    int errorSide = TErrorSide::None;
    result.Result = run.RunVerify(interactive, quiet, wtDel, errorSide);
    result.ExitCode = run.ExitCode();
    if (errorSide == TErrorSide::Location) {
      message = task.VfFtp ? SafeFormat(_("Could not find directory: \"%s\""), {FtpParamsToUrl(task.FtpPar)}) +
                                 QStringLiteral(" (S)")
                : task.VerifyMode == RestModes::SeparateFiles
                    ? SafeFormat(_("Could not find directory: \"%s\""), {task.Source}) + QStringLiteral(" (S)")
                    : SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {task.Source});
      result.ExitCode = TRunExit::SourceMissing;
    } else if (errorSide == TErrorSide::Destination) {
      message = SafeFormat(_("Could not find directory: \"%s\""), {task.Dest}) + QStringLiteral(" (D)");
      result.ExitCode = TRunExit::SourceMissing;
    }
    if (hooks.Finished)
      hooks.Finished(run);
  }
  if (!message.isEmpty()) {
    result.Result = TBuResult::brError;
    if (interactive)
      observer.Ask({TMsgDialogType::mdtError, message, TMsgDlgBtn::mbOK});
    ReportToolStartFailure(texts, log, task.VJobName, task.MailMode, task.MailData, message, iaMode, observer);
  }
  if (ftp)
    ftp->Disconnect();
  log.CloseLogFile(true, result.ExitCode);
  return result;
}
