/*
 * Defines the program's global values and fills them at start: InitBuConsts sets the user's values
 * and clears the counters, InitIniNames derives the file names, and InitDateTimeFormats picks the
 * formats. The functions at the end answer from the current globals at each call, so later changes
 * to the preferences take effect there. InitIniNames reads the log folder from TnSettings, so
 * DefLogName follows only a LogDir that is set before the call. The globals have no locking.
 */
#include "foundation/ProgramState.h"
#include "foundation/TextLocale.h"

#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/SystemInfo.h"
#include "foundation/TaskNames.h"
#include "foundation/SystemUtils.h"

#include <QLocale>
#include <QStandardPaths>

// ---- program-wide state

TTnSettings TnSettings;
QString IniFolder;
QString ProgIniName;
QString IniName;
QString ProgTempFolder;
QString TempFolder;
QString DocFolder;
QString TaskFolder;
QString DefLogName;
QString CmdLogDir;
QString CurUserName;
int ErrorCount = 0;
int StartApp = 0;
int RunExitCode = 0;
bool ScreenReaderActive = false;
bool TaskSchedulerAvailable = false;
// Initialized by a call during static initialization, not by InitBuConsts.
bool Is64BitProcess = IsNative64Bit();
bool IsWin10OrLater = true;

QString TnDateFormat = QStringLiteral("yyyy-mm-dd");
QString TnLongTimeFormat = QStringLiteral("hh:nn:ss");
QString TnShortTimeFormat = QStringLiteral("hh:nn");
QString TnPickerDateFormat = QStringLiteral("yyyy-MM-dd");
QString TnPickerTimeFormat = QStringLiteral("HH:mm");

void InitBuConsts()
{
  CurUserName = GetCurrentUserName();
  DocFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ScreenReaderActive = IsScreenReaderActive();
  TaskSchedulerAvailable = false;
  // Calling this again during a run would lose the errors counted and the exit code.
  ErrorCount = 0;
  StartApp = 0;
  RunExitCode = 0;
}

void InitIniNames(const QString& iniFolder, const QString& progFolder, const QString& progName)
{
  // The delimiter is added first because the names below are joined by plain "+": "/a/b" and
  // "Prog" give "/a/b/Prog.ini".
  IniFolder = AddPathDelimiter(iniFolder);
  IniName = IniFolder + progName + QStringLiteral(".ini");
  ProgIniName = AddPathDelimiter(progFolder) + progName + QStringLiteral(".ini");
  DefLogName = ReplaceFileExt(IniName, QStringLiteral(".log"));
  // Only the folder changes, the file name stays. CmdLogDir plays no part here; GetLogDir is what
  // honours it.
  if (!TnSettings.Directories.LogDir.isEmpty())
    DefLogName = JoinPath(TnSettings.Directories.LogDir, ExtractFileName(DefLogName));
}

// ---- date and time formats

void InitDateTimeFormats(const QLocale& locale)
{
  const QString time = locale.timeFormat(QLocale::ShortFormat);
  // An "a" in the locale's time format stands for its AM/PM marker and means a 12-hour clock.
  if (time.contains(u'a', Qt::CaseInsensitive)) {
    TnPickerTimeFormat = QStringLiteral("hh:mm tt");
    TnShortTimeFormat = QStringLiteral("hh:nn am/pm");
    TnLongTimeFormat = QStringLiteral("hh:nn:ss am/pm");
  } else {
    TnPickerTimeFormat = QStringLiteral("HH:mm");
    TnShortTimeFormat = QStringLiteral("hh:nn");
    TnLongTimeFormat = QStringLiteral("hh:nn:ss");
  }
  // The order of the fields of the locale's short date.
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const qsizetype d = date.indexOf(u'd');
  const qsizetype m = date.indexOf(u'M');
  const qsizetype y = date.indexOf(u'y');
  // True when field a is present and comes before b or b is missing; indexOf gives -1 for a
  // missing field. "M/d/yy" has m = 0, d = 2 and y = 4, so the month comes first.
  auto before = [](qsizetype a, qsizetype b) { return a >= 0 && (b < 0 || a < b); };
  if (before(m, d) && before(m, y))
    TnPickerDateFormat = QStringLiteral("MM/dd/yyyy");
  else if (before(d, m) && before(d, y))
    TnPickerDateFormat = QStringLiteral("dd.MM.yyyy");
  else
    TnPickerDateFormat = QStringLiteral("yyyy-MM-dd");
  // The capital "MM" can stay, as the suite's formats ignore case and read it as a month when no
  // hour precedes it.
  TnDateFormat = TnPickerDateFormat;
}

void InitDateTimeFormats()
{
  InitDateTimeFormats(TextLocale());
}


// ---- what the preferences decide program-wide

QString GetLogDir()
{
  // The command line's folder holds this start's logs; the stored one stays.
  if (!CmdLogDir.isEmpty())
    return AddPathDelimiter(CmdLogDir);
  const QString& logDir = TnSettings.Directories.LogDir;
  if (!logDir.isEmpty())
    return AddPathDelimiter(logDir);
  // IniFolder is empty until it has been set, as by InitIniNames; before that the application-data
  // folder is used.
  if (!IniFolder.isEmpty())
    return AddPathDelimiter(IniFolder);
  return GetAppDataDir();
}

int GetLogModeFlags(int mask)
{
  // Calls the overload that takes the settings, not itself.
  return GetLogModeFlags(TnSettings, mask);
}

bool DecimalSizesShown()
{
  return TnSettings.LogSettings.DecimalSizes;
}
