#include "backup/BackupTask.h"
#include "backup/TaskChecks.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TBackupTask TaskWith(const QString& dest, const QStringList& sources, int destMode = DestModes::FullPath)
{
  TBackupTask task;
  task.Destination = dest;
  task.DestMode = destMode;
  for (const QString& s : sources) {
    TExtensionList e;
    e.SPath = e.VPath = s;
    e.Selected = true;
    task.Entries.Add(e);
  }
  return task;
}

struct TOverlapCase {
  const char* Name;
  const char* Dest;  // below the temporary folder
  const char* Source;
  bool Refused;
};

void PrintTo(const TOverlapCase& c, std::ostream* os)
{
  *os << c.Name;
}

}  // namespace

class TaskOverlapTest : public ::testing::TestWithParam<TOverlapCase> {};

// Path prefixes in both directions, ending at a "/": a look-alike name is
// no overlap, a source inside the destination is one.
TEST_P(TaskOverlapTest, SourceAndDestinationMayNotLieInsideEachOther)
{
  const TOverlapCase& c = GetParam();
  TTempDir dir;
  for (const char* p : {"data/work", "data/backup/old", "databackup", "other"})
    QDir().mkpath(dir.File(p));
  const TBackupTask task = TaskWith(dir.File(c.Dest), {dir.File(c.Source)});
  const TTaskCheck check = CheckDestination(task);
  EXPECT_EQ(!check.Ok(), c.Refused);
  if (c.Refused) {
    EXPECT_EQ(check.Error, TTaskCheckError::Overlap);
    EXPECT_EQ(check.Message, "Overlapping of source and destination directories is not allowed!");
  }
  // What the editor and the wizard save is what the run accepts: the same verdict.
  EXPECT_EQ(ValidateTask(task).Ok(), check.Ok());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskOverlapTest,
    ::testing::Values(TOverlapCase{"destination inside the source", "data/backup", "data", true},
                      TOverlapCase{"source inside the destination", "data/backup", "data/backup/old", true},
                      TOverlapCase{"the same folder", "data/work", "data/work", true},
                      TOverlapCase{"destination not yet made inside the source", "data/new/b", "data", true},
                      TOverlapCase{"look-alike name beside the source", "databackup", "data", false},
                      TOverlapCase{"look-alike name beside the destination", "data", "databackup", false},
                      TOverlapCase{"siblings", "other", "data/work", false}));

TEST(TaskChecksTest, ALinkCannotHideAnOverlap)
{
  TTempDir dir;
  QDir().mkpath(dir.File("data/sub"));
  ASSERT_TRUE(QFile::link(dir.File("data"), dir.File("alias")));
  const TTaskCheck check = CheckDestination(TaskWith(dir.File("alias/sub/backup"), {dir.File("data")}));
  EXPECT_EQ(check.Error, TTaskCheckError::Overlap);
}

TEST(TaskChecksTest, AnEntryOfSingleFilesMayHoldTheDestination)
{
  TTempDir dir;
  QDir().mkpath(dir.File("data"));
  TBackupTask task = TaskWith(dir.File("data/backup"), {dir.File("data")});
  task.Entries[0].SubDirMode = TSubDirMode::sdmFiles;
  EXPECT_TRUE(CheckDestination(task).Ok());
}

TEST(TaskChecksTest, MissingSourcesAndDestinationAreReported)
{
  EXPECT_EQ(CheckDestination(TaskWith("/tmp/x", {})).Error, TTaskCheckError::NoSources);
  EXPECT_EQ(CheckDestination(TaskWith("  ", {"/tmp"})).Error, TTaskCheckError::NoDestination);
  TBackupTask ftp = TaskWith(QString(), {"/tmp"});
  ftp.BuFtp = true;
  EXPECT_EQ(CheckDestination(ftp).Error, TTaskCheckError::NoDestination);
  ftp.FtpPar.Host = "server";
  ftp.FtpPar.Username = "me";
  EXPECT_TRUE(CheckDestination(ftp).Ok());
}

TEST(TaskChecksTest, MethodsNeedUniqueRootNamesOrOneDrive)
{
  // Two last names "Data": refused only where the layout names folders by them.
  TBackupTask task = TaskWith("/nonexistent/backup", {"/tmp/a/Data", "/tmp/b/Data"}, DestModes::ByRootDirectory);
  EXPECT_EQ(CheckMethodSources(task).Error, TTaskCheckError::RootNamesClash);
  task.DestMode = DestModes::ZipPerRootDir;
  EXPECT_EQ(CheckMethodSources(task).Error, TTaskCheckError::RootNamesClash);
  task.DestMode = DestModes::FullPath;
  EXPECT_TRUE(CheckMethodSources(task).Ok());
  // A single source never clashes.
  EXPECT_TRUE(CheckMethodSources(TaskWith("/x", {"/tmp/a/Data"}, DestModes::ByRootDirectory)).Ok());
  // Sources on two file systems (/ and /proc are mounted apart everywhere).
  TBackupTask drives = TaskWith("/nonexistent/backup", {"/tmp", "/proc/self"}, DestModes::FullPath);
  const TTaskCheck c = CheckMethodSources(drives);
  EXPECT_EQ(c.Error, TTaskCheckError::SeveralDrives);
  EXPECT_TRUE(c.Message.contains("\"Separate directories for drives\"")) << c.Message.toStdString();
  drives.DestMode = DestModes::SeparateDrives;
  EXPECT_TRUE(CheckMethodSources(drives).Ok());
  drives.DestMode = DestModes::ZipPerDriveAndSubDir;
  EXPECT_TRUE(CheckMethodSources(drives).Ok());
}

TEST(TaskChecksTest, OnlyTheRootItselfCountsAsRootOfTheSourceDrive)
{
  // "/" is the drive of /tmp here only when /tmp is no mount of its own.
  TBackupTask task = TaskWith("/", {"/usr"}, DestModes::OneZip);
  EXPECT_TRUE(DestOnSourceRoot(task));
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::DestOnSourceRoot);
  task.DestMode = DestModes::SeparateDrives;
  EXPECT_FALSE(DestOnSourceRoot(task));
  // A folder on the root's file system is no root.
  EXPECT_FALSE(DestOnSourceRoot(TaskWith("/nonexistent-backup", {"/usr"}, DestModes::OneZip)));
}

TEST(TaskChecksTest, DestinationNamesAreCheckedComponentByComponent)
{
  EXPECT_TRUE(DestinationNameValid(""));
  EXPECT_TRUE(DestinationNameValid("/media/usb/Backup %date%/"));
  EXPECT_TRUE(DestinationNameValid(":USB-Stick:/backup"));
  EXPECT_TRUE(DestinationNameValid("smb://server/share/x"));
  EXPECT_FALSE(DestinationNameValid("/media/a*b"));
  EXPECT_FALSE(DestinationNameValid("/media/a\"b/c"));
  EXPECT_FALSE(DestinationNameValid(":bad|label:/x"));
  TBackupTask task = TaskWith("/tmp/a?b", {"/usr"});
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::IllegalDestName);
}

TEST(TaskChecksTest, ValidateTaskRefusesWhatTheRunRefuses)
{
  TTempDir dir;
  QDir().mkpath(dir.File("a/x"));
  QDir().mkpath(dir.File("b/x"));
  // Two entries whose copies would land in the same folder.
  TBackupTask task = TaskWith(dir.File("dest"), {dir.File("a/x"), dir.File("b/x")}, DestModes::OneDirectory);
  EXPECT_TRUE(ValidateTask(task).Ok());  // one folder for all is that layout's point
  task.DestMode = DestModes::ByRootDirectory;
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::RootNamesClash);
}
