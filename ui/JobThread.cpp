/*
 * Runs a job on a QThread of its own and hands calls over to the GUI thread through the
 * application's event queue. An exception of the job is caught on its thread, kept in FError and
 * thrown again by the queued finished callback. The destructor waits, so the job cannot outlive
 * FError, to which the thread holds a reference.
 */
#include "ui/JobThread.h"

#include <QCoreApplication>

class TJobThread::TThread : public QThread {
public:
  TThread(std::function<void()> job, std::exception_ptr& error) : FJob(std::move(job)), FError(error) {}

protected:
  void run() override
  {
    try {
      FJob();
    } catch (...) {
      FError = std::current_exception();
    }
  }

private:
  std::function<void()> FJob;
  std::exception_ptr& FError;
};

TJobThread::TJobThread(std::function<void()> job, std::function<void()> finished)
    : FThread(std::make_unique<TThread>(std::move(job), FError))
{
  if (finished)
    QObject::connect(FThread.get(), &QThread::finished, FThread.get(), [this, finished = std::move(finished)] {
      // The signal is emitted while the thread is still winding up, so its real end is awaited
      // first.
      FThread->wait();
      if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
      finished();
    }, Qt::QueuedConnection);
  FThread->start();
}

TJobThread::~TJobThread()
{
  FThread->wait();
}

bool TJobThread::Finished() const
{
  return FThread->isFinished();
}

void RunThenOnGui(std::function<void()> work, std::function<void()> then)
{
  // The thread ends after then has returned: its end is posted.
  auto holder = std::make_shared<std::unique_ptr<TJobThread>>();
  *holder = std::make_unique<TJobThread>(std::move(work), [holder, then = std::move(then)] {
    // The callback holds holder, which owns the thread that holds the callback; the reset breaks
    // this cycle.
    PostToGui([holder] { holder->reset(); });
    then();
  });
}

bool OnGuiThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void PostToGui(std::function<void()> fn)
{
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void CallOnGui(const std::function<void()>& fn)
{
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking call queued to its own thread would wait for itself for ever, so fn runs directly.
  if (!app || OnGuiThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}
