#pragma once
// The snapshot stage of a backup run: one snapshot per volume of the
// selected sources, made before the destination; the walk reads a volume
// through its snapshot (TRunSnapshots::ReplacementFor), the snapshot's
// backup document goes beside the backup, and the snapshots are released
// when the run closes.
//
// Guarantees: a volume without a snapshot is named in the log with the
// reason and read live; what a crashed run left (mounts, and its snapshot
// volumes when this run makes snapshots too) is removed first; every
// snapshot this run made is released by Release.
//
// Run-thread only.

#include "backup/RunContext.h"

#include <QString>

#include <memory>
#include <vector>

class TRunDestinationStage;
class TVssThread;

class TRunSnapshotStage {
public:
  TRunSnapshotStage(TRunContext& run, TRunDestinationStage& destination);
  ~TRunSnapshotStage();

  void Make();
  // The snapshot's backup document beside the backup (a local destination
  // not in one archive): into the root of the last entry backed up.
  void CopyDocument();
  // Releases every snapshot of the run.
  void Release();

private:
  // The default makes it through the snapshot service.
  TSnapshotResult CreateSnapshot(const QString& drive);
  void DeleteSnapshot();

  TRunContext& FRun;
  TRunDestinationStage& FDestination;
  std::vector<std::unique_ptr<TVssThread>> FThreads;
};
