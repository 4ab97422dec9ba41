// The scheduler page of the main window over a private scheduler: the
// tasks of the store that run this program with their trigger sentences,
// the trigger buttons, an export that other XML readers parse, its import
// through the wizard into the same task, and deleting.
#define TN_TARNWICK "/bin/false"
#include "main/forms/SchedulerPage.h"

#include "foundation/DateTimeUtils.h"
#include "main/forms/BackupPage.h"
#include "scheduling/TaskStore.h"
#include "scheduling/TaskXml.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InputTextDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Clicks the header above a column, which sorts the list by it or, on the column that sorts
// already, turns the order round. The events pending after the click are handled before it
// returns, so callers can read the rows at once.
void ClickHeader(QTreeWidget* list, int column)
{
  QHeaderView* header = list->header();
  // The header is a scroll area, so mouse events go to its viewport. The point lies 10 pixels
  // inside the section, clear of the left edge, where a press would start resizing instead of
  // sorting.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  QApplication::processEvents();
}

// Clicks a widget that has to be enabled: a disabled one would ignore the click and the test would
// go on with nothing done. The failed ASSERT leaves just this helper, so a caller that must stop
// there wraps the call in ASSERT_NO_FATAL_FAILURE.
void Click(QWidget* w)
{
  ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}

// Tests put tasks into the store with Register, then open the window, act on its page, and look at
// the store again through Stored and FilesOf, which use connections of their own. What the page
// shows and what was really saved are thereby checked separately.
class SchedulerPage : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    // Set before a window or a scheduler exists, so that the first question about the user's
    // service manager already goes to FManager.
    SetUserManagerForTesting(&FManager);
    UseWindowMessages(true);
  }
  void TearDown() override
  {
    // The window goes first, while the fake manager and the folders of the base fixture are still
    // there for it.
    FForm.reset();
    UseWindowMessages(false);
    // FManager dies with this fixture object. Left in place, the pointer would dangle for the next
    // test in the process.
    SetUserManagerForTesting(nullptr);
    TMainWindowFixture::TearDown();
  }
  // A task in the store of the window's scheduler that runs program; more
  // changes the definition before it is registered.
  void Register(const QString& name, const QString& program, const QStringList& args, int triggers,
                const std::function<void(TScheduledTask&)>& more = {})
  {
    std::unique_ptr<TTaskScheduler> scheduler;
    ASSERT_GE(ConnectTaskScheduler(scheduler), 0);
    auto task = NewProgramTask(*scheduler, program, args);
    // Whole minutes, as the wizard's time fields show them.
    const TDateTime start = DateTimeFromQt(QDateTime(QDate(2026, 1, 5), QTime(20, 15)));
    // The first trigger is daily and the others weekly, so with two of them the sentences differ
    // and a test can tell which one the page shows. With triggers = 0 the task gets none.
    for (int i = 0; i < triggers; ++i)
      task->NewTrigger(i == 0 ? TTaskTriggerType::ttDaily : TTaskTriggerType::ttWeekly)->SetStartTime(start);
    // Runs last before registering, so it can also change the triggers made above. The default
    // argument is an empty function, which tests as false.
    if (more)
      more(*task);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0);
  }
  // The task as the store has it now, or null when there is none of that name. The result belongs
  // to the scheduler held in FReader, so the next call of Stored makes it invalid: copy what is
  // needed later.
  TRegisteredTask* Stored(const QString& name)
  {
    FReader.reset();
    ConnectTaskScheduler(FReader);
    const int i = FReader->TaskFolder()->IndexOfTask(name);
    return i < 0 ? nullptr : FReader->TaskFolder()->Tasks(i);
  }

  // What is left of the task's files (SchedSandbox.h).
  QStringList FilesOf(const QString& name)
  {
    // A local connection instead of FReader, so a pointer from Stored stays usable across this
    // call.
    std::unique_ptr<TTaskScheduler> scheduler;
    ConnectTaskScheduler(scheduler);
    return TaskFilesPresent(*scheduler, name);
  }
  // The first column from top to bottom, marks such as "(hidden)" included, so a comparison checks
  // the order of the rows as well.
  QStringList Names(TSchedulerPage& page)
  {
    QStringList names;
    for (int i = 0; i < page.lvTasks->topLevelItemCount(); ++i)
      names << page.lvTasks->topLevelItem(i)->text(0);
    return names;
  }
  // Selects a row as the mouse does. The text has to match the whole first column, marks included,
  // and exactly one row may have it. The last check makes sure that the click really reached the
  // row, since the buttons used next act on the current one.
  void ClickRow(TSchedulerPage& page, const QString& text)
  {
    const auto found = page.lvTasks->findItems(text, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the tree widget.
    const QRect rect = page.lvTasks->visualItemRect(found[0]);
    QTest::mouseClick(page.lvTasks->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 30, rect.center().y()));
    QApplication::processEvents();
    ASSERT_EQ(page.lvTasks->currentItem(), found[0]);
  }
  // Deletes the selected task with a Yes.
  void DeleteSelected(TSchedulerPage& page)
  {
    // The answer is set up before the click, because the box is modal: the click does not return
    // until the box has been closed.
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { QTest::mouseClick(box.btCenter, Qt::LeftButton); });
    Click(page.btnDelSched);
  }

  // Declared before the window and the reader. Members are destroyed in reverse order, so the
  // manager outlives both.
  TFakeUserManager FManager;
  std::unique_ptr<TBuMainForm> FForm;
  // Keeps alive the scheduler that owns the task last returned by Stored.
  std::unique_ptr<TTaskScheduler> FReader;
};

TEST_F(SchedulerPage, ListsTheTasksOfTheProgramWithTheirTriggersAndExportsAndImportsThem)
{
  // Another folder but the file name of the running test: the task still has to count as one of
  // this program, so the file name decides and not the full path.
  const QString program = "/elsewhere/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString task = ExampleTask("my docs.buj", FDir.File("backups"));
  Register("Nightly", program, {task, "/force", "/hide"}, 2);
  // Names the same backup task as "Nightly", so only the program can be the reason why it is left
  // out of the list.
  Register("Other program", "/usr/bin/brisken", {task}, 1);
  FForm = OpenWindow();
  auto* menu = FForm->findChild<QAction*>("pmiTaskScheduler");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isEnabled());
  menu->trigger();
  QApplication::processEvents();
  TSchedulerPage& page = *FForm->SchedulerPage();
  ASSERT_TRUE(page.isVisible());

  ASSERT_EQ(page.lvTasks->topLevelItemCount(), 1) << "not the tasks of another program of the suite";
  EXPECT_EQ(page.lvTasks->topLevelItem(0)->text(0), "Nightly");
  EXPECT_EQ(page.lvTasks->topLevelItem(0)->text(1), "Not yet run");
  EXPECT_EQ(page.laTrigger->text(), "Nightly: 2 schedules");
  EXPECT_EQ(page.edBuTask->text(), "my docs.buj") << "the option words dropped, relative to the task folder";
  EXPECT_EQ(page.laBuTask->text(), "Backup task:");
  ASSERT_NE(Stored("Nightly"), nullptr);
  TScheduledTask* stored = Stored("Nightly")->Definition();
  // Copied as strings, because stored ends with the next call of Stored. They are compared once
  // more after the import, when the first task is long deleted.
  const QStringList sentences{stored->Triggers(0)->TriggerString(), stored->Triggers(1)->TriggerString()};
  EXPECT_EQ(page.paTrgNr->text(), "Schedule 1:");
  EXPECT_EQ(page.laTriggerProp->text(), sentences[0]);
  EXPECT_FALSE(page.laTriggerProp->text().isEmpty());
  // At the first schedule there is no way back, at the last none forward. With two schedules one
  // click goes from one end to the other.
  EXPECT_FALSE(page.bbPrevTrigger->isEnabled());
  Click(page.bbNextTrigger);
  EXPECT_EQ(page.paTrgNr->text(), "Schedule 2:");
  EXPECT_EQ(page.laTriggerProp->text(), sentences[1]);
  EXPECT_TRUE(page.bbPrevTrigger->isEnabled());
  EXPECT_FALSE(page.bbNextTrigger->isEnabled());
  EXPECT_TRUE(page.bbRemTrigger->isEnabled());

  for (QPushButton* b : {page.btnEditSched, page.btnDelSched, page.btnExpSched, page.btbRunWinSched})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString() << " with a task chosen";

  // Export: a file the standard XML reader parses, in UTF-8 as it says.
  const QString xml = FDir.File("Nightly.xml");
  // Takes the place of the file dialog: the page asks this function for the path, and the test
  // checks the title and filter it would have shown.
  page.ChooseExportFile = [xml](const QString& title, const QString& filter) {
    EXPECT_EQ(title, "Export Scheduled Task to file");
    EXPECT_TRUE(filter.startsWith("XML files|*.xml|"));
    return xml;
  };
  Click(page.btnExpSched);
  // The parser fails on a file that is not well-formed, which shows as an exit code other than 0.
  // The printed arguments prove that the task's name, with its space, got through.
  const TToolResult parsed =
      RunPython("import xml.dom.minidom,sys; d=xml.dom.minidom.parse(sys.argv[1]); "
                "print(d.getElementsByTagName('Arguments')[0].firstChild.data)",
                {xml});
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(parsed.Out).contains("my docs.buj")) << parsed.Out.toStdString();
  const QByteArray bytes = ReadWholeFile(xml);
  // A UTF-8 byte order mark is three bytes long, so the XML declaration is looked for from the
  // fourth byte on.
  EXPECT_TRUE(bytes.mid(3).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << bytes.left(60).toStdString();

  // Deleted after a Yes: the list is empty and the trigger view cleared.
  AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) {
    EXPECT_EQ(box.stInfo->text(), "Delete selected task?");
    QTest::mouseClick(box.btCenter, Qt::LeftButton);
  });
  Click(page.btnDelSched);
  EXPECT_EQ(page.lvTasks->topLevelItemCount(), 0);
  EXPECT_TRUE(page.laTriggerProp->text().isEmpty());
  EXPECT_EQ(Stored("Nightly"), nullptr);
  // The call of Stored just above replaced FReader and with it the definition this pointed to.
  stored = nullptr;
  for (QPushButton* b : {page.btnEditSched, page.btnDelSched, page.btnExpSched, page.btbRunWinSched})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString() << " on an empty list";

  // Imported again through the wizard: the same task comes back.
  page.ChooseImportFile = [xml](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title, "Import Scheduled Task from file");
    return xml;
  };
  // One click on the import button leads through three dialogs: the name, a message and the
  // wizard. All three answers have to be waiting before the click, since it returns only after the
  // last dialog.
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); });
  AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { QTest::mouseClick(box.btCenter, Qt::LeftButton); });
  AnswerModal<TTaskScheduleDialog>([](TTaskScheduleDialog& d) {
    // Clicks Next until the wizard closes, four times at most. The visibility check ends the loop
    // early when fewer pages are enough, and the limit keeps a wizard that refuses to go on from
    // holding the test in this loop.
    for (int i = 0; i < 4 && d.isVisible(); ++i) {
      QTest::mouseClick(d.btnNext, Qt::LeftButton);
      QApplication::processEvents();
    }
  });
  Click(page.btnImpSched);
  ASSERT_EQ(page.lvTasks->topLevelItemCount(), 1);
  // Read from the list rather than assumed, because an import can change the name: in a later test
  // Quiet.xml arrives as "Backup-Quiet".
  const QString name = page.lvTasks->topLevelItem(0)->text(0);
  TRegisteredTask* back = Stored(name);
  ASSERT_NE(back, nullptr) << name.toStdString();
  TScheduledTask* def = back->Definition();
  EXPECT_EQ(def->Actions(0)->Path(), program);
  // The task's path holds a space. Had the quoting been lost on the way through the XML, it would
  // come back as two arguments and the list would have four entries instead of three.
  EXPECT_EQ(def->Actions(0)->ArgumentList(), (QStringList{task, "/force", "/hide"}));
  ASSERT_EQ(def->TriggerCount(), 2);
  EXPECT_EQ(def->Triggers(0)->TriggerString(), sentences[0]);
  EXPECT_EQ(def->Triggers(1)->TriggerString(), sentences[1]);
  EXPECT_EQ(page.laTrigger->text(), name + ": 2 schedules");
}

// The columns sort strictly: a task that never ran stays before every time,
// whichever way the list goes, and names sort without regard to case.
TEST_F(SchedulerPage, ColumnsSortStrictly)
{
  const QString program = "/x/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  // Registered in an order that is neither the ascending nor the descending one, so the order on
  // the page must come from sorting.
  for (const char* name : {"beta", "Alpha", "gamma"})
    Register(name, program, {"/tmp/t.buj"}, 1);
  FForm = OpenWindow();
  FForm->ShowSchedulerPage(-1);
  TSchedulerPage& page = *FForm->SchedulerPage();
  const auto names = [&page] {
    QStringList n;
    for (int i = 0; i < page.lvTasks->topLevelItemCount(); ++i)
      n << page.lvTasks->topLevelItem(i)->text(0);
    return n;
  };
  EXPECT_EQ(names(), (QStringList{"Alpha", "beta", "gamma"}));
  // The list starts sorted by name upwards, so the first click on that column already turns it
  // round.
  ClickHeader(page.lvTasks, 0);
  EXPECT_EQ(names(), (QStringList{"gamma", "beta", "Alpha"}));
  // None ran: equal times, the name decides, the same on every sort.
  ClickHeader(page.lvTasks, 1);
  const QStringList first = names();
  // Two more clicks turn the direction and turn it back, so the third sort runs the same way as
  // the first. With all times equal, a comparison that left ties open could give another order
  // here.
  ClickHeader(page.lvTasks, 1);
  ClickHeader(page.lvTasks, 1);
  EXPECT_EQ(names(), first);
}

// Task files of the scheduler imported through the wizard: a hidden one of
// this program and one that runs another program are listed with their
// marks; the foreign one shows its command line, and both are switched
// off and on and deleted with every file that starts them.
TEST_F(SchedulerPage, ImportedHiddenAndForeignTasksAreListedSwitchedAndDeletedWithTheirFiles)
{
  const QString program = "/elsewhere/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString job = ExampleTask("quiet.buj", FDir.File("backups"));
  std::unique_ptr<TTaskScheduler> scheduler;
  ConnectTaskScheduler(scheduler);
  // Writes a definition to a file without registering it, so the store stays empty until the page
  // imports it. The file is closed when out goes out of scope, before the import reads it.
  const auto write = [&](const QString& file, const QString& path, const QStringList& args, bool logon) {
    auto task = NewProgramTask(*scheduler, path, args);
    // A TDateTime counts in days, so + 1 is this time tomorrow and the schedule does not fall due
    // during the test.
    task->NewTrigger(TTaskTriggerType::ttDaily)->SetStartTime(NowDateTime() + 1);
    // The second trigger makes the difference between the two tasks' files checked below: five
    // with a logon schedule, four without.
    if (logon)
      task->NewTrigger(TTaskTriggerType::ttLogon);
    task->Settings().SetHidden(true);
    QFile out(FDir.File(file));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(TaskDefinitionToXml(*task->Definition()).toUtf8());
    return out.fileName();
  };
  const QString quiet = write("Quiet.xml", program, {job, "/force"}, false);
  const QString cleaner = write("Cleaner.xml", "/usr/bin/rm", {"-rf", "/home/someone/old files"}, true);
  FForm = OpenWindow();
  FForm->ShowSchedulerPage(-1);
  TSchedulerPage& page = *FForm->SchedulerPage();
  for (const QString& file : {quiet, cleaner}) {
    // The path is captured by value, since the page keeps the function after this round of the
    // loop.
    page.ChooseImportFile = [file](const QString&, const QString&, const QString&) { return file; };
    QString summary;
    AnswerModal<TInputTextDialog>([](TInputTextDialog& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); });
    // The text is taken while the box is open and checked after the click, when the import is
    // over.
    AnswerModal<TShowMsgDialog>([&summary](TShowMsgDialog& box) {
      summary = box.stInfo->text();
      QTest::mouseClick(box.btCenter, Qt::LeftButton);
    });
    AnswerModal<TTaskScheduleDialog>([](TTaskScheduleDialog& d) {
      for (int i = 0; i < 4 && d.isVisible(); ++i) {
        QTest::mouseClick(d.btnNext, Qt::LeftButton);
        QApplication::processEvents();
      }
    });
    Click(page.btnImpSched);
    EXPECT_TRUE(summary.contains("It is a hidden task")) << summary.toStdString();
  }
  // The import puts "Backup-" before the file's base name. The marks follow in brackets, and a
  // foreign program is named by its file name alone: /usr/bin/rm gives "runs rm".
  const QString quietRow = "Backup-Quiet (hidden)", cleanerRow = "Backup-Cleaner (hidden, runs rm)";
  EXPECT_EQ(Names(page), (QStringList{cleanerRow, quietRow}));
  // Taken while the task is enabled, as the measure for the steps below: disabling must leave just
  // the first entry of this list, enabling must bring the whole list back, and deleting must leave
  // none.
  const QStringList cleanerFiles = FilesOf("Backup-Cleaner");
  EXPECT_EQ(cleanerFiles.size(), 5) << cleanerFiles.join(' ').toStdString();
  EXPECT_EQ(FilesOf("Backup-Quiet").size(), 4) << "no autostart entry without a logon schedule";

  ASSERT_NO_FATAL_FAILURE(ClickRow(page, cleanerRow));
  EXPECT_EQ(page.laBuTask->text(), "Program:");
  // Only the argument with a space is quoted, so the line can be read back as the three parts it
  // was made from.
  EXPECT_EQ(page.edBuTask->text(), "/usr/bin/rm -rf \"/home/someone/old files\"");
  EXPECT_FALSE(page.bbEditSchedTask->isEnabled()) << "no backup task to edit";
  EXPECT_EQ(page.btnEnableSched->text(), "Disable");
  ASSERT_NO_FATAL_FAILURE(Click(page.btnEnableSched));
  // Fetched again after each click, since the switch is to be seen in the store and not just in
  // the page's own copy.
  ASSERT_NE(Stored("Backup-Cleaner"), nullptr);
  EXPECT_FALSE(Stored("Backup-Cleaner")->Enabled());
  ASSERT_NE(page.lvTasks->currentItem(), nullptr);
  EXPECT_EQ(page.lvTasks->currentItem()->text(0), cleanerRow) << "the row stays selected";
  EXPECT_EQ(page.edStatus->text(), "Disabled");
  EXPECT_EQ(FilesOf("Backup-Cleaner"), cleanerFiles.mid(0, 1)) << "nothing starts it";
  EXPECT_EQ(page.btnEnableSched->text(), "Enable");
  ASSERT_NO_FATAL_FAILURE(Click(page.btnEnableSched));
  ASSERT_NE(Stored("Backup-Cleaner"), nullptr);
  EXPECT_TRUE(Stored("Backup-Cleaner")->Enabled());
  EXPECT_EQ(FilesOf("Backup-Cleaner"), cleanerFiles);

  // Needs no click on a row: the Cleaner task is still the selected one. After it is gone, the
  // Quiet row has to be chosen before it can be deleted.
  DeleteSelected(page);
  EXPECT_EQ(Names(page), QStringList{quietRow});
  ASSERT_NO_FATAL_FAILURE(ClickRow(page, quietRow));
  DeleteSelected(page);
  EXPECT_EQ(Names(page), QStringList());
  EXPECT_EQ(FilesOf("Backup-Cleaner"), QStringList());
  EXPECT_EQ(FilesOf("Backup-Quiet"), QStringList());
}

// A failed last run is marked and says why when the pointer rests on it.
TEST_F(SchedulerPage, AFailedLastRunIsMarkedWithItsReasonOnHover)
{
  const QString program = "/x/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  // An empty Says means that no tooltip may appear. 0x80070005 is larger than the highest qint32,
  // 0x7FFFFFFF, so the cast turns it negative, which is how an HRESULT marks a failure; the plain
  // exit code 2 stays positive.
  const struct {
    const char* Name;
    qint32 Result;
    const char* Says;
  } cases[] = {{"Fine", 0, ""}, {"Exit", 2, "exit code 2"}, {"Denied", qint32(0x80070005), "denied"}};
  std::unique_ptr<TTaskScheduler> scheduler;
  ConnectTaskScheduler(scheduler);
  for (const auto& c : cases) {
    Register(c.Name, program, {"/tmp/t.buj"}, 1);
    TTaskRunState state;
    state.LastRunTime = NowDateTime() - 1;
    state.LastResult = c.Result;
    // No program is run: a finished run of yesterday is written straight into the store, under the
    // task's path, a backslash and the name, as in \Exit. It has to be there before the window
    // opens and loads the list.
    scheduler->Context().Store.WriteState(QStringLiteral("\\") + c.Name, state);
  }
  FForm = OpenWindow();
  FForm->ShowSchedulerPage(-1);
  TSchedulerPage& page = *FForm->SchedulerPage();
  FForm->activateWindow();
  // Qt takes a tooltip down when a window is activated, so the activation has to be over before
  // the first hover.
  ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto found = page.lvTasks->findItems(c.Name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1);
    QToolTip::hideText();
    const QPoint at(10, page.lvTasks->visualItemRect(found[0]).center().y());
    // Sent directly instead of moving the pointer and waiting for the hover delay. The event needs
    // the place twice, in the viewport and on the screen.
    QHelpEvent hover(QEvent::ToolTip, at, page.lvTasks->viewport()->mapToGlobal(at));
    QApplication::sendEvent(page.lvTasks->viewport(), &hover);
    if (*c.Says)
      EXPECT_TRUE(QToolTip::text().contains(c.Says, Qt::CaseInsensitive)) << QToolTip::text().toStdString();
    else
      EXPECT_EQ(QToolTip::text(), QString());
  }
}

// Without a service manager of the user, as where the tests run, the page
// says that tasks will not start by themselves and how one comes to run;
// with one it says nothing.
TEST_F(SchedulerPage, WithoutAServiceManagerThePageSaysTasksWillNotStartByThemselves)
{
  // Asks the real manager, not the fake from SetUp. Where one runs, the note expected below would
  // rightly be absent.
  if (TUserManager().IsRunning())
    GTEST_SKIP() << "a service manager of the user runs here";
  SetUserManagerForTesting(nullptr);  // the system's own answer
  FForm = OpenWindow();
  FForm->ShowSchedulerPage(-1);
  TSchedulerPage& page = *FForm->SchedulerPage();
  EXPECT_TRUE(page.laTimers->isVisible());
  const QString text = AsItReads(page.laTimers->text());
  for (const char* words : {"will not start by themselves", "loginctl enable-linger", "desktop session"})
    EXPECT_TRUE(text.contains(words)) << text.toStdString();

  // The flag is set before the fake is put back, and the update action then makes the page ask
  // again. The note has to go without the window being opened anew.
  FManager.Running = true;
  SetUserManagerForTesting(&FManager);
  auto* update = FForm->findChild<QAction*>("pmiUpdateSched");
  ASSERT_NE(update, nullptr);
  update->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(page.laTimers->isVisible());
}

// The last schedule removed: the task is named with "No schedule".
TEST_F(SchedulerPage, ATaskWithoutSchedulesSaysSo)
{
  const QString program = "/x/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  Register("Lone", program, {"/tmp/t.buj"}, 1);
  FForm = OpenWindow();
  FForm->ShowSchedulerPage(-1);
  TSchedulerPage& page = *FForm->SchedulerPage();
  // One schedule is named in the singular, against "2 schedules" in the first test.
  EXPECT_EQ(page.laTrigger->text(), "Lone: 1 schedule");
  AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { QTest::mouseClick(box.btCenter, Qt::LeftButton); });
  Click(page.bbRemTrigger);
  ASSERT_NE(Stored("Lone"), nullptr);
  // Removing the last schedule leaves the task itself in the store, with a trigger count of 0.
  EXPECT_EQ(Stored("Lone")->Definition()->TriggerCount(), 0);
  EXPECT_EQ(page.laTrigger->text(), "Lone: No schedule");
}

}  // namespace

// The backup page marks a task that a scheduled task of this program runs
// (not one that only another program names); a click on the mark shows that
// scheduled task on the scheduler page.
TEST_F(SchedulerPage, TheBackupPageMarksATaskRunByTheSchedulerAndItsClickShowsIt)
{
  const QString program = "/x/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString runs = ExampleTask("nightly.buj", FDir.File("a"));
  const QString relative = ExampleTask("weekly.buj", FDir.File("b"));
  const QString other = ExampleTask("other.buj", FDir.File("c"));
  const QString none = ExampleTask("none.buj", FDir.File("d"));
  // Runs this program but none of the tasks checked below. A mark that looked only at the program,
  // or a click that showed simply the first task, would be caught by it.
  Register("First", program, {"/force", "/hide", FDir.File("elsewhere.buj")}, 1);
  Register("Nightly", program, {"/force", runs}, 1);
  Register("Weekly", program, {"/force", "weekly"}, 1);  // relative to the task folder, without extension
  Register("Foreign", "/usr/bin/true", {other}, 1);
  FForm = OpenWindow();
  TBackupPage& page = *FForm->BackupPage();
  auto* mark = page.findChild<QToolButton*>("imgSched");
  ASSERT_NE(mark, nullptr);
  TSchedulerPage& sched = *FForm->SchedulerPage();
  struct TCase {
    QString Task;
    QString Scheduled;  // empty: no mark
  } const cases[] = {{runs, "Nightly"}, {relative, "Weekly"}, {other, ""}, {none, ""}};
  for (const TCase& c : cases) {
    // A click on the mark in the round before has left the scheduler page in front, so the backup
    // page is brought back first.
    FForm->ShowBackupPage();
    FForm->AddBackupTask(c.Task);
    ASSERT_EQ(page.CurrentTask(), c.Task);
    // isVisibleTo asks whether the mark would show when its page does, so the answer does not
    // depend on the state of the window.
    EXPECT_EQ(mark->isVisibleTo(&page), !c.Scheduled.isEmpty()) << c.Task.toStdString();
    if (c.Scheduled.isEmpty())
      continue;
    Click(mark);
    EXPECT_EQ(FForm->findChild<QStackedWidget*>()->currentWidget(), &sched);
    ASSERT_NE(sched.lvTasks->currentItem(), nullptr);
    EXPECT_EQ(sched.lvTasks->currentItem()->text(0), c.Scheduled);
  }
}
