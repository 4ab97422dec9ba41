// The LVM snapshot provider: a snapshot volume of the logical volume that
// holds a mounted file system (lvcreate --snapshot, tagged as the suite's),
// mounted read-only below the mount root while it lives and removed with
// lvremove at the end, or by a later run when the one that made it died.
#include "platform/MountTable.h"
#include "platform/SnapshotCodes.h"
#include "platform/SnapshotProviders.h"
#include "platform/ToolRun.h"

#include <QFile>

#include <unistd.h>

namespace SnapshotImpl {

namespace {

QString Tool(const char* name)
{
  return ToolPath(QLatin1String(name));
}

// Rows of an lvs report of fields for selector (all volumes when empty).
quint32 LvsRows(const QString& fields, const QString& selector, int timeoutMs, QList<QStringList>& rows,
                QString& detail)
{
  rows.clear();
  QStringList args{QStringLiteral("--noheadings"), QStringLiteral("--nosuffix"), QStringLiteral("--units"),
                   QStringLiteral("b"), QStringLiteral("--separator"), QStringLiteral("|"), QStringLiteral("-o"),
                   fields};
  if (!selector.isEmpty())
    args << selector;
  const TToolRun r = RunSystemTool(Tool("lvs"), args, timeoutMs);
  if (!r.Succeeded())
    return ToolFailure(r, QStringLiteral("lvs"), detail);
  for (const QString& line : r.Output.split(u'\n', Qt::SkipEmptyParts)) {
    const QString row = line.trimmed();
    if (!row.isEmpty())
      rows << row.split(u'|');
  }
  return VssCode::Ok;
}

bool IsSuiteVolume(const QString& name, const QString& tags, const QString& origin)
{
  return IsSuiteSnapshotName(name) && tags.split(u',').contains(QLatin1String(SnapshotLvmTag)) && !origin.isEmpty();
}

quint32 RemoveVolume(const QString& lv, int timeoutMs, QString& detail)
{
  const TToolRun r = RunSystemTool(Tool("lvremove"), {QStringLiteral("--force"), lv}, timeoutMs);
  return r.Succeeded() ? VssCode::Ok : ToolFailure(r, QStringLiteral("lvremove"), detail);
}

// Removes vg/name when it exists and is the suite's (after a failed or
// overrun creation).
void RemoveIfMade(const QString& lv, int timeoutMs)
{
  QList<TSnapshot> made;
  QString ignored;
  if (!VssFailed(ListLvmSnapshots(lv, timeoutMs, made, ignored)) && !made.isEmpty())
    RemoveVolume(lv, timeoutMs, ignored);
}

// The size of a classic snapshot in extents: as large as its origin, so it
// cannot overflow during the run, unless the group has less room.
qint64 SnapshotExtents(qint64 originBytes, qint64 extentBytes, qint64 freeExtents)
{
  if (extentBytes <= 0)
    return 0;
  return qMin((originBytes + extentBytes - 1) / extentBytes, freeExtents);
}

}  // namespace

bool LvmToolsPresent()
{
  return !Tool("lvs").isEmpty() && !Tool("lvcreate").isEmpty() && !Tool("lvremove").isEmpty() &&
         !Tool("mount").isEmpty();
}

bool FillLvmVolume(const TMountEntry& mount, int timeoutMs, TSnapshotVolume& v)
{
  QList<QStringList> rows;
  QString detail;
  if (VssFailed(LvsRows(QStringLiteral("vg_name,lv_name,lv_attr"), mount.Source, timeoutMs, rows, detail)) ||
      rows.size() != 1 || rows[0].size() < 3)
    return false;
  const QStringList& row = rows[0];
  const QChar type = row[2].isEmpty() ? u'?' : row[2][0];
  if (type == u's' || type == u'S') {
    v.Reason = QStringLiteral("%1 is an LVM snapshot itself").arg(mount.Source);
    return true;
  }
  v.Provider = TSnapshotProvider::Lvm;
  v.Root = mount.MountPoint;
  v.Device = row[0] + u'/' + row[1];
  return true;
}

quint32 CreateLvmSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs, TSnapshot& snapshot,
                          QString& detail)
{
  const QString vg = volume.Device.section(u'/', 0, 0);
  RemoveStaleLvmSnapshots(vg, timeoutMs);
  QList<QStringList> rows;
  quint32 code = LvsRows(QStringLiteral("lv_attr,lv_size,vg_extent_size,vg_free_count"), volume.Device, timeoutMs,
                         rows, detail);
  if (VssFailed(code))
    return code;
  if (rows.size() != 1 || rows[0].size() < 4) {
    detail = QStringLiteral("lvs: no logical volume %1").arg(volume.Device);
    return VssCode::ObjectNotFound;
  }
  const QStringList& row = rows[0];
  QStringList args{QStringLiteral("--snapshot"), QStringLiteral("--name"), name, QStringLiteral("--addtag"),
                   QLatin1String(SnapshotLvmTag)};
  if (row[0].startsWith(u'V')) {
    // A thin snapshot takes room from the pool as it goes; it is made active.
    args << QStringLiteral("--setactivationskip") << QStringLiteral("n");
  } else {
    const qint64 extents = SnapshotExtents(row[1].toLongLong(), row[2].toLongLong(), row[3].toLongLong());
    if (extents <= 0) {
      detail = QStringLiteral("the volume group %1 has no free room for a snapshot").arg(vg);
      return VssCode::InsufficientStorage;
    }
    args << QStringLiteral("--extents") << QString::number(extents);
  }
  args << volume.Device;
  const QString lv = vg + u'/' + name;
  const TToolRun made = RunSystemTool(Tool("lvcreate"), args, timeoutMs);
  if (!made.Succeeded()) {
    code = ToolFailure(made, QStringLiteral("lvcreate"), detail);
    RemoveIfMade(lv, timeoutMs);  // made after all, when the tool overran
    return code;
  }
  code = LvsRows(QStringLiteral("lv_path"), lv, timeoutMs, rows, detail);
  QString dir;
  if (!VssFailed(code) && (rows.isEmpty() || rows[0].isEmpty())) {
    detail = QStringLiteral("lvs: no path for %1").arg(lv);
    code = VssCode::ObjectNotFound;
  }
  if (!VssFailed(code) && !MakeMountDir(name, dir, detail))
    code = LocalFailure();
  if (!VssFailed(code)) {
    QString options = QStringLiteral("ro,noatime");
    if (volume.FsType == QLatin1String("xfs"))
      options += QStringLiteral(",nouuid");  // the origin with the same id is mounted
    const TToolRun mounted = RunSystemTool(
        Tool("mount"), {QStringLiteral("-t"), volume.FsType, QStringLiteral("-o"), options, rows[0][0].trimmed(), dir},
        timeoutMs);
    InvalidateMountTable();
    if (!mounted.Succeeded()) {
      code = ToolFailure(mounted, QStringLiteral("mount"), detail);
      UnmountDir(dir, timeoutMs);  // a mount that overran its time
    }
  }
  if (VssFailed(code)) {
    QString ignored;
    RemoveVolume(lv, timeoutMs, ignored);
    return code;
  }
  snapshot = TSnapshot();
  snapshot.Provider = TSnapshotProvider::Lvm;
  snapshot.Name = name;
  snapshot.VolumeRoot = volume.Root;
  snapshot.Device = lv;
  snapshot.MountDir = dir;
  snapshot.Path = volume.FsRoot == u"/" || volume.FsRoot.isEmpty() ? dir : dir + volume.FsRoot;
  snapshot.CreatedSecs = SnapshotCreatedSecs(name);
  return VssCode::Ok;
}

quint32 ReleaseLvmSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail)
{
  if (snapshot.Device.section(u'/', 1) != snapshot.Name) {
    detail = QStringLiteral("%1 is not a snapshot of this program").arg(snapshot.Device);
    return VssCode::ObjectNotFound;
  }
  QString unmountDetail;
  const quint32 unmounted = UnmountDir(snapshot.MountDir, timeoutMs, &unmountDetail);
  const quint32 code = DeleteLvmSnapshot(snapshot, timeoutMs, detail);
  if (!VssFailed(code) && VssFailed(unmounted)) {
    detail = unmountDetail;
    return unmounted;
  }
  return code;
}

quint32 ListLvmSnapshots(const QString& selector, int timeoutMs, QList<TSnapshot>& snapshots, QString& detail)
{
  snapshots.clear();
  QList<QStringList> rows;
  const quint32 code = LvsRows(QStringLiteral("vg_name,lv_name,lv_tags,origin"), selector, timeoutMs, rows, detail);
  if (VssFailed(code))
    return code;
  for (const QStringList& row : rows) {
    if (row.size() < 4 || !IsSuiteVolume(row[1], row[2], row[3]))
      continue;
    TSnapshot s;
    s.Provider = TSnapshotProvider::Lvm;
    s.Name = row[1];
    s.Device = row[0] + u'/' + row[1];
    s.VolumeRoot = row[0] + u'/' + row[3];
    s.OriginId = s.VolumeRoot;
    s.CreatedSecs = SnapshotCreatedSecs(s.Name);
    snapshots << s;
  }
  return VssCode::Ok;
}

quint32 DeleteLvmSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail)
{
  QList<TSnapshot> current;
  const quint32 code = ListLvmSnapshots(snapshot.Device, timeoutMs, current, detail);
  if (VssFailed(code))
    return code;
  if (current.size() != 1 || current[0].Name != snapshot.Name) {
    detail = QStringLiteral("%1 is not a snapshot of this program").arg(snapshot.Device);
    return VssCode::ObjectNotFound;
  }
  return RemoveVolume(snapshot.Device, timeoutMs, detail);
}

void RemoveStaleLvmMount(const QString& dir, const TMountEntry& mount, int timeoutMs)
{
  UnmountDir(dir, timeoutMs);
  if (::geteuid() == 0 && mount.Source.startsWith(QLatin1String("/dev/")))
    RemoveStaleLvmSnapshots(mount.Source, timeoutMs);
}

void RemoveStaleLvmSnapshots(const QString& selector, int timeoutMs)
{
  QList<TSnapshot> list;
  QString ignored;
  if (VssFailed(ListLvmSnapshots(selector, timeoutMs, list, ignored)))
    return;
  for (const TSnapshot& s : list)
    if (IsStaleSnapshotName(s.Name))
      RemoveVolume(s.Device, timeoutMs, ignored);  // one still mounted somewhere stays
}

}  // namespace SnapshotImpl
