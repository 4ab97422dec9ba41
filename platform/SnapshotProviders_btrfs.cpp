// The btrfs snapshot provider: read-only snapshots of a subvolume, kept in
// ".tarnwick-snapshots" at the file system's top level, which is mounted
// privately below the mount root while a snapshot lives.
#include "platform/MountTable.h"
#include "platform/SnapshotCodes.h"
#include "platform/SnapshotProviders.h"
#include "platform/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <functional>
#include <sys/stat.h>

namespace SnapshotImpl {

namespace {

constexpr int kTopLevelSubvolumeId = 5;

QString Btrfs()
{
  return ToolPath(QStringLiteral("btrfs"));
}

// The file system's top level, mounted privately at a folder below the
// mount root for as long as the object lives (or until Keep()).
class TTopLevelMount {
public:
  TTopLevelMount(const QString& device, const QString& folderName, int timeoutMs) : FTimeoutMs(timeoutMs)
  {
    if (!MakeMountDir(folderName, FDir, FDetail)) {
      FCode = LocalFailure();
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
    QString why;
    if (!MakePrivateDir(SnapshotsDir(), why)) {
      FCode = VssCode::ProviderVeto;
      FDetail = QStringLiteral("cannot make the folder %1: %2").arg(SnapshotsDir(), why);
    }
  }
  ~TTopLevelMount()
  {
    if (!FKeep && FMounted)
      UnmountDir(FDir, FTimeoutMs);
  }
  TTopLevelMount(const TTopLevelMount&) = delete;
  TTopLevelMount& operator=(const TTopLevelMount&) = delete;

  quint32 Code() const { return FCode; }
  const QString& Detail() const { return FDetail; }
  const QString& Dir() const { return FDir; }
  QString SnapshotsDir() const { return FDir + u'/' + QLatin1String(SnapshotFolderName); }
  void Keep() { FKeep = true; }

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
      RunSystemTool(Btrfs(), {QStringLiteral("subvolume"), QStringLiteral("delete"), path}, timeoutMs);
  return r.Succeeded() ? VssCode::Ok : ToolFailure(r, QStringLiteral("btrfs subvolume delete"), detail);
}

// The UUID of the subvolume each snapshot below the top level was made of,
// by the snapshot's path relative to the top level.
QHash<QString, QString> ParentUuids(const TTopLevelMount& top, int timeoutMs)
{
  QHash<QString, QString> parents;
  const TToolRun r = RunSystemTool(
      Btrfs(), {QStringLiteral("subvolume"), QStringLiteral("list"), QStringLiteral("-q"), top.Dir()}, timeoutMs);
  if (!r.Succeeded())
    return parents;
  for (const QString& line : r.Output.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const qsizetype parent = words.indexOf(QStringLiteral("parent_uuid"));
    const qsizetype path = words.indexOf(QStringLiteral("path"));
    if (parent >= 0 && path > parent && parent + 1 < words.size())
      parents.insert(line.mid(line.indexOf(QStringLiteral(" path ")) + 6), words[parent + 1]);
  }
  return parents;
}

// The suite's snapshots in a mounted top level.
QList<TSnapshot> SuiteSnapshotsIn(const TTopLevelMount& top, const QString& device, int timeoutMs = 30000)
{
  QList<TSnapshot> list;
  const QHash<QString, QString> parents = ParentUuids(top, timeoutMs);
  const QDir dir(top.SnapshotsDir());
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                           QDir::Name)) {
    if (!IsSuiteSnapshotName(name) || !IsSubvolume(dir.filePath(name)))
      continue;
    TSnapshot s;
    s.Provider = TSnapshotProvider::Btrfs;
    s.Name = name;
    s.Device = device;
    s.CreatedSecs = SnapshotCreatedSecs(name);
    s.OriginId = parents.value(QLatin1String(SnapshotFolderName) + u'/' + name);
    list.append(s);
  }
  return list;
}

// Runs work with the top level of device's file system mounted privately.
quint32 WithTopLevel(const QString& device, int timeoutMs, QString& detail,
                     const std::function<quint32(const TTopLevelMount&)>& work)
{
  TTopLevelMount top(device, NewSnapshotName(), timeoutMs);
  if (VssFailed(top.Code())) {
    detail = top.Detail();
    return top.Code();
  }
  return work(top);
}

}  // namespace

QString BtrfsSubvolumeUuid(const QString& path, int timeoutMs)
{
  const TToolRun r = RunSystemTool(Btrfs(), {QStringLiteral("subvolume"), QStringLiteral("show"), path}, timeoutMs);
  if (!r.Succeeded())
    return QString();
  for (const QString& line : r.Output.split(u'\n')) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("UUID:")))
      return t.mid(5).trimmed();
  }
  return QString();
}

bool BtrfsToolsPresent()
{
  return !Btrfs().isEmpty() && !ToolPath(QStringLiteral("mount")).isEmpty();
}

void FillBtrfsVolume(const QString& path, const TMountEntry& mount, TSnapshotVolume& v)
{
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    v.Reason = QStringLiteral("%1 cannot be read").arg(path);
    return;
  }
  // The subvolume's root: the highest folder of the same device below the mount.
  QString root = path;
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
}

quint32 CreateBtrfsSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs, TSnapshot& snapshot,
                            QString& detail)
{
  const TToolRun id =
      RunSystemTool(Btrfs(), {QStringLiteral("inspect-internal"), QStringLiteral("rootid"), volume.Root}, timeoutMs);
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
      Btrfs(), {QStringLiteral("subvolume"), QStringLiteral("snapshot"), QStringLiteral("-r"), volume.Root, path},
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
  snapshot.Provider = TSnapshotProvider::Btrfs;
  snapshot.Name = name;
  snapshot.VolumeRoot = volume.Root;
  snapshot.Device = volume.Device;
  snapshot.MountDir = top.Dir();
  snapshot.Path = path;
  snapshot.CreatedSecs = SnapshotCreatedSecs(name);
  return VssCode::Ok;
}

quint32 ReleaseBtrfsSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail)
{
  if (snapshot.Path != snapshot.MountDir + u'/' + QLatin1String(SnapshotFolderName) + u'/' + snapshot.Name) {
    detail = QStringLiteral("%1 is not a snapshot of this program").arg(snapshot.Path);
    return VssCode::ObjectNotFound;
  }
  quint32 code = VssCode::Ok;
  if (IsSubvolume(snapshot.Path))
    code = DeleteSubvolume(snapshot.Path, timeoutMs, detail);
  QString unmountDetail;
  const quint32 unmounted = UnmountDir(snapshot.MountDir, timeoutMs, &unmountDetail);
  if (!VssFailed(code) && VssFailed(unmounted)) {
    code = unmounted;
    detail = unmountDetail;
  }
  return code;
}

quint32 ListBtrfsSnapshots(const QString& device, int timeoutMs, QList<TSnapshot>& snapshots, QString& detail)
{
  return WithTopLevel(device, timeoutMs, detail, [&](const TTopLevelMount& top) {
    snapshots = SuiteSnapshotsIn(top, device, timeoutMs);
    return VssCode::Ok;
  });
}

quint32 DeleteBtrfsSnapshots(const QString& device, const QStringList& names, int timeoutMs, QStringList& deleted,
                             QString& detail)
{
  return WithTopLevel(device, timeoutMs, detail, [&](const TTopLevelMount& top) {
    for (const TSnapshot& s : SuiteSnapshotsIn(top, device)) {
      if (!names.contains(s.Name))
        continue;
      const quint32 code = DeleteSubvolume(top.SnapshotsDir() + u'/' + s.Name, timeoutMs, detail);
      if (VssFailed(code))
        return code;
      deleted.append(s.Name);
    }
    return VssCode::Ok;
  });
}

QStringList MountedBtrfsDevices()
{
  QStringList devices;
  InvalidateMountTable();
  const QString root = SnapshotMountRoot() + u'/';
  for (const TMountEntry& m : CurrentMounts())
    if (m.FsType == QLatin1String("btrfs") && !m.MountPoint.startsWith(root) && !devices.contains(m.Source))
      devices << m.Source;
  return devices;
}

void RemoveStaleBtrfsMount(const QString& dir, const QString& name, int timeoutMs)
{
  const QString snapshot = dir + u'/' + QLatin1String(SnapshotFolderName) + u'/' + name;
  QString ignored;
  if (IsSubvolume(snapshot))
    DeleteSubvolume(snapshot, timeoutMs, ignored);
  UnmountDir(dir, timeoutMs);
}

}  // namespace SnapshotImpl
