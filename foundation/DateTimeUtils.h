#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time
// of day; the form in which the suite stores and compares dates.

// Declared only: <QDateTime> stays out of the many units that include this.
class QDateTime;

using TDateTime = double;

inline constexpr TDateTime UnixDateDelta = 25569.0;  // 1970-01-01
inline constexpr double MSecsPerDay = 86400000.0;

// The clock reading of dt (its own time spec) as a TDateTime.
TDateTime DateTimeFromQt(const QDateTime& dt);
// A TDateTime read as local time.
QDateTime LocalQtFromDateTime(TDateTime t);
// A TDateTime read as UTC.
QDateTime UtcQtFromDateTime(TDateTime t);
// The current local time.
TDateTime NowDateTime();
