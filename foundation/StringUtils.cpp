/*
 * Collects text helpers for searching, cutting fields, comma text, escaping, digit grouping, count
 * phrases and option matching, plus a sorter for raw records. The search functions that return a
 * position count from 1 and use 0 for "none", while the code inside works with indexes from 0. The
 * Cut functions remove from the caller's text what they return, along with the delimiter, so
 * repeated calls walk through the fields. Comma text is written by one quoting helper and read by
 * one parser, which must agree on what needs quotes.
 */
#include "foundation/StringUtils.h"
#include "foundation/TextLocale.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"

#include <QLocale>

#include <cstring>
#include <vector>

namespace {

bool IsBlankOrControl(QChar c)
{
  // This covers the space and the control characters below it; a non-breaking space does not count
  // as blank.
  return c.unicode() <= 0x20;
}

QString TrimLeftControls(const QString& s)
{
  qsizetype b = 0;
  while (b < s.size() && IsBlankOrControl(s[b]))
    ++b;
  return s.mid(b);
}

QString TrimRightControls(const QString& s)
{
  qsizetype e = s.size();
  while (e > 0 && IsBlankOrControl(s[e - 1]))
    --e;
  return s.left(e);
}

QString TrimControls(const QString& s)
{
  return TrimRightControls(TrimLeftControls(s));
}

// s in double quotes, each quote inside doubled.
QString DoubleQuoted(QString s)
{
  return u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The text between the opening quote and its closing one, doubled quotes
// reduced to one; the field itself when the closing quote is missing.
QString Dequote(const QString& field, QChar quote)
{
  // The field "a""b" gives a"b. Anything after the closing quote is dropped.
  QString out;
  for (qsizetype i = 1; i < field.size(); ++i) {
    if (field[i] != quote) {
      out += field[i];
    } else if (i + 1 < field.size() && field[i + 1] == quote) {
      out += quote;
      ++i;
    } else {
      return out;
    }
  }
  return field;
}

// Puts sep in front of every third character from the right end.
QString GroupThreesFromRight(const QString& text, QChar sep)
{
  QString out = text;
  // Going from right to left keeps the smaller indexes valid while the text grows: 1234567 gets
  // its separators at 4 and then at 1, giving 1,234,567.
  for (qsizetype i = text.size() - 3; i > 0; i -= 3)
    out.insert(i, sep);
  return out;
}

QString CountNumber(qint32 count, bool group)
{
  // Grouping starts at five digits, so 9999 stays plain. The count is passed as a double because
  // %.0n formats a floating-point value.
  if (group && count >= 10000)
    return SafeFormat(QStringLiteral("%.0n"), {static_cast<double>(count)});
  return QString::number(count);
}

QString GroupedManyFmt(const QString& manyFmt)
{
  QString fmt = manyFmt;
  // The caller must then pass the count as a double, since the placeholder is no longer %u.
  return fmt.replace(QStringLiteral("%u"), QStringLiteral("%.0n"));
}

QString CommaTextItem(const QString& item)
{
  // An empty item needs quotes too; without them a list holding one empty item would read back as
  // a list with none.
  bool quote = item.isEmpty();
  for (const QChar c : item)
    quote = quote || IsBlankOrControl(c) || c == u',' || c == u'"';
  return quote ? DoubleQuoted(item) : item;
}

// Items separated by commas or runs of blanks; a double quote opens a quoted
// part in which "" stands for one quote.
QStringList ParseCommaText(const QString& s)
{
  QStringList items;
  const qsizetype n = s.size();
  qsizetype i = 0;
  auto skipBlanks = [&] {
    while (i < n && IsBlankOrControl(s[i]))
      ++i;
  };
  skipBlanks();
  while (i < n) {
    QString item;
    // A doubled quote adds one quote and a single one ends the quoted part. A missing closing
    // quote takes the rest of the text into the item.
    if (s[i] == u'"') {
      for (++i; i < n; ++i) {
        if (s[i] != u'"') {
          item += s[i];
        } else if (i + 1 < n && s[i + 1] == u'"') {
          item += u'"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    // Text that directly follows a closing quote still belongs to the item: "a b"c gives a bc. At
    // a comma this loop takes nothing, so a,,b yields an empty item in the middle.
    while (i < n && !IsBlankOrControl(s[i]) && s[i] != u',')
      item += s[i++];
    items << item;
    skipBlanks();
    if (i < n && s[i] == u',') {
      ++i;
      skipBlanks();
      // The outer loop ends with the text, so the empty item after a last comma has to be added
      // here.
      if (i == n)
        items << QString();  // a trailing comma closes an empty item
    }
  }
  return items;
}

// Quicksort over records of elemSize bytes that are moved with memcpy, so they must be types that
// can be copied bytewise. Equal records may change their order. The compare function is held by
// reference and has to outlive the sorter.
class TRecordSorter {
public:
  TRecordSorter(void* base, qsizetype elemSize, const TRecordCompare& compare)
      : FBase(static_cast<char*>(base)), FSize(elemSize), FCompare(compare), FPivot(elemSize), FSwap(elemSize)
  {
  }

  // Recurses into the smaller part only, so the depth stays logarithmic.
  void Sort(qsizetype l, qsizetype r)
  {
    while (l < r) {
      // The pivot is copied out because the exchanges below can move the middle record. The one
      // buffer serves the recursion too: by the time Sort calls itself, the partition that needed
      // the pivot is finished.
      std::memcpy(FPivot.data(), At((l + r) / 2), FSize);
      qsizetype i = l, j = r;
      do {
        // The bounds only matter for a compare that is not a strict order.
        while (i < r && FCompare(At(i), FPivot.data()))
          ++i;
        while (j > l && FCompare(FPivot.data(), At(j)))
          --j;
        // Records equal to the pivot stop both scans and are exchanged as well, which keeps the
        // parts balanced when there are many duplicates. Stepping both indexes afterwards
        // guarantees progress.
        if (i <= j) {
          Exchange(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      // Now l to j and i to r are left to sort. The loop carries on with the larger part in place
      // of a second call.
      if (j - l < r - i) {
        Sort(l, j);
        l = i;
      } else {
        Sort(i, r);
        r = j;
      }
    }
  }

private:
  char* At(qsizetype i) const { return FBase + i * FSize; }

  void Exchange(qsizetype i, qsizetype j)
  {
    // memcpy must not be given overlapping source and destination, and a record exchanged with
    // itself would be just that.
    if (i == j)
      return;
    std::memcpy(FSwap.data(), At(i), FSize);
    std::memcpy(At(i), At(j), FSize);
    std::memcpy(At(j), FSwap.data(), FSize);
  }

  char* FBase;
  qsizetype FSize;
  const TRecordCompare& FCompare;
  std::vector<char> FPivot;
  std::vector<char> FSwap;
};

}  // namespace

// ---------------------------------------------------------------- searching

qsizetype PosText(const QString& subStr, const QString& s)
{
  return PosTextFrom(subStr, s, 1);
}

// Qt's index is from 0 and -1 for no match, so adding 1 gives both the position and the 0 for
// "none". Searching for b in ABcb from position 3 returns 4. An offset below 1 starts at the first
// character.
qsizetype PosTextFrom(const QString& subStr, const QString& s, qsizetype offset)
{
  if (subStr.isEmpty())
    return 0;
  // Case folding per character keeps positions where upper-casing the whole
  // text could change its length.
  return s.indexOf(subStr, qMax<qsizetype>(offset, 1) - 1, Qt::CaseInsensitive) + 1;
}

bool ContainsAnyChar(const QString& s, const QString& chars)
{
  for (const QChar c : chars)
    if (s.contains(c, Qt::CaseInsensitive))
      return true;
  return false;
}

int CountSubStr(const QString& subStr, const QString& s)
{
  if (subStr.isEmpty())
    return 0;
  int count = 0;
  for (qsizetype p = s.indexOf(subStr, 1); p >= 0; p = s.indexOf(subStr, p + 1))
    ++count;
  return count;
}

bool IsDigitChar(QChar ch)
{
  // Just the ASCII digits count; QChar::isDigit would also accept those of other scripts.
  return ch.unicode() >= u'0' && ch.unicode() <= u'9';
}

qsizetype FindNonDigit(const QString& s, qsizetype start)
{
  for (qsizetype i = qMax<qsizetype>(start, 1) - 1; i < s.size(); ++i)
    if (!IsDigitChar(s[i]))
      return i + 1;
  return 0;
}

QString TextBeforeChar(const QString& s, QChar ch)
{
  const qsizetype i = s.indexOf(ch);
  // Without ch the whole text is returned, whereas TextFromChar returns an empty one in that case.
  // TextFromChar also keeps ch at the front of its result.
  return i < 0 ? s : s.left(i);
}

QString TrimTextBeforeChar(const QString& s, QChar ch)
{
  return TrimControls(TextBeforeChar(s, ch));
}

qint64 IntBeforeChar(const QString& s, QChar ch, qint64 def)
{
  qint64 v = 0;
  return TryStrToInt64(TrimTextBeforeChar(s, ch), &v) ? v : def;
}

QString TextFromChar(const QString& s, QChar ch)
{
  const qsizetype i = s.indexOf(ch);
  return i < 0 ? QString() : s.mid(i);
}

// ---------------------------------------------------------------- cutting

QString CutNextToken(QString& s, QChar delim)
{
  const qsizetype i = s.indexOf(delim);
  QString token;
  if (i < 0) {
    // With no delimiter left, the rest becomes the token and s becomes empty, which is how a
    // caller's loop comes to its end.
    token.swap(s);
    return token;
  }
  token = s.left(i);
  s.remove(0, i + 1);
  return token;
}

QString CutNextQuotedToken(QString& s, QChar delim, QChar quote)
{
  // Leading blanks go first, so that a quote after them is still seen as the opening one.
  s = TrimLeftControls(s);
  if (s.isEmpty())
    return QString();
  if (s[0] != quote)
    return CutNextToken(s, delim);
  bool inQuotes = true;
  qsizetype i = 1;
  for (; i < s.size(); ++i) {
    // A doubled quote flips the flag twice and leaves it as it was, so escaped quotes need no case
    // of their own. A delimiter inside quotes does not end the field.
    if (s[i] == quote)
      inQuotes = !inQuotes;
    else if (s[i] == delim && !inQuotes)
      break;
  }
  const QString field = s.left(i);
  s.remove(0, qMin(i + 1, s.size()));
  // An empty pair of quotes is an empty field. A lone quote ends here as well; Dequote would hand
  // it back as text.
  if (field.size() < 3)
    return QString();
  return Dequote(TrimRightControls(field), quote);
}

qint64 CutNextInt(QString& s, QChar delim, qint64 def)
{
  bool ignored = false;
  return CutNextIntEx(s, delim, def, ignored);
}

qint64 CutNextIntEx(QString& s, QChar delim, qint64 def, bool& error)
{
  return CutNextIntDelims(s, QString(delim), def, error);
}

qint64 CutNextIntDelims(QString& s, const QString& delims, qint64 def, bool& error)
{
  s = TrimLeftControls(s);
  // Empty input gives def without raising the error flag. The flag is set on a bad number and not
  // cleared on a good one, so a caller can set it to false once, cut several numbers and test it
  // at the end.
  if (s.isEmpty())
    return def;
  qsizetype i = 0;
  while (i < s.size() && !delims.contains(s[i]))
    ++i;
  const QString field = s.left(i);
  // The field is removed even when it is no number, so the next call moves on to the next field.
  s.remove(0, qMin(i + 1, s.size()));
  qint64 v = 0;
  if (TryStrToInt64(field, &v))
    return v;
  error = true;
  return def;
}

QString NextEnclosedToken(const QString& s, QChar ch, qsizetype& pos)
{
  const qsizetype first = s.indexOf(ch, qMax<qsizetype>(pos, 1) - 1);
  if (first < 0)
    return QString();
  const qsizetype second = s.indexOf(ch, first + 1);
  if (second < 0)
    return QString();
  // The closing character has index second, which is position second + 1, so the search resumes at
  // second + 2. In %A%b that is position 4, the b. When no pair is found, pos keeps its value.
  pos = second + 2;
  return s.mid(first, second - first + 1);
}

QStringList EnclosedTokens(const QString& s, QChar ch)
{
  QStringList tokens;
  qsizetype pos = 1;
  // Each token uses up both of its marks: %A%x%B% gives %A% and %B%, and the x between them is
  // skipped.
  for (QString token = NextEnclosedToken(s, ch, pos); !token.isEmpty(); token = NextEnclosedToken(s, ch, pos))
    tokens << token;
  return tokens;
}

QString FieldsToLines(const QString& s, QChar delim, QChar quote, int& count)
{
  QString rest = s;
  QString lines = CutNextQuotedToken(rest, delim, quote);
  count = lines.isEmpty() ? 0 : 1;
  while (!rest.isEmpty()) {
    lines += QStringLiteral("\r\n") + CutNextQuotedToken(rest, delim, quote);
    ++count;
  }
  return lines;
}

QString CommaFieldsToLines(const QString& s, int& count)
{
  return FieldsToLines(s, u',', u'"', count);
}

QString SortCommaText(const QString& commaText)
{
  QStringList items = ParseCommaText(commaText);
  // The stable sort keeps entries that differ just in case in their given order, and the loop
  // below keeps the first of them: b,A,a becomes A,b.
  std::stable_sort(items.begin(), items.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  QStringList out;
  for (const QString& item : items)
    if (out.isEmpty() || out.back().compare(item, Qt::CaseInsensitive) != 0)
      out << item;
  for (QString& item : out)
    item = CommaTextItem(item);
  return out.join(u',');
}

QStringList CommaTextToList(const QString& commaText)
{
  return ParseCommaText(commaText);
}

QString ListToCommaText(const QStringList& items)
{
  QStringList out;
  out.reserve(items.size());
  for (const QString& item : items)
    out << CommaTextItem(item);
  return out.join(u',');
}

// ---------------------------------------------------------------- editing

QString DeleteChars(const QString& s, const QString& chars)
{
  QString r;
  r.reserve(s.size());
  for (const QChar c : s)
    if (!chars.contains(c))
      r += c;
  return r;
}

QString DeleteAllChars(const QString& s, QChar ch)
{
  QString r = s;
  return r.remove(ch);
}

QString ReplaceEachChar(const QString& s, QChar oldChar, QChar newChar)
{
  QString r = s;
  return r.replace(oldChar, newChar);
}

QString RemoveLeadingChars(const QString& s, QChar ch)
{
  qsizetype i = 0;
  while (i < s.size() && s[i] == ch)
    ++i;
  return s.mid(i);
}

QString RemoveTrailingChars(const QString& s, QChar ch)
{
  qsizetype e = s.size();
  while (e > 0 && s[e - 1] == ch)
    --e;
  return s.left(e);
}

QString RemoveSpaces(const QString& s)
{
  return DeleteAllChars(s, u' ');
}

QString RemoveControlChars(const QString& s)
{
  QString r;
  r.reserve(s.size());
  for (const QChar c : s)
    if (c.unicode() >= 0x20)
      r += c;
  return r;
}

QString MakeSingleLine(const QString& s, QChar sep)
{
  // The replacement has to come first, because RemoveControlChars would drop the carriage return.
  // A CR LF pair thus gives one sep, the line feed being removed. A sep below 0x20 would be
  // removed too.
  return RemoveControlChars(ReplaceEachChar(s, u'\r', sep));
}

QString CapitalizeFirst(const QString& s)
{
  // Texts that do not start with a to z come back unchanged, accented letters included.
  if (s.isEmpty() || s[0].unicode() < u'a' || s[0].unicode() > u'z')
    return s;
  QString r = s;
  r[0] = QChar(r[0].unicode() - u'a' + u'A');
  return r;
}

QString ConvertCase(const QString& s, int mode)
{
  // Case follows the rules of the default locale; a mode other than 1 or 2 leaves the text as it
  // is.
  if (mode == 1)
    return QLocale().toLower(s);
  if (mode == 2)
    return QLocale().toUpper(s);
  return s;
}

QString MakeSpaces(int count)
{
  return count > 0 ? QString(count, u' ') : QString();
}

QString PadRightSpaces(const QString& s, int width)
{
  return s.size() >= width ? s : s + MakeSpaces(static_cast<int>(width - s.size()));
}

QString RepeatChar(QChar ch, int count)
{
  return count > 0 ? QString(count, ch) : QString();
}

QString QuoteIfContains(const QString& s, const QString& chars)
{
  if (s.isEmpty())
    return s;
  // An empty chars list means that any text gets quotes, except an empty one, which has already
  // been returned.
  bool quote = chars.isEmpty();
  for (const QChar c : chars)
    quote = quote || s.contains(c);
  return quote ? DoubleQuoted(s) : s;
}

QString QuoteIfSpaces(const QString& s)
{
  return QuoteIfContains(s, QStringLiteral(" "));
}

QString EscapeChars(const QString& s, const QString& chars)
{
  // "%" goes first wherever the list has it: escaping the "%" of codes
  // written for other characters would make the text read back wrongly.
  QString order = chars;
  if (order.contains(u'%'))
    order = u'%' + DeleteAllChars(order, u'%');
  QString r = s;
  // Each character becomes "%" and its UTF-16 code as four hexadecimal digits, so ":" turns into
  // %003A. UnescapeChars relies on that fixed length.
  for (const QChar c : order)
    r.replace(c, u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
  return r;
}

QString UnescapeChars(const QString& s)
{
  QString r;
  r.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A "%" without four hexadecimal digits after it is kept as plain text. Decoded characters are
    // not examined again: %0025003A gives %003A and not a colon.
    if (s[i] == u'%' && i + 4 < s.size()) {
      bool ok = true;
      for (qsizetype k = i + 1; k <= i + 4; ++k)
        ok = ok && QStringView(u"0123456789abcdefABCDEF").contains(s[k]);
      if (ok) {
        r += QChar(static_cast<char16_t>(QStringView(s).mid(i + 1, 4).toUInt(nullptr, 16)));
        i += 4;
        continue;
      }
    }
    r += s[i];
  }
  return r;
}

QString InsertDigitGroups(const QString& s, QChar sep, bool fractionOnly)
{
  QString t = TrimControls(s);
  if (t.isEmpty() || sep.isNull())
    return t;
  // The sign is set aside so that it is not counted as a digit; grouping -123 with it in place
  // would give -,123.
  const bool negative = t.startsWith(u'-');
  if (negative)
    t.remove(0, 1);
  const QString decSep = TextLocale().decimalPoint();
  const qsizetype d = decSep.isEmpty() ? -1 : t.indexOf(decSep);
  if (d >= 0) {
    const qsizetype fracStart = d + decSep.size();
    qsizetype fracEnd = fracStart;
    while (fracEnd < t.size() && IsDigitChar(t[fracEnd]))
      ++fracEnd;
    // The step is 4 because each inserted separator shifts the digits by one, and fracEnd grows
    // for the same reason. The fraction 12345 becomes 123,45, while 123456 becomes 123,456 with no
    // separator at its end.
    for (qsizetype i = fracStart + 3; i < fracEnd; i += 4, ++fracEnd)
      t.insert(i, sep);
  } else if (fractionOnly) {
    return negative ? u'-' + t : t;
  }
  // The integer part comes second because separators put into the fraction lie to the right of d
  // and leave it valid.
  if (!fractionOnly) {
    qsizetype intEnd = d;
    if (intEnd < 0) {
      // Without a decimal separator the number ends at the first other character: for "1234 KB"
      // FindNonDigit returns 5, intEnd is 4 and the result is "1,234 KB". A text of digits alone
      // gives -1 here and is grouped as a whole.
      intEnd = FindNonDigit(t, 1) - 1;
      if (intEnd < 0)
        intEnd = t.size();
    }
    t = GroupThreesFromRight(t.left(intEnd), sep) + t.mid(intEnd);
  }
  return negative ? u'-' + t : t;
}

QString ReplaceEnvVar(const QString& s, const QString& token)
{
  // The shortest token is a single character between two percent signs.
  if (token.size() < 3 || !token.startsWith(u'%') || !token.endsWith(u'%'))
    return s;
  const QString name = token.mid(1, token.size() - 2);
  if (name.contains(u'=') || name.contains(QChar(0)))
    return s;
  const QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
  // A variable that is unset or empty leaves its token standing in the text.
  if (value.isEmpty())
    return s;
  QString r = s;
  // The variable is looked up as the token spells it, but then each occurrence is replaced
  // regardless of case.
  return r.replace(token, value, Qt::CaseInsensitive);
}

QString ReplaceEnvVars(const QString& s)
{
  QString result = s;
  // The tokens come from s and not from the growing result, so a percent pair brought in by a
  // value gets no look-up of its own.
  for (const QString& token : EnclosedTokens(s, u'%'))
    result = ReplaceEnvVar(result, token);
  return result;
}

// ---------------------------------------------------------------- count texts

QString FormatCountText(const QString& zeroText, const QString& oneText, const QString& manyFmt,
                        qint32 count, bool group)
{
  if (count == 1)
    return oneText;
  // With an empty zeroText, a count of 0 falls through to manyFmt.
  if (count == 0 && !zeroText.isEmpty())
    return zeroText;
  if (group && count >= 10000)
    return SafeFormat(GroupedManyFmt(manyFmt), {static_cast<double>(count)});
  return SafeFormat(manyFmt, {count});
}

QString FormatCountTextEx(const QString& zeroText, const QString& oneFmt, const QString& manyFmt,
                          qint32 count, const QString& name, bool group)
{
  // oneFmt is given the name alone, while manyFmt is given the count and then the name, so its
  // placeholders have to follow that order.
  if (count == 1)
    return SafeFormat(oneFmt, {name});
  if (count == 0 && !zeroText.isEmpty())
    return zeroText;
  if (group && count >= 10000)
    return SafeFormat(GroupedManyFmt(manyFmt), {static_cast<double>(count), name});
  return SafeFormat(manyFmt, {count, name});
}

QString FormatCountUnit(const QString& singular, const QString& plural, qint32 count, bool group)
{
  if (count == 1)
    return QStringLiteral("1 ") + singular;
  return CountNumber(count, group) + u' ' + plural;
}

// ---------------------------------------------------------------- options

bool MatchesOption(const QString& option, const QString& keyword)
{
  // A lone "/" or "-" is no abbreviation of anything.
  if (option.isEmpty())
    return false;
  // An option matches when it is the start of the keyword, so "sh" matches "shutdown". Only the
  // option is lower-cased; keywords must be passed in lower case.
  return keyword.startsWith(QLocale().toLower(option));
}

bool MatchesOptionValue(QString& option, const QString& keyword)
{
  const qsizetype colon = option.indexOf(u':');
  // A name with nothing after its colon does not match. The option is changed on success alone, so
  // a caller can try one keyword after another.
  if (colon < 0 || colon + 1 == option.size())
    return false;
  if (!MatchesOption(option.left(colon), keyword))
    return false;
  // For keyword "logfile", the option "log:a.txt" is cut down to its value, "a.txt".
  option.remove(0, colon + 1);
  return true;
}

int MatchOptionWord(const QString& value, std::initializer_list<const char*> words)
{
  int i = 0;
  for (const char* w : words) {
    // The first match wins, so the order of words settles ambiguous abbreviations: "s" against
    // "standby" and "shutdown" returns 0.
    if (MatchesOption(value, QString::fromLatin1(w)))
      return i;
    ++i;
  }
  return -1;
}

int LeadingNumber(const QString& value, int fallback)
{
  qsizetype n = 0;
  while (n < value.size() && value[n] >= u'0' && value[n] <= u'9')
    ++n;
  bool ok = false;
  // "12abc" gives 12. No leading digit, or a number too large for int, makes toInt fail and
  // returns the fallback.
  const int number = value.left(n).toInt(&ok);
  return ok ? number : fallback;
}

// ---------------------------------------------------------------- sorting

void QuickSortRecords(void* base, qsizetype count, qsizetype elemSize, const TRecordCompare& compare)
{
  if (count < 2 || elemSize <= 0)
    return;
  // Sort takes inclusive bounds, hence count - 1.
  TRecordSorter(base, elemSize, compare).Sort(0, count - 1);
}
