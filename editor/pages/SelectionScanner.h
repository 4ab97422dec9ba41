#pragma once
// The count of source entries on a worker thread, for the editor: the
// thread counts copies of the entries (backup/SelectionScan.h) and hands
// each result to the GUI thread by a queued call, which puts it into the
// task; the thread touches nothing else. Cancel ends the count at its next
// file; an entry whose count did not complete keeps what it had.
//
// A new Start replaces the count that runs: the old one is cancelled and
// what it still finds is dropped, so only the latest request reaches the
// task and the signals. A result goes to the entry of the same folder,
// wherever the list has moved it, and to none when it is gone. The destructor cancels every count
// and waits for their threads (each ends at its next file).
//
// A scan never marks the task changed: counts are no setting. Callers that
// changed a setting mark that themselves.
//
// Start, Cancel and the signals: GUI thread. The task must outlive the
// count or the scanner.

#include "backup/FileSelection.h"
#include "backup/SelectionScan.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class TBackupTask;

class TSelectionScanner : public QObject {
  Q_OBJECT
public:
  explicit TSelectionScanner(QObject* parent = nullptr);
  ~TSelectionScanner() override;

  // Counts the entries of task at indexes in order, stopping at the first
  // that fails, in place of any count that runs. The entries are copied
  // here. No indexes: Finished(true) follows at once.
  void Start(TBackupTask& task, const QList<int>& indexes, const TSelectionContext& context);
  // Ends the latest count; it finishes with Finished(false).
  void Cancel();
  bool Running() const { return FRunning; }
  // No thread of any count is left, replaced ones included.
  bool Idle() const { return FWorkers.empty(); }
  // Called on the worker thread as each folder is entered, before it is
  // read; set before Start. Tests hold the count there.
  std::function<void(const QString& dir)> OnDirEntered;

signals:
  // At most ten times a second: the folder being read and the files
  // selected so far in the entry being counted, with their size.
  void Progress(const QString& dir, int filesSelected, qint64 bytesSelected);
  // The entry's new counts are in the task.
  void EntryCounted(int index);
  // completed: every entry was counted; else one was missing or cancelled.
  void Finished(bool completed);

private:
  struct TJob;
  void Work(std::shared_ptr<TJob> job);
  void Reap(quint64 generation);
  bool Current(quint64 generation) const { return generation == FGeneration; }

  struct TWorker {
    quint64 Generation = 0;
    std::shared_ptr<std::atomic<bool>> Cancel;
    std::thread Thread;
  };
  std::vector<TWorker> FWorkers;
  quint64 FGeneration = 0;
  bool FRunning = false;
};
