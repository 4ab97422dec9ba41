#pragma once
// The run of a schedule: at most one step a day, each a start of the main
// program with the schedule's backup task, a mode (full, differential or
// incremental) and a backup folder whose name tells its place in the
// rotation ("BuMo1F", "Bu07D", ...).
//
// The planner waits for every start and reads the main program's exit
// code: the rotation advances, in memory and in the settings file, only
// after a step that ended with 0, so a failed step is repeated at the next
// run. A weekly cycle that has no full backup yet gets one first (its
// catch-up), unless today is its full-backup day anyway; a failed catch-up
// ends the run with nothing stored. A full-backup day always begins a
// cycle, so no full backup lands in the folder of a catch-up.
//
// Every outcome goes to the system log (source "Tarnwick", category 2);
// a quiet run (the schedule's Silent, or no user to ask) shows nothing
// else, any other run reports through the observer. The clock and the
// program start are injected (TRunEnvironment), so a test sets the day a
// run sees. GUI (main) thread: the wait processes the thread's events.

#include "foundation/JobObserver.h"
#include "programs/almanor/AlmanorSettings.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace almanor {

// Event identifiers of the planner's system-log entries.
namespace PlanEvent {
inline constexpr int Category = 2;
inline constexpr quint32 StepStarted = 0x40000017;
inline constexpr quint32 AlreadyDone = 0x40000018;
inline constexpr quint32 WaitingForFirstDay = 0x40000019;
inline constexpr quint32 StepFailed = 0xC0000015;
inline constexpr quint32 MainProgramMissing = 0xC0000016;
inline constexpr quint32 ScheduleMissing = 0xC000001A;
inline constexpr quint32 PositionNotStored = 0xC000001B;
}  // namespace PlanEvent

enum class TStepMode { Full = 1, Differential = 2, Incremental = 3 };

// "Mo" .. "Su" for ISO week days 1 .. 7, not translated.
QString WeekDayAbbrev(int isoDay);
// "F", "D", "I"; the command-line words "full", "differential",
// "incremental"; the translated report names.
QString ModeLetter(TStepMode mode);
QString ModeWord(TStepMode mode);
QString ModeName(TStepMode mode);
// The cycle number of a weekly schedule's step: one digit below 10.
int WeeklyCycle(int step);
// The step a weekly schedule performs on a week day: its next step, except
// on the full-backup day, which always begins a cycle (the next one, when
// its step is not the first of a cycle).
int WeeklyStepOfDay(const TSchedTask& s, int isoDay);
// The folder of a step of a schedule that is not weekly: "Bu", the step
// with two digits (three from 100 steps on) and the mode letter.
QString NumberedDirName(const TSchedTask& s, int step, TStepMode mode);
// The mode of such a step: full at the start of each cycle.
TStepMode NumberedMode(const TSchedTask& s, int step);

// The main program's arguments for one step: the task file,
// /startapp:almanor, /mode:, /backupdir:, /force and options.
QStringList StepArguments(const QString& taskFile, TStepMode mode, const QString& dir, const QStringList& options);

// The job interface as the planner uses it: informations that close
// themselves after a wait (ShowInfo), errors (ShowError), questions
// (Confirm), and the failures of a quiet run, which has nobody to show them
// to, as log lines with TJobLevel::Error (standard error, for one; the
// system log has them as well).
using TScheduleObserver = TJobObserver;

struct TRunEnvironment {
  QString TnPath;    // the main program; empty when not found
  QString IniName;   // the planner's settings file
  bool IsBatch = false;  // no user to ask: every run is quiet
  bool IntAct = false;   // "interactive": a repeat of the day may be asked for
  int Wait = 5;
  // Today as the run sees it; the system's date when empty.
  std::function<QDate()> Today;
  // Starts exe with args and waits for its end; the process runner's
  // result (services/processes). StartProcess and WaitForProcess when empty.
  std::function<int(const QString& exe, const QStringList& args)> RunProgram;
  // Writes a system-log entry; WriteEventLogEntry when empty.
  std::function<void(int eventType, quint32 eventId, const QStringList& strings)> WriteEvent;
};

enum class TRunOutcome { Done, AlreadyDone, Waiting, Failed, NotStored };

// The planner's exit code for an outcome: 0 when nothing went wrong.
int OutcomeExitCode(TRunOutcome outcome);

class TSchedulePlanner {
public:
  TSchedulePlanner(TAlmanorSettings& settings, TRunEnvironment env, TScheduleObserver& observer);

  // The schedule named on the command line: true when the work was done
  // without a window (exitCode then tells how it went); false when the
  // window is to be shown.
  bool CheckSchedule(const QString& schedName, const QStringList& otherOptions, const QStringList& defOptions,
                     int& exitCode);
  // The next step of schedule index; options go to the main program.
  TRunOutcome RunSchedule(int index, const QStringList& options);

private:
  bool Quiet(const TSchedTask& s) const;
  void Event(int type, quint32 id, const QStringList& strings) const;
  bool AskRepeat(const TSchedTask& s, int& repeat);
  // Starts one step and reports it; true when it ended with 0.
  bool StartStep(const TSchedTask& s, TStepMode mode, const QString& dir, int reportedStep,
                 const QStringList& options);
  QDate Today() const;

  TAlmanorSettings& FSettings;
  TRunEnvironment FEnv;
  TScheduleObserver& FObs;
};

}  // namespace almanor
