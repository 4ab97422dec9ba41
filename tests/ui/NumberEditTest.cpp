/*
 * Checks the conversions between numbers and their texts in several bases, and the edit fields
 * built on them. The first tests call the free functions with tables of values; the later ones
 * drive real widgets and look at their text, value and range errors. Fields report bad input
 * through the message presenter, so the fixture installs one that records each text and lets the
 * unattended base class answer, and no window has to be closed.
 */
#include "foundation/Exceptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/support/GlobalState.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Remembers the texts of the boxes shown.
class TRecordingPresenter : public TUnattendedPresenter {
public:
  // In the order shown; tests check the size before they index it.
  QStringList Texts;
  TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType type,
                              TMsgDlgBtn defaultButton, TDefaultMonitor monitor) override
  {
    Texts << hint;
    // The answer still comes from the base class, so recording does not change what the caller
    // gets.
    return TUnattendedPresenter::ShowMessageBox(pos, hint, delay, type, defaultButton, monitor);
  }
};

class NumberEdits : public ::testing::Test {
protected:
  // The presenter is set by address and belongs to the fixture. TearDown has to take it out before
  // the members are destroyed, or a dangling pointer would stay installed.
  void SetUp() override { SetMessagePresenter(&Boxes); }
  void TearDown() override { SetMessagePresenter(nullptr); }
  // Built before SetUp and destroyed after TearDown, so it is in place for the whole test body.
  TDefaultLocale FEnglish;
  TRecordingPresenter Boxes;
};

// The defaults stand for a plain 32-bit number with prefix and no grouping, so each table row
// names only what differs.
TNumberFormat Fmt(TNumMode mode, int bits = 32, bool bytes = false, int group = 0, bool prefix = true, int digits = 0)
{
  TNumberFormat f;
  f.NumMode = mode;
  f.Bits = bits;
  f.Bytes = bytes;
  f.GroupDigits = group;
  f.Prefix = prefix;
  f.Digits = digits;
  return f;
}

}  // namespace

// Each row is checked both ways: value to text, then that text back to the value. In byte form
// each byte is written on its own with "_" between: 4660 is 0x1234, so its bytes are 18 and 52,
// giving "$12_$34" in hex, "%022_%064" in octal and "018_052" in decimal. Plain decimal bytes are
// padded with blanks to three places.
TEST_F(NumberEdits, TextsOfEachBaseAndTheByteFormReadBackToTheirValue)
{
  const struct {
    TNumberFormat Format;
    qint64 Value;
    const char* Text;
  } cases[] = {
      {Fmt(TNumMode::nmDecimal), 0, "0"},
      {Fmt(TNumMode::nmDecimal), -42, "-42"},
      {Fmt(TNumMode::nmDecimal, 32, false, 3), 1234567, "1 234 567"},
      {Fmt(TNumMode::nmZeroDec), 42, "0000000042"},
      {Fmt(TNumMode::nmHex), 31, "$0000001F"},
      {Fmt(TNumMode::nmHex, 16), 4660, "$1234"},
      {Fmt(TNumMode::nmHex, 32, false, 4), 0x12345678, "$1234 5678"},
      {Fmt(TNumMode::nmHex, 32, false, 0, false), 255, "000000FF"},
      {Fmt(TNumMode::nmOctal), 8, "%00000000010"},
      {Fmt(TNumMode::nmBin, 8), 5, "!00000101"},
      {Fmt(TNumMode::nmHex, 16, true), 4660, "$12_$34"},
      {Fmt(TNumMode::nmBin, 16, true), 258, "!00000001_!00000010"},
      {Fmt(TNumMode::nmOctal, 16, true), 4660, "%022_%064"},
      {Fmt(TNumMode::nmZeroDec, 16, true), 4660, "018_052"},
      {Fmt(TNumMode::nmDecimal, 24, true), 0x010203, "  1_  2_  3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberToText(c.Value, c.Format), c.Text) << c.Value;
    // Starts as true so that the check proves the call clears the flag.
    bool error = true;
    EXPECT_EQ(TextToNumber(c.Text, c.Format.Prefix, c.Format.NumMode, &error), c.Value) << c.Text;
    EXPECT_FALSE(error) << c.Text;
  }
}

// The count is what the largest value of that many bits needs: 32 bits take 8 hex digits, 11 octal
// digits (32 / 3 rounded up) and 10 decimal digits (4294967295). For nmDecimal, 0 means no
// padding.
TEST_F(NumberEdits, DigitCountsFollowTheBits)
{
  EXPECT_EQ(NumberDigitCount(Fmt(TNumMode::nmHex)), 8);
  EXPECT_EQ(NumberDigitCount(Fmt(TNumMode::nmOctal)), 11);
  EXPECT_EQ(NumberDigitCount(Fmt(TNumMode::nmBin)), 32);
  EXPECT_EQ(NumberDigitCount(Fmt(TNumMode::nmZeroDec)), 10);
  EXPECT_EQ(NumberDigitCount(Fmt(TNumMode::nmDecimal)), 0);
  EXPECT_EQ(NumberDigitCount(Fmt(TNumMode::nmHex, 0)), 8);  // 0 bits count as 32
}

// Each "_" shifts what was read so far by one byte: "12_34" is 12 * 256 + 34 = 3106. A bad group
// counts as 0 but keeps its place, so "12_x_3" still gives 786435 with the flag set. Blank text or
// a lone sign is 0 without an error.
TEST_F(NumberEdits, InvalidTextsReadAsZeroGroupsWithTheErrorFlag)
{
  const struct {
    const char* Text;
    TNumMode Mode;
    qint64 Value;
    bool Error;
  } cases[] = {
      {"", TNumMode::nmDecimal, 0, false},
      {"  -  ", TNumMode::nmDecimal, 0, false},
      {"+", TNumMode::nmHex, 0, false},
      {"12_34", TNumMode::nmDecimal, 12 * 256 + 34, false},
      {"$1F", TNumMode::nmDecimal, 31, false},  // the prefix decides the base
      {"abc", TNumMode::nmDecimal, 0, true},
      {"12_x_3", TNumMode::nmDecimal, (12 * 256 + 0) * 256 + 3, true},
      {"99999999999", TNumMode::nmDecimal, 0, true},  // beyond 32 bits
      {"$FG", TNumMode::nmDecimal, 0, true},
  };
  for (const auto& c : cases) {
    bool error = false;
    EXPECT_EQ(TextToNumber(c.Text, true, c.Mode, &error), c.Value) << c.Text;
    EXPECT_EQ(error, c.Error) << c.Text;
  }
}

// The base for a typed character comes from the character itself or from a prefix already in the
// text, and only when prefixes are allowed. With the second argument true the "$" in the text no
// longer counts, so '5' gives decimal.
TEST_F(NumberEdits, TypedCharactersAreFilteredByTheInputBase)
{
  EXPECT_EQ(TypedInputMode("", false, '$', true, TNumMode::nmDecimal), TNumMode::nmHex);
  EXPECT_EQ(TypedInputMode("$1", false, 'F', true, TNumMode::nmDecimal), TNumMode::nmHex);
  EXPECT_EQ(TypedInputMode("$1", true, '5', true, TNumMode::nmHex), TNumMode::nmDecimal);
  EXPECT_EQ(TypedInputMode("12", false, '$', false, TNumMode::nmOctal), TNumMode::nmOctal);
  EXPECT_TRUE(IsValidNumberChar('f', TNumMode::nmHex));
  EXPECT_FALSE(IsValidNumberChar('8', TNumMode::nmOctal));
  EXPECT_FALSE(IsValidNumberChar('2', TNumMode::nmBin));
  EXPECT_FALSE(IsValidNumberChar('a', TNumMode::nmDecimal));
  // Backspace is no digit, but it has to pass the filter or it could not delete.
  EXPECT_TRUE(IsValidNumberChar('\b', TNumMode::nmBin));

  TNumberEdit edit;
  edit.show();
  edit.clear();
  // Keys arrive one by one: "$" switches to hex, which lets "F" through, and "z" is dropped. 0x1F
  // is 31.
  QTest::keyClicks(&edit, "$1Fz");
  EXPECT_EQ(edit.text(), "$1F");
  EXPECT_EQ(edit.Value(), 31);
}

// SetValue clamps silently, while text put in the field stays as it is until LeaveField checks it.
// The error text writes both limits in the field's base, so 8 appears as %10 in octal.
TEST_F(NumberEdits, RangesClampAndRefuseALeaveOutsideThem)
{
  EXPECT_EQ(ClampToRange(5000, 1, 3600), 3600);
  EXPECT_EQ(ClampToRange(-5, 1, 3600), 1);
  EXPECT_EQ(ClampToRange(-5, 0, 0), -5);  // equal limits: no range
  EXPECT_FALSE(OutsideRange(5000, 7, 7));
  EXPECT_EQ(RangeErrorText(1, 3600, TNumMode::nmDecimal), "Range check error (1 .. 3600)");
  EXPECT_EQ(RangeErrorText(10, 255, TNumMode::nmHex), "Range check error ($A .. $FF)");
  EXPECT_EQ(RangeErrorText(1, 8, TNumMode::nmOctal), "Range check error (%1 .. %10)");
  EXPECT_EQ(RangeErrorText(1, 4, TNumMode::nmBin), "Range check error (!1 .. !100)");

  TRangeEdit edit;
  edit.SetMinValue(1);
  edit.SetMaxValue(3600);
  edit.SetValue(5000);
  EXPECT_EQ(edit.text(), "3600");
  edit.setText("0");
  // Refusing the leave shows exactly one box and sets RangeError.
  EXPECT_FALSE(edit.LeaveField());
  EXPECT_TRUE(edit.RangeError());
  ASSERT_EQ(Boxes.Texts.size(), 1);
  EXPECT_EQ(Boxes.Texts[0], "Range check error (1 .. 3600)");
  EXPECT_EQ(edit.text(), "0");  // kept for the user to correct

  // A good leave rewrites the text from its value, which removes the blanks.
  edit.setText(" 12 ");
  EXPECT_TRUE(edit.LeaveField());
  EXPECT_EQ(edit.text(), "12");

  TRangeEdit open;
  // A maximum of 0 does not refuse -7 here, in line with ClampToRange(-5, 0, 0) above, where equal
  // limits mean no range.
  open.SetMaxValue(0);
  open.setText("-7");
  EXPECT_TRUE(open.LeaveField());
  EXPECT_EQ(open.Value(), -7);
}

TEST_F(NumberEdits, UpDownStepsTheBoundEditWithinItsRange)
{
  QWidget form;
  // The form owns the edit and both up-down controls and deletes them when it goes out of scope.
  auto* edit = new TRangeEdit(&form);
  edit->setObjectName("edit");
  edit->setGeometry(10, 10, 80, 21);
  edit->SetValue(98);
  auto* upDown = new TNumUpDown(&form);
  upDown->setObjectName("upDown");
  upDown->SetIncrement(5);
  upDown->SetAssociate(edit);
  // Associating moves the control to the edit's right side: x is 10 + 80 = 90, with the edit's top
  // and height.
  EXPECT_EQ(upDown->geometry(), QRect(90, 10, 16, 21));
  form.show();
  int ups = 0;
  QObject::connect(upDown, &TNumUpDown::upClicked, [&] { ++ups; });
  // The control is 21 high, so y = 4 hits the upper half and y = 17 the lower one.
  QTest::mouseClick(upDown, Qt::LeftButton, {}, QPoint(8, 4));
  // 98 + 5 would be 103 and is clamped to 100. The step down then starts from 100 and gives 95.
  EXPECT_EQ(edit->Value(), 100);
  EXPECT_EQ(ups, 1);
  QTest::mouseClick(upDown, Qt::LeftButton, {}, QPoint(8, 17));
  EXPECT_EQ(edit->Value(), 95);

  auto* second = new TNumUpDown(&form);
  second->setObjectName("second");
  try {
    // An edit takes one up-down control only. The message is built from the object names, which is
    // why they are set above.
    second->SetAssociate(edit);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "edit is already associated with upDown");
  }
}

TEST_F(NumberEdits, FloatEditsShowAndReadTheirFormats)
{
  // Three significant digits with a unit prefix: 0.0047 is 4.70 thousandths.
  EXPECT_EQ(NumFloatToStr(0.0047, TNumFloatFormat::ffPrefix, 3, 0), "4.70 m");
  EXPECT_EQ(NumFloatToStr(12.345, TNumFloatFormat::ffFixed, 10, 2), "12.35");
  EXPECT_EQ(NumFloatToStr(1234567.5, TNumFloatFormat::ffNumber, 10, 1), "1,234,567.5");
  double v = 1;
  EXPECT_TRUE(TryTextToFloat("4.7 k", TNumFloatFormat::ffPrefix, &v));
  EXPECT_DOUBLE_EQ(v, 4700);
  // A lone sign counts as input not yet finished: the call succeeds but leaves the variable alone.
  EXPECT_TRUE(TryTextToFloat("-", TNumFloatFormat::ffFixed, &v));
  EXPECT_DOUBLE_EQ(v, 4700);  // left as it was
  EXPECT_FALSE(TryTextToFloat("1.2.3", TNumFloatFormat::ffFixed, &v));

  TFloatEdit edit;
  edit.SetFloatFormat(TNumFloatFormat::ffPrefix);
  edit.SetDigits(3);
  edit.SetValue(0.0047);
  EXPECT_EQ(edit.text(), "4.70 m");
  edit.setText("x1");
  // Reading the value of a bad text shows the message and falls back to the last good value.
  EXPECT_DOUBLE_EQ(edit.Value(), 0.0047);
  ASSERT_EQ(Boxes.Texts.size(), 1);
  EXPECT_EQ(Boxes.Texts[0], "'x1' is not a valid floating point value");
  edit.SetStepMultiplier(0.5);
  edit.SetFloatFormat(TNumFloatFormat::ffFixed);
  edit.SetValue(1);
  // Three steps of 0.5 from 1 give 2.5, shown with two decimals.
  edit.IncrementValue(3);
  EXPECT_EQ(edit.text(), "2.50");
}
