/*
 * Turns a path in any of its accepted forms (local path, share address or ":label:/rest") into a
 * folder that is reachable now, and answers questions about the mount, disk and space behind it.
 * The volume queries share one route: LocalFolder finds the folder, MountOfLocal its entry in the
 * mount table, and type, label, UUID or sizes are read from there. ResolveVolumePath handles the
 * volume names; LocalFolder calls it without a prompt, so plain queries do not ask the user. After
 * a reconnect or a wait for a medium, InvalidateMountTable comes before the next look, so that new
 * mounts are seen. The one piece of changeable state here is the list of mount folders set for
 * tests.
 */
#include "foundation/DriveUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "platform/MountTable.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QVector>

namespace {

// Label is the name of the by-label link that points to the mount's device, not the result of
// VolumeLabelOf.
struct TLabelledMount {
  TMountEntry Mount;
  QString Label;
};

// The mounts whose file systems carry a label, in table order.
QVector<TLabelledMount> LabelledMounts()
{
  const QMap<QString, QString> links = ReadDiskLinks(QStringLiteral("by-label"));
  QVector<TLabelledMount> result;
  // Without any label links no mount can match, so the mount table is not even read.
  if (links.isEmpty())
    return result;
  const QVector<TMountEntry> mounts = CurrentMounts();
  for (const TMountEntry& m : mounts) {
    // Sources such as "tmpfs" or "server:/export" are no device paths and cannot be the target of
    // a label link.
    if (!m.Source.startsWith(u'/'))
      continue;
    // Both sides have to be in canonical form, since the same device can appear in the mount table
    // under another name, such as a mapper link.
    const QString device = CanonicalDevice(m.Source);
    for (auto it = links.cbegin(); it != links.cend(); ++it)
      if (it.value() == device) {
        result.append({m, it.key()});
        break;
      }
  }
  return result;
}

// fsPath lies at or below root (whole names compared).
bool IsBelowRoot(const QString& root, const QString& fsPath)
{
  // The root needs its own test because "/" plus "/" would ask for a path starting with "//". The
  // added slash keeps "/@home2" from counting as below "/@home".
  return root == u"/" || fsPath == root || fsPath.startsWith(root + u'/');
}

// The folder where fsPath (a path from the root of the labelled file
// system) is reached now; empty when no mount of that file system holds it.
QString FindVolumeFolder(const QString& label, const QString& fsPath)
{
  // Points into mounts, which stays unchanged until the function returns; copying or changing that
  // list in between would leave the pointer dangling.
  const TLabelledMount* best = nullptr;
  const QVector<TLabelledMount> mounts = LabelledMounts();
  for (const TLabelledMount& lm : mounts) {
    if (lm.Label.compare(label, Qt::CaseInsensitive) != 0 || !IsBelowRoot(lm.Mount.Root, fsPath))
      continue;
    // The deepest root wins, and on a tie the earlier mount in the table stays. With "/" mounted
    // at /mnt/all and "/@home" at /home, the path "/@home/anna" matches both and gives
    // "/home/anna".
    if (!best || lm.Mount.Root.size() > best->Mount.Root.size())
      best = &lm;
  }
  if (!best)
    return QString();
  // Cutting off the root leaves a slash in front ("/@home/anna" becomes "/anna"); the loop removes
  // it, as AddPathDelimiter already supplies one.
  QString rest = best->Mount.Root == u"/" ? fsPath : fsPath.mid(best->Mount.Root.size());
  while (rest.startsWith(u'/'))
    rest.remove(0, 1);
  return AddPathDelimiter(best->Mount.MountPoint) + rest;
}

QString LabelOfMount(const TMountEntry& mount)
{
  return VolumeLabelOf(mount).trimmed();
}

// ":label:" and the path of an absolute path from the root of its file system.
QString VolumeFormOf(const QString& path, const TMountEntry& mount, const QString& label)
{
  const QString clean = QDir::cleanPath(path);
  QString rel = MakeRelativePath(mount.MountPoint, clean);
  if (rel == clean && clean != mount.MountPoint)
    rel.clear();
  // The mount's root goes in front, so the result counts from the top of the file system even for
  // a bind mount or subvolume. With root "/@home" mounted at /home, "/home/anna" becomes
  // "/@home/anna", which FindVolumeFolder can turn back.
  QString fsPath = JoinPath(mount.Root, rel);
  if (!fsPath.startsWith(u'/'))
    fsPath.prepend(u'/');
  // cleanPath dropped a closing slash; it is put back so that a path given as a folder keeps that
  // form.
  if (path.endsWith(u'/') && !fsPath.endsWith(u'/'))
    fsPath += u'/';
  return u':' + label + u':' + fsPath;
}

// The local folder of an absolute path, address or volume-name path; empty
// when there is none now. A relative path stays as it is (empty: the
// current folder).
QString LocalFolder(const QString& path)
{
  if (path.isEmpty())
    return QDir::currentPath();
  if (IsUrlPath(path)) {
    const QString share = ExtractFileDrive(path);
    QString root;
    // A share that is not mounted, or does not answer within the time-out, ends here with an empty
    // result; nothing is connected on the way.
    if (NetMounter().LocalPath(share, NetTimeout(), &root) != SysErr::Success)
      return QString();
    QString rest = path.mid(share.size());
    while (rest.startsWith(u'/'))
      rest.remove(0, 1);
    return JoinPath(root, rest);
  }
  if (IsVolumePath(path)) {
    QString p = path;
    QString label;
    // Looks once and without a prompt, which keeps the queries built on this function usable
    // outside the GUI thread.
    return ResolveVolumePath(p, label, false) == 1 ? p : QString();
  }
  // A path below a mount folder whose volume is gone must not pass: it would be answered with the
  // data of the file system that holds the empty mount folder.
  return AbsentVolumeFolder(path).isEmpty() ? path : QString();
}

// Expects a non-empty result of LocalFolder. A relative path is completed with the current folder
// first, since the mount table knows absolute paths only.
TMountEntry MountOfLocal(const QString& local)
{
  return MountOf(QDir::cleanPath(local.startsWith(u'/') ? local : QDir::current().absoluteFilePath(local)));
}

// The file-system type decides first and the disk is asked last, because shares and memory file
// systems have no disk to ask. A USB disk counts as Removable even if the device does not report
// removable media; a mount without a known block device falls through to Fixed.
int DriveTypeOfMount(const TMountEntry& m)
{
  const QString type = m.FsType.toLower();
  if (IsNetworkFsType(m.FsType))
    return TDriveType::Remote;
  if (type == u"tmpfs" || type == u"ramfs")
    return TDriveType::RamDisk;
  if (type == u"iso9660" || type == u"udf")
    return TDriveType::CdRom;
  const TBlockDeviceInfo dev = BlockDeviceOf(m);
  if (dev.Found && (dev.Removable || dev.Usb))
    return TDriveType::Removable;
  return TDriveType::Fixed;
}

// When no folder is found, mount and stat stay untouched; when only the probe fails, mount is
// already filled. Use both only after true.
bool ReadVolume(const QString& path, TMountEntry* mount, TVolumeStat* stat)
{
  const QString local = LocalFolder(path);
  if (local.isEmpty())
    return false;
  *mount = MountOfLocal(local);
  return ProbeVolume(mount->MountPoint, NetTimeout(), stat) == SysErr::Success;
}

// Probes the folder itself, not its mount point. A failure gives 0, which a caller cannot tell
// from a full disk.
qint64 DirSpace(const QString& dir, bool total)
{
  const QString local = LocalFolder(dir);
  TVolumeStat stat;
  if (local.isEmpty() || ProbeVolume(local, NetTimeout(), &stat) != SysErr::Success)
    return 0;
  return total ? stat.TotalBytes : stat.FreeBytes;
}

// A mount point as one folder name that no other mount point gets.
QString MountPointFolderName(const QString& mountPoint)
{
  // "_" stands for "/", so a real "_" has to be escaped, and "%" as well because it starts the
  // escapes. "/mnt/my_disk" becomes "_mnt_my%5Fdisk"; DriveOfFolderName undoes this and must
  // change together with it.
  QString name;
  for (const QChar c : mountPoint) {
    if (c == u'%')
      name += QStringLiteral("%25");
    else if (c == u'_')
      name += QStringLiteral("%5F");
    else if (c == u'/')
      name += u'_';
    else
      name += c;
  }
  return SafePathComponent(name);
}

// Free and total space come from two separate probes; a folder that cannot be read shows both
// figures as the text for 0.
QString SpaceText(const QString& dir)
{
  return QStringLiteral(" (") + FileSizeToStr(GetDirFreeSpace(dir), false) + _(" free of ") +
         FileSizeToStr(GetDirTotalSpace(dir), false) + u')';
}

}  // namespace

QString MountedShareFolder(const QString& path)
{
  return IsUrlPath(path) ? LocalFolder(path) : QString();
}

// ---------------------------------------------------------------- drives

namespace {

// Built on first use and handed out by reference, so SetMountFoldersForTesting writes the same
// list that AbsentVolumeFolder reads. There is no lock: set it before other threads ask about
// paths.
QStringList& TestMountFolders()
{
  static QStringList folders;
  return folders;
}

}  // namespace

QString AbsentVolumeFolder(const QString& path)
{
  if (!path.startsWith(u'/'))
    return QString();
  const QString clean = QDir::cleanPath(path);
  static const QStringList mountFolders{QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
  for (const QString& folder : TestMountFolders().isEmpty() ? mountFolders : TestMountFolders()) {
    // The slash excludes the mount folder itself: "/media" names no volume and so is never absent.
    if (!clean.startsWith(folder + u'/'))
      continue;
    // The mount that holds the path is the folder itself or one below it
    // while the volume is there.
    const QString mountPoint = MountOf(clean).MountPoint;
    // Any other mount, usually "/", means that the path lies on the parent file system. An
    // ordinary folder created below /mnt is therefore reported as an absent volume too.
    if (mountPoint == folder || mountPoint.startsWith(folder + u'/'))
      return QString();
    // Per-user folders (/media/anna/STICK) name the volume one level lower.
    const QStringList parts = clean.mid(folder.size() + 1).split(u'/');
    // "/run/media/anna/STICK/docs" splits into anna, STICK, docs and keeps two names, giving
    // "/run/media/anna/STICK"; "/mnt/backup/docs" keeps one, giving "/mnt/backup". A user folder
    // with nothing below it keeps its single name.
    const bool perUser = folder.endsWith(QStringLiteral("/run/media")) || parts[0] == CurUserName;
    return folder + u'/' + parts.mid(0, parts.size() > 1 && perUser ? 2 : 1).join(u'/');
  }
  return QString();
}

QString DriveToInsert(const QString& path)
{
  const QString absent = AbsentVolumeFolder(path);
  return absent.isEmpty() ? ExtractFileDrive(path) : absent;
}

void SetMountFoldersForTesting(const QStringList& folders)
{
  TestMountFolders() = folders;
}

int GetDriveTypeOf(const QString& path)
{
  // An address is Remote by its form alone, whether or not the share is mounted, so no mount
  // lookup is needed.
  if (IsUrlPath(path))
    return TDriveType::Remote;
  const QString local = LocalFolder(path);
  // Covers an absent volume name as well as a path for which AbsentVolumeFolder names a missing
  // volume.
  if (local.isEmpty())
    return TDriveType::NoRootDir;
  return DriveTypeOfMount(MountOfLocal(local));
}

int GetDriveKind(const QString& path)
{
  if (!IsAbsolutePath(path))
    return TDriveKind::NoDrive;
  if (IsUrlPath(path))
    return TDriveKind::Network;
  // Groups the finer types: optical media join Removable, while RAM disks take the default and
  // count as LocalFixed.
  switch (GetDriveTypeOf(path)) {
  case TDriveType::Unknown:
  case TDriveType::NoRootDir: return TDriveKind::Unavailable;
  case TDriveType::Removable:
  case TDriveType::CdRom: return TDriveKind::Removable;
  case TDriveType::Remote: return TDriveKind::Network;
  default: return TDriveKind::LocalFixed;
  }
}

bool IsLocalDrive(const QString& path)
{
  const int kind = GetDriveKind(path);
  return kind == TDriveKind::LocalFixed || kind == TDriveKind::Removable;
}

bool IsFixedDrive(const QString& path)
{
  return GetDriveKind(path) == TDriveKind::LocalFixed;
}

// Works on the type, not the kind, so the answer differs from TDriveKind::Removable: an absent
// volume is included, as it has to be plugged in, and an optical disc is not.
bool IsRemovableDrive(const QString& path)
{
  const int type = GetDriveTypeOf(path);
  return type == TDriveType::Removable || type == TDriveType::NoRootDir;
}

// True for an address or a relative path without any access, since their kinds are never
// Unavailable; it does not prove that a server answers.
bool IsDriveAvailable(const QString& path)
{
  if (GetDriveKind(path) != TDriveKind::Unavailable)
    return true;
  ReconnectNetPath(path);
  // The result of the reconnect is not used; the fresh mount table decides whether the path is
  // there now.
  InvalidateMountTable();
  return GetDriveKind(path) != TDriveKind::Unavailable;
}

bool IsUsbDrive(const QString& path)
{
  TStorageDeviceDescriptor d;
  return QueryStorageDevice(path, d) && d.BusType == TStorageBus::Usb;
}

bool QueryStorageDevice(const QString& path, TStorageDeviceDescriptor& descriptor)
{
  // Cleared first, so that a false result leaves no data of an earlier disk in the caller's
  // structure.
  descriptor = TStorageDeviceDescriptor();
  if (IsUrlPath(path))
    return false;
  const QString local = LocalFolder(path);
  if (local.isEmpty())
    return false;
  const TBlockDeviceInfo dev = BlockDeviceOf(MountOfLocal(local));
  if (!dev.Found)
    return false;
  // The order matters when several flags are set: USB comes before NVMe, and NVMe before loop. A
  // disk with none of them is reported as Unknown, which is still a successful query.
  descriptor.BusType = dev.Usb    ? TStorageBus::Usb
                       : dev.Nvme ? TStorageBus::Nvme
                       : dev.Loop ? TStorageBus::FileBackedVirtual
                                  : TStorageBus::Unknown;
  descriptor.RemovableMedia = dev.Removable;
  descriptor.VendorId = dev.Vendor;
  descriptor.ProductId = dev.Model;
  return true;
}

bool GetVolumeLabel(const QString& path, QString& label)
{
  TMountEntry mount;
  TVolumeStat stat;
  if (!ReadVolume(path, &mount, &stat)) {
    // This is translated text for display, so a caller has to go by the return value and not
    // compare the label.
    label = _("not available");
    return false;
  }
  label = LabelOfMount(mount);
  return true;
}

bool IsVolumeReady(const QString& path)
{
  QString label;
  return GetVolumeLabel(path, label);
}

QString FindDriveByLabel(const QString& label)
{
  if (label.isEmpty())
    return QString();
  // A mount made from a subfolder is passed over, because its mount point would not be the top of
  // the labelled volume.
  for (const TLabelledMount& lm : LabelledMounts())
    if (lm.Mount.Root == u"/" && lm.Label.compare(label, Qt::CaseInsensitive) == 0)
      return AddPathDelimiter(lm.Mount.MountPoint);
  return QString();
}

// Both halves are padded with zeros: 0x1A2B3C4D gives "1A2B-3C4D", and 0xF gives "0000-000F".
QString FormatVolumeSerial(quint32 serial)
{
  return QStringLiteral("%1-%2")
      .arg(serial >> 16, 4, 16, QChar(u'0'))
      .arg(serial & 0xFFFF, 4, 16, QChar(u'0'))
      .toUpper();
}

QString GetVolumeInfoText(const QString& drive, int kind)
{
  TMountEntry mount;
  TVolumeStat stat;
  if (drive.isEmpty() || !ReadVolume(drive, &mount, &stat))
    return QString();
  switch (kind) {
  case 0: return LabelOfMount(mount);
  case 1: {
    const QString uuid = VolumeUuidOf(mount);
    // Only the low 32 bits of the id survive the cast: 0x1234567800AB00CD is shown as "00AB-00CD".
    return uuid.isEmpty() ? FormatVolumeSerial(static_cast<quint32>(stat.FsId)) : uuid.toUpper();
  }
  case 2: return mount.FsType;
  case 3: return QString::number(stat.MaxNameLength);
  default: return QString();
  }
}

QString GetVolumeGuidPath(const QString& mountPoint)
{
  if (mountPoint.isEmpty())
    return QString();
  const QString local = LocalFolder(mountPoint);
  if (local.isEmpty())
    return QString();
  const TMountEntry mount = MountOfLocal(local);
  // The folder must be its own mount point: for "/media/usb/docs" the table gives "/media/usb", so
  // the result is empty. Both sides are cleaned so that a closing slash makes no difference.
  if (mount.MountPoint.isEmpty() || QDir::cleanPath(mount.MountPoint) != QDir::cleanPath(QDir(local).absolutePath()))
    return QString();
  return VolumeUuidLinkOf(mount);
}

QString GetVolumeName(const QString& path)
{
  return GetVolumeInfoText(path, 0);
}

QString GetFileSystemName(const QString& path)
{
  return GetVolumeInfoText(path, 2);
}

qint64 GetDirFreeSpace(const QString& dir)
{
  return DirSpace(dir, false);
}

qint64 GetDirTotalSpace(const QString& dir)
{
  return DirSpace(dir, true);
}

QString GetPathRoot(const QString& path)
{
  return IsAbsolutePath(path) ? AddPathDelimiter(ExtractFileDrive(path)) : QString();
}

// ------------------------------------------------------- volume-name paths

bool IsVolumePath(const QString& path)
{
  return path.startsWith(u':');
}

// path is written only on success, so after 0 or 2 the caller still has its original; volumeLabel
// is emptied in each of these cases. The rest of the path is not checked for existence, only the
// volume is looked up.
int ResolveVolumePath(QString& path, QString& volumeLabel, bool prompt)
{
  volumeLabel.clear();
  if (path.isEmpty())
    return 2;
  if (!IsVolumePath(path))
    return 0;
  // For ":USB:/docs" end is 4, the label is "USB" and fsPath "/docs"; mounted from its root at
  // /media/anna/USB, that gives "/media/anna/USB/docs". An end of -1 means no second colon, 1
  // means "::". A label containing a colon cannot be written in this form.
  const qsizetype end = path.indexOf(u':', 1);
  if (end < 2)
    return 2;  // no label, or no ":" closing it
  const QString label = path.mid(1, end - 1);
  QString fsPath = path.mid(end + 1);
  // ":USB:" alone thus stands for the top of the volume, and ":USB:docs" is read like
  // ":USB:/docs".
  if (!fsPath.startsWith(u'/'))
    fsPath.prepend(u'/');
  for (;;) {
    const QString folder = FindVolumeFolder(label, fsPath);
    if (!folder.isEmpty()) {
      path = folder;
      volumeLabel = label;
      return 1;
    }
    if (!prompt ||
        !ConfirmRetryMessage(SafeFormat(_("Volume %s not found!\nPlease insert medium!"), {u'"' + label + u'"'})))
      return 2;
    InvalidateMountTable();  // the medium may have been mounted meanwhile
  }
}

QString GetResolvedVolumePath(const QString& path, bool prompt)
{
  QString p = path;
  QString label;
  return ResolveVolumePath(p, label, prompt) == 2 ? path : p;
}

// Anything that is not a volume name passes, the empty path included; a malformed one such as
// ":USB" gives false.
bool IsVolumePathAvailable(const QString& path)
{
  if (!IsVolumePath(path))
    return true;
  QString p = path;
  QString label;
  return ResolveVolumePath(p, label, false) == 1;
}

QString MakeVolumePath(const QString& path)
{
  QString p = path;
  QString label;
  // An empty path also ends in case 2 and returns without an error box. Only case 0, a path
  // without a volume name, goes on to the label lookup below.
  switch (ResolveVolumePath(p, label, true)) {
  case 1: return p;
  case 2: return QString();
  default: break;
  }
  if (path.startsWith(u'/') && IsLocalDrive(path)) {
    const TMountEntry mount = MountOfLocal(path);
    label = LabelOfMount(mount);
    if (!label.isEmpty())
      return VolumeFormOf(path, mount, label);
  }
  ErrorMessage(_("No volume name available for ") + ExtractFileDrive(path));
  return QString();
}

// The label is taken as given and not compared with the one on the disk, so the result resolves
// only where a volume of that name is mounted.
QString SetVolumeInPath(const QString& path, const QString& label)
{
  if (label.isEmpty() || !path.startsWith(u'/') || !IsLocalDrive(path))
    return path;
  return VolumeFormOf(path, MountOfLocal(path), label);
}

QString ApplyDriveReplacement(const QString& path, const QString& replacement)
{
  // The first "=" separates, so NEW may contain further ones but OLD cannot. Without "=", or with
  // nothing before it, the path comes back unchanged.
  const qsizetype eq = replacement.indexOf(u'=');
  if (eq < 1)
    return path;
  QString oldDrive = ExcludeTrailingPathDelimiter(replacement.left(eq));
  if (oldDrive == u"/")
    oldDrive.clear();  // the root: every absolute path lies below it
  const Qt::CaseSensitivity cs = IsVolumePath(oldDrive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  // With the root as OLD, rest is the whole path: "/=/mnt/old" turns "/home/a" into
  // "/mnt/old/home/a". An address or relative path does not start with "/" and stays.
  if (oldDrive.isEmpty() ? !path.startsWith(u'/') : !path.startsWith(oldDrive, cs))
    return path;
  const QString rest = path.mid(oldDrive.size());
  if (!rest.isEmpty() && !rest.startsWith(u'/'))
    return path;  // "/media/ex" does not lie below "/media/e"
  QString newDrive = replacement.mid(eq + 1);
  // Avoids a double slash: "/media/e=/mnt/x/" turns "/media/e/docs" into "/mnt/x/docs". When path
  // is exactly OLD, rest is empty and NEW keeps its closing slash.
  if (newDrive.endsWith(u'/') && rest.startsWith(u'/'))
    newDrive.chop(1);
  return newDrive + rest;
}

// ------------------------------------------------ file systems, destinations

TFileSystem FileSystemOfType(const QString& fsType)
{
  // Whole names are compared after trimming and lowering, so "ext4" is recognised while ext2, ext3
  // and xfs end up as fsOther.
  const QString t = fsType.trimmed().toLower();
  if (t == u"ntfs" || t == u"ntfs3")
    return TFileSystem::fsNtfs;
  if (t == u"exfat")
    return TFileSystem::fsExtFat;
  if (t == u"cryptomatorfs")
    return TFileSystem::fsCryptomat;
  if (t == u"ext4")
    return TFileSystem::fsExt4;
  if (t == u"refs")
    return TFileSystem::fsReFS;
  if (t == u"btrfs")
    return TFileSystem::fsBTRFS;
  if (t == u"ltfs" || t.isEmpty())
    return TFileSystem::fsLtfs;
  if (t == u"vfat" || t == u"msdos" || t == u"fat")
    return TFileSystem::fsFat;
  return TFileSystem::fsOther;
}

TFileSystem GetFileSystem(const QString& path)
{
  if (path.isEmpty())
    return TFileSystem::fsNotAvail;
  // The kind comes first, so a network share is fsRemote whatever type its mount reports. A
  // relative path passes the switch and is answered for the current folder.
  switch (GetDriveKind(path)) {
  case TDriveKind::Network: return TFileSystem::fsRemote;
  case TDriveKind::Unavailable: return TFileSystem::fsNotAvail;
  default: break;
  }
  const QString local = LocalFolder(path);
  // The volume may have gone since its kind was taken, so the folder is checked again.
  if (local.isEmpty())
    return TFileSystem::fsNotAvail;
  return FileSystemOfType(MountOfLocal(local).FsType);
}

// Types outside the list give false, so an unlisted file system is treated as keeping coarse times
// rather than trusted with exact ones.
bool KeepsExactTimesType(const QString& fsType)
{
  static const QStringList exact = {QStringLiteral("ext2"),  QStringLiteral("ext3"),  QStringLiteral("ext4"),
                                    QStringLiteral("btrfs"), QStringLiteral("xfs"),   QStringLiteral("tmpfs"),
                                    QStringLiteral("f2fs"),  QStringLiteral("zfs"),   QStringLiteral("bcachefs"),
                                    QStringLiteral("ramfs"), QStringLiteral("overlay"), QStringLiteral("jfs"),
                                    QStringLiteral("nilfs2")};
  return exact.contains(fsType.trimmed().toLower());
}

bool KeepsExactTimes(const QString& path)
{
  if (path.isEmpty())
    return false;
  const int kind = GetDriveKind(path);
  // A relative path has the kind NoDrive and gives false here, even if the current folder lies on
  // a listed file system.
  if (kind != TDriveKind::LocalFixed && kind != TDriveKind::Removable)
    return false;
  const QString local = LocalFolder(path);
  return !local.isEmpty() && KeepsExactTimesType(MountOfLocal(local).FsType);
}

// Excludes just these two; fsOther, fsRemote and even fsNotAvail give true, so the answer says
// nothing about whether the volume can be reached.
bool KeepsModes(TFileSystem fs)
{
  return fs != TFileSystem::fsFat && fs != TFileSystem::fsExtFat;
}

QString FileSystemToStr(TFileSystem fs)
{
  switch (fs) {
  case TFileSystem::fsNotAvail: return QStringLiteral("n/a");
  case TFileSystem::fsNtfs: return QStringLiteral("NTFS");
  case TFileSystem::fsExtFat: return QStringLiteral("exFAT");
  case TFileSystem::fsLtfs: return QStringLiteral("LTFS");
  case TFileSystem::fsRemote: return QStringLiteral("Remote");
  case TFileSystem::fsReFS: return QStringLiteral("ReFS");
  case TFileSystem::fsBTRFS: return QStringLiteral("BTRFS");
  case TFileSystem::fsCryptomat: return QStringLiteral("CryptomatorFS");
  case TFileSystem::fsExt4: return QStringLiteral("Ext4");
  case TFileSystem::fsFat: return QStringLiteral("FAT/FAT32");
  case TFileSystem::fsOther: return QStringLiteral("Other");
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new enumerator lacks its text.
  return QString();
}

QString GetDestinationInfo(const QString& path, TDestState& state)
{
  state = TDestState::Local;
  QString p = path;
  QString label;
  // Volume names are settled first and without a prompt. An empty path lands in case 2 and is
  // reported as not available.
  switch (ResolveVolumePath(p, label, false)) {
  case 2:
    state = TDestState::NotAvailable;
    return _("Backup destination not available");
  case 1: return _("Backup destination on local drive") + u' ' + p + SpaceText(p);
  default: break;
  }
  int kind = GetDriveKind(path);
  // Only a missing drive is worth a reconnect; the kind is then taken once more, from a fresh
  // mount table.
  if (kind == TDriveKind::Unavailable && ReconnectNetPath(path)) {
    InvalidateMountTable();
    kind = GetDriveKind(path);
  }
  if (kind == TDriveKind::Network) {
    state = TDestState::Server;
    return _("Backup destination on server");
  }
  if (kind == TDriveKind::Unavailable) {
    state = TDestState::NotAvailable;
    return _("Backup destination not available");
  }
  // A relative destination has no drive to measure, so the space of the current folder is shown
  // instead.
  const QString measured = kind == TDriveKind::NoDrive ? QDir::currentPath() : ExtractFileDrive(path);
  return _("Backup destination on local drive") + SpaceText(measured);
}

QString GetDestinationInfoText(const QString& path)
{
  TDestState state = TDestState::Local;
  return GetDestinationInfo(path, state);
}

bool ConnectPathAsUser(const QString& caption, const QString& userName, const QString& password, QString& path,
                       bool quiet)
{
  QString label;
  // path is both input and output: a resolved volume name is replaced by its mounted path, which
  // the steps below and the caller then use. An empty path fails here.
  if (ResolveVolumePath(path, label, !quiet) == 2)
    return false;
  int kind = GetDriveKind(path);
  if (kind == TDriveKind::Unavailable && ReconnectNetPath(path)) {
    InvalidateMountTable();
    kind = GetDriveKind(path);
  }
  switch (kind) {
  case TDriveKind::Unavailable: return false;
  case TDriveKind::Network: {
    TUserAccount account = MakeUserAccount(userName, password);
    // The question is asked only for a user name without a password; with no user name at all the
    // connection is tried directly with the account as built.
    if (!userName.isEmpty() && password.isEmpty()) {
      // The question carries its title in front of "|", as the message boxes do.
      const QString question =
          caption + u'|' +
          SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"), {path, userName});
      TNetLogonPrompt* prompt = NetLogonPrompt();
      // With no prompt installed, or when the user declines, the call fails before any connection
      // is attempted.
      if (!prompt || !prompt->AskLogon(ExtractFileDrive(path), question, account))
        return false;
    }
    return ConnectNetworkPath(path, CurUserName, account, true, !quiet) == SysErr::Success;
  }
  case TDriveKind::Removable: {
    QString volumeLabel;
    // Reading the volume is the test for a medium; the label itself is not needed.
    return GetVolumeLabel(path, volumeLabel);
  }
  // Fixed drives and relative paths are accepted by their kind alone; whether the folder exists is
  // not checked here.
  default: return true;
  }
}

bool ConnectPath(const QString& caption, QString& path, bool quiet)
{
  return ConnectPathAsUser(caption, QString(), QString(), path, quiet);
}

QString GetDriveFolderMask()
{
  return CurrentLangCode() == u"de" ? QStringLiteral("Lw?") : QStringLiteral("Drv?");
}

QString GetDriveFolderName(const QString& mask, const QString& drive)
{
  if (IsUrlPath(drive))
    return AddPathDelimiter(drive.mid(drive.indexOf(QStringLiteral("://")) + 3));
  QString name;
  if (IsVolumePath(drive)) {
    const qsizetype end = drive.indexOf(u':', 1);
    // Without a closing colon everything after the first one is the name, so ":STICK" and
    // ":STICK:" give the same folder.
    name = SafePathComponent(end < 0 ? drive.mid(1) : drive.mid(1, end - 1));
  } else if (drive.startsWith(u'/')) {
    const QString mountPoint = ExcludeTrailingPathDelimiter(drive);
    const QString label = LabelOfMount(MountOfLocal(mountPoint));
    name = label.isEmpty() ? MountPointFolderName(mountPoint) : SafePathComponent(label);
  } else {
    return AddPathDelimiter(drive);
  }
  QString folder = mask;
  // Each "?" in the mask is filled. With the label STICK both "Drv?" and "Drv" give "DrvSTICK/".
  if (folder.contains(u'?'))
    folder.replace(u'?', name);
  else
    folder += name;
  return AddPathDelimiter(folder);
}

QString GetMaskedDriveLetter(const QString& givenName, const QString& mask)
{
  const qsizetype q = mask.indexOf(u'?');
  if (q < 0)
    return QString();
  const QString name = ExcludeTrailingPathDelimiter(givenName);
  const QString prefix = mask.left(q);
  const QString suffix = mask.mid(q + 1);
  // At least one character must remain for the name, which also keeps prefix and suffix from
  // overlapping. With "Drv?", "DrvSTICK/" gives "STICK", while "Drv" gives an empty result.
  if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix, Qt::CaseInsensitive) ||
      !name.endsWith(suffix, Qt::CaseInsensitive))
    return QString();
  return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
}

QString DriveOfFolderName(const QString& name)
{
  if (name.isEmpty())
    return QString();
  // A leading "_" is read as the "/" that an absolute mount point begins with. This branch only
  // decodes the name; it does not check that anything is mounted there.
  if (name.startsWith(u'_')) {
    QString mountPoint = name;
    // The order matters: "_" must become "/" before "%5F" brings back real underscores, and "%25"
    // comes last. Otherwise "%255F", which stands for the literal text "%5F", would end as "_".
    mountPoint.replace(u'_', u'/').replace(QStringLiteral("%5F"), QStringLiteral("_")).replace(QStringLiteral("%25"),
                                                                                                 QStringLiteral("%"));
    return AddPathDelimiter(mountPoint);
  }
  // With nothing after the label the path looked up is "/", which only a mount made from the root
  // of the file system holds.
  QString path = u':' + name + u':';
  QString label;
  return ResolveVolumePath(path, label, false) == 1 ? AddPathDelimiter(path) : QString();
}

// With source "/media/anna/STICK/docs/work" on the drive /media/anna/STICK labelled STICK, destDir
// "/backup" and mask "Drv?", modes 1 and 7 give "/backup/docs/work", and a mode without its own
// case gives "/backup/DrvSTICK/docs/work".
QString GetDestinationDir(int dirMode, const QString& driveMask, const QString& destDir, const QString& source)
{
  const QString drive = ExtractFileDrive(source);
  QString rel = drive.isEmpty() ? source : MakeRelativePath(drive, source);
  // Left in place, the full path of the drive would be appended below the destination.
  if (!drive.isEmpty() && rel == source)
    rel.clear();  // Source is the drive itself
  while (rel.startsWith(u'/'))
    rel.remove(0, 1);
  const QString dest = AddPathDelimiter(destDir);
  switch (dirMode) {
  case 2: return dest;
  case 3: return dest + (rel.isEmpty() ? QString() : ExtractLastDirName(rel));
  case 1:
  case 7: return dest + rel;
  default: return dest + GetDriveFolderName(driveMask, drive) + rel;
  }
}
