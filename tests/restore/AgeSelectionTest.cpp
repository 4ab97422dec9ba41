// The age selection's references and comparisons, and the overwrite rule.
#include "restore/AgeSelection.h"

#include "restore/RestoreTask.h"
#include "tests/support/EnvVar.h"

#include <QDate>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Unix seconds of a local date and time.
qint64 Local(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
  // The date is read in the process's own time zone, so expected values and the code under test
  // shift together and the cases hold whatever zone the machine is set to.
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::LocalTime).toSecsSinceEpoch();
}

// One row of the table: Mode and Count go in; Reference, Type and Text must come out.
struct TAgeCase {
  int Mode;
  int Count;
  QDate Reference;  // local midnight of it
  int Type;
  // Compared as a prefix only. In modes 1, 2 and 11 the text goes on after it, and that rest is
  // left open.
  const char* Text;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const TAgeCase& c)
{
  return os << "mode " << c.Mode << " count " << c.Count;
}

// Today is 2024-03-31; the dialog's date 2024-02-29.
class AgeModes : public testing::TestWithParam<TAgeCase> {};

TEST_P(AgeModes, GiveTheReferenceTheTypeAndTheText)
{
  const TAgeCase& c = GetParam();
  // Both dates are passed in, so no row depends on the day of the run. Modes 1, 2 and 11 take
  // their reference from the first date, modes 3 to 10 count back from the second.
  const TAgeSelection s = GetAgeSelection(c.Mode, c.Count, QDate(2024, 2, 29), QDate(2024, 3, 31));
  EXPECT_EQ(s.Type, c.Type);
  EXPECT_EQ(s.Ref, LocalDayStart(c.Reference));
  EXPECT_TRUE(s.Text.startsWith(QString::fromUtf8(c.Text))) << s.Text.toStdString();
}

// Modes 0 and 12 take everything and refer to the midnight after today. Among modes 1 to 10 the
// odd ones mean older, the even ones since. Weeks are plain days: mode 5 with count 2 goes 14 days
// back from 31 March to 17 March. Months and years follow the calendar: mode 8 with count 13 would
// reach 31 February 2023 and is cut to the 28th.
INSTANTIATE_TEST_SUITE_P(
    Table, AgeModes,
    testing::Values(TAgeCase{0, 1, QDate(2024, 4, 1), TAgeType::All, "All files"},
                    TAgeCase{12, 1, QDate(2024, 4, 1), TAgeType::All, "All files"},
                    TAgeCase{1, 1, QDate(2024, 2, 29), TAgeType::Older, "Only files older than "},
                    TAgeCase{2, 1, QDate(2024, 2, 29), TAgeType::Since, "Only files since "},
                    TAgeCase{3, 1, QDate(2024, 3, 30), TAgeType::Older, "Only files older than 1 day"},
                    TAgeCase{4, 10, QDate(2024, 3, 21), TAgeType::Since, "Only files not older than 10 days"},
                    TAgeCase{5, 2, QDate(2024, 3, 17), TAgeType::Older, "Only files older than 2 weeks"},
                    TAgeCase{6, 1, QDate(2024, 3, 24), TAgeType::Since, "Only files not older than 1 week"},
                    // Calendar months: from the 31st one month back is the last of February.
                    TAgeCase{7, 1, QDate(2024, 2, 29), TAgeType::Older, "Only files older than 1 month"},
                    TAgeCase{8, 13, QDate(2023, 2, 28), TAgeType::Since, "Only files not older than 13 months"},
                    TAgeCase{9, 1, QDate(2023, 3, 31), TAgeType::Older, "Only files older than 1 year"},
                    TAgeCase{10, 4, QDate(2020, 3, 31), TAgeType::Since, "Only files not older than 4 years"},
                    TAgeCase{11, 1, QDate(2024, 2, 29), TAgeType::OnDay, "Only files only this date "},
                    // A count below 1 counts as 1.
                    TAgeCase{3, 0, QDate(2024, 3, 30), TAgeType::Older, "Only files older than 1 day"}));

TEST(MatchesAge, ComparesWithTheReferenceBySixtyFourBitSeconds)
{
  const qint64 day = Local(2024, 3, 10);
  // Only this date: the whole local day, not the next midnight.
  EXPECT_TRUE(MatchesAge(TAgeType::OnDay, Local(2024, 3, 10, 23, 59, 59), day));
  // The first second belongs to the day, the next midnight and the second before the day do not.
  EXPECT_TRUE(MatchesAge(TAgeType::OnDay, day, day));
  EXPECT_FALSE(MatchesAge(TAgeType::OnDay, Local(2024, 3, 11), day));
  EXPECT_FALSE(MatchesAge(TAgeType::OnDay, day - 1, day));
  // Older is strict and Since includes the reference, so a file written exactly then falls under
  // one of them and not under both.
  EXPECT_TRUE(MatchesAge(TAgeType::Older, day - 1, day));
  EXPECT_FALSE(MatchesAge(TAgeType::Older, day, day));
  EXPECT_TRUE(MatchesAge(TAgeType::Since, day, day));
  EXPECT_TRUE(MatchesAge(TAgeType::All, -5, day));
  // A type value without a meaning here matches nothing, even when the time equals the reference.
  EXPECT_FALSE(MatchesAge(7, day, day));
  // Before 1970 and after 2106 the order holds (32 unsigned bits would turn it).
  const qint64 y1960 = Local(1960, 6, 1);
  const qint64 y2200 = Local(2200, 6, 1);
  // 1 June 1960 lies about 302 million seconds before 1970. Held in 32 unsigned bits it would read
  // as about 3.99 billion, later than the 1.7 billion of 2024.
  EXPECT_TRUE(MatchesAge(TAgeType::Older, y1960, day));
  EXPECT_FALSE(MatchesAge(TAgeType::Since, y1960, day));
  EXPECT_TRUE(MatchesAge(TAgeType::Since, y2200, day));
  EXPECT_FALSE(MatchesAge(TAgeType::Older, y2200, day));
}

TEST(MatchesAge, TheReferenceIsTheUsersLocalMidnightInUtc)
{
  // In a zone far from UTC a file written late on the chosen day is still
  // on that day, whichever way the offset goes.
  for (const char* zone : {"Pacific/Auckland", "America/Los_Angeles"}) {
    TEnvVar tz("TZ", zone);
    // The C library may keep the zone it read earlier, so TZ has to be read again after each
    // change.
    tzset();
    const TAgeSelection s = GetAgeSelection(11, 1, QDate(2024, 7, 4), QDate(2024, 7, 10));
    // These times carry their zone themselves, so the expected answer does not rest on TZ. 23:30
    // in Los Angeles is already 06:30 UTC on 5 July; a day counted in UTC would lose this file.
    const QDateTime lateThatDay(QDate(2024, 7, 4), QTime(23, 30), QTimeZone(zone));
    // The opposite error: 00:30 on 5 July in Auckland is still 12:30 UTC on 4 July, which a day
    // counted in UTC would take.
    const QDateTime earlyNextDay(QDate(2024, 7, 5), QTime(0, 30), QTimeZone(zone));
    EXPECT_TRUE(MatchesAge(s.Type, lateThatDay.toSecsSinceEpoch(), s.Ref)) << zone;
    EXPECT_FALSE(MatchesAge(s.Type, earlyNextDay.toSecsSinceEpoch(), s.Ref)) << zone;
  }
  // By now the loop's last TEnvVar is gone; the C library reads TZ as it stands again, so that
  // later tests don't run in the loop's zone.
  tzset();
}

struct TOverwriteCase {
  const char* Name;
  int Mode;
  bool DestExists;
  // Positive when the stored file is the newer one, which is when WhenOlder may replace the
  // destination.
  qint64 StoredMinusDest;  // seconds
  // Seconds by which two times may differ and still count as equal.
  int DeltaTime;
  bool DstIgnore;
  bool Taken;
};

std::ostream& operator<<(std::ostream& os, const TOverwriteCase& c)
{
  return os << c.Name;
}

class OverwriteRule : public testing::TestWithParam<TOverwriteCase> {};

TEST_P(OverwriteRule, TakesTheStoredFileAsTheModeSays)
{
  const TOverwriteCase& c = GetParam();
  // The braces fill the rule by position: mode, tolerance, then the flag for the one-hour shift.
  const TOverwriteRule rule{c.Mode, c.DeltaTime, c.DstIgnore};
  // The base time is arbitrary, as the rows only state differences from it.
  const qint64 dest = 1700000000;
  EXPECT_EQ(rule.Takes(dest + c.StoredMinusDest, c.DestExists, dest), c.Taken);
}

// With a tolerance of 2, a lead of 2 seconds keeps the destination and 3 replaces it. With the
// shift ignored, the same tolerance applies around 3600: 3602 is still taken for the shift, 3603
// is a real difference. The names become test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteRule,
    testing::Values(TOverwriteCase{"all_replaces_newer", OverwriteModes::All, true, -100, 2, false, true},
                    TOverwriteCase{"unknown_mode_is_all", 7, true, -100, 2, false, true},
                    TOverwriteCase{"none_keeps_existing", OverwriteModes::None, true, 100, 2, false, false},
                    TOverwriteCase{"none_fills_missing", OverwriteModes::None, false, 0, 2, false, true},
                    TOverwriteCase{"older_fills_missing", OverwriteModes::WhenOlder, false, -100, 2, false, true},
                    TOverwriteCase{"older_replaces_older", OverwriteModes::WhenOlder, true, 3, 2, false, true},
                    TOverwriteCase{"within_tolerance", OverwriteModes::WhenOlder, true, 2, 2, false, false},
                    TOverwriteCase{"destination_newer", OverwriteModes::WhenOlder, true, -3600, 2, false, false},
                    TOverwriteCase{"one_hour_counts", OverwriteModes::WhenOlder, true, 3600, 2, false, true},
                    TOverwriteCase{"one_hour_is_the_dst_shift", OverwriteModes::WhenOlder, true, 3600, 2, true, false},
                    TOverwriteCase{"one_hour_and_a_bit", OverwriteModes::WhenOlder, true, 3602, 2, true, false},
                    TOverwriteCase{"beyond_the_shift", OverwriteModes::WhenOlder, true, 3603, 2, true, true},
                    // Differences beyond 32 bits compare as they are.
                    TOverwriteCase{"centuries_apart", OverwriteModes::WhenOlder, true, 5000000000LL, 2, false, true}),
    [](const testing::TestParamInfo<TOverwriteCase>& info) { return std::string(info.param.Name); });

}  // namespace
