#include "restore/VerifyStart.h"

#include "backup/BackupTaskFile.h"
#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/RunValidation.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreRun.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "services/mail/Mailer.h"

#include <QFileInfo>

namespace {

constexpr int kVerifyLogFlags = 8;

QString TaskLine(const QString& taskFile)
{
  return _("Verify task") + QStringLiteral(": ") + ExtractFileName(taskFile);
}

// A start that failed before the run wrote anything: its log entry and
// its report mail.
void ReportFailure(const TVerifyTask& task, TRunLog& log, const QString& message, TInteraction iaMode,
                   TRunObserver& observer)
{
  const TDateTime now = NowDateTime();
  log.BeginLog(now, TaskLine(task.VJobName));
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + message);
  log.WriteToLog(TLogLevel::Short, QStringLiteral("  ") + _("Status: ") + message);
  observer.LogLine(TLogMarker::Error + message, TLogLevel::Short);
  if (task.MailMode == TMailMode::mmNone)
    return;
  const std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
  TReportMail mail(*mailer, log);
  if (!log.Settings().LogDir.isEmpty())
    mail.LogDir = log.Settings().LogDir;
  mail.InitMail(task.MailMode, now, _("Verify backed-up files"), TaskLine(task.VJobName));
  mail.SendMail(task.MailMode, task.MailData, now, now, task.VJobName, _("Verified on "), TLogMarker::Error + message,
                QStringLiteral("  ") + _("Status: ") + message, true, iaMode);
}

TJobResult Refuse(const QString& taskFile, const QString& text, int exitCode, const TVerifyJobHooks& hooks,
                  TInteraction iaMode, TRunObserver& observer)
{
  TRunLog log(hooks.LogSettings.value_or(TRunLogSettings::FromProgram()));
  log.CheckLogError(log.OpenLogFile(1, QString(), false), false);
  log.InitLog(_("Verify backed-up files"));
  log.BeginLog(NowDateTime(), TaskLine(taskFile));
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + text);
  observer.LogLine(TLogMarker::Error + text, TLogLevel::Short);
  if (iaMode == TInteraction::iaPrompt)
    observer.Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK});
  log.CloseLogFile(true, exitCode);
  return {TBuResult::brError, exitCode};
}

// Why the task cannot run before anything is compared; empty when it can.
QString MissingPlace(const TVerifyTask& task)
{
  if (task.Source.isEmpty())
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
  if (!QFileInfo(taskFile).isFile())
    return Refuse(taskFile, SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {taskFile}), TRunExit::TaskMissing, hooks,
                  iaMode, observer);
  if (!interactive)
    if (const QString reason = CheckTaskFileTrust(taskFile); !reason.isEmpty())
      return Refuse(taskFile, reason, TRunExit::InvalidTask, hooks, iaMode, observer);

  TVerifyTask task(TnSettings);
  task.ProtMode = GetLogModeFlags(kVerifyLogFlags);
  const TTaskFileResult read = ReadVerifyTask(taskFile, task, DefaultTaskFileEnv());
  if (!read.Ok)
    return Refuse(taskFile, read.Error, TRunExit::InvalidTask, hooks, iaMode, observer);
  task.CryptPwd.clear();

  TRunLog log(hooks.LogSettings.value_or(TRunLogSettings::FromProgram()));
  const bool mailLog = task.MailMode != TMailMode::mmNone && task.MailData.LogMode != TMailMode::mmNone;
  log.SetTaskName(taskFile);
  log.CheckLogError(log.OpenLogFile(task.ProtMode, MakeJobLogFileName(task.TaskLogName, task.VJobName), mailLog),
                    !quiet && interactive);
  log.InitLog(_("Verify backed-up files"));
  for (const QString& secret : {task.DefPwd, task.UserAccount.Password, task.FtpPar.Password})
    log.AddSecret(secret);

  TRunControl control;
  TJobResult result;
  QString message;
  if (task.VfFtp) {
    message = _("Verifying a backup on an FTP server is not possible in this version.");
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else if (message = MissingPlace(task); !message.isEmpty()) {
    // Nothing to compare is a failure, not an empty success.
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else {
    TVerifyRun run(task, log, observer, control, TnSettings);
    run.SetPrompts = hooks.SetPrompts;
    run.SelectedAction = selAction;
    run.Caption = _("Verify backed-up files");
    int errorSide = TErrorSide::None;
    result.Result = run.RunVerify(interactive, quiet, wtDel, errorSide);
    result.ExitCode = run.ExitCode();
    if (errorSide == TErrorSide::Location) {
      message = task.VerifyMode == RestModes::SeparateFiles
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
    ReportFailure(task, log, message, iaMode, observer);
  }
  log.CloseLogFile(true, result.ExitCode);
  return result;
}
