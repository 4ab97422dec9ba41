#pragma once
// Waiting for the automatic backups that start after the logon pass: the
// daily-at slots at their time (the schedule timer, every 10 s) and the
// logoff slots when the session ends. The end of a session reaches the
// program as SIGTERM; while logoff slots are pending the program holds a
// delay inhibitor of logind, so that a shutdown waits for their runs.
//
// Main thread only; the application's event loop drives the waits, which
// report their end through a callback.

#include "backup/RunEnumsFwd.h"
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

// Calls done(true) when seconds have passed, or done(false) as soon as
// stop (asked every 100 ms) says so. Returns at once.
void AfterSeconds(int seconds, std::function<void(bool elapsed)> done, std::function<bool()> stop = {});

// The logoff pass; its exit code. A failed slot's number and code go into
// [Config] LastError of iniName (when not empty).
// result (when given) receives the pass's TBuResult.
int RunLogoffSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
                   TBuResult* result = nullptr);

// Runs timed slots until an interrupt arrives, no slot needs the program
// any more or stopWaiting says so (the user asks for the main window);
// after an interrupt the logoff pass (logoffStarting is called first).
// Returns at once; done gets the combined exit code. autoTasks and hooks
// stay until done is called.
void WaitForPendingSlots(TAutoTaskList& autoTasks, const TAutoRunHooks& hooks, const QString& iniName,
                         std::function<void()> logoffStarting, std::function<bool()> stopWaiting,
                         std::function<void(int exitCode)> done);
