#include "transfer/WorkerThread.h"

#include "foundation/Exceptions.h"
#include "foundation/LogCategories.h"
#include "platform/SysInfo.h"
#include "transfer/FileErrors.h"
#include "transfer/WorkerPool.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>
#include <stdexcept>

namespace {

// Threads run at the process's priority unless asked to yield; raising it
// needs rights that a desktop program does not have.
void ApplyPriority(TThreadPriority priority)
{
  switch (priority) {
  case TThreadPriority::tpIdle: LowerCurrentThreadPriority(true, 0); break;
  case TThreadPriority::tpLowest: LowerCurrentThreadPriority(false, 10); break;
  case TThreadPriority::tpLower: LowerCurrentThreadPriority(false, 5); break;
  default: break;
  }
}

// A slice of the owner's wait: long enough to cost nothing, short enough
// that a deadline is met closely.
constexpr std::chrono::milliseconds kHeadlessSlice{50};

// The synchronized calls of every worker of one owner thread. Whichever
// worker the owner waits for, it runs the calls of all of them, so copies
// running side by side are not held by the one waited for (this was the
// event loop's part before the waits stopped handling events).
struct TSyncHub {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<const TWorkerThread*> Pending;
};

// Hubs live as long as the program: one per thread that ever owned a worker.
TSyncHub& HubOf(std::thread::id owner)
{
  static std::mutex mutex;
  static std::map<std::thread::id, std::unique_ptr<TSyncHub>> hubs;
  std::lock_guard lock(mutex);
  std::unique_ptr<TSyncHub>& hub = hubs[owner];
  if (!hub)
    hub = std::make_unique<TSyncHub>();
  return *hub;
}

void Notify(TSyncHub& hub)
{
  { std::lock_guard lock(hub.Mutex); }
  hub.Changed.notify_all();
}

}  // namespace

TWorkerThread::TWorkerThread(int errFlag, TThreadPriority priority)
    : FErrFlag(errFlag), FPriority(priority), FRunHold(TRunHold::Current()), FOwner(QThread::currentThread()),
      FOwnerId(std::this_thread::get_id()),
      FSyncTarget(std::make_unique<QObject>())
{
}

TWorkerThread::~TWorkerThread()
{
  Stop();
}

void TWorkerThread::Start()
{
  if (FStarted)
    throw std::logic_error("TWorkerThread::Start: the worker was started before");
  if (!OnOwnerThread())
    throw std::logic_error("TWorkerThread::Start: not on the owner thread");
  FStarted = true;
  FThread = std::thread([this] { Run(); });
}

void TWorkerThread::StartOn(TWorkerPool& pool)
{
  if (FStarted)
    throw std::logic_error("TWorkerThread::StartOn: the worker was started before");
  if (!OnOwnerThread())
    throw std::logic_error("TWorkerThread::StartOn: not on the owner thread");
  FStarted = true;
  FPooled = true;
  pool.Run([this] { Run(); });
}

bool TWorkerThread::Done() const
{
  if (OnOwnerThread())
    CheckSynchronize();
  return FDone.load(std::memory_order_acquire);
}

void TWorkerThread::SetPaused(bool value)
{
  // A worker that the caller gave up on is not held again while it ends.
  if (FDone.load() || FPaused.load() == value || FTimedOut.load())
    return;
  FPaused = value;
  if (value)
    FEvent.Close();
  else
    FEvent.Open();
}

void TWorkerThread::CancelThread()
{
  {
    std::lock_guard lock(FSyncMutex);
    FUserBreak = true;
  }
  FSyncChanged.notify_all();
  if (FRunHold)
    FRunHold->Wake();
}

void TWorkerThread::TimeOut()
{
  FTimedOut = true;
  CancelThread();
  FPaused = false;
  FEvent.Open();
}

int TWorkerThread::TimedOutCode() const
{
  return TCopyResult::ClassError | TCopyResult::Timeout;
}

bool TWorkerThread::WaitFor(qint64 timeoutMs)
{
  if (!FStarted)
    throw std::logic_error("TWorkerThread::WaitFor: the worker was not started");
  if (!OnOwnerThread())
    throw std::logic_error("TWorkerThread::WaitFor: not on the owner thread");
  return WaitUntil(timeoutMs);
}

int TWorkerThread::WaitForResult(qint64 timeoutMs)
{
  if (!WaitFor(timeoutMs)) {
    qCWarning(lcTransfer) << "worker timed out after" << timeoutMs << "ms; cancelling it";
    TimeOut();
    WaitFor(-1);
  }
  return FError;
}

void TWorkerThread::Stop() noexcept
{
  if (!FThread.joinable() && !FPooled)
    return;
  if (!FDone.load()) {
    {
      std::lock_guard lock(FSyncMutex);
      FUserBreak = true;
      FDropCalls = true;
    }
    FSyncChanged.notify_all();
    if (FRunHold)
      FRunHold->Wake();
    FPaused = false;
    FEvent.Open();
  }
  if (FPooled) {
    std::unique_lock lock(FSyncMutex);
    FSyncChanged.wait(lock, [this] { return FRunEnded; });
    FPooled = false;
  } else {
    FThread.join();
  }
  TSyncHub& hub = HubOf(FOwnerId);
  std::lock_guard lock(hub.Mutex);
  std::erase(hub.Pending, this);
}

bool TWorkerThread::OnOwnerThread() const
{
  return std::this_thread::get_id() == FOwnerId;
}

bool TWorkerThread::OwnerHasEventLoop() const
{
  // Only the GUI thread goes back to its event loop between the polls of a
  // worker; a run's thread waits in WaitFor() or polls Done(), which run the
  // call, and an event posted to it would only pile up.
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && FOwner == app->thread() && FOwner->eventDispatcher() != nullptr;
}

void TWorkerThread::PostToOwner(std::function<void()> call) const
{
  if (OwnerHasEventLoop())
    QMetaObject::invokeMethod(FSyncTarget.get(), std::move(call), Qt::QueuedConnection);
}

void TWorkerThread::Synchronize(const std::function<void()>& call)
{
  if (!call)
    return;
  if (OnOwnerThread()) {
    call();
    return;
  }
  std::unique_lock lock(FSyncMutex);
  if (FDropCalls)
    return;
  FPending = &call;
  lock.unlock();
  FSyncChanged.notify_all();
  TSyncHub& hub = HubOf(FOwnerId);
  {
    std::lock_guard hubLock(hub.Mutex);
    hub.Pending.push_back(this);
  }
  hub.Changed.notify_all();
  PostToOwner([this] { CheckSynchronize(); });
  lock.lock();
  FSyncChanged.wait(lock, [&] { return FPending != &call || FDropCalls; });
  if (FPending == &call)
    FPending = nullptr;  // dropped before it ran
}

void TWorkerThread::CheckSynchronize() const
{
  std::unique_lock lock(FSyncMutex);
  // A handler that pumps events must not run the next call inside itself.
  if (!FPending || FRunningCall || FDropCalls)
    return;
  const std::function<void()>* call = FPending;
  FRunningCall = true;
  lock.unlock();
  try {
    (*call)();
  } catch (const std::exception& e) {
    qCWarning(lcTransfer) << "a worker's progress handler raised:" << e.what();
  } catch (...) {
    qCWarning(lcTransfer) << "a worker's progress handler raised";
  }
  lock.lock();
  FRunningCall = false;
  FPending = nullptr;
  lock.unlock();
  FSyncChanged.notify_all();
}

bool TWorkerThread::WaitUntil(qint64 timeoutMs)
{
  const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
  TSyncHub& hub = HubOf(FOwnerId);
  std::vector<const TWorkerThread*> calls;
  for (;;) {
    {
      std::lock_guard lock(hub.Mutex);
      calls.swap(hub.Pending);
    }
    for (const TWorkerThread* worker : calls)
      worker->CheckSynchronize();
    calls.clear();
    if (FDone.load())
      return true;
    if (deadline.hasExpired())
      return false;
    const std::chrono::nanoseconds slice =
        deadline.isForever() ? std::chrono::nanoseconds(kHeadlessSlice)
                             : std::min<std::chrono::nanoseconds>(kHeadlessSlice, deadline.remainingTimeAsDuration());
    std::unique_lock lock(hub.Mutex);
    hub.Changed.wait_for(lock, slice, [&] { return !hub.Pending.empty() || FDone.load(); });
  }
}

void TWorkerThread::WaitWhilePaused() const
{
  if (!FRunHold) {
    FEvent.Wait();
    return;
  }
  FRunHold->Wait([this] { return FUserBreak.load(); });
  // The run's thread closes the worker's own gate too while the run is
  // paused: a wait there counts as held as well.
  if (!FEvent.IsOpen()) {
    FRunHold->HeldElsewhere(1);
    FEvent.Wait();
    FRunHold->HeldElsewhere(-1);
  }
}

void TWorkerThread::SleepUnlessCancelled(int ms)
{
  std::unique_lock lock(FSyncMutex);
  FSyncChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FUserBreak.load(); });
}

void TWorkerThread::Run()
{
  if (!FPooled)
    ApplyPriority(FPriority);
  struct TBusy {
    const TRunHold* Hold;
    explicit TBusy(const TRunHold* hold) : Hold(hold)
    {
      if (Hold)
        Hold->Enter();
    }
    ~TBusy()
    {
      if (Hold)
        Hold->Leave();
    }
  };
  try {
    const TBusy busy(FRunHold);
    Execute();
  } catch (const Exception& e) {
    FError = FErrFlag | TCopyResult::ClassError | TCopyResult::WriteFile;
    FSysErrMsg = e.Message();
  } catch (const std::exception& e) {
    FError = FErrFlag | TCopyResult::ClassError | TCopyResult::WriteFile;
    FSysErrMsg = QString::fromLocal8Bit(e.what());
  } catch (...) {
    FError = FErrFlag | TCopyResult::ClassError | TCopyResult::WriteFile;
    FSysErrMsg = QStringLiteral("Unknown error");
  }
  if (FTimedOut.load() && TCopyResult::Number(FError) == TCopyResult::Cancelled)
    FError = (FError & 0xF000) | TimedOutCode();
  {
    std::lock_guard lock(FSyncMutex);
    FDone.store(true, std::memory_order_release);
  }
  FSyncChanged.notify_all();
  Notify(HubOf(FOwnerId));
  // The owner of a pooled worker may destroy it from here on.
  std::lock_guard lock(FSyncMutex);
  FRunEnded = true;
  FSyncChanged.notify_all();
}
