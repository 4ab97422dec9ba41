#pragma once
// The destination stage of a backup run: connecting and checking the
// destination (a local folder, a network share, a removable medium or an
// FTP server), the lines that say where the data go, the mode switches of
// a command line or rotation step with the rotation folder, one run per
// destination, and at the end the time-stamp file.
//
// Guarantees: the entries never start on a destination that is not ready
// (exit code 2, the reason in the log and as the run's fatal text); a
// second run for the same destination waits for the first or, declined in
// an interactive run, ends; a file put onto the FTP server replaces an
// older copy only once it is complete. The lock it takes and a network
// connection it makes are released by the run's final protection.
//
// Run-thread only.

#include "backup/RunContext.h"
#include "foundation/Result.h"

#include <QString>

class TStream;

class TRunDestinationStage {
public:
  explicit TRunDestinationStage(TRunContext& run);

  // Connects, checks and locks the destination; false when the entries
  // cannot start (reported).
  bool Prepare();
  // Writes the destination's time-stamp file where the run asks for one.
  void End();
  // Ends the connection to an FTP destination.
  void Close();
  // The time stamp of the last full backup in the destination folder dir.
  TDateTime ReadTimeStamp(const QString& dir);
  // Writes data as dir/name on the server, replacing an older copy only once
  // it is complete; false with the error logged.
  bool PutFtpFile(const QString& dir, const QString& name, TStream& data);

private:
  bool PrepareLocalDestination(QString& dir);
  // Finds the drive of the destination: a volume name resolved, a network
  // share connected, a removable medium present.
  bool ResolveDestinationDrive(QString& dir, QString& error);
  TResult<void> ConnectNetworkDestination(const QString& dir);
  bool WaitForMedium(const QString& dir);
  bool CheckDestWritable(const QString& dir);
  void WriteDestinationInfo(const QString& dir);
  bool ApplyModeSwitches();
  void WriteBackupModeLines();
  QString DestinationLockKey() const;
  bool LockDestination();
  void DestinationNotReady();
  // the FTP server (RunDestinationStage_ftp.cpp)
  bool PrepareFtp();
  bool ConnectFtp();
  bool AskFtpPasswords(QString& password, QString& proxyPassword);
  void WriteFtpTimeStamp();

  TRunContext& FRun;
};
