#pragma once
// The ISO 8601 texts of task definitions: date-times of boundaries and
// registration, and durations of limits, delays and repetitions.
//
// Date-times are read with their zone: a text with "Z" or an offset names
// one moment, which comes back as the local clock time of that moment; a
// text without names the local clock time as written. Written with a zone,
// the offset is the one the local zone has at that moment (so a time in
// summer keeps its summer offset when written in winter).
//
// Durations are read in full (PnYnMnWnDTnHnMnS, letters in any case, years
// as 365 and months as 30 days) into 64-bit seconds and written as
// PnDTnHnMnS with only the parts that are not 0.
//
// Stateless; any thread.

#include "foundation/DateTimeUtils.h"

#include <QString>

struct TIsoDateTime {
  TDateTime Value = 0;   // local clock time; 0 for no date
  bool HasZone = false;  // the text named its zone
};

// 0 (no date) for an empty or malformed text, or one that is no valid date.
TIsoDateTime ParseIsoDateTime(const QString& text);
TDateTime IsoTextToDateTime(const QString& text);
// "yyyy-mm-ddThh:nn:ss", with "Z" or "+hh:nn"/"-hh:nn" when useTimeZone;
// empty for a value below 1.
QString DateTimeToIsoText(TDateTime value, bool useTimeZone);
// The suite's date and long time; empty before 2000-01-01 (the scheduler's
// "never").
QString TaskDateTimeToStr(TDateTime value);

// 0 for an empty text or one that does not begin with "P"; what could be
// read of a malformed one.
qint64 IsoDurationToSeconds(const QString& text);
// Empty for 0 or less.
QString SecondsToIsoDuration(qint64 seconds);

// oneFmt for n = 1, else manyFmt, formatted with n (SafeFormat).
QString FormatNumberText(const QString& oneFmt, const QString& manyFmt, qint64 n);
