#pragma once
// What the automatic-backup page of the main window does with a slot,
// without widgets: the lists of its combo boxes and their mapping onto the
// slot's fields, which controls a start mode shows, what a new mode
// proposes, how the page's values go into the slot and its next start,
// the questions before a change, the rows of the schedule list and the
// text copied to the clipboard.
//
// Times are TDateTime values of the local wall clock; "now" comes from the
// caller. Main thread only.

#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "main/AutoTasks.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The items of the start mode (in TAutoStart order), the status window and
// the priority combo boxes.
QStringList AutoStartItems();
QStringList AutoEndItems();
QStringList PriorityItems();

// Status window index <-> end action: 0 prompt, 1 delay (also shown for
// iaNone), 2 quiet, 3 prompt on errors, 4 quiet on errors.
int AutoEndIndex(TInteraction interaction);
TInteraction AutoEndOfIndex(int index);
// Priority index <-> priority: 0 normal, 1 lowest, 2 lower, 3 higher;
// other priorities show as normal.
int PriorityIndex(TThreadPriority priority);
TThreadPriority PriorityOfIndex(int index);

// The controls a start mode shows.
struct TSlotControls {
  bool TimeVisible = false;         // time picker with its label
  bool TimeIsNotBefore = false;     // label "not before" instead of "at"
  bool DaysVisible = false;         // week-day combo with its label (beside a shown picker)
  bool RunIfMissedVisible = false;  // "Run on next logon if scheduled start was missed"
};
TSlotControls SlotControlsOf(TAutoStart mode);

// The values of the page's controls for the slot shown.
struct TSlotEdit {
  TAutoStart Mode = TAutoStart::asNone;
  int Minutes = 8 * 60;  // time of day of the picker; -1 when it cannot be read
  unsigned Days = 127;   // bit 0 Monday
  bool RunIfMissed = false;
  TInteraction AutoEnd = TInteraction::iaDelay;
  TThreadPriority Priority = TThreadPriority::tpNormal;
};

// The controls showing a slot.
TSlotEdit SlotEditOf(const TAutoTask& slot);
// Today at the time of day of minutes, one day later when that is not after
// now; tomorrow at 12:00 when the time cannot be read (minutes < 0).
TDateTime NextStartAt(TDateTime now, int minutes);
// The controls after the user chose mode: the current time in whole
// minutes (daily at a time) or 08:00 (logoff), all days (daily at a time,
// by request) or Monday only, "run if missed" exactly where it shows, and
// the status window "Close automatically" for the unattended modes, else
// "Wait for prompt".
TSlotEdit ProposeMode(const TSlotEdit& edit, TAutoStart mode, TDateTime now);
// Takes the page's values into the slot: mode, days, "run if missed", end
// action, priority and, by mode, the next start. The name and path stay.
void StoreSlotEdit(TAutoTask& slot, const TSlotEdit& edit, TDateTime now);
// The next start after the time or the days were changed on the page
// (days only where the combo shows).
void ApplyTimeAndDays(TAutoTask& slot, const TSlotEdit& edit, TDateTime now);

// The question before a slot changes from one mode to another; empty when
// nothing is asked (same mode, or a slot that was "Never").
QString ModeChangeQuestion(TAutoStart from, TAutoStart to, const QString& taskName);

// One row of the schedule list: each used slot has a first row (its number
// and task) and a second row (its next start and rotation code).
struct TScheduleRow {
  int Slot = -1;  // index; -1 for the row "No automatic backups configured"
  bool First = true;
  QString Caption;
  QString Text;
  QString Extra;  // " (DW4-I)" for an active slot with a rotation
  bool Active = false;
  bool Failed = false;  // the last run ended with an error
};
QVector<TScheduleRow> ScheduleRows(const TAutoTaskList& autoTasks, TDateTime today);

// The list of schedules as plain text in columns, with a title line
// (programTitle + " - Automatic backups") underlined with "=".
QString SchedulesListText(const TAutoTaskList& autoTasks, const QString& programTitle);

// The text of the last run ("Not yet run" before the first) and its result
// (empty for success).
QString LastRunText(const TAutoTask& slot);
QString LastResultText(const TAutoTask& slot);
// "Log: " and the log mode of the slot's task file; the mode of the
// preferences when the file has none, 0 when it does not exist.
QString SlotLogText(const TAutoTask& slot);
