#include "backup/forms/QueuedRunObserver.h"

#include "backup/forms/ZeigFortschritt.h"
#include "ui/JobThread.h"

#include <QPointer>

TQueuedRunObserver::TQueuedRunObserver(TZeigFortschritt& window) : FWindow(window) {}

namespace {

// The window may be gone when a posted line arrives (the program ends).
template <class F>
void Post(TZeigFortschritt& window, F f)
{
  PostToGui([w = QPointer<TZeigFortschritt>(&window), f = std::move(f)] {
    if (w)
      f(*w);
  });
}

}  // namespace

void TQueuedRunObserver::Progress(const TJobProgress& progress)
{
  Post(FWindow, [progress](TZeigFortschritt& w) { w.Progress(progress); });
}

void TQueuedRunObserver::CurrentItem(const QString& item)
{
  Post(FWindow, [item](TZeigFortschritt& w) { w.CurrentItem(item); });
}

void TQueuedRunObserver::ItemProgress(const TJobProgress& progress)
{
  Post(FWindow, [progress](TZeigFortschritt& w) { w.ItemProgress(progress); });
}

void TQueuedRunObserver::LogLine(const QString& line, int level)
{
  Post(FWindow, [line, level](TZeigFortschritt& w) { w.LogLine(line, level); });
}

TJobAnswer TQueuedRunObserver::Ask(const TJobQuestion& question, TModalResult& button)
{
  TJobAnswer answer = TJobAnswer::Cancel;
  CallOnGui([&] { answer = FWindow.Ask(question, button); });
  return answer;
}

TJobAnswer TQueuedRunObserver::AskPassword(const TPasswordQuestion& question, QString& password)
{
  TJobAnswer answer = TJobAnswer::Cancel;
  CallOnGui([&] { answer = FWindow.AskPassword(question, password); });
  return answer;
}

void TQueuedRunObserver::ShowProgress(const TProgressStart& start)
{
  Post(FWindow, [start](TZeigFortschritt& w) { w.ShowProgress(start); });
}

void TQueuedRunObserver::CloseProgress()
{
  Post(FWindow, [](TZeigFortschritt& w) { w.CloseProgress(); });
}

void TQueuedRunObserver::SetDestination(const QString& dest)
{
  Post(FWindow, [dest](TZeigFortschritt& w) { w.SetDestination(dest); });
}

void TQueuedRunObserver::UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt,
                                      qint64 size)
{
  Post(FWindow, [=](TZeigFortschritt& w) { w.UpdatePrompt(source, hint, prompt, size); });
}

void TQueuedRunObserver::SetPrompt(const QString& prompt)
{
  Post(FWindow, [prompt](TZeigFortschritt& w) { w.SetPrompt(prompt); });
}

void TQueuedRunObserver::SetAction(TFileAction action)
{
  Post(FWindow, [action](TZeigFortschritt& w) { w.SetAction(action); });
}

void TQueuedRunObserver::SetStatus(int index, const QString& text)
{
  Post(FWindow, [index, text](TZeigFortschritt& w) { w.SetStatus(index, text); });
}

void TQueuedRunObserver::SetProgress(const TProgressValues& values)
{
  Post(FWindow, [values](TZeigFortschritt& w) { w.SetProgress(values); });
}

void TQueuedRunObserver::SetTotalAmount(const QString& text)
{
  Post(FWindow, [text](TZeigFortschritt& w) { w.SetTotalAmount(text); });
}

void TQueuedRunObserver::SetLockStatus(int status)
{
  Post(FWindow, [status](TZeigFortschritt& w) { w.SetLockStatus(status); });
}

void TQueuedRunObserver::SetContinuous(bool continuous)
{
  Post(FWindow, [continuous](TZeigFortschritt& w) { w.SetContinuous(continuous); });
}

bool TQueuedRunObserver::SelectTimeSlot(TTimePeriod& period)
{
  bool chosen = false;
  CallOnGui([&] { chosen = FWindow.SelectTimeSlot(period); });
  return chosen;
}

void TQueuedRunObserver::ShowMailStatus(const QString& text)
{
  Post(FWindow, [text](TZeigFortschritt& w) { w.ShowMailStatus(text); });
}

void TQueuedRunObserver::SetMailProgress(int percent)
{
  Post(FWindow, [percent](TZeigFortschritt& w) { w.SetMailProgress(percent); });
}

bool TQueuedRunObserver::MailCancelled()
{
  bool cancelled = false;
  CallOnGui([&] { cancelled = FWindow.MailCancelled(); });
  return cancelled;
}

void TQueuedRunObserver::CloseMailStatus()
{
  Post(FWindow, [](TZeigFortschritt& w) { w.CloseMailStatus(); });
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
