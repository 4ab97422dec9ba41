// The sentence that describes a trigger, for the task lists and the
// scheduler page.

#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "scheduling/TaskTriggers.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "scheduling/TaskIsoTexts.h"
#include "foundation/TextLocale.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

using namespace TriggerKind;

QString Joined(const QStringList& items)
{
  return items.join(QStringLiteral(", "));
}

// Sunday first, as the bits of the mask.
QString DayNames(int mask)
{
  QStringList names;
  // Bit 0 is asked for as day 7 and bits 1 to 6 under their own number: mask 0x41 gives day 7,
  // then day 6. Higher bits are ignored, so TriggerString tests the mask with 0x7F.
  for (int bit = 0; bit < 7; ++bit)
    if (mask & (1 << bit))
      names << GetLongDayName(bit == 0 ? 7 : bit);
  return Joined(names);
}

QString WeekNames(int mask)
{
  // The table keeps the untranslated words and _() translates them at each call, so the static
  // array does not fix a language. Bit 4 is the last week, not a fifth one: 0x11 gives First,
  // Last.
  static const char* const kWeeks[] = {N_("First"), N_("Second"), N_("Third"), N_("Fourth"), N_("Last")};
  QStringList names;
  for (int bit = 0; bit < 5; ++bit)
    if (mask & (1 << bit))
      names << _(kWeeks[bit]);
  return Joined(names);
}

// Bits 0 to 30 are the days 1 to 31 and bit 31 is the last day of the month, so all 32 bits have a
// meaning: 0x80000001 gives "1, Last".
QString DayNumbers(quint32 mask)
{
  QStringList names;
  for (int bit = 0; bit < 31; ++bit)
    if (mask & (1u << bit))
      names << QString::number(bit + 1);
  if (mask & 0x80000000u)
    names << _("Last");
  return Joined(names);
}

QString MonthNames(int mask)
{
  QStringList names;
  for (int bit = 0; bit < 12; ++bit)
    if (mask & (1 << bit))
      names << TextLocale().monthName(bit + 1, QLocale::LongFormat);
  return Joined(names);
}

// One unit only, the largest that is not 0: 5400 seconds read "1 hour".
QString Quantity(qint64 seconds)
{
  // Division cuts the rest off rather than rounding: 172799 seconds, one short of two days, read
  // "1 day".
  if (seconds >= 86400)
    return FormatNumberText(_("1 day"), _("%u days"), seconds / 86400);
  if (seconds / 3600 != 0)
    return FormatNumberText(_("1 hour"), _("%u hours"), seconds / 3600);
  if (seconds / 60 != 0)
    return FormatNumberText(_("1 minute"), _("%u minutes"), seconds / 60);
  return FormatNumberText(_("1 second"), _("%u seconds"), seconds);
}

// An interval of 0 means no repetition and gives an empty text, so TriggerString can append the
// result without a test. Interval 900 with duration 5400 reads every 15 minutes for 1 hour, as
// Quantity drops the half hour.
QString RepetitionSuffix(qint64 interval, qint64 duration)
{
  if (interval == 0)
    return QString();
  if (duration == 0)
    return SafeFormat(_(" - After triggered, repeat every %s indefinitely"), {Quantity(interval)});
  return SafeFormat(_(" - After triggered, repeat every %0:s for a duration of %1:s"),
                    {Quantity(interval), Quantity(duration)});
}

QString TimeText(TDateTime start)
{
  return LocalQtFromDateTime(start).toString(QStringLiteral("HH:mm"));
}

QString DateText(TDateTime start)
{
  // The whole part of a TDateTime is the day and the fraction the time, so floor leaves midnight
  // of the start day.
  return DateToDisplayStr(std::floor(start));
}

QString StartSuffix(TDateTime start)
{
  if (start < 1)
    return QString();
  return SafeFormat(_(", starting at %0:s on %1:s"), {TimeText(start), DateText(start)});
}

// A calendar trigger without a day to run on (the wizard never writes one,
// a task file may hold it).
QString NeverText(const QString& time)
{
  return SafeFormat(_("At %s on no day: this schedule never runs"), {time});
}

}  // namespace

QString TTaskTrigger::TriggerString() const
{
  if (!pTrigger)
    return _("Unknown");
  const TDateTime start = StartTime();
  const QString time = TimeText(start);
  const QString date = DateText(start);
  const QString repeat = RepetitionSuffix(Interval(), Duration());
  switch (pTrigger->Type) {
    case Event: return _("On an event") + StartSuffix(start);
    case Time: return SafeFormat(_("At %0:s on %1:s"), {time, date}) + repeat;
    case Daily:
      // An interval of 0 reads like 1, as every day.
      if (DaysInterval() < 2)
        return SafeFormat(_("At %s every day"), {time}) + repeat;
      return SafeFormat(_("At %0:s every %1:u days"), {time, DaysInterval()}) + repeat;
    case Weekly:
      // Only the bits that DayNames reads count: 0x80 alone is not 0, yet the sentence would name
      // no day.
      if ((DaysOfWeek() & 0x7F) == 0)
        return NeverText(time);
      if (WeeksInterval() < 2)
        return SafeFormat(_("At %0:s every %1:s of every week, starting %2:s"), {time, DayNames(DaysOfWeek()), date}) +
               repeat;
      return SafeFormat(_("At %0:s every %1:s of every %2:u weeks, starting %3:s"),
                        {time, DayNames(DaysOfWeek()), WeeksInterval(), date}) +
             repeat;
    case Monthly:
      // The day mask is tested whole because its bit 31 is the last day; the month mask is cut to
      // its twelve bits.
      if (DaysOfMonth() == 0 || (MonthsOfYear() & 0xFFF) == 0)
        return NeverText(time);
      return SafeFormat(_("At %0:s on %1:s of %2:s, starting %3:s"),
                        {time, DayNumbers(DaysOfMonth()), MonthNames(MonthsOfYear()), date}) +
             repeat;
    case MonthlyDow:
      if ((WeeksOfMonth() & 0x1F) == 0 || (DaysOfWeek() & 0x7F) == 0 || (MonthsOfYear() & 0xFFF) == 0)
        return NeverText(time);
      return SafeFormat(_("Runs on the %0:s %1:s, each %2:s starting %3:s"),
                        {WeekNames(WeeksOfMonth()), DayNames(DaysOfWeek()), MonthNames(MonthsOfYear()), date}) +
             repeat;
    case Idle: return _("When computer is idle");
    case Registration: return _("When task is created or modified");
    case Boot: return _("At system startup") + StartSuffix(start);
    case Logon:
      if (!LogonUserId().isEmpty())
        return SafeFormat(_("At logon of %s"), {LogonUserId()}) + StartSuffix(start);
      return _("At logon of any user") + StartSuffix(start);
    default: return _("Unknown");
  }
}
