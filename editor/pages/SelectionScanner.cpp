#include "editor/pages/SelectionScanner.h"

#include "backup/BackupTask.h"
#include "backup/EntryDescription.h"
#include "backup/SelectionScan.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "ui/StatusWindow.h"

#include <QPushButton>
#include <QEventLoop>
#include <QPointer>

#include <chrono>

TSelectionScanner::TSelectionScanner(QObject* parent) : QObject(parent) {}

TSelectionScanner::~TSelectionScanner()
{
  Cancel();
  Join();
}

void TSelectionScanner::Join()
{
  if (FThread.joinable())
    FThread.join();
}

void TSelectionScanner::Cancel()
{
  if (FCancel)
    FCancel->store(true);
}

struct TSelectionScanner::TJob {
  TBackupTask* Task = nullptr;
  std::vector<std::pair<int, TExtensionList>> Entries;
  TSelectionContext Context;
  bool UseJunctions = false;
  std::shared_ptr<std::atomic<bool>> Cancel;
};

bool TSelectionScanner::Start(TBackupTask& task, const QList<int>& indexes, const TSelectionContext& context)
{
  if (FRunning)
    return false;
  Join();
  auto job = std::make_shared<TJob>();
  job->Task = &task;
  for (const int index : indexes)
    job->Entries.emplace_back(index, task.Entries[index]);
  job->Context = context;
  job->UseJunctions = task.UseJunctions;
  job->Cancel = FCancel = std::make_shared<std::atomic<bool>>(false);
  FRunning = true;
  FThread = std::thread(&TSelectionScanner::Work, this, std::move(job));
  return true;
}

// The worker thread: reads only the job's copies; every result and signal
// goes to the GUI thread by a queued call, which is dropped when the
// scanner is gone.
void TSelectionScanner::Work(std::shared_ptr<TJob> job)
{
  using Clock = std::chrono::steady_clock;
  bool completed = true;
  for (auto& [index, entry] : job->Entries) {
    TScanSetup setup;
    setup.Selection = job->Context;
    setup.UseJunctions = job->UseJunctions;
    setup.Cancel = job->Cancel.get();
    Clock::time_point next = Clock::now();
    TExtensionList& counted = entry;
    setup.DirEntered = [this, &next, &counted, hook = OnDirEntered](const QString& dir) {
      if (hook)
        hook(dir);
      const Clock::time_point now = Clock::now();
      if (now < next)
        return;
      next = now + std::chrono::milliseconds(100);
      const int files = counted.ICount;
      const qint64 bytes = counted.IBytes;
      QMetaObject::invokeMethod(
          this, [this, dir, files, bytes] { emit Progress(dir, files, bytes); }, Qt::QueuedConnection);
    };
    TSelectionScan scan(setup);
    if (!scan.ScanDirEntry(entry)) {
      completed = false;
      break;
    }
    QMetaObject::invokeMethod(
        this,
        [this, task = job->Task, index = index, result = entry] {
          if (index >= task->Entries.Count())
            return;
          TakeScanCounts(result, task->Entries[index]);
          emit EntryCounted(index);
        },
        Qt::QueuedConnection);
  }
  QMetaObject::invokeMethod(
      this,
      [this, completed] {
        FRunning = false;
        emit Finished(completed);
      },
      Qt::QueuedConnection);
}

bool TSelectionScanner::ScanWithStatus(TBackupTask& task, const QList<int>& indexes,
                                       const TSelectionContext& context, TStatusWindow* status)
{
  if (!Start(task, indexes, context))
    return false;
  QEventLoop loop;
  bool completed = false;
  const auto finished = connect(this, &TSelectionScanner::Finished, &loop, [&](bool done) {
    completed = done;
    loop.quit();
  });
  QPointer<TStatusWindow> window(status);
  QMetaObject::Connection progress;
  if (window) {
    window->ShowStatus(QPoint(-1, -1), QStringLiteral("Tarnwick - ") + _("Scanning directories"), QString(), true, 10);
    progress = connect(this, &TSelectionScanner::Progress, window,
                       [this, window](const QString& dir, int files, qint64 bytes) {
      window->SetStatus(dir);
      window->SetInfo(_("Found: ") + FilesTotalingText(files, bytes));
      if (window->Stopped())
        Cancel();
    });
    // Cancel pressed between two progress reports ends the count too.
    connect(window->btnCancel, &QAbstractButton::clicked, this, &TSelectionScanner::Cancel);
  }
  loop.exec();
  disconnect(finished);
  disconnect(progress);
  if (window) {
    disconnect(window->btnCancel, &QAbstractButton::clicked, this, &TSelectionScanner::Cancel);
    window->hide();
  }
  return completed;
}

bool TSelectionScanner::ScanEntryWithStatus(TExtensionList& entry, bool useJunctions,
                                            const TSelectionContext& context, TStatusWindow* status)
{
  TBackupTask single;
  single.UseJunctions = useJunctions;
  single.Entries.Add(entry);
  if (!ScanWithStatus(single, {0}, context, status))
    return false;
  TakeScanCounts(single.Entries[0], entry);
  return true;
}
