// The backup page, the automatic-backup page, the tools page (restore,
// verify and cleanup lists) and the scheduler page of the main window drawn with populated lists in the light and the
// dark style, at the window's default and its minimum size, with every
// text whole (saved to $TN_SCREENSHOT_DIR for review).
#define TN_TARNWICK "/bin/false"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/SchedulerPage.h"
#include "main/forms/ToolsPage.h"

#include "foundation/BuConsts.h"
#include "scheduling/WinTask.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTreeWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class PagesLook : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    SetUserManagerForTesting(&FManager);
  }
  void TearDown() override
  {
    SetUserManagerForTesting(nullptr);
    TMainWindowFixture::TearDown();
  }
  QString TaskFile(const QString& name, const QByteArray& text)
  {
    QFile f(FSettings.TaskFolder + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }
  TFakeUserManager FManager;
};

TEST_F(PagesLook, ToolsAndSchedulerPagesInLightAndDarkStyle)
{
  const QString backup = FDir.File("backup");
  TaskFile("documents back.rsj", ("[Restore]\r\nSource=" + backup + "\r\nDestDir=" + FDir.File("restored") +
                                  "\r\nMode=3\r\nTimeCount=14\r\nFilterMode=1\r\nFilter=*.odt;*.pdf\r\nOverwrite=1\r\n")
                                     .toUtf8());
  TaskFile("photos.rsj", "[Restore]\r\nSource=/media/stick/photos.zip\r\nRestoreMode=2\r\nOrigin=1\r\n");
  TaskFile("check.vfj", ("[Verify]\r\nSource=" + backup + "\r\nOrigin=0\r\nDestDir=/home/me/Documents\r\n").toUtf8());
  TaskFile("weekly.vfj", "[Verify]\r\nSource=/media/stick/week.zip\r\nVerifyMode=1\r\nMode=6\r\nTimeCount=2\r\n");
  TaskFile("old copies.cuj", ("[Cleanup]\r\nDirectory=" + backup +
                              "\r\nSubject=2\r\nFilterMode=1\r\nFilter=*.bak\r\nMode=3\r\nTimeCount=6\r\nTypes=2\r\n"
                              "TypeList=.iso,.img\r\nSync=1\r\n")
                                 .toUtf8());
  TaskFile("tmp.cuj", ("[Cleanup]\r\nDirectory=" + backup + "\r\nMode=1\r\nTimeCount=30\r\n").toUtf8());
  WriteSettings({"MyRestore/Count=2", "MyRestore/Task0=documents back.rsj", "MyRestore/Task1=photos.rsj",
                 "MyVerify/Count=2", "MyVerify/Task0=check.vfj", "MyVerify/Task1=weekly.vfj", "MyCleanup/Count=2",
                 "MyCleanup/Task0=old copies.cuj", "MyCleanup/Task1=tmp.cuj"});
  {
    std::unique_ptr<TWinTaskScheduler> scheduler;
    ASSERT_GE(ConnectTaskScheduler(scheduler), 0);
    const QString program = "/usr/bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const char* name : {"Backup-Documents every evening", "Restore-Photos"}) {
      auto task = NewProgramTask(*scheduler, program, {FSettings.TaskFolder + "documents back.rsj", "/restore"});
      task->NewTrigger(TWinTaskTriggerType::ttDaily);
      task->NewTrigger(TWinTaskTriggerType::ttWeekly);
      ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0);
    }
  }
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    const auto check = [&](const QString& name) {
      for (bool minimum : {false, true}) {
        form->resize(minimum ? form->minimumSize() : QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight));
        QApplication::processEvents();
        const QString shot = name + (minimum ? "-minimum" : "");
        CheckStyledShot(form->grab().toImage(), shot, dark);
        EXPECT_EQ(ClippedTexts(*form), QStringList()) << shot.toStdString() << (dark ? " dark" : " light");
      }
    };
    for (int page = 0; page < 3; ++page) {
      form->ShowToolsPage(page);
      ASSERT_EQ(form->ToolsPage()->CurrentPage()->Names().size(), 2);
      check(QStringList{"main-window-restore-page", "main-window-verify-page", "main-window-cleanup-page"}[page]);
    }
    form->ShowSchedulerPage(-1);
    ASSERT_EQ(form->SchedulerPage()->lvTasks->topLevelItemCount(), 2);
    check("main-window-scheduler-page");
  }
  SelectDarkMode(false);
}

TEST_F(PagesLook, BackupAndScheduleFitAtDefaultAndMinimumSize)
{
  const QString task = TaskFile("documents every evening.buj",
                                ("[Global]\r\nNote=\"Letters, photos and the tax papers\"\r\nDestination=" +
                                 FDir.File("backup") + "\r\nLogFile=2\r\nSyncMode=1\r\nDirCount=1\r\n[Dir000]\r\nSource=" +
                                 FDir.File("documents") + "\r\nEnabled=1\r\nBackupMode=1\r\n")
                                    .toUtf8());
  WriteSettings({"MyBackup/Count=1", "MyBackup/Task0=documents every evening.buj", "Config/TaskCount=16",
                 "AutoTask0/Name=" + task, "AutoTask0/Mode=4", "AutoTask0/BackupTime=64800000 ; 18:00:00"});
  {
    // A scheduled task runs it too: the page shows the scheduler mark.
    std::unique_ptr<TWinTaskScheduler> scheduler;
    ASSERT_GE(ConnectTaskScheduler(scheduler), 0);
    const QString program = "/usr/bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    auto scheduled = NewProgramTask(*scheduler, program, {"/force", task});
    scheduled->NewTrigger(TWinTaskTriggerType::ttDaily);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask("Documents", *scheduled, QString(), QString()), 0);
  }
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    const auto check = [&](const QString& name) {
      for (bool minimum : {false, true}) {
        form->resize(minimum ? form->minimumSize() : QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight));
        QApplication::processEvents();
        const QString shot = name + (minimum ? "-minimum" : "");
        CheckStyledShot(form->grab().toImage(), shot, dark);
        EXPECT_EQ(ClippedTexts(*form), QStringList()) << shot.toStdString() << (dark ? " dark" : " light");
      }
    };
    form->ShowBackupPage();
    ASSERT_FALSE(form->BackupPage()->CurrentTask().isEmpty());
    EXPECT_TRUE(form->BackupPage()->findChild<QToolButton*>("imgSched")->isVisibleTo(form->BackupPage()));
    check("main-window-backup-page");
    form->ShowAutoBackups(0);
    check("main-window-auto-page");
  }
  SelectDarkMode(false);
}

}  // namespace
