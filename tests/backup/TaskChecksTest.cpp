/*
 * Pins down the rules that decide whether a backup task's sources, destination and copy method fit
 * together. The tests build entries or whole tasks in memory and feed them to the single checks
 * for overlap, names, root names, drives and the file system root. The last test runs
 * ValidateTask, which combines such checks and reports one error, so the order of the checks
 * matters there. Several tests change one task step by step, so a later expectation depends on the
 * assignments above it.
 */
#include "backup/TaskChecks.h"

#include "backup/BackupTask.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// VPath and SPath get the same text, so a result cannot depend on which of the two a check reads.
// Volume names stay unset unless a test assigns them.
TExtensionList Entry(const QString& path, TSubDirMode mode = TSubDirMode::sdmNormal)
{
  TExtensionList e(TTimePeriod(), mode);
  e.VPath = e.SPath = path;
  return e;
}

TSourceEntryList Entries(std::initializer_list<TExtensionList> list)
{
  TSourceEntryList entries;
  for (const TExtensionList& e : list)
    entries.Add(e);
  return entries;
}

}  // namespace

TEST(TaskChecksTest, OverlapOfEntriesInBothDirections)
{
  const TSourceEntryList data = Entries({Entry("/data")});
  // The result is the index of the overlapping entry or -1. The last argument is the index of an
  // entry to leave out, with -1 leaving out none.
  EXPECT_EQ(FindOverlappingEntry(data, "/data/work", true, -1), 0);
  EXPECT_EQ(FindOverlappingEntry(data, "/data", true, -1), 0);
  // A common text prefix is not enough: /dataX starts with /data but is a sibling folder, so the
  // comparison has to respect path separators.
  EXPECT_EQ(FindOverlappingEntry(data, "/dataX", true, -1), -1);
  EXPECT_EQ(FindOverlappingEntry(data, "/data/work", true, 0), -1);  // the entry being replaced

  const TSourceEntryList work = Entries({Entry("/data/work")});
  EXPECT_EQ(FindOverlappingEntry(work, "/data", true, -1), 0);
  // A new entry of chosen files is tested only for lying inside another.
  EXPECT_EQ(FindOverlappingEntry(work, "/data", false, -1), -1);

  // An entry of chosen files never contains another entry.
  const TSourceEntryList files = Entries({Entry("/data", TSubDirMode::sdmFiles)});
  EXPECT_EQ(FindOverlappingEntry(files, "/data/sub", false, -1), -1);
  // The reverse case still counts: a normal entry for /data covers its subfolders, so chosen files
  // in /data/sub would be copied twice.
  EXPECT_EQ(FindOverlappingEntry(data, "/data/sub", false, -1), 0);
}

TEST(TaskChecksTest, DestinationNames)
{
  // An empty name passes here; ValidateTask reports it separately as NoDestination.
  EXPECT_TRUE(DestinationNameValid(""));
  EXPECT_TRUE(DestinationNameValid("/media/backup/docs/"));
  EXPECT_TRUE(DestinationNameValid(":USBSTICK:/backup"));
  EXPECT_TRUE(DestinationNameValid("smb://server/share/dir"));
  EXPECT_FALSE(DestinationNameValid("/media/back|up"));
  EXPECT_FALSE(DestinationNameValid("/media/a?b"));
  EXPECT_FALSE(DestinationNameValid(":US*B:/backup"));

  // The blank before the final slash goes together with the slash.
  EXPECT_EQ(NormalizeDestPath("/backup /"), "/backup");
  EXPECT_EQ(NormalizeDestPath("/backup"), "/backup");
  // The empty part between two slashes is filled with NewDir rather than collapsed.
  EXPECT_EQ(NormalizeDestPath("/a//x"), "/a/NewDir/x");
  // The root must keep its slash, or stripping it would leave an empty path.
  EXPECT_EQ(NormalizeDestPath("/"), "/");
  EXPECT_EQ(NormalizeDestPath("smb://server/share /"), "smb://server/share");
}

TEST(TaskChecksTest, MethodsThatNeedUniqueRootNamesOrOneDrive)
{
  TBackupTask task;
  task.DestMode = DestModes::ByRootDirectory;
  // Both paths end in Docs, so two sources would share one root name in the destination.
  task.Entries = Entries({Entry("/home/a/Docs"), Entry("/srv/Docs")});
  EXPECT_EQ(CheckMethodSources(task, {}, {}, -1), TMethodCheck::RootNamesNotUnique);
  EXPECT_FALSE(MethodCheckMessage(TMethodCheck::RootNamesNotUnique).isEmpty());
  task.DestMode = DestModes::SeparateDrives;
  EXPECT_EQ(CheckMethodSources(task, {}, {}, -1), TMethodCheck::Ok);

  task.DestMode = DestModes::ZipPerRootDir;
  task.Entries = Entries({Entry("/home/a/Docs")});
  // The second argument is a path about to be added. With index -1 it joins the existing Docs and
  // clashes; with index 0 it replaces that entry, so only one Docs remains.
  EXPECT_EQ(CheckMethodSources(task, "/srv/Docs", {}, -1), TMethodCheck::RootNamesNotUnique);
  EXPECT_EQ(CheckMethodSources(task, "/srv/Docs", {}, 0), TMethodCheck::Ok);
  EXPECT_EQ(CheckMethodSources(task, "/srv/Other", {}, -1), TMethodCheck::Ok);

  // Two file systems: /proc is never the root's.
  task.DestMode = DestModes::FullPath;
  task.Entries = Entries({Entry("/"), Entry("/proc/self")});
  EXPECT_EQ(CheckMethodSources(task, {}, {}, -1), TMethodCheck::SeveralDrives);
  EXPECT_FALSE(SourcesOnOneVolume(task));
  task.DestMode = DestModes::ZipPerDriveAndSubDir;
  EXPECT_EQ(CheckMethodSources(task, {}, {}, -1), TMethodCheck::Ok);
  // Two entries with one volume label count as one drive.
  task.DestMode = DestModes::FullPath;
  task.Entries[0].VName = task.Entries[1].VName = "STICK";
  EXPECT_EQ(CheckMethodSources(task, {}, {}, -1), TMethodCheck::Ok);
}

TEST(TaskChecksTest, DestinationInsideOrAroundASource)
{
  TTempDir dir;
  QDir().mkpath(dir.File("data/backup"));
  QDir().mkpath(dir.File("other"));
  TBackupTask task;
  task.Destination = dir.File("data/backup");
  task.Entries = Entries({Entry(dir.File("data"))});
  // The comma expression sets the mode before the check runs, and the streamed mode tells which
  // round failed.
  for (int mode : {0, 1, 4, 6})
    EXPECT_TRUE((task.DestMode = mode, DestinationOverlapsSources(task))) << mode;
  // An entry of single files holds no subfolders.
  task.Entries = Entries({Entry(dir.File("data"), TSubDirMode::sdmFiles)});
  EXPECT_FALSE(DestinationOverlapsSources(task));

  task.Destination = dir.File("data");
  task.Entries = Entries({Entry(dir.File("data/backup"))});
  EXPECT_TRUE(DestinationOverlapsSources(task));
  task.Entries = Entries({Entry(dir.File("other"))});
  EXPECT_FALSE(DestinationOverlapsSources(task));

  // A link does not hide the overlap.
  ASSERT_TRUE(QFile::link(dir.File("data"), dir.File("link")));
  task.Destination = dir.File("link/backup");
  task.Entries = Entries({Entry(dir.File("data"))});
  EXPECT_TRUE(DestinationOverlapsSources(task));
  // Paths and entries are unchanged from the failing case above; with FTP on, the local
  // Destination no longer counts as an overlap.
  task.BuFtp = true;
  EXPECT_FALSE(DestinationOverlapsSources(task));
}

TEST(TaskChecksTest, DestinationOnTheRootOfASourcesFileSystem)
{
  TBackupTask task;
  task.Destination = "/";
  task.Entries = Entries({Entry("/home")});
  task.DestMode = DestModes::OneZip;
  EXPECT_TRUE(DestOnSourceRoot(task));
  task.DestMode = DestModes::SeparateDrives;
  EXPECT_FALSE(DestOnSourceRoot(task));
  task.DestMode = DestModes::FullPath;
  task.Destination = "/backup";
  EXPECT_FALSE(DestOnSourceRoot(task));
}

TEST(TaskChecksTest, WholeTaskStopsAtTheFirstFailingCheck)
{
  TTempDir dir;
  QDir().mkpath(dir.File("data/backup"));
  TBackupTask task;
  task.Destination = dir.File("dest");
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::NoSources);
  task.Entries = Entries({Entry(dir.File("data"))});
  // The folder dest was never created, so a destination need not exist to pass.
  EXPECT_TRUE(ValidateTask(task).Ok());

  task.Destination = dir.File("de|st");
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::IllegalDestName);
  task.Destination.clear();
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::NoDestination);
  task.Destination = dir.File("data/backup");
  const TTaskCheck overlap = ValidateTask(task);
  EXPECT_EQ(overlap.Error, TTaskCheckError::Overlap);
  EXPECT_EQ(overlap.Message, "Overlapping of source and destination directories is not allowed!");

  task.Destination = dir.File("dest");
  task.DestMode = DestModes::ByRootDirectory;
  task.Entries = Entries({Entry("/a/Docs"), Entry("/b/Docs")});
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::RootNamesClash);

  // Destination is still filled in, yet it does not count for FTP: the task lacks a destination
  // until the FTP host and user are set. SeparateDrives lifts the clash of the two Docs folders.
  task.BuFtp = true;
  task.DestMode = DestModes::SeparateDrives;
  EXPECT_EQ(ValidateTask(task).Error, TTaskCheckError::NoDestination);
  task.FtpPar.Host = "ftp.example.org";
  task.FtpPar.Username = "anna";
  EXPECT_TRUE(ValidateTask(task).Ok());
}
