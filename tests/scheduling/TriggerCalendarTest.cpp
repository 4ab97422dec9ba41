// The next runs the model computes for each kind of time trigger against
// what systemd's own calendar says of the timer the store writes: equal
// where the timer says the rule exactly, and equal to what the runner
// carries out of the timer's firings where it says more.

#include "scheduling/TaskUnits.h"
#include "scheduling/TriggerCalendar.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/ExternalTool.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A case keeps this date but takes its time from StartTime. Being a Wednesday, it puts the first
// Monday-or-Friday run on Friday 7 March.
const QDateTime kStart(QDate(2025, 3, 5), QTime(7, 30));  // a Wednesday
// How late a moment may be looked at and still be due. A 07:30 run looked at on 09:00 is beyond
// it, as the last test shows.
constexpr qint64 Slack = 120;

// One row of the table. Configure runs after the start time has been set, so it may read it, as
// EndBoundary does. The defaulted members let a row stop after Exact, but a row with its own
// StartTime must write BaseDaysBefore too.
struct TCalendarCase {
  const char* Name;
  TTaskTriggerType Type;
  std::function<void(TTaskTrigger&)> Configure;
  bool Exact;              // the timer says the rule exactly
  int BaseDaysBefore = 0;  // the first firings are asked for this many days before the start
  // A late start makes the repetitions cross midnight, where a run falls on another date than the
  // day that triggered it.
  QTime StartTime = QTime(7, 30);
};

// Returns the text after each "OnCalendar=", which is 11 characters long. A file that cannot be
// opened and a timer without such entries both give an empty list, so the caller has to check for
// it.
QStringList CalendarLines(const QString& timerFile)
{
  QFile f(timerFile);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QStringList lines;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
    if (line.startsWith(QStringLiteral("OnCalendar=")))
      lines << line.mid(11);
  return lines;
}

// What systemd-analyze calendar gives for the lines from base on, merged.
QList<QDateTime> SystemdFirings(const QStringList& lines, const QDateTime& base, int iterations)
{
  // Takes the first moment from "Next elapse" and the later ones from "Iter. #2" onwards. The
  // tool's extra "(in UTC)" entries do not match, so only local times are collected.
  static const QRegularExpression elapse(
      QStringLiteral(R"((?:Next elapse|Iter\. #\d+): \w+ (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}))"));
  QList<QDateTime> firings;
  for (const QString& line : lines) {
    // The base time is written without a zone and the answers are parsed without one, so both
    // sides mean local time.
    const TToolResult r = RunTool(QStringLiteral("systemd-analyze"),
                                  {QStringLiteral("calendar"), QStringLiteral("--iterations=%1").arg(iterations),
                                   QStringLiteral("--base-time=") + base.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   line});
    // An ASSERT would not compile in a function that returns a value, so a failed call is reported
    // and the loop goes on.
    EXPECT_EQ(r.ExitCode, 0) << line.toStdString() << ": " << r.Err.toStdString();
    auto it = elapse.globalMatch(QString::fromUtf8(r.Out));
    while (it.hasNext())
      firings << QDateTime::fromString(it.next().captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }
  // Each calendar line gives its own series. Sorting comes first because std::unique drops only
  // neighbouring duplicates, and two lines naming one moment count as one firing.
  std::sort(firings.begin(), firings.end());
  firings.erase(std::unique(firings.begin(), firings.end()), firings.end());
  return firings;
}

// The runs the runner carries out when the timer fires at each moment.
QList<QDateTime> RunnerRuns(const TTaskDefinitionData& task, const QList<QDateTime>& firings, const QDateTime& base,
                            int count)
{
  QList<QDateTime> runs;
  // Moves on only when a run is due, so each decision covers the moments since the last run and
  // not since the last firing.
  QDateTime last = base;
  for (const QDateTime& f : firings) {
    // The firing itself serves as the current time, so no run is late here. A nonzero Missed would
    // mean that the timer passed over a moment of the rule.
    const TTimerDecision d = DecideTimerRun(task, last, f, Slack);
    EXPECT_EQ(d.Missed, 0) << f.toString().toStdString();
    // A timer that fires more often than its rule gives firings that are not due; they are dropped
    // here.
    if (d.Due) {
      runs << d.Moment;
      last = d.Moment;
    }
    if (runs.size() == count)
      break;
  }
  return runs;
}

// Comparing texts makes a failure print both series with their weekdays.
std::string Text(const QList<QDateTime>& times)
{
  QStringList parts;
  for (const QDateTime& t : times)
    parts << t.toString(QStringLiteral("ddd yyyy-MM-dd HH:mm:ss"));
  return parts.join(QStringLiteral(", ")).toStdString();
}

class TriggerCalendar : public ::testing::TestWithParam<TCalendarCase> {};

// Registering the task is what writes the timer, so the calendar lines can be read only after it.
// The same definition then goes to the model and to the runner's decision.
TEST_P(TriggerCalendar, NextFiveRunsAgreeWithSystemdAndTheRunner)
{
  TN_REQUIRE_TOOL("systemd-analyze");
  const TCalendarCase& c = GetParam();
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  std::unique_ptr<TScheduledTask> task = NewProgramTask(*scheduler, QStringLiteral("/bin/true"), {});
  TTaskTrigger* trigger = task->NewTrigger(c.Type);
  const QDateTime start(kStart.date(), c.StartTime);
  // Set before Configure, because EndBoundary works out its end from StartTime().
  trigger->SetStartTime(DateTimeFromQt(start));
  c.Configure(*trigger);
  ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Calendar"), *task, QString(), QString()), 0);
  const QStringList lines = CalendarLines(box.Paths().UnitDir + TaskUnitNames(QStringLiteral("\\Calendar")).Timer);
  ASSERT_FALSE(lines.isEmpty());
  // Pins the flag itself, so a rule cannot slip unnoticed into the looser comparison below.
  EXPECT_EQ(TriggerCalendarSpec(*task->Definition()->Triggers[0]).Exact, c.Exact) << lines.join(" | ").toStdString();

  // One minute before the start, so that the start is itself the first of the next runs. With 31
  // days before, the base is 2 February 07:29 and the firings up to 4 March must turn out not due.
  const QDateTime base = start.addDays(-c.BaseDaysBefore).addSecs(-60);
  // Fewer than five runs are allowed: EndBoundary ends 2.5 days after the start, on 7 March at
  // 19:30, which leaves the 5th, 6th and 7th.
  const QList<QDateTime> model = NextTaskRuns(*task->Definition(), base, 5);
  ASSERT_FALSE(model.isEmpty());
  // Five firings are enough when each one is a run. Otherwise many may be rejected, before the
  // start or between runs, so 400 are asked for.
  const QList<QDateTime> firings = SystemdFirings(lines, base, c.Exact && c.BaseDaysBefore == 0 ? 5 : 400);
  EXPECT_EQ(Text(RunnerRuns(*task->Definition(), firings, base, 5)), Text(model))
      << "timer: " << lines.join(" | ").toStdString();
  // The raw firings can equal the model only if the timer says the whole rule and none of them
  // lies before the start.
  if (c.Exact && c.BaseDaysBefore == 0)
    EXPECT_EQ(Text(firings.mid(0, 5)), Text(model)) << "timer: " << lines.join(" | ").toStdString();
}

// The last argument names each test from its row, so a Name must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TriggerCalendar,
    ::testing::Values(
        TCalendarCase{"Once", TTaskTriggerType::ttTime, [](TTaskTrigger&) {}, true},
        TCalendarCase{"OnceRepeated", TTaskTriggerType::ttTime,
                      [](TTaskTrigger& t) {
                        // Interval and duration are in seconds: the runs are 07:30, 07:50, 08:10,
                        // 08:30 and 08:50, all inside the two hours.
                        t.SetInterval(20 * 60);
                        t.SetDuration(2 * 3600);
                      },
                      true},
        TCalendarCase{"OnceRepeatedPastMidnight", TTaskTriggerType::ttTime,
                      [](TTaskTrigger& t) {
                        // From 23:00 every 30 minutes, so the third run is already 00:00 on 6
                        // March.
                        t.SetInterval(30 * 60);
                        t.SetDuration(2 * 3600);
                      },
                      true, 0, QTime(23, 0)},
        TCalendarCase{"OnceRepeatedForever", TTaskTriggerType::ttTime, [](TTaskTrigger& t) { t.SetInterval(90 * 60); },
                      false},
        TCalendarCase{"DailyEveryDay", TTaskTriggerType::ttDaily, [](TTaskTrigger&) {}, true},
        TCalendarCase{"DailyEveryThirdDay", TTaskTriggerType::ttDaily, [](TTaskTrigger& t) { t.SetDaysInterval(3); },
                      false},
        TCalendarCase{"DailyRepeated", TTaskTriggerType::ttDaily,
                      [](TTaskTrigger& t) {
                        // Eight hours is no multiple of 90 minutes: the last repetition is at
                        // 15:00, half an hour before the end.
                        t.SetInterval(90 * 60);
                        t.SetDuration(8 * 3600);
                      },
                      true},
        TCalendarCase{"DailyRepeatedPastMidnight", TTaskTriggerType::ttDaily,
                      [](TTaskTrigger& t) {
                        t.SetInterval(3600);
                        t.SetDuration(4 * 3600);
                      },
                      true, 0, QTime(22, 0)},
        TCalendarCase{"DailyRepeatedWithoutEnd", TTaskTriggerType::ttDaily, [](TTaskTrigger& t) { t.SetInterval(7 * 60); },
                      false},
        TCalendarCase{"WeeklyMondayFriday", TTaskTriggerType::ttWeekly, [](TTaskTrigger& t) { t.SetDaysOfWeek(2 | 32); },
                      true},
        TCalendarCase{"WeeklyEverySecondWeek", TTaskTriggerType::ttWeekly,
                      [](TTaskTrigger& t) {
                        // Bit 0 is Sunday, so 2 | 32 is Monday and Friday. A systemd calendar line
                        // can name weekdays but not every second week, so the runner has to drop
                        // the weeks between.
                        t.SetDaysOfWeek(2 | 32);
                        t.SetWeeksInterval(2);
                      },
                      false},
        TCalendarCase{"WeeklyRepeatedPastMidnight", TTaskTriggerType::ttWeekly,
                      [](TTaskTrigger& t) {
                        // Only Sunday is chosen, yet the repetitions 23:30, 23:50 and 00:10 run on
                        // into Monday.
                        t.SetDaysOfWeek(1);
                        t.SetInterval(20 * 60);
                        t.SetDuration(3600);
                      },
                      false, 0, QTime(23, 30)},
        TCalendarCase{"MonthlyDaysAndLastDay", TTaskTriggerType::ttMonthly,
                      [](TTaskTrigger& t) {
                        // Bit 0 is the 1st, bit 14 the 15th and bit 31 the last day. After 5 March
                        // that gives 15 and 31 March, then 1, 15 and 30 April.
                        t.SetDaysOfMonth(0x80004001u);
                        t.SetMonthsOfYear(0xFFF);
                      },
                      true},
        TCalendarCase{"MonthlyLeapDay", TTaskTriggerType::ttMonthly,
                      [](TTaskTrigger& t) {
                        // Bit 28 is the 29th and month mask 2 is February, so the first run is in
                        // 2028 and the fifth in 2044.
                        t.SetDaysOfMonth(1u << 28);
                        t.SetMonthsOfYear(2);
                      },
                      true},
        TCalendarCase{"MonthlyThirtyFirstInSomeMonths", TTaskTriggerType::ttMonthly,
                      [](TTaskTrigger& t) {
                        // Bit 30 is the 31st and 0x0F0 is May to August. June has no 31st and must
                        // be passed over, not moved to another day.
                        t.SetDaysOfMonth(1u << 30);
                        t.SetMonthsOfYear(0x0F0);
                      },
                      true},
        TCalendarCase{"MonthlyFirstAndLastWeek", TTaskTriggerType::ttMonthlyDow,
                      [](TTaskTrigger& t) {
                        // Bit 0 is the first week and 16 the last, which is the fourth or the
                        // fifth occurrence of the weekday depending on the month.
                        t.SetWeeksOfMonth(1 | 16);
                        t.SetDaysOfWeek(2 | 32);
                        t.SetMonthsOfYear(0xFFF);
                      },
                      true},
        TCalendarCase{"MonthlySecondThirdWednesday", TTaskTriggerType::ttMonthlyDow,
                      [](TTaskTrigger& t) {
                        // Second and third Wednesday of January, March and September: 12 and 19
                        // March, 10 and 17 September, then 14 January 2026.
                        t.SetWeeksOfMonth(2 | 4);
                        t.SetDaysOfWeek(8);
                        t.SetMonthsOfYear(1 | 4 | 256);
                      },
                      true},
        TCalendarCase{"MonthlyByWeekRepeated", TTaskTriggerType::ttMonthlyDow,
                      [](TTaskTrigger& t) {
                        t.SetWeeksOfMonth(16);
                        t.SetDaysOfWeek(1);
                        t.SetMonthsOfYear(0xFFF);
                        t.SetInterval(3600);
                        t.SetDuration(3 * 3600);
                      },
                      true},
        TCalendarCase{"EndBoundary", TTaskTriggerType::ttDaily,
                      [](TTaskTrigger& t) { t.SetEndTime(t.StartTime() + 2.5); }, false},
        TCalendarCase{"StartInAMonth", TTaskTriggerType::ttDaily, [](TTaskTrigger&) {}, true, 31}),
    [](const ::testing::TestParamInfo<TCalendarCase>& info) { return std::string(info.param.Name); });

// Calls the decision directly with hand-made times, without a store or systemd.
TEST(TimerDecision, LateMomentsAreMissedUnlessMissedStartsRunAndEachRunsOnce)
{
  TTaskDefinitionData task;
  auto t = std::make_shared<TTriggerData>();
  t->Type = TriggerKind::Daily;
  t->StartBoundary = QStringLiteral("2025-03-05T07:30:00");
  task.Triggers.push_back(t);
  // Earlier than the first run on the 5th, so the days between the two must not count as missed.
  const QDateTime registered(QDate(2025, 3, 1), QTime(12, 0));
  const QDateTime late(QDate(2025, 3, 8), QTime(9, 0));

  TTimerDecision d = DecideTimerRun(task, registered, late, Slack);
  EXPECT_FALSE(d.Due);
  // The moment is filled in even when nothing is due: it is the latest one not after the current
  // time.
  EXPECT_EQ(d.Moment, QDateTime(QDate(2025, 3, 8), QTime(7, 30)));
  EXPECT_EQ(d.Missed, 4);  // the 5th to the 7th, and the 8th itself

  // Now the latest moment runs although it is 90 minutes late, so only the 5th, 6th and 7th remain
  // missed.
  task.Settings.StartWhenAvailable = true;
  d = DecideTimerRun(task, registered, late, Slack);
  EXPECT_TRUE(d.Due);
  EXPECT_EQ(d.Missed, 3);
  // With that moment given as the last run, the same firing finds nothing more to do.
  EXPECT_FALSE(DecideTimerRun(task, d.Moment, late, Slack).Due);
  // One minute before the first run nothing is due, even with late starts allowed.
  EXPECT_FALSE(DecideTimerRun(task, registered, QDateTime(QDate(2025, 3, 5), QTime(7, 29)), Slack).Due);
}

}  // namespace
