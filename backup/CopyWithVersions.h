#pragma once
// The copier of a run with a local destination: each file that the walk
// hands over is written by a copy worker of transfer/ (plain, ".gz",
// ".gze", ".enc" or single-entry ".zip") while the walk examines the next
// files; its completion waits for the worker under the run's copy control
// (watchdog, pause, cancel, speed limit), keeps the replaced copy as an old
// version when the task asks for it and puts the new copy in place.
//
// Every destination file holds its old or its new complete contents at any
// moment: the worker writes a temporary name and renames it over the final
// name only when the copy (with its times, mode, extended attributes and
// ACL) is complete and flushed; a replaced copy that is kept stays under its
// name (a hard link becomes the old version) until the new one replaces it.
//
// Several copies are in flight at once (a bounded queue on a pool of
// threads, backup/PendingCopyQueue.h) while the walk goes on; they are
// completed in the order they were started, so the log and the old versions
// follow the walk. The run's pause and cancel reach every copy in flight;
// the progress shown, the speed figure and the watchdog follow the oldest
// copy, the one the run waits for. With a speed limit one copy runs at a
// time. New copies that replace nothing kept are put in place in batches: a
// batch flushes all its files, then renames each over its name, so a run of
// many small files does not wait on the device once per file, and a crash
// still leaves every name old-complete or new-complete. A copy of a batch
// is reported (logged, counted, its source deleted in move mode) only once
// the batch has put it in place, or as an error when it could not.
// Run thread only.

#include "backup/CopyControl.h"
#include "backup/PendingCopy.h"
#include "backup/PendingCopyQueue.h"
#include "foundation/DurableBatch.h"
#include "foundation/Preferences.h"
#include "transfer/CopyThreads.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TBackupTask;
class TEncryption;
class TFileCopyThread;
struct TVersionOps;

struct TCopierSetup {
  TCopyControlSettings Control;
  TRunControl* RunControl = nullptr;
  // Makes a file cipher of the run (one per copy in flight); none: no
  // file is enciphered.
  std::function<std::unique_ptr<TEncryption>()> MakeCipher;
  // The run's time-outs still allowed (TimeOutMax at the start).
  int* TimeOutCount = nullptr;
  // Where the running copy's progress goes (file percent, step size, speed).
  std::function<void(const TCopyProgressView&)> OnProgress;
  // Copies in flight (one at a time when the task limits the speed).
  TCopyQueueLimits Queue;
  // The preferences' wait (seconds) before a copy is verified.
  int MaxWaitTime = 0;
  // The preferences' default suffixes of old versions.
  TTnSecCopySettings SecCopy;
};

// The worker's options for a file of the task.
TCopyOptions CopyOptionsForFile(const TBackupTask& task, bool compress);

class TVersionedCopier : public TFileCopier {
public:
  explicit TVersionedCopier(TCopierSetup setup);
  ~TVersionedCopier() override;

  bool StartCopy(TWalkContext& walk, TPendingCopy&& pending) override;
  void AfterCopies(TWalkContext& walk, std::function<void()> step) override;
  bool CompleteCopies(TWalkContext& walk) override;
  bool WriteLinkInfo(TWalkContext& walk, const QString& dstDir, const QString& target) override;

  // Completes every copy (a stopped walk: cancels those still running) and
  // puts every copy of the batch in place; the walk's last call.
  void Finish(TWalkContext& walk);

  TCopyControl& Control() { return FControl; }
  // Files per batch commit, while the commit before has ended; behind a
  // slow device a batch grows up to MaxBatchFiles instead of waiting.
  static constexpr int BatchFiles = 512;
  static constexpr int MaxBatchFiles = 8192;

private:
  std::unique_ptr<TCopyThread> MakeWorker(TWalkContext& walk, TQueuedCopy& job);
  // Completes the oldest entry of the queue: false when it stopped the walk.
  bool CompleteOldest(TWalkContext& walk);
  // Waits for the copy of job and puts it in place: the status. inBatch:
  // the copy is complete but waits for the batch to take its name.
  int CompleteCopy(TWalkContext& walk, TQueuedCopy& job, bool& inBatch);
  // Reports a completed copy now, or once its batch has committed.
  int ReportOrDefer(TWalkContext& walk, TQueuedCopy& job);
  // Counters and log line of a completed copy: 0, 1 or 2 (PendingCopy.h).
  int ReportCopy(TWalkContext& walk, int status, TPendingCopy& pending);
  // A stopped walk: the copies still running are cancelled and waited for;
  // those that ended complete anyway are put in place and reported.
  void AbandonCopies(TWalkContext& walk);
  // The status of a finished worker's result r (full volume, write error).
  int StatusOf(TWalkContext& walk, int r, const TPendingCopy& pending) const;
  // Keeps the copy at Dest as its old version and puts the new copy in
  // place: the status.
  int ReplaceKeepingVersion(TWalkContext& walk, TPendingCopy& pending, int status);
  void LogKeptVersion(TWalkContext& walk, const TPendingCopy& pending, const QString& old) const;
  TVersionOps VersionOps(TWalkContext& walk) const;
  // Takes in the failures of a commit, then reports the copies whose commit
  // is over: put in place, or errors with the failure's code.
  void ReportCommitted(TWalkContext& walk, const QVector<TBatchFailure>& failures,
                       std::vector<TPendingCopy>& copies);
  // Failures that belong to no copy waiting (the last call of a walk).
  void ReportLeftFailures(TWalkContext& walk);

  // A step whose copies are complete: it runs once the batch has put them
  // in place (a folder's time would move with each rename into it).
  void ParkStep(TWalkContext& walk, std::function<void()> step);
  void RunSteps(TWalkContext& walk, std::vector<std::function<void()>>& steps);
  void RunParkedSteps(TWalkContext& walk);
  // Puts the batch in place now (and runs every parked step).
  void CommitBatch(TWalkContext& walk);
  // Commits the batch on its thread while the copies go on.
  void StartBatchCommit(TWalkContext& walk);
  // A cipher for the copy of job, from those that copies gave back.
  TEncryption* TakeCipher(TQueuedCopy& job);

  TCopierSetup FSetup;
  TCopyControl FControl;
  TDurableBatch FBatch;       // outlives the workers that hand files to it
  std::vector<std::unique_ptr<TEncryption>> FFreeCiphers;
  TPendingCopyQueue FQueue;
  // Steps waiting for the batch: those of the commit running, and those
  // parked since it started.
  std::vector<std::function<void()>> FCommitting;
  std::vector<std::function<void()>> FParked;
  bool FCommitRunning = false;
  // Complete copies waiting for the batch to put them in place: those of
  // the commit running, and those handed to the batch since; and the
  // failures of commits by target, until their copy is reported.
  std::vector<TPendingCopy> FCommittingCopies;
  std::vector<TPendingCopy> FUncommitted;
  QHash<QString, int> FFailedTargets;
};
