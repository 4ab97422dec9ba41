#pragma once
// How a run follows the copy worker of the file it backs up: the progress
// handler every worker reports to (step sizes, percent, the speed limit and
// the measured speed), the wait for a worker with its watchdog, and pause
// and cancel from the run's control.
//
// The watchdog counts ticks of 50 ms without a progress report; a copy
// that made no progress for CopyTimeout seconds is given up: the worker is
// cancelled and joined (it ends after its current block), never killed or
// abandoned, and the file gets ClassError | Timeout (TCopyResult in
// FileErrors.h), "Timeout error on copying file". A paused worker never
// times out, and a pause does not count in the speed.
//
// Run thread only: the workers call the handler on the owner thread, so
// the handler, the watchdog and the wait never run at the same time.

#include "foundation/CBFunctions.h"
#include "foundation/Result.h"

#include <QString>

#include <chrono>
#include <functional>

class TCopyThread;
class TRunControl;
class TWorkerPool;

struct TCopyControlSettings {
  int CopyTimeout = 60;  // seconds without progress, 0 = no time-out
  int MaxRate = 0;       // kByte/s (1000 bytes), 0 = no limit
  bool FullSpeed = true; // the wait never sleeps longer than it must
};

// What the run shows of the running copy.
struct TCopyProgressView {
  qint64 StepSize = 0;   // bytes of the current step
  int StepPercent = 0;
  TFileAction Action = TFileAction::acNone;
  QString Speed;         // "12.3 MiB/s"; empty while unknown
};

class TCopyControl {
public:
  using TClock = std::chrono::steady_clock;
  static constexpr int WatchdogTickMs = 50;
  // Result of a wait that timed out: ClassError | Timeout.
  static constexpr int TimeoutResult = 0x111;

  explicit TCopyControl(TCopyControlSettings settings, TRunControl* control = nullptr);

  // The workers in flight beside the one waited for: pause and cancel
  // reach them too.
  using TWorkerVisitor = std::function<void(const std::function<void(TCopyThread&)>&)>;
  void SetOtherWorkers(TWorkerVisitor forEach) { FOthers = std::move(forEach); }
  // Called with the view after each report and each watchdog tick.
  void SetOnView(std::function<void(const TCopyProgressView&)> onView) { FOnView = std::move(onView); }
  // The handler for the workers (and the zip writer).
  TFileProgressEvent ProgressHandler();
  void CopyProgress(TFileAction action, qint64 count, bool speedLimit);

  // Before a worker starts: the speed measurement begins anew for its file.
  void BeginCopy();
  // Waits for a started worker, serving pause and cancel of the run's
  // control; the worker's result (or TimeoutResult), its error text and
  // ratio (tenths of a percent, -1 when it packed nothing).
  int WaitForCopy(TCopyThread& worker, QString& errText, int& ratio);
  // Reports of worker to the handler, BeginCopy, the worker started on
  // pool and waited for; a failure has the worker's result and error text.
  TResult<void> RunOnPool(TCopyThread& worker, TWorkerPool& pool);
  // A worker left waiting when the run stops: cancelled and joined.
  static void AbandonCopy(TCopyThread& worker);

  // The watchdog's tick (every 50 ms of a wait).
  void WatchdogTick();
  bool CopyTimedOut() const;

  // Pause and resume from the progress view; the pause is taken off the
  // measured time.
  void SetPaused(TCopyThread* worker, bool paused);
  bool Paused() const { return FPaused; }
  // A cancel seen during a wait: this task, or all tasks.
  bool Cancelled() const { return FCancelled; }

  // Measured bytes per second of the data passes; 0 while unknown.
  qint64 CopySpeed() const { return FCopySpeed; }
  const TCopyProgressView& View() const { return FView; }

private:
  qint64 NowMs() const;
  void ShowSpeed();
  void ServeControl(TCopyThread& worker);
  // worker and the others.
  void ForEachWorker(TCopyThread* worker, const std::function<void(TCopyThread&)>& visit);

  TCopyControlSettings FSettings;
  TRunControl* FControl;
  std::function<void(const TCopyProgressView&)> FOnView;
  TWorkerVisitor FOthers;
  TCopyProgressView FView;
  int FWatchdogCount = 0;
  qint64 FLastTick = 0;
  qint64 FLastCount = 0;
  qint64 FCopyVol = 0;
  qint64 FCopyTime = 0;
  qint64 FSuspTime = 0;
  qint64 FPauseStart = 0;
  qint64 FCopySpeed = 0;
  bool FPaused = false;
  bool FCancelled = false;
  TClock::time_point FEpoch = TClock::now();
};
