// The main window offscreen in a private home: the task list with the
// example task and its summary, a task added and started from the list
// (its backup and log found on disk), several tasks started as one further
// instance, the settings and the autostart entry written at the end, and
// the window drawn in the light and the dark style for review.
#include "backup/TaskEnums.h"
#include "backup/forms/ProgressWindow.h"
#include "editor/BackupForm.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "main/AutostartEntry.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/forms/BackupPage.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/MainWindowRun.h"
#include "main/CommandLineJobs.h"
#include "main/forms/StartScreen.h"
#include "platform/InterruptSignals.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/SelectDialog.h"
#include "ui/ShowMemo.h"
#include "ui/StyleUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// SetUp gives each test its own home, settings, FBoxes and recorded FStart. What a test writes
// into the settings has to be there before it opens the window. Tests that answer a real dialog
// turn UseWindowMessages on around it and then set FBoxes as presenter again, so that later boxes
// are recorded in FBoxes.Hints.
class MainWindow : public TMainWindowFixture {
protected:
  // Two listed tasks ("a.buj" and "b b.buj"), both selected and started
  // with the choice that answer makes; {a, b}.
  std::pair<QString, QString> StartTwoSelected(TBuMainForm& form, const std::function<void(TSelectDialog&)>& answer)
  {
    // Both files land in FSettings.TaskFolder. The blank in the second name is deliberate: it
    // shows whether a path stays one argument on its way to the started program.
    const QString a = ExampleTask("a.buj", FDir.File("a"));
    const QString b = ExampleTask("b b.buj", FDir.File("b"));
    form.AddBackupTask(a);
    form.AddBackupTask(b);
    UseWindowMessages(true);
    form.BackupPage()->SelectLines({0, 1});
    // The answer is arranged before the click, because the click does not return until the modal
    // choice has been answered.
    AnswerModal<TSelectDialog>(answer);
    // As the user starts them: the Start button.
    QTest::mouseClick(form.BackupPage()->findChild<QPushButton*>("bbBuStart"), Qt::LeftButton);
    UseWindowMessages(false);
    SetMessagePresenter(&FBoxes);
    return {a, b};
  }
};

TEST_F(MainWindow, ShowsTheListedExampleTaskWithItsSummary)
{
  // The first comma of the note stands inside quotes and the second outside, so the note yields
  // two description lines, "Sample files, every kind" and "second line", and not three.
  const QString task = ExampleTask("example.buj", FDir.File("backup"), "\"Sample files, every kind\",second line");
  // Count=3 covers a heading marked with "&==> ", a task that exists and one without a file. The
  // last is dropped, which leaves two lines. The lines are written before the window opens, as it
  // reads its list while it starts.
  WriteSettings({"MyBackup/Count=3", "MyBackup/Task0=&==> Examples", "MyBackup/Task1=example.buj",
                 "MyBackup/Task2=gone.buj", "Config/TaskCount=16", "AutoTask2/Name=" + task, "AutoTask2/Mode=4",
                 "AutoTask2/BackupTime=64800000 ; 18:00:00"});
  const auto form = OpenWindow();
  TBackupPage& page = *form->BackupPage();
  // An ASSERT, since the next lines index the list and a shorter one would be read past its end.
  ASSERT_EQ(page.Tasks().size(), 2) << "a listed task whose file is gone is dropped";
  EXPECT_TRUE(page.Tasks()[0].Comment);
  EXPECT_EQ(page.CurrentTask(), task) << "the first task line is selected";
  const TTaskSummary& s = page.Summary();
  EXPECT_TRUE(s.Shown);
  EXPECT_EQ(s.Title, "example");
  EXPECT_EQ(s.Description, (QStringList{"Sample files, every kind", "second line"}));
  EXPECT_EQ(s.Destination, FDir.File("backup"));
  EXPECT_EQ(s.LogText, "Log: Long");
  EXPECT_TRUE(s.Method.startsWith("Method: "));
  EXPECT_TRUE(s.SourcesHint.contains(TN_SOURCE_DIR "/examples/sample-files"));
  // AutoTask2 is shown as (3), so the summary counts slots from 1 while the settings count from 0.
  // The time 64800000 is in milliseconds: 18 * 3600 * 1000 gives 18:00.
  EXPECT_EQ(s.Schedules, (QStringList{"1: On logoff not before 18:00 (3)"}));
  EXPECT_EQ(form->findChild<QLabel*>("laBackupName")->text(), "example");
  EXPECT_EQ(form->windowTitle(), form->BaseCaption());
  EXPECT_TRUE(form->windowTitle().endsWith(" - Control Panel"));
}

TEST_F(MainWindow, AddsATaskStartsItAndFindsItsBackupAndLog)
{
  const auto form = OpenWindow();
  const QString dest = FDir.File("backup");
  const QString task = ExampleTask("daily.buj", dest);
  form->AddBackupTask(task);
  TBackupPage& page = *form->BackupPage();
  ASSERT_EQ(page.Tasks().size(), 1);
  EXPECT_EQ(page.Tasks()[0].Text, "daily.buj");
  EXPECT_EQ(page.CurrentTask(), task);
  // Empty before the run, so that the check after it proves that the run filled this field.
  EXPECT_TRUE(page.Summary().LastBackup.isEmpty());

  FBoxes.Answers = {TModalResult::mrYes};
  // Without the closer the status view would keep its progress window open, and RunsEnded would
  // wait until its time limit. It has to live until RunsEnded has returned.
  TStatusCloser closer;
  // Starts at -1 so that a signal that never came can't pass for the good code 0.
  int finished = -1;
  QObject::connect(form.get(), &TBuMainForm::RunFinished, [&finished](int code) { finished = code; });
  page.StartSelected();
  ASSERT_TRUE(RunsEnded(*form));
  ASSERT_EQ(FBoxes.Hints.value(0), "Do you really want to execute this task?");
  EXPECT_EQ(finished, 0) << FBoxes.Hints.join(" | ").toStdString();

  QStringList copied;
  // Only bare file names are collected, from all levels below dest, so the test doesn't depend on
  // the folder layout of the backup.
  for (QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    copied << QFileInfo(it.next()).fileName();
  EXPECT_TRUE(copied.contains("shopping-list.txt")) << copied.join(",").toStdString();
  EXPECT_TRUE(copied.contains("table.csv"));
  const QString log = GetBackupLogFileName(task);
  ASSERT_TRUE(QFileInfo::exists(log)) << log.toStdString();
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(log)).contains("shopping-list.txt"));
  EXPECT_FALSE(page.Summary().LastBackup.isEmpty()) << "the summary shows the run";
  EXPECT_EQ(form->windowTitle(), form->BaseCaption());

  // Alt+L shows the task's log in the log viewer beside the window.
  const auto visibleViewers = [] {
    // Hidden viewers are not counted, so the check holds whether CloseLogView hides the viewer or
    // deletes it.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      n += qobject_cast<TShowTextDialog*>(w) && w->isVisible();
    return n;
  };
  QTest::keyClick(form.get(), Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(visibleViewers(), 1);
  form->CloseLogView();
  EXPECT_EQ(visibleViewers(), 0);
}

// Start returns while the run goes on: the window takes keys and clicks,
// a second Start is refused, and the run's log is complete while its
// status view waits for Done.
TEST_F(MainWindow, TheBackupStartReturnsAtOnceAndTheWindowAnswersWhileTheRunLasts)
{
  // No TStatusCloser in this test: the open status view is what keeps the run alive for the checks
  // in between, until the test itself clicks the button.
  const auto form = OpenWindow();
  const QString dest = FDir.File("backup");
  const QString task = ExampleTask("daily.buj", dest);
  form->AddBackupTask(task);
  int finished = -1;
  QObject::connect(form.get(), &TBuMainForm::RunFinished, [&finished](int code) { finished = code; });
  auto* start = form->BackupPage()->findChild<QPushButton*>("bbBuStart");
  ASSERT_NE(start, nullptr);
  FBoxes.Answers = {TModalResult::mrYes};
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(FBoxes.Hints.value(0), "Do you really want to execute this task?");
  // The status view holds the run until Done: it lasts whatever the machine's speed.
  EXPECT_TRUE(form->BackupIsRunning()) << "Start returned before the run's end";
  EXPECT_EQ(finished, -1);

  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(FBoxes.Hints.value(1), "A run is still in progress. Start again when it has ended.");
  QMenu* menu = form->findChild<QToolButton*>("sbMenu")->menu();
  ASSERT_NE(menu, nullptr);
  QTest::keyClick(form.get(), Qt::Key_F10);
  EXPECT_TRUE(menu->isVisible()) << "the window's keys answer during the run";
  menu->close();

  // The predicate is called again and again while events are served, and leaves the window it
  // found in this pointer for the click further down. The limit of 600000 ms is ten minutes.
  TProgressWindow* window = nullptr;
  ASSERT_TRUE(ServeEventsUntil([&window] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TProgressWindow*>(w); p && p->InStatusView())
        window = p;
    return window != nullptr;
  }, 600000));
  // Every progress window counts here, in the status view or not, so a second run would show up
  // even if it had only just begun.
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    windows += qobject_cast<TProgressWindow*>(w) != nullptr;
  EXPECT_EQ(windows, 1) << "the second Start began no run";
  EXPECT_TRUE(form->BackupIsRunning());
  // The log has to be read before the button is clicked. Read later, it couldn't show that the end
  // line was written while the status view was still open.
  const QString log = QString::fromUtf8(ReadWholeFile(GetBackupLogFileName(task)));
  EXPECT_TRUE(log.contains("shopping-list.txt")) << log.toStdString();
  EXPECT_TRUE(log.contains("End: ")) << "complete before Done";
  QTest::mouseClick(window->findChild<QPushButton*>("Button"), Qt::LeftButton);
  ASSERT_TRUE(RunsEnded(*form));
  EXPECT_EQ(finished, 0);
  QStringList copied;
  for (QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    copied << QFileInfo(it.next()).fileName();
  EXPECT_TRUE(copied.contains("shopping-list.txt")) << copied.join(",").toStdString();
  EXPECT_FALSE(form->BackupPage()->Summary().LastBackup.isEmpty()) << "the summary shows the run";
  // Exactly two boxes: the question of the first Start and the refusal of the second. A third
  // would mean that the run reported something.
  EXPECT_EQ(FBoxes.Hints.size(), 2) << FBoxes.Hints.join(" | ").toStdString();
}

TEST_F(MainWindow, F10OpensTheMainMenuUnderItsButton)
{
  const auto form = OpenWindow();
  auto* menuButton = form->findChild<QToolButton*>("sbMenu");
  ASSERT_NE(menuButton, nullptr);
  QMenu* menu = menuButton->menu();
  ASSERT_NE(menu, nullptr);
  // Hidden at first, so it is the key that opens the menu.
  EXPECT_FALSE(menu->isVisible());
  QTest::keyClick(form.get(), Qt::Key_F10);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_NE(menu->findChild<QAction*>("pmiDelete"), nullptr) << "the main menu, not another";
  menu->close();
}

TEST_F(MainWindow, TheErrorButtonOffersTheErrorLogAndClearsTheCount)
{
  // Set before the window opens, as the button is expected to be visible from the start. The count
  // is global to the process, and the button's click brings it back to 0 for the tests that
  // follow.
  ErrorCount = 2;
  const auto form = OpenWindow();
  auto* button = form->findChild<QToolButton*>("sbErrorStatus");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  UseWindowMessages(true);
  AnswerModal<TSelectDialog>([](TSelectDialog& d) { d.Buttons[1]->click(); });  // "Ignore"
  button->click();
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
  EXPECT_EQ(ErrorCount, 0);
  EXPECT_FALSE(button->isVisible());
}

TEST_F(MainWindow, AMissingTaskIsNotStarted)
{
  const auto form = OpenWindow();
  const QString task = ExampleTask("gone.buj", FDir.File("backup"));
  form->AddBackupTask(task);
  // The file is removed only after the task was added. A task missing at opening would be dropped
  // from the list, and there would be no line left to start.
  QFile::remove(task);
  form->BackupPage()->StartSelected();
  ASSERT_FALSE(FBoxes.Hints.isEmpty());
  // The message is the first box, so the task is refused before the question whether to execute
  // it.
  EXPECT_TRUE(FBoxes.Hints[0].contains("not found!")) << FBoxes.Hints[0].toStdString();
}

TEST_F(MainWindow, SeveralSelectedTasksStartOneFurtherInstance)
{
  const auto form = OpenWindow();
  const auto [a, b] = StartTwoSelected(*form, [](TSelectDialog& d) { d.Buttons[0]->click(); });
  // One program and nine arguments. FStart puts both into the same list, so mid(1) below skips the
  // program.
  ASSERT_EQ(FStarted.size(), 10) << FStarted.join(" | ").toStdString();
  // The task b comes before a because the task added last stands first in the list, and the lines
  // run from the top. The "--" parts the options from the files.
  EXPECT_EQ(FStarted.mid(1), (QStringList{"/force", "/noaction", "/prompt:wait", "/ini:" + FSettings.IniName,
                                          "/hide", "/showprogress", "--", b, a}))
      << "in sequence: one argument per file, blanks and all";
}

// In parallel the window's launcher starts one instance per task: here a
// script that records its arguments beside the task file.
TEST_F(MainWindow, SeveralSelectedTasksStartInParallelOneInstanceEach)
{
  const auto form = OpenWindow();
  // The empty loop leaves the last argument in $task, which is the task file. The script then
  // writes its arguments, one per line, to that path with ".args" added, so each instance leaves
  // its own record.
  form->InstanceProgram =
      FDir.WriteScript("fake-tarnwick", "for task; do :; done\nprintf '%s\\n' \"$@\" > \"$task.args\"\n");
  const auto [a, b] = StartTwoSelected(*form, [](TSelectDialog& d) {
    d.cbOption->setChecked(true);
    d.Buttons[1]->click();
  });
  // FStart stays unused here: the launcher runs InstanceProgram itself, which is why this test
  // needs a real script.
  EXPECT_TRUE(FStarted.isEmpty()) << "no further instance of its own";
  // qWait serves events while it waits, so the window can notice that its instances have ended.
  // The limit of 60 seconds turns a hanging launcher into a failed check.
  QDeadlineTimer deadline(60000);
  while (form->ParallelTasksRunning() && !deadline.hasExpired())
    QTest::qWait(20);
  ASSERT_FALSE(form->ParallelTasksRunning());
  const QStringList common{"/force", "/noaction", "/prompt:delay", "/ini:" + FSettings.IniName, "/hide",
                           "/showprogress"};
  // The script ends each argument with a line feed, so a plain split would leave an empty part at
  // the end. SkipEmptyParts drops it.
  EXPECT_EQ(QString::fromUtf8(ReadWholeFile(b + ".args")).split('\n', Qt::SkipEmptyParts),
            (common + QStringList{"/xinst:1", "--", b}));
  // Instances are numbered from 1 in the order of the list: b is /xinst:1 and a is /xinst:2. All
  // other options are the same for both.
  EXPECT_EQ(QString::fromUtf8(ReadWholeFile(a + ".args")).split('\n', Qt::SkipEmptyParts),
            (common + QStringList{"/xinst:2", "--", a}));
  EXPECT_TRUE(FBoxes.Hints.isEmpty()) << FBoxes.Hints.join('\n').toStdString();
}

// While the launcher runs, starting even one task asks how, and "In
// parallel" hands it to the running launcher, whose options stay.
TEST_F(MainWindow, ATaskStartedWhileParallelInstancesRunJoinsThem)
{
  const auto form = OpenWindow();
  // The first instance ends once the second has started.
  form->InstanceProgram = FDir.WriteScript(
      "fake-tarnwick",
      "for task; do :; done\n"
      "printf '%s\\n' \"$@\" > \"$task.args\"\n"
      "case \"$task\" in\n"
      "  *first.buj) n=0; while [ ! -e \"${task%/*}/joined\" ]; do\n"
      "    n=$((n + 1)); [ $n -gt 600 ] && exit 99; sleep 0.1; done ;;\n"
      "  *) touch \"${task%/*}/joined\" ;;\n"
      "esac\n");
  // Only the second task goes into the list; the first is handed straight to the launcher. Both
  // files lie in the same folder, so the "joined" file that the second script creates is the one
  // the first waits for.
  const QString first = ExampleTask("first.buj", FDir.File("a"));
  const QString second = ExampleTask("second.buj", FDir.File("b"));
  form->AddBackupTask(second);
  // These two options differ from those a start from the window passes, such as /noaction or
  // /hide. That makes visible below whose options the joining task was given.
  form->StartParallelTasks({first}, {"/force", "/prompt:wait"});
  QDeadlineTimer deadline(60000);
  // The ".args" file shows that the first script is running. It then waits for "joined", at most
  // 600 * 0.1 s, so the launcher is still busy when the second task is started.
  while (!QFile::exists(first + ".args") && !deadline.hasExpired())
    QTest::qWait(20);
  ASSERT_TRUE(form->ParallelTasksRunning());
  TBackupPage& page = *form->BackupPage();
  UseWindowMessages(true);
  page.SelectLines({0});
  bool asked = false;
  AnswerModal<TSelectDialog>([&](TSelectDialog& d) {
    asked = true;
    d.cbOption->setChecked(true);
    d.Buttons[1]->click();
  });
  page.StartSelected();
  UseWindowMessages(false);
  SetMessagePresenter(&FBoxes);
  EXPECT_TRUE(asked) << "one task, but the launcher runs: the choice is offered";
  while (form->ParallelTasksRunning() && !deadline.hasExpired())
    QTest::qWait(20);
  // The joining task has the launcher's own options and the next number, 2, which shows that no
  // second launcher was started with options of its own.
  EXPECT_EQ(QString::fromUtf8(ReadWholeFile(second + ".args")).split('\n', Qt::SkipEmptyParts),
            (QStringList{"/force", "/prompt:wait", "/xinst:2", "--", second}));
  EXPECT_TRUE(QFile::exists(FSettings.TaskFolder + "joined"));
}

TEST_F(MainWindow, AParallelInstanceThatCannotStartShowsOneErrorPerTask)
{
  const auto form = OpenWindow();
  form->InstanceProgram = FDir.File("no-such-program");
  form->StartParallelTasks({ExampleTask("a.buj", FDir.File("a")), ExampleTask("b.buj", FDir.File("b"))},
                           {"/force"});
  QDeadlineTimer deadline(60000);
  // Both conditions are awaited, so the test doesn't depend on whether the launcher stops before
  // or after the last error box appears.
  while ((form->ParallelTasksRunning() || FBoxes.Hints.size() < 2) && !deadline.hasExpired())
    QTest::qWait(20);
  ASSERT_EQ(FBoxes.Hints.size(), 2) << FBoxes.Hints.join('\n').toStdString();
  for (const QString& hint : FBoxes.Hints)
    EXPECT_TRUE(hint.startsWith("Error on starting Tarnwick: " + form->InstanceProgram)) << hint.toStdString();
}

TEST_F(MainWindow, EditOpensTheSelectedTaskInTheTaskEditor)
{
  const auto form = OpenWindow();
  const QString task = ExampleTask("daily.buj", FDir.File("backup"));
  form->AddBackupTask(task);
  QString opened;
  QString destination;
  // The values are copied out while the editor is open, since the reference is good only inside
  // this call. reject() ends the dialog, and only then does EditSelectedTask return.
  AnswerModal<TBackupForm>([&](TBackupForm& editor) {
    opened = editor.ActTaskName();
    destination = editor.Task().Destination;
    editor.reject();
  });
  form->BackupPage()->EditSelectedTask(0);
  EXPECT_EQ(opened, task);
  EXPECT_EQ(destination, FDir.File("backup"));
  EXPECT_EQ(form->BackupPage()->CurrentTask(), task);
}

// "/edit": the editor alone on the task, the window never shown; the task
// then heads the backup list, and the session's end closes the editor.
TEST_F(MainWindow, EditAloneOpensTheTaskInTheEditorWithoutTheWindow)
{
  // Built directly and not with OpenWindow, which would call show() and so spoil the check that
  // the window stays hidden.
  TBuMainForm form(FCmd, FSettings);
  const QString task = ExampleTask("daily.buj", FDir.File("backup"));
  QString opened;
  // Starts as true, so that the test also fails if the editor never opens.
  bool windowShown = true;
  AnswerModal<TBackupForm>([&](TBackupForm& editor) {
    opened = editor.ActTaskName();
    windowShown = form.isVisible();
    editor.reject();
  });
  EXPECT_EQ(form.EditTaskAlone(task), 0);
  EXPECT_EQ(opened, task);
  EXPECT_FALSE(windowShown);
  EXPECT_EQ(form.BackupPage()->CurrentTask(), task);
  EXPECT_FALSE(QFileInfo::exists(FDir.File("backup"))) << "the task was run";

  // Has to come before the signal is raised: by default SIGTERM would end the whole test process.
  CatchInterrupts();
  bool closed = false;
  AnswerModal<TBackupForm>([&closed](TBackupForm& editor) {
    ::raise(SIGTERM);
    // Connected after the signal was raised, and still in time: the editor is closed later, from
    // the event loop, and not inside raise().
    QObject::connect(&editor, &QDialog::finished, [&closed] { closed = true; });
  });
  EXPECT_EQ(form.EditTaskAlone(task), 0);
  // The caught signal is process-wide state; left in place, it would reach the tests that follow.
  ResetInterruptsForTesting();
  EXPECT_TRUE(closed);
}

TEST_F(MainWindow, TheLogLineEditsTheTasksLogSettingsAndWritesThemIntoItsFile)
{
  const auto form = OpenWindow();
  const QString task = ExampleTask("logged.buj", FDir.File("backup"));
  form->AddBackupTask(task);
  auto* logLine = form->findChild<QPushButton*>("paTaskLog");
  ASSERT_NE(logLine, nullptr);
  UseWindowMessages(true);
  QFile file(task);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The whole content is kept as bytes, so that even a rewrite with the same settings in another
  // form would be noticed after Cancel.
  const QByteArray before = file.readAll();
  file.close();
  AnswerModal<TLogDialog>([](TLogDialog& d) { d.CancelBtn->click(); });
  logLine->click();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before) << "a cancelled dialog writes nothing";
  file.close();

  int shownMode = -1;
  AnswerModal<TLogDialog>([&](TLogDialog& d) {
    // Read from the file while the dialog is open and before anything is clicked: it is the mode
    // the task came with, 2, and shows that opening the dialog changes nothing.
    shownMode = ReadIniInteger(task, "Global", "LogFile", -1);
    d.rbLevel[1]->click();
    d.rbTaskLog->click();
    d.edLogname->setText("mine");
    d.OKBtn->click();
  });
  logLine->click();
  UseWindowMessages(false);
  EXPECT_EQ(shownMode, 2);
  const int mode = ReadIniInteger(task, "Global", "LogFile", -1);
  // The mode holds further bits besides the level, so it is masked first. The button rbLevel[1]
  // stands for level 1.
  EXPECT_EQ(mode & LogModeBits::LevelMask, 1);
  EXPECT_TRUE(ReadIniString(task, "Global", "LogName", QString()).contains("mine"));
  // The expected label is built from the mode just read from the file, so the line and the file
  // have to agree.
  EXPECT_EQ(logLine->text(), "Log: " + GetLogModeText(mode));
  // ExampleTask gave the file read and write rights for its owner only. Saving must not widen
  // them, even if the file is written anew.
  EXPECT_FALSE(QFileInfo(task).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup))
      << "the task file stays private";
  EXPECT_EQ(form->BackupPage()->CurrentTask(), task);
}

TEST_F(MainWindow, ClosingWritesTheListsSlotsAndTheAutostartEntry)
{
  const QString task = ExampleTask("example.buj", FDir.File("backup"));
  WriteSettings({"MyBackup/Count=2", "MyBackup/Task0=&==> Mine", "MyBackup/Task1=example.buj"});
  {
    // The inner block destroys the window before the settings are read, so the checks see what is
    // on disk and not what a living window still holds.
    const auto form = OpenWindow();
    // The index is the slot's number in the settings: slot 4 is found again below as AutoTask4,
    // where asDaily is stored as Mode 2.
    form->AutoTasks()[4].SetTask(task);
    form->AutoTasks()[4].BuProcess = TAutoStart::asDaily;
    form->close();
  }
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FSettings.IniName);
  EXPECT_EQ(ini.ReadString("MyBackup", "Task0", ""), "&==> Mine");
  EXPECT_EQ(ini.ReadString("MyBackup", "Task1", ""), "example.buj");
  EXPECT_EQ(ini.ReadString("Backup", "LastFile", ""), "example.buj");
  EXPECT_EQ(ini.ReadString("AutoTask4", "Mode", ""), "2");
  EXPECT_EQ(ini.ReadString("Config", "TaskCount", ""), "16");
  EXPECT_EQ(ini.ReadInteger("Config", "Height", 0), 520) << "the window's place is kept";
  EXPECT_TRUE(ini.ValueExists("Config", "PixelsPerInch"));

  const QString entry = AutostartEntryPath();
  // The entry must lie in the test's private home; otherwise the test would change the autostart
  // of the user who runs it.
  EXPECT_TRUE(entry.startsWith(FHome.Path("home/.config/autostart/")));
  ASSERT_TRUE(QFileInfo::exists(entry));
  // The line feed is part of the search: /auto has to be the last thing on its line.
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(entry)).contains(" /auto\n"));
  // The validator is optional. Where it isn't installed, only the checks above apply.
  if (!FindTool("desktop-file-validate").isEmpty()) {
    const TToolResult check = RunTool("desktop-file-validate", {entry});
    EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
  }
  {
    // A second window reads back the slots that the first one wrote. With its only active slot set
    // to none, closing has to remove the entry as well as leave it out.
    const auto form = OpenWindow();
    form->AutoTasks()[4].BuProcess = TAutoStart::asNone;
    form->close();
  }
  EXPECT_FALSE(QFileInfo::exists(entry)) << "no active slot: no start at logon";
}

TEST_F(MainWindow, IsDrawnInTheLightAndTheDarkStyle)
{
  const QString task = ExampleTask("example.buj", FDir.File("backup"), "Documents and pictures,weekly");
  WriteSettings({"Config/TaskCount=16", "AutoTask0/Name=" + task, "AutoTask0/Mode=3", "AutoTask0/WeekDay=543",
                 "AutoTask3/Name=" + task, "AutoTask3/Mode=7", "MyBackup/Count=3", "MyBackup/Task0=&==> Home", "MyBackup/Task1=example.buj",
                 "MyBackup/Task2=&==> Work"});
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Lives for one turn of the loop and is made before the window and the splash, so both are
    // built and drawn in the language of this run.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    form->resize(820, 540);
    // Lets the new size reach the layout before the picture is taken.
    QApplication::processEvents();
    CheckStyledShot(form->grab().toImage(), "main-window-backup-page", dark);
    TStartScreen splash;
    splash.ShowInfo("Tarnwick 6.3.0", "Copyright (c) the Tarnwick developers", "Starting Tarnwick");
    QApplication::processEvents();
    CheckStyledShot(splash.grab().toImage(), "main-window-splash", dark);
  }
  // The style belongs to the whole application, so it is set back to light for the tests that
  // follow.
  SelectDarkMode(false);
}

// The End button's glyph against the button, whether the window opened in
// the dark style or the style changed while it was open.
TEST_F(MainWindow, TheEndGlyphStandsOutInTheDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (bool openedDark : {true, false}) {
    SelectDarkMode(openedDark);
    const auto form = OpenWindow();
    form->resize(820, 540);
    form->show();
    // Changes nothing in the first turn, where the window opened dark. In the second it is the
    // change from light to dark under an open window.
    SelectDarkMode(true);
    QApplication::processEvents();
    auto* end = form->findChild<QToolButton*>("sbExit");
    ASSERT_NE(end, nullptr);
    const QImage shot = end->grab().toImage();
    // A pixel close to the corner stands for the button's background, against which the glyph is
    // measured.
    const QColor back = shot.pixelColor(2, 2);
    // The glyph lies above the caption: its strongest pixel there.
    double best = 1;
    // Only the upper half is searched: for a button 60 high, rows 0 to 29. The caption below has a
    // contrast of its own and could hide a glyph that is too faint. A ratio of 1 means equal
    // colours, so best starts there.
    for (int y = 0; y < end->height() / 2; ++y)
      for (int x = 0; x < shot.width(); ++x)
        best = std::max(best, ContrastRatio(shot.pixelColor(x, y), back));
    SaveScreenshot(shot, openedDark ? "main-window-end-dark" : "main-window-end-dark-after-light");
    EXPECT_GE(best, 4.5) << (openedDark ? "opened dark" : "changed to dark while open");
  }
  SelectDarkMode(false);
}

TEST_F(MainWindow, QuitAfterARunWithErrorsEndsWithTheCodeOfTheRun)
{
  // The task's source is gone: the run ends with code 3, as without the window.
  const QString task = ExampleTask("broken.buj", FDir.File("backup"));
  QByteArray text = ReadWholeFile(task);
  // ExampleTask has already made the source path absolute, so this exact text is in the file. It
  // is replaced with a folder that was never created.
  text.replace(TN_SOURCE_DIR "/examples/sample-files", FDir.File("gone").toUtf8());
  QFile out(task);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(text);
  out.close();

  FBoxes.Answers = {TModalResult::mrYes};
  TStatusCloser closer;
  bool clicked = false;
  // RunMainWindow makes its own window and returns only when the program ends. The user's part
  // therefore has to run from a timer, which looks for the window until it is visible.
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    TBuMainForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TBuMainForm*>(w); f && f->isVisible())
        form = f;
    if (form == nullptr || clicked)
      return;
    // Stopped before anything else, because the calls below serve events, and a further tick could
    // start the task a second time while clicked is still false.
    user.stop();
    form->AddBackupTask(task);
    auto* start = form->findChild<QPushButton*>("bbBuStart");
    // Inside the lambda a failed ASSERT leaves only the lambda. The test itself goes on until the
    // guard ends the program, and clicked is then still false.
    ASSERT_NE(start, nullptr);
    // The program put its own boxes in place; the test answers them.
    SetMessagePresenter(&FBoxes);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    auto* quit = form->findChild<QAction*>("pmiQuit");
    ASSERT_NE(quit, nullptr);
    // Start returns while the run goes on, which a close waits for: Quit
    // follows the run's end.
    QObject::connect(form, &TBuMainForm::RunFinished, quit, &QAction::trigger, Qt::QueuedConnection);
    QTest::mouseClick(start, Qt::LeftButton);
    // Reached only when every step above has worked, so the check after the program's end tells a
    // finished click from one that broke off.
    clicked = true;
  });
  user.start(50);
  // Never wait for ever on a window that stays.
  QTimer guard;
  // Its code 99 differs from the expected 3, so a window that had to be stopped can't pass for a
  // run that ended with errors.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
  guard.start(60000);
  FCmd.NoSplash = true;
  TJobEnvironment env;
  const int code = RunMainWindow(FCmd, FSettings, env, nullptr);
  EXPECT_TRUE(clicked);
  ASSERT_EQ(FBoxes.Hints.value(0), "Do you really want to execute this task?") << FBoxes.Hints.join(" | ").toStdString();
  EXPECT_EQ(code, 3) << FBoxes.Hints.join(" | ").toStdString();
}

}  // namespace
