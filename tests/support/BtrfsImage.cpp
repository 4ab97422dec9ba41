/*
 * Builds a btrfs file system in an image file, mounts it through a loop device and takes it down
 * again. The constructor checks the needs first, then attaches, mounts and makes the subvolume,
 * and stops at the first failure with the reason in FSkipReason. FLoop is the mark of ownership:
 * while it is set, Release has mounts to end and a device to detach.
 */
#include "tests/support/BtrfsImage.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/LoopImage.h"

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
  // The file lists only file systems the kernel has loaded or built in, so the module is requested
  // and the list read afresh. The tool's result is ignored, as the second read decides.
  RunTool("modprobe", {"btrfs"}, {}, 20000);
  QFile again(QStringLiteral("/proc/filesystems"));
  return again.open(QIODevice::ReadOnly) && again.readAll().contains("btrfs");
}

}  // namespace

TBtrfsImage::TBtrfsImage(const QString& folder)
    : FImage(folder + QStringLiteral("/btrfs.img")), FMountPoint(folder + QStringLiteral("/fs"))
{
  FSkipReason = LoopDevicesMissing();
  if (!FSkipReason.isEmpty())
    return;
  if (FindTool("mkfs.btrfs").isEmpty() || FindTool("btrfs").isEmpty()) {
    FSkipReason = QStringLiteral("btrfs-progs are not installed");
    return;
  }
  if (!KernelHasBtrfs()) {
    FSkipReason = QStringLiteral("the kernel has no btrfs");
    return;
  }
  FLoop = AttachImage(FImage, 160, FSkipReason, [](const QString& image) {
    const TToolResult mkfs = RunTool("mkfs.btrfs", {"-q", "-f", image}, {}, 60000);
    return mkfs.ExitCode == 0 ? QString() : QStringLiteral("mkfs.btrfs failed: ") + QString::fromUtf8(mkfs.Err).trimmed();
  });
  if (FLoop.isEmpty())
    return;
  QDir().mkpath(FMountPoint);
  const TToolResult mount = RunTool("mount", {"-t", "btrfs", FLoop, FMountPoint}, {}, 30000);
  if (mount.ExitCode != 0) {
    FSkipReason = QStringLiteral("the btrfs image cannot be mounted: ") + QString::fromUtf8(mount.Err).trimmed();
    // Detached and cleared right here, so that the destructor finds FLoop empty and does not
    // detach a second time.
    DetachLoopDevice(FLoop);
    FLoop.clear();
    return;
  }
  // A failure here only sets the skip reason. The image stays mounted and FLoop set, so the
  // destructor still cleans up.
  const TToolResult sub = RunTool("btrfs", {"subvolume", "create", Data()}, {}, 30000);
  if (sub.ExitCode != 0)
    FSkipReason = QStringLiteral("cannot make a subvolume: ") + QString::fromUtf8(sub.Err).trimmed();
}

TBtrfsImage::~TBtrfsImage()
{
  Release();
}

void TBtrfsImage::Release()
{
  if (FLoop.isEmpty())
    return;
  // Looks up the mounts again after each round, since one may remain or come to light after the
  // first pass, and gives up after three.
  for (int round = 0; round < 3; ++round) {
    const QStringList points =
        MountPointsWhere([this](const QString&, const QString& source) { return source == FLoop; });
    if (points.isEmpty())
      break;
    UnmountAll(points);
  }
  DetachLoopDevice(FLoop);
  FLoop.clear();
}
