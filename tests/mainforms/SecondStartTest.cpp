// A second start as the running main window meets it: the task arrives
// through the single-instance channel from another thread (the second
// start), and the window lists it, opens it in the editor, refuses it while
// the editor is open, or keeps it until its run has ended. And the start
// dialog that asks the second start's user, clicked as a user does.
#include "editor/BackupForm.h"
#include "backup/JobResult.h"
#include "foundation/TaskNames.h"
#include "main/InstanceChannel.h"
#include "main/forms/BackupPage.h"
#include "main/forms/StartDialog.h"
#include "platform/PeerCredentials.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/support/EnvVar.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The server listens from SetUp on. A test opens its window, connects the two with Serve and then
// plays the second start with Send, which can also be called from inside a modal dialog of the
// window.
class SecondStartWindow : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    ASSERT_TRUE(FServer.Listen(FPath));
  }
  void Serve(TBuMainForm& form)
  {
    // The window's return value is the answer to the second start. The handler keeps a reference
    // to the window, so nothing may be sent after the window is gone.
    FServer.SetHandler([&form](const TInstanceMessage& m) { return form.ReceiveTaskFile(m); });
  }
  // The second start's request, sent from a thread of its own while this
  // one serves the window; true when it was taken.
  bool Send(const TInstanceMessage& message, QString* said = nullptr)
  {
    // Polled by this thread while the sender runs, hence atomic. The plain variables beside it are
    // read only after the join.
    std::atomic<bool> done = false;
    bool taken = false;
    QString error, note;
    std::thread sender([&] {
      taken = SendToInstance(FPath, message, 10000, &error, &note);
      done = true;
    });
    // The window's answer comes from this thread, so it has to keep its event loop turning:
    // joining at once would leave the sender waiting for an answer that nobody gives. The limit is
    // twice the 10000 given to the sender, so the sender gives up first.
    QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired())
      QTest::qWait(10);
    sender.join();
    // A taken request may carry a note, a refused one an error; the caller gets whichever fits the
    // result.
    if (said)
      *said = taken ? note : error;
    return taken;
  }

  // Has to stand before FPath: members are initialised in the order of their declaration, and the
  // socket path is worked out with the runtime folder already pointing into the test's own folder.
  // A running instance of the user is thus not reached.
  TEnvVar FRuntime{"XDG_RUNTIME_DIR", QFile::encodeName(FDir.Path())};
  QString FPath = InstanceSocketPath();
  TInstanceServer FServer;
};

TEST_F(SecondStartWindow, ControlPanelPutsTheTaskAtTheTopOfTheListAsTheCurrentOne)
{
  const auto form = OpenWindow();
  Serve(*form);
  // Gives the list an entry and a current task beforehand, so that the handed-over one has
  // something to displace.
  form->AddBackupTask(ExampleTask("old.buj", FDir.File("old")));
  const QString task = ExampleTask("handed.buj", FDir.File("backup"));
  form->hide();
  EXPECT_TRUE(Send({TInstanceRequest::Panel, task}));
  EXPECT_TRUE(form->isVisible()) << "the window comes back to show the task";
  EXPECT_EQ(form->BackupPage()->CurrentTask(), task);
  ASSERT_FALSE(form->BackupPage()->Tasks().isEmpty());
  EXPECT_EQ(TaskFileOfEntry(form->BackupPage()->Tasks().first().Text), task);
}

TEST_F(SecondStartWindow, EditOpensTheTaskInTheEditorAfterTheAnswer)
{
  const auto form = OpenWindow();
  Serve(*form);
  // A comma or a quote in the name opens that very file.
  for (const char* name : {"handed.buj", "handed, too.buj", "handed \"quoted\".buj"}) {
    const QString task = ExampleTask(name, FDir.File("backup"));
    QString opened;
    // Set up before sending, since the editor opens by itself once the window's event loop gets to
    // it.
    AnswerModal<TBackupForm>([&](TBackupForm& editor) {
      opened = editor.ActTaskName();
      editor.reject();
    });
    EXPECT_TRUE(Send({TInstanceRequest::Open, task}));
    // The request is answered before the editor opens, so Send can return while opened is still
    // empty. The loop lets events run until the editor has been seen, for ten seconds at most.
    QDeadlineTimer deadline(10000);
    while (opened.isEmpty() && !deadline.hasExpired())
      QTest::qWait(10);
    EXPECT_EQ(opened, task);
  }
}

TEST_F(SecondStartWindow, WhileTheEditorIsOpenTheTaskIsRefusedWithTheReason)
{
  const auto form = OpenWindow();
  Serve(*form);
  const QString editing = ExampleTask("editing.buj", FDir.File("a"));
  const QString other = ExampleTask("other.buj", FDir.File("b"));
  form->AddBackupTask(editing);
  // Starts as true, so the test also fails when the editor never opens and nothing is sent.
  bool taken = true;
  QString said;
  AnswerModal<TBackupForm>([&](TBackupForm& editor) {
    // Sent from inside the modal editor: the waiting in Send keeps the window's events running, so
    // the request meets the window while the editor is open.
    taken = Send({TInstanceRequest::Panel, other}, &said);
    editor.reject();
  });
  // Returns only after the editor has closed, so taken and said are set by then.
  form->BackupPage()->EditSelectedTask(0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(said, "The editor window is already opened for another task!");
  QTest::qWait(50);
  EXPECT_TRUE(FBoxes.Hints.contains("The editor window is already opened for another task!"))
      << "the running instance says so too";
  EXPECT_EQ(form->BackupPage()->CurrentTask(), editing);
}

TEST_F(SecondStartWindow, DuringARunTheTaskWaitsForItsEnd)
{
  const auto form = OpenWindow();
  Serve(*form);
  const QString running = ExampleTask("running.buj", FDir.File("a"));
  const QString handed = ExampleTask("handed.buj", FDir.File("b"));
  bool taken = false;
  QString note;
  // Starts as true for the same reason: if the status view is never met, the check below fails.
  bool listedDuringRun = true;
  // The request arrives while the run's status view waits for the user.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TProgressWindow*>(w); window && window->InStatusView()) {
        // Stopped before sending, because Send runs the event loop: another tick would find the
        // same status view and send a second request from within the first.
        poll.stop();
        taken = Send({TInstanceRequest::Panel, handed}, &note);
        // Read before the status view is closed, as closing it is what lets the run end and the
        // waiting task in.
        listedDuringRun = form->BackupPage()->CurrentTask() == handed;
        window->CloseStatus();
      }
  });
  poll.start(20);
  form->RunBackupTask(running);
  ASSERT_TRUE(RunsEnded(*form));
  EXPECT_TRUE(taken);
  EXPECT_FALSE(note.isEmpty()) << "the second start learns that the task waits";
  EXPECT_FALSE(listedDuringRun);
  QTest::qWait(50);
  EXPECT_EQ(form->BackupPage()->CurrentTask(), handed) << "taken once the run has ended";
}

// Restore, verify and cleanup tasks are taken and open in their dialogs
// (RestoreEntryTest, ToolsPageTest).
TEST_F(SecondStartWindow, RestoreVerifyAndCleanupTasksAreTaken)
{
  const auto form = OpenWindow();
  Serve(*form);
  for (const char* name : {"r.rsj", "v.vfj", "c.cuj"}) {
    QString said;
    // The files are empty, so the window can tell the kind of task only by the name.
    EXPECT_TRUE(Send({TInstanceRequest::Open, FDir.Write(name, "")}, &said)) << name << ": " << said.toStdString();
  }
}

// ---------------------------------------------------------------- dialog

class StartDialogTest : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    UseWindowMessages(true);
  }
  void TearDown() override
  {
    UseWindowMessages(false);
    TMainWindowFixture::TearDown();
  }
};

TEST_F(StartDialogTest, EachButtonGivesItsChoiceAndTheTaskIsShown)
{
  const QString task = ExampleTask("shown.buj", FDir.File("dest"), "Weekly#photos");
  struct TCase {
    const char* Button;
    TStartChoice Choice;
  };
  // The dialog is opened anew for each button, because a click on it ends the dialog with that
  // choice. The buttons are found by their object names, so a changed caption does not matter
  // here.
  for (const TCase& c : {TCase{"StartBtn", TStartChoice::Start}, TCase{"EditBtn", TStartChoice::Edit},
                         TCase{"PanelBtn", TStartChoice::ControlPanel}, TCase{"CancelBtn", TStartChoice::Cancel}}) {
    QString title, destination, note;
    AnswerModal<TStartDialog>([&](TStartDialog& d) {
      title = d.windowTitle();
      destination = d.edBuDest->text();
      note = d.memNote->toPlainText();
      QTest::mouseClick(d.findChild<QPushButton*>(c.Button), Qt::LeftButton);
    });
    EXPECT_EQ(ExecuteStartDialog(task, FSettings), c.Choice) << c.Button;
    EXPECT_TRUE(title.startsWith("Tarnwick 6.3")) << title.toStdString();
    EXPECT_TRUE(destination.startsWith(FDir.File("dest"))) << destination.toStdString();
    EXPECT_TRUE(note.contains("Weekly")) << note.toStdString();
  }
  // Enter takes the default: "Start backup".
  AnswerModal<TStartDialog>([](TStartDialog& d) { QTest::keyClick(&d, Qt::Key_Return); });
  EXPECT_EQ(ExecuteStartDialog(task, FSettings), TStartChoice::Start);
  AnswerModal<TStartDialog>([](TStartDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(ExecuteStartDialog(task, FSettings), TStartChoice::Cancel);
}

TEST_F(StartDialogTest, AMissingTaskIsSaidAndCancels)
{
  QString text;
  CatchMessage(text);
  // No answer for a start dialog is set up: the message alone has to end the call.
  EXPECT_EQ(ExecuteStartDialog(FDir.File("gone.buj"), FSettings), TStartChoice::Cancel);
  EXPECT_TRUE(text.contains("gone.buj")) << text.toStdString();
}

TEST_F(StartDialogTest, LooksRightLightAndDark)
{
  const QString task = ExampleTask("A task with a long name for the dialog.buj", FDir.File("dest"),
                                   "Photos of the family,kept for years");
  SetDarkStyle(SuiteDarkStyleName);
  for (const bool dark : {false, true}) {
    SelectDarkMode(dark);
    QImage shot;
    QStringList cut;
    AnswerModal<TStartDialog>([&](TStartDialog& d) {
      QApplication::processEvents();
      shot = d.grab().toImage();
      // A button narrower than its size hint has no room for its whole caption. The captions are
      // collected, so a failure names the buttons concerned.
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->width() < b->sizeHint().width())
          cut << b->text();
      d.reject();
    });
    // The choice does not matter here; the call returns once the dialog has been rejected, with
    // the picture taken.
    ExecuteStartDialog(task, FSettings);
    CheckStyledShot(shot, "StartDialog", dark);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
  }
  // The mode holds for the whole program, so it is set back to light for the tests that follow.
  SelectDarkMode(false);
}

}  // namespace
