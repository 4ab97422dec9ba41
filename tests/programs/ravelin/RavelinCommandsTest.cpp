// The restore window's commands, each reached by clicking its control or
// pressing its key: the zip page's tree and list, selected files inside an
// archive, the unpack options ticked for the folder's copies, the log,
// about and help, the choosers, the tolerance, the previews, and opening a
// stored file.
#include "RavelinTestFiles.h"
#include "RavelinWindowFixture.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "editor/FilePreview.h"
#include "editor/dialogs/InputDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "programs/ravelin/forms/DetailInfoDlg.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/RawNames.h"
#include "tests/support/TempDir.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>

#include <functional>
#include <gtest/gtest.h>

using ravelin::TMainForm;

namespace {

// A zip archive written by Python with these entries (name, content).
void MakeZip(const QString& archive, const QStringList& entries)
{
  // The script sees the archive as argv[1] and the entries from argv[2] on, two at a time. Entries
  // must therefore come in pairs: a name without content ends the script with an index error.
  QStringList args{archive};
  args << entries;
  const TToolResult r = RunPython("import sys, zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    for i in range(2, len(sys.argv), 2):\n"
                                  "        z.writestr(sys.argv[i], sys.argv[i + 1])\n",
                                  args);
  // A failed ASSERT leaves only this helper; the calling test runs on without its archive.
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}

// The node below item whose name (its caption before the counts) is name.
QTreeWidgetItem* Node(QTreeWidgetItem* item, const QString& name)
{
  // "src (1+3000)" is cut at " (" and compared as "src".
  if (item->text(0).section(" (", 0, 0) == name)
    return item;
  // Searches depth first and returns the first match, so a node far below can be found from any
  // ancestor, but a name used twice yields only the first in tree order.
  for (int i = 0; i < item->childCount(); ++i)
    if (QTreeWidgetItem* found = Node(item->child(i), name))
      return found;
  return nullptr;
}

// Fixture of the window tests. It adds a sandbox for sources and backups to the base window test,
// restores the global settings afterwards, and offers helpers that work the window by mouse and
// keyboard. Helpers that answer a dialog must be called before the click that opens it.
class RavelinCommands : public TRavelinWindowTest {
protected:
  void SetUp() override
  {
    TRavelinWindowTest::SetUp();
    // TnSettings is global, so what one test changes would otherwise reach the next.
    FSettings = TnSettings;
  }
  void TearDown() override
  {
    TnSettings = FSettings;
    // An opener installed by a test captures that test's local variables by reference; it must be
    // gone before anything can call it again.
    ravelin::SetFileOpenerForTesting({});
    TRavelinWindowTest::TearDown();
  }

  // source backed up by tarnwick into dest in the given layout.
  void BackUp(const QString& source, const QString& dest, bool compress, int destMode)
  {
    ::BackUp(Box, source, dest, compress, destMode);
  }

  static void TypeTarget(TMainForm& form, const QString& target)
  {
    // The typed text has to replace whatever target the box already holds.
    form.cbTarget->lineEdit()->selectAll();
    QTest::keyClicks(form.cbTarget->lineEdit(), target);
  }

  // Answers the next message boxes with their default button; seen gets
  // their texts.
  // tries: of 10 ms each, for boxes that come after a long run.
  static void AnswerBoxes(QStringList& seen, int boxes, int tries = 300)
  {
    // Ends the recursion: each answered box arms the helper for one box fewer.
    if (boxes <= 0)
      return;
    // The wait is tries times 10 ms: 300 gives three seconds, 12000 two minutes. The reference
    // seen is used from the handler later, so the list must outlive the last box.
    AnswerModal<TShowMsgDialog>(
        [&seen, boxes, tries](TShowMsgDialog& box) {
          seen << box.stInfo->text();
          // Armed before this box is closed, since the next one may open as soon as the key is
          // handled.
          AnswerBoxes(seen, boxes - 1, tries);
          QTest::keyClick(box.stInfo, Qt::Key_Return);
        },
        tries);
  }

  // A restore runs on a thread of its own: wait for its end and for what the
  // window shows after it.
  static void WaitForTheRun(const ravelin::TMainForm& form, const std::function<bool()>& shown)
  {
    // qWaitFor keeps the event loop turning, so the window can take in the end of the run and
    // armed handlers can fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 60000));
    // The result is not checked here; when the wait runs out, the caller's own expectations on
    // what was shown report it.
    QTest::qWaitFor(shown, 10000);
  }

  // A click on the item's name (deep folders start far to the right).
  static void ClickRow(QTreeWidget* view, QTreeWidgetItem* item)
  {
    // Scrolled first, because the rectangle below is in viewport coordinates and an item outside
    // the view could not be clicked.
    view->scrollToItem(item);
    const QRect rect = view->visualItemRect(item);
    // At most 40 pixels into the row: for a row from 200 to 800 the click lands at 240, while a
    // row only 50 wide is hit at its centre.
    const QPoint at(qMin(rect.center().x(), rect.left() + 40), rect.center().y());
    ASSERT_LT(at.x(), view->viewport()->width());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  }

  // Ticks or unticks the node as the user does: a click on it, then Space.
  static void Toggle(QTreeWidget* view, QTreeWidgetItem* item)
  {
    ClickRow(view, item);
    // Space acts on the current item, so a click that missed would tick another node and the later
    // counts would mislead. The message gives the geometry needed to see why it missed.
    ASSERT_EQ(view->currentItem(), item) << item->text(0).toStdString() << " current "
                                         << (view->currentItem() ? view->currentItem()->text(0).toStdString() : "-")
                                         << " rect " << view->visualItemRect(item).y() << " h " << view->viewport()->height();
    QTest::keyClick(view, Qt::Key_Space);
  }

  TProgramSandbox Box;
  TTnSettings FSettings;
};

TEST_F(RavelinCommands, TheZipTreeRestoresExactlyTheTickedSubtrees)
{
  // Three folders of 1000 files each and one file at the top make 3001. Contents differ by folder
  // and number, so a file restored to the wrong place shows up in the comparison.
  for (int i = 0; i < 1000; ++i) {
    const QByteArray n = QByteArray::number(i);
    Put(Box.Path("src/a/" + n + ".txt"), "a" + n + "\n");
    Put(Box.Path("src/b/" + n + ".txt"), "b" + n + "\n");
    Put(Box.Path("src/b/c/" + n + ".txt"), "c" + n + "\n");
  }
  Put(Box.Path("src/top.txt"), "top\n");
  BackUp(Box.Path("src"), Box.Path("dest"), true, DestModes::OneZip);
  const QString archive = Box.Path("dest/Daily.zip");
  ASSERT_TRUE(QFileInfo::exists(archive));
  const auto form = Open({archive});
  ASSERT_TRUE(form->OnZipPage());
  // Room for the deep folders of the backup.
  form->resize(1200, form->height());
  form->VSplitter->setSizes({700, 400});
  ASSERT_EQ(form->tvFiles->topLevelItemCount(), 1);
  QTreeWidgetItem* root = form->tvFiles->topLevelItem(0);
  QTreeWidgetItem* src = Node(root, "src");
  ASSERT_TRUE(src);
  // The first number counts the files directly in the folder, the second those further down:
  // top.txt alone, then 1000 each in a, b and c.
  EXPECT_EQ(src->text(0), "src (1+3000)");
  QTreeWidgetItem* b = Node(src, "b");
  // c lies inside b; the search from src goes down to it.
  QTreeWidgetItem* c = Node(src, "c");
  ASSERT_TRUE(b && c);
  EXPECT_EQ(b->text(0), "b (1000+1000)");
  EXPECT_EQ(c->text(0), "c (1000)");
  EXPECT_EQ(form->lbCount->text().section(" (", 0, 0), "3001 files selected");

  // b off with all below it, then c on again: b is partly ticked.
  QTest::mouseClick(form->bbExpand, Qt::LeftButton);
  Toggle(form->tvFiles, b);
  EXPECT_EQ(b->checkState(0), Qt::Unchecked);
  EXPECT_EQ(c->checkState(0), Qt::Unchecked);
  EXPECT_EQ(src->checkState(0), Qt::PartiallyChecked);
  // The click that unticked b also made it the current node, which fills the list.
  EXPECT_EQ(form->lvFiles->topLevelItemCount(), 1000) << "b's own files are listed";
  EXPECT_EQ(form->lvFiles->topLevelItem(0)->checkState(0), Qt::Unchecked);
  Toggle(form->tvFiles, c);
  EXPECT_EQ(c->checkState(0), Qt::Checked);
  EXPECT_EQ(b->checkState(0), Qt::PartiallyChecked);
  // 3001 less the 2000 in and below b, plus the 1000 of c again.
  EXPECT_EQ(form->lbCount->text().section(" (", 0, 0), "2001 files selected");

  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  // The box appears only after 2001 files are written, and the waiting starts before the click,
  // hence the two minutes.
  AnswerBoxes(seen, 1, 12000);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form, [&] { return seen.size() >= 1; });
  EXPECT_EQ(seen, QStringList{"2001 files copied"});
  // The archive keeps folders above src, so the restored src is looked for by its name at any
  // depth below the target.
  QString inner;
  for (QDirIterator it(target, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString dir = it.next(); dir.endsWith("/src"))
      inner = dir;
  ASSERT_FALSE(inner.isEmpty());
  // An empty list of changes means that both trees agree.
  EXPECT_EQ(RsyncChanges(Box.Path("src/a"), inner + "/a", true), QByteArray());
  EXPECT_EQ(RsyncChanges(Box.Path("src/b/c"), inner + "/b/c", true), QByteArray());
  // b has to exist as the parent of c, but none of its own 1000 files may have come along.
  EXPECT_EQ(QDir(inner + "/b").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"c"});
  EXPECT_EQ(Get(inner + "/top.txt"), "top\n");
  form->close();
}

TEST_F(RavelinCommands, TheZipListSortsAndTheButtonsSelectExpandAndCollapse)
{
  const QString archive = Box.Path("set.zip");
  // Sizes and names are picked so that archive order, size order and name order all differ; a sort
  // that does nothing cannot pass. The file in deep must not show up in the list of docs.
  MakeZip(archive, {"docs/big.txt", QString(300, 'x'), "docs/Alpha.txt", "a", "docs/mid.txt", QString(20, 'm'),
                    "docs/deep/er.txt", "e"});
  const auto form = Open({archive});
  QTreeWidgetItem* docs = Node(form->tvFiles->topLevelItem(0), "docs");
  ASSERT_TRUE(docs);
  ClickRow(form->tvFiles, docs);
  const auto names = [&] {
    QStringList n;
    for (int i = 0; i < form->lvFiles->topLevelItemCount(); ++i)
      n << form->lvFiles->topLevelItem(i)->text(0);
    return n;
  };
  EXPECT_EQ(names(), (QStringList{"big.txt", "Alpha.txt", "mid.txt"})) << "the archive's order first";
  EXPECT_FALSE(form->lvFiles->topLevelItem(0)->text(1).contains("+")) << "a local time, no offset";
  QHeaderView* header = form->lvFiles->header();
  // The position is taken from the header itself, so the click finds its column whatever the
  // widths are.
  const auto clickColumn = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  // By size this gives 1, 20 and 300 characters; the second click on the same column turns the
  // order round.
  clickColumn(2);
  EXPECT_EQ(names(), (QStringList{"Alpha.txt", "mid.txt", "big.txt"}));
  clickColumn(2);
  EXPECT_EQ(names(), (QStringList{"big.txt", "mid.txt", "Alpha.txt"}));
  // A newly chosen column starts ascending again, though the last sort was descending.
  clickColumn(0);
  EXPECT_EQ(names(), (QStringList{"Alpha.txt", "big.txt", "mid.txt"}));

  QTest::mouseClick(form->btSelNone, Qt::LeftButton);
  EXPECT_EQ(form->lbCount->text(), "No files selected!");
  EXPECT_EQ(docs->checkState(0), Qt::Unchecked);
  // Four includes er.txt from the folder deep, which the list does not show: the key selects in
  // the whole archive, not just among the listed files.
  QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form->lbCount->text().section(" (", 0, 0), "4 files selected");
  QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form->lbCount->text(), "No files selected!");
  QTest::mouseClick(form->btSelAll, Qt::LeftButton);
  EXPECT_EQ(docs->checkState(0), Qt::Checked);

  QTreeWidgetItem* deep = Node(docs, "deep");
  ASSERT_TRUE(deep);
  // Collapsing keeps the top node open, so the first level of the archive stays in view.
  QTest::mouseClick(form->bbCollaps, Qt::LeftButton);
  EXPECT_TRUE(form->tvFiles->topLevelItem(0)->isExpanded());
  EXPECT_FALSE(docs->isExpanded());
  QTest::mouseClick(form->bbExpand, Qt::LeftButton);
  EXPECT_TRUE(docs->isExpanded());
  form->close();
}

TEST_F(RavelinCommands, SelectedFilesInsideAnArchiveAreListedAndRestored)
{
  const QString archive = Box.Path("set.zip");
  MakeZip(archive, {"docs/a.txt", "alpha\n", "docs/b.txt", "beta\n", "other/c.txt", "gamma\n"});
  const auto form = Open({});
  // Clicks near the left edge, on the button's indicator, since the control may be wider than its
  // text.
  QTest::mouseClick(form->rbFiles, Qt::LeftButton, {}, QPoint(8, form->rbFiles->height() / 2));
  // The path typed into the archive.
  form->edFolder->lineEdit()->selectAll();
  QTest::keyClicks(form->edFolder->lineEdit(), archive + "/docs/");
  ASSERT_EQ(form->fShellListView->count(), 2) << form->edFolder->currentText().toStdString();
  EXPECT_EQ(form->fShellListView->item(0)->text(), "a.txt");
  EXPECT_EQ(form->fShellListView->item(1)->text(), "b.txt");
  EXPECT_FALSE(form->paUnpack->isVisibleTo(form.get())) << "nothing to unpack inside an archive";
  QTest::mouseClick(form->fShellListView->viewport(), Qt::LeftButton, {},
                    form->fShellListView->visualItemRect(form->fShellListView->item(0)).center());
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  // Two boxes follow one click: the question whether to create the missing target, which the
  // default button confirms, and the closing report.
  AnswerBoxes(seen, 2);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form, [&] { return seen.size() >= 2; });
  EXPECT_EQ(seen, (QStringList{"Destination directory not found - create?", "1 of 1 files restored"}));
  // The folder inside the archive is kept below the target, though only a single file was
  // selected.
  EXPECT_EQ(Get(target + "/docs/a.txt"), "alpha\n");
  EXPECT_FALSE(QFileInfo::exists(target + "/docs/b.txt"));

  // The whole folder's preview inside the archive.
  QTest::mouseClick(form->rbDirs, Qt::LeftButton, {}, QPoint(8, form->rbDirs->height() / 2));
  // Stays -1 when the preview never opens, which no real count can equal.
  int previewed = -1;
  AnswerModal<TShowFilePreview>([&previewed](TShowFilePreview& d) {
    previewed = d.FileCount();
    d.reject();
  });
  QTest::mouseClick(form->bbPreviewDir, Qt::LeftButton);
  EXPECT_EQ(previewed, 3) << "the folder and its two files";
  form->close();
}

TEST_F(RavelinCommands, AFolderOfCopiesTicksTheirUnpackingAndComesBackUnpacked)
{
  Put(Box.Path("src/a.txt"), "alpha\n");
  Put(Box.Path("src/sub/b.txt"), "beta\n");
  BackUp(Box.Path("src"), Box.Path("dest"), true, DestModes::SeparateDrives);
  QString stored;
  // The layout of the backup puts folders above src, so the stored copy is found by its last name.
  for (QDirIterator it(Box.Path("dest"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString dir = it.next(); dir.endsWith("/src"))
      stored = dir;
  ASSERT_TRUE(QFileInfo::exists(stored + "/a.txt.gz"));
  // The file is empty, so its name alone must bring about the decrypt tick further down.
  Put(Box.Path("encrypted/x.enc"), "");
  // The stored setting says not to unpack; the tick found below can thus come only from the copies
  // in the folder.
  WriteIni(IniName(), {"Config/Unpack=0"});
  const auto form = Open({"/dir", "/path:" + stored});
  EXPECT_TRUE(form->GzUnPackCB->isChecked());
  EXPECT_FALSE(form->cbDecrypt->isChecked());
  const QString target = Box.Path("restored");
  TypeTarget(*form, target);
  QStringList seen;
  AnswerBoxes(seen, 2);
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form, [&] { return seen.size() >= 2; });
  EXPECT_EQ(seen, (QStringList{"Destination directory not found - create?", "2 of 2 files restored"}));
  // The contents of the stored folder land directly in the target, with the .gz gone from their
  // names.
  EXPECT_EQ(RsyncChanges(Box.Path("src"), target, true), QByteArray());

  // A click on another folder in the tree ticks what it holds.
  ASSERT_TRUE(form->ShowFolder(Box.Path("encrypted")));
  QTreeWidget* tree = form->fShellTreeView;
  // ShowFolder has already made the folder current; the click then chooses it as a user would, and
  // that updates path and ticks.
  ClickRow(tree, tree->currentItem());
  EXPECT_EQ(form->edFolder->currentText(), Box.Path("encrypted") + "/");
  EXPECT_FALSE(form->GzUnPackCB->isChecked());
  EXPECT_TRUE(form->cbDecrypt->isChecked());
  form->close();
}

TEST_F(RavelinCommands, TheTreeStartsAtHomeAndTheVolumesWithTheSystemLast)
{
  const auto form = Open({});
  QTreeWidget* tree = form->fShellTreeView;
  ASSERT_GE(tree->topLevelItemCount(), 2);
  // The user data of a node holds its path, while the visible caption may differ.
  EXPECT_EQ(tree->topLevelItem(0)->data(0, Qt::UserRole).toString(), QDir::homePath());
  EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1)->data(0, Qt::UserRole).toString(), "/");
  EXPECT_FALSE(tree->topLevelItem(tree->topLevelItemCount() - 1)->isExpanded());
  form->close();
}

TEST_F(RavelinCommands, LogAboutAndHelp)
{
  const auto form = Open({"/dir", "/path:" + Backup()});
  QString message;
  // Armed before the click, because the message box holds up the click until it is answered. It
  // serves one message, so it is armed again for the next one.
  CatchMessage(message);
  QTest::mouseClick(form->btLog, Qt::LeftButton);
  EXPECT_EQ(message, "Log file not found: " + FHome.Config() + "Ravelin.log");

  Put(FHome.Config() + "Ravelin.log", "Ravelin - 64-bit (1.0)\n  ==> Start: today\n  *** it failed\n");
  QTest::mouseClick(form->btLog, Qt::LeftButton);
  TShowTextDialog* viewer = SharedTextViewer();
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->isVisible());
  // The text must be loaded to its end before the memo is read, or the last line might still be
  // absent.
  viewer->FinishLoading();
  EXPECT_TRUE(viewer->Memo()->toPlainText().contains("  *** it failed"));
  viewer->close();

  message.clear();
  CatchMessage(message);
  QTest::mouseClick(form->bbInfo, Qt::LeftButton);
  EXPECT_TRUE(message.contains("Ravelin")) << message.toStdString();

  // A browser that notes what it was asked to open.
  TTempDir tmp;
  tmp.Write("data/tne-help/index.html", "<html></html>");
  tmp.Write("data/tne-help/tn-restore.html", "<html></html>");
  // Appends each argument as a line to the file "opened" beside the script, so the number of line
  // feeds tells how many pages were asked for.
  const QString browser = tmp.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened\"\n");
  QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The script's folder comes first, so it is found before a real xdg-open; /usr/bin and /bin stay
  // because the script itself calls dirname.
  TEnvVar path("PATH", QFile::encodeName(tmp.File("bin")) + ":/usr/bin:/bin");
  SetProgDataDirForTesting(tmp.File("data"));
  form->activateWindow();
  // Keyboard shortcuts work only in the active window, so F1 has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // F1 on the folder page asks for one anchor; the help button after the switch to the zip page
  // asks for the other.
  QTest::keyClick(form.get(), Qt::Key_F1);
  QTest::mouseClick(form->bbZipMode, Qt::LeftButton);
  QTest::mouseClick(form->bbHelp, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tmp.Read("bin/opened").count('\n') >= 2; }, 10000));
  QStringList opened = QString::fromUtf8(tmp.Read("bin/opened")).split('\n', Qt::SkipEmptyParts);
  // The two browser processes may write in either order, so the lines are sorted before the
  // comparison.
  opened.sort();
  const QString page = "file://" + tmp.File("data/tne-help/tn-restore.html");
  EXPECT_EQ(opened, (QStringList{page + "#tnrest", page + "#zip"}));
  // The data folder is a global override and points into a temporary folder that ends with this
  // test.
  SetProgDataDirForTesting(QString());
  form->close();
}

TEST_F(RavelinCommands, DestinationToleranceAndTheSelectionOfTheFolder)
{
  Put(Backup() + "/one.txt", "1");
  Put(Backup() + "/two.txt", "2");
  const auto form = Open({"/path:" + Backup()});
  QTest::mouseClick(form->rbFiles, Qt::LeftButton, {}, QPoint(8, form->rbFiles->height() / 2));
  ASSERT_TRUE(form->btAllFiles->isVisible());
  QTest::mouseClick(form->btAllFiles, Qt::LeftButton);
  EXPECT_EQ(form->fShellListView->selectedItems().size(), 2);
  QTest::mouseClick(form->btNoFiles, Qt::LeftButton);
  EXPECT_EQ(form->fShellListView->selectedItems().size(), 0);
  form->fShellListView->setFocus();
  QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form->fShellListView->selectedItems().size(), 2);
  QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form->fShellListView->selectedItems().size(), 0);
  // F5 reads the folder again.
  Put(Backup() + "/three.txt", "3");
  QTest::keyClick(form.get(), Qt::Key_F5);
  EXPECT_EQ(form->fShellListView->count(), 3);
  // F11 tells the hint of the focused control.
  form->btRestore->setFocus();
  QString notice;
  CatchMessage(notice);
  QTest::keyClick(form.get(), Qt::Key_F11);
  EXPECT_EQ(notice, "Start restore");

  const QString chosen = Box.Path("chosen");
  // The folder has to exist before the dialog is sent to it.
  QDir().mkpath(chosen);
  AnswerModal<TShellDirDialog>([&](TShellDirDialog& d) {
    d.GoToDir(chosen);
    QTest::mouseClick(d.btbOK, Qt::LeftButton);
  });
  QTest::mouseClick(form->btDest, Qt::LeftButton);
  EXPECT_EQ(form->cbTarget->currentText(), chosen);

  AnswerModal<TTimeCompareDialog>([](TTimeCompareDialog& d) {
    d.edDiff->SetValue(7);
    // A click toggles, so it is made only when the box is off; the setting ends ticked whatever it
    // was before.
    if (!d.cbDlSt->isChecked())
      QTest::mouseClick(d.cbDlSt, Qt::LeftButton, {}, QPoint(8, d.cbDlSt->height() / 2));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->btnTimeSettings, Qt::LeftButton);
  // The settings are read only after the window has quit. The file is then read by Python's
  // configparser, a reader independent of the program's own.
  Quit(*form);
  const QJsonObject config = ReadWithConfigparser(IniName())["Config"].toObject();
  EXPECT_EQ(config["Timespan"].toString(), "7");
  EXPECT_EQ(config["IgnoreDst"].toString(), "1");
  EXPECT_EQ(ReadWithConfigparser(IniName())["Destination"].toObject()["History0"].toString(), chosen);
}

TEST_F(RavelinCommands, TodayAndThePreviewOfTheSchedule)
{
  // Both sets match the filter BD* and share docs/a.txt with different contents; b.txt exists only
  // in the second.
  Put(Box.Path("sets/BD1/docs/a.txt"), "old a\n");
  Put(Box.Path("sets/BD2/docs/a.txt"), "new a\n");
  Put(Box.Path("sets/BD2/b.txt"), "b\n");
  const auto form = Open({"/sched", "/path:" + Box.Path("sets")});
  // A date long past, so that the button has something to change.
  form->dtpRest->setDate(QDate(2000, 1, 1));
  QTest::mouseClick(form->bbToday, Qt::LeftButton);
  EXPECT_EQ(form->dtpRest->date(), QDate::currentDate());
  form->edDirFilter->selectAll();
  QTest::keyClicks(form->edDirFilter, "BD*");
  int files = -1;
  AnswerModal<TShowFilePreview>([&files](TShowFilePreview& d) {
    files = d.FileCount();
    d.reject();
  });
  QTest::mouseClick(form->bbPreviewSched, Qt::LeftButton);
  // The preview need not be open when the click returns, so the test waits until the handler has
  // set the count.
  ASSERT_TRUE(QTest::qWaitFor([&] { return files >= 0; }, 20000));
  // One line per folder and one per file.
  EXPECT_EQ(files, 4);
  EXPECT_TRUE(form->bbPreviewSched->isEnabled());
  form->close();
}

TEST_F(RavelinCommands, TheArchiveChooserLoadsAndAFileOpensFromThePrivateFolder)
{
  const QString archive = Box.Path("picked.zip");
  MakeZip(archive, {"docs/run.sh", "#!/bin/sh\necho hi\n"});
  const auto form = Open({});
  QTest::mouseClick(form->bbZipMode, Qt::LeftButton);
  AnswerModal<QFileDialog>([&](QFileDialog& d) {
    d.selectFile(archive);
    // QFileDialog makes done() protected while QDialog has it public, hence the cast. The call is
    // virtual and still reaches the file dialog's own version.
    static_cast<QDialog&>(d).done(QDialog::Accepted);
  });
  QTest::mouseClick(form->bbArchive, Qt::LeftButton);
  EXPECT_EQ(form->edZipArchive->currentText(), archive);
  QTreeWidgetItem* docs = Node(form->tvFiles->topLevelItem(0), "docs");
  ASSERT_TRUE(docs);
  ClickRow(form->tvFiles, docs);
  ASSERT_EQ(form->lvFiles->topLevelItemCount(), 1);
  ClickRow(form->lvFiles, form->lvFiles->topLevelItem(0));
  QString opened;
  // Stands in for the desktop's opener, so no program starts; true reports success.
  ravelin::SetFileOpenerForTesting([&opened](const QString& path) {
    opened = path;
    return true;
  });
  QTest::mouseClick(form->btZipOpen, Qt::LeftButton);
  // The file is unpacked straight into the window's temporary folder, without its folder docs from
  // the archive.
  EXPECT_EQ(opened, form->Files().TempDir + "run.sh");
  EXPECT_EQ(Get(opened), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(QFileInfo(opened).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), 0)
      << "opening never runs it";
  form->close();
}

TEST_F(RavelinCommands, AnArchiveRemovedAfterItWasReadIsAnErrorInTheWindowAndTheLog)
{
  const QString archive = Box.Path("set.zip");
  MakeZip(archive, {"docs/a.txt", "alpha\n"});
  const auto form = Open({archive});
  // The tree was filled from the archive before it vanished, so all files are still ticked and the
  // failure comes only when the restore reads it.
  ASSERT_TRUE(QFile::remove(archive));
  TypeTarget(*form, Box.Path("restored"));
  QString info;
  QStringList details;
  // A run with errors ends in the details dialog instead of the plain message box, so AnswerBoxes
  // would not see it.
  AnswerModal<ravelin::TDetailInfoDialog>([&](ravelin::TDetailInfoDialog& d) {
    info = d.laInfo->text();
    for (int i = 0; i < d.lbDetails->count(); ++i)
      details << d.lbDetails->item(i)->text();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->btRestore, Qt::LeftButton);
  WaitForTheRun(*form, [&] { return !info.isEmpty(); });
  EXPECT_EQ(info, "0 files copied - 1 errors");
  // Checked first because details[0] must not be read from an empty list.
  ASSERT_FALSE(details.isEmpty());
  EXPECT_EQ(details[0], "Error restoring file: " + archive);
  EXPECT_EQ(form->btRestore->text(), "Restore");
  // The leading line feed demands that the error mark starts a line of the log.
  EXPECT_TRUE(QString::fromUtf8(Get(FHome.Config() + "Ravelin.log")).contains("\n  *** "));
  Quit(*form);
  EXPECT_TRUE(QFileInfo::exists(IniName())) << "the settings are saved";
}

// Needs only a window system: no sandbox, settings or restore window, because the dialog is called
// directly.
class RavelinDetails : public TWindowedTest {};

TEST_F(RavelinDetails, LongLinesAreShownWhole)
{
  // 134 characters in all, with two stretches that offer no blank to break at.
  const QString longLine = "   " + QString(40, 'x') + "/" + QString(60, 'y') + "/a-very-long-file-name.txt.gze";
  bool answered = false;
  AnswerModal<ravelin::TDetailInfoDialog>([longLine, &answered](ravelin::TDetailInfoDialog& d) {
    answered = true;
    QTest::mouseClick(d.btDetails, Qt::LeftButton);
    // Lets the unfolded list be laid out before its item is measured.
    QApplication::processEvents();
    EXPECT_EQ(d.lbDetails->textElideMode(), Qt::ElideNone);
    QListWidgetItem* item = d.lbDetails->item(1);
    EXPECT_EQ(item->toolTip(), longLine);
    // The item must be at least as wide as its text in the list's font; with eliding off, no part
    // of the line is replaced by dots.
    EXPECT_GE(d.lbDetails->visualItemRect(item).width(), d.lbDetails->fontMetrics().horizontalAdvance(longLine));
    d.accept();
  });
  ravelin::ShowDetailInfo(QPoint(100, 100), "Restore", "0 files copied - 1 errors", ravelin::TInfoIcon::iiError,
                          {"Error restoring file:", longLine});
  EXPECT_TRUE(answered);
}

}  // namespace
