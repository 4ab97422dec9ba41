#pragma once
// The local restore run: one restore from a local or mounted backup with
// the settings of a restore task. It finds the location, scans the backup
// in its layout (BackupScan.h), checks what the destination's file system
// keeps, lets the user confirm the list (interactive runs), writes the log
// header, empties the destination when the task asks, restores the files
// (RestoreFiles.h), removes from the destination what the backup does not
// hold (synchronisation), shows the final status, and writes the summary to
// the log and the report mail.
//
// Unattended runs keep the scan's selection: the older versions the scan
// left out never overwrite the newest. A synchronisation works on each
// target folder by itself and removes only below it.
//
// Run-thread only; the observer shows the run, its control stops it.

#include "backup/RunEnumsFwd.h"
#include "foundation/FileSystems.h"
#include "foundation/PreferencesFwd.h"
#include "foundation/Result.h"
#include "restore/ToolRun.h"

#include <QString>

#include <functional>

class TFileTransferList;
class TRestoreTask;

// What the confirmation window confirms, and its file list's context menu.
enum class TConfMode { cmRestore, cmRestoreZip, cmCleanupFiles, cmCleanUpDirs };
enum class TContextMode { cmNone, cmView, cmAll };

// The texts and values the confirmation window shows with a list.
struct TConfirmRequest {
  TConfMode Mode = TConfMode::cmRestore;
  TContextMode Context = TContextMode::cmNone;
  QString TaskName;
  QString Source;   // the backup location (top line)
  QString Dest;     // the destination line, or the prompt of a deletion
  QString Age;      // description lines: age, file types, name filter
  QString Types;
  QString Filter;
  QString CryptPwd;
  int KeyMode = 0;
  bool ShowEmpty = false;
  int Count = 0;    // entries found; 0: nothing to confirm
  // Restores the file entry at index into the private folder dir for
  // viewing: the copy's path, or a failure with a copy result code. Unset:
  // the stored file itself is shown.
  std::function<TResult<QString>(int index, const QString& dir)> MakeViewCopy;
};
// True when the user confirmed; the selection is in the list's flags.
using TConfirmList = std::function<bool(const TConfirmRequest& request, TFileTransferList& list)>;

// Which side of a run could not be used.
enum class TErrorSide { None, Location, Destination };

// A backup on an FTP server (the task's RsFtp) is read and downloaded over
// the run's Ftp (FtpRestoreFiles.h); a connection that is gone before the
// restore and cannot be made again, or that is lost during it, ends the
// run with exit code 3.
//
// Exit codes: 0, 2 destination not made, 3 the FTP connection lost, 4
// errors or warnings, 5 cancelled.
class TRestoreRun : public TToolRun {
public:
  TRestoreRun(TRestoreTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
              const TTnSettings& settings);
  ~TRestoreRun();

  // The confirmation window of interactive runs; unset: every list counts
  // as confirmed.
  TConfirmList Confirm;

  // Interactive: messages and the confirmation window; quiet: no window
  // during the scan, the final status only as the wait asks. wtDel: the
  // seconds the final status waits. errorSide tells a location or
  // destination that could not be used (the result is then brError, no
  // log header is written and no mail sent).
  TBuResult RunRestore(bool interactive, bool quiet, int wtDel, TErrorSide& errorSide);

  int Restored() const { return FRestored; }
  int Deleted() const { return FDeleted; }
  // The run came past its scan: its log header, status and mail are written.
  bool HeaderWritten() const { return FHeaderWritten; }

private:
  struct TState;
  void ScanBackup(TState& s);
  void ScanToOrigin(TState& s);
  void ScanFtpDriveFolders(TState& s);
  bool ReconnectFtp(TState& s);
  void CheckOptions(TState& s) const;
  bool Decide(TState& s);
  void WriteHeader(TState& s);
  bool MakeDestination(TState& s);
  void RestoreAndSync(TState& s);
  void Synchronize(TState& s);
  void SynchronizeTarget(TState& s, const QString& backupDir, const QString& destDir);
  void FinalStatus(TState& s);
  void Info(const TState& s, const QString& text) const;

  TRestoreTask& FTask;
  int FRestored = 0;
  int FDeleted = 0;
  bool FHeaderWritten = false;
};

// The file system keeps owners, modes, extended attributes and links, so
// the restore of permissions, attributes and links is offered.
bool KeepsUnixMetadata(TFileSystem fs);

// The overwrite rule as the log and the confirmation window name it.
QString OverwriteText(int overwrite);
// The backup layout as the log names it.
QString RestoreLayoutText(int restMode);
