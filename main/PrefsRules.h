#pragma once
// The rules of the preferences dialog that need no window: the log mode
// as the dialog's controls show it and as it is stored, the custom colours
// of the colour dialog, the drive identifier and the security-copy names.
//
// Stateless; any thread.

#include "foundation/PreferencesFwd.h"

#include <QString>
#include <QStringList>

// LogMode as the log page shows it.
struct TLogModeControls {
  int Level = 0;            // 0 off, 1 short, 2 long, 3 verbose
  bool TaskLog = false;     // task-specific log file instead of the default one
  bool DeletePrevious = false;
  bool Print = false;
  bool Warnings = false;    // short: warnings and details; long: skipped files
  bool DuringVerify = false;
  bool DuringRestore = false;
  bool DuringCleanup = false;
};

TLogModeControls SplitLogMode(int logMode);
// The stored bits: the log file, deletion and printing only when the log is
// on, the warning bit only for the short and long levels.
int BuildLogMode(const TLogModeControls& controls);

// The custom colours of the colour dialog as stored: "ColorA=RRGGBB"-style
// pairs (the colour as hexadecimal text, red in the low byte; "FFFFFFFF" is
// an unused entry), at most 16 ("ColorA" to "ColorP").
// Adds colour: nothing when it is there; else into the first unused entry;
// else, below 16, as a new entry; else it replaces the entry at slot (0 for
// the background colour, 1 for the font colour).
void AddCustomColor(QStringList& colors, int colour, int slot);
// The colour of an entry's value; -1 for an unused or unreadable one.
int CustomColorValue(const QString& entry);

// The drive identifier with "?" appended when it has none.
QString CompleteDriveId(const QString& driveId);
// Each empty prefix and suffix takes its default.
void FillSecCopyDefaults(TTnSecCopySettings& names);
