/*
 * Walks one folder's entries out of a block filled by getdents64. An open call takes the
 * descriptor and the block, Next() steps from record to record and calls ReadBlock() when the
 * block is used up, and Stat() asks about the entry Next() stopped at. Name() points into the
 * block, so it is good only until the next Next(), Rewind() or Close().
 */
#include "platform/DirScan.h"

#include "platform/SysErrors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// glibc's own block size for readdir: most folders come in one block.
constexpr int BlockBytes = 32 * 1024;

TEntryType TypeOf(unsigned char type)
{
  switch (type) {
  case DT_REG: return TEntryType::File;
  case DT_DIR: return TEntryType::Dir;
  case DT_LNK: return TEntryType::Link;
  case DT_UNKNOWN: return TEntryType::Unknown;
  default: return TEntryType::Other;
  }
}

}  // namespace

TDirScan::~TDirScan()
{
  Close();
}

int TDirScan::Open(const QString& dir)
{
  Close();
  if (dir.isEmpty())
    return SysErr::PathNotFound;
  TFileHandle fd(::open(NativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen())
    return LastSysError();
  return Open(std::move(fd));
}

// dirFd and name must not come from this same scan: Close() runs first and would take away both
// the descriptor and the block that holds the name.
int TDirScan::OpenAt(int dirFd, const char* name)
{
  Close();
  TFileHandle fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen())
    return LastSysError();
  return Open(std::move(fd));
}

int TDirScan::Open(TFileHandle dir)
{
  Close();
  if (!dir.IsOpen())
    return SysErr::InvalidHandle;
  FFd = dir.Release();
  // Not cleared: the kernel fills what is read.
  FBlock = std::make_unique_for_overwrite<char[]>(BlockBytes);
  FError = 0;
  return SysErr::Success;
}

void TDirScan::Close()
{
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  FBlock.reset();
  FBlockLen = FBlockPos = FBlocksRead = 0;
  FAtEnd = false;
  FName = nullptr;
}

int TDirScan::Handle() const
{
  return FFd;
}

bool TDirScan::ReadBlock()
{
  if (FAtEnd)
    return false;
  const ssize_t n = ::getdents64(FFd, FBlock.get(), BlockBytes);
  // An error leaves FAtEnd false, so a later Next() asks the kernel again; the end is remembered.
  if (n <= 0) {
    FError = n < 0 ? LastSysError() : 0;
    FAtEnd = n == 0;
    return false;
  }
  FBlockLen = int(n);
  FBlockPos = 0;
  ++FBlocksRead;
  return true;
}

bool TDirScan::Next()
{
  FError = 0;
  FName = nullptr;
  if (FFd < 0)
    return false;
  for (;;) {
    if (FBlockPos >= FBlockLen && !ReadBlock())
      return false;
    // The kernel returns whole records of varying length: lengths of 24 and 32 put the following
    // entries at 24 and 56. The step comes before the dot test, so a skipped entry is passed too.
    const auto* e = reinterpret_cast<const dirent64*>(FBlock.get() + FBlockPos);
    FBlockPos += e->d_reclen;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
      continue;
    FName = n;
    FType = TypeOf(e->d_type);
    return true;
  }
}

int TDirScan::Stat(TStatInfo* info, bool followLink) const
{
  if (FName == nullptr)
    return SysErr::FileNotFound;
  return StatAt(Handle(), FName, followLink, info);
}

void TDirScan::Rewind(bool anew)
{
  FName = nullptr;
  FError = 0;
  if (FFd < 0)
    return;
  // The descriptor stands after the first block: replaying it and reading
  // on from there is the listing as the kernel gave it.
  if (FBlocksRead <= 1 && !anew) {
    // FAtEnd stays as it is, so a replayed short listing ends without another call.
    FBlockPos = 0;
    return;
  }
  ::lseek(FFd, 0, SEEK_SET);
  FBlockLen = FBlockPos = FBlocksRead = 0;
  FAtEnd = false;
}

int StatDirIdentity(const QString& dir, dev_t* device, ino_t* inode)
{
  TStatInfo info;
  const int error = StatPath(dir, true, &info);
  if (error == 0) {
    *device = info.Device;
    *inode = info.Inode;
  }
  return error;
}
