#pragma once
// The fixed task of the mail-profile backup: a complete task file that backs
// up one profile folder of the Thunderbird mail client. (The new-task state
// of the model is TBackupTask::SetNewTaskDefaults.)

#include "backup/BackupTaskFile.h"

#include <QString>

struct TMailProfileTask {
  QString FileName;     // the task file to write
  QString ProfileDir;   // the profile folder to back up
  QString Destination;
  QString DriveId;
  QString BaseFolder;   // the mail client's folder that holds "profiles.ini"
};

// The mail client's folder below home, with a trailing "/": the first of
// ".thunderbird/", ".var/app/org.mozilla.Thunderbird/.thunderbird/" and
// "snap/thunderbird/common/.thunderbird/" that holds a "profiles.ini",
// else the first of them that exists, else the first.
QString FindThunderbirdFolder(const QString& home);

// Writes the task file (replacing it); Error says why it could not be written.
TTaskFileResult WriteTbTaskFile(const TMailProfileTask& job, const TTaskFileEnv& env);
