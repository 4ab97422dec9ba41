/*
 * Pins down the text forms that task definitions use for durations, dates and counts. Duration
 * tests run from tables: one direction reads texts into seconds, the other writes seconds and
 * feeds the result back through the reader. Date tests build expected values with Local, so they
 * hold in whatever time zone the process runs in. The one test that needs fixed offsets switches
 * TZ for a block and calls tzset both inside and after it.
 */
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskXml.h"
#include "tests/support/EnvVar.h"

#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

struct TDurationCase {
  const char* Text;
  qint64 Seconds;
};

// Empty fixture; it only carries the table row that GetParam returns.
class DurationRead : public ::testing::TestWithParam<TDurationCase> {};

TEST_P(DurationRead, ReadsEveryPartInSixtyFourBits)
{
  EXPECT_EQ(IsoDurationToSeconds(QString::fromLatin1(GetParam().Text)), GetParam().Seconds) << GetParam().Text;
}

// P1DT12H is 86400 + 43200 = 129600. A month counts as 30 days and a year as 365, whatever the
// calendar says. The fraction in PT1.5S is dropped, and P100000D gives 8640000000, which does not
// fit in 32 bits. Malformed T5M reads as 0, the same as PT0S, so the number alone does not tell a
// bad text from a zero duration.
INSTANTIATE_TEST_SUITE_P(
    Table, DurationRead,
    ::testing::Values(TDurationCase{"PT90000S", 90000}, TDurationCase{"P1DT12H", 129600}, TDurationCase{"P2W", 1209600},
                      TDurationCase{"PT1H30M", 5400}, TDurationCase{"pt15m", 900}, TDurationCase{"P2D", 172800},
                      TDurationCase{"PT0S", 0}, TDurationCase{"", 0}, TDurationCase{"T5M", 0},
                      TDurationCase{"P1M", 30 * 86400}, TDurationCase{"P1Y", 365 * 86400},
                      TDurationCase{"PT1.5S", 1}, TDurationCase{"P100000D", 8640000000}));

struct TDurationWrite {
  qint64 Seconds;
  const char* Text;
};

class DurationWrite : public ::testing::TestWithParam<TDurationWrite> {};

TEST_P(DurationWrite, WritesDaysWithTheRestAndReadsItBack)
{
  const QString text = SecondsToIsoDuration(GetParam().Seconds);
  EXPECT_EQ(text, QString::fromLatin1(GetParam().Text));
  EXPECT_EQ(IsoDurationToSeconds(text), GetParam().Seconds);
  // Zero seconds is written as an empty text, which IsIsoDuration rejects, so the form is checked
  // only when there is one.
  if (!text.isEmpty()) {
    EXPECT_TRUE(IsIsoDuration(text)) << text.toStdString();
  }
}

// Days are split off first: 90000 is 86400 + 3600, hence P1DT1H. The writer uses no weeks, so
// 1209600 becomes P14D although the reader also takes P2W.
INSTANTIATE_TEST_SUITE_P(Table, DurationWrite,
                         ::testing::Values(TDurationWrite{59, "PT59S"}, TDurationWrite{86399, "PT23H59M59S"},
                                           TDurationWrite{86400, "P1D"}, TDurationWrite{90000, "P1DT1H"},
                                           TDurationWrite{129600, "P1DT12H"}, TDurationWrite{108000, "P1DT6H"},
                                           TDurationWrite{1209600, "P14D"}, TDurationWrite{0, ""}));

TEST(DurationText, OnlyWellFormedTextsAreDurations)
{
  for (const char* good : {"PT1H", "P2W", "P1DT12H", "PT0S", "p1d", "PT1.5S"})
    EXPECT_TRUE(IsIsoDuration(QString::fromLatin1(good))) << good;
  // A T needs a time part after it (P1DT fails), and each number needs its unit (PT1H2 fails).
  for (const char* bad : {"", "P", "PT", "T5M", "P1X", "1H", "PT1H2", "P1DT"})
    EXPECT_FALSE(IsIsoDuration(QString::fromLatin1(bad))) << bad;
}

TDateTime Local(int y, int mo, int d, int h, int mi, int s = 0)
{
  return DateTimeFromQt(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

TEST(IsoDateTime, ReadsClockTimesAndHonoursZones)
{
  const TIsoDateTime plain = ParseIsoDateTime(QStringLiteral("2024-03-05T07:30:00"));
  // Without a zone the text is taken as local clock time, and HasZone tells the caller so.
  EXPECT_DOUBLE_EQ(plain.Value, Local(2024, 3, 5, 7, 30));
  EXPECT_FALSE(plain.HasZone);

  const QDateTime utc(QDate(2024, 3, 5), QTime(7, 30), QTimeZone::utc());
  const TIsoDateTime zulu = ParseIsoDateTime(QStringLiteral("2024-03-05T07:30:00Z"));
  EXPECT_TRUE(zulu.HasZone);
  EXPECT_DOUBLE_EQ(zulu.Value, DateTimeFromQt(utc.toLocalTime()));
  // 08:30 at +01:00 is 07:30 UTC, the same moment as the Z text, so both must give one value. The
  // milliseconds must not disturb the zone part.
  const TIsoDateTime plusOne = ParseIsoDateTime(QStringLiteral("2024-03-05T08:30:00.000+01:00"));
  EXPECT_TRUE(plusOne.HasZone);
  EXPECT_DOUBLE_EQ(plusOne.Value, zulu.Value);

  // Impossible dates and trailing text are refused outright rather than adjusted or cut; 0 is the
  // value for no date.
  for (const char* bad : {"2024-13-45T00:00:00", "", "yesterday", "2024-03-05T07:30:00 garbage", "2024-02-30"})
    EXPECT_EQ(ParseIsoDateTime(QString::fromLatin1(bad)).Value, 0) << bad;
}

TEST(IsoDateTime, WritesWholeSecondsAndNothingForNoDate)
{
  EXPECT_EQ(DateTimeToIsoText(0, true), QString());
  // TDateTime counts in days, so 0.4 / 86400 adds 0.4 of a second, which must not show in the
  // text.
  EXPECT_EQ(DateTimeToIsoText(Local(2024, 3, 5, 7, 30, 9) + 0.4 / 86400, false), QStringLiteral("2024-03-05T07:30:09"));
  // The offset in this text depends on the machine, so it is checked by reading it back instead of
  // against a literal.
  const QString zoned = DateTimeToIsoText(Local(2024, 3, 5, 7, 30), true);
  EXPECT_DOUBLE_EQ(IsoTextToDateTime(zoned), Local(2024, 3, 5, 7, 30)) << zoned.toStdString();
}

// The offset belongs to the moment written, not to today.
TEST(IsoDateTime, OffsetIsTheOneOfTheValuesOwnMoment)
{
  if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
    GTEST_SKIP() << "no time zone data (tzdata)";
  QString summer, winter;
  double summerBack = 0, winterBack = 0, expectedSummer = 0, expectedWinter = 0;
  {
    // Everything that depends on the zone, the expected values included, is computed inside this
    // block; the EXPECT lines after it only compare finished results.
    TEnvVar tz("TZ", "Europe/Berlin");
    tzset();
    summer = DateTimeToIsoText(Local(2024, 7, 1, 12, 0), true);
    winter = DateTimeToIsoText(Local(2024, 1, 15, 12, 0), true);
    summerBack = IsoTextToDateTime(summer);
    winterBack = IsoTextToDateTime(winter);
    expectedSummer = Local(2024, 7, 1, 12, 0);
    expectedWinter = Local(2024, 1, 15, 12, 0);
  }
  // The C library keeps its own zone state, so it has to read TZ again once the block's guard is
  // gone, or later tests could go on with Berlin time.
  tzset();
  EXPECT_EQ(summer, QStringLiteral("2024-07-01T12:00:00+02:00"));
  EXPECT_EQ(winter, QStringLiteral("2024-01-15T12:00:00+01:00"));
  EXPECT_DOUBLE_EQ(summerBack, expectedSummer);
  EXPECT_DOUBLE_EQ(winterBack, expectedWinter);
}

TEST(IsoDateTime, TaskTimesBefore2000AreNever)
{
  // One minute before 2000 already gives the empty text.
  EXPECT_EQ(TaskDateTimeToStr(Local(1999, 12, 31, 23, 59)), QString());
  EXPECT_FALSE(TaskDateTimeToStr(Local(2024, 3, 5, 7, 30)).isEmpty());
}

TEST(FormatNumber, OneTakesTheSingularEveryOtherNumberThePlural)
{
  // The singular text is returned as it stands, while %u in the plural is replaced by the number;
  // 0 takes the plural.
  EXPECT_EQ(FormatNumberText(QStringLiteral("1 day"), QStringLiteral("%u days"), 1), QStringLiteral("1 day"));
  EXPECT_EQ(FormatNumberText(QStringLiteral("1 day"), QStringLiteral("%u days"), 0), QStringLiteral("0 days"));
  EXPECT_EQ(FormatNumberText(QStringLiteral("1 day"), QStringLiteral("%u days"), 12), QStringLiteral("12 days"));
}

}  // namespace
