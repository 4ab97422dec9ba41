/*
 * Wraps the Linux file calls and turns errno into the error numbers of SysErr; paths given as
 * QString go through NativePath() on the way in. Functions that work on a caller's descriptor
 * leave it open, apart from CloseHandle(). The copy functions try copy_file_range first and go on
 * through a buffer from the offset it reached, telling which side failed. Tree removal works
 * downwards by descriptor and name, so that a link put in a folder's place is not entered.
 */
#include "platform/FileSys.h"

#include "platform/NativeNames.h"
#include "platform/SysErrors.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kMinCopyBuffer = 1 << 20;
// Cap for one system call, below the limit of nearly 2 GiB that Linux sets on a single read or
// write. Larger amounts are left to the loops: 2.5 GiB takes at least three calls.
constexpr size_t kMaxIo = 1 << 30;

timespec FromStatx(const statx_timestamp& t)
{
  return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
}

bool Before(const timespec& a, const timespec& b)
{
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void FillInfo(const struct statx& sx, TStatInfo* info)
{
  info->Mode = sx.stx_mode;
  info->Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  info->Inode = sx.stx_ino;
  info->Size = static_cast<qint64>(sx.stx_size);
  info->Blocks = static_cast<qint64>(sx.stx_blocks);
  info->Owner = sx.stx_uid;
  info->Group = sx.stx_gid;
  info->AccessTime = FromStatx(sx.stx_atime);
  info->WriteTime = FromStatx(sx.stx_mtime);
  info->ChangeTime = FromStatx(sx.stx_ctime);
  // Without a recorded birth time the earlier of write and change time is used: a write time of
  // 100 and a change time of 200 give 100, a write time set ahead to 300 gives 200. HasBirthTime
  // stays false, so the estimate can be told from a real one.
  info->HasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
  if (info->HasBirthTime)
    info->BirthTime = FromStatx(sx.stx_btime);
  else
    info->BirthTime = Before(info->WriteTime, info->ChangeTime) ? info->WriteTime : info->ChangeTime;
}

int DoStatx(int dirFd, const char* name, int flags, TStatInfo* info)
{
  struct statx sx {};
  if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return LastSysError();
  FillInfo(sx, info);
  return SysErr::Success;
}

// copy_file_range until the end of the source. Returns false when the
// buffer loop has to take over (the files do not allow a range copy, or a
// read-side failure that the loop reports with its side); true when done or
// when the destination is full (*code set).
bool TryCopyRange(int in, int out, int* code)
{
  for (;;) {
    // Null offsets make the kernel move both file positions, which lets the buffer loop carry on
    // exactly where this stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kMaxIo, 0);
    if (n > 0)
      continue;
    if (n == 0)
      return true;
    if (errno == EINTR)
      continue;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
      *code = LastSysError();
      return true;
    }
    return false;
  }
}

// Removes the entries of the open folder dirFd; returns the failure count.
int RemoveEntriesAt(int dirFd, TRemoveTally& tally);

// Removes entry name of folder dirFd; returns the failure count.
int RemoveEntryAt(int dirFd, const char* name, unsigned char type, TRemoveTally& tally)
{
  // Some file systems give no type in the listing. Only folder or not matters below, so a link,
  // fifo or socket is passed on as DT_REG and unlinked.
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? 0 : 1;
    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  const auto counted = [&tally](bool removed, int& count) {
    removed ? ++count : ++tally.Errors;
    return removed ? 0 : 1;
  };
  if (type != DT_DIR)
    return counted(::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT, tally.Files);
  // O_NOFOLLOW: a folder replaced by a link meanwhile is not entered.
  const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) {
    // The name now stands for a link or a file, so the name itself is unlinked and whatever it
    // points to is left alone.
    if (errno == ELOOP || errno == ENOTDIR)
      return counted(::unlinkat(dirFd, name, 0) == 0, tally.Files);
    ++tally.Errors;
    return 1;
  }
  // sub belongs to the callee from here on. If one file inside cannot go, failures is 1, this
  // folder makes it 2, and the parent stays as well.
  const int failures = RemoveEntriesAt(sub, tally);
  if (failures > 0)
    return failures + 1;  // the folder keeps what could not go, so it stays too
  return counted(::unlinkat(dirFd, name, AT_REMOVEDIR) == 0, tally.Dirs);
}

// Takes over dirFd and closes it on both paths: closedir does so once fdopendir succeeded, close
// otherwise. It stays open while subfolders are worked on, so each level of the tree uses a
// descriptor.
int RemoveEntriesAt(int dirFd, TRemoveTally& tally)
{
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    ++tally.Errors;
    return 1;
  }
  // The names are gathered before the first removal, because readdir promises no consistent
  // listing of a folder that changes under it.
  std::vector<std::pair<QByteArray, unsigned char>> names;
  while (const dirent* e = ::readdir(d)) {
    if (::strcmp(e->d_name, ".") == 0 || ::strcmp(e->d_name, "..") == 0)
      continue;
    names.emplace_back(QByteArray(e->d_name), e->d_type);
  }
  int failures = 0;
  const int fd = ::dirfd(d);
  for (const auto& [name, type] : names)
    failures += RemoveEntryAt(fd, name.constData(), type, tally);
  ::closedir(d);
  return failures;
}

TEntryType EntryType(unsigned char type)
{
  switch (type) {
  case DT_UNKNOWN: return TEntryType::Unknown;
  case DT_REG: return TEntryType::File;
  case DT_DIR: return TEntryType::Dir;
  case DT_LNK: return TEntryType::Link;
  default: return TEntryType::Other;
  }
}

}  // namespace

bool TStatInfo::IsDir() const { return S_ISDIR(Mode); }
bool TStatInfo::IsLink() const { return S_ISLNK(Mode); }
bool TStatInfo::IsRegular() const { return S_ISREG(Mode); }
bool TStatInfo::OwnerWritable() const { return (Mode & S_IWUSR) != 0; }

int StatPath(const QString& path, bool followLink, TStatInfo* info)
{
  if (path.isEmpty())
    return SysErr::FileNotFound;
  return DoStatx(AT_FDCWD, NativePath(path).constData(), followLink ? 0 : AT_SYMLINK_NOFOLLOW, info);
}

int StatHandle(int fd, TStatInfo* info)
{
  return DoStatx(fd, "", AT_EMPTY_PATH, info);
}

int StatAt(int dirFd, const char* name, bool followLink, TStatInfo* info)
{
  return DoStatx(dirFd, name, followLink ? 0 : AT_SYMLINK_NOFOLLOW, info);
}

// Returns a descriptor that the caller must close, or -1 with *error set. mode counts only where
// the flags carry O_CREAT, and the umask still cuts it down.
int OpenPath(const QString& path, TOpenMode how, mode_t mode, int* error)
{
  int flags = O_RDONLY;
  switch (how) {
  case TOpenMode::Read: flags = O_RDONLY; break;
  case TOpenMode::Write: flags = O_WRONLY; break;
  case TOpenMode::ReadWrite: flags = O_RDWR; break;
  case TOpenMode::CreateTruncate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
  case TOpenMode::CreateNew: flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  case TOpenMode::Append: flags = O_WRONLY | O_APPEND | O_NOFOLLOW; break;
  case TOpenMode::ReadNoFollow: flags = O_RDONLY | O_NOFOLLOW; break;
  case TOpenMode::ReadWriteNoFollow: flags = O_RDWR | O_NOFOLLOW; break;
  case TOpenMode::OpenOrCreateNoFollow: flags = O_RDWR | O_CREAT | O_NOFOLLOW; break;
  // Opening a fifo for reading would wait for a writer: not blocking, then checked.
  case TOpenMode::ReadRegularNoFollow: flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK; break;
  }
  for (;;) {
    const int fd = ::open(NativePath(path).constData(), flags | O_CLOEXEC, mode);
    if (fd >= 0 && how == TOpenMode::ReadRegularNoFollow) {
      struct stat st {};
      // F_SETFL with O_RDONLY clears O_NONBLOCK again, as it was wanted for the open alone; the
      // access mode is not affected. Anything but a regular file is closed and refused.
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        ::close(fd);
        *error = SysErr::InvalidFunction;
        return -1;
      }
    }
    if (fd >= 0) {
      *error = SysErr::Success;
      return fd;
    }
    if (errno != EINTR) {
      *error = path.isEmpty() ? SysErr::FileNotFound : LastSysError();
      return -1;
    }
  }
}

// Takes the lock without waiting. It belongs to the open file and not to the process, so two
// separate opens in one process exclude each other, while descriptors from DuplicateHandle() share
// it. A start of 100 with a length of 50 covers bytes 100 to 149; a length of 0 reaches to the
// end, however far the file grows.
int TryLockHandle(int fd, bool exclusive, qint64 start, qint64 length)
{
  struct flock l {};
  l.l_type = exclusive ? F_WRLCK : F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = length;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0)
      return SysErr::Success;
    if (errno == EACCES || errno == EAGAIN)
      return SysErr::SharingViolation;
    if (errno != EINTR)
      return LastSysError();
  }
}

// Locks the whole file without waiting. On a local file system flock and the range locks of
// TryLockHandle() do not see each other, so both sides must use the same kind.
int TryFlockHandle(int fd)
{
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return SysErr::Success;
    if (errno == EWOULDBLOCK)
      return SysErr::SharingViolation;
    if (errno != EINTR)
      return LastSysError();
  }
}

int MaxFileNameBytes(const QString& dir)
{
  const long max = ::pathconf(NativePath(dir).constData(), _PC_NAME_MAX);
  return max > 0 && max < 4096 ? int(max) : 255;
}

// Takes no lock, so the answer may be out of date at once. The kernel overwrites l with a lock
// that stands in the way, or sets l_type to F_UNLCK when there is none; locks held through fd's
// own open file are not reported.
int TestLockHandle(int fd, bool exclusive, qint64 start, qint64 length, bool* locked)
{
  struct flock l {};
  l.l_type = exclusive ? F_WRLCK : F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = length;
  if (::fcntl(fd, F_OFD_GETLK, &l) != 0)
    return LastSysError();
  *locked = l.l_type != F_UNLCK;
  return SysErr::Success;
}

int CloseHandle(int fd)
{
  if (fd < 0)
    return SysErr::Success;
  // Linux releases the descriptor even when close fails: never retry it.
  return ::close(fd) == 0 || errno == EINTR ? SysErr::Success : LastSysError();
}

int DuplicateHandle(int fd)
{
  return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// origin 1 counts from the current position and 2 from the end; other values count from the start.
// A failure gives -1 with errno set, not an error number.
qint64 SeekHandle(int fd, qint64 offset, int origin)
{
  const int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
  return ::lseek(fd, offset, whence);
}

// Success with *done below count means the end was reached: a 100-byte file read with a count of
// 65536 gives 100 bytes, then 0, and leaves *done at 100.
int ReadFull(int fd, char* buffer, qint64 count, qint64* done)
{
  *done = 0;
  while (*done < count) {
    const ssize_t n = ::read(fd, buffer + *done, static_cast<size_t>(std::min<qint64>(count - *done, kMaxIo)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return LastSysError();
    }
    if (n == 0)
      break;
    *done += n;
  }
  return SysErr::Success;
}

int WriteFull(int fd, const char* buffer, qint64 count, qint64* done)
{
  *done = 0;
  while (*done < count) {
    const ssize_t n = ::write(fd, buffer + *done, static_cast<size_t>(std::min<qint64>(count - *done, kMaxIo)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return LastSysError();
    }
    if (n == 0)
      return SysErr::DiskFull;
    *done += n;
  }
  return SysErr::Success;
}

int WriteFull(int fd, const QByteArray& data)
{
  qint64 done = 0;
  return WriteFull(fd, data.constData(), data.size(), &done);
}

int ReadToEnd(int fd, QByteArray* data)
{
  data->clear();
  char buffer[65536];
  for (;;) {
    qint64 got = 0;
    const int code = ReadFull(fd, buffer, sizeof buffer, &got);
    if (code != SysErr::Success) {
      data->clear();
      return code;
    }
    data->append(buffer, got);
    // ReadFull() comes up short without an error only at the end. With exactly 65536 bytes the
    // first block is full, and the second round gets 0 and stops here.
    if (got < qint64(sizeof buffer))
      return SysErr::Success;
  }
}

int CopyHandleData(int in, int out, qint64 bufSize, TCopySide* side)
{
  *side = TCopySide::None;
  struct stat st {};
  // Files under /proc are regular but mostly report size 0, so they go straight to the buffer
  // loop, as pipes do.
  if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    int code = SysErr::Success;
    if (TryCopyRange(in, out, &code)) {
      if (code != SysErr::Success) {
        *side = TCopySide::Write;
        return code;
      }
      // Some files (sysfs) report a size but give the range copy nothing:
      // only a plain read can say that the end is reached.
      char probe = 0;
      qint64 got = 0;
      if (ReadFull(in, &probe, 1, &got) == SysErr::Success && got == 0)
        return SysErr::Success;
      // The probe took this byte from in, so it must be written before the loop goes on. If the
      // range copy gave nothing for a two-byte file, the first byte goes out here and the loop
      // copies the second.
      if (got == 1) {
        qint64 written = 0;
        if ((code = WriteFull(out, &probe, 1, &written)) != SysErr::Success) {
          *side = TCopySide::Write;
          return code;
        }
      }
    }
    // A failed range copy does not tell the side: the buffer loop reads on
    // from where it stopped, up to the real end of the file.
  }
  const qint64 size = std::max(bufSize, kMinCopyBuffer);
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
  for (;;) {
    qint64 got = 0;
    int code = ReadFull(in, buffer.get(), size, &got);
    if (code != SysErr::Success) {
      *side = TCopySide::Read;
      return code;
    }
    if (got == 0)
      return SysErr::Success;
    qint64 written = 0;
    code = WriteFull(out, buffer.get(), got, &written);
    if (code != SysErr::Success) {
      *side = TCopySide::Write;
      return code;
    }
  }
}

// Copies at most count bytes between the current positions. Success with *done below count means
// that in ended early. bufSize must be above 0, since a read of nothing is taken as the end.
int CopyHandleRange(int in, int out, qint64 count, char* buffer, qint64 bufSize, qint64* done,
                    TCopySide* side)
{
  *done = 0;
  *side = TCopySide::None;
  bool kernel = true;
  while (*done < count) {
    const qint64 want = count - *done;
    if (kernel) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min<qint64>(want, kMaxIo)), 0);
      if (n > 0) {
        *done += n;
        continue;
      }
      if (n == 0)
        return SysErr::Success;  // the end of in
      if (errno == EINTR)
        continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        *side = TCopySide::Write;
        return LastSysError();
      }
      // The files do not allow it (another file system, a pipe): the buffer
      // takes over from where the kernel stopped.
      kernel = false;
    }
    qint64 got = 0;
    int code = ReadFull(in, buffer, std::min(want, bufSize), &got);
    if (code != SysErr::Success) {
      *side = TCopySide::Read;
      return code;
    }
    if (got == 0)
      return SysErr::Success;
    qint64 written = 0;
    if ((code = WriteFull(out, buffer, got, &written)) != SysErr::Success) {
      *side = TCopySide::Write;
      return code;
    }
    *done += got;
  }
  return SysErr::Success;
}

namespace {

// Copies [pos, pos + count) of in to the same offsets of out: in the kernel
// where both files allow it, else through buffer.
int CopyAt(int in, int out, qint64 pos, qint64 count, char* buffer, qint64 bufSize, qint64* done, TCopySide* side)
{
  *done = 0;
  bool kernel = true;
  while (*done < count) {
    const qint64 want = count - *done;
    // Both offsets are worked out anew each round and passed explicitly, so the file positions of
    // in and out are not moved. With pos 4096 and 1000 bytes done both are 5096.
    loff_t inPos = pos + *done, outPos = inPos;
    if (kernel) {
      const ssize_t n = ::copy_file_range(in, &inPos, out, &outPos, size_t(std::min<qint64>(want, kMaxIo)), 0);
      if (n > 0) {
        *done += n;
        continue;
      }
      if (n == 0)
        return SysErr::Success;
      if (errno == EINTR)
        continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        *side = TCopySide::Write;
        return LastSysError();
      }
      kernel = false;
    }
    const ssize_t got = ::pread(in, buffer, size_t(std::min(want, bufSize)), inPos);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      *side = TCopySide::Read;
      return LastSysError();
    }
    if (got == 0)
      return SysErr::Success;
    for (qint64 put = 0; put < got;) {
      const ssize_t n = ::pwrite(out, buffer + put, size_t(got - put), outPos + put);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        *side = TCopySide::Write;
        return n == 0 ? SysErr::DiskFull : LastSysError();
      }
      put += n;
    }
    *done += got;
  }
  return SysErr::Success;
}

}  // namespace

// Copies data through CopyAt() and skips holes. *done counts skipped bytes too, yet nothing is
// written for them, so out must already read as zeros there, and a hole at the end does not
// lengthen it. *dataEnd carries the end of the current extent from call to call: start it at or
// below pos and pass it back unchanged, and the next piece of that extent needs no new search. The
// searches move the file position of in.
int CopyHandleSparse(int in, int out, qint64 pos, qint64 count, char* buffer, qint64 bufSize, qint64* dataEnd,
                     qint64* done, TCopySide* side)
{
  *done = 0;
  *side = TCopySide::None;
  const qint64 end = pos + count;
  // For a 100 KiB file with data only from 64 to 80 KiB, the first round counts 64 KiB of hole,
  // copies 16 KiB and stands at 80; the next finds no more data and adds the last 20 KiB, so *done
  // ends at 100 KiB.
  while (pos < end) {
    if (*dataEnd <= pos) {
      // Where the next data starts, and where that extent ends.
      const off_t data = ::lseek(in, pos, SEEK_DATA);
      if (data < 0 && errno == ENXIO) {
        // No data behind pos: a hole up to the end of the file.
        const off_t size = ::lseek(in, 0, SEEK_END);
        if (size < 0) {
          *side = TCopySide::Read;
          return LastSysError();
        }
        *done += std::max<qint64>(0, std::min<qint64>(end, size) - pos);
        return SysErr::Success;
      }
      // The largest value stands for an extent without end, so later rounds and calls copy without
      // searching again.
      if (data < 0) {
        // No hole support: everything counts as data.
        *dataEnd = std::numeric_limits<qint64>::max();
      } else if (data >= end) {
        *done += end - pos;
        return SysErr::Success;
      } else {
        *done += data - pos;
        pos = data;
        const off_t hole = ::lseek(in, pos, SEEK_HOLE);
        *dataEnd = hole < 0 ? std::numeric_limits<qint64>::max() : hole;
      }
    }
    const qint64 part = std::min(end, *dataEnd) - pos;
    qint64 copied = 0;
    const int code = CopyAt(in, out, pos, part, buffer, bufSize, &copied, side);
    *done += copied;
    if (code != SysErr::Success)
      return code;
    if (copied < part)
      return SysErr::Success;  // the end of in
    pos += copied;
  }
  return SysErr::Success;
}

int SetPathTimes(const QString& path, const timespec* access, const timespec* write, bool followLink)
{
  timespec ts[2];
  // UTIME_OMIT leaves a time as it is, so a null pointer means no change and not the current time.
  ts[0] = access ? *access : timespec{0, UTIME_OMIT};
  ts[1] = write ? *write : timespec{0, UTIME_OMIT};
  if (::utimensat(AT_FDCWD, NativePath(path).constData(), ts, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return LastSysError();
  return SysErr::Success;
}

int SetHandleTimes(int fd, const timespec* access, const timespec* write)
{
  timespec ts[2];
  ts[0] = access ? *access : timespec{0, UTIME_OMIT};
  ts[1] = write ? *write : timespec{0, UTIME_OMIT};
  return ::futimens(fd, ts) == 0 ? SysErr::Success : LastSysError();
}

namespace {
mode_t WithOwnerWrite(mode_t mode, bool writable)
{
  // Drops the file type bits and touches only the owner's write bit: 0100664 becomes 0464 with
  // writable false, and 0444 becomes 0644 with it true.
  mode &= 07777;
  return writable ? (mode | S_IWUSR) : (mode & ~S_IWUSR);
}
}  // namespace

int SetOwnerWritable(const QString& path, bool writable)
{
  struct stat st {};
  const QByteArray native = NativePath(path);
  if (::stat(native.constData(), &st) != 0)
    return LastSysError();
  const mode_t mode = WithOwnerWrite(st.st_mode, writable);
  // A chmod to the same mode would still renew the change time, and would fail for a user who does
  // not own the file.
  if (mode == (st.st_mode & 07777))
    return SysErr::Success;
  return ::chmod(native.constData(), mode) == 0 ? SysErr::Success : LastSysError();
}

int SetHandleOwnerWritable(int fd, bool writable)
{
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return LastSysError();
  const mode_t mode = WithOwnerWrite(st.st_mode, writable);
  if (mode == (st.st_mode & 07777))
    return SysErr::Success;
  return ::fchmod(fd, mode) == 0 ? SysErr::Success : LastSysError();
}

int SetHandleMode(int fd, mode_t mode)
{
  return ::fchmod(fd, mode) == 0 ? SysErr::Success : LastSysError();
}

int SetHandleOwner(int fd, uid_t owner, gid_t group)
{
  return ::fchown(fd, owner, group) == 0 ? SysErr::Success : LastSysError();
}

int SetPathMode(const QString& path, mode_t mode)
{
  return ::chmod(NativePath(path).constData(), mode & 07777) == 0 ? SysErr::Success : LastSysError();
}

int RemoveFile(const QString& path)
{
  if (path.isEmpty())
    return SysErr::FileNotFound;
  return ::unlink(NativePath(path).constData()) == 0 ? SysErr::Success : LastSysError();
}

int RemoveDir(const QString& path)
{
  if (path.isEmpty())
    return SysErr::PathNotFound;
  return ::rmdir(NativePath(path).constData()) == 0 ? SysErr::Success : LastSysError();
}

int RenamePath(const QString& from, const QString& to)
{
  if (from.isEmpty() || to.isEmpty())
    return SysErr::FileNotFound;
  return ::rename(NativePath(from).constData(), NativePath(to).constData()) == 0 ? SysErr::Success
                                                                                  : LastSysError();
}

// Tries up to three forms, the atomic one first. An error about the files themselves, such as a
// taken name, returns at once; only errors that mean a form is not supported lead to the next.
int RenameNoReplace(const QString& from, const QString& to)
{
  if (from.isEmpty() || to.isEmpty())
    return SysErr::FileNotFound;
  const QByteArray src = NativePath(from);
  const QByteArray dst = NativePath(to);
  if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
    return SysErr::Success;
  if (errno != EINVAL && errno != ENOSYS)
    return LastSysError();
  // No atomic form here: a hard link fails just the same when the name is taken.
  if (::link(src.constData(), dst.constData()) == 0) {
    ::unlink(src.constData());
    return SysErr::Success;
  }
  // Folders cannot be hard-linked, which shows as EPERM, so they too come down to the last form.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
    return LastSysError();
  // Neither (some network and FUSE file systems): a test, then the rename.
  struct stat st {};
  if (::lstat(dst.constData(), &st) == 0)
    return SysErr::AlreadyExists;
  return ::rename(src.constData(), dst.constData()) == 0 ? SysErr::Success : LastSysError();
}

int TruncateHandle(int fd, qint64 size)
{
  while (::ftruncate(fd, off_t(size)) != 0) {
    if (errno != EINTR)
      return LastSysError();
  }
  return SysErr::Success;
}

namespace {

// A file in dir without a name; NotSupported where the file system has none.
int OpenUnnamed(const QString& dir, int flags, mode_t mode, int* error)
{
  // O_TMPFILE takes the folder instead of a file name and needs write access, hence O_RDWR. A
  // kernel that does not know the flag sees a folder opened for writing and answers EISDIR, which
  // is why that counts as NotSupported.
  const int fd = ::open(NativePath(dir).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC | flags, mode);
  if (fd >= 0) {
    *error = SysErr::Success;
    return fd;
  }
  *error = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? SysErr::NotSupported : LastSysError();
  return -1;
}

}  // namespace

// O_EXCL forbids giving the file a name later, so its contents go with the last descriptor.
int CreateUnnamedFile(const QString& dir, mode_t mode, int* error)
{
  return OpenUnnamed(dir, O_EXCL, mode, error);
}

int CreateLinkableFile(const QString& dir, mode_t mode, int* error)
{
  // Without O_EXCL, so that linkat may name it.
  return OpenUnnamed(dir, 0, mode, error);
}

QString ProcFdPath(int fd)
{
  return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

int LinkUnnamedFile(int fd, const QString& target)
{
  const QByteArray to = NativePath(target);
  // Through /proc no privilege is needed; AT_EMPTY_PATH where /proc is missing.
  const QByteArray self = NativePath(ProcFdPath(fd));
  // AT_SYMLINK_FOLLOW leads on to the open file; without it linkat would try to name the /proc
  // entry itself. A taken target is an error and is not replaced.
  if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
    return SysErr::Success;
  const int code = LastSysError();
  // While /proc/self/fd exists, ENOENT is about the target's path, so the first error stands. It
  // was saved above because access may change errno.
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
    return code;
  return ::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0 ? SysErr::Success : LastSysError();
}

void StartWriteback(int fd)
{
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int SyncFileSystem(int fd)
{
  return ::syncfs(fd) == 0 ? SysErr::Success : LastSysError();
}

// Leaves out metadata not needed to read the data back, such as times; a changed size is included.
int SyncHandle(int fd)
{
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR)
      return LastSysError();
  }
  return SysErr::Success;
}

int SyncHandleAndMetadata(int fd)
{
  while (::fsync(fd) != 0) {
    if (errno != EINTR)
      return LastSysError();
  }
  return SysErr::Success;
}

// Syncing a file need not cover its name: after a create or rename the folder is synced too, or
// the name may be lost in a crash.
int SyncDir(const QString& dir)
{
  const int fd = ::open(NativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return LastSysError();
  const int code = ::fsync(fd) == 0 ? SysErr::Success : LastSysError();
  ::close(fd);
  return code;
}

void AdviseSequential(int fd)
{
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Only clean pages can be dropped, so changes have to be synced first.
void DropCachedPages(int fd)
{
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

int MakeDir(const QString& path, mode_t mode)
{
  if (path.isEmpty())
    return SysErr::PathNotFound;
  return ::mkdir(NativePath(path).constData(), mode) == 0 ? SysErr::Success : LastSysError();
}

int MakeDirs(const QString& path, mode_t mode)
{
  if (path.isEmpty())
    return SysErr::PathNotFound;
  struct stat st {};
  QByteArray native = NativePath(path);
  while (native.size() > 1 && native.endsWith('/'))
    native.chop(1);
  if (::stat(native.constData(), &st) == 0)
    return S_ISDIR(st.st_mode) ? SysErr::Success : SysErr::AlreadyExists;
  // Mostly only the last level is missing.
  if (::mkdir(native.constData(), mode) == 0)
    return SysErr::Success;
  // Create from the top down; a level made meanwhile by another process counts.
  for (qsizetype i = 1; i <= native.size(); ++i) {
    // For /a/b/c the prefixes are cut at i = 2, 4 and 6: /a, /a/b and /a/b/c. Starting at 1 passes
    // over the leading slash.
    if (i < native.size() && native[i] != '/')
      continue;
    const QByteArray level = native.left(i);
    if (::mkdir(level.constData(), mode) != 0 && errno != EEXIST)
      return LastSysError();
  }
  // EEXIST above may also have come from a file of that name, so what stands there now is checked.
  if (::stat(native.constData(), &st) != 0)
    return LastSysError();
  return S_ISDIR(st.st_mode) ? SysErr::Success : SysErr::AlreadyExists;
}

int MakeSymLink(const QString& target, const QString& link)
{
  return ::symlink(NativePath(target).constData(), NativePath(link).constData()) == 0 ? SysErr::Success
                                                                                      : LastSysError();
}

int ReadSymLink(const QString& link, QString* target)
{
  target->clear();
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink(NativePath(link).constData(), buf.data(), buf.size());
    if (n < 0)
      return LastSysError();
    // readlink cuts a long target without saying so and adds no zero byte. A result that fills the
    // buffer may be cut, so it is read again with twice the room.
    if (static_cast<size_t>(n) < buf.size()) {
      *target = PathFromNative(buf.data(), n);
      return SysErr::Success;
    }
    buf.resize(buf.size() * 2);
  }
}

int ListDir(const QString& dir, QVector<TDirEntry>* entries)
{
  entries->clear();
  DIR* d = ::opendir(NativePath(dir.isEmpty() ? QStringLiteral(".") : dir).constData());
  if (!d)
    return LastSysError();
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared again after each entry because the work in between may set it.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    if (::strcmp(e->d_name, ".") != 0 && ::strcmp(e->d_name, "..") != 0)
      entries->append({PathFromNative(e->d_name), EntryType(e->d_type)});
    errno = 0;
  }
  const int code = errno != 0 ? LastSysError() : SysErr::Success;
  ::closedir(d);
  return code;
}

// A path that does not exist counts as success. Results are added to tally, which is not reset
// here, so one tally can cover several calls; it may be null.
bool RemoveTreeNoFollow(const QString& dir, bool removeRoot, TRemoveTally* tally)
{
  TRemoveTally own;
  TRemoveTally& t = tally ? *tally : own;
  const QByteArray native = NativePath(dir);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR;
  const auto counted = [&t](bool removed, int& count) {
    removed ? ++count : ++t.Errors;
    return removed;
  };
  if (!S_ISDIR(st.st_mode)) {
    // The root itself is a link (or a file): it is never entered.
    if (!removeRoot)
      return true;
    return counted(::unlink(native.constData()) == 0, t.Files);
  }
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ++t.Errors;
    return false;
  }
  // The callee closes fd. The root goes last and only if nothing failed, since rmdir needs an
  // empty folder.
  const int failures = RemoveEntriesAt(fd, t);
  if (failures > 0)
    return false;
  return !removeRoot || counted(::rmdir(native.constData()) == 0, t.Dirs);
}
