#pragma once
// Backup runs that a user started with a display: the progress window
// shows them, asks their questions, ends with the status view and offers
// the run's log. Needs a QApplication.
//
// GUI thread only.

#include "backup/BackupStart.h"

#include <QString>

struct TBackupRunOptions;
struct TMainSettings;

// True when the program can show windows: a QApplication runs on a display.
bool WindowsAvailable();

// The light style, or the dark one when asked for (/dark, or the
// preference to follow a dark desktop).
void ApplyWindowStyle(bool dark);

// Runs one task file with the progress window, placed from and saved to
// the program's settings file.
TJobResult RunTaskWithWindow(const QString& taskFile, const TBackupRunOptions& options, const TMainSettings& settings);
