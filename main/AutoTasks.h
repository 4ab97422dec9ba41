#pragma once
// The 16 automatic-backup slots: a task file with a start mode, week days,
// a time, an end action, a priority, a rotation schedule and the record of
// the last and next run, kept in the sections "AutoTask0" to "AutoTask15"
// of the program settings file.
//
// Dates are TDateTime values of the local wall clock, so a day added keeps
// the time of day across a change of summer time. Descriptions that depend
// on the day take "today" from the caller.
//
// Main thread only.

#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"
#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TMemIniFile;
class TUnicodeIniFile;

inline constexpr int AutoTaskCount = 16;
inline constexpr double OneSecond = 1.0 / 86400;

// "AutoTask" and the slot index.
QString AutoTaskSection(int index);

// The stored forms of the settings file: a day number counting 0001-01-01
// as day 1 (693594 is 1899-12-30), milliseconds of the day.
qint64 DayNumberOf(TDateTime t);
TDateTime DateOfDayNumber(qint64 day);
qint64 MillisecondsOfDay(TDateTime t);

// The date (midnight) and the time of day of t; 1 Monday to 7 Sunday.
TDateTime DateOf(TDateTime t);
TDateTime TimeOfDay(TDateTime t);
int DayOfTheWeek(TDateTime t);

class TAutoTask {
public:
  explicit TAutoTask(const QString& taskPath = QString());

  TAutoStart BuProcess = TAutoStart::asNone;
  TThreadPriority ThPr = TThreadPriority::tpNormal;
  TInteraction AutoEnd = TInteraction::iaDelay;
  int ErrStatus = 0;
  TSchedule SchedProps;
  unsigned WeekDay = 127;  // bit 0 Monday to bit 6 Sunday
  bool RunIfMissed = true;
  TDateTime LastTime = 0;  // 0: never
  TDateTime NextTime = 8.0 / 24;
  QString TaskName;
  QString TaskPath;  // empty: a free slot

  // The defaults (name and path kept).
  void Reset();
  // Takes a task file: its path and its name.
  void SetTask(const QString& taskPath);
  // Reads the section; today fills dates that are missing or unreadable.
  void LoadFromIni(const TMemIniFile& ini, const QString& section, TDateTime today);
  // Writes the whole section (a free slot with the defaults).
  void SaveToIni(TUnicodeIniFile& ini, const QString& section);
  // The result of a run: the exit code, and with success the dates and steps.
  void SaveScheduleToIni(TMemIniFile& ini, const QString& section, int exitCode, bool succeeded) const;

  bool IsActive() const { return BuProcess != TAutoStart::asNone; }
  bool IsFree() const { return TaskPath.isEmpty(); }
  bool WeekdayInSchedule(TDateTime date) const;
  // A rotation schedule of full, differential or incremental steps.
  bool HasRotation() const { return SchedProps.StepMode > 0; }
  // A weekly cycle: daily steps over whole weeks.
  bool IsWeeklyCycle() const;

  // One line telling when the slot runs next.
  QString GetScheduleDesc(TDateTime today) const;
  // Lines describing the rotation schedule.
  QString GetScheduleInfo() const;
  // "DW4-I": a short code of the rotation schedule; empty without one.
  QString GetAltSchedDesc() const;
  // The slot's mode as the task summary lists it ("At 08:00 on Mon,Tue").
  QString GetModeDesc() const;
};

// The description of a start mode without times ("Always on logon", ...).
// The task files of the slots a settings file holds with a start mode, as
// stored (not looked for elsewhere).
QStringList StoredActiveSlotTasks(const TMemIniFile& ini);

QString AutoStartText(TAutoStart mode);

// The 16 slots of the main program, index 0 to 15 (shown as 1 to 16).
class TAutoTaskList {
public:
  TAutoTaskList() : FSlots(AutoTaskCount) {}

  TAutoTask& operator[](int index) { return FSlots[index]; }
  const TAutoTask& operator[](int index) const { return FSlots[index]; }
  int Count() const { return AutoTaskCount; }

  // The first slot from fromIndex on that runs taskPath (compared without
  // case); -1 for an empty path or when none does.
  int IndexOf(const QString& taskPath, int fromIndex = 0) const;
  bool IsActive(int index) const;
  // The first free slot, -1 when all are taken.
  int FreeSlot() const;
  // An active slot runs the task with a rotation schedule (a manual start
  // of such a task would upset its steps).
  bool CheckSchedule(const QString& taskPath) const;
  // Some slot needs the program to stay after logon (timed, logoff and
  // by-request slots).
  bool WaitActive() const;
  // Some slot starts at logon or needs the program afterwards.
  bool AutoActive() const;
  bool LogOffActive() const;

  // Reads [Config] TaskCount sections. A slot whose task file is missing
  // takes the same name in taskFolder, then in defaultTaskFolder, when it
  // exists there.
  void Load(const TMemIniFile& ini, const QString& taskFolder, const QString& defaultTaskFolder, TDateTime today);
  // Writes TaskCount 16 and every slot; removes sections beyond 15.
  void Save(TUnicodeIniFile& ini);

private:
  QVector<TAutoTask> FSlots;
};

// Every used slot on two lines ("1st: Backup task: name" and "     - Next
// backup: " with its next start), joined by CRLF; "No automatic backups
// configured" when no slot is used.
QString GetSchedulesAsText(const TAutoTaskList& autoTasks, TDateTime today);

// Reads and writes the slots of a settings file; Save raises EWriteError
// and leaves the file as it was.
void LoadAutoTasks(const QString& iniName, TAutoTaskList& autoTasks, const QString& taskFolder, TDateTime today);
void SaveAutoTasks(const QString& iniName, TAutoTaskList& autoTasks);
// Writes the result of one slot's run into its section at once.
void SaveAutoTaskSchedule(const QString& iniName, const TAutoTaskList& autoTasks, int index, int exitCode,
                          bool succeeded);

// An active slot starts taskFile (the same file, whatever the spelling of its path).
bool AutoTaskRunsUnattended(const TAutoTaskList& list, const QString& taskFile);
