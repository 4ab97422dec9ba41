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

#include "backup/PendingCopy.h"
#include "backup/RunObserver.h"
#include "foundation/BuConsts.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Result.h"
#include "foundation/RunLocks.h"
#include "foundation/TimePeriod.h"
#include "platform/LoginSessions.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBackupTask;
class TCountAhead;
class TFileOps;
struct TFileTimestamps;
class TEncryption;
class TExtFtp;
class TStream;
class TExtensionList;
struct TWalkCounters;
struct TWalkSetup;
class TReportMail;
class TRunLog;
class TmMailer;
class TVssThread;
class TZipWrite;
struct TBackupRunOptions;
struct TExternalProg;
struct TRunZip;
struct TZipArchiveSetup;
struct TFtpArchiveSetup;

// The counts of a run (the walk adds to them).
struct TRunCounters {
  int FilesProcessed = 0;
  int FilesCopied = 0;
  qint64 BytesProcessed = 0;
  qint64 BytesCopied = 0;
  qint64 BytesFailed = 0;
  int Errors = 0;
  int Warnings = 0;
  int SyncDeleted = 0;
  int ClearDeleted = 0;
  bool SyncErrors = false;
  bool PreFailed = false;
  bool PostFailed = false;
  bool Abort = false;
  bool DestReady = false;
};

// The automatic slot a run belongs to (Slot >= 1).
struct TRunSlot {
  QString TaskName;
  QString ScheduleText;  // "Always on logon", ...
  TSchedule Schedule;
  bool Alternating() const { return Schedule.StepMode >= 1 && Schedule.SchedMode != TSchedMode::smNormal; }
};

// The step of an alternating schedule: 1 full, 2 differential, 3 incremental.
int RotationStepKind(const TSchedule& schedule);
// "BD03F", "BW12I": the rotation folder of a schedule in cycles; empty for
// a schedule without cycles.
QString RotationSubDir(const TSchedule& schedule);
// " (day 3)", " (week 2)", " (Tuesday)", " (2. Tuesday)".
QString RotationText(const TSchedule& schedule);

// What the run takes from the program around it.
struct TRunEnvironment {
  QString LockDir;     // the settings folder (Tarnwick.lock)
  QString TaskFolder;  // task names in the log are relative to it
  QString ComputerName;
  // The preferences the run goes by (wait times, password length, progress
  // by size, the synchronisation copies' suffix, the service logs).
  TTnSettings Settings;

  // The program's values (backup/ProgramValues.cpp).
  static TRunEnvironment FromProgram();
};

// What a snapshot step produced for one volume.
struct TSnapshotResult {
  bool Created = false;
  QString Device;  // where the walk reads the volume's files
  QString Error;   // why none was made
};

struct TExtProgValues;

class TBackupRun {
public:
  TBackupRun(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
             TRunEnvironment environment);
  virtual ~TBackupRun();
  TBackupRun(const TBackupRun&) = delete;
  TBackupRun& operator=(const TBackupRun&) = delete;

  // slot: the automatic slot (1-16), 0 for a job without slot, -1 for a
  // manual start. taskName: the task file (empty for an unsaved task).
  TBuResult RunBackupTask(int slot, const QString& taskName, TInteraction interAct);

  void SetSlot(const TRunSlot& slot) { FSlotInfo = slot; }
  // What the task file's reader noted (values it replaced); the run logs them
  // as warnings.
  void SetTaskWarnings(const QStringList& warnings) { FTaskWarnings = warnings; }
  // The exit code set so far (0-6); the start resets it before a sequence
  // of repeated runs.
  int ExitCode() const { return FExitCode; }
  void SetExitCode(int code) { FExitCode = code; }
  TRunControl& Control() { return FControl; }
  const TRunCounters& Counters() const { return FCounters; }
  TRunCounters& Counters() { return FCounters; }
  TBuStatus BuStatus() const { return FBuStatus; }
  const QString& BaseDir() const { return FBaseDir; }
  const QString& Title() const { return FTitle; }
  const TRunSlot& Slot() const { return FSlotInfo; }
  TDateTime StartTime() const { return FStartTime; }
  // The archive name of the zip layouts for this run.
  void SetZipName(const QString& name) { FZipName = name; }
  const QString& ZipName() const { return FZipName; }

  // The running item's progress for the observer, throttled (see
  // TProgressThrottle): cheap enough to call for every block.
  // Throttled; a copy's report also names its action and speed.
  void ReportProgress(int filePercent, qint64 fileSize, int totalPercent, TFileAction action = TFileAction::acNone,
                      const QString& speed = QString());

  // ---- log and mail
  void WriteLine(int level, const QString& line, bool toMail = true);
  void WriteError(const QString& group, const QString& text, int code);

  // The questions of the run; an unattended observer's answer is logged.
  TModalResult Ask(const TRunQuestion& question);
  bool AskPassword(const TPasswordQuestion& question, QString& password);

  // Called for every available entry instead of its walk, so tests can make
  // files fail, cancel or report progress; empty by default.
  using TEntryHook = std::function<void(TBackupRun& run, TExtensionList& entry, const QString& sourceDir)>;
  static void SetEntryHookForTesting(TEntryHook hook);

protected:
  // ---- programs, snapshots, FTP, zip, time stamp, mail, entries ----
  // Runs a program before (status -1) or after a backup: 0 not run, 1
  // success, 2 failed to start, 3 error level (in errorLevel), 4 not found.
  virtual int ExecuteExtProg(const TExternalProg& prog, int status, int& errorLevel);
  // A snapshot of the volume that holds drive.
  // (BackupRun_snapshots.cpp) The default makes it through the snapshot service.
  virtual TSnapshotResult CreateSnapshot(const QString& drive);
  // Releases every snapshot of the run.
  virtual void DeleteSnapshot();
  // "volume root=shadow folder" for the snapshot that holds path; empty when
  // the path is read live.
  QString SnapshotReplacementFor(const QString& path) const;
  // The snapshot's backup document beside the backup (a local destination
  // not in one archive): into the root of the last entry backed up.
  void CopySnapshotDocument();
  // The snapshot's backup document into the run's archive.
  void AddSnapshotDocumentTo(TZipWrite& zip);
  // Connects the FTP destination; false leaves the destination not ready.
  virtual bool PrepareFtpDestination();
  // Writes data as dir/name on the server, replacing an older copy only once
  // it is complete; false with the error logged.
  bool PutFtpFile(const QString& dir, const QString& name, TStream& data);
  virtual void CloseFtp();
  // The finishing of the single zip archive of layout 4 (ZipRun.cpp).
  virtual void FinishZipArchive();
  // The end of a destination writes its time-stamp file (BackupRun_timestamp.cpp).
  virtual void EndDestination();
  void WriteFtpTimeStamp();
  // The report mail (BackupRun_mail.cpp): started with the run's log, sent when
  // the task asks for it.
  virtual void InitMail();
  virtual void AddToMail(const QString& line);
  virtual void SendMail(const QString& text, const QString& status, bool error);
  // The time-stamp file of the last full backup in the destination.
  virtual TDateTime ReadTimeStamp(const QString& dir);

  // The loop over the source entries (BackupRun_sources.cpp).
  virtual void ProcessSourceEntries();

private:
  struct TFinalProtection;
  static TEntryHook& EntryHook();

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
  // What the log, the mail and the progress view show of a command run with
  // status (-1 before the backup): placeholders expanded, "%password%" as a
  // prompt mark, environment variables as they stand; a hidden command only
  // by its hash.
  QString CommandText(const TExternalProg& prog, int status) const;
  // The values of the placeholders of the run's programs.
  TExtProgValues ExtProgValues(int status) const;
  TBuResult AbortOpening();
  void MakeSnapshots();
  // The run's total (files, or bytes with SizeProgress) over the selected
  // entries that are available; -1 while one of their counts is unknown.
  qint64 RunTotal() const;
  void ShowTotalAmount();
  bool CheckCancel();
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
  bool ConnectFtp();
  bool AskFtpPasswords(QString& password, QString& proxyPassword);
  void WriteFtpServerInfo();
  void BackupFtpEntry(TExtensionList& entry, int index, const QString& sourceDir);
  void ClearFtpEntry(int index, const QString& sourceDir, const QString& dir, const QString& shown);
  // Synchronisation of an FTP destination (FtpSync.cpp); false after errors.
  bool SyncEntryFtp(TExtensionList& entry, const QString& source, const QString& ftpDir, const QString& shown);
  void ClearEntryDestination(int index, const QString& sourceDir, const QString& dest, int total);
  void FinishLocalEntry(const QString& sourceDir, const QString& dest, quint32 srcAttr, const TFileTimestamps& times);
  void DeleteOldDatedDirs(const QString& entryRoot);
  TFileOps MakeFileOps();
  // the run's zip archives (ZipRun.cpp)
  TRunZip& RunZip();
  TZipArchiveSetup ZipSetup();
  QString ZipFileName() const;
  QString RunArchiveName(const QString& source) const;
  QString RunArchiveBase(const QString& source) const;
  bool OpenRunArchive(const QString& source);
  int CompleteRunArchive();
  bool PutRunArchiveInPlace(bool keepVersions);
  // The complete run archive onto the FTP server (layouts 4 and 5).
  bool UploadRunArchive(bool keepVersions);
  // How the run's archives go onto its FTP server.
  TFtpArchiveSetup FtpArchiveSetup(bool keepVersions);
  void AbandonRunArchive();
  void FinishEntryArchive();
  // Move mode: the sources of the run archive's entries go once it took
  // its name (placed), else they stay.
  void MoveArchivedSources(bool placed);
  // The held "Copied" lines of the run's archive once it took its name
  // (placed) or did not: then each member is an error (logFailures) or,
  // in a stopped run, silently no copy.
  void ReleaseHeldCopies(bool placed, bool logFailures);
  // synchronisation of a local destination (BackupRun_sync.cpp)
  void SyncEntryLocal(TExtensionList& entry, const QString& source, const QString& dest);

  // destination (BackupRun_destination.cpp)
  bool PrepareDestination();
  bool PrepareLocalDestination(QString& dir);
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

  TBackupTask& FTask;
  TRunLog& FLog;
  TRunObserver& FObs;
  const TBackupRunOptions& FOptions;
  TRunEnvironment FEnv;
  TRunControl FControl;
  TProgressThrottle FThrottle;
  TLogindInhibitor FKeepAwake;
  TRunSlot FSlotInfo;

  int FExitCode = 0;
  int FSlot = 0;
  QString FTaskName;
  QStringList FTaskWarnings;
  TInteraction FInterAct = TInteraction::iaPrompt;
  TRunCounters FCounters;
  TBuStatus FBuStatus = TBuStatus::bsOK;
  TDateTime FStartTime = 0;
  TDateTime FEndTime = 0;
  QString FTitle;
  QString FMark;
  QString FModeText;
  int FModeIndex = 0;
  bool FFullFlag = false;
  bool FDiffFlag = false;
  int FStatusWait = 0;
  bool FMayPrompt = false;
  bool FMayAskMedia = false;
  bool FSyncApplies = false;
  bool FRotation = false;
  QString FActPwd;
  bool FEncrypt = false;
  TTimePeriod FTimeSlot;
  QString FBaseDest;
  QString FDisplayDest;
  QString FBaseDir;
  QString FFatalText;
  QString FStatusText;
  QString FMailText;
  QString FSnapshotDrive;
  QStringList FSnapshotReplacements;  // "volume root=shadow folder", one per snapshot
  std::vector<std::unique_ptr<TVssThread>> FSnapshots;
  QString FSnapshotDocument;  // the saved backup document of the first snapshot
  QString FLastEntryRoot;     // the destination root of the last entry backed up
  QString FZipName;
  QSet<QString> FMovedSources;  // source files this run moved away
  QStringList FArchivedSources; // move mode: sources waiting for their run archive
  QVector<THeldCopy> FHeldCopies; // "Copied" lines waiting for the run archive
  int FTimeOutCount = 0;  // time-outs of copies still allowed in this run
  bool FLockCreated = false;
  TDestinationLock FDestLock;
  bool FClosed = false;
  bool FNetConnected = false;
  int FStatusResult = TStatusResult::NoAction;
  int FPendingTotal = -1;  // the last total percentage reported
  std::unique_ptr<TmMailer> FMailer;
  std::unique_ptr<TReportMail> FReportMail;
  std::unique_ptr<TRunZip> FRunZip;
  std::unique_ptr<TExtFtp> FFtp;  // the connection of an FTP destination
  std::unique_ptr<TCountAhead> FCountAhead;
  int FBuAction = 0;
};
