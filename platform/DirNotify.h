#pragma once
// Change notification for folders (inotify): one watch per folder, its
// events read in batches, and a wake-up that another thread can send to the
// thread waiting for them.
//
// An event names the watch it belongs to and, for an entry of the watched
// folder, the entry's name. The kernel queues events until they are read;
// when its queue is full it drops the rest and queues one event with
// Overflow. A watch ends with an event with Ignored (its folder deleted or
// unmounted, or the watch removed).
//
// Nothing raises; results are 0 or the suite error number. One thread
// waits and reads; Wake() may come from any thread.

#include "platform/FileHandle.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// What a watch reports and what an event says, independent of inotify's bits.
namespace TDirChange {
inline constexpr quint32 Created = 1u << 0;     // an entry was made (or linked)
inline constexpr quint32 Deleted = 1u << 1;
inline constexpr quint32 MovedFrom = 1u << 2;   // renamed away from this folder
inline constexpr quint32 MovedTo = 1u << 3;     // renamed into this folder
inline constexpr quint32 Modified = 1u << 4;    // data written
inline constexpr quint32 ClosedWrite = 1u << 5; // closed after writing
inline constexpr quint32 Attributes = 1u << 6;  // mode, owner, times, links
inline constexpr quint32 Accessed = 1u << 7;
// Only in events:
inline constexpr quint32 SelfDeleted = 1u << 8;  // the watched folder itself
inline constexpr quint32 SelfMoved = 1u << 9;
inline constexpr quint32 Unmounted = 1u << 10;
inline constexpr quint32 Ignored = 1u << 11;     // the watch has ended
inline constexpr quint32 Overflow = 1u << 12;    // events were lost
inline constexpr quint32 IsDir = 1u << 13;       // the entry is a folder
}  // namespace TDirChange

struct TDirEvent {
  int Watch = -1;       // -1 with Overflow
  quint32 Change = 0;   // TDirChange bits
  quint32 Cookie = 0;   // pairs MovedFrom with its MovedTo
  QByteArray Name;      // the entry's name; empty for the folder itself
};

class TDirNotify {
public:
  TDirNotify() = default;
  ~TDirNotify() = default;
  TDirNotify(const TDirNotify&) = delete;
  TDirNotify& operator=(const TDirNotify&) = delete;

  // A new notification instance, without watches, and the wake-up (which
  // stays when the instance is made again: a thread may be waking it).
  int Open();
  void Close();
  bool IsOpen() const { return FNotify.IsOpen(); }

  // Watches the folder path (a link at path is not followed) for the
  // changes (TDirChange bits; the folder's own deletion, move and unmount
  // are always told). A folder watched already keeps its number. 0 and the
  // watch's number, or the error: WatchLimit when the user's watches are
  // used up, the error of the path otherwise.
  int AddWatch(const QByteArray& path, quint32 changes, int* watch);
  void RemoveWatch(int watch);

  enum class TWait { Events, Woken, TimedOut, Failed };
  // Waits for events or a wake-up, at most timeoutMs (negative: no limit).
  // A wake-up is consumed by the wait that sees it.
  TWait Wait(int timeoutMs);
  // Appends the events queued now (at most about a megabyte of them, so a
  // storm of changes cannot keep the reader here); 0, or the error. With
  // drained, whether the queue was read to its end (false when the
  // megabyte was reached).
  int ReadEvents(std::vector<TDirEvent>& events, bool* drained = nullptr);
  // Ends the current or the next Wait() with Woken. Any thread.
  void Wake();

  // The error of AddWatch when the user's watches are used up.
  static constexpr int WatchLimit = 1816;

private:
  TFileHandle FNotify;
  TFileHandle FWake;
};
