// "Start backup" in the task editor: the run shows its progress window over
// the modal editor, the status view at its end answers Done and Log (whose
// log viewer answers in its turn), and the editor is usable afterwards.
// Start returns while the run goes on, so a question of the run is answered
// from the editor's own event loop.
// Clicks go through the window system, as a user's do.
#include "backup/BackupTaskFile.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/UserInput.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PasswordDialogs.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

namespace {

TProgressWindow* StatusViewShown()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TProgressWindow*>(w); window && window->InStatusView() && window->isVisible())
      return window;
  return nullptr;
}

QPushButton* ButtonWithText(QWidget* parent, const QString& text)
{
  for (QPushButton* b : parent->findChildren<QPushButton*>())
    if (b->text().remove(u'&') == text)
      return b;
  return nullptr;
}

TEST_F(BackupFormTest, ARunFromTheEditorEndsWithItsStatusViewsButtonsAndLeavesTheEditorUsable)
{
  TBackupTask task;
  task.SetNewTaskDefaults(TnSettings);
  task.Destination = Dir.File("dest");
  task.TaskProtMode = 1;
  task.TaskLogName = Dir.File("run.log");
  TExtensionList e;
  e.VPath = e.SPath = Dir.File("src1");
  task.Entries.Add(e);
  const QString file = Dir.File("tasks/run.buj");
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);

  for (const char* button : {"Button", "ViewLog"}) {
    SCOPED_TRACE(button);
    Boxes.Answers = {TModalResult::mrYes};  // "Do you really want to execute this task?"
    Boxes.Hints.clear();
    bool viewEnded = false, viewerClosed = false, editorFree = false;
    constexpr int MaxClicks = 20;
    int tries = 0, viewerTries = 0;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (TShowTextDialog* viewer = SharedTextViewer(); viewer && viewer->isVisible()) {
        // A click reaches it once no other modal window blocks it (the
        // status view may still be closing).
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != viewer && modal != &Form)
          return;
        // A window shown a moment ago on a busy machine may miss a click:
        // a user clicks again. One that ignores every click fails.
        ClickAsUser(ButtonWithText(viewer, "Close"));
        viewerClosed = !viewer->isVisible();
        if (!viewerClosed && ++viewerTries == MaxClicks)
          viewer->reject();  // fail rather than hang
        return;
      }
      TProgressWindow* window = StatusViewShown();
      if (!window)
        return;
      if (tries++ < MaxClicks) {
        ClickAsUser(window->findChild<QPushButton*>(button));
        return;
      }
      window->CloseStatus();  // every click was ignored: fail rather than hang
    });
    QTimer::singleShot(0, [&] {
      // Whatever fails here, the editor is closed, so the test fails
      // rather than hangs.
      const auto closeEditor = qScopeGuard([&] { QTest::keyClick(&Form, Qt::Key_Escape); });
      ASSERT_EQ(QApplication::activeModalWidget(), &Form);
      press.start(50);
      ClickAsUser(Control<QPushButton>(&Form, "StartBtn"));
      // Start returns while the run goes on; it ends with its window (and
      // the log viewer that Log opened is closed).
      const bool viewer = QByteArray(button) == "ViewLog";
      ASSERT_TRUE(ServeEventsUntil([&] { return !Form.RunActive() && (!viewer || viewerClosed); }, 60000));
      viewEnded = tries >= 1 && tries <= MaxClicks;
      editorFree = Form.isEnabled() && QApplication::activeModalWidget() == &Form;
    });
    Form.EditBackupTask(file, 0);
    EXPECT_TRUE(viewEnded) << "the status view ignored the click";
    if (QByteArray(button) == "ViewLog")
      EXPECT_TRUE(viewerClosed) << "the log viewer did not show or ignored its Close";
    EXPECT_TRUE(editorFree);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(QFileInfo::exists(Dir.File("dest"))) << Boxes.Hints.join('\n').toStdString();
  }
}

// A task that encrypts without a fixed password asks for one when it runs:
// the question comes while the editor's Start has already returned, is
// answered by typing and clicking OK, and the run then goes through.
TEST_F(BackupFormTest, TheRunsPasswordQuestionIsAnsweredAfterStartReturned)
{
  TBackupTask task = Src1Task();
  task.Encrypt = true;
  task.FixPwd = false;
  task.TaskProtMode = 1;
  task.TaskLogName = Dir.File("run.log");
  const QString file = Dir.File("tasks/asks.buj");
  ASSERT_TRUE(WriteTaskFile(file, task, {}, DefaultTaskFileEnv()).Ok);
  Boxes.Answers = {TModalResult::mrYes};  // "Do you really want to execute this task?"
  // The run's own questions are real windows.
  Boxes.OnBox = [] { UseWindowMessages(true); };
  bool startReturned = false, askedAfterStart = false, asked = false, ended = false;
  QTimer::singleShot(0, [&] {
    AnswerModal<TNewPwdDialog>(
        [&](TNewPwdDialog& d) {
          asked = true;
          askedAfterStart = startReturned;
          QTest::keyClicks(d.edtPwd, "Tide-Pool-2026");
          QTest::keyClicks(d.edtRepPwd, "Tide-Pool-2026");
          QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        },
        3000);
    ClickAsUser(Control<QPushButton>(&Form, "StartBtn"));
    startReturned = true;
    EXPECT_TRUE(Form.RunActive()) << "the run goes on after Start returned";
    TProgressWindow* window = nullptr;
    EXPECT_TRUE(ServeEventsUntil([&] { return (window = StatusViewShown()) != nullptr; }, 60000));
    if (window)
      ClickAsUser(window->findChild<QPushButton*>("Button"));
    ended = ServeEventsUntil([&] { return !Form.RunActive(); }, 60000);
    QTest::keyClick(&Form, Qt::Key_Escape);
  });
  Form.EditBackupTask(file, 0);
  SetMessagePresenter(&Boxes);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(askedAfterStart) << "the question came while Start still waited for the run";
  EXPECT_TRUE(ended);
  const QString log = QString::fromUtf8(ReadWholeFile(Dir.File("run.log")));
  EXPECT_TRUE(log.contains("Status: OK")) << log.toStdString();
  EXPECT_FALSE(log.contains("Tide-Pool-2026")) << "the password is not logged";
  EXPECT_FALSE(Form.isVisible());
}

}  // namespace
