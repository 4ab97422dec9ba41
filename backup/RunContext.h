#pragma once
// What the stages of one backup run share (backup/BackupRun.h): the task,
// the options, the log, the observer, the counters, the control, the values
// the opening computes for the later stages, and the seams a test replaces
// a step with. The stages hold their own state; only what more than one of
// them reads lives here.
//
// Everything the run says goes through WriteLine and WriteError (log,
// observer, report mail); every question through Ask and AskPassword, so an
// unattended answer is logged. Run-thread only; Control may be used from any
// thread.

#include "backup/PendingCopy.h"
#include "backup/RunEnumsFwd.h"
#include "backup/RunObserver.h"
#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/RunLocks.h"
#include "foundation/TimePeriod.h"
#include "platform/LoginSessions.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBackupTask;
class TExtFtp;
class TExtensionList;
class TFileOps;
class TRunLog;
class TReportMail;
class TmMailer;
struct TBackupRunOptions;
struct TExternalProg;
struct TExtProgValues;
struct TRunZip;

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

// The snapshots a run reads its sources through.
struct TRunSnapshots {
  QString Drive;             // the first volume with a snapshot; empty for none
  QStringList Replacements;  // "volume root=shadow folder", one per snapshot
  QString Document;          // the saved backup document of the first snapshot
  // "volume root=shadow folder" for the snapshot that holds path; empty when
  // the path is read live.
  QString ReplacementFor(const QString& path) const;
};

struct TRunContext;

// The steps a test replaces with its own; an empty one runs the stage's.
struct TRunSeams {
  // A program before (status -1) or after a backup: 0 not run, 1 success,
  // 2 failed to start, 3 error level (in errorLevel), 4 not found.
  std::function<int(const TExternalProg& prog, int status, int& errorLevel)> ExecuteExtProg;
  // A snapshot of the volume that holds drive, and the release of all of them.
  std::function<TSnapshotResult(const QString& drive)> CreateSnapshot;
  std::function<void()> DeleteSnapshot;
  // Connects the FTP destination (false: not ready), and ends the connection.
  std::function<bool()> PrepareFtpDestination;
  std::function<void()> CloseFtp;
  // The finishing of the single zip archive of layout 4.
  std::function<void()> FinishZipArchive;
  // The end of a destination (its time-stamp file), and the reading of the
  // time stamp of the last full backup in dir.
  std::function<void()> EndDestination;
  std::function<TDateTime(const QString& dir)> ReadTimeStamp;
  // The report mail: started with the run's log, a line, sent.
  std::function<void()> InitMail;
  std::function<void(const QString& line)> AddToMail;
  std::function<void(const QString& text, const QString& status, bool error)> SendMail;
  // Whether a local folder keeps times to the nanosecond (a test stands in
  // a coarse file system for the one it runs on).
  std::function<bool(const QString& dir)> KeepsExactTimes;
  // The loop over the source entries.
  std::function<void()> ProcessSourceEntries;
  // Called for every available entry instead of its walk, so tests can make
  // files fail, cancel or report progress.
  std::function<void(TRunContext& run, TExtensionList& entry, const QString& sourceDir)> Entry;
};

struct TRunContext {
  TRunContext(TBackupTask& task, TRunLog& log, TRunObserver& observer, const TBackupRunOptions& options,
              TRunEnvironment environment);
  ~TRunContext();
  TRunContext(const TRunContext&) = delete;
  TRunContext& operator=(const TRunContext&) = delete;

  // ---- the services every stage uses
  void WriteLine(int level, const QString& line, bool toMail = true);
  void WriteError(const QString& group, const QString& text, int code);
  // The report mail (RunContext_mail.cpp): started with the run's log, a
  // line added, sent when the task asks for it.
  void InitMail();
  void AddToMail(const QString& line);
  void SendMail(const QString& text, const QString& status, bool error);
  // The mail's line for a program's result (see ExecuteExtProg).
  void MailProgramResult(int result, int errorLevel, const QString& command);
  // The questions of the run (Ask gives the button); an answer nobody
  // gave is logged.
  TModalResult Ask(const TJobQuestion& question);
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password);
  // The running item's progress for the observer, throttled (see
  // TProgressThrottle): cheap enough to call for every block. A copy's
  // report also names its action and speed.
  void ReportProgress(int filePercent, qint64 fileSize, int totalPercent, TFileAction action = TFileAction::acNone,
                      const QString& speed = QString());
  // The run's total so far in its unit, sent with the next report (typed, and
  // as the total percentage).
  void ReportTotal(const TJobProgress& total);
  // A requested cancel becomes the run's status; true once the run stops.
  bool CheckCancel();
  // The file operations of the run, reporting into its log.
  TFileOps MakeFileOps();
  // Runs a program before (status -1) or after a backup (see TRunSeams).
  int ExecuteExtProg(const TExternalProg& prog, int status, int& errorLevel);
  // What the log, the mail and the progress view show of a command run with
  // status (-1 before the backup): placeholders expanded, "%password%" as a
  // prompt mark, environment variables as they stand; a hidden command only
  // by its hash.
  QString CommandText(const TExternalProg& prog, int status) const;
  // The values of the placeholders of the run's programs.
  TExtProgValues ExtProgValues(int status) const;
  // The archive name of layout 4: the one given for the run, else the
  // task's pattern expanded.
  QString ZipFileName() const;

  TBackupTask& Task;
  TRunLog& Log;
  TRunObserver& Obs;
  const TBackupRunOptions& Options;
  TRunEnvironment Env;
  TRunControl Control;
  TRunSeams Seams;
  TRunSlot SlotInfo;
  TLogindInhibitor KeepAwake;

  // ---- set by the opening
  int Slot = 0;
  QString TaskName;
  TInteraction InterAct = TInteraction::iaPrompt;
  int BuAction = 0;  // the end action's index the status view preselects
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  QString Title;
  QString Mark;
  QString ModeText;
  int ModeIndex = 0;
  int StatusWait = 0;
  bool MayPrompt = false;
  bool MayAskMedia = false;
  bool SyncApplies = false;
  bool Rotation = false;
  QString ActPwd;
  bool Encrypt = false;
  QString ZipName;

  // ---- the destination
  QString BaseDest;
  QString DisplayDest;
  QString BaseDir;
  std::unique_ptr<TExtFtp> Ftp;  // the connection of an FTP destination
  bool NetConnected = false;
  bool LockCreated = false;
  TDestinationLock DestLock;

  // ---- the outcome
  int ExitCode = 0;
  TRunCounters Counters;
  TBuStatus BuStatus{};  // bsOK
  QString FatalText;

  // ---- what the entries leave for the zip and closing stages
  TRunSnapshots Snapshots;
  QString LastEntryRoot;          // the destination root of the last entry backed up
  QSet<QString> MovedSources;     // source files this run moved away
  QStringList ArchivedSources;    // move mode: sources waiting for their run archive
  QVector<THeldCopy> HeldCopies;  // "Copied" lines waiting for the run archive
  std::unique_ptr<TRunZip> RunZip;
  // The report mail; the mailer outlives it.
  std::unique_ptr<TmMailer> Mailer;
  std::unique_ptr<TReportMail> Mail;

private:
  TProgressThrottle FThrottle;
  int FPendingTotal = -1;  // the last total percentage reported
  TJobProgress FPendingProgress;  // the last total reported in its unit
};
