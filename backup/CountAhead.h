#pragma once
// The count of a run's source entries whose counts are unknown, made on a
// worker thread while the run starts copying, so that its total progress
// has a base long before the copy ends and the task file gets its counts
// back. The worker counts copies of the entries with the editor's count
// (backup/SelectionScan.h), which selects exactly as the walk does; the run
// thread takes the results over between its steps. The worker touches
// nothing but its copies.
//
// Guarantees: the destructor cancels a count that still runs and waits for
// its thread; an entry whose count failed or was cancelled keeps what it had.
//
// Every member: run thread.

#include "backup/FileSelection.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TBackupTask;

class TCountAhead {
public:
  // Starts counting the entries of task at indexes, each read at the folder
  // given for it (sources[i] for indexes[i]).
  TCountAhead(const TBackupTask& task, const QList<int>& indexes, const QStringList& sources,
              const TSelectionContext& context);
  ~TCountAhead();
  TCountAhead(const TCountAhead&) = delete;
  TCountAhead& operator=(const TCountAhead&) = delete;

  bool Done() const;
  // Calls idle until the count is done or stop() says so (the count is then
  // cancelled); true when it is done.
  bool Wait(const std::function<void()>& idle, const std::function<bool()>& stop);
  // Once done: the counts of every entry counted into task, which must be
  // the one given at the start. Later calls do nothing.
  void Collect(TBackupTask& task);

private:
  struct TJob;
  std::shared_ptr<TJob> FJob;
  std::thread FThread;
  bool FCollected = false;
};
