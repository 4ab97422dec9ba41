/*
 * Checks three functions that look for a zip archive in the middle of a path, all against one
 * table: whether there is one, where its own path ends and what remains as the path inside it.
 */
#include "programs/ravelin/ZipPaths.h"

#include <gtest/gtest.h>

using namespace ravelin;

namespace {

// The two splitting functions have columns of their own because they differ on a closing slash:
// for "/b/SET.ZIP/docs/" the first leaves "docs" and SplitZipPath "docs/".
struct TZipPathCase {
  const char* Path;
  bool Inside;          // FindZipArchiveInPath and IsInZipArchive
  const char* Archive;  // the path after it
  const char* SubPath;
  bool Split;           // SplitZipPath
  const char* SplitArchive;
  const char* SplitSubPath;
};

void PrintTo(const TZipPathCase& c, std::ostream* os)
{
  *os << c.Path;
}

class ZipPaths : public ::testing::TestWithParam<TZipPathCase> {};

TEST_P(ZipPaths, FindTheArchiveAndWhatLiesInsideIt)
{
  const TZipPathCase& c = GetParam();
  QString path = c.Path, sub;
  EXPECT_EQ(FindZipArchiveInPath(path, sub), c.Inside);
  EXPECT_EQ(path, QString(c.Archive));
  EXPECT_EQ(sub, QString(c.SubPath));
  EXPECT_EQ(IsInZipArchive(c.Path), c.Inside);
  // The first call has cut path down to the archive, so SplitZipPath needs the full path again.
  path = c.Path;
  EXPECT_EQ(SplitZipPath(path, sub), c.Split);
  EXPECT_EQ(path, QString(c.SplitArchive));
  EXPECT_EQ(sub, QString(c.SplitSubPath));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipPaths,
    ::testing::Values(
        TZipPathCase{"/b/set.zip", true, "/b/set.zip", "", true, "/b/set.zip", ""},
        TZipPathCase{"/b/set.zip/", true, "/b/set.zip", "", true, "/b/set.zip", ""},
        TZipPathCase{"/b/set.zip/docs/a.txt", true, "/b/set.zip", "docs/a.txt", true, "/b/set.zip", "docs/a.txt"},
        TZipPathCase{"/b/SET.ZIP/docs/", true, "/b/SET.ZIP", "docs", true, "/b/SET.ZIP", "docs/"},
        TZipPathCase{"/b/docs/a.txt.gz", false, "/b/docs/a.txt.gz", "", false, "/b/docs/a.txt.gz", ""},
        TZipPathCase{"/b/zip/a", false, "/b/zip/a", "", false, "/b/zip/a", ""},
        TZipPathCase{"", false, "", "", false, "", ""}));

}  // namespace
