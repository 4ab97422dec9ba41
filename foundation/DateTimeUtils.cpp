#include "foundation/DateTimeUtils.h"

#include <QTimeZone>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);

QDateTime FromDays(TDateTime t, const QTimeZone& zone)
{
  // Delphi counts the fraction away from the epoch for negative dates too.
  // The value is a wall-clock reading, so the time of day is set directly
  // (adding milliseconds to midnight would move across a DST change).
  qint64 day = static_cast<qint64>(std::trunc(t));
  qint64 msecs = std::llround(std::fabs(t - static_cast<double>(day)) * MSecsPerDay);
  if (msecs >= 86400000) {
    msecs -= 86400000;
    day += t >= 0 ? 1 : -1;
  }
  return QDateTime(kEpoch.addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)), zone);
}
}  // namespace

TDateTime DateTimeFromQt(const QDateTime& dt)
{
  const double day = static_cast<double>(kEpoch.daysTo(dt.date()));
  const double frac = dt.time().msecsSinceStartOfDay() / MSecsPerDay;
  return day >= 0 ? day + frac : day - frac;
}

QDateTime LocalQtFromDateTime(TDateTime t)
{
  return FromDays(t, QTimeZone::systemTimeZone());
}

QDateTime UtcQtFromDateTime(TDateTime t)
{
  return FromDays(t, QTimeZone::utc());
}

TDateTime NowDateTime()
{
  return DateTimeFromQt(QDateTime::currentDateTime());
}
