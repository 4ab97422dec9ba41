#pragma once
// A private scheduler for a test: its task store, unit and autostart
// folders in a temporary folder, and a user manager that answers as told
// and records what it is asked, so no test reaches the real one.

#include "platform/UserManager.h"
#include "scheduling/TaskScheduler.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QStringList>

#include <memory>

class TFakeUserManager : public TUserManager {
public:
  bool Running = false;
  QStringList Calls;
  bool IsRunning() override { return Running; }
  int Reload(QString*) override { return Record(QStringLiteral("daemon-reload")); }
  int Restart(const QString& unit, QString*) override { return Record(QStringLiteral("restart ") + unit); }
  int Stop(const QString& unit, QString*) override { return Record(QStringLiteral("stop ") + unit); }

private:
  int Record(const QString& call)
  {
    Calls << call;
    return 0;
  }
};

class TSchedSandbox {
public:
  TSchedSandbox() { SetUserManagerForTesting(&Manager); }
  ~TSchedSandbox() { SetUserManagerForTesting(nullptr); }
  TSchedSandbox(const TSchedSandbox&) = delete;
  TSchedSandbox& operator=(const TSchedSandbox&) = delete;

  TSchedulerPaths Paths() const
  {
    TSchedulerPaths paths;
    paths.StoreDir = Dir.File("store") + u'/';
    paths.UnitDir = Dir.File("units") + u'/';
    paths.AutostartDir = Dir.File("autostart") + u'/';
    paths.RunnerProgram = QStringLiteral(TN_TARNWICK);
    return paths;
  }
  // A connected scheduler on Paths(); result receives the connection's code.
  std::unique_ptr<TTaskScheduler> Connect(qint32* result = nullptr) const
  {
    std::unique_ptr<TTaskScheduler> scheduler;
    const qint32 code = ConnectTaskScheduler(scheduler, Paths());
    if (result)
      *result = code;
    return scheduler;
  }

  TTempDir Dir;
  TFakeUserManager Manager;
};

// A new definition with one program action, as the wizard makes it.
inline std::unique_ptr<TScheduledTask> NewProgramTask(const TTaskScheduler& scheduler, const QString& program,
                                                const QStringList& args)
{
  std::unique_ptr<TScheduledTask> task = scheduler.NewTask();
  task->SetDescription(QStringLiteral("This task was created by Tarnwick"));
  TTaskAction* action = task->NewAction(TTaskActionType::taExec);
  action->SetPath(program);
  action->SetArgumentList(args);
  return task;
}

// Which of the files a task of the root folder leaves behind exist: its
// stored definition, service, timer and the timer's link, autostart entry.
inline QStringList TaskFilesPresent(const TTaskScheduler& scheduler, const QString& name)
{
  const TSchedulerContext& c = scheduler.Context();
  const TTaskUnitNames units = TaskUnitNames(u'\\' + name);
  QStringList present;
  for (const QString& file :
       {c.Store.TaskFileName(u'\\' + name), c.Paths.UnitDir + units.Service, c.Paths.UnitDir + units.Timer,
        c.Paths.UnitDir + QStringLiteral("timers.target.wants/") + units.Timer, c.Paths.AutostartDir + units.Autostart})
    if (QFileInfo(file).exists() || QFileInfo(file).isSymLink())
      present << QFileInfo(file).fileName();
  return present;
}

// A shown text as it reads: no-break spaces as blanks, word joiners gone.
inline QString AsItReads(QString text)
{
  return text.replace(QChar(0x00A0), u' ').remove(QChar(0x2060));
}
