/*
 * Converts ISO 8601 texts to local clock values and second counts, and writes them back. Reading a
 * date-time goes through one pattern, then a check of date and time, then a shift to local time if
 * a zone was named. Durations are scanned by hand, letter by letter, with sums that stop at the
 * largest 64-bit value instead of wrapping. Input that cannot be read gives 0 and does not raise.
 */
#include "scheduling/TaskIsoTexts.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ProgUtils.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <limits>

namespace {

constexpr TDateTime Year2000 = 36526.0;  // 2000-01-01
constexpr qint64 SecondsPerDay = 86400;

const QRegularExpression& IsoDateTimePattern()
{
  // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction and 8 the zone. A missing group
  // converts to 0, so a bare date means midnight.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[Tt ](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d+))?)?)?)"
                     R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
  return pattern;
}

// Seconds east of UTC of a zone designator: "Z", "+hh", "+hhmm", "+hh:mm".
int ZoneOffset(const QString& zone)
{
  if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) == 0)
    return 0;
  // "+05:30" becomes "0530", which gives 5 * 3600 + 30 * 60 = 19800; "-0330" gives -12600.
  const QString digits = zone.mid(1).remove(u':');
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
  const int offset = hours * 3600 + minutes * 60;
  return zone.startsWith(u'-') ? -offset : offset;
}

// The local clock reading rounded to whole seconds.
QDateTime LocalToWholeSecond(TDateTime value)
{
  QDateTime dt = LocalQtFromDateTime(value);
  // A TDateTime is a fraction of a day, so a whole second can come back slightly short.
  // 10:00:59.999 moves up 1 ms to 10:01:00; cutting the milliseconds off would lose a second.
  const int ms = dt.time().msec();
  return ms == 0 ? dt : dt.addMSecs(ms >= 500 ? 1000 - ms : -ms);
}

qint64 UnitSeconds(QChar unit, bool inTime)
{
  // M counts on both sides of the T: 30 days before it, 60 seconds after it. A unit on the wrong
  // side, as in "PT1D", counts 0.
  switch (unit.toUpper().unicode()) {
    case u'Y': return inTime ? 0 : 365 * SecondsPerDay;
    case u'M': return inTime ? 60 : 30 * SecondsPerDay;
    case u'W': return inTime ? 0 : 7 * SecondsPerDay;
    case u'D': return inTime ? 0 : SecondsPerDay;
    case u'H': return inTime ? 3600 : 0;
    case u'S': return inTime ? 1 : 0;
    default: return 0;
  }
}

qint64 SaturatingAdd(qint64 a, qint64 b)
{
  // Compares before adding, because signed overflow is undefined. This holds only for a b that is
  // not negative.
  return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

qint64 SaturatingProduct(qint64 n, qint64 unit)
{
  return unit != 0 && n > std::numeric_limits<qint64>::max() / unit ? std::numeric_limits<qint64>::max() : n * unit;
}

}  // namespace

TIsoDateTime ParseIsoDateTime(const QString& text)
{
  const QRegularExpressionMatch m = IsoDateTimePattern().match(text);
  if (!m.hasMatch())
    return {};
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid())
    return {};
  const QString zone = m.captured(8);
  if (zone.isEmpty())
    return {DateTimeFromQt(QDateTime(date, time)), false};
  // "2024-07-01T12:00:00+02:00" is 10:00 UTC, so on a system four hours behind UTC the value reads
  // 06:00.
  const QDateTime moment(date, time, QTimeZone(ZoneOffset(zone)));
  return {DateTimeFromQt(moment.toLocalTime()), true};
}

TDateTime IsoTextToDateTime(const QString& text)
{
  return ParseIsoDateTime(text).Value;
}

QString DateTimeToIsoText(TDateTime value, bool useTimeZone)
{
  if (value < 1)
    return QString();
  const QDateTime dt = LocalToWholeSecond(value);
  QString text = dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  if (!useTimeZone)
    return text;
  const int offset = dt.offsetFromUtc();
  if (offset == 0)
    return text + u'Z';
  // Made positive first, so that quotient and remainder carry no sign: -12600 seconds are 210
  // minutes, written "-03:30".
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  return text + (offset < 0 ? u'-' : u'+') + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TaskDateTimeToStr(TDateTime value)
{
  if (value < Year2000)
    return QString();
  return DateToDisplayStr(value) + u' ' + LongTimeToDisplayStr(value);
}

qint64 IsoDurationToSeconds(const QString& text)
{
  const QString s = text.trimmed();
  if (s.isEmpty() || s[0].toUpper() != u'P')
    return 0;
  qint64 total = 0;
  bool inTime = false;
  qsizetype i = 1;
  while (i < s.size()) {
    if (s[i].toUpper() == u'T') {
      inTime = true;
      ++i;
      continue;
    }
    qint64 number = 0;
    bool digits = false;
    while (i < s.size() && s[i].isDigit()) {
      number = SaturatingAdd(SaturatingProduct(number, 10), s[i].digitValue());
      digits = true;
      ++i;
    }
    // A fraction ("PT1.5S") counts its whole part.
    if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
      while (++i < s.size() && s[i].isDigit()) {
      }
    }
    // A number without a unit is dropped: "PT5" gives 0.
    if (i >= s.size())
      break;
    if (digits)
      total = SaturatingAdd(total, SaturatingProduct(number, UnitSeconds(s[i], inTime)));
    // Steps over unknown characters too, so the loop always moves on and ends.
    ++i;
  }
  return total;
}

QString SecondsToIsoDuration(qint64 seconds)
{
  if (seconds <= 0)
    return QString();
  QString text = QStringLiteral("P");
  const qint64 days = seconds / SecondsPerDay;
  if (days > 0)
    text += QString::number(days) + u'D';
  const qint64 rest = seconds % SecondsPerDay;
  // Whole days end before the T: 172800 gives "P2D", while 93784 gives "P1DT2H3M4S".
  if (rest == 0)
    return text;
  text += u'T';
  if (rest / 3600 > 0)
    text += QString::number(rest / 3600) + u'H';
  if (rest % 3600 / 60 > 0)
    text += QString::number(rest % 3600 / 60) + u'M';
  if (rest % 60 > 0)
    text += QString::number(rest % 60) + u'S';
  return text;
}

QString FormatNumberText(const QString& oneFmt, const QString& manyFmt, qint64 n)
{
  return SafeFormat(n == 1 ? oneFmt : manyFmt, {n});
}
