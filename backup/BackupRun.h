#pragma once
// One backup run of one task, from the first log line to the result: the
// opening (log header, lock file, keep-awake, encryption password, program
// before), the shadow copy, the destination (BackupRun_destination.cpp), the
// source entries, and the closing with its summary and final status
// (BackupRun_close.cpp).
//
// Guarantees: on every way out the lock file this run created is deleted,
// the keep-awake inhibitor is released and a network connection made for
// the destination is ended. A destructive mode (clearing, synchronising,
// moving) never starts when the destination overlaps a source or is the
// root of a file system: the run stops with "Invalid task configuration"
// before anything is touched.
//
// The run reports only through its observer (backup/RunObserver.h) and its
// log; it holds no widget and works without a display. Run-thread only; the
// run's TRunControl may be used from any thread.
//
// The protected steps below (programs before and after, snapshots, FTP,
// the zip archive, the time-stamp file, mail, the loop over the entries)
// are virtual where a test replaces one with its own.

#include "backup/RunContext.h"
#include "backup/RunDestinationStage.h"
#include "backup/RunSnapshotStage.h"
#include "backup/RunZipStage.h"
#include "backup/RunEntriesStage.h"
#include "foundation/BuConsts.h"
#include "foundation/Result.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TBackupTask;
class TCountAhead;
class TFileOps;
struct TFileTimestamps;
class TEncryption;
class TStream;
class TExtensionList;
struct TWalkCounters;
struct TWalkSetup;
class TRunLog;
class TVssThread;
class TZipWrite;
struct TBackupRunOptions;
struct TExternalProg;
struct TRunZip;
struct TZipArchiveSetup;
struct TFtpArchiveSetup;

class TBackupRun {
public:
  TBackupRun(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
             TRunEnvironment environment);
  ~TBackupRun();
  TBackupRun(const TBackupRun&) = delete;
  TBackupRun& operator=(const TBackupRun&) = delete;

  // slot: the automatic slot (1-16), 0 for a job without slot, -1 for a
  // manual start. taskName: the task file (empty for an unsaved task).
  TBuResult RunBackupTask(int slot, const QString& taskName, TInteraction interAct);

  void SetSlot(const TRunSlot& slot) { FRun.SlotInfo = slot; }
  // What the task file's reader noted (values it replaced); the run logs them
  // as warnings.
  void SetTaskWarnings(const QStringList& warnings) { FTaskWarnings = warnings; }
  // The exit code set so far (0-6); the start resets it before a sequence
  // of repeated runs.
  int ExitCode() const { return FRun.ExitCode; }
  void SetExitCode(int code) { FRun.ExitCode = code; }
  TRunControl& Control() { return FRun.Control; }
  const TRunCounters& Counters() const { return FRun.Counters; }
  TRunCounters& Counters() { return FRun.Counters; }
  TBuStatus BuStatus() const { return FRun.BuStatus; }
  const QString& BaseDir() const { return FRun.BaseDir; }
  const QString& Title() const { return FRun.Title; }
  const TRunSlot& Slot() const { return FRun.SlotInfo; }
  TDateTime StartTime() const { return FRun.StartTime; }
  // The archive name of the zip layouts for this run.
  void SetZipName(const QString& name) { FRun.ZipName = name; }
  const QString& ZipName() const { return FRun.ZipName; }
  // The steps a test replaces (programs, snapshots, FTP, zip, time stamp,
  // mail, the entries); empty ones run as usual.
  TRunSeams& Seams() { return FRun.Seams; }

  // The running item's progress for the observer, throttled.
  void ReportProgress(int filePercent, qint64 fileSize, int totalPercent, TFileAction action = TFileAction::acNone,
                      const QString& speed = QString())
  {
    FRun.ReportProgress(filePercent, fileSize, totalPercent, action, speed);
  }

  // ---- log and mail
  void WriteLine(int level, const QString& line, bool toMail = true) { FRun.WriteLine(level, line, toMail); }
  void WriteError(const QString& group, const QString& text, int code) { FRun.WriteError(group, text, code); }

  // The questions of the run; an unattended observer's answer is logged.
  TModalResult Ask(const TRunQuestion& question) { return FRun.Ask(question); }
  bool AskPassword(const TPasswordQuestion& question, QString& password)
  {
    return FRun.AskPassword(question, password);
  }

private:
  struct TFinalProtection;

  // ---- programs, snapshots, FTP, zip, time stamp, mail, entries; each
  // runs its seam instead when a test set one.
  // The report mail (BackupRun_mail.cpp): started with the run's log, sent when
  // the task asks for it.
  void InitMail();
  void SendMail(const QString& text, const QString& status, bool error);


  // opening (BackupRun.cpp)
  TBuResult DoRunBackupTask(int slot, const QString& taskName, TInteraction interAct);
  void ResetState();
  QString MakeTitle(int slot, const QString& taskName) const;
  bool ConfigurationValid(const QString& taskName);
  // Why the task cannot run as it is configured (the first reason), or empty.
  QString ConfigurationProblem() const;
  // A relative local destination made absolute beside the task file.
  QString AnchoredDestination(const QString& dest) const;
  bool AskEncryptionPassword();
  void ComputeSwitches(int slot, TInteraction interAct);
  void WriteLogHeader(int slot);
  // The reader's notes and a task file cut off; counted as warnings of the run.
  void WriteTaskWarnings(bool counted);
  void WriteSettingsLists();
  bool ApplyCommandTimeSlot();
  void OpenProgressView(int slot);
  QString ExpandBaseDest() const;
  bool RunProgramBefore();
  void MailProgramResult(int result, int errorLevel, const QString& command);
  TBuResult AbortOpening();

  // closing (BackupRun_close.cpp)
  void CloseRun();
  int StatusCode() const;
  void RunProgramAfter(int status);
  void ShowFinalStatus();
  // headline: what the view says of the run; empty: "Backup completed".
  int ShowRunStatus(TResultStatus mode, const QString& status1, const QString& status2, int count, qint64 bytes,
                    int color, const QString& headline = QString());
  void WriteEventLogStatus();
  void EndNetConnection();
  void WriteSummary();
  TBuResult AfterClosing();
  void UnexpectedError(const QString& message);

  TRunContext FRun;
  TRunDestinationStage FDestination;
  TRunSnapshotStage FSnapshots;
  TRunZipStage FZip;
  TRunEntriesStage FEntries;
  QStringList FTaskWarnings;
  TTimePeriod FTimeSlot;
  QString FStatusText;
  QString FMailText;
  bool FClosed = false;
  int FStatusResult = TStatusResult::NoAction;
};
