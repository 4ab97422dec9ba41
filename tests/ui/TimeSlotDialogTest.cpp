/*
 * Opens the time slot dialog modally, operates its controls from a callback and checks the
 * TTimePeriod that SelectTimeSlot() hands back. AnswerModal() has to come before SelectTimeSlot(),
 * because that call blocks until the dialog is closed. Slot() fills the fields with known values
 * whatever the mode, so comparing whole periods also reveals changes to fields the dialog did not
 * show. OK returns the chosen period; Cancel returns false and sets just the mode to off.
 */
#include "UiTestSupport.h"
#include "tests/support/EnvVar.h"
#include "ui/NumberEdit.h"
#include "ui/ShowMessageDlg.h"
#include "ui/TimeSlotDialog.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

// Dates count days from 30 December 1899, which is day 0; 1 March 2026 is 46082. A time of day is
// a fraction of a day, as in DayTime below.
TDateTime Day(int y, int m, int d)
{
  return QDate(1899, 12, 30).daysTo(QDate(y, m, d));
}

// DayTime is 09:15, or 555 of 1440 minutes. Dat1 lies before Dat2, so opening the dialog gives it
// no reason to reorder them.
TTimePeriod Slot(TTimeMode mode)
{
  TTimePeriod p;
  p.Mode = mode;
  p.TmRef = TTimeRef::trCreate;
  p.Days = 12;
  p.DayTime = (9 * 60 + 15) / 1440.0;
  p.Dat1 = Day(2026, 3, 1);
  p.Dat2 = Day(2026, 3, 20);
  return p;
}

using TimeSlotDialogTest = TWindowedTest;

TEST_F(TimeSlotDialogTest, ModesWithoutAButtonOpenAtAllAndOkReturnsAll)
{
  for (TTimeMode mode : {TTimeMode::tmAll, TTimeMode::tmUpdate, TTimeMode::tmOff, TTimeMode::tmError,
                         TTimeMode::tmPrompt}) {
    AnswerModal<TTimeSlotDialog>([](TTimeSlotDialog& d) {
      EXPECT_TRUE(d.rbTmAll->isChecked());
      EXPECT_FALSE(d.FromDate->isVisible());
      EXPECT_FALSE(d.ToDate->isVisible());
      EXPECT_FALSE(d.reDays->isVisible());
      d.OKBtn->click();
    });
    TTimePeriod p = Slot(mode);
    ASSERT_TRUE(SelectTimeSlot(p));
    // OK replaces the original mode, since the dialog can only return a mode it has a button for.
    EXPECT_EQ(p.Mode, TTimeMode::tmAll);
    EXPECT_EQ(p.TmRef, TTimeRef::trCreate);
  }
}

TEST_F(TimeSlotDialogTest, EveryModeComesBackAsItWentIn)
{
  for (TTimeMode mode : {TTimeMode::tmNewer, TTimeMode::tmOlder, TTimeMode::tmSpan, TTimeMode::tmToday,
                         TTimeMode::tmLastDays, TTimeMode::tmPrevDays}) {
    AnswerModal<TTimeSlotDialog>([mode](TTimeSlotDialog& d) {
      // FromDate serves two purposes: it holds a date for newer and span, and the time of day for
      // today. This is why it is visible in all three modes.
      const bool days = mode == TTimeMode::tmLastDays || mode == TTimeMode::tmPrevDays;
      EXPECT_EQ(d.reDays->isVisible(), days);
      EXPECT_EQ(d.lbDays->isVisible(), days);
      EXPECT_EQ(d.FromDate->isVisible(), mode == TTimeMode::tmNewer || mode == TTimeMode::tmSpan ||
                                             mode == TTimeMode::tmToday);
      EXPECT_EQ(d.ToDate->isVisible(), mode == TTimeMode::tmOlder || mode == TTimeMode::tmSpan);
      EXPECT_EQ(d.lbFrom->isVisible(), mode == TTimeMode::tmSpan);
      EXPECT_EQ(d.lbTo->isVisible(), mode == TTimeMode::tmSpan);
      d.OKBtn->click();
    });
    TTimePeriod p = Slot(mode);
    ASSERT_TRUE(SelectTimeSlot(p)) << int(mode);
    EXPECT_EQ(p, Slot(mode)) << int(mode);
  }
}

TEST_F(TimeSlotDialogTest, CancelOnlySwitchesTheSlotOff)
{
  // The mode, time, days and group choice are all changed before Cancel, so that any of them
  // leaking into the period would show in the comparison.
  AnswerModal<TTimeSlotDialog>([](TTimeSlotDialog& d) {
    d.rbTmToday->click();
    d.FromDate->setTime(QTime(23, 0));
    d.reDays->SetValue(400);
    d.TimeSelectGroup->button(2)->click();
    d.CancelBtn->click();
  });
  TTimePeriod p = Slot(TTimeMode::tmSpan);
  EXPECT_FALSE(SelectTimeSlot(p));
  TTimePeriod expected = Slot(TTimeMode::tmSpan);
  expected.Mode = TTimeMode::tmOff;
  EXPECT_EQ(p, expected);
}

TEST_F(TimeSlotDialogTest, TodayFromDropsTheSeconds)
{
  AnswerModal<TTimeSlotDialog>([](TTimeSlotDialog& d) {
    d.rbTmToday->click();
    EXPECT_TRUE(d.FromDate->isVisible());
    EXPECT_FALSE(d.FromDate->calendarPopup());
    d.FromDate->setTime(QTime(14, 37, 50));
    d.OKBtn->click();
  });
  TTimePeriod p = Slot(TTimeMode::tmAll);
  ASSERT_TRUE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, TTimeMode::tmToday);
  // 14:37 is 14 * 60 + 37 = 877 minutes. The 50 seconds are cut off; rounding would give 878.
  EXPECT_DOUBLE_EQ(p.DayTime, 877 / 1440.0);
  // FromDate held a time here, so the stored start date must not be overwritten from it.
  EXPECT_EQ(p.Dat1, Slot(TTimeMode::tmAll).Dat1);
}

TEST_F(TimeSlotDialogTest, ThePeriodStaysInOrder)
{
  AnswerModal<TTimeSlotDialog>([](TTimeSlotDialog& d) {
    d.rbTmSpan->click();
    d.FromDate->setDate(QDate(2026, 4, 2));  // after "to": "to" follows
    EXPECT_EQ(d.ToDate->date(), QDate(2026, 4, 2));
    d.ToDate->setDate(QDate(2026, 2, 10));  // before "from": "from" follows
    EXPECT_EQ(d.FromDate->date(), QDate(2026, 2, 10));
    // The order already holds after this change, so "from" stays at 10 February.
    d.ToDate->setDate(QDate(2026, 2, 28));
    EXPECT_EQ(d.FromDate->date(), QDate(2026, 2, 10));
    d.OKBtn->click();
  });
  TTimePeriod p = Slot(TTimeMode::tmAll);
  ASSERT_TRUE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, TTimeMode::tmSpan);
  EXPECT_EQ(p.Dat1, Day(2026, 2, 10));
  EXPECT_EQ(p.Dat2, Day(2026, 2, 28));
}

TEST_F(TimeSlotDialogTest, DaysStayWithinOneTo9999)
{
  for (int given : {1, 9999}) {
    AnswerModal<TTimeSlotDialog>([given](TTimeSlotDialog& d) {
      d.rbTmLastDays->click();
      d.reDays->setText(QString::number(given));
      d.OKBtn->click();
    });
    TTimePeriod p = Slot(TTimeMode::tmAll);
    ASSERT_TRUE(SelectTimeSlot(p));
    EXPECT_EQ(p.Days, given);
  }
  // These values lie one step outside each limit.
  for (int given : {0, 10000}) {
    QString message;
    AnswerModal<TTimeSlotDialog>([given, &message](TTimeSlotDialog& d) {
      d.rbTmPrevDays->click();
      d.reDays->setText(QString::number(given));
      // The inner answer must be set up before OK is clicked, because that click opens the message
      // box and does not return until it is closed.
      AnswerModal<TShowMsgDialog>([&message](TShowMsgDialog& box) {
        message = box.stInfo->text();
        box.btClose->click();
      });
      d.OKBtn->click();
      // A refused value keeps the dialog open, so Cancel is needed for SelectTimeSlot() to return.
      EXPECT_TRUE(d.isVisible()) << given;
      d.CancelBtn->click();
    });
    TTimePeriod p = Slot(TTimeMode::tmAll);
    EXPECT_FALSE(SelectTimeSlot(p));
    EXPECT_EQ(p.Days, 12);
    EXPECT_TRUE(message.contains("1") && message.contains("9999")) << message.toStdString();
  }
}

// A day and time that the local summer-time change skips come back unchanged.
TEST_F(TimeSlotDialogTest, SummerTimeGapMovesNoDayOrTime)
{
  // The optional lets the zone be put back before the end of the test. tzset() must follow each
  // change of TZ, as the C library keeps the zone it last read.
  std::optional<TEnvVar> zone(std::in_place, "TZ", "Europe/Berlin");
  tzset();
  AnswerModal<TTimeSlotDialog>([](TTimeSlotDialog& d) { d.OKBtn->click(); });
  TTimePeriod p = Slot(TTimeMode::tmToday);
  p.Dat1 = Day(2026, 3, 29);
  p.DayTime = 150 / 1440.0;  // 02:30 does not exist there that night
  const TTimePeriod given = p;
  // The result is kept and asserted after the zone is restored: a failing ASSERT leaves the test
  // at once and would skip the second tzset().
  const bool ok = SelectTimeSlot(p);
  zone.reset();
  tzset();
  ASSERT_TRUE(ok);
  EXPECT_EQ(p, given);
}

// No answer is prepared here, so a dialog that opened would wait for input. The period is switched
// off just as after Cancel.
TEST(TimeSlotDialogUnattended, AnswersCancelWithoutAWindow)
{
  UseWindowMessages(false);
  TTimePeriod p = Slot(TTimeMode::tmPrompt);
  EXPECT_FALSE(SelectTimeSlot(p));
  EXPECT_EQ(p.Mode, TTimeMode::tmOff);
}

}  // namespace
