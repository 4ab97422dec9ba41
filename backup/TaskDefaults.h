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

// Writes the task file (replacing it); Error says why it could not be written.
TTaskFileResult WriteTbTaskFile(const TMailProfileTask& job, const TTaskFileEnv& env);
