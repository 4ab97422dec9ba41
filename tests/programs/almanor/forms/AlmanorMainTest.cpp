// The planner's window driven by its controls: a schedule made and saved,
// the editor's checks, the week-day list, Replace and Remove, a desktop
// shortcut, a scheduled task in the store marking its schedule, the task
// editor started, the window without a scheduler, and a scheduled run of
// the real planner while the window is open.
#include "foundation/MsgTypes.h"
#include "programs/almanor/forms/AlmanorMain.h"

#include "editor/DesktopIconDlg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/DesktopUtils.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/EnvVar.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/JobThread.h"
#include "ui/ShowMessageDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace almanor {
namespace {

class AlmanorMainTest : public ::testing::Test {
protected:
  AlmanorMainTest()
  {
    Setup.IniName = Dir.File("conf/Almanor.ini");
    Setup.TnPath = "/opt/tarnwick/tarnwick";
    Setup.DefOptions = {"/hide", "/logmode:1"};
    Setup.PlannerPath = "/opt/tarnwick/almanor";
    Setup.DesktopDir = Dir.File("Desktop");
    // Together with no Scheduler set, this is the state without a scheduler. Tests that need one
    // overwrite it through the status pointer given to Connect.
    Setup.SchedulerStatus = -1;
    Task = Dir.Write("tasks/docs.buj", "[Global]\n");
    SetMessagePresenter(&Boxes);
  }
  // Boxes is a member and dies with the fixture, so the presenter must be unset here or a later
  // message would go through a dangling pointer.
  ~AlmanorMainTest() override { SetMessagePresenter(nullptr); }

  // Replaces the JobDir of the settings passed in, so that tests can expect "tasks/" as the
  // selection folder and in the saved file. File selection and program start are replaced by
  // recorders before the window is shown: no file dialog opens, and no program is started through
  // StartProgram.
  std::unique_ptr<THauptForm> Open(TAlmanorSettings s = {})
  {
    s.JobDir = Dir.File("tasks/");
    auto form = std::make_unique<THauptForm>(Setup, std::move(s));
    form->SelectFile = [this](const QString&, const QString& folder, const QString&) {
      Folders << folder;
      return NextFile;
    };
    // Program and arguments go into one flat list, so a single comparison checks the program, the
    // order of its arguments and that it was started just once.
    form->StartProgram = [this](const QString& program, const QStringList& args) { Started << program << args; };
    form->show();
    return form;
  }
  static void Type(QLineEdit* edit, const QString& text)
  {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Selecting the old digits first makes the typed ones replace them. Tab then leaves the box,
  // which ends the editing, so the value is taken over and whatever depends on it is up to date
  // before the next step.
  static void SetNumber(QSpinBox* box, int value)
  {
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Tab);
  }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  static void ClickRow(THauptForm& f, int row)
  {
    QTreeWidget* list = f.lvSchedules;
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the tree widget itself.
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
  // Returns the seven columns in order: name, task file, scheduled mark, cycles, steps, week day
  // and mode. A schedule without a mark shows a single space in column 2, not an empty text.
  static QStringList Row(THauptForm& f, int row)
  {
    QStringList texts;
    for (int c = 0; c < 7; ++c)
      texts << f.lvSchedules->topLevelItem(row)->text(c);
    return texts;
  }
  // A schedule typed into the editor: name, task by its button, cycles, steps.
  void Fill(THauptForm& f, const QString& name, int cycles, int steps)
  {
    Type(f.leName, name);
    // Must be set before the click, as the selection callback returns it during the click. It
    // stays set afterwards, so a test that wants a selection without a file has to clear it.
    NextFile = Task;
    Click(f.btnSelTask);
    SetNumber(f.edCycles, cycles);
    SetNumber(f.edSteps, steps);
  }

  TTempDir Dir;
  TPlannerSetup Setup;
  QString Task;
  TScriptedBoxes Boxes;
  QString NextFile;
  QStringList Folders;
  QStringList Started;
};

// "Start backup" runs the day's step on a thread of its own: a day already
// done is asked about on the GUI thread while the run waits; Yes runs the
// real main program again, No leaves the day as it was.
TEST_F(AlmanorMainTest, StartBackupAsksOnTheGuiThreadAndRunsTheStepAfterTheAnswer)
{
  struct Case {
    TModalResult answer;
    bool runs;
  };
  for (const Case c : {Case{TModalResult::mrYes, true}, Case{TModalResult::mrNo, false}}) {
    SCOPED_TRACE(c.runs ? "again" : "not again");
    // A new folder for each answer: the "dest" made by the Yes case would otherwise still be there
    // when the No case checks that none exists.
    TTempDir dir;
    // With XDG_CONFIG_HOME empty, the configuration folder falls back to .config below HOME, so
    // the main program started by the run works in the test's own folder and not in the user's.
    TEnvVar home("HOME", QFile::encodeName(dir.File("home"))), xdg("XDG_CONFIG_HOME", QByteArray());
    QDir().mkpath(dir.File("home/.config/Tarnwick"));
    dir.Write("src/notes/a.txt", "alpha");
    const QString task = dir.Write("tasks/notes.buj", "[Global]\nDestination=" + dir.File("dest").toUtf8() +
                                                          "\nDirCount=1\n[Dir000]\nSource=" +
                                                          dir.File("src/notes").toUtf8() + "\nEnabled=1\nBackupMode=1\n");
    Setup.IniName = dir.File("home/.config/Tarnwick/Almanor.ini");
    Setup.Run.TnPath = TN_TARNWICK;
    Setup.Run.IniName = Setup.IniName;
    Setup.Run.IntAct = true;
    Setup.Run.WriteEvent = [](int, quint32, const QStringList&) {};
    TAlmanorSettings s;
    TSchedTask sched{"Notes", task};
    sched.Cycles = 2;
    sched.Steps = 3;
    sched.NextCyc = 2;
    // Today as the last day makes the step count as already done, and that is what brings up the
    // question.
    sched.LastDay = DayNumber(QDate::currentDate());
    s.Schedules.push_back(sched);
    SaveAlmanorSettings(Setup.IniName, s);
    // Boxes is shared by both passes of the loop. The hints must start empty because the answers
    // are matched to them by position, and the checks below count from the first.
    Boxes.Hints.clear();
    // The first answer is for the question, the second for the "Backup started" message, which
    // comes up only after Yes.
    Boxes.Answers = {c.answer, TModalResult::mrOk};
    bool askedOnGui = false, runWaited = false;
    auto form = Open(s);
    // Looks only at the first box, the question. Both values are taken while the box is being
    // answered, since after the run nothing would show which thread asked or that the run was
    // still waiting. Set after Open because it refers to the form, and cleared once the run has
    // ended.
    Boxes.OnBox = [&] {
      if (Boxes.Hints.size() == 1) {
        askedOnGui = OnGuiThread();
        runWaited = form->Running();
      }
    };
    ClickRow(*form, 0);
    form->btnStart->click();  // a button the window keeps hidden
    EXPECT_TRUE(form->Running());
    // The step runs on another thread but its question is answered on this one, so events must be
    // served here. A plain wait would block the question and with it the run.
    ASSERT_TRUE(ServeEventsUntil([&] { return !form->Running(); }, 120000));
    Boxes.OnBox = nullptr;
    ASSERT_FALSE(Boxes.Hints.isEmpty());
    EXPECT_TRUE(Boxes.Hints[0].contains("Backup already done for this day!")) << Boxes.Hints[0].toStdString();
    EXPECT_TRUE(askedOnGui);
    EXPECT_TRUE(runWaited);
    // The destination folder is made by the main program's run, so its presence tells whether the
    // step really ran, whatever the messages say.
    EXPECT_EQ(QFileInfo::exists(dir.File("dest")), c.runs);
    if (c.runs) {
      ASSERT_EQ(Boxes.Hints.size(), 2) << Boxes.Hints.join(" | ").toStdString();
      EXPECT_TRUE(Boxes.Hints[1].startsWith("Backup started for schedule: Notes")) << Boxes.Hints[1].toStdString();
    } else {
      EXPECT_EQ(Boxes.Hints.size(), 1);
    }
    form.reset();
  }
}

TEST_F(AlmanorMainTest, AScheduleMadeInTheWindowIsSavedWhenItCloses)
{
  auto form = Open();
  Fill(*form, "Weekly", 3, 7);
  EXPECT_EQ(Folders, QStringList({Dir.File("tasks/")}));
  // Item 0 is blank and the days count from Monday as 1, so index 5 is Friday. The same number is
  // expected as FirstDay in the saved schedule and as the argument of dayName.
  form->cbWeekDay->setCurrentIndex(5);  // Friday
  // Clicks near the left edge, where the button's mark is. Radio buttons and check boxes react
  // only on their mark and text, so the middle of a wide one could miss.
  QTest::mouseClick(form->FModeGroup->button(0), Qt::LeftButton, {}, QPoint(8, 8));  // differential
  Click(form->cbSilent);
  Click(form->btnAdd);
  Fill(*form, "Numbered", 4, 10);
  QTest::mouseClick(form->FModeGroup->button(1), Qt::LeftButton, {}, QPoint(8, 8));  // incremental
  Click(form->btnAdd);
  ASSERT_EQ(form->lvSchedules->topLevelItemCount(), 2);
  EXPECT_EQ(Row(*form, 0), QStringList({"Weekly", "docs.buj", " ", "3", "7", QLocale().dayName(5, QLocale::ShortFormat), "Diff"}));
  // Ten steps make no week, so the week-day column is empty and FirstDay is saved as 0, although
  // the schedule before it was set to Friday.
  EXPECT_EQ(Row(*form, 1), QStringList({"Numbered", "docs.buj", " ", "4", "10", "", "Incr"}));
  Click(form->btnQuit);
  EXPECT_TRUE(Boxes.Hints.isEmpty()) << Boxes.Hints.join('\n').toStdString();

  // Read back from the file after Quit, so this checks what was written and not what the window
  // still holds.
  const TAlmanorSettings s = LoadAlmanorSettings(Setup.IniName, {}, {});
  ASSERT_EQ(s.Schedules.size(), 2u);
  TSchedTask weekly;
  weekly.SName = "Weekly";
  weekly.Task = Task;
  weekly.Cycles = 3;
  weekly.Steps = 7;
  weekly.FirstDay = 5;
  weekly.Diff = true;
  weekly.Silent = true;
  // Compares whole schedules, so fields not set above are expected to have the values of a new
  // TSchedTask.
  EXPECT_EQ(s.Schedules[0], weekly);
  EXPECT_EQ(s.Schedules[1].FirstDay, 0);
  EXPECT_FALSE(s.Schedules[1].Diff);
  EXPECT_EQ(s.JobDir, Dir.File("tasks/"));
}

TEST_F(AlmanorMainTest, TheEditorsChecksRefuseWithTheirMessages)
{
  TAlmanorSettings s;
  s.Schedules.push_back({"Weekly", Task});
  auto form = Open(s);
  Click(form->btnReset);
  Click(form->btnAdd);  // no name
  // Each refused Add leaves one message and each accepted one leaves none, so the list of five
  // texts below also proves the order of the checks and that the two accepted schedules passed
  // silently.
  Fill(*form, "weekly", 2, 7);
  Click(form->btnAdd);  // the same name in other case
  // 100 cycles of 7 steps are 700, above the 693 (99 times 7) allowed for a weekly rotation. The
  // next try with 99 cycles hits the limit exactly and is accepted.
  Fill(*form, "Big", 100, 7);
  Click(form->btnAdd);
  Fill(*form, "Big", 99, 7);
  Click(form->btnAdd);  // 693 steps: accepted
  // Other step counts have the limit 999: 100 times 10 is 1000 and refused, 99 times 10 is 990 and
  // accepted.
  Fill(*form, "Many", 100, 10);
  Click(form->btnAdd);
  Fill(*form, "Many", 99, 10);
  Click(form->btnAdd);  // 990 steps: accepted
  Type(form->leName, "Lost");
  Type(form->leTask, Dir.File("tasks/none.buj"));
  // Fill left a valid task here. Emptied, the selection returns no file, and Add must refuse
  // instead of storing the missing "none.buj".
  NextFile.clear();
  Click(form->btnAdd);  // no task: the selection opens
  EXPECT_EQ(Boxes.Hints, QStringList({"Please specify a name for this schedule!",
                                      "Please select a unique name for this schedule!",
                                      "The total number of steps exceeds the maximum of 693!",
                                      "The total number of steps exceeds the maximum of 999!",
                                      "Please select a valid backup task!"}));
  EXPECT_EQ(Folders.last(), Dir.File("tasks/"));
  // The schedule given at the start plus "Big" and "Many"; none of the refused ones was added.
  EXPECT_EQ(form->lvSchedules->topLevelItemCount(), 3);
}

TEST_F(AlmanorMainTest, TheWeekDayListFollowsTheStepsAndTheScheduleLastShown)
{
  TAlmanorSettings s;
  TSchedTask w{"Weekly", Task};
  w.FirstDay = 3;
  s.Schedules.push_back(w);
  auto form = Open(s);
  // The first schedule is shown in the editor as soon as the window opens, without a click on its
  // row.
  EXPECT_EQ(form->cbWeekDay->currentIndex(), 3);
  form->cbWeekDay->setCurrentIndex(6);  // chosen in between: not remembered
  SetNumber(form->edSteps, 5);
  EXPECT_FALSE(form->cbWeekDay->isEnabled());
  EXPECT_EQ(form->cbWeekDay->currentIndex(), 0);
  SetNumber(form->edSteps, 7);
  EXPECT_TRUE(form->cbWeekDay->isEnabled());
  // Back at 7 steps the list returns to 3, the day of the schedule last shown, and not to the 6
  // set in between.
  EXPECT_EQ(form->cbWeekDay->currentIndex(), 3);
  // The blank item is no week day: choosing it gives Monday.
  QTest::keyClick(form->cbWeekDay, Qt::Key_Home);
  EXPECT_EQ(form->cbWeekDay->currentIndex(), 1);
}

TEST_F(AlmanorMainTest, ReplaceRestartsTheRotationAndRemoveAsksFirst)
{
  TAlmanorSettings s;
  TSchedTask a{"Alpha", Task};
  a.NextCyc = 5;
  a.LastFull = 1;
  a.LastDay = 46000;
  s.Schedules.push_back(a);
  s.Schedules.push_back({"Beta", Task});
  auto form = Open(s);
  ClickRow(*form, 0);
  // The check for unique names ignores case, so it has to leave out the row being replaced;
  // otherwise a schedule could not keep its name or change only its case.
  Type(form->leName, "ALPHA");  // its own name in other case
  SetNumber(form->edCycles, 4);
  Boxes.Answers = {TModalResult::mrYes};
  Click(form->btnReplace);
  // The question quotes the stored name "Alpha", not the "ALPHA" just typed.
  ASSERT_EQ(Boxes.Hints, QStringList({"Replace and reset selected backup schedule \"Alpha\"?"}));
  // Replacing starts the rotation anew: the 5 and the 46000 set above both go back to 0, while the
  // edited cycles are kept.
  EXPECT_EQ(form->Settings().Schedules[0].NextCyc, 0);
  EXPECT_EQ(form->Settings().Schedules[0].LastDay, 0);
  EXPECT_EQ(form->Settings().Schedules[0].Cycles, 4);
  EXPECT_EQ(form->lvSchedules->currentItem()->text(0), "ALPHA");

  ClickRow(*form, 1);
  // Answers are picked by the number of the hint, counted from the start of the test. Hint 1 was
  // the Replace question, so the first entry here only fills its place; the second refuses the
  // first Remove and the third accepts the second.
  Boxes.Answers = {TModalResult::mrNo, TModalResult::mrNo, TModalResult::mrYes};
  Click(form->btnRemove);
  EXPECT_EQ(form->Settings().Schedules.size(), 2u);
  Click(form->btnRemove);  // hint 3 of the script: Yes
  ASSERT_EQ(form->Settings().Schedules.size(), 1u);
  EXPECT_EQ(Boxes.Hints.last(), "Remove selected backup schedule \"Beta\" from list?");
  EXPECT_EQ(form->leName->text(), "ALPHA");  // the row before moved up into view
}

TEST_F(AlmanorMainTest, EditStartsTheMainProgramsEditorWithTheTask)
{
  TAlmanorSettings s;
  // The blank in the file name checks that the path reaches the program as one argument, without
  // being split or quoted.
  s.Schedules.push_back({"My plan", Dir.File("tasks/my docs.buj")});
  auto form = Open(s);
  ClickRow(*form, 0);
  Click(form->bbEdit);
  const QStringList call{"/opt/tarnwick/tarnwick", Dir.File("tasks/my docs.buj"), "/startapp:almanor", "/edit"};
  EXPECT_EQ(Started, call);
  // A double click on the row does the same.
  Started.clear();
  QTreeWidget* list = form->lvSchedules;
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
  EXPECT_EQ(Started, call);
}

TEST_F(AlmanorMainTest, TheShortcutStartsThePlannerWithTheScheduleAndInteractive)
{
  auto form = Open();
  // The name is cut at its dot for the file name and the description, giving "TnSched-Mon" and
  // "Mon". The schedule argument must keep all of "Mon.Full", or the planner would look for
  // another schedule.
  Type(form->leName, "Mon.Full");
  UseWindowMessages(true);
  // The reaction must be set up before the click: the dialog is modal, so the click returns only
  // after the dialog has been closed.
  AnswerModal<TDesktopIconDialog>([](TDesktopIconDialog& d) {
    EXPECT_EQ(d.edShortcut->text(), "TnSched-Mon");
    EXPECT_EQ(d.edDescription->text(), "Mon");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  Click(form->btnShortcut);
  UseWindowMessages(false);
  QString target, arguments, workDir, description;
  // Starts as true so that the check for false below proves the value was read from the shortcut.
  bool runAs = true;
  ASSERT_EQ(ReadShellLinkEx(Dir.File("Desktop/TnSched-Mon.desktop"), target, arguments, workDir, description, runAs), 0);
  EXPECT_EQ(target, "/opt/tarnwick/almanor");
  // The whole name is the first argument.
  EXPECT_TRUE(arguments.startsWith("Mon.Full ")) << arguments.toStdString();
  EXPECT_TRUE(arguments.endsWith("/interactive")) << arguments.toStdString();
  EXPECT_TRUE(arguments.contains("/logmode:1")) << arguments.toStdString();
  EXPECT_EQ(description, "Mon");
  EXPECT_FALSE(runAs);
  // Comes after the other checks, so that those are made even where the tool is not installed.
  TN_REQUIRE_TOOL("desktop-file-validate");
  const TToolResult v = RunTool("desktop-file-validate", {Dir.File("Desktop/TnSched-Mon.desktop")});
  EXPECT_EQ(v.ExitCode, 0) << v.Out.toStdString() << v.Err.toStdString();
}

TEST_F(AlmanorMainTest, AFailedSaveIsShownAndTheWindowClosesAnyway)
{
  // A folder cannot be made below a regular file, so saving fails whatever rights the user has; a
  // write-protected folder would not stop root.
  Dir.Write("blocker", "a file, so no folder below it");
  Setup.IniName = Dir.File("blocker/Almanor.ini");
  auto form = Open();
  Click(form->btnQuit);
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(Boxes.Hints.size(), 1);
  EXPECT_TRUE(Boxes.Hints[0].contains("blocker/Almanor.ini")) << Boxes.Hints[0].toStdString();
}

TEST_F(AlmanorMainTest, InfoShowsTheAboutText)
{
  auto form = Open();
  Click(form->btInfo);
  ASSERT_EQ(Boxes.Hints.size(), 1);
  EXPECT_TRUE(Boxes.Hints[0].contains("The Tarnwick developers")) << Boxes.Hints[0].toStdString();
}

// F11 tells what a control is for: its hint, or an edit's label.
TEST_F(AlmanorMainTest, F11ShowsTheFocusedControlsHint)
{
  auto form = Open();
  form->btnSelTask->setFocus();
  QTest::keyClick(form->btnSelTask, Qt::Key_F11);
  form->leTask->setFocus();
  QTest::keyClick(form->leTask, Qt::Key_F11);
  EXPECT_EQ(Boxes.Hints, QStringList({"Select backup task", "Backup task:"}));
}

TEST_F(AlmanorMainTest, WithoutTheSchedulerOnlyItsButtonsAreDisabled)
{
  auto form = Open();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->btnCreateTask->isEnabled());
  EXPECT_FALSE(form->btnShowTasks->isEnabled());
  EXPECT_TRUE(form->laScheduler->isVisible());
  EXPECT_FALSE(form->laScheduler->text().isEmpty());
  Fill(*form, "Still works", 2, 7);
  Click(form->btnAdd);
  EXPECT_EQ(form->lvSchedules->topLevelItemCount(), 1);
}

TEST_F(AlmanorMainTest, AScheduledTaskMadeInTheWizardRunsTheScheduleAndMarksIt)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&Setup.SchedulerStatus);
  // The setup holds a plain pointer. The scheduler is declared before the forms, so it is
  // destroyed after them.
  Setup.Scheduler = scheduler.get();
  TAlmanorSettings s;
  s.Schedules.push_back({"weekly", Task});
  auto form = Open(s);
  EXPECT_TRUE(form->btnCreateTask->isEnabled());
  EXPECT_EQ(Row(*form, 0).at(2), " ");
  ClickRow(*form, 0);
  UseWindowMessages(true);
  AnswerModal<TTaskScheduleDialog>([](TTaskScheduleDialog& d) {
    EXPECT_EQ(d.edJobName->text(), "Schedule-weekly");
    // Clicks through at most three pages and stops once the dialog has closed, so a page that
    // refuses to go on cannot keep the loop running.
    for (int page = 0; page < 3 && d.isVisible(); ++page)
      QTest::mouseClick(d.btnNext, Qt::LeftButton);
  });
  Click(form->btnCreateTask);
  UseWindowMessages(false);

  // A second connection shows that the task is in the store and not just in the objects of the
  // window's own connection.
  std::unique_ptr<TTaskScheduler> reader = box.Connect();
  const int i = reader->TaskFolder()->IndexOfTask("Schedule-weekly");
  ASSERT_GE(i, 0);
  TScheduledTask* def = reader->TaskFolder()->Tasks(i)->Definition();
  ASSERT_EQ(def->ActionCount(), 1);
  EXPECT_EQ(def->Actions(0)->Path(), "/opt/tarnwick/almanor");
  EXPECT_EQ(def->Actions(0)->ArgumentList().first(), "weekly");
  // Shown with its mark, also after a new start of the window.
  EXPECT_EQ(Row(*form, 0).at(2), "A");
  form->hide();
  // Opened from the same settings, which were not changed by the first window, so the mark must
  // come from looking up the task in the store.
  auto again = Open(s);
  EXPECT_EQ(Row(*again, 0).at(2), "A");
  again->hide();
}

TEST_F(AlmanorMainTest, AnInvalidNameGetsNoScheduledTask)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&Setup.SchedulerStatus);
  Setup.Scheduler = scheduler.get();
  auto form = Open();
  Type(form->leName, "a/b");
  Click(form->btnCreateTask);
  // The one message is the refusal; the name "a/b" was only typed, not added, so the check works
  // on the editor's text.
  ASSERT_EQ(Boxes.Hints.size(), 1);
  // The whole text is the message: the "|" of the character list starts no title.
  const TTitledText shown = SplitTitle(Boxes.Hints[0]);
  EXPECT_TRUE(shown.Title.isEmpty()) << Boxes.Hints[0].toStdString();
  EXPECT_EQ(shown.Message, "\"a/b\" contains invalid characters (* ? < > : \" / \\ |)!");
}

// While the window is open, the scheduled "almanor Rota" runs its step
// through the real main program and stores the next one; Quit keeps that
// position, and what the user changed in the window.
struct TRunWhileOpenCase {
  // Becomes the end of the test's name, so it may contain only letters, digits and underscores.
  const char* Name;
  bool AddOther;     // the user adds a schedule
  bool ReplaceRota;  // the user resets Rota's rotation
};

class RunWhileOpenTest : public AlmanorMainTest, public ::testing::WithParamInterface<TRunWhileOpenCase> {};

// The window loads the position 2 of yesterday, then the run stores 3 and today in the same file
// behind its back. Quit has to save the window's changes without putting back its old copy: 3 must
// survive, or 0 if the user reset the rotation. A 2 at the end would make the next run repeat the
// step.
TEST_P(RunWhileOpenTest, QuitNeverWritesBackTheOldPosition)
{
  const TRunWhileOpenCase& c = GetParam();
  Dir.Write("src/docs/a.txt", "alpha");
  const QString task = Dir.Write("tasks/rota.buj", "[Global]\nDestination=" + Dir.File("dest").toUtf8() +
                                                       "\nDirCount=1\n[Dir000]\nSource=" +
                                                       Dir.File("src/docs").toUtf8() + "\nEnabled=1\nBackupMode=1\n");
  QFile::setPermissions(task, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const int yesterday = DayNumber(QDate::currentDate()) - 1;
  TAlmanorSettings s;
  TSchedTask rota{"Rota", task};
  rota.Cycles = 3;
  rota.Steps = 4;
  rota.FirstDay = 0;
  rota.NextCyc = 2;
  rota.LastDay = yesterday;
  s.Schedules.push_back(rota);
  s.JobDir = Dir.File("tasks/");
  // Saved first and then loaded for the window, so that the window and the separate planner
  // process start from the same file.
  SaveAlmanorSettings(Setup.IniName, s);
  auto form = Open(LoadAlmanorSettings(Setup.IniName, {}, {}));

  {
    // The scheduler's start: no display, its own home.
    TEnvVar home("HOME", QFile::encodeName(Dir.File("home")));
    TEnvVar xdg("XDG_CONFIG_HOME", QByteArray());
    TEnvVar display("DISPLAY", QByteArray());
    TEnvVar wayland("WAYLAND_DISPLAY", QByteArray());
    TEnvVar qpa("QT_QPA_PLATFORM", QByteArray());
    // A separate process, given the window's ini file. The scope around it limits the changed
    // environment to this run; the window's later steps do not see it.
    const TToolResult r = RunTool(TN_ALMANOR, {"/ini:" + Setup.IniName, "Rota"}, {}, 120000);
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  }
  // The folder's 02 matches the NextCyc of 2 set above, so the run made the step that was due.
  QDirIterator copies(Dir.File("dest/Bu02D"), {"a.txt"}, QDir::Files, QDirIterator::Subdirectories);
  EXPECT_TRUE(copies.hasNext()) << "the run's step made its folder";
  const TSchedTask afterRun = LoadAlmanorSettings(Setup.IniName, {}, {}).Schedules.at(0);
  // Asserted because the end of the test depends on it: had the run not moved the position, the
  // old and the new one could not be told apart after Quit.
  ASSERT_EQ(afterRun.NextCyc, 3);
  ASSERT_EQ(afterRun.LastDay, DayNumber(QDate::currentDate()));

  if (c.AddOther) {
    Fill(*form, "Other", 2, 5);
    Click(form->btnAdd);
  }
  if (c.ReplaceRota) {
    // The row is selected to load Rota into the editor; Replace then stores it unchanged except
    // for the rotation, which starts at 0.
    ClickRow(*form, 0);
    Boxes.Answers = {TModalResult::mrYes};
    Click(form->btnReplace);
  }
  Click(form->btnQuit);

  const TAlmanorSettings saved = LoadAlmanorSettings(Setup.IniName, {}, {});
  ASSERT_EQ(saved.Schedules.size(), c.AddOther ? 2u : 1u);
  const TSchedTask& now = saved.Schedules[0];
  EXPECT_EQ(now.SName, "Rota");
  EXPECT_EQ(now.NextCyc, c.ReplaceRota ? 0 : 3);
  EXPECT_EQ(now.LastDay, c.ReplaceRota ? 0 : afterRun.LastDay);
  if (c.AddOther) {
    EXPECT_EQ(saved.Schedules[1].SName, "Other");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunWhileOpenTest,
                         ::testing::Values(TRunWhileOpenCase{"NothingChanged", false, false},
                                           TRunWhileOpenCase{"AScheduleAdded", true, false},
                                           TRunWhileOpenCase{"TheScheduleReplaced", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace almanor
