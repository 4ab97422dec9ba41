#pragma once
// The program-wide state of one program: its preferences, its folders and
// names, its counters. Windows and program entries read and set it; the
// engines never do: a run gets what it needs through its environment
// (backup/ProgramValues.h fills that from here).

#include "foundation/PreferencesFwd.h"

#include <QString>

class QLocale;

// The suite's date and time formats (run-time date formatting: "mm" month
// beside a date, "nn" minutes) and those of date and time pickers.
extern QString TnDateFormat;        // "yyyy-mm-dd"
extern QString TnLongTimeFormat;    // "hh:nn:ss"
extern QString TnShortTimeFormat;   // "hh:nn"
extern QString TnPickerDateFormat;  // "yyyy-MM-dd"
extern QString TnPickerTimeFormat;  // "HH:mm"
// Sets the five formats from the user's locale (or the one given): a
// 12-hour clock adds "am/pm", the date order gives month-day-year,
// day-month-year or year-month-day.
void InitDateTimeFormats();
void InitDateTimeFormats(const QLocale& locale);

// Program-wide state, one set per program.
extern TTnSettings TnSettings;
extern QString IniFolder;       // the settings folder, with "/"
extern QString ProgIniName;     // program folder + program name + ".ini"
extern QString IniName;         // IniFolder + program name + ".ini"
extern QString ProgTempFolder;  // the program's own temporary folder
extern QString TempFolder;      // the temporary folder in use
extern QString DocFolder;       // the user's documents folder
extern QString TaskFolder;      // the folder of the task files
extern QString DefLogName;      // the settings file with ".log", in LogDir when set
extern QString CmdLogDir;       // the log folder of this start's "logdir:", with "/"; empty without
extern QString CurUserName;
extern int ErrorCount;
extern int StartApp;  // 0 none, 1 task scheduler, 2 mail-profile backup, 3 starter, 4 planner, 5 other
extern int RunExitCode;
extern bool ScreenReaderActive;
extern bool TaskSchedulerAvailable;
extern bool Is64BitProcess;
// The stored power-off mode reads as shut down (the feature it guards is
// there on Linux).
extern bool IsWin10OrLater;

// The start of the unit, once the application object exists: the user,
// the documents folder and the screen reader; counters and flags cleared.
void InitBuConsts();
// The settings names from the settings folder, the program folder and the
// program name (the settings location decides the folder).
void InitIniNames(const QString& iniFolder, const QString& progFolder, const QString& progName);

// The log folder: CmdLogDir when set, else the preferences' LogDir when
// set, else IniFolder, else the application-data folder, with "/".
QString GetLogDir();
// The preferences' LogMode and 0x47 when LogMode and mask share a bit, else 0.
int GetLogModeFlags(int mask);
// Sizes shown in powers of 1000 rather than 1024 (the preferences' choice,
// a display convention like the date formats above).
bool DecimalSizesShown();
