#pragma once
// How the monitoring run talks to the program around it: the job
// interface (the log panel as LogLine, messages as ShowError) and what only
// the monitor tells: the destination warning, the tray and the settings
// file. The window implements it; a program without one logs instead.
//
// Every call comes on the thread that owns the monitor (the GUI thread),
// also the log lines of the copy threads, which wait meanwhile. Each call
// has a quiet default.

#include "foundation/JobObserver.h"

#include <QString>

// The tray icon's state: not monitoring, watching, files waiting.
enum class TTaskBarStatus { tbsOff, tbsWait, tbsRun };

// What a one-second tick shows.
struct TMonitorTick {
  int FileCount = 0;        // waiting files of the enabled entries
  int TimeCount = 0;        // seconds to the next periodic backup (-1 without periodic backups)
  int BuInterval = -1;      // seconds between two periodic backups (-1: none)
  bool CanBackupNow = false;  // files wait: "Start immediate backup" applies
  QString RemainingText;    // "1 h5 m", "on demand"
  QString CountText;        // "No files", "1 file", "12 files"
};

class TMonitorObserver : public TJobObserver {
public:
  // LogLine: one entry of the log, a line or two joined by CR LF (a copied
  // file with its error). ShowError: a message the user must see ("Please
  // specify at least one directory...").
  // The destination of an entry has not been available for a while.
  virtual void DestinationWarning(const QString& text) { (void)text; }
  // A watch lost changes or failed (shown in the tray); its log line comes too.
  virtual void WatchProblem(const QString& text) { (void)text; }
  virtual void TrayStatusChanged(TTaskBarStatus status) { (void)status; }
  virtual void Ticked(const TMonitorTick& tick) { (void)tick; }
  // An entry's state, run status or waiting files changed.
  virtual void EntriesChanged() {}
  // The waiting files changed hands (a backup time, a copy thread ended):
  // the settings file is to be written so they survive a restart.
  virtual void SaveSettings() {}
};
