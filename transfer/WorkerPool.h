#pragma once
// A few threads that run workers (WorkerThread.h) one after another, so
// that a run of many files does not start a thread per file:
//
//   TWorkerPool pool;                 // threads follow the machine
//   TCopyThread w(source, dest, bufSize);
//   w.StartOn(pool);                  // instead of w.Start()
//   w.WaitForResult();                // everything else as before
//
// A worker started on a pool keeps the protocol of TWorkerThread: the owner
// waits for it, pauses, cancels and destroys it as before; destroying it
// waits until it has run (a queued worker runs first, and ends at once when
// it was cancelled). Workers run in the order they were started; the pool
// runs at its own priority, not at the workers'. The pool must outlive the
// workers started on it; its destructor runs what is queued, then ends its
// threads. Start and the destructor are for one thread, the owner.

#include <functional>
#include <memory>

class TWorkerPool {
public:
  // threads: 0 follows the machine (its cores, at least 2 and at most 8).
  explicit TWorkerPool(int threads = 0);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  int ThreadCount() const;
  // Queues job for the next free thread.
  void Run(std::function<void()> job);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
