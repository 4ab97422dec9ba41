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

  // The loop over the source entries (BackupRun_sources.cpp).
  void ProcessSourceEntries();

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
  // A run whose entries selected no file says so (its status too).
  void WriteNothingSelected();
  void WriteSettingsLists();
  bool ApplyCommandTimeSlot();
  void OpenProgressView(int slot);
  QString ExpandBaseDest() const;
  bool RunProgramBefore();
  void MailProgramResult(int result, int errorLevel, const QString& command);
  TBuResult AbortOpening();
  // The run's total (files, or bytes with SizeProgress) over the selected
  // entries that are available; -1 while one of their counts is unknown.
  qint64 RunTotal() const;
  void ShowTotalAmount();
  // The folder the run reads for the entry at index (the command line's
  // replacements applied, a volume name not yet resolved).
  QString EntryReadPath(const TExtensionList& entry, int index) const;
  bool ResolveEntrySource(TExtensionList& entry, int index, QString& dir, int& code);

  // source entries (BackupRun_sources.cpp)
  // Counts the entries without counts (all with ScanDirs) on a worker.
  void StartCountAhead();
  // Takes the counts over once they are complete; wait: until they are.
  void TakeCountAhead(bool wait);
  // The walk's files and bytes so far as the total percentage.
  void ReportTotal(int files, qint64 bytes);
  void BackupLocalEntry(TExtensionList& entry, int index, const QString& sourceDir);
  // The walk's settings for an entry with the given source and base folder.
  TWalkSetup MakeWalkSetup(const QString& source, const QString& base, TFileSystem sourceType, int dstIgnore);
  // Makes a file cipher of the run; empty when files are not enciphered.
  std::function<std::unique_ptr<TEncryption>()> RunCipherFactory() const;
  // The counts of an entry's walk into the run's, and the entry's status line.
  void AddWalkCounters(const TWalkCounters& c, int copiedBefore, int errorsBefore);
  // an FTP destination (BackupRun_ftp.cpp)
  void BackupFtpEntry(TExtensionList& entry, int index, const QString& sourceDir);
  void ClearFtpEntry(int index, const QString& sourceDir, const QString& dir, const QString& shown);
  // Synchronisation of an FTP destination (FtpSync.cpp); false after errors.
  bool SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir, const QString& shown);
  void ClearEntryDestination(int index, const QString& sourceDir, const QString& dest, int total);
  void FinishLocalEntry(const QString& sourceDir, const QString& dest, quint32 srcAttr, const TFileTimestamps& times);
  void DeleteOldDatedDirs(const QString& entryRoot);
  // synchronisation of a local destination (BackupRun_sync.cpp)
  void SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest);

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
  QStringList FTaskWarnings;
  TTimePeriod FTimeSlot;
  QString FStatusText;
  QString FMailText;
  int FTimeOutCount = 0;  // time-outs of copies still allowed in this run
  bool FClosed = false;
  int FStatusResult = TStatusResult::NoAction;
  std::unique_ptr<TCountAhead> FCountAhead;
};
