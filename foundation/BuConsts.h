#pragma once
// Suite-wide enumerations and small shared records.
//
// The ordinals of these enumerations are stored in task and settings files:
// never reorder members, only append new ones at the end.

#include "foundation/DateTimeUtils.h"
#include "foundation/EnumSet.h"

#include <QChar>
#include <QString>

// Where security copies (older versions) of replaced files are stored.
enum class TSecDirMode { sdNone, sdSubDir, sdSepDir, sdRootDir, sdRootDate, sdRootDrive };
// What security copies cover.
enum class TSecSelection { ssDirs, ssFiles };
using TSecSelections = TEnumSet<TSecSelection>;
// The job of a restore, verification or cleanup dialog.
enum class TAction { taRestore, taVerify, taCleanup };
// What is done with the computer after a run.
enum class TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum class TSuspendMode { smNone, smStandby, smHibernate };
// How a job started automatically or from the command line ends and prompts.
enum class TInteraction { iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone };
// Placement of the status window.
enum class TStatusStyle { ssDefault, ssNormal, ssOnTop, ssBehind };
// Whether the file-type list of a source entry includes or excludes.
enum class TIncludeMode { buInclude, buExclude };
// Caption kind of the task editor.
enum class TACaptionType { ctNew, ctNewTask, ctBuTask };
// Edit state of the loaded task.
enum class TEditStatus { esNew, esChanged, esSaved };
// File-size limit of a source entry.
enum class TSizeMode { szAll, szSmaller, szLarger, szBetween };
// Trigger of an automatic backup slot.
enum class TAutoStart { asNone, asLogon, asDaily, asDailyAt, asLogoff, asWeekly, asWeekDay, asByRequest };
// Status of a backup run.
enum class TBuStatus { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };
// Result of a backup job; brRepeat asks the caller to run the job again.
enum class TBuResult { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };
// Replacement of characters not allowed in target file names.
enum class TCharRepl { cpNot, cpSimple };
// Where the settings folder came from: default, the stored value, the command line.
enum class TIniLoc { ilNormal, ilRegistry, ilCommand };
// File system of a source or destination.
enum class TFileSystem { fsNotAvail, fsNtfs, fsExtFat, fsLtfs, fsRemote, fsReFS, fsBTRFS, fsCryptomat, fsExt4, fsFat };
// Backup mode of a rotation schedule.
enum class TSchedMode { smNormal, smDiff, smIncr, smDiff2, smIncr2 };
// Window options.
enum class TWindowAction { waDefPos, waChangeSize, waToolTips };
using TWindowActions = TEnumSet<TWindowAction>;

// Rotation schedule of an automatic slot.
struct TSchedule {
  int StepMode = 0;
  int LastZyk = 0;
  int AktZyk = 0;
  int WeekZyk = 0;
  int NumZyk = 0;
  int FullZyk = 0;
  TSchedMode SchedMode = TSchedMode::smNormal;
};

// How security copies are kept.
struct TSecSettings {
  TSecDirMode DirMode = TSecDirMode::sdNone;
  QString DirPrefix;
  QString DirSuffix;
  QString FileSuffix;
  int MaxHist = 0;
  int MinHist = 0;
  int AgeInWeeks = 0;
  TSecSelections Selection;
  QChar BDateSeparator;
};

// A window's stored place: left and top on a single-monitor and on a
// multi-monitor desktop, client width and height, the difference between
// actual and stored client width, and the pixels per inch of w and h.
struct TFormPos {
  int xprim = 0;
  int xmult = 0;
  int yprim = 0;
  int ymult = 0;
  int w = 0;
  int h = 0;
  int wdiff = 0;
  int dpi = 0;
};

// Which old logs to delete.
struct TDateSelection {
  int Mode = 0;
  int Count = 0;
  int Auto = 0;
  TDateTime Date = 0;
};

// Proxy of the update check.
struct TProxyParams {
  bool UseProxy = false;
  QString Server;
  QString Username;
  QString Password;
  int Port = 0;
};
