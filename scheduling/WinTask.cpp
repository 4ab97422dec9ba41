/*
 * Lists, registers, starts, stops and deletes the tasks of a task store and keeps the units that
 * fire their triggers in step with it. The scheduler owns the context of paths and store; its
 * folder and the tasks in it hold plain pointers to that context and must not outlive it. A task
 * asks the store anew for its status, times and results, while a folder's lists are a snapshot
 * that Refresh rebuilds. Folder operations that change the store clear the kept error, make the
 * change and list again; a scheduler error becomes a kept code and message plus a failure value.
 */
#include "scheduling/WinTask.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/UserManager.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TriggerCalendar.h"
#include "scheduling/TaskXml.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

// The longest time Stop waits for a starting run to record its process id.
constexpr int StopWaitMs = 2000;

std::shared_ptr<TTaskDefinitionData> ReadDefinition(const TSchedulerContext& context, const QString& taskPath)
{
  return std::make_shared<TTaskDefinitionData>(context.Store.ReadTask(taskPath));
}

}  // namespace

QString TaskStatusText(TWinTaskStatus status)
{
  switch (status) {
    case TWinTaskStatus::tsReady: return _("Ready");
    case TWinTaskStatus::tsQueued: return _("Queued");
    case TWinTaskStatus::tsRunning: return _("Running");
    case TWinTaskStatus::tsDisabled: return _("Disabled");
    default: return _("Unknown");
  }
}

// ------------------------------------------------------------ registered task

TWinRegisteredTask::TWinRegisteredTask(const TSchedulerContext* context, const QString& taskPath)
    : FContext(context), FTaskPath(taskPath)
{
  QString folder;
  SplitTaskPath(taskPath, folder, FTaskName);
  // FTask gets its own copy of the definition, read once here; Enabled, NextRunTime and Xml go to
  // the store instead and so see later changes.
  FTask = std::make_unique<TWinTask>(ReadDefinition(*context, taskPath));
  FTask->Refresh();
}

bool TWinRegisteredTask::Enabled() const
{
  return FContext->Store.ReadTask(FTaskPath).Settings.Enabled;
}

// The store is written first: if that throws, neither the copy in memory nor the units have
// changed. A problem that the sync reports is only logged, and the new setting stays stored.
void TWinRegisteredTask::SetEnabled(bool value)
{
  TTaskDefinitionData stored = FContext->Store.ReadTask(FTaskPath);
  stored.Settings.Enabled = value;
  FContext->Store.WriteTask(FTaskPath, stored);
  FTask->Definition()->Settings.Enabled = value;
  const TUnitSync sync = SyncTaskUnits(FContext->Paths, FTaskPath, &stored);
  if (!sync.Problem.isEmpty())
    qCWarning(lcScheduling) << "timer of" << FTaskPath << ":" << sync.Problem;
}

TWinTaskStatus TWinRegisteredTask::Status() const
{
  try {
    // Running is asked first, so a task disabled during a run still reads as running until the run
    // ends.
    if (FContext->Store.IsRunning(FTaskPath))
      return TWinTaskStatus::tsRunning;
    return Enabled() ? TWinTaskStatus::tsReady : TWinTaskStatus::tsDisabled;
  } catch (const ETaskSchedulerError&) {
    return TWinTaskStatus::tsUnknown;
  }
}

QString TWinRegisteredTask::StatusAsString() const
{
  return TaskStatusText(Status());
}

TDateTime TWinRegisteredTask::LastRunTime() const
{
  return FContext->Store.ReadState(FTaskPath).LastRunTime;
}

// Gives 0, the value for no time, when the task is disabled or no trigger has a run after now. A
// run at exactly this moment is not counted as next.
TDateTime TWinRegisteredTask::NextRunTime() const
{
  const TTaskDefinitionData stored = FContext->Store.ReadTask(FTaskPath);
  if (!stored.Settings.Enabled)
    return 0;
  const QList<QDateTime> next = NextTaskRuns(stored, QDateTime::currentDateTime(), 1);
  return next.isEmpty() ? 0 : DateTimeFromQt(next.first());
}

QString TWinRegisteredTask::LastRunTimeAsString() const
{
  return TaskDateTimeToStr(LastRunTime());
}

QString TWinRegisteredTask::NextRunTimeAsString() const
{
  return TaskDateTimeToStr(NextRunTime());
}

qint32 TWinRegisteredTask::LastResult() const
{
  const TTaskRunState state = FContext->Store.ReadState(FTaskPath);
  // Without a recorded run the stored result means nothing; a 0 there would read as success.
  return state.LastRunTime > 0 ? state.LastResult : HResult::TaskHasNotRun;
}

int TWinRegisteredTask::NumberOfMissedRuns() const
{
  return FContext->Store.ReadState(FTaskPath).MissedRuns;
}

QString TWinRegisteredTask::Xml() const
{
  return TaskDefinitionToXml(FContext->Store.ReadTask(FTaskPath));
}

void TWinRegisteredTask::Refresh()
{
  FTask->Refresh();
}

// The runner is a separate process and is not waited for: returning means only that it was
// started. How the run went shows later in the stored state.
void TWinRegisteredTask::Run()
{
  if (!FContext->Store.ReadTask(FTaskPath).Settings.AllowDemandStart)
    RaiseSchedError(HResult::FromSysError(SysErr::AccessDenied), _("The task may not be started on demand"));
  const TSchedulerPaths& paths = FContext->Paths;
  if (!QProcess::startDetached(paths.RunnerProgram, SchedRunArguments(paths, FTaskPath, QString())))
    RaiseSchedError(HResult::FromSysError(SysErr::FileNotFound), paths.RunnerProgram);
}

void TWinRegisteredTask::Stop()
{
  if (!FContext->Store.IsRunning(FTaskPath))
    return;
  // A run that has just taken its lock writes its process id a moment later.
  qint64 pid = 0;
  // Polls every 50 ms, about 40 times at most. The id must be above 0 before it reaches kill,
  // which takes 0 and negative numbers as process groups and would signal more than the run.
  for (QDeadlineTimer deadline(StopWaitMs); pid <= 0 && !deadline.hasExpired(); QThread::msleep(50))
    pid = FContext->Store.ReadState(FTaskPath).Pid;
  // The run ends its program and records the stop itself.
  if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
    RaiseSchedError(HResult::TaskNotRunning, FTaskPath);
}

int TWinRegisteredTask::IndexOfApp(const QString& appFilter)
{
  return FTask->IndexOfApp(appFilter);
}

// ------------------------------------------------------------ folder

TWinTaskFolder::TWinTaskFolder(const TSchedulerContext* context, const QString& folderPath)
    : FContext(context), FFolderPath(folderPath)
{
}

void TWinTaskFolder::ClearError()
{
  FErrMsg.clear();
  FErrorCode = 0;
}

void TWinTaskFolder::KeepError(const Exception& e)
{
  FErrMsg = e.Message();
  // An exception without a code gets a general one, so a kept error never has code 0, which stands
  // for success.
  FErrorCode = quint32(e.ErrorCode() ? e.ErrorCode() : HResult::FromSysError(SysErr::InvalidFunction));
}

// A name that starts with a backslash is already a full path and is kept; another name is taken as
// one in this folder.
QString TWinTaskFolder::PathOf(const QString& name) const
{
  return name.startsWith(u'\\') ? name : JoinTaskPath(FFolderPath, name);
}

QString TWinTaskFolder::FolderName() const
{
  QString folder, name;
  SplitTaskPath(FFolderPath, folder, name);
  return name;
}

// An error ends the listing where it happens: the entries read before it stay in the lists, and
// the code is both kept and returned.
qint32 TWinTaskFolder::Refresh()
{
  FTasks.clear();
  FFolders.clear();
  FNumTasks = 0;
  FNumFolders = 0;
  try {
    for (const QString& name : FContext->Store.TaskNames(FFolderPath)) {
      // Hidden tasks are listed too: the suite shows them with a mark, so
      // that none of its tasks runs unseen.
      auto task = std::make_unique<TWinRegisteredTask>(FContext, JoinTaskPath(FFolderPath, name));
      // The counter moves only after the task was built, so the index equals its place in FTasks
      // and a task that fails to load leaves no gap.
      task->SetTaskIndex(FNumTasks++);
      FTasks.push_back(std::move(task));
    }
    for (const QString& name : FContext->Store.FolderNames(FFolderPath)) {
      FFolders.push_back(std::make_unique<TWinTaskSubFolder>(name, JoinTaskPath(FFolderPath, name)));
      ++FNumFolders;
    }
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return qint32(FErrorCode);
  }
  FErrorCode = 0;
  return 0;
}

int TWinTaskFolder::IndexOfTask(const QString& taskName) const
{
  for (int i = 0; i < FNumTasks; ++i)
    if (FTasks[size_t(i)]->TaskName().compare(taskName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString& folderName) const
{
  for (int i = 0; i < FNumFolders; ++i)
    if (FFolders[size_t(i)]->Name().compare(folderName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TWinTaskFolder::CreateFolder(const QString& name)
{
  ClearError();
  try {
    FContext->Store.CreateFolder(FFolderPath, name);
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return -1;
  }
  // The index is valid only for the list just read again; a failed reading gives -1 although the
  // folder was created.
  return Refresh() < 0 ? -1 : IndexOfFolder(name);
}

bool TWinTaskFolder::DeleteFolder(const QString& name)
{
  ClearError();
  try {
    FContext->Store.DeleteFolder(FFolderPath, name);
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return false;
  }
  return Refresh() >= 0;
}

bool TWinTaskFolder::DeleteTask(const QString& taskName)
{
  ClearError();
  try {
    QString folder, name;
    SplitTaskPath(PathOf(taskName), folder, name);
    // Takes the spelling the store already uses, so a name typed in other case still finds its
    // files. An empty answer means no such task, and the name goes on as given.
    const QString stored = FContext->Store.StoredTaskName(folder, name);
    const QString path = JoinTaskPath(folder, stored.isEmpty() ? name : stored);
    FContext->Store.DeleteTask(path);
    // Comes after the deletion, so that a task which could not be deleted keeps its units.
    SyncTaskUnits(FContext->Paths, path, nullptr);
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return false;
  }
  return Refresh() >= 0;
}

int TWinTaskFolder::RegisterTask(const QString& taskName, TWinTask& task, const QString& userName,
                                 const QString& password)
{
  Q_UNUSED(password);  // nothing here asks for it, and it is never kept
  ClearError();
  QString user = userName;
  // With a token logon the given account is not used: it is neither checked below nor written into
  // the definition.
  if (task.LogonType() == TLogonType::ltToken)
    user.clear();
  try {
    if (IsOtherAccount(user) && !IsUserAdmin())
      RaiseSchedError(HResult::FromSysError(SysErr::AccessDenied),
                      SafeFormat(_("A task that runs as %s can only be registered by the administrator (root)"),
                                 {user}));
    QString folder, name;
    SplitTaskPath(PathOf(taskName), folder, name);
    if (!IsValidTaskName(name))
      throw ETaskSchedulerError(SafeFormat(_("\"%s\" is not a valid name of a task or task folder"), {taskName}),
                                HResult::FromSysError(SysErr::InvalidName));
    const QString stored = FContext->Store.StoredTaskName(folder, name);
    const QString path = JoinTaskPath(folder, stored.isEmpty() ? name : stored);
    // Works on a copy, so the caller's task does not take on the user and path set here, even when
    // registering fails.
    TTaskDefinitionData definition = *task.Definition();
    if (!user.isEmpty())
      definition.Principal.UserId = user;
    definition.RegistrationInfo.Uri = path;
    FContext->Store.EnsureRoot();
    RegisterInStore(path, definition);
    name = stored.isEmpty() ? name : stored;
    const qint32 listed = Refresh();
    const int index = IndexOfTask(name);
    if (index < 0) {
      // Stored, but the list read again stopped before it: say so, never "success".
      FErrorCode = quint32(listed < 0 ? listed : HResult::FromSysError(SysErr::FileNotFound));
      FErrMsg = SafeFormat(_("The task \"%s\" was stored, but the list of tasks could not be read again: %s"),
                           {path, FErrMsg.isEmpty() ? SchedErrorText(qint32(FErrorCode)) : FErrMsg});
    }
    return index;
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return -1;
  }
}

// Replaces the task as one step as far as it can: the old bytes and units are taken before the
// first write, since afterwards there would be nothing to go back to. Only a thrown scheduler
// error undoes the registration; a problem the sync merely reports is logged and the task stays.
void TWinTaskFolder::RegisterInStore(const QString& path, const TTaskDefinitionData& definition)
{
  const TTaskStore& store = FContext->Store;
  QByteArray previous, previousState;
  const bool existed = ReadWholeFile(store.TaskFileName(path), &previous) == 0;
  const bool stateExisted = ReadWholeFile(store.StateFileName(path), &previousState) == 0;
  const TTaskUnitFiles units(FContext->Paths, path);
  store.WriteTask(path, definition);
  try {
    // Moments before the registration are no missed runs.
    TTaskRunState state = store.ReadState(path);
    state.LastScheduled = DateTimeToIsoText(NowDateTime(), true);
    store.WriteState(path, state);
    const TUnitSync sync = SyncTaskUnits(FContext->Paths, path, &definition);
    if (!sync.Problem.isEmpty())
      qCWarning(lcScheduling) << "timer of" << path << ":" << sync.Problem;
  } catch (const ETaskSchedulerError&) {
    // A task whose triggers cannot fire is not registered: the old one
    // stays, with its state and the files that made its triggers fire, and
    // nothing this attempt wrote is left behind.
    units.Restore();
    const auto putBack = [](const QString& file, const QByteArray& bytes) {
      TSafeFile back(file, 0600);
      back.Write(bytes);
      back.Commit();
    };
    try {
      // Three cases: task and state both existed and both return; the task had no state, so the
      // one written above is removed; or the task is new and is deleted.
      if (existed) {
        putBack(store.TaskFileName(path), previous);
        if (stateExisted)
          putBack(store.StateFileName(path), previousState);
        else
          QFile::remove(store.StateFileName(path));
      } else {
        store.DeleteTask(path);
      }
    } catch (const Exception& e) {
      qCWarning(lcScheduling) << "task" << path << "not put back:" << e.Message();
    }
    // Rethrows the error that made registering fail, not one from putting back, which was logged
    // and ended in the inner catch.
    throw;
  }
}

// ------------------------------------------------------------ scheduler

TWinTaskScheduler::TWinTaskScheduler(const TSchedulerPaths& paths)
    : FContext(std::make_unique<TSchedulerContext>(TSchedulerContext{paths, TTaskStore(paths.StoreDir)}))
{
}

qint32 TWinTaskScheduler::Init()
{
  if (FResult < 0)
    return FResult;
  try {
    // The root must exist before Refresh, which reports a missing folder as an error.
    FContext->Store.EnsureRoot();
  } catch (const ETaskSchedulerError& e) {
    return e.ErrorCode();
  }
  return Refresh();
}

qint32 TWinTaskScheduler::Refresh()
{
  // Dropped before the check, so after a failure no folder is left that belongs to an earlier
  // path. Pointers to the old folder or its tasks are invalid from here on.
  FTaskFolder.reset();
  try {
    if (!FContext->Store.FolderExists(FFolder))
      RaiseSchedError(HResult::FromSysError(SysErr::PathNotFound), FFolder);
  } catch (const ETaskSchedulerError& e) {
    return e.ErrorCode();
  }
  FTaskFolder = std::make_unique<TWinTaskFolder>(FContext.get(), FFolder);
  return FTaskFolder->Refresh();
}

void TWinTaskScheduler::SetPath(const QString& folderPath)
{
  FFolder = folderPath;
  Refresh();
}

// The task exists only in memory until RegisterTask stores it.
std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const
{
  auto task = std::make_unique<TWinTask>(std::make_shared<TTaskDefinitionData>());
  task->Settings().SetCompatibility(GetSystemCompatibility());
  return task;
}

bool TWinTaskScheduler::TimersActive()
{
  return UserManager().IsRunning();
}

// The scheduler is set in every case, also when the result is an error. TimersInactive means that
// the store was opened and listed, but the user manager that fires the timers is not running.
qint32 ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& scheduler, const TSchedulerPaths& paths)
{
  scheduler = std::make_unique<TWinTaskScheduler>(paths);
  const qint32 result = scheduler->Init();
  if (result < 0)
    return result;
  return TWinTaskScheduler::TimersActive() ? 0 : HResult::TimersInactive;
}
