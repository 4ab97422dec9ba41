#pragma once
// One backup run of one task, from the first log line to the result, as a
// sequence of stages over one run context (backup/RunContext.h):
//   opening      log header, lock file, keep-awake, encryption password,
//                program before (backup/RunOpeningStage.h)
//   snapshots    one per source volume (backup/RunSnapshotStage.h)
//   destination  connected, checked and locked (backup/RunDestinationStage.h)
//   entries      the loop over the source entries (backup/RunEntriesStage.h)
//   zip          the archives of layouts 4 and 5 (backup/RunZipStage.h)
//   closing      summary, final status, mail (backup/RunClosingStage.h)
//
// Guarantees: on every way out the lock file this run created is deleted,
// the keep-awake inhibitor is released and a network connection made for
// the destination is ended; whatever a stage throws ends the run as an
// error after its closing. A destructive mode (clearing, synchronising,
// moving) never starts when the destination overlaps a source or is the
// root of a file system: the run stops with "Invalid task configuration"
// before anything is touched.
//
// The run reports only through its observer (backup/RunObserver.h) and its
// log; it holds no widget and works without a display. Run-thread only; the
// run's TRunControl may be used from any thread.
//
// A test replaces a step (programs before and after, snapshots, FTP, the
// zip archive, the time-stamp file, mail, the loop over the entries or one
// entry) through Seams().

#include "backup/RunClosingStage.h"
#include "backup/RunContext.h"
#include "backup/RunDestinationStage.h"
#include "backup/RunEntriesStage.h"
#include "backup/RunEnumsFwd.h"
#include "backup/RunOpeningStage.h"
#include "backup/RunSnapshotStage.h"
#include "backup/RunZipStage.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"

#include <QString>
#include <QStringList>

class TBackupTask;
class TRunLog;
struct TBackupRunOptions;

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
  void SetTaskWarnings(const QStringList& warnings) { FOpening.SetTaskWarnings(warnings); }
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
  // The steps a test replaces; empty ones run as usual.
  TRunSeams& Seams() { return FRun.Seams; }

  // The running item's progress for the observer, throttled (see
  // TProgressThrottle): cheap enough to call for every block.
  void ReportProgress(int filePercent, qint64 fileSize, int totalPercent, TFileAction action = TFileAction::acNone,
                      const QString& speed = QString())
  {
    FRun.ReportProgress(filePercent, fileSize, totalPercent, action, speed);
  }

  // ---- log and mail
  void WriteLine(int level, const QString& line, bool toMail = true) { FRun.WriteLine(level, line, toMail); }
  void WriteError(const QString& group, const QString& text, int code) { FRun.WriteError(group, text, code); }

  // The questions of the run; an unattended observer's answer is logged.
  TModalResult Ask(const TJobQuestion& question) { return FRun.Ask(question); }
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password)
  {
    return FRun.AskPassword(question, password);
  }

private:
  struct TFinalProtection;

  // The stages in their order.
  TBuResult RunStages();
  // What a repeated run starts afresh with.
  void ResetState();

  TRunContext FRun;
  TRunOpeningStage FOpening;
  TRunDestinationStage FDestination;
  TRunSnapshotStage FSnapshots;
  TRunZipStage FZip;
  TRunEntriesStage FEntries;
  TRunClosingStage FClosing;
};
