// A split zip run killed with SIGKILL half-way leaves the older archive and
// all its segments as they were, and the next run replaces it whole.
#include "backup/RunEnums.h"
#include "tests/backup/ZipRunFixture.h"

class KilledZipRunTest : public ZipRunTest {};

TEST_F(KilledZipRunTest, ASplitRunKilledHalfWayLeavesTheOlderArchiveAndAllItsSegmentsUsable)
{
  // Enough data for several segments and a run long enough to be killed in.
  Dir.Write("src/big/random.bin", RandomBytes(16 << 20, 7));
  for (int i = 0; i < 1500; ++i)
    Dir.Write(QString("src/many/f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i).repeated(300));
  Task.DestMode = DestModes::OneZip;
  Task.MaxZipSize = 1 << 20;
  Task.Verify = true;
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  const QString zip = Dir.File("dst/" + Zip());
  const int segments = GetZipSegmentCount(zip);
  ASSERT_GE(segments, 5);
  const QByteArray before = ArchiveDigest(zip);
  ExpectToolsAccept(zip);
  // A smaller new archive: its segments would replace some of the older ones'.
  Dir.Write("src/big/random.bin", RandomBytes(12 << 20, 8));

  int killed = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!RunKilledAfter(useconds_t(10000 + attempt * 30000)))
      break;  // the run got through: the new archive is checked below
    ++killed;
    if (ArchiveDigest(zip) != before) {
      // Killed after the new archive took its name: it is whole.
      ExpectToolsAccept(zip);
      break;
    }
    ASSERT_EQ(GetZipSegmentCount(zip), segments) << "after kill " << attempt;
  }
  EXPECT_GT(killed, 0);
  if (ArchiveDigest(zip) == before)
    ExpectToolsAccept(zip);

  // The next run finishes: the new archive replaces the older one whole.
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  ExpectToolsAccept(zip);
  Extract(zip, Dir.File("out"));
  ExpectSameFilesAndTimes(Src(), SrcBelowDrive(Dir.File("out")));
  // No segment of the older, longer archive is left over.
  EXPECT_LT(GetZipSegmentCount(zip), segments);
  EXPECT_FALSE(QFileInfo::exists(ZipSegmentName(zip, GetZipSegmentCount(zip))));
  // Nothing of the killed runs is left beside the archive.
  for (const QString& name : FilesBelow(Dir.File("dst")))
    EXPECT_FALSE(QFileInfo(name).fileName().startsWith('.')) << name.toStdString();
}

TEST_F(KilledZipRunTest, ASplitRunKilledWhileItKeepsVersionsLeavesTheOlderArchiveUnderItsName)
{
  Dir.Write("src/big/random.bin", RandomBytes(8 << 20, 3));
  for (int i = 0; i < 800; ++i)
    Dir.Write(QString("src/many/f%1.txt").arg(i), QByteArray("file ") + QByteArray::number(i).repeated(200));
  Task.DestMode = DestModes::OneZip;
  Task.KeepBak = true;
  Task.BakSec.FileSuffix = "old-#";
  Task.BakSec.MaxHist = 3;
  Task.MaxZipSize = 1 << 20;
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  const QString zip = Dir.File("dst/" + Zip());
  Dir.Write("src/new.txt", "new");
  for (int attempt = 0; attempt < 6; ++attempt) {
    RunKilledAfter(useconds_t(5000 + attempt * 40000));
    // Old or new, the archive under its name is always whole.
    ASSERT_TRUE(QFileInfo::exists(zip)) << "after kill " << attempt;
    ExpectToolsAccept(zip);
  }
  // A run that gets through keeps the older archive, all its segments, as version 1.
  const QByteArray last = ArchiveDigest(zip);
  Dir.Write("src/newer.txt", "newer");
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  const QString version1 = ZipVersionName(Task.BakSec, Dir.File("dst"), zip, 1);
  EXPECT_EQ(ArchiveDigest(version1), last);
  ExpectToolsAccept(version1);
}
