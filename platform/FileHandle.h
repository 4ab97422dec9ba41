#pragma once
// The owner of an open file descriptor: it is closed on every path out of
// the owner's scope, once. Release() hands it over to someone else; Close()
// closes it at once and says what closing reported (a network file system
// may report a failed write only there). One thread uses an owner at a time.
// Part of the platform's file layer (FileSys.h); kept light, without Qt.

// 0 or the error that closing reports; a negative fd does nothing. Linux
// releases the descriptor even when close fails: it is never retried.
int CloseHandle(int fd);
// A new descriptor (close-on-exec) on the same open file as fd, sharing its
// position and its locks; -1 when there is none to be had.
int DuplicateHandle(int fd);

class TFileHandle {
public:
  TFileHandle() = default;
  explicit TFileHandle(int fd) : FFd(fd) {}
  ~TFileHandle() { Close(); }
  TFileHandle(TFileHandle&& other) noexcept : FFd(other.Release()) {}
  TFileHandle& operator=(TFileHandle&& other) noexcept
  {
    if (this != &other) {
      Close();
      FFd = other.Release();
    }
    return *this;
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  // The descriptor, which the caller now owns; this owner is empty.
  int Release()
  {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  // 0 or the suite error number that closing reported; an empty owner gives 0.
  int Close() { return CloseHandle(Release()); }

private:
  int FFd = -1;
};
