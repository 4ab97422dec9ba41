// Each scheduler window drawn offscreen in the light and the dark style at
// its default and its minimum size, with no text cut off (saved for review
// to $TN_SCREENSHOT_DIR).
#include "SchedFormsSupport.h"

#include "scheduling/forms/AdvancedScheduleDlg.h"
#include "scheduling/forms/ErrorActionDlg.h"
#include "scheduling/forms/SelSchedTaskDlg.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "ui/InputTextDialog.h"
#include "ui/RadioGroup.h"
#include "ui/StyleUtils.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

class SchedWindowsLook : public TWindowedTest {
protected:
  void TearDown() override
  {
    SelectDarkMode(false);
    TWindowedTest::TearDown();
  }
};

TEST_F(SchedWindowsLook, EveryWindowInBothStylesAtDefaultAndMinimumSize)
{
  TSchedSandbox box;
  auto scheduler = box.Connect();
  const QString program = box.Dir.File("bin/tarnwick");
  for (const char* name : {"Daily backup", "Photos to the NAS"}) {
    auto task = NewProgramTask(*scheduler, program, {QStringLiteral("/force"), QStringLiteral("Daily.buj")});
    task->NewTrigger(TWinTaskTriggerType::ttWeekly);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QString::fromLatin1(name), *task, QString(), QString()), 0);
  }
  const QString tasks = box.Dir.File("tasks");
  QDir().mkpath(tasks);
  QFile(tasks + "/Daily.buj").open(QIODevice::WriteOnly);
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    AnswerModal<TAdvancedScheduleDialog>([dark](TAdvancedScheduleDialog& d) {
      CheckWindowLook(&d, "sched-advanced", dark);
      d.reject();
    });
    TAdvancedSettings adv;
    EditAdvancedSettings(adv);
    AnswerModal<TErrorActionDialog>([dark](TErrorActionDialog& d) {
      CheckWindowLook(&d, "sched-error-actions", dark);
      d.reject();
    });
    int mask = 3;
    EditErrorActions(QPoint(40, 40), QStringLiteral("Shutdown"), mask);
    AnswerModal<TSelectSchedTaskDialog>([dark](TSelectSchedTaskDialog& d) {
      CheckWindowLook(&d, "sched-task-list", dark);
      d.reject();
    });
    int task = -1, trg = -1;
    SelectScheduledTask(QStringLiteral("Backup"), scheduler.get(), QStringLiteral("tarnwick"), task, trg);

    TTaskScheduleDialog wizard;
    wizard.InitTaskScheduler(scheduler.get());
    wizard.RunningProgram = program;
    AnswerModal<TInputTextDialog>([](TInputTextDialog& d) { Click(d.OKBtn); });
    AnswerModal<TTaskScheduleDialog>([dark](TTaskScheduleDialog& d) {
      CheckWindowLook(&d, "sched-wizard-program", dark);
      Click(d.btnNext);
      const char* pages[] = {"daily", "weekly", "monthly", "once", "logon", "wake-up"};
      for (int i = 0; i < 6; ++i) {
        Click(d.rgCycle->Button(i));
        CheckWindowLook(&d, QStringLiteral("sched-wizard-") + pages[i], dark);
      }
      Click(d.btnNext);
      CheckWindowLook(&d, "sched-wizard-account", dark);
      d.reject();
    });
    wizard.Execute(-1, TTnAction::paBackup, tasks, QStringLiteral("Daily.buj"), QString(), false);
  }
}

}  // namespace
