/*
 * Decides which backup step a schedule is due today, starts the main program for it and records
 * the new position. CheckSchedule finds the schedule by name and hands it to RunSchedule, which
 * works out step, mode and folder and starts the program through StartStep. All changes are made
 * to a copy of the schedule and reach the settings and the file only after the day's step has
 * succeeded, so a failed run is tried again from the same position. Messages go to windows or, for
 * silent schedules and batch runs, to the log, while the system log gets its entries in both
 * cases.
 */
#include "programs/almanor/ScheduleRun.h"

#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/SysErrors.h"
#include "programs/common/ProgramHelpers.h"
#include "services/processes/ProcessRunner.h"

#include <QFileInfo>
#include <QProcess>

namespace almanor {

namespace {

const QString EventSource = QStringLiteral("Tarnwick");

// Message texts keep their stored line breaks; boxes want plain ones.
QString Lines(const QString& text)
{
  return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

int DefaultRunProgram(const QString& exe, const QStringList& args)
{
  TProcessCall call;
  call.Program = exe;
  call.Arguments = args;
  try {
    QProcess* process = StartProcess(call);
    return WaitForProcess(process, 0, true);
  } catch (const EProcessError& e) {
    // StartStep takes 0 for success, so a start error that carries no code must be turned into
    // one.
    return e.ErrorCode() != 0 ? e.ErrorCode() : SysErr::FileNotFound;
  }
}

QString AlreadyDoneText(const TSchedTask& s)
{
  return SafeFormat(_("Backup already done for this day!\r\nSchedule: %s\r\nBackup task: %s"), {s.SName, s.Task});
}

}  // namespace

QString WeekDayAbbrev(int isoDay)
{
  // These go into folder names and are therefore not translated; a changed language would
  // otherwise start a second set of folders.
  static const char* const names[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  return isoDay >= 1 && isoDay <= 7 ? QString::fromLatin1(names[isoDay - 1]) : QString();
}

QString ModeLetter(TStepMode mode)
{
  switch (mode) {
  case TStepMode::Full: return QStringLiteral("F");
  case TStepMode::Differential: return QStringLiteral("D");
  case TStepMode::Incremental: return QStringLiteral("I");
  }
  return QString();
}

QString ModeWord(TStepMode mode)
{
  // The untranslated word is for the main program's command line; ModeName gives the translated
  // one for messages.
  switch (mode) {
  case TStepMode::Full: return QStringLiteral("full");
  case TStepMode::Differential: return QStringLiteral("differential");
  case TStepMode::Incremental: return QStringLiteral("incremental");
  }
  return QString();
}

QString ModeName(TStepMode mode)
{
  switch (mode) {
  case TStepMode::Full: return _("Full");
  case TStepMode::Differential: return _("Differential");
  case TStepMode::Incremental: return _("Incremental");
  }
  return QString();
}

int WeeklyCycle(int step)
{
  // Steps count from 1, so 1 to 7 are cycle 1 and 8 to 14 are cycle 2.
  return (step - 1) / WeeklySteps + 1;
}

int WeeklyStepOfDay(const TSchedTask& s, int isoDay)
{
  // After a missed start day the catch-up made the cycle's full backup on
  // a later day; the next start day's full backup would go into that same
  // folder and take days of later files into it.
  if (isoDay != s.FirstDay || (s.NextCyc - 1) % WeeklySteps == 0)
    return s.NextCyc;
  // Goes to the first step of the next cycle: with 2 cycles, step 3 on the start day becomes 8,
  // and step 10 would become 15, which is past 14 and so wraps to 1.
  const int next = WeeklyCycle(s.NextCyc) * WeeklySteps + 1;
  return next > s.TotalSteps() ? 1 : next;
}

QString NumberedDirName(const TSchedTask& s, int step, TStepMode mode)
{
  // The width follows the length of the rotation, not the step, so the names of one schedule line
  // up: step 3 of 14 gives "Bu03D", step 3 of 100 gives "Bu003D".
  return QStringLiteral("Bu") + IntToZeroPaddedStr(step, s.TotalSteps() >= 100 ? 3 : 2) + ModeLetter(mode);
}

TStepMode NumberedMode(const TSchedTask& s, int step)
{
  // The first step of each cycle is the full one: with 5 steps these are 1, 6, 11 and so on.
  if ((step - 1) % s.Steps == 0)
    return TStepMode::Full;
  return s.Diff ? TStepMode::Differential : TStepMode::Incremental;
}

QStringList StepArguments(const QString& taskFile, TStepMode mode, const QString& dir, const QStringList& options)
{
  return QStringList{taskFile,
                     CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("almanor")),
                     CmdOptionValue(QStringLiteral("mode"), ModeWord(mode)),
                     CmdOptionValue(QStringLiteral("backupdir"), dir),
                     CmdOption(QStringLiteral("force"))} +
         options;
}

int OutcomeExitCode(TRunOutcome outcome)
{
  // A day already done or a wait for the first day is no error to a calling scheduler. NotStored
  // is one although the backup itself succeeded, because the position in the file is now behind.
  switch (outcome) {
  case TRunOutcome::Done:
  case TRunOutcome::AlreadyDone:
  case TRunOutcome::Waiting: return 0;
  case TRunOutcome::Failed:
  case TRunOutcome::NotStored: return 1;
  }
  return 1;
}

TSchedulePlanner::TSchedulePlanner(TAlmanorSettings& settings, TRunEnvironment env, TScheduleObserver& observer)
    : FSettings(settings), FEnv(std::move(env)), FObs(observer)
{
  // Hooks left empty get the system's own functions here, so Event and StartStep can call them
  // without a check.
  if (!FEnv.RunProgram)
    FEnv.RunProgram = DefaultRunProgram;
  if (!FEnv.WriteEvent)
    FEnv.WriteEvent = [](int type, quint32 id, const QStringList& strings) {
      WriteEventLogEntry(EventSource, type, PlanEvent::Category, id, strings);
    };
}

QDate TSchedulePlanner::Today() const
{
  return FEnv.Today ? FEnv.Today() : QDate::currentDate();
}

bool TSchedulePlanner::Quiet(const TSchedTask& s) const
{
  return s.Silent || FEnv.IsBatch;
}

// The system log gets every entry, whether the run is quiet or not.
void TSchedulePlanner::Event(int type, quint32 id, const QStringList& strings) const
{
  FEnv.WriteEvent(type, id, strings);
}

bool TSchedulePlanner::CheckSchedule(const QString& schedName, const QStringList& otherOptions,
                                     const QStringList& defOptions, int& exitCode)
{
  // Returns true when the call has been dealt with and exitCode holds the result, and false when
  // an interactive start has no schedule to run.
  exitCode = 0;
  if (FEnv.TnPath.isEmpty()) {
    Event(TnEvent::ErrorType, PlanEvent::MainProgramMissing, {});
    if (!FEnv.IsBatch)
      FObs.ShowError(SafeFormat(_("\"%s\" not found on this system!"), {MainProgramName}));
  }
  const bool iniExists = QFileInfo(FEnv.IniName).isFile();
  // A first start without a schedule has no file yet, and nothing is missing.
  if (!FEnv.IsBatch && !iniExists && !schedName.isEmpty())
    FObs.ShowError(Lines(QStringLiteral("Tarnwick\r\n") + SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {FEnv.IniName})));
  // Stays -1 for a missing file, an empty name and an unknown name alike; the code below tells
  // them apart only for the message.
  const int index = iniExists && !schedName.isEmpty() ? FSettings.FindSchedule(schedName) : -1;
  if (index < 0) {
    if (!FEnv.IsBatch) {
      if (iniExists && !schedName.isEmpty())
        FObs.ShowError(SafeFormat(_("Schedule \"%s\" not found!"), {schedName}));
      return false;
    }
    // A batch run has nobody to ask, so a missing schedule ends it with exit code 1 and entries in
    // both logs.
    Event(TnEvent::ErrorType, PlanEvent::ScheduleMissing, {schedName, FEnv.IniName});
    FObs.LogLine(SafeFormat(_("Schedule \"%s\" not found!"), {schedName}) + u' ' + FEnv.IniName, TJobLevel::Error);
    exitCode = 1;
    return true;
  }
  // Options from the command line replace the defaults as a whole; a single one given there means
  // that none of the defaults is passed.
  exitCode = OutcomeExitCode(RunSchedule(index, otherOptions.isEmpty() ? defOptions : otherOptions));
  return true;
}

// repeat: -1 the day is done, 1 the user asked to do it again.
bool TSchedulePlanner::AskRepeat(const TSchedTask& s, int& repeat)
{
  repeat = -1;
  Event(TnEvent::InformationType, PlanEvent::AlreadyDone, {s.SName, s.Task});
  // A quiet run is never asked and never repeats a day, even when IntAct is set.
  if (Quiet(s))
    return false;
  if (FEnv.IntAct) {
    if (FObs.Confirm(Lines(AlreadyDoneText(s) + QStringLiteral("\r\n") + _("Run again?"))))
      repeat = 1;
  } else {
    FObs.ShowInfo(Lines(AlreadyDoneText(s)), FEnv.Wait);
  }
  return repeat == 1;
}

bool TSchedulePlanner::StartStep(const TSchedTask& s, TStepMode mode, const QString& dir, int reportedStep,
                                 const QStringList& options)
{
  const int result = FEnv.RunProgram(FEnv.TnPath, StepArguments(s.Task, mode, dir, options));
  const QString step = QString::number(reportedStep);
  if (result == 0) {
    Event(TnEvent::InformationType, PlanEvent::StepStarted, {s.SName, s.Task, ModeName(mode), step});
    if (!Quiet(s))
      FObs.ShowInfo(Lines(SafeFormat(_("Backup started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                                 {s.SName, s.Task, ModeName(mode), step})),
                FEnv.Wait);
    return true;
  }
  QString text;
  // Separates a program that ran and returned an error from one that could not be run or has not
  // ended; only the former has an exit code to explain.
  if (ProcessRan(result) && ProcessExitCode(result) != ProcResult::StillActive) {
    // Only the low byte is reported, so 258 appears as 2.
    const int code = ProcessExitCode(result) & 0xFF;
    Event(TnEvent::InformationType, PlanEvent::StepFailed,
          {QStringLiteral("ExitCode = ") + QString::number(code), s.SName, s.Task});
    text = SafeFormat(_("\"%s\" returned exit code: %u\r\nSchedule: %s\r\nBackup task: %s"),
                      {MainProgramName, code, s.SName, s.Task}) +
           QStringLiteral("\r\n") + GetResultCodeText(code);
  } else {
    const QString reason = ProcessResultText(result);
    Event(TnEvent::ErrorType, PlanEvent::StepFailed, {reason, s.SName, s.Task});
    text = SafeFormat(_("Error %s on starting \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                      {reason, MainProgramName, s.SName, s.Task});
  }
  if (Quiet(s))
    FObs.LogLine(Lines(text), TJobLevel::Error);
  else
    FObs.ShowError(Lines(text));
  return false;
}

TRunOutcome TSchedulePlanner::RunSchedule(int index, const QStringList& options)
{
  if (index < 0 || index >= int(FSettings.Schedules.size()))
    return TRunOutcome::Failed;
  // Changes stay in this copy until the day's step has succeeded.
  TSchedTask s = FSettings.Schedules[size_t(index)];
  // Taken once, so that day number and weekday belong together even if the catch-up backup below
  // runs past midnight.
  const QDate today = Today();
  const int day = DayNumber(today);
  const int weekDay = today.dayOfWeek();
  int repeat = 0;
  if (s.LastDay == day && !AskRepeat(s, repeat))
    return TRunOutcome::AlreadyDone;
  // A numbered rotation starts at once, a weekly one only on its first day. The repeat is
  // cancelled because stepping back from the fresh step 1 would land on the last step of the
  // rotation.
  if (s.NextCyc == 0) {
    if (!s.IsWeekly() || weekDay == s.FirstDay)
      s.NextCyc = 1;
    repeat = 0;
  }
  // Still waiting for the first day. Nothing is stored, so a later run tests the weekday again.
  if (s.NextCyc == 0) {
    const QString dayName = GetLongDayName(s.FirstDay);
    Event(TnEvent::InformationType, PlanEvent::WaitingForFirstDay, {dayName, s.SName, s.Task});
    if (!Quiet(s))
      FObs.ShowInfo(Lines(SafeFormat(_("First full backup on next \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                                 {dayName, s.SName, s.Task})),
                FEnv.Wait);
    return TRunOutcome::Waiting;
  }
  // NextCyc already points past today's step, so a repeat goes back by one; from 1 it wraps to the
  // last step, 14 for 2 cycles of 7.
  if (repeat == 1)
    s.NextCyc = s.NextCyc == 1 ? s.TotalSteps() : s.NextCyc - 1;

  TStepMode mode;
  QString dir;
  if (s.IsWeekly()) {
    s.NextCyc = WeeklyStepOfDay(s, weekDay);
    const int cycle = WeeklyCycle(s.NextCyc);
    // Without any earlier full backup the current cycle is assumed, so no catch-up is made.
    const int lastCycle = s.LastFull < 1 ? cycle : WeeklyCycle(s.LastFull);
    // The cycle has no full backup yet; on its full-backup day the day's
    // own step is that full backup.
    if (cycle != lastCycle && weekDay != s.FirstDay) {
      // With Monday as first day, LastFull 1 and step 8 due on a Wednesday, cycle 2 lacks its full
      // backup: LastFull becomes 8 and the backup goes to "BuMo2F". The day's own step then
      // follows in "BuWe2D". If that step fails, this mark is lost with the copy and the next run
      // makes the catch-up again.
      s.LastFull = (s.NextCyc - 1) / WeeklySteps * WeeklySteps + 1;
      const QString catchUp = QStringLiteral("Bu") + WeekDayAbbrev(s.FirstDay) + QString::number(cycle) + u'F';
      if (!StartStep(s, TStepMode::Full, catchUp, s.NextCyc, options))
        return TRunOutcome::Failed;
    }
    if (weekDay == s.FirstDay) {
      mode = TStepMode::Full;
      s.LastFull = s.NextCyc;
    } else {
      mode = s.Diff ? TStepMode::Differential : TStepMode::Incremental;
    }
    // Named by weekday and cycle, not by step, so a skipped day does not shift the names of the
    // days after it.
    dir = QStringLiteral("Bu") + WeekDayAbbrev(weekDay) + QString::number(cycle) + ModeLetter(mode);
  } else {
    mode = NumberedMode(s, s.NextCyc);
    dir = NumberedDirName(s, s.NextCyc, mode);
  }
  // Moves on to the next step, wrapping after the last. Mode and folder have to be settled before
  // this, as they depend on the step due today.
  s.NextCyc = s.NextCyc + 1 > s.TotalSteps() ? 1 : s.NextCyc + 1;
  if (!StartStep(s, mode, dir, s.NextCyc, options))
    return TRunOutcome::Failed;

  s.LastDay = day;
  // The list in memory is updated first and stays so if the file cannot be written; a second run
  // in the same process then still knows that the day is done.
  FSettings.Schedules[size_t(index)] = s;
  try {
    StoreRunPosition(FEnv.IniName, index, s);
  } catch (const Exception& e) {
    Event(TnEvent::ErrorType, PlanEvent::PositionNotStored, {s.SName, FEnv.IniName, e.Message()});
    if (Quiet(s))
      FObs.LogLine(e.Message(), TJobLevel::Error);
    else
      FObs.ShowError(e.Message());
    return TRunOutcome::NotStored;
  }
  return TRunOutcome::Done;
}

}  // namespace almanor
