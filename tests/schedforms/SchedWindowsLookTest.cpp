// Each scheduler window drawn offscreen in the light and the dark style at
// its default and its minimum size, with no text cut off (saved for review
// to $TN_SCREENSHOT_DIR).
#include "SchedFormsSupport.h"

#include "foundation/DateTimeUtils.h"
#include "scheduling/TaskStore.h"

#include "scheduling/forms/AdvancedScheduleDlg.h"
#include "scheduling/forms/ErrorActionDlg.h"
#include "scheduling/forms/SelSchedTaskDlg.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "ui/InputTextDialog.h"
#include "ui/RadioGroup.h"
#include "ui/StyleUtils.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Opens the scheduler windows in turn for each run of GalleryRuns(), in that run's language and
// light or dark mode, and passes them to CheckWindowLook. The sandbox store is filled first, so
// the task list has rows with a good, a failed and a missing run. Each callback is given to
// AnswerModal before the call that opens its window, checks the window while it is up and then
// closes it, which lets the call return. The wizard is taken through its pages by clicks.
class SchedWindowsLook : public TWindowedTest {
protected:
  void TearDown() override
  {
    // The mode is not tied to a window, so it is set back for whatever test runs next in this
    // process.
    SelectDarkMode(false);
    TWindowedTest::TearDown();
  }
};

TEST_F(SchedWindowsLook, EveryWindowInBothStylesAtDefaultAndMinimumSize)
{
  TSchedSandbox box;
  auto scheduler = box.Connect();
  const QString program = box.Dir.File("bin/tarnwick");
  // As a list looks in use: runs that went well and one that failed, a
  // task of another program, a hidden one, and long parameters.
  struct TRow {
    const char* Name;
    QString Program;
    QStringList Args;
    bool Hidden;
    int DaysAgo;  // of the last run; 0 never ran
    qint32 Result;
  } const rows[] = {
      {"Daily backup", program,
       {"/force", "/home/someone/Documents/Backup tasks/Daily documents and photos.buj", "/prompt:delay", "/wait:3",
        "/logmode:3", "/ini:/home/someone/.config/Tarnwick/another settings file.ini"},
       false, 1, 0},
      {"Photos to the NAS", program, {"/force", "Photos.buj"}, false, 2, 4},
      {"Cleaner", "/usr/bin/rm", {"-rf", "/tmp/cache"}, true, 0, 0},
  };
  // A TDateTime counts in days: the floor is midnight today, and today - 30 + 0.75 is 18:00 thirty
  // days ago.
  const TDateTime today = std::floor(NowDateTime());
  for (const TRow& row : rows) {
    auto task = NewProgramTask(*scheduler, row.Program, row.Args);
    task->SetDate(today - 30 + 0.4);
    task->SetAuthor(QStringLiteral("someone"));
    task->Settings().SetHidden(row.Hidden);
    task->NewTrigger(TTaskTriggerType::ttDaily)->SetStartTime(today - 30 + 0.75);
    TTaskTrigger* weekly = task->NewTrigger(TTaskTriggerType::ttWeekly);
    weekly->SetStartTime(today - 30 + 0.5);
    // A bit for each weekday, where 2 is Monday.
    weekly->SetDaysOfWeek(2);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QString::fromLatin1(row.Name), *task, QString(), QString()), 0);
    // A row with DaysAgo 0 gets no state at all, which is how a task that never ran looks in the
    // store.
    if (row.DaysAgo > 0) {
      TTaskRunState state;
      state.LastRunTime = today - row.DaysAgo + 0.75;
      state.LastResult = row.Result;
      // The state is filed under the task's path, with a leading backslash, while RegisterTask
      // takes the bare name.
      scheduler->Context().Store.WriteState(u'\\' + QString::fromLatin1(row.Name), state);
    }
  }
  const QString tasks = box.Dir.File("tasks");
  QDir().mkpath(tasks);
  QFile(tasks + "/Daily.buj").open(QIODevice::WriteOnly);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Lives to the end of the round, so the windows below are built while it is in force.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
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
      // The task with the long parameters, shortened in its field.
      const auto rows = d.lvTasks->findItems(QStringLiteral("Daily backup"), Qt::MatchExactly);
      ASSERT_EQ(rows.size(), 1);
      d.lvTasks->setCurrentItem(rows.first());
      // The selection and the layout have to settle before widths are measured.
      QApplication::processEvents();
      // At the default size every column shows whole, with its heading.
      QHeaderView* header = d.lvTasks->header();
      int columns = 0;
      for (int c = 0; c < header->count(); ++c) {
        SCOPED_TRACE(d.lvTasks->headerItem()->text(c).toStdString());
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        // QTreeView makes sizeHintForColumn protected, while it is public in the base class, hence
        // the cast.
        EXPECT_GE(header->sectionSize(c), static_cast<QAbstractItemView*>(d.lvTasks)->sizeHintForColumn(c));
        columns += header->sectionSize(c);
      }
      EXPECT_LE(columns, d.lvTasks->viewport()->width()) << "no column scrolled out of sight";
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
      // Button i of rgCycle brings up the page named by pages[i], so the two must keep one order.
      for (int i = 0; i < 6; ++i) {
        Click(d.rgCycle->Button(i));
        CheckWindowLook(&d, QStringLiteral("sched-wizard-") + pages[i], dark);
      }
      Click(d.btnNext);
      CheckWindowLook(&d, "sched-wizard-account", dark);
      d.reject();
    });
    // -1 asks for a new task; the name question and the wizard both open inside this call.
    wizard.Execute(-1, TTnAction::paBackup, tasks, QStringLiteral("Daily.buj"), QString(), false);
  }
}

}  // namespace
