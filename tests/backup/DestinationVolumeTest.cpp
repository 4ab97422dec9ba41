// A destination on a removable volume: the run writes below the volume while
// it is mounted, and when it is not (a stick left at home, its mount folder
// gone or left empty) the destination is not available, exit code 2,
// without a folder made on the file system that holds the mount folder.
#include "tests/backup/RunTestSupport.h"
#include "tests/foundation/FakeVolumes.h"

#include "foundation/DriveUtils.h"

#include <QDir>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

class DestinationVolume : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir.Write("src/a.txt", "alpha");
    SetMountFoldersForTesting({Folder});
  }
  void TearDown() override { SetMountFoldersForTesting({}); }

  TTempDir Dir;
  TFakeVolumes Volumes;
  const QString Folder = QFileInfo(Volumes.Mount("usb")).path();
  TTestRun Run{Dir};
};

TEST_F(DestinationVolume, OnAMountedVolumeTheDestinationIsMadeBelowIt)
{
  Run.Task.Destination = Volumes.Mount("usb") + "/backup/daily";
  Run.Run();
  EXPECT_EQ(Run.ExitCode, 0) << Run.LogText.toStdString();
  EXPECT_TRUE(QFileInfo::exists(Run.Task.Destination + "/" + Dir.File("src/a.txt").mid(1)));
}

TEST_F(DestinationVolume, AVolumeThatIsNotThereIsNotAvailable)
{
  QDir().mkpath(Folder + "/left-behind");
  const struct {
    QString dest;
    QString notMade;
  } cases[] = {
      {Folder + "/gone/backup", Folder + "/gone"},
      {Folder + "/left-behind/backup", Folder + "/left-behind/backup"},
      {":Absent:/backup", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest.toStdString());
    Run.Task.Destination = c.dest;
    Run.Run();
    EXPECT_EQ(Run.ExitCode, 2);
    EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("not available for backup!"));
    if (!c.notMade.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(c.notMade));
      EXPECT_THAT(Run.LogText.toStdString(),
                  HasSubstr(("Drive \"" + AbsentVolumeFolder(c.dest) + "\" not ready!").toStdString()));
    }
  }
}

}  // namespace
