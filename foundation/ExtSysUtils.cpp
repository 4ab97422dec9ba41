/*
 * Builds text from a format string with % placeholders and typed arguments, and on top of that
 * texts for system errors; path separator swaps and a rounded multiply-divide stand apart.
 * Format() runs a one-use TFormatter, which walks the string once, copies plain characters and has
 * each placeholder parsed, converted and padded in turn. The read position and the next argument
 * index move along as it goes, so the order of the parsing calls matters. A mismatch throws
 * EConvertError, which SafeFormat() turns into a readable text, and SystemErrorText() builds its
 * code suffix through that.
 */
#include "foundation/ExtSysUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"
#include "foundation/TextLocale.h"

#include <QLocale>
#include <cmath>
#include <vector>

namespace {

// Being noreturn, it lets Convert() end its default case without a return value.
[[noreturn]] void FormatFailed(const QString& fmt)
{
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

// Reads one placeholder and writes its text; the parser state lives here.
class TFormatter {
public:
  TFormatter(const QString& fmt, TFmtArgs args) : FFmt(fmt), FArgs(args) {}

  QString Run()
  {
    QString out;
    out.reserve(FFmt.size() + 16);
    while (FPos < FFmt.size()) {
      const QChar c = FFmt[FPos++];
      if (c != u'%') {
        out += c;
        continue;
      }
      // "%%" yields one percent sign and takes no argument.
      if (FPos < FFmt.size() && FFmt[FPos] == u'%') {
        out += u'%';
        ++FPos;
        continue;
      }
      out += Placeholder();
    }
    return out;
  }

private:
  struct TSpec {
    bool LeftJustify = false;
    int Width = -1;
    int Prec = -1;
    QChar Type;
  };

  // Running out of text inside a placeholder is a format error, so "%5" with no type letter throws
  // here.
  QChar Peek() const
  {
    if (FPos >= FFmt.size())
      FormatFailed(FFmt);
    return FFmt[FPos];
  }

  // The index is checked here at each use, so an explicit index past the end fails when its
  // argument is fetched, not when it is parsed.
  const TFmtArg& NextArg()
  {
    if (FArgIndex >= FArgs.size())
      FormatFailed(FFmt);
    return FArgs.begin()[FArgIndex++];
  }

  // Digits or "*"; -1 when neither stands here.
  int Number()
  {
    // "*" takes its value from the argument list, ahead of the value to print: "%*.*f" consumes
    // width, precision and number in that order.
    if (Peek() == u'*') {
      ++FPos;
      const TFmtArg& a = NextArg();
      if (a.Kind() != TFmtArg::TKind::Int32 && a.Kind() != TFmtArg::TKind::Int64)
        FormatFailed(FFmt);
      return static_cast<int>(a.Int());
    }
    int n = -1;
    while (Peek().isDigit()) {
      n = (n < 0 ? 0 : n * 10) + Peek().digitValue();
      // Checking after each digit keeps n * 10 far from int overflow; the limit does not apply to
      // a "*" value.
      if (n > 100000)
        FormatFailed(FFmt);
      ++FPos;
    }
    return n;
  }

  QString Placeholder()
  {
    TSpec spec;
    // The first number may be an argument index or a width, and only a following ':' tells which.
    // "%1:-8.3s" reads 1 as the index, then left-justify, width 8 and precision 3; "%8d" finds no
    // ':' and keeps 8 as the width.
    int n = Number();
    if (Peek() == u':') {  // argument index
      ++FPos;
      if (n < 0)
        n = 0;
      // Later placeholders go on from here: after "%1:s" a plain "%s" takes argument 2, counted
      // from 0.
      FArgIndex = static_cast<size_t>(n);
      n = -1;
    }
    if (n < 0) {
      if (Peek() == u'-') {
        spec.LeftJustify = true;
        ++FPos;
      }
      n = Number();
    }
    spec.Width = n;
    if (Peek() == u'.') {
      ++FPos;
      spec.Prec = Number();
      // A point without digits means precision 0, which differs from no precision (-1): "%.f"
      // prints no decimals, "%f" prints two.
      if (spec.Prec < 0)
        spec.Prec = 0;
    }
    spec.Type = FFmt[FPos++];
    return Pad(Convert(spec, NextArg()), spec);
  }

  static QString Pad(const QString& s, const TSpec& spec)
  {
    // Width is a minimum, so longer text is never cut; the unset width -1 ends here too.
    if (spec.Width <= s.size())
      return s;
    return spec.LeftJustify ? s.leftJustified(spec.Width) : s.rightJustified(spec.Width);
  }

  // The argument's kind must fit the type letter, with no conversion between kinds: an integer
  // given to "%f" throws.
  QString Convert(const TSpec& spec, const TFmtArg& a) const
  {
    const bool isInt = a.Kind() == TFmtArg::TKind::Int32 || a.Kind() == TFmtArg::TKind::Int64;
    const bool is32 = a.Kind() == TFmtArg::TKind::Int32;
    switch (spec.Type.unicode()) {
    case 'd': case 'D':
      if (!isInt) FormatFailed(FFmt);
      return Signed(a.Int(), spec.Prec);
    case 'u': case 'U':
      if (!isInt) FormatFailed(FFmt);
      return MinDigits(QString::number(Unsigned(a.Int(), is32)), spec.Prec);
    case 'x':
    case 'X': {
      if (!isInt) FormatFailed(FFmt);
      QString hex = QString::number(Unsigned(a.Int(), is32), 16);
      if (spec.Type == u'X')
        hex = hex.toUpper();
      return MinDigits(hex, spec.Prec);
    }
    case 'p': case 'P':
      if (a.Kind() != TFmtArg::TKind::Pointer) FormatFailed(FFmt);
      return QString::number(static_cast<quint64>(a.Int()), 16).toUpper().rightJustified(sizeof(void*) * 2, u'0');
    case 's': case 'S':
      if (a.Kind() != TFmtArg::TKind::String) FormatFailed(FFmt);
      // For strings the precision is a maximum length, unlike integers, where it is a minimum
      // digit count.
      return spec.Prec >= 0 ? a.String().left(spec.Prec) : a.String();
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'n': case 'N': case 'm': case 'M':
      if (a.Kind() != TFmtArg::TKind::Float) FormatFailed(FFmt);
      return FloatText(spec, a.Float());
    default:
      FormatFailed(FFmt);
    }
  }

  static quint64 Unsigned(qint64 v, bool is32)
  {
    // A 32-bit value is narrowed first so that sign extension does not show: -1 gives ffffffff in
    // hex, not sixteen f's.
    return is32 ? static_cast<quint64>(static_cast<quint32>(v)) : static_cast<quint64>(v);
  }

  static QString MinDigits(const QString& digits, int prec)
  {
    return prec > digits.size() ? digits.rightJustified(prec, u'0') : digits;
  }

  static QString Signed(qint64 v, int prec)
  {
    if (v >= 0)
      return MinDigits(QString::number(v), prec);
    // Negating as unsigned keeps the lowest qint64 value from overflowing. The zeros go between
    // sign and digits: -7 with precision 3 gives "-007".
    return u'-' + MinDigits(QString::number(static_cast<quint64>(0) - static_cast<quint64>(v)), prec);
  }

  static QString FloatText(const TSpec& spec, double v)
  {
    const QLocale loc = TextLocale();
    switch (spec.Type.toLower().unicode()) {
    case 'e': {
      // Delphi style: precision = significant digits (default 15), three exponent digits.
      const int prec = spec.Prec < 0 ? 15 : qBound(1, spec.Prec, 18);
      QString s = QString::number(v, 'E', prec - 1);
      const qsizetype e = s.indexOf(u'E');
      // Infinity and NaN have no exponent part and pass unchanged. Otherwise the exponent is
      // widened: 1234.5 with precision 5 goes from "1.2345E+03" to "1.2345E+003".
      if (e >= 0) {
        const QString mant = s.left(e);
        const QChar sign = s[e + 1];
        const QString digits = s.mid(e + 2).rightJustified(3, u'0');
        s = mant + u'E' + sign + digits;
      }
      return s.replace(u'.', loc.decimalPoint());
    }
    case 'f':
      return QString::number(v, 'f', spec.Prec < 0 ? 2 : qMin(spec.Prec, 18)).replace(u'.', loc.decimalPoint());
    case 'g': {
      QString s = QString::number(v, 'g', spec.Prec < 0 ? 15 : qBound(1, spec.Prec, 18));
      return s.toUpper().replace(u'.', loc.decimalPoint());
    }
    case 'n': {
      QLocale grouped = loc;
      // Grouping is switched on even if the locale's options leave it out, since it is what sets
      // 'n' apart from 'f'.
      grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
      return grouped.toString(v, 'f', spec.Prec < 0 ? 2 : qMin(spec.Prec, 18));
    }
    default:  // 'm'
      return loc.toCurrencyString(v, QString(), spec.Prec < 0 ? 2 : qMin(spec.Prec, 18));
    }
  }

  const QString& FFmt;
  TFmtArgs FArgs;
  qsizetype FPos = 0;
  size_t FArgIndex = 0;
};

QString TrimSystemText(QString s)
{
  // Strips any trailing mix of spaces, line ends and full stops, so that a code can follow the
  // text on the same line.
  while (!s.isEmpty() && (s.back().isSpace() || s.back() == u'.'))
    s.chop(1);
  return s;
}

}  // namespace

QString Format(const QString& fmt, TFmtArgs args)
{
  return TFormatter(fmt, args).Run();
}

QString SafeFormat(const QString& fmt, TFmtArgs args)
{
  // For callers that must get some text even from a bad format, such as a faulty translation: the
  // raw format string is shown instead of throwing.
  try {
    return Format(fmt, args);
  } catch (const Exception&) {
    return _("Format error: ") + fmt;
  }
}

QString SystemErrorText(qint32 code)
{
  const QString text = TrimSystemText(SysErrorMessage(code));
  // Precision 8 pads the hex code with zeros, so code 5 is appended as " (0x00000005)".
  if (!text.isEmpty())
    return text + SafeFormat(QStringLiteral(" (0x%.8x)"), {code});
  return _("Error code") + SafeFormat(QStringLiteral(" = 0x%.8x"), {code});
}

QString SlashToBackslash(const QString& path)
{
  QString s = path;
  return s.replace(u'/', u'\\');
}

QString BackslashToSlash(const QString& path)
{
  QString s = path;
  return s.replace(u'\\', u'/');
}

int MulDiv(int number, int numerator, int denominator)
{
  if (denominator == 0)
    return -1;
  // The product of two ints fits in 64 bits, so only the final quotient can leave the int range.
  const qint64 product = qint64(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const qint64 p = product < 0 ? -product : product;
  const qint64 d = denominator < 0 ? -qint64(denominator) : denominator;
  // Adding half the divisor to the magnitudes rounds halves away from zero: 7 * 1 / 2 gives (7 +
  // 1) / 2 = 4, and -7 * 1 / 2 gives -4.
  const qint64 q = (p + d / 2) / d;
  // A quotient too large for an int returns -1, as a zero denominator does.
  if (q > 0x7FFFFFFF)
    return -1;
  return static_cast<int>(negative ? -q : q);
}
