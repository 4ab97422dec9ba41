/*
 * Converts between TDateTime, a count of days with the time as a fraction, and the text kept in
 * task files. The writers produce ISO 8601; the TryParse functions try that form first and then
 * fall back on LocaleDate and LocaleTime. They return false for empty or unreadable text and leave
 * value untouched then.
 */
#include "backup/TaskDates.h"

#include "foundation/ProgUtils.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

#include <cmath>

namespace {

constexpr double MSecsPerDayD = 86400000.0;

QDateTime ToQt(TDateTime value)
{
  return UtcQtFromDateTime(value);  // a clock reading: no time zone applies
}

// Day 0 is 30 December 1899, so 1 January 1900 gives 2 and earlier dates are negative.
TDateTime FromDate(const QDate& date)
{
  return double(QDate(1899, 12, 30).daysTo(date));
}

TDateTime FromTime(const QTime& time)
{
  return time.msecsSinceStartOfDay() / MSecsPerDayD;
}

// Older files hold the user's short date: the locale's own form, with a
// two-digit year read as 19xx or 20xx the way that lies closer to now, and
// the common numeric forms.
QDate LocaleDate(const QString& text)
{
  const QLocale locale = QLocale::system();
  QStringList formats = {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dd.MM.yyyy"),
                         QStringLiteral("d.M.yyyy"), QStringLiteral("M/d/yyyy"), QStringLiteral("d/M/yyyy"),
                         QStringLiteral("yyyy/MM/dd"), QStringLiteral("dd-MM-yyyy")};
  // A copy, because replace() changes the string in place and formats[0] must keep its two-digit
  // year.
  QString fourDigits = formats[0];
  if (!fourDigits.contains(QStringLiteral("yyyy")))
    formats.insert(1, fourDigits.replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
  // The first format that fits wins: unless the locale's own form takes it, "3/4/2024" is read as
  // 4 March, while "25/12/2024" fails as month 25 and falls through to "d/M/yyyy".
  for (const QString& format : formats) {
    QDate d = locale.toDate(text, format);
    if (!d.isValid())
      d = QDate::fromString(text, format);
    if (!d.isValid())
      continue;
    // Two-digit years are read as 19xx, so 24 arrives as 1924 and becomes 2024; 49 gives 2049 and
    // 50 stays 1950.
    if (!format.contains(QStringLiteral("yyyy")) && d.year() < 1950)
      d = d.addYears(100);
    return d;
  }
  return {};
}

QTime LocaleTime(const QString& text)
{
  const QLocale locale = QLocale::system();
  QString longFormat = locale.timeFormat(QLocale::LongFormat);
  // The long format may end in a time zone, which would keep a plain clock time from matching.
  longFormat.remove(u't');
  const QStringList formats = {longFormat.trimmed(), locale.timeFormat(QLocale::ShortFormat), QStringLiteral("H:mm:ss"),
                               QStringLiteral("H:mm"), QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP")};
  for (const QString& format : formats) {
    QTime t = locale.toTime(text, format);
    if (!t.isValid())
      t = QTime::fromString(text, format);
    if (t.isValid())
      return t;
  }
  return {};
}

}  // namespace

QString TaskDateTimeText(TDateTime value)
{
  return ToQt(value).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString TaskDateText(TDateTime value)
{
  return ToQt(value).date().toString(Qt::ISODate);
}

QString TaskTimeText(TDateTime value)
{
  // floor keeps the fraction positive for negative values: -0.25 gives 0.75, or 18:00:00. A
  // fraction just below 1 can round to 86400000, which is no valid time, so the modulo wraps it to
  // midnight.
  const double fraction = value - std::floor(value);
  return QTime::fromMSecsSinceStartOfDay(int(std::lround(fraction * MSecsPerDayD)) % 86400000)
      .toString(QStringLiteral("HH:mm:ss"));
}

bool TryParseTaskDateTime(const QString& text, TDateTime& value)
{
  const QString s = text.trimmed();
  if (s.isEmpty())
    return false;
  QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
  if (!dt.isValid()) {
    // The locale's short date and long time, separated by a blank.
    const qsizetype blank = s.indexOf(u' ');
    if (blank > 0) {
      const QDate d = LocaleDate(s.left(blank));
      const QTime t = LocaleTime(s.mid(blank + 1).trimmed());
      if (d.isValid() && t.isValid())
        dt = QDateTime(d, t, QTimeZone::utc());
    }
  }
  if (!dt.isValid()) {
    const QDate d = LocaleDate(s);
    if (d.isValid())
      dt = QDateTime(d, QTime(0, 0), QTimeZone::utc());
  }
  if (!dt.isValid())
    return false;
  // Only the clock fields count, whatever zone dt carries: 2024-05-01T12:00:00 gives 45413.5.
  value = FromDate(dt.date()) + FromTime(dt.time());
  return true;
}

bool TryParseTaskDate(const QString& text, TDateTime& value)
{
  const QString s = text.trimmed();
  if (s.isEmpty())
    return false;
  QDate d = QDate::fromString(s, Qt::ISODate);
  if (!d.isValid())
    d = LocaleDate(s);
  if (!d.isValid())
    return false;
  value = FromDate(d);
  return true;
}

bool TryParseTaskTime(const QString& text, TDateTime& value)
{
  const QString s = text.trimmed();
  if (s.isEmpty())
    return false;
  QTime t = QTime::fromString(s, Qt::ISODate);
  if (!t.isValid())
    t = LocaleTime(s);
  if (!t.isValid())
    return false;
  value = FromTime(t);
  return true;
}

QString TaskDateTimeDisplayText(const QString& stored)
{
  TDateTime value = 0;
  return TryParseTaskDateTime(stored, value) ? DateTimeToDisplayStr(value) : stored;
}
