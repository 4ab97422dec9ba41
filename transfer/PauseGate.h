#pragma once
// The pause gate of a worker: a manual-reset event. The user-interface thread
// closes it to pause and opens it to go on; the worker (and the cipher that
// serves it) waits on it before each block. Open when created. Any thread.

#include <condition_variable>
#include <mutex>

class TPauseGate {
public:
  void Close()
  {
    std::lock_guard lock(FMutex);
    FOpen = false;
  }
  void Open()
  {
    {
      std::lock_guard lock(FMutex);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  bool IsOpen() const
  {
    std::lock_guard lock(FMutex);
    return FOpen;
  }
  // Returns at once when open, else when it is opened.
  void Wait() const
  {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FOpen; });
  }

private:
  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  bool FOpen = true;
};
