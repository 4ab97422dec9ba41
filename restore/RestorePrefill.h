#pragma once
// A new restore task made from the backup task whose backup it restores:
// where the backup run put the files (the folder, or the archive the layout
// makes), in which layout a restore reads them, where they came from, how
// they were packed, which account reaches the location and how the backup
// names its security copies.
//
// The backup task file is read by the backup task's own reader, so the
// values are the ones the backup run uses: its defaults, its archive names,
// its drive folders and its case changes. Names that hold placeholders
// (the date in an archive name) are cut before their first such folder:
// which backup to take is then the user's choice.

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "foundation/PreferencesFwd.h"
#include "restore/SecCopySettings.h"
#include "services/ftp/FtpParams.h"

#include <QString>

class TRestoreTask;

// Reads a backup task file with the backup's reader without touching any
// source folder or drive and without asking anything.
TTaskFileResult ReadBackupTaskAsWritten(const QString& fileName, TBackupTask& task, const TTaskFileEnv& env);

// The backup task a new restore, verify or cleanup task is made for, read
// as above. Known when it could be read; a missing file is no error
// (Result.Missing), a damaged one leaves the reader's error in Result.
struct TPrefillSource {
  TTaskFileResult Result;
  TBackupTask Backup;
  bool Known = false;
};
TPrefillSource ReadPrefillSource(const QString& buTask, const TTaskFileEnv& env);

// What a new task takes over from a known backup: how it names its
// security copies and the account of its location (when it has one);
// without a backup no account and the FTP defaults.
template <class Task>
void TakeBackupAccount(const TPrefillSource& source, Task& task, const TTnSettings& settings)
{
  task.UserAccount = TUserAccount();
  if (!source.Known) {
    ResetFtpParams(task.FtpPar);
    return;
  }
  ImportSecSettings(source.Backup, task.BakSec, task.SyncSec, settings);
  if (!source.Backup.UserAccount.Username.isEmpty())
    task.UserAccount = source.Backup.UserAccount;
}

// The drive identifier of a new task, with its "?": the backup's, or the
// preferences' without one.
QString PrefillDriveIdent(const TPrefillSource& source, const TTnSettings& settings);

// The restore source and destination of a local backup of source at the
// backup task's destination, by its layout (DestMode); an empty destination
// stands for the backup's own source folders.
struct TRestorePlaces {
  QString Source;
  QString Dest;
  int RestMode = 0;
};
TRestorePlaces RestorePlacesOf(const TBackupTask& backup, const QString& source);

// Fills task from the backup task file buTask as a new, unsaved task. A
// missing file gives the defaults (documents folder as destination, zip
// copies unpacked); a damaged one the same, with the reader's error in the
// result (which names file, section and key).
TTaskFileResult PrefillRestoreTask(TRestoreTask& task, const QString& buTask, const TTaskFileEnv& env);
