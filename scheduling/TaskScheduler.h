#pragma once
// The scheduler's object model: the connection (ConnectTaskScheduler,
// TTaskScheduler), one task folder with its registered tasks and
// subfolders (TTaskFolder, TTaskSubFolder) and a registered task
// (TRegisteredTask) with its definition (TScheduledTask, TaskDefinition.h).
//
// The service behind it is the suite's own: the task store of TaskStore.h,
// the units of TaskUnits.h that make triggers fire, and the runner of
// SchedRun.h that carries a run out. The store is the truth; without a
// service manager of the user the tasks are stored, listed, run on demand
// and deleted as ever, and only their triggers do not fire (the connection
// says so: SchedResult::TimersInactive).
//
// Folder operations never raise: they keep the code and the text of a
// failure (ErrorCode, ErrorMessage) and return -1, false or the code.
// Registered tasks raise ETaskSchedulerError from Run, Stop and their
// property writes. Every refresh of a folder replaces its task objects:
// take them again after RegisterTask, DeleteTask, CreateFolder,
// DeleteFolder and Refresh.
//
// Passwords pass RegisterTask and are never stored or used: on this system
// a task runs as the user whose store holds it, and a task of another
// account only where the store is the administrator's (root).
//
// GUI thread (one thread); nothing is locked.

#include "foundation/Exceptions.h"
#include "scheduling/TaskStore.h"
#include "scheduling/TaskUnits.h"
#include "scheduling/TaskDefinition.h"
#include "scheduling/TaskTypes.h"

#include <QString>

#include <memory>
#include <vector>

class TTaskScheduler;

// What the objects of one connection share.
struct TSchedulerContext {
  TSchedulerPaths Paths;
  TTaskStore Store;
};

class TRegisteredTask {
public:
  // Reads the definition; raises ETaskSchedulerError when it cannot.
  TRegisteredTask(const TSchedulerContext* context, const QString& taskPath);

  const QString& TaskName() const { return FTaskName; }
  int TaskIndex() const { return FIndex; }
  void SetTaskIndex(int index) { FIndex = index; }
  TScheduledTask* Definition() const { return FTask.get(); }
  // "\Folder\Name".
  const QString& Path() const { return FTaskPath; }
  bool Enabled() const;
  // Stores the flag at once and makes the triggers follow it.
  void SetEnabled(bool value);
  TTaskStatus Status() const;
  QString StatusAsString() const;
  TDateTime LastRunTime() const;
  // The next run of its time triggers; 0 for none (or a disabled task).
  TDateTime NextRunTime() const;
  QString LastRunTimeAsString() const;
  QString NextRunTimeAsString() const;
  // The program's exit code, or a result code of the scheduler
  // (SchedResult::TaskHasNotRun before the first run, TaskRunning during one).
  qint32 LastResult() const;
  int NumberOfMissedRuns() const;
  QString Xml() const;

  void Refresh();
  // Starts a run now, whatever its triggers say.
  void Run();
  // Ends the run in progress; nothing when none runs.
  void Stop();
  int IndexOfApp(const QString& appFilter);

private:
  const TSchedulerContext* FContext;
  QString FTaskPath;
  QString FTaskName;
  int FIndex = -1;
  std::unique_ptr<TScheduledTask> FTask;
};

class TTaskSubFolder {
public:
  TTaskSubFolder(const QString& name, const QString& path) : FName(name), FPath(path) {}
  const QString& Name() const { return FName; }
  const QString& Path() const { return FPath; }

private:
  QString FName;
  QString FPath;
};

class TTaskFolder {
public:
  TTaskFolder(const TSchedulerContext* context, const QString& folderPath);

  // 0, or the code of the failure (the lists keep what was read before it).
  qint32 Refresh();
  TRegisteredTask* Tasks(int index) const { return FTasks.at(size_t(index)).get(); }
  TTaskSubFolder* Folders(int index) const { return FFolders.at(size_t(index)).get(); }
  int NumberOfTasks() const { return FNumTasks; }
  int TaskCount() const { return FNumTasks; }
  int FolderCount() const { return FNumFolders; }
  quint32 ErrorCode() const { return FErrorCode; }
  const QString& ErrorMessage() const { return FErrMsg; }
  // Empty for the root folder "\".
  QString FolderName() const;
  const QString& FolderPath() const { return FFolderPath; }

  // Without regard to case; -1 when none.
  int IndexOfTask(const QString& taskName) const;
  int IndexOfFolder(const QString& folderName) const;
  int CreateFolder(const QString& name);
  bool DeleteFolder(const QString& name);
  bool DeleteTask(const QString& taskName);
  // Stores the definition under the name (replacing a task of that name),
  // makes its triggers fire, and returns its position in Tasks; -1 on failure.
  int RegisterTask(const QString& taskName, TScheduledTask& task, const QString& userName, const QString& password);

private:
  void ClearError();
  void KeepError(const Exception& e);
  QString PathOf(const QString& name) const;
  // Writes the task, its state and its units; on a failure the store holds
  // what it held before.
  void RegisterInStore(const QString& path, const TTaskDefinitionData& definition);

  const TSchedulerContext* FContext;
  QString FFolderPath;
  int FNumTasks = 0;
  int FNumFolders = 0;
  std::vector<std::unique_ptr<TRegisteredTask>> FTasks;
  std::vector<std::unique_ptr<TTaskSubFolder>> FFolders;
  QString FErrMsg;
  quint32 FErrorCode = 0;
};

class TTaskScheduler {
public:
  explicit TTaskScheduler(const TSchedulerPaths& paths);

  // FResult when it is a failure; else the store made ready and Refresh.
  qint32 Init();
  qint32 Refresh();
  const QString& Path() const { return FFolder; }
  void SetPath(const QString& folderPath);
  TTaskFolder* TaskFolder() const { return FTaskFolder.get(); }
  // A new definition, not registered, owned by the caller.
  std::unique_ptr<TScheduledTask> NewTask() const;
  // The user's service manager answers, so triggers fire.
  static bool TimersActive();

  const TSchedulerContext& Context() const { return *FContext; }

private:
  std::unique_ptr<TSchedulerContext> FContext;
  QString FFolder = QStringLiteral("\\");
  std::unique_ptr<TTaskFolder> FTaskFolder;
  qint32 FResult = 0;
};

// Creates the scheduler in scheduler and returns its Init result (the
// caller owns the object even then). A result of 0 or more means the store
// works; SchedResult::TimersInactive among them that no service manager of the
// user answers, so triggers do not fire and the windows say so.
qint32 ConnectTaskScheduler(std::unique_ptr<TTaskScheduler>& scheduler,
                            const TSchedulerPaths& paths = DefaultSchedulerPaths());

// The texts of the task states.
QString TaskStatusText(TTaskStatus status);
