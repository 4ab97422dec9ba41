/*
 * Runs one job at a time on its own thread; a set FRun means running.
 */
#include "programs/common/forms/WindowRun.h"

#include "ui/JobThread.h"

#include <QCloseEvent>
#include <QWidget>

TWindowRun::TWindowRun(QWidget& window) : FWindow(&window) {}

TWindowRun::~TWindowRun() = default;

bool TWindowRun::Start(std::function<void()> job, std::function<void()> ended)
{
  if (FRun)
    return false;
  // Emptying FRun before ended is called lets ended start the next run; the posted call destroys
  // the old thread object later.
  FRun = std::make_unique<TJobThread>(std::move(job), [this, ended = std::move(ended)] {
    // Gone once this call has ended.
    PostToGui([done = std::shared_ptr<TJobThread>(std::move(FRun))] {});
    if (ended)
      ended();
    if (FCloseAfterRun && FWindow)
      FWindow->close();
  });
  return true;
}

bool TWindowRun::HoldClose(QCloseEvent* event)
{
  if (!FRun)
    return false;
  FCloseAfterRun = true;
  if (FWindow)
    FWindow->hide();
  event->ignore();
  return true;
}
