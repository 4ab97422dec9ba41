// The main window's ways into the restore dialog: the restore list's New
// (shown by the menu's "Restore files from backup") and the tray's "Open
// dialog ..." open a new task pre-filled
// from the current backup task; a restore task file handed over by a
// second start opens in the dialog.
#include "main/forms/BuMainForm.h"

#include "restore/forms/RestoreDlg.h"
#include "main/forms/BackupPage.h"
#include "main/forms/TrayMenu.h"
#include "main/forms/ToolsPage.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RestoreEntry : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    FForm = OpenWindow();
    // The dialog is a window: it shows only while window boxes are in use.
    UseWindowMessages(true);
  }
  void TearDown() override
  {
    FForm.reset();
    TMainWindowFixture::TearDown();
  }
  // What the dialog shows when it opens; it is closed again by its button.
  QString OpenedSource(const std::function<void()>& open)
  {
    QString source;
    AnswerModal<TRestoreDialog>([&](TRestoreDialog& d) {
      source = d.cbSource->currentText();
      QTest::mouseClick(d.bbtBack, Qt::LeftButton);
    });
    open();
    QApplication::processEvents();
    return source;
  }

  std::unique_ptr<TBuMainForm> FForm;
};

TEST_F(RestoreEntry, TheMenuAndTheTrayOpenANewTaskOfTheCurrentBackup)
{
  const QString task = ExampleTask("docs.buj", FDir.File("backups"));
  FForm->AddBackupTask(task);
  ASSERT_EQ(FForm->BackupPage()->CurrentTask(), task);
  auto* menu = FForm->findChild<QAction*>("pmiRestore");
  ASSERT_NE(menu, nullptr);
  // The menu shows the restore list; its New opens the dialog.
  menu->trigger();
  ASSERT_EQ(FForm->ToolsPage()->CurrentIndex(), 0);
  QPushButton* bbNew = FForm->ToolsPage()->Page(TToolKind::Restore)->bbNew;
  EXPECT_TRUE(OpenedSource([bbNew] { QTest::mouseClick(bbNew, Qt::LeftButton); }).startsWith(FDir.File("backups")));
  FForm->TrayMenu()->UpdateBoundItems();
  auto* tray = FForm->findChild<QAction*>("itRestoreDialog");
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(tray->isEnabled());
  EXPECT_TRUE(OpenedSource([tray] { tray->trigger(); }).startsWith(FDir.File("backups")));
}

TEST_F(RestoreEntry, ARestoreTaskHandedOverOpensInTheDialog)
{
  const QString rsj = FDir.Write("tasks/back.rsj", ("[Restore]\r\nSource=" + FDir.File("somewhere") + "\r\n").toUtf8());
  EXPECT_EQ(OpenedSource([&] {
              EXPECT_TRUE(FForm->ReceiveTaskFile({TInstanceRequest::Open, rsj}).Taken);
              QTest::qWait(50);
            }),
            FDir.File("somewhere"));
}

}  // namespace
