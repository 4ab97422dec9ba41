#pragma once
// Names of weekdays and of the programs that start a run.

#include <QString>

// Weekday names of the user's locale, 1 = Monday ... 7 = Sunday; empty
// for any other number.
QString GetLongDayName(int day);
QString GetShortDayName(int day);

// The short code of the program that started a run (StartApp): "", "WS"
// (task scheduler), "QL", "BK", "ZM"; empty for other numbers.
QString StartAppCode(int startApp);
