/*
 * Keeps a parsed copy of the kernel's mount table and answers which mount holds a path. Lookups go
 * through CurrentMounts, which re-reads the file when the copy is due and parses it only if the
 * text has changed. The same comparison drives a generation counter for caches elsewhere. One
 * mutex guards all of this state, and an installed test table takes the place of the real one.
 */
#include "platform/MountTable.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex gMutex;
QVector<TMountEntry> gTable;
QVector<TMountEntry> gTestTable;
QDeadlineTimer gRefresh(0);  // expired: read at first use
QByteArray gTableText;        // the table as last read
quint64 gGeneration = 1;

// Re-reads the table when it is due; a table of other content (or another
// test table) is a new generation.
void RefreshLocked()
{
  // The caller holds gMutex. With a test table installed the file is not read at all.
  if (!gTestTable.isEmpty() || !gRefresh.hasExpired())
    return;
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (f.open(QIODevice::ReadOnly)) {
    QByteArray text = f.readAll();  // a procfs file has no size: read to the end
    if (text != gTableText) {
      gTable = ParseMountInfo(text);
      gTableText = std::move(text);
      ++gGeneration;
    }
  }
  // Also set when the file could not be opened: the old table stays in use and the next try comes
  // a second later.
  gRefresh.setRemainingTime(1000);
}

// mountinfo writes blank, tab, newline and backslash as \ooo.
QString Unescape(const QByteArray& field)
{
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      // "My\040Disk" becomes "My Disk": octal 040 is 32, the blank. A backslash without three
      // octal digits after it is kept as it is.
      const QByteArray oct = field.mid(i + 1, 3);
      bool ok = false;
      const int v = oct.toInt(&ok, 8);
      if (ok && oct.size() == 3) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return QFile::decodeName(out);
}

bool IsPrefixPath(const QString& mount, const QString& path)
{
  if (mount == u"/")
    return path.startsWith(u'/');
  // The slash check keeps "/mnt/ab" out of the mount "/mnt/a". Past the first comparison a path
  // that starts with mount is longer than it, so the index is valid.
  return path == mount || (path.startsWith(mount) && path[mount.size()] == u'/');
}

}  // namespace

QVector<TMountEntry> ParseMountInfo(const QByteArray& text)
{
  QVector<TMountEntry> table;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    // A varying number of optional fields stands between the options (field 5) and the lone "-",
    // so type and source are counted from the dash. The dash is thus at 6 or later; shorter lines,
    // such as the empty one after the last newline, are skipped.
    const qsizetype dash = f.indexOf("-");
    if (dash < 6 || dash + 2 >= f.size())
      continue;
    TMountEntry e;
    e.MountId = f[0].toInt();
    e.DeviceNumber = QString::fromLatin1(f[2]);
    e.Root = Unescape(f[3]);
    e.MountPoint = Unescape(f[4]);
    e.Options = QString::fromLatin1(f[5]);
    e.FsType = QString::fromLatin1(f[dash + 1]);
    e.Source = Unescape(f[dash + 2]);
    if (dash + 3 < f.size())
      e.SuperOptions = QString::fromLatin1(f[dash + 3]);
    table.append(e);
  }
  return table;
}

QVector<TMountEntry> CurrentMounts()
{
  QMutexLocker lock(&gMutex);
  if (!gTestTable.isEmpty())
    return gTestTable;
  RefreshLocked();
  return gTable;
}

TMountEntry MountOf(const QString& absolutePath)
{
  TMountEntry best;
  best.MountPoint = QStringLiteral("/");
  // Below any real length, so the first match always replaces the default. For "/mnt/a/x", "/"
  // matches with length 1 and "/mnt/a" then wins with 6.
  qsizetype bestLen = -1;
  const QVector<TMountEntry> table = CurrentMounts();  // const: iterating must not copy it
  for (const TMountEntry& e : table) {
    // Later entries mount over earlier ones at the same place.
    if (IsPrefixPath(e.MountPoint, absolutePath) && e.MountPoint.size() >= bestLen) {
      best = e;
      bestLen = e.MountPoint.size();
    }
  }
  return best;
}

bool IsNetworkFsType(const QString& fsType)
{
  static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs",
                                         "9p", "afs", "ceph", "glusterfs", "fuse.rclone", "davfs", "fuse.davfs"};
  for (const char* t : kNetwork)
    if (fsType == QLatin1String(t))
      return true;
  return fsType.startsWith(QLatin1String("fuse.gvfs"));
}

void InvalidateMountTable()
{
  QMutexLocker lock(&gMutex);
  // Only the due time changes. If the text turns out the same at the next read, the generation
  // stays and caches remain valid.
  gRefresh.setRemainingTime(0);
}

void SetMountTableForTesting(const QVector<TMountEntry>& table)
{
  QMutexLocker lock(&gMutex);
  gTestTable = table;
  // Counts on for every call, even with an equal table or when going back to the real one.
  ++gGeneration;
}

quint64 MountTableGeneration()
{
  QMutexLocker lock(&gMutex);
  RefreshLocked();
  return gGeneration;
}
