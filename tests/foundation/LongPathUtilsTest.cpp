#include "foundation/LongPathUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(LongPathUtilsTest, PathsStayAsTheyAre)
{
  const QString longPath = "/" + QString(300, 'a') + "/file";
  for (const QString& p : {QString("rel/x"), QString("x"), QString("/a/b"), longPath})
    EXPECT_EQ(LongPathName(p), p);
}

TEST(LongPathUtilsTest, WrappersKeepTheirOwnResultRules)
{
  TTempDir tmp;
  // The attribute step reports a missing file before the deletion does.
  EXPECT_EQ(XlDeleteFile(tmp.File("missing"), true), SysErr::FileNotFound);
  EXPECT_EQ(XlDeleteFileIfExists(tmp.File("missing"), true), 0);

  const QString a = tmp.Write("a", "x");
  EXPECT_EQ(XlRenameFileSetAttr(a, tmp.File("b"), faReadOnly), 0);
  EXPECT_EQ(XlFileGetAttr(tmp.File("b"), true) & faReadOnly, faReadOnly);
  EXPECT_EQ(XlRenameFileSetAttr(a, tmp.File("c"), 0), SysErr::FileNotFound);
  EXPECT_TRUE(XlTryDeleteFile(tmp.File("b"), true));
  // A pipe takes no user attributes: the rename stands, the attribute
  // error comes back negated.
  ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.File("pipe")).constData(), 0600), 0);
  EXPECT_EQ(XlRenameFileSetAttr(tmp.File("pipe"), tmp.File("pipe2"), faSysFile), -SysErr::AccessDenied);
  EXPECT_TRUE(QFileInfo::exists(tmp.File("pipe2")));

  // Only settable bits reach the file: the directory bit is masked off.
  const QString f = tmp.Write("f", "x");
  EXPECT_EQ(XlFileSetAttr(f, faDirectory | faSysFile | faArchive, true), 0);
  EXPECT_EQ(XlFileGetAttr(f, true), faSysFile | faArchive);

  TFileTimestamps times;
  times.SetTimeStamps(40000.0, 40000.0);
  EXPECT_EQ(XlSetDirTimes("/", times, false, false), 0);  // a drive root is left alone
  ASSERT_TRUE(XlForceDirectories(tmp.File("d/e")));
  EXPECT_EQ(XlSetDirTimes(tmp.File("d/e"), times, false, true), 0);
  EXPECT_NEAR(XlDirectoryAge(tmp.File("d/e"), false), 40000.0, 1e-6);
  EXPECT_EQ(XlRemoveDirForced(tmp.File("d"), true), SysErr::DirNotEmpty);
  EXPECT_EQ(XlRemoveDirForced(tmp.File("d/e/"), true), 0);
}
