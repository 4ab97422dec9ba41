#include "main/AutoTasks.h"

#include "backup/TaskEnums.h"
#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Interaction.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

constexpr qint64 DayNumberOfZero = 693594;   // 1899-12-30
constexpr qint64 FirstDayOf1900 = 693596;    // 1900-01-01
constexpr int DefaultBackupTime = 28800000;  // 08:00
constexpr int DatedDailyAtMark = 0x200;      // WeekDay holds days for asDailyAt too
constexpr int RunIfMissedMark = 0x100;

const QString ConfigSection = QStringLiteral("Config");
const QString CrLf = QStringLiteral("\r\n");

namespace Keys {
const QString Name = QStringLiteral("Name");
const QString Caption = QStringLiteral("Caption");
const QString Mode = QStringLiteral("Mode");
const QString AutoEnd = QStringLiteral("AutoEnd");
const QString Priority = QStringLiteral("Priority");
const QString ErrorStatus = QStringLiteral("ErrorStatus");
const QString StepMode = QStringLiteral("StepMode");
const QString Cycles = QStringLiteral("Cycles");
const QString ActCycle = QStringLiteral("ActCycle");
const QString SchedMode = QStringLiteral("SchedMode");
const QString LastCycle = QStringLiteral("LastCycle");
const QString WeekDay = QStringLiteral("WeekDay");
const QString LastDate = QStringLiteral("LastDate");
const QString LastTime = QStringLiteral("LastTime");
const QString BackupDate = QStringLiteral("BackupDate");
const QString BackupTime = QStringLiteral("BackupTime");
const QString TaskCount = QStringLiteral("TaskCount");
}  // namespace Keys

template <typename E>
E EnumInRange(int value, E last, E def)
{
  return value >= 0 && value <= int(last) ? E(value) : def;
}

qint64 ReadNumber(const TMemIniFile& ini, const QString& section, const QString& key, qint64 def)
{
  return IntBeforeChar(ini.ReadString(section, key, QString()), u';', def);
}

QString DateValue(TDateTime t, qint64 day)
{
  return QString::number(day) + (day > DayNumberOfZero ? DateCommentStr(t) : QString());
}

QString TimeValue(qint64 ms)
{
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
  return QString::number(ms) + QStringLiteral(" ; ") + time.toString(QStringLiteral("HH:mm:ss"));
}

TDateTime ReadDateTime(const TMemIniFile& ini, const QString& section, const QString& dateKey,
                       const QString& timeKey, qint64 defDay, qint64 defMs)
{
  const qint64 day = ReadNumber(ini, section, dateKey, defDay);
  const qint64 ms = qBound<qint64>(0, ReadNumber(ini, section, timeKey, defMs), qint64(86399999));
  if (day < FirstDayOf1900)
    return -1;
  return DateOfDayNumber(day) + double(ms) / MSecsPerDay;
}

QString ShortTime(TDateTime t)
{
  return LocalQtFromDateTime(TimeOfDay(t) + 1).time().toString(QStringLiteral("HH:mm"));
}

QString LongDayName(TDateTime t)
{
  return GetLongDayName(DayOfTheWeek(t));
}

}  // namespace

QString AutoTaskSection(int index)
{
  return QStringLiteral("AutoTask") + QString::number(index);
}

qint64 DayNumberOf(TDateTime t)
{
  return qint64(std::floor(t)) + DayNumberOfZero;
}

TDateTime DateOfDayNumber(qint64 day)
{
  return double(day - DayNumberOfZero);
}

qint64 MillisecondsOfDay(TDateTime t)
{
  return qMin<qint64>(qint64(std::llround(TimeOfDay(t) * MSecsPerDay)), 86399999);
}

TDateTime DateOf(TDateTime t)
{
  return std::floor(t);
}

TDateTime TimeOfDay(TDateTime t)
{
  return t - std::floor(t);
}

int DayOfTheWeek(TDateTime t)
{
  return QDate(1899, 12, 30).addDays(qint64(std::floor(t))).dayOfWeek();
}

// ---------------------------------------------------------------- TAutoTask

TAutoTask::TAutoTask(const QString& taskPath)
{
  SetTask(taskPath);
  Reset();
}

void TAutoTask::Reset()
{
  BuProcess = TAutoStart::asNone;
  ThPr = TThreadPriority::tpNormal;
  AutoEnd = TInteraction::iaDelay;
  ErrStatus = 0;
  SchedProps = TSchedule{0, 1000, 1, 0, 1, 0, TSchedMode::smNormal};
  WeekDay = 127;
  RunIfMissed = true;
  LastTime = 0;
  NextTime = 8.0 / 24;
}

void TAutoTask::SetTask(const QString& taskPath)
{
  TaskPath = taskPath;
  TaskName = taskPath.isEmpty() ? QString() : TaskNameOf(taskPath);
}

void TAutoTask::LoadFromIni(const TMemIniFile& ini, const QString& section, TDateTime today)
{
  const QString caption = ini.ReadString(section, Keys::Caption, QString());
  if (!caption.isEmpty())
    TaskName = caption;
  BuProcess = EnumInRange(ini.ReadInteger(section, Keys::Mode, 0), TAutoStart::asByRequest, TAutoStart::asNone);
  AutoEnd = EnumInRange(ini.ReadInteger(section, Keys::AutoEnd, 1), TInteraction::iaNone, TInteraction::iaDelay);
  ThPr = EnumInRange(ini.ReadInteger(section, Keys::Priority, 3), TThreadPriority::tpTimeCritical,
                     TThreadPriority::tpNormal);
  ErrStatus = ini.ReadInteger(section, Keys::ErrorStatus, 0);

  const int w = int(ReadNumber(ini, section, Keys::WeekDay, 127));
  RunIfMissed = (w & RunIfMissedMark) != 0;
  WeekDay = !(w & DatedDailyAtMark) && BuProcess == TAutoStart::asDailyAt ? 127 : unsigned(w & 0xFF);

  LastTime = ReadDateTime(ini, section, Keys::LastDate, Keys::LastTime, 0, 0);
  if (LastTime < 0 || LastTime > DateOf(today) + 1)
    LastTime = 0;
  const TDateTime next =
      ReadDateTime(ini, section, Keys::BackupDate, Keys::BackupTime, DayNumberOf(today), DefaultBackupTime);
  // An unreadable date keeps the time: today at that time.
  NextTime = next >= 0 ? next : DateOf(today) + TimeOfDay(ReadDateTime(ini, section, QString(), Keys::BackupTime,
                                                                      FirstDayOf1900, DefaultBackupTime));

  TSchedule& s = SchedProps;
  s.StepMode = ini.ReadInteger(section, Keys::StepMode, 0);
  int cycles = ini.ReadInteger(section, Keys::Cycles, 1);
  if (s.StepMode != 1)
    cycles %= 1000;
  s.FullZyk = cycles >= 1001 ? cycles / 1000 : 0;
  s.NumZyk = cycles >= 1001 ? cycles % 1000 : cycles;
  const int act = ini.ReadInteger(section, Keys::ActCycle, 1);
  s.WeekZyk = act >= 1001 ? act / 1000 : 0;
  s.AktZyk = act >= 1001 ? act % 1000 : act;
  s.SchedMode = EnumInRange(ini.ReadInteger(section, Keys::SchedMode, 0), TSchedMode::smIncr2, TSchedMode::smNormal);
  s.LastZyk = ini.ReadInteger(section, Keys::LastCycle, 1000);
}

void TAutoTask::SaveToIni(TUnicodeIniFile& ini, const QString& section)
{
  if (TaskPath.isEmpty()) {
    Reset();
    TaskName.clear();
  }
  const TSchedule& s = SchedProps;
  ini.EraseSectionValues(section);
  ini.WriteString(section, Keys::Name, TaskPath);
  ini.WriteString(section, Keys::Caption, TaskName);
  ini.WriteInteger(section, Keys::Mode, int(BuProcess));
  ini.WriteInteger(section, Keys::AutoEnd, int(AutoEnd));
  ini.WriteInteger(section, Keys::Priority, int(ThPr));
  ini.WriteInteger(section, Keys::ErrorStatus, ErrStatus);
  ini.WriteInteger(section, Keys::StepMode, s.StepMode);
  ini.WriteInteger(section, Keys::Cycles, s.FullZyk * 1000 + s.NumZyk);
  ini.WriteInteger(section, Keys::ActCycle, s.WeekZyk * 1000 + s.AktZyk);
  ini.WriteInteger(section, Keys::SchedMode, int(s.SchedMode));
  ini.WriteInteger(section, Keys::LastCycle, s.LastZyk);
  ini.WriteInteger(section, Keys::WeekDay,
                   int(WeekDay & 0xFF) + DatedDailyAtMark + (RunIfMissed ? RunIfMissedMark : 0));
  WriteRunTimes(ini, section);
}

void TAutoTask::WriteRunTimes(TMemIniFile& ini, const QString& section) const
{
  const qint64 lastDay = DayNumberOf(LastTime);
  ini.WriteString(section, Keys::LastDate,
                  lastDay <= DayNumberOfZero + 1 ? QStringLiteral("0") : DateValue(LastTime, lastDay));
  ini.WriteString(section, Keys::LastTime, TimeValue(MillisecondsOfDay(LastTime)));
  ini.WriteString(section, Keys::BackupDate, DateValue(NextTime, DayNumberOf(NextTime)));
  const qint64 nextMs = MillisecondsOfDay(NextTime);
  ini.WriteString(section, Keys::BackupTime, TimeValue(nextMs < 1000 ? 0 : nextMs));
}

void TAutoTask::SaveScheduleToIni(TMemIniFile& ini, const QString& section, int exitCode, bool succeeded) const
{
  ini.WriteInteger(section, Keys::ErrorStatus, exitCode);
  if (!succeeded)
    return;
  ini.WriteInteger(section, Keys::ActCycle, SchedProps.WeekZyk * 1000 + SchedProps.AktZyk);
  ini.WriteInteger(section, Keys::LastCycle, SchedProps.LastZyk);
  WriteRunTimes(ini, section);
}

bool TAutoTask::WeekdayInSchedule(TDateTime date) const
{
  return (WeekDay & (1u << (DayOfTheWeek(date) - 1))) != 0;
}

bool TAutoTask::IsWeeklyCycle() const
{
  return SchedProps.StepMode == 1 && SchedProps.NumZyk > 0 && SchedProps.NumZyk % 7 == 0;
}

QString AutoStartText(TAutoStart mode)
{
  switch (mode) {
    case TAutoStart::asLogon: return _("Always on logon");
    case TAutoStart::asDaily: return _("Once per day on logon");
    case TAutoStart::asDailyAt: return _("Daily at selected time");
    case TAutoStart::asLogoff: return _("Always on logoff");
    case TAutoStart::asWeekly: return _("On first logon");
    case TAutoStart::asWeekDay: return _("On first logoff");
    case TAutoStart::asByRequest: return _("By request");
    case TAutoStart::asNone: break;
  }
  return _("Deactivated");
}

QString TAutoTask::GetModeDesc() const
{
  const QString days = WeekDaysToStr(int(WeekDay));
  switch (BuProcess) {
    case TAutoStart::asDailyAt: return SafeFormat(_("At %s on %s"), {ShortTime(NextTime), days});
    case TAutoStart::asLogoff: return SafeFormat(_("On logoff not before %s"), {ShortTime(NextTime)});
    case TAutoStart::asWeekly: return _("On first logon on ") + days;
    case TAutoStart::asWeekDay: return _("On first logoff on ") + days;
    default: return AutoStartText(BuProcess);
  }
}

QString TAutoTask::GetScheduleDesc(TDateTime today) const
{
  if (TaskPath.isEmpty())
    return QString();
  // A date a week ahead falls on today's week day too: the dates decide.
  const bool isToday = DateOf(NextTime) == DateOf(today);
  switch (BuProcess) {
    case TAutoStart::asLogon: return _("On next logon");
    case TAutoStart::asDaily: return _("Tomorrow on logon");
    case TAutoStart::asDailyAt:
      return isToday ? _("Today at ") + ShortTime(NextTime)
                     : SafeFormat(_("Next %s at %s"), {LongDayName(NextTime), ShortTime(NextTime)});
    case TAutoStart::asLogoff: return SafeFormat(_("On logoff not before %s"), {ShortTime(NextTime)});
    case TAutoStart::asWeekly: return _("On first logon on ") + LongDayName(NextTime);
    case TAutoStart::asWeekDay:
      return isToday ? _("Today on next logoff") : _("On first logoff on ") + LongDayName(NextTime);
    case TAutoStart::asByRequest: return _("By request");
    case TAutoStart::asNone: break;
  }
  return _("Deactivated");
}

QString TAutoTask::GetScheduleInfo() const
{
  const TSchedule& s = SchedProps;
  if (s.StepMode <= 0)
    return _("No schedule configured!");
  const int mode = int(s.SchedMode);
  const QString modeText = mode == 1 || mode == 3   ? _("As in task + Differential")
                           : mode == 2 || mode == 4 ? _("As in task + Incremental")
                                                    : _("As defined in task");
  const QString head = _("Mode: ") + modeText + QStringLiteral("\r\n");
  if (s.SchedMode == TSchedMode::smNormal || !IsWeeklyCycle()) {
    QString pattern;
    if (s.StepMode == 2)
      // The ordinal ends in a blank already.
      pattern = _("Daily - weekly change (%s weeks)") + QStringLiteral("\r\n") + _("Current step: %s") + _("week");
    else if (s.StepMode == 3)
      pattern = _("Weekly change (%s weeks)") + QStringLiteral("\r\n") + _("Current step: %s") + _("week");
    else
      pattern = _("Daily change (%s days)") + QStringLiteral("\r\n") + _("Current step: %s") + _("day");
    const QString length = mode < 3 ? QString::number(s.NumZyk) : QStringLiteral("2x") + QString::number(s.NumZyk / 2);
    return head + SafeFormat(pattern, {length, OrdinalStr(s.AktZyk)});
  }
  QString step = GetShortDayName(s.AktZyk);
  if (s.NumZyk > 7)
    step += QStringLiteral(", ") + OrdinalStr(s.WeekZyk + 1) + _("week");
  const int n = mode < 3 ? s.NumZyk / 7 : s.NumZyk / 14;
  const QString fullDay = GetLongDayName(s.FullZyk + 1);
  const QString day = n > 1 ? _("each") + u' ' + OrdinalStr(n) + fullDay : _("each") + u' ' + fullDay;
  return head + SafeFormat(_("Daily - %u-week cycle\r\nFull on %s"), {s.NumZyk / 7, day}) + QStringLiteral("\r\n") +
         SafeFormat(_("Current step: %s"), {step});
}

QString TAutoTask::GetAltSchedDesc() const
{
  const TSchedule& s = SchedProps;
  if (s.StepMode <= 0)
    return QString();
  static const char* const steps[] = {"", "D", "DW", "W"};
  static const char* const modes[] = {"", "D", "I", "D2", "I2"};
  QString code = QString::fromLatin1(steps[qMin(s.StepMode, 3)]) + QString::number(s.NumZyk);
  if (int(s.SchedMode) > 0)
    code += u'-' + QString::fromLatin1(modes[int(s.SchedMode)]);
  return code;
}

// ---------------------------------------------------------------- TAutoTaskList

int TAutoTaskList::IndexOf(const QString& taskPath, int fromIndex) const
{
  if (taskPath.isEmpty())
    return -1;
  for (int i = qMax(fromIndex, 0); i < Count(); ++i)
    if (!FSlots[i].TaskName.isEmpty() && FSlots[i].TaskPath.compare(taskPath, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool TAutoTaskList::IsActive(int index) const
{
  return index >= 0 && index < Count() && FSlots[index].IsActive();
}

int TAutoTaskList::FreeSlot() const
{
  for (int i = 0; i < Count(); ++i)
    if (FSlots[i].TaskName.isEmpty())
      return i;
  return -1;
}

bool TAutoTaskList::CheckSchedule(const QString& taskPath) const
{
  for (const TAutoTask& slot : FSlots)
    if (slot.IsActive() && slot.HasRotation() && slot.TaskPath.compare(taskPath, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool TAutoTaskList::WaitActive() const
{
  for (const TAutoTask& slot : FSlots)
    if (!slot.IsFree() && (slot.BuProcess == TAutoStart::asDailyAt || slot.BuProcess == TAutoStart::asLogoff ||
                           slot.BuProcess == TAutoStart::asWeekDay || slot.BuProcess == TAutoStart::asByRequest))
      return true;
  return false;
}

bool TAutoTaskList::AutoActive() const
{
  for (const TAutoTask& slot : FSlots)
    if (!slot.IsFree() && slot.IsActive())
      return true;
  return false;
}

bool TAutoTaskList::LogOffActive() const
{
  for (const TAutoTask& slot : FSlots)
    if (!slot.IsFree() && (slot.BuProcess == TAutoStart::asLogoff || slot.BuProcess == TAutoStart::asWeekDay))
      return true;
  return false;
}

void TAutoTaskList::Load(const TMemIniFile& ini, const QString& taskFolder, const QString& defaultTaskFolder,
                         TDateTime today)
{
  const int count = qMin(ini.ReadInteger(ConfigSection, Keys::TaskCount, 0), AutoTaskCount);
  for (int i = 0; i < AutoTaskCount; ++i) {
    const QString section = AutoTaskSection(i);
    QString name = i < count ? ini.ReadString(section, Keys::Name, QString()) : QString();
    if (!name.isEmpty() && !QFileInfo::exists(name)) {
      for (const QString& folder : {taskFolder, defaultTaskFolder}) {
        const QString other = QDir(folder).filePath(QFileInfo(name).fileName());
        if (!folder.isEmpty() && QFileInfo::exists(other)) {
          name = other;
          break;
        }
      }
    }
    FSlots[i] = TAutoTask(name);
    if (i < count)
      FSlots[i].LoadFromIni(ini, section, today);
  }
}

void TAutoTaskList::Save(TUnicodeIniFile& ini)
{
  const int stored = ini.ReadInteger(ConfigSection, Keys::TaskCount, 0);
  for (int i = AutoTaskCount; i < stored; ++i)
    ini.EraseSection(AutoTaskSection(i));
  ini.WriteInteger(ConfigSection, Keys::TaskCount, AutoTaskCount);
  for (int i = 0; i < AutoTaskCount; ++i)
    FSlots[i].SaveToIni(ini, AutoTaskSection(i));
}

QString GetSchedulesAsText(const TAutoTaskList& autoTasks, TDateTime today)
{
  QStringList entries;
  for (int i = 0; i < autoTasks.Count(); ++i) {
    const TAutoTask& t = autoTasks[i];
    if (t.IsFree())
      continue;
    entries << OrdinalStr(i + 1).trimmed() + QStringLiteral(": ") + _("Backup task") + QStringLiteral(": ") + t.TaskName +
                 CrLf + QStringLiteral("     - ") + (t.IsActive() ? _("Next backup: ") : QString()) +
                 t.GetScheduleDesc(today);
  }
  return entries.isEmpty() ? _("No automatic backups configured") : entries.join(CrLf);
}

void LoadAutoTasks(const QString& iniName, TAutoTaskList& autoTasks, const QString& taskFolder, TDateTime today)
{
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  autoTasks.Load(ini, taskFolder, AddPathDelimiter(DocFolder) + QStringLiteral("Tarnwick/"), today);
}

void SaveAutoTasks(const QString& iniName, TAutoTaskList& autoTasks)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  autoTasks.Save(ini);
  ini.Save();
}

void SaveAutoTaskSchedule(const QString& iniName, const TAutoTaskList& autoTasks, int index, int exitCode,
                          bool succeeded)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  autoTasks[index].SaveScheduleToIni(ini, AutoTaskSection(index), exitCode, succeeded);
  ini.Save();
}

bool AutoTaskRunsUnattended(const TAutoTaskList& list, const QString& taskFile)
{
  const auto normal = [](const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
  const QString wanted = normal(taskFile);
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].IsActive() && !list[i].IsFree() && normal(list[i].TaskPath) == wanted)
      return true;
  return false;
}
