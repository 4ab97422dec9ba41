// Synchronisation and its conflicting options: what the user's clicks do
// to the task and its file, and that showing a task asks nothing.
#include "editor/pages/SyncPage.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/editor/ModalScript.h"
#include "tests/editor/PageTaskFileSupport.h"
#include "tests/support/ScriptedBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs a page on a task with one entry while message boxes are answered by a script. Page refers
// to Task and is therefore declared after it. The destructor unsets the presenter before the
// members go, so no pointer to Boxes is left behind.
class SyncPageTest : public ::testing::Test {
protected:
  SyncPageTest()
  {
    SetMessagePresenter(&Boxes);
    Task.SetNewTaskDefaults(SharedTestSettings());
    Task.Destination = Dir.File("dst");
    TExtensionList e;
    e.SPath = e.VPath = Dir.File("src");
    // A count other than zero, so that a test can see it being reset.
    e.SyncCount = 12;
    Task.Entries.Add(e);
    Page.show();
  }
  ~SyncPageTest() override { SetMessagePresenter(nullptr); }

  // Chooses an item of the list as the user does.
  void ChooseSync(int index)
  {
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so the signal is emitted by hand.
    Page.cbSync->setCurrentIndex(index);
    emit Page.cbSync->activated(index);
  }

  TTempDir Dir;
  TScriptedBoxes Boxes;
  TBackupTask Task;
  TSyncPage Page{Task};
};

}  // namespace

TEST_F(SyncPageTest, ShowingATaskAsksNothingAndChangesNothing)
{
  Task.SyncMode = 3;
  Task.SyncBefore = true;
  // The spy must exist before ShowTask, or a signal sent while loading would be missed.
  QSignalSpy changed(&Page, &TTaskPage::TaskChanged);
  Page.ShowTask();
  EXPECT_TRUE(Boxes.Hints.isEmpty());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(Page.cbSync->currentIndex(), 3);
  EXPECT_TRUE(Page.rbSyncBefore->isChecked());
  EXPECT_TRUE(Page.rbSyncBefore->isEnabled());
}

TEST_F(SyncPageTest, EnablingAsksAndARefusalLeavesItOff)
{
  Page.ShowTask();
  Boxes.Answers = {TModalResult::mrNo};
  ChooseSync(2);
  EXPECT_EQ(Boxes.Hints.size(), 1);
  // After the refusal both the task and the list must be back at 0, though the list already stood
  // at 2.
  EXPECT_EQ(Task.SyncMode, 0);
  EXPECT_EQ(Page.cbSync->currentIndex(), 0);

  Boxes.Answers = {TModalResult::mrNo, TModalResult::mrYes};
  ChooseSync(2);
  // This time the choice is accepted, and the entry's SyncCount falls from 12 to 0.
  EXPECT_EQ(Task.SyncMode, 2);
  EXPECT_EQ(Task.Entries[0].SyncCount, 0u);
  EXPECT_TRUE(Page.rbSyncAfter->isEnabled());

  TBackupTask back;
  const QMap<QString, QString> keys = WriteAndReadBack(Dir, Task, back);
  EXPECT_EQ(keys.value("Global/SyncMode"), "2");
  EXPECT_EQ(back.SyncMode, 2);
}

TEST_F(SyncPageTest, DeletingSourcesTurnsSynchronisationOffAndVerificationOn)
{
  Task.SyncMode = 1;
  Page.ShowTask();
  {
    TModalScript script;
    // One click leads to two questions: Deletion answers the confirmation of deleting, Boxes the
    // conflict with synchronisation. Only the second is recorded in Texts, hence the size of one.
    script.Deletion = {true};
    script.Boxes = {TModalResult::mrYes};
    Page.cbSourceDelete->click();
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_TRUE(script.Texts[0].startsWith("Deleting of files at source and synchronization are incompatible!"));
    EXPECT_TRUE(script.Deletion.empty()) << "the confirmation of source deletion was not asked";
  }
  // The single click changed three fields: deleting and verification are on, synchronisation is
  // off.
  EXPECT_TRUE(Task.SourceDelete);
  EXPECT_TRUE(Task.Verify);
  EXPECT_EQ(Task.SyncMode, 0);
  EXPECT_TRUE(Page.cbVerify->isChecked());
  Page.cbDelEmptyRoots->click();
  // Ticking this box stores 2, not 1, and the file must hold the same number.
  EXPECT_EQ(Task.DelSourceDelDir, 2);

  TBackupTask back;
  const QMap<QString, QString> keys = WriteAndReadBack(Dir, Task, back);
  EXPECT_EQ(keys.value("Global/DeleteFile"), "1");
  EXPECT_EQ(keys.value("Global/DeleteDirs"), "2");
  EXPECT_EQ(keys.value("Global/Verify"), "1");
  EXPECT_EQ(keys.value("Global/SyncMode"), "0");
  // A second page on the task read back proves that the file alone restores both boxes.
  TSyncPage shown(back);
  shown.ShowTask();
  EXPECT_TRUE(shown.cbSourceDelete->isChecked());
  EXPECT_TRUE(shown.cbDelEmptyRoots->isChecked());
}

TEST_F(SyncPageTest, ARefusedConflictKeepsSynchronisation)
{
  Task.SyncMode = 1;
  Page.ShowTask();
  {
    TModalScript script;
    script.Deletion = {true};
    script.Boxes = {TModalResult::mrNo};
    Page.cbSourceDelete->click();
  }
  // Deleting was confirmed, but the No to the conflict undoes the whole click, including the tick.
  EXPECT_FALSE(Task.SourceDelete);
  EXPECT_FALSE(Page.cbSourceDelete->isChecked());
  EXPECT_EQ(Task.SyncMode, 1);
}

TEST_F(SyncPageTest, ShadowCopiesRuleOutDeletingSources)
{
  Task.SourceDelete = true;
  Page.ShowTask();
  Page.cbUseVss->click();
  EXPECT_TRUE(Task.UseVss);
  // The tick for deleting is removed and its box locked, so the two options cannot be on together.
  EXPECT_FALSE(Task.SourceDelete);
  EXPECT_FALSE(Page.cbSourceDelete->isChecked());
  EXPECT_FALSE(Page.cbSourceDelete->isEnabled());
  TBackupTask back;
  const QMap<QString, QString> keys = WriteAndReadBack(Dir, Task, back);
  EXPECT_EQ(keys.value("Global/UseVss"), "1");
  EXPECT_EQ(keys.value("Global/DeleteFile"), "0");
}
