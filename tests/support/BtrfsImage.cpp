#include "tests/support/BtrfsImage.h"

#include "tests/support/ExternalTool.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace {

bool KernelHasBtrfs()
{
  QFile f(QStringLiteral("/proc/filesystems"));
  if (f.open(QIODevice::ReadOnly) && f.readAll().contains("btrfs"))
    return true;
  RunTool("modprobe", {"btrfs"}, {}, 20000);
  QFile again(QStringLiteral("/proc/filesystems"));
  return again.open(QIODevice::ReadOnly) && again.readAll().contains("btrfs");
}

// Mount points whose source is device, deepest first.
QStringList MountsOf(const QString& device)
{
  QStringList points;
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly))
    return points;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const qsizetype sep = line.indexOf(" - ");
    if (sep < 0)
      continue;
    const QList<QByteArray> left = line.left(sep).split(' ');
    const QList<QByteArray> right = line.mid(sep + 3).split(' ');
    if (left.size() > 4 && right.size() > 1 && QString::fromUtf8(right[1]) == device)
      points << QString::fromUtf8(left[4]).replace(QStringLiteral("\\040"), QStringLiteral(" "));
  }
  std::sort(points.begin(), points.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return points;
}

}  // namespace

TBtrfsImage::TBtrfsImage(const QString& folder)
    : FImage(folder + QStringLiteral("/btrfs.img")), FMountPoint(folder + QStringLiteral("/fs"))
{
  if (::geteuid() != 0) {
    FSkipReason = QStringLiteral("needs root for loop mounts");
    return;
  }
  if (!QFile::exists(QStringLiteral("/dev/loop-control"))) {
    FSkipReason = QStringLiteral("no loop devices here (/dev/loop-control missing)");
    return;
  }
  if (FindTool("mkfs.btrfs").isEmpty() || FindTool("btrfs").isEmpty()) {
    FSkipReason = QStringLiteral("btrfs-progs are not installed");
    return;
  }
  if (!KernelHasBtrfs()) {
    FSkipReason = QStringLiteral("the kernel has no btrfs");
    return;
  }
  QFile image(FImage);
  if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(160) << 20)) {
    FSkipReason = QStringLiteral("cannot make the image file");
    return;
  }
  image.close();
  const TToolResult mkfs = RunTool("mkfs.btrfs", {"-q", "-f", FImage}, {}, 60000);
  if (mkfs.ExitCode != 0) {
    FSkipReason = QStringLiteral("mkfs.btrfs failed: ") + QString::fromUtf8(mkfs.Err).trimmed();
    return;
  }
  const TToolResult loop = RunTool("losetup", {"--find", "--show", FImage}, {}, 30000);
  if (loop.ExitCode != 0) {
    FSkipReason = QStringLiteral("no free loop device: ") + QString::fromUtf8(loop.Err).trimmed();
    return;
  }
  FLoop = Out(loop);
  QDir().mkpath(FMountPoint);
  const TToolResult mount = RunTool("mount", {"-t", "btrfs", FLoop, FMountPoint}, {}, 30000);
  if (mount.ExitCode != 0) {
    FSkipReason = QStringLiteral("the btrfs image cannot be mounted: ") + QString::fromUtf8(mount.Err).trimmed();
    RunTool("losetup", {"-d", FLoop});
    FLoop.clear();
    return;
  }
  const TToolResult sub = RunTool("btrfs", {"subvolume", "create", Data()}, {}, 30000);
  if (sub.ExitCode != 0)
    FSkipReason = QStringLiteral("cannot make a subvolume: ") + QString::fromUtf8(sub.Err).trimmed();
}

TBtrfsImage::~TBtrfsImage()
{
  UnmountAll();
}

void TBtrfsImage::UnmountAll()
{
  if (FLoop.isEmpty())
    return;
  for (int round = 0; round < 3; ++round) {
    const QStringList points = MountsOf(FLoop);
    if (points.isEmpty())
      break;
    for (const QString& point : points)
      if (RunTool("umount", {point}, {}, 30000).ExitCode != 0)
        RunTool("umount", {"-l", point}, {}, 30000);
  }
  RunTool("losetup", {"-d", FLoop}, {}, 30000);
  FLoop.clear();
}
