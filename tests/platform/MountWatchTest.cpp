/*
 * Checks the mount watch against real mounts: a small tmpfs is mounted on a temporary folder and
 * removed again, and each change must arrive as a signal while events are served.
 */
#include "platform/MountWatch.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

TEST(MountWatch, TellsOfAMountAndOfItsRemoval)
{
  TTempDir dir;
  const QString point = dir.File("drive");
  ASSERT_TRUE(QDir().mkpath(point));
  TMountWatch watch;
  ASSERT_TRUE(watch.Watching());
  int changes = 0;
  QObject::connect(&watch, &TMountWatch::MountsChanged, [&] { ++changes; });

  // Mounting takes privileges that a test run often lacks, so a refusal skips the test.
  if (::mount("tn-test", point.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  EXPECT_TRUE(ServeEventsUntil([&] { return changes > 0; })) << "mounted";
  // Back to zero, or the count left by the mounting would end the second wait at once.
  changes = 0;
  ASSERT_EQ(::umount(point.toLocal8Bit().constData()), 0) << std::strerror(errno);
  EXPECT_TRUE(ServeEventsUntil([&] { return changes > 0; })) << "unmounted";
}

TEST(MountWatch, AMissingTableIsReported)
{
  EXPECT_FALSE(TMountWatch(nullptr, "/nonexistent/mountinfo").Watching());
}

}  // namespace
