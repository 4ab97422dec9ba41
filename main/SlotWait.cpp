#include "main/SlotWait.h"

#include "foundation/Exceptions.h"
#include "foundation/Translation.h"
#include "main/ExitCodes.h"
#include "main/ProgramSettings.h"
#include "platform/InterruptSignals.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int ScheduleIntervalMs = 10000;

// Slots that start later by themselves: timed and logoff slots.
bool SlotsPending(const TAutoTaskList& autoTasks)
{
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

bool WaitServingEvents(int seconds, const std::function<bool()>& stop)
{
  QEventLoop loop;
  QTimer::singleShot(qint64(seconds) * 1000, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (stop && stop())
      loop.quit();
  });
  poll.start(100);
  loop.exec();
  return !(stop && stop());
}

int RunLogoffSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName, TBuResult* result)
{
  TAutoRunner runner(autoTasks, hooks);
  const TBuResult pass = runner.RunAutoTasks(QString(), TAutoRunKind::Logoff, TInteraction::iaNone);
  if (result)
    *result = pass;
  if (runner.LastError() != 0 && !iniName.isEmpty()) {
    try {
      SaveLastError(iniName, runner.LastError());
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    }
  }
  return runner.ExitCode();
}

int WaitForPendingSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
                        const std::function<void()>& logoffStarting, const std::function<bool()>& stopWaiting)
{
  if (!SlotsPending(autoTasks))
    return 0;
  TAutoRunner timed(autoTasks, hooks);
  TLogoffHold hold(autoTasks);
  hold.Update();
  QEventLoop loop;
  QTimer schedule;
  QObject::connect(&schedule, &QTimer::timeout, &loop, [&] {
    timed.RunTimedSlots();
    if (!SlotsPending(autoTasks))
      loop.quit();
  });
  schedule.start(ScheduleIntervalMs);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (InterruptRequested() || (stopWaiting && stopWaiting()))
      loop.quit();
  });
  poll.start(100);
  loop.exec();
  int exitCode = timed.ExitCode();
  if (InterruptRequested() && autoTasks.LogOffActive()) {
    if (logoffStarting)
      logoffStarting();
    exitCode = CombineExitCodes(exitCode, RunLogoffSlots(autoTasks, hooks, iniName));
  }
  return exitCode;
}
