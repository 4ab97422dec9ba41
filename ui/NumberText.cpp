/*
 * Converts integers and floating-point numbers to and from the text of edit fields, keeping no
 * state between calls. An integer goes out through NumberToText, whole or byte by byte, and comes
 * back through TextToNumber, which settles the base first and then reads the groups between
 * underscores. TypedInputMode applies the same prefix rule while the user types. The range helpers
 * and the float formats stand apart from that path.
 */
#include "NumberText.h"

#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/TextLocale.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

int BaseOf(TNumMode mode)
{
  switch (mode) {
  case TNumMode::nmHex: return 16;
  case TNumMode::nmOctal: return 8;
  case TNumMode::nmBin: return 2;
  default: return 10;
  }
}

QString PrefixOf(TNumMode mode)
{
  switch (mode) {
  case TNumMode::nmHex: return QString(HexPrefix);
  case TNumMode::nmOctal: return QString(OctPrefix);
  case TNumMode::nmBin: return QString(BinPrefix);
  default: return {};
  }
}

// Hex, octal and binary see just the low 32 bits, so -1 in hex becomes FFFFFFFF; both decimal
// forms get the full signed value and ignore prefix.
QString WriteInBase(qint64 value, TNumMode mode, int digits, int group, bool prefix)
{
  const quint64 low32 = quint32(value);  // the base writers show the low 32 bits
  switch (mode) {
  case TNumMode::nmDecimal: return IntToDecGrouped(value, digits, group, false);
  case TNumMode::nmZeroDec: return IntToDecGrouped(value, digits, group, true);
  case TNumMode::nmHex: return (prefix ? PrefixOf(mode) : QString()) + IntToHexGrouped(low32, digits, group);
  case TNumMode::nmOctal: return (prefix ? PrefixOf(mode) : QString()) + IntToOctGrouped(low32, digits, group);
  case TNumMode::nmBin: return (prefix ? PrefixOf(mode) : QString()) + IntToBinGrouped(low32, digits, group);
  }
  return {};
}

int ByteDigits(TNumMode mode)
{
  switch (mode) {
  case TNumMode::nmHex: return 2;
  case TNumMode::nmBin: return 8;
  default: return 3;
  }
}

bool ReadGroup(const QString& group, TNumMode mode, qint64* value)
{
  switch (mode) {
  case TNumMode::nmHex: return TryHexToInt64(group, value);
  case TNumMode::nmOctal: return TryOctToInt64(group, value);
  case TNumMode::nmBin: return TryBinToInt64(group, value);
  default: {
    // toInt holds a decimal group to a signed 32-bit value, so 3000000000 fails, as does the empty
    // group in "1__2".
    bool ok = false;
    *value = RemoveSpaces(group).toInt(&ok);
    return ok;
  }
  }
}

TNumMode ModeOfPrefix(QChar c)
{
  if (c == HexPrefix)
    return TNumMode::nmHex;
  if (c == OctPrefix)
    return TNumMode::nmOctal;
  if (c == BinPrefix)
    return TNumMode::nmBin;
  return TNumMode::nmDecimal;
}

QChar UserDecimalSeparator()
{
  return TextLocale().decimalPoint().at(0);
}

}  // namespace

int NumberDigitCount(const TNumberFormat& format)
{
  if (format.Digits > 0 || format.NumMode == TNumMode::nmDecimal)
    return format.Digits;
  // Adding 0.5 before rounding lifts a fraction to the next whole digit: 32 bits in octal are
  // 10.67, plus 0.5 is 11.17, so 11 digits.
  const int bits = format.Bits == 0 ? 32 : format.Bits;
  // Ties go to even, as the rounding of the original writer did.
  return int(std::nearbyint(bits * std::log(2.0) / std::log(double(BaseOf(format.NumMode))) + 0.5));
}

QString NumberToText(qint64 value, const TNumberFormat& format)
{
  if (!format.Bytes)
    return WriteInBase(value, format.NumMode, NumberDigitCount(format), format.GroupDigits, format.Prefix);
  const int bits = format.Bits == 0 ? 32 : format.Bits;
  // Rounds up to whole bytes: 12 bits give 11 / 8 + 1 = 2.
  const int byteCount = (bits - 1) / 8 + 1;
  quint64 rest = quint64(value);
  QStringList bytes;
  for (int i = 0; i < byteCount; ++i) {
    // The lowest byte comes off first and prepend leaves it last; with Prefix set, 0x1234 as 16
    // bits of hex becomes $12_$34.
    bytes.prepend(WriteInBase(qint64(rest & 0xFF), format.NumMode, ByteDigits(format.NumMode), 0, format.Prefix));
    rest >>= 8;
  }
  return bytes.join('_');
}

TNumMode NumberTextMode(const QString& trimmedText, bool prefix, TNumMode inputMode)
{
  if (!prefix)
    return inputMode;
  return trimmedText.isEmpty() ? TNumMode::nmDecimal : ModeOfPrefix(trimmedText.at(0));
}

qint64 TextToNumber(const QString& text, bool prefix, TNumMode inputMode, bool* convertError)
{
  if (convertError)
    *convertError = false;
  const QString s = text.trimmed();
  if (s.isEmpty() || s == "+" || s == "-")
    return 0;
  const TNumMode mode = NumberTextMode(s, prefix, inputMode);
  qint64 value = 0;
  for (const QString& group : s.split('_')) {
    qint64 part = 0;
    if (!ReadGroup(group, mode, &part)) {
      // The reader may have left something in part. A failed group still takes up its byte
      // position: decimal "1_x_2" gives 1 × 65536 + 0 + 2 = 65538 with the error set.
      part = 0;
      if (convertError)
        *convertError = true;
    }
    // Decimal "1_2" gives 1 × 256 + 2 = 258. The sum runs unsigned because it then wraps on
    // overflow, which is undefined for signed numbers.
    value = qint64(quint64(value) * 256 + quint64(part));
  }
  return value;
}

TNumMode TypedInputMode(const QString& text, bool wholeSelected, QChar typed, bool prefix, TNumMode numMode)
{
  if (!prefix)
    return numMode;
  const QString s = text.trimmed();
  return ModeOfPrefix(!s.isEmpty() && !wholeSelected ? s.at(0) : typed);
}

bool IsValidNumberChar(QChar ch, TNumMode inputMode)
{
  // Blanks and control characters such as Backspace pass whatever the base, so editing keys are
  // not blocked.
  if (ch.unicode() <= 0x20)
    return true;
  const bool digit = ch >= u'0' && ch <= u'9';
  switch (inputMode) {
  case TNumMode::nmHex: return ch == HexPrefix || digit || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
  case TNumMode::nmOctal: return ch == OctPrefix || (ch >= u'0' && ch <= u'7');
  case TNumMode::nmBin: return ch == BinPrefix || ch == u'0' || ch == u'1';
  default: return digit || ch == u'+' || ch == u'-';
  }
}

qint64 ClampToRange(qint64 value, qint64 minValue, qint64 maxValue)
{
  if (minValue == maxValue)
    return value;
  // qBound needs an upper limit that is not below the lower one; with limits 10 and 5 the qMax
  // makes both 10, and so the result.
  return qBound(minValue, value, qMax(minValue, maxValue));
}

bool OutsideRange(qint64 value, qint64 minValue, qint64 maxValue)
{
  // With reversed limits such as 10 and 5 every value is outside: 7 is below 10, and 10 is above
  // 5.
  return minValue != maxValue && (value < minValue || value > maxValue);
}

QString RangeErrorText(qint32 minValue, qint32 maxValue, TNumMode mode)
{
  // The cast writes a negative limit as 32-bit two's complement, -1 in hex as FFFFFFFF; the
  // decimal branch keeps the sign.
  const auto inBase = [](qint32 v, int base) { return QString::number(quint32(v), base).toUpper(); };
  QString range;
  switch (mode) {
  case TNumMode::nmHex: range = "$" + inBase(minValue, 16) + " .. $" + inBase(maxValue, 16); break;
  case TNumMode::nmOctal: range = "%" + inBase(minValue, 8) + " .. %" + inBase(maxValue, 8); break;
  case TNumMode::nmBin: range = "!" + inBase(minValue, 2) + " .. !" + inBase(maxValue, 2); break;
  default: range = QString::number(minValue) + " .. " + QString::number(maxValue); break;
  }
  return DomainText("RTL", "Range check error") + " (" + range + ")";
}

QString NumFloatToStr(double value, TNumFloatFormat format, int precision, int digits)
{
  const QLocale locale;
  const QChar sep = UserDecimalSeparator();
  switch (format) {
  case TNumFloatFormat::ffNormalized: return FloatToEngStr(value, precision, sep);
  case TNumFloatFormat::ffPrefix: return FloatToPrefixStr(value, precision, " ", sep);
  case TNumFloatFormat::ffGeneral: {
    // Qt writes the exponent as e+10 or e-05; the replacements below make 1.5E10 of 1.5e+10 and
    // 1E-05 of 1e-05.
    QString s = QString::number(value, 'g', qMax(precision, 1));
    return s.replace('.', sep).replace("e+", "E").replace("e-", "E-");
  }
  case TNumFloatFormat::ffExponent: {
    // precision counts significant digits but 'E' takes decimals, hence one less: 1234.5 with
    // precision 3 becomes 1.23E+03.
    QString s = QString::number(value, 'E', qMax(precision - 1, 0));
    return s.replace('.', sep);
  }
  case TNumFloatFormat::ffFixed: return QString::number(value, 'f', qMax(digits, 0)).replace('.', sep);
  case TNumFloatFormat::ffNumber:
  case TNumFloatFormat::ffCurrency: return locale.toString(value, 'f', qMax(digits, 0));
  }
  return {};
}

bool TryTextToFloat(const QString& text, TNumFloatFormat format, double* value)
{
  if (text.isEmpty() || text == " " || text == "+" || text == "-")
    return true;
  const QChar sep = UserDecimalSeparator();
  // Parsed into a local, so a failed read leaves *value untouched.
  double v = 0;
  const bool ok = format == TNumFloatFormat::ffPrefix ? TryParseEngValue(text, &v, sep)
                                                      : TryStrToFloat(RemoveSpaces(text), sep, &v);
  if (ok)
    *value = v;
  return ok;
}

QString InvalidFloatText(const QString& text)
{
  return DomainText("RTL", "'%s' is not a valid floating point value").replace("%s", text);
}

bool IsValidFloatChar(QChar ch)
{
  // Judges a character without its place in the text, so "e-e" passes key by key; TryTextToFloat
  // decides on the whole.
  return ch.unicode() <= 0x20 || (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'E' || ch == u'e' ||
         ch == UserDecimalSeparator();
}
