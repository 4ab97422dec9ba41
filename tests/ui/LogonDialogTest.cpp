/*
 * Checks the dialog that asks for a user name and password. AnswerModal sets up the answer first,
 * because InputLogon returns only when the dialog has closed; the test then compares the result
 * and the two strings passed in. The boolean argument decides whether a Skip button is offered.
 */
#include "UiTestSupport.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MsgTypes.h"
#include "tests/support/TempDir.h"
#include "ui/LogonDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using LogonDialogTest = TWindowedTest;

TEST_F(LogonDialogTest, LogonReturnsNameAndPassword)
{
  AnswerModal<TLogonDialog>([](TLogonDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Update");
    EXPECT_EQ(d.laNotice->text(), "An administrator account is needed");
    EXPECT_FALSE(d.SkipBtn->isVisible());
    EXPECT_EQ(d.PwdEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.focusWidget(), d.cbName);  // no name given yet
    d.cbName->setEditText("admin");
    d.PwdEdit->setText("pa55 word");
    d.OKBtn->click();
  });
  QString user, pwd;
  EXPECT_EQ(InputLogon("Update", "An administrator account is needed", false, user, pwd), TModalResult::mrOk);
  EXPECT_EQ(user, "admin");
  EXPECT_EQ(pwd, "pa55 word");
}

TEST_F(LogonDialogTest, PresetNameFocusesThePasswordAndCancelKeepsBoth)
{
  AnswerModal<TLogonDialog>([](TLogonDialog& d) {
    EXPECT_EQ(d.cbName->currentText(), "anna");
    EXPECT_TRUE(d.PwdEdit->text().isEmpty());
    EXPECT_EQ(d.focusWidget(), d.PwdEdit);
    d.cbName->setEditText("root");
    d.PwdEdit->setText("typed");
    d.CancelBtn->click();
  });
  // The old password is not shown in the dialog, and on Cancel the typed values must not reach the
  // caller's strings.
  QString user = "anna", pwd = "old";
  EXPECT_EQ(InputLogon("Server", "", true, user, pwd), TModalResult::mrCancel);
  EXPECT_EQ(user, "anna");
  EXPECT_EQ(pwd, "old");
}

TEST_F(LogonDialogTest, EscPressesSkipAndNothingWithoutIt)
{
  AnswerModal<TLogonDialog>([](TLogonDialog& d) {
    EXPECT_TRUE(d.SkipBtn->isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  QString user, pwd;
  EXPECT_EQ(InputLogon("Server", "", true, user, pwd), TModalResult::mrIgnore);

  // Without a Skip button Esc leaves the dialog open, so the answer has to press Cancel to let
  // InputLogon return.
  AnswerModal<TLogonDialog>([](TLogonDialog& d) {
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    d.CancelBtn->click();
  });
  EXPECT_EQ(InputLogon("Server", "", false, user, pwd), TModalResult::mrCancel);
}

TEST_F(LogonDialogTest, OnlyUserNamesAreKeptInTheIniSection)
{
  TTempDir dir;
  const QString ini = dir.Path() + "/logon.ini";
  {
    TLogonDialog d;
    d.LoadFromIni(ini, "Users");
    for (const char* name : {"anna", "bert"}) {
      AnswerModal<TLogonDialog>([name](TLogonDialog& dlg) {
        dlg.cbName->setEditText(name);
        dlg.PwdEdit->setText("secret-of-" + QString(name));
        dlg.OKBtn->click();
      });
      QString user, pwd;
      ASSERT_EQ(d.Execute("Connect", "", false, user, pwd), TModalResult::mrOk);
      EXPECT_EQ(pwd, "secret-of-" + QString(name));
      // The dialog is used twice, so the password of one logon must be gone before the next.
      EXPECT_TRUE(d.PwdEdit->text().isEmpty());
    }
  }
  // The file is read after the dialog is destroyed, so that anything written at its end is
  // searched too.
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The bytes are decoded as UTF-16 first; in the raw bytes of such text the search word would not
  // be found even if it were there.
  const QString stored = QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData()));
  EXPECT_FALSE(stored.contains("secret")) << stored.toStdString();

  TLogonDialog again;
  again.LoadFromIni(ini, "Users");
  ASSERT_EQ(again.cbName->count(), 2);
  // The name used last comes first.
  EXPECT_EQ(again.cbName->itemText(0), "bert");
  EXPECT_EQ(again.cbName->itemText(1), "anna");
}

TEST(LogonDialogUnattended, AnswersCancelWithoutAWindow)
{
  // No answer is set up here: a dialog that opened would wait for input. The call has to return by
  // itself and leave both strings alone.
  UseWindowMessages(false);
  QString user = "u", pwd = "p";
  EXPECT_EQ(InputLogon("Update", "", true, user, pwd), TModalResult::mrCancel);
  EXPECT_EQ(user, "u");
  EXPECT_EQ(pwd, "p");
}

}  // namespace
