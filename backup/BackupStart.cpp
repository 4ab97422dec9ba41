/*
 * Turns a request to back up into a finished run with an open and closed log and an exit code. A
 * job start passes the task file through a row of checks, each of which can end in a logged
 * refusal, then reads it into a fresh task; the manual start asks its questions about a task
 * already in memory instead. Both meet in RunLoadedTask, which opens the log, repeats the run on
 * request, updates the counters and closes the log. Settings come from the job context where it
 * has them, otherwise from the program.
 */
#include "backup/BackupStart.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunOptions.h"
#include "backup/RunValidation.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"

#include <QDate>
#include <QFileInfo>

namespace {

// The context's settings win as a whole; they are not merged with the program's.
TRunLogSettings LogSettingsOf(const TJobContext& context)
{
  return context.LogSettings ? *context.LogSettings : TRunLogSettings::FromProgram();
}

TRunEnvironment EnvironmentOf(const TJobContext& context)
{
  return context.Environment ? *context.Environment : TRunEnvironment::FromProgram();
}

// Callers also require that the observer is attended before they let a log error prompt.
bool PromptsForLog(TInteraction mode)
{
  return mode == TInteraction::iaPrompt || mode == TInteraction::iaErrorPrompt;
}

// Takes the first entry whether or not it is selected; a task without entries gives an empty
// volume name, which also guards the index.
QString FirstVolume(const TBackupTask& task)
{
  return task.Entries.IsEmpty() ? QString() : task.Entries[0].VName;
}

// The destination as the log name sees it: empty for an FTP task.
QString DestinationWithVolume(const TBackupTask& task)
{
  return task.BuFtp ? QString() : ExpandVolumePlaceholders(task.Destination, FirstVolume(task), task.BackupCount);
}

void OpenTaskLog(TRunLog& log, const TBackupTask& task, const QString& taskName, const TBackupRunOptions& options,
                 bool prompt)
{
  log.SetCmdProtMode(options.CmdProtMode);
  log.SetTaskName(taskName);
  const QString name = MakeBackupLogFileName(task.TaskLogName, taskName, DestinationWithVolume(task));
  // The log is meant for mail only if the task sends mail at all and its mail settings ask for a
  // log; either one at mmNone turns this off.
  const bool mailLog = task.MailMode != TMailMode::mmNone && task.MailData.LogMode != TMailMode::mmNone;
  log.CheckLogError(log.OpenLogFile(task.TaskProtMode, name, mailLog), prompt);
}

// A job that cannot start: the default log says why.
void LogJobRefusal(TRunLog& log, int nr, const TJobContext& context, const QString& taskPath, const QString& text,
                   bool prompt)
{
  log.CheckLogError(log.OpenLogFile(1, QString(), false), prompt);
  log.InitLog(_("Data backup"));
  const QString slotTask = context.Slot ? context.Slot->TaskName : QString();
  // Slot 3 gives "Automatic backup 3: " and the slot's task name, which stays empty if the context
  // has no slot. With nr 0 or below the header shows the task path relative to the task folder.
  const QString header = nr > 0 ? SafeFormat(_("Automatic backup %u: "), {nr}) + slotTask
                                : _("Backup task") + QStringLiteral(": ") +
                                      MakeRelativePath(EnvironmentOf(context).TaskFolder, taskPath);
  log.BeginLog(NowDateTime(), header);
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + TimeStampToStr(NowDateTime()) + QStringLiteral(" - ") + text);
}

TJobResult MissingTaskFile(int nr, const QString& taskPath, const TBackupRunOptions& options, TRunObserver& observer,
                           const TJobContext& context)
{
  TRunLog log(LogSettingsOf(context));
  const bool prompt = PromptsForLog(options.Interaction) && !observer.Unattended();
  LogJobRefusal(log, nr, context, taskPath, _("File not found") + QStringLiteral(": ") + taskPath, prompt);
  // A quiet job reports to the system event log, and only if the event source is registered; every
  // other mode shows the error through the observer. The task log gets the message in both cases,
  // and the exit code is the same.
  if (options.Interaction == TInteraction::iaQuiet) {
    if (IsEventSourceRegistered(QStringLiteral("Tarnwick")))
      WriteEventLogEntry(QStringLiteral("Tarnwick"), TnEvent::ErrorType, 1, TnEvent::BackupTaskMissing, {taskPath});
  } else {
    const QString slot = nr > 0 ? SafeFormat(_("Automatic backup %u: "), {nr}) : QString();
    observer.Choose({TMsgDialogType::mdtError, slot + SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {taskPath}),
                  TMsgDlgBtn::mbOK});
  }
  log.CloseLogFile(true, TRunExit::TaskMissing);
  return {TBuResult::brError, TRunExit::TaskMissing};
}

// Shared by all refusals of an existing file: wrong kind, failed ownership check, failed or
// cancelled reading. The reason goes to the default log and to the observer as a log line, without
// a dialog, so it also suits unattended jobs.
TJobResult RefusedTaskFile(int nr, const QString& taskPath, const QString& reason, TRunObserver& observer,
                           const TJobContext& context)
{
  TRunLog log(LogSettingsOf(context));
  LogJobRefusal(log, nr, context, taskPath, reason, false);
  observer.LogLine(TLogMarker::Error + reason, TLogLevel::Short);
  log.CloseLogFile(true, TRunExit::InvalidTask);
  return {TBuResult::brError, TRunExit::InvalidTask};
}

// Runs the loaded task, again while the run asks for it, with its log open.
TJobResult RunLoadedTask(int nr, TBackupTask& task, const QString& taskName, TInteraction interAct,
                         const TBackupRunOptions& options, TRunObserver& observer, const TJobContext& context,
                         const QStringList& readerWarnings = {})
{
  TRunLog log(LogSettingsOf(context));
  OpenTaskLog(log, task, taskName, options, PromptsForLog(interAct) && !observer.Unattended());
  TBackupRun run(task, log, observer, options, EnvironmentOf(context));
  if (context.Slot)
    run.SetSlot(*context.Slot);
  run.SetTaskWarnings(readerWarnings);
  // An archive name from the command line takes precedence over the task's. The name is expanded
  // once before the loop, so repeated runs keep the same archive name even if the date changes
  // meanwhile.
  run.SetZipName(MakeZipName(options.CmdZip.isEmpty() ? task.ZipName : options.CmdZip, FirstVolume(task),
                             task.BackupCount));
  TJobResult result;
  do {
    result.Result = run.RunBackupTask(nr, taskName, interAct);
  } while (result.Result == TBuResult::brRepeat);
  // Read after the loop, so the exit code belongs to the last repetition.
  result.ExitCode = run.ExitCode();
  // Counters are stored once per start, not per repetition. They are left alone after an error,
  // when the source directory was replaced for this run, and for an unsaved task, which has no
  // file to update. This happens before the log is closed because the update may add a line to it.
  if (result.Result != TBuResult::brError && options.ReplSourceDir.isEmpty() && !taskName.isEmpty()) {
    const TCounterUpdate update = UpdateTaskCounters(taskName, task, LocalQtFromDateTime(run.StartTime()),
                                                     DefaultTaskFileEnv());
    if (!update.LogLine.isEmpty())
      log.WriteToLog(TLogLevel::Short, update.LogLine);
  }
  log.CloseLogFile(true, result.ExitCode);
  return result;
}

}  // namespace

// The checks run from cheap to costly: the file exists, it is a task file, its ownership suits an
// unattended job, it can be read. The first failure ends the job, so later steps can rely on the
// earlier ones.
TJobResult DoBackupJob(int nr, const QString& taskPath, const TBackupRunOptions& options, TRunObserver& observer,
                       const TJobContext& context)
{
  const QFileInfo taskInfo(taskPath);
  if (!taskInfo.exists())
    return MissingTaskFile(nr, taskPath, options, observer, context);
  if (const QString reason = NotATaskFileReason(taskPath); !reason.isEmpty())
    return RefusedTaskFile(nr, taskPath, reason, observer, context);
  // Either flag is enough to count as unattended. The check comes before reading, so a refused
  // file never fills a task.
  if (options.Unattended || observer.Unattended())
    if (const QString reason = CheckTaskFileTrust(taskPath); !reason.isEmpty())
      return RefusedTaskFile(nr, taskPath, reason, observer, context);

  TBackupTask task;
  // Defaults go in before the file is read into the same object; the other order would overwrite
  // what was read.
  task.SetNewTaskDefaults(EnvironmentOf(context).Settings, options.CmdAltUser);
  TTaskReadOptions read;
  read.Entries.Interaction = options.Interaction;
  read.Entries.ReplSourceDir = options.ReplSourceDir;
  read.CmdAltUser = options.CmdAltUser;
  const TTaskFileResult loaded = ReadTaskFile(taskPath, task, read, DefaultTaskFileEnv());
  // An empty error text stands for a cancelled read and is worded that way in the log.
  if (!loaded.Ok)
    // A task that cannot be read is not run; the job must not end as a success.
    return RefusedTaskFile(nr, taskPath, loaded.Error.isEmpty() ? _("Canceled by user") : loaded.Error, observer,
                           context);
  task.ActTaskName = taskPath;
  return RunLoadedTask(nr, task, taskPath, options.Interaction, options, observer, context, loaded.Warnings);
}

// Passes nr 0, meaning no automatic slot, and the default context, so log settings and environment
// are the program's.
int RunBackupJob(const QString& taskPath, const TBackupRunOptions& options, TRunObserver& observer)
{
  return DoBackupJob(0, taskPath, options, observer).ExitCode;
}

// Every declined question returns an empty result before a log is opened or anything is run. The
// run itself then always prompts, whatever interaction the options name.
TJobResult StartDirectBackup(TBackupTask& task, const QString& taskName, const TBackupRunOptions& options,
                             TRunObserver& observer, const TJobContext& context)
{
  if (observer.Choose({TMsgDialogType::mdtConfirm, _("Do you really want to execute this task?"), TMsgDlgBtn::mbYes}) !=
      TModalResult::mrYes)
    return {};
  // Only Cancel stops the start here; Yes and No both go on.
  if (taskName.isEmpty() &&
      observer.Choose({TMsgDialogType::mdtConfirmYesNo, _("Save new backup task?"), TMsgDlgBtn::mbNo}) ==
          TModalResult::mrCancel)
    return {};
  // Only the single-archive layout asks about its target. An FTP task always asks, without looking
  // whether the archive exists; a local one asks only if the file exists and old versions are not
  // kept. An empty question means there is nothing to ask.
  if (task.DestMode == DestModes::OneZip) {
    const QString zip = MakeZipName(task.ZipName, FirstVolume(task), task.BackupCount);
    const QString question =
        task.BuFtp ? _("Backup to zip archive") + QStringLiteral("\r\n") + _("Write to zip archive: ") + zip
        : QFileInfo::exists(JoinPath(task.Destination, zip)) && !task.KeepBak
            ? _("Backup to zip archive") + QStringLiteral("\r\n") +
                  SafeFormat(_("Archive \"%s\" already exists.\r\nDo you want to replace it?"), {zip})
            : QString();
    if (!question.isEmpty() &&
        observer.Choose({TMsgDialogType::mdtConfirm, question, TMsgDlgBtn::mbYes}) != TModalResult::mrYes)
      return {};
  }
  // Reset only after the last question, so a declined start leaves the previous count in place.
  ErrorCount = 0;
  return RunLoadedTask(-1, task, taskName, TInteraction::iaPrompt, options, observer, context);
}

QString MakeZipName(const QString& pattern, const QString& volumeName, int backupCount)
{
  QString name = pattern.isEmpty()
                     ? QStringLiteral("TN-Zip-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                     : ExpandVolumePlaceholders(pattern, volumeName, backupCount);
  // Tested on the expanded name and without regard to case: "Data" becomes "Data.zip", while
  // "Data.ZIP" stays as it is.
  if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
    name += QStringLiteral(".zip");
  return name;
}
