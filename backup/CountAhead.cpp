/*
 * Scans copies of the entries on a worker thread and publishes running totals that the run thread
 * can poll. The job is the state both threads share: its items belong to the worker until Done is
 * set, and only then may the run thread read them. The totals cross over at any time as atomics;
 * the counts per entry go back once, through Collect.
 */
#include "backup/CountAhead.h"

#include "backup/BackupTask.h"
#include "backup/SelectionScan.h"
#include "platform/SysInfo.h"

#include <QThread>

#include <vector>

struct TCountAhead::TJob {
  struct TItem {
    int Index = 0;
    TExtensionList Entry;
    bool Keep = false;
    bool Counted = false;
  };
  std::vector<TItem> Items;
  TSelectionContext Context;
  bool UseJunctions = false;
  std::atomic<bool> Cancel{false};
  std::atomic<bool> Done{false};
  std::atomic<qint64> Files{0};
  std::atomic<qint64> Bytes{0};
};

TCountAhead::TCountAhead(const TBackupTask& task, const QList<int>& indexes, const QStringList& sources,
                         const TSelectionContext& context, const QList<int>& keep)
    : FJob(std::make_shared<TJob>())
{
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    TJob::TItem item{indexes[i], task.Entries[indexes[i]], keep.contains(indexes[i]), false};
    // A sources list shorter than indexes leaves the entry its own path.
    item.Entry.SPath = sources.value(i, item.Entry.SPath);
    FKeeps = FKeeps || item.Keep;
    FJob->Items.push_back(std::move(item));
  }
  FJob->Context = context;
  FJob->UseJunctions = task.UseJunctions;
  // The thread holds the job, not this object, and starts last, once the items and settings it
  // reads are filled in.
  FThread = std::thread([job = FJob] {
    // The count yields to the walk and its copies on a busy machine; it
    // never waits on them, and the kept counts serve until it is done.
    LowerCurrentThreadPriority(false, 10);
    // Published once per folder: the walk reads them throttled.
    qint64 files = 0, bytes = 0;
    for (TJob::TItem& item : job->Items) {
      TScanSetup setup;
      setup.Selection = job->Context;
      setup.UseJunctions = job->UseJunctions;
      setup.Cancel = &job->Cancel;
      setup.DirEntered = [&](const QString&) {
        // Finished entries plus the one in progress: 100 files before it and 20 so far publish
        // 120. A negative count adds nothing.
        job->Files.store(files + qMax(0, item.Entry.ICount), std::memory_order_relaxed);
        job->Bytes.store(bytes + qMax<qint64>(0, item.Entry.IBytes), std::memory_order_relaxed);
      };
      TSelectionScan scan(setup);
      item.Counted = scan.ScanDirEntry(item.Entry);
      if (scan.Cancelled())
        break;
      if (item.Counted) {
        files += qMax(0, item.Entry.ICount);
        bytes += qMax<qint64>(0, item.Entry.IBytes);
      }
      // A failed entry drops out again here: with 100 files counted before it, a published 120
      // goes back to 100.
      job->Files.store(files, std::memory_order_relaxed);
      job->Bytes.store(bytes, std::memory_order_relaxed);
    }
    // Also reached after a cancel: Done says that the worker has left the items, not that every
    // entry was counted. The release pairs with the acquire in Done().
    job->Done.store(true, std::memory_order_release);
  });
}

TCountAhead::~TCountAhead()
{
  FJob->Cancel.store(true);
  if (FThread.joinable())
    FThread.join();
}

bool TCountAhead::Done() const
{
  return FJob->Done.load(std::memory_order_acquire);
}

qint64 TCountAhead::Files() const
{
  return FJob->Files.load(std::memory_order_relaxed);
}

qint64 TCountAhead::Bytes() const
{
  return FJob->Bytes.load(std::memory_order_relaxed);
}

bool TCountAhead::Wait(const std::function<void()>& idle, const std::function<bool()>& stop)
{
  while (!Done()) {
    if (stop && stop()) {
      FJob->Cancel.store(true);
      return false;
    }
    if (idle)
      idle();
    QThread::msleep(10);
  }
  return true;
}

void TCountAhead::Collect(TBackupTask& task)
{
  if (FCollected || !Done())
    return;
  FCollected = true;
  for (const TJob::TItem& item : FJob->Items)
    if (item.Keep && item.Counted && item.Index < task.Entries.Count())
      TakeScanCounts(item.Entry, task.Entries[item.Index]);
}
