#pragma once
// The restore task file (".rsj") and the restore section of the program
// settings file.
//
// Task file: UTF-16 LE with a byte-order mark, CR LF; sections "Unicode"
// (with "Program" and "Version"), "Restore", "Ftp", "Proxy", "Mail",
// "User"; a section "Global" is removed, other sections stay. A task written
// again without changes gives the same bytes. "Date" is written as
// yyyy-mm-dd; the user's short date of older files is still read.
//
// Task files come from outside: a value that is not of its kind reads as
// its default with a warning, and what no default mends (a value beyond
// the bound of a value, a file too large) fails the read with an error
// naming the file, the section and the key; the task is then left as it
// was before the read. A file that does not exist reads as empty: every key
// takes its default (result.Missing tells the caller).
//
// Settings file: section "Restore" with the dialog's state, and the
// histories "RSource" and "RDestination" ("History0" ... at most 50).

#include "backup/BackupTaskFile.h"

#include <QString>

class TRestoreTask;

inline const QString RestoreSection = QStringLiteral("Restore");

// Reads fileName into task as the dialog shows a loaded task: the dialog's
// options are kept in task.ROptions first, and the task counts as saved.
TTaskFileResult ReadRestoreTask(const QString& fileName, TRestoreTask& task, const TTaskFileEnv& env);
// Writes the task into fileName (other sections of an existing file stay).
// On success the task counts as saved under that name; on failure it
// stays changed and the result holds "Error saving task ..." and why.
// A file with passwords gets mode 0600.
TTaskFileResult WriteRestoreTask(const QString& fileName, TRestoreTask& task, const TTaskFileEnv& env);

// Why the task file cannot run as it stands (CheckToolTaskForRun of
// ToolTaskFields.h): a restore needs its backup ("Source", or the FTP
// server and directory), where it goes ("DestDir", or "Origin"=1), the key
// of its age mode and the text of a filter that is on. A file of the
// suite's other writer of restore tasks (the mail-profile program, which
// alone writes "BakSecMode") must end with its last key, "FtpBackup".
// Empty when the file can run.
QString CheckRestoreTaskForRun(const QString& fileName, const TTaskFileEnv& env);

// The dialog's start: reads the settings from iniName, or from fallbackIni
// when iniName does not exist, when task.FIniName is still empty and iniName
// is not, or when a fallback is given; FIniName becomes iniName. Then the
// start values: overwrite "when older", all files, the preferences' drive
// identifier, no restore options. A settings file that cannot be read
// leaves the values as they were.
void LoadRestoreSettings(TRestoreTask& task, const QString& iniName, const QString& fallbackIni,
                         const TTaskFileEnv& env);
// Writes the dialog's state into task.FIniName, keeping the file's other
// content; nothing without a name. Result.Error holds the failure.
TTaskFileResult SaveRestoreSettings(const TRestoreTask& task);
