#pragma once
// Texts of the number edits (TNumberEdit, TRangeEdit, TFloatEdit) without a
// window: reading and writing an integer in its base or byte by byte, the
// range, and the floating-point formats.

#include "foundation/NumberUtils.h"

#include <QString>

// How a TNumberEdit shows its value.
struct TNumberFormat {
  TNumMode NumMode = TNumMode::nmDecimal;
  int Bits = 32;         // 0 counts as 32
  int Digits = 0;        // minimum digit count, 0 = from Bits
  int GroupDigits = 0;   // digits per blank-separated group, 0 = none
  bool Prefix = true;    // "$", "%" and "!" shown and accepted
  bool Bytes = false;    // byte by byte, most significant first, joined by "_"
};

// The digit count of a base for a number of bits (0 for decimal, which is
// not padded unless Digits says so): 32 bits give 8 hex, 11 octal, 32 binary
// and 10 zero-padded decimal digits.
int NumberDigitCount(const TNumberFormat& format);
QString NumberToText(qint64 value, const TNumberFormat& format);

// The base in which a text is read: from its first character with Prefix,
// else inputMode.
TNumMode NumberTextMode(const QString& trimmedText, bool prefix, TNumMode inputMode);
// Reads the text of a number edit: groups separated by "_" combined as
// value × 256 + group. An unreadable group counts as 0 and sets
// *convertError; "", "+" and "-" read as 0.
qint64 TextToNumber(const QString& text, bool prefix, TNumMode inputMode, bool* convertError);

// The base a typed character switches the input to: with prefix, from the
// first character of the text (or the typed one when the text is empty or
// wholly selected); without, numMode.
TNumMode TypedInputMode(const QString& text, bool wholeSelected, QChar typed, bool prefix, TNumMode numMode);
// Whether a typed character is allowed in the input base.
bool IsValidNumberChar(QChar ch, TNumMode inputMode);

// Clamped into min..max; equal limits mean no range.
qint64 ClampToRange(qint64 value, qint64 minValue, qint64 maxValue);
bool OutsideRange(qint64 value, qint64 minValue, qint64 maxValue);
// "Range check error (1 .. 3600)", the range written in the base.
QString RangeErrorText(qint32 minValue, qint32 maxValue, TNumMode mode);

// The float formats of TFloatEdit and NumFloatToStr.
enum class TNumFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency, ffNormalized, ffPrefix };

QString NumFloatToStr(double value, TNumFloatFormat format, int precision, int digits);
// Reads the text of a float edit; false for an unreadable text. "", " ",
// "+" and "-" leave *value as it was and count as read.
bool TryTextToFloat(const QString& text, TNumFloatFormat format, double* value);
// The message of an unreadable float text.
QString InvalidFloatText(const QString& text);
bool IsValidFloatChar(QChar ch);
