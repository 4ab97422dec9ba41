#pragma once
// A watch of one folder tree that tells each changed name to its owner.
//
// The waiting is done by a worker thread (DirWatchThread.h); what it finds
// reaches the owner as queued calls on the thread that created the watch
// (the GUI thread in the watchdog), in the order of the changes, so
// OnNotify, OnError, OnReady and OnChange all run there. A change that the
// system could not tell (an overflow, a failed watch, folders beyond the
// watch limit) is told through OnError, and the files changed meanwhile
// follow through OnNotify as waModified once the worker has looked for them.
//
// Stopped after creation; Start() makes the worker, Stop() wakes it and
// waits until it has ended; a setting changed while running restarts it.
// Changes the worker found before a Stop() may still arrive after it.
// Owner thread only.

#include "programs/sentrel/DirWatchThread.h"
#include "programs/sentrel/WatchTypes.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

class TDirectoryWatch {
public:
  using TNotifyEvent =
      std::function<void(TDirectoryWatch& sender, int chgNotId, TWatchAction action, const QString& fileName)>;
  using TErrorEvent = std::function<void(TDirectoryWatch& sender, int errorCode, const QString& errorMessage)>;
  using TWatchEvent = std::function<void(TDirectoryWatch& sender)>;

  explicit TDirectoryWatch(int id);
  ~TDirectoryWatch();
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  // Raises Exception "Please specify a directory to watch" for an empty
  // directory, or the worker's error when the folder cannot be watched (the
  // watch then stays stopped). Nothing when running.
  void Start();
  void Stop();
  bool Running() const { return FWatchThread != nullptr; }
  // Running, and the whole tree watched: since the last OnReady no error
  // but a reached watch limit came.
  bool Ready() const { return Running() && FReady; }

  int Id() const { return FId; }
  bool WatchSubTree() const { return FWatchSubTree; }
  void SetWatchSubTree(bool value);
  TWatchOptions WatchOptions() const { return FWatchOptions; }
  void SetWatchOptions(TWatchOptions value);
  TWatchActions WatchActions() const { return FWatchActions; }
  void SetWatchActions(TWatchActions value);
  const QString& Directory() const { return FDirectory; }
  // Trimmed; the same path does not restart a running watch (paths compare
  // with case, as the file system does).
  void SetDirectory(const QString& value);

  void SetOnNotify(TNotifyEvent handler) { FOnNotify = std::move(handler); }
  void SetOnError(TErrorEvent handler) { FOnError = std::move(handler); }
  // After every start, stop or change of a setting.
  void SetOnChange(TWatchEvent handler) { FOnChange = std::move(handler); }
  // The whole tree is watched (after a start, an overflow, a failure).
  void SetOnReady(TWatchEvent handler) { FOnReady = std::move(handler); }
  // Every change made before the moment given has reached OnNotify.
  void SetOnCaughtUp(std::function<void(TDirectoryWatch& sender, const timespec& until)> handler)
  {
    FOnCaughtUp = std::move(handler);
  }
  // The first look through the tree after the next start tells the files
  // changed since then (zero: since the start), so changes a run that ended
  // without stopping may not have listed are found again.
  void SetChangedSince(const timespec& since) { FChangedSince = since; }

  // Seams for tests and benchmarks: the worker's intervals and its hook
  // before each batch (DirWatchThread.h); they take effect at the next start.
  void SetRetryMs(int ms) { FRetryMs = ms; }
  void SetRescanMs(int ms) { FRescanMs = ms; }
  void SetBeforeRead(std::function<bool()> hook) { FBeforeRead = std::move(hook); }
  void SetMaxWatches(int count) { FMaxWatches = count; }

private:
  class TSink;
  void Restart();
  void DoChange();
  // A system action code (1 added ... 5 renamed new name), passed on when
  // its action is among WatchActions.
  void DoNotify(int action, const QString& fileName);
  void Deliver(std::vector<TWatchChange>&& changes);

  bool FReady = false;
  bool FWatchSubTree = true;
  TWatchOptions FWatchOptions = AllWatchOptions;
  TWatchActions FWatchActions = AllWatchActions;
  int FId;
  QString FDirectory;
  int FRetryMs = 5000;
  int FRescanMs = 60000;
  int FMaxWatches = 0;
  std::function<bool()> FBeforeRead;
  TNotifyEvent FOnNotify;
  TErrorEvent FOnError;
  TWatchEvent FOnChange;
  TWatchEvent FOnReady;
  std::function<void(TDirectoryWatch&, const timespec&)> FOnCaughtUp;
  timespec FChangedSince{};
  // Receives the worker's queued calls on the owner thread; a call queued
  // for a receiver that is gone is dropped.
  std::unique_ptr<QObject> FReceiver;
  std::unique_ptr<TSink> FSink;
  std::unique_ptr<TDirWatchThread> FWatchThread;
};

// The system action code of an action (waAdded 1 ... waRenamedNew 5).
int WatchActionCode(TWatchAction action);
