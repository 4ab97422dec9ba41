// Where "Verify backup ..." looks for a task's backup and its original
// files, for each destination layout.
#include "editor/VerifyLocations.h"

#include "backup/BackupTask.h"

#include <gtest/gtest.h>

namespace {

// An empty source adds no entry at all, so the returned task has an empty Entries list; the last
// test relies on that. The name, destination and zip name are fixed because the expected paths
// below are built from them.
TBackupTask TaskWith(int destMode, const QString& source)
{
  TBackupTask task;
  task.ActTaskName = "/tasks/docs.buj";
  task.Destination = "/media/stick/backup";
  task.DestMode = destMode;
  task.ZipName = "Docs-week.zip";
  if (!source.isEmpty()) {
    TExtensionList e;
    e.SPath = e.VPath = source;
    task.Entries.Add(e);
  }
  return task;
}

TEST(VerifyLocations, EachLayoutNamesItsBackupAndItsOriginals)
{
  // Each row gives the paths expected for one layout. With ZipPerRootDir the source folder's name
  // replaces the part of the zip name before the hyphen: "Docs-week.zip" becomes
  // "Documents-week.zip". Among these rows only ZipPerSubDir expects a ZipBase, since its zip lies
  // deeper than the destination.
  struct TCase {
    int DestMode;
    const char* Source;
    const char* Base;
    const char* Origin;
  };
  // The source /home/me/Documents lies on the root file system ("/").
  const TCase cases[] = {
      {DestModes::SeparateDrives, "/media/stick/backup", "", ""},
      {DestModes::FullPath, "/media/stick/backup", "", "/"},
      {DestModes::OneDirectory, "/media/stick/backup", "", "/home/me/Documents"},
      {DestModes::OneZip, "/media/stick/backup/Docs-week.zip", "", "/"},
      {DestModes::ZipPerRootDir, "/media/stick/backup/Documents-week.zip", "", "/home/me/Documents"},
      {DestModes::ZipPerSubDir, "/media/stick/backup/home/me/Documents/Docs-week.zip", "/media/stick/backup", "/"},
  };
  for (const TCase& c : cases) {
    const TVerifyLocations v = BackupVerifyLocations(TaskWith(c.DestMode, "/home/me/Documents"), "/home/me/Docs");
    EXPECT_EQ(v.Source, QString(c.Source)) << c.DestMode;
    EXPECT_EQ(v.ZipBase, QString(c.Base)) << c.DestMode;
    EXPECT_EQ(v.Origin, QString(c.Origin)) << c.DestMode;
    EXPECT_EQ(v.TaskFile, "/tasks/docs.buj");
  }
  // Only the start of the path is checked here, so both /home/me and /home/me/Documents would
  // pass.
  EXPECT_TRUE(BackupVerifyLocations(TaskWith(DestModes::ByRootDirectory, "/home/me/Documents"), "")
                  .Origin.startsWith("/home/me"));
}

TEST(VerifyLocations, ATaskWithoutSourcesComparesWithTheDocumentsFolder)
{
  // The null QString counts as empty in TaskWith, so the second argument is the only folder left
  // to compare with.
  const TVerifyLocations v = BackupVerifyLocations(TaskWith(DestModes::OneDirectory, QString()), "/home/me/Docs");
  EXPECT_EQ(v.Origin, "/home/me/Docs");
  EXPECT_EQ(v.Source, "/media/stick/backup");
}

}  // namespace
