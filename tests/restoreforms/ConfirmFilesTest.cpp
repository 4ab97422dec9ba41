// The confirmation window driven as a user drives it: a tree of a few
// thousand files, clicks on file and folder check boxes, select and
// deselect all, the search, Yes with nothing selected, No, viewing a file
// from its private copy; and how it looks, light and dark.
#include "restore/forms/ConfirmFilesDlg.h"

#include "restore/TnFileList.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A restore list: the root with "n" files, then folders d0..d9 with
// sub-folders s0..s4, each holding n files (a few thousand in all).
TFileTransferList MakeList(int n)
{
  // With n = 50 this makes 1 + 10 + 10 * 5 = 61 folders of 50 files each, 3050 files in all, and
  // the tests count on that number. The order of the calls also fixes the indexes: 0 is the root,
  // 1 the folder "./", and the files of that folder follow from 2 on.
  TFileTransferList list;
  list.AddItem("/backup", TFileType::ftRoot, "/backup", "/dest", 0, 0);
  const auto addFiles = [&](const QString& dir) {
    for (int f = 0; f < n; ++f) {
      TFileTransferItem item;
      item.Type = TFileType::ftFile;
      item.Source = "/backup/" + dir + QString("/f%1.txt").arg(f);
      item.Dest = "/dest/" + dir + QString("/f%1.txt").arg(f);
      item.USize = 100 + f;
      item.FSize = item.USize;
      item.TimeStamp = 45000 + f;
      item.Selected = true;
      list.AddItem(QString("f%1.txt").arg(f), item);
    }
  };
  list.AddAndSelectItem("./", TFileType::ftDir, "/backup", "/dest", 0, 0);
  addFiles(QString());
  for (int d = 0; d < 10; ++d) {
    const QString dir = QString("d%1").arg(d);
    list.AddAndSelectItem("./" + dir, TFileType::ftDir, "/backup/" + dir, "/dest/" + dir, 0, 0);
    addFiles(dir);
    for (int s = 0; s < 5; ++s) {
      const QString sub = dir + QString("/s%1").arg(s);
      list.AddAndSelectItem("./" + sub, TFileType::ftDir, "/backup/" + sub, "/dest/" + sub, 0, 0);
      addFiles(sub);
    }
  }
  return list;
}

// A count of 0 makes Execute give a message instead of the window. Several tests pass 1 with a
// list of 3050 files, because there the count need not match the list.
TConfirmRequest Request(int count)
{
  TConfirmRequest r;
  r.Mode = TConfMode::cmRestore;
  r.Context = TContextMode::cmAll;
  r.TaskName = "task.rsj";
  r.Source = "/backup/";
  r.Dest = "to: /dest";
  r.Age = "Mode: overwrite all files";
  r.Types = "Age: All files";
  r.Filter = "Filter: *";
  r.Count = count;
  return r;
}

// Returns the first match in tree order, or null when there is none. Labels carry counts, as in
// "d3 (50+250)", so callers end the prefix with a space to match the whole folder name.
QTreeWidgetItem* Node(QTreeWidget* tree, const QString& prefix)
{
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0).startsWith(prefix))
      return *it;
  return nullptr;
}

// The prefix is compared with the destination path: "d1/f" counts the files directly in d1,
// because its sub-folders begin with "s", while "d2/" counts the whole subtree. An empty prefix
// counts every selected file.
int SelectedFiles(const TFileTransferList& list, const QString& below = QString())
{
  int n = 0;
  for (int i = 0; i < list.Count(); ++i)
    n += list.GetFileType(i) == TFileType::ftFile && list.GetSelected(i) &&
                 list.FileTransferInfo(i).FDest.startsWith("/dest/" + below)
             ? 1
             : 0;
  return n;
}

// Clicks the check box of a line, as the user does.
void ClickCheck(QTreeWidget* tree, QTreeWidgetItem* item)
{
  // The rectangle is in viewport coordinates and can lie outside the visible part, where a click
  // would miss, so the line is scrolled into view first.
  tree->scrollToItem(item);
  const QRect rect = tree->visualItemRect(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
}

class ConfirmFilesTest : public TWindowedTest {
protected:
  // googletest builds a new fixture for each test, so selections changed in one test do not reach
  // the next.
  TFileTransferList List = MakeList(50);
  TConfirmFiles Window;
};

TEST_F(ConfirmFilesTest, ShowsTheTreeWithCountsAndTheFilesOfTheChosenFolder)
{
  // The answer is set up before Execute, because Execute does not return until the window is
  // closed. The same order holds in the tests below.
  AnswerModal<TConfirmFiles>([&](TConfirmFiles& w) {
    EXPECT_EQ(w.windowTitle(), "Restore files [task.rsj ]");
    QTreeWidgetItem* d3 = Node(w.tvFiles, "d3 ");
    ASSERT_NE(d3, nullptr);
    // The first number is the folder's own files, the second those in its sub-folders: 5 * 50 =
    // 250. A folder without sub-folders shows one number.
    EXPECT_EQ(d3->text(0), "d3 (50+250)");
    EXPECT_EQ(d3->child(0)->text(0), "s0 (50)");
    w.tvFiles->setCurrentItem(d3);
    EXPECT_EQ(w.lvFiles->topLevelItemCount(), 50);
    EXPECT_EQ(w.lbCount->text(), QString("%1 files selected").arg(50 * 61));
    w.CancelBtn->click();
  });
  EXPECT_FALSE(Window.Execute(Request(50 * 61), List));
}

TEST_F(ConfirmFilesTest, FileAndFolderClicksChangeTheListsSelection)
{
  AnswerModal<TConfirmFiles>([&](TConfirmFiles& w) {
    QTreeWidgetItem* d1 = Node(w.tvFiles, "d1 ");
    w.tvFiles->setCurrentItem(d1);
    ClickCheck(w.lvFiles, w.lvFiles->topLevelItem(0));
    // The list is changed by the click itself, while the window is still open, so the count drops
    // from 50 to 49 before Yes is pressed.
    EXPECT_EQ(SelectedFiles(List, "d1/f"), 49);
    EXPECT_EQ(d1->checkState(0), Qt::PartiallyChecked);
    // The folder's box takes its files and every sub-folder with it.
    QTreeWidgetItem* d2 = Node(w.tvFiles, "d2 ");
    // d2 starts fully checked, so the first click clears 50 + 250 = 300 files and the second one
    // selects them all again.
    ClickCheck(w.tvFiles, d2);
    EXPECT_EQ(SelectedFiles(List, "d2/"), 0);
    EXPECT_EQ(d2->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Node(w.tvFiles, "d2 ")->child(4)->checkState(0), Qt::Unchecked);
    ClickCheck(w.tvFiles, d2);
    EXPECT_EQ(SelectedFiles(List, "d2/"), 300);
    w.OKBtn->click();
  });
  EXPECT_TRUE(Window.Execute(Request(1), List));
  // The one file cleared in d1 is all that stays deselected, since d2 was restored: 3050 - 1 =
  // 3049.
  EXPECT_EQ(SelectedFiles(List), 50 * 61 - 1);
}

TEST_F(ConfirmFilesTest, YesWithNothingSelectedIsRefusedUntilSomethingIs)
{
  QString message;
  AnswerModal<TConfirmFiles>([&](TConfirmFiles& w) {
    w.btSelNone->click();
    EXPECT_EQ(SelectedFiles(List), 0);
    // With nothing selected the label is empty; it does not say "0 files selected".
    EXPECT_EQ(w.lbCount->text(), QString());
    // The catcher has to be in place before the click that raises the message.
    CatchMessage(message);
    w.OKBtn->click();
    QTest::qWait(50);
    EXPECT_TRUE(w.isVisible());
    w.btSelAll->click();
    w.OKBtn->click();
  });
  EXPECT_TRUE(Window.Execute(Request(1), List));
  EXPECT_EQ(message, "No files selected!");
  EXPECT_EQ(SelectedFiles(List), 50 * 61);
}

TEST_F(ConfirmFilesTest, SearchFindsFilesAndFoldersOneAfterTheOther)
{
  QString message;
  AnswerModal<TConfirmFiles>([&](TConfirmFiles& w) {
    // Each of the 61 folders has one f49.txt, so every further hit must lie in another folder:
    // first the root, then d0.
    w.edSearch->setText("f49.txt");
    w.btSearch->click();
    ASSERT_TRUE(w.lvFiles->currentItem());
    EXPECT_EQ(w.lvFiles->currentItem()->text(0), "f49.txt");
    EXPECT_TRUE(w.tvFiles->currentItem()->text(0).startsWith("/backup ("));
    w.btSearchNext->click();
    EXPECT_TRUE(w.tvFiles->currentItem()->text(0).startsWith("d0 "));
    EXPECT_EQ(w.lvFiles->currentItem()->text(0), "f49.txt");
    // The click goes near the left edge, on the button's mark, because the middle of a wide radio
    // button may lie beside its caption.
    QTest::mouseClick(w.rbDir, Qt::LeftButton, {}, QPoint(6, w.rbDir->height() / 2));
    w.edSearch->setText("s4");
    QTest::keyClick(w.edSearch, Qt::Key_Return);
    EXPECT_TRUE(w.tvFiles->currentItem()->text(0).startsWith("s4 "));
    EXPECT_EQ(w.tvFiles->currentItem()->parent()->text(0), "d0 (50+250)");
    w.edSearch->setText("nothing-like-it");
    CatchMessage(message);
    // The folder choice is still active from the search before, which is why the message speaks of
    // directories.
    w.btSearch->click();
    w.CancelBtn->click();
  });
  Window.Execute(Request(1), List);
  EXPECT_EQ(message, "No matching directories found!");
}

TEST_F(ConfirmFilesTest, NothingFoundIsSaidWithoutShowingTheWindow)
{
  QString message;
  CatchMessage(message);
  EXPECT_FALSE(Window.Execute(Request(0), List));
  EXPECT_EQ(message, "No matching files found!");
}

// A packed file is shown from a copy in a private folder that goes with
// the window; a copy that failed launches nothing.
TEST_F(ConfirmFilesTest, ViewingAPackedFileOpensItsPrivateCopy)
{
  TFileTransferList list = MakeList(2);
  // With two files per folder, index 3 is f1.txt of the top folder: 0 is the root, 1 is "./", 2 is
  // f0.txt.
  const int packed = 3;
  list.FileTransferInfo(packed).Compressed = true;
  TConfirmRequest request = Request(1);
  int copies = 0;
  request.MakeViewCopy = [&](int index, const QString& dir) {
    EXPECT_EQ(index, packed);
    // Private: nobody but the owner may read or enter it.
    EXPECT_EQ(QFileInfo(dir).permissions() & 0x0077, 0);
    const QString destPath = dir + "/f1.txt";
    QFile f(destPath);
    f.open(QIODevice::WriteOnly);
    f.write("unpacked");
    // The first call succeeds and the second reports a failure, so one window shows both outcomes.
    return ++copies == 1 ? TResult<QString>(destPath) : TResult<QString>::Failed(0x3109, QString());
  };
  QStringList opened;
  QString copyPath;
  // Takes the place of the desktop's opener: no program is started, and the path is kept for the
  // check after the window has closed.
  Window.OpenWithDesktop = [&](const QString& file) {
    opened << file;
    copyPath = file;
    return true;
  };
  QString message;
  AnswerModal<TConfirmFiles>([&](TConfirmFiles& w) {
    w.tvFiles->setCurrentItem(w.tvFiles->topLevelItem(0));
    // The file is looked up by name, so the test does not depend on how the list is sorted.
    for (int i = 0; i < w.lvFiles->topLevelItemCount(); ++i)
      if (w.lvFiles->topLevelItem(i)->text(0) == "f1.txt")
        w.lvFiles->setCurrentItem(w.lvFiles->topLevelItem(i));
    w.itView->trigger();
    // Set between the two views, so that the message caught belongs to the second, failing one.
    CatchMessage(message);
    w.itView->trigger();
    w.CancelBtn->click();
  });
  Window.Execute(request, list);
  EXPECT_EQ(opened.size(), 1);
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(copyPath)) << "the private copy goes with the window";
}

// A plain TEST without the windowed fixture, so no windows are in use. Execute must then return
// false by itself, even with a count of 1, as nothing here would answer a window.
TEST(ConfirmFilesUnattended, IsNotShownWhereNoWindowsAreInUse)
{
  TFileTransferList list = MakeList(2);
  TConfirmFiles window;
  EXPECT_FALSE(window.Execute(Request(1), list));
}

TEST_F(ConfirmFilesTest, LookInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // Choosing d1 fills the file list before the picture is taken.
    ShotWhileOpen<TConfirmFiles>(
        "restore-confirm", dark, [&](TConfirmFiles& w) { w.tvFiles->setCurrentItem(Node(w.tvFiles, "d1 ")); },
        [&] { Window.Execute(Request(1), List); });
  }
  // The mode is global, so it is set back to light for the tests that follow.
  SelectDarkMode(false);
}

}  // namespace
