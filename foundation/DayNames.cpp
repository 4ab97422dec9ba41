/*
 * Turns weekday numbers and start-program numbers into short texts; each function checks the range
 * before its lookup, so other numbers give an empty string.
 */
#include "foundation/DayNames.h"

#include "foundation/TextLocale.h"

#include <QLocale>

QString GetLongDayName(int day)
{
  return day >= 1 && day <= 7 ? TextLocale().dayName(day, QLocale::LongFormat) : QString();
}

QString GetShortDayName(int day)
{
  return day >= 1 && day <= 7 ? TextLocale().dayName(day, QLocale::ShortFormat) : QString();
}

QString StartAppCode(int startApp)
{
  static const char* const kCodes[] = {"", "WS", "QL", "BK", "ZM"};
  return startApp >= 0 && startApp < 5 ? QString::fromLatin1(kCodes[startApp]) : QString();
}
