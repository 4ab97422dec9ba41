/*
 * Checks what is refused before a run starts: destinations that overlap their sources or are the
 * root, entries that share a destination, and task files that others could have changed. The path
 * tests fill a TRunPathCheck and compare the verdict of CheckRunPaths; no files are copied or
 * deleted. The task file test changes the mode of one real file step by step.
 */
#include "backup/RunValidation.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct TPathCase {
  const char* Name;
  const char* Dest;    // relative to the temporary folder, "/" for the root
  const char* Source;
  bool Clear, Sync, Move;
  TRunPathError Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TPathCase. Failures then show the case name instead of raw bytes.
void PrintTo(const TPathCase& c, std::ostream* os)
{
  *os << c.Name;
}

QString InDir(const TTempDir& dir, const char* rel)
{
  return QString(rel) == "/" ? QStringLiteral("/") : dir.File(rel);
}

}  // namespace

class RunPathTest : public ::testing::TestWithParam<TPathCase> {};

TEST_P(RunPathTest, DestructiveModesAreRefusedOnOverlapsAndRoots)
{
  const TPathCase& c = GetParam();
  TTempDir dir;
  // Only these folders exist. Destinations such as src/bak and src2 are never created, so the
  // check has to judge paths that are not on disk yet.
  QDir().mkpath(dir.File("src/sub"));
  QDir().mkpath(dir.File("other"));
  TRunPathCheck check;
  check.Destination = InDir(dir, c.Dest);
  check.Entries = {{InDir(dir, c.Source), check.Destination + "/x"}};
  check.ClearDest = c.Clear;
  check.SyncDeletes = c.Sync;
  check.MoveSources = c.Move;
  const TRunPathVerdict v = CheckRunPaths(check);
  EXPECT_EQ(v.Error, c.Expected) << c.Name;
  // A verdict carries a message exactly when it is an error.
  EXPECT_EQ(v.Ok(), v.Message.isEmpty()) << c.Name;
}

// A destination inside the source is refused only when the run deletes something, while a
// destination equal to the source is refused even with all three flags off. The src2 case fails if
// paths are compared as plain text prefixes instead of whole folder names.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunPathTest,
    ::testing::Values(
        TPathCase{"dest in source, clear", "src/sub/bak", "src", true, false, false, TRunPathError::DestInsideSource},
        TPathCase{"dest in source, sync", "src/bak", "src", false, true, false, TRunPathError::DestInsideSource},
        TPathCase{"dest is source, move", "src", "src", false, false, true, TRunPathError::SourceIsDest},
        TPathCase{"dest is source, update", "src", "src", false, false, false, TRunPathError::SourceIsDest},
        TPathCase{"source in dest, clear", "src", "src/sub", true, false, false, TRunPathError::SourceInsideDest},
        TPathCase{"dest is root, sync", "/", "src", false, true, false, TRunPathError::DestIsRoot},
        TPathCase{"dest in source, no deleting", "src/bak", "src", false, false, false, TRunPathError::None},
        TPathCase{"apart, clear", "other", "src", true, false, false, TRunPathError::None},
        TPathCase{"sibling with common prefix", "src2", "src", true, false, false, TRunPathError::None}));

TEST(RunValidationTest, LinksCannotHideAnOverlap)
{
  TTempDir dir;
  QDir().mkpath(dir.File("src"));
  ASSERT_TRUE(QFile::link(dir.File("src"), dir.File("alias")));
  TRunPathCheck check;
  // The link sits in the part of the path that exists, so it must be resolved there although the
  // last folder is absent.
  check.Destination = dir.File("alias/backup");  // does not exist yet
  check.Entries = {{dir.File("src"), check.Destination}};
  check.ClearDest = true;
  EXPECT_EQ(CheckRunPaths(check).Error, TRunPathError::DestInsideSource);
}

TEST(RunValidationTest, EntriesWithTheSameDestinationAreRefused)
{
  TTempDir dir;
  TRunPathCheck check;
  check.Destination = dir.File("dest");
  // The first two differ only in a trailing slash and count as the same destination. The third has
  // none and takes no part in the collision. Path1 and Path2 name the two sources in entry order.
  check.Entries = {{"/home/a/Projects", dir.File("dest/Projects")},
                   {"/srv/b/Projects", dir.File("dest/Projects/")},
                   {"/srv/c", QString()}};
  const TRunPathVerdict v = CheckRunPaths(check);
  EXPECT_EQ(v.Error, TRunPathError::DestinationsCollide);
  EXPECT_EQ(v.Path1, "/home/a/Projects");
  EXPECT_EQ(v.Path2, "/srv/b/Projects");
  check.Entries[1].Dest = dir.File("dest/Projects2");
  EXPECT_TRUE(CheckRunPaths(check).Ok());
}

TEST(RunValidationTest, UnattendedRunsTrustOnlyTheirOwnUnsharedTaskFiles)
{
  TTempDir dir;
  const QString task = dir.Write("t.buj", "x");
  // The mode is set explicitly, because the umask would otherwise decide it. 0644 lets only the
  // owner write; 0664 adds the group, and 0602 gives write access to others but not to the group,
  // so each bit is tested alone.
  ASSERT_EQ(::chmod(QFile::encodeName(task).constData(), 0644), 0);
  EXPECT_EQ(CheckTaskFileTrust(task), "");
  ASSERT_EQ(::chmod(QFile::encodeName(task).constData(), 0664), 0);
  EXPECT_NE(CheckTaskFileTrust(task), "");
  ASSERT_EQ(::chmod(QFile::encodeName(task).constData(), 0602), 0);
  EXPECT_NE(CheckTaskFileTrust(task), "");
  // Another user's file: /etc/passwd belongs to root, which the test is only
  // when it runs as root.
  if (::geteuid() != 0) {
    EXPECT_NE(CheckTaskFileTrust("/etc/passwd"), "");
  }
}
