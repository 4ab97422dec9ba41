/*
 * Gives a test a block device backed by an ordinary file, and ends the mounts that would keep it
 * busy. AttachImage creates the file and returns the device that losetup picked. For the way back,
 * MountPointsWhere selects mounts and sorts them, UnmountAll takes them in the order given, and
 * DetachLoopDevice comes last.
 */
#include "tests/support/LoopImage.h"

#include "tests/support/ExternalTool.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

QString LoopDevicesMissing()
{
  if (::geteuid() != 0)
    return QStringLiteral("needs root for loop devices and mounts");
  if (!QFile::exists(QStringLiteral("/dev/loop-control")))
    return QStringLiteral("no loop devices here (/dev/loop-control missing)");
  return QString();
}

QString AttachImage(const QString& image, int sizeMiB, QString& skipReason,
                    const std::function<QString(const QString& image)>& prepare)
{
  QFile file(image);
  // The shift turns MiB into bytes, 96 into 100663296; the 64-bit cast keeps sizes from 2048 MiB
  // up from overflowing an int.
  if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeMiB) << 20)) {
    skipReason = QStringLiteral("cannot make the image file");
    return QString();
  }
  file.close();
  if (prepare) {
    skipReason = prepare(image);
    if (!skipReason.isEmpty())
      return QString();
  }
  const TToolResult loop = RunTool("losetup", {"--find", "--show", image}, {}, 30000);
  if (loop.ExitCode != 0) {
    skipReason = QStringLiteral("no free loop device: ") + QString::fromUtf8(loop.Err).trimmed();
    return QString();
  }
  return Out(loop);
}

void DetachLoopDevice(const QString& loop)
{
  RunTool("losetup", {"-d", loop}, {}, 30000);
}

QStringList MountPointsWhere(const std::function<bool(const QString& point, const QString& source)>& keep)
{
  QStringList points;
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly))
    return points;
  for (const QByteArray& line : f.readAll().split('\n')) {
    // The number of optional fields before " - " varies, so the fields after it are counted from
    // the separator: the source is the second one there.
    const qsizetype sep = line.indexOf(" - ");
    if (sep < 0)
      continue;
    const QList<QByteArray> left = line.left(sep).split(' ');
    const QList<QByteArray> right = line.mid(sep + 3).split(' ');
    if (left.size() < 5 || right.size() < 2)
      continue;
    // The kernel writes a space in a mount point as \040.
    const QString point = QString::fromUtf8(left[4]).replace(QStringLiteral("\\040"), QStringLiteral(" "));
    if (keep(point, QString::fromUtf8(right[1])))
      points << point;
  }
  // A mount inside another has the longer path, so /a/b comes before /a.
  std::sort(points.begin(), points.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return points;
}

void UnmountAll(const QStringList& points)
{
  // A busy mount is detached lazily, so that the mounts above it can still go.
  for (const QString& point : points)
    if (RunTool("umount", {point}, {}, 30000).ExitCode != 0)
      RunTool("umount", {"-l", point}, {}, 30000);
}
