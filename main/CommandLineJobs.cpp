#include "main/CommandLineJobs.h"

#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunOptions.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Interaction.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "main/CommandLine.h"
#include "main/EndActions.h"
#include "main/ProgramSettings.h"
#include "main/RunTasks.h"
#include "main/ScheduledTaskJob.h"
#include "main/SlotWait.h"
#include "restore/ToolJobs.h"
#include "ui/JobThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <memory>
#include <optional>
#include <utility>


namespace {

const QString ProgramSource = QStringLiteral("Tarnwick");

void Print(FILE* f, const QString& text)
{
  std::fputs((text + u'\n').toLocal8Bit().constData(), f ? f : stderr);
  std::fflush(f ? f : stderr);
}

bool Interrupted(const TJobEnvironment& env)
{
  return env.Interrupted && env.Interrupted();
}

// The rest of a job: called once with its exit code.
using TDone = std::function<void(int exitCode)>;

// Runs with the progress window go one after another on a thread of their
// own, which reaches the windows on the GUI thread, and then follows from
// the job's loop; runs without a window go here and then follows at once.
void RunSteps(bool windowed, std::function<void()> steps, std::function<void()> then)
{
  if (!windowed) {
    steps();
    then();
    return;
  }
  RunThenOnGui(std::move(steps), std::move(then));
}

// The application's event loop while a job waits. A step that runs an
// event loop of its own (the main window) runs once this one has returned.
class TJobLoop {
public:
  int Run(const std::function<void(TDone)>& job)
  {
    std::optional<int> code;
    job([this, &code](int exitCode) {
      code = exitCode;
      Leave();
    });
    while (!code) {
      if (FStep) {
        std::exchange(FStep, nullptr)();
        continue;
      }
      // A window of the job that closes does not end its wait.
      const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
      if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setQuitOnLastWindowClosed(false);
      FLooping = true;
      QCoreApplication::exec();
      FLooping = false;
      if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
    }
    return *code;
  }
  void Outside(std::function<void()> step)
  {
    if (!FLooping) {
      step();
      return;
    }
    FStep = std::move(step);
    Leave();
  }

private:
  void Leave()
  {
    if (FLooping)
      QCoreApplication::exit(0);
  }

  bool FLooping = false;
  std::function<void()> FStep;
};

// The loop of the job of this start (main thread only).
TJobLoop* ActiveLoop = nullptr;

void OutsideLoop(std::function<void()> step)
{
  if (ActiveLoop)
    ActiveLoop->Outside(std::move(step));
  else
    step();
}

// The delay before the backups: a timer, so the program keeps serving its
// events and notices an interrupt while it waits. done(false) when interrupted.
void WaitSeconds(int seconds, const TJobEnvironment& env, std::function<void(bool elapsed)> done)
{
  AfterSeconds(seconds, std::move(done), [&env] { return Interrupted(env); });
}

QString WithExtension(const QString& name, const QString& ext)
{
  return ExtractFileExt(ExtractFileName(name)).isEmpty() ? name + ext : name;
}

void LogBatchStart(const TCmdLineState& cmd)
{
  if (IsEventSourceRegistered(ProgramSource))
    WriteEventLogEntry(ProgramSource, TnEvent::InformationType, 1, TnEvent::UnattendedRun, {cmd.CmdTasks});
}

// /showlog: the log of the first entry (or the program's own) on Out.
int ShowLog(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env)
{
  const QStringList tasks = cmd.TaskList();
  QString name = settings.DefLogName;
  if (!tasks.isEmpty()) {
    const QString logFolder = settings.LogFolder.isEmpty() ? ExtractFilePath(settings.DefLogName) : settings.LogFolder;
    name = WithExtension(MakeAbsolutePath(logFolder, ExpandPathPlaceholders(tasks.first())), QStringLiteral(".log"));
  }
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) {
    Print(env.Err, SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return 1;
  }
  std::fwrite(f.readAll().constData(), 1, size_t(f.size()), env.Out ? env.Out : stdout);
  return 0;
}

QStringList ExistingTaskFiles(const QStringList& entries, const QString& taskFolder)
{
  QStringList files;
  for (const QString& entry : entries) {
    const QString file = ResolveTaskFile(entry, taskFolder);
    if (QFileInfo::exists(file) && !files.contains(file))
      files << file;
  }
  return files;
}

// Every task in turn; done gets the combined exit code and the last job's result.
void RunInSequence(const TCmdLineState& cmd, const QStringList& entries, const TMainSettings& settings,
                   const TJobEnvironment& env, std::function<void(int exitCode, TBuResult result)> done)
{
  // Started from the main window's list: the user watches each run as
  // he would a single start; without a display it runs as any batch.
  const bool windowed = cmd.ShowProgress && env.RunTaskWithWindow;
  struct TSequence {
    int ExitCode = 0;
    TBuResult Result = TBuResult::brOK;
  };
  auto seq = std::make_shared<TSequence>();
  const auto steps = [&cmd, entries, &settings, &env, windowed, seq] {
    for (const QString& entry : entries) {
      if (Interrupted(env)) {
        seq->ExitCode = CombineExitCodes(seq->ExitCode, 5);
        return;
      }
      const QString file = ResolveTaskFile(entry, settings.TaskFolder);
      TBackupRunOptions options = MakeRunOptions(cmd, file);
      options.Unattended = !windowed;
      TJobResult job = windowed ? env.RunTaskWithWindow(file, options) : env.RunTask(file, options);
      seq->ExitCode = CombineExitCodes(seq->ExitCode, job.ExitCode);
      seq->Result = job.Result;
    }
  };
  RunSteps(windowed, steps, [seq, done = std::move(done)] { done(seq->ExitCode, seq->Result); });
}

// One instance of the program per existing task, all at once; an interrupt
// ends them. done gets the most severe of their codes.
void RunInParallel(const TCmdLineState& cmd, const QStringList& entries, const TMainSettings& settings,
                   const TJobEnvironment& env, TDone done)
{
  auto launcher = std::make_shared<TRunTasks>(env.Program, BuildInstanceArguments(cmd, settings.IniName));
  auto receiver = std::make_shared<QObject>();
  QObject::connect(launcher.get(), &TRunTasks::StartFailed, receiver.get(), [&env](const QString& message) {
    Print(env.Err, message);
  });
  for (const QString& file : ExistingTaskFiles(entries, settings.TaskFolder))
    launcher->AddTask(file);
  launcher->SetPaused(false);
  launcher->WhenTerminated(
      // The launcher and the receiver go with this call.
      [launcher, receiver, done = std::move(done)](int exitCode) { done(exitCode); },
      [&env] { return Interrupted(env); });
}

void Pause(const TJobEnvironment& env, int seconds, std::function<void()> then)
{
  if (env.Pause)
    env.Pause(seconds, std::move(then));
  else
    then();
}

void TrayNotice(const TJobEnvironment& env, const QString& text)
{
  if (env.TrayNotice)
    env.TrayNotice(text);
}

void TrayRemove(const TJobEnvironment& env)
{
  if (env.TrayRemove)
    env.TrayRemove();
}

// The slots of a selector ("#", "#0", "#n") or of the logon pass; done
// gets the combined exit code. afterPass (when set) learns the result of
// the pass before the wait for later slots, which starts when it calls its
// then.
void RunSlots(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env, TAutoRunKind kind,
              TDone done, const std::function<void(TBuResult, std::function<void()> then)>& afterPass = {})
{
  struct TSlots {
    TAutoTaskList AutoTasks;
    TAutoRunHooks Hooks;
  };
  auto saved = std::make_shared<TSlots>();
  LoadAutoTasks(settings.ReadName, saved->AutoTasks, settings.TaskFolder,
                DateOf(env.Now ? env.Now() : NowDateTime()));
  saved->Hooks = MakeSlotRunHooks(cmd, settings, env, saved->AutoTasks);
  TAutoRunner runner(saved->AutoTasks, saved->Hooks);
  const TBuResult result = runner.RunAutoTasks(cmd.CmdTasks, kind, cmd.InterActiveMode);
  const int passCode = runner.ExitCode();
  auto wait = [&cmd, &env, saved, result, passCode, done = std::move(done)] {
    if (result != TBuResult::brWait || !env.WaitForSlots) {
      done(passCode);
      return;
    }
    env.WaitForSlots(saved->AutoTasks, saved->Hooks, env.ShowRequested,
                     [&cmd, &env, saved, passCode, done](int waitCode) {
                       const int exitCode = CombineExitCodes(passCode, waitCode);
                       if (!(env.ShowRequested && env.ShowRequested() && env.RunMainWindow && !Interrupted(env))) {
                         done(exitCode);
                         return;
                       }
                       // The window brings its own icon.
                       TrayRemove(env);
                       OutsideLoop([&cmd, &env, exitCode, done] {
                         done(CombineExitCodes(exitCode, env.RunMainWindow(cmd)));
                       });
                     });
  };
  if (afterPass)
    afterPass(result, std::move(wait));
  else
    wait();
}

// The start at logon: the due saved run, then the program waits in the
// tray for the later ones, or says that it closes.
void RunLogonStart(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env, TDone done)
{
  TrayNotice(env, _("is checking for pending backups!"));
  auto waits = std::make_shared<bool>(false);
  const auto finish = [&env, waits, done = std::move(done)](int exitCode) {
    const auto end = [&env, exitCode, done] {
      TrayRemove(env);
      if (exitCode != 0)
        Print(env.Err, GetResultCodeText(exitCode));
      done(exitCode);
    };
    if (!*waits && env.TrayNotice) {
      TrayNotice(env, _("is closed because there are no more pending backups this day!"));
      Pause(env, 5, end);
    } else {
      end();
    }
  };
  RunSlots(cmd, settings, env, TAutoRunKind::AfterLogon, finish,
           [&env, waits](TBuResult r, std::function<void()> then) {
             *waits = r == TBuResult::brWait && env.WaitForSlots;
             if (!env.TrayNotice) {
               then();
               return;
             }
             Pause(env, 2, [&env, waits, then = std::move(then)] {
               if (*waits)
                 TrayNotice(env, _("will remain active to perform scheduled backups!"));
               then();
             });
           });
}

// The task of a one-click backup of a folder (/directory:): the default
// task, or one the user picks now, which then becomes the default. Empty,
// with the exit code, when there is none.
QString OneClickTask(const TMainSettings& settings, const TJobEnvironment& env, int& exitCode)
{
  const QString stored = TnSettings.OtherSettings.DefaultTask;
  if (!stored.isEmpty()) {
    const QString file = ResolveTaskFile(stored, settings.TaskFolder);
    if (QFileInfo(file).isFile())
      return file;
  }
  if (!env.PickDefaultTask) {
    // Nobody can choose one here: the user learns what to set.
    Print(env.Err, _("Until now, no default task for one-click backup was specified!"));
    if (!stored.isEmpty())
      Print(env.Err, FileNotFoundText(stored));
    Print(env.Err, _("Select it in the preferences, or name the task file: tarnwick /force /dir:FOLDER <task file>"));
    exitCode = TRunExit::TaskMissing;
    return QString();
  }
  const QString chosen = env.PickDefaultTask(stored);
  if (chosen.isEmpty())
    return QString();
  TnSettings.OtherSettings.DefaultTask = chosen;
  try {
    SaveDefaultTask(settings.IniName, chosen);
  } catch (const Exception& e) {
    Print(env.Err, e.Message());
  }
  return chosen;
}

// What the backup job decides for its end.
struct TBackupEnd {
  TEndAction End;
  bool DownTask = false;
};

// The backups after the start delay; done gets the exit code.
void RunBackupsNow(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                   const std::shared_ptr<TBackupEnd>& end, TDone done)
{
  if (cmd.CmdTasks.startsWith(u'#')) {
    RunSlots(cmd, settings, env, TAutoRunKind::OnRequest, [&cmd, end, done = std::move(done)](int exitCode) {
      end->End.Down = cmd.LogOffMode;
      done(exitCode);
    });
    return;
  }
  const QStringList entries = cmd.TaskList();
  if (cmd.BuParallel && entries.size() > 1) {
    RunInParallel(cmd, entries, settings, env, [&cmd, end, done = std::move(done)](int exitCode) {
      if (cmd.SuspendMode != TSuspendMode::smNone)
        end->End.Suspend = cmd.SuspendMode;
      else
        end->DownTask = cmd.LogOffMode != TDownMode::dmNone;
      end->End.Down = cmd.LogOffMode;
      done(exitCode);
    });
    return;
  }
  cmd.AllowAction = cmd.AllowAction && cmd.LogOffMode != TDownMode::dmRestart && cmd.LogOffMode != TDownMode::dmHybrid;
  RunInSequence(cmd, entries, settings, env, [&cmd, end, done = std::move(done)](int exitCode, TBuResult result) {
    if (cmd.AllowAction) {
      end->End = EndActionOfResult(result, exitCode, cmd.NoActionOnError, true, cmd.LogOffMode == TDownMode::dmIdleOff);
      end->DownTask = end->End.Down != TDownMode::dmNone;
    } else {
      end->End.Down = cmd.LogOffMode;
    }
    done(exitCode);
  });
}

// The backup job (/force, /directory:, or an end action alone).
void RunBackups(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                const std::shared_ptr<TBackupEnd>& end, TDone done)
{
  LogBatchStart(cmd);
  if (cmd.CmdTasks.isEmpty() && cmd.SDir.isEmpty())
    cmd.CmdTasks = QStringLiteral("#");
  if (cmd.CmdTasks.isEmpty()) {
    int exitCode = TRunExit::Success;
    const QString task = OneClickTask(settings, env, exitCode);
    if (task.isEmpty()) {
      done(exitCode);
      return;
    }
    cmd.CmdTasks = u'"' + task + u'"';
  }
  if (cmd.LockDown && env.LockSession) {
    QString error;
    if (!env.LockSession(&error))
      Print(env.Err, _("The session could not be locked: %1").arg(error));
  }
  if (cmd.StartDelay > 0) {
    Print(env.Err, _("Waiting %1 s before the backup ...").arg(cmd.StartDelay));
    WaitSeconds(cmd.StartDelay, env, [&cmd, &settings, &env, end, done = std::move(done)](bool elapsed) {
      if (elapsed)
        RunBackupsNow(cmd, settings, env, end, done);
      else
        done(5);
    });
    return;
  }
  RunBackupsNow(cmd, settings, env, end, std::move(done));
}

// The task files of an interactive start, each with the progress window;
// the status view waits for the user unless the command line said
// otherwise. done gets the combined exit code.
void RunWithWindow(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                   bool promptGiven, TDone done)
{
  auto exitCode = std::make_shared<int>(0);
  const auto steps = [&cmd, &settings, &env, promptGiven, exitCode] {
    for (const QString& entry : cmd.TaskList()) {
      const QString file = ResolveTaskFile(entry, settings.TaskFolder);
      TBackupRunOptions options = MakeRunOptions(cmd, file);
      options.Unattended = false;
      if (!promptGiven)
        options.Interaction = TInteraction::iaPrompt;
      const TJobResult job = env.RunTaskWithWindow(file, options);
      *exitCode = CombineExitCodes(*exitCode, job.ExitCode);
      if (job.ExitCode == 5 && Interrupted(env))
        break;
    }
  };
  RunSteps(true, steps, [exitCode, done = std::move(done)] { done(*exitCode); });
}

void PerformEndAction(const TEndAction& end, bool downTask, const TJobEnvironment& env);

bool HasExtension(const QString& file, const QString& ext)
{
  return file.endsWith(u'.' + ext, Qt::CaseInsensitive);
}

// The subsequent action the command line preselects for a restore.
int RestoreSelectedAction(const TCmdLineState& cmd)
{
  switch (cmd.SuspendMode) {
    case TSuspendMode::smStandby: return 3;
    case TSuspendMode::smHibernate: return 4;
    default: break;
  }
  switch (cmd.LogOffMode) {
    case TDownMode::dmShutdown:
    case TDownMode::dmPowerOff: return 1;
    case TDownMode::dmLogOff: return 2;
    default: return 0;
  }
}

// How one kind of tool task files runs from the command line.
struct TToolJobKind {
  QString Extension;   // ".rsj"
  QString UsageText;   // when no task file is named
  std::function<TJobResult(const TRestoreJob& job)> Run;
  std::function<TJobResult(const TRestoreJob& job)> RunWithWindow;  // unset without a display
  TToolJob Job = TToolJob::Restore;  // whose words the result text uses
};

// A tool job (/restore, /clean): each task file in turn, with the progress
// window when there is a display, then the action the last run ended with;
// done gets the exit code.
void RunToolJob(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env, bool promptGiven,
                const TToolJobKind& kind, TDone done)
{
  LogBatchStart(cmd);
  const QStringList entries = cmd.TaskList();
  if (entries.isEmpty() || !kind.Run) {
    Print(env.Err, kind.UsageText);
    done(5);
    return;
  }
  const bool window = bool(kind.RunWithWindow);
  struct TToolRuns {
    int ExitCode = 0;
    TBuResult Result = TBuResult::brOK;
    TJobResult Deciding;  // the job whose code the program ends with
  };
  auto runs = std::make_shared<TToolRuns>();
  const auto steps = [&cmd, &settings, &env, promptGiven, kind, entries, window, runs] {
    for (const QString& entry : entries) {
      TRestoreJob job;
      job.TaskFile = ResolveTaskFile(entry, settings.TaskFolder, kind.Extension);
      job.Interaction = window && !promptGiven ? TInteraction::iaPrompt : cmd.InterActiveMode;
      job.WaitTime = cmd.Wt >= 0 ? cmd.Wt : TnSettings.ViewSettings.AutoWaitTime;
      job.SelectedAction = RestoreSelectedAction(cmd);
      const TJobResult done = window ? kind.RunWithWindow(job) : kind.Run(job);
      const int combined = CombineExitCodes(runs->ExitCode, done.ExitCode);
      if (combined != runs->ExitCode || done.ExitCode == combined)
        runs->Deciding = done;
      runs->ExitCode = combined;
      runs->Result = done.Result;
      if (done.ExitCode == 5 && Interrupted(env))
        break;
    }
  };
  RunSteps(window, steps, [&cmd, &env, kind, runs, done = std::move(done)] {
    const int exitCode = runs->ExitCode;
    if (exitCode != 0)
      Print(env.Err, runs->Deciding.ExitCode == exitCode ? ToolResultLine(kind.Job, runs->Deciding)
                                                         : ToolResultCodeText(kind.Job, exitCode));
    PerformEndAction(EndActionOfResult(runs->Result, exitCode, cmd.NoActionOnError, true, false), true, env);
    done(exitCode);
  });
}

void RunRestoreJob(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                  bool promptGiven, TDone done)
{
  RunToolJob(cmd, settings, env, promptGiven,
                    {QStringLiteral(".rsj"), _("Name the restore task files to run: tarnwick /restore <task file>"),
                     env.RunRestoreTask, env.RunRestoreTaskWithWindow, TToolJob::Restore},
             std::move(done));
}

// The cleanup job (/clean); unattended runs never ask.
void RunCleanupJob(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                  bool promptGiven, TDone done)
{
  RunToolJob(cmd, settings, env, promptGiven,
                    {QStringLiteral(".cuj"), _("Name the cleanup task files to run: tarnwick /clean <task file>"),
                     env.RunCleanupTask, env.RunCleanupTaskWithWindow, TToolJob::Cleanup},
             std::move(done));
}

// The verify job (/verify).
void RunVerifyJob(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                 bool promptGiven, TDone done)
{
  RunToolJob(cmd, settings, env, promptGiven,
                    {QStringLiteral(".vfj"), _("Name the verify task files to run: tarnwick /verify <task file>"),
                     env.RunVerifyTask, env.RunVerifyTaskWithWindow, TToolJob::Verify},
             std::move(done));
}

// The backups of the command line with their end action; done gets the
// exit code.
void RunBackupJob(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env, TDone done)
{
  auto end = std::make_shared<TBackupEnd>();
  end->DownTask = cmd.LogOffMode != TDownMode::dmNone;
  RunBackups(cmd, settings, env, end, [&env, end, done = std::move(done)](int exitCode) {
    if (exitCode != 0)
      Print(env.Err, GetResultCodeText(exitCode));
    PerformEndAction(end->End, end->DownTask, env);
    done(exitCode);
  });
}

void PerformEndAction(const TEndAction& end, bool downTask, const TJobEnvironment& env)
{
  TEndAction todo;
  todo.Suspend = end.Suspend;
  if (downTask && end.Down != TDownMode::dmNone && !IdleOffWaits(end.Down))
    todo.Down = end.Down;
  if (todo == TEndAction() || !env.PerformEndAction)
    return;
  QString error;
  if (!env.PerformEndAction(todo, &error))
    Print(env.Err, _("The end action failed: %1").arg(error));
}

}  // namespace

TStartJob ChooseStartJob(const TCmdLineState& cmd)
{
  if (!cmd.SchedRunTask.isEmpty())
    return TStartJob::ScheduledTask;
  if (cmd.ProtTask)
    return TStartJob::ShowLog;
  if (cmd.CleanTask)
    return TStartJob::Cleanup;
  if (cmd.VerifyTask)
    return TStartJob::Verify;
  if (cmd.RestTask)
    return TStartJob::Restore;
  if (cmd.ForceTask || cmd.LogOffMode != TDownMode::dmNone)
    return TStartJob::Backup;
  if (cmd.StartTask)
    return TStartJob::AutoStart;
  return TStartJob::Interactive;
}

QString FileNotFoundText(const QString& name)
{
  return SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString ResolveTaskFile(const QString& entry, const QString& taskFolder, const QString& extension)
{
  QString name = ExpandPathPlaceholders(entry);
  if (!name.startsWith(u'/'))
    name = QFileInfo::exists(name) || QFileInfo::exists(name + extension) ? QDir::current().absoluteFilePath(name)
                                                                           : MakeAbsolutePath(taskFolder, name);
  return WithExtension(QDir::cleanPath(name), extension);
}

TBackupRunOptions MakeRunOptions(const TCmdLineState& cmd, const QString& taskFile)
{
  TBackupRunOptions o;
  o.TaskFile = taskFile;
  o.SpecMode = cmd.BuM >= 1 && cmd.BuM <= 3 ? TSpecMode(cmd.BuM) : TSpecMode::smTask;
  o.CmdTmPeriod = cmd.tp;
  o.CmdProtMode = cmd.Pm;
  o.Priority = cmd.BuThPr;
  o.Interaction = cmd.InterActiveMode;
  o.Unattended = true;
  o.BackupSubDir = cmd.SubDir;
  o.ReplDrive = cmd.ReplSDrv;
  o.CmdZip = cmd.AltZip;
  o.CmdAltUser = MakeUserAccount(cmd.User, cmd.Pwd);
  // A folder named on the command line is backed up by the task's first entry.
  if (!cmd.SDir.isEmpty())
    o.ReplSourceDir = QDir::cleanPath(QDir::current().absoluteFilePath(cmd.SDir));
  o.TempDir = cmd.TDir;
  o.StartApp = cmd.StartingApp;
  o.Instance = cmd.TnInstance;
  o.DownMode = cmd.LogOffMode;
  o.SuspendMode = cmd.SuspendMode;
  o.AllowAction = cmd.AllowAction;
  o.NoActionOnError = cmd.NoActionOnError;
  o.WaitTime = cmd.Wt;
  o.StatusStyle = cmd.StatusStyle;
  o.SoundOn = cmd.SoundOn;
  return o;
}

TBackupRunOptions MakeSlotRunOptions(const TCmdLineState& cmd, const QString& taskFile, int nr,
                                     TInteraction interaction, TThreadPriority priority)
{
  TBackupRunOptions o = MakeRunOptions(cmd, taskFile);
  o.Interaction = interaction;
  o.Priority = priority;
  o.AutoSlot = nr - 1;
  return o;
}

QStringList BuildInstanceOptions(TThreadPriority priority, TInteraction interaction, int startingApp)
{
  static const char* const prompts[] = {"wait", "delay", "quiet", "error", "silent"};
  static const char* const apps[] = {"scheduler", "quillon", "brisken", "almanor", "orvane"};
  QStringList options;
  if (interaction != TInteraction::iaNone)
    options << CmdOptionValue(QStringLiteral("prompt"), QString::fromLatin1(prompts[int(interaction)]));
  if (priority != TThreadPriority::tpNormal)
    options << CmdOptionValue(QStringLiteral("speed"),
                              priority == TThreadPriority::tpHigher ? QStringLiteral("fast") : QStringLiteral("slow"));
  if (startingApp >= 1 && startingApp <= 5)
    options << CmdOptionValue(QStringLiteral("startapp"), QString::fromLatin1(apps[startingApp - 1]));
  return options;
}

QStringList BuildInstanceArguments(const TCmdLineState& cmd, const QString& iniName)
{
  QStringList options{CmdOption(QStringLiteral("force")), CmdOption(QStringLiteral("noaction")),
                      CmdOptionValue(QStringLiteral("ini"), iniName), CmdOption(QStringLiteral("hide"))};
  options << BuildInstanceOptions(cmd.BuThPr, cmd.InterActiveMode, cmd.StartingApp);
  if (!cmd.LDir.isEmpty())
    options << CmdOptionValue(QStringLiteral("logdir"), cmd.LDir);
  if (cmd.ShowProgress)
    options << CmdOption(QStringLiteral("showprogress"));
  return options;
}

TAutoRunHooks MakeSlotRunHooks(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                               TAutoTaskList& autoTasks)
{
  TAutoRunHooks hooks;
  hooks.Now = env.Now;
  hooks.LogonTime = env.LogonTime;
  hooks.CancelAll = env.Interrupted;
  hooks.RunJob = [&cmd, &env](int nr, const QString& taskPath, TInteraction interaction, TThreadPriority priority,
                              const TRunSlot& slot) {
    return env.RunSlotTask(nr, taskPath, MakeSlotRunOptions(cmd, taskPath, nr, interaction, priority), slot);
  };
  const QString iniName = settings.IniName;
  FILE* err = env.Err;
  hooks.SaveSlot = [iniName, err, &autoTasks](int index, int exitCode, bool succeeded) {
    try {
      SaveAutoTaskSchedule(iniName, autoTasks, index, exitCode, succeeded);
    } catch (const Exception& e) {
      Print(err, e.Message());
    }
  };
  return hooks;
}

// A restore task file named alone on a desktop opens in the restore
// dialog; the main window follows when the dialog gave a task back.
int OpenRestoreTaskJob(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env)
{
  const QString taskFile = ResolveTaskFile(cmd.TaskList().first(), settings.TaskFolder, u'.' + RestoreTaskExt);
  // The dialog's side says so when the file is missing.
  const QString shown = env.EditRestoreTask(taskFile);
  if (!QFileInfo(taskFile).isFile())
    return TRunExit::TaskMissing;
  if (shown.isEmpty() || !env.RunMainWindow)
    return TRunExit::Success;
  cmd.CmdTasks.clear();
  return env.RunMainWindow(cmd);
}

namespace {

// /edit: the first task of the command line (none: a new one) in the task
// editor, and the end when it closes; that needs the window.
int EditTaskJob(TCmdLineState& cmd, const TJobEnvironment& env)
{
  if (env.RunMainWindow)
    return env.RunMainWindow(cmd);
  Print(env.Err, _("The task editor of Tarnwick needs a display; no task was run."));
  return 5;
}

}  // namespace

namespace {

void StartJob(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env, const TDone& done)
{
  const TStartJob job = ChooseStartJob(cmd);
  const bool promptGiven = cmd.InterActiveMode != TInteraction::iaNone;
  if (cmd.InterActiveMode == TInteraction::iaNone)
    cmd.InterActiveMode = IsBatchLogon(CurUserName) ? TInteraction::iaQuiet : TInteraction::iaDelay;
  switch (job) {
    case TStartJob::ScheduledTask:
      return done(RunScheduledTaskJob(cmd, settings, env));
    case TStartJob::ShowLog:
      return done(ShowLog(cmd, settings, env));
    case TStartJob::Restore:
      return RunRestoreJob(cmd, settings, env, promptGiven, done);
    case TStartJob::Cleanup:
      return RunCleanupJob(cmd, settings, env, promptGiven, done);
    case TStartJob::Verify:
      return RunVerifyJob(cmd, settings, env, promptGiven, done);
    case TStartJob::Backup:
      return RunBackupJob(cmd, settings, env, done);
    case TStartJob::AutoStart:
      return RunLogonStart(cmd, settings, env, done);
    case TStartJob::Interactive:
      if (!cmd.CmdTasks.isEmpty() && HasExtension(cmd.TaskList().first(), RestoreTaskExt)) {
        if (env.EditRestoreTask)
          return done(OpenRestoreTaskJob(cmd, settings, env));
        return RunRestoreJob(cmd, settings, env, promptGiven, done);
      }
      if (!cmd.CmdTasks.isEmpty() && HasExtension(cmd.TaskList().first(), CleanupTaskExt))
        return RunCleanupJob(cmd, settings, env, promptGiven, done);
      if (!cmd.CmdTasks.isEmpty() && HasExtension(cmd.TaskList().first(), VerifyTaskExt))
        return RunVerifyJob(cmd, settings, env, promptGiven, done);
      // "Edit" of a companion program: the editor, never a run.
      if (cmd.DoEdit && !cmd.CmdTasks.startsWith(u'#'))
        return done(EditTaskJob(cmd, env));
      if (env.RunTaskWithWindow && !cmd.CmdTasks.isEmpty()) {
        return RunWithWindow(cmd, settings, env, promptGiven, [&cmd, &env, done](int exitCode) {
          const bool handedOver = env.PendingHandOver && env.PendingHandOver->Request != TInstanceRequest::Show;
          if (!(handedOver && env.RunMainWindow))
            return done(exitCode);
          // The main window runs the application's loop itself.
          OutsideLoop([&cmd, &env, exitCode, done] { done(CombineExitCodes(exitCode, env.RunMainWindow(cmd))); });
        });
      }
      if (env.RunMainWindow && cmd.CmdTasks.isEmpty())
        return done(env.RunMainWindow(cmd));
      // Without a display nobody could watch the progress window: the
      // tasks run as with /force.
      if (!cmd.CmdTasks.isEmpty())
        return RunBackupJob(cmd, settings, env, done);
      break;
  }
  Print(env.Err, _("The main window of Tarnwick needs a display. Run a backup task with:\n"
                   "  tarnwick /force <task file>\n"
                   "and see tarnwick --help for the options."));
  done(0);
}

}  // namespace

int RunStartJob(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env)
{
  TJobLoop loop;
  TJobLoop* const outer = std::exchange(ActiveLoop, &loop);
  const int exitCode = loop.Run([&](TDone done) { StartJob(cmd, settings, env, done); });
  ActiveLoop = outer;
  return exitCode;
}
