// The start screen after a forced start into the notification area.
#include "programs/sentrel/forms/SentrelStartScreen.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Each gallery run sets its language and dark flag before it builds a new screen, so text widths
// and window size are checked under every run's settings.
TEST(SentrelStartScreen, ShowsTheVersionInTheMiddleOfThePrimaryScreen)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    sentrel::TStartScreen screen;
    screen.ShowMsg("Version 1.0.0");
    // Handles the pending show and layout events, so the sizes and positions read below are
    // settled.
    QApplication::processEvents();
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(screen.lblVers->text(), "Version 1.0.0");
    EXPECT_EQ(screen.size(), QSize(414, 176));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // manhattanLength adds the horizontal and vertical distance: a centre one pixel off both ways
    // gives 1 + 1 = 2 and still passes.
    EXPECT_LE((screen.geometry().center() - area.center()).manhattanLength(), 2);
    for (const QLabel* label : screen.findChildren<QLabel*>())
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << ": no text cut off";
    CheckStyledWindowSizes(screen, "sentrel-start-screen", dark);
  }
  SelectDarkMode(false);
}

}  // namespace
