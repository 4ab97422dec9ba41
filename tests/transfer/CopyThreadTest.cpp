// The copy worker as a caller drives it: progress on the caller's thread,
// pause, cancel, time-out, failures, and the copy with its metadata,
// checked with the standard tools.

#include "foundation/FileUtils.h"
#include "foundation/SystemUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "backup/RunObserver.h"
#include "transfer/CopyThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// Every wait below is a hang guard, far above what the work takes.
constexpr qint64 kHangGuardMs = 120000;

// One recorded progress call. The count can be negative: the first call announces the size that
// way, so a copy of 1000 bytes starts with -1000.
struct TCall {
  TFileAction Action;
  qint64 Count;
  std::thread::id Thread;
};

// Records every progress call; `onRunning` runs at each running count.
struct TProgressLog {
  QVector<TCall> Calls;
  // May stay empty. It runs inside the progress call, on the thread that serves it, so it can
  // pause or cancel the worker at a known count.
  std::function<void(qint64 count)> OnRunning;

  // The returned handler holds a pointer to this log. The log must therefore stay at its address
  // for as long as the worker can report.
  TFileProgressEvent Handler()
  {
    return [this](TFileAction a, qint64 c, bool) {
      // Recorded before the hook runs, so LastCount() already includes the current call when
      // OnRunning reads it.
      Calls.append({a, c, std::this_thread::get_id()});
      // The announcement (below zero) and the single pass of an empty file (zero) do not reach the
      // hook.
      if (c > 0 && OnRunning)
        OnRunning(c);
    };
  }
  // Gives -1 while nothing is recorded. A test that waits for a first block has to compare with a
  // positive count, since announcements are negative too.
  qint64 LastCount() const { return Calls.isEmpty() ? -1 : Calls.last().Count; }
};

bool SameContent(const QString& a, const QString& b)
{
  // cmp ends with 0 only for identical files. A missing file gives another code and so also counts
  // as different.
  return RunTool("cmp", {a, b}).ExitCode == 0;
}

// Modification time with nine decimals, octal mode and size in one line, so a single comparison of
// two files covers the three.
QString StatLine(const QString& path)
{
  return Out(RunTool("stat", {"-c", "%.9Y %a %s", path}));
}

quint32 PythonCrc(const QString& path)
{
  // An independent reference for the worker's CRC: zlib's value is unsigned in Python 3 and fits
  // 32 bits.
  return Out(RunPython("import sys, zlib\nprint(zlib.crc32(open(sys.argv[1], 'rb').read()))", {path})).toUInt();
}

// Everything in the folder, hidden temporary files included.
QStringList Entries(const QString& dir)
{
  // Sorted by name, so the result can be compared with a literal list. A temporary file left
  // behind would show as an extra entry.
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Options and handlers have to be set before this call. The wait also serves the progress calls,
// so handlers run on the calling thread before it returns.
int Copy(TCopyThread& w)
{
  w.Start();
  return w.WaitForResult(kHangGuardMs);
}

}  // namespace

TEST(CopyThread, PlainCopyKeepsDataTimesModeAndNamedStreams)
{
  TTempDir tmp;
  // The odd 123 bytes leave a short last block: 48 full blocks of 64 KiB, then 123 bytes.
  const QString src = tmp.Write("source.bin", RandomData(3 * 1024 * 1024 + 123));
  // All nine decimals are used, so a copy that keeps only whole seconds or microseconds fails the
  // StatLine comparison.
  ASSERT_EQ(RunTool("touch", {"-d", "2021-03-04 05:06:07.123456789", src}).ExitCode, 0);
  ASSERT_TRUE(QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  // Not every file system takes user attributes. The outcome is remembered so that only this one
  // check is dropped, not the whole test.
  const bool xattrs = RunTool("setfattr", {"-n", "user.note", "-v", "kept", src}).ExitCode == 0;
  const QString dst = tmp.File("copy.bin");

  TProgressLog log;
  TCopyThread w(src, dst, 64 * 1024);
  w.SetOnProgress(log.Handler());
  w.SetCopyXattrs(true);
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();

  EXPECT_TRUE(SameContent(src, dst));
  EXPECT_EQ(StatLine(dst), StatLine(src));
  if (xattrs) {
    EXPECT_EQ(Out(RunTool("getfattr", {"--only-values", "-n", "user.note", dst})), "kept");
  }
  // The ratio counts in thousandths, so 1000 is a finished copy.
  EXPECT_EQ(w.Ratio(), 1000);
  // One announcement, then running counts up to the size, all on this thread.
  ASSERT_GE(log.Calls.size(), 2);
  EXPECT_EQ(log.Calls.first().Action, TFileAction::acCopy);
  EXPECT_EQ(log.Calls.first().Count, -(3 * 1024 * 1024 + 123));
  EXPECT_EQ(log.LastCount(), 3 * 1024 * 1024 + 123);
  for (const TCall& c : log.Calls)
    EXPECT_EQ(c.Thread, std::this_thread::get_id());
  // The exact list also shows that no temporary file is left beside the copy.
  EXPECT_EQ(Entries(tmp.Path()), QStringList({"copy.bin", "source.bin"}));
}

TEST(CopyThread, ProgressRunsOnTheCallersThreadWithoutAnEventLoop)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(1024 * 1024));
  const QString dst = tmp.File("copy.bin");
  int result = -1;
  // Written by the thread below together with the result and the log, without a lock. They may be
  // read only after join().
  std::thread::id caller;
  TProgressLog log;
  // A thread of its own has no event loop: the wait itself runs the calls.
  std::thread headless([&] {
    caller = std::this_thread::get_id();
    TCopyThread w(src, dst, 16 * 1024);
    w.SetOnProgress(log.Handler());
    result = Copy(w);
  });
  headless.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(SameContent(src, dst));
  // 1 MiB in blocks of 16 KiB makes 64 running counts; the announcement is the one extra call.
  ASSERT_EQ(log.Calls.size(), 1 + 64);
  for (const TCall& c : log.Calls)
    EXPECT_EQ(c.Thread, caller);
}

TEST(CopyThread, EmptySourceMakesOnePassWithCountZeroAndAMissingTempDirFallsBack)
{
  TTempDir tmp;
  const QString src = tmp.Write("empty", QByteArray());
  TProgressLog log;
  TCopyThread w(src, tmp.File("copy"), 4096);
  w.SetTempDir(tmp.File("missing"));
  // A folder that does not exist is not taken over: the worker keeps the general temporary folder.
  EXPECT_EQ(w.TempDir(), GetTempDir());
  w.SetTempDir(tmp.Path());
  // The stored path ends with a slash, so a file name can be appended directly.
  EXPECT_EQ(w.TempDir(), tmp.Path() + "/");
  w.SetOnProgress(log.Handler());
  ASSERT_EQ(Copy(w), 0);
  EXPECT_TRUE(QFileInfo::exists(tmp.File("copy")));
  ASSERT_EQ(log.Calls.size(), 2);  // the announcement of 0 bytes and the one pass
  EXPECT_EQ(log.Calls[1].Count, 0);
  // Complete even though there is no size to divide by.
  EXPECT_EQ(w.Ratio(), 1000);
}

TEST(CopyThread, CancelDuringSparseFourGigabyteCopyEndsWith128AndKeepsTheOldCopy)
{
  TTempDir tmp;
  const QString src = tmp.File("big.img");
  // A sparse file: 4 GiB of length, beyond what 32 bits can count, with next to no disk space
  // used.
  ASSERT_EQ(RunTool("truncate", {"-s", "4G", src}).ExitCode, 0);
  const QString dst = tmp.Write("copy.img", "the previous copy");

  TProgressLog log;
  TCopyThread w(src, dst, 1024 * 1024);
  w.SetOverwrite(true);
  w.SetOnProgress(log.Handler());
  // Asked from within the progress call of the first block, which makes the point of the cancel
  // the same in every run.
  log.OnRunning = [&](qint64) { w.CancelThread(); };
  // A cancel is not a failure: the result lacks the ClassError bit that errors and time-outs
  // carry.
  EXPECT_EQ(Copy(w), TCopyResult::OpCopy | TCopyResult::Cancelled);
  EXPECT_FALSE(w.TimedOut());
  // The cancel took effect after the block it was asked in.
  EXPECT_EQ(log.LastCount(), 1024 * 1024);
  // The old file is still whole after a block was written, so an unfinished copy must not touch
  // the destination's name.
  EXPECT_EQ(tmp.Read("copy.img"), "the previous copy");
  EXPECT_EQ(Entries(tmp.Path()), QStringList({"big.img", "copy.img"}));
}

TEST(CopyThread, PauseHoldsTheCopyAndResumeFinishesItIntact)
{
  TTempDir tmp;
  const QString src = tmp.File("sparse.img");
  ASSERT_EQ(RunTool("truncate", {"-s", "64M", src}).ExitCode, 0);
  {
    // The inner block closes the file, which writes out its buffer before the worker opens the
    // source.
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Islands of data among holes, at offsets that mostly miss block borders; the last one ends
    // exactly at 64 MiB. Only the first lies before the pause at 3 MiB, so the other three prove
    // that the copy goes on at the right place.
    for (qint64 at : {qint64(0), qint64(5 << 20) + 17, qint64(40 << 20) + 3, qint64(64 << 20) - 100}) {
      f.seek(at);
      f.write(RandomData(100, unsigned(at)));
    }
  }
  const QString dst = tmp.File("copy.img");
  TProgressLog log;
  TCopyThread w(src, dst, 1024 * 1024);
  w.SetOnProgress(log.Handler());
  log.OnRunning = [&](qint64 count) {
    // Counts grow by 1 MiB here, so this value is met exactly once and the resumed copy does not
    // pause again.
    if (count == 3 * 1024 * 1024)
      w.SetPaused(true);
  };
  w.Start();
  // WaitFor only reports that the time ran out and leaves the worker alone, whereas WaitForResult
  // would cancel it.
  EXPECT_FALSE(w.WaitFor(300));
  EXPECT_TRUE(w.Paused());
  EXPECT_EQ(log.LastCount(), 3 * 1024 * 1024);
  // The destination's name appears only with the complete copy, not while the worker is paused.
  EXPECT_FALSE(QFileInfo::exists(dst));
  w.SetPaused(false);
  EXPECT_EQ(w.WaitForResult(kHangGuardMs), 0);
  EXPECT_TRUE(SameContent(src, dst));
  // Pausing a finished worker changes nothing.
  w.SetPaused(true);
  EXPECT_FALSE(w.Paused());
}

// The worker's own pause is stronger than a cancel: the request is noted but acted on only once
// SetPaused(false) lets the worker run again. A pause of the whole run behaves differently, see
// the test of a held worker below.
TEST(CopyThread, CancelWhilePausedEndsOnlyAfterResume)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(1024 * 1024));
  TProgressLog log;
  TCopyThread w(src, tmp.File("copy.bin"), 64 * 1024);
  w.SetOnProgress(log.Handler());
  log.OnRunning = [&](qint64 count) {
    if (count == 64 * 1024)
      w.SetPaused(true);
  };
  w.Start();
  EXPECT_FALSE(w.WaitFor(200));
  w.CancelThread();
  // Still running 200 ms after the cancel, since the pause has not been lifted.
  EXPECT_FALSE(w.WaitFor(200));
  w.SetPaused(false);
  EXPECT_EQ(w.WaitForResult(kHangGuardMs), TCopyResult::OpCopy | TCopyResult::Cancelled);
  // At most one more block may be reported after the paused one: 64 KiB, then 128 KiB at the
  // latest.
  EXPECT_LE(log.LastCount(), 2 * 64 * 1024);
  EXPECT_FALSE(QFileInfo::exists(tmp.File("copy.bin")));
}

// The owner's side of several workers: runs their progress calls until
// done() holds. The limit only ends a wait that would never end.
bool ServeWorkersUntil(const std::vector<TCopyThread*>& workers, const std::function<bool()>& done)
{
  // The steady clock does not jump when the system time is set, so the limit stays a true
  // duration.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    // Called for its side effect: Done() also runs the progress calls that wait for this thread.
    // Without it a worker would stay at its first report.
    for (TCopyThread* w : workers)
      w->Done();
    // A short sleep keeps the loop from using a whole processor while the workers copy.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A run's pause reaches every worker its thread made, also those already
// copying, at their next block; a worker made outside the run goes on.
// Once every busy worker is held nothing of the run moves: the counts seen
// then stay until the resume, which finishes every copy intact.
TEST(CopyThread, RunPauseHoldsEveryWorkerOfTheRunAtItsNextBlock)
{
  TTempDir tmp;
  constexpr int Workers = 3;
  // 32 blocks per file, so a worker held after its first few blocks is still far from the end.
  constexpr qint64 Size = 8 << 20, Block = 256 << 10;
  // Declared before the workers and so destroyed after them; they refer to it for as long as they
  // live.
  TRunHold hold;
  std::vector<std::unique_ptr<TCopyThread>> run;
  // Full size from the start, one log per worker and the last for the outside one. The handlers
  // point into this vector, so it must not grow later.
  std::vector<TProgressLog> logs(Workers + 1);
  {
    // Makes the hold the current one of this thread. A worker picks it up when it is constructed,
    // not when it starts, so only construction has to happen inside this block.
    const TRunHoldScope scope(&hold);
    for (int i = 0; i < Workers; ++i)
      run.push_back(std::make_unique<TCopyThread>(tmp.Write(QString("s%1.bin").arg(i), RandomData(Size, unsigned(i))),
                                                  tmp.File(QString("c%1.bin").arg(i)), Block));
  }
  // Constructed after the scope has closed, hence not part of the run.
  TCopyThread outside(tmp.Write("s-out.bin", RandomData(Size, 99)), tmp.File("c-out.bin"), Block);
  std::vector<TCopyThread*> all;
  for (int i = 0; i < Workers; ++i) {
    run[i]->SetOnProgress(logs[i].Handler());
    all.push_back(run[i].get());
  }
  // The pause comes once every worker of the run copies. A worker that has
  // reported its first block waits on its own gate until the others have,
  // so one whose thread starts late cannot find the rest already done.
  std::vector<qint64> atPauseCall(Workers, 0);
  // Lets the pause be asked once only. No lock is needed: the handlers run one after another on
  // this thread, which serves the workers.
  bool pauseAsked = false;
  const auto pauseWhenAllCopy = [&](int self) {
    if (pauseAsked)
      return;
    // A log below one block belongs to a worker that has not copied yet; it may hold -1 or the
    // negative announcement. If worker 0 reports 262144 while worker 1 still stands at -8388608,
    // worker 0 is held. The last worker to report finds no such log and goes on to the pause.
    for (int i = 0; i < Workers; ++i)
      if (logs[i].LastCount() < Block) {
        run[self]->SetPaused(true);
        return;
      }
    // The counts at the moment of the pause are the base for the limit checked further down.
    for (int i = 0; i < Workers; ++i)
      atPauseCall[i] = logs[i].LastCount();
    pauseAsked = true;
    // The run's hold closes before the single gates open. In the other order a worker could copy
    // further blocks in between.
    hold.SetPaused(true);
    for (int i = 0; i < Workers; ++i)
      run[i]->SetPaused(false);
  };
  for (int i = 0; i < Workers; ++i)
    logs[i].OnRunning = [&pauseWhenAllCopy, i](qint64) { pauseWhenAllCopy(i); };
  outside.SetOnProgress(logs[Workers].Handler());
  all.push_back(&outside);
  for (TCopyThread* w : all)
    w->Start();
  // The outside worker has to finish while the run is on hold, which shows that the pause does not
  // reach it.
  ASSERT_TRUE(ServeWorkersUntil(all, [&] { return hold.Holding() && outside.Done(); }));
  EXPECT_EQ(outside.ErrorCode(), 0) << "not held by the run";
  // Ends too when a copy of the run gets through: the pause did not hold it.
  ASSERT_TRUE(ServeWorkersUntil(all, [&] {
    // Busy alone would include workers still on their way to the next block. Only when both
    // numbers equal 3 is each worker of the run standing still.
    return (hold.Busy() == Workers && hold.Held() == Workers) ||
           std::any_of(run.begin(), run.end(), [](const auto& w) { return w->Done(); });
  }));
  std::vector<qint64> atPause;
  for (int i = 0; i < Workers; ++i) {
    EXPECT_FALSE(run[i]->Done());
    atPause.push_back(logs[i].LastCount());
  }
  // A worker may already have been released into its next block when the pause came: one that
  // stood at 262144 may reach 524288, but no more.
  for (int i = 0; i < Workers; ++i)
    EXPECT_LE(atPause[i], atPauseCall[i] + Block) << "one block at most after the pause";
  // Held means held: served again, nothing moves.
  ServeWorkersUntil(all, [] { return true; });
  for (int i = 0; i < Workers; ++i) {
    EXPECT_EQ(logs[i].LastCount(), atPause[i]);
    // Stopped before the end, so the copy was really held and not merely finished.
    EXPECT_LT(atPause[i], Size);
    EXPECT_FALSE(QFileInfo::exists(tmp.File(QString("c%1.bin").arg(i))));
  }
  hold.SetPaused(false);
  for (int i = 0; i < Workers; ++i) {
    EXPECT_EQ(run[i]->WaitForResult(kHangGuardMs), 0);
    EXPECT_TRUE(SameContent(tmp.File(QString("s%1.bin").arg(i)), tmp.File(QString("c%1.bin").arg(i))));
  }
  // Finished workers sign off from the hold, so nothing counts as busy any more.
  EXPECT_EQ(hold.Busy(), 0);
}

// Cancel while the run is paused. The worker's own cancel ends it where it
// is held; the run's cancel opens the hold for the run's thread and its
// workers, and the run then cancels them (here at the first report).
TEST(CopyThread, CancelOfAHeldWorkerOrOfItsRunEndsItWithoutAResume)
{
  for (const bool wholeRun : {false, true}) {
    SCOPED_TRACE(wholeRun ? "run cancelled" : "worker cancelled");
    TTempDir tmp;
    TRunControl control;
    // Paused before the worker starts, so it meets the closed hold at the beginning.
    control.SetPaused(true);
    std::unique_ptr<TCopyThread> w;
    {
      const TRunHoldScope scope(control.Hold());
      w = std::make_unique<TCopyThread>(tmp.Write("s.bin", RandomData(1 << 20)), tmp.File("c.bin"), 64 * 1024);
    }
    EXPECT_EQ(TRunHold::Current(), nullptr) << "the scope ends with its block";
    TProgressLog log;
    w->SetOnProgress(log.Handler());
    // Needed for the run's case: opening the hold sets the worker going, and this handler then
    // cancels it at its first running count.
    log.OnRunning = [&](qint64) { w->CancelThread(); };
    // A plain bool shared with the thread below, and therefore read only after join().
    bool runHeld = true;
    std::thread runThread([&] {
      control.HoldWhilePaused();
      runHeld = false;
    });
    w->Start();
    // Two are held: the run's own thread in HoldWhilePaused() and the worker. Cancelling earlier
    // could miss one of them before it is held.
    ASSERT_TRUE(ServeWorkersUntil({w.get()}, [&] { return control.Hold()->Held() == 2; }));
    if (wholeRun)
      control.RequestCancel(false);
    else
      w->CancelThread();
    // Both ways give the same result, without any SetPaused(false) before this wait.
    EXPECT_EQ(w->WaitForResult(kHangGuardMs), TCopyResult::OpCopy | TCopyResult::Cancelled);
    // At most the one block whose report triggered the cancel.
    EXPECT_LE(log.LastCount(), 64 * 1024);
    EXPECT_FALSE(QFileInfo::exists(tmp.File("c.bin")));
    // The worker's own cancel leaves the run paused. Its thread must be let go here, or join()
    // would wait for ever; in the other case the run's cancel has already opened the hold.
    if (!wholeRun)
      control.SetPaused(false);
    runThread.join();
    EXPECT_FALSE(runHeld);
    EXPECT_TRUE(control.Paused() == wholeRun) << "a cancel keeps the pause flag, only opens the hold";
  }
}

TEST(CopyThread, TimedOutWorkerIsCancelledJoinedAndReportsTimeout)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(1024 * 1024));
  const QString dst = tmp.Write("copy.bin", "old");
  TProgressLog log;
  TCopyThread w(src, dst, 64 * 1024);
  w.SetOverwrite(true);
  w.SetOnProgress(log.Handler());
  // Held by a pause, the worker cannot finish before the caller gives up.
  log.OnRunning = [&](qint64) { w.SetPaused(true); };
  w.Start();
  // Nobody calls SetPaused(false) here. Running out of time has to cancel the worker and release
  // its pause as well, or joining it would not end. Unlike a plain cancel, the result carries
  // ClassError and Timeout.
  EXPECT_EQ(w.WaitForResult(200), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::Timeout);
  EXPECT_TRUE(w.Done());
  EXPECT_TRUE(w.TimedOut());
  EXPECT_EQ(tmp.Read("copy.bin"), "old");
  EXPECT_EQ(Entries(tmp.Path()), QStringList({"copy.bin", "source.bin"}));
}

// Without verification the kernel moves the data; with it the worker's own
// buffer does, for the CRC. Both paths meet the same failures.
class CopyThreadPath : public ::testing::TestWithParam<bool> {};

TEST_P(CopyThreadPath, FullDeviceReportsDiskFullAndKeepsTheOldCopy)
{
  TTempDir tmp;
  // 1 MiB of space for a 4 MiB source, so the copy runs out of room midway. Declared after tmp, so
  // it is destroyed before the folder it lies in.
  TSmallTmpfs dev(tmp.File("small"), "1m");
  if (!dev.Ok())
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
  const QString src = tmp.Write("source.bin", RandomData(4 * 1024 * 1024));
  const QString dst = tmp.Write("small/copy.bin", "the previous copy");
  TCopyThread w(src, dst, 64 * 1024);
  w.SetOverwrite(true);
  w.SetVerify(GetParam());
  EXPECT_EQ(Copy(w), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::LowDiskSpace);
  EXPECT_FALSE(w.SysErrorMsg().isEmpty());
  EXPECT_EQ(tmp.Read("small/copy.bin"), "the previous copy");
  // The partly written file must be gone as well, or it would keep the small device full.
  EXPECT_EQ(Entries(tmp.File("small")), QStringList({"copy.bin"}));
}

TEST_P(CopyThreadPath, SourceTruncatedDuringTheCopyReportsTheReadError)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(4 * 1024 * 1024));
  TProgressLog log;
  TCopyThread w(src, tmp.File("copy.bin"), 64 * 1024);
  w.SetVerify(GetParam());
  w.SetOnProgress(log.Handler());
  // Another process cuts the file while the worker waits for this handler.
  log.OnRunning = [&](qint64 count) {
    // The new end, byte 100000, lies in the second block (65536 to 131071), so that block yields
    // only 34464 bytes instead of 65536.
    if (count == 64 * 1024)
      RunTool("truncate", {"-s", "100000", src});
  };
  EXPECT_EQ(Copy(w), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::ReadFile);
  // The message tells where the data ended, which is the new length.
  EXPECT_TRUE(w.SysErrorMsg().contains("100000")) << w.SysErrorMsg().toStdString();
  EXPECT_FALSE(QFileInfo::exists(tmp.File("copy.bin")));
}

TEST_P(CopyThreadPath, CopiesTheSameBytesAndSumsThemOnlyWhenVerifying)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(1024 * 1024 + 7));
  TCopyThread w(src, tmp.File("copy.bin"), 64 * 1024);
  w.SetVerify(GetParam());
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();
  EXPECT_TRUE(SameContent(src, tmp.File("copy.bin")));
  // Without verification the sum stays 0, which is also a possible CRC; CrcKnown() below tells the
  // two apart.
  EXPECT_EQ(w.Crc(), GetParam() ? PythonCrc(src) : 0u);
  // Without a CRC the worker says so; a caller that wants one gets it.
  EXPECT_EQ(w.CrcKnown(), GetParam());
  TCopyThread asked(src, tmp.File("asked.bin"), 64 * 1024);
  asked.SetVerify(GetParam());
  // Asks for the sum independently of verification, so it must be there for both parameter values.
  asked.SetWantCrc(true);
  ASSERT_EQ(Copy(asked), 0) << asked.SysErrorMsg().toStdString();
  EXPECT_TRUE(asked.CrcKnown());
  EXPECT_EQ(asked.Crc(), PythonCrc(src));
}

INSTANTIATE_TEST_SUITE_P(Verify, CopyThreadPath, ::testing::Bool());

TEST(CopyThread, WithoutOverwriteAnExistingCopyIsRefusedAndKept)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", "new data");
  const QString dst = tmp.Write("copy.bin", "old data");
  TCopyThread w(src, dst, 4096);
  EXPECT_EQ(Copy(w), TCopyResult::OpCopy | TCopyResult::ClassError | TCopyResult::CreateFile);
  // Compared with the system's own text for the error, so the test does not depend on the language
  // of the messages.
  EXPECT_TRUE(w.SysErrorMsg().contains(SysErrorMessage(SysErr::AlreadyExists))) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(tmp.Read("copy.bin"), "old data");
}

TEST(CopyThread, OverwriteReplacesAReadOnlyCopyAndTakesTheSourcesAttributes)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", "new data");
  const QString dst = tmp.Write("copy.bin", "old data");
  // Mode 0440: the old file itself may not be written, yet Overwrite has to replace it, and the
  // copy must not keep this mode.
  ASSERT_TRUE(QFile::setPermissions(dst, QFile::ReadOwner | QFile::ReadGroup));
  TCopyThread w(src, dst, 4096);
  w.SetOverwrite(true);
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(tmp.Read("copy.bin"), "new data");
  EXPECT_EQ(FileGetAttr(dst, false), FileGetAttr(src, false));
  EXPECT_EQ(StatLine(dst), StatLine(src));
}

TEST(CopyThread, ResetArchiveBitGivesTheCopyReadOnlyWithoutArchive)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", "data");
  ASSERT_TRUE(QFile::setPermissions(src, QFile::ReadOwner | QFile::ReadGroup));
  // A file without any stored mark reads as having the archive bit; read-only comes from the
  // missing write permission.
  ASSERT_EQ(FileGetAttr(src, false), faReadOnly | faArchive);
  const QString dst = tmp.File("copy.bin");
  TCopyThread w(src, dst, 4096);
  w.SetResetChangedMark(true);
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();
  const qint64 attr = FileGetAttr(dst, false);
  // The cleared archive bit is kept in this attribute. Where it cannot be stored the bit would
  // read as set, so the comparison would say nothing.
  if (RunTool("getfattr", {"-n", "user.tarnwick.archived", dst}).ExitCode != 0)
    GTEST_SKIP() << "the file system keeps no extended attributes";
  EXPECT_EQ(attr, faReadOnly);
}

TEST(CopyThread, PermissionsAndSummaryCarryOver)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.txt", "text");
  // Both commands also prepare the source: an access list entry for one user and a remark. If
  // either fails there is nothing to compare.
  if (RunTool("setfacl", {"-m", "u:nobody:r", src}).ExitCode != 0 ||
      RunTool("setfattr", {"-n", "user.xdg.comment", "-v", "a remark", src}).ExitCode != 0)
    GTEST_SKIP() << "no access lists or extended attributes here";
  const QString dst = tmp.File("copy.txt");
  TCopyThread w(src, dst, 4096);
  w.SetCopyPermissions(true);
  w.SetCopyStorage(true);
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();
  // Without the header, which names the file, and with numeric ids, the lists of two files can be
  // compared as text.
  const auto acl = [](const QString& p) {
    return Out(RunTool("getfacl", {"--omit-header", "--numeric", "--absolute-names", p}));
  };
  EXPECT_EQ(acl(dst), acl(src));
  EXPECT_EQ(Out(RunTool("getfattr", {"--only-values", "-n", "user.xdg.comment", dst})), "a remark");
}

TEST(CopyThread, SystemCopyWithVerifyReadsTheSourcesCrc)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", RandomData(300 * 1024));
  ASSERT_EQ(RunTool("touch", {"-d", "2019-01-02 03:04:05.5", src}).ExitCode, 0);
  // The folder "sub" does not exist yet, so this copy has to create it.
  const QString dst = tmp.File("sub/copy.bin");
  TProgressLog log;
  TCopyThread w(src, dst, 64 * 1024);
  w.SetShellCopy({TShellCopyMode::scmCopy});
  w.SetVerify(true);
  w.SetOnProgress(log.Handler());
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();
  EXPECT_TRUE(SameContent(src, dst));
  // Time only: mode and size are left out of this comparison, unlike in StatLine.
  EXPECT_EQ(Out(RunTool("stat", {"-c", "%.9Y", dst})), Out(RunTool("stat", {"-c", "%.9Y", src})));
  EXPECT_EQ(w.Crc(), PythonCrc(src));
  ASSERT_FALSE(log.Calls.isEmpty());
  EXPECT_EQ(log.Calls.first().Count, -1);  // the shell copy has no byte counts
  // Although the first call could not announce a size, the last count is the full 307200 bytes.
  EXPECT_EQ(log.LastCount(), 300 * 1024);
}

TEST(CopyThread, LongDestinationNameGetsAShortenedTemporaryName)
{
  TTempDir tmp;
  const QString src = tmp.Write("source.bin", "data");
  // 250 characters come close to the usual limit of 255 bytes for a file name. A temporary name
  // made by adding more than five characters to it could not be created.
  const QString dst = tmp.File(QString(250, u'n'));
  TCopyThread w(src, dst, 4096);
  ASSERT_EQ(Copy(w), 0) << w.SysErrorMsg().toStdString();
  EXPECT_EQ(ReadWholeFile(dst), "data");
}

// The name both labels the case and selects its paths in the test body, so the two have to match
// exactly.
struct TBadCopy {
  const char* Name;
  // The result without OpCopy, which the test adds.
  int Expected;
};

class CopyThreadBadInput : public ::testing::TestWithParam<TBadCopy> {};

TEST_P(CopyThreadBadInput, EndsWithItsResultAndCreatesNothing)
{
  TTempDir tmp;
  tmp.Write("file", "data");
  QDir().mkpath(tmp.File("folder"));
  const QString name = GetParam().Name;
  QString src = tmp.File("file");
  QString dst = tmp.File("copy");
  // Source and destination start out valid and each case spoils just one of them. A name that
  // matches no branch would copy normally and fail the check of the result.
  if (name == "missing source")
    src = tmp.File("nothing");
  else if (name == "no destination name")
    dst.clear();
  else if (name == "source is a folder")
    src = tmp.File("folder");
  else if (name == "destination folder missing")
    dst = tmp.File("nowhere/copy");
  else if (name == "destination is a folder")
    dst = tmp.File("folder");
  TCopyThread w(src, dst, 4096);
  // Overwriting is allowed, so a refusal cannot come from the destination merely being there.
  w.SetOverwrite(true);
  EXPECT_EQ(Copy(w), TCopyResult::OpCopy | GetParam().Expected);
  // Neither the missing folder "nowhere" nor a temporary file may have been made.
  EXPECT_EQ(Entries(tmp.Path()), QStringList({"file", "folder"}));
  EXPECT_TRUE(Entries(tmp.File("folder")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, CopyThreadBadInput,
                         ::testing::Values(TBadCopy{"missing source", 0x10E}, TBadCopy{"no destination name", 0x101},
                                           TBadCopy{"source is a folder", 0x102},
                                           TBadCopy{"destination folder missing", 0x101},
                                           TBadCopy{"destination is a folder", 0x101}));

// Owner, group and mode of a copy, whether the new file had them already
// (then nothing is set) or not.
struct TModeCase {
  // Octal, with the special bits: 04755 is 0755 plus set-user-ID.
  mode_t Source;
  bool CopyPermissions;
  bool OtherOwner;  // the source belongs to another user (root only)
  const char* Expected;  // stat's "%a" of the copy
};

class CopyThreadMode : public ::testing::TestWithParam<TModeCase> {};

TEST_P(CopyThreadMode, CopyGetsTheModeAndOwnerItShouldHave)
{
  const TModeCase& c = GetParam();
  if (c.OtherOwner && ::geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  // The mask belongs to the whole process. Fixed at 022, it gives a newly made file of 0666 the
  // mode 0644, whatever the caller's shell had set.
  const mode_t oldMask = ::umask(022);
  TTempDir tmp;
  const QString src = tmp.Write("source.txt", "text");
  const QByteArray native = QFile::encodeName(src);
  if (c.OtherOwner)
    ASSERT_EQ(::chown(native.constData(), 1234, 1235), 0);
  // Only after chown, because a change of owner can clear the set-user-ID bit.
  ASSERT_EQ(::chmod(native.constData(), c.Source), 0);
  const QString dst = tmp.File("copy.txt");
  TCopyThread w(src, dst, 4096);
  w.SetCopyPermissions(c.CopyPermissions);
  // Kept in a variable so that the old mask is back before the ASSERT on it can leave the test.
  const int result = Copy(w);
  ::umask(oldMask);
  ASSERT_EQ(result, 0) << w.SysErrorMsg().toStdString();
  // The foreign owner is expected only if permissions are copied too; otherwise the copy belongs
  // to the user who runs the test.
  const QString owner = c.OtherOwner && c.CopyPermissions ? QStringLiteral("1234 1235")
                                     : QString::number(::geteuid()) + u' ' + QString::number(::getegid());
  EXPECT_EQ(Out(RunTool("stat", {"-c", "%a %u %g", dst})), QString::fromLatin1(c.Expected) + u' ' + owner);
}

// The plain copy drops set-user-ID (04755 gives 755) and keeps it only with CopyPermissions. 0664
// needs a mode set after creation, since the mask would leave 0644.
INSTANTIATE_TEST_SUITE_P(Table, CopyThreadMode,
                         ::testing::Values(TModeCase{0644, false, false, "644"},  // as the new file is made
                                           TModeCase{0600, false, false, "600"},
                                           TModeCase{0664, false, false, "664"},  // more than the umask lets through
                                           TModeCase{0755, false, false, "755"},
                                           TModeCase{0444, false, false, "444"},  // read-only
                                           TModeCase{04755, false, false, "755"},
                                           TModeCase{04755, true, false, "4755"},
                                           TModeCase{0644, true, false, "644"},
                                           TModeCase{0640, true, true, "640"},
                                           TModeCase{0644, false, true, "644"}));
