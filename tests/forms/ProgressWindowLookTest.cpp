// The progress window drawn offscreen during a run and in its status view,
// in the light and the dark style, for a person to review (saved to
// $TN_SCREENSHOT_DIR).
#include "FormsTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressBar.h"
#include "ui/StyleUtils.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The contrast of a label's text as drawn: its most frequent colour is the
// background, the pixel farthest from it a glyph's full stroke.
double DrawnContrast(const QImage& shot, const QWidget& window, const QLabel& label)
{
  const QRect area(label.mapTo(&window, QPoint(0, 0)) * shot.devicePixelRatio(), label.size() * shot.devicePixelRatio());
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      ++counts[shot.pixel(x, y)];
  QRgb background = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > counts.value(background))
      background = it.key();
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = qMax(best, ContrastRatio(QColor(it.key()), QColor(background)));
  return best;
}

}  // namespace

TEST(ProgressWindowLook, DuringARunAndInTheStatusViewInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TWindowRun r;
    r.MakeFiles(12, 2 << 20);
    r.Task.Entries.Add([&] {
      TExtensionList gone;
      gone.SPath = gone.VPath = r.Dir.File("missing");
      gone.Selected = true;
      return gone;
    }());
    r.Window.WriteVersion("Tarnwick 0.1", "User: anna");
    bool shotDuring = false, shotStatus = false;
    // Small files go by fast: each report takes a little time, as on a slow disk.
    r.ReportDelayMs = 60;
    r.Window.OnReport = [&] {
      auto* total = r.Window.findChild<TNewProgressBar*>("TotalProgressBar");
      if (shotDuring || total->Position() < 20)
        return;
      QThread::msleep(TRemainingTime::MinElapsedMs);
      r.Window.UpdateView();
      QCoreApplication::processEvents();
      CheckStyledShot(r.Window.grab().toImage(), "progress-window-run", dark);
      shotDuring = true;
    };
    r.Run(20, [&] {
      if (r.Window.InStatusView() && !shotStatus) {
        r.Window.UpdateView();
        QCoreApplication::processEvents();
        const QImage shot = r.Window.grab().toImage();
        CheckStyledShot(shot, "progress-window-status", dark);
        // The run's error colour stays readable in either style.
        for (const char* name : {"StatusLabel1", "StatusLabel2"}) {
          const auto* label = r.Window.findChild<QLabel*>(name);
          if (!label->text().trimmed().isEmpty()) {
            EXPECT_GE(DrawnContrast(shot, r.Window, *label), 4.5) << name << (dark ? " dark" : " light");
          }
        }
        shotStatus = true;
      }
    });
    EXPECT_TRUE(shotDuring);
    EXPECT_TRUE(shotStatus);
  }
  SelectDarkMode(false);
}

// Two instances started together from the main window's list: their
// windows tile by instance number, side by side on the work area without
// overlap, each text whole; the shot shows the work area as the user sees it.
TEST(ProgressWindowLook, TwoParallelInstancesTileByInstanceNumber)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TProgressWindow first, second;
    TProgressStart start;
    start.Description = "Destination";
    start.Options.Include(TProgressOption::poBackup);
    start.Options.Include(TProgressOption::poPause);
    int n = 0;
    for (TProgressWindow* w : {&first, &second}) {
      ++n;
      w->SetInstance(n);
      w->WriteVersion("Tarnwick 0.1", "User: anna");
      start.Task = QStringLiteral("Documents %1").arg(n);
      start.Destination = QStringLiteral("/media/backup/documents-%1").arg(n);
      w->ShowProgress(start);
      w->SetAction(TFileAction::acCopy);
      w->UpdatePrompt(TSourceSelection::ssFile, QString(), QStringLiteral("/home/anna/report-%1.odt").arg(n), 1 << 20);
      w->SetProgress({40 * n, 1 << 20, 20 * n, QStringLiteral("12 MB/s"), 5000});
      w->UpdateView();
    }
    QApplication::processEvents();
    ASSERT_TRUE(first.isVisible() && second.isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(first.pos(), area.topLeft() + QPoint(10, 10)) << "instance 1 at the top left";
    EXPECT_FALSE(first.frameGeometry().intersects(second.frameGeometry())) << "the second beside or below the first";
    EXPECT_TRUE(area.contains(second.frameGeometry())) << "both on the work area";
    QImage desk(area.size(), QImage::Format_RGB32);
    desk.fill(dark ? QColor(0x20, 0x20, 0x20) : QColor(0xE8, 0xE8, 0xE8));
    QPainter paint(&desk);
    for (TProgressWindow* w : {&first, &second})
      paint.drawImage(w->pos() - area.topLeft(), w->grab().toImage());
    paint.end();
    const QRect used = first.frameGeometry().united(second.frameGeometry()).adjusted(-10, -10, 10, 10);
    CheckStyledShot(desk.copy(used.translated(-area.topLeft()).intersected(desk.rect())), "progress-windows-tiled",
                    dark);
    for (TProgressWindow* w : {&first, &second})
      EXPECT_EQ(ClippedTexts(*w), QStringList()) << (dark ? "dark" : "light");
    first.CloseProgress();
    second.CloseProgress();
  }
  SelectDarkMode(false);
}
