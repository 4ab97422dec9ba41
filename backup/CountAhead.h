#pragma once
// The count of a run's source entries, made on a worker thread beside the
// walk while the run starts copying, so that its total progress has a base
// within its first seconds, long before the copy ends, and the task file
// gets back the counts it did not know. The worker counts copies of the entries with the editor's count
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
  // given for it (sources[i] for indexes[i]); Collect gives back the counts
  // of those among keep.
  TCountAhead(const TBackupTask& task, const QList<int>& indexes, const QStringList& sources,
              const TSelectionContext& context, const QList<int>& keep);
  ~TCountAhead();
  TCountAhead(const TCountAhead&) = delete;
  TCountAhead& operator=(const TCountAhead&) = delete;

  bool Done() const;
  // Whether Collect has counts to give back.
  bool Keeps() const { return FKeeps; }
  // The files and bytes selected so far (all of them once Done), of the
  // entries whose folder could be read. Cheap: two atomic reads.
  qint64 Files() const;
  qint64 Bytes() const;
  // Calls idle until the count is done or stop() says so (the count is then
  // cancelled); true when it is done.
  bool Wait(const std::function<void()>& idle, const std::function<bool()>& stop);
  // Once done: the counts of every entry counted and kept into task, which
  // must be the one given at the start. Later calls do nothing.
  void Collect(TBackupTask& task);

private:
  struct TJob;
  std::shared_ptr<TJob> FJob;
  std::thread FThread;
  bool FCollected = false;
  bool FKeeps = false;
};
