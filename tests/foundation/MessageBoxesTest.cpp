/*
 * Checks the rules behind the message boxes without opening a window: how a text splits into title
 * and message, which button is the default, how large a box is, and what a box answers when it
 * closes by itself. The last test calls the message functions with no presenter set, where an
 * answer has to come back without a user.
 */
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"

#include <gtest/gtest.h>

using enum TModalResult;
using enum TMsgDialogType;
using enum TMsgDlgBtn;

// Only the first bar splits. A message that contains bars itself can therefore be passed whole
// behind a leading bar, at the price of an empty title.
TEST(MessageBoxRules, TitleEndsAtTheFirstBar)
{
  EXPECT_EQ(SplitTitle("Backup|Done").Title, "Backup");
  EXPECT_EQ(SplitTitle("Backup|Done").Message, "Done");
  EXPECT_EQ(SplitTitle("A|b|c").Message, "b|c");
  EXPECT_EQ(SplitTitle("|only text").Title, "");
  EXPECT_EQ(SplitTitle("|only text").Message, "only text");
  EXPECT_EQ(SplitTitle("no bar").Title, "");
  EXPECT_EQ(SplitTitle("no bar").Message, "no bar");
}

// The same button can sit in different slots: mbNo is Close in mdtConfirm but Center in
// mdtConfirmYesNo. A default that the kind does not offer gives None, except that mdtError and
// mdtInformation use Close for the buttons tried here.
TEST(MessageBoxRules, DefaultButtonFollowsTheKind)
{
  const struct {
    TMsgDialogType type;
    TMsgDlgBtn def;
    TMsgSlot slot;
  } cases[] = {
      {mdtError, mbNo, TMsgSlot::Close},      {mdtInformation, mbCancel, TMsgSlot::Close},
      {mdtConfirm, mbYes, TMsgSlot::Center},  {mdtConfirm, mbNo, TMsgSlot::Close},
      {mdtConfirm, mbOK, TMsgSlot::None},     {mdtConfirmError, mbNo, TMsgSlot::None},
      {mdtConfirmRetry, mbYes, TMsgSlot::None}, {mdtConfirmRetry, mbRetry, TMsgSlot::Center},
      {mdtConfirmYesNo, mbYes, TMsgSlot::Left}, {mdtConfirmYesNo, mbNo, TMsgSlot::Center},
      {mdtCustom, mbYes, TMsgSlot::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MsgBoxLayout(c.type, c.def).Default, c.slot) << int(c.type) << "/" << int(c.def);
  EXPECT_FALSE(MsgBoxLayout(mdtCustom, mbYes).Close.Visible);
  EXPECT_EQ(MsgBoxLayout(mdtConfirmError, mbYes).Center.Result, mrOk);  // "Yes" answers OK here
}

TEST(MessageBoxRules, NoticeClosesAfterItsReadingTime)
{
  // Both times fit 2000 ms plus 120 ms for each character: 2000 + 10 * 120 = 3200 and 2000 + 50 *
  // 120 = 8000.
  EXPECT_EQ(MsgBoxAutoCloseMs(mdtCustom, 0, "0123456789"), 3200);
  EXPECT_EQ(MsgBoxAutoCloseMs(mdtCustom, 0, QString(50, 'x')), 8000);
  // A time given in seconds replaces the reading time. With 0, an error box stays open, unlike
  // mdtCustom.
  EXPECT_EQ(MsgBoxAutoCloseMs(mdtError, 5, "x"), 5000);
  EXPECT_EQ(MsgBoxAutoCloseMs(mdtError, 0, "x"), 0);
  EXPECT_FALSE(MsgBoxRunsTimer(mdtConfirm, 0));
  EXPECT_TRUE(MsgBoxRunsTimer(mdtCustom, 0));
}

TEST(MessageBoxRules, BoxIsAtLeastAsLargeAsItsButtonsAndIcon)
{
  const TMsgBoxMetrics m = ScaledMsgBoxMetrics(96);
  const QSize oneLine(50, 14);
  EXPECT_EQ(MsgBoxClientSize(m, mdtError, oneLine).TextWidth, 199);
  EXPECT_EQ(MsgBoxClientSize(m, mdtConfirmYesNo, oneLine).TextWidth, 286);
  EXPECT_EQ(MsgBoxClientSize(m, mdtError, oneLine).TextHeight, 47);
  EXPECT_EQ(MsgBoxClientSize(m, mdtCustom, oneLine).TextHeight, 30);
  // Three lines need 42, which is below the minimum of 47; four need 56 and make the text area
  // grow.
  EXPECT_EQ(MsgBoxClientSize(m, mdtError, QSize(50, 3 * 14)).TextHeight, 47);  // three lines fit
  EXPECT_EQ(MsgBoxClientSize(m, mdtError, QSize(50, 4 * 14)).TextHeight, 56);
  const TMsgBoxSize wide = MsgBoxClientSize(m, mdtError, QSize(600, 14));
  // The text is wider than the minimum of 199, so it sets the width: 30 + 45 + 600 = 675. The
  // height is 45 + 47 + 32 = 124.
  EXPECT_EQ(wide.Client, QSize(2 * 15 + 45 + 600, 3 * 15 + 47 + 32));
  // 144 is one and a half times 96, so 168 here corresponds to 112 in the metrics above.
  EXPECT_EQ(ScaledMsgBoxMetrics(144).CloseWidth, 168);
}

// The default answers only if its button is shown. Otherwise the box refuses, with No where there
// is such a button and with Cancel in the other rows, even if it has no Cancel button.
TEST(MessageBoxRules, TimedDialogClosingByItselfAnswersWithItsDefaultOrCancel)
{
  const struct {
    TMsgDlgButtons buttons;
    TMsgDlgBtn def;
    TModalResult result;
  } cases[] = {
      {{mbOK}, mbOK, mrOk},
      {{mbYes, mbNo}, mbYes, mrYes},
      {{mbYes, mbNo}, mbNo, mrNo},
      {{mbYes, mbNo}, mbOK, mrNo},         // default not shown: the refusing button
      {{mbRetry, mbCancel}, mbOK, mrCancel},
      {{mbAbort, mbRetry, mbIgnore}, mbOK, mrCancel},  // never mrOk without an OK button
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimedDialogTimeoutResult(c.buttons, c.def), c.result) << c.buttons.Mask();
  EXPECT_EQ(TimedDefaultButton({mbYes, mbNo, mbOK}), mbOK);
  EXPECT_EQ(TimedDefaultButton({mbYes, mbNo}), mbYes);
  // mbRetry is returned although the box does not show it; TimedDialogTimeoutResult treats a
  // default that is not shown as a refusal.
  EXPECT_EQ(TimedDefaultButton({mbCancel}), mbRetry);
}

TEST(MessageBoxes, UnattendedRunAnswersWithoutWaiting)
{
  SetMessagePresenter(nullptr);
  // Unattended, ErrorMessage answers mrCancel but ErrorDialog answers mrOk, so a caller cannot
  // swap one for the other without looking at its result.
  EXPECT_EQ(ErrorMessage("Title|Disk full", 0), mrCancel);
  EXPECT_TRUE(ConfirmMessage("Overwrite?"));          // its default button, Yes
  EXPECT_FALSE(ConfirmMessage(""));                   // nothing shown, nothing confirmed
  EXPECT_EQ(ShowMessageBox(ScreenCenter, "", 0, mdtError, mbYes, TDefaultMonitor::dmPrimary), mrNone);
  EXPECT_FALSE(ConfirmRetryMessage("Retry?"));        // no default button: cancel
  EXPECT_FALSE(ConfirmCancelMessage("Go on?"));
  EXPECT_EQ(ConfirmYesNoMessageAt(ScreenCenter, "Save?", mbNo, TDefaultMonitor::dmPrimary), mrNo);
  EXPECT_EQ(ErrorDialog("Process", "failed", TDefaultMonitor::dmPrimary), mrOk);
  // The ten-second wait is skipped. The default among Yes and No is Yes, which gives mrYes.
  EXPECT_EQ(TimedMessageDialog("", "Shut down?", TMsgDlgType::mtConfirmation, {mbYes, mbNo}, ScreenCenter, 10,
                               TDefaultMonitor::dmPrimary),
            mrYes);
}
