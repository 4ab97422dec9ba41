/*
 * Keeps the automatic-backup slots: loads them from the settings file, writes them back, describes
 * their schedules as text and answers questions about the list. Each stored value is a row that
 * pairs a key with its reading and writing; SlotRows lists the rows of a whole slot, RunResultRows
 * those that a successful run changes. Times are day counts with the time of day as the fraction,
 * and are stored as a day number plus milliseconds. Loading builds each slot from its task path
 * first and then lets the rows fill in the rest, so a missing caption leaves the name taken from
 * the path.
 */
#include "main/AutoTasks.h"

#include "backup/TaskEnums.h"
#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Interaction.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

constexpr qint64 DayNumberOfZero = 693594;   // 1899-12-30
// The earliest day that a stored date may have. ReadDateTime takes anything below it as no date,
// which covers the 0 that LastRunRow writes for a slot without a run.
constexpr qint64 FirstDayOf1900 = 693596;    // 1900-01-01
constexpr int DefaultBackupTime = 28800000;  // 08:00
// Both marks sit above the byte of day bits: Monday to Friday (31) with run if missed is stored as
// 31 + 512 + 256 = 799.
constexpr int DatedDailyAtMark = 0x200;      // WeekDay holds days for asDailyAt too
constexpr int RunIfMissedMark = 0x100;

const QString ConfigSection = QStringLiteral("Config");
const QString CrLf = QStringLiteral("\r\n");

qint64 ReadNumber(const TSettingSource& in, const QString& section, const QString& key, qint64 def)
{
  // Dates and times are stored with a comment behind a semicolon, so only the text before it is
  // read as the number.
  return IntBeforeChar(in.Text(section, key, QString()), u';', def);
}

QString DateValue(TDateTime t, qint64 day)
{
  return QString::number(day) + (day > DayNumberOfZero ? DateCommentStr(t) : QString());
}

QString TimeValue(qint64 ms)
{
  // 28800000 becomes "28800000 ; 08:00:00". ms must lie within one day, which MillisecondsOfDay
  // ensures for the callers.
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
  return QString::number(ms) + QStringLiteral(" ; ") + time.toString(QStringLiteral("HH:mm:ss"));
}

TDateTime ReadDateTime(const TSettingSource& in, const QString& section, const QString& dateKey,
                       const QString& timeKey, qint64 defDay, qint64 defMs)
{
  const qint64 day = ReadNumber(in, section, dateKey, defDay);
  // The bounds keep the time inside its day, so that a wrong number cannot move the date: 90000000
  // reads as 86399999 and not as 01:00 of the next day.
  const qint64 ms = qBound<qint64>(0, ReadNumber(in, section, timeKey, defMs), qint64(86399999));
  // A negative result tells the callers that there is no date; a valid one is at least 2, for
  // 1900-01-01.
  if (day < FirstDayOf1900)
    return -1;
  return DateOfDayNumber(day) + double(ms) / MSecsPerDay;
}

QString ShortTime(TDateTime t)
{
  // Only the time of day is shown, so the date is replaced by day 1.
  return LocalQtFromDateTime(TimeOfDay(t) + 1).time().toString(QStringLiteral("HH:mm"));
}

QString LongDayName(TDateTime t)
{
  return GetLongDayName(DayOfTheWeek(t));
}

// A slot's section read with the day that fills missing dates.
class TSlotSource : public TIniSettingSource {
public:
  TSlotSource(const TMemIniFile& ini, TDateTime today) : TIniSettingSource(ini), Today(today) {}
  const TDateTime Today;
};

namespace R = SettingRows;
using TSlotRow = TSettingRow<TAutoTask, TSlotSource>;
using A = TAutoTask;
using S = TSchedule;

// The task file; the list reads it, to find a file that has moved.
const TSlotRow NameRow = R::Custom<TSlotRow>(
    QStringLiteral("Name"), [](const TSlotSource&, const TRowPlace&, A&) {},
    [](const TSettingSink& out, const TRowPlace& at, const A& a) { out.Text(at.Section, at.Key, a.TaskPath); });

const TSlotRow ModeRow = R::InRange<TSlotRow, &A::BuProcess>(QStringLiteral("Mode"), TAutoStart::asNone,
                                                             TAutoStart::asNone, TAutoStart::asByRequest);
const TSlotRow ErrorStatusRow = R::Number<TSlotRow, &A::ErrStatus>(QStringLiteral("ErrorStatus"), 0);

// Full cycles * 1000 + steps; only a rotation by cycles has full cycles.
const TSlotRow CyclesRow = R::Custom<TSlotRow>(
    QStringLiteral("Cycles"),
    [](const TSlotSource& in, const TRowPlace& at, A& a) {
      // 2014 with StepMode 1 gives FullZyk 2 and NumZyk 14: a cycle of 14 days with its full
      // backup on Wednesday, as FullZyk counts from 0 for Monday. With another StepMode the same
      // value is just 14 steps.
      S& s = a.SchedProps;
      int cycles = in.Number(at.Section, at.Key, 1);
      if (s.StepMode != 1)
        cycles %= 1000;
      s.FullZyk = cycles >= 1001 ? cycles / 1000 : 0;
      s.NumZyk = cycles >= 1001 ? cycles % 1000 : cycles;
    },
    [](const TSettingSink& out, const TRowPlace& at, const A& a) {
      out.Number(at.Section, at.Key, a.SchedProps.FullZyk * 1000 + a.SchedProps.NumZyk);
    });

// The week * 1000 + the step of the rotation reached.
const TSlotRow ActCycleRow = R::Custom<TSlotRow>(
    QStringLiteral("ActCycle"),
    [](const TSlotSource& in, const TRowPlace& at, A& a) {
      // 1003 gives week 1, the second one, and step 3, which is Wednesday in a weekly cycle. A
      // value up to 1000 is a plain step in week 0.
      const int act = in.Number(at.Section, at.Key, 1);
      a.SchedProps.WeekZyk = act >= 1001 ? act / 1000 : 0;
      a.SchedProps.AktZyk = act >= 1001 ? act % 1000 : act;
    },
    [](const TSettingSink& out, const TRowPlace& at, const A& a) {
      out.Number(at.Section, at.Key, a.SchedProps.WeekZyk * 1000 + a.SchedProps.AktZyk);
    });

// 1000 stands for a rotation without a run so far. GetSchedStep tests for it, and a missing key
// reads the same way.
const TSlotRow LastCycleRow = R::Number<TSlotRow, &A::SchedProps, &S::LastZyk>(QStringLiteral("LastCycle"), 1000);

// The days in bits 0-7, run if missed in bit 8, and bit 9 marking that the
// days hold for a daily start at a time too (older files: every day).
const TSlotRow WeekDayRow = R::Custom<TSlotRow>(
    QStringLiteral("WeekDay"),
    [](const TSlotSource& in, const TRowPlace& at, A& a) {
      // A missing key reads as every day without run if missed. A daily-at slot without bit 9 gets
      // all seven days, whatever its day bits say.
      const int w = int(ReadNumber(in, at.Section, at.Key, 127));
      a.RunIfMissed = (w & RunIfMissedMark) != 0;
      a.WeekDay = !(w & DatedDailyAtMark) && a.BuProcess == TAutoStart::asDailyAt ? 127 : unsigned(w & 0xFF);
    },
    [](const TSettingSink& out, const TRowPlace& at, const A& a) {
      out.Number(at.Section, at.Key, int(a.WeekDay & 0xFF) + DatedDailyAtMark + (a.RunIfMissed ? RunIfMissedMark : 0));
    });

// The last run: its day number and its milliseconds, each with a comment.
const TSlotRow LastRunRow = R::Custom<TSlotRow>(
    QStringLiteral("LastDate"),
    [](const TSlotSource& in, const TRowPlace& at, A& a) {
      a.LastTime = ReadDateTime(in, at.Section, at.Key, QStringLiteral("LastTime"), 0, 0);
      // A last run after the coming midnight, as when the clock was set back, would hold daily
      // runs back until that date has come. It counts as no run instead.
      if (a.LastTime < 0 || a.LastTime > DateOf(in.Today) + 1)
        a.LastTime = 0;
    },
    [](const TSettingSink& out, const TRowPlace& at, const A& a) {
      const qint64 lastDay = DayNumberOf(a.LastTime);
      // Days 0 and 1 stand for no run. The 0 written for them lies below FirstDayOf1900 and so
      // reads back as no run.
      out.Text(at.Section, at.Key, lastDay <= DayNumberOfZero + 1 ? QStringLiteral("0") : DateValue(a.LastTime, lastDay));
      out.Text(at.Section, QStringLiteral("LastTime"), TimeValue(MillisecondsOfDay(a.LastTime)));
    });

// The next run; an unreadable date keeps the time: today at that time.
const TSlotRow NextRunRow = R::Custom<TSlotRow>(
    QStringLiteral("BackupDate"),
    [](const TSlotSource& in, const TRowPlace& at, A& a) {
      const QString timeKey = QStringLiteral("BackupTime");
      // A missing date reads as today; one that is there but too early gives -1.
      const TDateTime next = ReadDateTime(in, at.Section, at.Key, timeKey, DayNumberOf(in.Today), DefaultBackupTime);
      // FirstDayOf1900 is the lowest default that ReadDateTime accepts. It gets this second read
      // past the date test, and only the time of day is used.
      a.NextTime = next >= 0 ? next
                             : DateOf(in.Today) + TimeOfDay(ReadDateTime(in, at.Section, QString(), timeKey,
                                                                         FirstDayOf1900, DefaultBackupTime));
    },
    [](const TSettingSink& out, const TRowPlace& at, const A& a) {
      out.Text(at.Section, at.Key, DateValue(a.NextTime, DayNumberOf(a.NextTime)));
      const qint64 nextMs = MillisecondsOfDay(a.NextTime);
      // Starts bound to a day only lie a tenth of a second after midnight. They are stored as 0
      // and stay due on their day, since the due tests allow for a second.
      out.Text(at.Section, QStringLiteral("BackupTime"), TimeValue(nextMs < 1000 ? 0 : nextMs));
    });

// The keys of a slot's section in the order they are written; the number
// rows' defaults and bounds are what a missing or unknown value reads as.
const std::vector<TSlotRow>& SlotRows()
{
  // Built on the first call and shared from then on. Mode has to stay above WeekDay and StepMode
  // above Cycles, because the later readers use the values of the earlier ones.
  static const std::vector<TSlotRow> rows{
      NameRow,
      // A slot without a caption is named after its task file.
      R::Custom<TSlotRow>(
          QStringLiteral("Caption"),
          [](const TSlotSource& in, const TRowPlace& at, A& a) {
            const QString caption = in.Text(at.Section, at.Key, QString());
            if (!caption.isEmpty())
              a.TaskName = caption;
          },
          [](const TSettingSink& out, const TRowPlace& at, const A& a) { out.Text(at.Section, at.Key, a.TaskName); }),
      ModeRow,
      R::InRange<TSlotRow, &A::AutoEnd>(QStringLiteral("AutoEnd"), TInteraction::iaDelay, TInteraction::iaPrompt,
                                        TInteraction::iaNone),
      R::InRange<TSlotRow, &A::ThPr>(QStringLiteral("Priority"), TThreadPriority::tpNormal, TThreadPriority::tpIdle,
                                     TThreadPriority::tpTimeCritical),
      ErrorStatusRow,
      R::Number<TSlotRow, &A::SchedProps, &S::StepMode>(QStringLiteral("StepMode"), 0),
      CyclesRow,
      ActCycleRow,
      R::InRange<TSlotRow, &A::SchedProps, &S::SchedMode>(QStringLiteral("SchedMode"), TSchedMode::smNormal,
                                                          TSchedMode::smNormal, TSchedMode::smIncr2),
      LastCycleRow,
      WeekDayRow,
      LastRunRow,
      NextRunRow,
  };
  return rows;
}

// What a run's end writes: with success the steps and the dates too.
const std::vector<TSlotRow>& RunResultRows()
{
  // The last two rows write two keys each, so a successful run updates six keys with them.
  static const std::vector<TSlotRow> rows{ActCycleRow, LastCycleRow, LastRunRow, NextRunRow};
  return rows;
}

// The count of slots in [Config]; the sections are "AutoTask0" ...
const QString TaskCountKey = QStringLiteral("TaskCount");

int StoredSlotCount(const TMemIniFile& ini)
{
  // Without the key the count is 0 and no slot is loaded.
  return TIniSettingSource(ini).Number(ConfigSection, TaskCountKey, 0);
}

}  // namespace

QString AutoTaskSection(int index)
{
  // Sections count from 0, while selectors and texts count the slots from 1: slot 1 is stored in
  // "AutoTask0".
  return QStringLiteral("AutoTask") + QString::number(index);
}

qint64 DayNumberOf(TDateTime t)
{
  // Floor sends a time before day 0 to its own day, where a cast alone would cut towards 0: -0.25
  // gives 693593.
  return qint64(std::floor(t)) + DayNumberOfZero;
}

TDateTime DateOfDayNumber(qint64 day)
{
  // Undoes DayNumberOf for whole days: 693596 gives 2.
  return double(day - DayNumberOfZero);
}

qint64 MillisecondsOfDay(TDateTime t)
{
  // Rounding can reach 86400000 in the last half millisecond of a day. The cap keeps the result a
  // valid time of the same day, as TimeValue needs it.
  return qMin<qint64>(qint64(std::llround(TimeOfDay(t) * MSecsPerDay)), 86399999);
}

TDateTime DateOf(TDateTime t)
{
  return std::floor(t);
}

TDateTime TimeOfDay(TDateTime t)
{
  // Floor keeps the result from 0 up to but not including 1, also for a time before day 0: -0.25
  // gives 0.75.
  return t - std::floor(t);
}

int DayOfTheWeek(TDateTime t)
{
  // Qt counts Monday as 1 and Sunday as 7, and the day bits rely on that (bit = day - 1). Day 2,
  // 1900-01-01, gives 1.
  return QDate(1899, 12, 30).addDays(qint64(std::floor(t))).dayOfWeek();
}

// ---------------------------------------------------------------- TAutoTask

TAutoTask::TAutoTask(const QString& taskPath)
{
  // Path and name are not touched by Reset, which sets only the schedule and the run values.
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
  // A new slot makes up missed runs, while a slot loaded without a WeekDay key does not.
  RunIfMissed = true;
  LastTime = 0;
  // 08:00 on day 0, the same time of day that a missing BackupTime reads as.
  NextTime = 8.0 / 24;
}

void TAutoTask::SetTask(const QString& taskPath)
{
  TaskPath = taskPath;
  // An empty path leaves an empty name, by which FreeSlot finds an unused slot.
  TaskName = taskPath.isEmpty() ? QString() : TaskNameOf(taskPath);
}

void TAutoTask::LoadFromIni(const TMemIniFile& ini, const QString& section, TDateTime today)
{
  // TaskPath stays as it is, since the reader of NameRow does nothing. The slot must have been
  // built with its path before.
  ReadSettingRows(SlotRows(), TSlotSource(ini, today), section, *this);
}

void TAutoTask::SaveToIni(TUnicodeIniFile& ini, const QString& section)
{
  // Saving changes the slot itself when it has no task: its old schedule is cleared first, so that
  // neither the file nor a task set later takes it over.
  if (TaskPath.isEmpty()) {
    Reset();
    TaskName.clear();
  }
  // Old keys that no row writes would otherwise stay in the section.
  ini.EraseSectionValues(section);
  WriteSettingRows(SlotRows(), TSettingSink(ini), section, *this);
}

void TAutoTask::SaveScheduleToIni(TMemIniFile& ini, const QString& section, int exitCode, bool succeeded) const
{
  const TSettingSink out(ini);
  // The exit code goes into a copy, so the slot in memory keeps its own.
  TAutoTask result = *this;
  result.ErrStatus = exitCode;
  WriteSettingRow(ErrorStatusRow, out, section, result);
  // After a failure the steps and dates in the file stay as last stored, and a later load starts
  // from those.
  if (succeeded)
    WriteSettingRows(RunResultRows(), out, section, result);
}

bool TAutoTask::WeekdayInSchedule(TDateTime date) const
{
  // DayOfTheWeek starts at 1 and the bits at 0: Wednesday (3) tests 1 << 2 = 4.
  return (WeekDay & (1u << (DayOfTheWeek(date) - 1))) != 0;
}

bool TAutoTask::IsWeeklyCycle() const
{
  // Lengths such as 7, 14 or 21 tie each step to a week day, while 10 steps just count on. 0 needs
  // its own test, as 0 % 7 is 0 too.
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
  // Only a weekly cycle with a mode other than normal names its step by week day; the others show
  // a step number.
  if (s.SchedMode == TSchedMode::smNormal || !IsWeeklyCycle()) {
    QString pattern;
    if (s.StepMode == 2)
      // The ordinal ends in a blank already.
      pattern = _("Daily - weekly change (%s weeks)") + QStringLiteral("\r\n") + _("Current step: %s") + _("week");
    else if (s.StepMode == 3)
      pattern = _("Weekly change (%s weeks)") + QStringLiteral("\r\n") + _("Current step: %s") + _("week");
    else
      pattern = _("Daily change (%s days)") + QStringLiteral("\r\n") + _("Current step: %s") + _("day");
    // Modes 3 and 4 are shown as two halves, so 10 steps read "2x5".
    const QString length = mode < 3 ? QString::number(s.NumZyk) : QStringLiteral("2x") + QString::number(s.NumZyk / 2);
    return head + SafeFormat(pattern, {length, OrdinalStr(s.AktZyk)});
  }
  // Between runs the AktZyk of a weekly cycle is the week day from 1 to 7, and WeekZyk counts the
  // weeks from 0, hence the + 1 below.
  QString step = GetShortDayName(s.AktZyk);
  if (s.NumZyk > 7)
    step += QStringLiteral(", ") + OrdinalStr(s.WeekZyk + 1) + _("week");
  // Weeks from one full backup to the next: a cycle of 14 days gives 2 in modes 1 and 2, but 1 in
  // modes 3 and 4, where each half has its own.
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
  // A StepMode above 3 shares the "W" of 3, which keeps the index inside the table. StepMode 1
  // with 14 steps and SchedMode 3 gives "D14-D2".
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
  // To find further slots with the same task, pass the last hit plus 1; a negative start means 0.
  for (int i = qMax(fromIndex, 0); i < Count(); ++i)
    if (!FSlots[i].TaskName.isEmpty() && FSlots[i].TaskPath.compare(taskPath, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool TAutoTaskList::IsActive(int index) const
{
  // An index out of range answers false, so the -1 of IndexOf can be passed straight in.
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
  // A task may sit in several slots; one active slot with a rotation is enough.
  for (const TAutoTask& slot : FSlots)
    if (slot.IsActive() && slot.HasRotation() && slot.TaskPath.compare(taskPath, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool TAutoTaskList::WaitActive() const
{
  // These are the modes whose turn can come later in a session: by the timer, at logoff or on
  // request. Logon, daily and weekly slots are started by the pass after logon.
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
  // The same two modes that RunAtLogoff handles; a further logoff mode has to be added in both
  // places.
  for (const TAutoTask& slot : FSlots)
    if (!slot.IsFree() && (slot.BuProcess == TAutoStart::asLogoff || slot.BuProcess == TAutoStart::asWeekDay))
      return true;
  return false;
}

void TAutoTaskList::Load(const TMemIniFile& ini, const QString& taskFolder, const QString& defaultTaskFolder,
                         TDateTime today)
{
  // Slots stored beyond AutoTaskCount are not loaded, and a smaller stored count leaves the rest
  // without a task.
  const int count = qMin(StoredSlotCount(ini), AutoTaskCount);
  const TIniSettingSource in(ini);
  for (int i = 0; i < AutoTaskCount; ++i) {
    const QString section = AutoTaskSection(i);
    QString name = i < count ? in.Text(section, NameRow.Key, QString()) : QString();
    // A task file that has moved is looked for by its bare file name, first in taskFolder and then
    // in the default folder. If neither holds it, the stored path stays, so the slot keeps its
    // task.
    if (!name.isEmpty() && !QFileInfo::exists(name)) {
      for (const QString& folder : {taskFolder, defaultTaskFolder}) {
        const QString other = QDir(folder).filePath(QFileInfo(name).fileName());
        // QDir takes an empty folder as the current directory, where a file of that name could be
        // found by chance.
        if (!folder.isEmpty() && QFileInfo::exists(other)) {
          name = other;
          break;
        }
      }
    }
    // Each slot is built anew, so nothing of an earlier load remains in it.
    FSlots[i] = TAutoTask(name);
    if (i < count)
      FSlots[i].LoadFromIni(ini, section, today);
  }
}

void TAutoTaskList::Save(TUnicodeIniFile& ini)
{
  // Has to be read before the new count is written below, or the surplus sections would no longer
  // be found and erased.
  const int stored = StoredSlotCount(ini);
  for (int i = AutoTaskCount; i < stored; ++i)
    ini.EraseSection(AutoTaskSection(i));
  TSettingSink(ini).Number(ConfigSection, TaskCountKey, AutoTaskCount);
  for (int i = 0; i < AutoTaskCount; ++i)
    FSlots[i].SaveToIni(ini, AutoTaskSection(i));
}

// Reads just the stored name and mode without building slots, so the paths come back as they are
// stored, without the search that Load makes for moved files.
QStringList StoredActiveSlotTasks(const TMemIniFile& ini)
{
  QStringList tasks;
  const TIniSettingSource in(ini);
  const int count = qMin(StoredSlotCount(ini), AutoTaskCount);
  for (int i = 0; i < count; ++i) {
    const QString section = AutoTaskSection(i);
    const QString name = in.Text(section, NameRow.Key, QString());
    // Any stored mode but none, known or not.
    if (!name.isEmpty() && in.Number(section, ModeRow.Key, 0) != 0)
      tasks << name;
  }
  return tasks;
}

QString GetSchedulesAsText(const TAutoTaskList& autoTasks, TDateTime today)
{
  QStringList entries;
  for (int i = 0; i < autoTasks.Count(); ++i) {
    const TAutoTask& t = autoTasks[i];
    if (t.IsFree())
      continue;
    // OrdinalStr ends in a blank, which would stand before the colon without trimmed().
    entries << OrdinalStr(i + 1).trimmed() + QStringLiteral(": ") + _("Backup task") + QStringLiteral(": ") + t.TaskName +
                 CrLf + QStringLiteral("     - ") + (t.IsActive() ? _("Next backup: ") : QString()) +
                 t.GetScheduleDesc(today);
  }
  return entries.isEmpty() ? _("No automatic backups configured") : entries.join(CrLf);
}

void LoadAutoTasks(const QString& iniName, TAutoTaskList& autoTasks, const QString& taskFolder, TDateTime today)
{
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  // The last folder is the second place where Load looks for a moved task file.
  autoTasks.Load(ini, taskFolder, AddPathDelimiter(DocFolder) + QStringLiteral("Tarnwick/"), today);
}

// The list is not const here, because saving resets the slots that have no task.
void SaveAutoTasks(const QString& iniName, TAutoTaskList& autoTasks)
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  autoTasks.Save(ini);
  ini.Save();
}

void SaveAutoTaskSchedule(const QString& iniName, const TAutoTaskList& autoTasks, int index, int exitCode,
                          bool succeeded)
{
  // The file is opened afresh for each result and only the result keys of this one slot are
  // written, so the schedule settings in it are left alone. index counts from 0 and is not checked
  // here.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  autoTasks[index].SaveScheduleToIni(ini, AutoTaskSection(index), exitCode, succeeded);
  ini.Save();
}

bool AutoTaskRunsUnattended(const TAutoTaskList& list, const QString& taskFile)
{
  // Both paths are made absolute and cleaned, so that a relative one or one with ".." in it still
  // matches. Unlike in IndexOf, upper and lower case must agree.
  const auto normal = [](const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
  const QString wanted = normal(taskFile);
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].IsActive() && !list[i].IsFree() && normal(list[i].TaskPath) == wanted)
      return true;
  return false;
}
