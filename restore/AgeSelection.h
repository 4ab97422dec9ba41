#pragma once
// Which stored files a restore or verification takes by their age, and the
// overwrite rule that decides against the file already at the destination.
//
// Times are Unix seconds of the UTC write time in 64 bits: files before
// 1970 and after 2106 compare as they are. The reference of an age mode is
// a local calendar moment (a date at 00:00, or "today" less N days, weeks,
// months or years), turned into UTC with the offset in force at that
// moment, so a file written at 23:59 local time is on the day the user
// sees it on.
//
// Plain functions and values; any thread.

#include "foundation/DateTimeUtils.h"

#include <QString>

class QDate;

// The comparisons of MatchesAge.
namespace TAgeType {
inline constexpr int All = 0;
inline constexpr int Older = 1;     // written before the reference
inline constexpr int Since = 2;     // written at or after it
inline constexpr int OnDay = 3;     // within the 24 hours from it
}  // namespace TAgeType

struct TAgeSelection {
  QString Text;      // "All files", "Only files older than ..."
  qint64 Ref = 0;    // Unix seconds, UTC
  int Type = TAgeType::All;
};

// The selection of age mode (0 all, 1 before the date, 2 since the date,
// 3-10 older than / not older than count days, weeks, months or years, 11
// only that date; any other mode is 0). date is the dialog's date, today
// the current local date; count is taken as at least 1.
TAgeSelection GetAgeSelection(int ageMode, int count, const QDate& date, const QDate& today);
// The same with the current local date.
TAgeSelection GetAgeSelection(int ageMode, int count, TDateTime date);

bool MatchesAge(int ageType, qint64 fileTime, qint64 ageRef);

// Unix seconds of local midnight at the start of day.
qint64 LocalDayStart(const QDate& day);

// The overwrite rule (OverwriteModes of RestoreTask.h) with the task's time
// tolerance.
struct TOverwriteRule {
  int Mode = 0;
  int DeltaTime = 2;       // seconds
  bool DstIgnore = false;  // a difference of one hour (the daylight-saving shift) counts as equal

  // Whether a stored file written at storedTime (Unix seconds) is taken
  // over what destPath holds now: a missing destination always. A link at
  // destPath counts as an existing entry with its own time.
  bool Takes(qint64 storedTime, const QString& destPath) const;
  // The same with the destination's state known (destTime when it exists).
  bool Takes(qint64 storedTime, bool destExists, qint64 destTime) const;
};
