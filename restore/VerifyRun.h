#pragma once
// The local verification run: one verification of a backup on a local or
// mounted drive with the settings of a verify task. It checks the backup
// location and the compare folder, writes the log section, decides for
// each backup location which reference folder it is compared with (the
// drives the backup came from, or the chosen folder), scans the backup in
// its layout as a restore would read it (BackupScan.h), compares every
// selected file with its reference (VerifyFiles.h), shows the final
// status, and writes the summary to the log and the report mail.
//
// A run that cannot tell which folder to compare with is a failure (exit
// code 3), never an empty success. "Verified" counts only the files whose
// comparison succeeded; the log's status line names the examined count
// beside it.
//
// Run-thread only; the observer shows the run, its control stops it.

#include "backup/RunEnumsFwd.h"
#include "foundation/PreferencesFwd.h"
#include "restore/ToolRun.h"
#include "restore/VerifyFiles.h"

#include <QString>

#include <functional>
#include <vector>

class TVerifyTask;
enum class TErrorSide;  // RestoreRun.h

// Of a backup on an FTP server (the task's VfFtp) each stored file is
// downloaded over the run's Ftp and compared (separate files only); a
// connection lost for good ends the run with exit code 3.
//
// Exit codes: 0, 3 no folder to compare with or the FTP connection lost, 4
// files missing or failed, 5 cancelled.
class TVerifyRun : public TToolRun {
public:
  TVerifyRun(TVerifyTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
             const TTnSettings& settings);
  ~TVerifyRun();

  // errorSide: TErrorSide (RestoreRun.h) of a location or compare folder
  // that could not be used; the result is then brError and nothing was
  // logged or mailed.
  TBuResult RunVerify(bool interactive, bool quiet, int wtDel, TErrorSide& errorSide);

  const TVerifyCounts& Counts() const { return FCounts; }
  const std::vector<TVerifyFailure>& Failures() const { return FFailures; }

private:
  struct TState;
  void CompareLocation(TState& s, const QString& backupDir, const QString& refDir);
  void WriteCompareHeader(TState& s, const QString& backupPath, const QString& refPath);
  bool CheckRefDir(TState& s, const QString& refDir);
  void CompareWithOrigin(TState& s);
  void FinalStatus(TState& s);

  TVerifyTask& FTask;
  TVerifyCounts FCounts;
  std::vector<TVerifyFailure> FFailures;
};
