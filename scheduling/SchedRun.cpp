/*
 * Carries out one run of a stored task, from the checks on its definition to the recorded result.
 * A triggered start first passes IsDue and the conditions; then ProgramOf builds the call,
 * TakeTurn settles what happens beside a running instance, and RunProgram waits for the program.
 * TTaskRunState links separate runs: its process id lets a later run stop this one, and its last
 * scheduled moment keeps a timer from running the same moment twice.
 */
#include "scheduling/SchedRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/InterruptSignals.h"
#include "platform/PowerState.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskStore.h"
#include "scheduling/TriggerCalendar.h"
#include "scheduling/TaskDefinition.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// How late a timer may fire beyond the random delay and still count.
constexpr qint64 TimerSlackSeconds = 120;
// Also roughly the longest time an interrupt goes unnoticed in the loops that wait.
constexpr int PollMs = 200;
// A program asked to end gets this long before it is killed.
constexpr int EndGraceMs = 10000;

TSchedRunOutcome Failed(const QString& message)
{
  return {1, false, message};
}

bool Interrupted()
{
  return InterruptRequested();
}

// Waits the seconds unless interrupted; false when interrupted.
bool Sleep(qint64 seconds)
{
  QDeadlineTimer deadline(seconds * 1000);
  while (!deadline.hasExpired()) {
    if (Interrupted())
      return false;
    QThread::msleep(PollMs);
  }
  return true;
}

// The largest delay of the time triggers counts for the whole task: delays of 60 and 300 seconds
// give 300, and IsDue then allows 420 with TimerSlackSeconds.
qint64 MaxRandomDelay(const TTaskDefinitionData& task)
{
  qint64 delay = 0;
  for (const auto& t : task.Triggers)
    if (IsTimeTriggerKind(t->Type))
      delay = qMax(delay, IsoDurationToSeconds(t->RandomDelay));
  return delay;
}

// The logon trigger for this user, or nullptr.
const TTriggerData* LogonTrigger(const TTaskDefinitionData& task)
{
  const TDateTime now = NowDateTime();
  for (const auto& t : task.Triggers) {
    if (!t->Enabled || t->Type != TriggerKind::Logon || IsOtherAccount(t->UserId))
      continue;
    // A boundary that reads as 0 sets no limit; the start moment itself still counts, the end
    // moment no longer does.
    const TDateTime start = IsoTextToDateTime(t->StartBoundary);
    const TDateTime end = IsoTextToDateTime(t->EndBoundary);
    if ((start == 0 || start <= now) && (end == 0 || now < end))
      return t.get();
  }
  return nullptr;
}

// Why the conditions of the task keep it from running now; empty when they do not.
QString ConditionProblem(const TTaskDefinitionData& task)
{
  if (task.Settings.DisallowStartIfOnBatteries && RunsOnBattery())
    return _("The computer runs on battery.");
  if (task.Settings.RunOnlyIfNetworkAvailable && !NetworkAvailable())
    return _("No network connection is available.");
  return QString();
}

// Holds the task's lock file open for as long as the object lives. The file's content means
// nothing, so it may be truncated while another run holds the lock.
class TRunLock {
public:
  explicit TRunLock(const QString& file)
  {
    int error = 0;
    FHandle = TFileHandle(OpenPath(file, TOpenMode::CreateTruncate, 0600, &error));
  }
  bool Opened() const { return FHandle.IsOpen(); }
  bool TryTake() { return TryLockHandle(FHandle.Get(), true, 0, 0) == 0; }

private:
  TFileHandle FHandle;
};

// Follows the rule for a second instance; false when this run is to end.
bool TakeTurn(TRunLock& lock, TMultipleInstances rule, const TTaskStore& store, const QString& taskPath,
              QString& message)
{
  // TryTake comes first, so a parallel run takes a free lock too, and goes on without it if
  // another run has it.
  if (lock.TryTake() || rule == TMultipleInstances::miParallel)
    return true;
  if (rule == TMultipleInstances::miIgnoreNew) {
    message = _("The task is running already; this start is left out.");
    return false;
  }
  if (rule == TMultipleInstances::miStopExisting) {
    // A pid of 0 means no run is recorded; kill would also take 0 or a negative number for a
    // process group.
    const qint64 pid = store.ReadState(taskPath).Pid;
    if (pid > 0)
      ::kill(pid_t(pid), SIGTERM);
  }
  // Reached for waiting as well as for stopping, since SIGTERM just asks and the old run may need
  // time to end its program. An interrupt here leaves message empty.
  while (!lock.TryTake()) {
    if (Interrupted())
      return false;
    QThread::msleep(PollMs);
  }
  return true;
}

struct TProgramCall {
  QString Program;
  QStringList Arguments;
  QString WorkDir;
};

// The first program action, started as the task's account.
bool ProgramOf(TScheduledTask& task, TProgramCall& call, QString& problem)
{
  const int index = task.IndexOfNextExecAction(0);
  if (index < 0) {
    problem = _("The task starts no program.");
    return false;
  }
  const TTaskAction* action = task.Actions(index);
  call = {action->Path(), action->ArgumentList(), DequotedText(action->WorkingDirectory())};
  const QString user = task.UserId();
  if (!IsOtherAccount(user))
    return true;
  if (!IsUserAdmin()) {
    problem = SafeFormat(_("The task runs as %s, which only the administrator (root) may start."), {user});
    return false;
  }
  // Program has to go into the arguments before runuser replaces it. HOST\backup is cut after the
  // backslash at 4 to backup; without one lastIndexOf gives -1 and the whole name stays. "--"
  // keeps runuser from reading the program's own options.
  call.Arguments = QStringList{QStringLiteral("-u"), user.mid(user.lastIndexOf(u'\\') + 1), QStringLiteral("--"),
                               call.Program} + call.Arguments;
  call.Program = QStringLiteral("runuser");
  return true;
}

// Ends the program: asked first, then killed.
void EndProgram(QProcess& process)
{
  // terminate sends SIGTERM, which a program may ignore; kill can't be ignored, so the second wait
  // has no limit.
  process.terminate();
  if (!process.waitForFinished(EndGraceMs)) {
    process.kill();
    process.waitForFinished(-1);
  }
}

// The program's exit code, or a result code of the scheduler.
qint32 RunProgram(const TProgramCall& call, qint64 limitSeconds, QString& message)
{
  QProcess process;
  // The program writes straight to the runner's own output, and reading its input meets the end of
  // file at once instead of waiting for a user.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  if (!call.WorkDir.isEmpty())
    process.setWorkingDirectory(call.WorkDir);
  process.start(call.Program, call.Arguments);
  if (!process.waitForStarted(-1)) {
    message = SafeFormat(_("\"%s\" could not be started: %s"), {call.Program, process.errorString()});
    return SchedResult::FromSysError(process.error() == QProcess::FailedToStart ? SysErr::FileNotFound
                                                                            : SysErr::InvalidFunction);
  }
  QDeadlineTimer deadline = limitSeconds > 0 ? QDeadlineTimer(limitSeconds * 1000) : QDeadlineTimer::Forever;
  while (!process.waitForFinished(PollMs)) {
    if (Interrupted()) {
      EndProgram(process);
      message = _("The task was stopped.");
      return SchedResult::TaskTerminated;
    }
    if (deadline.hasExpired()) {
      EndProgram(process);
      message = _("The task ran longer than its time limit and was ended.");
      return SchedResult::FromSysError(SysErr::Timeout);
    }
  }
  // A program killed by a signal counts as the shell reports it.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
}

// Whether a triggered start is a run now; records the moments it stands for.
bool IsDue(const TTaskStore& store, const QString& taskPath, const TTaskDefinitionData& task, const QString& trigger,
           TTaskRunState& state, QString& message)
{
  // A logon start leaves state alone; any other trigger text is handled as the timer.
  if (trigger == u"logon") {
    const TTriggerData* logon = LogonTrigger(task);
    if (!logon)
      return false;
    return Sleep(IsoDurationToSeconds(logon->Delay));
  }
  const QDateTime last = LocalQtFromDateTime(IsoTextToDateTime(state.LastScheduled));
  const QDateTime lastHandled = IsoTextToDateTime(state.LastScheduled) > 0 ? last : QDateTime();
  const TTimerDecision decision = DecideTimerRun(task, lastHandled, QDateTime::currentDateTime(),
                                                 MaxRandomDelay(task) + TimerSlackSeconds);
  // A moment already recorded gives no second run when the timer fires again.
  if (!decision.Moment.isValid() || (lastHandled.isValid() && decision.Moment <= lastHandled))
    return false;
  // Recorded also for a moment that is too late, or the next firing could count it again. When the
  // run is due, the write is left to the caller, which gets the changes through state.
  state.LastScheduled = DateTimeToIsoText(DateTimeFromQt(decision.Moment), true);
  state.MissedRuns += decision.Missed;
  if (!decision.Due) {
    message = _("A scheduled start came too late and was left out.");
    store.WriteState(taskPath, state);
  }
  return decision.Due;
}

}  // namespace

TSchedRunOutcome RunScheduledTask(const TSchedulerPaths& paths, const QString& givenPath, const QString& trigger)
{
  const TTaskStore store(paths.StoreDir);
  try {
    // Names are found without regard to case, as the store registers them.
    const QString taskPath = store.StoredTaskPath(givenPath);
    if (taskPath.isEmpty())
      return Failed(SafeFormat(_("The scheduled task %s does not exist."), {givenPath}));
    TScheduledTask task(std::make_shared<TTaskDefinitionData>(store.ReadTask(taskPath)));
    task.Refresh();
    const TTaskDefinitionData& data = *task.Definition();
    if (!data.Settings.Enabled)
      return Failed(SafeFormat(_("The task %s is disabled."), {taskPath}));
    if (trigger.isEmpty() && !data.Settings.AllowDemandStart)
      return Failed(SafeFormat(_("The task %s may not be started on demand."), {taskPath}));
    TTaskRunState state = store.ReadState(taskPath);
    QString message;
    // The conditions come after IsDue, so that a firing without a due moment isn't counted as
    // missed. A start on demand skips both.
    if (!trigger.isEmpty()) {
      if (!IsDue(store, taskPath, data, trigger, state, message))
        return {0, false, message};
      const QString problem = ConditionProblem(data);
      if (!problem.isEmpty()) {
        ++state.MissedRuns;
        store.WriteState(taskPath, state);
        return {0, false, problem};
      }
    }
    TProgramCall call;
    if (!ProgramOf(task, call, message)) {
      state.LastRunTime = NowDateTime();
      state.LastResult = SchedResult::FromSysError(SysErr::AccessDenied);
      store.WriteState(taskPath, state);
      return Failed(message);
    }
    // Lives until the return, so it covers the program and the final write of the state.
    TRunLock lock(store.LockFileName(taskPath));
    if (!lock.Opened())
      return Failed(SchedErrorText(SchedResult::FromSysError(SysErr::AccessDenied), store.LockFileName(taskPath)));
    if (!TakeTurn(lock, task.Settings().MultipleInstances(), store, taskPath, message))
      return {0, false, message};
    // Written before the program starts, since a run that is to stop the existing one looks up Pid
    // in the stored state.
    state.LastRunTime = NowDateTime();
    state.LastResult = SchedResult::TaskRunning;
    state.Pid = ::getpid();
    store.WriteState(taskPath, state);
    const qint32 result = RunProgram(call, IsoDurationToSeconds(data.Settings.ExecutionTimeLimit), message);
    // Another run may have written the state meanwhile: keep its moments.
    TTaskRunState done = store.ReadState(taskPath);
    done.LastRunTime = state.LastRunTime;
    done.LastResult = result;
    done.Pid = 0;
    store.WriteState(taskPath, done);
    // The system keeps eight bits of an exit code, so 256 would arrive as 0, a success; 3 stays 3,
    // while anything outside 0 to 255 becomes 1. The state keeps the full number.
    return {result >= 0 && result < 256 ? result : 1, true, message};
  } catch (const ETaskSchedulerError& e) {
    return Failed(e.Message());
  }
}
