#pragma once
// The strength of a password as a percentage from 0 to 99, for the quality
// bar of the new-password dialog. A pure function of the text.
//
// Blanks are not counted. The classes are the 26 ASCII upper-case letters,
// the 26 lower-case ones and the ten digits; every other character (also an
// accented or non-Latin letter) counts as a symbol.

#include <QString>

struct TPasswordAnalysis {
  int Length = 0;  // characters without blanks
  int Upper = 0, Lower = 0, Digits = 0, Symbols = 0;
  int Middle = 0;  // digits and symbols neither first nor last
  int Requirements = 0;
  int LettersOnly = 0, NumbersOnly = 0;
  int Unique = 0, Repeats = 0;
  double RepeatInc = 0;
  int ConsecUpper = 0, ConsecLower = 0, ConsecDigits = 0, ConsecSymbols = 0, ConsecTotal = 0;
  int SeqLetters = 0, SeqDigits = 0, SeqSymbols = 0, SeqTotal = 0;
};

TPasswordAnalysis AnalysePassword(const QString& password);
// 0 to 99.
int CalcStrengthScore(const TPasswordAnalysis& analysis);
int GetPasswordStrength(const QString& password);
