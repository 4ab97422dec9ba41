#pragma once
// Where a backup task's backup lies and what it is compared with, derived
// from the task's settings by its destination layout: the backup to
// verify, the base folder of its archives and the folder of the original
// files (empty: the folders the backup came from). The editor's "Verify
// backup ..." hands them to the verification.
//
// Widget-free; any thread.

#include "services/ftp/FtpParams.h"

#include <QString>

class TBackupTask;

struct TVerifyLocations {
  QString TaskFile;  // the backup task file
  QString Source;    // the backup to verify: a folder or an archive
  QString ZipBase;   // the base folder of the archives, or empty
  QString Origin;    // the backed-up files' folder; empty: their own drives
  QString DriveId;
  int DestMode = 0;
  bool Compress = false;
  bool Ftp = false;
  TFtpParams FtpPar;  // the server, for a backup on FTP
};

// The locations of task's backup (the first source entry decides; without
// one the original files are looked for in the documents folder).
TVerifyLocations BackupVerifyLocations(const TBackupTask& task, const QString& documentsDir);
