/*
 * Works out when a trigger's runs fall, on the local clock, and renders the same rule as systemd
 * calendar lines. RuleOf reduces a trigger to a TRule; day tests pick the start days, and ClockAt
 * turns a day plus seconds into a moment. The forward search merges the runs of successive starts,
 * while the backward search looks for the latest run at a moment. Calendar lines can admit more
 * moments than the rule, which Exact reports as false. DecideTimerRun therefore goes back to the
 * triggers themselves to tell whether a run is due and how many were passed over. Nothing is kept
 * between calls: the caller supplies the last handled moment.
 */
#include "scheduling/TriggerCalendar.h"

#include "scheduling/TaskIsoTexts.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

using namespace TriggerKind;

constexpr qint64 SecondsPerDay = 86400;
// How far the calendar looks for a day a rule allows: the monthly rules
// repeat within 28 years.
constexpr int MaxScanDays = 366 * 30;
// More run times in a day than this are written as a step, not as a list.
constexpr int MaxListedTimes = 96;
// The missed runs counted at most.
constexpr int MaxCountedMissed = 1000;

// One trigger in a form the day and time arithmetic can use directly. Masks count from bit 0:
// Sunday in DaysOfWeek, the first week in WeeksOfMonth, day 1 in DaysOfMonth and January in
// Months. Interval and Duration are seconds; an Interval of 0 means a single run for each start,
// and a Duration of 0 with an Interval means repeating until the next start.
struct TRule {
  int Type = Time;
  QDateTime Start;
  QDateTime End;  // invalid: none
  QDate StartDate;
  qint64 TimeOfDay = 0;  // seconds from midnight
  int DaysInterval = 1;
  int WeeksInterval = 1;
  int DaysOfWeek = 0;
  int WeeksOfMonth = 0;
  bool LastWeek = false;
  quint32 DaysOfMonth = 0;
  bool LastDay = false;
  int Months = 0;
  qint64 Interval = 0;
  qint64 Duration = 0;
};

// A value of zero or less becomes an invalid QDateTime. RuleOf then treats a missing start as no
// rule at all, but a missing end as no limit.
QDateTime LocalMoment(const QString& isoText)
{
  const TDateTime value = IsoTextToDateTime(isoText);
  return value > 0 ? LocalQtFromDateTime(value) : QDateTime();
}

std::optional<TRule> RuleOf(const TTriggerData& t)
{
  if (!t.Enabled || !IsTimeTriggerKind(t.Type))
    return std::nullopt;
  TRule r;
  r.Type = t.Type;
  r.Start = LocalMoment(t.StartBoundary);
  if (!r.Start.isValid())
    return std::nullopt;
  r.End = LocalMoment(t.EndBoundary);
  r.StartDate = r.Start.date();
  r.TimeOfDay = r.Start.time().msecsSinceStartOfDay() / 1000;
  // DayMatches divides by both intervals, so they must be at least 1; a stored 0 counts as every
  // day or every week.
  r.DaysInterval = qMax(1, t.DaysInterval);
  r.WeeksInterval = qMax(1, t.WeeksInterval);
  r.DaysOfWeek = t.DaysOfWeek;
  r.WeeksOfMonth = t.WeeksOfMonth;
  r.LastWeek = t.RunOnLastWeekOfMonth;
  r.DaysOfMonth = t.DaysOfMonth;
  r.LastDay = t.RunOnLastDayOfMonth;
  r.Months = t.MonthsOfYear;
  // A negative repetition becomes none. The duration is dropped when there is no interval, so a
  // Duration above 0 implies an Interval above 0.
  r.Interval = qMax<qint64>(0, IsoDurationToSeconds(t.RepetitionInterval));
  r.Duration = r.Interval > 0 ? qMax<qint64>(0, IsoDurationToSeconds(t.RepetitionDuration)) : 0;
  return r;
}

// Qt numbers Monday 1 to Sunday 7; the remainder by 7 moves Sunday to bit 0 and leaves the others,
// so Monday gives 2 and Saturday 64.
int DayBit(const QDate& d)
{
  return 1 << (d.dayOfWeek() % 7);  // bit 0 Sunday
}

bool DayMatches(const TRule& r, const QDate& d)
{
  if (d < r.StartDate)
    return false;
  switch (r.Type) {
    case Time: return d == r.StartDate;
    case Daily: return r.StartDate.daysTo(d) % r.DaysInterval == 0;
    case Weekly: {
      // Weeks are counted from the Sunday on or before the start date, not from the start date
      // itself. With a start on a Wednesday and an interval of 2, the following Saturday is 6 days
      // on (week 0, allowed), and the Sunday after it is 7 days on (week 1, skipped).
      const QDate firstSunday = r.StartDate.addDays(-(r.StartDate.dayOfWeek() % 7));
      return (r.DaysOfWeek & DayBit(d)) && (firstSunday.daysTo(d) / 7) % r.WeeksInterval == 0;
    }
    case Monthly:
      // A day chosen both by its number and as the last day matches just once, since the result is
      // a plain yes or no.
      return (r.Months & (1 << (d.month() - 1))) &&
             ((r.DaysOfMonth & (1u << (d.day() - 1))) || (r.LastDay && d.day() == d.daysInMonth()));
    case MonthlyDow: {
      if (!(r.Months & (1 << (d.month() - 1))) || !(r.DaysOfWeek & DayBit(d)))
        return false;
      // Days 1 to 7 give week 0, and day 8 gives week 1. Days 29 to 31 give week 4, which the mask
      // cannot select; they match only through LastWeek, which in a 31-day month covers days 25 to
      // 31.
      const int week = (d.day() - 1) / 7;
      return (week < 4 && (r.WeeksOfMonth & (1 << week))) || (r.LastWeek && d.day() > d.daysInMonth() - 7);
    }
    default: return false;
  }
}

// The local clock time seconds after midnight of day (more than a day
// reaches into the following days).
QDateTime ClockAt(const QDate& day, qint64 seconds)
{
  // Runs are placed by clock time rather than by adding elapsed seconds to the start, so a
  // daylight saving change does not shift the later runs of a window. For example, 93600 seconds
  // is 02:00 on the following day.
  return QDateTime(day.addDays(seconds / SecondsPerDay), QTime::fromMSecsSinceStartOfDay(int(seconds % SecondsPerDay) * 1000));
}

// The first start day at or after from, or an invalid date when the scan finds none, as with a
// rule for the 30th of February alone.
QDate NextDay(const TRule& r, QDate from)
{
  from = qMax(from, r.StartDate);
  for (int i = 0; i < MaxScanDays; ++i, from = from.addDays(1)) {
    // A single start has no later day, so the search ends here instead of scanning on for decades.
    if (r.Type == Time && from > r.StartDate)
      return QDate();
    if (DayMatches(r, from))
      return from;
  }
  return QDate();
}

// The mirror of NextDay: it includes from itself and never goes before the start date. An invalid
// date ends the caller's loop.
QDate PreviousDay(const TRule& r, QDate from)
{
  for (int i = 0; i < MaxScanDays && from >= r.StartDate; ++i, from = from.addDays(-1))
    if (DayMatches(r, from))
      return from;
  return QDate();
}

// Where the runs of the start on day end (exclusive): after the duration,
// else at the next start; invalid for no end.
QDateTime WindowEnd(const TRule& r, const QDate& day)
{
  // The end is exclusive, so one second past the start still admits the start itself.
  if (r.Interval == 0)
    return ClockAt(day, r.TimeOfDay).addSecs(1);
  // A run exactly at the end is left out: a start at 08:00 with a duration of one hour and an
  // interval of 30 minutes runs at 08:00 and 08:30, not at 09:00.
  if (r.Duration > 0)
    return ClockAt(day, r.TimeOfDay + r.Duration);
  const QDate next = NextDay(r, day.addDays(1));
  return next.isValid() ? ClockAt(next, r.TimeOfDay) : QDateTime();
}

// Both limits are exclusive, and an invalid one means no limit on that side.
bool BeforeLimits(const TRule& r, const QDateTime& m, const QDateTime& windowEnd)
{
  return (!windowEnd.isValid() || m < windowEnd) && (!r.End.isValid() || m < r.End);
}

// The runs of the start on day after the moment after, at most count.
void AddDayRuns(const TRule& r, const QDate& day, const QDateTime& after, int count, QList<QDateTime>& runs)
{
  const QDateTime windowEnd = WindowEnd(r, day);
  const QDateTime first = ClockAt(day, r.TimeOfDay);
  if (r.Interval == 0) {
    if (first > after && BeforeLimits(r, first, windowEnd))
      runs << first;
    return;
  }
  // Skip ahead to the moment after; clock and elapsed time differ by at most an hour.
  qint64 k = first < after ? qMax<qint64>(0, first.secsTo(after) / r.Interval - 3600 / r.Interval - 1) : 0;
  // A single start may supply all count runs, because the caller merges overlapping starts and
  // trims afterwards. The count is also what ends this loop when there is neither a window end nor
  // an end boundary.
  for (int added = 0; added < count; ++k) {
    const QDateTime m = ClockAt(day, r.TimeOfDay + k * r.Interval);
    if (!BeforeLimits(r, m, windowEnd))
      break;
    if (m > after) {
      runs << m;
      ++added;
    }
  }
}

void SortUnique(QList<QDateTime>& runs)
{
  // std::unique drops only neighbouring duplicates, so the sort must come first. NextTriggerRuns
  // also relies on the order when it reads the run at index count - 1.
  std::sort(runs.begin(), runs.end());
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
}

// The latest run of the start on day at or before the moment; invalid when none.
QDateTime LastDayRun(const TRule& r, const QDate& day, const QDateTime& at)
{
  const QDateTime first = ClockAt(day, r.TimeOfDay);
  if (first > at)
    return QDateTime();
  const QDateTime windowEnd = WindowEnd(r, day);
  if (r.Interval == 0)
    return BeforeLimits(r, first, windowEnd) ? first : QDateTime();
  // Begins above the estimate from elapsed time, by an hour's worth of steps plus one, since a
  // clock change can put the wanted run further along. With an interval of 900 seconds that is 5
  // steps extra; the loop then walks down to the first run that fits.
  qint64 k = first.secsTo(at) / r.Interval + 3600 / r.Interval + 1;
  for (; k >= 0; --k) {
    const QDateTime m = ClockAt(day, r.TimeOfDay + k * r.Interval);
    if (m <= at && BeforeLimits(r, m, windowEnd))
      return m;
  }
  return QDateTime();
}

QString TwoDigits(int n)
{
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString JoinNumbers(const QList<int>& numbers)
{
  QStringList parts;
  for (int n : numbers)
    parts << TwoDigits(n);
  return parts.join(u',');
}

// "HH,HH:MM,MM:SS" groups of times of day (seconds from midnight).
QStringList TimeGroups(const QList<qint64>& times)
{
  // A calendar line combines each of its hours with each of its minutes, so only times that form a
  // full grid may share one. 08:00, 08:30, 09:00 and 09:30 become "08,09:00,30:00", while 08:00
  // and 09:30 stay two groups; joined, they would add 08:30 and 09:00.
  QMap<QPair<int, int>, QList<int>> hoursOf;  // (minute, second) -> hours
  for (qint64 t : times)
    hoursOf[{int(t % 3600 / 60), int(t % 60)}] << int(t / 3600);
  QMap<QPair<QString, int>, QList<int>> minutesOf;  // (hours, second) -> minutes
  for (auto it = hoursOf.cbegin(); it != hoursOf.cend(); ++it)
    minutesOf[{JoinNumbers(it.value()), it.key().second}] << it.key().first;
  QStringList groups;
  for (auto it = minutesOf.cbegin(); it != minutesOf.cend(); ++it)
    groups << it.key().first + u':' + JoinNumbers(it.value()) + u':' + TwoDigits(it.key().second);
  return groups;
}

// The run times as a step of systemd's calendar that holds them all.
QString GridTimes(qint64 interval, qint64 timeOfDay)
{
  // The step must divide the day for the same clock times to recur daily, hence the greatest
  // common divisor. An interval of 7200 from 09:15 leaves a phase of 4500 seconds and gives
  // "01/2:15:00".
  const qint64 step = std::gcd(interval, SecondsPerDay);
  if (step % 3600 == 0) {
    const qint64 p = timeOfDay % step;
    return QStringLiteral("%1/%2:%3:%4").arg(TwoDigits(int(p / 3600))).arg(step / 3600).arg(TwoDigits(int(p % 3600 / 60)))
        .arg(TwoDigits(int(p % 60)));
  }
  // The pattern now has to repeat within each hour, which may make the step finer than the
  // interval. 90 minutes from 08:10 shrinks to 30 minutes and gives "*:10/30:00", which holds the
  // wanted times and others besides.
  const qint64 minuteStep = std::gcd(step, qint64(3600));
  if (minuteStep % 60 == 0) {
    const qint64 p = timeOfDay % minuteStep;
    return QStringLiteral("*:%1/%2:%3").arg(TwoDigits(int(p / 60))).arg(minuteStep / 60).arg(TwoDigits(int(p % 60)));
  }
  const qint64 secondStep = std::gcd(minuteStep, qint64(60));
  return QStringLiteral("*:*:%1/%2").arg(TwoDigits(int(timeOfDay % secondStep))).arg(secondStep);
}

const char* const kSystemdDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

QString DayNames(int mask)
{
  QStringList names;
  for (int bit = 1; bit < 8; ++bit)  // Monday first reads as people write it
    if (mask & (1 << (bit % 7)))
      names << QString::fromLatin1(kSystemdDays[bit % 7]);
  return names.join(u',');
}

QString MonthList(int months)
{
  if ((months & 0xFFF) == 0xFFF)
    return QStringLiteral("*");
  QList<int> list;
  for (int bit = 0; bit < 12; ++bit)
    if (months & (1 << bit))
      list << bit + 1;
  return JoinNumbers(list);
}

// The day parts of the lines ("Mon,Fri *-*-*", "*-01,07-01,15"); exact is
// false where they allow more days than the rule.
QStringList DaySpecs(const TRule& r, bool& exact)
{
  exact = true;
  switch (r.Type) {
    case Time: return {r.StartDate.toString(QStringLiteral("yyyy-MM-dd"))};
    // The line cannot carry an interval of several days, so it names every day and is reported as
    // inexact.
    case Daily: exact = r.DaysInterval == 1; return {QStringLiteral("*-*-*")};
    case Weekly:
      exact = r.WeeksInterval == 1;
      return r.DaysOfWeek & 0x7F ? QStringList{DayNames(r.DaysOfWeek) + QStringLiteral(" *-*-*")} : QStringList();
    case Monthly: {
      if (!(r.Months & 0xFFF))
        return {};
      QStringList specs;
      QList<int> days;
      for (int bit = 0; bit < 31; ++bit)
        if (r.DaysOfMonth & (1u << bit))
          days << bit + 1;
      if (!days.isEmpty())
        specs << QStringLiteral("*-%1-%2").arg(MonthList(r.Months), JoinNumbers(days));
      // The tilde counts back from the end of the month, so this is the last day whatever the
      // month's length.
      if (r.LastDay)
        specs << QStringLiteral("*-%1~01").arg(MonthList(r.Months));
      return specs;
    }
    case MonthlyDow: {
      if (!(r.Months & 0xFFF) || !(r.DaysOfWeek & 0x7F))
        return {};
      const QString dayNames = DayNames(r.DaysOfWeek);
      QStringList specs, ranges;
      // The nth weekday of a month lies in a fixed range of seven days: the second Monday is the
      // Monday within 08..14.
      for (int week = 0; week < 4; ++week)
        if (r.WeeksOfMonth & (1 << week))
          ranges << TwoDigits(week * 7 + 1) + QStringLiteral("..") + TwoDigits(week * 7 + 7);
      if (!ranges.isEmpty())
        specs << QStringLiteral("%1 *-%2-%3").arg(dayNames, MonthList(r.Months), ranges.join(u','));
      // From the seventh-last day onwards in steps of one; each weekday occurs exactly once in
      // that stretch.
      if (r.LastWeek)
        specs << QStringLiteral("%1 *-%2~07/1").arg(dayNames, MonthList(r.Months));
      return specs;
    }
    default: return {};
  }
}

// The run times of one start as seconds from its midnight; empty when they
// are too many to list (or without an end).
QList<qint64> StartTimes(const TRule& r)
{
  if (r.Interval == 0)
    return {r.TimeOfDay};
  qint64 span = r.Duration;
  // A daily rule without a duration repeats until the next start a day later, so its times can
  // still be listed.
  if (span == 0 && r.Type == Daily && r.DaysInterval == 1)
    span = SecondsPerDay;
  // The division rounds up to the number of runs: 24 hours at 15 minutes is 96 and is listed, at
  // 14 minutes it is 103 and is left to the grid.
  if (span == 0 || (span + r.Interval - 1) / r.Interval > MaxListedTimes)
    return {};
  QList<qint64> times;
  for (qint64 k = 0; k * r.Interval < span; ++k)
    times << r.TimeOfDay + k * r.Interval;
  return times;
}

// Folds times past midnight back into one day. The set is needed because a duration longer than a
// day can reach the same clock time twice.
QList<qint64> TimesOfDay(const QList<qint64>& times)
{
  QSet<qint64> set;
  for (qint64 t : times)
    set.insert(t % SecondsPerDay);
  QList<qint64> list(set.begin(), set.end());
  std::sort(list.begin(), list.end());
  return list;
}

void AddLines(QStringList& lines, const QStringList& daySpecs, const QList<qint64>& times)
{
  for (const QString& day : daySpecs)
    for (const QString& time : TimeGroups(times))
      lines << day + u' ' + time;
}

}  // namespace

bool IsTimeTriggerKind(int serviceType)
{
  return serviceType == Time || serviceType == Daily || serviceType == Weekly || serviceType == Monthly ||
         serviceType == MonthlyDow;
}

QList<QDateTime> NextTriggerRuns(const TTriggerData& trigger, const QDateTime& after, int count)
{
  const std::optional<TRule> rule = RuleOf(trigger);
  QList<QDateTime> runs;
  if (!rule || count <= 0)
    return runs;
  const TRule& r = *rule;
  // Starts before the moment may still have runs after it.
  QDate day = after.date();
  // Goes back far enough for a start whose window is still open: a duration of 90000 seconds (25
  // hours) steps back 2 days.
  if (r.Interval > 0 && r.Duration > 0)
    day = day.addDays(-(r.Duration / SecondsPerDay + 1));
  else if (r.Interval > 0)
    day = PreviousDay(r, day);
  if (!day.isValid() || day < r.StartDate)
    day = r.StartDate;
  for (day = NextDay(r, day); day.isValid(); day = NextDay(r, day.addDays(1))) {
    const QDateTime start = ClockAt(day, r.TimeOfDay);
    // Having count runs is not enough to stop, since a start that overlaps may still place a run
    // among them. Once a start lies after the last wanted run, neither it nor a later one can.
    if ((runs.size() >= count && start > runs[count - 1]) || (r.End.isValid() && start >= r.End))
      break;
    AddDayRuns(r, day, after, count, runs);
    SortUnique(runs);
  }
  if (runs.size() > count)
    runs.erase(runs.begin() + count, runs.end());
  return runs;
}

QDateTime LastTriggerRunAtOrBefore(const TTriggerData& trigger, const QDateTime& at)
{
  const std::optional<TRule> rule = RuleOf(trigger);
  if (!rule || at < rule->Start)
    return QDateTime();
  const TRule& r = *rule;
  // Runs lie before the end boundary.
  const QDateTime limit = r.End.isValid() && r.End <= at ? r.End.addSecs(-1) : at;
  QDateTime best;
  for (QDate day = PreviousDay(r, limit.date()); day.isValid(); day = PreviousDay(r, day.addDays(-1))) {
    const QDateTime run = LastDayRun(r, day, limit);
    if (run.isValid() && (!best.isValid() || run > best))
      best = run;
    // Only the runs of an earlier start that last past the best can matter.
    const QDateTime start = ClockAt(day, r.TimeOfDay);
    // Without a duration the runs of a start end where the next one begins, so the first run found
    // going backwards is already the latest.
    if (best.isValid() && (r.Interval == 0 || r.Duration == 0 || start.addSecs(r.Duration) <= best))
      break;
  }
  return best;
}

// Takes up to count runs from each trigger, since one trigger alone may supply all of them. A
// moment shared by several triggers appears once.
QList<QDateTime> NextTaskRuns(const TTaskDefinitionData& task, const QDateTime& after, int count)
{
  QList<QDateTime> runs;
  for (const auto& t : task.Triggers)
    runs << NextTriggerRuns(*t, after, count);
  SortUnique(runs);
  if (runs.size() > count)
    runs.erase(runs.begin() + count, runs.end());
  return runs;
}

TCalendarSpec TriggerCalendarSpec(const TTriggerData& trigger)
{
  TCalendarSpec spec;
  const std::optional<TRule> rule = RuleOf(trigger);
  if (!rule)
    return spec;
  const TRule& r = *rule;
  bool exactDays = true;
  const QStringList daySpecs = DaySpecs(r, exactDays);
  if (daySpecs.isEmpty())
    return spec;
  const QList<qint64> times = StartTimes(r);
  // True when a repetition crosses midnight. A start at 22:00, hourly for 6 hours, reaches 27
  // hours (97200 seconds), which is 03:00 on the next day.
  const bool spills = !times.isEmpty() && times.last() >= SecondsPerDay;
  if (times.isEmpty()) {
    spec.Lines << QStringLiteral("*-*-* ") + GridTimes(r.Interval, r.TimeOfDay);
    spec.Exact = false;
  } else if (spills && r.Type == Time) {
    // Each later day of a single start gets its own date.
    QMap<qint64, QList<qint64>> byDay;
    for (qint64 t : times)
      byDay[t / SecondsPerDay] << t % SecondsPerDay;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
      AddLines(spec.Lines, {r.StartDate.addDays(it.key()).toString(QStringLiteral("yyyy-MM-dd"))}, it.value());
    spec.Exact = true;
  } else if (spills) {
    // The rule's own day parts would lose the runs after midnight, so the line allows every day at
    // the folded times. Only a rule that starts every day is matched by that.
    AddLines(spec.Lines, {QStringLiteral("*-*-*")}, TimesOfDay(times));
    spec.Exact = r.Type == Daily && r.DaysInterval == 1;
  } else {
    AddLines(spec.Lines, daySpecs, times);
    spec.Exact = exactDays;
  }
  // The lines do not carry the end boundary and go on matching after it.
  if (r.End.isValid())
    spec.Exact = false;
  return spec;
}

TTimerDecision DecideTimerRun(const TTaskDefinitionData& task, const QDateTime& lastHandled, const QDateTime& now,
                              qint64 toleranceSeconds)
{
  TTimerDecision decision;
  for (const auto& t : task.Triggers) {
    const QDateTime run = LastTriggerRunAtOrBefore(*t, now);
    if (run.isValid() && (!decision.Moment.isValid() || run > decision.Moment))
      decision.Moment = run;
  }
  // The latest run was handled before, or there is none. An equal moment counts as handled, so a
  // second wake-up for the same run does not start the task again.
  if (!decision.Moment.isValid() || (lastHandled.isValid() && decision.Moment <= lastHandled))
    return decision;
  if (lastHandled.isValid()) {
    // Counts the runs strictly between the last handled one and the current one. With hourly runs
    // from 08:00, 08:00 handled and now just past 12:00, the 09:00, 10:00 and 11:00 runs make 3.
    // Without a handled moment there is nothing to count from.
    const QList<QDateTime> between = NextTaskRuns(task, lastHandled, MaxCountedMissed);
    for (const QDateTime& m : between)
      if (m < decision.Moment)
        ++decision.Missed;
  }
  // Too late and not allowed to catch up: the run itself joins the missed ones. In the same
  // example at 12:30 with a tolerance of 300 seconds, Missed becomes 4 and the task is not
  // started.
  if (!task.Settings.StartWhenAvailable && decision.Moment.secsTo(now) > toleranceSeconds) {
    ++decision.Missed;
    return decision;
  }
  decision.Due = true;
  return decision;
}
