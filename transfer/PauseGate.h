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

// The hold of a whole run: closed while the user pauses the run, open while
// it goes on and for good once it is cancelled (until Reset). The workers of
// the run wait on it before each block beside their own gate, so a pause
// holds every copy already handed to a thread, not only the run's thread.
// A worker takes the hold current on the thread that creates it (see
// TRunHoldScope). Any thread.
class TRunHold {
public:
  void SetPaused(bool paused)
  {
    {
      std::lock_guard lock(FMutex);
      FPaused = paused;
    }
    FChanged.notify_all();
  }
  // Opens it for good: a cancelled run's workers go on to see their cancel.
  void Release()
  {
    {
      std::lock_guard lock(FMutex);
      FReleased = true;
    }
    FChanged.notify_all();
  }
  void Reset()
  {
    {
      std::lock_guard lock(FMutex);
      FPaused = false;
      FReleased = false;
    }
    FChanged.notify_all();
  }
  bool Holding() const
  {
    std::lock_guard lock(FMutex);
    return FPaused && !FReleased;
  }
  // Returns at once while not holding, else when opened or when stop()
  // becomes true; whoever makes stop() true calls Wake() after.
  template <class TStop>
  void Wait(TStop stop) const
  {
    std::unique_lock lock(FMutex);
    if (!FPaused || FReleased || stop())
      return;
    ++FHeld;
    FChanged.wait(lock, [&] { return !FPaused || FReleased || stop(); });
    --FHeld;
  }
  void Wait() const
  {
    Wait([] { return false; });
  }
  void Wake() const
  {
    { std::lock_guard lock(FMutex); }
    FChanged.notify_all();
  }

  // Workers of the run between the start and the end of their work, and
  // threads waiting here now: once a paused run's Held() equals its Busy(),
  // nothing of it moves until it is resumed.
  void Enter() const { Count(FBusy, 1); }
  void Leave() const { Count(FBusy, -1); }
  // A worker of the run waits on a gate of its own meanwhile.
  void HeldElsewhere(int step) const { Count(FHeld, step); }
  int Busy() const { return Read(FBusy); }
  int Held() const { return Read(FHeld); }

  // The hold of the run that the calling thread runs, or nullptr.
  static TRunHold* Current() { return CurrentSlot(); }

private:
  friend class TRunHoldScope;
  static TRunHold*& CurrentSlot()
  {
    thread_local TRunHold* current = nullptr;
    return current;
  }

  void Count(int& value, int step) const
  {
    std::lock_guard lock(FMutex);
    value += step;
  }
  int Read(const int& value) const
  {
    std::lock_guard lock(FMutex);
    return value;
  }

  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  bool FPaused = false;
  bool FReleased = false;
  mutable int FBusy = 0;
  mutable int FHeld = 0;
};

// Makes hold the current one of this thread while it lives: a run sets it
// at its start, so every worker it creates waits on the run's pause.
class TRunHoldScope {
public:
  explicit TRunHoldScope(TRunHold* hold) : FPrevious(TRunHold::CurrentSlot()) { TRunHold::CurrentSlot() = hold; }
  ~TRunHoldScope() { TRunHold::CurrentSlot() = FPrevious; }
  TRunHoldScope(const TRunHoldScope&) = delete;
  TRunHoldScope& operator=(const TRunHoldScope&) = delete;

private:
  TRunHold* FPrevious;
};
