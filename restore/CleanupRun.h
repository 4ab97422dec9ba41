#pragma once
// The local cleanup run: one cleanup of a local or mounted backup folder
// with the settings of a cleanup task. It connects the folder, selects what
// is to go (CleanupScan.h), lets the user confirm the list (interactive
// runs; an unattended run takes the whole list and never asks), writes the
// log header, deletes the selected files or top-level folders (into the
// trash or for good, CleanupDelete.h), removes the folders left empty,
// shows the final status, and writes the summary to the log and the mail.
//
// Nothing outside the backup folder is ever deleted, and nothing through
// a link below it. A backup folder that is itself a link is resolved once
// at the start (and logged): the run works below the folder it leads to,
// which stays when emptied, so the link keeps leading somewhere. Files are
// judged by their origin only against a folder that is there (exit code 3
// otherwise, nothing deleted, no list offered). With a free-space target
// the oldest files go first and the run stops as soon as the file system
// has that much space free.
//
// Run-thread only; the observer shows the run, its control stops it.

#include "backup/RunEnumsFwd.h"
#include "restore/RestoreRun.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TCleanupTask;
class TExtFtp;
class TFileTransferList;
class TRunControl;
class TRunLog;
class TRunObserver;
struct TTnSettings;

// Why a run ended before its log header.
// NoOrigin: the folder a cleanup of orphans compares with is not there (or
// unreadable, or on a volume not mounted); nothing was deleted, exit code 3.
enum class TCleanupFailure { None, NoDirectory, InvalidSize, Missing, Cancelled, NoOrigin };

class TCleanupRun {
public:
  TCleanupRun(TCleanupTask& task, TRunLog& log, TRunObserver& observer, TRunControl& control,
              const TTnSettings& settings);

  // The confirmation window of interactive runs; unset: every list counts
  // as confirmed.
  TConfirmList Confirm;
  // The subsequent action preset in the progress window.
  int SelectedAction = 0;
  // The free bytes of the file system that holds dir (statvfs); tests
  // replace it.
  std::function<qint64(const QString& dir)> FreeSpace;
  // The local date ages count from.
  QDate Today = QDate::currentDate();
  // The connected client of a cleanup on an FTP server (the task's CuFtp),
  // in the backup's directory; the caller owns it. The same selection as
  // for a local folder is made over it (no free-space target), and every
  // file goes by its absolute server path, never outside that directory.
  // A connection that is gone before the deletion and cannot be made again
  // ends the run with exit code 3 and deletes nothing.
  TExtFtp* Ftp = nullptr;

  // The notes of the task file's reader, warning lines below the header.
  QStringList TaskWarnings;

  // Interactive: messages and the confirmation window; quiet: no window
  // during the scan. wtDel: the seconds the final status waits.
  TBuResult RunCleanup(bool interactive, bool quiet, int wtDel);

  // 0, 3 the FTP connection failed or the folder to compare with is not
  // available, 4 errors, 5 cancelled, 6 an invalid free-space size.
  int ExitCode() const { return FExitCode; }
  TCleanupFailure Failure() const { return FFailure; }
  const QString& StatusText() const { return FStatusText; }
  int FilesDeleted() const { return FFiles; }
  int DirsDeleted() const { return FDirs; }
  int Errors() const { return FErrors; }
  // The run came past its scan: its log header, status and mail are written.
  bool HeaderWritten() const { return FHeaderWritten; }

private:
  struct TState;
  bool Decide(TState& s);
  void WriteHeader(TState& s);
  void Delete(TState& s);
  void DeleteFiles(TState& s);
  void DeleteDirs(TState& s);
  void DeleteFtpFiles(TState& s);
  void DeleteFtpDirs(TState& s);
  bool ReconnectFtp(TState& s);
  void ShowDone(TState& s, int index, const QString& status);
  void FinalStatus(TState& s);

  TCleanupTask& FTask;
  TRunLog& FLog;
  TRunObserver& FObs;
  TRunControl& FControl;
  const TTnSettings& FSettings;
  int FExitCode = 0;
  TCleanupFailure FFailure = TCleanupFailure::None;
  QString FStatusText;
  int FFiles = 0;
  int FDirs = 0;
  int FErrors = 0;
  bool FHeaderWritten = false;
};

// "Delete files", "Delete root directories", "Delete security backups".
QString CleanupModeText(int subject);
