/*
 * Copies a job's files one after the other on a worker thread and reports a log line for each.
 * Execute passes each name to CopyFile, which has the new copy written under a temporary name,
 * moves the older versions and leaves the final rename to FBatch. CommitPending puts many copies
 * in place at once and only then sends their lines, so a line can tell how the rename went. A name
 * stays in FUnfinished until its outcome is known. FMutex guards FUnfinished and FFailed, which
 * may be read from outside while the worker runs.
 */
#include "programs/sentrel/BackupThread.h"

#include "backup/FileOps.h"
#include "backup/OldVersions.h"
#include "backup/SecurityCopies.h"
#include "foundation/DurableBatch.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "programs/sentrel/MonTask.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/PackThreads.h"

#include <QSet>
#include <QThread>

namespace {

constexpr int kCopyBuffer = 0x80000;
// Fresh copies are put in place together, a batch at a time.
constexpr size_t kBatchFiles = 2048;
const QString HourPlaceholder = QStringLiteral("%hour%");

// Device and inode together identify a file, so two hard links to one copy match. If either path
// cannot be read, the answer is false.
bool SameFile(const QString& a, const QString& b)
{
  TStatInfo x, y;
  return StatPath(a, false, &x) == SysErr::Success && StatPath(b, false, &y) == SysErr::Success &&
         x.Device == y.Device && x.Inode == y.Inode;
}

QString ErrorTextOf(int code, const QString& sysMessage)
{
  const QString text = CopyErrorText(code, QString(), QString());
  return sysMessage.isEmpty() ? text : text + QStringLiteral(" (") + sysMessage + u')';
}

}  // namespace

QString CopiedFileLine(int id, const QString& source, const QString& destRoot, int kept, const QString& task,
                       const QString& error)
{
  // Id 3, two versions kept and task "daily" give "   => 03: /home/a.txt => /backup/ (+2)
  // (daily)". The destination root is shown, not the full target.
  QString line = QStringLiteral("   => ") + IntToZeroPaddedStr(id, 2) + QStringLiteral(": ") + source +
                 QStringLiteral(" => ") + destRoot;
  if (kept > 0)
    line += QStringLiteral(" (+") + QString::number(kept) + u')';
  line += QStringLiteral(" (") + task + u')';
  if (!error.isEmpty())
    line += QStringLiteral("\r\n  *** ") + error;
  return line;
}

TBackupJob BackupJobOf(const TMonTask& entry, int id, const QString& destDir)
{
  TBackupJob job;
  job.Id = id;
  job.Task = ExtractFileName(entry.BuTask);
  job.DestDir = AddPathDelimiter(destDir);
  job.SourceDir = entry.Dir;
  job.DestMode = entry.DestMode;
  job.DrvId = entry.DrvId;
  job.NoComp = entry.NoCompCommaText;
  job.Files = entry.FileList.Items();
  for (const QString& name : entry.CompareFirst)
    if (entry.FileList.Contains(name))
      job.CompareFirst << name;
  job.Compress = entry.Compress;
  job.Retain = entry.RetainBak;
  return job;
}

TBackupThread::TBackupThread(TBackupJob job, TStringMsgEvent onStringMsg)
    : TWorkerThread(TCopyResult::OpCopy, TThreadPriority::tpNormal), FJob(std::move(job)),
      FOnStringMsg(std::move(onStringMsg)), FBatch(std::make_unique<TDurableBatch>())
{
  TMatchList sorted(Qt::CaseSensitive);
  for (const QString& name : FJob.Files)
    sorted.Add(name);
  FJob.Files = sorted.Items();
  FUnfinished = FJob.Files;
  // Must stay the last step: from here Execute may run on the other thread, using FJob,
  // FUnfinished and FBatch. Starting inside a constructor works because the class is final, so no
  // derived part is still unbuilt.
  Start();
}

TBackupThread::~TBackupThread()
{
  // Runs the thread's log calls while it finishes, but no other events: the
  // owner may be tearing its entries down.
  while (Started() && !Done())
    QThread::msleep(1);
  Stop();
}

QStringList TBackupThread::FailedFiles() const
{
  std::lock_guard lock(FMutex);
  return FFailed;
}

QStringList TBackupThread::UnfinishedFiles() const
{
  std::lock_guard lock(FMutex);
  return FUnfinished;
}

void TBackupThread::Execute()
{
  const QSet<QString> compareFirst(FJob.CompareFirst.begin(), FJob.CompareFirst.end());
  for (const QString& name : FJob.Files) {
    bool pending = false;
    QString target;
    int code = 0;
    const QString line = CopyFile(name, compareFirst.contains(name), pending, target, code);
    // Three outcomes: a fresh copy is pending and waits for its rename; code 0 without pending is
    // a file skipped or already current; any other code is a failed copy. The last two are settled
    // at once.
    if (pending) {
      FPending.push_back({name, target, line});
      if (FPending.size() >= kBatchFiles)
        CommitPending();
      continue;
    }
    Send(line);
    Finished(name, code != 0);
  }
  // Puts the rest in place, a batch below kBatchFiles, and does so before SyncFolders, so that the
  // folders already hold the new names.
  CommitPending();
  FBatch->SyncFolders();
  // Failures of single files are told by FailedFiles, not by the thread's own result.
  FError = 0;
}

void TBackupThread::Send(const QString& line)
{
  // The lambda holds line by reference, which relies on Synchronize returning only after the call
  // has run.
  if (FOnStringMsg)
    Synchronize([this, &line] { FOnStringMsg(line); });
}

void TBackupThread::Finished(const QString& name, bool failed)
{
  std::lock_guard lock(FMutex);
  FUnfinished.removeOne(name);
  // A source that is gone has nothing left to copy.
  if (failed && FileExists(JoinPath(FJob.SourceDir, name), true))
    FFailed.append(name);
}

void TBackupThread::CommitPending()
{
  if (FPending.empty())
    return;
  const QVector<TBatchFailure> failures = FBatch->Commit();
  // Failures are matched by target path; a target that is not among them counts as in place. Each
  // copy gets its line and its Finished call either way.
  for (const TCopied& c : FPending) {
    int error = 0;
    for (const TBatchFailure& f : failures)
      if (f.Target == c.Target)
        error = f.Code;
    QString line = c.Line;
    if (error != 0)
      line += QStringLiteral("\r\n  *** ") +
              ErrorTextOf(TCopyResult::ClassError | TCopyResult::RenameTemp, SysErrorMessage(error));
    Send(line);
    Finished(c.Name, error != 0);
  }
  FPending.clear();
}

QString TBackupThread::DestinationOf(const QString& source, QString& suffix, bool& compress, bool& zipped) const
{
  QString root = FJob.DestDir;
  // Worked out anew for each file: a run that lasts from 10:59 to 11:00 goes over from "10" to
  // "11" in the path.
  if (root.contains(HourPlaceholder, Qt::CaseInsensitive))
    root.replace(HourPlaceholder, (FJob.Clock ? FJob.Clock() : QTime::currentTime()).toString(QStringLiteral("hh")),
                 Qt::CaseInsensitive);
  // The folders the task's own backup writes to.
  const QString dir = EntryDestinationDir(FJob.DestMode, FJob.DestMode == 0 ? FJob.DrvId : QString(),
                                          TTextChange::tcNone, root, ExtractFileDir(source));
  TMatchList noComp(Qt::CaseInsensitive);
  noComp.AddCommaText(FJob.NoComp);
  const bool packable = !noComp.Contains(ExtractExtNoDot(source));
  // For a type in NoComp, Compress 1 gives a plain copy without suffix, while Compress 2 still
  // gives a ".zip", with compress false. Other types get ".gz" and ".zip", both with compress
  // true.
  compress = FJob.Compress != 0 && packable;
  zipped = FJob.Compress == 2;
  suffix = zipped ? QStringLiteral(".zip") : compress ? QStringLiteral(".gz") : QString();
  return JoinPath(dir, ExtractFileName(source));
}

int TBackupThread::KeepVersions(const QString& dest, const QString& target, const QString& suffix, int& kept) const
{
  TSecSettings sec;
  sec.DirMode = TSecDirMode::sdNone;
  sec.FileSuffix = QStringLiteral("bak-#");
  const TVersionName names = MakeVersionName(sec, ExtractFilePath(dest), dest, dest + suffix, QDateTime(), {});
  // Version 1 that is the copy itself (a link) was kept by a run that
  // ended before its new copy took the name: the versions moved already.
  if (SameFile(names.Numbered(1, 1), target))
    return SysErr::Success;
  // Each older version is renamed over the next: none is deleted before
  // its successor is in place.
  for (int k = FJob.Retain; k >= 2; --k) {
    // With Retain 3, version 2 is renamed over 3, then 1 over 2, and the present copy becomes
    // version 1 below. Counting upwards instead, version 1 would overwrite 2 before that had
    // moved. With Retain 1 the loop does not run.
    const QString older = names.Numbered(k - 1, 1);
    if (FileExists(older, false) && RenamePath(older, names.Numbered(k, 1)) == SysErr::Success)
      ++kept;
  }
  const int error = KeepReplacedCopy(target, names.Numbered(1, 1), PlainVersionOps());
  if (error == SysErr::Success)
    ++kept;
  return error;
}

bool TBackupThread::CopyIsCurrent(const QString& source, const QString& target, bool compress, bool zipped) const
{
  TStatInfo src, dst;
  if (StatPath(source, true, &src) != SysErr::Success || StatPath(target, false, &dst) != SysErr::Success ||
      !dst.IsRegular())
    return false;
  // A copy takes the source's time of last writing to the nanosecond; one
  // of a source that changed while it was copied is made older than it.
  if (src.WriteTime.tv_sec != dst.WriteTime.tv_sec || src.WriteTime.tv_nsec != dst.WriteTime.tv_nsec)
    return false;
  TGzFileInfo info;
  // The size of a packed copy says nothing about the source, so the unpacked size read from it is
  // compared. zipped is tested first because compress can be true as well. Note the results:
  // GetZipFileInfo succeeds with 0, GetGzFileInfo with true.
  if (zipped)
    return GetZipFileInfo(target, info) == 0 && info.USize == src.Size;
  if (compress)
    return GetGzFileInfo(target, info) && info.USize == src.Size;
  return dst.Size == src.Size;
}

QString TBackupThread::CopyFile(const QString& name, bool compareFirst, bool& pending, QString& target, int& code)
{
  const QString source = JoinPath(FJob.SourceDir, name);
  // A fifo, socket or device is no file to copy: opening a fifo would wait
  // for a writer and hold every copy after it.
  if (TStatInfo info; StatPath(source, true, &info) == SysErr::Success && !info.IsRegular()) {
    code = 0;
    return QStringLiteral("      ") +
           SafeFormat(_("Skipped - not a regular file (fifo, socket or device): \"%s\""), {source});
  }
  QString suffix;
  bool compress = false, zipped = false;
  const QString dest = DestinationOf(source, suffix, compress, zipped);
  target = dest + suffix;
  const QString folder = ExtractFileDir(target);
  ForceDirectories(folder);
  // Once per folder and run, before its first copy: later the folder also holds this run's own
  // copies, waiting under temporary names for the batch.
  if (!FSweptFolders.contains(folder)) {
    FSweptFolders.append(folder);
    RemoveLeftoverTempFiles(folder);
  }
  const bool existed = FileExists(target, false);
  if (existed && compareFirst && CopyIsCurrent(source, target, compress, zipped)) {
    code = 0;
    return CopiedFileLine(FJob.Id, source, FJob.DestDir, 0, FJob.Task, QString()) + QStringLiteral(" - ") +
           _("the copy is up to date");
  }

  TCopyOptions options{TCopyOption::coOverwrite, TCopyOption::coAttributes, TCopyOption::coTimeStamp};
  if (compress)
    options.Include(TCopyOption::coCompress);
  if (zipped)
    options.Include(TCopyOption::coZipCompress);
  QString sysMessage;
  {
    TFileCopyThread worker(source, target, nullptr, options, kCopyBuffer, TThreadPriority::tpNormal);
    // Given before Start, so that the worker leaves the final rename to the batch.
    worker.SetDurableBatch(FBatch.get());
    worker.Start();
    code = worker.WaitForResult(-1);
    sysMessage = worker.SysErrorMsg();
  }
  int kept = 0;
  QString error = code != 0 ? ErrorTextOf(code, sysMessage) : QString();
  // The new copy is complete under its temporary name: the versions move
  // now, and the batch renames it over the previous copy.
  if (code == 0 && existed && FJob.Retain > 0) {
    // Reached only when the new copy is whole, so a failed copy leaves the older versions as they
    // were. An error from here goes into the log line alone: code stays 0, and the new copy still
    // goes to the batch.
    const int keepError = KeepVersions(dest, target, suffix, kept);
    if (keepError != SysErr::Success)
      error = SafeFormat(_("The previous copy could not be kept as an older version: %s"),
                         {SysErrorMessage(keepError)});
  }
  pending = code == 0;
  return CopiedFileLine(FJob.Id, source, FJob.DestDir, kept, FJob.Task, error);
}
