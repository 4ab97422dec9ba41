/*
 * Checks how paths are tied to mounted volumes: the form ":Label:/rest" and its resolved
 * counterpart, drive and file system kinds, backup folder names, and connecting to a share.
 * TFakeVolumes provides the mounts under short names such as usb and nas, and TScriptedBoxes
 * answers the message boxes and records their texts. The presenter, the mount table, the mount
 * folders, the logon prompt and CurUserName are shared by the whole process, so a test that
 * changes one affects the calls that follow it.
 */
#include "foundation/DriveUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "tests/foundation/FakeVolumes.h"
#include "tests/support/ScriptedBoxes.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace {

class DriveUtilsTest : public ::testing::Test {
protected:
  // The presenter is set to a member of the fixture, so TearDown takes it out again before that
  // member is destroyed.
  void SetUp() override { SetMessagePresenter(&Boxes); }
  void TearDown() override { SetMessagePresenter(nullptr); }

  // An empty rest still adds the slash: In("nas", "") is the mount point followed by "/".
  QString In(const QString& mount, const QString& rest) const { return Volumes.Mount(mount) + "/" + rest; }

  TFakeVolumes Volumes;
  TScriptedBoxes Boxes;
};

}  // namespace

TEST_F(DriveUtilsTest, VolumeNamePathResolvesThroughTheLabelInAnyCase)
{
  QString path = ":backup:/Data/2026";
  QString label;
  // The result is 1 for a volume path that was resolved, 0 for a plain path left as it is, and 2
  // for one that cannot be resolved: an unknown label, an empty path or a label without its
  // closing colon.
  EXPECT_EQ(ResolveVolumePath(path, label, false), 1);
  EXPECT_EQ(path, In("usb", "Data/2026"));
  // The label comes back as the caller wrote it, not as BACKUP, the way the volume spells it.
  EXPECT_EQ(label, "backup");

  path = ":BACKUP:";  // the root of the volume
  EXPECT_EQ(ResolveVolumePath(path, label, false), 1);
  EXPECT_EQ(path, Volumes.Mount("usb") + "/");

  path = ":Elsewhere:/Data";
  EXPECT_EQ(ResolveVolumePath(path, label, false), 2);
  EXPECT_EQ(path, ":Elsewhere:/Data");
  // The label still held a value from the call before, so a failed lookup has to clear it.
  EXPECT_TRUE(label.isEmpty());
  EXPECT_TRUE(Boxes.Hints.isEmpty());  // no prompt asked for

  path = "/home/u";
  EXPECT_EQ(ResolveVolumePath(path, label, false), 0);
  EXPECT_EQ(path, "/home/u");
  path.clear();
  EXPECT_EQ(ResolveVolumePath(path, label, false), 2);
  path = ":no closing colon/x";
  EXPECT_EQ(ResolveVolumePath(path, label, false), 2);
}

TEST_F(DriveUtilsTest, VolumeNamePathsCountFromTheRootOfTheFileSystem)
{
  // /dev/sdc1 is mounted from its subvolume /@data only.
  EXPECT_EQ(GetResolvedVolumePath(":Data:/@data/docs", false), In("data", "docs"));
  // Only what lies below /@data can be reached through this mount. /other is outside it, so the
  // path comes back unresolved.
  EXPECT_EQ(GetResolvedVolumePath(":Data:/other/docs", false), ":Data:/other/docs");
  // The way back puts the mounted subvolume in front: docs/x below the mount point is
  // /@data/docs/x in the file system.
  EXPECT_EQ(MakeVolumePath(In("data", "docs/x")), ":Data:/@data/docs/x");
  EXPECT_EQ(FindDriveByLabel("data"), QString());  // not mounted from its root
  EXPECT_EQ(FindDriveByLabel("backup"), Volumes.Mount("usb") + "/");
}

TEST_F(DriveUtilsTest, VolumeFormAndResolvedFormAreEachOthersReverse)
{
  const QString path = In("usb", "photos/2026");
  const QString volume = MakeVolumePath(path);
  EXPECT_EQ(volume, ":BACKUP:/photos/2026");
  // MakeVolumePath works in both directions: given the volume form, it returns the resolved path.
  EXPECT_EQ(MakeVolumePath(volume), path);
  EXPECT_EQ(SetVolumeInPath(path, "Other"), ":Other:/photos/2026");
  // An empty label leaves the path unchanged instead of producing "::/photos/2026".
  EXPECT_EQ(SetVolumeInPath(path, ""), path);
  EXPECT_EQ(SetVolumeInPath("smb://nas/share/x", "Other"), "smb://nas/share/x");  // not a local drive
}

TEST_F(DriveUtilsTest, PathOnAFileSystemWithoutLabelGetsNoVolumeForm)
{
  // The missing label gives an empty result and one message box that names the mount point.
  EXPECT_EQ(MakeVolumePath(In("x_y", "a")), QString());
  ASSERT_EQ(Boxes.Hints.size(), 1);
  EXPECT_EQ(Boxes.Hints[0], "No volume name available for " + Volumes.Mount("x_y"));
}

TEST_F(DriveUtilsTest, PromptAsksForTheMediumUntilItIsThereOrTheUserGivesUp)
{
  // There are two answers for three boxes. Once the script is used up the box answers Cancel, and
  // that ends the loop with 2.
  Boxes.Answers = {TModalResult::mrRetry, TModalResult::mrRetry};
  QString path = ":Travel:/x";
  QString label;
  EXPECT_EQ(ResolveVolumePath(path, label, true), 2);
  ASSERT_EQ(Boxes.Hints.size(), 3);  // Retry, Retry, Cancel
  EXPECT_EQ(Boxes.Hints[0], "Volume \"Travel\" not found!\nPlease insert medium!");

  // The medium arrives while the box is open: the next look finds it.
  Boxes.Hints.clear();
  Boxes.Answers = {TModalResult::mrRetry};
  const QString usb = Volumes.Mount("usb");
  // Runs while the box is open and mounts the stick by replacing the mount table. The Retry that
  // follows succeeds only if the lookup reads the table again after the box closes.
  Boxes.OnBox = [usb] {
    SetMountTableForTesting(ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / " +
                                           QFile::encodeName(usb) + " rw - vfat /dev/sdb1 rw\n"));
  };
  path = ":Backup:/x";
  // The search starts with the root file system alone, so the first look fails and exactly one box
  // appears.
  SetMountTableForTesting(ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"));
  EXPECT_EQ(ResolveVolumePath(path, label, true), 1);
  EXPECT_EQ(path, usb + "/x");
  EXPECT_EQ(Boxes.Hints.size(), 1);
}

TEST_F(DriveUtilsTest, UnattendedPromptGivesUpAtOnce)
{
  // With no presenter the prompt must count as given up; treating it as Retry would loop forever
  // in an unattended run.
  SetMessagePresenter(nullptr);  // nobody there to press a key
  QString path = ":Travel:/x";
  QString label;
  EXPECT_EQ(ResolveVolumePath(path, label, true), 2);
}

TEST_F(DriveUtilsTest, DriveTypesAndKinds)
{
  // The type describes the medium, the kind how the path can be used, and the two do not map one
  // to one: a RAM disk has the kind LocalFixed, and a CD shares the kind Removable with the USB
  // disk. A relative or empty path has the type Fixed but the kind NoDrive.
  const struct {
    QString path;
    int type;
    int kind;
  } cases[] = {
      {"/etc", TDriveType::Fixed, TDriveKind::LocalFixed},
      // A USB disk that calls itself fixed counts as removable.
      {In("usb", "x"), TDriveType::Removable, TDriveKind::Removable},
      {":BACKUP:/x", TDriveType::Removable, TDriveKind::Removable},
      {In("x_y", "x"), TDriveType::Fixed, TDriveKind::LocalFixed},
      {In("nas", "x"), TDriveType::Remote, TDriveKind::Network},
      {"smb://nas/share/x", TDriveType::Remote, TDriveKind::Network},
      {In("ram", "x"), TDriveType::RamDisk, TDriveKind::LocalFixed},
      {In("cd", "x"), TDriveType::CdRom, TDriveKind::Removable},
      {":Absent:/x", TDriveType::NoRootDir, TDriveKind::Unavailable},
      {"file.txt", TDriveType::Fixed, TDriveKind::NoDrive},
      {"", TDriveType::Fixed, TDriveKind::NoDrive},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDriveTypeOf(c.path), c.type) << c.path.toStdString();
    EXPECT_EQ(GetDriveKind(c.path), c.kind) << c.path.toStdString();
  }
  // A volume that is not there counts as removable, although its type is NoRootDir.
  EXPECT_TRUE(IsRemovableDrive(":Absent:/x"));
  EXPECT_TRUE(IsUsbDrive(In("usb", "x")));
  EXPECT_FALSE(IsUsbDrive("/etc"));
  EXPECT_FALSE(IsDriveAvailable(":Absent:/x"));
  EXPECT_TRUE(IsFixedDrive("/etc"));
  EXPECT_FALSE(IsLocalDrive(In("nas", "x")));
}

// A stick not plugged in leaves its mount point an empty folder of the root
// file system, or no folder at all: nothing below it is on the stick.
TEST_F(DriveUtilsTest, BelowAMountFolderOnlyAMountedVolumeIsThere)
{
  // The parent of the usb mount point plays the part of a system mount folder such as /media.
  const QString folder = QFileInfo(Volumes.Mount("usb")).path();
  QDir().mkpath(folder + "/left-behind");
  SetMountFoldersForTesting({folder});
  // The user name is global, so the old one is kept and put back on the last line. The checks in
  // between are EXPECT, which do not leave the test early.
  const QString savedUser = std::exchange(CurUserName, QStringLiteral("anna"));
  // The absent folder is the first one below the mount folder, or the second where the first is
  // the user's name, as in anna/STICK. The existing folder left-behind counts as absent too,
  // because no volume is mounted on it. The mount folder itself and paths outside it give an empty
  // result.
  const struct {
    QString path;
    QString absent;
  } cases[] = {
      {In("usb", "backup/deeper"), ""},
      {folder + "/gone/backup", folder + "/gone"},
      {folder + "/left-behind/backup", folder + "/left-behind"},
      {folder + "/" + CurUserName + "/STICK/backup", folder + "/" + CurUserName + "/STICK"},
      {folder, ""},
      {"/etc/x", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AbsentVolumeFolder(c.path), c.absent) << c.path.toStdString();
    // The two functions have to agree: a path is Unavailable exactly when an absent folder is
    // found for it.
    EXPECT_EQ(GetDriveKind(c.path) == TDriveKind::Unavailable, !c.absent.isEmpty()) << c.path.toStdString();
  }
  EXPECT_FALSE(IsVolumeReady(folder + "/gone/backup"));
  EXPECT_TRUE(IsVolumeReady(In("usb", "backup")));

  // The real mount folders, with nothing mounted below them.
  SetMountFoldersForTesting({});
  // The empty list above brings back the built-in folders. /media and /mnt take the volume from
  // the first level here, while /run/media/anna takes it from the second because anna is the
  // current user.
  EXPECT_EQ(AbsentVolumeFolder("/media/tn-no-such-stick/backup"), "/media/tn-no-such-stick");
  EXPECT_EQ(AbsentVolumeFolder("/run/media/anna/STICK/backup"), "/run/media/anna/STICK");
  EXPECT_EQ(AbsentVolumeFolder("/mnt/disk/x"), "/mnt/disk");
  // The text begins like /media but is another folder: a mount folder matches only as a whole
  // name.
  EXPECT_EQ(AbsentVolumeFolder("/mediathek/x"), "");
  EXPECT_EQ(AbsentVolumeFolder("relative/media/x"), "");
  CurUserName = savedUser;
}

TEST_F(DriveUtilsTest, StorageDeviceTellsTheBusAndTheModel)
{
  TStorageDeviceDescriptor d;
  ASSERT_TRUE(QueryStorageDevice(In("usb", "x"), d));
  EXPECT_EQ(d.BusType, TStorageBus::Usb);
  // The flag stays false for this disk, although GetDriveTypeOf gives Removable for the same
  // mount.
  EXPECT_FALSE(d.RemovableMedia);
  EXPECT_EQ(d.VendorId, "WD");
  EXPECT_EQ(d.ProductId, "Elements");
  ASSERT_TRUE(QueryStorageDevice("/etc", d));
  // The same descriptor is used again, so Usb from the first query must be overwritten even where
  // the bus is not known.
  EXPECT_EQ(d.BusType, TStorageBus::Unknown);
  EXPECT_FALSE(QueryStorageDevice(In("ram", "x"), d));  // no block device behind it
}

TEST_F(DriveUtilsTest, FileSystemKindsKeepUnknownTypesApartFromFat)
{
  // fsOther means a mounted file system of a kind without its own value, such as a RAM disk.
  // fsNotAvail means that no file system was found for the path, as with an absent label.
  const struct {
    QString path;
    TFileSystem fs;
  } cases[] = {
      {In("usb", "x"), TFileSystem::fsFat},        {"/etc", TFileSystem::fsExt4},
      {In("data", "x"), TFileSystem::fsBTRFS},     {In("x_y", "x"), TFileSystem::fsOther},
      {In("ram", "x"), TFileSystem::fsOther},      {In("cd", "x"), TFileSystem::fsOther},
      {In("nas", "x"), TFileSystem::fsRemote},     {"smb://nas/share", TFileSystem::fsRemote},
      {":Absent:/x", TFileSystem::fsNotAvail},     {"", TFileSystem::fsNotAvail},
      {":BACKUP:/x", TFileSystem::fsFat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetFileSystem(c.path), c.fs) << c.path.toStdString();
  EXPECT_EQ(FileSystemOfType(""), TFileSystem::fsLtfs);
  // Type names are matched in any case.
  EXPECT_EQ(FileSystemOfType("NTFS3"), TFileSystem::fsNtfs);
  EXPECT_EQ(FileSystemOfType("exfat"), TFileSystem::fsExtFat);
  EXPECT_EQ(FileSystemOfType("fuse.sshfs"), TFileSystem::fsOther);
  EXPECT_EQ(FileSystemToStr(TFileSystem::fsFat), "FAT/FAT32");
  EXPECT_EQ(FileSystemToStr(TFileSystem::fsNotAvail), "n/a");
  EXPECT_EQ(FileSystemToStr(TFileSystem::fsOther), "Other");
  // The ordinals are stored: the new kind comes last.
  EXPECT_EQ(static_cast<int>(TFileSystem::fsFat), 9);
  // A kind inserted before these would shift the numbers and change the meaning of stored ones.
  EXPECT_EQ(static_cast<int>(TFileSystem::fsOther), 10);
}

// Exact time comparisons only where both sides keep nanoseconds.
TEST_F(DriveUtilsTest, FileSystemsThatKeepExactTimes)
{
  // Paths without a mounted volume and network paths are on the inexact side, so a caller never
  // relies on nanoseconds it cannot be sure of.
  const struct {
    QString path;
    bool exact;
  } cases[] = {
      {In("usb", "x"), false}, {In("data", "x"), true}, {In("x_y", "x"), true},
      {In("nas", "x"), false}, {In("ram", "x"), true},  {In("cd", "x"), false},
      {"smb://nas/share", false}, {":Absent:/x", false}, {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeepsExactTimes(c.path), c.exact) << c.path.toStdString();
  // These checks go by the type name alone and need no mount.
  for (const char* type : {"ext4", "ext3", "btrfs", "xfs", "tmpfs", "f2fs", "zfs"})
    EXPECT_TRUE(KeepsExactTimesType(type)) << type;
  for (const char* type : {"vfat", "msdos", "exfat", "ntfs3", "fuseblk", "nfs4", "cifs", "iso9660", ""})
    EXPECT_FALSE(KeepsExactTimesType(type)) << type;
}

TEST_F(DriveUtilsTest, VolumeInformation)
{
  // The number selects the text: 0 the label, 1 the serial number, 2 the file system type, and 3 a
  // value that is read here as a positive integer.
  EXPECT_EQ(GetVolumeInfoText(In("usb", "x"), 0), "BACKUP");
  EXPECT_EQ(GetVolumeInfoText(Volumes.Mount("usb"), 1), "1A2B-3C4D");
  EXPECT_EQ(GetVolumeInfoText(Volumes.Mount("usb"), 2), "vfat");
  EXPECT_GT(GetVolumeInfoText(Volumes.Mount("usb"), 3).toInt(), 0);
  EXPECT_EQ(GetVolumeName(":BACKUP:/x"), "BACKUP");
  EXPECT_EQ(GetFileSystemName(In("x_y", "x")), "xfs");
  EXPECT_EQ(GetVolumeInfoText("", 0), QString());
  EXPECT_EQ(GetVolumeInfoText(":Absent:/x", 2), QString());
  EXPECT_EQ(FormatVolumeSerial(0x1A2B3C4D), "1A2B-3C4D");
  // The upper and lower 16 bits are printed as four hex digits each, with leading zeros: 0xA gives
  // 0000 and 000A.
  EXPECT_EQ(FormatVolumeSerial(0xA), "0000-000A");

  QString label;
  // A volume without a label is a success with an empty text. Only an absent one returns false,
  // and then the output holds a text for display.
  EXPECT_TRUE(GetVolumeLabel(In("x_y", "x"), label));
  EXPECT_EQ(label, "");
  EXPECT_FALSE(GetVolumeLabel(":Absent:/x", label));
  EXPECT_EQ(label, "not available");
  EXPECT_FALSE(IsVolumeReady(":Absent:/x"));
  EXPECT_EQ(GetPathRoot(In("usb", "a/b")), Volumes.Mount("usb") + "/");
  // For a share the root reaches as far as the share name, since the server alone is no file
  // system.
  EXPECT_EQ(GetPathRoot("smb://nas/share/x"), "smb://nas/share/");
  EXPECT_EQ(GetPathRoot("rel/x"), QString());
}

TEST_F(DriveUtilsTest, VolumeGuidPathIsTheUuidLinkOfAMountPoint)
{
  const QString link = GetVolumeGuidPath(Volumes.Mount("usb"));
  // The link is named after the UUID of the file system, the same text that GetVolumeInfoText
  // returns as its serial number.
  EXPECT_TRUE(link.endsWith("/by-uuid/1A2B-3C4D")) << link.toStdString();
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), "/dev/sdb1");
  // A trailing slash or the volume form names the same mount point and gives the same link.
  EXPECT_EQ(GetVolumeGuidPath(Volumes.Mount("usb") + "/"), link);
  EXPECT_EQ(GetVolumeGuidPath(":backup:/"), link);
  EXPECT_EQ(GetVolumeGuidPath(In("usb", "x")), QString());  // below the mount point
  EXPECT_EQ(GetVolumeGuidPath(Volumes.Mount("x_y")), QString());  // no UUID known
  EXPECT_EQ(GetVolumeGuidPath(""), QString());
  EXPECT_EQ(GetVolumeGuidPath(":Absent:/"), QString());
}

TEST_F(DriveUtilsTest, DriveReplacementChangesOnlyTheBeginning)
{
  // A replacement reads "old=new", and slashes at the end of either side make no difference. The
  // old part has to match whole names from the start, so /media/e does not match /media/ex, and a
  // second /media/e further on is kept. Volume labels match in any case, folder names only
  // exactly.
  const struct {
    QString path, replacement, result;
  } cases[] = {
      {"/media/e/Backup", "/media/e=/net/bak", "/net/bak/Backup"},
      {"/media/e/Backup", "/media/e/=/net/bak/", "/net/bak/Backup"},
      {"/media/e/x/media/e/y", "/media/e=/mnt", "/mnt/x/media/e/y"},
      {"/media/e", "/media/e=/mnt", "/mnt"},
      {"/media/ex/y", "/media/e=/mnt", "/media/ex/y"},  // another name, not below it
      {"/media/e/Backup", "/media/f=/media/g", "/media/e/Backup"},
      {"/data/x", "/=/mnt/old", "/mnt/old/data/x"},
      {":old:/x", ":OLD:=:New:", ":New:/x"},
      {"/media/e/x", "no equals sign", "/media/e/x"},
      {"/media/E/x", "/media/e=/mnt", "/media/E/x"},  // names keep their case
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyDriveReplacement(c.path, c.replacement), c.result) << c.replacement.toStdString();
}

TEST_F(DriveUtilsTest, DriveFoldersNeverShareANameAcrossSources)
{
  // The label takes the place of the question mark in the mask.
  EXPECT_EQ(GetDriveFolderName("Drv?", Volumes.Mount("usb")), "DrvBACKUP/");
  EXPECT_EQ(GetDriveFolderName("Lw?", ":Travel:"), "LwTravel/");
  // Without a question mark the label is added at the end, so two volumes still get different
  // folders.
  EXPECT_EQ(GetDriveFolderName("Drv", ":Travel:"), "DrvTravel/");
  EXPECT_EQ(GetDriveFolderName("Drv?", ":a/../b:"), "Drva_.._b/");  // a label cannot add folders
  // A share is named by its server and share folders, and the mask is not used.
  EXPECT_EQ(GetDriveFolderName("Drv?", "smb://nas/data"), "nas/data/");
  // Mount points without a label: "/" as "_", and "_" escaped, so /a_b and
  // /a/b stay apart.
  const QString unlabelled = GetDriveFolderName("Drv?", Volumes.Mount("x_y"));
  EXPECT_TRUE(unlabelled.startsWith("Drv_")) << unlabelled.toStdString();
  // The mount path ends in /m/x_y: each slash becomes "_" and the underscore itself becomes %5F,
  // giving _m_x%5Fy.
  EXPECT_TRUE(unlabelled.endsWith("_m_x%5Fy/")) << unlabelled.toStdString();
  // The only slash is the one at the end, so the name makes a single folder.
  EXPECT_EQ(unlabelled.count('/'), 1);

  // This is the way back from the folder name: the text around the question mark is taken off, and
  // so is the closing slash.
  EXPECT_EQ(GetMaskedDriveLetter("DrvBACKUP/", "Drv?"), "BACKUP");
  EXPECT_EQ(GetMaskedDriveLetter("Drv-x-end", "Drv-?-end"), "x");
  EXPECT_EQ(GetMaskedDriveLetter("Other", "Drv?"), QString());
  // Without a question mark in the mask there is no place to read the label from, so the result is
  // empty even though the name begins like the mask.
  EXPECT_EQ(GetMaskedDriveLetter("DrvC", "Drv"), QString());
}

TEST_F(DriveUtilsTest, DestinationFoldersOfTheLayouts)
{
  const QString src = In("usb", "photos/2026");
  // Modes 0 and 5 keep the drive folder and the whole path, 1 and 7 the path alone, 3 just the
  // last folder, and 2 nothing below the destination.
  const struct {
    int mode;
    QString result;
  } cases[] = {
      {0, "/bak/DrvBACKUP/photos/2026"}, {1, "/bak/photos/2026"}, {7, "/bak/photos/2026"},
      {2, "/bak/"},                      {3, "/bak/2026"},        {5, "/bak/DrvBACKUP/photos/2026"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDestinationDir(c.mode, "Drv?", "/bak", src), c.result) << c.mode;
  // The root of a volume has no path to append, so the result ends with the drive folder and its
  // slash. In mode 3 it has no last folder either, which leaves the destination itself.
  EXPECT_EQ(GetDestinationDir(0, "Drv?", "/bak/", Volumes.Mount("usb")), "/bak/DrvBACKUP/");
  EXPECT_EQ(GetDestinationDir(3, "Drv?", "/bak", Volumes.Mount("usb")), "/bak/");
  EXPECT_EQ(GetDriveFolderMask(), "Drv?");
}

TEST_F(DriveUtilsTest, DestinationInfoNamesTheStateAndTheFreeSpace)
{
  // Starts as Local so that the first call has to change it to NotAvailable.
  TDestState state = TDestState::Local;
  EXPECT_EQ(GetDestinationInfo(":Absent:/x", state), "Backup destination not available");
  EXPECT_EQ(state, TDestState::NotAvailable);
  EXPECT_EQ(GetDestinationInfo(In("nas", "x"), state), "Backup destination on server");
  EXPECT_EQ(state, TDestState::Server);

  const QString local = GetDestinationInfo(In("x_y", "x"), state);
  EXPECT_EQ(state, TDestState::Local);
  EXPECT_TRUE(local.startsWith("Backup destination on local drive (")) << local.toStdString();
  EXPECT_TRUE(local.contains(" free of ")) << local.toStdString();

  const QString viaLabel = GetDestinationInfoText(":BACKUP:/x");
  // For a path given by label the text also names the resolved path, which the plain path above
  // does not get. The USB disk is reported as a local drive here.
  EXPECT_TRUE(viaLabel.startsWith("Backup destination on local drive " + In("usb", "x") + " (")) << viaLabel.toStdString();
}

TEST_F(DriveUtilsTest, FreeAndTotalSpaceOfAFolder)
{
  const qint64 total = GetDirTotalSpace(In("usb", ""));
  EXPECT_GT(total, 0);
  EXPECT_LE(GetDirFreeSpace(In("usb", "")), total);
  EXPECT_EQ(GetDirTotalSpace(":Absent:/x"), 0);
  // The volume is mounted but the folder does not exist. The result is 0, not the free space of
  // the volume around it.
  EXPECT_EQ(GetDirFreeSpace(In("usb", "missing/folder")), 0);
}

namespace {

// Records each problem text and fills in a password even when Answer is false. A cancelled logon
// must therefore fail because of the answer and not for want of a password.
class TAnsweringPrompt : public TNetLogonPrompt {
public:
  bool Answer = false;
  QStringList Questions;
  bool AskLogon(const QString&, const QString& problem, TUserAccount& account) override
  {
    Questions << problem;
    account.Password = "secret";
    return Answer;
  }
};

}  // namespace

TEST_F(DriveUtilsTest, ConnectingAsAUserWithoutPasswordAsksForIt)
{
  TAnsweringPrompt prompt;
  // The connection code reaches the prompt through this global setting, which stands in for the
  // user at the logon dialog.
  SetNetLogonPrompt(&prompt);
  QString path = In("nas", "");
  EXPECT_FALSE(ConnectPathAsUser("Backup", "anna", "", path, true));  // cancelled
  ASSERT_EQ(prompt.Questions.size(), 1);
  EXPECT_EQ(prompt.Questions[0],
            "Backup|Network connection to \"" + path + "\" for user \"anna\" requires a password!");

  prompt.Answer = true;
  EXPECT_TRUE(ConnectPathAsUser("Backup", "anna", "", path, true));  // a mount of the system, used as it is
  EXPECT_TRUE(ConnectPathAsUser("Backup", "anna", "given", path, true));
  EXPECT_EQ(prompt.Questions.size(), 2);  // a given password is not asked for
  // The prompt is a local object of this test, so it is taken out once the questions are counted;
  // the calls below ask for no logon.
  SetNetLogonPrompt(nullptr);

  path = ":Absent:/x";
  EXPECT_FALSE(ConnectPath("Backup", path, true));
  path = ":BACKUP:/x";
  EXPECT_TRUE(ConnectPath("Backup", path, true));
  // The path is changed in place: the caller gets back the mounted folder instead of the volume
  // form.
  EXPECT_EQ(path, In("usb", "x"));
  path = "/etc";
  EXPECT_TRUE(ConnectPath("Backup", path, true));
}
