#pragma once
// Drives, volumes and file systems of backup sources and destinations.
//
// A "drive" is the mount point that holds a path (platform/MountTable.h);
// an address ("smb://server/share/...") is a network drive. Removable disks
// move from one mount point to the next, so a path may name its volume
// instead: the volume-name path ":label:/rest" stands for rest below the
// file system with that label (compared without regard to case), wherever
// it is mounted now. rest is taken from the root of the file system, so a
// volume mounted from a subfolder (a bind mount, a btrfs subvolume) is found
// through the mount whose root holds it. Labels are udev's
// (/dev/disk/by-label); a system without udev knows none.
//
// Queries give their neutral value (0, empty, false, fsNotAvail) when a
// drive cannot be read, and never raise. Reading a volume's data runs with
// the network time-out (NetTimeout()), so a dead server cannot hang the
// caller. The functions that may ask the user (a prompting
// ResolveVolumePath, MakeVolumePath, ConnectPath...) belong to the GUI
// thread; the others may run on any thread.

#include "foundation/FileSystems.h"

#include <QString>
#include <QStringList>

// Drive types of GetDriveTypeOf.
namespace TDriveType {
inline constexpr int Unknown = 0;
inline constexpr int NoRootDir = 1;  // a volume-name path whose volume is absent
inline constexpr int Removable = 2;  // removable medium or a disk on the USB bus
inline constexpr int Fixed = 3;
inline constexpr int Remote = 4;
inline constexpr int CdRom = 5;
inline constexpr int RamDisk = 6;    // tmpfs, ramfs
}  // namespace TDriveType

// Drive kinds of GetDriveKind.
namespace TDriveKind {
inline constexpr int Unavailable = 0;
inline constexpr int LocalFixed = 1;
inline constexpr int NoDrive = 2;    // a relative path
inline constexpr int Removable = 3;  // removable, USB or optical
inline constexpr int Network = 4;
}  // namespace TDriveKind

// ---- drives and volumes

int GetDriveTypeOf(const QString& path);
int GetDriveKind(const QString& path);
// Below the folders where removable and other volumes are mounted
// (/media, /run/media, /mnt) a path lies on its volume only while that is
// mounted; otherwise it would lie on the file system that holds the mount
// folder. For such a path whose volume is not mounted: the volume's folder
// ("/media/usbstick", "/run/media/anna/STICK"); empty for any other path.
// The drive of such a path is not available (kind 0).
QString AbsentVolumeFolder(const QString& path);
// The drive a user has to plug in or mount for path: the volume's folder
// when AbsentVolumeFolder names one, else the path's drive.
QString DriveToInsert(const QString& path);
// The folder where the share address path (smb://...) is mounted now, with
// the rest of the path below it; empty when the share is not mounted.
QString MountedShareFolder(const QString& path);
// Other mount folders for tests; an empty list goes back to the real ones.
void SetMountFoldersForTesting(const QStringList& folders);
// Kind 1 or 3.
bool IsLocalDrive(const QString& path);
bool IsFixedDrive(const QString& path);
// Drive type 2 or 1.
bool IsRemovableDrive(const QString& path);
// Kind not 0; when it is 0, after one ReconnectNetPath the kind is taken again.
bool IsDriveAvailable(const QString& path);
bool IsUsbDrive(const QString& path);

// The disk behind the file system of a path (sysfs).
enum class TStorageBus { Unknown, Usb, FileBackedVirtual /* a loop device */, Nvme };
struct TStorageDeviceDescriptor {
  TStorageBus BusType = TStorageBus::Unknown;
  bool RemovableMedia = false;
  QString VendorId;
  QString ProductId;
};
// False when the path's file system has no block device behind it.
bool QueryStorageDevice(const QString& path, TStorageDeviceDescriptor& descriptor);

// True when the file system of the path can be read; label is its trimmed
// label (empty when it has none), or "not available" on failure.
bool GetVolumeLabel(const QString& path, QString& label);
bool IsVolumeReady(const QString& path);
// The mount point (with "/") of the first mounted file system, in the order
// of the mount table, whose label equals label without regard to case and
// that is mounted from its root; empty when there is none.
QString FindDriveByLabel(const QString& label);

// kind 0: the label; 1: the serial, i.e. the file system's UUID in upper
// case (a FAT volume's is "1A2B-3C4D"), else the 32 bits of its statvfs id
// as FormatVolumeSerial; 2: the file-system type ("ext4"); 3: the longest
// name it takes. Empty for an empty drive or when the volume cannot be read.
QString GetVolumeInfoText(const QString& drive, int kind);
QString GetVolumeName(const QString& path);
// The name of the file system mounted at mountPoint that stays the same
// wherever it is mounted: its UUID link ("/dev/disk/by-uuid/1A2B-3C4D").
// Empty for an empty argument, a folder that is no mount point, or a file
// system without a known UUID.
QString GetVolumeGuidPath(const QString& mountPoint);
QString GetFileSystemName(const QString& path);
// Two groups of four upper-case hexadecimal digits, high word first.
QString FormatVolumeSerial(quint32 serial);
// Bytes free for the caller on the file system of dir, and its size (as df
// gives them); 0 on failure.
qint64 GetDirFreeSpace(const QString& dir);
qint64 GetDirTotalSpace(const QString& dir);
// The drive of an absolute path, address or volume-name path, with "/";
// empty for a relative path.
QString GetPathRoot(const QString& path);

// ---- volume-name paths

bool IsVolumePath(const QString& path);
// 0: path is no volume-name path (unchanged); 1: resolved (path becomes the
// mount point with "/" + rest, label the label); 2: path is empty, malformed
// or its volume was not found. With prompt the user is asked to insert the
// medium ("Volume ... not found!", Retry or Cancel) until it is there or
// the user gives up.
int ResolveVolumePath(QString& path, QString& volumeLabel, bool prompt);
// The resolved path, or path unchanged when the volume is not found.
QString GetResolvedVolumePath(const QString& path, bool prompt);
// False only for a volume-name path whose volume is absent (no prompt).
bool IsVolumePathAvailable(const QString& path);
// A volume-name path: its resolved form (empty when the volume is not
// found). Another path on a local drive: its volume-name form; when its
// file system has no label an error box says so and the result is empty.
QString MakeVolumePath(const QString& path);
// The volume-name form of path with the given label, when label is not empty
// and path lies on a local drive; else path.
QString SetVolumeInPath(const QString& path, const QString& label);
// replacement is "OLD=NEW": when path is OLD or lies below it (whole names
// compared; a volume name without regard to case), that beginning is
// replaced by NEW. Only the beginning: OLD further inside the path stays.
QString ApplyDriveReplacement(const QString& path, const QString& replacement);

// ---- file systems, destinations and connections

// By the type of the mount; types the suite does not name give fsOther.
TFileSystem GetFileSystem(const QString& path);
TFileSystem FileSystemOfType(const QString& fsType);
// The local file system that holds path keeps modification and change
// times to the nanosecond (ext4, btrfs, xfs, tmpfs, ...); false for those
// that keep coarse times (FAT, exFAT), network shares and the unknown.
bool KeepsExactTimes(const QString& path);
bool KeepsExactTimesType(const QString& fsType);
// FAT and exFAT keep no Unix modes, owners or access lists.
bool KeepsModes(TFileSystem fs);
QString FileSystemToStr(TFileSystem fs);

// State of GetDestinationInfo.
enum class TDestState { Local, Server, NotAvailable };
// A line describing the destination and its free space.
QString GetDestinationInfo(const QString& path, TDestState& state);
QString GetDestinationInfoText(const QString& path);

// True when path can be used: a volume-name path is resolved (asking for
// the medium unless quiet); a network path is connected, after asking for
// the password through the logon prompt (NetLogonPrompt(), titled caption)
// when a user name comes without one; a removable drive needs its medium.
bool ConnectPathAsUser(const QString& caption, const QString& userName, const QString& password, QString& path,
                       bool quiet);
bool ConnectPath(const QString& caption, QString& path, bool quiet);

// "Lw?" when the user-interface language is German, else "Drv?".
QString GetDriveFolderMask();
// The folder (with "/") that holds the copies from one drive: the mask with
// "?" replaced by the drive's name (appended when the mask has none). The
// name of a mount point is its file system's label, else the mount point
// with "/" written as "_" (and "_", "%" as "%5F", "%25", so that no two
// mount points share a name); of a volume-name drive its label; labels with
// invalid file-name characters replaced. An address's drive gives
// "server/share/" without the mask.
QString GetDriveFolderName(const QString& mask, const QString& drive);
// The part of a drive folder's givenName that stands at the "?" of mask; empty
// when mask has no "?" or givenName does not fit it.
QString GetMaskedDriveLetter(const QString& givenName, const QString& mask);
// The drive (mount point, with "/") whose copies GetDriveFolderName puts in
// the folder of name: a mount point written with "_" for "/", or a label;
// empty when name is empty or no mounted file system has that label.
QString DriveOfFolderName(const QString& name);
// The destination folder of source for a destination layout: destDir and
// nothing (dirMode 2), the last folder name of source below its drive (3),
// the path below the drive (1, 7), or the drive folder and that path.
QString GetDestinationDir(int dirMode, const QString& driveMask, const QString& destDir, const QString& source);
