#include "platform/DeadlineCall.h"

#include <QSet>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct TCallState {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Finished = false;
  bool Overrun = false;
};

// Never destroyed: a detached call may return while the program exits.
struct TBusyKeys {
  std::mutex Mutex;
  QSet<QString> Keys;
};

TBusyKeys& BusyKeys()
{
  static auto* keys = new TBusyKeys;
  return *keys;
}

}  // namespace

bool RunWithDeadline(const QString& key, int timeoutMs, std::function<void()> fn)
{
  TBusyKeys& busy = BusyKeys();
  {
    std::lock_guard lock(busy.Mutex);
    if (busy.Keys.contains(key))
      return false;
  }
  auto state = std::make_shared<TCallState>();
  std::thread([state, key, fn = std::move(fn)] {
    fn();
    std::lock_guard lock(state->Mutex);
    state->Finished = true;
    state->Done.notify_all();
    if (state->Overrun) {
      TBusyKeys& b = BusyKeys();
      std::lock_guard keysLock(b.Mutex);
      b.Keys.remove(key);
    }
  }).detach();

  std::unique_lock lock(state->Mutex);
  if (state->Done.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)),
                           [&] { return state->Finished; }))
    return true;
  // Marked under the call's lock, so the thread either sees the mark and
  // frees the key, or had finished before (and the wait above succeeded).
  state->Overrun = true;
  std::lock_guard keysLock(busy.Mutex);
  busy.Keys.insert(key);
  return false;
}

bool DeadlineKeyBusy(const QString& key)
{
  TBusyKeys& busy = BusyKeys();
  std::lock_guard lock(busy.Mutex);
  return busy.Keys.contains(key);
}
