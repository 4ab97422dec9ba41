/*
 * Carries a run's calls from its worker thread to the progress window on the GUI thread, and ties
 * the lifetimes of job, thread and window together. View updates are posted with copies of their
 * arguments, while calls needing an answer hold the run until it is there. TWindowedJob first
 * adopts the window, then starts the job with the observer, and on destruction undoes both in
 * reverse.
 */
#include "backup/forms/QueuedRunObserver.h"

#include "backup/JobResult.h"
#include "backup/forms/ProgressWindow.h"

#include <QApplication>

TQueuedRunObserver::TQueuedRunObserver(TProgressWindow& window) : TQueuedObserver(window, &window) {}

void TQueuedRunObserver::ShowProgress(const TProgressStart& start)
{
  // Captured by value, since the lambda may run after this call has returned and the caller's
  // start is gone.
  Post([start](TProgressWindow& w) { w.ShowProgress(start); });
}

void TQueuedRunObserver::CloseProgress()
{
  Post([](TProgressWindow& w) { w.CloseProgress(); });
}

void TQueuedRunObserver::SetDestination(const QString& dest)
{
  Post([dest](TProgressWindow& w) { w.SetDestination(dest); });
}

void TQueuedRunObserver::UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt,
                                      qint64 size)
{
  Post([=](TProgressWindow& w) { w.UpdatePrompt(source, hint, prompt, size); });
}

void TQueuedRunObserver::SetPrompt(const QString& prompt)
{
  Post([prompt](TProgressWindow& w) { w.SetPrompt(prompt); });
}

void TQueuedRunObserver::SetAction(TFileAction action)
{
  Post([action](TProgressWindow& w) { w.SetAction(action); });
}

void TQueuedRunObserver::SetStatus(int index, const QString& text)
{
  Post([index, text](TProgressWindow& w) { w.SetStatus(index, text); });
}

void TQueuedRunObserver::SetProgress(const TProgressValues& values)
{
  Post([values](TProgressWindow& w) { w.SetProgress(values); });
}

void TQueuedRunObserver::SetTotalAmount(const QString& text)
{
  Post([text](TProgressWindow& w) { w.SetTotalAmount(text); });
}

void TQueuedRunObserver::SetLockStatus(int status)
{
  Post([status](TProgressWindow& w) { w.SetLockStatus(status); });
}

void TQueuedRunObserver::SetContinuous(bool continuous)
{
  Post([continuous](TProgressWindow& w) { w.SetContinuous(continuous); });
}

bool TQueuedRunObserver::SelectTimeSlot(TTimePeriod& period)
{
  // Capturing by reference is sound only because the run's thread waits here; the window writes
  // its choice straight into the caller's period.
  return AskWindow<bool>([&](TProgressWindow& w) { return w.SelectTimeSlot(period); });
}

void TQueuedRunObserver::ShowMailStatus(const QString& text)
{
  Post([text](TProgressWindow& w) { w.ShowMailStatus(text); });
}

void TQueuedRunObserver::SetMailProgress(int percent)
{
  Post([percent](TProgressWindow& w) { w.SetMailProgress(percent); });
}

bool TQueuedRunObserver::MailCancelled()
{
  return AskWindow<bool>([](TProgressWindow& w) { return w.MailCancelled(); });
}

void TQueuedRunObserver::CloseMailStatus()
{
  Post([](TProgressWindow& w) { w.CloseMailStatus(); });
}

int TQueuedRunObserver::ShowStatus(const TRunStatusView& view)
{
  // The window opens the view and keeps done; the int later passed to done becomes the return
  // value.
  return AwaitOnGui<int>([this, view](std::function<void(int)> done) { FWindow.OpenStatus(view, std::move(done)); });
}

void TQueuedRunObserver::ViewLog(const QString& logFile)
{
  CallOnGui([&] { FWindow.ViewLog(logFile); });
}

bool AdoptByModalDialog(TProgressWindow& window)
{
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || window.parentWidget() || modal == &window)
    return false;
  // Passing the flags keeps it a top-level window; setParent without them would embed it in the
  // dialog. Reparenting also hides it, so it must be shown afterwards.
  window.setParent(modal, window.windowFlags());
  window.setWindowModality(Qt::ApplicationModal);
  return true;
}

void ReleaseFromDialog(TProgressWindow& window, bool adopted)
{
  if (!adopted)
    return;
  // Without this the dialog would delete the window along with its other children.
  window.setParent(nullptr, window.windowFlags());
  window.setWindowModality(Qt::NonModal);
}

TWindowedJob::TWindowedJob(TProgressWindow& window, std::function<TJobResult(TRunObserver& observer)> job,
                           std::function<void(const TJobResult& result)> done)
    : FWindow(window), FAdopted(AdoptByModalDialog(window)), FObserver(window)
{
  // Started last, because the job uses FObserver and FResult at once. FResult is written on the
  // job's thread and read by done after the job has ended.
  FThread = std::make_unique<TJobThread>([this, job = std::move(job)] { FResult = job(FObserver); },
                                         [this, done = std::move(done)] { done(FResult); });
}

TWindowedJob::~TWindowedJob()
{
  // The thread goes first: until the job has ended it may still use the observer and the window.
  FThread.reset();
  ReleaseFromDialog(FWindow, FAdopted);
}

bool TWindowedJob::Finished() const
{
  return FThread->Finished();
}
