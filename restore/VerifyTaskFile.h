#pragma once
// The verify task file (".vfj") and the verify section of the program
// settings file.
//
// Task file: UTF-16 LE with a byte-order mark, CR LF; sections "Unicode"
// (with "Program" and "Version"), "Verify", "Ftp", "Proxy", "Mail",
// "User"; a section "Global" is removed, other sections stay. "Date" is
// written as yyyy-mm-dd; the user's short date of older files is still
// read. A task file names the security copies it leaves out by their
// prefixes and suffixes only: both kinds are always left out.
//
// Reading follows the restore task file (RestoreTaskFile.h): a value that
// is not of its kind reads as its default with a warning, what no default
// mends fails the read with the file, section and key named, and the task
// is then left as it was. A missing file reads as empty (result.Missing).
//
// Settings file: section "Verify" with the dialog's state, and the
// histories "VSource" and "VDestination" ("History0" ... at most 50).

#include "backup/BackupTaskFile.h"

#include <QString>

class TVerifyTask;

inline const QString VerifySection = QStringLiteral("Verify");

TTaskFileResult ReadVerifyTask(const QString& fileName, TVerifyTask& task, const TTaskFileEnv& env);
// On success the task counts as saved under that name; on failure it stays
// changed and the result holds "Error saving task ..." and why. A file with
// passwords gets mode 0600.
TTaskFileResult WriteVerifyTask(const QString& fileName, TVerifyTask& task, const TTaskFileEnv& env);

// Why the task file cannot run as it stands (CheckToolTaskForRun of
// ToolTaskFields.h): a verification needs its backup ("Source", or the FTP
// server and directory), with "Origin"=0 the folder to compare with
// ("DestDir"), the key of its age mode and the text of a filter that is
// on. Empty when the file can run.
QString CheckVerifyTaskForRun(const QString& fileName, const TTaskFileEnv& env);

// The dialog's start (as LoadRestoreSettings), then all files, the
// preferences' drive identifier, no log mode, the drives of origin.
void LoadVerifySettings(TVerifyTask& task, const QString& iniName, const QString& fallbackIni, const TTaskFileEnv& env);
TTaskFileResult SaveVerifySettings(const TVerifyTask& task);

// Fills task from the backup task file buTask as a new, unsaved task: the
// backup's location and layout, the folder it came from (none: the drives
// of origin), whether its copies are packed, its account and how it names
// its security copies. A missing or damaged file gives the defaults (the
// documents folder to compare with), with the reader's error in the result.
TTaskFileResult PrefillVerifyTask(TVerifyTask& task, const QString& buTask, const TTaskFileEnv& env);
