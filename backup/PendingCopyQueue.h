#pragma once
// The copies a run keeps in flight: copy workers started on a pool of
// threads (transfer/WorkerPool.h) while the walk goes on, completed by the
// run thread in the order they were started, with the steps that must
// follow them (a folder's times after its files).
//
// The queue is bounded by the number of copies and by their source bytes.
// A file larger than the byte bound goes alone: it starts once the queue is
// empty and nothing starts beside it, so a large file keeps the progress,
// speed figure and watchdog of a single worker. Small files, which report
// no progress, run many at once.
//
// Destroying the queue cancels the workers still running and waits for
// them; a cancelled worker leaves no partial file. Run thread only.

#include "backup/PendingCopy.h"
#include "foundation/CBFunctions.h"

#include <deque>
#include <functional>
#include <memory>

class TCopyControl;
class TCopyThread;
class TEncryption;
class TWorkerPool;

struct TCopyQueueLimits {
  int Files = 64;                    // copies in flight at most
  qint64 Bytes = qint64(64) << 20;   // their source bytes at most
  int Threads = 0;                   // threads of the pool; 0 follows the machine
};

// One entry of the queue: a copy with its worker, or a step.
struct TQueuedCopy {
  TQueuedCopy();
  ~TQueuedCopy();
  TQueuedCopy(const TQueuedCopy&) = delete;
  TQueuedCopy& operator=(const TQueuedCopy&) = delete;

  TPendingCopy Pending;
  std::unique_ptr<TEncryption> Cipher;  // the worker's own, for enciphered copies
  std::unique_ptr<TCopyThread> Worker;  // none for a step; goes before Cipher
  std::function<void()> Step;
  // The worker's last progress, kept while another copy is shown.
  TFileAction Action = TFileAction::acNone;
  qint64 StepSize = 0;
  qint64 Count = 0;
  bool Shown = false;  // its progress goes to the run's copy control

  // From now on its progress goes to control, beginning with what it
  // reported while another copy was shown.
  void Show(TCopyControl& control);
  // A report of its worker: kept, and passed on to control while shown.
  void Progress(TCopyControl& control, TFileAction action, qint64 count, bool speedLimit);
};

class TPendingCopyQueue {
public:
  explicit TPendingCopyQueue(TCopyQueueLimits limits = {});
  ~TPendingCopyQueue();
  TPendingCopyQueue(const TPendingCopyQueue&) = delete;
  TPendingCopyQueue& operator=(const TPendingCopyQueue&) = delete;

  const TCopyQueueLimits& Limits() const { return FLimits; }
  bool Empty() const { return FJobs.empty(); }
  // Copies in flight and their source bytes (steps do not count).
  int Copies() const { return FCopies; }
  qint64 Bytes() const { return FBytes; }
  // A copy of bytes source bytes may start now.
  bool HasRoom(qint64 bytes) const;

  // Starts the worker of job on the pool, behind every copy before it.
  TQueuedCopy& Start(std::unique_ptr<TQueuedCopy> job);
  // A step behind everything queued now.
  void AddStep(std::function<void()> step);
  TQueuedCopy& Oldest() { return *FJobs.front(); }
  std::unique_ptr<TQueuedCopy> TakeOldest();
  // Calls visit for the worker of every copy in flight.
  void ForEachWorker(const std::function<void(TCopyThread&)>& visit) const;

private:
  TCopyQueueLimits FLimits;
  std::unique_ptr<TWorkerPool> FPool;  // outlives the workers below
  std::deque<std::unique_ptr<TQueuedCopy>> FJobs;
  int FCopies = 0;
  qint64 FBytes = 0;
};
