// The task editor's commands that hand its task on, opened from the main
// window as a user does: "Verify backup ..." opens the verify dialog on the
// task's backup, whose Start ends with exit code 0, then 4 after one byte of
// the backup changed, "Task
// Scheduler" opens the wizard for a backup task, "for several tasks ..."
// writes a desktop entry that desktop-file-validate accepts, and "Time
// schedule" puts the task into a free automatic-backup slot.
#define TN_TARNWICK "/bin/false"
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"
#include "editor/NewTaskWizard.h"

#include "backup/forms/ProgressWindow.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/DesktopUtils.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/TaskEditorAccess.h"
#include "restore/forms/VerifyDlg.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/support/ControlByName.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InputTextDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"
#include "main/forms/BuMainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs commands of the task editor that pass its task to the verify dialog, the wizards, the
// desktop folder or the automatic-backup slots. SetUp opens the main window, lists one task and
// completes a real backup of it, so each test starts with a backup on disk. InEditor then opens
// the editor as a modal dialog and runs the test's steps inside it. A step that opens a further
// dialog registers its AnswerModal handler first, because the click or trigger blocks until that
// dialog ends. Outcomes that outlast the editor are checked on the main window or on files after
// InEditor returns.
class EditorCommands : public TMainWindowFixture {
protected:
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    // The global now points at a member of this fixture, so TearDown has to clear it before the
    // fixture goes away.
    SetUserManagerForTesting(&FManager);
    TnSettings.ViewSettings.AutoWaitTime = 0;
    FForm = OpenWindow();
    UseWindowMessages(true);
    const QString dest = FDir.File("backups");
    FTask = ExampleTask("docs.buj", dest);
    // The mode is changed and saved before the task is listed, so the page and the run both work
    // from the finished file.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FTask, false);
    ini.WriteInteger("Global", "DestMode", 2);
    ini.Save();
    FForm->AddBackupTask(FTask);
    // Lives until the end of SetUp and so spans the whole run.
    TStatusCloser closer;
    // Registered before the start, which brings up a message that has to be answered for the run
    // to go on.
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) { QTest::mouseClick(box.btCenter, Qt::LeftButton); });
    FForm->BackupPage()->StartSelected();
    // Fatal, as the tests build on a finished backup without errors.
    ASSERT_TRUE(RunsEnded(*FForm));
    ASSERT_EQ(FForm->ExitCode(), 0);
    FBackup = dest;
  }
  void TearDown() override
  {
    // The window goes first, while the user manager it was opened with is still in place.
    FForm.reset();
    UseWindowMessages(false);
    SetUserManagerForTesting(nullptr);
    TMainWindowFixture::TearDown();
  }
  // The editor on the task while inside runs, closed afterwards.
  void InEditor(const std::function<void(TBackupForm&)>& inside)
  {
    // Without this flag a test would pass silently if the editor never opened and its steps never
    // ran.
    bool ran = false;
    AnswerModal<TBackupForm>([&](TBackupForm& editor) {
      inside(editor);
      ran = true;
      // The steps may have closed the editor themselves, as "Time schedule" does; Back is clicked
      // just when it is still open.
      if (editor.isVisible())
        QTest::mouseClick(Control<QPushButton>(&editor, "bbBack"), Qt::LeftButton);
    });
    // Returns after the editor has closed, which is why the handler may hold references to locals.
    FForm->TaskEditor().EditBackupTask(FTask, 0);
    EXPECT_TRUE(ran);
  }
  static QAction* Item(TBackupForm& editor, const char* name)
  {
    auto* action = editor.findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  // Runs one verification from the open editor and returns the exit code that RunFinished reports,
  // or -1 if no run finished.
  int Verify(TBackupForm& editor)
  {
    int finished = -1;
    const auto c = QObject::connect(FForm.get(), &TBuMainForm::RunFinished, [&finished](int code) { finished = code; });
    // Emitted by hand so that the menu brings its items up to date without being shown; the
    // enabled state is checked next.
    emit Control<QMenu>(&editor, "pmMain")->aboutToShow();
    QAction* verify = Item(editor, "itmVerifyBackup");
    EXPECT_TRUE(verify->isEnabled());
    // The verify dialog opens on the task's backup; its Start runs it.
    AnswerModal<TVerifyDialog>([this](TVerifyDialog& dialog) {
      QTest::mouseClick(dialog.bbtStart, Qt::LeftButton);
      EXPECT_TRUE(RunsEnded(*FForm));
      // "Save verify task?": No.
      AnswerModal<QDialog>([](QDialog& box) {
        // The button is found by its visible text with the mnemonic mark removed, so neither its
        // position nor the class of the box matters.
        for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
          if (b->isVisible() && b->text().remove(u'&') == "No") {
            b->click();
            return;
          }
        // Rejecting the box ends its modal loop, so a missing button gives a failure and not a
        // hanging test.
        ADD_FAILURE() << "no button No in " << box.metaObject()->className();
        box.reject();
      });
      QTest::mouseClick(dialog.bbtBack, Qt::LeftButton);
    });
    verify->trigger();
    // The connected lambda refers to the local variable finished, so the connection must not
    // outlive this call.
    QObject::disconnect(c);
    return finished;
  }

  // Declared before FForm: members are destroyed in reverse order, so the manager outlives the
  // window.
  TFakeUserManager FManager;
  // Takes the settings when the fixture is built, before SetUp or a test changes them.
  TSavedValue<TTnSettings> FSavedSettings{TnSettings};
  std::unique_ptr<TBuMainForm> FForm;
  QString FTask;
  QString FBackup;
};

TEST_F(EditorCommands, VerifyBackupComparesTheTasksBackupWithItsSources)
{
  TStatusCloser closer;
  InEditor([&](TBackupForm& editor) {
    EXPECT_EQ(Verify(editor), 0);
    QFile copy(FBackup + "/shopping-list.txt");
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    QByteArray bytes = copy.readAll();
    // Flips one bit of the second byte and keeps the length: an 'h' (0x68) would become 'H'
    // (0x48). The file must hold at least two bytes.
    bytes[1] = char(bytes[1] ^ 0x20);
    // Reading left the position at the end; without going back the bytes would be appended instead
    // of replaced.
    copy.seek(0);
    copy.write(bytes);
    copy.close();
    EXPECT_EQ(Verify(editor), 4);
  });
}

TEST_F(EditorCommands, TaskSchedulerOpensTheWizardForTheBackupTask)
{
  QString title, tasks;
  // The wizard shows its program page for a program of the suite.
  ASSERT_NE(FForm->ScheduleWizard(), nullptr);
  FForm->ScheduleWizard()->RunningProgram = FDir.File("bin/tarnwick");
  InEditor([&](TBackupForm& editor) {
    // The name the wizard proposes, then its first page.
    AnswerModal<TInputTextDialog>([](TInputTextDialog& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); });
    // Both handlers are registered side by side, because the two dialogs come one after the other
    // from the same click.
    AnswerModal<TTaskScheduleDialog>([&](TTaskScheduleDialog& d) {
      title = d.windowTitle();
      tasks = d.edTasks->text();
      QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(&editor, "sbScheduler"), Qt::LeftButton);
  });
  EXPECT_TRUE(title.contains("Backup")) << title.toStdString() << " / " << tasks.toStdString();
  EXPECT_TRUE(tasks.contains("docs.buj")) << tasks.toStdString() << " / " << title.toStdString();
}

TEST_F(EditorCommands, AShortcutForSeveralTasksPassesTheDesktopEntryCheck)
{
  const QString validator = FindTool("desktop-file-validate");
  if (validator.isEmpty())
    GTEST_SKIP() << "desktop-file-validate is not installed";
  QStringList files;
  // The first name has a space in it, which the entry's file name, its comment and its command
  // have to cope with.
  for (const char* name : {"first one.buj", "second.buj", "third.buj"})
    files << ExampleTask(name, FDir.File("other"));
  InEditor([&](TBackupForm& editor) {
    editor.ShortcutProgram = "/opt/tarnwick/tarnwick";
    // Replaces the file chooser and checks what it would have been asked: the title, and a filter
    // written as name|pattern pairs.
    editor.ChooseTaskFiles = [&files](const QString& title, const QString&, const QString& filter) {
      EXPECT_EQ(title, "Select one or more backup tasks for desktop shortcut");
      EXPECT_TRUE(filter.startsWith("Backup tasks|*.buj|"));
      return files;
    };
    // The shortcut dialog with the proposed name and description: OK.
    AnswerModal<QDialog>([](QDialog& d) { d.accept(); });
    Item(editor, "itmSeveralTasks")->trigger();
  });
  // The entry takes its name from the first of the chosen tasks.
  const QString entry = GetDesktopFolder() + "/Tn-Bu-first one.desktop";
  ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
  const TToolResult check = RunTool(validator, {entry});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
  const QString text = QString::fromUtf8(ReadWholeFile(entry));
  EXPECT_TRUE(text.contains("Comment=Backup: first one, second, third")) << text.toStdString();
  for (const QString& f : files)
    EXPECT_TRUE(text.contains(f)) << f.toStdString();
}

TEST_F(EditorCommands, TimeScheduleAddsTheTaskToAFreeSlotAndShowsIt)
{
  // The task must not have a slot yet, or finding one afterwards would prove nothing.
  ASSERT_LT(FForm->AutoTasks().IndexOf(FTask), 0);
  InEditor([&](TBackupForm& editor) {
    AnswerModal<TShowMsgDialog>([](TShowMsgDialog& box) {
      EXPECT_EQ(box.stInfo->text(), "Add new schedule for this backup?");
      QTest::mouseClick(box.btCenter, Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(&editor, "sbAuto"), Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible()) << "the editor closes";
  });
  const int slot = FForm->AutoTasks().IndexOf(FTask);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(FForm->AutoPage()->AutoTaskNr(), slot);
  EXPECT_TRUE(FForm->AutoPage()->isVisible());
}

}  // namespace

TEST_F(EditorCommands, TheWizardOfTheEditorOffersTheFreeSlotAndScheduleGoesIntoIt)
{
  TnSettings.OtherSettings.UseWizard = true;
  // The first slot is occupied, so the search for a free one has to go past it.
  FForm->AutoTasks()[0].SetTask(FTask);
  // Switched off first, so that the last check can show the wizard's timed start switching it on.
  FForm->SetKeepRunningInBackground(false);
  const QString made = FDir.File("made.buj");
  bool offered = false;
  InEditor([&](TBackupForm& editor) {
    editor.ChooseTaskFile = [&](const QString&, const QString&, bool) { return made; };
    AnswerModal<TWizardDialog>([&](TWizardDialog& w) {
      QTest::mouseClick(w.btStartWizard, Qt::LeftButton);
      w.edDestination->setText(FDir.File("made-backup"));
      QTest::mouseClick(w.btNext, Qt::LeftButton);
      // Registered inside the wizard's handler, since the folder dialog opens from the wizard's
      // own button while the wizard is still running.
      AnswerModal<TShellDirDialog>([](TShellDirDialog& d) {
        d.cbxSelectedDir->setEditText(TN_SOURCE_DIR "/examples/sample-files");
        d.btbOK->click();
      });
      QTest::mouseClick(w.btAddDir, Qt::LeftButton);
      ASSERT_EQ(w.lbDirs->count(), 1);
      QTest::mouseClick(w.btNext, Qt::LeftButton);
      QTest::mouseClick(w.btNext, Qt::LeftButton);
      ASSERT_EQ(w.CurrentPage(), TWizardDialog::pgSchedule);
      // Read before the click, and kept because the wizard is gone when the result is checked.
      offered = w.rbSchedule->isEnabled();
      QTest::mouseClick(w.rbSchedule, Qt::LeftButton);
      QTest::mouseClick(w.btDone, Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(&editor, "NewTaskBtn"), Qt::LeftButton);
  });
  EXPECT_TRUE(offered);
  // Slot 1 was taken: the wizard's task goes into slot 2 with its start.
  const TAutoTask& slot = FForm->AutoTasks()[1];
  EXPECT_EQ(slot.TaskPath, made);
  EXPECT_EQ(slot.TaskName, "made");
  EXPECT_EQ(slot.BuProcess, TAutoStart::asDailyAt);
  // 0x7F has the seven lowest bits set, one for each day of the week.
  EXPECT_EQ(slot.WeekDay, 0x7Fu);
  EXPECT_TRUE(slot.RunIfMissed);
  EXPECT_EQ(FForm->AutoTasks()[0].TaskPath, FTask);
  // A timed start needs the program in the background.
  EXPECT_TRUE(FForm->KeepRunningInBackground());
}

TEST_F(EditorCommands, SaveAsMovesTheSlotsOfTheTaskToTheNewFileWhenTheUserAgrees)
{
  // The task sits in slots 0 and 2 with another task between them. The question counts from 1 and
  // so has to name "1,3".
  FForm->AutoTasks()[0].SetTask(FTask);
  FForm->AutoTasks()[1].SetTask(FDir.File("other.buj"));
  FForm->AutoTasks()[2].SetTask(FTask);
  const QString renamed = QFileInfo(FTask).path() + "/renamed.buj";
  QString question;
  InEditor([&](TBackupForm& editor) {
    editor.ChooseTaskFile = [&](const QString&, const QString&, bool) { return renamed; };
    AnswerModal<TShowMsgDialog>([&question](TShowMsgDialog& box) {
      question = box.stInfo->text();
      for (QPushButton* b : {box.btLeft, box.btCenter, box.btClose})
        if (b->isVisible() && b->text().remove(u'&') == "Yes") {
          QTest::mouseClick(b, Qt::LeftButton);
          return;
        }
      ADD_FAILURE() << "no Yes";
      // Called through QDialog, where reject() is public; it ends the modal loop when there is no
      // Yes to click.
      static_cast<QDialog&>(box).reject();
    });
    QTest::mouseClick(Control<QPushButton>(&editor, "sbSaveTaskAs"), Qt::LeftButton);
    EXPECT_EQ(editor.Task().ActTaskName, renamed);
  });
  EXPECT_EQ(question.toStdString(),
            "The task \"docs.buj\" is used for automatic backup 1,3.\r\nDo you want to replace it by the new task \"renamed.buj\"?");
  EXPECT_TRUE(QFileInfo::exists(renamed));
  // Both slots must follow the new file, and their display name becomes the file's name without
  // its extension.
  for (int slot : {0, 2}) {
    EXPECT_EQ(FForm->AutoTasks()[slot].TaskPath, renamed);
    EXPECT_EQ(FForm->AutoTasks()[slot].TaskName, "renamed");
  }
  // The slot of the other task must stay untouched by the replacement.
  EXPECT_EQ(FForm->AutoTasks()[1].TaskPath, FDir.File("other.buj"));
}
