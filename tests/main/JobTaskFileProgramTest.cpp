// Restore, verify and cleanup task files as users write them, run by the
// program itself: a file cut off runs nothing; a cleanup of orphans whose
// folder to compare with is gone deletes nothing; a backup folder that is
// a link is worked through once resolved; values outside their bounds and
// runs that select nothing are said on standard error.
#include "foundation/DriveUtils.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString Logs(const TProgramSandbox& box)
{
  QString text;
  for (QDirIterator it(box.Home(), {"*.log"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly))
      text += QString::fromUtf8(f.readAll());
  }
  return text;
}

class JobTaskFileProgram : public testing::Test {
protected:
  void SetUp() override
  {
    Put("data/old.txt", "written long ago", 60);
    Put("data/sub/older.txt", "older still", 90);
    Put("data/new.txt", "today", 0);
    Put("origin/new.txt", "today", 0);
  }

  void Put(const QString& rel, const QByteArray& data, int daysAgo) const
  {
    const QString path = Box.Write(rel, data);
    const QString stamp = QDateTime::currentDateTime().addDays(-daysAgo).toString("yyyy-MM-dd HH:mm:ss");
    ASSERT_EQ(RunTool("touch", {"-d", stamp, path}).ExitCode, 0);
  }

  // A task file as a user types it (UTF-8, CR LF), for the owner only.
  QString Task(const QString& name, const QString& text) const
  {
    const QString path = Box.Write(name, text.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }

  TProgramSandbox Box;
};

// A file cut off before its line end: nothing is deleted, restored or
// compared, and the reason is on standard error and in the log.
TEST_F(JobTaskFileProgram, AFileCutInTheMiddleOfALineRunsNothing)
{
  struct TCase {
    const char* Option;
    const char* Name;
    QString Text;  // printf's format, its %s the data folder
  } cases[] = {
      {"/clean", "cut.cuj", "[Cleanup]\\r\\nDirectory=%s"},
      {"/clean", "cut-mode.cuj", "[Cleanup]\\r\\nDirectory=%s\\r\\nSubject=0\\r\\nMo"},
      {"/restore", "cut.rsj", "[Restore]\\r\\nSource=%s\\r\\nDestDir=" + Box.Path("restored") + "\\r\\nOverwr"},
      {"/verify", "cut.vfj", "[Verify]\\r\\nSource=%s\\r\\nOrigin=0\\r\\nDestDir=" + Box.Path("origin")},
  };
  const QStringList before = RelativeFilesBelow(Box.Path("data"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString task = Box.Path(c.Name);
    ASSERT_EQ(RunTool("sh", {"-c", "printf \"$1\" \"$2\" > \"$3\" && chmod 600 \"$3\"", "sh", c.Text,
                             Box.Path("data"), task})
                  .ExitCode,
              0);
    const TProgramRun run = Box.Run({c.Option, task});
    EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
    const QString why = "The task file \"" + task + "\" ends in the middle of a line: it may be cut off";
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(why)) << run.Err.toStdString();
    EXPECT_TRUE(Logs(Box).contains("  *** " + why)) << Logs(Box).toStdString();
    EXPECT_EQ(RelativeFilesBelow(Box.Path("data")), before);
    EXPECT_FALSE(QFileInfo::exists(Box.Path("restored")));
    EXPECT_FALSE(QString::fromUtf8(run.Err).contains("Verify")) << "nothing was compared";
  }
}

// The missing keys are named; the same file with them runs.
TEST_F(JobTaskFileProgram, ACleanupFileWithoutSubjectAndModeIsRefusedUntilItHasThem)
{
  const QString task = Task("bare.cuj", "[Cleanup]\r\nDirectory=" + Box.Path("data") + "\r\n");
  TProgramRun run = Box.Run({"/clean", task});
  EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.Err).contains("lacks what the job cannot run without: [Cleanup] Subject, [Cleanup] Mode"))
      << run.Err.toStdString();
  EXPECT_EQ(RelativeFilesBelow(Box.Path("data")).size(), 3);
  Task("bare.cuj", "[Cleanup]\r\nDirectory=" + Box.Path("data") + "\r\nSubject=0\r\nMode=1\r\nTimeCount=30\r\n");
  run = Box.Run({"/clean", task});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RelativeFilesBelow(Box.Path("data")), QStringList{"new.txt"});
}

// Orphans judged against a folder that is not there: all would count as
// orphaned, so nothing is deleted and the run ends with code 3.
TEST_F(JobTaskFileProgram, OrphansAgainstAMissingFolderDeleteNothing)
{
  // The disk's mount point, below /mnt, where nothing is mounted.
  const QString disk = "/mnt/tn-unplugged-disk";
  const QString unplugged = AbsentVolumeFolder(disk).isEmpty() ? "\"" + disk + "\" does not exist"
                                                               : "The volume \"" + disk + "\" is not mounted";
  struct TCase {
    const char* Name;
    QString Keys;
    QString Reason;
  } cases[] = {
      {"missing", "Sync=2\r\nSyncDir=" + Box.Path("gone") + "\r\n", "\"" + Box.Path("gone") + "\" does not exist"},
      {"a file", "Sync=2\r\nSyncDir=" + Box.Path("data/new.txt") + "\r\n",
       "\"" + Box.Path("data/new.txt") + "\" is not a folder"},
      // A drive folder of a disk that is not plugged in.
      {"unplugged", "Sync=1\r\nDriveId=Drv?\r\n", unplugged},
  };
  Put("data/Drv_mnt_tn-unplugged-disk/photo.jpg", "a photo", 5);
  const QStringList before = RelativeFilesBelow(Box.Path("data"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString task = Task("orphans.cuj", "[Cleanup]\r\nDirectory=" + Box.Path("data") +
                                                 "\r\nSubject=0\r\nMode=0\r\nTimeCount=1\r\n" + c.Keys);
    const TProgramRun run = Box.Run({"/clean", task});
    EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
    const QString why = c.Reason + ": the folder to compare with is not available";
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(why)) << run.Err.toStdString();
    EXPECT_TRUE(Logs(Box).contains("  *** " + why)) << Logs(Box).toStdString();
    EXPECT_EQ(RelativeFilesBelow(Box.Path("data")), before);
  }
  // Against the folder that is there only the orphans go.
  const TProgramRun run = Box.Run(
      {"/clean", Task("orphans.cuj", "[Cleanup]\r\nDirectory=" + Box.Path("data") + "\r\nSubject=0\r\nMode=0\r\n"
                                     "TimeCount=1\r\nSync=2\r\nSyncDir=" + Box.Path("origin") + "\r\n")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(RelativeFilesBelow(Box.Path("data")), QStringList{"new.txt"});
}

// A backup folder that is a link: the run works below the folder it leads
// to, says so, keeps that folder, and ends without an error.
TEST_F(JobTaskFileProgram, ABackupFolderThatIsALinkIsResolvedOnce)
{
  ASSERT_TRUE(QFile::link(Box.Path("data"), Box.Path("current")));
  const TProgramRun run = Box.Run({"/clean", Task("link.cuj", "[Cleanup]\r\nDirectory=" + Box.Path("current") +
                                                                  "\r\nSubject=0\r\nMode=0\r\nTimeCount=1\r\n")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString() << Logs(Box).toStdString();
  EXPECT_EQ(RelativeFilesBelow(Box.Path("data")), QStringList());
  EXPECT_TRUE(QFileInfo(Box.Path("data")).isDir()) << "the folder the link leads to stays";
  EXPECT_EQ(QFileInfo(Box.Path("current")).symLinkTarget(), Box.Path("data"));
  const QString log = Logs(Box);
  const QString data = QFileInfo(Box.Path("data")).canonicalFilePath();
  EXPECT_TRUE(log.contains("\"" + Box.Path("current") + "\" is a link to \"" + data + "\""))
      << log.toStdString();
  EXPECT_TRUE(log.contains("  Status: OK (3 files deleted)")) << log.toStdString();
  EXPECT_FALSE(log.contains("Not a directory")) << log.toStdString();
}

// A value outside its bounds is said, with the value taken; a run that
// selects nothing says so; a folder given as a task file says what it is.
TEST_F(JobTaskFileProgram, WarningsAndEmptySelectionsAreSaidOnStandardError)
{
  const QString cuj = Task("odd.cuj", "[Cleanup]\r\nDirectory=" + Box.Path("data") +
                                          "\r\nSubject=0\r\nMode=abc\r\nTimeCount=600\r\n");
  TProgramRun run = Box.Run({"/clean", cuj});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QString warning = "*** Warning: Task file \"" + cuj + "\", section [Cleanup], key Mode: \"abc\" is no number, 2 is taken";
  EXPECT_TRUE(QString::fromUtf8(run.Err).contains(warning)) << run.Err.toStdString();
  EXPECT_TRUE(Logs(Box).contains("  " + warning)) << Logs(Box).toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.Err).contains("==> No matching files for Cleanup found!")) << run.Err.toStdString();
  EXPECT_EQ(RelativeFilesBelow(Box.Path("data")).size(), 3) << "600 weeks ago nothing was written";

  const QString rsj = Task("none.rsj", "[Restore]\r\nSource=" + Box.Path("data") + "\r\nDestDir=" +
                                           Box.Path("restored") + "\r\nFilterMode=1\r\nFilter=*.none\r\n");
  run = Box.Run({"/restore", rsj});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.Err).contains("==> No matching files for Restore found!")) << run.Err.toStdString();

  QDir().mkpath(Box.Path("folder.cuj"));
  run = Box.Run({"/clean", Box.Path("folder.cuj")});
  EXPECT_EQ(run.ExitCode, 6) << run.Err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.Err).contains("\"" + Box.Path("folder.cuj") + "\" is a folder, not a task file"))
      << run.Err.toStdString();
}

}  // namespace
