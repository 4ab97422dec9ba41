// Folders opened below a root never through a link: planted links in the
// way are refused and nothing appears behind them; paths through a held
// folder stay in it when a folder above is swapped for a link.
#include "platform/PathBeneath.h"

#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One folder to open below the root, with Create asking for missing folders to be made.
struct TBeneathCase {
  const char* Name;
  const char* Rel;
  bool Create;
  int Expected;  // 0, or -1 for the link error
};

// The test library prints a parameter through this operator, so a failure shows the name of the
// case and not its raw bytes.
std::ostream& operator<<(std::ostream& os, const TBeneathCase& c)
{
  return os << c.Name;
}

class DirBeneath : public testing::TestWithParam<TBeneathCase> {
protected:
  // Puts the folder outside next to the root, not in it, so that anything made through the
  // absolute link would show up there.
  void SetUp() override
  {
    QDir().mkpath(Dir.File("root/real/inner"));
    QDir().mkpath(Dir.File("outside"));
    Dir.Write("root/file", "x");
    QFile::link(Dir.File("outside"), Dir.File("root/link"));
    QFile::link("../outside", Dir.File("root/real/rellink"));
  }
  TTempDir Dir;
};

TEST_P(DirBeneath, OpensRealFoldersAndRefusesLinksOnTheWay)
{
  const TBeneathCase& c = GetParam();
  TDirBeneath dir;
  const int code = dir.Open(Dir.File("root"), c.Rel, c.Create);
  // The table only marks a refused link with -1; the actual number is asked for here.
  const int expected = c.Expected == -1 ? LinkBeneathError() : c.Expected;
  EXPECT_EQ(code, expected) << SysErrorMessage(code).toStdString();
  EXPECT_EQ(dir.IsOpen(), code == 0);
  // Below a root held open, without making anything, the same answers.
  if (!c.Create) {
    // An empty relative path opens the root itself, and its handle is then the starting point for
    // the second way of opening.
    TDirBeneath root;
    ASSERT_EQ(root.Open(Dir.File("root"), QString(), false), 0);
    TFileHandle below;
    EXPECT_EQ(OpenDirBeneath(root.Handle(), c.Rel, below), expected);
    EXPECT_EQ(below.IsOpen(), expected == 0);
  }
  // Nothing was made behind a link.
  EXPECT_EQ(QDir(Dir.File("outside")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Links are refused with and without Create, as the last part or on the way. A ".." is refused by
// itself: "real/../real" would end inside the root and still gives InvalidName. A plain file in
// the way of a folder to be made gives AlreadyExists.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirBeneath,
    testing::Values(TBeneathCase{"root_itself", "", false, 0}, TBeneathCase{"real_folders", "real/inner", false, 0},
                    TBeneathCase{"made_when_missing", "real/new/deeper", true, 0},
                    TBeneathCase{"missing_without_create", "real/none", false, SysErr::PathNotFound},
                    TBeneathCase{"link_as_last", "link", true, -1}, TBeneathCase{"link_on_the_way", "link/x", true, -1},
                    TBeneathCase{"link_found", "real/rellink", false, -1},
                    TBeneathCase{"link_found_on_the_way", "link/x", false, -1},
                    TBeneathCase{"relative_link", "real/rellink/y", true, -1},
                    TBeneathCase{"file_on_the_way", "file/x", true, SysErr::AlreadyExists},
                    TBeneathCase{"parent_component", "real/../real", false, SysErr::InvalidName},
                    TBeneathCase{"absolute", "/etc", false, SysErr::InvalidName}),
    [](const testing::TestParamInfo<TBeneathCase>& info) { return std::string(info.param.Name); });

TEST(DirBeneathHeld, PathsThroughTheHeldFolderStayThereWhenAFolderAboveBecomesALink)
{
  TTempDir dir;
  QDir().mkpath(dir.File("root/a/b"));
  // The link's target gets a folder b too, so a path resolved again by name would succeed and its
  // file would be found in the wrong place.
  QDir().mkpath(dir.File("outside/b"));
  TDirBeneath held;
  ASSERT_EQ(held.Open(dir.File("root"), "a/b", false), 0);
  // Someone swaps root/a for a link while the folder is held.
  ASSERT_TRUE(QDir().rename(dir.File("root/a"), dir.File("root/a-moved")));
  ASSERT_TRUE(QFile::link(dir.File("outside"), dir.File("root/a")));
  // PathOf leads through the folder that is held open, not through its name. The file therefore
  // lands in root/a-moved/b, although root/a/b now means outside/b.
  QFile f(held.PathOf("written.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("kept inside");
  f.close();
  EXPECT_TRUE(QFile::exists(dir.File("root/a-moved/b/written.txt")));
  EXPECT_FALSE(QFile::exists(dir.File("outside/b/written.txt")));
  // Messages name the folder as the user knows it.
  EXPECT_EQ(held.Shown("cannot open " + held.PathOf("x") + " now"), "cannot open " + dir.File("root/a/b/x") + " now");
}

TEST(DirBeneathHeld, LinksReplaceOlderLinksAndEmptyFoldersButNeverFiles)
{
  TTempDir dir;
  QDir().mkpath(dir.File("root/empty"));
  QDir().mkpath(dir.File("root/full/x"));
  dir.Write("root/file", "data");
  QFile::link("old-target", dir.File("root/old"));
  TDirBeneath held;
  ASSERT_EQ(held.Open(dir.File("root"), "", false), 0);
  // None of the targets t1 to t5 exists; a link can be made without its target.
  EXPECT_EQ(held.MakeLink("new", "t1"), 0);
  EXPECT_EQ(held.MakeLink("old", "t2"), 0);
  EXPECT_EQ(held.MakeLink("empty", "t3"), 0);
  // Only an empty folder gives way to a link. This one holds x, so it stays and the call reports
  // why.
  EXPECT_EQ(held.MakeLink("full", "t4"), SysErr::DirNotEmpty);
  EXPECT_EQ(held.MakeLink("file", "t5"), SysErr::AlreadyExists);
  // Qt gives the target as an absolute path, resolved from the link's own folder, so "t2" reads as
  // root/t2.
  EXPECT_EQ(QFile::symLinkTarget(dir.File("root/old")), dir.File("root/t2"));
  EXPECT_EQ(QFile::symLinkTarget(dir.File("root/empty")), dir.File("root/t3"));
  EXPECT_EQ(dir.Read("root/file"), "data");
}

}  // namespace
