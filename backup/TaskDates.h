#pragma once
// Dates and times in task files. Written as ISO 8601, which reads the same
// after a change of locale; read in that form or in the user's locale
// formats that older files used.

#include "foundation/DateTimeUtils.h"

#include <QString>

QString TaskDateTimeText(TDateTime value);  // "2024-05-01T13:45:10"
QString TaskDateText(TDateTime value);      // "2024-05-01"
QString TaskTimeText(TDateTime value);      // "13:45:10", the time of day
bool TryParseTaskDateTime(const QString& text, TDateTime& value);
bool TryParseTaskDate(const QString& text, TDateTime& value);
// The time of day as a fraction of a day.
bool TryParseTaskTime(const QString& text, TDateTime& value);
// A stored date and time ("LastBackup") as the user's locale writes it;
// a text that is no date stays as it is.
QString TaskDateTimeDisplayText(const QString& stored);
