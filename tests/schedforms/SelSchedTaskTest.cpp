// The list of scheduled tasks, driven by clicks: what it shows of the
// store, and its switch, run, stop and delete acting on the store.
#include "SchedFormsSupport.h"

#include "foundation/MsgTypes.h"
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
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Clicks through the window of SelectScheduledTask and compares what it shows and does with the
// store in a sandbox. Add registers tasks, with a past run if one is given, and Open hands the
// test's callback to AnswerModal before it calls SelectScheduledTask, so the checks run while the
// window is up and the callback has to see it closed. Row, ClickRow, ClickHeader and HoverText
// turn names and columns into items and pointer events. What a click has written is mostly read
// back through a new FBox.Connect(), and so from the store and not from what FScheduler holds.
const QString Program = QStringLiteral("/opt/suite/tarnwick");

class SelSchedTask : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    FScheduler = FBox.Connect();
  }

  // A task of program with one daily trigger, and optionally a past run;
  // more changes the definition before it is registered.
  void Add(const QString& name, const QString& program, TDateTime lastRun = 0, qint32 result = 0,
           const std::function<void(TScheduledTask&)>& more = {})
  {
    auto task = NewProgramTask(*FScheduler, program, {QStringLiteral("/force"), QStringLiteral("Daily.buj")});
    // Tomorrow at noon, so a next run lies ahead at whatever hour the test runs.
    task->NewTrigger(TTaskTriggerType::ttDaily)->SetStartTime(std::floor(NowDateTime()) + 1 + 0.5);
    if (more)
      more(*task);
    ASSERT_GE(FScheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0);
    // Without a last run no state is written and result is ignored; the list then says "Not yet
    // run".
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
    // The match is on the whole text of the name column, marks included: a hidden task is found as
    // "Quiet (hidden)" and not as "Quiet".
    const auto found = d.lvTasks->findItems(name, Qt::MatchExactly, TSelectSchedTaskDialog::colName);
    return found.isEmpty() ? nullptr : found.first();
  }
  static void ClickRow(TSelectSchedTaskDialog& d, const QString& name)
  {
    QTreeWidgetItem* item = Row(d, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // visualItemRect is in the coordinates of the viewport, and that is also the widget that takes
    // the list's mouse events.
    QTest::mouseClick(d.lvTasks->viewport(), Qt::LeftButton, {}, d.lvTasks->visualItemRect(item).center());
  }
  static void ClickHeader(TSelectSchedTaskDialog& d, int column)
  {
    QHeaderView* h = d.lvTasks->header();
    // The middle of the heading, away from the edges where a press would resize the column instead
    // of sorting. sectionViewportPosition already allows for sideways scrolling.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }
  // The text the list shows when the pointer rests on the row's name.
  static QString HoverText(TSelectSchedTaskDialog& d, const QString& name)
  {
    // QToolTip::text() below gives the text of whatever tip is up, so one left from another row
    // has to go first.
    QToolTip::hideText();
    // Tool tips show on the active window only.
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    QTreeWidgetItem* item = Row(d, name);
    if (!item)
      return QStringLiteral("(no row)");
    // On the mark, at the start of the name.
    const QPoint at(d.lvTasks->header()->sectionViewportPosition(TSelectSchedTaskDialog::colName) + 10,
                    d.lvTasks->visualItemRect(item).center().y());
    QHelpEvent hover(QEvent::ToolTip, at, d.lvTasks->viewport()->mapToGlobal(at));
    QApplication::sendEvent(d.lvTasks->viewport(), &hover);
    return QToolTip::text();
  }
  // The colour most of the row's mark has: 'r' (red), 'g' (green) or 0.
  static char MarkColour(QTreeWidgetItem* item)
  {
    const QImage image = item->icon(TSelectSchedTaskDialog::colName).pixmap(16).toImage();
    int red = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Leaves out pixels that are about half transparent or more, or nearly grey. Grey must go
        // before the hue is read: a colour without one has hue -1, which would count as red below.
        if (c.alpha() < 128 || c.hsvSaturationF() < 0.15)
          continue;
        const int hue = c.hsvHue();
        // Red lies at both ends of the hue circle of 360 degrees, hence the two ranges; each
        // comparison adds 0 or 1.
        red += hue < 20 || hue > 340;
        green += hue > 60 && hue < 180;
      }
    // A colour wins only with more than twice the pixels of the other: 30 red to 14 green is 'r',
    // 30 to 15 is 0, as is an image with neither.
    return red > 2 * green ? 'r' : green > 2 * red ? 'g' : 0;
  }
  static QStringList Names(TSelectSchedTaskDialog& d)
  {
    QStringList names;
    for (int i = 0; i < d.lvTasks->topLevelItemCount(); ++i)
      names << d.lvTasks->topLevelItem(i)->text(TSelectSchedTaskDialog::colName);
    return names;
  }

  // Declared before FScheduler and so destroyed after it: the scheduler goes while its sandbox is
  // still there.
  TSchedSandbox FBox;
  std::unique_ptr<TTaskScheduler> FScheduler;
};

TEST_F(SelSchedTask, NoTaskOfTheProgramAnswersNoWithoutAWindow)
{
  // Another program of the suite shows its own tasks.
  Add(QStringLiteral("Other"), QStringLiteral("/opt/suite/brisken"));
  int task = 5, trg = 5;
  // No AnswerModal callback is set here, so the call has to come back by itself.
  EXPECT_EQ(SelectScheduledTask(QStringLiteral("Backup"), FScheduler.get(), QStringLiteral("tarnwick"), task, trg),
            TModalResult::mrNo);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SelSchedTask, ListsTheProgramsTasksWithStatusRunsDetailsAndSortsByTime)
{
  // Midnight today; with 0.25 added the runs are at 06:00, Alpha's two days ago and Gamma's
  // yesterday.
  const TDateTime today = std::floor(NowDateTime());
  Add(QStringLiteral("Alpha"), Program, today - 2 + 0.25, 0);
  Add(QStringLiteral("Beta"), Program);
  // The cast keeps the 32 bits and makes the result negative, a failure of the scheduler and not
  // an exit code.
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
        EXPECT_EQ(MarkColour(alpha), 'g');
        EXPECT_EQ(MarkColour(Row(d, "Gamma")), 'r') << "a failed last run is marked";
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
        // The list numbers the schedules from 1, while the index handed back in trg counts from 0.
        EXPECT_TRUE(d.lbTriggers->item(0)->text().startsWith(QStringLiteral("1: ")));
        Click(d.btbEdit);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrOk);
  // An index into the task folder and not the row in the list, which was sorted by last run when
  // Edit was clicked.
  EXPECT_EQ(task, FScheduler->TaskFolder()->IndexOfTask("Gamma"));
  EXPECT_EQ(trg, 0);
}

// A hidden task and one that runs no program of the suite are listed too,
// each with its marks, and are switched off and on and deleted like the
// others: with them go the files that start them.
TEST_F(SelSchedTask, HiddenAndForeignTasksAreListedMarkedSwitchedAndDeleted)
{
  const auto hidden = [](TScheduledTask& t) { t.Settings().SetHidden(true); };
  Add(QStringLiteral("Mine"), Program);
  Add(QStringLiteral("Quiet"), Program, 0, 0, hidden);
  Add(QStringLiteral("Cleaner"), QStringLiteral("/usr/bin/rm"), 0, 0, [](TScheduledTask& t) {
    t.Settings().SetHidden(true);
    t.NewTrigger(TTaskTriggerType::ttLogon);
  });
  Add(QStringLiteral("Starter"), QStringLiteral("/opt/suite/brisken"), 0, 0, hidden);
  const QString cleaner = QStringLiteral("Cleaner (hidden, runs rm)");
  const QStringList allFiles = TaskFilesPresent(*FScheduler, "Cleaner");
  // The first name is what stays when the task is switched off; the other four are the files that
  // start it, for a daily and a logon trigger.
  ASSERT_EQ(allFiles.size(), 5) << allFiles.join(u' ').toStdString();
  int task = -1, trg = -1;
  const TModalResult r = Open(
      [&](TSelectSchedTaskDialog& d) {
        EXPECT_EQ(Names(d), (QStringList{cleaner, "Mine", "Quiet (hidden)"}));
        ClickRow(d, cleaner);
        EXPECT_EQ(d.edApplication->text(), QStringLiteral("/usr/bin/rm"));
        EXPECT_EQ(d.edParameters->text(), QStringLiteral("/force Daily.buj"));
        ASSERT_TRUE(d.tsStatus->isEnabled());
        Click(d.tsStatus);
        // Cleaner is Tasks(0) although it was added third, as the folder keeps the tasks in name
        // order. The new connection reads what the switch has stored.
        EXPECT_FALSE(FBox.Connect()->TaskFolder()->Tasks(0)->Enabled());
        EXPECT_EQ(TaskFilesPresent(*FScheduler, "Cleaner"), allFiles.mid(0, 1)) << "nothing starts it";
        Click(d.tsStatus);
        EXPECT_TRUE(FBox.Connect()->TaskFolder()->Tasks(0)->Enabled());
        EXPECT_EQ(TaskFilesPresent(*FScheduler, "Cleaner"), allFiles);
        // Set before the click, because the question opens inside it and holds it up until
        // answered.
        AnswerConfirm(true);
        Click(d.btnDelete);
        EXPECT_EQ(Names(d), (QStringList{"Mine", "Quiet (hidden)"}));
        Click(d.btbCancel);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrYes);
  EXPECT_EQ(TaskFilesPresent(*FScheduler, "Cleaner"), QStringList());
  EXPECT_EQ(FBox.Connect()->TaskFolder()->IndexOfTask("Starter"), 2) << "another program's task stays";
}

// The last result's mark and the text on hover: a failure of the scheduler
// or an exit code other than 0 is marked, a success or no run yet is not.
TEST_F(SelSchedTask, AFailedLastRunIsMarkedAndSaysWhyOnHover)
{
  const TDateTime yesterday = std::floor(NowDateTime()) - 1 + 0.25;
  const struct {
    const char* Name;
    TDateTime LastRun;
    qint32 Result;
    bool Failed;
    const char* Says;  // a part of the hover text; empty: no hover text
  } cases[] = {
      {"Ok", yesterday, 0, false, ""},
      {"Exit4", yesterday, 4, true, "exit code 4"},
      {"Exit255", yesterday, 255, true, "exit code 255"},
      {"Denied", yesterday, qint32(0x80070005), true, "denied"},
      {"Never", 0, 0, false, ""},
  };
  for (const auto& c : cases)
    Add(QString::fromLatin1(c.Name), Program, c.LastRun, c.Result);
  int task = -1, trg = -1;
  Open(
      [&](TSelectSchedTaskDialog& d) {
        for (const auto& c : cases) {
          SCOPED_TRACE(c.Name);
          const QString name = QString::fromLatin1(c.Name);
          ASSERT_NE(Row(d, name), nullptr);
          EXPECT_EQ(MarkColour(Row(d, name)), c.Failed ? 'r' : 'g');
          const QString hover = HoverText(d, name);
          // An empty Says on a row that has run calls for no hover text. Never takes neither
          // branch, having LastRun 0, so its text is left open except for the exit code checked
          // below.
          if (*c.Says)
            EXPECT_TRUE(hover.contains(QString::fromLatin1(c.Says), Qt::CaseInsensitive)) << hover.toStdString();
          else if (c.LastRun > 0)
            EXPECT_EQ(hover, QString());
          EXPECT_FALSE(hover.contains(QStringLiteral("exit code")) && !c.Failed) << hover.toStdString();
        }
        Click(d.btbCancel);
      },
      task, trg);
}

// Parameters longer than their field show both ends and the whole text on
// hover; on a window wide enough they are whole again.
TEST_F(SelSchedTask, LongParametersAreElidedWithTheWholeTextOnHover)
{
  // Forty words, /xinst:0 to /xinst:39, so that both ends can be told apart in the shortened text.
  QStringList words;
  for (int i = 0; i < 40; ++i)
    words << QStringLiteral("/xinst:%1").arg(i);
  Add(QStringLiteral("Long"), Program, 0, 0, [&words](TScheduledTask& t) { t.Actions(0)->SetArgumentList(words); });
  Add(QStringLiteral("Short"), Program);
  const QString whole = words.join(u' ');
  int task = -1, trg = -1;
  Open(
      [&](TSelectSchedTaskDialog& d) {
        ClickRow(d, "Long");
        const QString shown = d.edParameters->text();
        EXPECT_LT(shown.size(), whole.size());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/xinst:0 "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" /xinst:39"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(d.edParameters->fontMetrics().horizontalAdvance(shown), d.edParameters->width());
        EXPECT_EQ(d.edParameters->toolTip(), whole);
        // The field gets only a part of the window's width, so the window is made twice as wide as
        // the text.
        d.resize(d.fontMetrics().horizontalAdvance(whole) * 2, d.height());
        QApplication::processEvents();
        EXPECT_EQ(d.edParameters->text(), whole) << "whole again with room";
        EXPECT_EQ(d.edParameters->toolTip(), QString());
        ClickRow(d, "Short");
        EXPECT_EQ(d.edParameters->text(), QStringLiteral("/force Daily.buj"));
        EXPECT_EQ(d.edParameters->toolTip(), QString());
        Click(d.btbCancel);
      },
      task, trg);
}

TEST_F(SelSchedTask, TheSwitchDisablesAndEnablesTheTaskInTheStore)
{
  Add(QStringLiteral("Alpha"), Program);
  int task = -1, trg = -1;
  Open(
      [&](TSelectSchedTaskDialog& d) {
        // No row has been clicked: the list opens with one selected, here the only task.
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
    // The inner block closes the file, so the script is complete on disk before it can be started.
    QFile f(runner);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes one argument to a line, replacing the record file on each run.
    f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n").toUtf8());
  }
  QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  TSchedulerPaths paths = FBox.Paths();
  paths.RunnerProgram = runner;
  std::unique_ptr<TTaskScheduler> scheduler;
  ConnectTaskScheduler(scheduler, paths);
  // Add and Open work through FScheduler, so the connection with the script as its runner has to
  // be in place before them.
  FScheduler = std::move(scheduler);
  Add(QStringLiteral("Alpha"), Program);

  QProcess program;
  // Serves as the task's running program. It sleeps for 30 seconds, longer than the 13 that the
  // waits up to the check of Stop can take together.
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
        // The handle is declared outside the callback and keeps the lock until lock.Close() below.
        lock = TFileHandle(OpenPath(store.LockFileName("\\Alpha"), TOpenMode::OpenOrCreateNoFollow, 0600, &error));
        ASSERT_EQ(TryLockHandle(lock.Get()), 0);
        TTaskRunState state;
        state.Pid = program.processId();
        store.WriteState("\\Alpha", state);
        // Nothing is clicked here: the window itself has to notice the change while events are
        // served.
        EXPECT_TRUE(ServeEventsUntil([&] { return Row(d, "Alpha")->text(1) == QStringLiteral("Running"); }, 3000));
        ClickRow(d, "Alpha");
        EXPECT_EQ(d.btbRun->text(), QStringLiteral("Stop task"));
        EXPECT_FALSE(d.tsStatus->isEnabled()) << "no switch while it runs";
        AnswerConfirm(true);
        Click(d.btbRun);
        // waitForFinished returns false for a process that has already ended, so the state is
        // asked first.
        EXPECT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(5000)) << "Stop ends the program";
        // Closing the handle gives up the lock, as the end of a run would, and the row goes back
        // to Ready.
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
        // Edit would answer mrOk by itself, as in the sorting test, but Alpha has been deleted in
        // this window.
        Click(d.btbEdit);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrYes) << "a deletion reports a change, whatever closed the list";
  EXPECT_EQ(FBox.Connect()->TaskFolder()->IndexOfTask("Alpha"), -1);
  r = Open(
      [&](TSelectSchedTaskDialog& d) {
        AnswerConfirm(true);
        // No click to close follows: with its last task gone the window closes by itself.
        Click(d.btnDelete);
      },
      task, trg);
  EXPECT_EQ(r, TModalResult::mrYes);
  EXPECT_EQ(FBox.Connect()->TaskFolder()->TaskCount(), 0);
}

}  // namespace
