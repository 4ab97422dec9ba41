// The hint window: shown without blocking, sized to its text, closed by its
// button or by itself after the delay.
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "programs/sentrel/forms/HintWindow.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two lines, the second a long pair of paths, so the width must follow the longest line.
const QString Warning = QStringLiteral(
    "The destination of these directories has not been available for 4 backup times:\n"
    "01: /home/me/Documents => /media/me/stick/backup/");

TEST(HintWindow, ShowsWithoutBlockingAndClosesByItsButton)
{
  TfrmShowHint hint;
  // The last argument is the delay in seconds; with 0 the window stays open until it is closed.
  hint.Execute(MainFormCenter, TMsgDlgType::mtWarning, "Sentrel", Warning, 0);
  ASSERT_TRUE(hint.isVisible()) << "Execute returns with the window open";
  EXPECT_FALSE(hint.isModal());
  EXPECT_TRUE(hint.imgIcon->isVisible());
  EXPECT_EQ(hint.stInfo->text(), Warning);
  EXPECT_EQ(hint.windowTitle(), "Sentrel");
  QTest::mouseClick(hint.btClose, Qt::LeftButton);
  EXPECT_FALSE(hint.isVisible());
}

TEST(HintWindow, ALongTextWidensItAndAnEmptyOneShowsNothing)
{
  TfrmShowHint hint;
  // A short text first, to get a width that the long one can be compared with.
  hint.Execute(MainFormCenter, TMsgDlgType::mtCustom, "Sentrel", "Done.", 0);
  EXPECT_FALSE(hint.imgIcon->isVisible()) << "a custom hint has no icon";
  const int narrow = hint.width();
  EXPECT_GT(narrow, hint.btClose->width());
  // Called again on the window that is still open, which must take the new text and grow to fit
  // it.
  hint.Execute(MainFormCenter, TMsgDlgType::mtWarning, "Sentrel", Warning, 0);
  EXPECT_GT(hint.width(), narrow);
  EXPECT_GE(hint.stInfo->width(), GetMultiLineTextSize(Warning, hint.stInfo->font()).width()) << "no text cut off";
  // Closed first, since the check after the next call says something only if the window was not
  // already showing.
  hint.close();
  hint.Execute(MainFormCenter, TMsgDlgType::mtWarning, "Sentrel", "", 0);
  EXPECT_FALSE(hint.isVisible());
}

TEST(HintWindow, WithADelayItClosesByItself)
{
  TfrmShowHint hint;
  hint.Execute(MainFormCenter, TMsgDlgType::mtInformation, "Sentrel", "Backup finished", 1);
  EXPECT_TRUE(hint.isVisible());
  EXPECT_TRUE(hint.Timer->isActive());
  // The delay is given in seconds and the timer counts milliseconds, so 1 becomes 1000.
  EXPECT_EQ(hint.Timer->interval(), 1000);
  // Keeps serving events, without which the timer could not fire. The 30 seconds are only an upper
  // limit for a slow machine; the wait ends as soon as the window is gone.
  QTRY_VERIFY_WITH_TIMEOUT(!hint.isVisible(), 30000);
}

TEST(HintWindow, LookInBothStyles)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TfrmShowHint hint;
    hint.Execute(MainFormCenter, TMsgDlgType::mtWarning, "Sentrel", Warning, 0);
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    CheckStyledShot(hint.grab().toImage(), "sentrel-hint", dark);
    hint.close();
  }
  SelectDarkMode(false);
}

}  // namespace
