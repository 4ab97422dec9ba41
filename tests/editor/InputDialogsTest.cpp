/*
 * Tests the small input dialogs for accounts, encryption passwords, plain texts, memos, source
 * folders and file comparison. The rules behind them are checked first without a window. Each
 * window test then queues a lambda that fills in the controls, calls the function that opens the
 * dialog, and looks at the arguments passed by reference. These arguments carry the starting
 * values in and the result out, and they must stay untouched when the dialog is cancelled.
 */
#include "editor/dialogs/InputDialogs.h"

#include "foundation/MessageBoxes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/NumberEdit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class InputDialogsTest : public TWindowedTest {};


}  // namespace

TEST(InputDialogRules, PasswordChecksJudgeLengthBeforeTheRepeat)
{
  struct TCase {
    const char* Pwd;
    const char* Repeat;
    int MinLen;
    TPasswordVerdict Account, Crypt;
  };
  using V = TPasswordVerdict;
  // "abc" against "xyz" fails on both counts and must be reported as too short, as the length is
  // judged first. The two checks differ in the third case: an empty password with a minimum of 8
  // is too short for an account but accepted for encryption.
  for (const TCase& c : {TCase{"abc", "xyz", 6, V::pvTooShort, V::pvTooShort},
                         TCase{"", "", 0, V::pvOk, V::pvOk},
                         TCase{"", "", 8, V::pvTooShort, V::pvOk},  // no encryption password
                         TCase{"abc", "abc", 8, V::pvTooShort, V::pvTooShort},
                         TCase{"abcdefgh", "abcdefgX", 8, V::pvMismatch, V::pvMismatch},
                         TCase{"abcdefgh", "abcdefgh", 8, V::pvOk, V::pvOk}}) {
    EXPECT_EQ(CheckAccountPasswords(c.Pwd, c.Repeat, c.MinLen), c.Account) << c.Pwd << "/" << c.Repeat;
    EXPECT_EQ(CheckCryptPasswords(c.Pwd, c.Repeat, c.MinLen), c.Crypt) << c.Pwd << "/" << c.Repeat;
  }
  // Modes outside the four known ones, 0 to 3, are shown as mode 0.
  EXPECT_EQ(ShownCompareMode(7), 0);
  EXPECT_EQ(ShownCompareMode(-1), 0);
  EXPECT_EQ(ShownCompareMode(3), 3);
}

TEST_F(InputDialogsTest, AccountWithConfirmRefusesShortThenAcceptsEqualPasswords)
{
  QString message;
  AnswerModal<TAccountDialog>([&](TAccountDialog& d) {
    EXPECT_TRUE(d.edRepeat->isVisible());
    EXPECT_FALSE(d.btnShow->isVisible());
    d.edName->setText("backup");
    // Too short and also different from the repeat; the message caught below must speak of the
    // length.
    d.edPwd->setText("abc");
    d.edRepeat->setText("xyz");
    CatchMessage(message);
    d.OKBtn->click();  // refused: stays open
    EXPECT_TRUE(d.isVisible());
    // Seven characters and a minimum of 6, typed into the same dialog that refused the first
    // attempt.
    d.edPwd->setText("secret7");
    d.edRepeat->setText("secret7");
    d.OKBtn->click();
  });
  // Old values that differ from the typed ones, so that the write-back on OK can be seen.
  QString user = "old", pwd = "oldpwd";
  EXPECT_TRUE(EditAccount("Network", "Account of the share", user, pwd, true, false, 6));
  EXPECT_EQ(message, "Minimum length of password is 6 characters");
  EXPECT_EQ(user, "backup");
  EXPECT_EQ(pwd, "secret7");
}

TEST_F(InputDialogsTest, CancelLeavesEveryArgument)
{
  AnswerModal<TAccountDialog>([](TAccountDialog& d) {
    // Something must be typed before Cancel, or unchanged arguments would prove nothing.
    d.edName->setText("typed");
    d.CancelBtn->click();
  });
  QString user = "u", pwd = "p";
  EXPECT_FALSE(EditAccount("Network", "", user, pwd, false, true, 0));
  EXPECT_EQ(user, "u");
  EXPECT_EQ(pwd, "p");

  AnswerModal<TTextEingabe>([](TTextEingabe& d) {
    d.edText1->setText("typed");
    d.CancelBtn->click();
  });
  QString text = "kept";
  EXPECT_FALSE(InputText(ScreenCenter, "Name", "Name of the list:", text));
  EXPECT_EQ(text, "kept");
}

TEST_F(InputDialogsTest, CryptPasswordAcceptsEmptyRefusesShortAndReturnsUtf8)
{
  QString message;
  AnswerModal<TCryptPwdDialog>([&](TCryptPwdDialog& d) {
    EXPECT_EQ(d.laPrompt->text(), "Password for the backup");
    // Both fields agree, so the length alone is the reason for the refusal.
    d.edPwd->setText("abc");
    d.edRepeat->setText("abc");
    CatchMessage(message);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    // Nine characters but eleven bytes in UTF-8, because each accented letter takes two bytes.
    d.edPwd->setText(QString::fromUtf8("\xC3\xA9t\xC3\xA9-2026!"));
    d.edRepeat->setText(QString::fromUtf8("\xC3\xA9t\xC3\xA9-2026!"));
    d.OKBtn->click();
  });
  QByteArray pwd;
  EXPECT_TRUE(InputCryptPassword("Encryption", "Password for the backup", pwd, 8));
  EXPECT_EQ(message, "Minimum length of password is 8 characters");
  EXPECT_EQ(pwd, QByteArray("\xC3\xA9t\xC3\xA9-2026!"));  // UTF-8, never a code page

  AnswerModal<TCryptPwdDialog>([](TCryptPwdDialog& d) { d.OKBtn->click(); });
  // A leftover value that must be replaced: accepting the untouched fields returns an empty
  // password, not this one.
  pwd = "old";
  EXPECT_TRUE(InputCryptPassword("Encryption", "", pwd, 8));
  EXPECT_TRUE(pwd.isEmpty());
}

TEST_F(InputDialogsTest, MemoShowsCommaTextAsLinesAndReturnsItTheSame)
{
  // The quotes are needed in comma text because "two words" contains a blank. They vanish in the
  // memo and must come back on the way out.
  const QString text = QStringLiteral("first,\"two words\",third");
  AnswerModal<TMemoDialog>([](TMemoDialog& d) {
    EXPECT_EQ(d.meText->toPlainText(), "first\ntwo words\nthird");
    d.OKBtn->click();
  });
  QString edited = text;
  EXPECT_TRUE(EditMemoCommaText(ScreenCenter, "Description", "Notes:", edited));
  EXPECT_EQ(edited, text);

  AnswerModal<TMemoDialog>([](TMemoDialog& d) {
    // The plain variant does not treat the comma as a separator, so "line, 2" stays one line
    // without quotes.
    d.meText->setPlainText("line 1\nline, 2");
    d.OKBtn->click();
  });
  QString plain;
  EXPECT_TRUE(EditMemoText(ScreenCenter, "Query", "Events:", plain));
  // Line breaks are returned as CR LF, although the edit control works with a bare line feed.
  EXPECT_EQ(plain, "line 1\r\nline, 2");
}

TEST_F(InputDialogsTest, TextDialogWritesOnlyTheFieldsItShows)
{
  struct TCase {
    QString Desc2;
    TSwitchMode Sw, SwAfter;
    QString BAfter;
  };
  // An empty second label hides the second field, and tsNotVis hides the switch.
  for (const TCase& c : {TCase{"", TSwitchMode::tsNotVis, TSwitchMode::tsNotVis, "b"},
                         TCase{"Second:", TSwitchMode::tsOff, TSwitchMode::tsOn, "B2"}}) {
    AnswerModal<TTextEingabe>([&c](TTextEingabe& d) {
      EXPECT_EQ(d.edText2->isVisible(), !c.Desc2.isEmpty());
      EXPECT_EQ(d.cbSwitch->isVisible(), c.Sw != TSwitchMode::tsNotVis);
      d.edText1->setText("A2");
      // Hidden controls still accept values from code. In the first case "B2" is set and b must
      // nevertheless stay "b", which shows that a hidden field is not written back; the switch
      // works the same way.
      d.edText2->setText("B2");
      d.cbSwitch->setChecked(true);
      d.OKBtn->click();
    });
    TTextEingabe dlg;
    QString a = "a", b = "b";
    TSwitchMode sw = c.Sw;
    EXPECT_TRUE(dlg.Execute(ScreenCenter, "Text", "First:", c.Desc2, "Switch", a, b, sw));
    EXPECT_EQ(a, "A2");
    EXPECT_EQ(b, c.BAfter);
    EXPECT_EQ(sw, c.SwAfter);
  }
}

TEST_F(InputDialogsTest, StringDialogShowsItsSuffix)
{
  AnswerModal<TInputStringDialog>([](TInputStringDialog& d) {
    // An empty title argument is replaced by this default.
    EXPECT_EQ(d.windowTitle(), "Edit text");
    EXPECT_EQ(d.laSuffix->text(), ".but");
    // The suffix stands in its own label, so neither the name shown nor the name returned contains
    // ".but".
    EXPECT_EQ(d.edText->text(), "types");
    d.edText->setText("pictures");
    d.OKBtn->click();
  });
  QString name = "types";
  EXPECT_TRUE(EditStringWithSuffix(ScreenCenter, "", "Name:", ".but", name));
  EXPECT_EQ(name, "pictures");
}

TEST_F(InputDialogsTest, SourceFolderKeepsPlaceholdersAsTyped)
{
  AnswerModal<TPhDirDialog>([](TPhDirDialog& d) {
    EXPECT_EQ(d.edFolder->text(), "/home/me/docs");
    EXPECT_FALSE(d.laHint->isVisible());
    d.edFolder->setText("%home%/Documents");
    d.OKBtn->click();
  });
  QString dir = "/home/me/docs";
  EXPECT_TRUE(SelectSourceDirectory(QPoint(-1, -1), "", dir));
  // The placeholder comes back as text and is not replaced by the folder it stands for.
  EXPECT_EQ(dir, "%home%/Documents");
}

TEST_F(InputDialogsTest, ComparisonDialogMapsButtonsToModes)
{
  struct TCase {
    bool IsBackup;
    int ModeIn;
    int Click;  // -1: none
    int ModeOut;
  };
  // Mode 7 is shown as mode 0 and returned as 0 when nothing is clicked. In the last case the mode
  // group is hidden, so the result is 0 even though mode 3 went in and button 2 was set.
  for (const TCase& c : {TCase{true, 7, -1, 0}, TCase{true, 2, 3, 3}, TCase{true, 0, 1, 1},
                         TCase{false, 3, 2, 0}}) {
    AnswerModal<TTimeCompareDialog>([&c](TTimeCompareDialog& d) {
      EXPECT_EQ(d.gbMode->isVisible(), c.IsBackup);
      // The position in this array is the mode number, so the order must match the modes.
      QRadioButton* buttons[] = {d.rbNewer, d.rbExact, d.rbTimeSize, d.rbSizeOnly};
      if (c.IsBackup) {
        EXPECT_TRUE(buttons[ShownCompareMode(c.ModeIn)]->isChecked());
      }
      if (c.Click >= 0)
        buttons[c.Click]->setChecked(true);
      d.edDiff->SetValue(30);
      d.cbDlSt->setChecked(true);
      d.OKBtn->click();
    });
    int mode = c.ModeIn, diff = 2;
    bool dlst = false;
    EXPECT_TRUE(EditFileCompare(QPoint(-1, -1), false, c.IsBackup, false, mode, diff, dlst));
    EXPECT_EQ(mode, c.ModeOut);
    EXPECT_EQ(diff, 30);
    EXPECT_TRUE(dlst);
  }
}
