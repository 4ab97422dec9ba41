#include "backup/PendingCopyQueue.h"

#include "backup/CopyControl.h"
#include "transfer/AesLib.h"
#include "transfer/CopyThreads.h"
#include "transfer/WorkerPool.h"

TQueuedCopy::TQueuedCopy() = default;
TQueuedCopy::~TQueuedCopy()
{
  Worker.reset();  // it may use the cipher until it has ended
}

void TQueuedCopy::Show(TCopyControl& control)
{
  Shown = true;
  control.BeginCopy();
  // What the copy reported while another one was shown.
  if (StepSize > 0) {
    control.CopyProgress(Action, -StepSize, false);
    if (Count > 0)
      control.CopyProgress(Action, Count, false);
  }
}

void TQueuedCopy::Progress(TCopyControl& control, TFileAction action, qint64 count, bool speedLimit)
{
  if (count < 0) {
    Action = action;
    StepSize = -count;
    Count = 0;
  } else {
    Count = count;
  }
  if (Shown)
    control.CopyProgress(action, count, speedLimit);
}

TPendingCopyQueue::TPendingCopyQueue(TCopyQueueLimits limits) : FLimits(limits)
{
  FLimits.Files = qMax(1, FLimits.Files);
}

TPendingCopyQueue::~TPendingCopyQueue()
{
  // Cancel all first, so that each destructor waits for one block at most.
  ForEachWorker([](TCopyThread& w) {
    w.SetPaused(false);
    w.CancelThread();
  });
  FJobs.clear();
}

bool TPendingCopyQueue::HasRoom(qint64 bytes) const
{
  if (FCopies == 0)
    return true;
  return FCopies < FLimits.Files && FBytes + qMax<qint64>(0, bytes) <= FLimits.Bytes;
}

TQueuedCopy& TPendingCopyQueue::Start(std::unique_ptr<TQueuedCopy> job)
{
  // The threads come with the first copy: a run that copies nothing starts none.
  if (!FPool)
    FPool = std::make_unique<TWorkerPool>(FLimits.Threads);
  ++FCopies;
  FBytes += qMax<qint64>(0, job->Pending.Info.Size);
  FJobs.push_back(std::move(job));
  TQueuedCopy& added = *FJobs.back();
  added.Worker->StartOn(*FPool);
  return added;
}

void TPendingCopyQueue::AddStep(std::function<void()> step)
{
  auto job = std::make_unique<TQueuedCopy>();
  job->Step = std::move(step);
  FJobs.push_back(std::move(job));
}

std::unique_ptr<TQueuedCopy> TPendingCopyQueue::TakeOldest()
{
  std::unique_ptr<TQueuedCopy> job = std::move(FJobs.front());
  FJobs.pop_front();
  if (job->Worker) {
    --FCopies;
    FBytes -= qMax<qint64>(0, job->Pending.Info.Size);
  }
  return job;
}

void TPendingCopyQueue::ForEachWorker(const std::function<void(TCopyThread&)>& visit) const
{
  for (const std::unique_ptr<TQueuedCopy>& job : FJobs)
    if (job->Worker)
      visit(*job->Worker);
}
