// The application dialog driven by its controls: which program and account
// it gives back, the checks before it closes, program selection, F11 and
// its section of the settings file.
#include "programs/brisken/forms/AppDlg.h"

#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brisken {
namespace {

class AppDialogTest : public ::testing::Test {
protected:
  AppDialogTest()
  {
    Dialog.Prompts.SelectProgram = [this](const QString& title, const QString& folder) {
      Asked << title + " in " + folder;
      return Selected;
    };
    Dialog.Prompts.Error = [this](const QString& e) { Errors << e; };
    Dialog.Prompts.Notice = [this](const QString& n) { Notices << n; };
  }

  // Opens the dialog for User, lets act work its controls and press a
  // button; a dialog still open afterwards is closed.
  bool Run(const std::function<void(TAppDialog&)>& act)
  {
    AnswerModal<TAppDialog>([act](TAppDialog& d) {
      act(d);
      if (d.isVisible())
        QTest::mouseClick(d.CloseBtn, Qt::LeftButton);
    });
    return Dialog.Execute(User, App);
  }

  TTempDir Dir;
  TAppDialog Dialog;
  QString User = QStringLiteral("backup");
  QString App;
  QString Selected;
  QStringList Asked, Errors, Notices;
};

TEST_F(AppDialogTest, TheFileManagerStartsWithTheConfirmedAccount)
{
  const QString fm = Dir.WriteScript("bin/files", "exit 0\n");
  ASSERT_TRUE(Run([&](TAppDialog& d) {
    EXPECT_EQ(d.edAccount->text(), "backup");
    d.edFileMgr->setText(fm);
    d.edAccount->setText("archive");
    QTest::mouseClick(d.bbStartFileMgr, Qt::LeftButton);
  }));
  EXPECT_EQ(Dialog.Mode, TAppMode::amFileMgr);
  EXPECT_EQ(App, fm);
  EXPECT_EQ(User, "archive");
}

TEST_F(AppDialogTest, CloseChangesNothing)
{
  EXPECT_FALSE(Run([](TAppDialog& d) { d.edAccount->setText("other"); }));
  EXPECT_EQ(User, "backup");
  EXPECT_TRUE(App.isEmpty());
}

TEST_F(AppDialogTest, AMissingFileManagerKeepsTheDialogOpen)
{
  EXPECT_FALSE(Run([&](TAppDialog& d) {
    d.edFileMgr->setText(Dir.File("nothing"));
    QTest::mouseClick(d.bbStartFileMgr, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
  }));
  EXPECT_EQ(Errors, QStringList({"Please specify a file manager!"}));
}

// The program of the application text is its first word; a path with a
// blank passes only in double quotes, and the rest are its arguments.
TEST_F(AppDialogTest, AnApplicationPathWithABlankNeedsQuotes)
{
  const QString tool = Dir.WriteScript("my tools/view", "exit 0\n");
  EXPECT_FALSE(Run([&](TAppDialog& d) {
    d.cbApp->setEditText(tool + " --all");
    QTest::mouseClick(d.bbStartApp, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
  }));
  EXPECT_EQ(Errors, QStringList({"Please specify an application!"}));
  ASSERT_TRUE(Run([&](TAppDialog& d) {
    d.cbApp->setEditText("\"" + tool + "\" --all");
    QTest::mouseClick(d.bbStartApp, Qt::LeftButton);
  }));
  EXPECT_EQ(Dialog.Mode, TAppMode::amApp);
  EXPECT_EQ(App, "\"" + tool + "\" --all");
}

TEST_F(AppDialogTest, ASelectedProgramHeadsTheListQuotedWhenItHoldsABlank)
{
  Selected = Dir.WriteScript("my tools/view", "exit 0\n");
  ASSERT_TRUE(Run([&](TAppDialog& d) {
    QTest::mouseClick(d.bbSelApp, Qt::LeftButton);
    EXPECT_EQ(d.cbApp->itemText(0), "\"" + Selected + "\"");
    QTest::mouseClick(d.bbStartApp, Qt::LeftButton);
  }));
  EXPECT_EQ(Asked, QStringList({"Select application in /usr/bin"}));
  EXPECT_EQ(App, "\"" + Selected + "\"");
}

TEST_F(AppDialogTest, F11ShowsTheHintOfTheFocusedControl)
{
  Run([](TAppDialog& d) {
    d.edAccount->setFocus();
    QTest::keyClick(&d, Qt::Key_F11);
  });
  EXPECT_EQ(Notices, QStringList({"User account"}));
}

TEST_F(AppDialogTest, ItsSectionIsReadAndWrittenWithoutLosingOtherKeys)
{
  const QString ini = Dir.Write("Brisken.ini", "[Applications]\r\nFileManager=/usr/bin/fm\r\nApplication=/usr/bin/a -x\r\n"
                                               "App0=/usr/bin/a -x\r\nApp1=/usr/bin/b\r\nApp2=/usr/bin/c\r\n"
                                               "[Config]\r\nTaskCount=0\r\n");
  {
    TAppDialog d;
    d.LoadFromIni(ini, "Applications");
    EXPECT_EQ(d.edFileMgr->text(), "/usr/bin/fm");
    EXPECT_EQ(d.cbApp->currentText(), "/usr/bin/a -x");
    EXPECT_EQ(d.cbApp->count(), 3);
    d.cbApp->removeItem(2);
    d.edFileMgr->setText("/usr/bin/other");
  }  // written when the dialog goes
  const TMemIniFile saved(ini);
  EXPECT_EQ(saved.ReadString("Applications", "FileManager", ""), "/usr/bin/other");
  EXPECT_EQ(saved.ReadString("Applications", "App1", ""), "/usr/bin/b");
  // A removed entry does not come back at the next start.
  EXPECT_FALSE(saved.ValueExists("Applications", "App2"));
  EXPECT_TRUE(saved.ValueExists("Applications", "Width"));
  EXPECT_EQ(saved.ReadString("Config", "TaskCount", ""), "0");
}

}  // namespace
}  // namespace brisken
