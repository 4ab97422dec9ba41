#pragma once
// A made-up set of mounted file systems for the drive and volume tests: a
// mount table, udev's label and UUID links and the sysfs block devices,
// with mount points that are real folders in a temporary folder (so that
// statvfs answers). Installed for the life of the object.
//
//   usb   vfat   /dev/sdb1  label BACKUP, UUID 1A2B-3C4D, a disk on the USB bus
//   data  btrfs  /dev/sdc1  label Data, the subvolume /@data mounted
//   x_y   xfs    /dev/sdd1  no label
//   nas   nfs4   nas:/export
//   ram   tmpfs
//   cd    iso9660 /dev/sr0  label CDROM

#include "platform/FileSys.h"
#include "platform/MountTable.h"
#include "platform/Volumes.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class TFakeVolumes {
public:
  TFakeVolumes()
  {
    for (const char* dir : {"usb", "data", "x_y", "nas", "ram", "cd"})
      QDir().mkpath(Mount(dir));
    QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    table += Line(2, "8:17", "/", "usb", "vfat", "/dev/sdb1");
    table += Line(3, "8:33", "/@data", "data", "btrfs", "/dev/sdc1");
    table += Line(4, "8:49", "/", "x_y", "xfs", "/dev/sdd1");
    table += Line(5, "0:40", "/", "nas", "nfs4", "nas:/export");
    table += Line(6, "0:41", "/", "ram", "tmpfs", "tmpfs");
    table += Line(7, "11:0", "/", "cd", "iso9660", "/dev/sr0");
    SetMountTableForTesting(ParseMountInfo(table));

    Link("disk/by-label/BACKUP", "/dev/sdb1");
    Link("disk/by-label/Data", "/dev/sdc1");
    Link("disk/by-label/CDROM", "/dev/sr0");
    Link("disk/by-uuid/1A2B-3C4D", "/dev/sdb1");
    SetDiskLinksDirForTesting(FTmp.File("disk"));

    const QString usbDisk = "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    const QString ataDisk = "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    SysDisk(usbDisk, "0", "WD", "Elements");
    FTmp.Write("sys/" + usbDisk + "/sdb1/partition", "1\n");
    SysDisk(ataDisk, "0", "ATA", "Disk");
    FTmp.Write("sys/" + ataDisk + "/sda1/partition", "1\n");
    QDir().mkpath(FTmp.File("sys/dev/block"));
    Link("sys/dev/block/8:17", "../../" + usbDisk + "/sdb1");
    Link("sys/dev/block/8:1", "../../" + ataDisk + "/sda1");
    SetSysfsDirForTesting(FTmp.File("sys"));
  }
  ~TFakeVolumes()
  {
    SetMountTableForTesting({});
    SetDiskLinksDirForTesting(QString());
    SetSysfsDirForTesting(QString());
  }
  TFakeVolumes(const TFakeVolumes&) = delete;
  TFakeVolumes& operator=(const TFakeVolumes&) = delete;

  // The mount point of one of the file systems above.
  QString Mount(const QString& name) const { return FTmp.File("m/" + name); }

private:
  QByteArray Line(int id, const char* dev, const char* root, const char* name, const char* type,
                  const char* source) const
  {
    return QByteArray::number(id) + " 1 " + dev + ' ' + root + ' ' + QFile::encodeName(Mount(name)) + " rw - " +
           type + ' ' + source + " rw\n";
  }
  void Link(const QString& name, const QString& target) const
  {
    QDir().mkpath(QFileInfo(FTmp.File(name)).path());
    MakeSymLink(target, FTmp.File(name));
  }
  void SysDisk(const QString& disk, const QByteArray& removable, const QByteArray& vendor,
               const QByteArray& model) const
  {
    FTmp.Write("sys/" + disk + "/removable", removable + "\n");
    FTmp.Write("sys/" + disk + "/device/vendor", vendor + "\n");
    FTmp.Write("sys/" + disk + "/device/model", model + "\n");
  }

  TTempDir FTmp;
};
