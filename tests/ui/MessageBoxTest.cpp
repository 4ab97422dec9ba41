/*
 * Opens real modal message boxes and timed dialogs, answers them from code, and compares the
 * result and the visible state with what each kind should give. Showing a box blocks the test, so
 * the answer is queued as a zero-delay timer first and runs inside the box's own event loop;
 * WithOpenBox does this for ShowMessageBox, and a local lambda does it for TimedMessageDialog.
 * Each callback has to end its dialog, or the blocked call does not return. What a callback reads
 * is copied to locals of the test and checked after the call. The fixture switches window messages
 * on around each test.
 */
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MsgDialogs.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using enum TModalResult;
using enum TMsgDialogType;
using enum TMsgDlgBtn;

namespace {

// The order is shared with KeyNames and with the expected[] array in KeysAnswerAsTheKindSays,
// which index by number and cast back with TKey(k). A new key needs an entry in all three places
// and a higher loop limit.
enum class TKey { Enter, Esc, CloseBox, F11 };
const char* const KeyNames[] = {"Enter", "Esc", "close box", "F11"};

// Runs act on the box once it is open and returns the box's result.
TModalResult WithOpenBox(const QString& hint, TMsgDialogType type, TMsgDlgBtn def, int delay,
                         const std::function<void(TShowMsgDialog*)>& act)
{
  // Queued before the box exists: the timer can fire only once ShowMessageBox runs its event loop,
  // and by then the box is the active modal widget. Calling act directly would find no box.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget());
    if (!box)
      return;  // the test sees mrNone... and fails
    act(box);
  });
  return ShowMessageBox(ScreenCenter, hint, delay, type, def, TDefaultMonitor::dmPrimary);
}

// Keys are sent to the message label, not to a button, so they test how the box itself handles
// them. CloseBox goes through close(), the path of the window's close button.
void Press(TShowMsgDialog* box, TKey key)
{
  switch (key) {
  case TKey::Enter: QTest::keyClick(box->stInfo, Qt::Key_Return); break;
  case TKey::Esc: QTest::keyClick(box->stInfo, Qt::Key_Escape); break;
  case TKey::F11: QTest::keyClick(box->stInfo, Qt::Key_F11); break;
  case TKey::CloseBox: box->close(); break;
  }
}

class MessageBox : public ::testing::Test {
protected:
  // The switch is global to the process, so TearDown turns it off again for the tests that expect
  // answers without a window.
  void SetUp() override { UseWindowMessages(true); }
  void TearDown() override { UseWindowMessages(false); }
};

}  // namespace

// Each row is tried with all four keys, each on a fresh box. The default button matters only to
// Enter: mdtConfirm gives mrYes with mbYes and mrNo with mbNo, while Esc gives mrNo both times.
TEST_F(MessageBox, KeysAnswerAsTheKindSays)
{
  // mrNone: the key leaves the box open (then Esc ends it).
  const struct {
    TMsgDialogType type;
    TMsgDlgBtn def;
    TModalResult enter, esc, closeBox, f11;
  } cases[] = {
      {mdtInformation, mbYes, mrCancel, mrCancel, mrCancel, mrCancel},
      {mdtWarning, mbYes, mrCancel, mrCancel, mrCancel, mrCancel},
      {mdtError, mbYes, mrCancel, mrCancel, mrCancel, mrCancel},
      {mdtConfirm, mbYes, mrYes, mrNo, mrCancel, mrCancel},
      {mdtConfirm, mbNo, mrNo, mrNo, mrCancel, mrCancel},
      {mdtConfirmError, mbYes, mrOk, mrCancel, mrCancel, mrCancel},
      {mdtConfirmRetry, mbYes, mrNone, mrCancel, mrCancel, mrCancel},
      {mdtConfirmRetry, mbRetry, mrRetry, mrCancel, mrCancel, mrCancel},
      {mdtConfirmCancel, mbYes, mrYes, mrCancel, mrCancel, mrCancel},
      {mdtConfirmYesNo, mbNo, mrNo, mrCancel, mrCancel, mrCancel},
      {mdtConfirmYesNo, mbCancel, mrNone, mrCancel, mrCancel, mrCancel},
      {mdtCustom, mbYes, mrCancel, mrCancel, mrCancel, mrCancel},
  };
  for (const auto& c : cases) {
    // Same order as TKey, because k picks both the key and its expected result.
    const TModalResult expected[] = {c.enter, c.esc, c.closeBox, c.f11};
    for (int k = 0; k < 4; ++k) {
      bool stayedOpen = false;
      const TModalResult r = WithOpenBox("Title|Message", c.type, c.def, 0, [&](TShowMsgDialog* box) {
        Press(box, TKey(k));
        // Read straight after the key, while the callback still runs, because the final result
        // alone cannot tell a key that closed the box from the Esc that follows.
        stayedOpen = box->isVisible();
        if (stayedOpen)
          Press(box, TKey::Esc);
      });
      // A key that leaves the box open is followed by Esc, so the call returns the answer to Esc.
      // For mdtConfirmRetry with mbYes, Enter does nothing, Esc closes, and mrCancel is wanted.
      // This holds because the kinds with an mrNone entry all answer Esc with mrCancel; such an
      // entry for mdtConfirm would need mrNo here.
      const TModalResult want = expected[k] == mrNone ? mrCancel : expected[k];
      EXPECT_EQ(r, want) << "kind " << int(c.type) << " default " << int(c.def) << " " << KeyNames[k];
      EXPECT_EQ(stayedOpen, expected[k] == mrNone) << "kind " << int(c.type) << " " << KeyNames[k];
    }
  }
}

// With a delay the default button no longer counts: mdtConfirm with mbYes answers Enter with mrYes
// when it waits without limit, but with mrCancel when it closes by itself.
TEST_F(MessageBox, BoxThatClosesByItselfAnswersCancelOnTimeAndOnAnyKey)
{
  for (TMsgDialogType type : {mdtInformation, mdtError, mdtConfirm, mdtConfirmYesNo}) {
    int interval = 0;
    bool active = false;
    TModalResult r = WithOpenBox("Closes in five seconds", type, mbYes, 5, [&](TShowMsgDialog* box) {
      // The delay is given in seconds and the timer runs in milliseconds, so 5 becomes 5000. The
      // handler is then called directly to spare the test the wait.
      interval = box->Timer->interval();
      active = box->Timer->isActive();
      box->TimerTimer();  // the time is up
    });
    EXPECT_EQ(r, mrCancel) << int(type);
    EXPECT_TRUE(active) << int(type);
    EXPECT_EQ(interval, 5000) << int(type);
    r = WithOpenBox("Closes in five seconds", type, mbYes, 5, [](TShowMsgDialog* box) { QTest::keyClick(box->stInfo, Qt::Key_Return); });
    EXPECT_EQ(r, mrCancel) << int(type);
  }
  int interval = 0;
  // The starting values are the opposite of what is expected, so the checks fail if the callback
  // never ran.
  bool iconShown = true, buttonShown = true;
  QString caption = "?";
  // A delay of 0 does not mean no timer for mdtCustom: the box picks its own interval, 3200 ms for
  // these ten characters. It has no icon, button or caption, and a plain letter key closes it.
  const TModalResult r = WithOpenBox("0123456789", mdtCustom, mbYes, 0, [&](TShowMsgDialog* box) {
    interval = box->Timer->interval();
    iconShown = box->imgIcon->isVisible();
    buttonShown = box->btClose->isVisible();
    caption = box->windowTitle();
    QTest::keyClick(box->stInfo, Qt::Key_A);
  });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(interval, 3200);
  EXPECT_FALSE(iconShown);
  EXPECT_FALSE(buttonShown);
  EXPECT_EQ(caption, "");
}

// Only the first bar separates title from message; later bars belong to the message. An empty
// title before the bar gives the caption of the kind, here "Warning".
TEST_F(MessageBox, TitleAndMessageComeFromTheText)
{
  QString caption, message, button;
  bool center = true;
  WithOpenBox("Backup|Disk full|retry later", mdtError, mbYes, 0, [&](TShowMsgDialog* box) {
    caption = box->windowTitle();
    message = box->stInfo->text();
    button = box->btClose->text();
    center = box->btCenter->isVisible();
    box->close();
  });
  EXPECT_EQ(caption, "Backup");
  EXPECT_EQ(message, "Disk full|retry later");
  EXPECT_EQ(button, "&Close");
  EXPECT_FALSE(center);
  WithOpenBox("|No title", mdtWarning, mbYes, 0, [&](TShowMsgDialog* box) {
    caption = box->windowTitle();
    box->close();
  });
  EXPECT_EQ(caption, "Warning");
  // An empty text opens no box and returns mrNone at once. It is called without WithOpenBox
  // because there is no box for a callback to act on.
  EXPECT_EQ(ShowMessageBox(ScreenCenter, "", 0, mdtError, mbYes, TDefaultMonitor::dmPrimary), mrNone);
}

// The inner box is opened from the outer one's callback, so two modal loops are nested and the
// inner has to end before the outer can be answered.
TEST_F(MessageBox, BoxAskedForWhileOneIsOpenIsABoxOfItsOwn)
{
  TShowMsgDialog* inner = nullptr;
  TShowMsgDialog* outer = nullptr;
  bool outerStillOpen = false;
  TModalResult innerResult = mrNone;
  const TModalResult r = WithOpenBox("Outer question?", mdtConfirm, mbYes, 0, [&](TShowMsgDialog* box) {
    outer = box;
    innerResult = WithOpenBox("Inner error", mdtError, mbYes, 0, [&](TShowMsgDialog* b) {
      inner = b;
      // Checks the outer text as well as its visibility, which would change if the second call
      // reused the first box.
      outerStillOpen = outer->isVisible() && outer->stInfo->text() == "Outer question?";
      QTest::keyClick(b->stInfo, Qt::Key_Escape);
    });
    QTest::keyClick(box->stInfo, Qt::Key_Return);
  });
  // Only the addresses are compared here; both boxes have been answered and are not touched again.
  EXPECT_NE(inner, outer);
  EXPECT_TRUE(outerStillOpen);
  EXPECT_EQ(innerResult, mrCancel);
  EXPECT_EQ(r, mrYes);
}

// The counterpart of the mdtConfirmRetry row with mbYes: there Enter on the label does nothing,
// here the same key on the focused middle button gives mrRetry.
TEST_F(MessageBox, EnterOnAFocusedButtonPressesIt)
{
  const TModalResult r = WithOpenBox("Retry?", mdtConfirmRetry, mbYes, 0, [](TShowMsgDialog* box) {
    box->btCenter->setFocus();
    QTest::keyClick(box->btCenter, Qt::Key_Return);
  });
  EXPECT_EQ(r, mrRetry);
}

TEST_F(MessageBox, TimedDialogAnswersItsDefaultOrCancelOnTimeAndTheButtonWhenClicked)
{
  // Shows one timed dialog and either lets its time run out at once or clicks the button with the
  // given text. The text has to match exactly, with its mnemonic mark, as in "&No".
  const auto run = [](TMsgDlgButtons buttons, TMsgDlgBtn def, bool timeOut, const char* click) {
    QTimer::singleShot(0, [=] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<TTimedMessageDialog*>(w);
        // Top-level widgets include hidden ones, so only a dialog on screen is answered.
        if (!d || !d->isVisible())
          continue;
        if (timeOut)
          d->TimeOut();
        else
          for (QAbstractButton* b : d->buttons())
            if (b->text() == click)
              b->click();
      }
    });
    return TimedMessageDialog("", "Shut down now?", TMsgDlgType::mtConfirmation, buttons, def, ScreenCenter, 3,
                              TDefaultMonitor::dmPrimary);
  };
  // On time-out the default button answers if it is among the buttons shown. Otherwise the result
  // is mrCancel, even for Abort and Ignore, where no Cancel button exists.
  EXPECT_EQ(run({mbYes, mbNo}, mbYes, true, ""), mrYes);
  EXPECT_EQ(run({mbRetry, mbCancel}, mbOK, true, ""), mrCancel);  // not mrOk: there is no OK button
  EXPECT_EQ(run({mbAbort, mbIgnore}, mbOK, true, ""), mrCancel);
  EXPECT_EQ(run({mbYes, mbNo}, mbYes, false, "&No"), mrNo);
  EXPECT_EQ(run({mbOK}, mbOK, false, "OK"), mrOk);
}

TEST_F(MessageBox, EveryKindLooksRightInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  const struct {
    TMsgDialogType type;
    const char* name;
    const char* text;
  } kinds[] = {
      {mdtInformation, "information", "The backup is complete."},
      {mdtWarning, "warning", "The destination is nearly full:\n2 GB are left."},
      {mdtError, "error", "Backup|The destination \"/media/usb\" was not found."},
      {mdtConfirm, "confirm", "Delete the task \"Daily\"?"},
      {mdtConfirmError, "confirm-error", "The file could not be copied. Go on?"},
      {mdtConfirmRetry, "confirm-retry", "The drive is not ready."},
      {mdtConfirmCancel, "confirm-cancel", "Start the backup now?"},
      {mdtConfirmYesNo, "confirm-yesno", "Save the changes of the task?"},
      {mdtCustom, "notice", "Files older than 30 days are deleted."},
  };
  for (const TGalleryRun& run : GalleryRuns()) {
    // Lives for one pass of the loop, so the language applies to all boxes of this run.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    for (const auto& k : kinds) {
      QImage shot;
      WithOpenBox(k.text, k.type, mbYes, 0, [&](TShowMsgDialog* box) {
        // The picture has to be taken before close(), while the box is still shown.
        shot = box->grab().toImage();
        box->close();
      });
      ASSERT_FALSE(shot.isNull()) << k.name;
      // The language is left out for English: "msgbox-error-dark", but "msgbox-error-de-dark" for
      // a Lang of "de".
      SaveScreenshot(shot, QString("msgbox-%1-%2%3").arg(k.name, run.Lang == "en" ? "" : run.Lang + "-", dark ? "dark" : "light"));
      // The limits leave a gap: a mean between 110 and 150 fails in both styles, so a box painted
      // half light and half dark is likely to be noticed.
      const double lum = MeanLuminance(shot);
      if (dark)
        EXPECT_LT(lum, 110) << k.name;
      else
        EXPECT_GT(lum, 150) << k.name;
    }
  }
  // The mode applies to the whole application, so later tests get the light style back.
  SelectDarkMode(false);
}

// Compares the label's real size with the size its text asks for, for a tall text, a wide one and
// a short one. Both are read while the box is open, after its layout has been made.
TEST_F(MessageBox, BoxGrowsWithItsMessageSoNoTextIsCut)
{
  const QString lines = "Line one\nLine two\nLine three\nLine four\nLine five\nLine six";
  const QString wide = QString("A rather long single line of text that is wider than the buttons. ").repeated(3);
  for (const QString& text : {lines, wide, QString("Short")}) {
    QSize need, have;
    WithOpenBox(text, mdtError, mbYes, 0, [&](TShowMsgDialog* box) {
      need = box->stInfo->sizeHint();
      have = box->stInfo->size();
      box->close();
    });
    EXPECT_GE(have.width(), need.width()) << text.left(20).toStdString();
    EXPECT_GE(have.height(), need.height()) << text.left(20).toStdString();
  }
}
