#pragma once
// The watchdog's working cycle: starting monitoring checks every enabled
// entry against its task file and watches its directory; each reported
// change that passes the entry's filters joins its waiting files; a
// one-second tick counts down to the next backup time, at which (or at the
// next tick after a request) every entry with waiting files gets a copy
// thread, unless its destination is missing (the files keep waiting, the
// user is warned after repeated failures) or its thread from an earlier
// backup time still runs (its files keep waiting). Stopping starts the
// copies of what still waits and returns: they go on, and their ends are
// taken as they come. The log goes to the observer and, when asked for, to
// the daily log.
//
// No waiting file is dropped unseen: files a copy thread could not copy
// come back into the list, the files a thread still holds count as waiting
// for the settings file (PendingFiles), and the settings are saved when
// monitoring starts and stops, at each backup time and when a thread ends.
// Each entry keeps the moment up to which its list is complete
// (ListedUntil), saved with it; after a kill or a crash the next start
// looks through the tree for the files changed since, and the files kept
// from then are compared with their copies before copying. Watch errors
// are logged and shown; the watch itself looks for what it missed
// (DirectoryWatch.h).
//
// Owner (GUI) thread only; it needs the thread's event loop (watch events
// and the copy threads' log lines arrive as queued calls). Destroying the
// monitor stops monitoring and waits for every copy thread.

#include "programs/sentrel/MonTaskFile.h"
#include "programs/sentrel/MonitorObserver.h"
#include "programs/sentrel/WatchTypes.h"

#include <QString>
#include <QTime>

#include <ctime>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TDailyLog;
class TDirectoryWatch;
class TMonTask;

struct TMonitorSettings {
  TTaskDefaults Defaults;
  QString LogDir;         // of the daily log
  bool WriteLog = false;  // "Write log to file"
};

// "on demand" without periodic backups; else "1 h1 m", "10 m", "1 m 15 s", "59 s".
QString RemainingTimeText(bool periodic, int seconds);

class TSentrelMonitor {
public:
  explicit TSentrelMonitor(TMonitorObserver& observer);
  ~TSentrelMonitor();
  TSentrelMonitor(const TSentrelMonitor&) = delete;
  TSentrelMonitor& operator=(const TSentrelMonitor&) = delete;

  TMonitorSettings& Settings() { return FSettings; }
  // Seconds between two periodic backups; below 1: none. Taken at the
  // next start of monitoring.
  void SetInterval(int seconds) { FIntervalSetting = seconds < 1 ? -1 : seconds; }
  int Interval() const { return FBuInterval; }

  // The entries in list order (the log and the watches count them from 1).
  int Count() const { return int(FEntries.size()); }
  TMonTask& Entry(int index) { return *FEntries.at(size_t(index)); }
  const TMonTask& Entry(int index) const { return *FEntries.at(size_t(index)); }
  // Null, with a message, when the list holds the most entries already.
  TMonTask* AddEntry(std::unique_ptr<TMonTask> entry);
  // Not while monitoring (positions would shift); waits for its copy thread.
  bool RemoveEntry(int index);

  // True when at least one entry is watched.
  bool StartMonitoring();
  void StopMonitoring();
  bool Monitoring() const { return FMonitoring; }
  // A backup of the waiting files at the next tick.
  void RequestBackup() { FInstantBackup = true; }
  bool BackupRequested() const { return FInstantBackup; }
  // The one-second tick, from the monitor's own timer unless ticks are
  // given by hand (SetOwnTimer).
  void Tick();
  // Starts the copies of a backup time; with wait returns when every copy
  // thread has ended (WaitForCopies).
  void RunBackup(bool wait);
  // Returns when every copy thread has ended: blocks, running only the
  // copies' log lines (the program's end, a run without a window).
  void WaitForCopies();

  int FileCount() const;
  int TimeCount() const { return FTimeCount; }
  TTaskBarStatus TrayStatus() const { return FTbStatus; }
  bool CopiesRunning() const;
  // Writes a line to the daily log while it is open, and to the observer.
  void AddLog(const QString& text);

  // Seams for tests and the headless runner: no own timer (ticks come by
  // hand); the clock of "%hour%"; a last word on each watch before it starts.
  void SetOwnTimer(bool own) { FOwnTimer = own; }
  void SetHourClock(std::function<QTime()> clock) { FHourClock = std::move(clock); }
  void SetWatchSetup(std::function<void(TDirectoryWatch&)> setup) { FWatchSetup = std::move(setup); }

private:
  void CheckEntries();
  bool WatchEntry(int index, TMonTask& e);
  void FileChangeNotify(int chgNotId, TWatchAction action, const QString& fileName);
  void WatchError(int chgNotId, int code, const QString& text);
  void WatchReady(int chgNotId);
  void WatchCaughtUp(int chgNotId, const timespec& until);
  // Starts the copy thread of an entry whose destination is there; false
  // (the "not ready" line logged) when it is not.
  bool StartCopy(int index, TMonTask& e);
  void FreeFinishedThreads();
  void CopiesEnding();
  void WarnDestinationUnavailable(int limit);
  void OpenLog();
  void CloseLog();
  QString EntryText(int index) const;
  QString Now() const;
  TMonitorTick MakeTick() const;

  TMonitorObserver& FObs;
  TMonitorSettings FSettings;
  std::vector<std::unique_ptr<TMonTask>> FEntries;
  std::unique_ptr<QTimer> FTimer;
  std::unique_ptr<QTimer> FCopyTimer;  // after a stop, until the copies have ended
  std::unique_ptr<TDailyLog> FLog;
  std::vector<int> FTroubledWatches;  // ids whose watch reported an error
  int FIntervalSetting = 1800;
  int FBuInterval = -1;
  int FTimeCount = 0;
  bool FInstantBackup = false;
  bool FMonitoring = false;
  bool FOwnTimer = true;
  bool FLogFailed = false;
  TTaskBarStatus FTbStatus = TTaskBarStatus::tbsOff;
  std::function<QTime()> FHourClock;
  std::function<void(TDirectoryWatch&)> FWatchSetup;
};
