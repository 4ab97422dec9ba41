// Old versions of a replaced copy: numbered rotation, two-digit leftovers,
// the age limit with its minimum, dated names, and the version folders.
#include "backup/OldVersions.h"
#include "backup/SecurityCopies.h"
#include "foundation/FileUtils.h"
#include "foundation/Preferences.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TSecSettings Numbered(int maxHist, int ageInWeeks = 0, int minHist = 0)
{
  TSecSettings s;
  s.FileSuffix = "#";
  s.MaxHist = maxHist;
  s.AgeInWeeks = ageInWeeks;
  s.MinHist = minHist;
  return s;
}

QStringList Files(const TTempDir& dir)
{
  return QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void Age(const QString& path, const char* when)
{
  ASSERT_EQ(RunTool(FindTool("touch"), {"-d", when, path}).ExitCode, 0);
}

}  // namespace

TEST(OldVersions, NumberedVersionsMoveUpAndLeftoversAboveTheLimitGo)
{
  TTempDir dir;
  for (const char* v : {"1", "2", "3", "4", "10"})
    dir.Write(QString("a.%1.txt").arg(v), QByteArray("version ") + v);
  dir.Write("a.txt", "current");
  const TSecSettings s = Numbered(3);
  const TVersionName names = MakeVersionName(s, dir.Path(), dir.File("a.txt"), dir.File("a.txt"), QDateTime(), {});
  const QString old = RotateOldVersions(s, names, NowDateTime(), PlainVersionOps());
  EXPECT_EQ(old, dir.File("a.1.txt"));
  ASSERT_EQ(KeepReplacedCopy(dir.File("a.txt"), old, PlainVersionOps()), 0);
  EXPECT_EQ(Files(dir), QStringList({"a.1.txt", "a.2.txt", "a.3.txt", "a.txt"}));
  EXPECT_EQ(dir.Read("a.1.txt"), "current");
  EXPECT_EQ(dir.Read("a.2.txt"), "version 1");
  EXPECT_EQ(dir.Read("a.3.txt"), "version 2");
  // The copy stays under its name until the new one replaces it.
  EXPECT_EQ(dir.Read("a.txt"), "current");
}

TEST(OldVersions, TwoDigitVersionIsFoundAndTakesTheOneDigitName)
{
  TTempDir dir;
  dir.Write("a.01.txt.gz", "was two digits");
  const TSecSettings s = Numbered(3);
  const TVersionName names =
      MakeVersionName(s, dir.Path(), dir.File("a.txt"), dir.File("a.txt.gz"), QDateTime(), {});
  EXPECT_EQ(RotateOldVersions(s, names, NowDateTime(), PlainVersionOps()), dir.File("a.1.txt.gz"));
  EXPECT_EQ(Files(dir), QStringList({"a.2.txt.gz"}));
  // Ten versions or more are written with two digits; version 1 is free,
  // so version 2 keeps its place.
  const TVersionName many = MakeVersionName(Numbered(12), dir.Path(), dir.File("a.txt"), dir.File("a.txt.gz"), {}, {});
  EXPECT_EQ(RotateOldVersions(Numbered(12), many, NowDateTime(), PlainVersionOps()), dir.File("a.01.txt.gz"));
  EXPECT_EQ(Files(dir), QStringList({"a.2.txt.gz"}));
}

// A run killed during the rotation leaves a gap: the next rotation fills it
// and loses nothing; a run killed after the replaced copy was kept (version
// 1 is a second name of the copy) does not keep the same copy twice.
TEST(OldVersions, AGapOfAKilledRotationIsFilledAndNoVersionIsLost)
{
  struct TCase {
    QStringList Before;  // versions present, with their contents
    QStringList After;   // contents of versions 1 to 4 afterwards ("" none)
  } cases[] = {
      {{"1", "2", "3", "4"}, {"current", "1", "2", "3"}},    // a full set drops the oldest
      {{"", "2", "3", "4"}, {"current", "2", "3", "4"}},     // killed after 1 moved up
      {{"1", "", "3", "4"}, {"current", "1", "3", "4"}},     // killed after 2 moved up
      {{"1", "2", "", "4"}, {"current", "1", "2", "4"}},
      {{"", "", "", "4"}, {"current", "", "", "4"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before.join(',').toStdString());
    TTempDir dir;
    for (int n = 1; n <= 4; ++n)
      if (!c.Before[n - 1].isEmpty())
        dir.Write(QString("a.%1.txt").arg(n), c.Before[n - 1].toUtf8());
    dir.Write("a.txt", "current");
    const TSecSettings s = Numbered(4);
    const TVersionName names = MakeVersionName(s, dir.Path(), dir.File("a.txt"), dir.File("a.txt"), QDateTime(), {});
    EXPECT_EQ(KeepAsOldVersion(s, names, dir.File("a.txt"), NowDateTime(), PlainVersionOps()), dir.File("a.1.txt"));
    for (int n = 1; n <= 4; ++n) {
      const QString path = dir.File(QString("a.%1.txt").arg(n));
      EXPECT_EQ(QFile::exists(path) ? QString::fromUtf8(dir.Read(QString("a.%1.txt").arg(n))) : QString(),
                c.After[n - 1])
          << n;
    }
    // Stopped before the new copy took the name: the next run keeps nothing twice.
    EXPECT_EQ(KeepAsOldVersion(s, names, dir.File("a.txt"), NowDateTime(), PlainVersionOps()), dir.File("a.1.txt"));
    EXPECT_EQ(dir.Read("a.2.txt"), c.After[1].toUtf8());
  }
}

TEST(OldVersions, AgeLimitDropsOldVersionsButKeepsTheMinimum)
{
  TN_REQUIRE_TOOL("touch");
  struct TCase {
    int MinHist;
    QStringList Expected;
  } cases[] = {
      {2, {"a.2.txt"}},  // version 1 moves up whatever its age; version 2 is past the limit
      {1, {}},           // only the copy just replaced is sure to stay
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.MinHist);
    TTempDir dir;
    dir.Write("a.1.txt", "v1");
    dir.Write("a.2.txt", "v2");
    Age(dir.File("a.1.txt"), "30 days ago");
    Age(dir.File("a.2.txt"), "40 days ago");
    const TSecSettings s = Numbered(3, 2, c.MinHist);
    const TVersionName names = MakeVersionName(s, dir.Path(), dir.File("a.txt"), dir.File("a.txt"), QDateTime(), {});
    RotateOldVersions(s, names, NowDateTime(), PlainVersionOps());
    EXPECT_EQ(Files(dir), c.Expected);
    if (c.MinHist == 2)
      EXPECT_EQ(dir.Read("a.2.txt"), "v1");
  }
}

TEST(OldVersions, DatedVersionCarriesTheReplacedCopysTime)
{
  TTempDir dir;
  TSecSettings s;
  s.FileSuffix = "%fdate%";
  const QDateTime replaced(QDate(2024, 1, 2), QTime(3, 4, 5));
  const TVersionName names = MakeVersionName(s, dir.Path(), dir.File("a.txt"), dir.File("a.txt.enc"), replaced, {});
  EXPECT_EQ(RotateOldVersions(s, names, NowDateTime(), PlainVersionOps()), dir.File("a.2024-01-02-03-04.txt.enc"));
}

TEST(OldVersions, VersionFolderOfEachMode)
{
  struct TCase {
    TSecDirMode Mode;
    const char* Expected;
  } cases[] = {
      {TSecDirMode::sdNone, "/b/drv/src/sub/"},
      {TSecDirMode::sdSubDir, "/b/drv/src/sub/old/"},
      {TSecDirMode::sdSepDir, "/b/drv/src/old/sub/"},
      {TSecDirMode::sdRootDir, "/b/old/drv/src/sub/"},
      {TSecDirMode::sdRootDrive, "/b/drv/old/src/sub/"},
      {TSecDirMode::sdRootDate, "/b/drv/old-2026-03-05/src/sub/"},
  };
  for (const TCase& c : cases) {
    TSecSettings s;
    s.DirMode = c.Mode;
    s.DirPrefix = "old";
    EXPECT_EQ(OldVersionDir(s, "/b/drv/src/sub", "/b/drv/src", "/b", QDate(2026, 3, 5)), QString(c.Expected))
        << int(c.Mode);
  }
}

TEST(OldVersions, VersionFolderNeverClimbsOutOfTheDestination)
{
  for (const char* prefix : {"..", "../../etc", "a/../../b"}) {
    TSecSettings s;
    s.DirMode = TSecDirMode::sdSubDir;
    s.DirPrefix = prefix;
    const QString dir = OldVersionDir(s, "/b/drv/src/sub", "/b/drv/src", "/b", QDate(2026, 3, 5));
    EXPECT_TRUE(dir.startsWith("/b/drv/src/sub/")) << dir.toStdString();
    EXPECT_FALSE(dir.contains("/../")) << dir.toStdString();
    EXPECT_EQ(dir.count(u'/'), 6) << dir.toStdString();  // one folder below sub
  }
}
