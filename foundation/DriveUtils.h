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

#include "foundation/BuConsts.h"

#include <QString>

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

int GetDriveTypeOf(const QString& Path);
int GetDriveKind(const QString& Path);
// Kind 1 or 3.
bool IsLocalDrive(const QString& Path);
bool IsFixedDrive(const QString& Path);
// Drive type 2 or 1.
bool IsRemovableDrive(const QString& Path);
// Kind not 0; when it is 0, after one ReconnectNetPath the kind is taken again.
bool IsDriveAvailable(const QString& Path);
bool IsUsbDrive(const QString& Path);

// The disk behind the file system of a path (sysfs).
namespace TStorageBus {
inline constexpr int Unknown = 0;
inline constexpr int Usb = 7;
inline constexpr int FileBackedVirtual = 15;  // a loop device
inline constexpr int Nvme = 17;
}  // namespace TStorageBus
struct TStorageDeviceDescriptor {
  int BusType = TStorageBus::Unknown;
  bool RemovableMedia = false;
  QString VendorId;
  QString ProductId;
};
// False when the path's file system has no block device behind it.
bool QueryStorageDevice(const QString& Path, TStorageDeviceDescriptor& Descriptor);

// True when the file system of the path can be read; Label is its trimmed
// label (empty when it has none), or "not available" on failure.
bool GetVolumeLabel(const QString& Path, QString& Label);
bool IsVolumeReady(const QString& Path);
// The mount point (with "/") of the first mounted file system, in the order
// of the mount table, whose label equals Label without regard to case and
// that is mounted from its root; empty when there is none.
QString FindDriveByLabel(const QString& Label);

// Kind 0: the label; 1: the serial, i.e. the file system's UUID in upper
// case (a FAT volume's is "1A2B-3C4D"), else the 32 bits of its statvfs id
// as FormatVolumeSerial; 2: the file-system type ("ext4"); 3: the longest
// name it takes. Empty for an empty Drive or when the volume cannot be read.
QString GetVolumeInfoText(const QString& Drive, int Kind);
QString GetVolumeName(const QString& Path);
// The name of the file system mounted at MountPoint that stays the same
// wherever it is mounted: its UUID link ("/dev/disk/by-uuid/1A2B-3C4D").
// Empty for an empty argument, a folder that is no mount point, or a file
// system without a known UUID.
QString GetVolumeGuidPath(const QString& MountPoint);
QString GetFileSystemName(const QString& Path);
// Two groups of four upper-case hexadecimal digits, high word first.
QString FormatVolumeSerial(quint32 Serial);
// Bytes free for the caller on the file system of Dir, and its size (as df
// gives them); 0 on failure.
qint64 GetDirFreeSpace(const QString& Dir);
qint64 GetDirTotalSpace(const QString& Dir);
// The drive of an absolute path, address or volume-name path, with "/";
// empty for a relative path.
QString GetPathRoot(const QString& Path);

// ---- volume-name paths

bool IsVolumePath(const QString& Path);
// 0: Path is no volume-name path (unchanged); 1: resolved (Path becomes the
// mount point with "/" + rest, Label the label); 2: Path is empty, malformed
// or its volume was not found. With Prompt the user is asked to insert the
// medium ("Volume ... not found!", Retry or Cancel) until it is there or
// the user gives up.
int ResolveVolumePath(QString& Path, QString& Label, bool Prompt);
// The resolved path, or Path unchanged when the volume is not found.
QString GetResolvedVolumePath(const QString& Path, bool Prompt);
// False only for a volume-name path whose volume is absent (no prompt).
bool IsVolumePathAvailable(const QString& Path);
// A volume-name path: its resolved form (empty when the volume is not
// found). Another path on a local drive: its volume-name form; when its
// file system has no label an error box says so and the result is empty.
QString MakeVolumePath(const QString& Path);
// The volume-name form of Path with the given label, when Label is not empty
// and Path lies on a local drive; else Path.
QString SetVolumeInPath(const QString& Path, const QString& Label);
// Replacement is "OLD=NEW": when Path is OLD or lies below it (whole names
// compared; a volume name without regard to case), that beginning is
// replaced by NEW. Only the beginning: OLD further inside the path stays.
QString ApplyDriveReplacement(const QString& Path, const QString& Replacement);

// ---- file systems, destinations and connections

// By the type of the mount; types the suite does not name give fsOther.
TFileSystem GetFileSystem(const QString& Path);
TFileSystem FileSystemOfType(const QString& FsType);
QString FileSystemToStr(TFileSystem FS);

// State of GetDestinationInfo.
namespace TDestState {
inline constexpr int Local = 0;
inline constexpr int Server = 1;
inline constexpr int NotAvailable = 2;
}  // namespace TDestState
// A line describing the destination and its free space.
QString GetDestinationInfo(const QString& Path, int& State);
QString GetDestinationInfoText(const QString& Path);

// True when Path can be used: a volume-name path is resolved (asking for
// the medium unless Quiet); a network path is connected, after asking for
// the password through the logon prompt (NetLogonPrompt(), titled Caption)
// when a user name comes without one; a removable drive needs its medium.
bool ConnectPathAsUser(const QString& Caption, const QString& UserName, const QString& Password, QString& Path,
                       bool Quiet);
bool ConnectPath(const QString& Caption, QString& Path, bool Quiet);

// "Lw?" when the user-interface language is German, else "Drv?".
QString GetDriveFolderMask();
// The folder (with "/") that holds the copies from one drive: the mask with
// "?" replaced by the drive's name (appended when the mask has none). The
// name of a mount point is its file system's label, else the mount point
// with "/" written as "_" (and "_", "%" as "%5F", "%25", so that no two
// mount points share a name); of a volume-name drive its label; labels with
// invalid file-name characters replaced. An address's drive gives
// "server/share/" without the mask.
QString GetDriveFolderName(const QString& Mask, const QString& Drive);
// The part of a drive folder's Name that stands at the "?" of Mask; empty
// when Mask has no "?" or Name does not fit it.
QString GetMaskedDriveLetter(const QString& Name, const QString& Mask);
// The destination folder of Source for a destination layout: DestDir and
// nothing (DirMode 2), the last folder name of Source below its drive (3),
// the path below the drive (1, 7), or the drive folder and that path.
QString GetDestinationDir(int DirMode, const QString& DriveMask, const QString& DestDir, const QString& Source);
