#include "services/processes/forms/ShowText.h"

#include "services/processes/ProcessRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ShowTextTest, EmptyTextShowsNothingAndADelayClosesWithoutButtons)
{
  TfrmShow window;
  window.Execute(QStringLiteral("Title"), QString(), 0);  // would block if it opened
  EXPECT_FALSE(window.isVisible());

  QElapsedTimer timer;
  timer.start();
  window.Execute(QStringLiteral("Title"), QStringLiteral("line 1\nline 2"), 1);
  EXPECT_GE(timer.elapsed(), 900);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.ButtonsVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Title"));
  EXPECT_EQ(window.Text(), QStringLiteral("line 1\nline 2"));
}

TEST(ShowTextTest, CapturedOutputIsShownModallyWithItsButton)
{
  InstallProcessTextWindow();
  QString shown;
  bool buttons = false;
  QTimer::singleShot(200, [&] {
    auto* window = qobject_cast<TfrmShow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    shown = window->Text();
    buttons = window->ButtonsVisible();
    window->accept();
  });
  const TProcessCall call{QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo captured")}, {}, {}, {}};
  EXPECT_EQ(ExecuteProcess(call, ExecFlags::Console | ExecFlags::ShowOutput, 10000, false, nullptr), 0);
  EXPECT_EQ(shown, QStringLiteral("captured\n"));
  EXPECT_TRUE(buttons);
  SetProcessTextViewer(nullptr);
}
