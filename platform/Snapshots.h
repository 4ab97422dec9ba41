#pragma once
// Snapshots of source volumes: the system's snapshot providers.
//
// A volume here is the btrfs subvolume that holds a path. Its snapshot is a
// read-only btrfs snapshot kept in the folder ".tarnwick-snapshots" at the
// top level of the file system, which the suite mounts privately (below
// /run/tarnwick-snapshots) for as long as the snapshot lives; that private
// view of the snapshot is the "shadow device name" through which a run reads
// the volume's files. Paths on other file systems have no provider: callers
// read the live files and say so.
//
// The suite recognises its snapshots by their name ("tarnwick-snap-" + boot
// id + process id + time); it never lists as its own, nor deletes, any other
// subvolume. A snapshot whose process has ended (or that an earlier boot
// made) is stale and may be removed by any later run.
//
// Every tool runs as a program with an argument list and a bounded wait: a
// tool that hangs is a failed snapshot, never a hung run. Creating snapshots
// needs root. Results are the service codes of platform/SnapshotCodes.h.
// Blocking; any thread.

#include <QList>
#include <QString>

enum class TSnapshotProvider { None, Btrfs };

struct TSnapshotVolume {
  TSnapshotProvider Provider = TSnapshotProvider::None;
  QString Root;        // the folder whose tree a snapshot holds (the subvolume's root)
  QString MountPoint;  // the mount that holds Root
  QString Device;      // the file system's block device
  QString Reason;      // why there is no provider (Provider None)
};

struct TSnapshot {
  QString Name;        // the subvolume's name in ".tarnwick-snapshots"
  QString VolumeRoot;  // the folder the snapshot was made of (may be empty for a listed one)
  QString Device;
  QString MountDir;    // the private mount of the file system's top level
  QString Path;        // where the snapshot's files are seen: the shadow device name
  qint64 CreatedSecs = 0;  // Unix time from the name
};

inline constexpr const char* SnapshotNamePrefix = "tarnwick-snap-";
inline constexpr const char* SnapshotFolderName = ".tarnwick-snapshots";

// True when a provider's tools are installed.
bool SnapshotToolsPresent();

// The volume that holds path (absolute), or Provider None with the reason.
TSnapshotVolume SnapshotVolumeOf(const QString& path);

// A new name for a snapshot of this process.
QString NewSnapshotName();
bool IsSuiteSnapshotName(const QString& name);
// A suite snapshot whose process no longer runs (or an earlier boot's).
bool IsStaleSnapshotName(const QString& name);

// Makes a read-only snapshot of volume. On success fills snapshot; else
// returns the failure code and the tools' words in detail, and leaves
// nothing behind (no snapshot, no mount).
quint32 CreateVolumeSnapshot(const TSnapshotVolume& volume, const QString& name, int timeoutMs,
                             TSnapshot& snapshot, QString& detail);
// Deletes a snapshot made by CreateVolumeSnapshot and ends its private
// mount. Refuses names that are not the suite's.
quint32 ReleaseVolumeSnapshot(const TSnapshot& snapshot, int timeoutMs, QString& detail);

// The suite's snapshots on the file system that holds volume (their Path is
// valid only while the listing's mount lives: the list is made and the
// mount ended inside the call, so Path is empty).
quint32 ListSuiteSnapshots(const TSnapshotVolume& volume, int timeoutMs, QList<TSnapshot>& snapshots,
                           QString& detail);
// Deletes the suite's snapshots on volume's file system whose name passes
// which (all of them when which is empty; only stale ones with staleOnly).
// deleted receives the names removed.
quint32 DeleteSuiteSnapshots(const TSnapshotVolume& volume, const QString& which, bool staleOnly,
                             int timeoutMs, QStringList& deleted, QString& detail);
// Ends the private mounts that runs which ended left (after a crash), with
// the snapshots in them that are stale.
void RemoveStaleSnapshotMounts(int timeoutMs);
