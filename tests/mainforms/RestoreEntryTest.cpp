// The main window's ways into the restore and verify dialogs: the restore
// and verify lists' New (shown by the menu's "Restore files from backup"
// and "Verify backed-up files") and the tray's "Open dialog ..." open a new
// task pre-filled from the current backup task; a restore or verify task
// file handed over by a second start opens in its dialog.
#include "main/forms/BuMainForm.h"

#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/RestoreDlg.h"
#include "restore/forms/VerifyDlg.h"
#include "editor/BackupForm.h"
#include "main/forms/BackupPage.h"
#include "main/forms/TrayMenu.h"
#include "main/forms/ToolsPage.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/ControlByName.h"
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
  QString OpenedVerifySource(const std::function<void()>& open)
  {
    QString source;
    AnswerModal<TVerifyDialog>([&](TVerifyDialog& d) {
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

TEST_F(RestoreEntry, TheMenuAndTheTrayOpenANewVerifyTaskOfTheCurrentBackup)
{
  const QString task = ExampleTask("docs.buj", FDir.File("backups"));
  FForm->AddBackupTask(task);
  auto* menu = FForm->findChild<QAction*>("pmiVerify");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isEnabled());
  // The menu shows the verify list; its New opens the dialog.
  menu->trigger();
  ASSERT_EQ(FForm->ToolsPage()->CurrentIndex(), 1);
  QPushButton* bbNew = FForm->ToolsPage()->Page(TToolKind::Verify)->bbNew;
  ASSERT_TRUE(bbNew->isEnabled());
  EXPECT_TRUE(
      OpenedVerifySource([bbNew] { QTest::mouseClick(bbNew, Qt::LeftButton); }).startsWith(FDir.File("backups")));
  FForm->TrayMenu()->UpdateBoundItems();
  auto* tray = FForm->findChild<QAction*>("itVerifyDialog");
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(tray->isEnabled());
  EXPECT_TRUE(OpenedVerifySource([tray] { tray->trigger(); }).startsWith(FDir.File("backups")));
}

TEST_F(RestoreEntry, AVerifyTaskHandedOverOpensInTheDialog)
{
  const QString vfj = FDir.Write("tasks/check.vfj", ("[Verify]\r\nSource=" + FDir.File("somewhere") + "\r\n").toUtf8());
  EXPECT_EQ(OpenedVerifySource([&] {
              EXPECT_TRUE(FForm->ReceiveTaskFile({TInstanceRequest::Open, vfj}).Taken);
              QTest::qWait(50);
            }),
            FDir.File("somewhere"));
}

TEST_F(RestoreEntry, TheTraysCleanupEntryOpensTheCleanupDialogOfTheCurrentBackup)
{
  const QString task = ExampleTask("docs.buj", FDir.File("backups"));
  FForm->AddBackupTask(task);
  FForm->TrayMenu()->UpdateBoundItems();
  auto* tray = FForm->findChild<QAction*>("itCleanupDialog");
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(tray->isEnabled());
  QString dir;
  AnswerModal<TCleanUpDialog>([&](TCleanUpDialog& d) {
    dir = d.cbDir->currentText();
    EXPECT_TRUE(d.btnSchedTask->isEnabled()) << "the scheduler of the test's settings folder answers";
    QTest::mouseClick(d.btnBack, Qt::LeftButton);
  });
  tray->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(dir.startsWith(FDir.File("backups"))) << dir.toStdString();
}

// The task editor's "Verify backup ...": the backup of the task as the
// editor shows it, a destination typed there but not saved included.
TEST_F(RestoreEntry, TheEditorsVerifyBackupOpensTheDialogForTheBackupItShows)
{
  const QString task = ExampleTask("docs.buj", FDir.File("backups"));
  FForm->AddBackupTask(task);
  QString source;
  AnswerModal<TBackupForm>([&](TBackupForm& editor) {
    Control<QComboBox>(&editor, "BuDest")->setEditText(FDir.File("elsewhere"));
    auto* item = editor.findChild<QAction*>("itmVerifyBackup");
    ASSERT_NE(item, nullptr);
    emit Control<QMenu>(&editor, "pmMain")->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    source = OpenedVerifySource([item] { item->trigger(); });
    editor.reject();
  });
  FForm->BackupPage()->EditSelectedTask(0);
  EXPECT_TRUE(source.startsWith(FDir.File("elsewhere"))) << source.toStdString();
}

}  // namespace
