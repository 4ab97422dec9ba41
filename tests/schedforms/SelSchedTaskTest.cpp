// The list of scheduled tasks, driven by clicks: what it shows of the
// store, and its switch, run, stop and delete acting on the store.
#include "SchedFormsSupport.h"

#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "scheduling/TaskStore.h"
#include "scheduling/forms/SelSchedTaskDlg.h"
#include "tests/support/EventWait.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral("/opt/suite/tarnwick");

class SelSchedTask : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    FScheduler = FBox.Connect();
  }

  // A task of program with one daily trigger, and optionally a past run.
  void Add(const QString& name, const QString& program, TDateTime lastRun = 0, qint32 result = 0)
  {
    auto task = NewProgramTask(*FScheduler, program, {QStringLiteral("/force"), QStringLiteral("Daily.buj")});
    task->NewTrigger(TWinTaskTriggerType::ttDaily)->SetStartTime(std::floor(NowDateTime()) + 1 + 0.5);
    ASSERT_GE(FScheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0);
    if (lastRun > 0) {
      TTaskRunState state;
      state.LastRunTime = lastRun;
      state.LastResult = result;
      FScheduler->Context().Store.WriteState(u'\\' + name, state);
    }
  }

  TModalResult Open(std::function<void(TSelectSchedTaskDialog&)> act, int& taskIndex, int& trgIndex)
  {
    AnswerModal<TSelectSchedTaskDialog>(act);
    return SelectScheduledTask(QStringLiteral("Backup"), FScheduler.get(), QStringLiteral("tarnwick"), taskIndex,
                               trgIndex);
  }

  static QTreeWidgetItem* Row(TSelectSchedTaskDialog& d, const QString& name)
  {
    const auto found = d.lvTasks->findItems(name, Qt::MatchExactly, TSelectSchedTaskDialog::colName);
    return found.isEmpty() ? nullptr : found.first();
  }
  static void ClickRow(TSelectSchedTaskDialog& d, const QString& name)
  {
    QTreeWidgetItem* item = Row(d, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::mouseClick(d.lvTasks->viewport(), Qt::LeftButton, {}, d.lvTasks->visualItemRect(item).center());
  }
  static void ClickHeader(TSelectSchedTaskDialog& d, int column)
  {
    QHeaderView* h = d.lvTasks->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }
  static QImage IconImage(QTreeWidgetItem* item) { return item->icon(0).pixmap(16).toImage(); }
  static QStringList Names(TSelectSchedTaskDialog& d)
  {
    QStringList names;
    for (int i = 0; i < d.lvTasks->topLevelItemCount(); ++i)
      names << d.lvTasks->topLevelItem(i)->text(TSelectSchedTaskDialog::colName);
    return names;
  }

  TSchedSandbox FBox;
  std::unique_ptr<TWinTaskScheduler> FScheduler;
};

TEST_F(SelSchedTask, NoTaskOfTheProgramAnswersNoWithoutAWindow)
{
  // Another program of the suite shows its own tasks.
  Add(QStringLiteral("Other"), QStringLiteral("/opt/suite/brisken"));
  int task = 5, trg = 5;
  EXPECT_EQ(SelectScheduledTask(QStringLiteral("Backup"), FScheduler.get(), QStringLiteral("tarnwick"), task, trg),
            TModalResult::mrNo);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SelSchedTask, ListsTheProgramsTasksWithStatusRunsDetailsAndSortsByTime)
{
  const TDateTime today = std::floor(NowDateTime());
  Add(QStringLiteral("Alpha"), Program, today - 2 + 0.25, 0);
  Add(QStringLiteral("Beta"), Program);
  Add(QStringLiteral("Gamma"), Program, today - 1 + 0.25, qint32(0x80070005));
  Add(QStringLiteral("Starter"), QStringLiteral("/opt/suite/brisken"));
  int task = -1, trg = -1;
  const TModalResult r = Open(
      [&](TSelectSchedTaskDialog& d) {
        EXPECT_EQ(Names(d), (QStringList{"Alpha", "Beta", "Gamma"})) << "not the starter's task";
        QTreeWidgetItem* alpha = Row(d, "Alpha");
        EXPECT_EQ(alpha->text(TSelectSchedTaskDialog::colStatus), QStringLiteral("Ready"));
        EXPECT_FALSE(alpha->text(TSelectSchedTaskDialog::colLastRun).isEmpty());
        EXPECT_FALSE(alpha->text(TSelectSchedTaskDialog::colNextRun).isEmpty());
        EXPECT_EQ(Row(d, "Beta")->text(TSelectSchedTaskDialog::colLastRun), QStringLiteral("Not yet run"));
        EXPECT_NE(IconImage(alpha), IconImage(Row(d, "Gamma"))) << "a failed last run is marked";
        EXPECT_TRUE(alpha->toolTip(0).isEmpty());
        EXPECT_FALSE(Row(d, "Gamma")->toolTip(0).isEmpty());
        // Newest run first, then the other way; the task that never ran keeps one place.
        ClickHeader(d, TSelectSchedTaskDialog::colLastRun);
        EXPECT_EQ(Names(d), (QStringList{"Gamma", "Alpha", "Beta"}));
        ClickHeader(d, TSelectSchedTaskDialog::colLastRun);
        EXPECT_EQ(Names(d), (QStringList{"Beta", "Alpha", "Gamma"}));
        ClickRow(d, "Gamma");
        EXPECT_EQ(d.edApplication->text(), Program);
        EXPECT_EQ(d.edParameters->text(), QStringLiteral("/force Daily.buj"));
        EXPECT_EQ(d.edComment->text(), QStringLiteral("This task was created by Tarnwick"));
        ASSERT_EQ(d.lbTriggers->count(), 1);
        EXPECT_TRUE(d.lbTriggers->item(0)->text().startsWith(QStringLiteral("1: ")));
        Click(d.btbEdit);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrOk);
  EXPECT_EQ(task, FScheduler->TaskFolder()->IndexOfTask("Gamma"));
  EXPECT_EQ(trg, 0);
}

TEST_F(SelSchedTask, TheSwitchDisablesAndEnablesTheTaskInTheStore)
{
  Add(QStringLiteral("Alpha"), Program);
  int task = -1, trg = -1;
  Open(
      [&](TSelectSchedTaskDialog& d) {
        EXPECT_TRUE(d.tsStatus->isChecked());
        Click(d.tsStatus);
        EXPECT_FALSE(FBox.Connect()->TaskFolder()->Tasks(0)->Enabled());
        EXPECT_EQ(Row(d, "Alpha")->text(TSelectSchedTaskDialog::colStatus), QStringLiteral("Disabled"));
        EXPECT_FALSE(d.btbRun->isEnabled());
        Click(d.tsStatus);
        EXPECT_TRUE(FBox.Connect()->TaskFolder()->Tasks(0)->Enabled());
        EXPECT_TRUE(d.btbRun->isEnabled());
        Click(d.btbCancel);
      },
      task, trg);
}

// The runner the store starts is a script that records its arguments; a
// run in progress is a lock on the task's lock file and the process id in
// its state, as the runner keeps them.
TEST_F(SelSchedTask, RunStartsTheRunnerAndStopEndsTheRunningProgram)
{
  const QString record = FBox.Dir.File("ran.txt");
  const QString runner = FBox.Dir.File("runner.sh");
  {
    QFile f(runner);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n").toUtf8());
  }
  QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  TSchedulerPaths paths = FBox.Paths();
  paths.RunnerProgram = runner;
  std::unique_ptr<TWinTaskScheduler> scheduler;
  ConnectTaskScheduler(scheduler, paths);
  FScheduler = std::move(scheduler);
  Add(QStringLiteral("Alpha"), Program);

  QProcess program;
  program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(program.waitForStarted());
  TFileHandle lock;
  int task = -1, trg = -1;
  Open(
      [&](TSelectSchedTaskDialog& d) {
        AnswerConfirm(true);
        Click(d.btbRun);
        EXPECT_TRUE(ServeEventsUntil([&] { return QFile::exists(record); }, 5000));
        QFile f(record);
        f.open(QIODevice::ReadOnly);
        EXPECT_TRUE(f.readAll().contains("/schedrun:\\Alpha"));

        // The run takes its lock; within a second or two the list shows it.
        const TTaskStore& store = FScheduler->Context().Store;
        int error = 0;
        lock = TFileHandle(OpenPath(store.LockFileName("\\Alpha"), TOpenMode::OpenOrCreateNoFollow, 0600, &error));
        ASSERT_EQ(TryLockHandle(lock.Get()), 0);
        TTaskRunState state;
        state.Pid = program.processId();
        store.WriteState("\\Alpha", state);
        EXPECT_TRUE(ServeEventsUntil([&] { return Row(d, "Alpha")->text(1) == QStringLiteral("Running"); }, 3000));
        ClickRow(d, "Alpha");
        EXPECT_EQ(d.btbRun->text(), QStringLiteral("Stop task"));
        EXPECT_FALSE(d.tsStatus->isEnabled()) << "no switch while it runs";
        AnswerConfirm(true);
        Click(d.btbRun);
        EXPECT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(5000)) << "Stop ends the program";
        lock.Close();
        EXPECT_TRUE(ServeEventsUntil([&] { return Row(d, "Alpha")->text(1) == QStringLiteral("Ready"); }, 3000));
        Click(d.btbCancel);
      },
      task, trg);
}

TEST_F(SelSchedTask, DeleteRemovesTheTaskAndTheLastOneClosesTheList)
{
  Add(QStringLiteral("Alpha"), Program);
  Add(QStringLiteral("Beta"), Program);
  int task = -1, trg = -1;
  TModalResult r = Open(
      [&](TSelectSchedTaskDialog& d) {
        ClickRow(d, "Alpha");
        AnswerConfirm(true);
        Click(d.btnDelete);
        EXPECT_EQ(Names(d), QStringList{"Beta"});
        Click(d.btbEdit);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrYes) << "a deletion reports a change, whatever closed the list";
  EXPECT_EQ(FBox.Connect()->TaskFolder()->IndexOfTask("Alpha"), -1);
  r = Open(
      [&](TSelectSchedTaskDialog& d) {
        AnswerConfirm(true);
        Click(d.btnDelete);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrYes);
  EXPECT_EQ(FBox.Connect()->TaskFolder()->TaskCount(), 0);
}

}  // namespace
