#include "main/RunTasks.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "main/ExitCodes.h"
#include "services/processes/ProcessRunner.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int PassPauseMs = 100;
constexpr int WatchStepMs = 100;
constexpr int PollMs = 100;
constexpr int AbortedCode = 5;

}  // namespace

TRunTasks::TRunTasks(const QString& program, const QStringList& options) : FProgram(program), FOptions(options)
{
  FGate.Close();
  start();
}

TRunTasks::~TRunTasks()
{
  // The instances are backups in progress: they are let run to their end.
  FQuit = true;
  FGate.Open();
  wait();
}

bool TRunTasks::AddTask(const QString& taskFile)
{
  QMutexLocker lock(&FLock);
  if (FTerminated)
    return false;
  for (const TEntry& e : FTasks)
    if (e.State != TState::Ended && e.TaskFile == taskFile)
      return true;
  FTasks.push_back(TEntry{taskFile});
  return true;
}

void TRunTasks::SetPaused(bool paused)
{
  if (FCancel || FQuit || paused == FPaused)
    return;
  FPaused = paused;
  if (paused)
    FGate.Close();
  else
    FGate.Open();
}

void TRunTasks::Cancel()
{
  FCancel = true;
  // A launcher held at the gate must still come to its end.
  FGate.Open();
}

void TRunTasks::WhenTerminated(std::function<void(int exitCode)> done, std::function<bool()> cancelRequested)
{
  FDone = std::move(done);
  FCancelRequested = std::move(cancelRequested);
  FWatch.disconnect();
  connect(&FWatch, &QTimer::timeout, this, [this] {
    if (FCancelRequested && !FCancel && FCancelRequested())
      Cancel();
    if (!FTerminated)
      return;
    FWatch.stop();
    // Posted after the reports of failed starts, which the launcher's
    // thread posted before its end; not on the launcher, which done may
    // destroy.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::exchange(FDone, nullptr), code = int(FExitCode)] { done(code); },
        Qt::QueuedConnection);
  });
  FWatch.start(PollMs);
}

void TRunTasks::run()
{
  try {
    for (;;) {
      FGate.Wait();
      StartWaiting();
      WatchRunning();
      if (DropEnded())
        return;
      msleep(PassPauseMs);
    }
  } catch (...) {
    // Nobody would watch the instances any more: they end with the launcher.
    try {
      FCancel = true;
      FEndGraceMs = 0;
      Record(AbortedCode);
      do {
        StartWaiting();
        WatchRunning();
      } while (!DropEnded());
    } catch (...) {
      QMutexLocker lock(&FLock);
      FTerminated = true;
    }
  }
}

void TRunTasks::StartWaiting()
{
  QMutexLocker lock(&FLock);
  for (size_t i = 0; i < FTasks.size(); ++i) {
    TEntry& e = FTasks[i];
    if (e.State != TState::Waiting)
      continue;
    if (FCancel || FQuit) {
      e.State = TState::Ended;
      Record(AbortedCode);
      continue;
    }
    TProcessCall call;
    call.Program = FProgram;
    call.Arguments = FOptions + QStringList{CmdOptionInt(QStringLiteral("xinst"), int(i) + 1), QStringLiteral("--"),
                                            e.TaskFile};
    call.ForwardOutput = true;
    try {
      e.Process = StartProcess(call);
      e.State = TState::Running;
    } catch (const EProcessError& error) {
      e.State = TState::Ended;
      Record(AbortedCode);
      emit StartFailed(SafeFormat(_("Error on starting Tarnwick: %s"), {error.Message()}));
    }
  }
}

void TRunTasks::WatchRunning()
{
  std::vector<std::pair<size_t, QProcess*>> running;
  {
    QMutexLocker lock(&FLock);
    for (size_t i = 0; i < FTasks.size(); ++i)
      if (FTasks[i].State == TState::Running)
        running.emplace_back(i, FTasks[i].Process);
  }
  if (FCancel)
    EndInstances(running);
  for (auto& [index, process] : running) {
    const int result = WaitForProcess(process, WatchStepMs, false);
    if (result == ProcResult::TimedOut)
      continue;
    // A signal ended it: it did not finish its backup.
    Record(ProcessRan(result) ? ProcessExitCode(result) : AbortedCode);
    QMutexLocker lock(&FLock);
    FTasks[index].Process = nullptr;
    FTasks[index].State = TState::Ended;
  }
}

void TRunTasks::EndInstances(const std::vector<std::pair<size_t, QProcess*>>& running)
{
  if (!FCancelClock.isValid()) {
    FCancelClock.start();
    // A terminate request lets an instance close its log and end as aborted.
    for (const auto& entry : running)
      entry.second->terminate();
  }
  if (FCancelClock.hasExpired(FEndGraceMs))
    for (const auto& entry : running)
      entry.second->kill();
}

bool TRunTasks::DropEnded()
{
  QMutexLocker lock(&FLock);
  std::erase_if(FTasks, [](const TEntry& e) { return e.State == TState::Ended; });
  // Under the lock, so that no task is added to a launcher that has ended.
  if (FTasks.empty())
    FTerminated = true;
  return FTerminated;
}

void TRunTasks::Record(int exitCode)
{
  FExitCode = MostSevereExitCode(FExitCode, exitCode);
}
