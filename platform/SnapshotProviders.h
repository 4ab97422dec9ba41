#pragma once
// Inside the snapshot providers (platform/Snapshots*.cpp): what the btrfs
// and the LVM provider share, and what each offers the common part.

#include "platform/Snapshots.h"

struct TToolRun;
struct TMountEntry;

namespace SnapshotImpl {

QString ToolPath(const QString& name);
// A failed tool: its code, and its words in detail.
quint32 ToolFailure(const TToolRun& r, const QString& what, QString& detail);
// The code of a failure that is not a tool's: access denied without root.
quint32 LocalFailure();
// Makes (or accepts) a folder only this user may enter; why says what is wrong.
bool MakePrivateDir(const QString& path, QString& why);
// The private folder of a snapshot below the mount root, made.
bool MakeMountDir(const QString& name, QString& dir, QString& detail);
// Unmounts dir (when it is a mount; detached when busy) and removes the folder.
quint32 UnmountDir(const QString& dir, int timeoutMs, QString* detail = nullptr);
bool IsSubvolume(const QString& path);
QString ParentOf(const QString& path);

// btrfs
bool BtrfsToolsPresent();
void FillBtrfsVolume(const QString& path, const TMountEntry& mount, TSnapshotVolume& volume);
quint32 CreateBtrfsSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs, TSnapshot& snapshot,
                            QString& detail);
quint32 ReleaseBtrfsSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail);
QString BtrfsSubvolumeUuid(const QString& path, int timeoutMs);
quint32 ListBtrfsSnapshots(const QString& device, int timeoutMs, QList<TSnapshot>& snapshots, QString& detail);
quint32 DeleteBtrfsSnapshots(const QString& device, const QStringList& names, int timeoutMs, QStringList& deleted,
                             QString& detail);
// The btrfs devices of the mount table, once each.
QStringList MountedBtrfsDevices();
void RemoveStaleBtrfsMount(const QString& dir, const QString& name, int timeoutMs);

// LVM
bool LvmToolsPresent();
// True when the mount's source is a logical volume; fills volume then.
bool FillLvmVolume(const TMountEntry& mount, int timeoutMs, TSnapshotVolume& volume);
quint32 CreateLvmSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs, TSnapshot& snapshot,
                          QString& detail);
quint32 ReleaseLvmSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail);
// The suite's snapshot volumes that selector (a volume group, "vg/lv" or a
// device; all groups when empty) names.
quint32 ListLvmSnapshots(const QString& selector, int timeoutMs, QList<TSnapshot>& snapshots, QString& detail);
// Removes one listed snapshot volume, checking again that it is the suite's.
quint32 DeleteLvmSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail);
// The stale mount dir of an LVM snapshot: unmounted, its volume removed.
void RemoveStaleLvmMount(const QString& dir, const TMountEntry& mount, int timeoutMs);
void RemoveStaleLvmSnapshots(const QString& selector, int timeoutMs);

}  // namespace SnapshotImpl
