#include "foundation/PasswordStrength.h"

#include <gtest/gtest.h>

namespace {

struct TStrengthCase {
  const char* Password;
  int Strength;
};

// Expected values worked out by hand from the scoring rules.
TEST(PasswordStrength, Table)
{
  const TStrengthCase cases[] = {
      {"", 0},
      {"a", 2},
      {"!", 9},
      {"Aa", 9},
      {"aaaaaaaa", 0},                    // one repeated character
      {"12345678", 0},                    // eight digits in order
      {"abcdefghijklmnopqrstuvwxyz", 0},  // the alphabet in order
      {"2024", 3},                        // only digits
      {"secret", 6},                      // short, letters only
      {"Secret1!", 47},
      {"P@ssw0rd", 49},
      {"Tr0ub4dor&3", 63},                // mixed
      {"correct horse battery staple", 22},  // a long passphrase of letters only
      {"Correct-Horse-Battery-Staple-42", 88},
      {"\xC3\xA9", 9},                    // an accented letter is a symbol
      {"\xC3\xBC" "ber", 18},
  };
  for (const TStrengthCase& c : cases)
    EXPECT_EQ(GetPasswordStrength(QString::fromUtf8(c.Password)), c.Strength) << c.Password;
}

TEST(PasswordStrength, BlanksDoNotCount)
{
  EXPECT_EQ(GetPasswordStrength("T r 0 u b 4 d o r & 3"), GetPasswordStrength("Tr0ub4dor&3"));
  EXPECT_EQ(AnalysePassword(" a b ").Length, 2);
}

TEST(PasswordStrength, AnalysisCountsClassesRunsAndRepeats)
{
  const TPasswordAnalysis a = AnalysePassword("ABcd12!?cba");
  EXPECT_EQ(a.Length, 11);
  EXPECT_EQ(a.Upper, 2);
  EXPECT_EQ(a.Lower, 5);
  EXPECT_EQ(a.Digits, 2);
  EXPECT_EQ(a.Symbols, 2);
  EXPECT_EQ(a.Middle, 4);
  EXPECT_EQ(a.ConsecUpper, 1);
  EXPECT_EQ(a.ConsecLower, 3);   // "cd" and "cba"
  EXPECT_EQ(a.ConsecDigits, 1);
  EXPECT_EQ(a.ConsecSymbols, 1);
  EXPECT_EQ(a.SeqLetters, 2);    // "abc" (lower-cased "abcd" and reversed "cba") and "bcd"
  EXPECT_EQ(a.Repeats, 2);       // the two "c"; "A" and "a" are different characters
  EXPECT_EQ(a.Requirements, 5);
  EXPECT_EQ(a.LettersOnly, 0);
  EXPECT_EQ(AnalysePassword("abc").LettersOnly, 3);
  EXPECT_EQ(AnalysePassword("123").NumbersOnly, 3);
}

TEST(PasswordStrength, ScoreIsClampedAndNeverAbove99)
{
  TPasswordAnalysis huge;
  huge.Length = 1000;
  EXPECT_EQ(CalcStrengthScore(huge), 99);
  TPasswordAnalysis poor;
  poor.Length = 1;
  poor.RepeatInc = 1000;
  EXPECT_EQ(CalcStrengthScore(poor), 0);
}

}  // namespace
