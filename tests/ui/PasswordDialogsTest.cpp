/*
 * Drives the password dialogs as a user would and checks the dialog's fields, its result and the
 * caller's variable. The dialogs are modal, so AnswerModal is given the answer first, and then the
 * function under test is called and blocks until that answer closes the dialog. Passwords are
 * in-out parameters: the tests preset them to see whether they are replaced on OK and kept on
 * Cancel. The last test works without windows.
 */
#include "UiTestSupport.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PasswordStrength.h"
#include "ui/PasswordDialogs.h"
#include "ui/ShowMessageDlg.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class PasswordDialogsTest : public TWindowedTest {
protected:
  // The base class ends first, then the clipboard is emptied, since it is shared by the process
  // and would carry a test password into the next test.
  void TearDown() override
  {
    TWindowedTest::TearDown();
    QGuiApplication::clipboard()->clear();
  }
};


TEST_F(PasswordDialogsTest, OkReturnsTheTypedPasswordAndEmptiesTheField)
{
  AnswerModal<TPasswordDialog>([&](TPasswordDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Archive");
    EXPECT_EQ(d.lblPrompt->text(), "Password of backup.zip");
    EXPECT_FALSE(d.btnSkip->isVisible());
    EXPECT_FALSE(d.gbEncrypt->isVisible());
    EXPECT_EQ(d.edtPwd->echoMode(), QLineEdit::Password);
    QTest::keyClicks(d.edtPwd, "s3cr");
    // The accented letter is inserted at the cursor directly, while keyClicks types the plain
    // characters before it.
    d.edtPwd->insert(QString::fromUtf8("\xC3\xA9t"));
    d.OKBtn->click();
  });
  QString pwd = "old";
  EXPECT_TRUE(AskPasswordAt(MainFormCenter, "Archive", "Password of backup.zip", pwd));
  EXPECT_EQ(pwd, QString::fromUtf8("s3cr\xC3\xA9t"));
}

// Skip and Cancel differ only in the result, mrYes against mrCancel. Both drop the typed text and
// leave password and mode as they were; 7 is a mode the depth choice never returns in the test
// below, so a write to it would show.
TEST_F(PasswordDialogsTest, SkipAndCancelLeaveThePassword)
{
  for (bool skip : {true, false}) {
    AnswerModal<TPasswordDialog>([skip](TPasswordDialog& d) {
      EXPECT_TRUE(d.btnSkip->isVisible());
      QTest::keyClicks(d.edtPwd, "typed");
      (skip ? d.btnSkip : d.CancelBtn)->click();
    });
    QString pwd = "kept";
    int mode = 7;
    const TModalResult r = InputPasswordEx(ScreenCenter, "Server", "", true, false, pwd, mode);
    EXPECT_EQ(r, skip ? TModalResult::mrYes : TModalResult::mrCancel);
    EXPECT_EQ(pwd, "kept");
    EXPECT_EQ(mode, 7);
  }
}

// The three buttons do not map one to one to the numbers: 2 and 3 both preset 256 bit, and that
// choice returns 3. So a given 2 comes back as 3, and the unknown 9 falls back to Automatic and
// returns 0.
TEST_F(PasswordDialogsTest, DepthChoiceIsPresetAndReturnedAsCipherModes)
{
  struct TDepthCase {
    int Given;
    const char* Shown;
    int Returned;
  };
  for (const TDepthCase& c : {TDepthCase{0, "Automatic", 0}, TDepthCase{1, "128 bit", 1},
                              TDepthCase{2, "256 bit", 3}, TDepthCase{3, "256 bit", 3}, TDepthCase{9, "Automatic", 0}}) {
    AnswerModal<TPasswordDialog>([&c](TPasswordDialog& d) {
      EXPECT_TRUE(d.gbEncrypt->isVisible());
      for (QRadioButton* rb : {d.rbEncAuto, d.rbEnc128, d.rbEnc256})
        if (rb->isChecked())
          EXPECT_EQ(rb->text(), c.Shown) << c.Given;
      d.OKBtn->click();
    });
    QString pwd;
    int mode = c.Given;
    EXPECT_EQ(InputPasswordEx(ScreenCenter, "Encrypt", "", false, true, pwd, mode), TModalResult::mrOk);
    EXPECT_EQ(mode, c.Returned) << c.Given;
  }
}

// The field opens empty although the clipboard holds text, and OK then returns an empty password,
// which this dialog accepts. Only the paste button reads the clipboard.
TEST_F(PasswordDialogsTest, ClipboardIsReadOnlyWhenThePasteButtonIsPressed)
{
  QGuiApplication::clipboard()->setText("from-clipboard");
  AnswerModal<TPasswordDialog>([](TPasswordDialog& d) {
    EXPECT_TRUE(d.edtPwd->text().isEmpty());
    d.OKBtn->click();
  });
  QString pwd = "x";
  ASSERT_TRUE(AskPasswordAt(ScreenCenter, "Mail", "", pwd));
  EXPECT_TRUE(pwd.isEmpty());

  AnswerModal<TPasswordDialog>([](TPasswordDialog& d) {
    QTest::keyClicks(d.edtPwd, "typed");
    d.bbPaste->click();  // replaces what was typed
    d.OKBtn->click();
  });
  ASSERT_TRUE(AskPasswordAt(ScreenCenter, "Mail", "", pwd));
  EXPECT_EQ(pwd, "from-clipboard");
}

TEST_F(PasswordDialogsTest, ByteFormsCarryEveryCharacterAsUtf8)
{
  const QString typed = QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC \xE4\xB8\xAD");  // not in any 8-bit code page
  AnswerModal<TPasswordDialog>([&](TPasswordDialog& d) {
    EXPECT_FALSE(d.gbEncrypt->isVisible());
    // The text is set as a whole because it holds characters that are not plain key presses.
    d.edtPwd->setText(typed);
    d.OKBtn->click();
  });
  QByteArray pwd;
  ASSERT_EQ(InputAnsiPasswordAt(ScreenCenter, "Zip", "", false, pwd), TModalResult::mrOk);
  EXPECT_EQ(pwd, typed.toUtf8());

  // The byte form for a new password does not preset the field with "old", yet OK still replaces
  // it.
  AnswerModal<TNewPwdDialog>([&](TNewPwdDialog& d) {
    EXPECT_TRUE(d.edtPwd->text().isEmpty());  // the old value is not shown
    d.edtPwd->setText(typed);
    d.OKBtn->click();
  });
  QByteArray newPwd = "old";
  ASSERT_TRUE(InputNewAnsiPasswordAt(ScreenCenter, "Zip", newPwd, false, true, 0));
  EXPECT_EQ(newPwd, typed.toUtf8());
}

// OK checks the length first, then whether the fields match, and a failed check leaves the dialog
// open for another try. "short" has 5 characters against a minimum of 6; the second pair is long
// enough but differs in its last character.
TEST_F(PasswordDialogsTest, RepeatFieldChecksBeforeClosing)
{
  QString first, second;
  AnswerModal<TNewPwdDialog>([&](TNewPwdDialog& d) {
    EXPECT_TRUE(d.edtRepPwd->isVisible());
    EXPECT_FALSE(d.btnShow->isVisible());
    d.edtPwd->setText("short");   // MinLen - 1
    d.edtRepPwd->setText("short");
    // Has to be set before the click, because the message box opens inside click() and blocks
    // there until it is answered.
    CatchMessage(first);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    d.edtPwd->setText("long enough 1");
    d.edtRepPwd->setText("long enough 2");
    CatchMessage(second);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    d.edtRepPwd->setText("long enough 1");
    d.OKBtn->click();
  });
  QString pwd;
  ASSERT_TRUE(InputNewPassword("New password", pwd, true, false, 6));
  EXPECT_EQ(first, "Minimum length of password is 6 characters");
  EXPECT_EQ(second, "Passwords do not match!");
  EXPECT_EQ(pwd, "long enough 1");

  // Empty in both fields: no password, accepted.
  AnswerModal<TNewPwdDialog>([](TNewPwdDialog& d) { d.OKBtn->click(); });
  pwd = "x";
  // The minimum of 6 applies only to a password that is given, so two empty fields pass and clear
  // the old value.
  ASSERT_TRUE(InputNewPassword("New password", pwd, true, false, 6));
  EXPECT_TRUE(pwd.isEmpty());
}

// With a minimum of 5, the preset "Aa" shows its real strength until the field is edited. Then
// "Aa1", 3 characters long, gives 0, and "Aa1Bx", with exactly 5, gives its strength again.
TEST_F(PasswordDialogsTest, QualityBarFollowsTheFieldAndTheMinimumLength)
{
  AnswerModal<TNewPwdDialog>([](TNewPwdDialog& d) {
    // Shown at first whatever its length.
    EXPECT_EQ(d.imgBar->Percent(), GetPasswordStrength("Aa"));
    EXPECT_EQ(d.edtPwd->text(), "Aa");
    EXPECT_EQ(d.edtRepPwd->text(), "Aa");
    EXPECT_TRUE(d.btnShow->isVisible());
    // Puts the cursor at the end, so that typing adds to the preset text wherever the cursor or
    // selection was.
    QTest::keyClick(d.edtPwd, Qt::Key_End);
    QTest::keyClicks(d.edtPwd, "1");
    EXPECT_EQ(d.imgBar->Percent(), 0);  // "Aa1" is below the minimum now
    QTest::keyClicks(d.edtPwd, "Bx");
    EXPECT_EQ(d.edtPwd->text(), "Aa1Bx");
    EXPECT_EQ(d.imgBar->Percent(), GetPasswordStrength("Aa1Bx"));
    // The button toggles: the first click makes both fields readable, the second hides the text
    // again.
    d.btnShow->click();
    EXPECT_EQ(d.edtPwd->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(d.edtRepPwd->echoMode(), QLineEdit::Normal);
    d.btnShow->click();
    EXPECT_EQ(d.edtPwd->echoMode(), QLineEdit::Password);
    d.CancelBtn->click();
  });
  QString pwd = "Aa";
  EXPECT_FALSE(InputNewPasswordAt(ScreenCenter, "New", pwd, false, true, 5));
  EXPECT_EQ(pwd, "Aa");
}

// The caller passes no minimum here; the function brings its own 8. Seven characters are refused
// with the message, eight are accepted.
TEST_F(PasswordDialogsTest, QueryNewPasswordHoldsItsMinimumOfEight)
{
  QString message;
  AnswerModal<TNewPwdDialog>([&](TNewPwdDialog& d) {
    EXPECT_FALSE(d.edtRepPwd->isVisible());
    d.edtPwd->setText("1234567");
    CatchMessage(message);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    d.edtPwd->setText("12345678");
    d.OKBtn->click();
  });
  QString pwd;
  ASSERT_TRUE(QueryNewPasswordAt(ScreenCenter, "Task password", pwd));
  EXPECT_EQ(message, "Minimum length of password is 8 characters");
  EXPECT_EQ(pwd, "12345678");
}

// Uses no fixture, because no window may open: nothing is queued to close one, so each call has to
// return by itself, with Cancel and the password untouched.
TEST(PasswordDialogsUnattended, AnswerCancelWithoutAWindow)
{
  UseWindowMessages(false);
  QString pwd = "kept";
  int mode = 1;
  EXPECT_EQ(InputPasswordEx(ScreenCenter, "Archive", "", true, true, pwd, mode), TModalResult::mrCancel);
  EXPECT_FALSE(AskPasswordAt(ScreenCenter, "Archive", "", pwd));
  EXPECT_FALSE(QueryNewPasswordAt(ScreenCenter, "New", pwd));
  EXPECT_EQ(pwd, "kept");
}

}  // namespace
