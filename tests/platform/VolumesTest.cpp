#include "platform/FileSys.h"
#include "platform/MountTable.h"
#include "platform/SysErrors.h"
#include "platform/Volumes.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(Volumes, UdevEscapesAreDecoded)
{
  EXPECT_EQ(DecodeUdevName("Tn\\x20Back"), "Tn Back");
  EXPECT_EQ(DecodeUdevName("a\\x2fb"), "a/b");
  // The two escapes are the bytes of one UTF-8 character, so the bytes must be joined before they
  // are converted to text; decoding each alone would give two wrong characters.
  EXPECT_EQ(DecodeUdevName("M\\xc3\\xbcller"), QString::fromUtf8("M\xc3\xbcller"));
  EXPECT_EQ(DecodeUdevName("bad\\xZZ\\x4"), "bad\\xZZ\\x4");  // not an escape: kept
  EXPECT_EQ(DecodeUdevName("plain"), "plain");
}

TEST(Volumes, MountTableKeepsTheDeviceNumber)
{
  // The third field, 254:0, is the major and minor number that BlockDeviceOf later takes as its
  // key.
  const QVector<TMountEntry> t = ParseMountInfo("28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
  ASSERT_EQ(t.size(), 1);
  EXPECT_EQ(t[0].DeviceNumber, "254:0");
}

TEST(Volumes, LinksNameTheDeviceTheyPointTo)
{
  TTempDir tmp;
  tmp.Write("dev/sdz1", "");  // a device node stand-in that exists
  QDir().mkpath(tmp.File("dev/disk/by-label"));
  QDir().mkpath(tmp.File("dev/disk/by-uuid"));
  // udev writes relative links; a dangling one is taken as written.
  ASSERT_EQ(MakeSymLink("../../sdz1", tmp.File("dev/disk/by-label/My\\x20Disk")), SysErr::Success);
  ASSERT_EQ(MakeSymLink("/dev/gone1", tmp.File("dev/disk/by-label/Gone")), SysErr::Success);
  ASSERT_EQ(MakeSymLink("../../sdz1", tmp.File("dev/disk/by-uuid/0f3c-77aa")), SysErr::Success);
  SetDiskLinksDirForTesting(tmp.File("dev/disk"));

  const QMap<QString, QString> labels = ReadDiskLinks("by-label");
  EXPECT_EQ(labels.value("My Disk"), tmp.File("dev/sdz1"));
  EXPECT_EQ(labels.value("Gone"), "/dev/gone1");

  TMountEntry e;
  e.Source = tmp.File("dev/sdz1");
  EXPECT_EQ(VolumeLabelOf(e), "My Disk");
  EXPECT_EQ(VolumeUuidOf(e), "0f3c-77aa");
  e.Source = "/dev/gone1";
  EXPECT_EQ(VolumeLabelOf(e), "Gone");
  // A network source has no link pointing to it, and the answer is then a null string.
  e.Source = "nas:/export";
  EXPECT_EQ(VolumeLabelOf(e), QString());
  SetDiskLinksDirForTesting(QString());
}

TEST(Volumes, BlockDeviceOfAPartitionIsItsDisk)
{
  TTempDir tmp;
  const QString disk = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host3/target3:0:0/3:0:0:0/block/sdc";
  tmp.Write("sys/" + disk + "/removable", "1\n");
  tmp.Write("sys/" + disk + "/device/model", "Flash Drive     \n");
  // The partition's own folder has no removable or device/model file; these lie one level up in
  // sdc, so the lookup from 8:34 must climb from sdc2 to its disk.
  tmp.Write("sys/" + disk + "/sdc2/partition", "2\n");
  tmp.Write("sys/devices/virtual/block/loop3/removable", "0\n");
  QDir().mkpath(tmp.File("sys/dev/block"));
  // The target is relative to the link's folder: two levels up from sys/dev/block is sys, where
  // the devices tree begins.
  ASSERT_EQ(MakeSymLink("../../" + disk + "/sdc2", tmp.File("sys/dev/block/8:34")), SysErr::Success);
  ASSERT_EQ(MakeSymLink("../../devices/virtual/block/loop3", tmp.File("sys/dev/block/7:3")), SysErr::Success);
  SetSysfsDirForTesting(tmp.File("sys"));

  TMountEntry e;
  e.DeviceNumber = "8:34";
  TBlockDeviceInfo info = BlockDeviceOf(e);
  EXPECT_TRUE(info.Found);
  EXPECT_TRUE(info.Removable);
  EXPECT_TRUE(info.Usb);
  EXPECT_EQ(info.Model, "Flash Drive");

  e.DeviceNumber = "7:3";
  info = BlockDeviceOf(e);
  EXPECT_TRUE(info.Loop);
  EXPECT_FALSE(info.Usb);

  e.DeviceNumber = "0:45";  // tmpfs and other file systems without a disk
  EXPECT_FALSE(BlockDeviceOf(e).Found);
  // Unlike 0:45 this number has the major of a disk, but no link of that name exists under
  // sys/dev/block.
  e.DeviceNumber = "8:99";
  EXPECT_FALSE(BlockDeviceOf(e).Found);
  SetSysfsDirForTesting(QString());
}

// Another disk may take the device number of one that was unplugged; the
// mount table changes in between, and the facts are read anew.
TEST(Volumes, BlockDeviceFactsAreReadAgainWhenTheMountsChange)
{
  TTempDir tmp;
  const QString disk = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host3/target3:0:0/3:0:0:0/block/sdc";
  tmp.Write("sys/" + disk + "/removable", "1\n");
  tmp.Write("sys/" + disk + "/device/model", "Stick A\n");
  QDir().mkpath(tmp.File("sys/dev/block"));
  ASSERT_EQ(MakeSymLink("../../" + disk, tmp.File("sys/dev/block/8:32")), SysErr::Success);
  SetSysfsDirForTesting(tmp.File("sys"));
  SetMountTableForTesting(ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                         "2 1 8:32 / /media/a rw - vfat /dev/sdc rw\n"));
  TMountEntry e = MountOf("/media/a/x");
  EXPECT_EQ(BlockDeviceOf(e).Model, "Stick A");

  // The new disk's facts go into the same files under the same number 8:32, so an answer
  // remembered by number alone would still say "Stick A".
  tmp.Write("sys/" + disk + "/removable", "0\n");
  tmp.Write("sys/" + disk + "/device/model", "Disk B\n");
  SetMountTableForTesting(ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                         "3 1 8:32 / /media/b rw - ext4 /dev/sdc rw\n"));
  e = MountOf("/media/b/x");
  const TBlockDeviceInfo info = BlockDeviceOf(e);
  EXPECT_EQ(info.Model, "Disk B");
  EXPECT_FALSE(info.Removable);
  SetMountTableForTesting({});
  SetSysfsDirForTesting(QString());
}

TEST(Volumes, StatOfAMissingFolderFails)
{
  TVolumeStat st;
  EXPECT_EQ(StatVolume("/no/such/folder/here", &st), SysErr::FileNotFound);
  // The temporary folder exists, so this call must succeed and fill in the figures checked below.
  EXPECT_EQ(ProbeVolume(QDir::tempPath(), 10000, &st), SysErr::Success);
  EXPECT_GT(st.TotalBytes, 0);
  EXPECT_GT(st.MaxNameLength, 0);
}
