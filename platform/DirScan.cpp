#include "platform/DirScan.h"

#include "platform/SysErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TDirScan::~TDirScan()
{
  Close();
}

int TDirScan::Open(const QString& dir)
{
  Close();
  const int fd = ::open(NativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return dir.isEmpty() ? SysErr::PathNotFound : LastSysError();
  FDir = ::fdopendir(fd);
  if (FDir == nullptr) {
    const int error = LastSysError();
    ::close(fd);
    return error;
  }
  FError = 0;
  return SysErr::Success;
}

void TDirScan::Close()
{
  if (FDir != nullptr)
    ::closedir(FDir);
  FDir = nullptr;
  FName = nullptr;
}

int TDirScan::Handle() const
{
  return FDir != nullptr ? ::dirfd(FDir) : -1;
}

bool TDirScan::Next()
{
  FError = 0;
  if (FDir == nullptr)
    return false;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(FDir);
    if (e == nullptr) {
      FError = errno != 0 ? LastSysError() : 0;
      FName = nullptr;
      return false;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
      continue;
    FName = n;
    switch (e->d_type) {
    case DT_REG: FType = TEntryType::File; break;
    case DT_DIR: FType = TEntryType::Dir; break;
    case DT_LNK: FType = TEntryType::Link; break;
    case DT_UNKNOWN: FType = TEntryType::Unknown; break;
    default: FType = TEntryType::Other; break;
    }
    return true;
  }
}

int TDirScan::Stat(TStatInfo* info, bool followLink) const
{
  if (FName == nullptr)
    return SysErr::FileNotFound;
  return StatAt(Handle(), FName, followLink, info);
}

void TDirScan::Rewind()
{
  if (FDir != nullptr)
    ::rewinddir(FDir);
  FName = nullptr;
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
