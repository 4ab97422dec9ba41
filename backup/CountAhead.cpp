#include "backup/CountAhead.h"

#include "backup/BackupTask.h"
#include "backup/SelectionScan.h"

#include <QThread>

#include <vector>

struct TCountAhead::TJob {
  struct TItem {
    int Index = 0;
    TExtensionList Entry;
    bool Counted = false;
  };
  std::vector<TItem> Items;
  TSelectionContext Context;
  bool UseJunctions = false;
  std::atomic<bool> Cancel{false};
  std::atomic<bool> Done{false};
};

TCountAhead::TCountAhead(const TBackupTask& task, const QList<int>& indexes, const QStringList& sources,
                         const TSelectionContext& context)
    : FJob(std::make_shared<TJob>())
{
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    TJob::TItem item{indexes[i], task.Entries[indexes[i]], false};
    item.Entry.SPath = sources.value(i, item.Entry.SPath);
    FJob->Items.push_back(std::move(item));
  }
  FJob->Context = context;
  FJob->UseJunctions = task.UseJunctions;
  FThread = std::thread([job = FJob] {
    for (TJob::TItem& item : job->Items) {
      TScanSetup setup;
      setup.Selection = job->Context;
      setup.UseJunctions = job->UseJunctions;
      setup.Cancel = &job->Cancel;
      TSelectionScan scan(setup);
      item.Counted = scan.ScanDirEntry(item.Entry);
      if (scan.Cancelled())
        break;
    }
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
    if (item.Counted && item.Index < task.Entries.Count())
      TakeScanCounts(item.Entry, task.Entries[item.Index]);
}
