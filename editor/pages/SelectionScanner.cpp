#include "editor/pages/SelectionScanner.h"

#include "backup/BackupTask.h"

#include <chrono>

TSelectionScanner::TSelectionScanner(QObject* parent) : QObject(parent) {}

TSelectionScanner::~TSelectionScanner()
{
  for (TWorker& w : FWorkers)
    w.Cancel->store(true);
  for (TWorker& w : FWorkers)
    if (w.Thread.joinable())
      w.Thread.join();
}

void TSelectionScanner::Cancel()
{
  for (TWorker& w : FWorkers)
    if (Current(w.Generation))
      w.Cancel->store(true);
}

struct TSelectionScanner::TJob {
  quint64 Generation = 0;
  TBackupTask* Task = nullptr;
  std::vector<std::pair<int, TExtensionList>> Entries;
  TSelectionContext Context;
  bool UseJunctions = false;
  std::shared_ptr<std::atomic<bool>> Cancel;
  std::function<void(const QString&)> DirHook;
};

void TSelectionScanner::Start(TBackupTask& task, const QList<int>& indexes, const TSelectionContext& context)
{
  // The count that runs is replaced: its thread ends at its next file.
  for (TWorker& w : FWorkers)
    w.Cancel->store(true);
  auto job = std::make_shared<TJob>();
  job->Generation = ++FGeneration;
  job->Task = &task;
  for (const int index : indexes)
    if (index >= 0 && index < task.Entries.Count())
      job->Entries.emplace_back(index, task.Entries[index]);
  job->Context = context;
  job->UseJunctions = task.UseJunctions;
  job->Cancel = std::make_shared<std::atomic<bool>>(false);
  job->DirHook = OnDirEntered;
  FRunning = true;
  TWorker worker;
  worker.Generation = job->Generation;
  worker.Cancel = job->Cancel;
  worker.Thread = std::thread(&TSelectionScanner::Work, this, std::move(job));
  FWorkers.push_back(std::move(worker));
}

// The thread has sent its last call and is about to return.
void TSelectionScanner::Reap(quint64 generation)
{
  for (auto it = FWorkers.begin(); it != FWorkers.end(); ++it)
    if (it->Generation == generation) {
      if (it->Thread.joinable())
        it->Thread.join();
      FWorkers.erase(it);
      return;
    }
}

// The worker thread: reads only the job's copies; every result and signal
// goes to the GUI thread by a queued call, which drops it when a newer
// count has replaced this one. The scanner outlives the thread (its
// destructor joins), so the calls queued to it are safe.
void TSelectionScanner::Work(std::shared_ptr<TJob> job)
{
  using Clock = std::chrono::steady_clock;
  const quint64 gen = job->Generation;
  bool completed = true;
  for (auto& [index, entry] : job->Entries) {
    TScanSetup setup;
    setup.Selection = job->Context;
    setup.UseJunctions = job->UseJunctions;
    setup.Cancel = job->Cancel.get();
    Clock::time_point next = Clock::now();
    TExtensionList& counted = entry;
    setup.DirEntered = [this, gen, &next, &counted, hook = job->DirHook](const QString& dir) {
      if (hook)
        hook(dir);
      const Clock::time_point now = Clock::now();
      if (now < next)
        return;
      next = now + std::chrono::milliseconds(100);
      const int files = counted.ICount;
      const qint64 bytes = counted.IBytes;
      QMetaObject::invokeMethod(
          this,
          [this, gen, dir, files, bytes] {
            if (Current(gen))
              emit Progress(dir, files, bytes);
          },
          Qt::QueuedConnection);
    };
    TSelectionScan scan(setup);
    if (!scan.ScanDirEntry(entry) || job->Cancel->load()) {
      completed = false;
      break;
    }
    QMetaObject::invokeMethod(
        this,
        [this, gen, task = job->Task, index = index, result = entry] {
          if (!Current(gen))
            return;
          // The list may have changed meanwhile: the entry is found by its folder.
          int at = index < task->Entries.Count() && task->Entries[index].SPath == result.SPath ? index : -1;
          for (int i = 0; at < 0 && i < task->Entries.Count(); ++i)
            if (task->Entries[i].SPath == result.SPath)
              at = i;
          if (at < 0)
            return;
          TakeScanCounts(result, task->Entries[at]);
          emit EntryCounted(at);
        },
        Qt::QueuedConnection);
  }
  QMetaObject::invokeMethod(
      this,
      [this, gen, completed] {
        Reap(gen);
        if (!Current(gen))
          return;
        FRunning = false;
        emit Finished(completed);
      },
      Qt::QueuedConnection);
}
