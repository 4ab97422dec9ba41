// Unit RestoreFiles: the pass over the list, the restore of one stored file
// or archive member, and the folder pass at the end.

#include "restore/RestoreFiles.h"

#include "backup/CopyControl.h"
#include "backup/LinkDescriptor.h"
#include "backup/PendingCopyQueue.h"
#include "backup/RunLog.h"
#include "foundation/DriveUtils.h"
#include "foundation/DurableBatch.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/FileSys.h"
#include "platform/FolderMeta.h"
#include "platform/NativeNames.h"
#include "platform/PathBeneath.h"
#include "platform/SysErrors.h"
#include "restore/RestoreContext.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreZip.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"
#include "transfer/UnpackThreads.h"
#include "transfer/ZipRead.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <deque>
#include <vector>

namespace {

const QString kIndent = QStringLiteral("      ");

// Restored and Warning mean that the file at the destination is kept, so its job keeps its batch
// target; the other outcomes leave nothing for the batch to put in place.
enum class TOutcome { Restored, Skipped, Cancelled, Warning, Error };

// A finishing step that failed after the data was complete (class 2) and
// a warning (class 3) keep the file; everything else but success, a skip
// and a cancel is an error.
TOutcome OutcomeOf(int result)
{
  if (result == 0)
    return TOutcome::Restored;
  if (result == 1)
    return TOutcome::Skipped;
  // The number is looked at before the class, so a cancel stays a cancel whatever class its code
  // carries.
  if (TCopyResult::Number(result) == TCopyResult::Cancelled)
    return TOutcome::Cancelled;
  const int cls = TCopyResult::Class(result);
  if (cls == 2 || cls == 3)
    return TOutcome::Warning;
  return TOutcome::Error;
}

// Compares paths as text after cleaning them: below root "/r" the path "/r/a/../../etc" becomes
// "/etc" and is outside. Links on the disk are not looked at, and the root itself counts as
// inside.
bool IsInside(const QString& root, const QString& path)
{
  QString rel;
  return RelativeBelow(QDir::cleanPath(root), QDir::cleanPath(path), rel);
}

// Why a destination cannot be reached below root.
QString UnreachableText(const QString& path, int code)
{
  if (code == LinkBeneathError())
    return SafeFormat(_("The destination \"%s\" leads through a symbolic link: nothing is written there"), {path});
  return SafeFormat(_("Could not create directory: \"%s\""), {ExtractFileDir(path)}) + QStringLiteral(" - ") +
         SysErrorMessage(code);
}

}  // namespace

// Walks back from index to the nearest root entry, because a root applies to what follows it in
// the list. With root A at 0 and root B at 2, index 1 gives A; an index past the end starts at the
// last entry. An empty list or a negative index gives an empty string.
QString RestoreRootOf(const TFileTransferList& list, int index)
{
  for (int i = std::min(index, list.Count() - 1); i >= 0; --i)
    if (list.GetFileType(i) == TFileType::ftRoot)
      return WithoutSlash(list.FileTransferInfo(i).FDest);
  return QString();
}

// ---------------------------------------------------------------- the pass

namespace {

// A commit of the batch from this many files on, or this many source
// bytes, or this many folders held open for it, as soon as the commit
// before is done. While that still runs the batch grows, up to what it can
// hold open with the copies in flight (an unnamed file stays without a name
// only while open) or four times the bytes and folders, and only then does
// the run wait for it: the copies go on while the device flushes.
constexpr int kBatchFiles = 448;
constexpr qint64 kBatchBytes = qint64(256) << 20;
constexpr int kBatchFolders = 64;
// While a commit runs the limits become 4 * 256 MiB = 1 GiB and 4 * 64 = 256 folders. The number
// of files has no such factor: the batch's open limit bounds it.
constexpr int kGrowth = 4;

}  // namespace

// One listed file from its start until it is reported.
struct TRestoreFiles::TJob {
  int Index = -1;
  QString Root;
  std::shared_ptr<TDirBeneath> Dir;  // keeps the paths through it valid until the batch is done
  QString Target;                    // as the batch knows it; empty: not in the batch
  // The verbose log lines, made before the file is written but held back until the job is
  // reported, so that they stand beside its result.
  QStringList Details;
  qint64 Size = 0;
  int Result = 0;
  QString ErrText;
  bool Retry = false;  // deciphering failed in the pool: again the single way
  QString CipherPwd;   // of the worker's cipher
  FILETIME ReplacedTime = 0;  // the stored time more than a day ahead, replaced
};

// Declared in the order that keeps every path valid: the queue (whose
// workers remove their temporary files) goes first, then the batch, then
// the jobs with the folders they hold.
struct TRestoreFiles::TBatchRun {
  explicit TBatchRun(TRunControl& control)
      : Control(TCopyControlSettings{.CopyTimeout = 0}, &control), Queue(TCopyQueueLimits{})
  {
  }

  std::vector<std::unique_ptr<TJob>> Committing;  // of the commit running
  std::vector<std::unique_ptr<TJob>> Parked;      // finished since
  // StartPooled adds to this and to the queue together, and CompleteOldest and AbandonAll take
  // from both together. So the front job belongs to the copy that TakeOldest returns; breaking the
  // pairing would report results for the wrong files.
  std::deque<std::unique_ptr<TJob>> Running;      // in the order of the queue
  TDurableBatch Batch;
  std::vector<std::unique_ptr<TEncryption>> FreeCiphers;  // given back by the workers
  QString CipherPwd;  // the password of the free ciphers
  TCopyControl Control;
  TPendingCopyQueue Queue;
  // Counts only jobs with a batch target, as does ParkedFolders; a failed copy holds nothing for
  // the batch.
  qint64 ParkedBytes = 0;
  int ParkedFolders = 0;
  int ShownDone = 0;  // the share shown never goes back
  // Compared by address only and never followed, so it need not keep the folder alive.
  const TDirBeneath* LastParkedDir = nullptr;
};

TRestoreFiles::TRestoreFiles(TRestoreContext& context, int restMode) : FContext(context), FRestMode(restMode) {}

TRestoreFiles::~TRestoreFiles() = default;

// Walks the list once in order. Files go to RestoreListed and may still be in flight when the loop
// moves on, links are only noted, and CompleteAll or AbandonAll settles what is left. Then come
// the links, and at last the folders' modes and times. The counts are added to, not reset.
void TRestoreFiles::RestoreFiles(TFileTransferList& list, TRestoreCounts& counts)
{
  FZip.reset();
  FDecryption.reset();
  FDecryptionPwd.clear();
  FProvenPwd.clear();
  FMadeDirs.clear();
  FTotal = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetSelected(i) && IsFileType(list.GetFileType(i)))
      ++FTotal;
  FRun = std::make_unique<TBatchRun>(FContext.Control);
  TRunObserver& observer = FContext.Observer;
  FRun->Control.SetOnView([&observer](const TCopyProgressView& view) { ShowFileProgress(observer, view); });
  // While the control waits for one worker it can reach the others of the queue through this.
  FRun->Control.SetOtherWorkers(
      [this](const std::function<void(TCopyThread&)>& visit) { FRun->Queue.ForEachWorker(visit); });
  struct TLink {
    int Index;
    QString Root;
  };
  std::vector<TLink> links;
  QString root;
  try {
    for (int i = 0; i < list.Count() && !FContext.Stopped(); ++i) {
      TFileTransferInfo& e = list.FileTransferInfo(i);
      switch (e.FType) {
      case TFileType::ftRoot: root = WithoutSlash(e.FDest); break;
      case TFileType::ftZipName: OpenArchive(e); break;
      case TFileType::ftError:
        // In the order of the list: what comes before is reported first.
        CompleteAll(list, counts);
        ++counts.Errors;
        FContext.LogError(TLogLevel::Short, list.Strings(i), QString());
        break;
      case TFileType::ftNote: FContext.LogLine(TLogLevel::Long, kIndent + list.Strings(i)); break;
      case TFileType::ftDir:
      case TFileType::ftEmpty:
        // An empty folder is made only when the task asks for empty folders; an ordinary folder
        // needs just its selection.
        if (e.IsSelected && (e.FType == TFileType::ftDir || FContext.Task.EmptyDirs))
          MakeDir(e, root, counts);
        break;
      case TFileType::ftLink:
        if (e.IsSelected)
          links.push_back({i, root});
        break;
      case TFileType::ftFile:
        if (e.IsSelected)
          RestoreListed(list, i, root, counts);
        break;
      default: break;
      }
    }
    // A stop seen earlier may already have led to AbandonAll inside CompleteAll. Calling it again
    // does no harm, since the queue and the job lists are empty by then.
    if (FContext.Stopped())
      AbandonAll(list, counts);
    else
      CompleteAll(list, counts);
  } catch (...) {
    // An exception, such as an archive that does not open, must not lose the files started before
    // it: they are finished and reported, or dropped after a stop, before it travels on. Links and
    // the folder pass are then left out.
    if (FContext.Stopped())
      AbandonAll(list, counts);
    else
      CompleteAll(list, counts);
    FRun.reset();
    FLastDir.reset();
    throw;
  }
  FRun.reset();
  FLastDir.reset();
  FZip.reset();
  if (FContext.Stopped())
    return;
  // Links last: no file of the backup can be written through one of them.
  for (const TLink& link : links) {
    if (FContext.Stopped())
      return;
    const TFileTransferInfo& e = list.FileTransferInfo(link.Index);
    ++counts.Count;
    // The destination in the list still ends in the descriptor's extension; without it, it is the
    // name of the link.
    if (RestoreLink(e.FSource, RemoveFileExt(e.FDest), link.Root))
      ++counts.Restored;
    else
      ++counts.Errors;
    ShowCounts(counts, FTotal);
  }
  // Must come after the files and links: each new entry in a folder changes the folder's write
  // time, and a read-only mode given earlier would keep entries out.
  FinishDirs(list);
}

// Chooses one of three ways. A separate file that needs no password, or only one already proven,
// goes to the pool. One whose password is unproven runs alone, as it may ask. An archive member is
// extracted here, on this thread, but still joins the batch. So the first encrypted file runs
// alone, and after its success the following ones with the same password are pooled.
void TRestoreFiles::RestoreListed(TFileTransferList& list, int index, const QString& root, TRestoreCounts& counts)
{
  TFileTransferInfo& e = list.FileTransferInfo(index);
  const TRestoreTask& t = FContext.Task;
  // With NoDecrypt an ".enc" file is restored as it is stored, so it needs no password.
  const bool deciphered = e.Encrypted && !(t.NoDecrypt && e.FSource.endsWith(QStringLiteral(".enc"), Qt::CaseInsensitive));
  // A password counts as known only after it has deciphered a file; one that is merely set could
  // still be wrong and bring up a question.
  const bool passwordKnown = !deciphered || (!t.CryptPwd.isEmpty() && t.CryptPwd == FProvenPwd);
  if (FRestMode == RestModes::SeparateFiles && passwordKnown) {
    StartPooled(list, index, root, counts);
    return;
  }
  auto job = std::make_unique<TJob>();
  job->Index = index;
  job->Root = root;
  if (!passwordKnown) {
    // A question may come: everything before it is done and reported.
    CompleteAll(list, counts);
    job->Result = RestoreOne(e, root, job->ErrText, nullptr);
    job->ReplacedTime = FReplacedTime;
    // Encrypted is read again after the call: an empty password makes RestoreOne restore the
    // stored form and clear the flag, which proves nothing about a password.
    if (OutcomeOf(job->Result) == TOutcome::Restored && e.Encrypted)
      FProvenPwd = t.CryptPwd;
    std::vector<std::unique_ptr<TJob>> one;
    // A list of one, so that this file is reported the same way as those of a batch. It was
    // written outside the batch, hence no failures to pass.
    one.push_back(std::move(job));
    ReportJobs(list, one, {}, counts);
    return;
  }
  // An archive member: one after the other from the open archive.
  job->Size = e.USize;
  job->Result = RestoreOne(e, root, job->ErrText, job.get());
  if (OutcomeOf(job->Result) == TOutcome::Restored && e.Encrypted)
    FProvenPwd = t.CryptPwd;
  Park(std::move(job), list, counts);
}

// Prepares one separate file on the run thread and hands it to a worker of the queue. Whatever
// touches shared state (folder, names, cipher, job) happens before the start; the result is
// collected later by CompleteOldest.
void TRestoreFiles::StartPooled(TFileTransferList& list, int index, const QString& root, TRestoreCounts& counts)
{
  TFileTransferInfo& e = list.FileTransferInfo(index);
  const TRestoreTask& t = FContext.Task;
  if (t.NoDecrypt && e.Encrypted && e.FSource.endsWith(QStringLiteral(".enc"), Qt::CaseInsensitive)) {
    // Clearing the flag along with the new extension keeps ".enc" from being added twice if the
    // entry comes through here or RestoreOne again.
    e.Encrypted = false;
    e.FDest += QStringLiteral(".enc");
  }
  TBatchRun& run = *FRun;
  // Finishing the oldest copy is what makes room; it may also start a commit through Park.
  while (!run.Queue.HasRoom(e.USize) && !FContext.Stopped())
    CompleteOldest(list, counts);
  if (FContext.Stopped())
    return;
  auto job = std::make_unique<TJob>();
  job->Index = index;
  job->Root = root;
  job->Size = e.USize;
  QString destPath;
  bool absent = false;
  job->Result = PrepareDest(e, root, job.get(), destPath, absent, job->ErrText);
  // No worker was started, so the job goes straight to the parked ones. Without a target it adds
  // nothing to the batch limits and is only reported.
  if (job->Result != 0) {
    job->Target.clear();
    Park(std::move(job), list, counts);
    return;
  }
  auto copy = std::make_unique<TQueuedCopy>();
  copy->Pending.Info.Size = e.USize;
  if (e.Encrypted) {
    // Free ciphers were made for the password before and would decipher wrongly with the new one,
    // so they are thrown away.
    if (run.CipherPwd != t.CryptPwd) {
      run.FreeCiphers.clear();
      run.CipherPwd = t.CryptPwd;
    }
    // A cipher serves one worker at a time; a new one is made only when none has been given back.
    if (!run.FreeCiphers.empty()) {
      copy->Cipher = std::move(run.FreeCiphers.back());
      run.FreeCiphers.pop_back();
    } else {
      copy->Cipher = std::make_unique<TEncryption>(t.CryptPwd.toUtf8(), GetCryptMode(t.CryptPwd),
                                                   RestoreBufferSize(FContext.Settings));
    }
    job->CipherPwd = t.CryptPwd;
  }
  copy->Worker = MakeWorker(e, destPath, copy->Cipher.get());
  SetUpWorker(*copy->Worker);
  copy->Worker->SetDestAbsent(absent);
  copy->Worker->SetDurableBatch(&run.Batch);
  // A file of one block sends no progress (each report waits for this
  // thread); a larger one reports every block, as a single worker does.
  copy->Worker->SetProgressInterval(e.USize > RestoreBufferSize(FContext.Settings) ? 0 : 100);
  // The handler needs the address of the queued copy, which stays the same when the owning pointer
  // moves into the queue below. Taking it after the move would give null.
  TQueuedCopy* queued = copy.get();
  copy->Worker->SetOnProgress([this, queued](TFileAction action, qint64 count, bool speedLimit) {
    queued->Progress(FRun->Control, action, count, speedLimit);
  });
  run.Running.push_back(std::move(job));
  run.Queue.Start(std::move(copy));
}

// Waits for the copy started first, takes over its result and parks the job. The file is not in
// place yet at this point: the batch still has to commit it.
void TRestoreFiles::CompleteOldest(TFileTransferList& list, TRestoreCounts& counts)
{
  TBatchRun& run = *FRun;
  std::unique_ptr<TQueuedCopy> copy = run.Queue.TakeOldest();
  std::unique_ptr<TJob> job = std::move(run.Running.front());
  run.Running.pop_front();
  if (!copy->Shown)
    copy->Show(run.Control);
  int ratio = 0;
  job->Result = run.Control.WaitForCopy(*copy->Worker, job->ErrText, ratio);
  job->ErrText = job->Dir->Shown(job->ErrText);
  job->ReplacedTime = copy->Worker->ReplacedWriteTime();
  // The worker holds a bare pointer to the cipher, so it must be gone before the cipher can be
  // lent to the next one.
  copy->Worker.reset();
  // A cipher whose password has been replaced in the meantime is not put back; it ends with the
  // copy.
  if (copy->Cipher && job->CipherPwd == run.CipherPwd)
    run.FreeCiphers.push_back(std::move(copy->Cipher));
  if (TCopyResult::Number(job->Result) == TCopyResult::DecryptionFailed &&
      list.FileTransferInfo(job->Index).Encrypted) {
    // The password that served the files before does not fit this one: the
    // files started from now on go the single way, and this one again in
    // its turn, with the questions.
    FProvenPwd.clear();
    // The result is not reported as it stands: ReportJobs restores the file once more and reports
    // that outcome.
    job->Retry = true;
  }
  if (OutcomeOf(job->Result) != TOutcome::Restored && OutcomeOf(job->Result) != TOutcome::Warning)
    job->Target.clear();  // the worker removed its file
  Park(std::move(job), list, counts);
}
// Takes a finished job, failed ones too, until its batch is reported, and starts a commit once the
// parked jobs have reached a limit. That may wait for the commit before.
void TRestoreFiles::Park(std::unique_ptr<TJob> job, TFileTransferList& list, TRestoreCounts& counts)
{
  TBatchRun& run = *FRun;
  if (!job->Target.isEmpty()) {
    run.ParkedBytes += qMax<qint64>(0, job->Size);
    // Counts changes of folder, not different folders: files from A, A, B, A count 3. That matches
    // what is held open, because HeldParent opens a new handle each time the folder changes.
    if (job->Dir.get() != run.LastParkedDir) {
      run.LastParkedDir = job->Dir.get();
      ++run.ParkedFolders;
    }
  }
  run.Parked.push_back(std::move(job));
  // A copy that ended moves the total; its result is reported with its batch.
  ShowCounts(counts, FTotal);
  if (BatchDue())
    StartBatchCommit(list, counts);
}

// Two questions: whether enough is parked to be worth a commit, and whether starting it now is
// right. Without a running commit the first is enough; with one, StartCommit would wait, so the
// batch grows until a harder limit is met.
bool TRestoreFiles::BatchDue() const
{
  const TBatchRun& run = *FRun;
  const int inFlight = TCopyQueueLimits{}.Files;
  const int open = run.Batch.OpenLimit();
  // Room is left for the files that running copies hold open. With an open limit of 300 and 20
  // copies in flight, min(448, 300 - 20) gives 280 files.
  const int files = std::min(kBatchFiles, open - inFlight);
  if (run.Batch.Pending() < files && run.ParkedBytes < kBatchBytes && run.ParkedFolders < kBatchFolders)
    return false;
  // Here Held is used rather than Pending, since the files of the running commit take up open
  // handles as well.
  return !run.Batch.Committing() || run.Batch.Held() + inFlight >= open ||
         run.ParkedBytes >= kGrowth * kBatchBytes || run.ParkedFolders >= kGrowth * kBatchFolders;
}

void TRestoreFiles::StartBatchCommit(TFileTransferList& list, TRestoreCounts& counts)
{
  TBatchRun& run = *FRun;
  // Waits for the commit before, whose files are in place now: they are
  // reported and their folders let go (the batch holds what it flushes at
  // the end on its own).
  const QVector<TBatchFailure> failures = run.Batch.StartCommit();
  // The failures just returned belong to the commit before, so its jobs are taken out before the
  // parked ones move into their place.
  std::vector<std::unique_ptr<TJob>> done = std::move(run.Committing);
  run.Committing = std::move(run.Parked);
  // A vector that was moved from need not be empty, so it is cleared explicitly.
  run.Parked.clear();
  run.ParkedBytes = 0;
  run.ParkedFolders = 0;
  run.LastParkedDir = nullptr;
  // Reported after the lists are settled, because ShowCounts adds the sizes of Parked and
  // Committing to the count; these jobs must by then count through the reported numbers alone.
  ReportJobs(list, done, failures, counts);
}

// Brings everything started so far to its end: waits for all copies, commits them and reports
// them. It is called wherever something must not overtake earlier files, such as a password
// question or an error entry. A stop on the way turns it into AbandonAll.
void TRestoreFiles::CompleteAll(TFileTransferList& list, TRestoreCounts& counts)
{
  TBatchRun& run = *FRun;
  while (!run.Queue.Empty() && !FContext.Stopped())
    CompleteOldest(list, counts);
  if (FContext.Stopped()) {
    AbandonAll(list, counts);
    return;
  }
  // Nothing waits for a report, so there is nothing to commit either.
  if (run.Committing.empty() && run.Parked.empty())
    return;
  const QVector<TBatchFailure> failures = run.Batch.Commit();
  run.Batch.SyncFolders();
  // One report covers both lists: the jobs of the commit that was running come first, then those
  // parked since.
  std::vector<std::unique_ptr<TJob>> done = std::move(run.Committing);
  run.Committing.clear();
  for (std::unique_ptr<TJob>& job : run.Parked)
    done.push_back(std::move(job));
  run.Parked.clear();
  run.ParkedBytes = 0;
  run.ParkedFolders = 0;
  run.LastParkedDir = nullptr;
  ReportJobs(list, done, failures, counts);
}

// Ends the run's open work after a stop. Copies in flight are cancelled and go unreported; files
// of a commit already running are kept and reported; finished copies that were not yet committed
// are discarded.
void TRestoreFiles::AbandonAll(TFileTransferList& list, TRestoreCounts& counts)
{
  TBatchRun& run = *FRun;
  run.Queue.ForEachWorker([](TCopyThread& w) {
    // The pause is lifted before the cancel, since the loop below waits for each worker to end.
    w.SetPaused(false);
    w.CancelThread();
  });
  while (!run.Queue.Empty()) {
    run.Queue.TakeOldest();  // waits for the worker
    run.Running.pop_front();
  }
  // What is complete but not in place yet stays out; a commit running ends.
  run.Batch.Discard();
  const QVector<TBatchFailure> failures = run.Batch.Commit();
  run.Batch.SyncFolders();
  ReportJobs(list, run.Committing, failures, counts);
  std::vector<std::unique_ptr<TJob>> failed;
  // Of the parked jobs only real failures are still reported. One with a target was complete but
  // has just been discarded, and one marked for retry never had a final result.
  for (std::unique_ptr<TJob>& job : run.Parked)
    if (job->Target.isEmpty() && !job->Retry)
      failed.push_back(std::move(job));
  run.Parked.clear();
  ReportJobs(list, failed, {}, counts);
}

// Reports the jobs in their order and empties the list passed in. A job marked for retry is
// restored here first, alone and with its questions; for the others a failure of the commit
// replaces the result of the copy.
void TRestoreFiles::ReportJobs(TFileTransferList& list, std::vector<std::unique_ptr<TJob>>& jobs,
                               const QVector<TBatchFailure>& failures, TRestoreCounts& counts)
{
  QHash<QString, int> failed;
  for (const TBatchFailure& f : failures)
    failed.insert(f.Target, f.Code);
  // The caller's list is emptied first, so a job cannot be reported twice when this is a member of
  // the batch run.
  std::vector<std::unique_ptr<TJob>> done = std::move(jobs);
  jobs.clear();
  for (std::unique_ptr<TJob>& job : done) {
    TFileTransferInfo& e = list.FileTransferInfo(job->Index);
    if (job->Retry) {
      // After a stop the second attempt is not made and the file is neither counted nor logged.
      if (FContext.Stopped())
        continue;
      // Without a job the file bypasses the batch and is in place when this returns, and its
      // detail lines are logged right away instead of below.
      job->Result = RestoreOne(e, job->Root, job->ErrText, nullptr);
      job->ReplacedTime = FReplacedTime;
      if (OutcomeOf(job->Result) == TOutcome::Restored)
        FProvenPwd = FContext.Task.CryptPwd;
    } else {
      for (const QString& line : job->Details)
        FContext.LogLine(TLogLevel::Verbose, line);
      // The copy itself succeeded but its file could not be put in place, so the result becomes a
      // rename error. An empty target was never in the batch and cannot match.
      if (const auto it = failed.constFind(job->Target); !job->Target.isEmpty() && it != failed.constEnd()) {
        job->Result = TCopyResult::ClassError | TCopyResult::RenameTemp;
        job->ErrText = job->Dir->Shown(FormatSystemError(it.value()));
      }
    }
    Report(e, job->Result, job->ErrText, counts, job->ReplacedTime);
  }
  if (!done.empty())
    ShowCounts(counts, FTotal);
}

// Restores one listed entry into dir instead of its own destination and returns the path written.
// It works on a copy of the entry, so the list stays as it is, and it uses neither pool nor batch.
// A skip comes back as a failure with code 1.
TResult<QString> TRestoreFiles::RestoreCopy(const TFileTransferList& list, int index, const QString& dir)
{
  TFileTransferInfo entry = list.FileTransferInfo(index);
  if (entry.FromZip) {
    // The archive of a member is the nearest archive entry before it in the list.
    int archive = index;
    while (archive >= 0 && list.GetFileType(archive) != TFileType::ftZipName)
      --archive;
    if (archive < 0)
      return TResult<QString>::Failed(TCopyResult::Err(TCopyResult::OpenFile), QString());
    if (!FZip || FZipName != ExtractFileName(list.FileTransferInfo(archive).FSource))
      OpenArchive(list.FileTransferInfo(archive));
  }
  entry.FDest = JoinPath(dir, entry.FName.isEmpty() ? ExtractFileName(entry.FSource) : entry.FName);
  QString errText;
  if (const int result = RestoreOne(entry, dir, errText, nullptr); result != 0)
    return TResult<QString>::Failed(result, errText);
  // Read from the entry after the call, because RestoreOne adds an extension when the stored form
  // is restored still encrypted.
  return entry.FDest;
}

// Makes this the archive that ExtractMember reads from. The archive before is closed first, so a
// failure leaves none open; the failure is thrown, not returned.
void TRestoreFiles::OpenArchive(const TFileTransferInfo& entry)
{
  FZip.reset();
  FZipName = ExtractFileName(entry.FSource);
  TOpenedZip opened = ReadZipArchive(FContext, entry.FSource, FZipName);
  if (!opened.Zip)
    throw Exception(opened.Error, opened.Code);
  FZip = std::move(opened.Zip);
}

int TRestoreFiles::OpenParent(const QString& root, const QString& path, bool create,
                              std::unique_ptr<TDirBeneath>& dir, QString& name)
{
  // Splits the path below root: for root "/r" and path "/r/a/b.txt", rel is "a/b.txt", the parent
  // "a" and the name "b.txt". For "/r/x" the parent is empty and means root itself. A path outside
  // root, or root itself, is refused.
  QString rel;
  if (!RelativeBelow(root, path, rel) || rel.isEmpty())
    return SysErr::InvalidName;
  name = ExtractFileName(rel);
  const QString parent = rel.contains(u'/') ? rel.left(rel.lastIndexOf(u'/')) : QString();
  dir = std::make_unique<TDirBeneath>();
  // Folders made here are private until the folder pass gives them their modes.
  int code = dir->Open(root, parent, create, NewFolderMode);
  // The destination folder itself is the user's: it may be made as it is.
  if (create && (code == SysErr::PathNotFound || code == SysErr::FileNotFound) && MakeDirs(root) == 0)
    code = dir->Open(root, parent, create, NewFolderMode);
  // Levels created by the open are noted at once, since only the folder pass replaces their
  // private mode.
  if (code == SysErr::Success)
    NoteMade(*dir, root);
  return code;
}

void TRestoreFiles::NoteMade(const TDirBeneath& dir, const QString& root)
{
  QString path = dir.Path();
  // Goes up from the deepest level: with two levels made for "/r/a/b/c", "/r/a/b/c" and "/r/a/b"
  // are noted and "/r/a" is not, as it was there before.
  for (int i = 0; i < dir.MadeLevels() && path.contains(u'/'); ++i) {
    FMadeDirs.insert(path, root);
    path.truncate(path.lastIndexOf(u'/'));
  }
}

// Only makes the folder; its mode, attributes and times follow in FinishDir, after the files have
// gone in. An empty rel is allowed here and means the destination folder itself.
void TRestoreFiles::MakeDir(const TFileTransferInfo& entry, const QString& root, TRestoreCounts& counts)
{
  QString rel;
  if (!RelativeBelow(root, entry.FDest, rel))
    return;
  TDirBeneath dir;
  int code = dir.Open(root, rel, true, NewFolderMode);
  // The first open fails when the destination folder itself is missing. It is made then and the
  // open tried once more.
  if ((code == SysErr::PathNotFound || code == SysErr::FileNotFound) && MakeDirs(root) == 0)
    code = dir.Open(root, rel, true, NewFolderMode);
  if (code == SysErr::Success) {
    NoteMade(dir, root);
    return;
  }
  ++counts.Errors;
  FContext.LogError(TLogLevel::Short,
                    code == LinkBeneathError()
                        ? SafeFormat(_("The destination \"%s\" leads through a symbolic link: nothing is written there"),
                                     {entry.FDest})
                        : SafeFormat(_("Could not create directory: \"%s\""), {entry.FDest}),
                    SysErrorMessage(code));
}

// ---------------------------------------------------------------- one file

bool TRestoreFiles::PreparePassword(TFileTransferInfo& entry, QString& prompt, int& result, QString& errText)
{
  // Gets the password into the task, from DefPwd without a question or else by asking. True means
  // that the restore can go on; false means that result holds what RestoreOne returns: 1 after a
  // skip or cancel, an error when nobody answered.
  TRestoreTask& t = FContext.Task;
  QString password;
  TJobAnswer answer = TJobAnswer::Ok;
  if (!t.DefPwd.isEmpty())
    password = t.DefPwd;
  else
    answer = FContext.AskPassword(SafeFormat(prompt, {ShortenPath(entry.FSource, 50)}), true, password);
  switch (answer) {
  case TJobAnswer::Ok: break;
  // A cancel stops the whole run, while this file itself is treated as skipped.
  case TJobAnswer::Cancel: FContext.Control.RequestCancel(false); [[fallthrough]];
  case TJobAnswer::Skip: result = 1; return false;
  case TJobAnswer::Nobody:
    result = TCopyResult::OpDecrypt | TCopyResult::Err(TCopyResult::DecryptionFailed);
    errText = _("No password was given for the encrypted file");
    return false;
  }
  t.CryptPwd = password;
  // For archives the password goes to the open archive, an empty one too; the cipher and the
  // extensions below matter to separate files only.
  if (FRestMode != RestModes::SeparateFiles) {
    if (FZip)
      FZip->InitEncryption(password.toUtf8(), FContext.KeyMode);
    return true;
  }
  if (password.isEmpty()) {
    // No password: the stored form itself is restored, still encrypted.
    FDecryption.reset();
    FDecryptionPwd.clear();
    // Gives the file the extension of its stored form: "a.txt" stored as an encrypted gzip copy
    // becomes "a.txt.gze". ZipCompressed is tested first because zip copies have Compressed set as
    // well.
    entry.FDest += entry.ZipCompressed ? QStringLiteral(".zip")
                   : entry.Compressed  ? QStringLiteral(".gze")
                                       : QStringLiteral(".enc");
    // With all three flags off, MakeWorker chooses the plain copy without a cipher.
    entry.Compressed = false;
    entry.ZipCompressed = false;
    entry.Encrypted = false;
  }
  return true;
}

// Restores one entry at once, outside the batch, and turns the code into an answer. The caller's
// entry may come back changed: a stored form restored as it is has a longer destination name and
// cleared flags.
TResult<TEntryRestore> TRestoreFiles::RestoreEntry(TFileTransferInfo& entry, const QString& root)
{
  QString errText;
  switch (const int code = RestoreOne(entry, root, errText, nullptr)) {
  case 0: return TEntryRestore::Restored;
  case 1: return TEntryRestore::Skipped;
  default: return TResult<TEntryRestore>::Failed(code, errText);
  }
}

int TRestoreFiles::HeldParent(const QString& root, const QString& path, std::shared_ptr<TDirBeneath>& dir,
                              QString& name)
{
  QString rel;
  if (!RelativeBelow(root, path, rel) || rel.isEmpty())
    return SysErr::InvalidName;
  const QString parent = rel.contains(u'/') ? rel.left(rel.lastIndexOf(u'/')) : QString();
  // The files of a folder come one after the other: one open for them all.
  const QString key = root + u'\0' + parent;
  if (!FLastDir || FLastDirRel != key) {
    std::unique_ptr<TDirBeneath> opened;
    if (const int code = OpenParent(root, path, true, opened, name))
      return code;
    // A folder that has a read-only mode from before takes the files too.
    KeepFolderWritable(opened->Handle());
    // Jobs share the folder they were given, so replacing it here does not close it under copies
    // or commits that still use its paths.
    FLastDir = std::move(opened);
    FLastDirRel = key;
  }
  name = ExtractFileName(rel);
  dir = FLastDir;
  return SysErr::Success;
}

// Everything a file needs before its first byte is written: it is shown, its parent folder is
// open, leftovers there are removed, and absent tells whether the name is known to be free. It
// returns 0, or a code with errText set when the folder cannot be reached.
int TRestoreFiles::PrepareDest(const TFileTransferInfo& entry, const QString& root, TJob* job, QString& destPath,
                               bool& absent, QString& errText)
{
  absent = false;
  FContext.Observer.UpdatePrompt(TSourceSelection::ssFile, QString(), entry.FSource, entry.USize);
  // Must be made before the restore, as the lines describe the file that now stands at the
  // destination.
  const QStringList details = DetailLines(entry);
  if (job) {
    job->Details = details;
  } else {
    for (const QString& line : details)
      FContext.LogLine(TLogLevel::Verbose, line);
  }
  std::shared_ptr<TDirBeneath> dir;
  QString name;
  const int code = HeldParent(root, entry.FDest, dir, name);
  if (code != SysErr::Success) {
    errText = UnreachableText(entry.FDest, code);
    return TCopyResult::Err(TCopyResult::CreateFile);
  }
  destPath = dir->PathOf(name);
  // Each folder is swept once, on the first visit, even when later files return to it.
  if (!FSwept.contains(dir->Path())) {
    FSwept.insert(dir->Path());
    ListFirstVisit(*dir);
  }
  // The name list belongs to the folder listed last. For a folder that was left and entered again
  // absent stays false, which claims nothing about the name.
  if (FListedKey == FLastDirRel) {
    const QByteArray native = NativePath(name);
    absent = !FListedNames.contains(native);
    // The name counts as taken from now on, so a second entry of that name, or a second attempt,
    // is not told that the destination is absent.
    FListedNames.insert(native);
  }
  if (job) {
    job->Dir = dir;
    job->Target = destPath;
  }
  return 0;
}

// Reads the names in a folder and removes leftover temporary files. The list becomes valid only at
// the end, when its key is set; after a failed scan the key stays empty and matches no folder, so
// PrepareDest makes no claim about absence.
void TRestoreFiles::ListFirstVisit(const TDirBeneath& dir)
{
  FListedKey.clear();
  FListedNames.clear();
  TDirScan scan;
  if (scan.OpenAt(dir.Handle(), ".") != SysErr::Success)
    return;
  // Collected before the leftovers go, so names removed below still count as present; that errs on
  // the cautious side.
  QSet<QByteArray> names;
  while (scan.Next())
    names.insert(QByteArray(scan.Name()));
  if (scan.Error() != SysErr::Success)
    return;
  scan.Rewind();
  // A killed restore leaves its temporary files behind; those nobody
  // holds go before this one writes the folder again.
  for (const QString& left : RemoveLeftoverTempFiles(scan, dir.Path()))
    FContext.LogLine(TLogLevel::Verbose,
                     kIndent + SafeFormat(_("Removed temporary file of an interrupted run: \"%s\""), {left}));
  FListedKey = FLastDirRel;
  FListedNames = std::move(names);
}

// Restores one entry on the run thread from the password to the result, again and again as long as
// the password is wrong and can be asked for. With a job its result, target and times go to the
// batch's bookkeeping; with nullptr an archive member is written without the batch.
int TRestoreFiles::RestoreOne(TFileTransferInfo& entry, const QString& root, QString& errText, TJob* job)
{
  TRestoreTask& t = FContext.Task;
  QString prompt = _("To restore encrypted file:\r\n%s\r\nrequires a password!");
  int err = 0;
  errText.clear();
  FReplacedTime = 0;
  for (bool retry = true; retry;) {
    if (t.NoDecrypt && entry.Encrypted && entry.FSource.endsWith(QStringLiteral(".enc"), Qt::CaseInsensitive)) {
      entry.Encrypted = false;
      entry.FDest += QStringLiteral(".enc");
    }
    int result = 0;
    // Asked only while no password is set. After a wrong one it is cleared below, so the next
    // round comes here again with the other prompt.
    if (entry.Encrypted && t.CryptPwd.isEmpty() && !PreparePassword(entry, prompt, result, errText))
      return result;
    // The cipher is kept from file to file and made anew only when the password has changed.
    if (entry.Encrypted && FRestMode == RestModes::SeparateFiles && FDecryptionPwd != t.CryptPwd) {
      FDecryption = std::make_unique<TEncryption>(t.CryptPwd.toUtf8(), GetCryptMode(t.CryptPwd),
                                                  RestoreBufferSize(FContext.Settings));
      FDecryptionPwd = t.CryptPwd;
    }
    QString destPath;
    bool absent = false;
    if (const int code = PrepareDest(entry, root, job, destPath, absent, errText))
      return code;
    if (FRestMode == RestModes::SeparateFiles) {
      const std::unique_ptr<TCopyThread> worker =
          MakeWorker(entry, destPath, entry.Encrypted ? FDecryption.get() : nullptr);
      worker->SetDestAbsent(absent);
      const TResult<void> done = RunCopyThread(*worker);
      err = done.Code();
      errText = done.Error();
      FReplacedTime = worker->ReplacedWriteTime();
    } else {
      // The batch is used only with a job; without one, as from RestoreCopy, there may be no run
      // at all.
      err = ExtractMember(entry, destPath, errText, job ? &FRun->Batch : nullptr);
      FReplacedTime = FZip ? FZip->ReplacedWriteTime() : 0;
    }
    if (job)
      job->ReplacedTime = FReplacedTime;
    errText = FLastDir ? FLastDir->Shown(errText) : errText;
    retry = false;
    if (TCopyResult::Number(err) == TCopyResult::DecryptionFailed) {
      t.CryptPwd.clear();
      prompt = _("The password entered for\r\n%s\r\nis invalid! Please try again!");
      // A preset password is not tried again, as the same one would fail the same way; the error
      // stands then.
      retry = t.DefPwd.isEmpty() && !FContext.Stopped();
    }
  }
  const TOutcome outcome = OutcomeOf(err);
  if (job && outcome != TOutcome::Restored && outcome != TOutcome::Warning)
    job->Target.clear();  // its temporary file is gone
  return err;
}

std::unique_ptr<TCopyThread> TRestoreFiles::MakeWorker(const TFileTransferInfo& entry, const QString& destPath,
                                                       TEncryption* cipher)
{
  const int buf = RestoreBufferSize(FContext.Settings);
  // Both flags together mean a zip copy, Compressed alone a gzip copy. Everything else goes to the
  // decrypt worker, which also serves plain files, with a null cipher.
  if (entry.Compressed && entry.ZipCompressed)
    return std::make_unique<TUnZipThread>(entry.FSource, destPath, cipher, buf);
  if (entry.Compressed)
    return std::make_unique<TGUnZipThread>(entry.FSource, destPath, cipher, buf);
  return std::make_unique<TDecryptThread>(entry.FSource, destPath, cipher, buf);
}

void TRestoreFiles::SetUpWorker(TCopyThread& worker) const
{
  const TRestoreTask& t = FContext.Task;
  // Pooled and single workers both pass through here, so an option of the task set in this place
  // applies to either way.
  worker.SetCopyCreationTime(t.CreationTime);
  worker.SetCopyPermissions(t.CopyPerms);
  worker.SetCopyStorage(t.CopySummary);
  // Packed copies keep the named streams of their file as its extended
  // attributes, so they come back with any form.
  worker.SetCopyXattrs(t.Xattrs);
  worker.SetResetChangedMark(t.ResetChanged);
  worker.SetOverwrite(true);
}

TResult<void> TRestoreFiles::RunCopyThread(TCopyThread& worker)
{
  SetUpWorker(worker);
  // A restore waits as long as its worker works: no time-out.
  return RunContextWorker(FContext, worker);
}

int TRestoreFiles::ExtractMember(const TFileTransferInfo& entry, const QString& destPath, QString& errText,
                                 TDurableBatch* batch)
{
  // OpenArchive closes the archive before and may fail to open the next, so a member can arrive
  // here with none open.
  if (!FZip)
    throw Exception(SafeFormat(_("No archive is open for \"%s\""), {entry.FSource}));
  TCopyControl control(TCopyControlSettings{.CopyTimeout = 0}, &FContext.Control);
  TZipRead& zip = *FZip;
  const TFileProgressEvent progress = control.ProgressHandler();
  // The extraction runs on this thread, so its progress calls are the chance to keep the window
  // alive and to pass a stop on to the archive reader.
  zip.SetOnProgress([&](TFileAction action, qint64 count, bool speedLimit) {
    progress(action, count, speedLimit);
    FContext.Observer.Idle();
    if (FContext.Stopped())
      zip.Cancel();
  });
  try {
    zip.ExtractToFile(entry.DirIndex, destPath, false, batch);
    // The handler refers to locals of this method, while the archive stays open for the next
    // member; so it is taken off here and after a zip error.
    zip.SetOnProgress({});
    return 0;
  } catch (const EZipError& e) {
    zip.SetOnProgress({});
    // The system's text says more about the cause, so the message of the exception is used only
    // when there is none.
    errText = e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg();
    return e.ErrorCode();
  }
}

QStringList TRestoreFiles::DetailLines(const TFileTransferInfo& entry) const
{
  // Without a verbose log the destination is not even looked at, which saves a file query for each
  // entry.
  if (!FContext.Log || FContext.Log->CurrentLogMode() < TLogLevel::Verbose)
    return {};
  const QString action = SafeFormat(GetTransferActionText(true, entry.Compressed, entry.Encrypted),
                                    {entry.FSource, FileSizeToStr(entry.USize, true), entry.FDest});
  const QString stored = AttrToString(quint32(entry.FAttr)) + u' ' + TimeStampToStr(entry.FTimeStamp) + " -> ";
  TFileInfo info;
  const QString now = GetFileInfo(entry.FDest, info, false)
                          ? AttrToString(info.Attr) + u' ' + TimeStampToStr(info.DateTime)
                          : _("not present");
  return {kIndent + action, QStringLiteral("         ") + stored + now};
}

// Turns one result into counts, log lines and the status text. Each file must come here once,
// since the counts are only added to.
void TRestoreFiles::Report(const TFileTransferInfo& entry, int result, const QString& errText,
                           TRestoreCounts& counts, qint64 replacedTime)
{
  QString status;
  const TOutcome outcome = OutcomeOf(result);
  // The note about a replaced time makes sense only where a file was kept.
  if (replacedTime != 0 && (outcome == TOutcome::Restored || outcome == TOutcome::Warning))
    FContext.LogLine(TLogLevel::Short, FutureTimeLine(entry.FDest, replacedTime));
  switch (outcome) {
  case TOutcome::Restored:
    ++counts.Count;
    ++counts.Restored;
    status = _("was restored");
    FContext.LogLine(TLogLevel::Long, kIndent + _("Restored: ") + entry.FDest);
    break;
  case TOutcome::Skipped:
    ++counts.Skipped;
    status = _("was skipped");
    FContext.LogLine(TLogLevel::Long, kIndent + _("Skipped: ") + entry.FDest);
    break;
  // A cancelled file is neither counted nor logged.
  case TOutcome::Cancelled: return;
  case TOutcome::Warning:
  case TOutcome::Error:
    ++counts.Count;
    if (outcome == TOutcome::Error) {
      ++counts.Errors;
      status = _(" - Error on restore!");
    } else {
      // A warning keeps the file, so it counts under Warnings and Restored both, but only once in
      // Count.
      ++counts.Warnings;
      ++counts.Restored;
      status = _("was restored with a warning");
    }
    FContext.LogError(outcome == TOutcome::Error ? TLogLevel::Short : TLogLevel::LongOrWarning,
                      CopyErrorText(result & 0xFFF, QString(), QString()) + QStringLiteral(": ") + _("Restoring") +
                          u' ' + entry.FSource + _(" to ") + entry.FDest,
                      errText);
    break;
  }
  if (!FContext.Stopped())
    FContext.Observer.SetStatus(2, entry.FName + u' ' + status);
}

void TRestoreFiles::ShowCounts(const TRestoreCounts& counts, int total) const
{
  if (FContext.Stopped())
    return;
  FContext.Observer.SetStatus(1, RestoreCountsText(counts));
  // Copies that ended count before their batch is in place and reported.
  int done = counts.Count;
  if (FRun) {
    // Suppose 10 files are reported, 5 parked and 3 committing: 18 are shown. If one of those
    // turns out skipped, it never enters Count and the sum falls to 17; the maximum keeps 18 on
    // show.
    done = std::max(FRun->ShownDone, done + int(FRun->Parked.size() + FRun->Committing.size()));
    FRun->ShownDone = done;
  }
  // Without a total, -1 is passed instead of 0.
  FContext.Observer.Progress(TJobProgress{TJobUnit::Files, done, total > 0 ? total : -1});
  TProgressValues values;
  // Rounded to the nearest percent: 3 of 8 is 37.5 and shows 38. A total of 0 would divide by zero
  // and gives 0.
  values.TotalPercent = total > 0 ? int(std::lround(100.0 * done / total)) : 0;
  FContext.Observer.SetProgress(values);
  FContext.Observer.Idle();
}

// ---------------------------------------------------------------- folders

void TRestoreFiles::FinishDirs(const TFileTransferList& list)
{
  // A root entry stands before its items, but the pass below runs backwards. So the root of each
  // index is worked out forwards first.
  QStringList roots;
  QString root;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetFileType(i) == TFileType::ftRoot)
      root = WithoutSlash(list.FileTransferInfo(i).FDest);
    roots << root;
  }
  // The deepest first: a folder that becomes closed to its owner is still
  // open while the folders in it are finished.
  // FAT and exFAT keep no modes: their folders get none.
  QHash<QString, bool> modes;
  for (int i = list.Count() - 1; i >= 0 && !FContext.Stopped(); --i) {
    const TFileTransferInfo& e = list.FileTransferInfo(i);
    if (!e.IsSelected || !IsDirType(e.FType, true))
      continue;
    const QString& r = roots.at(i);
    // The file system is asked once for each root, not for each folder.
    if (!modes.contains(r))
      modes.insert(r, KeepsModes(GetFileSystem(r)));
    FinishDir(e, r, modes.value(r));
  }
  // Made levels that the list names no folder of (below a folder entry of
  // an archive, say) get the mode mkdir gives, the deepest first.
  QStringList rest = FMadeDirs.keys();
  // A path sorts above its own beginning, so descending order puts "/r/a/b" before "/r/a".
  std::sort(rest.begin(), rest.end(), [](const QString& a, const QString& b) { return a > b; });
  for (const QString& path : rest) {
    if (FContext.Stopped())
      break;
    // What is left here was not handled by FinishDir, which removes each folder it finishes from
    // the set.
    const QString r = FMadeDirs.take(path);
    if (!modes.contains(r))
      modes.insert(r, KeepsModes(GetFileSystem(r)));
    QString rel;
    TDirBeneath dir;
    if (!modes.value(r) || !RelativeBelow(r, path, rel) || dir.Open(r, rel, false) != SysErr::Success)
      continue;
    if (const int code = GiveDefaultFolderMode(dir.Handle()))
      FContext.LogError(TLogLevel::LongOrWarning, SafeFormat(_("Error setting permissions of \"%s\""), {path}),
                        SysErrorMessage(code));
  }
}

// Gives one restored folder its final state: default mode if nothing better is known, then
// attributes, then the metadata of the backup's folder, and the times at the end. Steps that fail
// are logged as warnings and the next ones still run.
void TRestoreFiles::FinishDir(const TFileTransferInfo& entry, const QString& root, bool modes)
{
  QString rel;
  TDirBeneath dir;
  // Opened without creating: a folder that is not there, or cannot be reached without a link, is
  // passed over.
  if (!RelativeBelow(root, entry.FDest, rel) || dir.Open(root, rel, false) != SysErr::Success)
    return;
  const QString path = dir.PathOf(QString());
  const auto error = [&](const QString& text, int code) {
    FContext.LogError(TLogLevel::LongOrWarning, text, dir.Shown(SysErrorMessage(code)));
  };
  // An absolute source is a folder of the backup on disk that can be read for its metadata;
  // otherwise the entry comes from an archive and carries its own.
  const bool stored = IsAbsolutePath(entry.FSource);
  // The folder of the backup (of separate files, or of an archive per
  // folder) has the source's mode, owner, lists and streams; the
  // destination folder itself takes them only with the permissions (it is
  // the user's).
  const TRestoreTask& t = FContext.Task;
  TStatInfo source, current;
  const bool own = t.CopyPerms || WithoutSlash(entry.FDest) != root;
  // Needs a file system that keeps modes and a readable source folder. If any part fails, a folder
  // made in this run falls back to the default mode below, unless its archive entry names a mode.
  const bool fromSource = modes && own && stored &&
                          StatPath(entry.FSource, true, &source) == SysErr::Success && source.IsDir() &&
                          StatHandle(dir.Handle(), &current) == SysErr::Success;
  // A folder made here with no folder of the backup nor a folder entry to
  // take a mode from gets the mode mkdir gives, before its attributes.
  if (FMadeDirs.remove(dir.Path()) && modes && !fromSource && !S_ISDIR(entry.Unix.Mode))
    if (const int code = GiveDefaultFolderMode(dir.Handle()))
      error(SafeFormat(_("Error setting permissions of \"%s\""), {entry.FDest}), code);
  if (entry.FAttr != 0) {
    // The directory bit only says what the entry is; it is not an attribute to set.
    const int code = ChangeFileAttr(path, quint32(entry.FAttr) & ~faDirectory, false, true);
    if (code != 0)
      error(SafeFormat(_("Error setting attributes of \"%s\""), {entry.FDest}) + QStringLiteral(" (") +
                AttrToString(quint32(entry.FAttr)) + u')',
            code);
  }
  if (fromSource) {
    const TFolderMeta meta = FolderMetaOf(entry.FSource, source, t.CopyPerms, t.Xattrs);
    if (const int code = FinishFolderMeta(path, dir.Handle(), current, meta))
      error(SafeFormat(_("Error setting permissions of \"%s\""), {entry.FDest}), code);
  }
  if (!stored) {
    ApplyFolderEntry(entry, path, dir);
    return;
  }
  // The times come last, when the folder's contents and mode are final.
  const TFileTimestamps times = DirTimestamps(entry.FSource, true);
  if (!times.Valid)
    return;
  if (const int code = ApplyFileTimes(path, times, false, FContext.Task.CreationTime, true))
    error(SafeFormat(_("Error setting timestamps of \"%s\""), {entry.FDest}), code);
}

void TRestoreFiles::ApplyFolderEntry(const TFileTransferInfo& entry, const QString& path, const TDirBeneath& dir)
{
  const auto error = [&](const QString& text, int code) {
    FContext.LogError(TLogLevel::LongOrWarning, text, dir.Shown(SysErrorMessage(code)));
  };
  // An entry without a Unix mode has no directory type in it and fails this test, so the folder
  // keeps the mode it has.
  if (S_ISDIR(entry.Unix.Mode))
    if (const int code = ApplyZipEntryMode(path, entry.Unix, FContext.Task.CopyPerms))
      error(SafeFormat(_("Error setting permissions of \"%s\""), {entry.FDest}), code);
  // Zero stands for no stored time.
  if (entry.Unix.WriteTime > 0)
    if (const int code = SetFileWriteTimeChecked(path, entry.Unix.WriteTime, false))
      error(SafeFormat(_("Error setting timestamps of \"%s\""), {entry.FDest}), code);
}

// ---------------------------------------------------------------- links

bool TRestoreFiles::RestoreLink(const QString& descriptor, const QString& linkPath, const QString& root)
{
  // Reads the descriptor, checks where its target leads and makes the link below root. Each
  // failure is logged here, so the caller only counts the answer.
  QByteArray bytes;
  if (ReadWholeFile(descriptor, &bytes) != SysErr::Success) {
    FContext.LogError(TLogLevel::Short, SafeFormat(_("File not found: \"%s\""), {linkPath}), QString());
    return false;
  }
  QString target;
  TLinkKind kind = TLinkKind::lkSymLink;
  if (!ParseStoredLinkDescriptor(bytes, target, kind)) {
    FContext.LogError(TLogLevel::Short, SafeFormat(_("Invalid link descriptor: \"%s\""), {descriptor}), QString());
    return false;
  }
  // A relative target is relative to the folder of the link.
  const QString resolved = IsAbsolutePath(target) ? target : JoinPath(ExtractFileDir(linkPath), target);
  // For the link "/r/a/l" the target "../b" resolves to "/r/b" and is inside; "../../etc" resolves
  // to "/etc" and needs a yes. The answer no is logged and counts as an error.
  if (!IsInside(root, resolved) && !FContext.ConfirmOutsideLink(linkPath, target)) {
    FContext.LogError(TLogLevel::Short,
                      SafeFormat(_("The link \"%s\" points outside the restored folder to \"%s\": not created"),
                                 {linkPath, target}),
                      QString());
    return false;
  }
  std::unique_ptr<TDirBeneath> dir;
  QString name;
  int code = OpenParent(root, linkPath, true, dir, name);
  // The link gets the target as stored, not the resolved path, so a relative link stays relative.
  if (code == SysErr::Success)
    code = dir->MakeLink(name, target);
  if (code == SysErr::Success)
    return true;
  // The kind only chooses the message; the link is made the same way for either.
  const QString what = kind == TLinkKind::lkJunction ? _("Error creating junction: \"%s\" (%s)")
                                                     : _("Error creating symbolic link: \"%s\" (%s)");
  FContext.LogError(TLogLevel::Short, SafeFormat(what, {linkPath, SysErrorMessage(code)}), QString());
  return false;
}

QString RestoredCountText(int count)
{
  return FormatCountText(_("No files restored"), _("1 file restored"), _("%u files restored"), count, true);
}

// Errors hide warnings, and the skipped files of both sources are added up: 5 restored, 2 errors,
// 1 warning, 3 skipped and 1 more passed in give "5 files restored - 2 errors - 4 files skipped".
QString RestoreCountsText(const TRestoreCounts& counts, int skipped, int deleted)
{
  QString text = RestoredCountText(counts.Restored);
  const auto add = [&text](const QString& part) { text += QStringLiteral(" - ") + part; };
  if (counts.Errors > 0)
    add(FormatCountText(QString(), _("1 error"), _("%u errors"), counts.Errors, true));
  else if (counts.Warnings > 0)
    add(FormatCountText(QString(), _("1 warning"), _("%u warnings"), counts.Warnings, true));
  if (const int n = counts.Skipped + skipped; n > 0)
    add(FormatCountText(QString(), _("1 file skipped"), _("%u files skipped"), n, true));
  if (deleted > 0)
    add(FormatCountText(QString(), _("1 file deleted"), _("%u files deleted"), deleted, true));
  return text;
}

QString FutureTimeLine(const QString& dest, qint64 stored)
{
  return kIndent + QStringLiteral("* ") +
         SafeFormat(_("The time of \"%s\" lay more than a day ahead (%s): it got the time of the restore"),
                    {dest, FileTimeToText(stored)});
}

QString WithoutSlash(const QString& path)
{
  // The path "/" keeps its slash; without it nothing would be left.
  return path.size() > 1 ? ExcludeTrailingPathDelimiter(path) : path;
}

// Compares text only: case counts and ".." is not resolved, so a path that may contain it has to
// be cleaned first, as IsInside does. Equal paths give true with an empty rel, and rel is left
// alone when the answer is false.
bool RelativeBelow(const QString& root, const QString& path, QString& rel)
{
  const QString r = WithoutSlash(root);
  const QString p = WithoutSlash(path);
  if (p == r) {
    rel.clear();
    return true;
  }
  // The slash at the end keeps neighbours apart: for root "/r/a" the prefix "/r/a/" does not match
  // "/r/ab/x". Root "/" already ends in one and must not get a second.
  const QString prefix = r == u"/" ? r : r + u'/';
  if (!p.startsWith(prefix))
    return false;
  rel = p.mid(prefix.size());
  return true;
}
