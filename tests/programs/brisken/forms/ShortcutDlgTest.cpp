// The starter's shortcut dialog driven by its controls: the command line
// it composes and reads back, and its checks before OK.
#include "programs/brisken/forms/ShortcutDlg.h"

#include "tests/ui/UiTestSupport.h"
#include "ui/ShowMessageDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace brisken {
namespace {

// Collects the dialog's errors in Errors where a message box would otherwise wait for an answer.
// Run opens the dialog with three fixed groups; cmdLine and name go in as presets and come out as
// the result.
class ShortcutDialogTest : public ::testing::Test {
protected:
  ShortcutDialogTest()
  {
    Dialog.Error = [this](const QString& e) { Errors << e; };
  }
  bool Run(const std::function<void(TShortcutDialog&)>& act, QStringList& cmdLine, QString& name)
  {
    AnswerModal<TShortcutDialog>([act](TShortcutDialog& d) {
      act(d);
      // An OK that passed has closed the dialog already. One that was refused, or never pressed,
      // ends in Cancel, and Run gives false.
      if (d.isVisible())
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    return Dialog.Execute("Create Desktop shortcut", "Name of shortcut:", true, {"Daily", "Evening run", "Weekly"}, name,
                          cmdLine, QString(), "/home/me/.config/Tarnwick/");
  }
  // Clicks near the left edge at half height, where the box or radio mark is; the middle of a wide
  // control may lie beside its text.
  static void Tick(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

  TShortcutDialog Dialog;
  QStringList Errors;
};

TEST_F(ShortcutDialogTest, TheChoicesBecomeTheStartersArguments)
{
  QStringList cmd{"Daily", "/force"};
  QString name;
  ASSERT_TRUE(Run(
      [](TShortcutDialog& d) {
        EXPECT_TRUE(d.lbConfigs->item(0)->isSelected());
        // Adds to the preset Daily without clearing it, as the list takes several groups at once.
        d.lbConfigs->item(1)->setSelected(true);
        d.edName->setText("Evening backups");
        Tick(d.FActions->button(5));  // Shutdown
        Tick(d.cbTerm);
        Tick(d.cbWritelog);
        Tick(d.cbLockScreen);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
      },
      cmd, name));
  EXPECT_EQ(name, "Evening backups");
  // The order is the dialog's and not that of the clicks: cbTerm was ticked before cbWritelog, yet
  // /term comes last.
  EXPECT_EQ(cmd, QStringList({"Daily", "Evening run", "/force", "/logmode:1", "/lockscreen", "/end:shutdown", "/term"}));
}

TEST_F(ShortcutDialogTest, APresetCommandLineSetsTheControlsBack)
{
  // Presets in other spellings: weekly in lower case, and poweroff for the action that button 5
  // stands for.
  QStringList cmd{"weekly", "/force", "/end:poweroff", "/term", "/logmode:0", "/lockscreen", "/ini:/data/conf/"};
  QString name = "x";
  ASSERT_TRUE(Run(
      [](TShortcutDialog& d) {
        EXPECT_TRUE(d.lbConfigs->item(2)->isSelected());
        EXPECT_EQ(d.FActions->checkedId(), 5);
        EXPECT_TRUE(d.cbTerm->isChecked());
        EXPECT_FALSE(d.cbWritelog->isChecked());
        EXPECT_TRUE(d.cbLockScreen->isChecked());
        EXPECT_EQ(d.lbIniPath->text(), "/data/conf/");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
      },
      cmd, name));
  // The line is composed anew from the controls, not copied. Weekly takes the list's spelling,
  // poweroff comes back as shutdown, and /logmode:0 is gone because the log box is not ticked.
  EXPECT_EQ(cmd, QStringList({"Weekly", "/force", "/ini:/data/conf/", "/lockscreen", "/end:shutdown", "/term"}));
}

TEST_F(ShortcutDialogTest, TerminatingFollowsTheActionAndGoesOnlyWithTheEndOfTheSession)
{
  QStringList cmd{"Daily"};
  QString name = "n";
  ASSERT_TRUE(Run(
      [](TShortcutDialog& d) {
        EXPECT_FALSE(d.cbTerm->isEnabled());
        // An action that enables cbTerm is needed before it can be ticked. Going back to None must
        // both disable it and clear the tick, or a hidden /term would survive.
        Tick(d.FActions->button(4));  // Logoff
        Tick(d.cbTerm);
        Tick(d.FActions->button(0));  // None
        EXPECT_FALSE(d.cbTerm->isEnabled());
        EXPECT_FALSE(d.cbTerm->isChecked());
        Tick(d.FActions->button(2));  // Standby
        EXPECT_TRUE(d.cbTerm->isEnabled());
        Tick(d.cbTerm);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
      },
      cmd, name));
  // cbTerm was ticked again for Standby, but /term is left out: it is written with logoff or
  // shutdown, not with a suspend.
  EXPECT_EQ(cmd, QStringList({"Daily", "/force", "/suspend:standby"}));
}

TEST_F(ShortcutDialogTest, OkNeedsAGroupFirstThenAValidName)
{
  QStringList cmd;
  QString name;
  EXPECT_FALSE(Run(
      [](TShortcutDialog& d) {
        // The name is wrong from the start, yet the first OK reports the missing group. The second
        // reports the characters and puts the focus on the name; the third finds the name empty.
        d.edName->setText("a:b");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        d.lbConfigs->item(0)->setSelected(true);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.edName);
        d.edName->clear();
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
      },
      cmd, name));
  EXPECT_EQ(Errors, QStringList({"Please select at least one backup group!",
                                 "\"a:b\" contains invalid characters (* ? < > : \" / \\ |)!",
                                 "Please specify a name for this task!"}));
}

// The error as the real box shows it: the whole text, the bar and the
// angle brackets of the character list included, as plain text.
TEST(ShortcutDialogBox, TheInvalidNameErrorShowsItsWholeText)
{
  // Lets the real message box open, which this test reads.
  UseWindowMessages(true);
  TShortcutDialog dialog;  // with its own error box
  QString shown;
  // Starts as the opposite of what is expected, so the check at the end fails if the box is never
  // reached.
  Qt::TextFormat format = Qt::RichText;
  AnswerModal<TShortcutDialog>([&](TShortcutDialog& d) {
    d.lbConfigs->item(0)->setSelected(true);
    d.edName->setText("<night|day>");
    // The error box opens inside the OK click below, which does not return until the box is
    // answered, so its answer is registered first.
    AnswerModal<TShowMsgDialog>([&](TShowMsgDialog& box) {
      shown = box.stInfo->text();
      format = box.stInfo->textFormat();
      box.btClose->click();
    });
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    // The refused name left the dialog open; Cancel lets Execute return.
    QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
  });
  QStringList cmd;
  QString name;
  dialog.Execute("Create Desktop shortcut", "Name of shortcut:", true, {"Daily"}, name, cmd, QString(), "/x/");
  UseWindowMessages(false);
  EXPECT_EQ(shown, "\"<night|day>\" contains invalid characters (* ? < > : \" / \\ |)!");
  EXPECT_EQ(format, Qt::PlainText);
}

// The starter's command line lists the groups with commas: a group whose
// name holds one cannot be chosen.
TEST_F(ShortcutDialogTest, AGroupWithACommaInItsNameIsRefused)
{
  // Calls Execute itself and not through Run, whose fixed group list has no name with a comma.
  QStringList cmd;
  QString name = "Nightly";
  AnswerModal<TShortcutDialog>([](TShortcutDialog& d) {
    d.lbConfigs->item(1)->setSelected(true);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    // The refused group has to be deselected by hand. Selecting Daily alone would keep both, and
    // OK would be refused again.
    d.lbConfigs->item(1)->setSelected(false);
    d.lbConfigs->item(0)->setSelected(true);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  ASSERT_TRUE(Dialog.Execute("Create Desktop shortcut", "Name of shortcut:", true, {"Daily", "Mon, Tue"}, name, cmd,
                             QString(), "/x/"));
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("\"Mon, Tue\" contains a comma")) << Errors[0].toStdString();
  EXPECT_EQ(cmd.first(), "Daily");
}

}  // namespace
}  // namespace brisken
