// Which snapshots are the suite's, which are stale, and the service's texts.

#include "platform/SnapshotCodes.h"
#include "platform/Snapshots.h"
#include "tests/support/SnapshotNames.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SnapshotNamesTest, OnlyTheSuitesNamesCountAndOnlyThoseOfEndedProcessesAreStale)
{
  const QString own = NewSnapshotName();
  EXPECT_TRUE(IsSuiteSnapshotName(own)) << own.toStdString();
  EXPECT_FALSE(IsStaleSnapshotName(own));
  EXPECT_NE(NewSnapshotName(), own);

  const QString boot = OwnBootId();
  // The child supplies a process number that was real and has ended. It leaves by _exit, so it
  // runs none of the exit handlers and flushes none of the buffers copied from the test program.
  // Waiting for it matters, as an unreaped child still occupies its number.
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // a process that has ended
  // The first two rows carry the same living process number and differ in the boot: under another
  // boot id the number says nothing about today's processes, so the snapshot is stale. The process
  // numbers 0 and 4294967295 make the whole name foreign, and a foreign name must not count as
  // stale.
  struct TCase {
    QString Name;
    bool Suite;
    bool Stale;
  } cases[] = {
      {"tarnwick-snap-" + boot + "-" + QString::number(::getpid()) + "-20240102T030405-1a2b", true, false},
      {"tarnwick-snap-0000dead-" + QString::number(::getpid()) + "-20240102T030405-1a2b", true, true},
      {"tarnwick-snap-" + boot + "-" + QString::number(child) + "-20240102T030405-1a2b", true, true},
      {"tarnwick-snap-" + boot + "-4294967295-20240102T030405-1a2b", false, false},
      {"tarnwick-snap-" + boot + "-1-notatime-1a2b", false, false},
      {"tarnwick-snap-" + boot + "-0-20240102T030405-1a2b", false, false},
      {"home-snapshot-2024", false, false},
      {"tarnwick-snap-", false, false},
      {"x-tarnwick-snap-" + boot + "-1-20240102T030405-1a2b", false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsSuiteSnapshotName(c.Name), c.Suite) << c.Name.toStdString();
    EXPECT_EQ(IsStaleSnapshotName(c.Name), c.Stale) << c.Name.toStdString();
  }
}

TEST(SnapshotNamesTest, ResultTextsFollowTheServiceTable)
{
  EXPECT_EQ(GetVssErrorText(0x8000FFFF), "Catastrophic failure");
  EXPECT_EQ(GetVssErrorText(0x8004230F), "VSS:  unexpected provider error");
  EXPECT_EQ(GetVssErrorText(0x00000001), "Operation succeeded but returned \"FALSE\"");
  EXPECT_EQ(GetVssErrorText(0x80042305), "<Unknown error code>");  // a gap in the table
  EXPECT_EQ(GetVssErrorText(0x80041001), "<Unknown error code>");
  // The low half of the code carries the number 2, which gets the system's text for that errno.
  EXPECT_EQ(GetVssErrorText(0x80070002), QString::fromLocal8Bit(std::strerror(2)));
  // Access denied and a wrong argument read as such, not as errno 5 and 87.
  EXPECT_EQ(GetVssErrorText(VssCode::AccessDenied), QString::fromLocal8Bit(std::strerror(EACCES)));
  EXPECT_EQ(GetVssErrorText(VssCode::InvalidArg), QString::fromLocal8Bit(std::strerror(EINVAL)));
  // A cancelled operation is an outcome and does not count as a failure, while a veto does.
  EXPECT_FALSE(VssFailed(VssCode::AsyncCanceled));
  EXPECT_TRUE(VssFailed(VssCode::ProviderVeto));
}

}  // namespace
