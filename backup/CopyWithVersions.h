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
// One worker at a time (the pending copy of the walk), while the walk goes
// on. New copies that replace nothing kept are put in place in batches: a
// batch flushes all its files, then renames each over its name, so a run of
// many small files does not wait on the device once per file, and a crash
// still leaves every name old-complete or new-complete. A file whose batch
// cannot put it in place is reported as an error when the batch commits.
// Run thread only.

#include "backup/CopyControl.h"
#include "backup/PendingCopy.h"
#include "foundation/DurableBatch.h"
#include "transfer/CopyThreads.h"

#include <QString>

#include <memory>

class TBackupTask;
class TEncryption;
class TWinCopyThread;
struct TVersionOps;

struct TCopierSetup {
  TCopyControlSettings Control;
  TRunControl* RunControl = nullptr;
  TEncryption* Encryption = nullptr;  // the run's file cipher (not owned), or none
  // The run's time-outs still allowed (TimeOutMax at the start).
  int* TimeOutCount = nullptr;
  // Where the running copy's progress goes (file percent, step size, speed).
  std::function<void(const TCopyProgressView&)> OnProgress;
};

// The worker's options for a file of the task.
TCopyOptions CopyOptionsForFile(const TBackupTask& task, bool compress);

class TVersionedCopier : public TPlainFileCopier {
public:
  explicit TVersionedCopier(TCopierSetup setup);
  ~TVersionedCopier() override;

  void StartCopy(TDirWalk& walk, TPendingCopy& pending) override;
  bool CopyPending() const override { return FWorker != nullptr; }
  int CopyWithVersions(TDirWalk& walk, TPendingCopy& pending) override;
  int CopySourceFile(TDirWalk& walk, int status, TPendingCopy& pending) override;
  void AbandonCopy(TDirWalk& walk, TPendingCopy& pending) override;
  bool WriteLinkInfo(TDirWalk& walk, const QString& dstDir, const QString& target) override;

  // Puts every copy of the batch in place; the walk's last call.
  void Finish(TDirWalk& walk);

  TCopyControl& Control() { return FControl; }
  // Files per batch commit.
  static constexpr int BatchFiles = 512;

private:
  // The status of a finished worker's result r (full volume, write error).
  int StatusOf(TDirWalk& walk, int r, const TPendingCopy& pending) const;
  // Keeps the copy at Dest as its old version and puts the new copy in
  // place: the status.
  int ReplaceKeepingVersion(TDirWalk& walk, TPendingCopy& pending, int status);
  TVersionOps VersionOps(TDirWalk& walk) const;
  // Reports the files a commit could not put in place.
  void ReportBatchFailures(TDirWalk& walk, const QVector<TBatchFailure>& failures);

  TCopierSetup FSetup;
  TCopyControl FControl;
  std::unique_ptr<TWinCopyThread> FWorker;
  TDurableBatch FBatch;
};
