#pragma once
// The planner's schedules and its settings file "Almanor.ini": [Config]
// with the window's place, the task folder and the schedule count, and one
// section "Sched00", "Sched01", ... per schedule with its rotation and the
// position reached in it.
//
// Reading never writes; a missing file reads as no schedules. Values a
// hand-edited file holds outside the editor's ranges are brought into them
// on reading, so a run never divides by a step count of 0. Saving writes
// the whole file anew (at most 99 schedules); a run stores only its
// schedule's three position keys. Both raise EWriteError (the file then
// stays as it was). Main thread only.

#include <QDate>
#include <QPoint>
#include <QString>

#include <vector>

class TMemIniFile;
class TUnicodeIniFile;

namespace almanor {

inline constexpr int MaxStoredSchedules = 99;
inline constexpr int MinCycles = 1;
inline constexpr int MaxCycles = 499;
inline constexpr int MinSteps = 2;
inline constexpr int MaxSteps = 999;
inline constexpr int WeeklySteps = 7;

// One schedule: a backup task and its rotation of Cycles x Steps steps.
struct TSchedTask {
  QString SName;
  QString Task;       // the backup task file
  int Cycles = 2;
  int Steps = 7;      // 7: a weekly cycle whose full backup falls on FirstDay
  int FirstDay = 1;   // 1 Monday .. 7 Sunday; 0 when not weekly
  int NextCyc = 0;    // the next step, 1 .. Cycles x Steps; 0: not started
  int LastFull = 0;   // step of the last full backup of a weekly cycle
  int LastDay = 0;    // day number of the last started step; 0: never
  bool Diff = true;   // false: incremental
  bool Silent = false;
  bool Active = false;  // not stored: a scheduled task runs this schedule

  bool IsWeekly() const { return Steps == WeeklySteps; }
  int TotalSteps() const { return Cycles * Steps; }
  bool operator==(const TSchedTask&) const = default;
};

using TSchedules = std::vector<TSchedTask>;

struct TAlmanorSettings {
  int Top = 0;
  int Left = 0;
  QString JobDir;  // with "/"
  TSchedules Schedules;

  // The first schedule of that name, without regard to case; -1 when none.
  int FindSchedule(const QString& name) const;
  bool operator==(const TAlmanorSettings&) const = default;
};

// "Sched" and the index with at least two digits.
QString SchedSection(int index);

// A day's number as stored in LastDay: days since 1899-12-30.
int DayNumber(const QDate& date);

// position: the window's place before the settings are read; jobDir: the
// default task folder.
TAlmanorSettings ReadAlmanorSettings(const TMemIniFile& ini, QPoint position, const QString& jobDir);
void WriteAlmanorSettings(TUnicodeIniFile& ini, const TAlmanorSettings& settings);

TAlmanorSettings LoadAlmanorSettings(const QString& fileName, QPoint position, const QString& jobDir,
                                     QString* error = nullptr);
// The whole file, written anew.
void SaveAlmanorSettings(const QString& fileName, const TAlmanorSettings& settings);
// NextCycle, LastFull and LastDay of the schedule at index, the rest of the
// file kept.
void StoreRunPosition(const QString& fileName, int index, const TSchedTask& schedule);

// Where a schedule held in memory came from: its section in the file and
// the schedule as read there; Section -1 for one made or reset since.
struct TScheduleOrigin {
  int Section = -1;
  TSchedTask Read;
};
// The origins of schedules read from the file as they stand.
std::vector<TScheduleOrigin> OriginsOf(const TSchedules& schedules);
// Runs started meanwhile (a scheduled "almanor <schedule>") store their
// position in the file: where a schedule's section still holds it and its
// position differs from the one read, that position is taken into the
// schedule and its origin, so that writing the list never rolls a run
// back. Schedules without an origin keep theirs; an unreadable file
// changes nothing.
void TakeStoredPositions(const QString& fileName, TSchedules& schedules, std::vector<TScheduleOrigin>& origins);

}  // namespace almanor
