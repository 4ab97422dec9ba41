#pragma once
// The time slot that selects files by their times: a source entry's own, or
// one given on the command line for every entry of a run.
//
// The ordinals are stored in task files: append only.

#include "foundation/DateTimeUtils.h"

// tmOff: no slot given (command line); tmError: the slot given was invalid;
// tmPrompt: the slot is asked for when the run starts.
enum class TTimeMode { tmAll, tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays, tmUpdate, tmOff, tmError, tmPrompt };
// Which time of a file is tested: last write, creation, either.
enum class TTimeRef { trModify, trCreate, trBoth };

struct TTimePeriod {
  TTimeMode Mode = TTimeMode::tmAll;
  TTimeRef TmRef = TTimeRef::trModify;
  int Days = 1;
  TDateTime DayTime = 0.25;  // time of day as a fraction of a day (06:00)
  TDateTime Dat1 = 0;        // first day (tmNewer, tmSpan)
  TDateTime Dat2 = 0;        // last day (tmOlder, tmSpan)
  bool operator==(const TTimePeriod&) const = default;
};
