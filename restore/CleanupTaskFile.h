#pragma once
// The cleanup task file (".cuj") and the cleanup section of the program
// settings file.
//
// Task file: UTF-16 LE with a byte-order mark, CR LF; sections "Unicode"
// (with "Program" and "Version"), "Cleanup", "Ftp", "Proxy", "Mail",
// "User"; a section "Global" of older files is removed, other sections
// stay. "Date" is written as yyyy-mm-dd; the user's short date of older
// files is still read, and a date later than today reads as today. An
// older file without "TimeCount" keeps its fixed age choice in "Mode"
// (1 week, 4 weeks, 6 months, 1 year).
//
// Task files come from outside: a value that is not of its kind reads as
// its default with a warning; a file too large fails the read with an
// error naming it, and the task is then left as it was. A file that does
// not exist reads as empty: every key takes its default.
//
// Settings file: section "Cleanup" with the dialog's defaults, and the
// histories "CSource" and "CSyncDir" ("History0" ... at most 50).

#include "backup/BackupTaskFile.h"

#include <QString>

class TCleanupTask;

inline const QString CleanupSection = QStringLiteral("Cleanup");

// Reads fileName into task as the dialog shows a loaded task: the dialog's
// options are kept in task.DOptions first, and the task counts as saved.
TTaskFileResult ReadCleanupTask(const QString& fileName, TCleanupTask& task, const TTaskFileEnv& env);
// Writes the task into fileName. On success the task counts as saved under
// that name; on failure it stays changed and the result holds "Error
// saving task ..." and why. A file with passwords gets mode 0600.
TTaskFileResult WriteCleanupTask(const QString& fileName, TCleanupTask& task, const TTaskFileEnv& env);

// Why the task file cannot run as it stands (CheckToolTaskForRun of
// ToolTaskFields.h): a cleanup needs its folder ("Directory", or the FTP
// server and directory), "Subject", "Mode" and the key of the age mode
// ("TimeCount" for 1-4, "Date" for 5 and 6), and the keys its chosen
// options read: "SyncDir" with "Sync"=2, "SpaceSize" with a free-space
// target, "TypeList" with a type selection, the text of a filter that is
// on. Each of them missing would let a default decide what is deleted.
// Empty when the file can run.
QString CheckCleanupTaskForRun(const QString& fileName, const TTaskFileEnv& env);

// The dialog's start (once, while task.FIniName is empty): the defaults and
// histories from iniName, or from fallbackIni when iniName does not exist;
// then the preferences' drive identifier and synchronisation off.
void LoadCleanupSettings(TCleanupTask& task, const QString& iniName, const QString& fallbackIni,
                         const TTaskFileEnv& env);
// Writes the dialog's defaults into task.FIniName, keeping the file's other
// content; nothing without a name. Result.Error holds the failure.
TTaskFileResult SaveCleanupSettings(const TCleanupTask& task);

// A new task for the backup that the backup task file buTask writes: its
// destination (cut before the first folder with a placeholder), FTP
// settings, drive identifier, security-copy names and account; "Files" is
// chosen and the task is new. A missing file gives the documents folder.
TTaskFileResult PrefillCleanupTask(TCleanupTask& task, const QString& buTask, const TTaskFileEnv& env);
