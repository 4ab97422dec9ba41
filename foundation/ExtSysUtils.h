#pragma once
// Formatting that never raises, system error texts, tests on copy result
// codes and the conversion between '/' and '\' delimiters.

#include <QString>
#include <concepts>
#include <initializer_list>

// One typed argument of Format: an integer (32 or 64 bits), a floating-point
// value, a string or a pointer.
class TFmtArg {
public:
  enum class TKind { Int32, Int64, Float, String, Pointer };

  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TFmtArg(T v)  // NOLINT(google-explicit-constructor): arguments convert implicitly
      : FKind(sizeof(T) <= 4 ? TKind::Int32 : TKind::Int64), FInt(static_cast<qint64>(v))
  {
    if constexpr (sizeof(T) <= 4 && std::unsigned_integral<T>)
      FInt = static_cast<qint32>(v);  // keeps the 32-bit pattern, as a 32-bit argument
  }
  TFmtArg(bool) = delete;
  TFmtArg(double v) : FKind(TKind::Float), FFloat(v) {}
  TFmtArg(float v) : FKind(TKind::Float), FFloat(v) {}
  TFmtArg(const QString& s) : FKind(TKind::String), FString(s) {}
  TFmtArg(const char* s) : FKind(TKind::String), FString(QString::fromUtf8(s)) {}
  TFmtArg(QChar c) : FKind(TKind::String), FString(c) {}
  TFmtArg(char c) : FKind(TKind::String), FString(QChar::fromLatin1(c)) {}
  TFmtArg(const void* p) : FKind(TKind::Pointer), FInt(static_cast<qint64>(reinterpret_cast<quintptr>(p))) {}

  TKind Kind() const { return FKind; }
  qint64 Int() const { return FInt; }
  double Float() const { return FFloat; }
  const QString& String() const { return FString; }

private:
  TKind FKind;
  qint64 FInt = 0;
  double FFloat = 0;
  QString FString;
};

using TFmtArgs = std::initializer_list<TFmtArg>;

// Delphi-style formatting: "%" [index ":"] ["-"] [width] ["." prec] type,
// with the types d u e f g n m p s x (X for upper-case hexadecimal) and "%%".
// Index, width and precision may be "*" (taken from the arguments). Numbers
// use the default QLocale's decimal and group separators. Raises
// EConvertError when a placeholder does not fit its argument, an argument is
// missing or a placeholder is malformed.
QString Format(const QString& fmt, TFmtArgs args);

// Format that never raises: on any formatting failure the result is
// "Format error: " followed by fmt itself.
QString SafeFormat(const QString& fmt, TFmtArgs args);

// The text for a suite error number: the system's text and " (0x%.8x)", or
// "Error code = 0x%.8x" when the system has no text for it.
QString SystemErrorText(qint32 code);

// Copy result codes carry their meaning in the low 16 bits.
inline bool IsNoError(qint32 code) { return (code & 0xFFFF) == 0; }
inline bool HasError(qint32 code) { return (code & 0xFFFF) != 0; }
inline bool IsErrorValue(qint32 code, int value) { return (code & 0xFFFF) == value; }

QString SlashToBackslash(const QString& path);
QString BackslashToSlash(const QString& path);

// number × numerator / denominator with a 64-bit product, rounded half away
// from zero; -1 for a denominator of 0 or a result beyond 32 bits.
int MulDiv(int number, int numerator, int denominator);
