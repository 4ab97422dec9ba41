// The progress window drawn offscreen during a run and in its status view,
// in the light and the dark style, for a person to review (saved to
// $TN_SCREENSHOT_DIR).
#include "FormsTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressBar.h"
#include "ui/StyleUtils.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

TEST(ProgressWindowLook, DuringARunAndInTheStatusViewInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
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
    r.Window.OnReport = [&] {
      auto* total = r.Window.findChild<TNewProgressBar*>("GesamtBalken");
      // Small files go by fast: each takes a little time here, as on a slow disk.
      QThread::msleep(60);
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
        CheckStyledShot(r.Window.grab().toImage(), "progress-window-status", dark);
        shotStatus = true;
      }
    });
    EXPECT_TRUE(shotDuring);
    EXPECT_TRUE(shotStatus);
  }
  SelectDarkMode(false);
}
