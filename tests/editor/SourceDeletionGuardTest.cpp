// "Delete source files after backup" and synchronisation in the editor, as
// a user sets them on the visible controls in any order and with any
// answers: the editor saves no task that holds both, and the saved task's
// run loses no file.
#include "backup/TaskEnums.h"
#include "backup/JobResult.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupStart.h"
#include "backup/BackupTaskFile.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunOptions.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/pages/SyncPage.h"
#include "tests/editor/ModalScript.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Drives the backup form with mouse and keyboard through several orders of two conflicting
// settings, deleting the sources and synchronising, with the answers to the dialogs prepared
// beforehand. After the steps it compares the controls with the task, saves through the button,
// reads the file back and runs it twice on real folders. A case passes only if the saved file does
// not hold both settings and each source file still exists at the source or as a copy. The last
// test opens a file that already holds both and expects that saving it is refused.
enum class TStep { TickDelete, SyncSelectedDeleteOther };

// One order of steps with the answers given on the way. The two answer lists are used up
// separately, and an answer left over or a question without one makes the test fail.
struct TGuardCase {
  const char* Name;
  std::vector<TStep> Steps;
  std::vector<bool> DeletionDialog;    // the source-deletion confirmation, in order
  // Covers only the boxes that appear during the steps; saving gets its own answers later.
  QVector<TModalResult> Boxes;         // the message boxes, in order
  bool SourceDelete;                   // what the saved task holds
  int SyncMode;
};

void PrintTo(const TGuardCase& c, std::ostream* os)
{
  *os << c.Name;
}

// Starts each case from a form with one source, a destination and full-path layout, so that a save
// and a run are possible without further input.
class SourceDeletionGuardTest : public BackupFormTest, public ::testing::WithParamInterface<TGuardCase> {
protected:
  void SetUp() override
  {
    QDir().mkpath(Dir.File("dest"));
    ASSERT_EQ(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
    TypeDestination(Form, Dir.File("dest"));
    Control<QRadioButton>(&Form, "rbOrigin")->click();
    Form.show();
    // Found through the widget tree after the form exists; the pointer is not owned here.
    Sync = Form.findChild<TSyncPage*>();
    ASSERT_NE(Sync, nullptr);
  }

  // Brings up the tab that contains the widget. Key presses and clicks are meant for visible
  // controls, so a step on a page in the background would not act as it does for a user.
  void ShowPageOf(QWidget* w)
  {
    for (int i = 0; i < Control<QTabWidget>(&Form, "pcMain")->count(); ++i)
      if (Control<QTabWidget>(&Form, "pcMain")->widget(i)->isAncestorOf(w))
        Control<QTabWidget>(&Form, "pcMain")->setCurrentIndex(i);
    QApplication::processEvents();
    ASSERT_TRUE(w->isVisible());
  }

  // Events are served after the input, so that whatever the step sets off has been handled before
  // the next step or check.
  void Perform(TStep step)
  {
    if (step == TStep::TickDelete) {
      ShowPageOf(Control<QCheckBox>(&Form, "cbSourceDelete"));
      // On the box itself: the widget reaches past its text in the layout.
      QTest::mouseClick(Control<QCheckBox>(&Form, "cbSourceDelete"), Qt::LeftButton, {},
                        QPoint(8, Control<QCheckBox>(&Form, "cbSourceDelete")->height() / 2));
    } else {
      ShowPageOf(Sync->cbSync);
      Sync->cbSync->setFocus();
      // End jumps to the last choice of the box, which is index 3 and also the SyncMode value the
      // cases expect.
      QTest::keyClick(Sync->cbSync, Qt::Key_End);  // "Selected files, delete other"
    }
    QApplication::processEvents();
  }

  TSyncPage* Sync = nullptr;
  // Answers the modal dialogs. Without it the first question would block the test, since nobody is
  // there to close it.
  TModalScript Script;
};

}  // namespace

TEST_P(SourceDeletionGuardTest, NoOrderOfAnswersSavesBothOrLosesAFile)
{
  const TGuardCase& c = GetParam();
  Script.Deletion = c.DeletionDialog;
  Script.Boxes = c.Boxes;
  for (TStep step : c.Steps)
    Perform(step);
  // An empty list proves that the question was really put; the same holds for the boxes below.
  EXPECT_TRUE(Script.Deletion.empty()) << "the source-deletion confirmation was not asked";
  EXPECT_TRUE(Script.Boxes.isEmpty()) << Script.Texts.join("\n").toStdString();
  EXPECT_EQ(Script.Unexpected, 0) << Script.Texts.join("\n").toStdString();
  // What the controls show is what the task holds.
  EXPECT_EQ(Control<QCheckBox>(&Form, "cbSourceDelete")->isChecked(), Form.Task().SourceDelete);
  EXPECT_EQ(Sync->cbSync->currentIndex(), Form.Task().SyncMode);
  // Deleting sources goes together with verifying the copies, so the verify box has to be ticked
  // as well.
  if (Form.Task().SourceDelete)
    EXPECT_TRUE(Control<QCheckBox>(&Form, "cbVerify")->isChecked());

  // Saving asks once more about deleting sources, and the user agrees.
  Script.Boxes = QVector<TModalResult>(4, TModalResult::mrYes);
  NextFile = Dir.File("tasks/guarded.buj");
  QTest::mouseClick(Control<QPushButton>(&Form, "sbSaveTaskAs"), Qt::LeftButton);
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esSaved) << Script.Texts.join("\n").toStdString();

  // Checked on the file read back from disk, because that is what a later run works from, not the
  // state of the form.
  TBackupTask saved;
  TTaskReadOptions read;
  ASSERT_TRUE(ReadTaskFile(NextFile, saved, read, DefaultTaskFileEnv()).Ok);
  EXPECT_EQ(saved.SourceDelete, c.SourceDelete);
  EXPECT_EQ(saved.SyncMode, c.SyncMode);
  EXPECT_FALSE(saved.SourceDelete && saved.SyncMode != 0);

  // The saved task runs, and every source file is at the source or has its copy.
  TJobContext context;
  TRunLogSettings log;
  // Logs, temporary files and locks all go below the test's own directory.
  log.LogDir = Dir.File("log/");
  log.DefaultLogFile = Dir.File("log/Tarnwick.log");
  log.TempDir = Dir.File("tmp/");
  log.ProgramName = "Tarnwick";
  log.Portable = true;
  QDir().mkpath(log.TempDir);
  QDir().mkpath(Dir.File("cfg"));
  context.LogSettings = log;
  TRunEnvironment env;
  env.LockDir = Dir.File("cfg/");
  env.TaskFolder = Dir.File("tasks/");
  context.Environment = env;
  TBackupRunOptions options;
  // Nobody can answer questions during the run, so it must get by without them.
  options.Interaction = TInteraction::iaQuiet;
  options.Unattended = true;
  THeadlessObserver observer(nullptr);
  const TEnvVar home("HOME", Dir.File("home").toLocal8Bit());
  // With this variable empty, the XDG rules fall back to .local/share below HOME, which the line
  // above has moved into the temporary directory.
  const TEnvVar dataHome("XDG_DATA_HOME", QByteArray());
  for (int run = 0; run < 2; ++run)  // the second run synchronises what the first left
    EXPECT_EQ(DoBackupJob(0, NextFile, options, observer, context).ExitCode, 0);
  // The full path of the source is repeated below the destination: with the directory /t, /t/src1
  // is copied to /t/dest/t/src1.
  const QString copies = Dir.File("dest") + Dir.File("src1");
  for (const char* file : {"a.txt", "sub/b.txt"}) {
    // a.txt is recognised by its first letter and holds "alpha"; sub/b.txt holds "beta".
    const QByteArray want = file[0] == 'a' ? "alpha" : "beta";
    const QByteArray source = ReadWholeFile(Dir.File("src1/") + file);
    const QByteArray copy = ReadWholeFile(copies + "/" + file);
    EXPECT_TRUE(source == want || copy == want) << file;
    // With the sources deleted the copy is all that is left, so here it has to be complete after
    // both runs.
    if (c.SourceDelete)
      EXPECT_EQ(copy, want) << file;
  }
}

// The answers show the order of the questions. Choosing synchronisation asks first, and a No
// leaves the mode at 0. Ticking deletion brings up its own dialog, and the box about the conflict
// comes only after a yes there: SyncThenDeleteRefusedInDialog needs a single box. The setting
// agreed to last wins and clears the other, so SyncThenDeleteYes ends with deletion on and mode 0.
INSTANTIATE_TEST_SUITE_P(
    Orders, SourceDeletionGuardTest,
    ::testing::Values(
        TGuardCase{"DeleteThenSyncYesYes", {TStep::TickDelete, TStep::SyncSelectedDeleteOther}, {true},
                   {TModalResult::mrYes, TModalResult::mrYes}, false, 3},
        TGuardCase{"DeleteThenSyncRefused", {TStep::TickDelete, TStep::SyncSelectedDeleteOther}, {true},
                   {TModalResult::mrNo}, true, 0},
        TGuardCase{"DeleteRefused", {TStep::TickDelete}, {false}, {}, false, 0},
        TGuardCase{"SyncThenDeleteYes", {TStep::SyncSelectedDeleteOther, TStep::TickDelete}, {true},
                   {TModalResult::mrYes, TModalResult::mrYes}, true, 0},
        TGuardCase{"SyncThenDeleteKeepsSync", {TStep::SyncSelectedDeleteOther, TStep::TickDelete}, {true},
                   {TModalResult::mrYes, TModalResult::mrNo}, false, 3},
        TGuardCase{"SyncThenDeleteRefusedInDialog", {TStep::SyncSelectedDeleteOther, TStep::TickDelete}, {false},
                   {TModalResult::mrYes}, false, 3},
        TGuardCase{"SyncRefusedThenDelete", {TStep::SyncSelectedDeleteOther, TStep::TickDelete}, {true},
                   {TModalResult::mrNo}, true, 0}),
    [](const ::testing::TestParamInfo<TGuardCase>& info) { return std::string(info.param.Name); });

// A file can hold both settings without having gone through the form's questions. Opening it
// works, but saving must stop with a message and leave the file as it was.
TEST_F(BackupFormTest, TaskFileWithSourceDeletionAndSynchronisationIsNotSavedAgain)
{
  TBackupTask both;
  both.SetNewTaskDefaults(TnSettings);
  TExtensionList e;
  e.VPath = e.SPath = Dir.File("src1");
  both.Entries.Add(e);
  both.Destination = Dir.File("dest");
  both.DestMode = DestModes::FullPath;
  both.SourceDelete = true;
  both.SyncMode = 3;
  const QString file = Dir.File("tasks/both.buj");
  // Written directly and not through the form, which would not let both settings through.
  ASSERT_TRUE(WriteTaskFile(file, both, {}, DefaultTaskFileEnv()).Ok);
  const QByteArray before = Dir.Read("tasks/both.buj");
  ASSERT_TRUE(Form.OpenTask(file, false));
  Form.show();
  NextFile = file;
  TModalScript script;
  // Even a yes to every question must not get the task saved.
  script.Boxes = QVector<TModalResult>(4, TModalResult::mrYes);
  QTest::mouseClick(Control<QPushButton>(&Form, "sbSaveTaskAs"), Qt::LeftButton);
  EXPECT_TRUE(script.Texts.join("\n").contains("incompatible")) << script.Texts.join("\n").toStdString();
  // Compared byte by byte, so a partial or changed write would be noticed too.
  EXPECT_EQ(Dir.Read("tasks/both.buj"), before);
}
