/*
 * Takes a cleanup from its task file to a job result. The file is checked, read into a task and
 * checked again; a failure in any of these returns at once, before the task's log is opened. After
 * that, control runs straight through to the end: open the log, connect to the server if the task
 * names one, run the cleanup, report a failure, close the log. The message and exit code are
 * gathered on the way, because the run, the FTP connection and the failure texts can each set
 * them.
 */
#include "restore/CleanupStart.h"

#include "backup/JobResult.h"
#include "backup/ProgramValues.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/RunValidation.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/CleanupRun.h"
#include "restore/CleanupTask.h"
#include "restore/CleanupTaskFile.h"
#include "restore/ToolJobs.h"
#include "services/ftp/FtpUtils.h"

#include <QFileInfo>

namespace {

constexpr int kCleanupLogFlags = 32;

const TToolJobTexts& CleanupTexts()
{
  static const TToolJobTexts texts{_("Clean up backup directory"), _("Cleanup task"), _("Cleanup on "),
                                          TToolJob::Cleanup};
  return texts;
}

TJobResult Refuse(const QString& taskFile, const QString& text, int exitCode, const TCleanupJobHooks& hooks,
                  TInteraction iaMode, TRunObserver& observer)
{
  return RefuseToolTask(CleanupTexts(), hooks.LogSettings.value_or(TRunLogSettings::FromProgram()), taskFile, text,
                        exitCode, iaMode, observer);
}

// Changes exitCode only for failures that have a code of their own; a cancelled run and the
// default case keep the code the caller took from the run. NoOrigin sets the code but leaves the
// wording to the run, which knows why the folder could not be used.
QString FailureText(const TCleanupRun& run, const TCleanupTask& task, int& exitCode)
{
  switch (run.Failure()) {
  case TCleanupFailure::Cancelled: return _("Canceled by user");
  case TCleanupFailure::InvalidSize: exitCode = TRunExit::InvalidTask; return _("Invalid task configuration");
  case TCleanupFailure::NoOrigin: exitCode = TRunExit::SourceMissing; return run.StatusText();
  case TCleanupFailure::NoDirectory:
  case TCleanupFailure::Missing:
    exitCode = TRunExit::SourceMissing;
    return SafeFormat(_("Could not find directory: \"%s\""),
                      {task.CuFtp ? FtpParamsToUrl(task.FtpPar) : task.Directory});
  default: return run.StatusText();
  }
}

}  // namespace

TJobResult StartCleanupTask(const QString& taskFile, int wtDel, int selAction, TInteraction iaMode,
                            TRunObserver& observer, const TCleanupJobHooks& hooks)
{
  const bool interactive = iaMode == TInteraction::iaPrompt && !observer.Unattended();
  const bool quiet = iaMode == TInteraction::iaQuiet || iaMode == TInteraction::iaQuietError;
  if (const auto refused = CheckToolTaskFile(CleanupTexts(), hooks.LogSettings.value_or(TRunLogSettings::FromProgram()),
                                             taskFile, interactive, iaMode, observer))
    return *refused;

  TCleanupTask own(PreferencesOr(hooks.Settings));
  TCleanupTask& task = hooks.Task ? *hooks.Task : own;
  // The dialog's own settings come back as they were after the run.
  const TCleanupTask before = task;
  // Puts the caller's task back on every way out, including the refusals below. It refers to the
  // copy above, which must stay declared first so that it is destroyed last. With no task from the
  // caller the pointer is null and nothing is copied back.
  struct TPutBack {
    TCleanupTask* Task;
    const TCleanupTask& Before;
    ~TPutBack()
    {
      if (Task)
        *Task = Before;
    }
  } putBack{hooks.Task, before};
  task.ProtMode = GetLogModeFlags(PreferencesOr(hooks.Settings), kCleanupLogFlags);
  const TTaskFileResult read = ReadCleanupTask(taskFile, task, DefaultTaskFileEnv());
  if (!read.Ok)
    return Refuse(taskFile, read.Error, TRunExit::InvalidTask, hooks, iaMode, observer);
  // A file cut off or lacking a key would let a default decide what goes.
  if (const QString why = CheckCleanupTaskForRun(taskFile, DefaultTaskFileEnv()); !why.isEmpty())
    return Refuse(taskFile, why, TRunExit::InvalidTask, hooks, iaMode, observer);
  // Set after the read, so the caller's choice replaces whatever the task holds by then.
  task.CuAction = selAction;

  TRunLog log(hooks.LogSettings.value_or(TRunLogSettings::FromProgram()));
  OpenToolTaskLog(log, task.CJobName, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData,
                  !quiet && interactive, CleanupTexts().Action, {task.UserAccount.Password, task.FtpPar.Password});

  TRunControl control;
  TJobResult result;
  QString message;
  bool reported = false;
  // Declared outside the branch that creates the run, because the run gets only a raw pointer and
  // the connection must outlive it.
  std::unique_ptr<TExtFtp> ftp;
  if (task.CuFtp)
    ftp = OpenToolFtpConnection(task.FtpPar, observer, interactive, message);
  if (task.CuFtp && !ftp) {
    result = {TBuResult::brError, TRunExit::SourceMissing};
  } else {
    TCleanupRun run(task, log, observer, control, PreferencesOr(hooks.Settings));
    run.Ftp = ftp.get();
    // Without a user to ask, the run gets an empty confirmation function, even if the caller
    // supplied one.
    run.Confirm = interactive ? hooks.Confirm : TConfirmList();
    run.SelectedAction = selAction;
    run.TaskWarnings = read.Warnings;
    result.Result = run.RunCleanup(interactive, quiet, wtDel);
    result.ExitCode = run.ExitCode();
    // FailureText may replace the exit code just taken from the run, so it has to come after that
    // assignment. Once the run has written its log header, the start failure is not reported a
    // second time below.
    if (result.Result == TBuResult::brError) {
      message = FailureText(run, task, result.ExitCode);
      reported = run.HeaderWritten();
    }
  }
  if (result.Result == TBuResult::brError) {
    if (interactive)
      observer.Choose({TMsgDialogType::mdtError, message, TMsgDlgBtn::mbOK});
    if (!reported)
      ReportToolStartFailure(CleanupTexts(), log, task.CJobName, task.MailMode, task.MailData, message, iaMode,
                             observer, read.Warnings);
  }
  if (ftp)
    ftp->Disconnect();
  // Comes after the failure report, which still needs the open log, and after the last change to
  // the exit code, which goes into the closing entry.
  log.CloseLogFile(true, result.ExitCode, ToolResultCodeText(TToolJob::Cleanup, result.ExitCode));
  if (result.ExitCode != TRunExit::Success)
    result.Message = message;
  return result;
}
