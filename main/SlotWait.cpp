/*
 * Keeps the program alive on the event loop for backup slots that start later, without blocking
 * the caller. WaitForPendingSlots creates one TSlotWait, whose two timers both lead to End: one
 * after a round of timed slots leaves nothing pending, the other on an interrupt or a request to
 * stop waiting. End runs the logoff pass while the shutdown inhibitor is still held, and only then
 * releases it and reports the combined exit code. The slots and hooks are used by reference
 * throughout.
 */
#include "main/SlotWait.h"

#include "backup/RunEnumsFwd.h"
#include "backup/TaskEnums.h"
#include "foundation/Exceptions.h"
#include "foundation/Interaction.h"
#include "foundation/Translation.h"
#include "main/ExitCodes.h"
#include "main/ProgramSettings.h"
#include "platform/InterruptSignals.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr int ScheduleIntervalMs = 10000;
constexpr int PollMs = 100;

// Slots that start later by themselves: timed and logoff slots.
bool SlotsPending(const TAutoTaskList& autoTasks)
{
  // A free slot does not count, even if its mode is one of the three.
  for (int i = 0; i < autoTasks.Count(); ++i) {
    const TAutoStart mode = autoTasks[i].BuProcess;
    if (!autoTasks[i].IsFree() &&
        (mode == TAutoStart::asDailyAt || mode == TAutoStart::asLogoff || mode == TAutoStart::asWeekDay))
      return true;
  }
  return false;
}

}  // namespace

void TLogoffHold::Update()
{
  // A lock object that failed to get the inhibitor counts as not held, so each further call tries
  // again; one that is held is left alone.
  if (!FSlots.LogOffActive()) {
    FLock.reset();
  } else if (!Held()) {
    QString error;
    FLock.emplace(QStringLiteral("shutdown"), QStringLiteral("Tarnwick"), _("Automatic backups at logoff"),
                  QStringLiteral("delay"), &error);
    if (!FLock->Held())
      std::fprintf(stderr, "%s\n", qPrintable(_("A shutdown will not wait for the backups at logoff: %1").arg(error)));
  }
}

void AfterSeconds(int seconds, std::function<void(bool elapsed)> done, std::function<bool()> stop)
{
  auto* poll = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Widened before multiplying: 3,000,000 s is 3,000,000,000 ms, which an int cannot hold.
  const qint64 ms = qint64(seconds) * 1000;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, ms, done = std::move(done), stop = std::move(stop)] {
    // When stop and the end of the time fall into the same tick, stop wins and done gets false.
    const bool stopped = stop && stop();
    if (!stopped && !clock->hasExpired(ms))
      return;
    // Stopped before done runs, so an event loop inside done cannot fire it again; deleteLater,
    // because this lambda belongs to the timer being deleted.
    poll->stop();
    poll->deleteLater();
    done(!stopped);
  });
  // Short waits poll faster: 0 s gives a 1 ms timer, 5 s the usual 100 ms.
  poll->start(std::min<qint64>(PollMs, std::max<qint64>(ms, 1)));
}

int RunLogoffSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName, TBuResult* result)
{
  TAutoRunner runner(autoTasks, hooks);
  const TBuResult pass = runner.RunAutoTasks(QString(), TAutoRunKind::Logoff, TInteraction::iaNone);
  if (result)
    *result = pass;
  if (runner.LastError() != 0 && !iniName.isEmpty()) {
    // A failure to store the error is only printed; the exit code still tells of the backups
    // alone.
    try {
      SaveLastError(iniName, runner.LastError());
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    }
  }
  return runner.ExitCode();
}

namespace {

// The wait for the later slots: the schedule timer runs the timed ones, the
// poll notices an interrupt or the request for the window.
class TSlotWait : public QObject {
public:
  TSlotWait(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
            std::function<void()> logoffStarting, std::function<bool()> stopWaiting, std::function<void(int)> done)
      : FSlots(autoTasks), FHooks(hooks), FIniName(iniName), FTimed(autoTasks, hooks), FHold(autoTasks),
        FLogoffStarting(std::move(logoffStarting)), FStopWaiting(std::move(stopWaiting)), FDone(std::move(done))
  {
    FHold.Update();
    connect(&FSchedule, &QTimer::timeout, this, [this] {
      FTimed.RunTimedSlots();
      if (!SlotsPending(FSlots))
        End();
    });
    FSchedule.start(ScheduleIntervalMs);
    connect(&FPoll, &QTimer::timeout, this, [this] {
      if (InterruptRequested() || (FStopWaiting && FStopWaiting()))
        End();
    });
    FPoll.start(PollMs);
  }

private:
  void End()
  {
    // FDone also marks an ended wait: the first end empties it, so a second call before the
    // deletion does nothing.
    if (!FDone)
      return;
    FSchedule.stop();
    FPoll.stop();
    int exitCode = FTimed.ExitCode();
    // A wait ended by stopWaiting skips the logoff slots; they run only after an interrupt.
    if (InterruptRequested() && FSlots.LogOffActive()) {
      if (FLogoffStarting)
        FLogoffStarting();
      exitCode = CombineExitCodes(exitCode, RunLogoffSlots(FSlots, FHooks, FIniName));
    }
    // Released after the logoff pass, since the shutdown may go on from here.
    FHold.Release();
    deleteLater();
    // The slots belong to the caller, who may let them go now.
    std::exchange(FDone, nullptr)(exitCode);
  }

  TAutoTaskList& FSlots;
  const TAutoRunHooks& FHooks;
  const QString FIniName;
  TAutoRunner FTimed;
  TLogoffHold FHold;
  std::function<void()> FLogoffStarting;
  std::function<bool()> FStopWaiting;
  std::function<void(int)> FDone;
  QTimer FSchedule;
  QTimer FPoll;
};

}  // namespace

void WaitForPendingSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
                         std::function<void()> logoffStarting, std::function<bool()> stopWaiting,
                         std::function<void(int exitCode)> done)
{
  if (!SlotsPending(autoTasks)) {
    // Here done runs before this function returns, so the caller must be ready for it at once.
    done(0);
    return;
  }
  // Nobody keeps the pointer: the object deletes itself in End.
  new TSlotWait(autoTasks, hooks, iniName, std::move(logoffStarting), std::move(stopWaiting), std::move(done));
}
