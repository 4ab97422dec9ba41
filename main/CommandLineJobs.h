#pragma once
// The jobs that the command line gives the main program, run without a
// window: show a log, run backup tasks in sequence or in parallel, then the
// end action. Every question of a job takes its unattended answer
// (foundation/MessageBoxes.h); texts go to standard error.
//
// The backup run, the executable of parallel instances (started by the
// launcher, main/RunTasks.h) and the power actions come in through
// TJobEnvironment, so that tests replace them.
//
// Main thread only. A job that waits (the start delay, the later slots,
// parallel instances) goes on from the application's event loop.

#include "backup/BackupStart.h"
#include "foundation/Interaction.h"
#include "main/AutoRuns.h"
#include "main/ExitCodes.h"
#include "main/InstanceChannel.h"
#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

struct TBackupRunOptions;
struct TCmdLineState;
struct TMainSettings;

// What a start does, in the order in which the cases are tested.
enum class TStartJob { ScheduledTask, ShowLog, Cleanup, Verify, Restore, Backup, AutoStart, Interactive };
TStartJob ChooseStartJob(const TCmdLineState& cmd);

// One restore task file of the command line and how it runs.
struct TRestoreJob {
  QString TaskFile;
  TInteraction Interaction = TInteraction::iaDelay;
  int WaitTime = 0;        // seconds the final status waits
  int SelectedAction = 0;  // 0 none, 1 shut down, 2 log off, 3 standby, 4 hibernate
};

struct TJobEnvironment {
  // Runs one task file without a display.
  std::function<TJobResult(const QString& taskFile, const TBackupRunOptions& options)> RunTask;
  // Runs the task of automatic slot nr (1 to 16) without a display.
  std::function<TJobResult(int nr, const QString& taskFile, const TBackupRunOptions& options, const TRunSlot& slot)>
      RunSlotTask;
  // Runs one task file with the progress window; unset when there is no
  // display. The runs with a window are called on a thread of the job's
  // own, which goes from one run to the next while the GUI thread serves
  // the windows; never on the GUI thread.
  std::function<TJobResult(const QString& taskFile, const TBackupRunOptions& options)> RunTaskWithWindow;
  // Runs one restore task file without a display, and with the progress
  // window (unset when there is no display).
  std::function<TJobResult(const TRestoreJob& job)> RunRestoreTask;
  std::function<TJobResult(const TRestoreJob& job)> RunRestoreTaskWithWindow;
  // The same for a cleanup task file (the fields of TRestoreJob serve it).
  std::function<TJobResult(const TRestoreJob& job)> RunCleanupTask;
  std::function<TJobResult(const TRestoreJob& job)> RunCleanupTaskWithWindow;
  // Opens a restore task file in the restore dialog; the task file the
  // dialog gave back, or empty. Unset when there is no display.
  std::function<QString(const QString& taskFile)> EditRestoreTask;
  // The same for a verify task file.
  std::function<TJobResult(const TRestoreJob& job)> RunVerifyTask;
  std::function<TJobResult(const TRestoreJob& job)> RunVerifyTaskWithWindow;
  // Performs an end action; false, with the reason, when it failed.
  std::function<bool(const TEndAction& action, QString* error)> PerformEndAction;
  // A one-click backup (/dir:) without a default task: asks whether to
  // choose one and lets the user pick it (current: the stored one); the
  // chosen file, or empty. Unset without a display.
  std::function<QString(const QString& current)> PickDefaultTask;
  // Locks the user's session (/end:lockdown).
  std::function<bool(QString* error)> LockSession;
  // The user asked the program to stop (an interrupt): waits end and no
  // further task starts; the job then ends as aborted (5).
  std::function<bool()> Interrupted;
  // After the logon pass: waits in the background for the slots that start
  // later (timed ones, at logoff) until the session ends or ShowRequested,
  // then calls done with the exit code; unset: the job ends at once.
  std::function<void(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const std::function<bool()>& stopWaiting,
                     std::function<void(int exitCode)> done)>
      WaitForSlots;
  // The tray icon of a start at logon (/auto) while it checks and waits:
  // the first call adds it (tip: the program's title) with the balloon,
  // later calls show further balloons; TrayRemove takes it away. Unset
  // without a display.
  std::function<void(const QString& balloon)> TrayNotice;
  std::function<void()> TrayRemove;
  // Calls done when seconds have passed (a balloon's time on the screen);
  // unset: no wait.
  std::function<void(int seconds, std::function<void()> done)> Pause;
  // A second start asked for the main window (the window then takes over
  // the waiting slots).
  std::function<bool()> ShowRequested;
  // A task a second start handed over while no window could take it (a
  // request Show: none); the main window opens it when it comes up, and a
  // job with the progress window opens the main window for it at its end.
  std::shared_ptr<TInstanceMessage> PendingHandOver;
  // Opens the main window for a start without tasks and runs it until it
  // closes; with DoEdit only the task editor on the first task (none: a new
  // task), and the program ends when it closes. Unset without a display.
  std::function<int(TCmdLineState& cmd)> RunMainWindow;
  // The local clock and the start of the login session.
  std::function<TDateTime()> Now;
  TDateTime LogonTime = 0;
  // The executable of parallel instances.
  QString Program;
  // Where the texts of the jobs go; nullptr: standard error. A log shown by
  // /showlog goes to Out.
  FILE* Err = nullptr;
  FILE* Out = nullptr;
};

// A task entry of the command line as a file: placeholders expanded, a
// relative name taken against the current directory when it exists there,
// else against taskFolder, the extension (".buj") added when it has none.
QString ResolveTaskFile(const QString& entry, const QString& taskFolder,
                        const QString& extension = QStringLiteral(".buj"));

// "File", the name in double quotes and "not found!" on three lines.
QString FileNotFoundText(const QString& name);

// The options of one run from the command line.
TBackupRunOptions MakeRunOptions(const TCmdLineState& cmd, const QString& taskFile);
// The same for the run of automatic slot nr (1 to 16), unattended.
TBackupRunOptions MakeSlotRunOptions(const TCmdLineState& cmd, const QString& taskFile, int nr,
                                     TInteraction interaction, TThreadPriority priority);

// The options with which a parallel instance starts: "/prompt:", "/speed:"
// and "/startapp:" for the values that differ from the defaults.
QStringList BuildInstanceOptions(TThreadPriority priority, TInteraction interaction, int startingApp);
// The options common to every parallel instance: "/force", "/noaction",
// "/ini:" with the settings file, "/hide", the options above, "/logdir:"
// when the command line gave one. The launcher adds the instance's number
// and its task.
QStringList BuildInstanceArguments(const TCmdLineState& cmd, const QString& iniName);

// The hooks through which the slots of a job run: the task through
// env.RunSlotTask with the command line's options, each result written into
// the settings file at once.
TAutoRunHooks MakeSlotRunHooks(const TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env,
                               TAutoTaskList& autoTasks);

// The job of the start, its end action included; the program's exit code.
// Called where no event loop runs (the program's start): while the job
// waits, the application's event loop runs until the job has ended.
int RunStartJob(TCmdLineState& cmd, const TMainSettings& settings, const TJobEnvironment& env);

// The environment of the program: the backup engine's headless job (and
// the windowed one when there is a display), instances of this executable,
// logind.
TJobEnvironment ProgramJobEnvironment(const TMainSettings& settings);
