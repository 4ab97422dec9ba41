#pragma once
// A btrfs file system in an image file, loop-mounted for as long as the
// object lives, with one subvolume "data" for sources. Needs root, loop
// devices, the kernel's btrfs and btrfs-progs; SkipReason() says which is
// missing. The destructor ends every mount of the image's loop device
// (also those a failed test left below other folders), so no loop mount
// outlives the test.

#include <QString>

class TBtrfsImage {
public:
  explicit TBtrfsImage(const QString& folder);
  ~TBtrfsImage();
  TBtrfsImage(const TBtrfsImage&) = delete;
  TBtrfsImage& operator=(const TBtrfsImage&) = delete;

  // Empty when the image is mounted.
  const QString& SkipReason() const { return FSkipReason; }
  // The mount of the file system's top level.
  const QString& MountPoint() const { return FMountPoint; }
  // The subvolume "data" below it.
  QString Data() const { return FMountPoint + QStringLiteral("/data"); }
  const QString& LoopDevice() const { return FLoop; }

private:
  void Release();

  QString FImage;
  QString FMountPoint;
  QString FLoop;
  QString FSkipReason;
};

#define TN_REQUIRE_BTRFS(image)                                         \
  do {                                                                  \
    if (!(image).SkipReason().isEmpty())                                \
      GTEST_SKIP() << (image).SkipReason().toStdString();               \
  } while (0)
