#pragma once
// The mount table of this process (/proc/self/mountinfo).
//
// A "drive" of the suite is the mount point that holds a path. The lookup
// goes by the longest mount point that is a prefix of the path, from the
// table alone, so it never touches (and never blocks on) a network mount.
// The table is re-read when it is older than a second. Thread-safe.

#include <QString>
#include <QVector>

struct TMountEntry {
  int MountId = 0;
  QString DeviceNumber;  // "major:minor" of the file system
  QString Root;        // the folder of the file system mounted here
  QString MountPoint;
  QString Options;     // per-mount options
  QString FsType;
  QString Source;      // device or remote name
  QString SuperOptions;
};

QVector<TMountEntry> ParseMountInfo(const QByteArray& text);

// The current table (or the one a test installed).
QVector<TMountEntry> CurrentMounts();

// The mount that holds an absolute path, by the longest prefix; the root
// mount for paths nothing else holds.
TMountEntry MountOf(const QString& absolutePath);

// File system types reached over a network.
bool IsNetworkFsType(const QString& fsType);

// Reads the table anew at the next use (after mounting or unmounting).
void InvalidateMountTable();

// Changes whenever the table read differs from the one before (a mount or
// unmount), so facts derived from mounts can be cached until then.
quint64 MountTableGeneration();

// Replaces the table for tests; an empty list goes back to the real one.
void SetMountTableForTesting(const QVector<TMountEntry>& table);
