/*
 * Checks descriptor ownership, reading to the end, byte-range locks and the refusal of links on
 * real files in a temporary folder. The tests open files with OpenPath, mostly through the local
 * Open, which records a failure if a code other than success comes back. The handle then owns the
 * number, and the free functions such as ReadToEnd and TryLockHandle only borrow it through Get.
 * Scopes matter here: where a handle's block ends, its descriptor is expected to be gone.
 */
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// F_GETFD fails on a closed number. The kernel hands out freed numbers again, so ask before
// anything else is opened.
bool IsOpenDescriptor(int fd)
{
  return ::fcntl(fd, F_GETFD) != -1;
}

TFileHandle Open(const QString& path, TOpenMode how)
{
  int code = SysErr::Success;
  TFileHandle file(OpenPath(path, how, 0600, &code));
  EXPECT_EQ(code, SysErr::Success) << path.toStdString();
  return file;
}

}  // namespace

TEST(FileHandle, DescriptorIsClosedOnceWhoeverEndsUpOwningIt)
{
  TTempDir tmp;
  const QString path = tmp.Write("a", "x");
  int fd = -1;
  {
    const TFileHandle file = Open(path, TOpenMode::Read);
    fd = file.Get();
    EXPECT_TRUE(IsOpenDescriptor(fd));
  }
  EXPECT_FALSE(IsOpenDescriptor(fd));

  // Both are open at the same time, so their numbers differ and the checks below can tell which
  // one was closed.
  TFileHandle first = Open(path, TOpenMode::Read);
  TFileHandle second = Open(path, TOpenMode::Read);
  const int firstFd = first.Get(), secondFd = second.Get();
  second = std::move(first);  // the descriptor second held goes
  EXPECT_FALSE(IsOpenDescriptor(secondFd));
  EXPECT_EQ(second.Get(), firstFd);
  EXPECT_FALSE(first.IsOpen());

  const int released = second.Release();
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(IsOpenDescriptor(released));
  // The temporary handle takes over the released number, so this Close is what ends it.
  EXPECT_EQ(TFileHandle(released).Close(), SysErr::Success);
  EXPECT_FALSE(IsOpenDescriptor(released));
  EXPECT_EQ(TFileHandle().Close(), SysErr::Success);
}

TEST(FileHandle, ReadToEndTakesEverythingFromThePosition)
{
  TTempDir tmp;
  QByteArray data;
  for (int i = 0; i < 200000; ++i)
    data += char('a' + i % 26);
  const QString path = tmp.Write("big", data);
  const TFileHandle file = Open(path, TOpenMode::Read);
  // Seven bytes are skipped, so the read must give 199993 bytes starting with 'h'.
  ASSERT_EQ(SeekHandle(file.Get(), 7, 0), 7);
  // Old content must be replaced, not appended to.
  QByteArray read = "stale";
  EXPECT_EQ(ReadToEnd(file.Get(), &read), SysErr::Success);
  EXPECT_EQ(read, data.mid(7));
  EXPECT_EQ(ReadToEnd(file.Get(), &read), SysErr::Success);
  EXPECT_TRUE(read.isEmpty());

  // A folder can be opened for reading, but reading bytes from it fails.
  const TFileHandle dir = Open(tmp.Path(), TOpenMode::Read);
  EXPECT_NE(ReadToEnd(dir.Get(), &read), SysErr::Success);
  EXPECT_TRUE(read.isEmpty());
}

TEST(FileHandle, RangeLockConflictsWithEveryOtherOpeningUntilItsOwnerCloses)
{
  TTempDir tmp;
  const QString path = tmp.Write("lock", "0123456789");
  TFileHandle holder = Open(path, TOpenMode::ReadWrite);
  ASSERT_EQ(TryLockHandle(holder.Get(), true, 0, 10), SysErr::Success);
  {
    // A second opening in the same process is refused, so the lock belongs to the opening and not
    // to the process.
    const TFileHandle other = Open(path, TOpenMode::ReadWrite);
    EXPECT_EQ(TryLockHandle(other.Get(), true, 0, 10), SysErr::SharingViolation);
    EXPECT_EQ(TryLockHandle(other.Get(), false, 0, 1), SysErr::SharingViolation);
    EXPECT_EQ(TryLockHandle(other.Get(), true, 10, 5), SysErr::Success);  // beyond the range
  }
  holder.Close();
  const TFileHandle reader1 = Open(path, TOpenMode::ReadNoFollow);
  const TFileHandle reader2 = Open(path, TOpenMode::ReadNoFollow);
  EXPECT_EQ(TryLockHandle(reader1.Get(), false, 0, 10), SysErr::Success);
  EXPECT_EQ(TryLockHandle(reader2.Get(), false, 0, 10), SysErr::Success);  // shared locks agree
}

TEST(FileHandle, NoFollowOpeningsRefuseALink)
{
  TTempDir tmp;
  const QString target = tmp.Write("target", "x");
  ASSERT_EQ(MakeSymLink(target, tmp.File("link")), SysErr::Success);
  for (const TOpenMode how : {TOpenMode::ReadNoFollow, TOpenMode::ReadWriteNoFollow}) {
    int code = SysErr::Success;
    const TFileHandle file(OpenPath(tmp.File("link"), how, 0, &code));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(code, SysErr::CantResolveFilename);
  }
  // Plain Read follows the same link to its target.
  int code = SysErr::Success;
  EXPECT_TRUE(TFileHandle(OpenPath(tmp.File("link"), TOpenMode::Read, 0, &code)).IsOpen());
}
