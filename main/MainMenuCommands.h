#pragma once
// What the commands of the main window's menus decide, without widgets:
// which companion program starts with which arguments, which log files the
// log commands show and delete, the cut-off of "Delete old log files", the
// split of a task deletion into files kept for their schedules and files to
// ask about, the help topic of a page and the texts of the help entries.
//
// Programs start as a program with an argument list, never through a
// shell, so a folder with blanks, quotes or "$" stays one argument.
//
// Main thread only.

#include "foundation/DateTimeUtils.h"
#include "foundation/PreferencesFwd.h"

#include <QString>
#include <QStringList>

#include <functional>

// ---- companion programs

// The suite's programs beside tarnwick (lower-case executables).
enum class TCompanion { Almanor, Ravelin, Sentrel, Brisken, Quillon, Gantry };
QString CompanionProgram(TCompanion companion);

// The file a program name stands for: an absolute name unchanged, else the
// name in programFolder.
QString ProgramFilePath(const QString& progName, const QString& programFolder);

// "Restore files": no arguments for a task on an FTP server, else
// "/path:" and the fixed part of the destination (its leading folders up
// to the first one with a placeholder).
QStringList RestoreFilesArguments(bool ftpBackup, const QString& destination);
// "Restore from zip archive": "/zip", the archive name and "/path:" with the
// fixed part of the task's destination. The name is the task's ZipName for
// the zip layouts (DestMode above 3) unless it holds a placeholder, else
// empty; it stays an argument of its own even when empty.
QStringList RestoreFromZipArguments(const QString& taskFile);

// ---- logs

inline const QString FtpLogName = QStringLiteral("TnFtp.log");
inline const QString MailLogName = QStringLiteral("TnSmtp.log");

// The preset date of the log-deletion dialog for a mode (1 days, 2 weeks,
// 3 months, 4 years, else a fixed date): 7 days, 28 days, 6 or 12 months back.
TDateTime LogDeletionPreset(int mode, TDateTime now);
// Logs older than this go: Count units of Mode back, or the chosen Date.
TDateTime LogDeletionCutOff(const TDateSelection& selection, TDateTime now);
// Deletes the "*.log" files directly in logDir older than cutOff; their number.
int DeleteOldLogFiles(const QString& logDir, TDateTime cutOff);
// The log folder, a line break and "No files deleted", "1 file deleted", ...
QString DeletedLogsText(const QString& logDir, int count);

// ---- deleting task files

enum class TTaskKind { Backup, Restore, Cleanup, Verify, Other };
TTaskKind TaskKindOf(const QString& fileName);
// "Backup task", ..., "File".
QString TaskKindText(TTaskKind kind);

struct TTaskDeletion {
  QStringList Ask;        // asked about one by one, in the order chosen
  QStringList Scheduled;  // backup tasks of automatic slots: kept
};
// Splits the chosen files; hasSchedule tells whether a slot runs a task file.
TTaskDeletion SplitTaskDeletion(const QStringList& files, const std::function<bool(const QString&)>& hasSchedule);
// The question before one file is deleted; current: it is the open task of its kind.
QString DeleteTaskQuestion(const QString& fileName, bool current);
// The error box about the kept files.
QString ScheduledTasksText(const QStringList& scheduled);

// ---- window reset

// Flags of ResetWindowPlacement: the default position, the default size.
inline constexpr int ResetPosition = 1;
inline constexpr int ResetSize = 2;
// The main window's default top-left corner.
inline constexpr int DefaultWindowOffset = 50;

// ---- help

// The help page of a page tag (0 backups, 1 automatic backups, 2 scheduler,
// 3 restore, 4 verify, 5 cleanup).
QString HelpTopicOfTag(int tag);
// The version notice: name, bitness, version and date, the maker's line.
QString VersionInfoText();
// The acknowledgements of "References".
QString ReferencesText();
// The addresses of "Homepage" and "Download" (translatable, so a
// translation can point at its own pages).
QString HomepageAddress();
QString DownloadAddress();
// The change log in the program folder (its name is translatable).
QString ChangelogFile(const QString& programFolder);
