#include "platform/Snapshots.h"

#include "platform/MountTable.h"
#include "platform/SnapshotCodes.h"
#include "platform/SysErrors.h"
#include "platform/ToolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <functional>
#include <cstring>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root inode of every btrfs subvolume.
constexpr ino_t kSubvolumeRootInode = 256;
constexpr int kTopLevelSubvolumeId = 5;

const QString& MountBase()
{
  static const QString base = QStringLiteral("/run/tarnwick-snapshots");
  return base;
}

QString ToolPath(const QString& name)
{
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  return path;
}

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

bool StatPath(const QString& path, struct stat& st)
{
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsSubvolume(const QString& path)
{
  struct stat st {};
  return StatPath(path, st) && S_ISDIR(st.st_mode) && st.st_ino == kSubvolumeRootInode;
}

QString ParentOf(const QString& path)
{
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A failed tool: its code and its words.
quint32 ToolFailure(const TToolRun& r, const QString& what, QString& detail)
{
  detail = what + QStringLiteral(": ") +
           (r.Code == SysErr::Timeout ? QStringLiteral("did not end in time")
                                      : r.Output.trimmed().isEmpty() ? QStringLiteral("exit code %1").arg(r.ExitCode)
                                                                     : r.Output.trimmed());
  if (r.Code == SysErr::Timeout)
    return VssCode::FlushTimeout;
  return ::geteuid() != 0 ? VssCode::AccessDenied : VssCode::ProviderVeto;
}

bool MakePrivateDir(const QString& path)
{
  if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
    return true;
  struct stat st {};
  return errno == EEXIST && StatPath(path, st) && S_ISDIR(st.st_mode);
}

// The file system's top level, mounted privately at a folder below the base
// for as long as the object lives (or until Keep()).
class TTopLevelMount {
public:
  TTopLevelMount(const QString& device, const QString& folderName, int timeoutMs)
      : FDir(MountBase() + u'/' + folderName), FTimeoutMs(timeoutMs)
  {
    if (!MakePrivateDir(MountBase()) || !MakePrivateDir(FDir)) {
      FCode = ::geteuid() != 0 ? VssCode::AccessDenied : VssCode::ProviderVeto;
      FDetail = QStringLiteral("cannot make the folder %1: %2").arg(FDir, QString::fromLocal8Bit(strerror(errno)));
      return;
    }
    const TToolRun r = RunSystemTool(
        ToolPath(QStringLiteral("mount")),
        {QStringLiteral("-t"), QStringLiteral("btrfs"), QStringLiteral("-o"),
         QStringLiteral("subvolid=%1,noatime").arg(kTopLevelSubvolumeId), device, FDir},
        timeoutMs);
    if (!r.Succeeded()) {
      FCode = ToolFailure(r, QStringLiteral("mount"), FDetail);
      ::rmdir(QFile::encodeName(FDir).constData());
      return;
    }
    FMounted = true;
    if (!MakePrivateDir(SnapshotsDir())) {
      FCode = VssCode::ProviderVeto;
      FDetail = QStringLiteral("cannot make the folder %1").arg(SnapshotsDir());
    }
  }
  ~TTopLevelMount()
  {
    if (!FKeep)
      Unmount(FDir, FTimeoutMs);
  }
  TTopLevelMount(const TTopLevelMount&) = delete;
  TTopLevelMount& operator=(const TTopLevelMount&) = delete;

  quint32 Code() const { return FCode; }
  const QString& Detail() const { return FDetail; }
  const QString& Dir() const { return FDir; }
  QString SnapshotsDir() const { return FDir + u'/' + QLatin1String(SnapshotFolderName); }
  void Keep() { FKeep = true; }

  // Unmounts dir (when it is a mount) and removes the folder.
  static quint32 Unmount(const QString& dir, int timeoutMs, QString* detail = nullptr)
  {
    struct stat st {}, parent {};
    quint32 code = VssCode::Ok;
    if (StatPath(dir, st) && StatPath(ParentOf(dir), parent) && st.st_dev != parent.st_dev) {
      TToolRun r = RunSystemTool(ToolPath(QStringLiteral("umount")), {dir}, timeoutMs);
      if (!r.Succeeded())  // still busy: detach it, so no mount is left behind
        r = RunSystemTool(ToolPath(QStringLiteral("umount")), {QStringLiteral("-l"), dir}, timeoutMs);
      if (!r.Succeeded()) {
        QString d;
        code = ToolFailure(r, QStringLiteral("umount"), d);
        if (detail)
          *detail = d;
      }
    }
    ::rmdir(QFile::encodeName(dir).constData());
    return code;
  }

private:
  QString FDir;
  int FTimeoutMs;
  quint32 FCode = VssCode::Ok;
  QString FDetail;
  bool FMounted = false;
  bool FKeep = false;
};

quint32 DeleteSubvolume(const QString& path, int timeoutMs, QString& detail)
{
  const TToolRun r =
      RunSystemTool(ToolPath(QStringLiteral("btrfs")), {QStringLiteral("subvolume"), QStringLiteral("delete"), path},
                    timeoutMs);
  return r.Succeeded() ? VssCode::Ok : ToolFailure(r, QStringLiteral("btrfs subvolume delete"), detail);
}

qint64 CreatedFromName(const QString& name)
{
  const QStringList parts = name.mid(int(strlen(SnapshotNamePrefix))).split(u'-');
  if (parts.size() < 3)
    return 0;
  const QDateTime t = QDateTime::fromString(parts[2], QStringLiteral("yyyyMMdd'T'HHmmss"));
  return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

// The suite's snapshots in a mounted top level.
QList<TSnapshot> SuiteSnapshotsIn(const TTopLevelMount& top, const QString& device)
{
  QList<TSnapshot> list;
  const QDir dir(top.SnapshotsDir());
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                           QDir::Name)) {
    if (!IsSuiteSnapshotName(name) || !IsSubvolume(dir.filePath(name)))
      continue;
    TSnapshot s;
    s.Name = name;
    s.Device = device;
    s.CreatedSecs = CreatedFromName(name);
    list.append(s);
  }
  return list;
}

}  // namespace

bool SnapshotToolsPresent()
{
  return !ToolPath(QStringLiteral("btrfs")).isEmpty() && !ToolPath(QStringLiteral("mount")).isEmpty();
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
  if (mount.FsType != QLatin1String("btrfs")) {
    v.Reason = QStringLiteral("no snapshot provider for the file system type \"%1\"").arg(mount.FsType);
    return v;
  }
  if (!SnapshotToolsPresent()) {
    v.Reason = QStringLiteral("the btrfs tools are not installed");
    return v;
  }
  // The subvolume's root: the highest folder of the same device below the mount.
  QString root = clean;
  while (root != mount.MountPoint && root != u"/") {
    struct stat parent {};
    const QString up = ParentOf(root);
    if (::stat(QFile::encodeName(up).constData(), &parent) != 0 || parent.st_dev != st.st_dev)
      break;
    root = up;
  }
  v.Provider = TSnapshotProvider::Btrfs;
  v.Root = root;
  v.Device = mount.Source;
  return v;
}

QString NewSnapshotName()
{
  return QLatin1String(SnapshotNamePrefix) + BootId() + u'-' + QString::number(::getpid()) + u'-' +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'-' +
         QString::number(QRandomGenerator::global()->bounded(0x10000), 16).rightJustified(4, u'0');
}

bool IsSuiteSnapshotName(const QString& name)
{
  if (!name.startsWith(QLatin1String(SnapshotNamePrefix)))
    return false;
  const QStringList parts = name.mid(int(strlen(SnapshotNamePrefix))).split(u'-');
  bool pidOk = false;
  const qlonglong pid = parts.size() == 4 ? parts[1].toLongLong(&pidOk) : 0;
  return pidOk && pid > 0 && pid <= 0x7FFFFFFF && parts[0].size() == 8 && CreatedFromName(name) > 0;
}

bool IsStaleSnapshotName(const QString& name)
{
  if (!IsSuiteSnapshotName(name))
    return false;
  const QStringList parts = name.mid(int(strlen(SnapshotNamePrefix))).split(u'-');
  if (parts[0] != BootId())
    return true;
  const pid_t pid = pid_t(parts[1].toLongLong());
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

quint32 CreateVolumeSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs,
                             TSnapshot& snapshot, QString& detail)
{
  if (volume.Provider != TSnapshotProvider::Btrfs) {
    detail = volume.Reason;
    return VssCode::VolumeNotSupported;
  }
  const QString btrfs = ToolPath(QStringLiteral("btrfs"));
  const TToolRun id =
      RunSystemTool(btrfs, {QStringLiteral("inspect-internal"), QStringLiteral("rootid"), volume.Root}, timeoutMs);
  if (!id.Succeeded())
    return ToolFailure(id, QStringLiteral("btrfs inspect-internal rootid"), detail);
  if (id.Output.trimmed().toInt() == kTopLevelSubvolumeId) {
    // Its snapshots would lie inside its own tree and be read with it.
    detail = QStringLiteral("%1 is the top level of its btrfs file system, which keeps the snapshots; only its "
                            "subvolumes can be snapshotted")
                 .arg(volume.Root);
    return VssCode::VolumeNotSupported;
  }
  TTopLevelMount top(volume.Device, name, timeoutMs);
  if (VssFailed(top.Code())) {
    detail = top.Detail();
    return top.Code();
  }
  // Snapshots that crashed runs left on this file system go first.
  for (const TSnapshot& old : SuiteSnapshotsIn(top, volume.Device))
    if (IsStaleSnapshotName(old.Name)) {
      QString ignored;
      DeleteSubvolume(top.SnapshotsDir() + u'/' + old.Name, timeoutMs, ignored);
    }
  const QString path = top.SnapshotsDir() + u'/' + name;
  const TToolRun r = RunSystemTool(
      btrfs, {QStringLiteral("subvolume"), QStringLiteral("snapshot"), QStringLiteral("-r"), volume.Root, path},
      timeoutMs);
  if (!r.Succeeded()) {
    const quint32 code = ToolFailure(r, QStringLiteral("btrfs subvolume snapshot"), detail);
    if (IsSubvolume(path)) {  // made after all, when the tool overran
      QString ignored;
      DeleteSubvolume(path, timeoutMs, ignored);
    }
    return code;
  }
  top.Keep();
  snapshot = TSnapshot();
  snapshot.Name = name;
  snapshot.VolumeRoot = volume.Root;
  snapshot.Device = volume.Device;
  snapshot.MountDir = top.Dir();
  snapshot.Path = path;
  snapshot.CreatedSecs = CreatedFromName(name);
  return VssCode::Ok;
}

quint32 ReleaseVolumeSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail)
{
  if (!IsSuiteSnapshotName(snapshot.Name) ||
      snapshot.Path != snapshot.MountDir + u'/' + QLatin1String(SnapshotFolderName) + u'/' + snapshot.Name) {
    detail = QStringLiteral("%1 is not a snapshot of this program").arg(snapshot.Path);
    return VssCode::ObjectNotFound;
  }
  quint32 code = VssCode::Ok;
  if (IsSubvolume(snapshot.Path))
    code = DeleteSubvolume(snapshot.Path, timeoutMs, detail);
  QString unmountDetail;
  const quint32 unmounted = TTopLevelMount::Unmount(snapshot.MountDir, timeoutMs, &unmountDetail);
  if (!VssFailed(code) && VssFailed(unmounted)) {
    code = unmounted;
    detail = unmountDetail;
  }
  return code;
}

namespace {

// Runs work with the top level of volume's file system mounted privately.
quint32 WithTopLevel(const TSnapshotVolume& volume, int timeoutMs, QString& detail,
                     const std::function<quint32(const TTopLevelMount&)>& work)
{
  if (volume.Provider != TSnapshotProvider::Btrfs) {
    detail = volume.Reason;
    return VssCode::VolumeNotSupported;
  }
  TTopLevelMount top(volume.Device, NewSnapshotName(), timeoutMs);
  if (VssFailed(top.Code())) {
    detail = top.Detail();
    return top.Code();
  }
  return work(top);
}

}  // namespace

quint32 ListSuiteSnapshots(const TSnapshotVolume& volume, int timeoutMs, QList<TSnapshot>& snapshots,
                           QString& detail)
{
  snapshots.clear();
  return WithTopLevel(volume, timeoutMs, detail, [&](const TTopLevelMount& top) {
    snapshots = SuiteSnapshotsIn(top, volume.Device);
    return VssCode::Ok;
  });
}

quint32 DeleteSuiteSnapshots(const TSnapshotVolume& volume, const QString& which, bool staleOnly, int timeoutMs,
                             QStringList& deleted, QString& detail)
{
  deleted.clear();
  return WithTopLevel(volume, timeoutMs, detail, [&](const TTopLevelMount& top) {
    for (const TSnapshot& s : SuiteSnapshotsIn(top, volume.Device)) {
      if ((!which.isEmpty() && s.Name != which) || (staleOnly && !IsStaleSnapshotName(s.Name)))
        continue;
      const quint32 code = DeleteSubvolume(top.SnapshotsDir() + u'/' + s.Name, timeoutMs, detail);
      if (VssFailed(code))
        return code;  // those deleted before stay deleted
      deleted.append(s.Name);
    }
    return VssCode::Ok;
  });
}

void RemoveStaleSnapshotMounts(int timeoutMs)
{
  const QDir base(MountBase());
  if (!base.exists())
    return;
  for (const QString& name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    if (!IsStaleSnapshotName(name))
      continue;
    const QString dir = base.filePath(name);
    const QString snapshot = dir + u'/' + QLatin1String(SnapshotFolderName) + u'/' + name;
    QString ignored;
    if (IsSubvolume(snapshot))
      DeleteSubvolume(snapshot, timeoutMs, ignored);
    TTopLevelMount::Unmount(dir, timeoutMs);
  }
}
