/*
 * Moves the planner's schedules between memory and the settings file by means of row tables, each
 * row tying a key to a field for reading and writing alike. ConfigRows covers the general section,
 * and its Count row reads or writes the schedule sections through ScheduleRows. The position keys
 * have a table of their own, so a run can store its progress without touching the rest. A list
 * edited in memory should pass through TakeStoredPositions before it is saved, since runs may have
 * moved the stored positions meanwhile.
 */
#include "programs/almanor/AlmanorSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/NumberUtils.h"
#include "foundation/SettingRows.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace almanor {

namespace {

const QString Config = QStringLiteral("Config");

// A hand-edited file may hold anything; the run needs a sound rotation.
void BringIntoRange(TSchedTask& s)
{
  // Cycles and Steps come first because IsWeekly and TotalSteps, used by the checks below, are
  // computed from them.
  s.Cycles = std::clamp(s.Cycles, MinCycles, MaxCycles);
  s.Steps = std::clamp(s.Steps, MinSteps, MaxSteps);
  if (s.IsWeekly() && (s.FirstDay < 1 || s.FirstDay > 7))
    s.FirstDay = 1;
  if (!s.IsWeekly())
    s.FirstDay = 0;
  // A position beyond the rotation counts as not started instead of being clamped: with 2 cycles
  // of 7 steps, 14 is kept and 15 becomes 0.
  if (s.NextCyc < 0 || s.NextCyc > s.TotalSteps())
    s.NextCyc = 0;
  if (s.LastFull < 0 || s.LastFull > s.TotalSteps())
    s.LastFull = 0;
}

using TRow = TSettingRow<TSchedTask>;
namespace R = SettingRows;
using S = TSchedTask;

// Where the rotation stands: what a run stores.
std::vector<TRow> PositionRows()
{
  // Shared by the full schedule table and the run's own table, so both use the same key names; a
  // key added here is stored by runs as well.
  return {
      R::Number<TRow, &S::NextCyc>(QStringLiteral("NextCycle"), 0),
      R::Number<TRow, &S::LastFull>(QStringLiteral("LastFull"), 0),
      R::Number<TRow, &S::LastDay>(QStringLiteral("LastDay"), 0),
  };
}

const std::vector<TRow>& RunPositionRows()
{
  static const std::vector<TRow> rows = PositionRows();
  return rows;
}

// The keys of a schedule's section in the order they are written.
const std::vector<TRow>& ScheduleRows()
{
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> r{
        // A schedule without a name is named after its section.
        R::Custom<TRow>(
            QStringLiteral("Name"),
            [](const TSettingSource& in, const TRowPlace& at, S& s) { s.SName = in.Text(at.Section, at.Key, at.Section); },
            [](const TSettingSink& out, const TRowPlace& at, const S& s) { out.Text(at.Section, at.Key, s.SName); }),
        R::Text<TRow>(QStringLiteral("Task"), &S::Task),
        R::Number<TRow, &S::Cycles>(QStringLiteral("Cycles"), 2),
        R::Number<TRow, &S::Steps>(QStringLiteral("Steps"), 7),
        R::Number<TRow, &S::FirstDay>(QStringLiteral("FirstDay"), 1),
        R::Flag<TRow>(QStringLiteral("Differential"), &S::Diff, true),
    };
    // PositionRows returns a fresh vector at each call, so moving its rows away leaves
    // RunPositionRows intact. They are placed here to keep the written order, before "Silent".
    for (TRow& row : PositionRows())
      r.push_back(std::move(row));
    r.push_back(R::Flag<TRow>(QStringLiteral("Silent"), &S::Silent, false));
    return r;
  }();
  return rows;
}

TSchedTask ReadSchedule(const TSettingSource& in, const QString& section)
{
  TSchedTask s;
  ReadSettingRows(ScheduleRows(), in, section, s);
  // Must follow the reading of all rows, since the limits of the position depend on the rotation
  // read with it.
  BringIntoRange(s);
  return s;
}

void WritePosition(TMemIniFile& ini, const QString& section, const TSchedTask& s)
{
  WriteSettingRows(RunPositionRows(), TSettingSink(ini), section, s);
}

bool SamePosition(const TSchedTask& a, const TSchedTask& b)
{
  // Covers the same three fields as PositionRows and TakePosition; a new position field has to be
  // added in all three places.
  return a.NextCyc == b.NextCyc && a.LastFull == b.LastFull && a.LastDay == b.LastDay;
}

void TakePosition(TSchedTask& to, const TSchedTask& from)
{
  to.NextCyc = from.NextCyc;
  to.LastFull = from.LastFull;
  to.LastDay = from.LastDay;
}

using TConfigRow = TSettingRow<TAlmanorSettings>;
using A = TAlmanorSettings;

// The count of schedules and their sections "Sched00" ...
void ReadSchedules(const TSettingSource& in, const TRowPlace& at, A& a)
{
  // Sections are read by number from 0, so a schedule's place in the list is also its section
  // number, which OriginsOf and StoreRunPosition rely on. A count of 0 or less reads none.
  const int count = in.Number(at.Section, at.Key, 0);
  for (int i = 0; i < count; ++i)
    a.Schedules.push_back(ReadSchedule(in, SchedSection(i)));
}

void WriteSchedules(const TSettingSink& out, const TRowPlace& at, const A& a)
{
  // The stored count is the capped one, so it matches the sections written: 120 schedules give a
  // count of 99 and the sections "Sched00" to "Sched98".
  const int count = std::min(int(a.Schedules.size()), MaxStoredSchedules);
  out.Number(at.Section, at.Key, count);
  for (int i = 0; i < count; ++i)
    WriteSettingRows(ScheduleRows(), out, SchedSection(i), a.Schedules[size_t(i)]);
}

// The keys of [Config] in the order they are written; the window's place
// and the job folder keep what the start gives when missing.
const std::vector<TConfigRow>& ConfigRows()
{
  static const std::vector<TConfigRow> rows{
      R::Kept(R::Number<TConfigRow, &A::Top>(QStringLiteral("Top"), 0)),
      R::Kept(R::Number<TConfigRow, &A::Left>(QStringLiteral("Left"), 0)),
      R::Kept(R::Text<TConfigRow>(QStringLiteral("JobDir"), &A::JobDir)),
      R::Custom<TConfigRow>(QStringLiteral("Count"), ReadSchedules, WriteSchedules),
  };
  return rows;
}

}  // namespace

int TAlmanorSettings::FindSchedule(const QString& name) const
{
  for (size_t i = 0; i < Schedules.size(); ++i)
    if (Schedules[i].SName.compare(name, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

QString SchedSection(int index)
{
  return QStringLiteral("Sched") + IntToZeroPaddedStr(index, 2);
}

int DayNumber(const QDate& date)
{
  // 1900-01-01 gives 2. Dates after the base day are above 0, which leaves 0 free to mean "never"
  // in LastDay.
  return int(QDate(1899, 12, 30).daysTo(date));
}

TAlmanorSettings ReadAlmanorSettings(const TMemIniFile& ini, QPoint position, const QString& jobDir)
{
  TAlmanorSettings s;
  // Set before the rows are read, because the rows marked Kept leave these values alone when their
  // key is missing.
  s.Top = position.y();
  s.Left = position.x();
  s.JobDir = jobDir;
  ReadSettingRows(ConfigRows(), TIniSettingSource(ini), Config, s);
  return s;
}

void WriteAlmanorSettings(TUnicodeIniFile& ini, const TAlmanorSettings& s)
{
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Almanor"));
  ini.WriteProgramInfo(QStringLiteral("Version"), GetVersionText(4, QStringLiteral("0.0.0.0")));
  WriteSettingRows(ConfigRows(), TSettingSink(ini), Config, s);
}

TAlmanorSettings LoadAlmanorSettings(const QString& fileName, QPoint position, const QString& jobDir, QString* error)
{
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
    return ReadAlmanorSettings(ini, position, jobDir);
  } catch (const Exception& e) {
    if (error)
      *error = e.Message();
  }
  // After a failure the same reading runs on an empty file, so the caller still gets usable
  // settings with its own position and folder. Only error tells this apart from a file without
  // schedules.
  const TMemIniFile empty{QString()};
  return ReadAlmanorSettings(empty, position, jobDir);
}

void SaveAlmanorSettings(const QString& fileName, const TAlmanorSettings& settings)
{
  // On a first save the folder may not exist yet.
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
  WriteAlmanorSettings(ini, settings);
  ini.Save();
}

void StoreRunPosition(const QString& fileName, int index, const TSchedTask& schedule)
{
  // Unlike a full save this opens the file with its content kept, so the other keys and schedules
  // survive. The index must be the schedule's section number in the file.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
  WritePosition(ini, SchedSection(index), schedule);
  ini.Save();
}

std::vector<TScheduleOrigin> OriginsOf(const TSchedules& schedules)
{
  std::vector<TScheduleOrigin> origins;
  // Correct only for a list just read and not yet reordered, as the index is taken for the section
  // number.
  for (size_t i = 0; i < schedules.size(); ++i)
    origins.push_back({int(i), schedules[i]});
  return origins;
}

void TakeStoredPositions(const QString& fileName, TSchedules& schedules, std::vector<TScheduleOrigin>& origins)
{
  QString error;
  const TAlmanorSettings stored = LoadAlmanorSettings(fileName, {}, {}, &error);
  if (!error.isEmpty())
    return;
  // The two lists run in parallel: origins[i] belongs to schedules[i], so whoever moves or deletes
  // a schedule must do the same to its origin.
  for (size_t i = 0; i < schedules.size() && i < origins.size(); ++i) {
    TScheduleOrigin& o = origins[i];
    if (o.Section < 0 || o.Section >= int(stored.Schedules.size()))
      continue;
    // The comparison uses the schedule as it was read, not as it stands in memory, so renaming it
    // in the editor does not cut it off from its section.
    const TSchedTask& now = stored.Schedules[size_t(o.Section)];
    // A file written anew by another window may hold another schedule there.
    if (now.SName.compare(o.Read.SName, Qt::CaseInsensitive) != 0 || now.Task != o.Read.Task ||
        SamePosition(now, o.Read))
      continue;
    // The origin moves along too. If step 3 was read and a run stored 4, both become 4; the next
    // call then sees no difference and leaves later changes in memory alone.
    TakePosition(schedules[i], now);
    TakePosition(o.Read, now);
  }
}

}  // namespace almanor
