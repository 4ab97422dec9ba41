/*
 * Checks the sentence a trigger gives of itself and the names of the trigger kinds. Each table row
 * makes a trigger of one type on a bare task, gives it the common start, lets Configure change it
 * and compares TriggerString() with the text from Expected. Day names, month names and dates are
 * put together through helpers when the test runs, while the words around them are fixed English.
 * A second, smaller test covers the step from a kind's number to its text and type, including a
 * number that has no kind.
 */
#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "foundation/ProgUtils.h"
#include "scheduling/TaskDefinition.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A TDateTime counts days, with the time of day as the fraction: 07:30 is 0.3125.
const TDateTime kStart = DateTimeFromQt(QDateTime(QDate(2025, 3, 5), QTime(7, 30)));

// The floor cuts off the time of day, so only the date part of the start is formatted.
QString Date()
{
  return DateToDisplayStr(std::floor(kStart));
}

// Months count from 1 here, while the trigger masks count from bit 0: mask 64 is bit 6 and so
// month 7. The name comes from the default locale.
QString Month(int m)
{
  return QLocale().monthName(m, QLocale::LongFormat);
}

// Expected is a function and not a text, so its names and dates are worked out when the row's test
// runs and not while the table is built.
struct TSentenceCase {
  const char* Name;
  TTaskTriggerType Type;
  std::function<void(TTaskTrigger&)> Configure;
  std::function<QString()> Expected;
};

class TriggerSentence : public ::testing::TestWithParam<TSentenceCase> {};

// The start time is set before Configure, so a row can take it away again with SetStartTime(0).
TEST_P(TriggerSentence, DescribesTheTrigger)
{
  // The sentence needs only the definition, so no scheduler or store is set up. NewTrigger hands
  // out a plain pointer that the test does not delete.
  TScheduledTask task(std::make_shared<TTaskDefinitionData>());
  TTaskTrigger* trigger = task.NewTrigger(GetParam().Type);
  trigger->SetStartTime(kStart);
  GetParam().Configure(*trigger);
  EXPECT_EQ(trigger->TriggerString(), GetParam().Expected()) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TriggerSentence,
    ::testing::Values(
        TSentenceCase{"Once", TTaskTriggerType::ttTime, [](TTaskTrigger&) {},
                      [] { return "At 07:30 on " + Date(); }},
        TSentenceCase{"WeeklyEveryWeek", TTaskTriggerType::ttWeekly,
                      [](TTaskTrigger& t) { t.SetDaysOfWeek(2 | 32); },
                      [] {
                        // The two day counts differ: GetLongDayName runs from 1 for Monday to 7
                        // for Sunday, while the mask has Sunday at bit 0. Mask 2 is therefore day
                        // 1 and mask 32 day 5.
                        return "At 07:30 every " + GetLongDayName(1) + ", " + GetLongDayName(5) +
                               " of every week, starting " + Date();
                      }},
        TSentenceCase{"WeeklyEveryThirdWeek", TTaskTriggerType::ttWeekly,
                      [](TTaskTrigger& t) {
                        // Same days as the row before; only the interval differs, which turns
                        // "every week" into "every 3 weeks".
                        t.SetDaysOfWeek(2 | 32);
                        t.SetWeeksInterval(3);
                      },
                      [] {
                        return "At 07:30 every " + GetLongDayName(1) + ", " + GetLongDayName(5) +
                               " of every 3 weeks, starting " + Date();
                      }},
        // Without a day to run on the sentence says so, as the timer
        // (which gets no calendar line) does.
        TSentenceCase{"WeeklyWithoutDays", TTaskTriggerType::ttWeekly,
                      [](TTaskTrigger& t) { t.SetDaysOfWeek(0); },
                      [] { return QStringLiteral("At 07:30 on no day: this schedule never runs"); }},
        TSentenceCase{"MonthlyWithoutDays", TTaskTriggerType::ttMonthly,
                      [](TTaskTrigger& t) {
                        // All twelve months are chosen, so the missing day alone must lead to the
                        // "never runs" sentence.
                        t.SetDaysOfMonth(0);
                        t.SetMonthsOfYear(0xFFF);
                      },
                      [] { return QStringLiteral("At 07:30 on no day: this schedule never runs"); }},
        TSentenceCase{"MonthlyWithoutMonths", TTaskTriggerType::ttMonthly,
                      [](TTaskTrigger& t) {
                        // The reverse of the row before: a day is chosen but no month.
                        t.SetDaysOfMonth(1);
                        t.SetMonthsOfYear(0);
                      },
                      [] { return QStringLiteral("At 07:30 on no day: this schedule never runs"); }},
        TSentenceCase{"MonthlyWeekdayWithoutWeeks", TTaskTriggerType::ttMonthlyDow,
                      [](TTaskTrigger& t) {
                        // Weekday and month are set. A weekday rule needs its weeks as well, so
                        // one empty mask of the three is enough.
                        t.SetWeeksOfMonth(0);
                        t.SetDaysOfWeek(2);
                        t.SetMonthsOfYear(1);
                      },
                      [] { return QStringLiteral("At 07:30 on no day: this schedule never runs"); }},
        TSentenceCase{"MonthlyWithLastDay", TTaskTriggerType::ttMonthly,
                      [](TTaskTrigger& t) {
                        // The mask reads from the lowest bit up: bit 0 is 1, bit 14 is 15 and bit
                        // 31 is "Last", which comes after the numbered days. Months 1 | 64 are
                        // January and July.
                        t.SetDaysOfMonth(0x80004001u);
                        t.SetMonthsOfYear(1 | 64);
                      },
                      [] { return "At 07:30 on 1, 15, Last of " + Month(1) + ", " + Month(7) + ", starting " + Date(); }},
        TSentenceCase{"MonthlyLastSunday", TTaskTriggerType::ttMonthlyDow,
                      [](TTaskTrigger& t) {
                        // The last week is chosen by its own setter and not through the week mask.
                        // Day mask 1 is Sunday, day 7 for GetLongDayName. This sentence names the
                        // start date but not the time.
                        t.SetRunOnLastWeekOfMonth(true);
                        t.SetDaysOfWeek(1);
                        t.SetMonthsOfYear(2);
                      },
                      [] { return "Runs on the Last " + GetLongDayName(7) + ", each " + Month(2) + " starting " + Date(); }},
        TSentenceCase{"DailyEveryDayRepeated", TTaskTriggerType::ttDaily,
                      [](TTaskTrigger& t) {
                        // Seconds are turned into words: 3600 is "1 hour" and 28800 "8 hours". The
                        // row without a duration below ends in "indefinitely" instead.
                        t.SetInterval(3600);
                        t.SetDuration(8 * 3600);
                      },
                      [] {
                        return QStringLiteral(
                            "At 07:30 every day - After triggered, repeat every 1 hour for a duration of 8 hours");
                      }},
        TSentenceCase{"DailyEverySecondDayRepeated", TTaskTriggerType::ttDaily,
                      [](TTaskTrigger& t) {
                        // The largest unit that fits is used, in whole numbers: 5400 seconds read
                        // as "1 hour" and 86400 as "1 day", not 24 hours.
                        t.SetDaysInterval(2);
                        t.SetInterval(5400);
                        t.SetDuration(86400);
                      },
                      [] {
                        return QStringLiteral(
                            "At 07:30 every 2 days - After triggered, repeat every 1 hour for a duration of 1 day");
                      }},
        TSentenceCase{"RepeatedWithoutEnd", TTaskTriggerType::ttDaily,
                      [](TTaskTrigger& t) { t.SetInterval(1800); },
                      [] { return QStringLiteral("At 07:30 every day - After triggered, repeat every 30 minutes indefinitely"); }},
        TSentenceCase{"LogonOfAnyUser", TTaskTriggerType::ttLogon,
                      [](TTaskTrigger& t) {
                        // No user means any user, and a start of 0 means no start, so the
                        // "starting at" part is left out. The next row keeps both and shows the
                        // difference.
                        t.SetLogonUserId(QString());
                        t.SetStartTime(0);
                      },
                      [] { return QStringLiteral("At logon of any user"); }},
        TSentenceCase{"LogonOfUser", TTaskTriggerType::ttLogon,
                      [](TTaskTrigger& t) { t.SetLogonUserId(QStringLiteral("bob")); },
                      [] { return "At logon of bob, starting at 07:30 on " + Date(); }},
        TSentenceCase{"EventWithoutStart", TTaskTriggerType::ttEvent,
                      [](TTaskTrigger& t) { t.SetStartTime(0); }, [] { return QStringLiteral("On an event"); }},
        TSentenceCase{"Boot", TTaskTriggerType::ttBoot, [](TTaskTrigger&) {},
                      [] { return "At system startup, starting at 07:30 on " + Date(); }},
        TSentenceCase{"Idle", TTaskTriggerType::ttIdle, [](TTaskTrigger&) {},
                      [] { return QStringLiteral("When computer is idle"); }},
        TSentenceCase{"Registration", TTaskTriggerType::ttRegistration, [](TTaskTrigger&) {},
                      [] { return QStringLiteral("When task is created or modified"); }},
        TSentenceCase{"SessionState", TTaskTriggerType::ttSessionStateChange, [](TTaskTrigger&) {},
                      [] { return QStringLiteral("Unknown"); }}),
    [](const ::testing::TestParamInfo<TSentenceCase>& info) { return std::string(info.param.Name); });

// MonthlyDow shares the text "Monthly", so the text alone does not tell the two monthly kinds
// apart. For 10, which has no kind, text and type must both fall back to custom.
TEST(TriggerTypeText, NamesEachKindAndEveryOtherNumberCustom)
{
  EXPECT_EQ(TriggerTypeText(TriggerKind::SessionStateChange), QStringLiteral("On session state change"));
  EXPECT_EQ(TriggerTypeText(TriggerKind::MonthlyDow), QStringLiteral("Monthly"));
  EXPECT_EQ(TriggerTypeText(10), QStringLiteral("Custom trigger"));
  EXPECT_EQ(TriggerTypeOf(10), TTaskTriggerType::ttCustom);
  EXPECT_EQ(TriggerTypeOf(TriggerKind::SessionStateChange), TTaskTriggerType::ttSessionStateChange);
}

}  // namespace
