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

#include "foundation/BuConsts.h"
#include "restore/VerifyFiles.h"

#include <QString>

#include <functional>
#include <vector>

class TExtFtp;
class TRunControl;
class TRunLog;
class TRunObserver;
class TVerifyTask;
enum class TErrorSide;  // RestoreRun.h
struct TRestorePrompts;
struct TTnSettings;

class TVerifyRun {
public:
  TVerifyRun(TVerifyTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
             const TTnSettings& settings);
  ~TVerifyRun();
  TVerifyRun(const TVerifyRun&) = delete;
  TVerifyRun& operator=(const TVerifyRun&) = delete;

  // The questions a window answers itself (passwords).
  std::function<void(TRestorePrompts& prompts)> SetPrompts;
  int SelectedAction = 0;
  QString Caption;
  // The connected client of a backup on an FTP server (the task's VfFtp),
  // in the backup's directory; the caller owns it. Each stored file is then
  // downloaded and compared over it (separate files only); a connection
  // lost for good ends the run with exit code 3.
  TExtFtp* Ftp = nullptr;

  // errorSide: TErrorSide (RestoreRun.h) of a location or compare folder
  // that could not be used; the result is then brError and nothing was
  // logged or mailed.
  TBuResult RunVerify(bool interactive, bool quiet, int wtDel, TErrorSide& errorSide);

  // 0, 3 no folder to compare with or the FTP connection lost, 4 files
  // missing or failed, 5 cancelled.
  int ExitCode() const { return FExitCode; }
  const QString& StatusText() const { return FStatusText; }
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
  TRunLog& FLog;
  TRunObserver& FObs;
  TRunControl& FControl;
  const TTnSettings& FSettings;
  int FExitCode = 0;
  QString FStatusText;
  TVerifyCounts FCounts;
  std::vector<TVerifyFailure> FFailures;
};
