/*
 * Pins the exact texts that the number helpers write and accept, for sizes, grouped integers in
 * four bases and engineering notation, and checks the reading of a 16-bit word from raw bytes.
 * Tests run on a fixture that holds a default locale, because a null separator makes the size
 * formatter take its decimal sign from there; elsewhere the separator is passed in. Base
 * conversions are checked against literals and then against Python in both directions. Refused
 * input is checked through the false return or the exception, and for sizes also through the value
 * left in the output.
 */
#include "foundation/Exceptions.h"
#include "foundation/NumberUtils.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

namespace {

class NumberUtilsTest : public ::testing::Test {
protected:
  // Built anew with the fixture for each test and destroyed after the test body, so a locale set
  // inside a body ends before this one does.
  TDefaultLocale FEnglish;
};

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = KiB * 1024;
constexpr qint64 GiB = MiB * 1024;

}  // namespace

TEST_F(NumberUtilsTest, SizesAreShownInTheirUnit)
{
  // Binary sizes below GiB show three significant digits, so 20 * KiB + 512 gives 20.5, while GiB,
  // the largest unit, keeps two decimals however big the number gets. DropZeros removes decimals
  // only if both shown ones are zero: 2047 / 1024 = 1.999 rounds to 2.00 and becomes "2", but 1.50
  // stays whole.
  const struct {
    qint64 Size;
    bool Decimal;
    bool DropZeros;
    const char* Text;
  } cases[] = {
      {1023, false, false, "1023 B"},
      {1024, false, false, "1.00 KiB"},
      {1536, false, false, "1.50 KiB"},
      {2038, false, true, "1.99 KiB"},  // zeros are judged on what is shown
      {2047, false, true, "2 KiB"},
      {20 * KiB + 512, false, false, "20.5 KiB"},
      {MiB, false, true, "1 MiB"},
      {MiB, false, false, "1.00 MiB"},
      {3 * GiB / 2, false, true, "1.50 GiB"},
      {2 * GiB, false, true, "2 GiB"},
      {2 * GiB, false, false, "2.00 GiB"},
      {1500 * GiB, false, false, "1500.00 GiB"},
      {1500 * GiB, false, true, "1500 GiB"},
      {5 * (qint64(1) << 32), false, false, "20.00 GiB"},
      {std::numeric_limits<qint64>::max(), false, false, "8589934592.00 GiB"},
      {999, true, false, "999 B"},
      {1000, true, false, "1.00 kB"},
      {23400000, true, false, "23.4 MB"},
      {117000000, true, false, "117 MB"},
      {-5, false, false, "-5 B"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeToText(c.Size, c.Decimal, c.DropZeros, u'.'), c.Text) << c.Size;
  EXPECT_EQ(SizeToText(1536, false, false, u','), "1,50 KiB");
  // A null QChar asks for the separator of the default locale, so this local object has to exist
  // before the next call for the comma to appear.
  const TDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(SizeToText(1536, false, false, QChar()), "1,50 KiB");
}

TEST_F(NumberUtilsTest, SizeTextsAreReadOrRefused)
{
  // A prefix with "i" counts in powers of 1024 and one without it in powers of 1000, so "3 KiB" is
  // 3072 but "1.5k" is 1500. Case and outer blanks are ignored, and empty text is a valid 0.
  const struct {
    const char* Text;
    qint64 Size;
  } valid[] = {
      {"", 0},          {"12.5 MB", 12500000}, {"3 KiB", 3072},           {"1.5k", 1500},
      {"700", 700},     {"2TB", 2000000000000}, {"5 mb", 5000000},        {"5 GiB", 5 * GiB},
      {"4.5 TiB", 4947802324992},              {" 8 gb ", 8000000000},    {"7 i", 7},
  };
  for (const auto& c : valid) {
    // Starts at -1 so that the 0 expected for the empty text must have been written by the parser.
    qint64 size = -1;
    EXPECT_TRUE(TryParseSizeText(c.Text, &size, u'.')) << c.Text;
    EXPECT_EQ(size, c.Size) << c.Text;
  }
  // The cases cover a unit without a number, unknown units, a separator other than the one passed,
  // and overflow: 9999999 * 2^40 is about 1.1e19, above the qint64 limit of about 9.2e18.
  const char* refused[] = {"abc", "KiB", "B", "12 XB", "1.5.5 MB", "5 MiBs", "-", "1,5 MB",
                           "9999999 TiB", "1e400", "inf", "nan", "5 \u00b5B", "12."};
  for (const char* text : refused) {
    qint64 size = -1;
    EXPECT_FALSE(TryParseSizeText(text, &size, u'.')) << text;
    // A refusal also overwrites the output with 0, so a caller does not keep its old value.
    EXPECT_EQ(size, 0) << text;
  }
  qint64 size = 0;
  EXPECT_TRUE(TryParseSizeText("1,5 MB", &size, u','));
  EXPECT_EQ(size, 1500000);
}

TEST_F(NumberUtilsTest, IntegersInEveryBase)
{
  EXPECT_EQ(HexToInt64("-1F"), -31);
  EXPECT_EQ(HexToInt64("1 F"), 31);
  EXPECT_EQ(HexToInt64("$1FFFFFFFF"), 8589934591);
  // Sixteen digits fill all 64 bits and are taken as two's complement, hence -1 and not an
  // overflow.
  EXPECT_EQ(HexToInt64("FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(OctToInt64("%17"), 15);
  // One followed by twelve octal zeros is 8^12 = 2^36; the sign stands before the base prefix and
  // blanks between digits are skipped.
  EXPECT_EQ(OctToInt64("-%1 000 000 000 000"), -(qint64(1) << 36));
  EXPECT_EQ(BinToInt64("!1 0000 0000 0000 0000 0000 0000 0000 0000"), qint64(1) << 32);
  // A prefix with no digits after it reads as 0, whereas empty text or a sign alone is refused
  // below.
  EXPECT_EQ(OctToInt64("%"), 0);
  qint64 v = 0;
  EXPECT_FALSE(TryHexToInt64("", &v));
  EXPECT_FALSE(TryHexToInt64("-", &v));
  EXPECT_FALSE(TryHexToInt64("10000000000000000", &v));  // 65 bits
  EXPECT_FALSE(TryOctToInt64("8", &v));
  EXPECT_FALSE(TryBinToInt64("", &v));
  // EXPECT_THROW cannot look at the message, so the exception is caught by hand; FAIL leaves the
  // test body if nothing is thrown.
  try {
    BinToInt64("102");
    FAIL() << "no error for 102";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "102 is not a valid binary value");
  }
  EXPECT_THROW(HexToInt64("xyz"), EConvertError);
  EXPECT_THROW(OctToInt64("19"), EConvertError);

  // The second argument is the least number of digits and the third the group size, counted from
  // the right. Blanks are not counted: BEEF is filled to 0000BEEF and then split.
  EXPECT_EQ(IntToHexGrouped(48879, 8, 4), "0000 BEEF");
  EXPECT_EQ(IntToHexGrouped(quint64(1) << 40, 0, 4), "100 0000 0000");
  EXPECT_EQ(IntToHexGrouped(quint32(-1), 0, 0), "FFFFFFFF");
  EXPECT_EQ(IntToBinGrouped(45, 0, 4), "10 1101");
  EXPECT_EQ(IntToOctGrouped(0, 0, 0), "0");
  EXPECT_EQ(IntToOctGrouped(8, 4, 2), "00 10");
  EXPECT_EQ(IntToDecGrouped(12345678, 0, 3, false), "12 345 678");
  // With false the width covers the whole text, so two blanks bring "1 234" to 7 characters. With
  // true, as in the next check, it counts digits: 1234 becomes 001234, and sign and group blanks
  // come on top.
  EXPECT_EQ(IntToDecGrouped(1234, 7, 3, false), "  1 234");
  EXPECT_EQ(IntToDecGrouped(-1234, 6, 2, true), "-00 12 34");
  EXPECT_EQ(IntToZeroPaddedStr(-5, 4), "-0005");
  EXPECT_EQ(IntToZeroPaddedStr(7, 3), "007");
  EXPECT_EQ(IntToZeroPaddedStr(12345, 3), "12345");
  // The lowest qint64 has no positive counterpart, so code that simply negates the value before
  // printing would fail here.
  EXPECT_EQ(IntToZeroPaddedStr(std::numeric_limits<qint64>::min(), 0), "-9223372036854775808");
  EXPECT_EQ(FormatIntWidth(1234567, -1), "1,234,567");
  // A negative width turns on thousands separators and its absolute value is the field width:
  // "-1,234,567" has 10 characters and gets two blanks to reach 12.
  EXPECT_EQ(FormatIntWidth(-1234567, -12), "  -1,234,567");
  EXPECT_EQ(FormatIntWidth(-123456, -1), "-123,456");
  EXPECT_EQ(FormatIntWidth(42, 5), "   42");
  EXPECT_EQ(FormatIntWidth(5000000000, 0), "5000000000");
}

// Python's own base conversions on 64-bit values, both ways.
TEST_F(NumberUtilsTest, BaseTextsAgreeWithPython)
{
  TN_REQUIRE_TOOL("python3");
  // The values sit around the 32-bit and 63-bit limits, where a conversion that passes through a
  // narrower or signed type would go wrong.
  const quint64 values[] = {0, 1, 48879, 0xFFFFFFFFu, quint64(1) << 32, (quint64(1) << 32) + 5,
                            (quint64(1) << 40) + 123, 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
  QStringList args;
  for (const quint64 v : values)
    args << QString::number(v);
  const TToolResult py = RunPython("import sys\n"
                                   "for a in sys.argv[1:]:\n"
                                   "    v = int(a)\n"
                                   "    print(format(v, 'X'), format(v, 'o'), format(v, 'b'))\n",
                                   args);
  ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
  const QStringList lines = QString::fromLatin1(py.Out).split(u'\n', Qt::SkipEmptyParts);
  // Has to be an ASSERT, since the loop below indexes lines by the position in values.
  ASSERT_EQ(static_cast<size_t>(lines.size()), std::size(values));
  for (size_t i = 0; i < std::size(values); ++i) {
    const QStringList t = lines[static_cast<qsizetype>(i)].split(u' ');
    const quint64 v = values[i];
    EXPECT_EQ(IntToHexGrouped(v, 0, 0), t[0]);
    EXPECT_EQ(IntToOctGrouped(v, 0, 0), t[1]);
    EXPECT_EQ(IntToBinGrouped(v, 0, 0), t[2]);
    // The parsers return signed numbers, so the largest value comes back as -1 and the expected
    // side needs the same cast.
    EXPECT_EQ(HexToInt64(t[0]), static_cast<qint64>(v));
    // The formatters write no base prefix, so it is put in front here before the text is read
    // back.
    EXPECT_EQ(OctToInt64(OctPrefix + t[1]), static_cast<qint64>(v));
    EXPECT_EQ(BinToInt64(BinPrefix + t[2]), static_cast<qint64>(v));
  }
}

TEST_F(NumberUtilsTest, EngineeringAndPrefixNotation)
{
  // Exponents are multiples of three and Digits counts significant digits, with 0 meaning as many
  // as needed. 999 with three digits becomes 0.999E3, and 2.5 and 3.5 with one digit give 2 and 4,
  // so ties go to the even digit.
  const struct {
    double Value;
    int Digits;
    const char* Text;
  } eng[] = {
      {0, 3, "0.000"},        {999, 3, "0.999E3"},     {1.5e-3, 0, "1.5E-3"},  {2000, 0, "2E3"},
      {1234, 4, "1.234E3"},   {0.00047, 3, "0.470E-3"}, {-1234, 4, "-1.234E3"}, {2.5, 1, "2"},
      {3.5, 1, "4"},          {12.5, 3, "12.5"},        {5e-10, 2, "0.50E-9"},  {1e20, 3, "100000000000000000000"},
      // Long mantissas near the digit thresholds keep their value.
      {0.99999, 8, "0.9999900"}, {0.0999, 4, "0.0999"},
  };
  for (const auto& c : eng)
    EXPECT_EQ(FloatToEngStr(c.Value, c.Digits, u'.'), c.Text) << c.Value << " " << c.Digits;
  EXPECT_EQ(FloatToEngStr(999, 3, u','), "0,999E3");
  // Same scaling, but the exponent becomes a prefix set off by the third argument: 0.00047 =
  // 0.470e-3 gives "0.470 m".
  EXPECT_EQ(FloatToPrefixStr(0.00047, 3, " ", u'.'), "0.470 m");
  EXPECT_EQ(FloatToPrefixStr(2.5e6, 3, " ", u'.'), "2.50 M");
  EXPECT_EQ(FloatToPrefixStr(4700, 2, "", u'.'), "4.7k");
  EXPECT_EQ(FloatToPrefixStr(1e-5, 3, " ", u'.'), "10.0 \u00b5");
  EXPECT_EQ(FloatToPrefixStr(0.5, 0, " ", u'.'), "0.50");

  const struct {
    const char* Text;
    double Value;
  } parsed[] = {{"4.7 k", 4700}, {"10\u00b5", 1e-5}, {"", 0}, {"2.5M", 2.5e6}, {"1.5m", 0.0015},
                {" 7 ", 7},      {"1e3", 1000},     {"-3 n", -3e-9}};
  // Case matters here, unlike in size texts: "M" is 1e6 and "m" is 1e-3, and an upper-case "K" is
  // refused below.
  for (const auto& c : parsed) {
    double v = -1;
    EXPECT_TRUE(TryParseEngValue(c.Text, &v, u'.')) << c.Text;
    EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
  }
  double v = 0;
  EXPECT_FALSE(TryParseEngValue("3K", &v, u'.'));
  EXPECT_FALSE(TryParseEngValue("k", &v, u'.'));
  EXPECT_FALSE(TryParseEngValue("1.5.1", &v, u'.'));
  EXPECT_TRUE(TryParseEngValue("1,5k", &v, u','));
  EXPECT_DOUBLE_EQ(v, 1500);
}

TEST_F(NumberUtilsTest, PeekWordReadsTwoBytesInMemoryOrder)
{
  // The bytes 34 12 read as 0x1234 on a little-endian machine and as 0x3412 on a big-endian one;
  // the third byte must not matter.
  const quint16 expected = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0x1234 : 0x3412;
  EXPECT_EQ(PeekWord(QByteArray("\x34\x12\xff", 3)), expected);
  // A single byte is too short for a word and gives 0 instead of a half-filled value.
  EXPECT_EQ(PeekWord(QByteArray("\x34", 1)), 0);
}
