#pragma once
// The count of source entries on a worker thread, for the editor: the
// thread counts copies of the entries (backup/SelectionScan.h) and hands
// each result to the GUI thread by a queued call, which puts it into the
// task; the thread touches nothing else. Cancel ends the count at its next
// file; an entry whose count did not complete keeps what it had.
//
// A scan never marks the task changed: counts are no setting. Callers that
// changed a setting mark that themselves.
//
// Start, Cancel and the signals: GUI thread.

#include "backup/FileSelection.h"
#include "backup/SelectionScan.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QWidget;
class TBackupTask;
class TExtensionList;
class TStatusWindow;

class TSelectionScanner : public QObject {
  Q_OBJECT
public:
  explicit TSelectionScanner(QObject* parent = nullptr);
  // Cancels a running count and waits for its thread.
  ~TSelectionScanner() override;

  // Counts the entries of task at indexes in order, stopping at the first
  // that fails; false while a count runs. The entries are copied here; each
  // result goes to the entry at its index when the task still has it.
  bool Start(TBackupTask& task, const QList<int>& indexes, const TSelectionContext& context);
  void Cancel();
  bool Running() const { return FRunning; }
  // Called on the worker thread as each folder is entered, before it is
  // read; set before Start. Tests hold the count there.
  std::function<void(const QString& dir)> OnDirEntered;

  // Counts and waits, showing the folder being read in the status window
  // (title "Tarnwick - Scanning directories", with Cancel). True when every
  // entry was counted.
  bool ScanWithStatus(TBackupTask& task, const QList<int>& indexes, const TSelectionContext& context,
                      TStatusWindow* status);

  // One entry that need not be in a task (a folder about to be added): its
  // counts on success, else it stays as it was.
  bool ScanEntryWithStatus(TExtensionList& entry, bool useJunctions, const TSelectionContext& context,
                           TStatusWindow* status);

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
  void Join();

  std::thread FThread;
  std::shared_ptr<std::atomic<bool>> FCancel;
  bool FRunning = false;
};
