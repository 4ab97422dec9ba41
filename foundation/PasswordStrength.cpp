/*
 * Rates a password as a percentage in two stages. The analysis drops the blanks and counts
 * character classes, neighbours of one class, repeats and well-known runs into a
 * TPasswordAnalysis. The score works from those counts alone: it adds points for length and
 * variety, takes some off for patterns and bends the sum into a percentage with an exponential
 * curve.
 */
#include "foundation/PasswordStrength.h"

#include <QList>

#include <algorithm>
#include <cmath>

#include <string>
#include <string_view>

namespace {

enum class TCharClass { Upper, Lower, Digit, Symbol };

// Only ASCII letters and digits have classes of their own; an accented letter counts as a symbol.
TCharClass ClassOf(char32_t c)
{
  if (c >= U'A' && c <= U'Z')
    return TCharClass::Upper;
  if (c >= U'a' && c <= U'z')
    return TCharClass::Lower;
  if (c >= U'0' && c <= U'9')
    return TCharClass::Digit;
  return TCharClass::Symbol;
}

// Three-character runs of a row found forwards or backwards in text.
int CountRuns(const std::u32string& text, std::u32string_view row)
{
  // Each slice of the row counts once however often it occurs, and a longer run counts by its
  // slices: "abcd" holds "abc" and "bcd" and gives 2. Adding 3 to i avoids the unsigned wrap that
  // subtracting from a short row's size would cause.
  int found = 0;
  for (size_t i = 0; i + 3 <= row.size(); ++i) {
    const std::u32string slice(row.substr(i, 3));
    const std::u32string reversed(slice.rbegin(), slice.rend());
    if (text.find(slice) != std::u32string::npos || text.find(reversed) != std::u32string::npos)
      ++found;
  }
  return found;
}

void CountClasses(const std::u32string& s, TPasswordAnalysis& a)
{
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const TCharClass cls = ClassOf(s[i]);
    int* count = nullptr;
    int* consec = nullptr;
    switch (cls) {
    case TCharClass::Upper: count = &a.Upper; consec = &a.ConsecUpper; break;
    case TCharClass::Lower: count = &a.Lower; consec = &a.ConsecLower; break;
    case TCharClass::Digit: count = &a.Digits; consec = &a.ConsecDigits; break;
    case TCharClass::Symbol: count = &a.Symbols; consec = &a.ConsecSymbols; break;
    }
    ++*count;
    const bool digitOrSymbol = cls == TCharClass::Digit || cls == TCharClass::Symbol;
    if (digitOrSymbol && i > 0 && i + 1 < n)
      ++a.Middle;
    if (i > 0 && ClassOf(s[i - 1]) == cls) {
      ++*consec;
      ++a.ConsecTotal;
    }
  }
}

void CountRepeats(const std::u32string& s, TPasswordAnalysis& a)
{
  const int n = static_cast<int>(s.size());
  a.Unique = n;
  for (int i = 0; i < n; ++i) {
    bool matched = false;
    for (int j = 0; j < n; ++j)
      if (j != i && s[j] == s[i]) {
        matched = true;
        // Equal characters weigh more the closer they stand, and each pair is met from both sides.
        a.RepeatInc += double(n) / std::abs(j - i);
      }
    if (!matched)
      continue;
    ++a.Repeats;
    a.Unique = n - a.Repeats;
    // The running sum is reduced after each repeated character, and the next one adds to the
    // reduced value. From 0, "aa" gives 2 / 1 = 2, then 2 + 2 = 4 with no unique character left,
    // where the division must be skipped.
    a.RepeatInc = a.Unique != 0 ? std::ceil(a.RepeatInc / a.Unique) : std::ceil(a.RepeatInc);
  }
}

}  // namespace

TPasswordAnalysis AnalysePassword(const QString& password)
{
  std::u32string s;
  for (const char32_t c : password.toUcs4())
    if (c != U' ')
      s.push_back(c);
  TPasswordAnalysis a;
  const int n = static_cast<int>(s.size());
  a.Length = n;
  CountClasses(s, a);
  CountRepeats(s, a);

  // Runs are searched in a lower-case copy so that "aBc" counts; the class counts above need the
  // original case.
  std::u32string lower = s;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char32_t c) { return ClassOf(c) == TCharClass::Upper ? c + 32 : c; });
  a.SeqLetters = CountRuns(lower, U"abcdefghijklmnopqrstuvwxyz");
  a.SeqDigits = CountRuns(lower, U"0123456789");
  a.SeqSymbols = CountRuns(lower, U"!@#$%^&+-/*=?()[]{}~");
  a.SeqTotal = a.SeqLetters + a.SeqDigits + a.SeqSymbols;

  const bool letters = a.Upper + a.Lower > 0;
  if (letters && a.Digits == 0 && a.Symbols == 0)
    a.LettersOnly = n;
  if (a.Digits > 0 && !letters && a.Symbols == 0)
    a.NumbersOnly = n;
  a.Requirements = int(n >= 8) + int(a.Upper >= 1) + int(a.Lower >= 1) + int(a.Digits >= 1) + int(a.Symbols >= 1);
  return a;
}

int CalcStrengthScore(const TPasswordAnalysis& a)
{
  const int n = a.Length;
  int s = 4 * n;
  // Points for a class are given only in a mix: a password wholly of capitals earns nothing here.
  if (a.Upper > 0 && a.Upper < n)
    s += 2 * (n - a.Upper);
  if (a.Lower > 0 && a.Lower < n)
    s += 2 * (n - a.Lower);
  if (a.Digits > 0 && a.Digits < n)
    s += 4 * a.Digits;
  s += 6 * a.Symbols;
  if (a.NumbersOnly == 0)
    s += 2 * a.Middle;
  if (a.Requirements > 3)
    s += 2 * a.Requirements;
  s -= a.LettersOnly + a.NumbersOnly + static_cast<int>(a.RepeatInc);
  s -= 2 * (a.ConsecUpper + a.ConsecLower + a.ConsecDigits);  // consecutive symbols cost nothing
  s -= 3 * (a.SeqLetters + a.SeqDigits + a.SeqSymbols);
  // Keeps penalties from driving the exponent positive, where the curve would fall steeply below
  // zero.
  s = std::clamp(s, 0, 500);
  // Halves to the even neighbour (the default rounding mode).
  const double percent = std::nearbyint((1 - std::exp(-s / 100.0) / 0.993) * 100);
  // A sum of 0 comes out near -0.7, rounds to -1 and is lifted to 0; 100 gives 63, and the cap of
  // 500 gives 99, the highest result.
  return percent < 0 ? 0 : static_cast<int>(percent);
}

int GetPasswordStrength(const QString& password)
{
  return CalcStrengthScore(AnalysePassword(password));
}
