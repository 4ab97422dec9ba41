// The starter's window driven by its controls: groups, tasks, options, the
// mail switch, and a start that runs real backups through the main program.
#include "programs/brisken/forms/StarterMain.h"

#include "programs/brisken/forms/AppDlg.h"
#include "programs/brisken/forms/BriskenMailDlg.h"
#include "programs/brisken/forms/ShortcutDlg.h"
#include "foundation/IniFileUtils.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/EnvVar.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"
#include "tests/ui/UiTestSupport.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/WindowHelpers.h"
#include "transfer/Crypt.h"
#include "ui/NumberEdit.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

namespace brisken {
namespace {

// This process's children of that program name (from /proc).
std::vector<pid_t> ChildrenNamed(const QByteArray& name)
{
  // Used to find the main program that the starter launched, so that a test can end it or see that
  // it still runs. Processes of the same name with another parent are left out.
  std::vector<pid_t> found;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + entry + "/stat");
    // Entries of /proc that are no process have no readable stat file, and a process may have
    // ended since the listing; both are passed over.
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    // pid (comm) state ppid ...
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold blanks or parentheses, so the last one is taken as
    // its end. For "412 (tarnwick) S 300 ..." close is 13, the rest starts at 15 with "S", and
    // rest[1] is the parent 300.
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    // The size test comes before rest[1] is read, as a cut or empty line has no such field. Linux
    // keeps at most 15 characters of a name here, so a longer one passed in would not match.
    if (close > 0 && rest.size() > 1 && line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == name &&
        rest[1].toInt() == ::getpid())
      found.push_back(pid_t(entry.toInt()));
  }
  return found;
}

// Runs the window against a temporary home and the real main program. Open replaces the prompts
// with answers from NextName and NextTasks and records questions, folders and errors; Task and
// HeldTask write task files, and BackedUp compares the copy with its source.
class StarterMainTest : public ::testing::Test {
protected:
  // HOME is set for this process and inherited by the programs it starts, so they look for their
  // settings below Dir as well.
  StarterMainTest() : FHome("HOME", QFile::encodeName(Dir.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray())
  {
    // The same folder that a program started with this HOME uses, so the starter and the main
    // program share it.
    Setup.Files = LocateSettings(QString(), Dir.File("home/.config/Tarnwick/"), Dir.File("home/.config/Tarnwick/"));
    Setup.Key = StoredPasswordKey(QString());
    Setup.Run.TnPath = TN_TARNWICK;
    Setup.Run.UserName = "me";
    Setup.JobDir = Dir.File("tasks/");
    QDir().mkpath(Dir.File("home"));
  }
  // Reads Setup when called, so a test changes Setup before Open. Prompts can still be replaced on
  // the form it returns.
  std::unique_ptr<TMainForm> Open(TBriskenSettings s = {})
  {
    auto form = std::make_unique<TMainForm>(Setup, std::move(s));
    // NextName and NextTasks are read when the prompt comes up, so a test sets them just before
    // the click. An empty name plays a cancelled prompt.
    form->Prompts.AskText = [this](const QString&, const QString&, QString& text) {
      text = NextName;
      return !text.isEmpty();
    };
    form->Prompts.SelectTasks = [this](const QString&, const QString& folder) {
      Folders << folder;
      return NextTasks;
    };
    // Says yes to everything and notes the question; a test that needs a No replaces it.
    form->Prompts.Confirm = [this](const QString& q) {
      Asked << q;
      return true;
    };
    form->Prompts.Error = [this](const QString& e) { Errors << e; };
    form->show();
    return form;
  }
  // Writes a source folder with two files, one of them in a subfolder, and a task that copies it
  // to dest/name. Returns the path of the task file.
  QString Task(const QString& name)
  {
    Dir.Write("src/" + name + "/a.txt", "alpha " + name.toUtf8());
    Dir.Write("src/" + name + "/deep/b.txt", "beta");
    const QString task = Dir.Write("tasks/" + name + ".buj", "[Global]\nDestination=" + Dir.File("dest/" + name).toUtf8() +
                                                                 "\nDirCount=1\n[Dir000]\nSource=" +
                                                                 Dir.File("src/" + name).toUtf8() +
                                                                 "\nEnabled=1\nBackupMode=1\n");
    QFile::setPermissions(task, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return task;
  }
  // A task whose run holds in its program before the backup until that
  // program is ended; the program's pid is in the file held once it runs.
  QString HeldTask(const QString& name)
  {
    // The script writes its own pid to the file named by its argument and then sleeps in a loop.
    // The file is thus the sign that the run has got this far, and also tells whom to end.
    const QString wait = Dir.WriteScript("bin/hold", "echo $$ > \"$1\"\nwhile :; do sleep 0.05; done\n");
    const QString task = Task(name);
    QByteArray text = ReadWholeFile(task);
    // Put directly behind the section header, so that both keys belong to [Global] and not to
    // [Dir000] at the end of the file.
    text.replace("[Global]\n", "[Global]\nPreCommand=" + wait.toUtf8() + " " + Dir.File("held").toUtf8() + "\nPreWait=8192\n");
    QFile f(task);
    // Rewrites the file in place. The file object is closed on return, so the new text is on disk
    // before the test uses the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return task;
  }
  // Ends the main program started and the program it waits for.
  void EndHeldRun()
  {
    // The main program goes first: if the script ended before it, nothing would hold back the
    // backup. The script's pid is read from the file held, so call this only after the test has
    // seen that file.
    for (const pid_t child : ChildrenNamed("tarnwick"))
      ::kill(child, SIGTERM);
    ::kill(pid_t(ReadWholeFile(Dir.File("held")).trimmed().toLongLong()), SIGKILL);
  }
  bool BackedUp(const QString& name) const
  {
    // The copy lies somewhere below dest/name with the full source path repeated in it, so the
    // search looks for a folder whose path ends in that of the source.
    QDirIterator it(Dir.File("dest/" + name), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString d = it.next();
      if (d.endsWith(Dir.File("src/" + name))) {
        // A dry run that compares by checksum and prints the name of each file it would transfer.
        // No output with exit code 0 means that every source file is in the copy with the same
        // content; extra files in the copy are not noticed.
        const TToolResult r = RunTool("rsync", {"-rcn", "--out-format=%n", Dir.File("src/" + name) + "/", d + "/"});
        return r.ExitCode == 0 && r.Out.isEmpty();
      }
    }
    // No folder with the source's path was found, so nothing was copied.
    return false;
  }
  static void Tick(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  // What "Task log" shows in the viewer.
  static QString ShownTaskLog(TMainForm& form)
  {
    QString shown;
    // Registered before the click below, which returns only after the viewer has closed. The text
    // is taken after FinishLoading, so that it is complete.
    AnswerModal<TShowTextDialog>([&shown](TShowTextDialog& d) {
      d.FinishLoading();
      shown = d.findChild<QPlainTextEdit*>()->toPlainText();
      d.reject();
    });
    QTest::mouseClick(form.bbShowTnLog, Qt::LeftButton);
    return shown;
  }

  // Declared before FHome, whose value is made from it. Members are destroyed in reverse, so the
  // environment is put back before the folder goes.
  TTempDir Dir;
  TStarterSetup Setup;
  QString NextName;
  QStringList NextTasks;
  QStringList Folders, Asked, Errors;

private:
  TEnvVar FHome, FXdg;
};

TEST_F(StarterMainTest, AGroupOfTwoTasksIsMadeSavedAndStartedAndBothTasksRun)
{
  // Opened without any group, the window makes one named "New group". Evening therefore becomes
  // the second, and is Groups[1] in the saved settings.
  auto form = Open();
  EXPECT_EQ(form->cbTasks->currentText(), "New group");
  NextName = "Evening";
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  EXPECT_EQ(form->cbTasks->count(), 2);
  EXPECT_EQ(form->cbTasks->currentText(), "Evening");
  // Both task files are written before the click, since SelectTasks hands these paths straight
  // back.
  NextTasks = {Task("docs"), Task("photos")};
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  EXPECT_EQ(Folders, QStringList({Dir.File("tasks/")}));
  ASSERT_EQ(form->lbTasks->count(), 2);
  Tick(form->cbParallel);
  Tick(form->FStatusButtons->button(0));
  // The box is ticked in a new group, so this click turns the sound off; PlaySound is expected to
  // be false below.
  Tick(form->cbSound);
  // Ticking cbMail opens the mail dialog within the click, so its answer has to be registered
  // first.
  AnswerModal<TMailDialog>([](TMailDialog& d) {
    d.cbServer->setEditText("mx.example.org");
    d.lbRecipients->addItem("ops@example.org");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  Tick(form->cbMail);
  ASSERT_TRUE(form->cbMail->isChecked());
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  // The start returns while the backups run in other processes. Events must be served for the
  // window to learn of their end; two minutes is the limit.
  ASSERT_TRUE(ServeEventsUntil([&] { return !form->Running(); }, 120000));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(BackedUp("docs"));
  EXPECT_TRUE(BackedUp("photos"));

  // Quitting writes the settings, and the check reads them back from the file. It waits for the
  // run's end, because closing during a run only hides the window.
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  const TBriskenSettings saved = LoadBriskenSettings(Setup.Files.IniName, {}, Setup.Key);
  ASSERT_EQ(saved.Groups.size(), 2u);
  const TTaskProperties& g = saved.Groups[1];
  EXPECT_EQ(g.Desc, "Evening");
  EXPECT_EQ(g.TaskCount(), 2);
  EXPECT_TRUE(g.ParProc);
  EXPECT_FALSE(g.PlaySound);
  EXPECT_EQ(g.Status, 0);
  EXPECT_EQ(saved.LastTask, "Evening");
  // The folder of the chosen tasks is kept as the place where the next selection starts.
  EXPECT_EQ(saved.LastDir, Dir.File("tasks/"));
  EXPECT_TRUE(saved.Mail.Enabled);
  EXPECT_EQ(saved.Mail.SMTP, "mx.example.org");
  EXPECT_EQ(saved.Mail.Recipients, "ops@example.org");
}

// The main program's run waits in the program it starts before the backup
// (PreCommand) until the test ends the main program.
TEST_F(StarterMainTest, ARunGoesOnBesideTheWindowAndItsErrorIsAnsweredInItsBox)
{
  UseWindowMessages(true);
  auto form = Open();
  // Takes the place of the recorder that Open installed, so Errors stays empty although the run
  // fails.
  form->Prompts.Error = DefaultStarterPrompts().Error;  // the real box
  NextTasks = {HeldTask("docs")};
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  // Checked right after the click: the start must not wait for the run. Start and Edit are
  // disabled meanwhile, so no second run can begin beside it.
  EXPECT_TRUE(form->Running());
  EXPECT_FALSE(form->bbStart->isEnabled());
  EXPECT_FALSE(form->bbEdit->isEnabled());

  // The window takes its user's clicks meanwhile.
  NextName = "Later";
  // Creating a group and switching to it shows that the window is still usable during the run.
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  EXPECT_EQ(form->cbTasks->currentText(), "Later");
  // The file appears once the main program has reached its PreCommand. Ending the run earlier
  // would not test a run that is under way.
  ASSERT_TRUE(ServeEventsUntil([&] { return QFileInfo::exists(Dir.File("held")); }, 120000));
  EXPECT_TRUE(form->Running());

  // The user ends the main program; the run's error comes up in a box, and
  // the run ends with its answer.
  QString shown;
  // Registered before the run is ended, because the box comes up while the events are served
  // below. Return closes it.
  AnswerModal<TShowMsgDialog>([&shown](TShowMsgDialog& box) {
    shown = box.stInfo->text();
    QTest::keyClick(box.stInfo, Qt::Key_Return);
  });
  EndHeldRun();
  // The run counts as ended only after the box has been answered, so an unanswered box would show
  // here as a timeout.
  ASSERT_TRUE(ServeEventsUntil([&] { return !form->Running(); }, 60000));
  EXPECT_TRUE(shown.contains("Tarnwick")) << shown.toStdString();
  // The program was ended while it waited ahead of the backup, so there must be no copy.
  EXPECT_FALSE(BackedUp("docs"));
  EXPECT_TRUE(form->bbStart->isEnabled());
  EXPECT_TRUE(Errors.isEmpty());
  UseWindowMessages(false);
}

TEST_F(StarterMainTest, ClosingTheWindowDuringARunHidesItAndClosesItAfterTheRun)
{
  auto form = Open();
  NextTasks = {HeldTask("docs")};
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  ASSERT_TRUE(ServeEventsUntil([&] { return QFileInfo::exists(Dir.File("held")); }, 120000));
  // The pids are kept, so that the check after closing shows the same process still at work and
  // not a new one.
  const std::vector<pid_t> running = ChildrenNamed("tarnwick");
  ASSERT_EQ(running.size(), 1u);
  // During a run this hides the window but keeps the form alive, as it still has to take in the
  // end of the run and report its error.
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->Running()) << "a closed window does not end the run";
  EXPECT_EQ(ChildrenNamed("tarnwick"), running);
  EndHeldRun();
  ASSERT_TRUE(ServeEventsUntil([&] { return !form->Running(); }, 60000));
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(Errors.size(), 1) << "the run's end is still told";
  EXPECT_TRUE(Errors[0].contains("Tarnwick")) << Errors[0].toStdString();
}

TEST_F(StarterMainTest, AGroupThatExistsInAnotherCaseIsOfferedForEditing)
{
  TBriskenSettings s;
  s.Groups.emplace_back("Daily");
  s.Groups.emplace_back("Weekly");
  // Spelled in lower case on purpose: the last group is found without regard to case, and the list
  // shows its own spelling.
  s.LastTask = "weekly";
  auto form = Open(s);
  EXPECT_EQ(form->cbTasks->currentText(), "Weekly");
  NextName = "daily";
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  // The question names the existing group as it is stored, not as typed. The fixture answers yes,
  // so no group is added and Daily becomes the current one.
  EXPECT_EQ(Asked, QStringList({"Group \"Daily\" already exists - Edit?"}));
  EXPECT_EQ(form->cbTasks->count(), 2);
  EXPECT_EQ(form->TaskIndex(), 0);
}

TEST_F(StarterMainTest, TheGroupListIsRenamedReorderedAndEmptiedToANewGroup)
{
  TBriskenSettings s;
  for (const char* n : {"A", "B", "C"}) {
    s.Groups.emplace_back(n);
    s.Groups.back().AddTask(QStringLiteral("/t/%1.buj").arg(n), true);
  }
  auto form = Open(s);
  // The prompt gets each group's name with its old position and gives back the wanted list. The
  // position ties a renamed or moved group to its tasks; a position that is not given back means
  // the group is deleted.
  form->Prompts.EditGroups = [](QList<QPair<QString, int>>& groups, int& index) {
    // C comes from position 2 and A from position 0, so the tasks /t/C.buj and /t/A.buj follow
    // their groups into the new order.
    groups = {{"C renamed", groups[2].second}, {"A", groups[0].second}};  // B deleted
    index = 0;
    return true;
  };
  QTest::mouseClick(form->bbEditGroups, Qt::LeftButton);
  ASSERT_EQ(form->cbTasks->count(), 2);
  EXPECT_EQ(form->cbTasks->itemText(0), "C renamed");
  EXPECT_EQ(form->lbTasks->item(0)->text(), "/t/C.buj");  // its tasks went along
  EXPECT_EQ(form->Settings().Groups[1].TaskFile(0), "/t/A.buj");
  // An empty list with index -1 deletes every group. The window needs one to show, so it falls
  // back to a fresh "New group" without tasks.
  form->Prompts.EditGroups = [](QList<QPair<QString, int>>& groups, int& index) {
    groups.clear();
    index = -1;
    return true;
  };
  QTest::mouseClick(form->bbEditGroups, Qt::LeftButton);
  ASSERT_EQ(form->cbTasks->count(), 1);
  EXPECT_EQ(form->cbTasks->itemText(0), "New group");
  EXPECT_EQ(form->lbTasks->count(), 0);
}

TEST_F(StarterMainTest, SwitchingGroupsKeepsWhatWasChanged)
{
  TBriskenSettings s;
  s.Groups.emplace_back("A");
  s.Groups.emplace_back("B");
  auto form = Open(s);
  // Changed in the controls alone; the switch to B has to store both values in group A before B's
  // are shown.
  form->edAccount->setText("backup");
  Tick(form->cbRunAs);
  form->cbTasks->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, the signal of a user's choice, so the test sends it
  // to make the window switch groups.
  emit form->cbTasks->activated(1);
  EXPECT_EQ(form->edAccount->text(), "");
  EXPECT_FALSE(form->cbRunAs->isChecked());
  form->cbTasks->setCurrentIndex(0);
  emit form->cbTasks->activated(0);
  EXPECT_EQ(form->edAccount->text(), "backup");
  EXPECT_TRUE(form->cbRunAs->isChecked());
}

TEST_F(StarterMainTest, TheDelayBelongsToParallelRunsAndStartsAtTwenty)
{
  auto form = Open();
  // Tasks run one after another by default, and then both delay controls are off. Parallel running
  // enables the box, and ticking that sets the field to 20.
  EXPECT_FALSE(form->cbDelay->isEnabled());
  EXPECT_FALSE(form->reDelay->isEnabled());
  Tick(form->cbParallel);
  EXPECT_TRUE(form->cbDelay->isEnabled());
  Tick(form->cbDelay);
  EXPECT_EQ(form->reDelay->Value(), 20);
}

TEST_F(StarterMainTest, TheDisplayTimeShowsOnlyForTheModesThatClose)
{
  auto form = Open();
  for (int mode = 0; mode < StatusModeCount; ++mode) {
    Tick(form->FStatusButtons->button(mode));
    // Modes 1 and 3 are the ones with a display time. Each mode is clicked in turn, so the panel
    // has to disappear again as well as appear.
    EXPECT_EQ(form->paStat->isVisible(), mode == 1 || mode == 3) << mode;
  }
}

TEST_F(StarterMainTest, TasksAreRemovedAndMovedWithTheSelection)
{
  // The order goes from a, b, c to a, c, b and then c, a, b; the third press finds c at the top
  // and changes nothing. Removing row 2 takes b away, and the selection moves to the new last row.
  NextTasks = {"/t/a.buj", "/t/b.buj", "/t/c.buj"};
  auto form = Open();
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  form->lbTasks->setCurrentRow(2);
  QTest::mouseClick(form->UpBtn, Qt::LeftButton);
  EXPECT_EQ(form->lbTasks->currentRow(), 1);
  EXPECT_EQ(form->lbTasks->item(1)->text(), "/t/c.buj");
  QTest::mouseClick(form->UpBtn, Qt::LeftButton);
  QTest::mouseClick(form->UpBtn, Qt::LeftButton);  // at the top: stays
  EXPECT_EQ(form->lbTasks->item(0)->text(), "/t/c.buj");
  form->lbTasks->setCurrentRow(2);
  // The last row is removed, so the old row number 2 would point past the end; row 1 is selected
  // instead.
  QTest::mouseClick(form->bbRemTask, Qt::LeftButton);
  EXPECT_EQ(form->lbTasks->count(), 2);
  EXPECT_EQ(form->lbTasks->currentRow(), 1);
}

TEST_F(StarterMainTest, SendMailOnErrorsOpensTheMailDialogAndCancelUnticksIt)
{
  auto form = Open();
  // Cancelling must undo the tick, or the window would show mail as enabled without a server or a
  // recipient.
  AnswerModal<TMailDialog>([](TMailDialog& d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); });
  Tick(form->cbMail);
  EXPECT_FALSE(form->cbMail->isChecked());
  AnswerModal<TMailDialog>([](TMailDialog& d) {
    d.cbServer->setEditText("mx.example.org");
    d.lbRecipients->addItem("jo@example.org");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  // The box is unticked after the Cancel, so the same click opens the dialog a second time.
  Tick(form->cbMail);
  EXPECT_TRUE(form->cbMail->isChecked());
  EXPECT_TRUE(form->Settings().Mail.Enabled);
  EXPECT_EQ(form->Settings().Mail.SMTP, "mx.example.org");
}

// The shortcut as the desktop sees it: a valid desktop entry whose Exec
// line, launched as the desktop launches it, runs the group.
TEST_F(StarterMainTest, ADesktopShortcutIsAValidEntryThatStartsTheGroup)
{
  TN_REQUIRE_TOOL("desktop-file-validate");
  TN_REQUIRE_TOOL("gio");
  // The starter program that the entry launches, and a desktop folder below the temporary home.
  Setup.StarterPath = TN_BRISKEN;
  Setup.DesktopDir = Dir.File("home/Desktop/");
  TBriskenSettings s;
  TTaskProperties g("Evening run");
  g.AddTask(Task("docs"), true);
  s.Groups.push_back(g);
  s.Groups.emplace_back("Other");
  auto form = Open(s);
  AnswerModal<TShortcutDialog>([](TShortcutDialog& d) {
    // The log box is ticked without a preset, so the launched run writes the log that is read
    // further down.
    EXPECT_TRUE(d.cbWritelog->isChecked());
    d.lbConfigs->item(0)->setSelected(true);
    // Blanks and a percent sign have to survive in the file name, and the entry must stay valid
    // with them.
    d.edName->setText("Evening 100% safe");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbDesktop, Qt::LeftButton);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  const QString entry = Dir.File("home/Desktop/Evening 100% safe.desktop");
  ASSERT_TRUE(QFile::exists(entry));
  const TToolResult valid = RunTool("desktop-file-validate", {entry});
  EXPECT_EQ(valid.ExitCode, 0) << valid.Out.toStdString() << valid.Err.toStdString();
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);  // the group is in the settings file

  // Starts the entry in the way a desktop does, so the quoting of its command is tested and not
  // just its text.
  const TToolResult launch = RunTool("gio", {"launch", entry});
  ASSERT_EQ(launch.ExitCode, 0) << launch.Err.toStdString();
  const QString log = Setup.Files.LogName;
  // gio does not wait for the run, so the log is polled for its closing line, 600 times with 100
  // ms between, which makes about a minute.
  for (int i = 0; i < 600 && !ReadWholeFile(log).contains("  ==> End: "); ++i)
    QTest::qWait(100);
  EXPECT_TRUE(ReadWholeFile(log).contains("  ->  Backup group: Evening run")) << ReadWholeFile(log).toStdString();
  // Reaching the copy proves that the group name with its blank arrived as one argument.
  EXPECT_TRUE(BackedUp("docs"));
}

TEST_F(StarterMainTest, AScheduledTaskMadeFromTheWindowIsInTheStoreAsAStartersJob)
{
  TSchedSandbox box;
  // The status goes into Setup along with the scheduler, and both are set before Open hands Setup
  // to the window.
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&Setup.SchedulerStatus);
  Setup.Scheduler = scheduler.get();
  Setup.StarterPath = TN_BRISKEN;
  TBriskenSettings s;
  s.Groups.emplace_back("Evening run");
  s.Groups.emplace_back("Other");
  auto form = Open(s);
  UseWindowMessages(true);
  // One click on the button leads through two dialogs in turn, so both answers are registered
  // before it.
  AnswerModal<TShortcutDialog>([](TShortcutDialog& d) {
    EXPECT_EQ(d.OKBtn->text(), "Next");
    // The lock screen choice is not offered for a scheduled task, and OK is labelled Next because
    // the schedule dialog follows.
    EXPECT_FALSE(d.cbLockScreen->isVisible());
    d.lbConfigs->item(0)->setSelected(true);
    d.edName->setText("Nightly");
    QTest::mouseClick(d.FActions->button(5), Qt::LeftButton, {}, QPoint(8, 8));  // Shutdown
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  AnswerModal<TTaskScheduleDialog>([](TTaskScheduleDialog& d) {
    // Presses Next with the default schedule until the dialog closes, three times at most.
    for (int page = 0; page < 3 && d.isVisible(); ++page)
      QTest::mouseClick(d.btnNext, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbNewScheduledTask, Qt::LeftButton);
  UseWindowMessages(false);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // A second connection reads the task from the store, so the check does not rest on what the
  // window's own scheduler holds in memory.
  std::unique_ptr<TTaskScheduler> reader = box.Connect();
  // The name typed was Nightly; the starter puts "Starter-" in front of it.
  const int i = reader->TaskFolder()->IndexOfTask("Starter-Nightly");
  ASSERT_GE(i, 0);
  TScheduledTask* def = reader->TaskFolder()->Tasks(i)->Definition();
  EXPECT_EQ(def->UserData(), "Starter-Nightly");
  ASSERT_EQ(def->ActionCount(), 1);
  EXPECT_EQ(def->Actions(0)->Path(), TN_BRISKEN);
  // The group name stays one argument in spite of its blank. /logmode:1 comes from the log box,
  // which the test left as it was.
  EXPECT_EQ(def->Actions(0)->ArgumentList(), QStringList({"Evening run", "/force", "/logmode:1", "/end:shutdown"}));
}

// "Edit" starts the real main program, which opens the task in its editor
// on a real X server and runs nothing; the starter waits until the editor
// closes (here at the session's end, SIGTERM), and says nothing of an error.
TEST_F(StarterMainTest, EditOpensTheSelectedTaskInTheMainProgramsEditorAndRunsNothing)
{
  // A server of its own, so that the editor opens as a real window that can be looked for by its
  // title.
  TXServer x;
  if (!x.Ok())
    GTEST_SKIP() << "Xvfb or xwininfo not installed";
  // These variables are meant for the main program, which inherits them. The test's own
  // application already exists and keeps its platform.
  TEnvVar display("DISPLAY", x.Display().toUtf8());
  TEnvVar platform("QT_QPA_PLATFORM", "xcb");
  QDir().mkpath(Dir.File("run"));
  // The runtime folder must belong to the user alone, with no access for others.
  QFile::setPermissions(Dir.File("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TEnvVar runtime("XDG_RUNTIME_DIR", QFile::encodeName(Dir.File("run")));
  NextTasks = {Task("docs"), Task("photos")};
  auto form = Open();
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  // The second task is picked, so that an editor opened with the first one would be noticed at the
  // end.
  form->lbTasks->setCurrentRow(1);
  bool editorSeen = false;
  QStringList windows;
  // Watches from a second thread, since the main one has to serve the window's events meanwhile.
  // It sends SIGTERM once the editor has been seen or the wait has run out, and that lets the run
  // end.
  std::thread closer([&] {
    editorSeen = x.WaitForWindow("Configure backup task");
    windows = x.ViewableWindows();
    for (const pid_t child : ChildrenNamed("tarnwick"))
      ::kill(child, SIGTERM);
  });
  QTest::mouseClick(form->bbEdit, Qt::LeftButton);
  EXPECT_FALSE(form->bbEdit->isEnabled()) << "the editor runs";
  ASSERT_TRUE(ServeEventsUntil([&] { return !form->Running(); }, 120000));
  // The thread writes editorSeen and windows, so they are read only after it has been joined.
  closer.join();
  EXPECT_TRUE(form->bbEdit->isEnabled());
  EXPECT_TRUE(editorSeen) << windows.join(" | ").toStdString();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // Neither destination may exist: opening the editor must not back up the selected task or the
  // other one.
  EXPECT_FALSE(QFileInfo::exists(Dir.File("dest/photos"))) << "the task was run";
  EXPECT_FALSE(QFileInfo::exists(Dir.File("dest/docs")));
  // The editor had the selected task: it heads the main program's backup list.
  EXPECT_EQ(ReadIniString(Dir.File("home/.config/Tarnwick/tarnwick.ini"), "MyBackup", "Task0", ""),
            form->lbTasks->item(1)->text());
}

TEST_F(StarterMainTest, AnApplicationStartsFromItsDialogAsTheStartersUser)
{
  // Writes its first argument without a line end to a file below HOME, so the argument can be
  // compared exactly.
  const QString app = Dir.WriteScript("bin/viewer", "printf '%s' \"$1\" > \"$HOME/app-args\"\n");
  auto form = Open();
  AnswerModal<TAppDialog>([app](TAppDialog& d) {
    // The first word is the program and the rest its arguments; the path needs no quotes as long
    // as it holds no blank.
    d.cbApp->setEditText(app + " /data/backup");
    QTest::mouseClick(d.bbStartApp, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbStartApp, Qt::LeftButton);
  // The window does not wait for the program, so the file is looked for, for about two seconds.
  for (int i = 0; i < 100 && !QFile::exists(Dir.File("home/app-args")); ++i)
    QTest::qWait(20);
  EXPECT_EQ(Dir.Read("home/app-args"), "/data/backup");
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(StarterMainTest, TheLogButtonShowsTheStartersLogOrSaysItIsMissing)
{
  auto form = Open();
  // The first click comes before any log has been written and must give the error with the full
  // path.
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  EXPECT_EQ(Errors, QStringList({"Log file not found: " + Setup.Files.LogName}));
  Dir.Write("home/.config/Tarnwick/Brisken.log", "Brisken - 64-bit (Version 6.3.0)\r\n  *** Unknown group: X\r\n");
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  // The log is shown in a viewer that stays open beside the window, so it is fetched here and not
  // answered as a modal dialog. It is closed at the end, so that later tests do not find it open.
  TShowTextDialog* viewer = SharedTextViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  viewer->FinishLoading();
  EXPECT_TRUE(viewer->findChild<QPlainTextEdit*>()->toPlainText().contains("Unknown group: X"));
  viewer->close();
}

TEST_F(StarterMainTest, EditingScheduledTasksWithoutAnyOffersANewOne)
{
  TSchedSandbox box;
  std::unique_ptr<TTaskScheduler> scheduler = box.Connect(&Setup.SchedulerStatus);
  Setup.Scheduler = scheduler.get();
  auto form = Open();
  // Answers No in place of the fixture's Yes; otherwise the dialogs for a new task would open with
  // nobody to answer them.
  form->Prompts.Confirm = [this](const QString& q) {
    Asked << q;
    return false;
  };
  QTest::mouseClick(form->bbEditScheduledTask, Qt::LeftButton);
  EXPECT_EQ(Asked, QStringList({"No scheduled tasks using Brisken found!\r\nCreate new task?"}));
}

TEST_F(StarterMainTest, TheTaskLogIsShownOrChosenWhenItIsNotThere)
{
  // The placeholder becomes the task's name, so the log looked for is Daily.log in the group's log
  // folder.
  const QString task = Dir.Write("tasks/Daily.buj", "[Global]\r\nLogName=%taskname%.log\r\n");
  NextTasks = {task};
  auto form = Open();
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  form->lbTasks->setCurrentRow(0);
  QDir().mkpath(Dir.File("logs"));
  form->edLogDir->setText(Dir.File("logs"));
  QString chosenIn;
  // Gives back an empty name, as a cancelled choice does; then nothing is shown and no error is
  // raised. The folder offered is the group's log folder.
  form->Prompts.SelectLog = [&chosenIn](const QString&, const QString& folder) {
    chosenIn = folder;
    return QString();
  };
  QTest::mouseClick(form->bbShowTnLog, Qt::LeftButton);  // not there: a log is chosen, here none
  EXPECT_EQ(chosenIn, Dir.File("logs"));
  // The same click now finds the log and shows it without asking.
  Dir.Write("logs/Daily.log", "Tarnwick - 64-bit\r\n  *** Source directory not found!\r\n");
  const QString shown = ShownTaskLog(*form);
  EXPECT_TRUE(shown.contains("Source directory not found!")) << shown.toStdString();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A task without a LogName of its own writes into the main program's log:
// the group's log folder holds it when there is one, else the settings folder.
TEST_F(StarterMainTest, TheTaskLogOfATaskWithTheDefaultLogIsTheMainProgramsLog)
{
  const QString task = Dir.Write("tasks/Plain.buj", "[Global]\r\nLogName=\r\n");
  // Both logs have the same name and differ in their text, so the text shown tells which folder
  // was used.
  Dir.Write("home/.config/Tarnwick/tarnwick.log", "Tarnwick - 64-bit\r\n  from the settings folder\r\n");
  Dir.Write("logs/tarnwick.log", "Tarnwick - 64-bit\r\n  from the group's folder\r\n");
  NextTasks = {task};
  auto form = Open();
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  form->lbTasks->setCurrentRow(0);
  // Being asked for a log here would mean that the existing one was not found.
  form->Prompts.SelectLog = [](const QString&, const QString&) {
    ADD_FAILURE() << "the log is there";
    return QString();
  };
  // The first round leaves the log folder empty and gets the settings folder; the second names a
  // folder, which then wins over it.
  for (const auto& [folder, text] : {std::pair{QString(), "from the settings folder"},
                                     std::pair{Dir.File("logs"), "from the group's folder"}}) {
    form->edLogDir->setText(folder);
    const QString shown = ShownTaskLog(*form);
    EXPECT_TRUE(shown.contains(text)) << shown.toStdString();
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(StarterMainTest, TaskLogNeedsATaskAndALogFolderThatIsEmptyOrExists)
{
  QDir().mkpath(Dir.File("logs"));
  auto form = Open();
  // Checked before a task is added, so the missing task alone is what keeps the button off.
  EXPECT_FALSE(form->bbShowTnLog->isEnabled()) << "no task";
  NextTasks = {"/t/a.buj"};
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  form->lbTasks->setCurrentRow(0);
  // An empty folder and an existing one enable the button, a missing one disables it.
  for (const auto& [folder, enabled] : {std::pair{QString(), true}, std::pair{Dir.File("logs"), true},
                                        std::pair{Dir.File("no such folder"), false}}) {
    form->edLogDir->clear();
    QTest::keyClicks(form->edLogDir, folder);  // the button follows what is typed
    EXPECT_EQ(form->bbShowTnLog->isEnabled(), enabled) << folder.toStdString();
  }
  // A group shown with its folder follows the same rule.
  TBriskenSettings s;
  s.Groups.emplace_back("Gone");
  s.Groups.back().AltLogDir = Dir.File("no such folder");
  s.Groups.back().AddTask("/t/a.buj", true);
  // Opened with the folder already in the settings: no key is typed here, so the rule has to be
  // applied when the group is shown as well.
  EXPECT_FALSE(Open(s)->bbShowTnLog->isEnabled());
}

TEST_F(StarterMainTest, SelectLogDirectoryStartsAtTheNearestFolderThatExists)
{
  QDir().mkpath(Dir.File("logs"));
  auto form = Open();
  QStringList starts, homes;
  QString answer = Dir.File("chosen");
  // Notes where each choice starts and what its home folder is, and gives back answer as it stands
  // at that moment; an empty one plays Cancel.
  form->Prompts.ChooseDir = [&](const QString& title, const QString& start, const QString& home) {
    EXPECT_EQ(title, "Select log directory");
    starts << start;
    homes << home;
    return answer;
  };
  EXPECT_EQ(form->bbLogDir->toolTip(), "Select log directory");
  QTest::mouseClick(form->bbLogDir, Qt::LeftButton);
  EXPECT_EQ(form->edLogDir->text(), Dir.File("chosen"));
  // Two levels are missing here, so the choice must start at logs, the nearest folder above that
  // exists.
  form->edLogDir->setText(Dir.File("logs/not/yet"));
  QTest::mouseClick(form->bbLogDir, Qt::LeftButton);
  answer.clear();  // Cancel keeps the folder
  form->edLogDir->setText(Dir.File("logs"));
  QTest::mouseClick(form->bbLogDir, Qt::LeftButton);
  EXPECT_EQ(form->edLogDir->text(), Dir.File("logs"));
  const QString settings = Setup.Files.Folder;
  // An empty field starts in the settings folder, logs/not/yet falls back to logs, and an existing
  // folder is used as it is. The home folder is the settings folder in all three.
  EXPECT_EQ(starts, QStringList({settings, Dir.File("logs"), Dir.File("logs")}));
  EXPECT_EQ(homes, QStringList({settings, settings, settings}));
}

TEST_F(StarterMainTest, HelpAndInfoOpenTheHelpTopicAndTheAboutText)
{
  auto form = Open();
  QStringList topics;
  form->Prompts.Help = [&topics](const QString& topic) { topics << topic; };
  QString info;
  QPoint at;
  form->Prompts.Info = [&](const QPoint& p, const QString& text) {
    at = p;
    info = text;
  };
  QTest::mouseClick(form->bbHelp, Qt::LeftButton);
  // The focus, and with it the F1 key, needs an active window.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->cbSplash->setFocus();
  QTest::keyClick(form->cbSplash, Qt::Key_F1);
  // The button and F1 on a control lead to the same topic, hence two equal entries.
  EXPECT_EQ(topics, QStringList({"tn-starter.html", "tn-starter.html"}));
  QTest::mouseClick(form->bbInfo, Qt::LeftButton);
  EXPECT_EQ(info, GetProgramInfoText(Setup.Run.TnPath, QString(), 3));
  EXPECT_FALSE(info.isEmpty());
  // The text is placed at the upper left corner of the settings panel, in screen coordinates.
  EXPECT_EQ(at, form->paSettings->mapToGlobal(QPoint(0, 0)));
}

// F11 describes the focused control.
TEST_F(StarterMainTest, F11TellsWhatTheFocusedControlIs)
{
  auto form = Open();
  QStringList notices;
  form->Prompts.Notice = [&notices](const QString& text) { notices << text; };
  // The cases cover the different sources of the text: the caption of a group, the label of a
  // field and the control's own hint.
  const std::vector<std::pair<QWidget*, QString>> cases{
      {form->FStatusButtons->button(2), "Status window"},  // a radio button: its group's caption
      {form->edAccount, "User account:"},                  // a labelled edit without hint: its label
      {form->edLogDir, "Directory for log files:"},
      {form->bbStart, "Start backup group immediately"},   // any other control: its hint
      {form->lbTasks, "Selected backup tasks"}};
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  for (const auto& [control, text] : cases) {
    control->setFocus();
    // A control that did not take the focus would leave F11 describing another one, so this is
    // made sure of before the key is sent.
    ASSERT_EQ(form->focusWidget(), control) << text.toStdString();
    QTest::keyClick(control, Qt::Key_F11);
    ASSERT_FALSE(notices.isEmpty()) << text.toStdString();
    // Taking the entry out leaves the list empty, so the next round notices an F11 that gives no
    // notice.
    EXPECT_EQ(notices.takeLast(), text);
  }
}

TEST_F(StarterMainTest, TheStoredWindowPlaceIsUsedAndKept)
{
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  TBriskenSettings s;
  s.Groups.emplace_back("A");
  // Measured from the usable area of the screen, so the place is on it even where a panel takes up
  // an edge.
  s.Left = work.left() + 60;
  s.Top = work.top() + 40;
  s.Placed = true;
  auto form = Open(s);
  // The expected place is worked out with the stored position and the window's size, and not taken
  // raw from the settings.
  const QPoint expected = StoredWindowPlace(QPoint(s.Left, s.Top), form->sizeHint());
  EXPECT_EQ(form->pos(), expected);
  // A window that was never moved could still match by chance at the origin; this rules that out.
  EXPECT_NE(form->pos(), QPoint(0, 0));
  QTest::mouseClick(form->bbQuit, Qt::LeftButton);
  // The file is read back after quitting, so the place has to survive a whole round: loaded, used
  // and written again.
  const TBriskenSettings saved = LoadBriskenSettings(Setup.Files.IniName, {}, Setup.Key);
  EXPECT_TRUE(saved.Placed);
  EXPECT_EQ(QPoint(saved.Left, saved.Top), expected);
}

TEST_F(StarterMainTest, AGroupNameWithACommaIsRefused)
{
  TBriskenSettings s;
  s.Groups.emplace_back("Daily");
  auto form = Open(s);
  // A name with a comma can come in by two ways, a new group and a renamed one, and both have to
  // be refused.
  NextName = "Mon, Tue";
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  EXPECT_EQ(form->cbTasks->count(), 1);
  // Says yes to the edit, so the refusal must come from the window itself after the prompt has
  // closed.
  form->Prompts.EditGroups = [](QList<QPair<QString, int>>& groups, int& index) {
    groups[0].first = "Daily,Weekly";
    index = 0;
    return true;
  };
  QTest::mouseClick(form->bbEditGroups, Qt::LeftButton);
  EXPECT_EQ(form->cbTasks->itemText(0), "Daily");  // the old name stays
  ASSERT_EQ(Errors.size(), 2);
  EXPECT_TRUE(Errors[0].contains("\"Mon, Tue\" contains a comma")) << Errors[0].toStdString();
  EXPECT_TRUE(Errors[1].contains("\"Daily,Weekly\" contains a comma")) << Errors[1].toStdString();
}

// In the dark style an unticked task still shows its box on the list.
TEST_F(StarterMainTest, UntickedTasksShowTheirBoxInTheDarkStyle)
{
  TBriskenSettings s;
  s.Groups.emplace_back("A");
  s.Groups.back().AddTask("/t/unticked.buj", false);
  SetDarkStyle(SuiteDarkStyleName);
  SelectDarkMode(true);
  auto form = Open(s);
  // The row must be neither selected nor current, so that no highlight is drawn on it.
  form->lbTasks->clearSelection();
  form->lbTasks->setCurrentRow(-1);
  const QImage image = form->lbTasks->viewport()->grab().toImage();
  SelectDarkMode(false);
  const QRect row = form->lbTasks->visualItemRect(form->lbTasks->item(0));
  const QColor base = form->lbTasks->palette().color(QPalette::Base);
  int marked = 0;
  // The box sits left of the text.
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = 0; x < std::min(16, image.width()); ++x)
      if (ContrastRatio(image.pixelColor(x, y), base) >= 2.0)
        ++marked;
  EXPECT_GE(marked, 8) << "no box to be seen";
}

TEST_F(StarterMainTest, WithoutTheSchedulerTheButtonSaysWhy)
{
  // The fixture sets no scheduler, and this status tells the window why there is none. The click
  // must end in one error with a text, without opening a dialog.
  Setup.SchedulerStatus = -1;
  auto form = Open();
  QTest::mouseClick(form->bbNewScheduledTask, Qt::LeftButton);
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_FALSE(Errors[0].isEmpty());
}

}  // namespace
}  // namespace brisken
