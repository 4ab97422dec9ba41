/*
 * Converts integers, floating-point values and byte sizes to text and back with a few file-local
 * helpers. Integer readers gather digits in a quint64 and apply the sign last; the writers of
 * signed integers print the magnitude and add the sign themselves. The engineering and prefix
 * writers first pick a step of three decimal exponents and then print the mantissa for it, and the
 * matching parser turns a letter back into the same step. Try functions answer bad text with
 * false, and the forms without Try turn that into an exception.
 */
#include "foundation/NumberUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "foundation/TextLocale.h"

#include <QLocale>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

QChar EffectiveDecSep(QChar decSep)
{
  // The callers compare or insert one QChar, so only the first character of the locale's decimal
  // point counts; a full stop stands in when the locale gives none.
  if (!decSep.isNull())
    return decSep;
  const QString user = TextLocale().decimalPoint();
  return user.isEmpty() ? QChar(u'.') : user[0];
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& s)
{
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20)
    ++b;
  while (e > b && s[e - 1].unicode() <= 0x20)
    --e;
  return s.mid(b, e - b);
}

// The result -1 covers both a character that is no digit and a digit too large for the base: '9'
// is 9, which is not below 8, so octal text refuses it.
int DigitValue(QChar c, int base)
{
  const char16_t u = c.unicode();
  int d = -1;
  if (u >= u'0' && u <= u'9')
    d = u - u'0';
  else if (u >= u'a' && u <= u'f')
    d = u - u'a' + 10;
  else if (u >= u'A' && u <= u'F')
    d = u - u'A' + 10;
  return d < base ? d : -1;
}

// Unsigned negation is defined for every value: a magnitude of 2^63 becomes the smallest qint64,
// where a signed negation would overflow.
qint64 Negated(quint64 u)
{
  return static_cast<qint64>(quint64(0) - u);
}

quint64 Magnitude(qint64 v)
{
  // The cast comes before the subtraction because the smallest qint64 has no positive counterpart;
  // it gives 2^63 here, while -v would overflow.
  return v < 0 ? quint64(0) - static_cast<quint64>(v) : static_cast<quint64>(v);
}

// Puts sep between groups of group characters counted from the right end.
QString GroupFromRight(const QString& text, int group, const QString& sep)
{
  if (group <= 0 || text.size() <= group)
    return text;
  QString out;
  out.reserve(text.size() + (text.size() / group) * sep.size());
  // The leading group takes the remainder: 1234567 in threes leaves 1 and becomes "1 234 567".
  // With six characters the remainder is 0, and a full group must lead or the text would begin
  // with a separator.
  qsizetype first = text.size() % group;
  if (first == 0)
    first = group;
  out += QStringView(text).left(first);
  for (qsizetype i = first; i < text.size(); i += group) {
    out += sep;
    out += QStringView(text).mid(i, group);
  }
  return out;
}

QString UnsignedGrouped(quint64 value, int base, int digits, int group)
{
  QString t = QString::number(value, base).toUpper();
  // Zeros are added before grouping so that they are grouped as well: 255 in base 16 with 4 digits
  // and groups of 2 goes from "FF" to "00FF" to "00 FF".
  if (digits > t.size())
    t = t.rightJustified(digits, u'0');
  return GroupFromRight(t, group, QStringLiteral(" "));
}

// x times 10^e; dividing by an exact power keeps 1234 / 10^3 at 1.234.
double ScaleByPowerOfTen(double x, int e)
{
  return e >= 0 ? x * std::pow(10.0, e) : x / std::pow(10.0, -e);
}

// Step 1..10 of the unit prefixes (exponent 3 * step - 18); 6 is 10^0.
int PrefixStep(double a)
{
  // The negated comparison also catches NaN. Zero and magnitudes outside 1e-15 to 1e15 get step 6
  // too, so they are written without exponent or prefix.
  if (!(a >= 1e-15) || a > 1e15)
    return 6;
  // Each threshold reached raises the step by one: 1234 reaches six of them, giving step 7 and
  // exponent 3. The lower ones sit at about a tenth of their unit, so 0.00047 is already step 5
  // and shown as 0.47 of 10^-3.
  static constexpr double kThresholds[] = {9.99e-14, 9.99e-11, 9.99e-8, 9.99e-5, 0.0999,
                                           999,      999000,   9.99e8,  9.99e11};
  int step = 1;
  for (const double t : kThresholds)
    if (a >= t)
      ++step;
  return step;
}

const char16_t* const kPrefixLetters[] = {u"f", u"p", u"n", u"\u00B5", u"m", u"", u"k", u"M", u"G", u"T"};

QString RoundedIntegerText(double x)
{
  // A value such as -0.4 rounds to negative zero, which is replaced by plain zero so that no minus
  // sign can reach the text.
  const double r = std::nearbyint(x);
  return QString::number(r == 0 ? 0.0 : r, 'f', 0);
}

// The mantissa of x in its step with digits significant digits.
QString MantissaText(double x, int step, int digits, QChar decSep)
{
  const double a = std::fabs(x);
  if (!std::isfinite(x) || a > 1e15)  // no prefix fits: the value as it is
    return RoundedIntegerText(x);
  digits = qBound(2, digits, 8);
  // A step stands for 10^(3 * step - 18), and the opposite exponent brings x down to its mantissa:
  // 1234 in step 7 is scaled by 10^-3 to 1.234.
  const double m = std::fabs(ScaleByPowerOfTen(x, 18 - 3 * step));
  // Counts the digits before the separator, 0 to 3. The limits lie just under 1, 10 and 100 so
  // that a mantissa about to round up to the next power is counted as having reached it.
  const int n = (m >= 0.99999) + (m >= 9.9999) + (m >= 99.999);
  // k is the mantissa as a whole number without its separator: 1.234 with 4 digits has n = 1 and
  // gives 1234. With 2 digits and n = 3 there is nothing to shift, so the tens are rounded instead
  // and 123 becomes 120.
  const double k = digits >= n ? std::nearbyint(ScaleByPowerOfTen(m, digits - n)) : std::nearbyint(m / 10) * 10;
  // Returning here also skips the minus sign, so a negative value that rounds to zero is written
  // without one.
  if (k == 0)
    return QStringLiteral("0") + decSep + QString(digits, u'0');
  QString t = QString::number(static_cast<qint64>(k));
  // Usually k has exactly `digits` digits and n of them stand before the
  // separator. The thresholds of n are one digit off for long mantissas
  // (0.99999 with 8 digits) and when rounding carries, so place the
  // separator by the digits that are really there.
  const qsizetype intDigits = digits >= n ? t.size() - (digits - n) : t.size();
  // A mantissa below one has lost its leading zeros in k: 0.0999 with 4 digits gives k = 999 and
  // intDigits = 3 - 4 = -1, so one zero is put back for "0.0999".
  if (intDigits <= 0)
    t = QStringLiteral("0") + decSep + QString(-intDigits, u'0') + t;
  else if (intDigits < t.size())
    t.insert(intDigits, decSep);
  if (x < 0)
    t.prepend(u'-');
  return t;
}

// s without its leading "-", and whether it had one.
QString WithoutSign(const QString& s, bool& negative)
{
  negative = s.startsWith(u'-');
  return negative ? s.mid(1) : s;
}

bool TryBaseToInt64(const QString& s, int base, QChar prefix, qint64* value)
{
  if (s.isEmpty())
    return false;
  bool negative;
  // Sign and prefix count only at the very start and in this order: "-%17" in base 8 sheds both,
  // gathers 1 * 8 + 7 = 15 and yields -15. After a leading blank a sign would be read as a digit
  // and fail the text.
  QString t = WithoutSign(s, negative);
  if (t.startsWith(prefix))
    t.remove(0, 1);
  quint64 u = 0;
  for (const QChar c : t) {
    if (c == u' ')
      continue;
    const int d = c.unicode() <= u'9' ? DigitValue(c, base) : -1;
    if (d < 0)
      return false;
    u = u * static_cast<quint64>(base) + static_cast<quint64>(d);  // wraps, as the text asks
  }
  *value = negative ? Negated(u) : static_cast<qint64>(u);
  return true;
}

// The value tryParse reads from s; EConvertError with fmt when it reads none.
qint64 ParsedOrRaise(bool (*tryParse)(const QString&, qint64*), const QString& s, const char* fmt)
{
  qint64 v = 0;
  // The format arrives untranslated, marked with N_ by the callers, and goes through _ only when
  // the exception is built.
  if (!tryParse(s, &v))
    throw EConvertError(SafeFormat(_(fmt), {s}));
  return v;
}

}  // namespace

bool TryStrToInt64(const QString& s, qint64* value)
{
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
    negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && s[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // A sign or a base mark with nothing after it is not a number.
  if (i >= s.size())
    return false;
  quint64 u = 0;
  // A negative magnitude may reach 2^63, a positive one stops one short of it. Only the decimal
  // branch uses the limit.
  const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
  for (; i < s.size(); ++i) {
    const int d = DigitValue(s[i], hex ? 16 : 10);
    if (d < 0)
      return false;
    if (hex) {
      // Another digit needs four free bits at the top. Testing the value rather than counting
      // digits lets leading zeros pass.
      if (u >> 60)
        return false;  // more than 64 bits
      u = u * 16 + static_cast<quint64>(d);
    } else {
      // Tests for overflow before multiplying, as the product itself could wrap. For a positive
      // number u = 922337203685477580 still accepts the digit 7 and refuses 8.
      if (u > (limit - static_cast<quint64>(d)) / 10)
        return false;
      u = u * 10 + static_cast<quint64>(d);
    }
  }
  *value = negative ? Negated(u) : static_cast<qint64>(u);
  return true;
}

bool TryStrToFloat(const QString& s, QChar decSep, double* value)
{
  decSep = EffectiveDecSep(decSep);
  // The number is rebuilt with '.' as its separator because std::from_chars ignores the locale.
  std::string ascii;
  ascii.reserve(s.size());
  qsizetype i = 0;
  // std::from_chars takes a leading minus but no plus, so a plus is consumed without being copied.
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
    ascii += s[i++] == u'-' ? "-" : "";
  // Digits on both sides of the separator count together, so ".5" and "5." pass while a lone
  // separator does not.
  int mantissaDigits = 0;
  bool seenSep = false;
  for (; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      ascii += static_cast<char>(c.unicode());
      ++mantissaDigits;
    } else if (c == decSep && !seenSep) {
      ascii += '.';
      seenSep = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0)
    return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
      ascii += static_cast<char>(s[i++].unicode());
    int expDigits = 0;
    for (; i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9'; ++i, ++expDigits)
      ascii += static_cast<char>(s[i].unicode());
    if (expDigits == 0)
      return false;
  }
  if (i != s.size())
    return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // A number outside the range of double is reported through ec and fails; *value then keeps its
  // old content.
  if (ec != std::errc() || end != ascii.data() + ascii.size())
    return false;
  *value = v;
  return true;
}

QString IntToZeroPaddedStr(qint64 value, int digits)
{
  QString t = QString::number(Magnitude(value));
  if (digits > t.size())
    t = t.rightJustified(digits, u'0');
  return value < 0 ? u'-' + t : t;
}

QString FormatIntWidth(qint64 value, int width)
{
  if (width == 0)
    return QString::number(value);
  QString t = QString::number(Magnitude(value));
  // Grouping and sign come before the padding: with a comma as separator, -1234567 in width -12
  // becomes "-1,234,567" with two blanks before it.
  if (width < 0)
    t = GroupFromRight(t, 3, TextLocale().groupSeparator());
  if (value < 0)
    t.prepend(u'-');
  // Widened before qAbs because the smallest int has no positive int counterpart.
  const qint64 w = qAbs(static_cast<qint64>(width));
  return w > t.size() ? t.rightJustified(static_cast<qsizetype>(w)) : t;
}

QString IntToDecGrouped(qint64 value, int digits, int group, bool zeroPad)
{
  QString t = QString::number(Magnitude(value));
  // With zeroPad, digits counts digits alone; without it, the padding at the end counts blanks and
  // sign too. For 1234 with 6 digits in threes that gives "001 234" or " 1 234".
  if (zeroPad && digits > t.size())
    t = t.rightJustified(digits, u'0');
  t = GroupFromRight(t, group, QStringLiteral(" "));
  if (value < 0)
    t.prepend(u'-');
  return !zeroPad && digits > t.size() ? t.rightJustified(digits) : t;
}

QString IntToHexGrouped(quint64 value, int digits, int group)
{
  return UnsignedGrouped(value, 16, digits, group);
}

QString IntToOctGrouped(quint64 value, int digits, int group)
{
  return UnsignedGrouped(value, 8, digits, group);
}

QString IntToBinGrouped(quint64 value, int digits, int group)
{
  return UnsignedGrouped(value, 2, digits, group);
}

bool TryHexToInt64(const QString& s, qint64* value)
{
  if (s.isEmpty())
    return false;
  bool negative;
  QString t = WithoutSign(s, negative);
  // TryStrToInt64 reads hexadecimal only after a mark; without it "12" would come back as 12
  // instead of 18. A lone minus leaves t empty, which fails there.
  if (!t.isEmpty() && !t.startsWith(HexPrefix))
    t.prepend(HexPrefix);
  t.remove(u' ');
  qint64 v = 0;
  if (!TryStrToInt64(t, &v))
    return false;
  *value = negative ? Negated(static_cast<quint64>(v)) : v;
  return true;
}

bool TryOctToInt64(const QString& s, qint64* value)
{
  return TryBaseToInt64(s, 8, OctPrefix, value);
}

bool TryBinToInt64(const QString& s, qint64* value)
{
  return TryBaseToInt64(s, 2, BinPrefix, value);
}

qint64 HexToInt64(const QString& s)
{
  return ParsedOrRaise(&TryHexToInt64, s, N_("%s is not a valid hex value"));
}

qint64 OctToInt64(const QString& s)
{
  return ParsedOrRaise(&TryOctToInt64, s, N_("%s is not a valid octal value"));
}

qint64 BinToInt64(const QString& s)
{
  return ParsedOrRaise(&TryBinToInt64, s, N_("%s is not a valid binary value"));
}

QString FloatToEngStr(double value, int digits, QChar decSep)
{
  // MantissaText raises a digit count below 2 to 2, so the rounded integer has to be produced
  // before it.
  if (digits == 1)
    return RoundedIntegerText(value);
  decSep = EffectiveDecSep(decSep);
  const int step = PrefixStep(std::fabs(value));
  QString t = MantissaText(value, step, digits == 0 ? 4 : digits, decSep);
  // Zeros are stripped only behind a separator: 1500 goes from "1.500" to "1.5", and 2000 loses
  // the separator as well. Magnitudes above 1e15 come as whole numbers, whose zeros must stay.
  if (digits == 0 && t.contains(decSep)) {
    while (t.endsWith(u'0'))
      t.chop(1);
    if (t.endsWith(decSep))
      t.chop(1);
  }
  if (step == 6)
    return t;
  return t + u'E' + QString::number(3 * step - 18);
}

QString FloatToPrefixStr(double value, int digits, const QString& sep, QChar decSep)
{
  if (digits == 1)
    return RoundedIntegerText(value);
  decSep = EffectiveDecSep(decSep);
  const int step = PrefixStep(std::fabs(value));
  // A count of 0 has no special meaning here, unlike in FloatToEngStr; it is raised to 2.
  const QString t = MantissaText(value, step, digits, decSep);
  if (step == 6)
    return t;
  return t + sep + QString::fromUtf16(kPrefixLetters[step - 1]);
}

bool TryParseEngValue(const QString& s, double* value, QChar decSep)
{
  QString t = TrimControls(s);
  if (t.isEmpty()) {
    *value = 0;
    return true;
  }
  const QChar last = t.back();
  int exponent = 0;
  if (!(last.unicode() >= u'0' && last.unicode() <= u'9')) {
    int step = 0;
    // Index 5 is the empty entry for 10^0 and is skipped. For "4.7 k" the letter is found at index
    // 6, so the step is 7, the exponent 3 and the result 4700; an unknown letter leaves the step
    // at 0.
    for (int i = 0; i < 10; ++i)
      if (i != 5 && QStringView(kPrefixLetters[i]) == QStringView(&last, 1))
        step = i + 1;
    if (step == 0)
      return false;
    exponent = 3 * step - 18;
    t.chop(1);
    // The blank between number and letter must go, because TryStrToFloat accepts none.
    t = TrimControls(t);
  }
  double number = 0;
  if (!TryStrToFloat(t, decSep, &number))
    return false;
  *value = ScaleByPowerOfTen(number, exponent);
  return true;
}

QString SizeToText(qint64 size, bool decimal, bool dropZeros, QChar decSep)
{
  const qint64 base = decimal ? 1000 : 1024;
  // Negative sizes also end here and are written in bytes.
  if (size < base)
    return QString::number(size) + QStringLiteral(" B");
  static const char* const kUnits[2][3] = {{"KiB", "MiB", "GiB"}, {"kB", "MB", "GB"}};
  double v = static_cast<double>(size) / static_cast<double>(base);
  int unit = 0;
  while (unit < 2 && v >= static_cast<double>(base)) {
    v /= static_cast<double>(base);
    ++unit;
  }
  int decimals = 2;
  // Keeps about three significant digits, as in 1.50, 23.4 and 512. The last unit has no successor
  // and keeps two decimals however large the number grows.
  if (unit < 2)
    decimals = v < 10 ? 2 : v < 100 ? 1 : 0;
  QString number = QString::number(v, 'f', decimals);
  // The zeros are judged on the rounded text, so "1.99" never becomes "2".
  if (dropZeros && decimals > 0 && number.endsWith(QString(decimals, u'0')))
    number = QString::number(v, 'f', 0);
  // QString::number writes a full stop in any locale, so it is exchanged here, before the unit is
  // added.
  number.replace(u'.', EffectiveDecSep(decSep));
  return number + u' ' + QLatin1String(kUnits[decimal ? 1 : 0][unit]);
}

bool TryParseSizeText(const QString& s, qint64* size, QChar decSep)
{
  *size = 0;
  // A failure from here on leaves 0 in *size, whereas the other Try functions leave their value
  // untouched.
  QString t = TrimControls(s);
  if (t.isEmpty())
    t = QStringLiteral("0");
  if (t.endsWith(u'B') || t.endsWith(u'b'))
    t.chop(1);
  double base = 1000;
  if (t.endsWith(u'I') || t.endsWith(u'i')) {
    t.chop(1);
    base = 1024;
  }
  // Taking the "B" off "5 B" leaves a blank at the end, which would otherwise be taken for the
  // unit letter below.
  t = TrimControls(t);
  if (t.isEmpty())
    return false;  // a unit without a number
  const char16_t last = t.back().toUpper().unicode();
  double factor = 1;
  QString number = t;
  if (last < u'0') {
    return false;
  } else if (last > u'9') {
    // The position in the list plus one is the power of the base, and 0 means an unknown letter.
    // "3 KiB" arrives as "3 K" with base 1024, giving power 1 and 3072.
    const qsizetype power = QStringView(u"KMGT").indexOf(QChar(last)) + 1;
    if (power == 0)
      return false;
    factor = std::pow(base, static_cast<double>(power));
    const qsizetype blank = t.indexOf(u' ');
    number = blank >= 0 ? t.left(blank) : t.chopped(1);
  }
  double v = 0;
  if (!TryStrToFloat(number, decSep, &v))
    return false;
  const double r = std::nearbyint(v * factor);
  // 2^63 is exact as a double; everything from there on is out of range.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    return false;
  *size = static_cast<qint64>(r);
  return true;
}

quint16 PeekWord(const QByteArray& buffer)
{
  if (buffer.size() < 2)
    return 0;
  // The bytes are read in the byte order of the machine, and the buffer needs no particular
  // alignment.
  return qFromUnaligned<quint16>(buffer.constData());
}
