#pragma once
// Opening an archive of a backup for a restore: the reader with the run's
// password and key mode, its directory read, and a wrong password asked
// again until the user gives the right one or gives up. The scans and the
// restore of the listed files open their archives through here, so both
// read an archive the same way.
//
// Run-thread only.

#include "foundation/PreferencesFwd.h"

#include <QString>

#include <memory>

class TZipRead;
struct TRestoreContext;

struct TOpenedZip {
  std::unique_ptr<TZipRead> Zip;  // with its directory read; empty on failure
  int Code = 0;                   // the copy result code of the failure
  QString Error;                  // its text, naming the archive
  QString Line;                   // the same on one line, for the log
};

// zipName is the archive's name as the questions show it. The password is
// the task's CryptPwd (the fixed one when a wrong one was asked again);
// the one that worked stays there.
TOpenedZip ReadZipArchive(TRestoreContext& context, const QString& archive, const QString& zipName);

// The buffer of the run's workers and ciphers: the preferences' copy
// buffer, or 256 KiB where none is set.
int RestoreBufferSize(const struct TTnSettings& settings);
