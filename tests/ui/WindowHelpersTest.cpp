/*
 * Checks the free functions that place windows, scale glyphs and item heights, measure and cut
 * texts, list code pages and choose the light or dark style. Most tests feed plain numbers or
 * small unshown widgets in and compare exact results, so a changed margin, threshold or rounding
 * shows up at once. Scaling calls take an old and a new resolution and work on the current size,
 * so the calls within one test build on each other. The style tests change the application's
 * palette, the environment and a settings file, which makes their steps depend on order.
 */
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"
#include "ui/ImageList.h"
#include "ui/OwnerDrawDelegate.h"
#include "ui/ProgWinUtils.h"
#include "ui/StyleUtils.h"
#include "ui/ViewEnums.h"
#include "ui/WindowUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include "foundation/IniFileUtils.h"

// Left and top are passed by reference and corrected in place; width and height stay as given. The
// margins are design pixels at 96 DPI, so 20 becomes 20 * 144 / 96 = 30.
TEST(Placement, RectangleIsMovedIntoTheWorkAreaWithScaledMargins)
{
  const QRect wa(0, 0, 1920, 1040);
  int left = 1920 - 400 + 100, top = 200;  // its right edge 100 pixels beyond the area
  FitRectToWorkArea(left, top, 400, 300, wa, 144);
  EXPECT_EQ(left + 400, 1920 - 30);  // 20 design pixels at 144 DPI
  EXPECT_EQ(top, 200);

  // The bottom edge would be 900 + 300 = 1200, beyond 1040. The margin below is 30 design pixels,
  // not the 20 used at the sides, which gives 710.
  left = 100, top = 900;
  FitRectToWorkArea(left, top, 400, 300, wa, 96);
  EXPECT_EQ(top, 1040 - 300 - 30);
  left = -50, top = -10;
  FitRectToWorkArea(left, top, 400, 300, wa, 96);
  EXPECT_EQ(QPoint(left, top), QPoint(20, 20));
  left = 500, top = 500;  // inside: not moved
  FitRectToWorkArea(left, top, 400, 300, wa, 96);
  EXPECT_EQ(QPoint(left, top), QPoint(500, 500));
  // Both side margins cannot hold for a width of 2500, and the left one wins, so that the start of
  // the window stays reachable.
  left = 10, top = 10;  // wider than the area: ends at its left edge plus the margin
  FitRectToWorkArea(left, top, 2500, 300, wa, 96);
  EXPECT_EQ(left, 20);
}

// The two coordinates are judged separately: x moves to 100, while the negative y leaves the form
// at its own 70.
TEST(Placement, NegativeCoordinateKeepsTheFormsOwn)
{
  QWidget form;
  form.resize(200, 100);
  form.move(50, 70);
  SetFormPosition(&form, QPoint(100, -5), false);
  EXPECT_EQ(form.pos(), QPoint(100, 70));
  // With true the y value is where the bottom of the form ends, so the height of the frame, title
  // bar included, is taken off.
  SetFormPosition(&form, QPoint(120, 300), true);  // above the point
  EXPECT_EQ(form.y(), 300 - form.frameGeometry().height());
}

TEST(Placement, ADialogOpensCentredOnItsOwnerAndInsideTheScreen)
{
  // Positions are relative to the available area, because a panel or a second screen can move its
  // origin away from 0,0.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.resize(300, 200);
  owner.move(screen.left() + 60, screen.top() + 50);
  owner.show();
  QDialog dialog(&owner);
  dialog.resize(200, 120);
  CentreOnOwner(&dialog);
  // Frame rectangles are compared, not the client areas, so a title bar does not shift the
  // expected centre.
  EXPECT_EQ(dialog.frameGeometry().center(), owner.frameGeometry().center());
  // Near the screen's corner a large one stays inside it.
  dialog.resize(400, 300);
  CentreOnOwner(&dialog);
  EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << dialog.x() << "," << dialog.y();
}

// Placement takes two steps: NearestRect picks the monitor for the stored point, then
// FitStoredPosition moves the window into that monitor's area. The point 5000,300 is 1800 pixels
// beyond the second monitor's right edge and further still from the first.
TEST(Placement, StoredPlaceOnAMissingMonitorLandsOnTheNearestOne)
{
  const QVector<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  TFormPos pos;
  pos.xmult = 5000;  // a third monitor that is gone
  pos.ymult = 300;
  pos.w = 800;
  pos.h = 600;
  const QRect wa = monitors[NearestRect(QPoint(pos.xmult, pos.ymult), monitors)];
  EXPECT_EQ(wa, monitors[1]);
  const QPoint p = FitStoredPosition(pos, true, wa);
  // The second monitor ends at 3200, so a width of 800 and a gap of 50 put the left edge at 2350.
  // The y value of 300 fits already and is kept.
  EXPECT_EQ(p.x(), 1920 + 1280 - 800 - 50);
  EXPECT_EQ(p.y(), 300);
  EXPECT_TRUE(QRect(p, QSize(pos.w, pos.h)).adjusted(-50, -50, 50, 50).intersects(wa));
  EXPECT_GE(wa.x() + wa.width() - (p.x() + pos.w), 50);

  // FitStoredPosition also writes to the record it is given: a size too large for the monitor is
  // cut there, to 1870 x 980, before the position is settled at 50,50.
  TFormPos huge;
  huge.xprim = -20;
  huge.yprim = -20;
  huge.w = 3000;
  huge.h = 2000;
  const QPoint q = FitStoredPosition(huge, false, monitors[0]);
  EXPECT_EQ(huge.w, 1920 - 50);
  EXPECT_EQ(huge.h, 1080 - 100);
  EXPECT_EQ(q, QPoint(50, 50));
}

// The area spans 100 to 1100 across and 50 to 750 down. A window that touches an edge exactly
// counts as outside and moves in by the margin, while one wholly inside is left alone.
TEST(Placement, KeepInsideWorkAreaMovesInByTheMargin)
{
  const QRect wa(100, 50, 1000, 700);
  const QSize size(400, 300);
  EXPECT_EQ(KeepInsideWorkArea(QPoint(300, 200), size, wa, 50), QPoint(300, 200)) << "inside";
  EXPECT_EQ(KeepInsideWorkArea(QPoint(100, 50), size, wa, 50), QPoint(150, 100)) << "exactly at the left and top edge";
  EXPECT_EQ(KeepInsideWorkArea(QPoint(900, 600), size, wa, 50), QPoint(1100 - 400 - 50, 750 - 300 - 50))
      << "beyond the right and bottom edge";
  // With 1100 pixels in an area of 1000 the right edge cannot fit; the left edge plus the margin
  // decides, 100 + 50.
  EXPECT_EQ(KeepInsideWorkArea(QPoint(300, 200), QSize(1100, 300), wa, 50).x(), 150) << "wider than the area";
}

// 110 / 96 is about 1.15 and stays below the threshold, 120 / 96 is 1.25 and passes it. Going down
// from 144 to 96 does not redraw either.
TEST(Scaling, BitmapsAreRedrawnOnlyFrom120Percent)
{
  EXPECT_FALSE(NeedsBitmapRescale(96, 110));
  EXPECT_TRUE(NeedsBitmapRescale(96, 120));
  EXPECT_FALSE(NeedsBitmapRescale(144, 96));
  QWidget form;
  auto* b = new QPushButton(QApplication::style()->standardIcon(QStyle::SP_DialogYesButton), "Yes", &form);
  b->setIconSize(QSize(16, 16));
  ScaleGlyphs(&form, 96, 110);
  EXPECT_EQ(b->iconSize(), QSize(16, 16));
  // The call before left the icon at 16, so this one starts from the design size again: 16 * 120 /
  // 96 = 20.
  ScaleGlyphs(&form, 96, 120);
  EXPECT_EQ(b->iconSize(), QSize(20, 20));
}

TEST(Scaling, ImageListIsRebuiltAtTheScaledSizeKeepingItsPictures)
{
  QPixmap red(16, 16);
  red.fill(Qt::red);
  QImage half(16, 16, QImage::Format_ARGB32);  // left half blue, right half transparent
  half.fill(Qt::transparent);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      half.setPixelColor(x, y, Qt::blue);
  TImageList list(QSize(16, 16));
  EXPECT_EQ(list.Add(red), 0);
  EXPECT_EQ(list.Add(QPixmap::fromImage(half)), 1);
  // This pixmap is not filled, so its pixels are undefined; just its size may be checked.
  EXPECT_EQ(list.Add(QPixmap(32, 32)), 2);  // stretched to the list's size on the way in
  EXPECT_EQ(list.Image(2).size(), QSize(16, 16));

  ScaleImageList(&list, 96, 110);  // below 120 %: as it was
  EXPECT_EQ(list.Size(), QSize(16, 16));
  // 16 * 144 / 96 = 24. The indexes must survive the rebuild, since users of a list refer to its
  // pictures by number.
  ScaleImageList(&list, 96, 144);
  ASSERT_EQ(list.Size(), QSize(24, 24));
  ASSERT_EQ(list.Count(), 3);
  const QImage a = list.Image(0).toImage();
  const QImage b = list.Image(1).toImage();
  EXPECT_EQ(a.size(), QSize(24, 24));
  EXPECT_EQ(a.pixelColor(12, 12), QColor(Qt::red));
  // Both sample points lie well away from the seam at x = 12, where smooth scaling may mix blue
  // with transparent.
  EXPECT_EQ(b.pixelColor(3, 12), QColor(Qt::blue));
  EXPECT_EQ(b.pixelColor(20, 12).alpha(), 0);  // the mask scaled with it
  // An index past the end gives a null picture or icon, and a null list below is accepted without
  // effect.
  EXPECT_TRUE(list.Image(3).isNull());
  EXPECT_TRUE(list.Icon(3).isNull());
  ScaleImageList(nullptr, 96, 144);
}

// Heights are rounded to the nearest pixel, and each call works on the result of the one before:
// 20 * 106 / 96 = 22.08 gives 22, 22 * 159 / 106 = 33, and 33 * 96 / 159 = 19.92 gives 20 again. A
// combo box without the delegate keeps its height.
TEST(Scaling, OwnerDrawnComboItemsFollowTheResolution)
{
  QWidget form;
  auto* group = new QWidget(&form);
  auto* drawn = new QComboBox(group);  // a child of a child
  auto* delegate = new TOwnerDrawDelegate(20, drawn);
  drawn->setItemDelegate(delegate);
  drawn->addItems({"Full", "Differential"});
  auto* plain = new QComboBox(&form);
  plain->addItem("x");
  const int plainHeight = plain->view()->sizeHintForRow(0);

  ScaleComboItemHeights(&form, 96, 96);
  EXPECT_EQ(delegate->ItemHeight(), 20);
  ScaleComboItemHeights(&form, 96, 106);  // no threshold here
  EXPECT_EQ(delegate->ItemHeight(), 22);
  ScaleComboItemHeights(&form, 106, 159);
  EXPECT_EQ(delegate->ItemHeight(), 33);
  EXPECT_EQ(drawn->view()->sizeHintForRow(1), 33);
  EXPECT_EQ(plain->view()->sizeHintForRow(0), plainHeight);
  ScaleComboItemHeights(&form, 159, 96);
  EXPECT_EQ(delegate->ItemHeight(), 20);
}

TEST(Texts, ShortenAndMeasure)
{
  const QFont font = QApplication::font();
  // Cutting stops at three characters plus the dots, even if the result is wider than asked. A
  // text of two characters therefore comes back whole.
  EXPECT_EQ(ShortenText("ab", font, 1), "ab");
  EXPECT_EQ(ShortenText("A long file name.txt", font, 2), "A l...");
  const QString text = "/home/user/Documents/Backups/2024/January";
  // Half of the measured width forces a cut with whatever font the system supplies, so no pixel
  // count is fixed here.
  const int width = GetTextWidth(text, font) / 2;
  const QString cut = ShortenText(text, font, width);
  EXPECT_TRUE(cut.endsWith("..."));
  EXPECT_LE(GetTextWidth(cut, font), width);
  EXPECT_GT(GetTextWidth(cut + "x", font), GetTextWidth(cut, font));
  EXPECT_EQ(ShortenText(text, font, 10000), text);

  EXPECT_EQ(CountLines("one"), 1);
  // A carriage return with its line feed counts as one break, and both kinds may be mixed in a
  // text.
  EXPECT_EQ(CountLines("one\r\ntwo\nthree"), 3);
  EXPECT_EQ(GetMaxLineWidth("", font), 0);
  EXPECT_EQ(GetMaxLineWidth("a\r\nwide line", font), GetTextWidth("wide line", font));
  EXPECT_EQ(GetMaxItemWidth({}, font), 0);
  EXPECT_EQ(GetMultiLineTextSize("a\nb", font).height(), 2 * QFontMetrics(font).lineSpacing());
}

// The index counts description and mask pairs from 1. An extension found nowhere yields 2 here,
// the same as a hit in the last pair, so the result does not tell the two apart.
TEST(Texts, FilterIndexFindsTheMaskWithoutRegardToCase)
{
  const QString filter = "Text files|*.txt|Task files|*.buj;*.rsj";
  EXPECT_EQ(GetFilterIndex(filter, ".BUJ"), 2);
  EXPECT_EQ(GetFilterIndex(filter, ".txt"), 1);
  EXPECT_EQ(GetFilterIndex(filter, ".zip"), 2);  // in no mask: the number of pairs
  QFileDialog dlg;
  SetDialogFileTypes(&dlg, filter);
  // Qt separates the masks of one filter by spaces inside brackets, so the semicolons have to be
  // replaced.
  EXPECT_EQ(dlg.nameFilters(), QStringList({"Text files (*.txt)", "Task files (*.buj *.rsj)"}));
}

TEST(Misc, CodePagesListTheConvertersOfThisSystem)
{
  QVector<TCodePageEntry> list;
  ASSERT_TRUE(GetCodePageList(list, "Default"));
  // The default entry stands first with a leading space and code page 0.
  EXPECT_EQ(list[0].Text, " Default");
  EXPECT_EQ(list[0].CodePage, 0);
  bool found = false;
  for (const TCodePageEntry& e : list)
    found |= e.CodePage == 1252 && e.Text == "Western European (Windows) - (1252)";
  EXPECT_TRUE(found);
  // Starting at 2 compares entries 1 and 2 first, which leaves the default entry out of the order
  // check.
  for (int i = 2; i < list.size(); ++i)
    EXPECT_LE(list[i - 1].Text.compare(list[i].Text, Qt::CaseInsensitive), 0);
}

TEST(Style, DarkOptionAndSettingChooseTheStyle)
{
  // No session bus to ask: only GTK_THEME tells what the desktop prefers.
  TEnvVar bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  TTempDir tmp;
  const QString cfg = tmp.File("Tarnwick.cfg");
  // Taken before any style is applied, to prove later that leaving dark mode brings back the very
  // same colour.
  const QColor lightWindow = QApplication::palette().color(QPalette::Window);

  // The settings file does not exist yet, so the parameter alone turns the dark style on.
  ApplyStartStyle({"/dark"}, cfg);
  EXPECT_TRUE(IsStyled());
  EXPECT_EQ(ActiveStyle(), SuiteDarkStyleName);
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
  EXPECT_EQ(GetStyledColor(TStyleColor::scWindow, clWhite), QColorToColor(DarkPalette().color(QPalette::Window)));
  EXPECT_EQ(GetStyledSysColor(clBtnFace), QColorToColor(DarkPalette().color(QPalette::Button)));
  SelectDarkMode(false);
  EXPECT_FALSE(IsStyled());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
  // Without a style the caller's fallback colour comes back unchanged.
  EXPECT_EQ(GetStyledColor(TStyleColor::scWindow, clWhite), clWhite);

  // Stays in force to the end of the test, apart from the inner block below that replaces it for
  // one call.
  TEnvVar theme("GTK_THEME", "Adwaita:dark");
  ApplyStartStyle({}, cfg);  // no DarkMode setting: the start style stays
  EXPECT_FALSE(IsStyled());
  WriteIniBool(cfg, "Config", "DarkMode", true);
  ApplyStartStyle({}, cfg);  // DarkMode on and a dark desktop
  EXPECT_TRUE(IsStyled());
  {
    TEnvVar light("GTK_THEME", "Adwaita");
    ApplyStartStyle({}, cfg);  // DarkMode on and a light desktop
    EXPECT_FALSE(IsStyled());
  }
  ApplyStartStyle({"/NOSC"}, cfg);
  EXPECT_TRUE(ScalingSwitchedOff());
  // Scaling is decided anew on every call: without the parameter the switch from the call before
  // is gone.
  ApplyStartStyle({}, QString());
  EXPECT_FALSE(ScalingSwitchedOff());
  // The style belongs to the whole application, so it is put back for the tests that follow.
  SelectDarkMode(false);
}

// The distance is the root of the mean squared channel difference: black to white differs by 255
// in all three channels and gives 255, black to one full channel gives 147. A plain colour against
// a system colour counts as the greatest distance.
TEST(Style, ColorDistance)
{
  EXPECT_EQ(ColorDistance(clBlack, clWhite), 255);
  EXPECT_EQ(ColorDistance(clWhite, clWhite), 0);
  EXPECT_EQ(ColorDistance(0x0000FF, clBtnFace), 255);  // a plain colour and a system colour
  EXPECT_EQ(ColorDistance(0x000000, 0x0000FF), 147);    // sqrt(255^2 / 3)
  EXPECT_EQ(StyledValue(1, 2), IsStyled() ? 2 : 1);
}
