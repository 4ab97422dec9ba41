/*
 * Turns a slot of the automatic backups into control values and back, and into the texts that show
 * it. SlotEditOf fills a TSlotEdit, ProposeMode adjusts it when the user picks another mode, and
 * StoreSlotEdit or ApplyTimeAndDays puts it into the slot. SlotControlsOf decides which controls a
 * mode has, and the other steps follow it so that hidden controls do not steer the schedule. The
 * remaining functions only read slots.
 */
#include "main/AutoPageRules.h"

#include "backup/BackupTask.h"
#include "backup/TaskEnums.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Interaction.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/AutoRuns.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Dates count in days, and a day has 86400 seconds, hence 864000 tenths.
constexpr double TenthSecond = 1.0 / 864000;
// Seven bits, one for each day, with Monday as bit 0.
constexpr unsigned AllDays = 127;
constexpr unsigned MondayOnly = 1;

// The position in this table is the combo box index, so its order must match AutoEndItems;
// PriorityOrder is bound to PriorityItems in the same way.
const TInteraction AutoEndOrder[] = {TInteraction::iaPrompt, TInteraction::iaDelay, TInteraction::iaQuiet,
                                     TInteraction::iaErrorPrompt, TInteraction::iaQuietError};
const TThreadPriority PriorityOrder[] = {TThreadPriority::tpNormal, TThreadPriority::tpLowest,
                                         TThreadPriority::tpLower, TThreadPriority::tpHigher};

// The combo boxes list these values in their order.
template <typename T, size_t N>
int IndexIn(const T (&items)[N], T value, int fallback)
{
  const auto it = std::find(std::begin(items), std::end(items), value);
  return it == std::end(items) ? fallback : int(it - std::begin(items));
}

template <typename T, size_t N>
T ItemAt(const T (&items)[N], int index, T fallback)
{
  // A combo box without a selection reports -1, which ends in the fallback like an index past the
  // end.
  return index >= 0 && index < int(N) ? items[index] : fallback;
}

bool IsUnattendedMode(TAutoStart mode)
{
  return mode == TAutoStart::asDailyAt || mode == TAutoStart::asLogoff || mode == TAutoStart::asWeekDay;
}

int MinutesOfDay(TDateTime t)
{
  // The small addend offsets rounding: 08:00 is a third of a day and may come out as 479.9999999
  // minutes, which floor would turn into 07:59. The result stays within 0 to 1439.
  return qBound(0, int(std::floor(TimeOfDay(t) * 1440 + 1e-6)), 1439);
}

}  // namespace

QStringList AutoStartItems()
{
  return {_("Never"),           _("Always on logon"), _("Daily on logon"),  _("Daily at selected time"),
          _("Always on logoff"), _("On first logon"),  _("On first logoff"), _("By request")};
}

QStringList AutoEndItems()
{
  return {_("Wait for prompt"), _("Close automatically"), _("Not visible"), _("Wait only on errors"),
          _("Not visible except on errors")};
}

QStringList PriorityItems()
{
  return {_("Normal"), _("Very low"), _("Low"), _("High")};
}

int AutoEndIndex(TInteraction interaction)
{
  // An action outside the table shows as index 1, and AutoEndOfIndex turns that index into
  // iaDelay.
  return IndexIn(AutoEndOrder, interaction, 1);
}

TInteraction AutoEndOfIndex(int index)
{
  return ItemAt(AutoEndOrder, index, TInteraction::iaDelay);
}

int PriorityIndex(TThreadPriority priority)
{
  return IndexIn(PriorityOrder, priority, 0);
}

TThreadPriority PriorityOfIndex(int index)
{
  return ItemAt(PriorityOrder, index, TThreadPriority::tpNormal);
}

TSlotControls SlotControlsOf(TAutoStart mode)
{
  TSlotControls c;
  c.TimeVisible = mode == TAutoStart::asDailyAt || mode == TAutoStart::asLogoff;
  c.TimeIsNotBefore = mode == TAutoStart::asLogoff;
  c.DaysVisible = mode == TAutoStart::asDailyAt || mode == TAutoStart::asWeekly || mode == TAutoStart::asWeekDay ||
                  mode == TAutoStart::asByRequest;
  c.RunIfMissedVisible = c.DaysVisible && mode != TAutoStart::asByRequest;
  return c;
}

TSlotEdit SlotEditOf(const TAutoTask& slot)
{
  TSlotEdit e;
  // A slot without a task name shows as "Never", whatever mode is stored in it.
  e.Mode = slot.TaskName.isEmpty() ? TAutoStart::asNone : slot.BuProcess;
  e.Minutes = MinutesOfDay(slot.NextTime);
  e.Days = slot.WeekDay & AllDays;
  e.RunIfMissed = slot.RunIfMissed;
  e.AutoEnd = slot.AutoEnd;
  e.Priority = slot.ThPr;
  return e;
}

TDateTime NextStartAt(TDateTime now, int minutes)
{
  if (minutes < 0)
    return DateOf(now) + 1.5;
  const TDateTime t = DateOf(now) + minutes / 1440.0;
  // Strictly later than now: at exactly 08:00, 480 minutes give 08:00 tomorrow.
  return t > now ? t : t + 1;
}

TSlotEdit ProposeMode(const TSlotEdit& edit, TAutoStart mode, TDateTime now)
{
  TSlotEdit e = edit;
  e.Mode = mode;
  // Other modes keep the minutes already in the edit.
  if (mode == TAutoStart::asDailyAt)
    e.Minutes = MinutesOfDay(now);
  else if (mode == TAutoStart::asLogoff)
    e.Minutes = 8 * 60;
  e.Days = mode == TAutoStart::asDailyAt || mode == TAutoStart::asByRequest ? AllDays : MondayOnly;
  // Taken from the visibility rule, so a mode that hides the check box cannot switch the option on
  // unseen.
  e.RunIfMissed = SlotControlsOf(mode).RunIfMissedVisible;
  e.AutoEnd = IsUnattendedMode(mode) ? TInteraction::iaDelay : TInteraction::iaPrompt;
  return e;
}

void StoreSlotEdit(TAutoTask& slot, const TSlotEdit& edit, TDateTime now)
{
  // Must be worked out before the slot's mode and days are overwritten below. It keeps the next
  // start of a week-day mode in place when only, say, the priority was edited.
  const bool changed = slot.BuProcess != edit.Mode || slot.WeekDay != edit.Days;
  slot.BuProcess = edit.Mode;
  switch (edit.Mode) {
    case TAutoStart::asWeekly:
    case TAutoStart::asWeekDay:
      slot.WeekDay = edit.Days;
      slot.RunIfMissed = edit.RunIfMissed;
      // The first logoff of a chosen day may still come today; the first logon has passed.
      if (changed)
        slot.NextTime = NextWeekdayTime(now, slot.WeekDay, edit.Mode == TAutoStart::asWeekDay);
      break;
    // The next start is left alone for this mode and for asByRequest; ApplyTimeAndDays is what
    // derives it from time and days.
    case TAutoStart::asDailyAt:
      slot.WeekDay = edit.Days;
      slot.RunIfMissed = edit.RunIfMissed;
      break;
    case TAutoStart::asByRequest:
      slot.WeekDay = edit.Days;
      // The check box is hidden for this mode, so a value left in the edit is not taken over.
      slot.RunIfMissed = false;
      break;
    // These modes have no day choice: the slot's days stay as they are and the next start follows
    // from the minutes alone.
    default:
      slot.RunIfMissed = false;
      slot.NextTime = NextStartAt(now, edit.Minutes);
      break;
  }
  slot.AutoEnd = edit.AutoEnd;
  slot.ThPr = edit.Priority;
}

void ApplyTimeAndDays(TAutoTask& slot, const TSlotEdit& edit, TDateTime now)
{
  const TSlotControls c = SlotControlsOf(edit.Mode);
  TDateTime base = NextStartAt(now, edit.Minutes);
  // Without a time picker the minutes have no meaning, so the base is a tenth of a second past
  // midnight. The weekly logon mode starts from tomorrow, because today's logon has already
  // happened.
  if (!c.TimeVisible)
    base = DateOf(now) + TenthSecond + (edit.Mode == TAutoStart::asWeekly ? 1 : 0);
  // With the day combo hidden the base is final and the slot's days stay untouched.
  if (!c.DaysVisible) {
    slot.NextTime = base;
    return;
  }
  slot.WeekDay = edit.Days;
  // True lets the day of the base itself count. That is right for the weekly mode too, as its base
  // already lies in tomorrow.
  slot.NextTime = NextWeekdayTime(base, edit.Days, true);
}

QString ModeChangeQuestion(TAutoStart from, TAutoStart to, const QString& taskName)
{
  if (from == to)
    return QString();
  // Tested before the general change, which a switch to "Never" would match as well.
  if (to == TAutoStart::asNone)
    return SafeFormat(_("Do you really want to disable this automatic backup (%s)?"), {taskName});
  if (from != TAutoStart::asNone)
    return SafeFormat(_("Do you really want to change this automatic backup (%s)?"), {taskName});
  return QString();
}

QVector<TScheduleRow> ScheduleRows(const TAutoTaskList& autoTasks, TDateTime today)
{
  QVector<TScheduleRow> rows;
  for (int i = 0; i < autoTasks.Count(); ++i) {
    const TAutoTask& t = autoTasks[i];
    // Free slots are left out but numbering follows the slot index: with slots 0 and 2 in use the
    // captions stand for 1 and 3.
    if (t.IsFree())
      continue;
    TScheduleRow first;
    first.Slot = i;
    first.Caption = OrdinalStr(i + 1);
    first.Text = _("Backup task") + QStringLiteral(": ") + t.TaskName;
    first.Active = t.IsActive();
    // Only positive codes mark a failure here, while LastResultText gives a text for every code
    // other than 0.
    first.Failed = t.ErrStatus > 0;
    // The copy carries slot index, active and failed state over, so both rows refer to the same
    // slot.
    TScheduleRow second = first;
    second.First = false;
    second.Caption.clear();
    second.Text = t.GetScheduleDesc(today);
    const QString code = t.GetAltSchedDesc();
    if (t.IsActive() && !code.isEmpty())
      second.Extra = QStringLiteral(" (") + code + u')';
    rows << first << second;
  }
  // The placeholder keeps Slot at -1, so a row's index must be checked before it is used on the
  // list.
  if (rows.isEmpty()) {
    TScheduleRow none;
    none.Text = _("No automatic backups configured");
    rows << none;
  }
  return rows;
}

QString SchedulesListText(const TAutoTaskList& autoTasks, const QString& programTitle)
{
  const QString title = programTitle + QStringLiteral(" - ") + _("Automatic backups");
  // The 5 blanks and the 25 characters repeat the column widths of the slot lines below; change
  // them together.
  const QString header = QString(5, u' ') + _("Backup task").leftJustified(25) + _("Schedule");
  QStringList slotLines;
  int longest = 0;
  for (int i = 0; i < autoTasks.Count(); ++i) {
    const TAutoTask& t = autoTasks[i];
    if (t.IsFree())
      continue;
    const QString code = t.GetAltSchedDesc();
    const QString mode = t.GetModeDesc();
    // Slot 1 starts as " 1:" padded to 5 characters. Padding does not cut, so a task name over 25
    // characters pushes the rest of its line to the right. The mode is padded only when a code
    // follows, which avoids trailing blanks.
    QString line = QStringLiteral("%1:").arg(i + 1, 2).leftJustified(5) + t.TaskName.leftJustified(25) +
                   (t.IsActive() && !code.isEmpty() ? mode.leftJustified(35) + code : mode);
    longest = qMax(longest, int(line.size()));
    slotLines << line;
  }
  // The rule is as long as the longest slot line, or as the header when there are no slots.
  QStringList lines{title, QString(title.size(), u'='), header,
                    QString(slotLines.isEmpty() ? header.size() : longest, u'-')};
  lines << slotLines;
  return lines.join(u'\n') + u'\n';
}

QString LastRunText(const TAutoTask& slot)
{
  // A last time of 0 stands for a slot that has not run.
  if (slot.LastTime == 0)
    return _("Not yet run");
  return DateTimeToDisplayStr(slot.LastTime);
}

QString LastResultText(const TAutoTask& slot)
{
  return slot.ErrStatus != 0 ? GetResultCodeText(slot.ErrStatus) : QString();
}

QString SlotLogText(const TAutoTask& slot)
{
  // Stays 0 when the path is empty, the file is missing or reading it raises.
  int mode = 0;
  try {
    // The mask is applied to the default from the preferences, not to a value found in the task
    // file.
    if (!slot.TaskPath.isEmpty() && QFileInfo(slot.TaskPath).isFile())
      mode = ReadIniInteger(slot.TaskPath, QStringLiteral("Global"), QStringLiteral("LogFile"),
                            TnSettings.LogSettings.LogMode & TaskLogModeMask);
  } catch (const Exception&) {
    // An unreadable task shows as without a log; its run reports the error.
  }
  return _("Log: ") + GetLogModeText(mode);
}
