#pragma once
// The task store: the suite's scheduled tasks as files below one root
// folder (<settings>/Scheduler/). A task folder is a folder, a task is
// "<name>.xml" in the task scheduler's schema (TaskXml.h), and beside it
// "<name>.state" records its runs (last run, last result, the last
// scheduled moment carried out, missed runs) and "<name>.lock" is held by
// the run of the task while it lasts.
//
// Task paths are the scheduler's: "\" is the root folder, "\Backups\Daily"
// the task "Daily" in the folder "Backups". Names compare without regard to
// case, as the scheduler's do: registering a name that differs from a
// stored one only in case replaces that task.
//
// Task and state files are replaced atomically (TSafeFile), so a killed
// program leaves the old or the new file, never a part. Every failure
// raises ETaskSchedulerError with a result code (SchedResult, or a suite error
// number wrapped by SchedResult::FromSysError) and a text naming the file.
//
// Any thread; the files are the only shared state.

#include "foundation/DateTimeUtils.h"
#include "scheduling/TaskDefinitionData.h"

#include <QString>
#include <QStringList>

struct TTaskRunState {
  TDateTime LastRunTime = 0;  // local; 0 never ran
  qint32 LastResult = 0;      // exit code, or a result code of the scheduler
  QString LastScheduled;      // ISO with zone: the run moment of a trigger last carried out or missed
  int MissedRuns = 0;
  qint64 Pid = 0;             // the run while it lasts
};

// "\" joined with the name; the name alone when folderPath is empty.
QString JoinTaskPath(const QString& folderPath, const QString& name);
// "\A\B\Task" into "\A\B" and "Task"; a name without "\" lies in "\".
void SplitTaskPath(const QString& taskPath, QString& folderPath, QString& name);
// A name a task or folder may carry: not empty, no "." or "..", and a valid file name.
bool IsValidTaskName(const QString& name);

class TTaskStore {
public:
  explicit TTaskStore(const QString& rootDir);

  const QString& Root() const { return FRoot; }
  // The folder of a task folder path, with "/"; raises for an invalid path.
  QString FolderDir(const QString& folderPath) const;
  bool FolderExists(const QString& folderPath) const;
  // Creates the root when missing; raises when it cannot.
  void EnsureRoot() const;

  // Names of the tasks and subfolders, sorted without regard to case.
  QStringList TaskNames(const QString& folderPath) const;
  QStringList FolderNames(const QString& folderPath) const;
  // The stored name of a task or folder that matches name without regard to
  // case; empty when there is none.
  QString StoredTaskName(const QString& folderPath, const QString& name) const;
  QString StoredFolderName(const QString& folderPath, const QString& name) const;

  void CreateFolder(const QString& folderPath, const QString& name) const;
  // Only an empty folder (DirNotEmpty otherwise).
  void DeleteFolder(const QString& folderPath, const QString& name) const;

  TTaskDefinitionData ReadTask(const QString& taskPath) const;
  void WriteTask(const QString& taskPath, const TTaskDefinitionData& definition) const;
  // The task, its state and its lock.
  void DeleteTask(const QString& taskPath) const;

  TTaskRunState ReadState(const QString& taskPath) const;
  void WriteState(const QString& taskPath, const TTaskRunState& state) const;
  // The file whose lock a run holds.
  QString LockFileName(const QString& taskPath) const;
  // A run holds the lock now.
  bool IsRunning(const QString& taskPath) const;

  QString TaskFileName(const QString& taskPath) const;
  QString StateFileName(const QString& taskPath) const;
  // The task's path with the folders and the name as stored (they compare
  // without regard to case); empty when no such task is stored.
  QString StoredTaskPath(const QString& taskPath) const;

private:
  QString TaskBase(const QString& taskPath) const;

  QString FRoot;
};
