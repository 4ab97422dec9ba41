#pragma once
// A run on a thread of its own while its window only shows it. The run
// talks to the window through an observer that hands every call to the GUI
// thread: what it tells is posted and drawn there (the window keeps the
// values and redraws them on its timer), what it asks blocks the run's
// thread until the GUI thread has the answer. Cancel and Pause reach the
// run through its atomic TRunControl, so the window reacts at once however
// busy the run is.
//
// Threads: TJobThread is made and destroyed on the GUI thread;
// PostToGui, CallOnGui and AwaitOnGui are called from the run's thread (on
// the GUI thread they call at once).

#include "foundation/JobObserver.h"
#include "foundation/MsgTypes.h"

#include <QPointer>
#include <QThread>

#include <exception>
#include <functional>
#include <future>
#include <memory>

class TJobThread {
public:
  // Starts job on a new thread. finished is called on the GUI thread when
  // the job has ended (an exception of the job then ends the program, as
  // one on the GUI thread would); finished must not destroy the TJobThread
  // itself, only post that.
  explicit TJobThread(std::function<void()> job, std::function<void()> finished = {});
  // Waits for the job's end: a job is never left running without its window.
  ~TJobThread();
  TJobThread(const TJobThread&) = delete;
  TJobThread& operator=(const TJobThread&) = delete;

  bool Finished() const;

private:
  class TThread;
  std::unique_ptr<TThread> FThread;
  std::exception_ptr FError;
};

// Runs work on a thread of its own, then then on the GUI thread; for
// steps that go on from one run to the next and reach their windows
// through CallOnGui. GUI thread.
void RunThenOnGui(std::function<void()> work, std::function<void()> then);

// True on the thread of the application (the GUI thread).
bool OnGuiThread();
// Runs fn on the GUI thread later, in the order posted.
void PostToGui(std::function<void()> fn);
// Runs fn on the GUI thread and returns when it has: the questions of a run.
void CallOnGui(const std::function<void()>& fn);

template <class T>
T CallOnGui(const std::function<T()>& fn)
{
  T result{};
  CallOnGui(std::function<void()>([&] { result = fn(); }));
  return result;
}

// Starts open on the GUI thread, which shows something (the status view)
// and calls done with its result when the user has chosen; the run's
// thread waits for that. On the GUI thread itself nothing could answer
// while it waits, so there open must call done before it returns.
template <class T>
T AwaitOnGui(const std::function<void(std::function<void(T)> done)>& open)
{
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  auto done = [promise](T value) {
    try {
      promise->set_value(value);
    } catch (const std::future_error&) {
      // answered twice: the first answer holds
    }
  };
  if (OnGuiThread())
    open(done);
  else
    PostToGui([open, done] { open(done); });
  return answer.get();
}

// The job interface of a run handed to its window on the GUI thread: what
// the run tells is posted (dropped when the window has gone), what it asks
// waits for the window's answer. Base is TJobObserver or an engine's
// extension of it; a queued observer of an extension forwards the
// extension's calls with Post and Ask in the same way.
template <class Base, class Window>
class TQueuedObserver : public Base {
public:
  // guard: the window as a QObject, whose end drops what is still posted.
  TQueuedObserver(Window& window, QObject* guard) : FWindow(window), FGuard(guard) {}

  void Progress(const TJobProgress& progress) override
  {
    Post([progress](Window& w) { w.Progress(progress); });
  }
  void CurrentItem(const QString& item) override
  {
    Post([item](Window& w) { w.CurrentItem(item); });
  }
  void ItemProgress(const TJobProgress& progress) override
  {
    Post([progress](Window& w) { w.ItemProgress(progress); });
  }
  void LogLine(const QString& line, int level) override
  {
    Post([line, level](Window& w) { w.LogLine(line, level); });
  }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    return AskWindow<TJobAnswer>([&](Window& w) { return w.Ask(question, button); });
  }
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override
  {
    return AskWindow<TJobAnswer>([&](Window& w) { return w.AskPassword(question, password); });
  }
  bool Unattended() const override { return false; }

protected:
  template <class F>
  void Post(F f)
  {
    if (OnGuiThread()) {
      f(FWindow);
      return;
    }
    PostToGui([window = &FWindow, guard = FGuard, f = std::move(f)] {
      if (guard)
        f(*window);
    });
  }
  template <class T, class F>
  T AskWindow(F f)
  {
    T answer{};
    CallOnGui(std::function<void()>([&] { answer = f(FWindow); }));
    return answer;
  }
  Window& FWindow;

private:
  QPointer<QObject> FGuard;
};
