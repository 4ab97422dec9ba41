/*
 * Checks the small controls: progress bar, lamp and spot indicators, check combo, check group box
 * and pop-up list. Size and text rules are tried through free functions that need no widget, such
 * as ProgressBarRect and ListPopupClientSize; the rest runs on real widgets, through setters,
 * grabbed pictures and simulated clicks. The combo tests share WeekDays, so their item numbers and
 * mask bits follow its order.
 */
#include "foundation/ExtSysUtils.h"
#include "ui/CheckCombo.h"
#include "ui/Indicators.h"
#include "ui/ListSelectDlg.h"
#include "ui/ProgressBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <bit>

TEST(ProgressBar, PositionBarFillsByTheMultiplyDivide)
{
  TMarqueeState m;
  // The inner width is 151 - 2 = 149, and position 50 of 0 to 100 takes half of it, 74.5, rounded
  // to 75 pixels. A QRect made from two points includes both, hence 1 to 75.
  EXPECT_EQ(ProgressBarRect(TNewProgressBarStyle::npsNormal, 151, 11, 0, 50, 0, 100, 50, m),
            QRect(QPoint(1, 1), QPoint(75, 9)));  // x 1 to 76 (exclusive)
  // Equal limits leave no range to divide by, so the answer is an invalid rectangle.
  EXPECT_FALSE(ProgressBarRect(TNewProgressBarStyle::npsNormal, 151, 11, 0, 50, 7, 7, 50, m).isValid());
  EXPECT_EQ(ProgressBarInset(1, 3), 0);
  EXPECT_EQ(ProgressBarInset(1, 11), 2);
}

TEST(ProgressBar, MarqueesWrapAtTheirEnds)
{
  // The call changes the state it is given as well as returning the rectangle. At 98, the end of
  // the travel, it turns the direction and restarts Current at 0, now counted from the right,
  // which puts the left edge at 99.
  TMarqueeState m{150 - 50 - 2, true};
  QRect r = ProgressBarRect(TNewProgressBarStyle::npsReverse, 150, 11, 0, 0, 0, 100, 50, m);
  EXPECT_EQ(m.Current, 0);
  EXPECT_FALSE(m.Forward);
  EXPECT_EQ(r.left(), 150 - 50 - 1);
  EXPECT_EQ(r.width(), 50);

  // The continuous bar travels until it has left the right side at 150 + 50 = 200; from 195 the
  // call wraps Current to 5.
  m = {150 + 50 - 5, true};
  r = ProgressBarRect(TNewProgressBarStyle::npsContinuous, 150, 11, 0, 0, 0, 100, 50, m);
  EXPECT_EQ(m.Current, 5);
  m = {120, true};
  r = ProgressBarRect(TNewProgressBarStyle::npsContinuous, 150, 11, 0, 0, 0, 100, 50, m);
  EXPECT_EQ(r.left(), 70);
  EXPECT_EQ(r.right(), 119);
}

TEST(ProgressBar, StylesStartAndStopTheTimerAndNudgesAdvance)
{
  TNewProgressBar bar;
  EXPECT_EQ(bar.size(), QSize(151, 11));
  EXPECT_FALSE(bar.TimerActive());
  bar.SetStyle(TNewProgressBarStyle::npsContinuous);
  EXPECT_TRUE(bar.TimerActive());
  EXPECT_EQ(bar.Current(), 5);
  QSignalSpy ticks(&bar, &TCustomProgress::incremented);
  EXPECT_TRUE(ticks.wait(1000));
  bar.Pause(true);
  EXPECT_FALSE(bar.TimerActive());
  EXPECT_EQ(bar.Status(), TProgressStatus::psOn);
  bar.SetPosition(40);
  bar.SetStyle(TNewProgressBarStyle::npsNormal);
  EXPECT_FALSE(bar.TimerActive());
  EXPECT_EQ(bar.Position(), 0);

  bar.SetStatus(TProgressStatus::psNudge);
  // Ten nudges leave Current as it was and the eleventh adds 2. No events run in between, so no
  // timer can move it.
  const int before = bar.Current();
  for (int i = 0; i < 10; ++i)
    bar.Nudge();
  EXPECT_EQ(bar.Current(), before);
  bar.Nudge();
  EXPECT_EQ(bar.Current(), before + 2);
}

TEST(Indicators, ColoursFollowStateAndEnabled)
{
  TLamp lamp;
  EXPECT_TRUE(lamp.LightOn());
  EXPECT_EQ(lamp.StateColor(), TColor(0x1BBCE4));
  lamp.SetLightOn(false);
  EXPECT_EQ(lamp.StateColor(), TColor(0x808080));

  TSpotIndicator spot;
  spot.resize(21, 21);
  spot.SetBorder(1);
  EXPECT_EQ(spot.SpotRect(), QRect(QPoint(2, 2), QPoint(18, 18)));  // (2, 2, 19, 19) exclusive
  spot.SetIndicate(true);
  spot.resize(16, 16);
  const QImage on = spot.grab().toImage();
  EXPECT_EQ(on.pixelColor(8, 8), QColor(255, 0, 0));
  spot.setEnabled(false);
  const QImage off = spot.grab().toImage();
  EXPECT_EQ(QColorToColor(off.pixelColor(8, 8)), QColorToColor(ColorToQColor(GetStyledSysColor(clBtnFace))));

  // Qt ignores setEnabled when the state stays the same, so only the real change may count. No
  // events run here, so the count has to rise at once and not at a later paint.
  const int repaints = spot.RepaintCount();
  spot.setEnabled(false);
  EXPECT_EQ(spot.RepaintCount(), repaints);
  spot.setEnabled(true);
  EXPECT_EQ(spot.RepaintCount(), repaints + 1);
}

namespace {
// The hint shows the part before the bar, the box the part after it. Monday is item 0, the lowest
// bit of a mask.
const char* const WeekDays[] = {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th",
                                "Friday|Fr", "Saturday|Sa", "Sunday|Su"};
}

TEST(CheckCombo, ShowsShortFormsAndHintsLongForms)
{
  TCheckComboBox combo;
  for (const char* day : WeekDays)
    combo.AddChecked(day, false);
  combo.SetHintPrefix("Days: ");
  QSignalSpy clicks(&combo, &TCheckComboBox::checkClicked);
  combo.SetChecked(0, true);
  combo.SetChecked(2, true);
  // There is no item 99, so the call changes nothing and sends no signal.
  combo.SetChecked(99, true);
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_EQ(combo.DisplayText(), "Mo,We");
  EXPECT_EQ(combo.toolTip(), "Days: Monday,Wednesday");
  EXPECT_EQ(combo.Selected(), 5u);
  EXPECT_EQ(combo.CheckedCount(), 2);
  combo.SetCaption("fixed");
  EXPECT_EQ(combo.DisplayText(), "fixed");
}

// Joined, three or more items in a row show as "first–last"; the hint and
// the mask keep every item. Not joined, the same items show one by one.
TEST(CheckCombo, RunsOfItemsShowAsRangesWhenJoined)
{
  const QString dash(QChar(0x2013));
  // Masks read from the right: 0b1110111 lacks only Thursday and gives two runs of three, while
  // 0b1100000 has just two days and keeps its comma.
  const QList<std::pair<quint32, QString>> cases{
      {0b0011111, "Mo" + dash + "Fr"}, {0b1111111, "Mo" + dash + "Su"},     {0b1100000, "Sa,Su"},
      {0b0010101, "Mo,We,Fr"},         {0b1110111, "Mo" + dash + "We,Fr" + dash + "Su"},
      {0b0011100, "We" + dash + "Fr"}, {0b1011011, "Mo,Tu,Th,Fr,Su"}};
  for (const auto& [mask, shown] : cases) {
    SCOPED_TRACE(shown.toStdString());
    TCheckComboBox combo;
    for (const char* day : WeekDays)
      combo.AddChecked(day, false);
    combo.SetHintPrefix("Days: ");
    combo.SetSelected(mask);
    const QString oneByOne = combo.DisplayText();
    // Counting commas works because no item contains one and no mask is 0.
    EXPECT_EQ(oneByOne.count(',') + 1, std::popcount(mask));
    combo.SetJoinRuns(true);
    EXPECT_EQ(combo.DisplayText(), shown);
    EXPECT_EQ(combo.Selected(), mask);
    EXPECT_EQ(combo.CheckedCount(), std::popcount(mask));
    EXPECT_EQ(combo.toolTip().count(',') + 1, std::popcount(mask)) << combo.toolTip().toStdString();
    EXPECT_TRUE(combo.toolTip().startsWith("Days: "));
  }
}

TEST(CheckCombo, MasksAndTheDefaultItem)
{
  TCheckComboBox combo;
  for (int i = 0; i < 40; ++i)
    combo.AddChecked(QString::number(i), true);
  // The mask covers the first 32 items only. Items 0 and 2 stay checked by its bits and 32 to 39
  // keep their state, 10 in all.
  combo.SetSelected(5);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(combo.IsChecked(i), i == 0 || i == 2 || i >= 32) << i;
  EXPECT_EQ(combo.SelectedIndexes().count(), 10u);

  TCheckComboBox days;
  for (const char* day : WeekDays)
    days.AddChecked(day, false);
  // Closing the list with nothing checked checks the default item.
  days.SetDefaultIndex(0);
  days.showPopup();
  days.hidePopup();
  EXPECT_EQ(days.DisplayText(), "Mo");
  EXPECT_TRUE(days.IsChecked(0));

  QVector<bool> states(3, false);
  const TCheckComboTexts t = CalcCheckComboTexts({"a|A", "b", "c|C"}, states, 2, 0, "");
  EXPECT_EQ(t.Text, "C");
  EXPECT_EQ(t.CheckedCount, 1);
}

TEST(CheckCombo, ClicksInTheOpenListToggleWithoutClosingIt)
{
  QWidget form;
  auto* combo = new TCheckComboBox(&form);
  for (const char* day : WeekDays)
    combo->AddChecked(day, false);
  form.show();
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(view->isVisible());
  // visualRect gives viewport coordinates, so the click goes to the viewport. The space key goes
  // to the view and acts on the current row, so row 3 is made current first.
  const QRect second = view->visualRect(view->model()->index(1, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_TRUE(combo->IsChecked(1));
  EXPECT_TRUE(view->isVisible());
  view->setCurrentIndex(view->model()->index(3, 0));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_TRUE(combo->IsChecked(3));
  EXPECT_TRUE(view->isVisible());
  combo->hidePopup();
  EXPECT_EQ(combo->DisplayText(), "Tu,Th");
  EXPECT_EQ(combo->currentIndex(), -1);
}

TEST(CheckGroupBox, UncheckingDisablesTheChildren)
{
  TCheckGroupBox box("Run before");
  auto* edit = new QLineEdit(&box);
  EXPECT_FALSE(box.Checked());
  EXPECT_FALSE(edit->isEnabled());
  box.SetChecked(true);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_EQ(box.Caption(), "Run before");
  box.SetChecked(false);
  EXPECT_FALSE(edit->isEnabled());
}

TEST(ListSelect, SizesByWidestEntryAndHeightLimit)
{
  // The width is the first argument plus 22, but at least the second: 172 gives way to 200, while
  // 195 + 22 = 217 stands. The last argument caps the height, and 0 sets no cap.
  EXPECT_EQ(ListPopupClientSize(150, 200, 10, 0), QSize(200, 176));
  EXPECT_EQ(ListPopupClientSize(195, 200, 10, 100), QSize(217, 100));
  EXPECT_EQ(ListPopupClientSize(100, 0, 10, 500), QSize(122, 176));
}

TEST(ListSelect, ReportsTheNumberOfTheClickedEntry)
{
  TListSelectDialog popup;
  popup.ShowList(QPoint(10, 10), 0);
  EXPECT_FALSE(popup.isVisible());  // empty lists never open
  popup.Add("zulu");
  popup.Add("alpha");
  popup.AddItem("mike", 42);
  EXPECT_EQ(popup.GetItem(0), "alpha");  // sorted
  QSignalSpy chosen(&popup, &TListSelectDialog::selected);
  popup.ShowList(QPoint(10, 10), 0);
  ASSERT_TRUE(popup.isVisible());
  QListWidget* list = popup.List();
  // The click hits row 0 of the sorted list, but the signal carries the entry's number from the
  // order of adding.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 1);  // "alpha" was added second
  EXPECT_FALSE(popup.isVisible());
}
