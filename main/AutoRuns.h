#pragma once
// Which automatic-backup slots are due, their runs and the steps of their
// rotation schedules: after logon (kind 0), on request through the slot
// selectors "#" (every active slot), "#0" (by-request slots due today) and
// "#n" (slot n) (kind 1), and at logoff (kind 2). The result of every slot
// run goes into its section of the settings file at once.
//
// The clock, the logon time, the run itself and the store come in through
// TAutoRunHooks, so that tests drive the days. Main thread only.

#include "backup/BackupRun.h"
#include "backup/BackupStart.h"
#include "backup/RunEnumsFwd.h"
#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "main/AutoTasks.h"

#include <functional>

// Edit (4) opens the first named task in the editor; the main window does
// that, the runner treats it as AfterLogon.
enum class TAutoRunKind { AfterLogon = 0, OnRequest = 1, Logoff = 2, Edit = 4 };

struct TAutoRunHooks {
  // The local wall clock.
  std::function<TDateTime()> Now;
  // The start of the user's login session.
  TDateTime LogonTime = 0;
  // One run of a slot's task (slot: its record for the run's log and
  // rotation folder).
  std::function<TJobResult(int slotNr, const QString& taskPath, TInteraction interaction, TThreadPriority priority,
                           const TRunSlot& slot)>
      RunJob;
  // Writes a slot's result into its section at once.
  std::function<void(int index, int exitCode, bool succeeded)> SaveSlot;
  // The user (or the session's end) asked to stop every further run.
  std::function<bool()> CancelAll;
};

class TAutoRunner {
public:
  TAutoRunner(TAutoTaskList& autoTasks, TAutoRunHooks hooks) : FSlots(autoTasks), FHooks(std::move(hooks)) {}

  // Runs what is due; brWait after logon when timed or logoff slots are
  // pending. selector is used by OnRequest only.
  TBuResult RunAutoTasks(const QString& selector, TAutoRunKind kind, TInteraction interaction);
  // The schedule timer's pass: daily-at slots whose time has come. A start
  // missed on an earlier day (the program did not run, the computer slept)
  // is made up only with "run if missed", and never for a day not chosen.
  TBuResult RunTimedSlots();
  // The program's exit code over the runs so far (worst first).
  int ExitCode() const { return FExitCode; }
  // Slot number * 100 + exit code of the last failed logoff run.
  int LastError() const { return FLastError; }

  // The steps of a rotation (also used by the schedule timer): -1 do not
  // run now, 0 no rotation, 1..0xFFF the next step, 0x1000 + n set the
  // current step to n first.
  int GetSchedStep(int slot, TDateTime date, TAutoStart kind);
  int ApplySchedStep(int slot, int step);
  void AdvanceSchedStep(int slot, int step);
  TBuResult RunMissedFullBackup(int slot, TDateTime date, TInteraction interaction);

private:
  TBuResult RunOnRequest(const QString& selector, TInteraction interaction);
  TBuResult RunAfterLogon();
  TBuResult RunAtLogoff();
  // The run of a slot with its step, then the step moved on and the result stored.
  TBuResult RunSlot(int slot, int step, TInteraction interaction, bool onRequest);
  // A logoff run with its step; unless it failed the slot's next start
  // becomes nextTime and the step moves on.
  TJobResult RunLogoffStep(int slot, int step, TDateTime nextTime);
  // Runs the slot's task again while it asks for that; records the last run.
  TJobResult RunSlotJob(int slot, TInteraction interaction);
  void StoreSlot(int slot);
  TDateTime Now() const { return FHooks.Now ? FHooks.Now() : NowDateTime(); }
  bool CancelAll() const { return FHooks.CancelAll && FHooks.CancelAll(); }

  TAutoTaskList& FSlots;
  TAutoRunHooks FHooks;
  int FExitCode = 0;
  int FLastError = 0;
  TBuStatus FBuStatus{};  // bsOK
};

// A daily-at slot whose start has come (the schedule timer's pass runs it).
bool TimedSlotDue(const TAutoTask& slot, TDateTime now);

// The first day from time's (inclusive) or the next day on whose bit is set
// in days (bit 0 Monday), at time's time of day; a week on without days.
TDateTime NextWeekdayTime(TDateTime time, unsigned days, bool inclusive);

// The slot number of a selector: "#" -1, "#0" 0, "#12" 12; -2 for a text
// that is no selector.
int SlotSelectorNumber(const QString& selector);
