#pragma once
// What the system tells about the file systems behind mount points: labels
// and UUIDs from udev's links in /dev/disk (by-label, by-uuid), the block
// device from sysfs (removable, bus), and statvfs data.
//
// A file system is matched to its links by its mount source: a link whose
// target is the source device (both resolved as far as they exist) names
// it. udev writes characters outside its safe set as "\xHH"; names come
// back decoded. Where there is no udev (containers, minimal systems) no
// label or UUID is known and the functions give empty texts.
//
// Nothing here raises. The statvfs calls can block on a dead network mount:
// the Probe form has a deadline. Thread-safe.

#include "platform/MountTable.h"

#include <QMap>
#include <QString>

// The names of udev's links in /dev/disk/<kind> ("by-label", "by-uuid"),
// decoded, each with the device it points to.
QMap<QString, QString> ReadDiskLinks(const QString& kind);
// A udev link name with its "\xHH" escapes decoded (as UTF-8).
QString DecodeUdevName(const QString& name);

// The label (UUID) of the file system mounted by entry; empty when none is known.
QString VolumeLabelOf(const TMountEntry& entry);
QString VolumeUuidOf(const TMountEntry& entry);
// The udev link that names the file system of entry by its UUID
// ("/dev/disk/by-uuid/<uuid>"); empty when none is known.
QString VolumeUuidLinkOf(const TMountEntry& entry);
// The device a mount source names, resolved through links as far as it exists.
QString CanonicalDevice(const QString& source);

// The block device of a mount, from /sys/dev/block/<major:minor>; the facts
// are kept per device number until the mount table changes.
struct TBlockDeviceInfo {
  bool Found = false;
  bool Removable = false;  // the disk says its medium is removable
  bool Usb = false;        // the disk hangs on a USB bus
  bool Nvme = false;
  bool Loop = false;       // backed by a file
  QString Vendor;
  QString Model;
};
TBlockDeviceInfo BlockDeviceOf(const TMountEntry& entry);

// statvfs of a folder.
struct TVolumeStat {
  qint64 FreeBytes = 0;   // free for the caller (df's "Available")
  qint64 TotalBytes = 0;  // size of the file system (df's "1B-blocks")
  quint64 FsId = 0;
  int MaxNameLength = 0;
};
// 0 or the error number; runs on the calling thread.
int StatVolume(const QString& path, TVolumeStat* stat);
// StatVolume with a deadline: SysErr::Timeout when the folder did not answer.
int ProbeVolume(const QString& path, int timeoutMs, TVolumeStat* stat);

// Tests replace /dev/disk and /sys by folders of their own; empty restores.
void SetDiskLinksDirForTesting(const QString& dir);
void SetSysfsDirForTesting(const QString& dir);
