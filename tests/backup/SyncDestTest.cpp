#include "backup/SyncDest.h"

#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class SyncDestTest : public ::testing::Test {
protected:
  SyncDestTest()
  {
    Dir.Write("src/a.txt", "a");
    Dir.Write("src/sub/b.txt", "b");
    Dir.Write("src/sub/deeper/c.txt", "c");
    Dir.Write("src/Mixed Case.TXT", "m");
    Task.SyncMode = 1;
  }

  void Run() { Job.Run(); }

  // The entry's folder in the destination: where a.txt (in any case) landed.
  QString EntryDest() const
  {
    for (QDirIterator it(Dir.File("dest"), {"a.txt", "A.TXT"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
      return QFileInfo(it.next()).path();
    return {};
  }

  TTempDir Dir;
  TTestRun Job{Dir};
  TBackupTask& Task = Job.Task;
  const int& ExitCode = Job.ExitCode;
  const QString& LogText = Job.LogText;
};

}  // namespace

TEST_F(SyncDestTest, ASynchronisedDestinationMirrorsTheSourceForRsync)
{
  TN_REQUIRE_TOOL("rsync");
  Run();
  const QString dst = EntryDest();
  ASSERT_FALSE(dst.isEmpty()) << LogText.toStdString();
  // Things the source no longer has.
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/gone.txt", "g");
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/olddir/x.txt", "x");
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/sub/old.txt", "o");
  QFile::remove(Dir.File("src/sub/deeper/c.txt"));
  QDir(Dir.File("src/sub/deeper")).removeRecursively();
  Run();
  EXPECT_EQ(ExitCode, 0) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("  ->  Synchronize: ")) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("File was deleted: \"gone.txt\""));
  EXPECT_TRUE(LogText.contains("Directory was deleted: \"olddir\" (1 file)"));
  EXPECT_TRUE(LogText.contains("Directory was deleted: \"sub/deeper\" (1 file)")) << LogText.toStdString();

  const TToolResult rsync =
      RunTool(FindTool("rsync"), {"-rcn", "--delete", "--itemize-changes", Dir.File("src") + "/", dst + "/"});
  EXPECT_EQ(rsync.ExitCode, 0) << rsync.Err.toStdString();
  EXPECT_EQ(rsync.Out, QByteArray());

  Run();  // nothing left to do
  EXPECT_TRUE(LogText.contains("    => Status: No files deleted")) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("    => Status: No files copied")) << LogText.toStdString();
}

TEST_F(SyncDestTest, NamesMappedByTheCopyAreNotTakenForGoneFiles)
{
  Task.FnMode = TTextChange::tcLower;
  Task.ReplMode = TCharRepl::cpSimple;
  Task.ReplChar = u'_';
  Dir.Write("src/sub/odd:name?.txt", "q");
  Run();
  Run();
  EXPECT_TRUE(LogText.contains("    => Status: No files deleted")) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("    => Status: No files copied")) << LogText.toStdString();
  EXPECT_FALSE(LogText.contains("Warning: There were errors during synchronization!"));
}

TEST_F(SyncDestTest, ADestinationOutsideTheBaseFolderIsRefused)
{
  Run();
  const QString dst = EntryDest();
  ASSERT_FALSE(dst.isEmpty());
  // The entry's folder becomes a link to a folder outside the backup.
  Dir.Write("outside/keep.txt", "k");
  ASSERT_TRUE(QDir(dst).removeRecursively());
  ASSERT_TRUE(QFile::link(Dir.File("outside"), dst));
  Run();
  EXPECT_TRUE(QFile::exists(Dir.File("outside/keep.txt")));
  EXPECT_TRUE(LogText.contains("is not inside the backup folder")) << LogText.toStdString();
  EXPECT_EQ(ExitCode, 4);
}

TEST_F(SyncDestTest, LinksAtTheDestinationAreNeverEntered)
{
  Run();
  const QString dst = EntryDest();
  Dir.Write("outside/keep.txt", "k");
  ASSERT_TRUE(QFile::link(Dir.File("outside"), dst + "/linked"));
  Run();
  EXPECT_TRUE(QFile::exists(Dir.File("outside/keep.txt")));
  EXPECT_FALSE(QFileInfo(dst + "/linked").isSymLink());  // the link itself was gone from the source
}

TEST_F(SyncDestTest, AFailedDeletionIsAnErrorOfTheSynchronisation)
{
  Run();
  const QString dst = EntryDest();
  Dir.Write(QDir(Dir.Path()).relativeFilePath(dst) + "/sub/gone.txt", "g");
  TUnwritableDir locked(dst + "/sub");
  if (!locked.Ok())
    GTEST_SKIP() << "no way to make a folder unwritable here";
  Run();
  EXPECT_TRUE(QFile::exists(dst + "/sub/gone.txt"));
  EXPECT_TRUE(LogText.contains("Error deleting file: \"sub/gone.txt\"")) << LogText.toStdString();
  EXPECT_TRUE(LogText.contains("  *** Warning: There were errors during synchronization!"));
}

TEST_F(SyncDestTest, AMissingSourceDeletesNothing)
{
  Run();
  const QString dst = EntryDest();
  TSyncSetup setup;
  setup.Task = &Task;
  setup.BaseDir = Dir.File("dest");
  QStringList lines;
  TRunSink sink;
  sink.Line = [&](int, const QString& text) { lines << text; };
  sink.Error = [&](int, const QString& group, const QString& text, int) { lines << group + ": " + text; };
  TFileOps ops(sink, TFileOpsSettings{});
  TSyncDest sync(setup, ops);
  int deleted = 0;
  int errors = 0;
  EXPECT_FALSE(sync.SyncEntryLocal(Task.Entries[0], Dir.File("unplugged"), dst, deleted, errors));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(lines.contains("S: Synchronize - Directory \"" + Dir.File("unplugged") + "\" not found!"))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(QFile::exists(dst + "/a.txt"));
}
