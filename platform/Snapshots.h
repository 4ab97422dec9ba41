#pragma once
// Snapshots of source volumes: the system's snapshot providers.
//
// Two providers. On btrfs a volume is the subvolume that holds a path; its
// snapshot is a read-only btrfs snapshot kept in the folder
// ".tarnwick-snapshots" at the top level of the file system, which the suite
// mounts privately for as long as the snapshot lives. On a logical volume of
// LVM the volume is the whole mounted file system; its snapshot is an LVM
// snapshot volume (tagged "tarnwick-snapshot") mounted read-only. Either
// mount lies below the mount root (SnapshotMountRoot) and is the "shadow
// device name" through which a run reads the volume's files. Paths on other
// file systems have no provider: callers read the live files and say so.
//
// The suite recognises its snapshots by their name ("tarnwick-snap-" + boot
// id + process id + time + set tag); it never lists as its own, nor deletes,
// any other subvolume or logical volume. A snapshot whose process has ended
// (or that an earlier boot made) is stale and may be removed by any later run.
//
// Every tool runs as a program with an argument list and a bounded wait: a
// tool that hangs is a failed snapshot, never a hung run. Creating snapshots
// needs root. Results are the service codes of platform/SnapshotCodes.h.
// Blocking; any thread.

#include <QList>
#include <QString>
#include <QStringList>

enum class TSnapshotProvider { None, Btrfs, Lvm };

struct TSnapshotVolume {
  TSnapshotProvider Provider = TSnapshotProvider::None;
  QString Root;        // the folder whose tree a snapshot holds; the volume's name
  QString MountPoint;  // the mount that holds Root
  QString Device;      // btrfs: the file system's block device; LVM: "vg/lv"
  QString FsType;
  QString FsRoot;      // the folder of the file system mounted at MountPoint ("/" unless bound)
  QString Reason;      // why there is no provider (Provider None)
};

struct TSnapshot {
  TSnapshotProvider Provider = TSnapshotProvider::None;
  QString Name;        // btrfs: the subvolume's name in ".tarnwick-snapshots"; LVM: the volume's
  QString VolumeRoot;  // the folder the snapshot was made of (a listed one: its origin)
  QString Device;      // btrfs: the block device; LVM: the snapshot volume "vg/name"
  QString MountDir;    // the private mount below the mount root
  QString Path;        // where the snapshot's files are seen: the shadow device name
  qint64 CreatedSecs = 0;  // Unix time from the name
  QString OriginId;    // the volume it was made of: btrfs the subvolume's UUID; LVM "vg/lv"
};

inline constexpr const char* SnapshotNamePrefix = "tarnwick-snap-";
inline constexpr const char* SnapshotFolderName = ".tarnwick-snapshots";
inline constexpr const char* SnapshotLvmTag = "tarnwick-snapshot";
// Names another folder for the private mounts (tests use one each).
inline constexpr const char* SnapshotMountRootVariable = "TARNWICK_SNAPSHOT_MOUNTS";

// The folder below which snapshots are mounted: the variable's value when
// it is an absolute path, else /run/tarnwick-snapshots.
QString SnapshotMountRoot();

// "btrfs", "LVM" or "none".
QString SnapshotProviderName(TSnapshotProvider provider);

// True when a provider's tools are installed.
bool SnapshotToolsPresent();

// The volume that holds path (absolute), or Provider None with the reason.
TSnapshotVolume SnapshotVolumeOf(const QString& path);
// The name of the volume that holds path: its Root, else its mount point,
// else path itself.
QString SnapshotVolumeNameOf(const QString& path);

// A new name for a snapshot of this process; the snapshots of one set
// share setTag (8 hexadecimal digits, NewSnapshotSetTag) and differ by index.
QString NewSnapshotName(const QString& setTag = QString(), int index = 0);
QString NewSnapshotSetTag();
// The set tag in a suite snapshot's name; empty for other names.
QString SnapshotSetTagOf(const QString& name);
qint64 SnapshotCreatedSecs(const QString& name);
bool IsSuiteSnapshotName(const QString& name);
// A suite snapshot whose process no longer runs (or an earlier boot's).
bool IsStaleSnapshotName(const QString& name);
// A suite snapshot that this process made.
bool IsOwnSnapshotName(const QString& name);

// Makes a read-only snapshot of volume. On success fills snapshot; else
// returns the failure code and the tools' words in detail, and leaves
// nothing behind (no snapshot, no mount).
quint32 CreateVolumeSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs,
                             TSnapshot& snapshot, QString& detail);
// Deletes a snapshot made by CreateVolumeSnapshot and ends its private
// mount. Refuses names that are not the suite's.
quint32 ReleaseVolumeSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail);

// The suite's snapshots on the file system (btrfs) or volume group (LVM)
// that holds volume; Path stays empty, since listing mounts nothing that
// outlives the call.
quint32 ListSuiteSnapshots(const TSnapshotVolume& volume, int timeoutMs, QList<TSnapshot>& snapshots,
                           QString& detail);
// The id by which listed snapshots name volume as their origin (OriginId);
// empty when it cannot be told.
QString SnapshotOriginIdOf(const TSnapshotVolume& volume, int timeoutMs);
// The suite's snapshots of every volume the providers see: the mounted btrfs
// file systems and all volume groups.
quint32 ListAllSuiteSnapshots(int timeoutMs, QList<TSnapshot>& snapshots, QString& detail);
// Deletes the listed suite snapshots (from the List functions); stops at
// the first failure, those deleted before stay deleted. deleted receives
// the names removed.
quint32 DeleteListedSnapshots(const QList<TSnapshot>& snapshots, int timeoutMs, QStringList& deleted,
                              QString& detail);

// Ends the private mounts that runs which ended left (after a crash), with
// the snapshots in them that are stale; withVolumes also removes the stale
// LVM snapshots of every volume group (also those of an earlier boot, whose
// mounts are gone).
void RemoveStaleSnapshots(int timeoutMs, bool withVolumes);
