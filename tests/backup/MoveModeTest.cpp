// Runs that delete their source files after the backup ("move mode").

#include "backup/JobResult.h"
#include "tests/backup/HandTaskJob.h"
#include "tests/support/ExternalTool.h"

#include <QFileInfo>
#include <QThread>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs whole jobs on two small source files and checks what is left afterwards in the source, the
// destination and the trash. Job() from the base fixture runs a task in this process, gathers its
// logs in LogText and deletes them, so each check sees the last run's lines only. HOME points into
// the test's folder, so the trash the tests look at is home/.local/share/Trash there. The zip
// tests reuse the same two files, with the layout number as their parameter.
class MoveModeTest : public THandTaskJob {
protected:
  MoveModeTest()
  {
    Dir.Write("src/a.txt", "alpha");
    Dir.Write("src/sub/b.txt", "beta");
  }
};

}  // namespace

TEST_F(MoveModeTest, SourceDeletionWithSynchronisationIsRefusedAndTouchesNothing)
{
  // As the review found it: both sources and copies were gone afterwards.
  const TJobResult r = Job(WriteTask("SyncMode=3\nDeleteFile=1\nVerify=0"));
  EXPECT_EQ(r.ExitCode, 6) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Invalid task configuration"));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("Deleting of files at source and synchronization are incompatible!"));
  EXPECT_EQ(Dir.Read("src/a.txt"), "alpha");
  EXPECT_EQ(Dir.Read("src/sub/b.txt"), "beta");
  // The missing destination folder shows that the job was refused before it began to copy.
  EXPECT_FALSE(QDir(Dir.File("dest")).exists());
}

TEST_F(MoveModeTest, SourceStaysWhenItsCopyCannotTakeItsName)
{
  // The two files trade folders, so that src/b.txt is announced while the copy of sub/a.txt is
  // still being written. That announcement is the intruder's trigger.
  QFile::rename(Dir.File("src/sub/b.txt"), Dir.File("src/b.txt"));
  QFile::rename(Dir.File("src/a.txt"), Dir.File("src/sub/a.txt"));
  // Copies lie under the destination with the source's full path appended: for /t/dest and /t/src
  // that is /t/dest/t/src.
  const QString copies = Dir.File("dest") + Dir.File("src");
  TIntruder intruder(copies + "/sub", Dir.File("src/b.txt"));
  // Job() would pass the fixture's own observer, so the run is started directly to get the
  // intruder in, and the log is read by hand.
  const TJobResult r = DoBackupJob(0, WriteTask("DeleteFile=1\nVerify=0"), Options, intruder, Context);
  LogText = QString::fromUtf8(Dir.Read("log/job.log"));
  // Had the intruder not made its folder, the copy would have met no obstacle and the checks below
  // would prove nothing.
  ASSERT_TRUE(intruder.Done);
  EXPECT_EQ(r.ExitCode, 4) << LogText.toStdString();
  EXPECT_EQ(Dir.Read("src/sub/a.txt"), "alpha");
  // Logged once, with what happened to it.
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Copied: \"sub/a.txt\"")));
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Copied and verified: \"sub/a.txt\"")));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("*** Error - "));
  EXPECT_THAT(LogText.toStdString(), HasSubstr((copies + "/sub/a.txt").toStdString()));
  // The other file is moved, and its copy is the source's.
  EXPECT_FALSE(QFile::exists(Dir.File("src/b.txt")));
  EXPECT_EQ(ReadWholeFile(copies + "/b.txt"), "beta");
}

TEST_F(MoveModeTest, MovedSourcesGoIntoTheTrashItMakesAndNowhereElse)
{
  // A home without ~/.local/share, and a run started in a folder of its own.
  QDir().mkpath(Dir.File("home"));
  QDir().mkpath(Dir.File("cwd"));
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process. A trash path wrongly taken as relative would
  // show up in this empty folder.
  ASSERT_TRUE(QDir::setCurrent(Dir.File("cwd")));
  const TJobResult r = Job(WriteTask("DeleteFile=1\nVerify=1"));
  // Restored before the checks, so that later tests in this process don't start in a folder that
  // goes away with this test.
  QDir::setCurrent(before);
  EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
  EXPECT_TRUE(QDir(Dir.File("cwd")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  const QString trash = Dir.File("home/.local/share/Trash");
  EXPECT_EQ(ReadWholeFile(trash + "/files/a.txt"), "alpha");
  EXPECT_TRUE(ReadWholeFile(trash + "/info/a.txt.trashinfo").contains("Path=" + Dir.File("src/a.txt").toUtf8()));
  // Masks out all but the read bits of group and others, which must both be clear: mode 0700
  // passes, 0750 fails.
  EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  EXPECT_FALSE(QFile::exists(Dir.File("src/a.txt")));
}

TEST_F(MoveModeTest, ASourceStaysWhenTheTrashCannotBeUsed)
{
  // The trash's folder cannot be made: a file holds the place of ~/.local.
  Dir.Write("home/.local", "not a folder");
  const TJobResult r = Job(WriteTask("DeleteFile=1\nVerify=1"));
  EXPECT_EQ(r.ExitCode, 4) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(("Could not delete source file: " + Dir.File("src/a.txt")).toStdString()));
  EXPECT_EQ(Dir.Read("src/a.txt"), "alpha");
  EXPECT_EQ(Dir.Read("src/sub/b.txt"), "beta");
}

TEST_F(MoveModeTest, SynchronisationPutsGoneCopiesIntoTheTrashOrKeepsThem)
{
  QDir().mkpath(Dir.File("home"));
  QDir().mkpath(Dir.File("cwd"));
  // One task file serves all three runs, so the second and third meet the copies the first one
  // made.
  const QString task = WriteTask("SyncMode=1\nUseRecycler=1");
  ASSERT_EQ(Job(task).ExitCode, 0) << LogText.toStdString();
  const QString copies = Dir.File("dest") + Dir.File("src");
  QFile::remove(Dir.File("src/a.txt"));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.File("cwd")));
  const TJobResult r = Job(task);
  QDir::setCurrent(before);
  EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
  EXPECT_TRUE(QDir(Dir.File("cwd")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_EQ(ReadWholeFile(Dir.File("home/.local/share/Trash/files/a.txt")), "alpha");
  EXPECT_FALSE(QFile::exists(copies + "/a.txt"));

  // Without a usable trash the copy stays, and the log says why.
  QFile::remove(Dir.File("src/sub/b.txt"));
  // Removes the trash filled by the second run too. HOME then names a plain file, below which no
  // folder can be made.
  QDir(Dir.File("home")).removeRecursively();
  Dir.Write("home", "not a folder");
  Job(task);
  EXPECT_EQ(ReadWholeFile(copies + "/sub/b.txt"), "beta");
  EXPECT_THAT(LogText.toStdString(), HasSubstr("*** Error deleting file: \"sub/b.txt\""));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("*** Warning: There were errors during synchronization!"));
}

namespace {

// Every member of the zip archives below dir with its content, as Python's
// zipfile reads them: "name=content" sorted.
QStringList ZipMembers(const QString& dir)
{
  // Only the last part of a member's name is kept, so sub/b.txt gives "b.txt=beta" whether or not
  // a layout stores the folder in the archive. Sorting makes the result independent of the order
  // in which archives are found.
  const TToolResult r = RunPython("import sys, zipfile, pathlib\n"
                                  "out = []\n"
                                  "for p in pathlib.Path(sys.argv[1]).rglob('*.zip'):\n"
                                  "    with zipfile.ZipFile(p) as z:\n"
                                  "        out += [i.filename.split('/')[-1] + '=' + z.read(i).decode()\n"
                                  "                for i in z.infolist() if not i.is_dir()]\n"
                                  "print('\\n'.join(sorted(out)))\n",
                                  {dir});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  // With no members Python still prints a newline; skipping empty parts turns that into an empty
  // list.
  return Out(r).split('\n', Qt::SkipEmptyParts);
}

class MoveModeZipTest : public MoveModeTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// An archive's entry is a copy only once the archive is complete, read
// back and in place: only then do the sources go.
TEST_P(MoveModeZipTest, SourcesGoOnceTheirArchiveIsInPlace)
{
  // WriteTask() leaves out its own DestMode=1 when the given lines contain "DestMode=", so the
  // parameter is the only layout in the task.
  const QString task = WriteTask(QString("DestMode=%1\nZipName=Moved\nDeleteFile=1\nVerify=0").arg(GetParam()));
  const TJobResult r = Job(task);
  EXPECT_EQ(r.ExitCode, 0) << LogText.toStdString();
  EXPECT_EQ(ZipMembers(Dir.File("dest")), (QStringList{"a.txt=alpha", "b.txt=beta"})) << LogText.toStdString();
  // Expected although the task says Verify=0: with sources about to be deleted, the archive is
  // checked all the same.
  EXPECT_THAT(LogText.toStdString(), HasSubstr("was verified"));
  EXPECT_FALSE(QFile::exists(Dir.File("src/a.txt")));
  EXPECT_FALSE(QFile::exists(Dir.File("src/sub/b.txt")));
  EXPECT_EQ(ReadWholeFile(Dir.File("home/.local/share/Trash/files/a.txt")), "alpha");
}

INSTANTIATE_TEST_SUITE_P(Layouts, MoveModeZipTest, ::testing::Values(4, 5, 7));

TEST_F(MoveModeTest, SourcesStayWhenTheirArchiveCannotTakeItsName)
{
  // A folder holds the archive's name.
  Dir.Write("dest/Moved.zip/other.txt", "in the way");
  const TJobResult r = Job(WriteTask("DestMode=4\nZipName=Moved\nDeleteFile=1\nVerify=1"));
  EXPECT_EQ(r.ExitCode, 4) << LogText.toStdString();
  EXPECT_EQ(Dir.Read("src/a.txt"), "alpha");
  EXPECT_EQ(Dir.Read("src/sub/b.txt"), "beta");
  // The folder in the way must survive as well, not be cleared to make room for the archive.
  EXPECT_EQ(Dir.Read("dest/Moved.zip/other.txt"), "in the way");
  EXPECT_FALSE(QFileInfo::exists(Dir.File("home/.local/share/Trash/files/a.txt")));
}
