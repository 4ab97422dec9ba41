// The date placeholders for every day from 2015 to 2030 against Python's
// calendar and GNU date (ISO week, week-numbering year, day of week).

#include "foundation/PlaceHolders.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

const QDate First(2015, 1, 1);
const QDate Last(2030, 12, 31);
// The tokens in the order of date's format below.
const QString Tokens = "%yaw%|%week%|%dnw%|%date%|%day%|%dom%|%month%|%year%";

// Gives one line per day in order, so index i is the day First.addDays(i). Noon exists on every
// day, while midnight can be skipped where clocks change at that hour.
QStringList OurLines()
{
  QStringList lines;
  for (QDate d = First; d <= Last; d = d.addDays(1))
    lines << ExpandDatePlaceholders(Tokens, 0, QDateTime(d, QTime(12, 0)));
  return lines;
}

QStringList Lines(const QByteArray& out)
{
  // Dropping empty parts removes the one after the last newline, so the size is the number of
  // days.
  return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(DatePlaceholdersInterop, EveryDayAgreesWithPythonsIsoCalendar)
{
  // The script repeats the two end dates and must change along with First and Last. For 1 January
  // 2021 it prints "2020-53|53|5|2021-01-01|001|01|01|2021": the week belongs to the year before.
  const TToolResult r = RunPython(
      "import datetime\n"
      "d = datetime.date(2015, 1, 1)\n"
      "while d <= datetime.date(2030, 12, 31):\n"
      "    y, w, wd = d.isocalendar()\n"
      "    print(f'{y:04d}-{w:02d}|{w:02d}|{wd}|{d.isoformat()}|{d.timetuple().tm_yday:03d}|'\n"
      "          f'{d.day:02d}|{d.month:02d}|{d.year:04d}')\n"
      "    d += datetime.timedelta(days=1)\n");
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QStringList theirs = Lines(r.Out);
  const QStringList ours = OurLines();
  // Both ends count, hence the + 1: 5844 days in all.
  ASSERT_EQ(theirs.size(), First.daysTo(Last) + 1);
  ASSERT_EQ(ours.size(), theirs.size());
  for (int i = 0; i < ours.size(); ++i)
    ASSERT_EQ(ours[i], theirs[i]) << First.addDays(i).toString(Qt::ISODate).toStdString();
}

TEST(DatePlaceholdersInterop, EveryDayAgreesWithGnuDate)
{
  TN_REQUIRE_TOOL("date");
  TTempDir tmp;
  QByteArray days;
  for (QDate d = First; d <= Last; d = d.addDays(1))
    days += d.toString(Qt::ISODate).toLatin1() + " 12:00\n";
  const QString list = tmp.Write("days.txt", days);
  // One run of date reads all days from the list. %G is the year that goes with week %V and may
  // differ from %Y around New Year.
  const TToolResult r = RunTool("date", {"-f", list, "+%G-%V|%V|%u|%F|%j|%d|%m|%Y"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QStringList theirs = Lines(r.Out);
  const QStringList ours = OurLines();
  ASSERT_EQ(ours.size(), theirs.size());
  for (int i = 0; i < ours.size(); ++i)
    ASSERT_EQ(ours[i], theirs[i]) << First.addDays(i).toString(Qt::ISODate).toStdString();
}
