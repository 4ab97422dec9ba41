#pragma once
// Backup runs that a user started with a display: the progress window
// shows them, asks their questions, ends with the status view and offers
// the run's log. Needs a QApplication.
//
// GUI thread only.

#include "backup/BackupStart.h"
#include "restore/RestoreStart.h"

#include <QString>

#include <functional>

struct TBackupRunOptions;
struct TMainSettings;

// True when the program can show windows: a QApplication runs on a display.
bool WindowsAvailable();

// The light style, or the dark one when asked for (/dark, or the
// preference to follow a dark desktop).
void ApplyWindowStyle(bool dark);

class TProgressWindow;

// What a windowed run is besides its task: the slot (nr 1 to 16 with its
// record in context) or 0 for a task file, and who wants to follow the
// progress window while it runs (both called on the GUI thread).
struct TWindowedRun {
  int Nr = 0;
  TJobContext Context;
  std::function<void(TProgressWindow& window)> Started;
  std::function<void()> Finished;
};

// Starts one task file with the progress window, placed from and saved to
// the program's settings file, and returns; done gets the run's result
// when it has ended (its status view answered). GUI thread.
void StartTaskWithWindow(const QString& taskFile, const TBackupRunOptions& options, const TMainSettings& settings,
                         const TWindowedRun& run, TJobDone done);
// The same on a thread that goes on from one run to the next (the
// command line's runs, the slots' runs): the window is made and ended on
// the GUI thread, the run goes here and its result is returned. Never on
// the GUI thread.
TJobResult RunTaskWithWindow(const QString& taskFile, const TBackupRunOptions& options, const TMainSettings& settings,
                             const TWindowedRun& run = {});

// The progress window of the restore dialog's runs, placed as above.
TProgressWindowRunner ProgressWindowRunner(const TMainSettings& settings, const TWindowedRun& run = {});

// Opens a restore task file in the restore dialog (an error box when it
// is missing); the task file the dialog gave back, or empty. The dialog's
// settings are saved when it closes.
QString EditRestoreTaskInWindow(const QString& taskFile, const TMainSettings& settings);

struct TRestoreJob;
// Runs one restore task file with the progress window; an interactive one
// shows the confirmation window before it restores or deletes. Never on
// the GUI thread, as RunTaskWithWindow.
TJobResult RunRestoreWithWindow(const TRestoreJob& job, const TMainSettings& settings);
// The same for a cleanup task file.
TJobResult RunCleanupWithWindow(const TRestoreJob& job, const TMainSettings& settings);
// A cleanup task file started from the main window: returns at once, done
// follows at the run's end. GUI thread.
void StartCleanupWithWindow(const TRestoreJob& job, const TMainSettings& settings, const TWindowedRun& run,
                            TJobDone done);
// A cleanup task file started from the cleanup dialog: with the messages
// and the confirmation list. GUI thread.
void StartCleanupFromDialog(const QString& taskFile, const TMainSettings& settings, TJobDone done);
