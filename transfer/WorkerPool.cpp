/*
 * Jobs pass through one queue guarded by Mutex. Run() appends at the back and wakes one thread,
 * while the threads loop in Serve() and take from the front. The destructor sets Ending, wakes
 * them all and joins them.
 */
#include "transfer/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct TWorkerPool::TState {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::function<void()>> Queue;
  std::vector<std::thread> Threads;
  bool Ending = false;

  void Serve()
  {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return Ending || !Queue.empty(); });
        // Testing the queue, not Ending, lets a thread finish the jobs still queued at shutdown
        // before it returns.
        if (Queue.empty())
          return;
        job = std::move(Queue.front());
        Queue.pop_front();
      }
      job();
    }
  }
};

TWorkerPool::TWorkerPool(int threads) : FState(std::make_unique<TState>())
{
  // hardware_concurrency() may return 0, which the clamp turns into 2; 16 gives 8.
  const int n = threads > 0 ? threads : std::clamp(int(std::thread::hardware_concurrency()), 2, 8);
  for (int i = 0; i < n; ++i)
    FState->Threads.emplace_back([s = FState.get()] { s->Serve(); });
}

TWorkerPool::~TWorkerPool()
{
  {
    std::lock_guard lock(FState->Mutex);
    FState->Ending = true;
  }
  FState->Changed.notify_all();
  for (std::thread& t : FState->Threads)
    t.join();
}

int TWorkerPool::ThreadCount() const
{
  return int(FState->Threads.size());
}

void TWorkerPool::Run(std::function<void()> job)
{
  {
    std::lock_guard lock(FState->Mutex);
    FState->Queue.push_back(std::move(job));
  }
  FState->Changed.notify_one();
}
