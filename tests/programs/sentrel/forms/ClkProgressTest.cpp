// The clock progress control: which colour lies where on the face as the
// position sweeps, the swap after a full turn, and its look in both styles.
#include "programs/sentrel/forms/ClkProgress.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace {

// The colour at a point of the face as a fraction of its radius from the
// centre, towards the clock hour given.
QColor ColourAt(TClkProgress& clock, double hour)
{
  // Grabbing paints the control, and painting also wraps a full turn, so a look at the colour can
  // change the clock's angle.
  const QImage img = clock.grab().toImage();
  const QRect box = ClockFaceBox(clock.height());
  // Six tenths of the radius keeps the point well away from both the centre and the rim.
  const double r = box.width() / 2.0 * 0.6;
  const double a = hour / 12.0 * 2 * M_PI;
  const QPointF centre = QRectF(box).center();
  // Hours run clockwise from the top and y grows downwards, hence sine for x and minus cosine for
  // y. Hour 3 gives a quarter turn and a point straight to the right of the centre.
  return img.pixelColor(int(centre.x() + r * std::sin(a)), int(centre.y() - r * std::cos(a)));
}

TEST(ClkProgress, TheSweptPartShowsTheDiscAndTheRestTheSector)
{
  TClkProgress clock;
  clock.SetInterval(30);
  EXPECT_EQ(ColourAt(clock, 3), Qt::white) << "at 0 the whole face is the sector's colour";
  // 15 of 30 is half a turn, 180 degrees.
  clock.SetPosition(15);
  EXPECT_EQ(clock.Angle(), 180);
  EXPECT_EQ(clock.Position(), 15);
  EXPECT_EQ(ColourAt(clock, 3), Qt::black) << "from 12 to 6 o'clock: the disc";
  EXPECT_EQ(ColourAt(clock, 9), Qt::white) << "the other half: the sector";
  // 10 of 30 is 120 degrees, which ends at 4 o'clock: hour 3 lies inside the swept part and hour 5
  // outside. The position may also go backwards.
  clock.SetPosition(10);
  EXPECT_EQ(ColourAt(clock, 3), Qt::black);
  EXPECT_EQ(ColourAt(clock, 5), Qt::white) << "a third of the turn";
}

TEST(ClkProgress, AFullTurnSwapsTheColoursAndResetGivesThemBack)
{
  TClkProgress clock;
  clock.SetInterval(30);
  clock.SetPosition(30);
  EXPECT_EQ(clock.Angle(), 360);
  // Only here does the angle go from 360 to 0 and the colours swap; setting the position alone
  // leaves the full turn standing.
  clock.grab();
  EXPECT_EQ(clock.Angle(), 0) << "painting wraps the full turn";
  EXPECT_FALSE(clock.Toggled());
  clock.SetPosition(15);
  EXPECT_EQ(ColourAt(clock, 3), Qt::white) << "the colours have changed places";
  EXPECT_EQ(ColourAt(clock, 9), Qt::black);
  // Restores the colour order without needing a paint, as the next check shows.
  clock.Reset();
  EXPECT_TRUE(clock.Toggled());
  clock.SetPosition(15);
  EXPECT_EQ(ColourAt(clock, 3), Qt::black);
}

TEST(ClkProgress, TheFaceKeepsItsCentreOnAWholePixel)
{
  // The corners are inclusive, so height 31 gives pixels 1 to 29 with 15 in the middle, and height
  // 26 gives 1 to 25 with 13. An odd width is what leaves a middle pixel.
  EXPECT_EQ(ClockFaceBox(31), QRect(QPoint(1, 1), QPoint(29, 29)));
  EXPECT_EQ(ClockFaceBox(26), QRect(QPoint(1, 1), QPoint(25, 25)));
}

TEST(ClkProgress, LookInBothStylesAndBothRims)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    QWidget panel;
    auto* row = new QHBoxLayout(&panel);
    for (int position : {0, 5, 15, 25}) {
      // Each of the four positions appears with both rims, so one picture holds eight clocks.
      for (bool flat : {true, false}) {
        auto* clock = new TClkProgress(&panel);
        clock->SetInterval(30);
        clock->SetFlat(flat);
        clock->SetForeColor(0x2080E0);
        clock->SetBackColor(clBtnFace);
        clock->SetPosition(position);
        row->addWidget(clock);
      }
    }
    panel.show();
    QApplication::processEvents();
    CheckStyledWindowSizes(panel, "sentrel-clock", dark);
  }
  // The style belongs to the whole process, so it is set back for the tests that follow.
  SelectDarkMode(false);
}

}  // namespace
