// The "Scheduled tasks" button of the restore, verify and cleanup dialogs:
// the task is saved first, then the scheduler's own wizard registers a task
// that runs the saved file with the job's option. Read back from a private
// scheduler store through a second connection.
#include "RestoreDialogFixture.h"

#include "foundation/ProgramState.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/ToolSchedule.h"
#include "restore/forms/VerifyDlg.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "tests/schedforms/SchedFormsSupport.h"
#include "ui/InputTextDialog.h"

#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>

namespace {

struct TKindCase {
  const char* Name;
  const char* File;    // the task file saved in the dialog
  const char* Stored;  // the scheduled task's name
  const char* Option;  // the job's option on its command line
};

class ToolSchedule : public RestoreDialogTest, public ::testing::WithParamInterface<TKindCase> {
protected:
  void TearDown() override
  {
    SetToolScheduler(nullptr);
    RestoreDialogTest::TearDown();
  }
};

TEST_P(ToolSchedule, TheButtonSavesTheTaskAndTheWizardRegistersItsRun)
{
  const TKindCase c = GetParam();
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect();
  ASSERT_NE(scheduler, nullptr);
  // The tasks run the suite's program, whose options the wizard knows.
  SetToolScheduler(scheduler.get(), QStringLiteral(TN_TARNWICK));
  ASSERT_TRUE(ToolSchedulerAvailable());
  SaveName = Dir.File("tasks/") + QString::fromLatin1(c.File);

  // Each dialog as the program opens it, its button connected to the wizard.
  std::unique_ptr<QDialog> dialog;
  QPushButton* button = nullptr;
  const QString kind = QString::fromLatin1(c.Name);
  if (kind == "restore") {
    Dialog->ScheduleTask = ToolScheduleHook(TTnAction::paRestore);
    Dialog->PrepareNewTask(QString());
    button = Dialog->btnSchedTask;
    Dialog->show();
  } else if (kind == "verify") {
    auto* verify = new TVerifyDialog;
    dialog.reset(verify);
    verify->Init(IniName);
    verify->ChooseTaskFile = Dialog->ChooseTaskFile;
    verify->ScheduleTask = ToolScheduleHook(TTnAction::paVerify);
    verify->PrepareNewTask(QString());
    button = verify->btnSchedTask;
    verify->show();
  } else {
    auto* cleanup = new TCleanUpDialog;
    dialog.reset(cleanup);
    cleanup->Init(IniName);
    cleanup->ChooseTaskFile = [this](bool save, const QString&, const QString&) { return save ? SaveName : QString(); };
    cleanup->ScheduleTask = ToolScheduleHook(TTnAction::paCleanup);
    button = cleanup->btnSchedTask;
    cleanup->show();
  }
  // The program enables it where the scheduler answers.
  button->setEnabled(true);
  QApplication::processEvents();

  QString question;
  AnswerBox("Yes", &question);
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) { Click(d.OKBtn); });
  bool wizardShown = false;
  AnswerModal<TTaskScheduleDialog>([&](TTaskScheduleDialog& d) {
    wizardShown = true;
    EXPECT_TRUE(d.edTasks->text().contains(QString::fromLatin1(c.File))) << d.edTasks->text().toStdString();
    for (int step = 0; step < 3; ++step)
      Click(d.btnNext);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(question, "Use current settings?");
  EXPECT_TRUE(QFileInfo::exists(SaveName)) << "saved before it is scheduled";
  EXPECT_TRUE(wizardShown);

  const std::unique_ptr<TTaskScheduler> reader = box.Connect();
  const int index = reader->TaskFolder()->IndexOfTask(QString::fromLatin1(c.Stored));
  ASSERT_GE(index, 0) << c.Stored;
  const QStringList args = reader->TaskFolder()->Tasks(index)->Definition()->Actions(0)->ArgumentList();
  ASSERT_GE(args.size(), 2) << args.join(' ').toStdString();
  EXPECT_EQ(args[0], SaveName);
  EXPECT_EQ(args[1], QString::fromLatin1(c.Option));
  if (dialog)
    dialog->close();
  else
    Dialog->close();
}

INSTANTIATE_TEST_SUITE_P(Each, ToolSchedule,
                         ::testing::Values(TKindCase{"restore", "back.rsj", "Restore-back", "/restore"},
                                           TKindCase{"verify", "check.vfj", "Verify-check", "/verify"},
                                           TKindCase{"cleanup", "old.cuj", "Cleanup-old", "/clean"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
