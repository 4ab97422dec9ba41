#include "restore/forms/ToolSchedule.h"

#include "foundation/BuConsts.h"
#include "scheduling/WinTask.h"
#include "scheduling/forms/TaskSchedDlg.h"

#include <memory>

namespace {

struct TConnection {
  TWinTaskScheduler* Given = nullptr;
  QString Program;
  std::unique_ptr<TWinTaskScheduler> Own;
  bool Tried = false;
  bool Connected = false;
};

TConnection& Connection()
{
  static TConnection c;
  return c;
}

TWinTaskScheduler* Scheduler()
{
  TConnection& c = Connection();
  if (c.Given)
    return c.Given;
  if (!c.Tried) {
    c.Tried = true;
    c.Connected = ConnectTaskScheduler(c.Own) >= 0;
  }
  return c.Connected ? c.Own.get() : nullptr;
}

}  // namespace

void SetToolScheduler(TWinTaskScheduler* scheduler, const QString& program)
{
  Connection().Given = scheduler;
  Connection().Program = program;
}

bool ToolSchedulerAvailable()
{
  return Scheduler() != nullptr;
}

void ScheduleToolTask(TTnAction kind, const QString& taskFolder, const QString& taskFile)
{
  TWinTaskScheduler* scheduler = Scheduler();
  if (!scheduler)
    return;
  TTaskScheduleDialog wizard;
  wizard.InitTaskScheduler(scheduler);
  if (!Connection().Program.isEmpty())
    wizard.RunningProgram = Connection().Program;
  // A registration refused for its account may be tried again.
  bool retry = false;
  while (wizard.Execute(-1, kind, taskFolder, taskFile, QString(), retry) == TModalResult::mrRetry)
    retry = true;
}

std::function<void(const QString& taskFolder, const QString& taskFile)> ToolScheduleHook(TTnAction kind)
{
  return [kind](const QString& taskFolder, const QString& taskFile) { ScheduleToolTask(kind, taskFolder, taskFile); };
}
