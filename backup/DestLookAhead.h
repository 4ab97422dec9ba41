#pragma once
// The look-ups of one destination folder's copies, made ahead on a thread
// of their own: while the walk looks at each source file, the names the
// destination folder holds are looked at beside it, so a rerun waits on
// one look-up per file instead of two.
//
//   TDestLookAhead ahead;                             // one per walk
//   auto names = ahead.Start(dirFd, listedNames);     // after the listing
//   names->Find(name, &st)                            // Found, Missing, Unknown
//   names->Cancel();                                  // when the folder is done
//
// Found: st is the entry as it was looked at, a link not followed.
// Missing: the folder's listing did not hold the name. Unknown: not looked
// at yet, or the look-up failed: the caller looks itself. The thread works
// on a descriptor of its own, so the caller may close its folder at any
// time. Start, Find and Cancel on the run thread only.

#include "platform/FileSys.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TListedNames {
public:
  enum class TLook { Found, Missing, Unknown };

  TListedNames(int dirFd, std::vector<QByteArray> names);
  ~TListedNames();
  TListedNames(const TListedNames&) = delete;
  TListedNames& operator=(const TListedNames&) = delete;

  TLook Find(const char* name, TStatInfo* info) const;
  // The thread stops at the next name; what it looked at stays found.
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }

private:
  friend class TDestLookAhead;
  // The thread's part: every name looked at, in the listing's order.
  void LookAll();

  enum : quint8 { kPending, kFound, kFailed };
  int FDirFd = -1;  // the thread's own descriptor of the folder
  std::vector<QByteArray> FNames;
  std::vector<TStatInfo> FStats;
  std::unique_ptr<std::atomic<quint8>[]> FStates;
  QHash<QByteArray, int> FIndex;  // run thread only
  std::atomic<bool> FCancelled{false};
};

class TDestLookAhead {
public:
  TDestLookAhead() = default;
  ~TDestLookAhead();
  TDestLookAhead(const TDestLookAhead&) = delete;
  TDestLookAhead& operator=(const TDestLookAhead&) = delete;

  // The names listed in the folder open at dirFd, to be looked at ahead;
  // null when the folder cannot be held for it (the caller looks itself).
  std::shared_ptr<TListedNames> Start(int dirFd, std::vector<QByteArray> names);

private:
  void Run();

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::shared_ptr<TListedNames>> FQueue;
  bool FEnding = false;
  std::thread FThread;  // started with the first folder
};
