// The editor's controls used as a user uses them: the log link, adding
// several folders picked in the tree, the security-copy box of
// synchronisation and the window caption.
#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "tests/editor/BackupFormFixture.h"

#include "backup/BackupTaskFile.h"
#include "editor/FilePreview.h"
#include "tests/support/EventWait.h"
#include "editor/NewTaskWizard.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/pages/FileLimitsPage.h"
#include "editor/pages/SubDirPage.h"
#include "editor/pages/MiscOptionsPage.h"
#include "editor/pages/TypesPage.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/TaskNames.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/InputTextDialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Drives the shown task editor by mouse, keyboard and menu actions, then checks the task in
// memory, the labels and pages, and at times the files written. The tests share the base fixture's
// form, its temporary folder with src1 and src2, and its scripted message boxes. An answer to a
// modal dialog is set up before the click or action that opens it, and what it recorded is checked
// afterwards. Entries are counted on another thread, so counts are read after AfterCount. Settings
// that belong to the whole process are saved first and put back by the test that changes them.
class BackupFormControlsTest : public BackupFormTest {
protected:
  // The base class and its form are already built when this switch goes on, and the destructor
  // turns it off before the form is destroyed. Tests of other fixtures in the same process
  // therefore do not inherit it.
  BackupFormControlsTest() { UseWindowMessages(true); }
  ~BackupFormControlsTest() override { UseWindowMessages(false); }

  // A saved task on src1 with dst as its destination, open in the shown editor.
  void OpenTask(int logMode, int syncMode)
  {
    // The task goes through a real file instead of being set in the form, so the editor starts
    // with a task that has a path and no unsaved change. Tests that reread tasks/t.buj depend on
    // this name.
    TBackupTask task;
    task.SetNewTaskDefaults(TnSettings);
    task.Destination = Dir.File("dst");
    task.DestMode = DestModes::FullPath;
    task.TaskProtMode = logMode;
    task.SyncMode = syncMode;
    TExtensionList e;
    e.VPath = e.SPath = Dir.File("src1");
    task.Entries.Add(e);
    QDir().mkpath(Dir.File("dst"));
    ASSERT_TRUE(WriteTaskFile(Dir.File("tasks/t.buj"), task, {}, DefaultTaskFileEnv()).Ok);
    ASSERT_TRUE(Form.OpenTask(Dir.File("tasks/t.buj"), false));
    // The count started by opening ends here, so a test begins with a form at rest and a later
    // wait concerns its own changes.
    AfterCount();
    Form.show();
    // Clicks by position and isVisible() checks need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  }

  // A click on the first characters of a label's link.
  static void ClickLink(QLabel* label)
  {
    // A label wider than its text reacts to the link only over the text, so the middle of the
    // label could miss it. Four pixels in from the left at half height hits the first characters,
    // as long as the text is left-aligned and on one line.
    const QPoint at(label->contentsRect().left() + 4, label->height() / 2);
    QTest::mouseClick(label, Qt::LeftButton, {}, at);
  }
};

TEST_F(BackupFormControlsTest, LogLinkShowsTheLogModeAndOpensTheLogSettings)
{
  // The low two bits are the log level, here 3 for Verbose, and the 0x80 bit is what shows as the
  // letter E in brackets.
  OpenTask(0x80 | 3, 0);
  // The main window's wording: level and flag letters, not the editor's own.
  EXPECT_EQ(Control<QLabel>(&Form, "paTaskLog")->text(), "<a href=\"log\">Log: Verbose (E)</a>");
  ClickLink(Control<QLabel>(&Form, "paTaskLog"));
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcMain")->currentWidget(), Control<QWidget>(&Form, "tsOptions"));
  auto* misc = Form.findChild<TMiscOptionsPage*>();
  ASSERT_NE(misc, nullptr);
  // Without a selected row currentRow() is -1 and currentItem() is null, so this has to hold
  // before the item's text is read.
  ASSERT_GE(misc->lbOptions->currentRow(), 0);
  EXPECT_EQ(misc->lbOptions->currentItem()->text(), "Log settings");
  EXPECT_TRUE(misc->isVisible());
}

TEST_F(BackupFormControlsTest, TwoFoldersPickedInTheTreeAreOfferedAndEachAdded)
{
  Dir.Write("src3/d.txt", "delta");
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  QItemSelectionModel* selection = Control<QTreeView>(&Form, "ShellTreeView")->selectionModel();
  // The folders are picked out of order, src2 first and src1 last, so that the sorted list checked
  // further down cannot come from the order of picking. Select adds to the selection without
  // clearing it, and Rows is needed because selectedRows() reports a row only when all its columns
  // are selected.
  for (const char* name : {"src2", "src3", "src1"})
    selection->select(
        static_cast<QFileSystemModel*>(Control<QTreeView>(&Form, "ShellTreeView")->model())->index(Dir.File(name)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(Control<QLineEdit>(&Form, "edFolder")->text(), "3 directories selected!");

  QStringList offered;
  // The lambda writes to the local list by reference while the click on Add is still being
  // handled, so the list is complete when that click returns.
  AnswerModal<TSelectListItemsDialog>([&offered](TSelectListItemsDialog& d) {
    for (int i = 0; i < d.clbItems->count(); ++i) {
      // The check state is joined to the text, so one comparison covers the names, their order and
      // the checks.
      offered << d.clbItems->item(i)->text() + (d.clbItems->item(i)->checkState() == Qt::Checked ? " [x]" : "");
    }
    // The user leaves src2 out.
    d.clbItems->item(1)->setCheckState(Qt::Unchecked);
    d.OKBtn->click();
  });
  QTest::mouseClick(Control<QPushButton>(&Form, "AddBtn"), Qt::LeftButton);
  // In the tree's order, every one checked.
  EXPECT_EQ(offered, QStringList({Dir.File("src1") + " [x]", Dir.File("src2") + " [x]", Dir.File("src3") + " [x]"}));
  // This must stop the test on failure, because the next line reads entries 0 and 1.
  ASSERT_EQ(Form.Task().Entries.Count(), 2) << Boxes.Hints.join("\n").toStdString();
  // Three were offered and src2 was unchecked, which leaves src1 and src3. They are looked up by
  // content, so the test does not fix the order in which they become entries.
  const QStringList added{Form.Task().Entries[0].SPath, Form.Task().Entries[1].SPath};
  EXPECT_TRUE(added.contains(Dir.File("src1")) && added.contains(Dir.File("src3"))) << added.join(",").toStdString();
  EXPECT_TRUE(selection->selectedRows().isEmpty());
  EXPECT_FALSE(Boxes.Hints.join("\n").contains("not found")) << Boxes.Hints.join("\n").toStdString();

  // Cancelled: nothing more is added, and the tree selection is cleared all the same.
  for (const char* name : {"src3", "src1"})
    selection->select(
        static_cast<QFileSystemModel*>(Control<QTreeView>(&Form, "ShellTreeView")->model())->index(Dir.File(name)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  AnswerModal<TSelectListItemsDialog>([](TSelectListItemsDialog& d) { d.CancelBtn->click(); });
  QTest::mouseClick(Control<QPushButton>(&Form, "AddBtn"), Qt::LeftButton);
  EXPECT_EQ(Form.Task().Entries.Count(), 2);
  EXPECT_TRUE(selection->selectedRows().isEmpty());
}

TEST_F(BackupFormControlsTest, OneDuringSynchronizationBoxDrivesTheRecycleBinOption)
{
  // The second argument switches synchronisation on for this task; the security-copy box is
  // expected to be enabled with it.
  OpenTask(1, 1);
  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsOptions"));
  QList<QCheckBox*> shown;
  // Widgets on a tab page that is not current are not visible, so the page is switched first and
  // hidden boxes with the same caption do not count. The ampersand marks the keyboard shortcut in
  // a caption and is removed before comparing.
  for (QCheckBox* box : Form.findChildren<QCheckBox*>())
    if (box->isVisible() && QString(box->text()).remove('&') == "During synchronization")
      shown << box;
  ASSERT_EQ(shown.size(), 1);
  ASSERT_EQ(shown.first(), Control<QCheckBox>(&Form, "KeepSyncCB"));
  ASSERT_TRUE(Control<QCheckBox>(&Form, "KeepSyncCB")->isEnabled());

  QCheckBox* recycle = nullptr;
  // This box is found by its caption inside the synchronisation panel, since the test knows no
  // object name for it.
  for (QCheckBox* box : Control<QWidget>(&Form, "paSync")->findChildren<QCheckBox*>())
    if (QString(box->text()).remove('&') == "Move to the trash")
      recycle = box;
  ASSERT_NE(recycle, nullptr);
  EXPECT_TRUE(recycle->isEnabled());
  // The two options exclude each other: checking this one enables the button for its name and
  // greys out the trash box. The second click below must undo both the task's flag and the
  // greying.
  Control<QCheckBox>(&Form, "KeepSyncCB")->click();
  EXPECT_TRUE(Form.Task().KeepSync);
  EXPECT_TRUE(Control<QPushButton>(&Form, "SyncNameBtn")->isEnabled());
  EXPECT_FALSE(recycle->isEnabled());
  Control<QCheckBox>(&Form, "KeepSyncCB")->click();
  EXPECT_FALSE(Form.Task().KeepSync);
  EXPECT_TRUE(recycle->isEnabled());
}

TEST_F(BackupFormControlsTest, WindowCaptionNamesTheProgramAndTheCommand)
{
  // ProgInfo is shared by the whole process, so its name is kept and put back. The check in
  // between is an EXPECT, which lets the test reach the restoring line even when the caption is
  // wrong.
  const QString before = ProgInfo.InternalName;
  QString title, date;
  InitProgramInfo("Tarnwick", "6.3.0", GetCopyrightLine(), 3, title, date);
  // The caption is built from the program name, so this call has to follow InitProgramInfo.
  Form.InitWindow(false);
  EXPECT_EQ(Form.windowTitle(), "Tarnwick - Configure backup task");
  ProgInfo.InternalName = before;
}

TEST_F(BackupFormControlsTest, FilesButtonMakesOneEntryOfTheChosenFiles)
{
  Dir.Write("mail/x.eml", "x");
  Dir.Write("mail/y.eml", "y");
  QString askedTitle;
  // Replacing this hook keeps a real file dialog from opening. It also records the title the user
  // would have seen.
  Form.ChooseSourceFiles = [&](const QString& title, const QString&) {
    askedTitle = title;
    return QStringList{Dir.File("mail/x.eml"), Dir.File("mail/y.eml")};
  };
  Control<QPushButton>(&Form, "btAddFile")->click();
  EXPECT_EQ(askedTitle, "Select files to be backed up");
  ASSERT_EQ(Form.Task().Entries.Count(), 1) << Boxes.Hints.join("\n").toStdString();
  // Both files lie in one folder, so they become a single entry: the folder is its path, the mode
  // limits it to files, and the names joined with a bar form its filter.
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("mail"));
  EXPECT_EQ(Form.Task().Entries[0].SubDirMode, TSubDirMode::sdmFiles);
  EXPECT_EQ(Form.Task().Entries[0].FFilter.Filter(), "x.eml|y.eml");

  // An empty list is how the hook reports that the user cancelled.
  Form.ChooseSourceFiles = [](const QString&, const QString&) { return QStringList(); };
  Control<QPushButton>(&Form, "btAddFile")->click();
  EXPECT_EQ(Form.Task().Entries.Count(), 1) << "cancelled: nothing added";
}

TEST_F(BackupFormControlsTest, RescanFromTheListMenuCountsTheEntryAnew)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  AfterCount();
  // At this point src1 holds a.txt and sub/b.txt, so the count is 2 and the rescan has to bring it
  // to 4.
  const int before = Form.Task().Entries[0].ICount;
  // One new file lies at the top and one in the subfolder, so a rescan that did not go down into
  // folders would be one short.
  Dir.Write("src1/new1.txt", "n1");
  Dir.Write("src1/sub/new2.txt", "n2");
  ASSERT_EQ(Form.Task().Entries[0].ICount, before) << "nothing counts by itself";
  // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
  // Triggering the action from code does not close the menu, which is why it is closed by hand.
  Control<QMenu>(&Form, "pmFolder")->popup(Control<QListWidget>(&Form, "SelectedDirBox")->mapToGlobal(QPoint(5, 5)));
  ASSERT_TRUE(Control<QAction>(&Form, "pmiRescan")->isEnabled());
  Control<QAction>(&Form, "pmiRescan")->trigger();
  Control<QMenu>(&Form, "pmFolder")->close();
  AfterCount();
  EXPECT_EQ(Form.Task().Entries[0].ICount, before + 2);
}

TEST_F(BackupFormControlsTest, PreviewCommandsShowTheEntrysFiles)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  Form.show();
  // The key sequence further down reaches a shortcut only in the active window; being visible is
  // not enough.
  QApplication::setActiveWindow(&Form);
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  // The answer is set up once for each opening of the preview, so it is kept in a helper that both
  // halves of the test call.
  const auto answer = [](int& rows, QString& base) {
    AnswerModal<TShowFilePreview>([&rows, &base](TShowFilePreview& w) {
      rows = w.FileCount();
      base = w.lblBase->text();
      w.OKBtn->click();
    });
  };
  // Minus one stands for "no preview yet". A file count cannot take that value, so the waits can
  // tell when the window has been answered.
  int rows = -1;
  QString base;
  answer(rows, base);
  Control<QAction>(&Form, "pmiBackupPreview")->trigger();
  // The list is built on a thread of its own; its window opens when it is done.
  ASSERT_TRUE(ServeEventsUntil([&] { return rows != -1; }));
  // src1 with a.txt and sub/ with b.txt: two folder lines and two files.
  EXPECT_EQ(rows, 4);
  EXPECT_TRUE(base.contains(Dir.File("src1"))) << base.toStdString();

  // Without this reset the second wait would end at once on the 4 left by the first preview.
  rows = -1;
  answer(rows, base);
  // The preview window had the focus, so the editor is made active again before the keys are sent.
  QApplication::setActiveWindow(&Form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  QTest::keySequence(&Form, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
  ASSERT_TRUE(ServeEventsUntil([&] { return rows != -1; }));
  EXPECT_EQ(rows, 4) << "Ctrl+Shift+B shows the same preview";
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcSelection")->currentWidget(), Control<QWidget>(&Form, "tsSubDir"));
}

TEST_F(BackupFormControlsTest, NewOpensTheWizardWhenThePreferencesSaySo)
{
  // The preference belongs to the whole process. Its old value is put back at the end, after both
  // settings have been tried.
  const bool before = TnSettings.OtherSettings.UseWizard;
  TnSettings.OtherSettings.UseWizard = true;
  bool wizard = false;
  AnswerModal<TWizardDialog>([&wizard](TWizardDialog& w) {
    wizard = true;
    w.reject();
  });
  QTest::mouseClick(Control<QPushButton>(&Form, "NewTaskBtn"), Qt::LeftButton);
  EXPECT_TRUE(wizard);
  TnSettings.OtherSettings.UseWizard = false;
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  // Adding the entry changed the task. Marking it as saved lets New start afresh with no unsaved
  // change in its way.
  Form.SetEditStatus(TEditStatus::esSaved);
  QTest::mouseClick(Control<QPushButton>(&Form, "NewTaskBtn"), Qt::LeftButton);
  EXPECT_EQ(Form.Task().Entries.Count(), 0) << "without the wizard: an empty task at once";
  TnSettings.OtherSettings.UseWizard = before;
}

TEST_F(BackupFormControlsTest, HelpMenuReachesVersionHomepageAndTopics)
{
  // The three hooks append to one list, so the final comparison checks both that each command
  // arrived and in which order.
  QStringList reached;
  Form.OpenHelpTopic = [&reached](const QString& topic) { reached << topic; };
  QAction* version = Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("itmVersion");
  QAction* homepage = Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("itmHomepage");
  ASSERT_NE(version, nullptr);
  ASSERT_NE(homepage, nullptr);
  // The menu is opened once before the hooks for version and homepage are set and once after. The
  // version item changes from disabled to enabled between the two, so its state has to be renewed
  // by the time the menu is shown again.
  Control<QMenu>(&Form, "pmMain")->popup(QPoint(10, 10));
  EXPECT_FALSE(version->isEnabled()) << "without the main window nothing to show";
  Control<QMenu>(&Form, "pmMain")->close();
  Form.ShowVersion = [&reached] { reached << "version"; };
  Form.OpenHomepage = [&reached] { reached << "homepage"; };
  Control<QMenu>(&Form, "pmMain")->popup(QPoint(10, 10));
  EXPECT_TRUE(version->isEnabled());
  version->trigger();
  homepage->trigger();
  Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("itmHelpOverview")->trigger();
  Control<QMenu>(&Form, "pmMain")->close();
  EXPECT_EQ(reached, QStringList({"version", "homepage", "tn-task.html"}));
}

TEST_F(BackupFormControlsTest, FilterSettingsButtonEditsTheEntrysNameFilter)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  // The filter button lies on this page and can take a mouse click only while the page is shown.
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsFiles"));
  auto* page = Form.findChild<TFileLimitsPage*>();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->FilterBtn->text(), "Settings");
  QString title;
  AnswerModal<TFilterDialog>([&title](TFilterDialog& d) {
    title = d.windowTitle();
    // The exclude mode is chosen before the mask is typed, and OK comes last because it hands both
    // to the entry.
    d.ExcMaskBtn->click();
    d.cbFilter->setEditText("*.txt");
    d.OKBtn->click();
  });
  QTest::mouseClick(page->FilterBtn, Qt::LeftButton);
  EXPECT_EQ(title, "Filter for filenames");
  // This is a reference to the entry in the form, not a copy, so the count read at the end is the
  // new one. It stays valid because no entry is added or removed in between.
  const TExtensionList& e = Form.Task().Entries[0];
  EXPECT_EQ(e.FFilter.Mode(), TFilterMode::fmExclude);
  EXPECT_EQ(e.FFilter.Filter(), "*.txt");
  EXPECT_EQ(page->edFilter->text(), "*.txt") << "the page shows it";
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
  // a.txt and sub/b.txt are left out now: nothing is counted.
  AfterCount();
  EXPECT_EQ(e.ICount, 0);
}

TEST_F(BackupFormControlsTest, NoCompressionTypesAreChosenInTheListDialog)
{
  const QString before = TnSettings.CopySettings.NoCompress;
  // These lower-case types are what the dialog's default button brings in. They reach the task in
  // upper case, as ZIP and 7Z.
  TnSettings.CopySettings.NoCompress = "zip,7z";
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsSettings"));
  // A click toggles the box, so it is made only when compression is off. The button for the types
  // is expected to be visible once compression is on.
  if (!Control<QCheckBox>(&Form, "cbCompress")->isChecked())
    QTest::mouseClick(Control<QCheckBox>(&Form, "cbCompress"), Qt::LeftButton);
  ASSERT_TRUE(Control<QToolButton>(&Form, "btNoComp")->isVisible());
  QString title;
  AnswerModal<TSelectFromListDialog>([&title](TSelectFromListDialog& d) {
    title = d.windowTitle();
    d.btnDefault->click();
    d.OKBtn->click();
  });
  QTest::mouseClick(Control<QToolButton>(&Form, "btNoComp"), Qt::LeftButton);
  EXPECT_EQ(title, "File types not to be compressed");
  EXPECT_EQ(Form.Task().AktNoComp, QStringList({"ZIP", "7Z"}));
  EXPECT_EQ(Control<QLineEdit>(&Form, "edNoComp")->text(), "ZIP,7Z");
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
  TnSettings.CopySettings.NoCompress = before;
}

TEST_F(BackupFormControlsTest, ExportOffersTheEntriesInTheListDialog)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  ASSERT_GE(Form.AddDirEntry(Dir.File("src2"), TSubDirMode::sdmNormal), 0);
  TypeDestination(Form, Dir.File("dst"));
  // The fixture's file hook returns this path when the export asks where to write.
  NextFile = Dir.File("tasks/part.buj");
  int offered = -1;
  AnswerModal<TSelectListItemsDialog>([&offered](TSelectListItemsDialog& d) {
    offered = d.clbItems->count();
    // Here the items start unchecked, unlike in the dialog for adding folders: only the second is
    // checked, and src2 alone arrives in the file.
    d.clbItems->item(1)->setCheckState(Qt::Checked);
    d.OKBtn->click();
  });
  QAction* exportItem = Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("itmExport");
  ASSERT_NE(exportItem, nullptr);
  exportItem->trigger();
  EXPECT_EQ(offered, 2);
  // The result is read back from disk into a separate task, because the export leaves the form's
  // own task as it is with two entries.
  TBackupTask written;
  ASSERT_TRUE(ReadTaskFile(NextFile, written, TTaskReadOptions(), DefaultTaskFileEnv()).Ok);
  ASSERT_EQ(written.Entries.Count(), 1);
  EXPECT_EQ(written.Entries[0].SPath, Dir.File("src2"));
}

TEST_F(BackupFormControlsTest, DirectoryMasksAreReorderedAndDeletedInTheListEditor)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  // The masks are put straight into the task, behind the page's back. Deselecting the entry and
  // selecting it again makes the page load them, which the count of 3 below confirms.
  Form.Task().MaskExprs = QStringList{"a*", "b*", "c*"};
  Form.SelectEntry(-1);
  Form.SelectEntry(0);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  auto* page = Form.findChild<TSubDirPage*>();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->DirFilterList->count(), 3);
  QStringList offered;
  AnswerModal<TSelectFromListDialog>([&offered](TSelectFromListDialog& d) {
    for (int i = 0; i < d.lbxList->count(); ++i)
      offered << d.lbxList->item(i)->text();
    // Moving row 2 up turns a*, b*, c* into a*, c*, b*. Deleting row 0 then leaves c*, b*. The row
    // is set again before the deletion because it acts on the current row.
    d.lbxList->setCurrentRow(2);
    d.UpBtn->click();
    d.lbxList->setCurrentRow(0);
    d.btnDelete->click();
    d.OKBtn->click();
  });
  QTest::mouseClick(page->EditDirFilterBtn, Qt::LeftButton);
  EXPECT_EQ(offered, QStringList({"a*", "b*", "c*"}));
  EXPECT_EQ(Form.Task().MaskExprs, QStringList({"c*", "b*"}));
  ASSERT_EQ(page->DirFilterList->count(), 2);
  EXPECT_EQ(page->DirFilterList->item(0)->text(), "c*");
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
}

TEST_F(BackupFormControlsTest, TreeMenuShowsTheFilesOfTheSubdirectory)
{
  ASSERT_GE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal), 0);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  auto* page = Form.findChild<TSubDirPage*>();
  ASSERT_NE(page, nullptr);
  ASSERT_GE(page->DirTreeView->topLevelItemCount(), 1);
  // The menu command works on the current item of the tree, so one has to be set before the menu
  // is opened.
  page->DirTreeView->setCurrentItem(page->DirTreeView->topLevelItem(0));
  QString shown;
  AnswerModal<TShowFilesDialog>([&shown](TShowFilesDialog& d) {
    shown = d.paFolder->text();
    d.btnClose->click();
  });
  // The signal is emitted directly in place of a right click, which takes the same path to the
  // menu.
  emit page->DirTreeView->customContextMenuRequested(QPoint(5, 5));
  ASSERT_TRUE(page->pmTree->isVisible());
  ASSERT_TRUE(page->pmiShowFiles->isEnabled());
  // The dialog opens and is answered inside this call, so the folder text is known when it
  // returns.
  page->pmiShowFiles->trigger();
  page->pmTree->close();
  EXPECT_TRUE(shown.contains(Dir.File("src1"))) << shown.toStdString();
}

}  // namespace

TEST_F(BackupFormControlsTest, TypeListsMadeWithNewAreKeptInTheSettingsFile)
{
  OpenTask(1, 0);
  Control<QTabWidget>(&Form, "pcTools")->setCurrentWidget(Control<QWidget>(&Form, "tsFTypes"));
  auto* types = Form.findChild<TTypesPage*>();
  ASSERT_NE(types, nullptr);
  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
    d.TextFeld->setEditText("Documents");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(types->NewFilterBtn, Qt::LeftButton);
  ASSERT_EQ(types->FilterListe->count(), 1);
  // The types are kept to compare them with those a second form reads back.
  const QStringList made = types->TypeLists()[0].Types;

  TMemIniFile out(Dir.File("out.ini"));
  // A leftover section with a number above the new count must disappear on saving, so that lists
  // deleted earlier do not stay in the file.
  out.WriteString("Filter3", "Name", "left from before");
  Form.SaveToIni(out);
  EXPECT_EQ(out.ReadInteger("Backup", "FilterCount", -1), 1);
  EXPECT_EQ(out.ReadString("Filter0", "Name", ""), "Documents");
  // The mode of a new list is not assumed. Whichever it is, the file must hold 0 for include or 1
  // for exclude, and no key of the opposite kind.
  const bool include = types->TypeLists()[0].Mode == TIncludeMode::buInclude;
  EXPECT_EQ(out.ReadString("Filter0", "Mode", ""), include ? "0" : "1");
  EXPECT_FALSE(out.ValueExists("Filter0", include ? "Exclude" : "Include"));
  EXPECT_FALSE(out.SectionExists("Filter3"));

  // The next start offers it again.
  TBackupForm next;
  next.LoadFromIni(out);
  auto* nextTypes = next.findChild<TTypesPage*>();
  ASSERT_EQ(nextTypes->FilterListe->count(), 1);
  EXPECT_EQ(nextTypes->FilterListe->currentText(), "Documents");
  EXPECT_EQ(nextTypes->TypeLists()[0].Types, made);

  // At most 100 lists are read; a list without a name is left out.
  TMemIniFile many(Dir.File("many.ini"));
  many.WriteInteger("Backup", "FilterCount", 150);
  for (int n = 0; n < 150; ++n) {
    // The numbers are padded to three digits, so their alphabetical and numeric orders agree and
    // index 0 is list 000. Number 7 gets an empty name.
    many.WriteString(QString("Filter%1").arg(n), "Name", n == 7 ? QString() : QString("list %1").arg(n, 3, 10, QChar('0')));
    many.WriteString(QString("Filter%1").arg(n), "Include", "JPG,PNG");
  }
  many.WriteString("Filter0", "Mode", "0");
  // Of the 150 lists numbers 0 to 99 are read, and without the nameless number 7 that makes 99.
  // The form already held "Documents", so the count also shows that loading replaces the old lists
  // instead of adding to them.
  next.LoadFromIni(many);
  EXPECT_EQ(nextTypes->FilterListe->count(), 99);
  nextTypes->FilterListe->setCurrentIndex(0);
  EXPECT_EQ(nextTypes->TypenListe->count(), 2);  // list 000 includes its types
  nextTypes->FilterListe->setCurrentIndex(1);
  EXPECT_EQ(nextTypes->TypenListe->count(), 0);  // no Mode: an exclude list, and no Exclude key
}

TEST_F(BackupFormControlsTest, OpenFromTaskDirectoryStartsInTheTaskFolder)
{
  OpenTask(1, 0);
  TBackupTask other;
  other.SetNewTaskDefaults(TnSettings);
  other.Destination = Dir.File("dst2");
  TExtensionList e;
  e.VPath = e.SPath = Dir.File("src2");
  other.Entries.Add(e);
  // Three different folders are in play: the open task lies in tasks, the chosen file in
  // elsewhere, and the task folder is a third. A wrong starting folder therefore cannot pass by
  // chance.
  QDir().mkpath(Dir.File("elsewhere"));
  ASSERT_TRUE(WriteTaskFile(Dir.File("elsewhere/o.buj"), other, {}, DefaultTaskFileEnv()).Ok);
  // The task folder is a global. It is put back right after the command has run and before the
  // results are checked.
  const QString savedFolder = ::TaskFolder;
  ::TaskFolder = Dir.File("taskfolder");
  QString startedIn;
  // The hook notes the folder the dialog would start in and picks a file from another one.
  Form.ChooseTaskFile = [&](const QString&, const QString& dir, bool) {
    startedIn = dir;
    return Dir.File("elsewhere/o.buj");
  };
  QAction* item = Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("OpenDefaultItem");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Open from task directory ...");
  item->trigger();
  ::TaskFolder = savedFolder;
  EXPECT_EQ(startedIn, Dir.File("taskfolder")) << "not the folder of the open task";
  EXPECT_EQ(Form.Task().ActTaskName, Dir.File("elsewhere/o.buj"));
}

TEST_F(BackupFormControlsTest, NewForThunderbirdWritesTheProfileTaskAndOpensIt)
{
  OpenTask(1, 0);
  // A small profile is built in the temporary folder, and HOME points there while the command
  // runs, so the user's real mail profile is not looked at.
  Dir.Write("home/.thunderbird/profiles.ini", "[Profile0]\nPath=p.default\n");
  Dir.Write("home/.thunderbird/p.default/prefs.js", "x");
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", Dir.File("home").toUtf8());
  QStringList asked;
  QString answer = Dir.File("home/.thunderbird/p.default/");
  // One hook serves two questions. It returns the current answer and then sets the next, so the
  // first call gives the profile folder and the second the destination. The copy is taken before
  // the answer is overwritten.
  Form.ChooseDir = [&](const QString& title, const QString& start) {
    asked << title + " @ " + start;
    const QString chosen = answer;
    answer = Dir.File("mailbackup");
    return chosen;
  };
  NextFile = Dir.File("tasks/mail.buj");
  QAction* item = Control<QMenu>(&Form, "pmMain")->findChild<QAction*>("TbTaskItem");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "New for Thunderbird ...");
  item->trigger();
  qputenv("HOME", savedHome);

  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0], "Select Thunderbird profile folder to be backed up @ " + Dir.File("home/.thunderbird/"));
  EXPECT_EQ(asked[1], "Select destination directory @ " + Dir.File("dst"));  // the task's destination
  EXPECT_EQ(Form.Task().ActTaskName, Dir.File("tasks/mail.buj"));
  EXPECT_EQ(Form.Task().Destination, Dir.File("mailbackup"));
  ASSERT_EQ(Form.Task().Entries.Count(), 3);
  // The profile folder was chosen with a slash at its end, and the entry holds it without one.
  EXPECT_EQ(Form.Task().Entries[0].SPath, Dir.File("home/.thunderbird/p.default"));
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);

  // Cancelled at the profile folder: nothing is written, the task stays.
  answer.clear();
  // This name would be used if the command went on after the cancelled choice, so the absence of
  // the file shows that it stopped.
  NextFile = Dir.File("tasks/other.buj");
  item->trigger();
  EXPECT_FALSE(QFileInfo::exists(Dir.File("tasks/other.buj")));
  EXPECT_EQ(Form.Task().ActTaskName, Dir.File("tasks/mail.buj"));
}

TEST_F(BackupFormControlsTest, JumpMenuItemsWorkTheControlsOfTheirPages)
{
  OpenTask(1, 0);
  // A missing action is reported by its name. EXPECT is used because a failing ASSERT returns
  // without a value, which a lambda that returns a pointer does not allow.
  auto action = [this](const char* name) {
    QAction* a = Control<QMenu>(&Form, "pmHelper")->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  auto* dirs = Form.findChild<TSubDirPage*>();
  ASSERT_NE(dirs, nullptr);
  action("phiDirInclude")->trigger();
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcSelection")->currentWidget(), Control<QWidget>(&Form, "tsSubDir"));
  EXPECT_TRUE(dirs->rbIncludeDirs->isChecked());
  action("phiDirExclude")->trigger();
  EXPECT_TRUE(dirs->rbExcludeDirs->isChecked());

  // The page is set to another one first, so that arriving at the files page is a real change.
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsSubDir"));
  action("phiTimeSlot")->trigger();
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcSelection")->currentWidget(), Control<QWidget>(&Form, "tsFiles"));

  // The type lists come with the count the selection changes above started.
  AfterCount();
  TTypesPage* types = Form.findChild<TTypesPage*>();
  // Excluding everything has to empty the include list and fill the exclude list with the types
  // found in src1. The opposite command then clears the exclude list again, each time after a new
  // count.
  action("phiExclAllTypes")->trigger();
  AfterCount();
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcSelection")->currentWidget(), Control<QWidget>(&Form, "tsTypes"));
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcTools")->currentWidget(), Control<QWidget>(&Form, "tsFTypes"));
  EXPECT_EQ(Form.Task().Entries[0].Include.Count(), 0);
  EXPECT_GT(Form.Task().Entries[0].Exclude.Count(), 0);
  action("phiInclAllTypes")->trigger();
  AfterCount();
  EXPECT_EQ(Form.Task().Entries[0].Exclude.Count(), 0);

  AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
    d.TextFeld->setEditText("Texts");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  action("phiPreTypesNew")->trigger();
  ASSERT_EQ(types->TypeLists().size(), 1);
  EXPECT_EQ(types->TypeLists()[0].Name, "Texts");

  auto* misc = Form.findChild<TMiscOptionsPage*>();
  action("phiLogSettings")->trigger();
  EXPECT_EQ(Control<QTabWidget>(&Form, "pcMain")->currentWidget(), Control<QWidget>(&Form, "tsOptions"));
  EXPECT_EQ(misc->lbOptions->currentItem()->text(), "Log settings");
  // The log settings were current just before, so this shows that the command moves the row in the
  // list of options and not just the page.
  action("phiMedia")->trigger();
  EXPECT_EQ(misc->lbOptions->currentItem()->text(), "Removable media");
}

TEST_F(BackupFormControlsTest, TotalsOfTheTaskAndTheEntryFollowTheCountsAndTheChecks)
{
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  ASSERT_TRUE(Form.AddDirEntry(Dir.File("src1"), TSubDirMode::sdmNormal) >= 0);
  ASSERT_TRUE(Form.AddDirEntry(Dir.File("src2"), TSubDirMode::sdmNormal) >= 0);
  AfterCount();
  auto* dirTotal = Form.findChild<QLabel*>("lblDirTotal");
  auto* filesTotal = Form.findChild<QLabel*>("lblFilesTotal");
  ASSERT_TRUE(dirTotal && filesTotal);
  // src1 holds a.txt (5 bytes) and sub/b.txt (4), src2 c.txt (5).
  Control<QListWidget>(&Form, "SelectedDirBox")->setCurrentRow(0);
  // The task's label adds both entries, 5 + 4 + 5 = 14 bytes, while the entry's labels cover the
  // selected src1 alone with 5 + 4 = 9.
  EXPECT_EQ(Control<QLabel>(&Form, "lblSum")->text(), "3 files totaling 14 B");
  EXPECT_EQ(dirTotal->text(), "2 files totaling 9 B");
  EXPECT_EQ(filesTotal->text(), dirTotal->text());
  // The two labels carry the same text on different pages, so the current page decides which one
  // is visible.
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsFiles"));
  EXPECT_TRUE(filesTotal->isVisible());
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsSubDir"));
  EXPECT_FALSE(filesTotal->isVisible());
  EXPECT_TRUE(dirTotal->isVisible());
  Control<QListWidget>(&Form, "SelectedDirBox")->setCurrentRow(1);
  EXPECT_EQ(dirTotal->text(), "1 file totaling 5 B");
  // The check box of an entry takes it out of the task's total.
  Control<QListWidget>(&Form, "SelectedDirBox")->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(Control<QLabel>(&Form, "lblSum")->text(), "1 file totaling 5 B");

  // A small entry is counted on every change: "Update view" is not needed.
  auto* update = Form.findChild<QPushButton*>("btnUpdate");
  ASSERT_NE(update, nullptr);
  EXPECT_FALSE(update->isEnabled());
  EXPECT_FALSE(Form.findChild<QPushButton*>("btnFilesUpdate")->isEnabled());
}

// Applying other log settings renews the log link at once, not at Save.
TEST_F(BackupFormControlsTest, TheLogLinkShowsTheModeJustApplied)
{
  // The task starts at level 2 so that applying level 3 has to change the link.
  OpenTask(2, 0);
  auto* link = Control<QLabel>(&Form, "paTaskLog");
  const QString before = link->text();
  EXPECT_EQ(before, "<a href=\"log\">Log: " + GetLogModeText(2) + "</a>");
  ClickLink(link);
  auto* misc = Form.findChild<TMiscOptionsPage*>();
  ASSERT_NE(misc, nullptr);
  ASSERT_EQ(misc->lbOptions->currentItem()->text(), "Log settings");
  // The click on the link must have opened the page already, since a hidden button would not take
  // the click that follows.
  ASSERT_TRUE(misc->rgMode->button(3)->isVisible());
  // On the button's circle: a radio button takes clicks on its circle and text only.
  QAbstractButton* verbose = misc->rgMode->button(3);
  QTest::mouseClick(verbose, Qt::LeftButton, {}, QPoint(8, verbose->height() / 2));
  ASSERT_TRUE(misc->rgMode->button(3)->isChecked());
  ASSERT_TRUE(misc->btnApply->isEnabled());
  QTest::mouseClick(misc->btnApply, Qt::LeftButton);
  // Only the two level bits are compared, because the value may carry flag bits as well. The link
  // below is compared with the text for the whole value.
  ASSERT_EQ(Form.Task().TaskProtMode & 3, 3);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esChanged);
  EXPECT_EQ(link->text(), "<a href=\"log\">Log: " + GetLogModeText(Form.Task().TaskProtMode) + "</a>");
  EXPECT_NE(link->text(), before);
}

// A stored name filter "*" shows as "*" on the page "Files" and in its
// dialog, leaving the field changes nothing, and a save keeps it.
TEST_F(BackupFormControlsTest, AStoredMatchAllFilterStaysAsStored)
{
  OpenTask(1, 0);
  // The file is opened anew on each call, so the value comes from disk. The default "(none)" tells
  // a missing key from an empty one.
  const auto stored = [this] {
    const TUnicodeIniFile ini(Dir.File("tasks/t.buj"), TIniOpen::ForRead);
    return ini.ReadString("Dir000", "Filter", "(none)");
  };
  // This is the starting condition: the file must hold the star before the editor has touched it.
  ASSERT_EQ(stored(), "*");
  Control<QTabWidget>(&Form, "pcSelection")->setCurrentWidget(Control<QWidget>(&Form, "tsFiles"));
  auto* page = Form.findChild<TFileLimitsPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->edFilter->text(), "*");
  QString inDialog;
  AnswerModal<TFilterDialog>([&inDialog](TFilterDialog& d) {
    inDialog = d.cbFilter->currentText();
    d.CancelBtn->click();
  });
  QTest::mouseClick(page->FilterBtn, Qt::LeftButton);
  EXPECT_EQ(inDialog, "*");
  // Focus followed by Tab leaves the field as a user would, with its text unchanged, so handling
  // the end of editing must not mark the task as changed.
  page->edFilter->setFocus();
  QTest::keyClick(page->edFilter, Qt::Key_Tab);
  EXPECT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  EXPECT_EQ(Form.Task().Entries[0].FFilter.Filter(), "*");

  Control<QTabWidget>(&Form, "pcMain")->setCurrentWidget(Control<QWidget>(&Form, "tsSettings"));
  // An unrelated option is changed so that there is something to save. Its new value in the file
  // then proves that the file was rewritten, and that the star found afterwards was written by
  // this save.
  auto* verify = Control<QCheckBox>(&Form, "cbVerify");
  QTest::mouseClick(verify, Qt::LeftButton, {}, QPoint(8, verify->height() / 2));
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esChanged);
  QTest::mouseClick(Control<QPushButton>(&Form, "sbSaveTask"), Qt::LeftButton);
  ASSERT_EQ(Form.EditStatus(), TEditStatus::esSaved);
  const TUnicodeIniFile saved(Dir.File("tasks/t.buj"), TIniOpen::ForRead);
  ASSERT_EQ(saved.ReadString("Global", "Verify", "(none)"), "1");
  EXPECT_EQ(stored(), "*");
}

// The list of several folders picked in the tree opens inside the screen,
// also when the editor reaches the screen's bottom.
TEST_F(BackupFormControlsTest, TheListOfPickedFoldersOpensInsideTheScreen)
{
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  // The available area leaves out task bars and docks, so a list hidden behind one would fail as
  // well.
  const QRect area = Form.screen()->availableGeometry();
  auto* add = Control<QPushButton>(&Form, "AddBtn");
  // The button's bottom at the screen's bottom, and below it.
  for (const int below : {0, 40}) {
    SCOPED_TRACE(below);
    // The corner is measured anew in each round because the window has moved. With the area ending
    // at 1000 and the corner at 700, an offset of 40 moves the window down by 340 and puts the
    // corner at 1040.
    const QPoint corner = add->mapToGlobal(QPoint(add->width(), add->height()));
    Form.move(Form.pos() + QPoint(0, area.bottom() + below - corner.y()));
    QItemSelectionModel* selection = Control<QTreeView>(&Form, "ShellTreeView")->selectionModel();
    for (const char* name : {"src1", "src2"})
      selection->select(
          static_cast<QFileSystemModel*>(Control<QTreeView>(&Form, "ShellTreeView")->model())->index(Dir.File(name)),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QRect opened;
    AnswerModal<TSelectListItemsDialog>([&opened](TSelectListItemsDialog& d) {
      // The frame is read while the dialog is open and includes its title bar. If no dialog
      // opened, the rectangle would stay null, and contains() is false for a null rectangle.
      opened = d.frameGeometry();
      SaveScreenshot(d.grab().toImage(), "editor-add-selected-folders");
      // Cancelling adds no entries, so the second round starts from the same task as the first.
      d.CancelBtn->click();
    });
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(area.contains(opened)) << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                       << opened.height();
  }
}
