/*
 * Checks the status window that a long operation shows and polls, and the path shortening used for
 * its labels. Cancel works by polling: a click or Esc sets a flag, and the operation reads
 * Stopped() between its steps after letting events run. ShowStatus() behaves differently on a
 * hidden window, which it sets up anew, and on a visible one, where it updates the texts and the
 * button but keeps place and bar. The tests therefore depend on whether the window is already
 * showing.
 */
#include "UiTestSupport.h"
#include "foundation/MessageBoxes.h"
#include "ui/ProgressBar.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class StatusWindowTest : public TWindowedTest {
protected:
  // An operation of many steps that polls the window between them; the
  // number of steps it did.
  static int RunSteps(TStatusWindow& w, int steps)
  {
    for (int i = 0; i < steps; ++i) {
      w.SetInfo(QStringLiteral("/home/anna/file%1.txt").arg(i));
      // Clicks and timers are delivered here; without this call a waiting click would never reach
      // the button and Stopped() would stay false.
      QApplication::processEvents();
      if (w.Stopped())
        return i;
    }
    return steps;
  }

  TStatusWindow Window;
};

TEST_F(StatusWindowTest, CancelReachesTheOperationBetweenItsSteps)
{
  Window.ShowStatus(ScreenCenter, "Reading", "Scanning /home/anna", true, 10);
  ASSERT_TRUE(Window.isVisible());
  ASSERT_TRUE(Window.btnCancel->isVisible());
  // A click that arrives while the operation runs.
  QTimer::singleShot(0, Window.btnCancel, &QPushButton::click);
  // The zero timer fires in the first processEvents() of the loop. A result of 1000 would mean
  // that the click never stopped the run.
  EXPECT_LT(RunSteps(Window, 1000), 1000);
  EXPECT_TRUE(Window.Stopped());

  // Esc answers Cancel too; a new status starts unstopped.
  Window.ShowStatus(ScreenCenter, "", "next", true, 10);
  EXPECT_FALSE(Window.Stopped());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent() delivers the key at once, so Stopped() can be read without running the event loop.
  QApplication::sendEvent(&Window, &esc);
  EXPECT_TRUE(Window.Stopped());
  Window.ShowStatus(ScreenCenter, "", "again", true, 10);
  EXPECT_EQ(RunSteps(Window, 20), 20);
}

TEST_F(StatusWindowTest, WithoutBreakTheButtonIsCutOffAndEscDoesNothing)
{
  Window.ShowStatus(ScreenCenter, "Mail", "Sending", false, 0);
  EXPECT_FALSE(Window.btnCancel->isVisible());
  // The window ends above the button's top edge, so hiding the button leaves no empty strip.
  EXPECT_LE(Window.height(), Window.btnCancel->y());
  EXPECT_FALSE(Window.ProgressBar->isVisible());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&Window, &esc);
  EXPECT_FALSE(Window.Stopped());
}

TEST_F(StatusWindowTest, AnUpdateKeepsBarPlaceAndEmptyTitle)
{
  // The last argument governs the bar: 25 gives a moving block with that interval, -1 a normal
  // bar, and 0 in the test above no bar.
  Window.ShowStatus(QPoint(40, 50), "Collecting files", "first", true, 25);
  EXPECT_EQ(Window.ProgressBar->Style(), TNewProgressBarStyle::npsContinuous);
  EXPECT_EQ(Window.ProgressBar->Interval(), 25);
  EXPECT_TRUE(Window.ProgressBar->TimerActive());
  const QPoint pos = Window.pos();
  Window.SetInfo("something");

  // The window is visible, so this is an update: the new position, the empty title and the -1 are
  // ignored, while the text, the cleared info line and the missing button take effect.
  Window.ShowStatus(QPoint(300, 300), "", "second", false, -1);
  EXPECT_EQ(Window.windowTitle(), "Collecting files");
  EXPECT_EQ(Window.StatusLabel->text(), "second");
  EXPECT_TRUE(Window.ProgLabel->text().isEmpty());
  EXPECT_FALSE(Window.btnCancel->isVisible());
  EXPECT_EQ(Window.ProgressBar->Style(), TNewProgressBarStyle::npsContinuous);
  EXPECT_EQ(Window.ProgressBar->Interval(), 25);
  EXPECT_EQ(Window.pos(), pos);

  // Hidden, the moving block rests; shown anew it takes the new style.
  Window.hide();
  EXPECT_FALSE(Window.ProgressBar->TimerActive());
  Window.ShowStatus(QPoint(300, 300), "Restore", "third", true, -1);
  EXPECT_EQ(Window.windowTitle(), "Restore");
  EXPECT_EQ(Window.ProgressBar->Style(), TNewProgressBarStyle::npsNormal);
  EXPECT_EQ(Window.ProgressBar->Position(), 0);
}

TEST_F(StatusWindowTest, ProgressIsClampedToTheBar)
{
  Window.ShowStatus(ScreenCenter, "Copy", "", false, -1);
  Window.ProgressBar->SetMax(200);
  // Only the first element names std::pair, which is enough for the list's type to be deduced.
  // Values beyond either end stop there: 201 becomes 200 and -5 becomes 0.
  for (auto [given, shown] : {std::pair{50, 50}, {201, 200}, {100000, 200}, {-5, 0}, {0, 0}}) {
    Window.SetProgress(given);
    EXPECT_EQ(Window.ProgressBar->Position(), shown) << given;
  }
}

TEST_F(StatusWindowTest, LongPathsAreShortenedOnlyThroughTheSetters)
{
  const QString path = "/home/anna/" + QString("very long folder name/").repeated(12) + "report.txt";
  Window.ShowStatus(ScreenCenter, "Scan", path, true, 10);
  // ShowStatus() puts the text in as given; SetStatus() below shortens the same path to the width
  // of the bar.
  EXPECT_EQ(Window.StatusLabel->text(), path);

  Window.SetStatus(path);
  const QString shown = Window.StatusLabel->text();
  EXPECT_TRUE(shown.startsWith("/.../")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/report.txt")) << shown.toStdString();
  // Measured in the label's own font, since another font would give a different width.
  EXPECT_LE(QFontMetrics(Window.StatusLabel->font()).horizontalAdvance(shown), Window.ProgressBar->width());
  Window.SetInfo("/tmp/a.txt");
  EXPECT_EQ(Window.ProgLabel->text(), "/tmp/a.txt");
}

TEST(StatusWindowUnattended, IsNeverShown)
{
  // Set explicitly because this test does without the windowed fixture.
  UseWindowMessages(false);
  TStatusWindow window;
  window.ShowStatus(ScreenCenter, "Reading", "task", true, 10);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.Stopped());
  QApplication::processEvents();
}

TEST(MinimizeName, DropsLeadingFoldersOneByOne)
{
  const QFont font;
  const QFontMetrics fm(font);
  const QString path = "/home/anna/docs/2024/report.txt";
  const auto widthOf = [&](const char* s) { return fm.horizontalAdvance(QString::fromUtf8(s)); };
  struct Case {
    int width;
    const char* expected;
  };
  // Each width is exactly that of the expected text, so a text that just fits must be accepted. As
  // the room shrinks, leading folders go first, then the slash before the dots, then the dots. The
  // file name itself is never cut, even at 3 pixels.
  const Case cases[] = {
      {widthOf("/home/anna/docs/2024/report.txt"), "/home/anna/docs/2024/report.txt"},
      {widthOf("/.../anna/docs/2024/report.txt"), "/.../anna/docs/2024/report.txt"},
      {widthOf("/.../2024/report.txt"), "/.../2024/report.txt"},
      {widthOf("/.../report.txt"), "/.../report.txt"},
      {widthOf(".../report.txt"), ".../report.txt"},
      {widthOf("report.txt"), "report.txt"},
      {3, "report.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MinimizeName(path, font, c.width).toStdString(), c.expected) << c.width;
  EXPECT_EQ(MinimizeName("report.txt", font, 3), "report.txt");
}

}  // namespace
