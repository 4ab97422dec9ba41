/*
 * Watches folders through a non-blocking inotify descriptor and pairs it with an eventfd, so that
 * one poll can wait for both changes and a wake-up. Open comes first, then AddWatch; after Wait
 * returns Events, ReadEvents drains the queue. Two bit tables translate between the TDirChange
 * bits and the kernel's, so callers never see inotify values.
 */
#include "platform/DirNotify.h"

#include "platform/SysErrors.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

struct TBitMap {
  quint32 Ours;
  quint32 Kernel;
};

constexpr TBitMap kWatchBits[] = {
    {TDirChange::Created, IN_CREATE},         {TDirChange::Deleted, IN_DELETE},
    {TDirChange::MovedFrom, IN_MOVED_FROM},   {TDirChange::MovedTo, IN_MOVED_TO},
    {TDirChange::Modified, IN_MODIFY},        {TDirChange::ClosedWrite, IN_CLOSE_WRITE},
    {TDirChange::Attributes, IN_ATTRIB},      {TDirChange::Accessed, IN_ACCESS},
};

constexpr TBitMap kEventBits[] = {
    {TDirChange::SelfDeleted, IN_DELETE_SELF}, {TDirChange::SelfMoved, IN_MOVE_SELF},
    {TDirChange::Unmounted, IN_UNMOUNT},       {TDirChange::Ignored, IN_IGNORED},
    {TDirChange::Overflow, IN_Q_OVERFLOW},     {TDirChange::IsDir, IN_ISDIR},
};

quint32 KernelMask(quint32 changes)
{
  // IN_ONLYDIR refuses a path that is not a folder, and IN_EXCL_UNLINK stops events for entries
  // already unlinked from it.
  quint32 mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
  for (const TBitMap& b : kWatchBits)
    if (changes & b.Ours)
      mask |= b.Kernel;
  return mask;
}

quint32 ChangeOf(quint32 mask)
{
  quint32 change = 0;
  for (const TBitMap& b : kWatchBits)
    if (mask & b.Kernel)
      change |= b.Ours;
  for (const TBitMap& b : kEventBits)
    if (mask & b.Kernel)
      change |= b.Ours;
  return change;
}

}  // namespace

int TDirNotify::Open()
{
  if (!FWake.IsOpen()) {
    FWake = TFileHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!FWake.IsOpen())
      return LastSysError();
  }
  // Closing the old instance ends its watches, so the caller must add them again after a repeated
  // Open.
  FNotify.Close();
  FNotify = TFileHandle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return FNotify.IsOpen() ? SysErr::Success : LastSysError();
}

void TDirNotify::Close()
{
  FNotify.Close();
  FWake.Close();
}

int TDirNotify::AddWatch(const QByteArray& path, quint32 changes, int* watch)
{
  // Without IN_MASK_ADD, adding a folder again replaces its earlier mask instead of extending it.
  const int wd = ::inotify_add_watch(FNotify.Get(), path.constData(), KernelMask(changes));
  if (wd < 0)
    return errno == ENOSPC ? WatchLimit : LastSysError();
  *watch = wd;
  return SysErr::Success;
}

void TDirNotify::RemoveWatch(int watch)
{
  ::inotify_rm_watch(FNotify.Get(), watch);
}

TDirNotify::TWait TDirNotify::Wait(int timeoutMs)
{
  pollfd fds[2] = {{FNotify.Get(), POLLIN, 0}, {FWake.Get(), POLLIN, 0}};
  int n;
  // A signal restarts the wait with the full timeout, so the total can exceed timeoutMs.
  do {
    n = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return TWait::Failed;
  if (n == 0)
    return TWait::TimedOut;
  // The wake-up is tested first; events that are ready too stay queued for the next Wait.
  if (fds[1].revents & POLLIN) {
    // Reading resets the counter to zero, so several Wake calls before this point count as one.
    eventfd_t value = 0;
    ::eventfd_read(FWake.Get(), &value);
    return TWait::Woken;
  }
  if (fds[0].revents & (POLLERR | POLLNVAL))
    return TWait::Failed;
  return TWait::Events;
}

int TDirNotify::ReadEvents(std::vector<TDirEvent>& events, bool* drained)
{
  if (drained)
    *drained = false;
  // Room for many events of the longest name: a read takes whole events only.
  alignas(inotify_event) char buffer[64 * 1024];
  // 16 reads of 64 KiB make the 1 MiB limit; an interrupted read uses up one of them.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t got = ::read(FNotify.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // EAGAIN from the non-blocking descriptor means that the queue is empty.
      if (errno != EAGAIN)
        return LastSysError();
      if (drained)
        *drained = true;
      return SysErr::Success;
    }
    if (got == 0) {
      if (drained)
        *drained = true;
      return SysErr::Success;
    }
    for (ssize_t pos = 0; pos + ssize_t(sizeof(inotify_event)) <= got;) {
      inotify_event head;
      std::memcpy(&head, buffer + pos, sizeof head);
      TDirEvent e;
      e.Watch = head.wd;
      e.Change = ChangeOf(head.mask);
      e.Cookie = head.cookie;
      // head.len includes NUL padding: "a.txt" in a 16-byte field yields 5 characters.
      if (head.len > 0)
        e.Name = QByteArray(buffer + pos + sizeof head, qsizetype(::strnlen(buffer + pos + sizeof head, head.len)));
      events.push_back(std::move(e));
      // The step uses the padded length, since the next header starts after the padding.
      pos += ssize_t(sizeof head) + head.len;
    }
  }
  return SysErr::Success;
}

void TDirNotify::Wake()
{
  ::eventfd_write(FWake.Get(), 1);
}
