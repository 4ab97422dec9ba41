/*
 * Runs the scheduled-task wizard on one scheduler connection, which Scheduler() picks for both the
 * availability test and the wizard. A connection handed over goes first; otherwise one is made at
 * the first need and kept.
 */
#include "restore/forms/ToolSchedule.h"

#include "foundation/MsgTypes.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"

#include <memory>

namespace {

struct TConnection {
  TTaskScheduler* Given = nullptr;
  QString Program;
  std::unique_ptr<TTaskScheduler> Own;
  // Set before the attempt, so a failed connection is remembered and not tried again on later
  // calls.
  bool Tried = false;
  bool Connected = false;
};

TConnection& Connection()
{
  static TConnection c;
  return c;
}

TTaskScheduler* Scheduler()
{
  TConnection& c = Connection();
  // Looked up on each call, so handing over nullptr leads back to the own connection.
  if (c.Given)
    return c.Given;
  if (!c.Tried) {
    c.Tried = true;
    c.Connected = ConnectTaskScheduler(c.Own) >= 0;
  }
  return c.Connected ? c.Own.get() : nullptr;
}

}  // namespace

void SetToolScheduler(TTaskScheduler* scheduler, const QString& program)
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
  TTaskScheduler* scheduler = Scheduler();
  if (!scheduler)
    return;
  TTaskScheduleDialog wizard;
  wizard.InitTaskScheduler(scheduler);
  // An empty name leaves the wizard's own default in place.
  if (!Connection().Program.isEmpty())
    wizard.RunningProgram = Connection().Program;
  // A registration refused for its account may be tried again.
  bool retry = false;
  // The second and later rounds tell the wizard that they are a retry.
  while (wizard.Execute(-1, kind, taskFolder, taskFile, QString(), retry) == TModalResult::mrRetry)
    retry = true;
}

std::function<void(const QString& taskFolder, const QString& taskFile)> ToolScheduleHook(TTnAction kind)
{
  return [kind](const QString& taskFolder, const QString& taskFile) { ScheduleToolTask(kind, taskFolder, taskFile); };
}
