// The subdirectory tree driven offscreen as a user drives it: tags by
// clicks on icons and Space, on a tree with link loops and look-alike names.
#include "backup/BackupTask.h"
#include "backup/DirFilters.h"
#include "editor/pages/SubDirPage.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Works the folder tree of an option page by key presses and clicks and reads the result from the
// entry's tag list and the images of the nodes. The folder names are picked to be mixed up easily,
// such as a and x/a, or tmp, temp and templates, and some links lead back up. The page works on
// the fixture's task, so a test can change the entry and call ShowTask again to have it shown.
// Paths of folders end with a slash, which keeps one name from matching the start of another. One
// test applies the folder masks without the page.
class SubDirPageTest : public ::testing::Test {
protected:
  SubDirPageTest()
  {
    for (const char* d : {"a/q", "x/a/b", "x/c", "tmp", "temp", "templates", "#old", "cache", "y/bin", "y/lib"})
      QDir().mkpath(Dir.File(QStringLiteral("root/") + d));
    // Links back to the root and up from a subfolder, and one to a sibling.
    ::symlink("..", Dir.File("root/loop").toLocal8Bit());
    ::symlink("../..", Dir.File("root/x/a/up").toLocal8Bit());
    ::symlink("../a", Dir.File("root/x/to_a").toLocal8Bit());
    // The links are part of what is tested, so the task has to follow them.
    Task.UseJunctions = true;
    TExtensionList e;
    e.SPath = e.VPath = Root();
    e.IsAvailable = true;
    Task.Entries.Add(e);
    Page.resize(400, 500);
    Page.show();
    Page.SetEntryIndex(0);
    Page.ShowTask();
  }

  QString Root() const { return Dir.File("root/"); }
  QString P(const char* rel) const { return Root() + rel; }
  TExtensionList& Entry() { return Task.Entries[0]; }
  // Cuts the root off each tag: <root>/x/a/b/ becomes x/a/b/. The order is that of the list, which
  // the tests rely on.
  QStringList Tags() const
  {
    QStringList tags;
    for (int i = 0; i < Task.Entries[0].SubDirList.Count(); ++i)
      tags.append(Task.Entries[0].SubDirList.Item(i).Path.mid(Root().size()));
    return tags;
  }
  int Image(const char* rel)
  {
    QTreeWidgetItem* node = Page.FindNode(P(rel));
    EXPECT_NE(node, nullptr) << rel;
    return TSubDirPage::NodeImage(node);
  }
  // Space on the node, as a user selects it and presses the key.
  void PressSpaceOn(const char* rel)
  {
    QTreeWidgetItem* node = Page.FindNode(P(rel));
    ASSERT_NE(node, nullptr) << rel;
    Page.DirTreeView->setCurrentItem(node);
    QTest::keyClick(Page.DirTreeView, Qt::Key_Space);
  }
  // Expands the node first, because children may only be read from disk at that point. A node that
  // is not found gives an empty list.
  QStringList ChildNames(const char* rel)
  {
    QStringList names;
    QTreeWidgetItem* node = Page.FindNode(P(rel));
    if (node != nullptr)
      node->setExpanded(true);
    for (int i = 0; node != nullptr && i < node->childCount(); ++i)
      names.append(node->child(i)->text(0));
    return names;
  }

  TTempDir Dir;
  TBackupTask Task;
  // Declared after Task, which it refers to: members are built in this order and destroyed in
  // reverse, so the task outlives the page.
  TSubDirPage Page{Task};
};

}  // namespace

// loop and up lead to a folder above themselves and would unfold without end. to_a leads to a
// sibling and is shown like a normal folder.
TEST_F(SubDirPageTest, LinksBackUpAreNeverShownAndOthersAre)
{
  EXPECT_FALSE(ChildNames("").contains("loop"));
  EXPECT_FALSE(ChildNames("x/a/").contains("up"));
  EXPECT_TRUE(ChildNames("x/").contains("to_a"));
  EXPECT_EQ(ChildNames("x/a/"), QStringList({"b"}));
}

TEST_F(SubDirPageTest, LookAlikeNamesAreMarkedAndUnmarkedExactly)
{
  // Counts the change signals; the four key presses below must give exactly four.
  QSignalSpy changed(&Page, &TTaskPage::TaskChanged);
  PressSpaceOn("x/a/b/");
  EXPECT_EQ(Tags(), QStringList({"x/a/b/"}));
  EXPECT_EQ(Image("x/a/b/"), tiExcluded);
  // Folders above a tag show that something below them is tagged, all the way up to the root.
  EXPECT_EQ(Image("x/a/"), tiPartlyExcluded);
  EXPECT_EQ(Image("x/"), tiPartlyExcluded);
  EXPECT_EQ(Image(""), tiPartlyExcluded);
  // "/a/" lies inside the text "/x/a/b/" but not below its path.
  EXPECT_EQ(Image("a/"), tiNone);

  PressSpaceOn("a/");
  // The list is sorted by path, not by the order in which the tags were set.
  EXPECT_EQ(Tags(), QStringList({"a/", "x/a/b/"}));
  // q has no tag of its own and takes its image from a.
  EXPECT_EQ(Image("a/q/"), tiExcluded);
  // Untagging "a" leaves the tag below "x/a" alone.
  PressSpaceOn("a/");
  EXPECT_EQ(Tags(), QStringList({"x/a/b/"}));
  // Untagging "x", which only holds tags below it, removes just those.
  PressSpaceOn("x/");
  EXPECT_EQ(Tags(), QStringList());
  EXPECT_EQ(Image(""), tiNone);
  EXPECT_EQ(changed.count(), 4);
}

// A tag covers the whole folder, so one subfolder can only be freed by splitting the tag up into
// its neighbours.
TEST_F(SubDirPageTest, UntaggingBelowATaggedFolderTagsItsOtherFoldersInstead)
{
  PressSpaceOn("x/");
  EXPECT_EQ(Tags(), QStringList({"x/"}));
  EXPECT_EQ(Image("x/a/b/"), tiExcluded);  // inherited when expanded
  PressSpaceOn("x/a/b/");
  // The tag on x is replaced by its other children, c and to_a. x/a gets none, as b is its only
  // visible child and is the one set free.
  EXPECT_EQ(Tags(), QStringList({"x/c/", "x/to_a/"}));
  EXPECT_EQ(Image("x/a/b/"), tiNone);
  EXPECT_EQ(Image("x/"), tiPartlyExcluded);
  EXPECT_EQ(Image("x/c/"), tiExcluded);
}

TEST_F(SubDirPageTest, AClickOnTheIconTagsAndOneOnTheTextDoesNot)
{
  QTreeWidgetItem* node = Page.FindNode(P("tmp/"));
  ASSERT_NE(node, nullptr);
  Page.DirTreeView->scrollToItem(node);
  const QRect rect = Page.DirTreeView->visualItemRect(node);
  // Two pixels inside the right edge lies on the text side of the row, while six pixels from the
  // left edge hits the icon.
  QTest::mouseClick(Page.DirTreeView->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 2, rect.center().y()));
  EXPECT_EQ(Tags(), QStringList());
  QTest::mouseClick(Page.DirTreeView->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 6, rect.center().y()));
  EXPECT_EQ(Tags(), QStringList({"tmp/"}));
}

TEST_F(SubDirPageTest, TheRootTagsAllItsFoldersAndTaggedOnlyRaisesTheImages)
{
  PressSpaceOn("");
  // The root gets no tag of its own; its direct subfolders are tagged instead, one for each child
  // shown.
  EXPECT_EQ(Tags().size(), ChildNames("").size());
  EXPECT_EQ(Image(""), tiPartlyExcluded);
  Page.rbIncludeDirs->click();
  EXPECT_TRUE(Entry().IncludeDirs);
  // The tags stay the same, only their meaning turns round, so the images change from the excluded
  // to the included kind.
  EXPECT_EQ(Image(""), tiPartlyIncluded);
  EXPECT_EQ(Image("cache/"), tiIncluded);
}

TEST_F(SubDirPageTest, AChosenFilesEntryShowsItsRootLocked)
{
  // The page was filled in the constructor, so it has to be set up again to take notice of the new
  // mode.
  Entry().SubDirMode = TSubDirMode::sdmFiles;
  Page.SetEntryIndex(0);
  Page.ShowTask();
  ASSERT_EQ(Page.DirTreeView->topLevelItemCount(), 1);
  EXPECT_EQ(Page.DirTreeView->topLevelItem(0)->childCount(), 0);
  PressSpaceOn("");
  EXPECT_EQ(Tags(), QStringList());
  // isVisibleTo asks whether the button is hidden itself, regardless of whether the page is on
  // screen.
  EXPECT_FALSE(Page.rbIncludeDirs->isVisibleTo(&Page));
}

TEST(DirFilters, MasksTagByNameOrPathAndStopAtAMatch)
{
  TTempDir dir;
  for (const char* d : {"tmp/temp", "temp", "templates", "#old", "cache", "y/bin", "z/bin", "w/tmp"})
    QDir().mkpath(dir.File(QStringLiteral("root/") + d));
  const QString root = dir.File("root/");
  // In the first mask the optional e takes tmp and temp, and the anchors keep templates out.
  // tmp/temp is missing there because the search stops at tmp. With temp* the folder tmp does not
  // match, so the search goes on below it and finds tmp/temp.
  struct TCase {
    QString mask;
    QStringList tagged;
  } cases[] = {
      {"#^te?mp$", {"temp/", "tmp/", "w/tmp/"}},  // a match is not searched below
      {"##old", {"#old/"}},
      {"temp*|cache", {"cache/", "temp/", "templates/", "tmp/temp/"}},
      {root + "*/bin/", {"y/bin/", "z/bin/"}},
      {"#", {}},
      {"#(", {}},  // invalid: skipped
  };
  for (const TCase& c : cases) {
    TExtensionList e;
    e.SPath = root;
    ApplyDirFilter(e, c.mask, true);
    QStringList tagged;
    for (int i = 0; i < e.SubDirList.Count(); ++i) {
      tagged.append(e.SubDirList.Item(i).Path.mid(root.size()));
      // Marks the tag as set by a mask and not by hand.
      EXPECT_TRUE(e.SubDirList.Item(i).FromMask);
    }
    EXPECT_EQ(tagged, c.tagged) << c.mask.toStdString();
    // The same call with false takes the mask's tags away again.
    ApplyDirFilter(e, c.mask, false);
    EXPECT_TRUE(e.SubDirList.IsEmpty()) << c.mask.toStdString();
  }
}

TEST_F(SubDirPageTest, AppliedMasksTagAndAHandMadeChangeMakesEveryTagHandMade)
{
  Task.MaskExprs = QStringList({"cache", "#^te?mp$"});
  Page.ShowTask();
  // Item 1 is the second mask, so cache is not applied and stays free for the change by hand
  // below.
  Page.DirFilterList->item(1)->setSelected(true);
  Page.ApplyDirFilterBtn->click();
  EXPECT_EQ(Entry().DirMask, QStringList({"#^te?mp$"}));
  EXPECT_EQ(Tags(), QStringList({"temp/", "tmp/"}));
  EXPECT_EQ(Image("tmp/"), tiExcluded);
  PressSpaceOn("cache/");
  // After a change by hand the tags no longer follow from the mask, so the mask is forgotten. The
  // tags it had set stay and count as set by hand from then on.
  EXPECT_TRUE(Entry().DirMask.isEmpty());
  EXPECT_FALSE(Entry().SubDirList.Item(0).FromMask);
  EXPECT_EQ(Tags(), QStringList({"cache/", "temp/", "tmp/"}));
}
