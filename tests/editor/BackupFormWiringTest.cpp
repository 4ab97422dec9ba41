// The editor's new-task command through the wizard, and the Remove button of
// the source list with and without the entry's backed-up files.
#include "backup/TaskEnums.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupTaskFile.h"
#include "editor/NewTaskWizard.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/pages/EntryRemoval.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Dialogs and message boxes show and are answered as a user would.
class BackupFormWiringTest : public BackupFormTest {
protected:
  // Window messages are a switch shared by the whole test program, so the destructor turns them
  // off again, along with the wizard setting that some tests here turn on. Without that, later
  // tests would inherit both.
  BackupFormWiringTest() { UseWindowMessages(true); }
  ~BackupFormWiringTest() override
  {
    UseWindowMessages(false);
    TnSettings.OtherSettings.UseWizard = false;
  }

  // Two entries whose backups lie at dst, as their layout puts them.
  void TwoEntriesWithBackups()
  {
    // Destination and layout are set before the entries are looked up, because FindEntryBackup
    // works from the task as it stands and each result must lie below dst. A failing ASSERT leaves
    // only this helper, not the test that called it.
    QDir().mkpath(Dir.File("dst"));
    TypeDestination(Form, Dir.File("dst"));
    Form.SetDestMode(DestModes::FullPath);
    ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
    ASSERT_GE(Form.AddDirEntry(Dir.File("src2"), TSubDirMode::sdmNormal), 0);
    for (int i = 0; i < 2; ++i) {
      const TEntryBackup backup = FindEntryBackup(Form.Task(), Form.Task().Entries[i]);
      ASSERT_TRUE(backup.Offer);
      ASSERT_TRUE(backup.Dir.startsWith(Dir.File("dst/")));
      // The order matches the order of the entries: index 0 belongs to src1, index 1 to src2.
      BackupDirs << backup.Dir;
    }
    // Dir.Write takes a path below the temporary folder, while the backup folders are absolute, so
    // each path is made relative first. The file name is appended directly, which relies on the
    // backup folder ending in a slash.
    Dir.Write(QDir(Dir.Path()).relativeFilePath(BackupDirs[0] + "a.txt"), "alpha");
    Dir.Write(QDir(Dir.Path()).relativeFilePath(BackupDirs[0] + "sub/b.txt"), "beta");
    Dir.Write(QDir(Dir.Path()).relativeFilePath(BackupDirs[1] + "c.txt"), "gamma");
    // The Remove button works on the selected entry, so the tests that follow remove src1 first.
    Form.SelectEntry(0);
  }

  static void AnswerRemoval(bool withFiles)
  {
    // The handler runs after this function has returned, so withFiles is captured by value. The
    // box is set either way, so the answer does not depend on how the dialog starts.
    AnswerModal<TConfirmDelDirDialog>([withFiles](TConfirmDelDirDialog& d) {
      d.cbDelete->setChecked(withFiles);
      d.YesBtn->click();
    });
  }

  // The next message box answered with its "Yes" (else "OK") button, its text kept.
  static void AcceptBox(QString& text)
  {
    // The text is stored through a reference when the box is answered, so the caller's string must
    // live until then.
    AnswerModal<TShowMsgDialog>([&text](TShowMsgDialog& d) {
      text = d.stInfo->text();
      // The "Yes" button can be any of the three, so it is found by its caption. The '&' that
      // marks the shortcut letter is removed first, so "&Yes" matches as well.
      for (QPushButton* b : {d.btLeft, d.btCenter, d.btClose})
        if (b->isVisible() && QString(b->text()).remove('&') == "Yes") {
          b->click();
          return;
        }
      d.btClose->click();
    });
  }

  // Not updated when an entry is removed: index 1 still names the backup of src2 after src1 has
  // left the task.
  QStringList BackupDirs;
};

}  // namespace

TEST_F(BackupFormWiringTest, TheWizardsTaskIsWrittenAndShownInTheEditor)
{
  TnSettings.OtherSettings.UseWizard = true;
  NextFile = Dir.File("tasks/wizard.buj");
  AnswerModal<TWizardDialog>([this](TWizardDialog& w) {
    w.btStartWizard->click();
    w.btNext->click();
    // Adding a folder opens a second modal dialog inside the wizard, and the click returns only
    // when that dialog closes. Its answer must therefore be in place before btAddDir is clicked.
    AnswerModal<TShellDirDialog>([this](TShellDirDialog& d) {
      d.cbxSelectedDir->setEditText(Dir.File("src1"));
      d.btbOK->click();
    });
    w.btAddDir->click();
    w.btNext->click();
    w.rbFileLayouts[DestModes::ByRootDirectory]->setChecked(true);
    w.cbVerify->setChecked(true);
    w.btNext->click();
    w.btDone->click();
  });
  // The start values of the count and the status differ from the expected ones, so the test fails
  // if the editor's handler never runs.
  QString shownName, shownDest;
  int shownEntries = -1;
  TEditStatus shownStatus = TEditStatus::esChanged;
  AnswerModal<TBackupForm>([&](TBackupForm& f) {
    // The editor shows while the wizard's task is counted, and then shows it.
    AfterCount(f);
    shownName = f.ActTaskName();
    shownDest = Control<QComboBox>(&f, "BuDest")->currentText();
    shownEntries = Control<QListWidget>(&f, "SelectedDirBox")->count();
    shownStatus = f.EditStatus();
    f.reject();
  });
  // The editor is closed with reject, yet the name comes back, because the wizard's task was
  // already written.
  EXPECT_EQ(Form.NewBackupTask(Dir.File("backup"), false, TFtpParams()), Dir.File("tasks/wizard.buj"));
  EXPECT_EQ(shownName, Dir.File("tasks/wizard.buj"));
  EXPECT_EQ(shownDest, Dir.File("backup"));
  EXPECT_EQ(shownEntries, 1);
  EXPECT_EQ(shownStatus, TEditStatus::esNew);
  EXPECT_EQ(Form.Task().DestMode, DestModes::ByRootDirectory);
  EXPECT_TRUE(Form.Task().Verify);

  // Read back from disk, so the checks cover what was stored and not just what the form holds.
  TBackupTask written;
  ASSERT_TRUE(ReadTaskFile(Dir.File("tasks/wizard.buj"), written, TTaskReadOptions(), DefaultTaskFileEnv()).Ok);
  ASSERT_EQ(written.Entries.Count(), 1);
  EXPECT_EQ(written.Entries[0].SPath, Dir.File("src1"));
  EXPECT_EQ(written.Destination, Dir.File("backup"));
  EXPECT_EQ(written.DestMode, DestModes::ByRootDirectory);
  EXPECT_TRUE(written.Verify);
}

TEST_F(BackupFormWiringTest, ConfigureInTheWizardOpensAnUnsavedTaskForTheDestination)
{
  TnSettings.OtherSettings.UseWizard = true;
  AnswerModal<TWizardDialog>([](TWizardDialog& w) { w.btConfigure->click(); });
  // An empty name is the expected result, so the variable starts as "unset" to tell an unnamed
  // task from a handler that never ran.
  QString shownName = "unset", shownDest;
  AnswerModal<TBackupForm>([&](TBackupForm& f) {
    shownName = f.ActTaskName();
    shownDest = Control<QComboBox>(&f, "BuDest")->currentText();
    f.reject();
  });
  // Nothing was written before the editor was rejected, so there is no name to return and the
  // tasks folder holds no file.
  EXPECT_EQ(Form.NewBackupTask(Dir.File("backup"), false, TFtpParams()), QString());
  EXPECT_EQ(shownName, QString());
  EXPECT_EQ(shownDest, Dir.File("backup"));
  EXPECT_EQ(Dir.CountFiles("tasks"), 0);
}

TEST_F(BackupFormWiringTest, RemovingWithFilesDeletesOnlyThatEntrysBackup)
{
  TwoEntriesWithBackups();
  // One click opens two windows in turn, the removal question and then the report, so both answers
  // are prepared before it.
  AnswerRemoval(true);
  QString told;
  AcceptBox(told);
  Control<QToolButton>(&Form, "RemBtn")->click();
  ASSERT_EQ(Form.Task().Entries.Count(), 1);
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("src2"));
  EXPECT_EQ(Control<QListWidget>(&Form, "SelectedDirBox")->count(), 1);
  EXPECT_FALSE(QFileInfo::exists(BackupDirs[0]));
  // Of the three files under dst, a.txt and sub/b.txt belonged to src1. That leaves c.txt, and the
  // report speaks of 2 files.
  EXPECT_EQ(Dir.CountFiles("dst"), 1);
  EXPECT_TRUE(QFileInfo::exists(BackupDirs[1] + "c.txt"));
  EXPECT_EQ(Dir.CountFiles("src1"), 2);  // the source stays
  EXPECT_TRUE(told.contains("2 files deleted")) << told.toStdString();
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
}

TEST_F(BackupFormWiringTest, RemovingWithoutFilesOrDecliningLeavesTheDestination)
{
  TwoEntriesWithBackups();
  // The delete box is ticked before "No" is clicked, to show that the tick alone has no effect.
  AnswerModal<TConfirmDelDirDialog>([](TConfirmDelDirDialog& d) {
    d.cbDelete->setChecked(true);
    d.NoBtn->click();
  });
  Control<QToolButton>(&Form, "RemBtn")->click();
  EXPECT_EQ(Form.Task().Entries.Count(), 2);  // "No" keeps the entry

  AnswerRemoval(false);
  Control<QToolButton>(&Form, "RemBtn")->click();
  ASSERT_EQ(Form.Task().Entries.Count(), 1);
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("src2"));
  EXPECT_EQ(Dir.CountFiles("dst"), 3);

  // A zip layout mixes the entries' files: only a plain question, never a deletion.
  Control<QRadioButton>(&Form, "rbZip")->click();
  // The layouts are compared by order: those from OneZip upwards count as zip layouts here.
  ASSERT_GE(Form.Task().DestMode, DestModes::OneZip);
  QString asked;
  AcceptBox(asked);
  // No entry is selected by hand after the previous removal, so this click also relies on src2
  // having become the selected one.
  Control<QToolButton>(&Form, "RemBtn")->click();
  EXPECT_EQ(asked, "Remove selected directory from task?");
  EXPECT_EQ(Form.Task().Entries.Count(), 0);
  EXPECT_EQ(Dir.CountFiles("dst"), 3);
}

TEST_F(BackupFormWiringTest, RemoveAllUnavailableTakesOnlyTheMissingEntries)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  ASSERT_GE(Form.AddDirEntry(Dir.File("src2"), TSubDirMode::sdmNormal), 0);
  // Starting from esSaved lets the check below show that a removal which finds nothing does not
  // mark the task as changed.
  Form.SetEditStatus(TEditStatus::esSaved);
  Control<QAction>(&Form, "pmiRemove")->trigger();
  EXPECT_EQ(Form.Task().Entries.Count(), 2);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);  // nothing removed, nothing changed

  // The folder disappears without the form taking part, so the availability check is called by
  // hand before the action is used.
  ASSERT_TRUE(QDir(Dir.File("src1")).removeRecursively());
  Form.CheckDirAvailability();
  ASSERT_TRUE(Control<QAction>(&Form, "pmiRemove")->isEnabled());
  Control<QAction>(&Form, "pmiRemove")->trigger();
  ASSERT_EQ(Form.Task().Entries.Count(), 1);
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("src2"));
  EXPECT_EQ(Control<QListWidget>(&Form, "SelectedDirBox")->count(), 1);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
}
