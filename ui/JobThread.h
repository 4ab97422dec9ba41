#pragma once
// A run on a thread of its own while its window only shows it. The run
// talks to the window through an observer that hands every call to the GUI
// thread: what it tells is posted and drawn there (the window keeps the
// values and redraws them on its timer), what it asks blocks the run's
// thread until the GUI thread has the answer. Cancel and Pause reach the
// run through its atomic TRunControl, so the window reacts at once however
// busy the run is.
//
// Threads: TJobThread is made, waited for and destroyed on the GUI thread;
// PostToGui, CallOnGui and AwaitOnGui are called from the run's thread (on
// the GUI thread they call at once).

#include <QThread>

#include <exception>
#include <functional>
#include <future>
#include <memory>

class TJobThread {
public:
  // Starts job on a new thread; an exception of the job is raised again by
  // Wait. A window that goes on meanwhile passes finished, which the GUI
  // thread calls when the job has ended (an exception of the job then ends
  // the program, as one on the GUI thread would); finished must not destroy
  // the TJobThread itself, only post that.
  explicit TJobThread(std::function<void()> job, std::function<void()> finished = {});
  // Waits for the job's end: a job is never left running without its window.
  ~TJobThread();
  TJobThread(const TJobThread&) = delete;
  TJobThread& operator=(const TJobThread&) = delete;

  // Returns when the job has ended, handling the GUI thread's events
  // meanwhile (the window's buttons and timers, the questions of the run),
  // for a caller that needs the job's result before it goes on.
  void Wait();
  bool Finished() const;

private:
  class TThread;
  std::unique_ptr<TThread> FThread;
  std::exception_ptr FError;
};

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
