// The run's control of a copy worker: the watchdog gives up on a stalled
// worker by cancelling and joining it, never while paused and never while
// it reports progress; the speed limit holds the rate; the speed figure
// never divides by a zero time.
#include "backup/CopyControl.h"
#include "backup/RunObserver.h"
#include "transfer/CopyThreads.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A worker that runs for blocks x 10 ms, reporting every reportEvery blocks
// (0: never), and ends early when cancelled.
class TSlowWorker : public TCopyThread {
public:
  TSlowWorker(int blocks, int reportEvery) : TCopyThread("src", "dst", 0), FBlocks(blocks), FEvery(reportEvery) {}
  ~TSlowWorker() override { Stop(); }
  int BlocksDone = 0;

protected:
  void Execute() override
  {
    DoProgress(TFileAction::acCopy, -FBlocks, true);
    for (BlocksDone = 0; BlocksDone < FBlocks; ++BlocksDone) {
      WaitWhilePaused();
      if (UserBreak()) {
        FError = FErrFlag | 128;
        return;
      }
      SleepUnlessCancelled(10);
      if (FEvery > 0 && BlocksDone % FEvery == 0)
        DoProgress(TFileAction::acCopy, BlocksDone, true);
    }
  }

private:
  int FBlocks;
  int FEvery;
};

int Wait(TCopyControl& control, TCopyThread& worker)
{
  QString text;
  int ratio = 0;
  worker.SetOnProgress(control.ProgressHandler());
  control.BeginCopy();
  worker.Start();
  return control.WaitForCopy(worker, text, ratio);
}

}  // namespace

TEST(CopyControl, StalledWorkerTimesOutAndIsJoinedNotAbandoned)
{
  TCopyControl control({1, 0, true});
  TSlowWorker worker(100000, 0);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(Wait(control, worker), TCopyControl::TimeoutResult);
  EXPECT_GE(t.elapsed(), 1000);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_TRUE(worker.Done());
  EXPECT_TRUE(worker.TimedOut());
}

TEST(CopyControl, ProgressOrAPauseKeepsTheWatchdogQuiet)
{
  {
    // Reports every 250 ms for 1.5 s against a time-out of 1 s.
    TCopyControl control({1, 0, true});
    TSlowWorker worker(150, 25);
    EXPECT_EQ(Wait(control, worker), 0);
  }
  {
    // Paused for 1.5 s without any report.
    TRunControl run;
    run.SetPaused(true);
    TCopyControl control({1, 0, true}, &run);
    TSlowWorker worker(20, 0);
    std::thread resume([&run] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      run.SetPaused(false);
    });
    EXPECT_EQ(Wait(control, worker), 0);
    resume.join();
    EXPECT_EQ(worker.BlocksDone, 20);
  }
  {
    // No time-out at all with 0.
    TCopyControl control({0, 0, true});
    TSlowWorker worker(5, 0);
    EXPECT_EQ(Wait(control, worker), 0);
  }
}

TEST(CopyControl, CancelEndsTheCopyAsTerminatedByUser)
{
  TRunControl run;
  TCopyControl control({60, 0, false}, &run);
  TSlowWorker worker(100000, 10);
  std::thread cancel([&run] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.RequestCancel(false);
  });
  const int r = Wait(control, worker);
  cancel.join();
  EXPECT_EQ(r & 0xFF, 128);
  EXPECT_TRUE(control.Cancelled());
}

TEST(CopyControl, SpeedLimitHoldsTheRateAndTheFigureMatchesIt)
{
  TCopyControl control({0, 1000, true});  // 1000 kByte/s: 1,000,000 bytes per second
  control.BeginCopy();
  control.CopyProgress(TFileAction::acCopy, -500000, true);
  QElapsedTimer t;
  t.start();
  for (qint64 done = 50000; done <= 500000; done += 50000)
    control.CopyProgress(TFileAction::acCopy, done, true);
  EXPECT_GE(t.elapsed(), 490);
  // Never faster than the limit; slower only by the sleeps of a busy machine.
  EXPECT_LE(control.CopySpeed(), 1100000);
  EXPECT_GE(control.CopySpeed(), 500000);
  EXPECT_EQ(control.View().StepPercent, 100);
  EXPECT_FALSE(control.View().Speed.isEmpty());
}

TEST(CopyControl, SpeedFigureNeverDividesByAZeroTime)
{
  TCopyControl control({0, 0, true});
  control.BeginCopy();
  control.CopyProgress(TFileAction::acCopy, -1000, true);
  // At once: no time has passed.
  control.CopyProgress(TFileAction::acCopy, 10, true);
  EXPECT_EQ(control.CopySpeed(), 0);
  // A pause longer than the interval it is taken off: it began before the
  // next step was announced.
  control.SetPaused(nullptr, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  control.CopyProgress(TFileAction::acCopy, -1000, true);
  control.SetPaused(nullptr, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  control.CopyProgress(TFileAction::acCopy, 500, true);
  EXPECT_EQ(control.CopySpeed(), 0);
  // An empty step reports 0 %.
  control.CopyProgress(TFileAction::acCopy, 0, true);
  control.CopyProgress(TFileAction::acVerify, -0, true);
  control.CopyProgress(TFileAction::acVerify, 0, true);
  EXPECT_EQ(control.View().StepPercent, 0);
}
