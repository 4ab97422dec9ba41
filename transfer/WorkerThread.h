#pragma once
// The frame of every worker thread: one short-lived thread for one file
// operation (copy, pack, unpack, compare, transfer), driven by the thread
// that created it, the owner thread (normally the thread of the run).
//
// Protocol, all on the owner thread:
//   1. construct (the thread does not run yet) and set the properties;
//   2. Start();
//   3. wait: WaitForResult(timeout), or WaitFor() / poll Done(); meanwhile
//      SetPaused() and CancelThread() may be called, from progress handlers
//      too;
//   4. once Done(): read ErrorCode() (0 = success) and SysErrorMsg();
//   5. destroy. Destroying a worker that still runs cancels it and waits
//      for it; a worker never destroys itself.
//
// Which thread calls what:
//   - Execute() and everything it calls run on the worker thread.
//   - Synchronize() (worker thread only) runs a call on the owner thread and
//     waits until it has returned: this is how progress reaches the owner.
//     The call runs inside WaitFor(), WaitForResult() and Done(), and on
//     the GUI thread also as a queued call when it goes back to its event
//     loop. The waits handle no other events: an owner that must stay
//     responsive is a run's thread, never the GUI thread. A handler must not
//     wait for the worker, nor destroy it.
//   - Every public member is for the owner thread only.
//
// Results: only a code and a message leave the worker thread. Execute()
// sets FError and FSysErrMsg; an exception that it lets through is caught
// at the thread boundary and ends the worker with ErrorType | ClassError |
// WriteFile (the names of TCopyResult in FileErrors.h) and the exception's
// text.
//
// Pause and cancel: the pause gate is a mutex and condition variable that
// the worker waits on before each block; cancelling sets an atomic flag that
// the block loops read once per block, which ends the worker with Cancelled.
// Cancelling does not open the gate: a paused worker ends once resumed.
// Beside its gate a worker waits on the hold of the run whose thread created
// it (TRunHold in PauseGate.h), which the run's pause closes at once from
// any thread; a cancel of the worker or of the run gets it past that hold.
//
// Time-out: a caller that gives up on a worker calls TimeOut() (or lets
// WaitForResult's time-out do it): the worker is cancelled, the gate opened,
// and the owner waits on until the worker has ended, which it does after
// its current block. A worker is never abandoned while it uses streams and
// never killed. The Cancelled of such a cancel becomes TimedOutCode()
// (ClassError | Timeout, "Timeout error on copying file") with the worker's
// operation bits.

#include "transfer/PauseGate.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class QThread;
class TWorkerPool;

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TWorkerThread {
public:
  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Runs Execute() on a new thread. Once only.
  void Start();
  // Runs Execute() on a thread of pool (WorkerPool.h) instead; once only,
  // instead of Start(). The priority is the pool's.
  void StartOn(TWorkerPool& pool);
  bool Started() const { return FStarted; }
  // True once Execute() has returned. On the owner thread it first runs a
  // pending synchronized call, so a plain polling loop keeps a worker going.
  bool Done() const;

  int ErrorCode() const { return FError; }
  // The operation bits OR-ed into every non-zero result (OpCopy, ...).
  int ErrorType() const { return FErrFlag; }
  const QString& SysErrorMsg() const { return FSysErrMsg; }

  bool Paused() const { return FPaused.load(); }
  // A new value while not done closes (true) or opens (false) the gate;
  // after Done or a time-out, or the value it has, nothing happens.
  void SetPaused(bool value);
  // Asks the worker to stop after its current block.
  virtual void CancelThread();
  bool TimedOut() const { return FTimedOut.load(); }
  // Gives up on the worker: cancels it and opens its gate; WaitFor() then
  // returns once it has ended.
  void TimeOut();

  // Waits until done or timeoutMs have passed (negative: no limit), running
  // synchronized calls; handles no other events. True when done.
  bool WaitFor(qint64 timeoutMs = -1);
  // Waits until done; when timeoutMs (not negative) passes first, TimeOut()
  // and wait on until the worker has ended. Returns ErrorCode().
  int WaitForResult(qint64 timeoutMs = -1);
  // Cancels, opens the gate, drops synchronized calls and joins. Destructors
  // of derived classes whose members Execute() uses call it first.
  void Stop() noexcept;

protected:
  // errFlag: the operation bits of the worker's results.
  TWorkerThread(int errFlag, TThreadPriority priority);

  // The work; ends with FError and FSysErrMsg set. Worker thread.
  virtual void Execute() = 0;
  // The result that replaces the 128 of a time-out.
  virtual int TimedOutCode() const;

  // Runs call on the owner thread and returns when it has run (or was
  // dropped because the worker is being stopped). Worker thread.
  void Synchronize(const std::function<void()>& call);
  // Returns at once while running, else when resumed (the pause gate, and
  // the hold of the run that created the worker); a paused run's worker
  // also goes on once it is cancelled or stopped.
  void WaitWhilePaused() const;
  bool UserBreak() const { return FUserBreak.load(); }
  // Sleeps up to ms, or less when the worker is cancelled. Worker thread.
  void SleepUnlessCancelled(int ms);
  TThreadPriority Priority() const { return FPriority; }

  TPauseGate FEvent;
  // Written by the worker thread; read by the owner once Done() is true.
  int FError = 0;
  int FErrFlag;
  QString FSysErrMsg;

private:
  void Run();
  bool OnOwnerThread() const;
  bool OwnerHasEventLoop() const;
  void PostToOwner(std::function<void()> call) const;
  // Runs the pending synchronized call, if any. Owner thread.
  void CheckSynchronize() const;
  bool WaitUntil(qint64 deadlineMs);

  TThreadPriority FPriority;
  const TRunHold* FRunHold;  // of the run on the owner thread at creation, or nullptr
  QThread* FOwner;
  std::thread::id FOwnerId;
  std::unique_ptr<QObject> FSyncTarget;  // lives on the owner thread
  std::thread FThread;
  bool FStarted = false;
  bool FPooled = false;
  bool FRunEnded = false;  // Run() touches nothing any more; under FSyncMutex
  std::atomic<bool> FDone{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FUserBreak{false};
  std::atomic<bool> FTimedOut{false};

  mutable std::mutex FSyncMutex;
  mutable std::condition_variable FSyncChanged;
  mutable const std::function<void()>* FPending = nullptr;
  mutable bool FRunningCall = false;
  bool FDropCalls = false;
};
