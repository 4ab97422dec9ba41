/*
 * Turns raw FTP listing data into TFtpListItem values. ParseListing cuts the data into lines and
 * gives each to the MLSD parser or to ParseListLine, which tries the Unix form and then the DOS
 * form; lines that are not accepted are dropped. A parser that returns false can leave its item
 * partly filled, so the item counts only when the result is true.
 */
#include "platform/net/FtpListing.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

int MonthNumber(const QByteArray& word)
{
  static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  const QByteArray lower = word.toLower();
  for (int i = 0; i < 12; ++i)
    if (lower == names[i])
      return i + 1;
  return 0;
}

struct TToken {
  QByteArray Text;
  qsizetype End = 0;  // position after the token in the line
};

// Splits at runs of spaces and stops after count tokens; End lets the caller take the rest of the
// line untouched.
QList<TToken> Tokens(const QByteArray& line, int count)
{
  QList<TToken> out;
  qsizetype pos = 0;
  while (out.size() < count && pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ')
      ++pos;
    const qsizetype start = pos;
    while (pos < line.size() && line[pos] != ' ')
      ++pos;
    if (pos > start)
      out += TToken{line.mid(start, pos - start), pos};
  }
  return out;
}

bool IsNumber(const QByteArray& s)
{
  if (s.isEmpty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

bool ParseUnixLine(const QByteArray& line, const QDateTime& now, TFtpListItem& item)
{
  const char kind = line.isEmpty() ? 0 : line[0];
  if (!QByteArray("-dlbcps").contains(kind) || line.size() < 10)
    return false;
  const QList<TToken> t = Tokens(line, 9);
  // perms links owner [group] size month day time-or-year name
  int month = -1;
  // The group column may be missing, so the month is found by its shape: a month word with a
  // number on both sides. In "-rw-r--r-- 1 joe staff 3 Jan 5 12:30 a b" it is token 5, with the
  // size at 4 and the day at 6.
  for (int i = 3; i + 2 < t.size() && month < 0; ++i)
    if (MonthNumber(t[i].Text) && IsNumber(t[i + 1].Text) && IsNumber(t[i - 1].Text))
      month = i;
  if (month < 0 || month + 2 >= t.size())
    return false;
  // Just one space is skipped, so a name that begins with spaces or holds some stays whole.
  const qsizetype nameStart = t[month + 2].End + 1;
  if (nameStart >= line.size())
    return false;
  item = TFtpListItem();
  item.Type = kind == 'd' ? TFtpItemType::Directory : kind == 'l' ? TFtpItemType::Link
                                                  : kind == '-' ? TFtpItemType::File : TFtpItemType::Other;
  item.Size = t[month - 1].Text.toLongLong();
  item.Name = line.mid(nameStart);
  if (item.Type == TFtpItemType::Link) {
    const qsizetype arrow = item.Name.indexOf(" -> ");
    // "a -> b" keeps "a"; an arrow at the very start is left in the name.
    if (arrow > 0)
      item.Name.truncate(arrow);
  }
  const int m = MonthNumber(t[month].Text);
  const int day = t[month + 1].Text.toInt();
  const QByteArray& last = t[month + 2].Text;
  if (last.contains(':')) {
    const QTime time = QTime::fromString(QString::fromLatin1(last), QStringLiteral("H:mm"));
    int year = now.date().year();
    // A time without a year first gets the year of now; if that lies more than two days ahead, the
    // year before is taken. With now at 10 January 2026, "Dec 20 10:00" falls in 2025, while "Jan
    // 11 10:00" stays in 2026.
    QDateTime when(QDate(year, m, day), time);
    if (when.isValid() && when > now.addDays(2))
      when = QDateTime(QDate(year - 1, m, day), time);
    item.Modified = when;
  } else if (IsNumber(last)) {
    item.Modified = QDateTime(QDate(last.toInt(), m, day), QTime(0, 0));
  }
  return !item.Name.isEmpty();
}

bool ParseDosLine(const QByteArray& line, TFtpListItem& item)
{
  static const QRegularExpression rx(QStringLiteral(
      "^(\\d\\d)-(\\d\\d)-(\\d\\d|\\d{4})\\s+(\\d\\d?):(\\d\\d)\\s*([AaPp][Mm])?\\s+(<DIR>|\\d+)\\s(.+)$"));
  // Latin-1 maps each byte to one character, so any bytes can be matched and the length of group 8
  // is a byte count.
  const auto m = rx.match(QString::fromLatin1(line));
  if (!m.hasMatch())
    return false;
  int year = m.captured(3).toInt();
  // Two-digit years turn at 70: 26 means 2026, 98 means 1998.
  if (year < 100)
    year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString ampm = m.captured(6).toUpper();
  // 02 PM is 14, 12 PM stays 12 and 12 AM is 0; an hour without AM or PM is taken as it is.
  if (ampm == QStringLiteral("PM") && hour < 12)
    hour += 12;
  if (ampm == QStringLiteral("AM") && hour == 12)
    hour = 0;
  item = TFtpListItem();
  item.Modified = QDateTime(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()), QTime(hour, m.captured(5).toInt()));
  const bool dir = m.captured(7) == QStringLiteral("<DIR>");
  item.Type = dir ? TFtpItemType::Directory : TFtpItemType::File;
  item.Size = dir ? 0 : m.captured(7).toLongLong();
  // The name keeps its bytes; the match above saw them as Latin-1.
  item.Name = line.mid(line.size() - m.captured(8).toLatin1().size()).trimmed();
  return !item.Name.isEmpty();
}

}  // namespace

QDateTime ParseFtpTime(const QByteArray& text)
{
  static const QRegularExpression rx(QStringLiteral("^(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(?:\\.(\\d{1,9}))?$"));
  const auto m = rx.match(QString::fromLatin1(text.trimmed()));
  if (!m.hasMatch())
    return {};
  // Padding turns the fraction into milliseconds: "5" becomes "500", and "1234" is cut to 123.
  const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  QDateTime t(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
              QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms), QTimeZone::utc());
  return t.isValid() ? t : QDateTime();
}

QByteArray FormatFtpTime(const QDateTime& utc)
{
  return utc.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
}

bool ParseMlsdLine(const QByteArray& line, TFtpListItem& item)
{
  const qsizetype space = line.indexOf(' ');
  // The first space ends the facts, so the name may hold spaces itself. A line without facts or
  // without a name is refused.
  if (space <= 0 || space + 1 >= line.size())
    return false;
  item = TFtpListItem();
  item.Name = line.mid(space + 1);
  bool typed = false;
  for (const QByteArray& fact : line.left(space).split(';')) {
    // The first "=" splits, so "type=OS.unix=slink:/x" has the value "OS.unix=slink:/x". The empty
    // part after a final ";" is passed over.
    const qsizetype eq = fact.indexOf('=');
    if (eq <= 0)
      continue;
    const QByteArray key = fact.left(eq).toLower();
    const QByteArray value = fact.mid(eq + 1);
    if (key == "type") {
      const QByteArray v = value.toLower();
      if (v == "cdir" || v == "pdir")
        return false;
      typed = true;
      item.Type = v == "dir" ? TFtpItemType::Directory : v == "file" ? TFtpItemType::File
                : v.startsWith("os.unix=slink") || v.startsWith("os.unix=symlink") ? TFtpItemType::Link
                                                                                    : TFtpItemType::Other;
    } else if (key == "size") {
      item.Size = value.toLongLong();
    } else if (key == "modify") {
      item.Modified = ParseFtpTime(value);
      item.ModifiedIsUtc = item.Modified.isValid();
    }
  }
  // Without a type fact the line is no entry, which also drops stray text that happens to hold a
  // space.
  return typed;
}

bool ParseListLine(const QByteArray& line, const QDateTime& now, TFtpListItem& item)
{
  return ParseUnixLine(line, now, item) || ParseDosLine(line, item);
}

QList<TFtpListItem> ParseListing(const QByteArray& data, bool mlsd, const QDateTime& now)
{
  QList<TFtpListItem> items;
  for (QByteArray line : data.split('\n')) {
    // A CR left in place would become part of the name.
    if (line.endsWith('\r'))
      line.chop(1);
    TFtpListItem item;
    if (mlsd ? ParseMlsdLine(line, item) : ParseListLine(line, now, item))
      items += item;
  }
  return items;
}
