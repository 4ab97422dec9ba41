#include "foundation/DriveUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "platform/MountTable.h"
#include "platform/NetMounts.h"
#include "platform/SysErrors.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QVector>

namespace {

struct TLabelledMount {
  TMountEntry Mount;
  QString Label;
};

// The mounts whose file systems carry a label, in table order.
QVector<TLabelledMount> LabelledMounts()
{
  const QMap<QString, QString> links = ReadDiskLinks(QStringLiteral("by-label"));
  QVector<TLabelledMount> result;
  if (links.isEmpty())
    return result;
  const QVector<TMountEntry> mounts = CurrentMounts();
  for (const TMountEntry& m : mounts) {
    if (!m.Source.startsWith(u'/'))
      continue;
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
  return root == u"/" || fsPath == root || fsPath.startsWith(root + u'/');
}

// The folder where fsPath (a path from the root of the labelled file
// system) is reached now; empty when no mount of that file system holds it.
QString FindVolumeFolder(const QString& label, const QString& fsPath)
{
  const TLabelledMount* best = nullptr;
  const QVector<TLabelledMount> mounts = LabelledMounts();
  for (const TLabelledMount& lm : mounts) {
    if (lm.Label.compare(label, Qt::CaseInsensitive) != 0 || !IsBelowRoot(lm.Mount.Root, fsPath))
      continue;
    if (!best || lm.Mount.Root.size() > best->Mount.Root.size())
      best = &lm;
  }
  if (!best)
    return QString();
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
  QString fsPath = JoinPath(mount.Root, rel);
  if (!fsPath.startsWith(u'/'))
    fsPath.prepend(u'/');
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
    return ResolveVolumePath(p, label, false) == 1 ? p : QString();
  }
  return path;
}

TMountEntry MountOfLocal(const QString& local)
{
  return MountOf(QDir::cleanPath(local.startsWith(u'/') ? local : QDir::current().absoluteFilePath(local)));
}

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

bool ReadVolume(const QString& path, TMountEntry* mount, TVolumeStat* stat)
{
  const QString local = LocalFolder(path);
  if (local.isEmpty())
    return false;
  *mount = MountOfLocal(local);
  return ProbeVolume(mount->MountPoint, NetTimeout(), stat) == SysErr::Success;
}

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

QString SpaceText(const QString& dir)
{
  return QStringLiteral(" (") + FileSizeToStr(GetDirFreeSpace(dir), false) + _(" free of ") +
         FileSizeToStr(GetDirTotalSpace(dir), false) + u')';
}

}  // namespace

// ---------------------------------------------------------------- drives

int GetDriveTypeOf(const QString& Path)
{
  if (IsUrlPath(Path))
    return TDriveType::Remote;
  const QString local = LocalFolder(Path);
  if (local.isEmpty())
    return TDriveType::NoRootDir;
  return DriveTypeOfMount(MountOfLocal(local));
}

int GetDriveKind(const QString& Path)
{
  if (!IsAbsolutePath(Path))
    return TDriveKind::NoDrive;
  if (IsUrlPath(Path))
    return TDriveKind::Network;
  switch (GetDriveTypeOf(Path)) {
  case TDriveType::Unknown:
  case TDriveType::NoRootDir: return TDriveKind::Unavailable;
  case TDriveType::Removable:
  case TDriveType::CdRom: return TDriveKind::Removable;
  case TDriveType::Remote: return TDriveKind::Network;
  default: return TDriveKind::LocalFixed;
  }
}

bool IsLocalDrive(const QString& Path)
{
  const int kind = GetDriveKind(Path);
  return kind == TDriveKind::LocalFixed || kind == TDriveKind::Removable;
}

bool IsFixedDrive(const QString& Path)
{
  return GetDriveKind(Path) == TDriveKind::LocalFixed;
}

bool IsRemovableDrive(const QString& Path)
{
  const int type = GetDriveTypeOf(Path);
  return type == TDriveType::Removable || type == TDriveType::NoRootDir;
}

bool IsDriveAvailable(const QString& Path)
{
  if (GetDriveKind(Path) != TDriveKind::Unavailable)
    return true;
  ReconnectNetPath(Path);
  InvalidateMountTable();
  return GetDriveKind(Path) != TDriveKind::Unavailable;
}

bool IsUsbDrive(const QString& Path)
{
  TStorageDeviceDescriptor d;
  return QueryStorageDevice(Path, d) && d.BusType == TStorageBus::Usb;
}

bool QueryStorageDevice(const QString& Path, TStorageDeviceDescriptor& Descriptor)
{
  Descriptor = TStorageDeviceDescriptor();
  if (IsUrlPath(Path))
    return false;
  const QString local = LocalFolder(Path);
  if (local.isEmpty())
    return false;
  const TBlockDeviceInfo dev = BlockDeviceOf(MountOfLocal(local));
  if (!dev.Found)
    return false;
  Descriptor.BusType = dev.Usb    ? TStorageBus::Usb
                       : dev.Nvme ? TStorageBus::Nvme
                       : dev.Loop ? TStorageBus::FileBackedVirtual
                                  : TStorageBus::Unknown;
  Descriptor.RemovableMedia = dev.Removable;
  Descriptor.VendorId = dev.Vendor;
  Descriptor.ProductId = dev.Model;
  return true;
}

bool GetVolumeLabel(const QString& Path, QString& Label)
{
  TMountEntry mount;
  TVolumeStat stat;
  if (!ReadVolume(Path, &mount, &stat)) {
    Label = _("not available");
    return false;
  }
  Label = LabelOfMount(mount);
  return true;
}

bool IsVolumeReady(const QString& Path)
{
  QString label;
  return GetVolumeLabel(Path, label);
}

QString FindDriveByLabel(const QString& Label)
{
  if (Label.isEmpty())
    return QString();
  for (const TLabelledMount& lm : LabelledMounts())
    if (lm.Mount.Root == u"/" && lm.Label.compare(Label, Qt::CaseInsensitive) == 0)
      return AddPathDelimiter(lm.Mount.MountPoint);
  return QString();
}

QString FormatVolumeSerial(quint32 Serial)
{
  return QStringLiteral("%1-%2")
      .arg(Serial >> 16, 4, 16, QChar(u'0'))
      .arg(Serial & 0xFFFF, 4, 16, QChar(u'0'))
      .toUpper();
}

QString GetVolumeInfoText(const QString& Drive, int Kind)
{
  TMountEntry mount;
  TVolumeStat stat;
  if (Drive.isEmpty() || !ReadVolume(Drive, &mount, &stat))
    return QString();
  switch (Kind) {
  case 0: return LabelOfMount(mount);
  case 1: {
    const QString uuid = VolumeUuidOf(mount);
    return uuid.isEmpty() ? FormatVolumeSerial(static_cast<quint32>(stat.FsId)) : uuid.toUpper();
  }
  case 2: return mount.FsType;
  case 3: return QString::number(stat.MaxNameLength);
  default: return QString();
  }
}

QString GetVolumeGuidPath(const QString& MountPoint)
{
  if (MountPoint.isEmpty())
    return QString();
  const QString local = LocalFolder(MountPoint);
  if (local.isEmpty())
    return QString();
  const TMountEntry mount = MountOfLocal(local);
  if (mount.MountPoint.isEmpty() || QDir::cleanPath(mount.MountPoint) != QDir::cleanPath(QDir(local).absolutePath()))
    return QString();
  return VolumeUuidLinkOf(mount);
}

QString GetVolumeName(const QString& Path)
{
  return GetVolumeInfoText(Path, 0);
}

QString GetFileSystemName(const QString& Path)
{
  return GetVolumeInfoText(Path, 2);
}

qint64 GetDirFreeSpace(const QString& Dir)
{
  return DirSpace(Dir, false);
}

qint64 GetDirTotalSpace(const QString& Dir)
{
  return DirSpace(Dir, true);
}

QString GetPathRoot(const QString& Path)
{
  return IsAbsolutePath(Path) ? AddPathDelimiter(ExtractFileDrive(Path)) : QString();
}

// ------------------------------------------------------- volume-name paths

bool IsVolumePath(const QString& Path)
{
  return Path.startsWith(u':');
}

int ResolveVolumePath(QString& Path, QString& Label, bool Prompt)
{
  Label.clear();
  if (Path.isEmpty())
    return 2;
  if (!IsVolumePath(Path))
    return 0;
  const qsizetype end = Path.indexOf(u':', 1);
  if (end < 2)
    return 2;  // no label, or no ":" closing it
  const QString label = Path.mid(1, end - 1);
  QString fsPath = Path.mid(end + 1);
  if (!fsPath.startsWith(u'/'))
    fsPath.prepend(u'/');
  for (;;) {
    const QString folder = FindVolumeFolder(label, fsPath);
    if (!folder.isEmpty()) {
      Path = folder;
      Label = label;
      return 1;
    }
    if (!Prompt ||
        !ConfirmRetryMessage(SafeFormat(_("Volume %s not found!\nPlease insert medium!"), {u'"' + label + u'"'})))
      return 2;
    InvalidateMountTable();  // the medium may have been mounted meanwhile
  }
}

QString GetResolvedVolumePath(const QString& Path, bool Prompt)
{
  QString p = Path;
  QString label;
  return ResolveVolumePath(p, label, Prompt) == 2 ? Path : p;
}

bool IsVolumePathAvailable(const QString& Path)
{
  if (!IsVolumePath(Path))
    return true;
  QString p = Path;
  QString label;
  return ResolveVolumePath(p, label, false) == 1;
}

QString MakeVolumePath(const QString& Path)
{
  QString p = Path;
  QString label;
  switch (ResolveVolumePath(p, label, true)) {
  case 1: return p;
  case 2: return QString();
  default: break;
  }
  if (Path.startsWith(u'/') && IsLocalDrive(Path)) {
    const TMountEntry mount = MountOfLocal(Path);
    label = LabelOfMount(mount);
    if (!label.isEmpty())
      return VolumeFormOf(Path, mount, label);
  }
  ErrorMessage(_("No volume name available for ") + ExtractFileDrive(Path));
  return QString();
}

QString SetVolumeInPath(const QString& Path, const QString& Label)
{
  if (Label.isEmpty() || !Path.startsWith(u'/') || !IsLocalDrive(Path))
    return Path;
  return VolumeFormOf(Path, MountOfLocal(Path), Label);
}

QString ApplyDriveReplacement(const QString& Path, const QString& Replacement)
{
  const qsizetype eq = Replacement.indexOf(u'=');
  if (eq < 1)
    return Path;
  QString oldDrive = ExcludeTrailingPathDelimiter(Replacement.left(eq));
  if (oldDrive == u"/")
    oldDrive.clear();  // the root: every absolute path lies below it
  const Qt::CaseSensitivity cs = IsVolumePath(oldDrive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (oldDrive.isEmpty() ? !Path.startsWith(u'/') : !Path.startsWith(oldDrive, cs))
    return Path;
  const QString rest = Path.mid(oldDrive.size());
  if (!rest.isEmpty() && !rest.startsWith(u'/'))
    return Path;  // "/media/ex" does not lie below "/media/e"
  QString newDrive = Replacement.mid(eq + 1);
  if (newDrive.endsWith(u'/') && rest.startsWith(u'/'))
    newDrive.chop(1);
  return newDrive + rest;
}

// ------------------------------------------------ file systems, destinations

TFileSystem FileSystemOfType(const QString& FsType)
{
  const QString t = FsType.trimmed().toLower();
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

TFileSystem GetFileSystem(const QString& Path)
{
  if (Path.isEmpty())
    return TFileSystem::fsNotAvail;
  switch (GetDriveKind(Path)) {
  case TDriveKind::Network: return TFileSystem::fsRemote;
  case TDriveKind::Unavailable: return TFileSystem::fsNotAvail;
  default: break;
  }
  const QString local = LocalFolder(Path);
  if (local.isEmpty())
    return TFileSystem::fsNotAvail;
  return FileSystemOfType(MountOfLocal(local).FsType);
}

QString FileSystemToStr(TFileSystem FS)
{
  switch (FS) {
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
  return QString();
}

QString GetDestinationInfo(const QString& Path, int& State)
{
  State = TDestState::Local;
  QString p = Path;
  QString label;
  switch (ResolveVolumePath(p, label, false)) {
  case 2:
    State = TDestState::NotAvailable;
    return _("Backup destination not available");
  case 1: return _("Backup destination on local drive") + u' ' + p + SpaceText(p);
  default: break;
  }
  int kind = GetDriveKind(Path);
  if (kind == TDriveKind::Unavailable && ReconnectNetPath(Path)) {
    InvalidateMountTable();
    kind = GetDriveKind(Path);
  }
  if (kind == TDriveKind::Network) {
    State = TDestState::Server;
    return _("Backup destination on server");
  }
  if (kind == TDriveKind::Unavailable) {
    State = TDestState::NotAvailable;
    return _("Backup destination not available");
  }
  const QString measured = kind == TDriveKind::NoDrive ? QDir::currentPath() : ExtractFileDrive(Path);
  return _("Backup destination on local drive") + SpaceText(measured);
}

QString GetDestinationInfoText(const QString& Path)
{
  int state = 0;
  return GetDestinationInfo(Path, state);
}

bool ConnectPathAsUser(const QString& Caption, const QString& UserName, const QString& Password, QString& Path,
                       bool Quiet)
{
  QString label;
  if (ResolveVolumePath(Path, label, !Quiet) == 2)
    return false;
  int kind = GetDriveKind(Path);
  if (kind == TDriveKind::Unavailable && ReconnectNetPath(Path)) {
    InvalidateMountTable();
    kind = GetDriveKind(Path);
  }
  switch (kind) {
  case TDriveKind::Unavailable: return false;
  case TDriveKind::Network: {
    TUserAccount account = MakeUserAccount(UserName, Password);
    if (!UserName.isEmpty() && Password.isEmpty()) {
      // The question carries its title in front of "|", as the message boxes do.
      const QString question =
          Caption + u'|' +
          SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"), {Path, UserName});
      TNetLogonPrompt* prompt = NetLogonPrompt();
      if (!prompt || !prompt->AskLogon(ExtractFileDrive(Path), question, account))
        return false;
    }
    return ConnectNetworkPath(Path, CurUserName, account, true, !Quiet) == SysErr::Success;
  }
  case TDriveKind::Removable: {
    QString volumeLabel;
    return GetVolumeLabel(Path, volumeLabel);
  }
  default: return true;
  }
}

bool ConnectPath(const QString& Caption, QString& Path, bool Quiet)
{
  return ConnectPathAsUser(Caption, QString(), QString(), Path, Quiet);
}

QString GetDriveFolderMask()
{
  return CurrentLangCode() == u"de" ? QStringLiteral("Lw?") : QStringLiteral("Drv?");
}

QString GetDriveFolderName(const QString& Mask, const QString& Drive)
{
  if (IsUrlPath(Drive))
    return AddPathDelimiter(Drive.mid(Drive.indexOf(QStringLiteral("://")) + 3));
  QString name;
  if (IsVolumePath(Drive)) {
    const qsizetype end = Drive.indexOf(u':', 1);
    name = SafePathComponent(end < 0 ? Drive.mid(1) : Drive.mid(1, end - 1));
  } else if (Drive.startsWith(u'/')) {
    const QString mountPoint = ExcludeTrailingPathDelimiter(Drive);
    const QString label = LabelOfMount(MountOfLocal(mountPoint));
    name = label.isEmpty() ? MountPointFolderName(mountPoint) : SafePathComponent(label);
  } else {
    return AddPathDelimiter(Drive);
  }
  QString folder = Mask;
  if (folder.contains(u'?'))
    folder.replace(u'?', name);
  else
    folder += name;
  return AddPathDelimiter(folder);
}

QString GetMaskedDriveLetter(const QString& Name, const QString& Mask)
{
  const qsizetype q = Mask.indexOf(u'?');
  if (q < 0)
    return QString();
  const QString name = ExcludeTrailingPathDelimiter(Name);
  const QString prefix = Mask.left(q);
  const QString suffix = Mask.mid(q + 1);
  if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix, Qt::CaseInsensitive) ||
      !name.endsWith(suffix, Qt::CaseInsensitive))
    return QString();
  return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
}

QString GetDestinationDir(int DirMode, const QString& DriveMask, const QString& DestDir, const QString& Source)
{
  const QString drive = ExtractFileDrive(Source);
  QString rel = drive.isEmpty() ? Source : MakeRelativePath(drive, Source);
  if (!drive.isEmpty() && rel == Source)
    rel.clear();  // Source is the drive itself
  while (rel.startsWith(u'/'))
    rel.remove(0, 1);
  const QString dest = AddPathDelimiter(DestDir);
  switch (DirMode) {
  case 2: return dest;
  case 3: return dest + (rel.isEmpty() ? QString() : ExtractLastDirName(rel));
  case 1:
  case 7: return dest + rel;
  default: return dest + GetDriveFolderName(DriveMask, drive) + rel;
  }
}
