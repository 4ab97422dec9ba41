/*
 * Lists, registers, starts and stops the tasks of a store, and keeps the files that fire their
 * triggers in step with it. The scheduler owns one context of paths and store, and its folder and
 * the registered tasks in it point to that context. A registered task holds a definition read when
 * it was listed, but its status, times and result come from the store at each call. Folder methods
 * turn ETaskSchedulerError into a kept code and message, and a change that succeeds reads the
 * lists again, which replaces the task objects handed out before.
 */
#include "scheduling/TaskScheduler.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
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

// The longest time, in milliseconds, that Stop waits for a run to record its process id.
constexpr int StopWaitMs = 2000;

std::shared_ptr<TTaskDefinitionData> ReadDefinition(const TSchedulerContext& context, const QString& taskPath)
{
  return std::make_shared<TTaskDefinitionData>(context.Store.ReadTask(taskPath));
}

}  // namespace

QString TaskStatusText(TTaskStatus status)
{
  switch (status) {
    case TTaskStatus::tsReady: return _("Ready");
    case TTaskStatus::tsQueued: return _("Queued");
    case TTaskStatus::tsRunning: return _("Running");
    case TTaskStatus::tsDisabled: return _("Disabled");
    default: return _("Unknown");
  }
}

// ------------------------------------------------------------ registered task

TRegisteredTask::TRegisteredTask(const TSchedulerContext* context, const QString& taskPath)
    : FContext(context), FTaskPath(taskPath)
{
  QString folder;
  SplitTaskPath(taskPath, folder, FTaskName);
  // Reads a copy of its own, so edits to this task stay in memory until it is registered. The
  // lists of a new TScheduledTask are empty, hence the Refresh after it.
  FTask = std::make_unique<TScheduledTask>(ReadDefinition(*context, taskPath));
  FTask->Refresh();
}

bool TRegisteredTask::Enabled() const
{
  // Asks the store and not FTask, so a change made through another object is seen.
  return FContext->Store.ReadTask(FTaskPath).Settings.Enabled;
}

void TRegisteredTask::SetEnabled(bool value)
{
  // Starts from the stored definition, so that edits in FTask that were not registered are not
  // written along with the flag.
  TTaskDefinitionData stored = FContext->Store.ReadTask(FTaskPath);
  stored.Settings.Enabled = value;
  FContext->Store.WriteTask(FTaskPath, stored);
  // Keeps the copy in memory in line; registering it later would otherwise bring the old flag
  // back.
  FTask->Definition()->Settings.Enabled = value;
  const TUnitSync sync = SyncTaskUnits(FContext->Paths, FTaskPath, &stored);
  if (!sync.Problem.isEmpty())
    qCWarning(lcScheduling) << "timer of" << FTaskPath << ":" << sync.Problem;
}

TTaskStatus TRegisteredTask::Status() const
{
  try {
    // Running comes first: a task disabled during its run still shows as running until the run
    // ends.
    if (FContext->Store.IsRunning(FTaskPath))
      return TTaskStatus::tsRunning;
    return Enabled() ? TTaskStatus::tsReady : TTaskStatus::tsDisabled;
  } catch (const ETaskSchedulerError&) {
    return TTaskStatus::tsUnknown;
  }
}

QString TRegisteredTask::StatusAsString() const
{
  return TaskStatusText(Status());
}

TDateTime TRegisteredTask::LastRunTime() const
{
  return FContext->Store.ReadState(FTaskPath).LastRunTime;
}

TDateTime TRegisteredTask::NextRunTime() const
{
  const TTaskDefinitionData stored = FContext->Store.ReadTask(FTaskPath);
  // 0 stands for no next run, both for a disabled task and for one whose triggers have no moment
  // left. NextRunTimeAsString turns it into an empty text.
  if (!stored.Settings.Enabled)
    return 0;
  const QList<QDateTime> next = NextTaskRuns(stored, QDateTime::currentDateTime(), 1);
  return next.isEmpty() ? 0 : DateTimeFromQt(next.first());
}

QString TRegisteredTask::LastRunTimeAsString() const
{
  return TaskDateTimeToStr(LastRunTime());
}

QString TRegisteredTask::NextRunTimeAsString() const
{
  return TaskDateTimeToStr(NextRunTime());
}

qint32 TRegisteredTask::LastResult() const
{
  const TTaskRunState state = FContext->Store.ReadState(FTaskPath);
  // Without a recorded run LastResult means nothing yet, so a code of its own says that the task
  // has not run.
  return state.LastRunTime > 0 ? state.LastResult : SchedResult::TaskHasNotRun;
}

int TRegisteredTask::NumberOfMissedRuns() const
{
  return FContext->Store.ReadState(FTaskPath).MissedRuns;
}

QString TRegisteredTask::Xml() const
{
  return TaskDefinitionToXml(FContext->Store.ReadTask(FTaskPath));
}

void TRegisteredTask::Refresh()
{
  // Rebuilds the lists from the definition in memory; the store is not read again.
  FTask->Refresh();
}

void TRegisteredTask::Run()
{
  // The stored setting decides, not an unregistered edit in FTask.
  if (!FContext->Store.ReadTask(FTaskPath).Settings.AllowDemandStart)
    RaiseSchedError(SchedResult::FromSysError(SysErr::AccessDenied), _("The task may not be started on demand"));
  const TSchedulerPaths& paths = FContext->Paths;
  // The runner is started detached and not waited for. An error here means that the runner did not
  // start; how the task itself ends shows later in LastResult.
  if (!QProcess::startDetached(paths.RunnerProgram, SchedRunArguments(paths, FTaskPath, QString())))
    RaiseSchedError(SchedResult::FromSysError(SysErr::FileNotFound), paths.RunnerProgram);
}

void TRegisteredTask::Stop()
{
  if (!FContext->Store.IsRunning(FTaskPath))
    return;
  // A run that has just taken its lock writes its process id a moment later.
  qint64 pid = 0;
  // Reads the state at least once, then every 50 ms until an id appears or the time is up. An id
  // of 0 or less must not get to kill, where 0 would signal the caller's whole process group. The
  // signal is only a request, so the task may still be running when Stop returns.
  for (QDeadlineTimer deadline(StopWaitMs); pid <= 0 && !deadline.hasExpired(); QThread::msleep(50))
    pid = FContext->Store.ReadState(FTaskPath).Pid;
  // The run ends its program and records the stop itself.
  if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
    RaiseSchedError(SchedResult::TaskNotRunning, FTaskPath);
}

int TRegisteredTask::IndexOfApp(const QString& appFilter)
{
  return FTask->IndexOfApp(appFilter);
}

// ------------------------------------------------------------ folder

TTaskFolder::TTaskFolder(const TSchedulerContext* context, const QString& folderPath)
    : FContext(context), FFolderPath(folderPath)
{
}

void TTaskFolder::ClearError()
{
  FErrMsg.clear();
  FErrorCode = 0;
}

void TTaskFolder::KeepError(const Exception& e)
{
  FErrMsg = e.Message();
  // An exception without a code gets a general one, because 0 would read as success. The code is
  // kept unsigned; Refresh casts it back, so that callers can test for a negative result.
  FErrorCode = quint32(e.ErrorCode() ? e.ErrorCode() : SchedResult::FromSysError(SysErr::InvalidFunction));
}

QString TTaskFolder::PathOf(const QString& name) const
{
  // A name that begins with a backslash is already a full path; others are taken inside this
  // folder.
  return name.startsWith(u'\\') ? name : JoinTaskPath(FFolderPath, name);
}

QString TTaskFolder::FolderName() const
{
  QString folder, name;
  SplitTaskPath(FFolderPath, folder, name);
  return name;
}

qint32 TTaskFolder::Refresh()
{
  // Destroys the task and folder objects of the last listing, so pointers to them must not be kept
  // across a Refresh.
  FTasks.clear();
  FFolders.clear();
  FNumTasks = 0;
  FNumFolders = 0;
  try {
    for (const QString& name : FContext->Store.TaskNames(FFolderPath)) {
      // Hidden tasks are listed too: the suite shows them with a mark, so
      // that none of its tasks runs unseen.
      auto task = std::make_unique<TRegisteredTask>(FContext, JoinTaskPath(FFolderPath, name));
      // The index given to the task is its position in FTasks, as the count grows together with
      // the list.
      task->SetTaskIndex(FNumTasks++);
      FTasks.push_back(std::move(task));
    }
    for (const QString& name : FContext->Store.FolderNames(FFolderPath)) {
      FFolders.push_back(std::make_unique<TTaskSubFolder>(name, JoinTaskPath(FFolderPath, name)));
      ++FNumFolders;
    }
  } catch (const ETaskSchedulerError& e) {
    // What was read before the error stays listed and the counts match it, so the list may be
    // partial.
    KeepError(e);
    return qint32(FErrorCode);
  }
  FErrorCode = 0;
  return 0;
}

int TTaskFolder::IndexOfTask(const QString& taskName) const
{
  for (int i = 0; i < FNumTasks; ++i)
    if (FTasks[size_t(i)]->TaskName().compare(taskName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TTaskFolder::IndexOfFolder(const QString& folderName) const
{
  for (int i = 0; i < FNumFolders; ++i)
    if (FFolders[size_t(i)]->Name().compare(folderName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int TTaskFolder::CreateFolder(const QString& name)
{
  ClearError();
  try {
    FContext->Store.CreateFolder(FFolderPath, name);
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return -1;
  }
  // Returns the new folder's position in the list just read, or -1 if that reading failed, even
  // though the folder then exists.
  return Refresh() < 0 ? -1 : IndexOfFolder(name);
}

bool TTaskFolder::DeleteFolder(const QString& name)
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

bool TTaskFolder::DeleteTask(const QString& taskName)
{
  ClearError();
  try {
    QString folder, name;
    SplitTaskPath(PathOf(taskName), folder, name);
    // Finds the spelling used in the store, so a name typed in other letter case still meets its
    // file. An empty answer means no such task, and the name is used as given.
    const QString stored = FContext->Store.StoredTaskName(folder, name);
    const QString path = JoinTaskPath(folder, stored.isEmpty() ? name : stored);
    FContext->Store.DeleteTask(path);
    // Comes after the deletion: if that raises, the files that fire the triggers stay with the
    // task. The null definition says that the task is gone.
    SyncTaskUnits(FContext->Paths, path, nullptr);
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return false;
  }
  return Refresh() >= 0;
}

int TTaskFolder::RegisterTask(const QString& taskName, TScheduledTask& task, const QString& userName,
                                 const QString& password)
{
  Q_UNUSED(password);  // nothing here asks for it, and it is never kept
  ClearError();
  QString user = userName;
  // For a token logon userName is dropped, so the UserId already in the definition stays as it is.
  if (task.LogonType() == TLogonType::ltToken)
    user.clear();
  try {
    // Checked before the store is touched, so a refusal changes nothing.
    if (IsOtherAccount(user) && !IsUserAdmin())
      RaiseSchedError(SchedResult::FromSysError(SysErr::AccessDenied),
                      SafeFormat(_("A task that runs as %s can only be registered by the administrator (root)"),
                                 {user}));
    QString folder, name;
    SplitTaskPath(PathOf(taskName), folder, name);
    if (!IsValidTaskName(name))
      throw ETaskSchedulerError(SafeFormat(_("\"%s\" is not a valid name of a task or task folder"), {taskName}),
                                SchedResult::FromSysError(SysErr::InvalidName));
    // Registering "backup" where "Backup" exists replaces that task under its old spelling and
    // does not add a second one.
    const QString stored = FContext->Store.StoredTaskName(folder, name);
    const QString path = JoinTaskPath(folder, stored.isEmpty() ? name : stored);
    // A copy, so the account and the path set below do not show up in the caller's task. The
    // triggers and actions in it are still the caller's objects, as the lists hold shared
    // pointers.
    TTaskDefinitionData definition = *task.Definition();
    if (!user.isEmpty())
      definition.Principal.UserId = user;
    definition.RegistrationInfo.Uri = path;
    FContext->Store.EnsureRoot();
    RegisterInStore(path, definition);
    name = stored.isEmpty() ? name : stored;
    // The task is stored by now, so a failed listing alone is no failure: if the task was read
    // before the error, its index is still returned.
    const qint32 listed = Refresh();
    const int index = IndexOfTask(name);
    if (index < 0) {
      // Stored, but the list read again stopped before it: say so, never "success".
      FErrorCode = quint32(listed < 0 ? listed : SchedResult::FromSysError(SysErr::FileNotFound));
      FErrMsg = SafeFormat(_("The task \"%s\" was stored, but the list of tasks could not be read again: %s"),
                           {path, FErrMsg.isEmpty() ? SchedErrorText(qint32(FErrorCode)) : FErrMsg});
    }
    return index;
  } catch (const ETaskSchedulerError& e) {
    KeepError(e);
    return -1;
  }
}

void TTaskFolder::RegisterInStore(const QString& path, const TTaskDefinitionData& definition)
{
  const TTaskStore& store = FContext->Store;
  // The old bytes, and the TTaskUnitFiles below, must be taken before WriteTask, as they are what
  // a failed registration goes back to. Bytes are kept instead of a parsed task, so the old file
  // returns exactly as it was.
  QByteArray previous, previousState;
  const bool existed = ReadWholeFile(store.TaskFileName(path), &previous) == 0;
  const bool stateExisted = ReadWholeFile(store.StateFileName(path), &previousState) == 0;
  const TTaskUnitFiles units(FContext->Paths, path);
  // Outside the try block: if this write raises, nothing is put back and the error goes straight
  // to RegisterTask.
  store.WriteTask(path, definition);
  try {
    // Moments before the registration are no missed runs.
    TTaskRunState state = store.ReadState(path);
    // Written with its zone, so it names the same moment after a change of the clock or zone. The
    // state is read first to keep its other values, such as the last result.
    state.LastScheduled = DateTimeToIsoText(NowDateTime(), true);
    store.WriteState(path, state);
    // Two kinds of failure: an exception undoes the registration, while a reported problem is only
    // logged and the task stays registered.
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
      // A replaced task gets its old file back, and a state file only if it had one; a task that
      // was new is deleted.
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
      // Caught here so that a failed restore does not hide the first error, which the throw below
      // passes on.
      qCWarning(lcScheduling) << "task" << path << "not put back:" << e.Message();
    }
    throw;
  }
}

// ------------------------------------------------------------ scheduler

TTaskScheduler::TTaskScheduler(const TSchedulerPaths& paths)
    : FContext(std::make_unique<TSchedulerContext>(TSchedulerContext{paths, TTaskStore(paths.StoreDir)}))
{
}

qint32 TTaskScheduler::Init()
{
  // A failure already recorded is returned before the store is touched.
  if (FResult < 0)
    return FResult;
  try {
    FContext->Store.EnsureRoot();
  } catch (const ETaskSchedulerError& e) {
    return e.ErrorCode();
  }
  return Refresh();
}

qint32 TTaskScheduler::Refresh()
{
  // Dropped before the check, so a missing folder leaves no folder object instead of one for the
  // old path. Pointers to the folder or its tasks end here.
  FTaskFolder.reset();
  try {
    if (!FContext->Store.FolderExists(FFolder))
      RaiseSchedError(SchedResult::FromSysError(SysErr::PathNotFound), FFolder);
  } catch (const ETaskSchedulerError& e) {
    return e.ErrorCode();
  }
  // Folder and tasks keep this plain pointer, so the context has to outlive them.
  FTaskFolder = std::make_unique<TTaskFolder>(FContext.get(), FFolder);
  return FTaskFolder->Refresh();
}

void TTaskScheduler::SetPath(const QString& folderPath)
{
  FFolder = folderPath;
  // The result is not passed on; after a path that does not exist there is no folder object.
  Refresh();
}

std::unique_ptr<TScheduledTask> TTaskScheduler::NewTask() const
{
  // Lives in memory with the default settings and without triggers or actions; RegisterTask is
  // what stores it.
  auto task = std::make_unique<TScheduledTask>(std::make_shared<TTaskDefinitionData>());
  task->Settings().SetCompatibility(GetSystemCompatibility());
  return task;
}

bool TTaskScheduler::TimersActive()
{
  return UserManager().IsRunning();
}

qint32 ConnectTaskScheduler(std::unique_ptr<TTaskScheduler>& scheduler, const TSchedulerPaths& paths)
{
  // Set even when Init fails, so the caller holds an object either way and must go by the result.
  scheduler = std::make_unique<TTaskScheduler>(paths);
  const qint32 result = scheduler->Init();
  if (result < 0)
    return result;
  // Reached only with the store open and the folder read, so TimersInactive comes with a task list
  // that can be used.
  return TTaskScheduler::TimersActive() ? 0 : SchedResult::TimersInactive;
}
