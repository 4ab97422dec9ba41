/*
 * Takes a tool task from its file name to an open log, or turns a start that cannot go on into log
 * lines and a result. CheckToolTaskFile runs before the file is read and hands its refusals to
 * RefuseToolTask, which opens and closes a log of its own. Once the task's settings are known,
 * OpenToolTaskLog prepares the caller's log. ReportToolFailure writes to a log the caller has
 * opened, leaves closing it to the caller and sends the mail.
 */
#include "restore/ToolJobStart.h"

#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/RunValidation.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"

#include <QFileInfo>

namespace {

QString TaskLine(const TToolJobTexts& texts, const QString& taskFile)
{
  return texts.TaskWord + QStringLiteral(": ") + ExtractFileName(taskFile);
}

}  // namespace

TJobResult RefuseToolTask(const QString& taskFile, const QString& text, int exitCode,
                          const std::optional<TRunLogSettings>& logSettings, const TToolJobTexts& texts,
                          TInteraction iaMode, TRunObserver& observer)
{
  // value_or evaluates its argument in either case, so FromProgram runs even when logSettings has
  // a value.
  TRunLog log(logSettings.value_or(TRunLogSettings::FromProgram()));
  log.CheckLogError(log.OpenLogFile(1, QString(), false), false);
  log.InitLog(texts.Action);
  log.BeginLog(NowDateTime(), TaskLine(texts, taskFile));
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + text);
  observer.LogLine(TLogMarker::Error + text, TLogLevel::Short);
  if (iaMode == TInteraction::iaPrompt)
    observer.Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK});
  log.CloseLogFile(true, exitCode);
  return {TBuResult::brError, exitCode};
}

std::optional<TJobResult> CheckToolTaskFile(const QString& taskFile, bool interactive,
                                            const std::optional<TRunLogSettings>& logSettings,
                                            const TToolJobTexts& texts, TInteraction iaMode, TRunObserver& observer)
{
  // isFile is false for a folder too, so the path of a directory is refused as missing.
  if (!QFileInfo(taskFile).isFile())
    return RefuseToolTask(taskFile, SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {taskFile}), TRunExit::TaskMissing,
                          logSettings, texts, iaMode, observer);
  if (!interactive)
    if (const QString reason = CheckTaskFileTrust(taskFile); !reason.isEmpty())
      return RefuseToolTask(taskFile, reason, TRunExit::InvalidTask, logSettings, texts, iaMode, observer);
  return std::nullopt;
}

void OpenToolTaskLog(TRunLog& log, const QString& taskFile, int protMode, const QString& logName, TMailMode mailMode,
                     const TMailData& mailData, bool showError, const QString& action, const QStringList& secrets)
{
  // Both the task and its mail data must ask for it: either one at mmNone leaves mailLog false.
  const bool mailLog = mailMode != TMailMode::mmNone && mailData.LogMode != TMailMode::mmNone;
  log.SetTaskName(taskFile);
  log.CheckLogError(log.OpenLogFile(protMode, MakeJobLogFileName(logName, taskFile), mailLog), showError);
  log.InitLog(action);
  for (const QString& secret : secrets)
    log.AddSecret(secret);
}

void ReportToolFailure(TRunLog& log, const QString& jobName, TMailMode mailMode, const TMailData& mailData,
                       const QString& message, const TToolJobTexts& texts, TInteraction iaMode,
                       TRunObserver& observer)
{
  const TDateTime now = NowDateTime();
  log.BeginLog(now, TaskLine(texts, jobName));
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + message);
  observer.LogLine(TLogMarker::Error + message, TLogLevel::Short);
  // Comes after the log lines, so that the failure is on record even when the task wants no mail.
  if (mailMode == TMailMode::mmNone)
    return;
  // Declared before mail, which is built on a reference to it, so that it is destroyed after mail.
  const std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
  TReportMail mail(*mailer, log);
  if (!log.Settings().LogDir.isEmpty())
    mail.LogDir = log.Settings().LogDir;
  mail.InitMail(mailMode, now, texts.Action, TaskLine(texts, jobName));
  // Nothing ran, so the one instant fills both time arguments.
  mail.SendMail(mailMode, mailData, now, now, jobName, texts.Subject, TLogMarker::Error + message,
                QStringLiteral("  ") + _("Status: ") + message, true, iaMode);
}
