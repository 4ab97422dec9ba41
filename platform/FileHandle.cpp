/*
 * Passes a descriptor between owners and closes it, emptying the old owner first so it is closed
 * once.
 */
#include "platform/FileHandle.h"

#include "platform/FileSys.h"

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
  if (this != &other) {
    Close();
    FFd = other.Release();
  }
  return *this;
}

int TFileHandle::Release()
{
  const int fd = FFd;
  FFd = -1;
  return fd;
}

int TFileHandle::Close()
{
  return CloseHandle(Release());
}
