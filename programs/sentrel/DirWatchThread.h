#pragma once
// The worker thread of a directory watch: it watches one folder tree, one
// system watch per folder, adds watches as folders appear and tells each
// change to a sink.
//
// No change is lost without a trace. When the system dropped changes (its
// queue ran over), when the watch failed (the folder vanished, a read
// failed) or when folders could not get a watch (the user's watches are
// used up), the sink hears an error, and the thread then looks through the
// tree for files whose change time or modification time lies after the
// last moment it knew everything, telling each as waModified: at once
// after an overflow (the watches are set up afresh), after a failure once
// the folder can be watched again (tried every RetryMs), and every
// RescanMs for the folders without a watch. Files that change while the
// watches are first set up are found the same way, and so, when Since is
// set, are the files changed since then (what a run that ended without
// stopping may not have listed).
//
// Threads: the constructor watches the folder itself on the calling thread
// (an error there raises, and no thread starts); the thread sets up the
// rest and then waits on the system's events and a wake-up. The sink is
// called on the worker thread, in the order of the changes. The destructor
// wakes the thread and joins it; it never leaves a thread running.

#include "platform/DirNotify.h"
#include "programs/sentrel/WatchTree.h"
#include "programs/sentrel/WatchTypes.h"

#include <QString>

#include <atomic>
#include <ctime>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

class TDirWatchSink {
public:
  virtual ~TDirWatchSink() = default;
  virtual void Changes(std::vector<TWatchChange>&& changes) = 0;
  virtual void Error(int code, const QString& text) = 0;
  // The whole tree is watched (after the start, an overflow or a failure).
  virtual void Ready() = 0;
  // Every change made before until has been told (or was before the start).
  virtual void CaughtUp(const timespec& until) { (void)until; }
};

struct TDirWatchSetup {
  QString Directory;
  bool SubTree = true;
  // TDirChange bits that are told for files.
  quint32 FileChanges = 0;
  // Folders that leave the tree are told (woDirName).
  bool FolderNames = true;
  int RetryMs = 5000;
  int RescanMs = 60000;
  // The first look through the tree tells the files changed since then;
  // zero: since the start.
  timespec Since{};
  // Seams for tests: a limit of watches below the system's (0: none), and
  // a call on the worker before each batch of events is read, whose true
  // throws the queued events away as if the system had dropped them.
  int MaxWatches = 0;
  std::function<bool()> BeforeRead;
};

class TDirWatchThread {
public:
  TDirWatchThread(TDirWatchSetup setup, TDirWatchSink& sink);
  ~TDirWatchThread();
  TDirWatchThread(const TDirWatchThread&) = delete;
  TDirWatchThread& operator=(const TDirWatchThread&) = delete;

private:
  // When to tell a file found by a walk: never, always (a folder that
  // entered the tree), or when it changed at or after Since.
  struct TWalk {
    enum class TReport { None, All, ChangedSince } Report = TReport::None;
    TWatchAction Action = TWatchAction::waModified;
    timespec Since{};
  };
  // A folder that has no watch: its parent's watch and its name.
  struct TUnwatched {
    int Parent = -1;
    QByteArray Name;
  };

  void Execute();
  // Watches the folder itself; 0 or the error.
  int WatchRoot();
  // Everything afresh: a new instance, the root and the whole tree.
  bool Rebuild(const TWalk& walk);
  void MainLoop();
  // Reads and handles one batch; false when the watch had to be set up again.
  bool ReadBatch();
  // Handles one event; false at an overflow or when the root went away.
  bool HandleEvent(const TDirEvent& e);
  void FolderEntered(int parent, const QByteArray& name, bool moved);
  void FolderLeft(int parent, const QByteArray& name, bool moved);
  void DropDetached();
  void Overflowed();
  // Tells the error, then tries again every RetryMs until the root is
  // watched again or the thread is stopped.
  void Failed(int code, const QString& text);
  void RescanUnwatched();

  // Walks the watched folder watch, giving its subfolders watches.
  void WalkWatched(int watch, const TWalk& walk);
  // Walks a folder that has no watch (nor gets one).
  void ScanUnwatched(const QByteArray& path, const QByteArray& rel, const TWalk& walk);
  // The files of one listed folder, and its subfolders (names) in subDirs.
  void ListFolder(const QByteArray& path, const QByteArray& rel, const TWalk& walk,
                  std::vector<QByteArray>& subDirs);
  // AddWatch of the platform, under the seam's limit.
  int AddFolderWatch(const QByteArray& path, int* watch);
  void NoteUnwatched(int parent, const QByteArray& name);
  void ReportLimit();

  void Tell(TWatchAction action, const QByteArray& rel);
  void Flush();
  TWalk ChangedSince(const timespec& since) const;
  // Tells the sink the moment before which every change has been told.
  void TellCaughtUp();
  quint32 FolderMask() const;
  bool Stopping() const { return FStop.load(std::memory_order_relaxed); }

  TDirWatchSetup FSetup;
  QByteArray FRootPath;
  TDirWatchSink& FSink;
  TDirNotify FNotify;
  TWatchTree FTree;
  std::vector<std::pair<quint32, int>> FDetached;  // cookie, watch
  std::vector<TUnwatched> FUnwatched;
  int FNewlyUnwatched = 0;
  std::vector<TWatchChange> FOut;
  timespec FPrevReadStart{};   // before the last read that took every queued event
  timespec FLastRescan{};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// The system clock as the file system writes its times.
timespec WatchClockNow();
