#include "foundation/FileActions.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(FileActionsTest, ActionsKeepTheirOwnResultRules)
{
  TTempDir tmp;
  // The attribute step reports a missing file before the deletion does.
  EXPECT_EQ(DeleteFileClearing(tmp.File("missing"), true), SysErr::FileNotFound);
  EXPECT_EQ(DeleteFileIfExists(tmp.File("missing"), true), 0);

  const QString a = tmp.Write("a", "x");
  EXPECT_EQ(RenameSetAttr(a, tmp.File("b"), faReadOnly), 0);
  EXPECT_EQ(FileGetAttr(tmp.File("b"), true) & faReadOnly, faReadOnly);
  EXPECT_EQ(RenameSetAttr(a, tmp.File("c"), 0), SysErr::FileNotFound);
  EXPECT_TRUE(TryDeleteFile(tmp.File("b"), true));
  // A pipe takes no user attributes: the rename stands, the attribute
  // error comes back negated.
  ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.File("pipe")).constData(), 0600), 0);
  EXPECT_EQ(RenameSetAttr(tmp.File("pipe"), tmp.File("pipe2"), faSysFile), -SysErr::AccessDenied);
  EXPECT_TRUE(QFileInfo::exists(tmp.File("pipe2")));

  // Only settable bits reach the file: the directory bit is masked off.
  const QString f = tmp.Write("f", "x");
  EXPECT_EQ(SetSettableAttr(f, faDirectory | faSysFile | faArchive, true), 0);
  EXPECT_EQ(FileGetAttr(f, true), faSysFile | faArchive);

  TFileTimestamps times;
  times.SetTimeStamps(40000.0, 40000.0);
  EXPECT_EQ(ApplyDirTimes("/", times, false, false), 0);  // a drive root is left alone
  ASSERT_TRUE(ForceDirectories(tmp.File("d/e")));
  EXPECT_EQ(ApplyDirTimes(tmp.File("d/e"), times, false, true), 0);
  EXPECT_NEAR(GetDirAge(tmp.File("d/e"), true), 40000.0, 1e-6);
  EXPECT_EQ(RemoveFolderClearing(tmp.File("d"), true), SysErr::DirNotEmpty);
  EXPECT_EQ(RemoveFolderClearing(tmp.File("d/e/"), true), 0);
}
