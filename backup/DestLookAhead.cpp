/*
 * Looks up the names of queued folders in the background, one folder at a time in the order they
 * were started. Start returns a batch shared with the thread, and Find reads whatever is ready
 * without waiting for the rest. The state of each name is the handover: the thread writes the
 * result first and publishes the state after it.
 */
#include "backup/DestLookAhead.h"

#include "platform/SysErrors.h"

#include <fcntl.h>
#include <unistd.h>

// FNames must stay declared before FStats and FStates, which take their sizes from it. The states
// start at zero, which is kPending.
TListedNames::TListedNames(int dirFd, std::vector<QByteArray> names)
    : FDirFd(dirFd), FNames(std::move(names)), FStats(FNames.size()),
      FStates(std::make_unique<std::atomic<quint8>[]>(FNames.size()))
{
  FIndex.reserve(qsizetype(FNames.size()));
  for (size_t i = 0; i < FNames.size(); ++i)
    FIndex.insert(FNames[i], int(i));
}

TListedNames::~TListedNames()
{
  if (FDirFd >= 0)
    ::close(FDirFd);
}

TListedNames::TLook TListedNames::Find(const char* name, TStatInfo* info) const
{
  const auto it = FIndex.constFind(QByteArray::fromRawData(name, qsizetype(qstrlen(name))));
  if (it == FIndex.constEnd())
    return TLook::Missing;
  // Pending and failed names both end here, with info left untouched.
  if (FStates[it.value()].load(std::memory_order_acquire) != kFound)
    return TLook::Unknown;
  *info = FStats[size_t(it.value())];
  return TLook::Found;
}

void TListedNames::LookAll()
{
  for (size_t i = 0; i < FNames.size() && !FCancelled.load(std::memory_order_relaxed); ++i) {
    const bool found = StatAt(FDirFd, FNames[i].constData(), false, &FStats[i]) == SysErr::Success;
    FStates[i].store(found ? kFound : kFailed, std::memory_order_release);
  }
}

TDestLookAhead::~TDestLookAhead()
{
  {
    std::lock_guard lock(FMutex);
    FEnding = true;
    for (const std::shared_ptr<TListedNames>& names : FQueue)
      names->Cancel();
  }
  FWake.notify_one();
  if (FThread.joinable())
    FThread.join();
}

std::shared_ptr<TListedNames> TDestLookAhead::Start(int dirFd, std::vector<QByteArray> names)
{
  if (names.empty())
    return nullptr;
  // The batch owns this duplicate and closes it when its last holder lets go.
  const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (own < 0)
    return nullptr;
  auto listed = std::make_shared<TListedNames>(own, std::move(names));
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(listed);
  }
  if (!FThread.joinable())
    FThread = std::thread([this] { Run(); });
  FWake.notify_one();
  return listed;
}

void TDestLookAhead::Run()
{
  for (;;) {
    std::shared_ptr<TListedNames> next;
    {
      std::unique_lock lock(FMutex);
      FWake.wait(lock, [this] { return FEnding || !FQueue.empty(); });
      if (FEnding)
        return;
      next = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // Runs outside the lock, so Start need not wait for a whole folder; next keeps the batch alive
    // if the caller drops it.
    next->LookAll();
  }
}
