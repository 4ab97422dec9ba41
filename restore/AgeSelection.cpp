/*
 * Turns an age mode of the restore dialog into a caption, a reference moment and a comparison
 * type, and applies that comparison to file times. MatchesAge later reads only the type and the
 * reference. The overwrite rule is a separate test on the same Unix seconds: its path form looks
 * up the destination and hands the result to the form that decides.
 */
#include "restore/AgeSelection.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "restore/RestoreTask.h"
#include "foundation/TextLocale.h"

#include <QDate>
#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>

namespace {

struct TUnitText {
  const char* Singular;
  const char* Plural;
};
constexpr TUnitText kDays{N_("day"), N_("days")};
constexpr TUnitText kWeeks{N_("week"), N_("weeks")};
constexpr TUnitText kMonths{N_("month"), N_("months")};
constexpr TUnitText kYears{N_("year"), N_("years")};

// format is the untranslated text, marked with N_ by the callers; the translation happens here, so
// it must not be translated before.
QString OnlyFiles(const char* format, const QString& value)
{
  return _("Only files ") + SafeFormat(_(format), {value});
}

QString DateText(const QDate& date)
{
  return TextLocale().toString(date, QLocale::ShortFormat);
}

QString CountText(const TUnitText& unit, int count)
{
  return FormatCountUnit(_(unit.Singular), _(unit.Plural), count, true);
}

}  // namespace

qint64 LocalDayStart(const QDate& day)
{
  return QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

TAgeSelection GetAgeSelection(int ageMode, int count, const QDate& date, const QDate& today)
{
  // A count of 0 or less would move the reference to today or into the future.
  const int n = std::max(count, 1);
  const bool older = ageMode % 2 == 1;
  const auto period = [&](const QDate& from, const TUnitText& unit) {
    // With mode 3, a count of 2 and today 10 May the reference is 8 May 00:00: "older" takes what
    // was written before it, mode 4 what was written from then on.
    return TAgeSelection{OnlyFiles(older ? N_("older than %s") : N_("not older than %s"), CountText(unit, n)),
                         LocalDayStart(from), older ? TAgeType::Older : TAgeType::Since};
  };
  switch (ageMode) {
  case 1: return {OnlyFiles(N_("older than %s"), DateText(date)), LocalDayStart(date), TAgeType::Older};
  case 2: return {OnlyFiles(N_("since %s"), DateText(date)), LocalDayStart(date), TAgeType::Since};
  case 3:
  case 4: return period(today.addDays(-n), kDays);
  case 5:
  case 6: return period(today.addDays(-7LL * n), kWeeks);
  case 7:
  // addMonths falls back to the last day of a shorter month: 31 March less one month is 28 or 29
  // February.
  case 8: return period(today.addMonths(-n), kMonths);
  case 9:
  case 10: return period(today.addMonths(-12 * n), kYears);
  case 11: return {OnlyFiles(N_("only this date %s"), DateText(date)), LocalDayStart(date), TAgeType::OnDay};
  default: break;
  }
  return {_("All files"), LocalDayStart(today.addDays(1)), TAgeType::All};
}

TAgeSelection GetAgeSelection(int ageMode, int count, TDateTime date)
{
  const QDate day = LocalQtFromDateTime(std::floor(date)).date();
  return GetAgeSelection(ageMode, count, day, QDate::currentDate());
}

bool MatchesAge(int ageType, qint64 fileTime, qint64 ageRef)
{
  switch (ageType) {
  case TAgeType::All: return true;
  case TAgeType::Older: return fileTime < ageRef;
  case TAgeType::Since: return fileTime >= ageRef;
  // The end is exclusive: a reference of 1000000 takes 1000000 to 1086399.
  case TAgeType::OnDay: return ageRef <= fileTime && fileTime < ageRef + 86400;
  default: return false;
  }
}

bool TOverwriteRule::Takes(qint64 storedTime, bool destExists, qint64 destTime) const
{
  switch (Mode) {
  case OverwriteModes::WhenOlder: {
    if (!destExists)
      return true;
    const qint64 diff = storedTime - destTime;
    // With a tolerance of 2, a stored file 2 seconds newer is not taken and one 3 seconds newer
    // is. With DstIgnore a lead of 3601 seconds is not taken either, being 1 second off the hour.
    return diff > DeltaTime && (!DstIgnore || std::llabs(diff - 3600) > DeltaTime);
  }
  case OverwriteModes::None: return !destExists;
  default: return true;
  }
}

bool TOverwriteRule::Takes(qint64 storedTime, const QString& destPath) const
{
  // The other modes take every file, so the destination need not be looked up.
  if (Mode != OverwriteModes::WhenOlder && Mode != OverwriteModes::None)
    return true;
  TStatInfo st;
  const bool exists = StatPath(destPath, false, &st) == 0;
  return Takes(storedTime, exists, exists ? qint64(st.WriteTime.tv_sec) : 0);
}
