#include "backup/CopyWithVersions.h"

#include "backup/BackupTask.h"
#include "backup/LinkDescriptor.h"
#include "backup/OldVersions.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SecurityCopies.h"
#include "backup/WalkContext.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"
#include "transfer/PackThreads.h"

#include <QDate>

namespace {

// Dest with "-dup" before the extension of its name, the added ending kept.
QString DupName(const TPendingCopy& p)
{
  const QString ending = p.Dest.mid(p.DestName.size());
  return InsertBeforeExt(p.DestName, QStringLiteral("-dup")) + ending;
}

}  // namespace

TCopyOptions CopyOptionsForFile(const TBackupTask& t, bool compress)
{
  using O = TCopyOption;
  TCopyOptions o;
  if (compress)
    o.Include(O::coCompress);
  if (t.Compress && t.ZipCompress)
    o.Include(O::coZipCompress);
  // A source deleted after its backup must have a copy read back first.
  if (t.Verify || t.SourceDelete)
    o.Include(O::coVerify);
  if (t.NoWriteCache)
    o.Include(O::coNoCache);
  // The metadata goes onto the new copy before it takes its name, so a
  // copy in place is always complete with it.
  if (!t.NoAttributes)
    o.Include(O::coAttributes);
  if (t.CreationTime)
    o.Include(O::coCreationTime);
  if (t.Xattrs)
    o.Include(O::coXattrs);
  if (t.CopyPerms)
    o.Include(O::coPermissions);
  o.Include(O::coTimeStamp);
  o.Include(O::coOverwrite);
  return o;
}

namespace {

// One copy at a time where a speed limit holds: the limit is per stream.
TCopyQueueLimits QueueLimits(const TCopierSetup& setup)
{
  TCopyQueueLimits limits = setup.Queue;
  if (setup.Control.MaxRate > 0)
    limits.Files = 1;
  return limits;
}

}  // namespace

TVersionedCopier::TVersionedCopier(TCopierSetup setup)
    : FSetup(std::move(setup)), FControl(FSetup.Control, FSetup.RunControl), FQueue(QueueLimits(FSetup))
{
  if (FSetup.OnProgress)
    FControl.SetOnView(FSetup.OnProgress);
  FControl.SetOtherWorkers([this](const std::function<void(TCopyThread&)>& visit) { FQueue.ForEachWorker(visit); });
}

TVersionedCopier::~TVersionedCopier()
{
  // The queue cancels what still runs; complete copies in the batch still
  // go in place, only their failures go unreported here.
  FQueue.ForEachWorker([](TCopyThread& w) {
    w.SetPaused(false);
    w.CancelThread();
  });
  while (!FQueue.Empty())
    FQueue.TakeOldest();
  FBatch.Finish();
}

void TVersionedCopier::Finish(TWalkContext& walk)
{
  if (walk.Stopped())
    AbandonCopies(walk);
  else if (!CompleteCopies(walk))
    AbandonCopies(walk);
  const QVector<TBatchFailure> failures = FBatch.Finish();
  ReportCommitted(walk, failures, FCommittingCopies);
  ReportCommitted(walk, {}, FUncommitted);
  ReportLeftFailures(walk);
  RunParkedSteps(walk);
}

void TVersionedCopier::ParkStep(TWalkContext& walk, std::function<void()> step)
{
  if (FBatch.Pending() == 0 && !FCommitRunning) {
    if (!walk.Stopped())
      step();
    return;
  }
  FParked.push_back(std::move(step));
}

void TVersionedCopier::RunSteps(TWalkContext& walk, std::vector<std::function<void()>>& steps)
{
  std::vector<std::function<void()>> due = std::move(steps);
  steps.clear();
  for (const std::function<void()>& step : due)
    if (!walk.Stopped())
      step();
}

void TVersionedCopier::RunParkedSteps(TWalkContext& walk)
{
  FCommitRunning = false;
  RunSteps(walk, FCommitting);
  RunSteps(walk, FParked);
}

void TVersionedCopier::CommitBatch(TWalkContext& walk)
{
  const QVector<TBatchFailure> failures = FBatch.Commit();
  ReportCommitted(walk, failures, FCommittingCopies);
  ReportCommitted(walk, {}, FUncommitted);
  RunParkedSteps(walk);
}

void TVersionedCopier::StartBatchCommit(TWalkContext& walk)
{
  // Waits for the commit before, whose copies and folders are complete
  // now; those handed over since go with this one.
  ReportCommitted(walk, FBatch.StartCommit(), FCommittingCopies);
  RunSteps(walk, FCommitting);
  FCommitting = std::move(FParked);
  FParked.clear();
  FCommittingCopies = std::move(FUncommitted);
  FUncommitted.clear();
  FCommitRunning = true;
}

void TVersionedCopier::ReportCommitted(TWalkContext& walk, const QVector<TBatchFailure>& failures,
                                       std::vector<TPendingCopy>& copies)
{
  for (const TBatchFailure& f : failures)
    FFailedTargets.insert(f.Target, f.Code);
  std::vector<TPendingCopy> done = std::move(copies);
  copies.clear();
  for (TPendingCopy& pending : done) {
    int status = pending.Status;
    if (const auto it = FFailedTargets.constFind(pending.Dest); it != FFailedTargets.constEnd()) {
      status = TCopyResult::ClassError | TCopyResult::RenameTemp;
      pending.ErrText = SafeFormat(_("System error: %s"), {SystemErrorText(it.value())});
      FFailedTargets.erase(it);
    }
    ReportCopy(walk, status, pending);
  }
}

void TVersionedCopier::ReportLeftFailures(TWalkContext& walk)
{
  for (auto it = FFailedTargets.constBegin(); it != FFailedTargets.constEnd(); ++it) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup,
               CopyErrorText(TCopyResult::ClassError | TCopyResult::RenameTemp, it.key(), QString()), it.value());
    ++walk.Counters().ErrorCount;
  }
  FFailedTargets.clear();
}

TEncryption* TVersionedCopier::TakeCipher(TQueuedCopy& job)
{
  if (!job.Cipher) {
    if (!FFreeCiphers.empty()) {
      job.Cipher = std::move(FFreeCiphers.back());
      FFreeCiphers.pop_back();
    } else if (FSetup.MakeCipher) {
      job.Cipher = FSetup.MakeCipher();
    }
  }
  return job.Cipher.get();
}

std::unique_ptr<TCopyThread> TVersionedCopier::MakeWorker(TWalkContext& walk, TQueuedCopy& job)
{
  const TBackupTask& t = walk.Task();
  TPendingCopy& pending = job.Pending;
  TEncryption* cipher = pending.Encrypt ? TakeCipher(job) : nullptr;
  auto worker = std::make_unique<TFileCopyThread>(pending.ReadPath, pending.Dest, cipher,
                                                  CopyOptionsForFile(t, pending.Compress), t.TaskBufferBytes(),
                                                  t.TaskPriority);
  worker->SetVerifyDelay(quint32(qMax(1, FSetup.MaxWaitTime)));
  worker->SetOnProgress([this, &job](TFileAction action, qint64 count, bool speedLimit) {
    job.Progress(FControl, action, count, speedLimit);
  });
  // Small files send no progress; large ones a few reports a second. A
  // speed limit paces the copy in its reports, so then every block reports.
  worker->SetProgressInterval(FSetup.Control.MaxRate > 0 ? 0 : 100);
  worker->SetDestAbsent(pending.DestAbsent);
  if (pending.KeepVersion)
    worker->SetKeepDest(true);
  else
    worker->SetDurableBatch(&FBatch);
  return worker;
}

bool TVersionedCopier::StartCopy(TWalkContext& walk, TPendingCopy&& pending)
{
  while (!FQueue.HasRoom(pending.Info.Size))
    if (!CompleteOldest(walk))
      return false;
  // The worker's temporary file is renamed over the old copy only when
  // complete; where the old copy becomes an old version, only once it is
  // kept.
  pending.KeepVersion = walk.Task().KeepBak && pending.DestExisted;
  auto job = std::make_unique<TQueuedCopy>();
  job->Pending = std::move(pending);
  job->Worker = MakeWorker(walk, *job);
  // Under a speed limit the one copy in flight is paced from its first block.
  if (FSetup.Control.MaxRate > 0)
    job->Show(FControl);
  FQueue.Start(std::move(job));
  return true;
}

void TVersionedCopier::AfterCopies(TWalkContext& walk, std::function<void()> step)
{
  if (FQueue.Empty())
    ParkStep(walk, std::move(step));
  else
    FQueue.AddStep(std::move(step));
}

bool TVersionedCopier::CompleteCopies(TWalkContext& walk)
{
  while (!FQueue.Empty())
    if (!CompleteOldest(walk))
      return false;
  if (!FParked.empty() || !FCommitting.empty())
    CommitBatch(walk);
  return !walk.Stopped();
}

bool TVersionedCopier::CompleteOldest(TWalkContext& walk)
{
  if (walk.Stopped()) {
    AbandonCopies(walk);
    return false;
  }
  std::unique_ptr<TQueuedCopy> job = FQueue.TakeOldest();
  if (job->Step) {
    ParkStep(walk, std::move(job->Step));
    return !walk.Stopped();
  }
  for (;;) {
    const int result = ReportOrDefer(walk, *job);
    if (result == 1) {
      job.reset();
      AbandonCopies(walk);
      return false;
    }
    if (result != 2)
      return true;
    // The same file again (a new medium): on its own thread, as the only copy.
    job->Worker = MakeWorker(walk, *job);
    job->Shown = false;
    job->Worker->Start();
  }
}

void TVersionedCopier::AbandonCopies(TWalkContext& walk)
{
  FQueue.ForEachWorker([](TCopyThread& w) {
    w.SetPaused(false);
    w.CancelThread();
  });
  while (!FQueue.Empty()) {
    std::unique_ptr<TQueuedCopy> job = FQueue.TakeOldest();
    if (!job->Worker)
      continue;  // a folder's step: not after a stop
    job->Worker->WaitFor();
    const int r = job->Worker->ErrorCode();
    // Only what ended complete (or failed on its own) is reported; the
    // cancelled copies left nothing, and a full volume was reported once.
    if (r != 0 && (TCopyResult::Number(r) == TCopyResult::Cancelled ||
                   TCopyResult::Number(r) == TCopyResult::LowDiskSpace))
      continue;
    ReportOrDefer(walk, *job);
  }
}

int TVersionedCopier::ReportOrDefer(TWalkContext& walk, TQueuedCopy& job)
{
  bool inBatch = false;
  const int status = CompleteCopy(walk, job, inBatch);
  if (inBatch) {
    FUncommitted.push_back(std::move(job.Pending));
    return 0;
  }
  return ReportCopy(walk, status, job.Pending);
}

int TVersionedCopier::StatusOf(TWalkContext& walk, int r, const TPendingCopy& pending) const
{
  if (r == 0)
    return TFileStatus::Copied;
  if (TCopyResult::Number(r) != TCopyResult::LowDiskSpace)
    return r;
  const qint64 free = GetDirFreeSpace(pending.DestDir);
  if (free >= 0 && free < walk.Task().TaskBufferBytes()) {
    if (walk.LogMode() >= 3)
      walk.Line(TLogLevel::Verbose, TLogMarker::Detail + SafeFormat(_("%s remaining on drive %s"),
                                                                    {FileSizeToStr(free, false), pending.DestDir}));
    return TFileStatus::VolumeFull;
  }
  return (r & 0xF00) | TCopyResult::WriteFile;
}

int TVersionedCopier::CompleteCopy(TWalkContext& walk, TQueuedCopy& job, bool& inBatch)
{
  TPendingCopy& pending = job.Pending;
  inBatch = false;
  if (!job.Shown)
    job.Show(FControl);
  int ratio = -1;
  const int r = FControl.WaitForCopy(*job.Worker, pending.ErrText, ratio);
  if (pending.KeepVersion)
    pending.Kept = job.Worker->TakeKeptDest();
  job.Worker.reset();
  if (job.Cipher)
    FFreeCiphers.push_back(std::move(job.Cipher));
  // A run stopped for a reason of its own (a full volume) keeps that reason.
  if (FControl.Cancelled() && walk.BuStatus() == TBuStatus::bsOK) {
    walk.BuStatus() = FSetup.RunControl != nullptr && FSetup.RunControl->CancelAllRequested()
                          ? TBuStatus::bsCancelAll
                          : TBuStatus::bsCanceled;
  }
  pending.Ratio = pending.Compress ? ratio : -1;
  const int status = StatusOf(walk, r, pending);
  // A copy with a warning is complete too, and goes in place.
  const bool complete = status == TFileStatus::Copied || (status > TFileStatus::AttributesDiffer &&
                                                          TCopyResult::Class(status) * 0x100 == TCopyResult::ClassWarning);
  if (!complete)
    return status;
  const bool batched = !pending.KeepVersion;
  if (pending.KeepVersion)
    if (const int placed = ReplaceKeepingVersion(walk, pending, status); placed != status)
      return placed;
  // The file's other forms go only once the new copy is in place.
  bool committed = false;
  for (const QString& other : pending.OtherForms) {
    if (!FileExists(other, false))
      continue;
    if (batched && !committed) {
      CommitBatch(walk);
      committed = true;
      if (const auto it = FFailedTargets.constFind(pending.Dest); it != FFailedTargets.constEnd()) {
        pending.ErrText = SafeFormat(_("System error: %s"), {SystemErrorText(it.value())});
        FFailedTargets.erase(it);
        return TCopyResult::ClassError | TCopyResult::RenameTemp;
      }
    }
    walk.Ops().FileDelete(pending.DestDir, other);
  }
  inBatch = batched && !committed;
  pending.Status = status;
  // The batch commits on its own thread while the next copies run; the
  // run waits for the commit before only once the batch is large.
  const qsizetype waiting = FBatch.Pending();
  if (waiting >= MaxBatchFiles || (waiting >= BatchFiles && !FBatch.Committing()))
    StartBatchCommit(walk);
  return status;
}

TVersionOps TVersionedCopier::VersionOps(TWalkContext& walk) const
{
  TFileOps& ops = walk.Ops();
  TWalkCounters& c = walk.Counters();
  TVersionOps v;
  v.CreateDir = [&ops](const QString& dir) { return ops.CreateBackupDir(dir, true); };
  v.Delete = [&ops](const QString& dir, const QString& file) { return ops.FileDelete(dir, file); };
  v.Rename = [&ops, &c](const QString& dir, const QString& from, const QString& to) {
    return ops.FileRename(dir, from, to, c.ErrorCount, c.WarningCount);
  };
  v.DeleteOlder = [&ops](const QString& dir, const QString& mask, TDateTime date) {
    ops.DeleteOldFiles(dir, mask, date);
  };
  return v;
}

int TVersionedCopier::ReplaceKeepingVersion(TWalkContext& walk, TPendingCopy& pending, int status)
{
  const TBackupTask& t = walk.Task();
  if (walk.LogMode() >= 3)
    walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Temporary file was copied successfully: \"%s\""),
                                                         {pending.Kept.TempPath()}));
  const TVersionOps ops = VersionOps(walk);
  const QString verDir =
      OldVersionDir(t.BakSec, pending.DestDir, pending.DstRoot, walk.Setup().BaseDir, QDate::currentDate());
  QString old;
  if (ops.CreateDir(verDir)) {
    walk.SweepTempFiles(ExcludeTrailingPathDelimiter(verDir));
    const QDateTime replacedTime = LocalQtFromDateTime(FileTimeToLocalDateTime(pending.DestTime));
    const TVersionName names = MakeVersionName(t.BakSec, verDir, pending.DestName, pending.Dest, replacedTime, FSetup.SecCopy);
    const QString newest = t.BakSec.MaxHist >= 2 ? names.Numbered(1, t.BakSec.MaxHist < 10 ? 1 : 2) : names.Dated();
    if (NativePath(ExtractFileName(newest)).size() > walk.Setup().MaxNameBytes)
      walk.Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("File name too long: \"%s\""), {newest}),
                 SysErr::FilenameTooLong);
    else
      old = KeepAsOldVersion(t.BakSec, names, pending.Dest, NowDateTime(), ops);
    if (!old.isEmpty() && walk.LogMode() == 2)
      LogKeptVersion(walk, pending, old);
  }
  if (old.isEmpty()) {
    // The old copy could not be kept: it stays, and the new one goes beside it.
    pending.Kept.SetTarget(DupName(pending));
    walk.Error(TLogLevel::Verbose, TLogGroup::Backup,
               _("Copying to replacement file") + QStringLiteral(": ") + pending.Kept.Target(), 0);
  }
  if (const int code = pending.Kept.PutInPlace(true); code != 0) {
    pending.ErrText = code == SysErr::FilenameTooLong
                          ? SafeFormat(_("File name too long: \"%s\""), {pending.Kept.Target()})
                          : SystemErrorText(code);
    pending.Kept.Discard();
    return TCopyResult::ClassError | TCopyResult::RenameTemp;
  }
  return status;
}

void TVersionedCopier::LogKeptVersion(TWalkContext& walk, const TPendingCopy& pending, const QString& old) const
{
  const TSecSettings& sec = walk.Task().BakSec;
  const QString name = ExtractFileName(pending.Dest);
  if (sec.DirMode == TSecDirMode::sdNone) {
    walk.Line(TLogLevel::Long,
              Indent6() + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), name, ExtractFileName(old)}));
    return;
  }
  const bool entryRoot = sec.DirMode == TSecDirMode::sdSubDir || sec.DirMode == TSecDirMode::sdSepDir;
  const QString where =
      MakeRelativePath(AddPathDelimiter(entryRoot ? pending.DstRoot : walk.Setup().BaseDir), old);
  walk.Line(TLogLevel::Long, Indent6() + SafeFormat(_("File \"%s\" was moved to: \"%s\""), {name, where}));
}

int TVersionedCopier::ReportCopy(TWalkContext& walk, int status, TPendingCopy& pending)
{
  const int result = ReportCopiedFile(walk, status, pending);
  if (status > TFileStatus::AttributesDiffer && (TCopyResult::Number(status) == TCopyResult::Timeout ||
                                                 TCopyResult::Number(status) == TCopyResult::FtpTimeout)) {
    // Unattended and attended alike: the run stops once no time-out is left.
    if (FSetup.TimeOutCount != nullptr && --*FSetup.TimeOutCount <= 0) {
      walk.Stop();
      walk.BuStatus() = TBuStatus::bsCanceled;
    }
  }
  return result;
}

bool TVersionedCopier::WriteLinkInfo(TWalkContext& walk, const QString& dstDir, const QString& target)
{
  if (!walk.Ops().CreateBackupDir(ExtractFileDir(dstDir), true))
    return false;
  const int error = WriteLinkDescriptor(dstDir, target, TLinkKind::lkSymLink);
  if (error != 0)
    walk.Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("Could not create file: %s"),
                                                               {LinkDescriptorPath(dstDir)}), error);
  return error == 0;
}
