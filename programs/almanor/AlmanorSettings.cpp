#include "programs/almanor/AlmanorSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/NumberUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace almanor {

namespace {

const QString Config = QStringLiteral("Config");

// A hand-edited file may hold anything; the run needs a sound rotation.
void BringIntoRange(TSchedTask& s)
{
  s.Cycles = std::clamp(s.Cycles, MinCycles, MaxCycles);
  s.Steps = std::clamp(s.Steps, MinSteps, MaxSteps);
  if (s.IsWeekly() && (s.FirstDay < 1 || s.FirstDay > 7))
    s.FirstDay = 1;
  if (!s.IsWeekly())
    s.FirstDay = 0;
  if (s.NextCyc < 0 || s.NextCyc > s.TotalSteps())
    s.NextCyc = 0;
  if (s.LastFull < 0 || s.LastFull > s.TotalSteps())
    s.LastFull = 0;
}

TSchedTask ReadSchedule(const TMemIniFile& ini, const QString& section)
{
  TSchedTask s;
  s.SName = ini.ReadString(section, QStringLiteral("Name"), section);
  s.Task = ini.ReadString(section, QStringLiteral("Task"), QString());
  s.Cycles = ini.ReadInteger(section, QStringLiteral("Cycles"), 2);
  s.Steps = ini.ReadInteger(section, QStringLiteral("Steps"), 7);
  s.FirstDay = ini.ReadInteger(section, QStringLiteral("FirstDay"), 1);
  s.Diff = ini.ReadBool(section, QStringLiteral("Differential"), true);
  s.NextCyc = ini.ReadInteger(section, QStringLiteral("NextCycle"), 0);
  s.LastFull = ini.ReadInteger(section, QStringLiteral("LastFull"), 0);
  s.LastDay = ini.ReadInteger(section, QStringLiteral("LastDay"), 0);
  s.Silent = ini.ReadBool(section, QStringLiteral("Silent"), false);
  BringIntoRange(s);
  return s;
}

void WritePosition(TMemIniFile& ini, const QString& section, const TSchedTask& s)
{
  ini.WriteInteger(section, QStringLiteral("NextCycle"), s.NextCyc);
  ini.WriteInteger(section, QStringLiteral("LastFull"), s.LastFull);
  ini.WriteInteger(section, QStringLiteral("LastDay"), s.LastDay);
}

bool SamePosition(const TSchedTask& a, const TSchedTask& b)
{
  return a.NextCyc == b.NextCyc && a.LastFull == b.LastFull && a.LastDay == b.LastDay;
}

void TakePosition(TSchedTask& to, const TSchedTask& from)
{
  to.NextCyc = from.NextCyc;
  to.LastFull = from.LastFull;
  to.LastDay = from.LastDay;
}

void WriteSchedule(TMemIniFile& ini, const QString& section, const TSchedTask& s)
{
  ini.WriteString(section, QStringLiteral("Name"), s.SName);
  ini.WriteString(section, QStringLiteral("Task"), s.Task);
  ini.WriteInteger(section, QStringLiteral("Cycles"), s.Cycles);
  ini.WriteInteger(section, QStringLiteral("Steps"), s.Steps);
  ini.WriteInteger(section, QStringLiteral("FirstDay"), s.FirstDay);
  ini.WriteBool(section, QStringLiteral("Differential"), s.Diff);
  WritePosition(ini, section, s);
  ini.WriteBool(section, QStringLiteral("Silent"), s.Silent);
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
  return int(QDate(1899, 12, 30).daysTo(date));
}

TAlmanorSettings ReadAlmanorSettings(const TMemIniFile& ini, QPoint position, const QString& jobDir)
{
  TAlmanorSettings s;
  s.Top = ini.ReadInteger(Config, QStringLiteral("Top"), position.y());
  s.Left = ini.ReadInteger(Config, QStringLiteral("Left"), position.x());
  s.JobDir = ini.ReadString(Config, QStringLiteral("JobDir"), jobDir);
  const int count = ini.ReadInteger(Config, QStringLiteral("Count"), 0);
  for (int i = 0; i < count; ++i)
    s.Schedules.push_back(ReadSchedule(ini, SchedSection(i)));
  return s;
}

void WriteAlmanorSettings(TUnicodeIniFile& ini, const TAlmanorSettings& s)
{
  const int count = std::min(int(s.Schedules.size()), MaxStoredSchedules);
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Almanor"));
  ini.WriteProgramInfo(QStringLiteral("Version"), GetVersionText(4, QStringLiteral("0.0.0.0")));
  ini.WriteInteger(Config, QStringLiteral("Top"), s.Top);
  ini.WriteInteger(Config, QStringLiteral("Left"), s.Left);
  ini.WriteString(Config, QStringLiteral("JobDir"), s.JobDir);
  ini.WriteInteger(Config, QStringLiteral("Count"), count);
  for (int i = 0; i < count; ++i)
    WriteSchedule(ini, SchedSection(i), s.Schedules[size_t(i)]);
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
  const TMemIniFile empty{QString()};
  return ReadAlmanorSettings(empty, position, jobDir);
}

void SaveAlmanorSettings(const QString& fileName, const TAlmanorSettings& settings)
{
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
  WriteAlmanorSettings(ini, settings);
  ini.Save();
}

void StoreRunPosition(const QString& fileName, int index, const TSchedTask& schedule)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
  WritePosition(ini, SchedSection(index), schedule);
  ini.Save();
}

std::vector<TScheduleOrigin> OriginsOf(const TSchedules& schedules)
{
  std::vector<TScheduleOrigin> origins;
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
  for (size_t i = 0; i < schedules.size() && i < origins.size(); ++i) {
    TScheduleOrigin& o = origins[i];
    if (o.Section < 0 || o.Section >= int(stored.Schedules.size()))
      continue;
    const TSchedTask& now = stored.Schedules[size_t(o.Section)];
    // A file written anew by another window may hold another schedule there.
    if (now.SName.compare(o.Read.SName, Qt::CaseInsensitive) != 0 || now.Task != o.Read.Task ||
        SamePosition(now, o.Read))
      continue;
    TakePosition(schedules[i], now);
    TakePosition(o.Read, now);
  }
}

}  // namespace almanor
