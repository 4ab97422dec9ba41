/*
 * Tests the window that shows a text or a program's output, both opened directly and reached
 * through ExecuteProcess with ShowOutput. A call with a delay returns while the window is open,
 * whereas one with delay 0 blocks until the window is answered. The blocking tests therefore
 * arrange their answer first and make the call afterwards. Tests that install the process text
 * window remove it again at their end, since the viewer is shared by whatever runs later in the
 * process.
 */
#include "services/processes/forms/ShowText.h"

#include "services/processes/ProcessRunner.h"
#include "tests/support/EventWait.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ShowTextTest, EmptyTextShowsNothingAndADelayClosesWithoutButtons)
{
  TfrmShow window;
  window.Execute(QStringLiteral("Title"), QString(), 0);  // would block if it opened
  EXPECT_FALSE(window.isVisible());

  // The caller goes on while the text is shown; its timer closes it.
  window.Execute(QStringLiteral("Title"), QStringLiteral("line 1\nline 2"), 1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.ButtonsVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Title"));
  EXPECT_EQ(window.Text(), QStringLiteral("line 1\nline 2"));
  // The closing timer fires only while events are served, so a plain sleep here would never see
  // the window close.
  EXPECT_TRUE(ServeEventsUntil([&] { return !window.isVisible(); }));
}

TEST(ShowTextTest, CapturedOutputIsShownModallyWithItsButton)
{
  InstallProcessTextWindow();
  QString shown;
  bool buttons = false;
  // Started before ExecuteProcess, because that call does not come back until the window is
  // closed. The cast yields null both for no modal window and for one of another class.
  QTimer::singleShot(200, [&] {
    auto* window = qobject_cast<TfrmShow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    shown = window->Text();
    buttons = window->ButtonsVisible();
    window->accept();
  });
  const TProcessCall call{QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo captured")}, {}, {}, {}};
  EXPECT_EQ(ExecuteProcess(call, ExecFlags::Console | ExecFlags::ShowOutput, 10000, false, nullptr), 0);
  // The line break is the one echo writes; the output is shown untrimmed.
  EXPECT_EQ(shown, QStringLiteral("captured\n"));
  EXPECT_TRUE(buttons);
  SetProcessTextViewer(nullptr);
}

TEST(ShowTextTest, OutputOfAProgramRunOnAThreadOfItsOwnIsShownByTheGuiThread)
{
  InstallProcessTextWindow();
  int result = -1;
  QThread* run = QThread::create([&] {
    const TProcessCall call{QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo from the run")}, {}, {}, {}};
    result = ExecuteProcess(call, ExecFlags::Console | ExecFlags::ShowOutput, 10000, false, nullptr);
  });
  QString shown;
  bool onGui = false, runWaits = false;
  // The answer is set up before the thread starts, so it is in place whenever the window opens. It
  // notes the window's thread and whether the run is still going while the window is up, then
  // clicks OK, which lets ExecuteProcess return on the other thread.
  AnswerModal<TfrmShow>([&](TfrmShow& window) {
    shown = window.Text();
    onGui = window.thread() == QApplication::instance()->thread();
    runWaits = !run->isFinished();
    QTest::mouseClick(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  run->start();
  // The GUI thread has to serve events here, as it is the one that shows the window. Calling
  // wait() at this point would block both threads for good.
  ASSERT_TRUE(ServeEventsUntil([&] { return run->isFinished(); }));
  // Joins the thread before the delete, because destroying a QThread that still runs aborts the
  // program.
  run->wait();
  delete run;
  EXPECT_EQ(shown, QStringLiteral("from the run\n"));
  EXPECT_TRUE(onGui);
  EXPECT_TRUE(runWaits) << "the run waits for the window";
  EXPECT_EQ(result, 0);
  SetProcessTextViewer(nullptr);
}

// The output window in the gallery: light and dark, English and German, at
// its default and its minimum size, every text whole.
TEST(ShowTextTest, LookInLightAndDarkStyleAtDefaultAndMinimumSize)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    SelectDarkMode(run.Dark);
    // As the process runner shows it: titled by the program, with its output.
    for (const bool timed : {false, true}) {
      if (timed) {
        TfrmShow window;
        // With a delay the call returns at once, so the sizes are checked from here and the window
        // goes with its scope, long before the delay of 60 is over.
        window.Execute(QStringLiteral("/usr/local/bin/mount-nas"),
                       QStringLiteral("mount: /mnt/nas mounted\nfree: 812 GiB\n"), 60);
        CheckStyledWindowSizes(window, QStringLiteral("output-window-timed"), run.Dark);
      } else {
        AnswerModal<TfrmShow>([&](TfrmShow& window) {
          CheckStyledWindowSizes(window, QStringLiteral("output-window"), run.Dark);
          QTest::mouseClick(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        ShowTextWindow(QStringLiteral("/usr/local/bin/mount-nas"), QStringLiteral("mount: /mnt/nas mounted\n"), 0);
      }
    }
  }
  SelectDarkMode(false);
}
