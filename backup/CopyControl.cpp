/*
 * Turns the byte counts that workers report into percent, speed and the waits of the rate limit,
 * and gives up on a worker that stays silent too long. WaitForCopy drives it: between waits of 1
 * ms it serves pause and cancel and fires the watchdog ticks that are due, while each report to
 * CopyProgress sets the tick count back to zero. Times are milliseconds since the object was made.
 */
#include "backup/CopyControl.h"

#include "backup/RunObserver.h"
#include "foundation/ProgUtils.h"
#include "transfer/CopyThreads.h"

#include <algorithm>
#include <cmath>
#include <thread>

TCopyControl::TCopyControl(TCopyControlSettings settings, TRunControl* control)
    : FSettings(settings), FControl(control)
{
}

qint64 TCopyControl::NowMs() const
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FEpoch).count();
}

TFileProgressEvent TCopyControl::ProgressHandler()
{
  // The handler holds a bare pointer to this object, which must outlive every worker that reports
  // to it.
  return [this](TFileAction action, qint64 count, bool speedLimit) { CopyProgress(action, count, speedLimit); };
}

void TCopyControl::BeginCopy()
{
  FLastTick = NowMs();
  FLastCount = 0;
  FCopySpeed = 0;
  FWatchdogCount = 0;
}

void TCopyControl::CopyProgress(TFileAction action, qint64 count, bool speedLimit)
{
  // A negative count opens a step and carries its size: -4096 starts a step of 4096 bytes. Later
  // counts are totals within the step, so 512 then shows as 13 percent.
  if (count < 0) {
    FView.StepSize = -count;
    FView.Action = action;
    FView.StepPercent = 0;
    FLastCount = 0;
    FLastTick = NowMs();
  } else if (FView.StepSize <= 0) {
    FView.StepPercent = 0;
  } else {
    FView.StepPercent = int(std::lround(double(count) * 100.0 / double(FView.StepSize)));
    qint64 elapsed = NowMs() - FLastTick;
    if (speedLimit && FSettings.MaxRate > 0) {
      // MaxRate kByte/s is MaxRate bytes per millisecond: the report waits
      // until the bytes since the last one took at least that long.
      const qint64 due = (count - FLastCount) / FSettings.MaxRate;
      // With MaxRate 500, a report of 3000000 bytes after one of 2000000 is held until 2000 ms
      // have passed.
      while (elapsed < due) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(due - elapsed, 1)));
        elapsed = NowMs() - FLastTick;
      }
    }
    // A report within the same millisecond as the last is not measured. FLastCount stays as it
    // was, so its bytes fall into the next interval.
    if (speedLimit && elapsed > 0) {
      FCopyVol += count - FLastCount;
      // A pause longer than the interval it fell into counts as the interval.
      FCopyTime += elapsed - std::min(FSuspTime, elapsed);
      FSuspTime = 0;
      if (FCopyTime > 0)
        FCopySpeed = FCopyVol * 1000 / FCopyTime;
      FLastTick += elapsed;
      FLastCount = count;
    }
    ShowSpeed();
  }
  FWatchdogCount = 0;
  if (FOnView)
    FOnView(FView);
}

void TCopyControl::ShowSpeed()
{
  if (FCopySpeed > 0)
    FView.Speed = FileSizeToStr(FCopySpeed, true) + QStringLiteral("/s");
}

void TCopyControl::WatchdogTick()
{
  ++FWatchdogCount;
  if (FCopySpeed > 0) {
    ShowSpeed();
    if (FOnView)
      FOnView(FView);
  }
}

bool TCopyControl::CopyTimedOut() const
{
  // A second has 20 ticks, so a CopyTimeout of 60 runs out at tick 1201.
  return FSettings.CopyTimeout > 0 && FWatchdogCount > FSettings.CopyTimeout * (1000 / WatchdogTickMs);
}

void TCopyControl::SetPaused(TCopyThread* worker, bool paused)
{
  // ServeControl calls this on every slice; without the early return FPauseStart would move along
  // with the pause.
  if (paused == FPaused)
    return;
  FPaused = paused;
  ForEachWorker(worker, [paused](TCopyThread& w) {
    if (!w.Done())
      w.SetPaused(paused);
  });
  if (paused)
    FPauseStart = NowMs();
  else
    FSuspTime = NowMs() - FPauseStart;
}

void TCopyControl::ForEachWorker(TCopyThread* worker, const std::function<void(TCopyThread&)>& visit)
{
  if (worker)
    visit(*worker);
  // The other workers may include the one already visited, which is skipped so that it is not
  // served twice.
  if (FOthers)
    FOthers([worker, &visit](TCopyThread& w) {
      if (&w != worker)
        visit(w);
    });
}

void TCopyControl::ServeControl(TCopyThread& worker)
{
  if (!FControl)
    return;
  if (FControl->CancelRequested() && !FCancelled) {
    FCancelled = true;
    // A paused worker must run to see the cancel.
    SetPaused(&worker, false);
    ForEachWorker(&worker, [](TCopyThread& w) { w.CancelThread(); });
    return;
  }
  // After a cancel the pause state is ignored, as a paused worker could not run to its end.
  if (!FCancelled)
    SetPaused(&worker, FControl->Paused());
}

int TCopyControl::WaitForCopy(TCopyThread& worker, QString& errText, int& ratio)
{
  qint64 nextTick = NowMs() + WatchdogTickMs;
  while (!worker.Done()) {
    ServeControl(worker);
    if (FPaused)
      FWatchdogCount = 0;
    if (CopyTimedOut()) {
      worker.TimeOut();
      worker.WaitFor();
      errText.clear();
      ratio = -1;
      FView.StepPercent = 100;
      return TimeoutResult;
    }
    // Slices of 1 ms: a wait with a longer time-out wakes late when the
    // worker ends, and one without any starves the worker of its reports.
    worker.WaitFor(1);
    if (FControl)
      FControl->Waiting();
    // Catches up on ticks missed during a long slice: 170 ms after the start, the ticks for 50,
    // 100 and 150 all fire.
    for (const qint64 now = NowMs(); now >= nextTick; nextTick += WatchdogTickMs)
      WatchdogTick();
  }
  // A cancel that arrives during the last slice is still recorded.
  ServeControl(worker);
  const int result = worker.ErrorCode();
  errText = result != 0 ? worker.SysErrorMsg() : QString();
  ratio = worker.Ratio();
  FView.StepPercent = 100;
  return result;
}

TResult<void> TCopyControl::RunOnPool(TCopyThread& worker, TWorkerPool& pool)
{
  worker.SetOnProgress(ProgressHandler());
  BeginCopy();
  worker.StartOn(pool);
  int ratio = -1;
  QString errText;
  if (const int result = WaitForCopy(worker, errText, ratio); result != 0)
    return TResult<void>::Failed(result, errText);
  return {};
}

void TCopyControl::AbandonCopy(TCopyThread& worker)
{
  if (!worker.Started())
    return;
  // The worker must run to see the cancel; left paused, it would keep the join below waiting.
  worker.SetPaused(false);
  worker.CancelThread();
  worker.WaitFor();
}
