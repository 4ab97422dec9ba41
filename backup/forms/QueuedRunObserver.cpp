#include "backup/forms/QueuedRunObserver.h"

#include "backup/forms/ZeigFortschritt.h"

TQueuedRunObserver::TQueuedRunObserver(TZeigFortschritt& window) : TQueuedObserver(window, &window) {}

void TQueuedRunObserver::ShowProgress(const TProgressStart& start)
{
  Post([start](TZeigFortschritt& w) { w.ShowProgress(start); });
}

void TQueuedRunObserver::CloseProgress()
{
  Post([](TZeigFortschritt& w) { w.CloseProgress(); });
}

void TQueuedRunObserver::SetDestination(const QString& dest)
{
  Post([dest](TZeigFortschritt& w) { w.SetDestination(dest); });
}

void TQueuedRunObserver::UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt,
                                      qint64 size)
{
  Post([=](TZeigFortschritt& w) { w.UpdatePrompt(source, hint, prompt, size); });
}

void TQueuedRunObserver::SetPrompt(const QString& prompt)
{
  Post([prompt](TZeigFortschritt& w) { w.SetPrompt(prompt); });
}

void TQueuedRunObserver::SetAction(TFileAction action)
{
  Post([action](TZeigFortschritt& w) { w.SetAction(action); });
}

void TQueuedRunObserver::SetStatus(int index, const QString& text)
{
  Post([index, text](TZeigFortschritt& w) { w.SetStatus(index, text); });
}

void TQueuedRunObserver::SetProgress(const TProgressValues& values)
{
  Post([values](TZeigFortschritt& w) { w.SetProgress(values); });
}

void TQueuedRunObserver::SetTotalAmount(const QString& text)
{
  Post([text](TZeigFortschritt& w) { w.SetTotalAmount(text); });
}

void TQueuedRunObserver::SetLockStatus(int status)
{
  Post([status](TZeigFortschritt& w) { w.SetLockStatus(status); });
}

void TQueuedRunObserver::SetContinuous(bool continuous)
{
  Post([continuous](TZeigFortschritt& w) { w.SetContinuous(continuous); });
}

bool TQueuedRunObserver::SelectTimeSlot(TTimePeriod& period)
{
  return AskWindow<bool>([&](TZeigFortschritt& w) { return w.SelectTimeSlot(period); });
}

void TQueuedRunObserver::ShowMailStatus(const QString& text)
{
  Post([text](TZeigFortschritt& w) { w.ShowMailStatus(text); });
}

void TQueuedRunObserver::SetMailProgress(int percent)
{
  Post([percent](TZeigFortschritt& w) { w.SetMailProgress(percent); });
}

bool TQueuedRunObserver::MailCancelled()
{
  return AskWindow<bool>([](TZeigFortschritt& w) { return w.MailCancelled(); });
}

void TQueuedRunObserver::CloseMailStatus()
{
  Post([](TZeigFortschritt& w) { w.CloseMailStatus(); });
}

int TQueuedRunObserver::ShowStatus(const TRunStatusView& view)
{
  return AwaitOnGui<int>([this, view](std::function<void(int)> done) { FWindow.OpenStatus(view, std::move(done)); });
}

void TQueuedRunObserver::ViewLog(const QString& logFile)
{
  CallOnGui([&] { FWindow.ViewLog(logFile); });
}

TJobResult RunJobWithWindow(TZeigFortschritt& window, const std::function<TJobResult(TRunObserver& observer)>& job)
{
  TQueuedRunObserver observer(window);
  TJobResult result;
  TJobThread thread([&] { result = job(observer); });
  thread.Wait();
  return result;
}
