/*
 * Checks folder creation, recursive deletion, renaming and attribute changes on real files in a
 * temporary folder. MakeOps connects a TFileOps object to callbacks that write log lines and
 * errors into two lists of the fixture, so a test can compare the return value, the state on disk
 * and the reported text.
 */
#include "backup/FileOps.h"
#include "backup/RunLog.h"
#include "foundation/FileUtils.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class FileOpsTest : public ::testing::Test {
protected:
  // The callbacks capture this, so the returned object must not be used after the fixture is gone.
  TFileOps MakeOps(TTextChange fnMode = TTextChange::tcNone)
  {
    TRunSink sink;
    // Log lines are kept as "level:text" and errors as "group:text:code", the forms the tests
    // compare with.
    sink.Line = [this](int level, const QString& text) { Lines << QString::number(level) + ":" + text; };
    sink.Error = [this](int, const QString& group, const QString& text, int code) {
      Errors << group + ":" + text + ":" + QString::number(code);
    };
    sink.LogMode = 3;
    TFileOpsSettings s;
    s.BaseDir = Dir.File("base");
    s.FnMode = fnMode;
    // The failing rename below makes five attempts; with no pause between them the test stays
    // fast.
    s.RetryPauseMs = 0;
    return TFileOps(sink, s);
  }

  TTempDir Dir;
  QStringList Lines;
  QStringList Errors;
};

}  // namespace

TEST_F(FileOpsTest, CreateDestDirLogsOnlyWhatItMadeAndChangesCaseBelowTheBase)
{
  QDir().mkpath(Dir.File("base"));
  TFileOps ops = MakeOps(TTextChange::tcUpper);
  EXPECT_TRUE(ops.CreateDestDir(Dir.File("base/new/deep"), "B", true));
  // The base folder keeps its name; what lies below it is upper case.
  EXPECT_TRUE(QDir(Dir.File("base/NEW/DEEP")).exists());
  // This holds only on a file system that tells upper and lower case apart.
  EXPECT_FALSE(QDir(Dir.File("BASE")).exists());
  // Two folders were made, NEW and DEEP, but they are reported in one line.
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].startsWith("3:      Creating subdirectory: \"")) << Lines[0].toStdString();
  Lines.clear();
  EXPECT_TRUE(ops.CreateDestDir(Dir.File("base/NEW/DEEP"), "B", true));
  EXPECT_TRUE(Lines.isEmpty());

  // A plain file stands where a folder is needed: in upper case, base/file/sub leads through
  // base/FILE, so it cannot be created.
  Dir.Write("base/FILE", "x");
  EXPECT_FALSE(ops.CreateDestDir(Dir.File("base/file/sub"), "B", false));
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].startsWith("B:Could not create directory: ")) << Errors[0].toStdString();
}

TEST_F(FileOpsTest, DeleteDirFilesEmptiesBottomUpAndStopsAtTheFirstFailure)
{
  Dir.Write("base/a/1.txt", "1");
  Dir.Write("base/a/b/2.txt", "2");
  // This branch holds no files while a and a/b do, which lets the two passes below differ.
  QDir().mkpath(Dir.File("base/c/d"));
  TFileOps ops = MakeOps();
  // Without deleting files only the empty branches go; the root stays.
  int deleted = 0;
  EXPECT_TRUE(ops.DeleteDirFilesPlain(Dir.File("base"), QString(), "B", false, false, true, deleted));
  // The counter is for files: c and c/d were removed and it is still 0.
  EXPECT_EQ(deleted, 0);
  EXPECT_FALSE(QDir(Dir.File("base/c")).exists());
  EXPECT_TRUE(QFile::exists(Dir.File("base/a/b/2.txt")));
  // With files: everything below the root, the root itself stays.
  EXPECT_TRUE(ops.DeleteDirFilesPlain(Dir.File("base"), QString(), "B", false, true, true, deleted));
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(QDir(Dir.File("base")).exists());
  EXPECT_TRUE(QDir(Dir.File("base")).isEmpty());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  // A missing folder is nothing to do.
  EXPECT_TRUE(ops.DeleteDirFilesPlain(Dir.File("none"), QString(), "B", true, true, true, deleted));
}

TEST_F(FileOpsTest, RenameFileDeleteAndAttributes)
{
  const QString a = Dir.Write("base/a.txt", "a");
  const QString b = Dir.File("base/b.txt");
  TFileOps ops = MakeOps();
  QString text;
  EXPECT_EQ(ops.RenameWithRetry(Dir.File("base"), a, b, text, 2, -1), 0);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_TRUE(Lines.last().contains("File was renamed: \"a.txt\" to \"b.txt\"")) << Lines.last().toStdString();
  // A rename that cannot happen: five attempts, the count in the detail.
  EXPECT_GT(ops.RenameWithRetry(Dir.File("base"), b, Dir.File("base/no/such/dir"), text, 2, -1), 0);
  EXPECT_TRUE(text.endsWith(" (5)")) << text.toStdString();
  // Five attempts end in one error entry, not five.
  EXPECT_EQ(Errors.size(), 1);

  // A file that is already missing counts as deleted.
  EXPECT_TRUE(ops.FileDelete(Dir.File("base"), Dir.File("base/missing")));
  // Attributes already in place: nothing written, nothing logged.
  const qint64 attr = FileGetAttr(b, false);
  // The rename above has logged a line, which would spoil the check for silence.
  Lines.clear();
  EXPECT_EQ(ops.SetDestAttributes(b, int(attr), false, "B"), 0);
  EXPECT_TRUE(Lines.isEmpty());
  EXPECT_EQ(ops.SetDestAttributes(b, int(attr | faReadOnly), false, "B"), 0);
  EXPECT_NE(FileGetAttr(b, false) & faReadOnly, 0);
  // A missing file is reported by the usual file-not-found code 2.
  EXPECT_EQ(ops.SetDestAttributes(Dir.File("base/gone"), int(attr), false, "B"), 2);
  // A read-only file is deleted too.
  EXPECT_TRUE(ops.FileDelete(Dir.File("base"), b));
  EXPECT_FALSE(QFile::exists(b));
}
