#pragma once
// Waiting for the automatic backups that start after the logon pass: the
// daily-at slots at their time (the schedule timer, every 10 s) and the
// logoff slots when the session ends. The end of a session reaches the
// program as SIGTERM; while logoff slots are pending the program holds a
// delay inhibitor of logind, so that a shutdown waits for their runs.
//
// Main thread only; the waits run the event loop.

#include "main/AutoRuns.h"
#include "platform/LoginSessions.h"

#include <functional>
#include <optional>

// The delay inhibitor while logoff slots are pending.
class TLogoffHold {
public:
  explicit TLogoffHold(const TAutoTaskList& autoTasks) : FSlots(autoTasks) {}
  // Takes or drops the inhibitor as the slots now ask.
  void Update();
  bool Held() const { return FLock && FLock->Held(); }
  void Release() { FLock.reset(); }

private:
  const TAutoTaskList& FSlots;
  std::optional<TLogindInhibitor> FLock;
};

// Waits seconds on a timer, serving events, until stop (polled every
// 100 ms) says so. False when stopped.
bool WaitServingEvents(int seconds, const std::function<bool()>& stop = {});

// The logoff pass; its exit code. A failed slot's number and code go into
// [Config] LastError of iniName (when not empty).
// result (when given) receives the pass's TBuResult.
int RunLogoffSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
                   TBuResult* result = nullptr);

// Runs timed slots until an interrupt arrives, no slot needs the program
// any more or stopWaiting says so (the user asks for the main window);
// after an interrupt the logoff pass (logoffStarting is called first). The
// combined exit code.
int WaitForPendingSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
                        const std::function<void()>& logoffStarting, const std::function<bool()>& stopWaiting);
