/*
 * Checks printf-like formatting with typed arguments, and the text made from system error codes.
 * SafeFormat turns a format that does not fit its arguments into an error text, where Format
 * raises EConvertError for the same input.
 */
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/GlobalState.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

class SafeFormatTest : public ::testing::Test {
protected:
  // The C locale fixes the decimal and grouping signs that the expected texts contain.
  TDefaultLocale FPlain{QLocale::c()};
};

TEST_F(SafeFormatTest, FormatsEachPlaceholderKind)
{
  // Halves round away from zero: 2.25 to one decimal gives 2.3, and 2.5 gives 3. An index also
  // moves the position for what follows, so after %0:s the plain %s takes argument 1. A 64-bit -1
  // prints sixteen hex digits despite the precision of 8.
  const struct {
    const char* Fmt;
    std::initializer_list<TFmtArg> Args;
    const char* Expected;
  } cases[] = {
      {"%d files", {42}, "42 files"},
      {"%5d|%-5d|", {7, 7}, "    7|7    |"},
      {"%.4d", {-5}, "-0005"},
      {"%u", {-1}, "4294967295"},
      {"%x %X", {255, 255}, "ff FF"},
      {"%.8x", {5}, "00000005"},
      {"%.8x", {qint64(-1)}, "ffffffffffffffff"},
      {"%s and %s", {"a", QString("b")}, "a and b"},
      {"%.3s|%6s|%-6s|", {"abcdef", "ab", "ab"}, "abc|    ab|ab    |"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d", {4, 1}, "   1"},
      {"%.*f", {1, 2.25}, "2.3"},
      {"%f", {1.5}, "1.50"},
      {"%.0f", {2.5}, "3"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%g", {0.5}, "0.5"},
      {"100%% done", {}, "100% done"},
      {"%s", {QChar(u'x')}, "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SafeFormat(c.Fmt, c.Args), c.Expected) << c.Fmt;
}

TEST_F(SafeFormatTest, BrokenFormatsGiveFormatErrorAndNeverRaise)
{
  // Numbers are not converted between kinds: %f refuses the integer 3, and %s refuses 5.
  const struct {
    const char* Fmt;
    std::initializer_list<TFmtArg> Args;
  } cases[] = {
      {"%d files", {"a string"}},
      {"%s and %s", {"only one"}},
      {"%f", {3}},
      {"%s", {5}},
      {"50%", {}},
      {"%q", {1}},
      {"%5", {1}},
      {"%p", {1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeFormat(c.Fmt, c.Args), QString("Format error: ") + c.Fmt) << c.Fmt;
    EXPECT_THROW(Format(c.Fmt, c.Args), EConvertError) << c.Fmt;
  }
}

TEST_F(SafeFormatTest, PercentSignsInArgumentsPrintUnchanged)
{
  // Argument text is not scanned for placeholders, or the %d in this name would ask for another
  // argument.
  EXPECT_EQ(SafeFormat("File \"%s\"", {"100%d.txt"}), "File \"100%d.txt\"");
}

TEST(SystemErrorText, NamesTheSystemTextAndTheNumber)
{
  EXPECT_EQ(SystemErrorText(SysErr::AccessDenied),
            QString::fromLocal8Bit(strerror(EACCES)) + " (0x00000005)");
  EXPECT_EQ(SystemErrorText(SysErr::DiskFull), QString::fromLocal8Bit(strerror(ENOSPC)) + " (0x00000070)");
  // Without a system text the number stands alone; a negative code prints as its unsigned bit
  // pattern.
  EXPECT_EQ(SystemErrorText(0x20000000), "Error code = 0x20000000");
  EXPECT_EQ(SystemErrorText(qint32(0xC0000001)), "Error code = 0xc0000001");
}

TEST(SystemErrorText, CodeTestsLookAtTheLowSixteenBitsOnly)
{
  EXPECT_TRUE(IsNoError(0x10000));
  EXPECT_TRUE(HasError(0x10005));
  EXPECT_TRUE(IsErrorValue(0x10005, 5));
  // The mask applies to the first value only: 0x10005 becomes 5, which differs from the unmasked
  // 0x10005.
  EXPECT_FALSE(IsErrorValue(0x10005, 0x10005));
  EXPECT_EQ(BackslashToSlash("\\a\\b"), "/a/b");
  EXPECT_EQ(SlashToBackslash("/a/b"), "\\a\\b");
}
