#pragma once
// The rotation schedule of an automatic-backup slot as its dialog edits it,
// without widgets: the values and states of the dialog's controls, what
// each choice of the user does to the others, and how the controls go back
// into the schedule.
//
// Only a daily recurrence over whole weeks is a weekly cycle: its steps are
// the week days, so its current step is today's week day and it may wait
// for a full-backup day. In every other recurrence the current step is the
// user's.
//
// "today" comes from the caller. Main thread only.

#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"

enum TRecurrence { rcNone = 0, rcDaily = 1, rcWeekly = 2, rcOncePerWeek = 3 };

inline constexpr int RestartCycle = 1000;  // LastZyk: not started, waits for its full-backup day

struct TRotationForm {
  int Recurrence = rcNone;  // StepMode
  int Mode = 0;             // SchedMode
  bool ModeEnabled = false;
  int Steps = 1;            // as shown: half the stored count for the "2x" modes
  int StepsMax = 52;
  bool StepsEnabled = false;
  int Current = 1;
  int CurrentMax = 1;
  bool CurrentEnabled = false;
  int FullDay = 0;           // 0 Monday to 6 Sunday
  bool FullVisible = false;  // "Full backup on" and "Start backup cycle"
  bool StartImmediately = true;
  bool StartChosen = false;         // the user picked a start of the cycle
  bool RecurrenceChanged = false;
  int LastZyk = RestartCycle;       // the value stored unless the cycle restarts
};

// The controls showing a schedule.
TRotationForm RotationFormOf(const TSchedule& schedule, TDateTime today);
// The user's choices.
void ChangeRecurrence(TRotationForm& form, int recurrence, TDateTime today);
void ChangeSteps(TRotationForm& form, int steps, TDateTime today);
void ChangeRotationMode(TRotationForm& form, int mode, TDateTime today);
void ChooseStart(TRotationForm& form, bool immediately);
// The controls into the schedule (OK).
void StoreRotationForm(const TRotationForm& form, TSchedule& schedule, TDateTime today);

// The "2x" modes make two full backups per cycle.
inline bool IsDoubleMode(int mode)
{
  return mode == int(TSchedMode::smDiff2) || mode == int(TSchedMode::smIncr2);
}
