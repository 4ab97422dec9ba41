#include "backup/TaskDates.h"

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

TDateTime FromDate(const QDate& date)
{
  return double(QDate(1899, 12, 30).daysTo(date));
}

TDateTime FromTime(const QTime& time)
{
  return time.msecsSinceStartOfDay() / MSecsPerDayD;
}

QDate LocaleDate(const QString& text)
{
  const QLocale locale;
  QDate d = locale.toDate(text, QLocale::ShortFormat);
  if (!d.isValid())
    d = QLocale::c().toDate(text, QLocale::ShortFormat);
  return d;
}

QTime LocaleTime(const QString& text)
{
  const QLocale locale;
  for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
    const QTime t = locale.toTime(text, format);
    if (t.isValid())
      return t;
  }
  for (const char* format : {"H:mm:ss", "H:mm"}) {
    const QTime t = QTime::fromString(text, QString::fromLatin1(format));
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
  const double fraction = value - std::floor(value);
  return QTime::fromMSecsSinceStartOfDay(int(std::lround(fraction * MSecsPerDayD)) % 86400000)
      .toString(QStringLiteral("HH:mm:ss"));
}

bool TryParseTaskDateTime(const QString& text, TDateTime& value)
{
  const QString s = text.trimmed();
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
  value = FromDate(dt.date()) + FromTime(dt.time());
  return true;
}

bool TryParseTaskDate(const QString& text, TDateTime& value)
{
  const QString s = text.trimmed();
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
  QTime t = QTime::fromString(s, Qt::ISODate);
  if (!t.isValid())
    t = LocaleTime(s);
  if (!t.isValid())
    return false;
  value = FromTime(t);
  return true;
}
