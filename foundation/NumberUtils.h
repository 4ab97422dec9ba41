#pragma once
// Integers and floating-point values as texts and back: decimal,
// hexadecimal, octal and binary integers with digit groups, engineering and
// unit-prefix notation, and byte counts as sizes ("1.50 KiB", "23.4 MB").
//
// Stateless; any thread may call these. Where an argument decSep is the null
// character the user's decimal separator (the default QLocale) is used; the
// thousands separator is always the user's. Values are 64-bit throughout.

#include <QByteArray>
#include <QChar>
#include <QString>

// The base of an integer text. Stored as its ordinal: append only.
enum class TNumMode { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };

// Characters that mark the base of an integer text.
inline constexpr QChar HexPrefix = u'$';
inline constexpr QChar OctPrefix = u'%';
inline constexpr QChar BinPrefix = u'!';

// The integer syntax every reader of the suite shares: an optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x". No blanks. A
// decimal value outside the 64-bit range fails; up to 16 hexadecimal digits
// are taken as the 64-bit pattern ("$FFFFFFFFFFFFFFFF" is -1).
bool TryStrToInt64(const QString& s, qint64* value);
// A decimal number: optional sign, digits with at most one decSep, an
// optional exponent ("1.5E3"), at least one digit; no blanks, no grouping.
bool TryStrToFloat(const QString& s, QChar decSep, double* value);

// At least digits digits, padded with zeros; a minus sign stands before them.
QString IntToZeroPaddedStr(qint64 value, int digits);
// Width 0: the plain decimal text; otherwise right-aligned in abs(width)
// characters. A negative width also separates thousands with the user's
// separator; the digits are grouped before the padding, so the sign stays
// in front of them and the blanks stay in front of both.
QString FormatIntWidth(qint64 value, int width);
// Zero-padded to digits (zeroPad) or right-aligned in digits characters,
// the digits grouped with blanks every group characters from the right.
QString IntToDecGrouped(qint64 value, int digits, int group, bool zeroPad);
// Unsigned digits of the whole 64-bit value, at least digits of them
// (zero-padded), grouped with blanks every group digits. A caller that shows
// N bits passes the value masked to N bits (quint32(v) for 32).
QString IntToHexGrouped(quint64 value, int digits, int group);
QString IntToOctGrouped(quint64 value, int digits, int group);
QString IntToBinGrouped(quint64 value, int digits, int group);

// Hexadecimal with optional "-" and "$"; blanks anywhere are ignored.
bool TryHexToInt64(const QString& s, qint64* value);
// Octal (binary) digits with optional "-" and "%" ("!"); blanks ignored.
// The value wraps at 64 bits; a text without digits ("-", "%") is 0.
bool TryOctToInt64(const QString& s, qint64* value);
bool TryBinToInt64(const QString& s, qint64* value);
// As the Try forms; raise EConvertError naming the text.
qint64 HexToInt64(const QString& s);
qint64 OctToInt64(const QString& s);
qint64 BinToInt64(const QString& s);

// Engineering notation: the mantissa and, unless the exponent is 0, "E" and
// the exponent (a multiple of three): 1234 with 4 digits is "1.234E3".
// digits 1: the rounded integer; 0: 4 digits without trailing zeros.
QString FloatToEngStr(double value, int digits, QChar decSep);
// The mantissa and, unless the step is 10^0, sep and a prefix letter
// (f p n µ m k M G T): 0.00047 with 3 digits is "0.470 m".
QString FloatToPrefixStr(double value, int digits, const QString& sep, QChar decSep);
// A number with an optional prefix letter at its end ("4.7 k", "10µ");
// the letters are case-sensitive ("m" milli, "M" mega). Empty text is 0.
bool TryParseEngValue(const QString& s, double* value, QChar decSep);

// "512 B", "1.50 KiB", "23.4 MB", "2.00 GiB" (base 1000 when decimal).
// dropZeros writes "1 MiB" where the decimals would all be zero.
QString SizeToText(qint64 size, bool decimal, bool dropZeros, QChar decSep);
// "12.5 MB", "3 KiB", "1.5k", "700", "2TB": letters are not case-sensitive;
// "i" selects base 1024, else 1000. Empty text is 0. Fails on anything else
// and on sizes outside the 64-bit range.
bool TryParseSizeText(const QString& s, qint64* size, QChar decSep);

// The first two bytes as an unsigned 16-bit value in memory order; 0 when
// the buffer is shorter.
quint16 PeekWord(const QByteArray& buffer);
