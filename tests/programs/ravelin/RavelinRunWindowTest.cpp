// The restore window driven by clicks on a backup that `tarnwick /force`
// made: the whole folder, and one selected file with a wrong password.
#include "RavelinWindowFixture.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RawNames.h"
#include "ui/ShowMessageDlg.h"
#include "ui/PasswordDialogs.h"
#include "editor/FilePreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

constexpr char kPassword[] = "Fenster-Kennwort 42";

class RavelinRunWindow : public TRavelinWindowTest {
protected:
  // TnSettings is shared by the whole test program. It is saved, replaced by fresh settings so
  // that the task defaults do not depend on earlier tests, and put back once the backup exists. A
  // failed ASSERT leaves SetUp early and skips that last step; googletest still calls TearDown,
  // which does it then.
  void SetUp() override
  {
    TRavelinWindowTest::SetUp();
    FSettings = TnSettings;
    TnSettings = TTnSettings();
    Put("src/a.txt", "alpha\n");
    Put("src/sub/b.txt", "beta\n");
    TBackupTask t;
    t.SetNewTaskDefaults(TnSettings);
    TExtensionList e(t.NewPeriod, TSubDirMode::sdmNormal);
    e.VPath = e.SPath = Box.Path("src");
    e.IsAvailable = true;
    e.Selected = true;
    t.Entries.Add(e);
    t.Destination = Box.Path("dest");
    t.Compress = true;
    t.Encrypt = t.FixPwd = true;
    t.CryptPwd = QString::fromUtf8(kPassword);
    const QString task = Box.Path("backup.buj");
    // The backup runs as a program of its own and takes the task by path, so the task has to be on
    // disk before Box.Run.
    ASSERT_TRUE(WriteTaskFile(task, t, {}, DefaultTaskFileEnv()).Ok);
    const TProgramRun run = Box.Run({"/force", task});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The backup puts folders of its own between dest and the stored copy, so the place is
    // searched for and not built by hand. The slash in "/src" keeps a folder whose name merely
    // ends in src from matching. If several folders match, the last one found counts.
    for (QDirIterator it(Box.Path("dest"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
      if (const QString dir = it.next(); dir.endsWith("/src"))
        FStored = dir;
    ASSERT_FALSE(FStored.isEmpty());
    TnSettings = FSettings;
  }
  void TearDown() override
  {
    // Repeated here for a SetUp that ended early, and for a test that changes the settings. It
    // comes before the fixture's own TearDown, as the saving came after its SetUp.
    TnSettings = FSettings;
    TRavelinWindowTest::TearDown();
  }

  // Makes the parent folders as needed and replaces a file that is already there. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  void Put(const QString& rel, const QByteArray& data) const
  {
    const QString path = Box.Path(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

  // The old text is selected first, so the first key replaces it and nothing of an earlier target
  // stays in front. The path is typed key by key, so the edit line reacts as it does to a user.
  static void TypeTarget(ravelin::TMainForm& form, const QString& target)
  {
    form.cbTarget->lineEdit()->selectAll();
    QTest::keyClicks(form.cbTarget->lineEdit(), target);
  }

  // Answers the boxes of a run in turn, as they open: a message box with
  // Return (its default button, Yes or OK), a password box with the next
  // password ("<cancel>" cancels). seen gets the text of each box.
  static void AnswerDialogs(QStringList passwords, QStringList& seen, int boxes)
  {
    // Ends the recursion: each answered box arms the handler for the next with one box fewer, and
    // at zero nothing more is armed.
    if (boxes <= 0)
      return;
    // passwords is captured by value and mutable, so each handler takes the first entry off a list
    // of its own and passes on the rest. seen is captured by reference and must therefore outlive
    // the run.
    AnswerModal<QDialog>([passwords, &seen, boxes](QDialog& d) mutable {
      if (auto* box = qobject_cast<TShowMsgDialog*>(&d)) {
        seen << box->stInfo->text();
        // The next handler is armed before the key goes out. The key closes this box, and the run
        // may open its next one before control comes back here.
        AnswerDialogs(passwords, seen, boxes - 1);
        QTest::keyClick(box->stInfo, Qt::Key_Return);
        return;
      }
      auto* pwdBox = qobject_cast<TPasswordDialog*>(&d);
      ASSERT_TRUE(pwdBox) << d.metaObject()->className();
      seen << pwdBox->lblPrompt->text();
      // With no password left the box is cancelled, so a run that asks more often than the test
      // planned is not kept waiting. With {"wrong", "<cancel>"} the first password box gets
      // "wrong" and the second is cancelled.
      const QString pwd = passwords.isEmpty() ? QString("<cancel>") : passwords.takeFirst();
      AnswerDialogs(passwords, seen, boxes - 1);
      if (pwd == "<cancel>") {
        QTest::mouseClick(pwdBox->CancelBtn, Qt::LeftButton);
        return;
      }
      QTest::keyClicks(pwdBox->edtPwd, pwd);
      QTest::mouseClick(pwdBox->OKBtn, Qt::LeftButton);
    });
  }

  TProgramSandbox Box;
  TTnSettings FSettings;
  // Full path of the stored copy of src, without a slash at its end; the tests append names such
  // as "/a.txt.gze" to it.
  QString FStored;
};

// A restore runs on a thread of its own: the window shows it until its end.
void WaitForTheRun(const ravelin::TMainForm& form)
{
  // qWaitFor keeps handling events while it waits, which the boxes of the run need to open and be
  // answered. After 60 seconds it gives up and the test is marked as failed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 60000));
}

// Three boxes are expected for two encrypted files: the question about the missing folder, one
// password box and the summary. The password typed for the first file must therefore serve the
// second as well.
TEST_F(RavelinRunWindow, WholeDirectoryByClicks)
{
  const auto form = Open({"/dir", "/path:" + FStored});
  ASSERT_TRUE(form->rbDirs->isChecked());
  // A click toggles the box, so it is sent only when the box is off. An unconditional click would
  // switch unpacking off if the window opened with it on.
  if (!form->GzUnPackCB->isChecked())
    QTest::mouseClick(form->GzUnPackCB, Qt::LeftButton);
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  // Must come before the click on btRestore, since the first box can open while that click is
  // still being handled.
  AnswerDialogs({QString::fromUtf8(kPassword)}, seen, 3);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);

  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0], "Destination directory not found - create?");
  EXPECT_TRUE(seen[1].startsWith("To restore encrypted file:")) << seen[1].toStdString();
  EXPECT_EQ(seen[2], "2 of 2 files restored");
  // No output from the comparison means that the restored tree matches the source, so the names
  // have lost their .gze ending and the contents are plain again.
  EXPECT_EQ(RsyncChanges(Box.Path("src"), target, true), QByteArray());
  EXPECT_EQ(form->btRestore->text(), "Restore");
  EXPECT_FALSE(form->btPause->isEnabled());
  EXPECT_EQ(form->laCount->text(), "2 files restored");

  QFile log(FHome.Config() + "Ravelin.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("\n  ==> Start: "));
  EXPECT_TRUE(text.contains("Restore: " + FStored + "/sub/b.txt.gze to " + target + "/\n"));
  EXPECT_TRUE(text.endsWith("2 of 2 files restored (No errors)\n")) << text.toStdString();
  // The ini file is read only after the window has quit, so the check covers what the program
  // leaves behind for its next start.
  Quit(*form);
  EXPECT_EQ(ReadWithConfigparser(IniName())["Destination"].toObject()["History0"].toString(), target);
}

// The password is asked for, refused and asked for again, then cancelled. Though "overwrite all"
// is chosen, the file already in the target must keep its contents, so nothing may be replaced
// before the decryption has succeeded.
TEST_F(RavelinRunWindow, AWrongPasswordIsSaidAndTheFileStays)
{
  const QString target = Box.Path("restored");
  // This also creates the target folder. The question whether to create it does not come up, and
  // the first box is the password box.
  Put("restored/a.txt", "my own\n");
  const auto form = Open({FStored + "/a.txt.gze"});
  ASSERT_TRUE(form->rbFiles->isChecked());
  ASSERT_EQ(form->fShellListView->selectedItems().size(), 1);
  EXPECT_EQ(form->fShellListView->selectedItems()[0]->text(), "a.txt.gze");
  if (!form->GzUnPackCB->isChecked())
    QTest::mouseClick(form->GzUnPackCB, Qt::LeftButton);
  // On its round mark: the button is wider than its text.
  QTest::mouseClick(form->rbOverwriteAll, Qt::LeftButton, {}, QPoint(8, form->rbOverwriteAll->height() / 2));
  ASSERT_TRUE(form->rbOverwriteAll->isChecked());
  TypeTarget(*form, target);
  QStringList seen;
  AnswerDialogs({"wrong", "<cancel>"}, seen, 3);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);

  ASSERT_EQ(seen.size(), 3) << seen.join('|').toStdString();
  EXPECT_TRUE(seen[0].startsWith("To restore encrypted file:")) << seen[0].toStdString();
  EXPECT_TRUE(seen[1].contains("is invalid! Please try again!")) << seen[1].toStdString();
  EXPECT_EQ(seen[2], "0 of 1 files restored");
  QFile kept(target + "/a.txt");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "my own\n");
  // Hidden entries are listed too, so a partly written file left under a dotted name would fail
  // the test as well.
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"});
  form->close();
}

TEST_F(RavelinRunWindow, TheZipPageReadsAnArchiveAndRestoresIt)
{
  // The word after the script becomes $0, so the source folder is $1 and the archive $2. As quoted
  // arguments the paths may hold spaces. The cd makes the archived names relative to src, so the
  // tree shows a.txt and sub at its top.
  const TToolResult zipped =
      RunTool("sh", {"-c", "cd \"$1\" && zip -qr \"$2\" .", "sh", Box.Path("src"), Box.Path("src.zip")});
  ASSERT_EQ(zipped.ExitCode, 0) << zipped.Err.toStdString();
  const auto form = Open({Box.Path("src.zip")});
  ASSERT_TRUE(form->OnZipPage());
  // The archive's folders as a tree with their counts; the top's files
  // listed at once.
  ASSERT_EQ(form->tvFiles->topLevelItemCount(), 1);
  QTreeWidgetItem* top = form->tvFiles->topLevelItem(0);
  EXPECT_EQ(top->text(0), "src.zip (1+1)");
  ASSERT_EQ(top->childCount(), 1);
  EXPECT_EQ(top->child(0)->text(0), "sub (1)");
  ASSERT_EQ(form->lvFiles->topLevelItemCount(), 1);
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "a.txt");
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->checkState(0), Qt::Checked);
  // The size is that of the contents: "alpha\n" has 6 bytes and "beta\n" has 5, which makes 11.
  EXPECT_EQ(form->lbCount->text(), "2 files selected (11 B)");
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  // Only the summary is expected. The target does not exist yet, but unlike the folder restores in
  // this file, the zip page does not ask before it creates it.
  AnswerDialogs({}, seen, 1);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);
  EXPECT_EQ(seen, QStringList{"2 files copied"});
  EXPECT_EQ(RsyncChanges(Box.Path("src"), target, true), QByteArray());

  // A file unticked in the list stays out.
  QTreeWidgetItem* file = form->lvFiles->topLevelItem(0);
  // The height comes from the middle of the row, while 10 pixels from its left edge aims at the
  // check box and not at the name.
  const QRect row = form->lvFiles->visualItemRect(file);
  QTest::mouseClick(form->lvFiles->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
  // The click has at least made the row the current one, so Space toggles the right file if the
  // click missed the box.
  if (file->checkState(0) == Qt::Checked)  // the box's place depends on the style
    QTest::keyClick(form->lvFiles, Qt::Key_Space);
  ASSERT_EQ(file->checkState(0), Qt::Unchecked);
  const QString second = Box.Path("second");
  TypeTarget(*form, second);
  // The second run adds to the same list, so its summary is read with seen.last() below.
  AnswerDialogs({}, seen, 1);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);
  EXPECT_EQ(seen.last(), "1 file copied");
  EXPECT_FALSE(QFileInfo::exists(second + "/a.txt"));
  // The file in sub must still arrive; otherwise a restore that copied nothing would pass the
  // check above.
  EXPECT_TRUE(QFileInfo::exists(second + "/sub/b.txt"));
  form->close();
}

TEST_F(RavelinRunWindow, FilesFromScheduleByClicks)
{
  const auto form = Open({"/sched", "/path:" + Box.Path("dest")});
  ASSERT_TRUE(form->rbSched->isChecked());
  EXPECT_TRUE(form->tsSched->isVisible());
  if (!form->GzUnPackCB->isChecked())
    QTest::mouseClick(form->GzUnPackCB, Qt::LeftButton);
  form->edDirFilter->selectAll();
  QTest::keyClicks(form->edDirFilter, "Drv*");
  form->edDriveId->clear();
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  // This mode has one box more than the folder restore: after the search it says how many files it
  // found and asks whether to start. The password box follows that question.
  AnswerDialogs({QString::fromUtf8(kPassword)}, seen, 4);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);
  ASSERT_EQ(seen.size(), 4);
  EXPECT_EQ(seen[0], "Destination directory not found - create?");
  EXPECT_TRUE(seen[1].endsWith("2 files found - start restore?")) << seen[1].toStdString();
  EXPECT_TRUE(seen[2].startsWith("To restore encrypted file:"));
  EXPECT_TRUE(seen[3].startsWith("2 of 2 files restored (")) << seen[3].toStdString();
  // The restore leaves out the folder whose name begins with Drv and keeps what lies below it. For
  // a stored path "/t/dest/DrvX/home/src", mid gives "DrvX/home/src" and section drops the first
  // part, so the files are expected in target + "/home/src".
  const QString below = FStored.mid(FStored.indexOf("/Drv") + 1).section('/', 1);
  EXPECT_EQ(RsyncChanges(Box.Path("src"), target + "/" + below, true), QByteArray());
  Quit(*form);
  const QJsonObject config = ReadWithConfigparser(IniName())["Config"].toObject();
  EXPECT_EQ(config["SubDirMask"].toString(), "Drv*");
  EXPECT_EQ(config["Mode"].toString(), "2");
}

// Of the two files, doc.txt.bak-1 fits the pattern "bak-#" and must be left out, both in the
// preview and in the restore itself.
TEST_F(RavelinRunWindow, SecurityCopiesLeftOutByClicks)
{
  Put("copies/doc.txt", "current\n");
  Put("copies/doc.txt.bak-1", "older\n");
  const auto form = Open({"/dir", "/path:" + Box.Path("copies")});
  EXPECT_EQ(form->pcSource->currentWidget(), form->tsDir) << "whole directory shows its options";
  EXPECT_FALSE(form->edtBakSuffix->isEnabled());
  QTest::mouseClick(form->rbBakExclude, Qt::LeftButton, {}, QPoint(8, form->rbBakExclude->height() / 2));
  ASSERT_TRUE(form->rbBakExclude->isChecked());
  EXPECT_TRUE(form->edtBakSuffix->isEnabled());
  EXPECT_FALSE(form->dtpBakDate->isEnabled());
  form->edtBakSuffix->selectAll();
  // The suffix is changed first; otherwise the reset button could do nothing and the default text
  // would still be there.
  QTest::keyClicks(form->edtBakSuffix, "x");
  QTest::mouseClick(form->bbResetSuffix, Qt::LeftButton);
  EXPECT_EQ(form->edtBakSuffix->text(), "bak-#");
  // Starts at -1, so a preview that never opened cannot be mistaken for one that listed nothing.
  int previewed = -1;
  AnswerModal<TShowFilePreview>([&previewed](TShowFilePreview& d) {
    previewed = d.FileCount();
    d.reject();
  });
  // previewed is checked right after this click, so the preview has to be modal: the click returns
  // only once the handler has counted the lines and closed the window.
  QTest::mouseClick(form->bbPreviewDir, Qt::LeftButton);
  EXPECT_EQ(previewed, 2) << "the folder and the one file the restore takes";
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  AnswerDialogs({}, seen, 2);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);
  // The copy left out still counts in the total: two files were found and one was restored.
  EXPECT_EQ(seen, (QStringList{"Destination directory not found - create?", "1 of 2 files restored"}));
  EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"doc.txt"});
  QTest::mouseClick(form->rbFiles, Qt::LeftButton, {}, QPoint(8, form->rbFiles->height() / 2));
  EXPECT_EQ(form->pcSource->currentWidget(), form->fShellListView);
  Quit(*form);
  EXPECT_EQ(ReadWithConfigparser(IniName())["Config"].toObject()["BakCopies"].toString(), "1");
}

TEST_F(RavelinRunWindow, PickAFolderInTheTreeSelectFilesAndRestoreThem)
{
  Put("pick/one.txt", "1\n");
  Put("pick/two.txt", "2\n");
  Put("pick/three.txt", "3\n");
  const auto form = Open({});
  QTest::mouseClick(form->rbFiles, Qt::LeftButton, {}, QPoint(8, form->rbFiles->height() / 2));
  // Down the tree to the folder: click a folder, open it with the arrow key.
  QTreeWidget* tree = form->fShellTreeView;
  // From the whole system, the last of the tree's roots.
  QTreeWidgetItem* item = tree->topLevelItem(tree->topLevelItemCount() - 1);
  ASSERT_EQ(item->data(0, Qt::UserRole).toString(), "/");
  // The item is scrolled into view first, because its rectangle may otherwise lie outside the
  // viewport and the click would miss it.
  const auto click = [&](QTreeWidgetItem* it) {
    tree->scrollToItem(it);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(it).center());
  };
  // The item entered with is the parent of the folder named in this round. For "/tmp/x/pick" the
  // root is opened to find tmp, then tmp to find x, then x to find pick. Children are looked up
  // only after the arrow key has opened the folder. The last one found is not opened, so it gets
  // its click after the loop.
  for (const QString& name : Box.Path("pick").split('/', Qt::SkipEmptyParts)) {
    click(item);
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_TRUE(item->isExpanded());
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (item->child(i)->text(0) == name)
        next = item->child(i);
    ASSERT_TRUE(next) << name.toStdString();
    item = next;
  }
  click(item);
  EXPECT_EQ(form->edFolder->currentText(), Box.Path("pick") + "/");
  QStringList files;
  for (int i = 0; i < form->fShellListView->count(); ++i)
    files << form->fShellListView->item(i)->text();
  // The list is sorted by name, not in the order the files were made. Rows 0 and 2, clicked below,
  // are therefore one.txt and two.txt.
  EXPECT_EQ(files, (QStringList{"one.txt", "three.txt", "two.txt"}));
  // Two of them, with Ctrl held for the second.
  QTest::mouseClick(form->fShellListView->viewport(), Qt::LeftButton, {},
                    form->fShellListView->visualItemRect(form->fShellListView->item(0)).center());
  QTest::mouseClick(form->fShellListView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    form->fShellListView->visualItemRect(form->fShellListView->item(2)).center());
  ASSERT_EQ(form->fShellListView->selectedItems().size(), 2);
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  // These files are not encrypted, so only the question about the folder and the summary come up.
  AnswerDialogs({}, seen, 2);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form);
  EXPECT_EQ(seen, (QStringList{"Destination directory not found - create?", "2 of 2 files restored"}));
  EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"one.txt", "two.txt"}));
  form->close();
}

// Pause, pressed while the run waits for the password of its first file,
// holds it before its next file once the box is answered; then Continue
// lets it restore the rest, or Stop ends it there.
TEST_F(RavelinRunWindow, PauseHoldsTheRunUntilContinueOrStopEndsIt)
{
  struct Case {
    const char* name;
    bool stop;
  };
  // Each case opens a window of its own and restores to a target of its own. The files of the
  // first case would otherwise spoil the checks that b.txt is not there yet.
  for (const Case c : {Case{"continue", false}, Case{"stop", true}}) {
    SCOPED_TRACE(c.name);
    const auto form = Open({"/dir", "/path:" + FStored});
    if (!form->GzUnPackCB->isChecked())
      QTest::mouseClick(form->GzUnPackCB, Qt::LeftButton);
    const QString target = Box.Path(QString("restored-") + c.name);
    TypeTarget(*form, target);
    QStringList seen;
    // Both handlers are armed before the run, one for each type of box. AnswerDialogs would not do
    // here, because Pause has to be pressed while the password box is open.
    AnswerModal<TShowMsgDialog>([&seen](TShowMsgDialog& box) {
      seen << box.stInfo->text();
      QTest::keyClick(box.stInfo, Qt::Key_Return);
    });
    AnswerModal<TPasswordDialog>([&](TPasswordDialog& box) {
      seen << box.lblPrompt->text();
      // click() acts on the button directly. A mouse event would have to reach a window that
      // stands behind a modal box.
      form->btPause->click();
      AnswerDialogs({}, seen, 1);  // the summary at the end
      QTest::keyClicks(box.edtPwd, QString::fromUtf8(kPassword));
      QTest::mouseClick(box.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(form->btRestore, Qt::LeftButton);
    ASSERT_TRUE(ServeEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], "Destination directory not found - create?");
    EXPECT_TRUE(seen[1].startsWith("To restore encrypted file:")) << seen[1].toStdString();
    EXPECT_EQ(form->btPause->text(), "Continue");
    // Held before the second file; the run goes on.
    EXPECT_FALSE(ServeEventsUntil([&] { return QFile::exists(target + "/sub/b.txt") || !form->Running(); }, 1500));
    // Still two boxes after the wait: a held run has not shown its summary.
    EXPECT_EQ(seen.size(), 2);
    // While a run is on, btRestore is the button that stops it; its text is back to "Restore" at
    // the end.
    if (c.stop)
      QTest::mouseClick(form->btRestore, Qt::LeftButton);
    else
      QTest::mouseClick(form->btPause, Qt::LeftButton);
    WaitForTheRun(*form);
    // A stopped run shows a summary too, so both cases end with three boxes.
    ASSERT_EQ(seen.size(), 3);
    if (c.stop) {
      EXPECT_NE(seen[2], "2 of 2 files restored");
      EXPECT_FALSE(QFile::exists(target + "/sub/b.txt"));
    } else {
      EXPECT_EQ(seen[2], "2 of 2 files restored");
      EXPECT_EQ(RsyncChanges(Box.Path("src"), target, true), QByteArray());
    }
    EXPECT_EQ(form->btRestore->text(), "Restore");
    Quit(*form);
  }
}

}  // namespace
