#pragma once
// The run a companion program's window starts (a group of backups, a
// schedule's step, a profile's backup): on a thread of its own, while the
// window stays usable and answers the run's questions. Closing the window
// only hides it while the run goes on; it closes once the run has ended.
//
// GUI thread only.

#include <QPointer>

#include <functional>
#include <memory>

class QCloseEvent;
class QWidget;
class TJobThread;

class TWindowRun {
public:
  explicit TWindowRun(QWidget& window);
  // Waits for a run still going (a window destroyed without being closed).
  ~TWindowRun();
  TWindowRun(const TWindowRun&) = delete;
  TWindowRun& operator=(const TWindowRun&) = delete;

  // Starts job, unless one runs; ended is called on the GUI thread after it.
  bool Start(std::function<void()> job, std::function<void()> ended);
  bool Running() const { return FRun != nullptr; }
  // For the window's closeEvent: true (the event ignored, the window
  // hidden) while a run goes on.
  bool HoldClose(QCloseEvent* event);

private:
  QPointer<QWidget> FWindow;
  std::unique_ptr<TJobThread> FRun;
  bool FCloseAfterRun = false;
};
