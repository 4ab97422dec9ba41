// What the snapshot providers share: the mount root, the suite's names,
// private folders and mounts, and the choice of provider per volume.
#include "platform/Snapshots.h"

#include "platform/MountTable.h"
#include "platform/SnapshotCodes.h"
#include "platform/SnapshotProviders.h"
#include "platform/SysErrors.h"
#include "platform/ToolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root inode of every btrfs subvolume.
constexpr ino_t kSubvolumeRootInode = 256;

QString BootId()
{
  static const QString id = [] {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QString text;
    if (f.open(QIODevice::ReadOnly))
      text = QString::fromLatin1(f.readAll()).trimmed().remove(u'-');
    return text.left(8).isEmpty() ? QStringLiteral("00000000") : text.left(8);
  }();
  return id;
}

bool LStatPath(const QString& path, struct stat& st)
{
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The four parts of a name after the prefix: boot, pid, time, set tag.
QStringList NameParts(const QString& name)
{
  if (!name.startsWith(QLatin1String(SnapshotNamePrefix)))
    return {};
  return name.mid(int(strlen(SnapshotNamePrefix))).split(u'-');
}

bool IsHexTag(const QString& tag)
{
  if (tag.isEmpty())
    return false;
  for (const QChar c : tag)
    if (!(c.isDigit() || (c >= u'a' && c <= u'f') || c == u'.'))
      return false;
  return true;
}

QString RandomHex(int digits)
{
  return QString::number(QRandomGenerator::global()->generate64() & ((quint64(1) << (4 * digits)) - 1), 16)
      .rightJustified(digits, u'0');
}

}  // namespace

// ------------------------------------------------------------ shared parts

namespace SnapshotImpl {

QString ToolPath(const QString& name)
{
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  return path;
}

quint32 LocalFailure()
{
  return ::geteuid() != 0 ? VssCode::AccessDenied : VssCode::ProviderVeto;
}

quint32 ToolFailure(const TToolRun& r, const QString& what, QString& detail)
{
  detail = what + QStringLiteral(": ") +
           (r.Code == SysErr::Timeout ? QStringLiteral("did not end in time")
                                      : r.Output.trimmed().isEmpty() ? QStringLiteral("exit code %1").arg(r.ExitCode)
                                                                     : r.Output.trimmed());
  if (r.Code == SysErr::Timeout)
    return VssCode::FlushTimeout;
  return LocalFailure();
}

bool MakePrivateDir(const QString& path, QString& why)
{
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) == 0)
    return true;
  if (errno != EEXIST) {
    why = QString::fromLocal8Bit(strerror(errno));
    return false;
  }
  // Mounts made below a folder others may change could be swapped for theirs.
  struct stat st {};
  if (!LStatPath(path, st) || !S_ISDIR(st.st_mode)) {
    why = QStringLiteral("not a folder");
    return false;
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = QStringLiteral("others may change it");
    return false;
  }
  return true;
}

bool MakeMountDir(const QString& name, QString& dir, QString& detail)
{
  const QString root = SnapshotMountRoot();
  dir = root + u'/' + name;
  QString why;
  if (MakePrivateDir(root, why) && MakePrivateDir(dir, why))
    return true;
  detail = QStringLiteral("cannot make the folder %1: %2").arg(dir, why);
  return false;
}

QString ParentOf(const QString& path)
{
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

quint32 UnmountDir(const QString& dir, int timeoutMs, QString* detail)
{
  // By the mount table: a bind mount shares its device with the folder above.
  InvalidateMountTable();
  quint32 code = VssCode::Ok;
  if (MountOf(dir).MountPoint == dir) {
    TToolRun r = RunSystemTool(ToolPath(QStringLiteral("umount")), {dir}, timeoutMs);
    if (!r.Succeeded())  // still busy: detach it, so no mount is left behind
      r = RunSystemTool(ToolPath(QStringLiteral("umount")), {QStringLiteral("-l"), dir}, timeoutMs);
    if (!r.Succeeded()) {
      QString d;
      code = ToolFailure(r, QStringLiteral("umount"), d);
      if (detail)
        *detail = d;
    }
    InvalidateMountTable();
  }
  ::rmdir(QFile::encodeName(dir).constData());
  return code;
}

bool IsSubvolume(const QString& path)
{
  struct stat st {};
  return LStatPath(path, st) && S_ISDIR(st.st_mode) && st.st_ino == kSubvolumeRootInode;
}

}  // namespace SnapshotImpl

using namespace SnapshotImpl;

// ------------------------------------------------------------------ names

QString SnapshotMountRoot()
{
  const QString chosen = QDir::cleanPath(qEnvironmentVariable(SnapshotMountRootVariable));
  return chosen.startsWith(u'/') && chosen != u"/" ? chosen : QStringLiteral("/run/tarnwick-snapshots");
}

QString NewSnapshotSetTag()
{
  return RandomHex(8);
}

QString NewSnapshotName(const QString& setTag, int index)
{
  const QString tag = setTag.isEmpty() ? RandomHex(4) : setTag + u'.' + QString::number(index);
  return QLatin1String(SnapshotNamePrefix) + BootId() + u'-' + QString::number(::getpid()) + u'-' +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'-' + tag;
}

qint64 SnapshotCreatedSecs(const QString& name)
{
  const QStringList parts = NameParts(name);
  if (parts.size() < 3)
    return 0;
  const QDateTime t = QDateTime::fromString(parts[2], QStringLiteral("yyyyMMdd'T'HHmmss"));
  return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

bool IsSuiteSnapshotName(const QString& name)
{
  const QStringList parts = NameParts(name);
  bool pidOk = false;
  const qlonglong pid = parts.size() == 4 ? parts[1].toLongLong(&pidOk) : 0;
  return pidOk && pid > 0 && pid <= 0x7FFFFFFF && parts[0].size() == 8 && SnapshotCreatedSecs(name) > 0 &&
         IsHexTag(parts[3]);
}

QString SnapshotSetTagOf(const QString& name)
{
  return IsSuiteSnapshotName(name) ? NameParts(name)[3].section(u'.', 0, 0) : QString();
}

bool IsStaleSnapshotName(const QString& name)
{
  if (!IsSuiteSnapshotName(name))
    return false;
  const QStringList parts = NameParts(name);
  if (parts[0] != BootId())
    return true;
  const pid_t pid = pid_t(parts[1].toLongLong());
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool IsOwnSnapshotName(const QString& name)
{
  const QStringList parts = IsSuiteSnapshotName(name) ? NameParts(name) : QStringList();
  return !parts.isEmpty() && parts[0] == BootId() && parts[1].toLongLong() == ::getpid();
}

// ---------------------------------------------------------------- volumes

QString SnapshotProviderName(TSnapshotProvider provider)
{
  switch (provider) {
  case TSnapshotProvider::Btrfs:
    return QStringLiteral("btrfs");
  case TSnapshotProvider::Lvm:
    return QStringLiteral("LVM");
  case TSnapshotProvider::None:
    break;
  }
  return QStringLiteral("none");
}

bool SnapshotToolsPresent()
{
  return BtrfsToolsPresent() || LvmToolsPresent();
}

TSnapshotVolume SnapshotVolumeOf(const QString& path)
{
  TSnapshotVolume v;
  struct stat st {};
  const QString clean = QDir::cleanPath(path);
  if (!clean.startsWith(u'/') || ::stat(QFile::encodeName(clean).constData(), &st) != 0) {
    v.Reason = QStringLiteral("%1 cannot be read").arg(path);
    return v;
  }
  InvalidateMountTable();  // a volume mounted a moment ago counts
  const TMountEntry mount = MountOf(clean);
  v.MountPoint = mount.MountPoint;
  v.FsType = mount.FsType;
  v.FsRoot = mount.Root.isEmpty() ? QStringLiteral("/") : mount.Root;
  if (mount.FsType == QLatin1String("btrfs")) {
    if (!BtrfsToolsPresent())
      v.Reason = QStringLiteral("the btrfs tools are not installed");
    else
      FillBtrfsVolume(clean, mount, v);
    return v;
  }
  if (!IsNetworkFsType(mount.FsType) && mount.Source.startsWith(QLatin1String("/dev/")) && LvmToolsPresent() &&
      FillLvmVolume(mount, 30000, v))
    return v;
  if (::geteuid() != 0 && (mount.Source.startsWith(QLatin1String("/dev/mapper/")) ||
                           mount.Source.startsWith(QLatin1String("/dev/dm-"))))
    v.Reason = QStringLiteral("snapshots of %1 need root").arg(mount.Source);
  else
    v.Reason = QStringLiteral("no snapshot provider for the file system type \"%1\"").arg(mount.FsType);
  return v;
}

QString SnapshotVolumeNameOf(const QString& path)
{
  const TSnapshotVolume v = SnapshotVolumeOf(path);
  if (!v.Root.isEmpty())
    return v.Root;
  if (!v.MountPoint.isEmpty())
    return v.MountPoint;
  // A path that does not exist (yet) lies on the mount that would hold it.
  return path.startsWith(u'/') ? MountOf(QDir::cleanPath(path)).MountPoint : path;
}

// -------------------------------------------------------------- snapshots

quint32 CreateVolumeSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs,
                             TSnapshot& snapshot, QString& detail)
{
  switch (volume.Provider) {
  case TSnapshotProvider::Btrfs:
    return CreateBtrfsSnapshot(volume, name, timeoutMs, snapshot, detail);
  case TSnapshotProvider::Lvm:
    return CreateLvmSnapshot(volume, name, timeoutMs, snapshot, detail);
  case TSnapshotProvider::None:
    break;
  }
  detail = volume.Reason;
  return VssCode::VolumeNotSupported;
}

quint32 ReleaseVolumeSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail)
{
  if (!IsSuiteSnapshotName(snapshot.Name) || !snapshot.MountDir.startsWith(SnapshotMountRoot() + u'/')) {
    detail = QStringLiteral("%1 is not a snapshot of this program").arg(snapshot.Path);
    return VssCode::ObjectNotFound;
  }
  switch (snapshot.Provider) {
  case TSnapshotProvider::Btrfs:
    return ReleaseBtrfsSnapshot(snapshot, timeoutMs, detail);
  case TSnapshotProvider::Lvm:
    return ReleaseLvmSnapshot(snapshot, timeoutMs, detail);
  case TSnapshotProvider::None:
    break;
  }
  detail = QStringLiteral("%1 is not a snapshot of this program").arg(snapshot.Path);
  return VssCode::ObjectNotFound;
}

quint32 ListSuiteSnapshots(const TSnapshotVolume& volume, int timeoutMs, QList<TSnapshot>& snapshots,
                           QString& detail)
{
  snapshots.clear();
  switch (volume.Provider) {
  case TSnapshotProvider::Btrfs:
    return ListBtrfsSnapshots(volume.Device, timeoutMs, snapshots, detail);
  case TSnapshotProvider::Lvm:
    return ListLvmSnapshots(volume.Device.section(u'/', 0, 0), timeoutMs, snapshots, detail);
  case TSnapshotProvider::None:
    break;
  }
  detail = volume.Reason;
  return VssCode::VolumeNotSupported;
}

QString SnapshotOriginIdOf(const TSnapshotVolume& volume, int timeoutMs)
{
  switch (volume.Provider) {
  case TSnapshotProvider::Btrfs:
    return BtrfsSubvolumeUuid(volume.Root, timeoutMs);
  case TSnapshotProvider::Lvm:
    return volume.Device;
  case TSnapshotProvider::None:
    break;
  }
  return QString();
}

quint32 ListAllSuiteSnapshots(int timeoutMs, QList<TSnapshot>& snapshots, QString& detail)
{
  snapshots.clear();
  if (BtrfsToolsPresent())
    for (const QString& device : MountedBtrfsDevices()) {
      QList<TSnapshot> some;
      const quint32 code = ListBtrfsSnapshots(device, timeoutMs, some, detail);
      if (VssFailed(code))
        return code;
      snapshots += some;
    }
  if (LvmToolsPresent() && ::geteuid() == 0) {
    QList<TSnapshot> some;
    const quint32 code = ListLvmSnapshots(QString(), timeoutMs, some, detail);
    if (VssFailed(code))
      return code;
    snapshots += some;
  }
  return VssCode::Ok;
}

quint32 DeleteListedSnapshots(const QList<TSnapshot>& snapshots, int timeoutMs, QStringList& deleted,
                              QString& detail)
{
  deleted.clear();
  for (int i = 0; i < snapshots.size(); ++i) {
    const TSnapshot& s = snapshots[i];
    if (!IsSuiteSnapshotName(s.Name)) {
      detail = QStringLiteral("%1 is not a snapshot of this program").arg(s.Name);
      return VssCode::ObjectNotFound;
    }
    quint32 code = VssCode::Ok;
    if (s.Provider == TSnapshotProvider::Lvm) {
      code = DeleteLvmSnapshot(s, timeoutMs, detail);
      if (!VssFailed(code))
        deleted << s.Name;
    } else if (s.Provider == TSnapshotProvider::Btrfs) {
      // One mount of a file system's top level serves all its snapshots in a row.
      QStringList names{s.Name};
      while (i + 1 < snapshots.size() && snapshots[i + 1].Provider == TSnapshotProvider::Btrfs &&
             snapshots[i + 1].Device == s.Device && IsSuiteSnapshotName(snapshots[i + 1].Name))
        names << snapshots[++i].Name;
      QStringList done;
      code = DeleteBtrfsSnapshots(s.Device, names, timeoutMs, done, detail);
      deleted += done;
    }
    if (VssFailed(code))
      return code;  // those deleted before stay deleted
  }
  return VssCode::Ok;
}

void RemoveStaleSnapshots(int timeoutMs, bool withVolumes)
{
  const QDir base(SnapshotMountRoot());
  QString why;
  // Only a folder of ours holds our mounts: in one others may change, none is touched.
  if (base.exists() && MakePrivateDir(base.path(), why)) {
    InvalidateMountTable();
    for (const QString& name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      if (!IsStaleSnapshotName(name))
        continue;
      const QString dir = base.filePath(name);
      const TMountEntry mount = MountOf(dir);
      if (mount.MountPoint == dir && mount.FsType != QLatin1String("btrfs") && LvmToolsPresent())
        RemoveStaleLvmMount(dir, mount, timeoutMs);
      else
        RemoveStaleBtrfsMount(dir, name, timeoutMs);
    }
  }
  if (withVolumes && LvmToolsPresent() && ::geteuid() == 0)
    RemoveStaleLvmSnapshots(QString(), timeoutMs);
}
