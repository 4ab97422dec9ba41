#include "ui/JobThread.h"

#include <QCoreApplication>
#include <QEventLoop>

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

void TJobThread::Wait()
{
  if (!FThread->isFinished()) {
    // The one wait of a caller that needs the result at once.
    QEventLoop loop;
    QObject::connect(FThread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!FThread->isFinished())
      loop.exec();
  }
  FThread->wait();
  // What the run posted last is drawn before its caller goes on.
  QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
  if (FError)
    std::rethrow_exception(std::exchange(FError, nullptr));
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
  if (!app || OnGuiThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}
