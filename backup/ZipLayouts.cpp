// The zip layouts of the walk: folder entries, per-folder archives and the
// files added to them (see ZipLayouts.h).
#include "backup/ZipLayouts.h"

#include "backup/RunEnums.h"
#include "backup/ZipRun.h"

#include "backup/BackupTask.h"
#include "backup/FtpArchive.h"
#include "backup/LocalDestination.h"
#include "backup/LocalFile.h"
#include "backup/PendingCopy.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/SourceFiles.h"
#include "backup/WalkContext.h"
#include "foundation/DriveUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/StagingDir.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipWrite.h"

#include <QThread>

namespace {

// Files announced to the prepacker at a time.
constexpr size_t BatchFiles = 1024;

// The text of a failed archive step: its message and the system's text.
QString ZipFailureText(const EZipError& e)
{
  // With message "A" and system text "B" this gives "A - B"; without a system text, "A" alone.
  return e.SysErrorMsg().isEmpty() ? e.Message() : e.Message() + QStringLiteral(" - ") + e.SysErrorMsg();
}

// Pause and cancel of the run reach the worker that moves the data.
void FollowRunControl(TZipWrite& zip, const TZipArchiveSetup& setup)
{
  // Called before the control is looked at, so idle work is done for a setup without a control
  // too.
  if (setup.OnIdle)
    setup.OnIdle();
  TRunControl* control = setup.Control;
  if (control == nullptr)
    return;
  // The worker stays suspended while this thread polls every 100 ms. A cancel ends the wait as
  // well, and Resume runs before Cancel, so a canceled worker is not left suspended.
  if (control->Paused() && !control->CancelRequested()) {
    zip.Suspend();
    while (control->Paused() && !control->CancelRequested()) {
      if (setup.OnIdle)
        setup.OnIdle();
      QThread::msleep(100);
    }
    zip.Resume();
  }
  if (control->CancelRequested())
    zip.Cancel();
}

}  // namespace

// Builds a writer with its settings and progress callbacks in place before the caller adds a file.
// The caller owns it; nothing here gives the archive its final name.
std::unique_ptr<TZipWrite> OpenZipArchive(const QString& finalName, const QString& baseDir,
                                          const TZipArchiveSetup& setup, bool placeByRename)
{
  auto zip = std::make_unique<TZipWrite>(finalName, baseDir, setup.MaxSize, setup.Password, setup.KeyMode,
                                         setup.BufferSize);
  zip->SetTempDir(setup.TempDir);
  zip->SetEncryptNames(setup.EncryptNames);
  zip->SetVerifyFirst(setup.Verify);
  zip->SetPlaceByRename(placeByRename);
  TZipWrite* raw = zip.get();
  // The callback runs after this function has returned, so it holds its own copy of setup. It
  // takes the plain pointer because the writer itself keeps the callback; an owning pointer could
  // not be shared with it.
  const auto follow = [raw, setup](TFileAction, qint64, bool) { FollowRunControl(*raw, setup); };
  zip->SetOnProgress(follow);
  zip->SetOnVerifyProgress(follow);
  return zip;
}

QString ZipSizeText(int segments, qint64 size)
{
  // One segment gives the size in brackets; three segments add " - 3 segments" before the closing
  // bracket.
  QString text = QStringLiteral(" (") + FileSizeToStr(size, false);
  if (segments > 1)
    text += QStringLiteral(" - ") + QString::number(segments) + u' ' + _("segments");
  return text + u')';
}

// ------------------------------------------------------------------ layout

TZipLayout::TZipLayout(int destMode, const TZipArchiveSetup& setup, TZipWrite* runArchive, const QString& zipName)
    : FDestMode(destMode), FSetup(setup), FRunArchive(runArchive), FZipName(zipName),
      FPrepacker(TZCompressionLevel::zcDefault)
{
  // Per-folder archives get the same prepacker when they are opened (OpenDirArchive).
  if (FRunArchive != nullptr)
    FRunArchive->SetPrepacker(&FPrepacker);
}

TZipLayout::~TZipLayout()
{
  // The run's archive outlives this object, its prepacker does not.
  if (FRunArchive != nullptr)
    FRunArchive->SetPrepacker(nullptr);
}

TZipWrite* TZipLayout::Current() const
{
  // Null for per-folder layouts while no folder's archive is open; callers check or rely on a
  // check made before.
  return FRunArchive != nullptr ? FRunArchive : FDirArchive.get();
}

QString TZipLayout::ShownName(const QString& subPath) const
{
  return subPath.isEmpty() ? FZipName : JoinPath(subPath, FZipName);
}

bool TZipLayout::EnterDirectory(TWalkContext& walk, const QString& srcDir, bool top)
{
  // Per-folder archives take no folder entries here. The entry's top gets none either when empty
  // folders are deleted. Past this line FRunArchive must be set.
  if (PerDirectory() || (top && walk.Task().DelDir))
    return true;
  try {
    FRunArchive->AddDir(ExcludeTrailingPathDelimiter(srcDir));
  } catch (const EZipError& e) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup, _("Error writing to zip archive") + QStringLiteral(" - ") +
                                                        (e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg()),
               0);
    return false;
  }
  return true;
}

// Runs after the subfolders, whose archives are finished by then, so the one member FDirArchive is
// enough for the whole tree. On false no archive is open and the folder's files are skipped.
bool TZipLayout::OpenDirectory(TWalkContext& walk, const QString& srcDir, const QString& subPath, const QString& dstDir)
{
  FAdded = 0;
  if (!PerDirectory())
    return true;
  FDirArchive.reset();
  if (FFtpUpload != nullptr) {
    // Made in the staging folder, one at a time, and uploaded when finished.
    walk.Line(TLogLevel::Long, TLogMarker::Detail + _("Write to zip archive: ") + ShownName(subPath));
    // An empty TempDir is taken as a staging folder that could not be made, hence the message
    // names its base.
    if (FSetup.TempDir.isEmpty()) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup,
                 SafeFormat(_("Could not create directory: \"%s\""), {StagingBase()}), 0);
      ++walk.Counters().ErrorCount;
      return false;
    }
    // Joined without a separator: TempDir has to end with "/".
    return OpenDirArchive(walk, FSetup.TempDir + FZipName, srcDir);
  }
  // CurDir saves making the same folder twice in a row. It is set after success only, so a failed
  // folder is tried again when it comes up next.
  if (dstDir != walk.CurDir()) {
    if (!walk.Ops().CreateDestDir(dstDir, TLogGroup::Backup, true)) {
      ++walk.Counters().ErrorCount;
      return false;
    }
    walk.SetCurDir(dstDir);
  }
  // Segments of an archive a killed run left behind go first.
  walk.SweepTempFiles(dstDir);
  walk.Line(TLogLevel::Long, TLogMarker::Detail + _("Write to zip archive: ") + ShownName(subPath));
  return OpenDirArchive(walk, JoinPath(dstDir, FZipName), srcDir);
}

bool TZipLayout::OpenDirArchive(TWalkContext& walk, const QString& path, const QString& srcDir)
{
  try {
    // The archive's base is the folder itself. If this throws, FDirArchive stays null and
    // FinishDirArchive later has nothing to do.
    FDirArchive = OpenZipArchive(path, ExcludeTrailingPathDelimiter(srcDir), FSetup, true);
  } catch (const EZipError& e) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup, ZipFailureText(e), 0);
    ++walk.Counters().ErrorCount;
    return false;
  }
  FDirArchive->SetPrepacker(&FPrepacker);
  return true;
}

bool TZipLayout::AddFile(TWalkContext& walk, TZipFileJob job)
{
  // Files are collected, not written yet: with a batch of 1024, the first 1023 calls just store
  // the job and the 1024th adds them all. An error can therefore show up at a later file than the
  // one it concerns.
  FBatch.push_back(std::move(job));
  return FBatch.size() < BatchFiles || AddBatch(walk);
}

bool TZipLayout::EndFiles(TWalkContext& walk)
{
  // The run's archive takes files of several folders in one batch, so that
  // the prepacker keeps ahead across small folders; only an empty folder's
  // entry, taken back at its end, needs its files added first.
  if (!PerDirectory() && !walk.Task().DelDir)
    return true;
  // A folder's last, partly filled batch has to go in before its archive is finished or its entry
  // judged empty.
  return FBatch.empty() || AddBatch(walk);
}

// Adds what the run's archive still has waiting, and settles a folder's archive that the walk
// broke off. Without this call the last files of a run archive, fewer than a full batch, would be
// missing.
bool TZipLayout::EndWalk(TWalkContext& walk)
{
  const bool added = FBatch.empty() || AddBatch(walk);
  // Copies still held here belong to an archive that was not finished. It is dropped first, then
  // its files are taken off the copied counts; with empty callbacks and no change to ErrorCount,
  // they are not reported as errors.
  if (!FHeld.isEmpty()) {
    FDirArchive.reset();
    DropHeldCopies(walk, ReleaseHeldCopies(FHeld, false, {}, {}));
  }
  return added;
}

void TZipLayout::DropHeldCopies(TWalkContext& walk, const THeldOutcome& outcome)
{
  // Held files were counted as copied when they were added, so a lost archive takes them back: 10
  // copied with 3 failed leaves 7.
  TWalkCounters& c = walk.Counters();
  c.CopiedCount -= outcome.Failed;
  c.CopiedBytes -= outcome.FailedBytes;
}

void TZipLayout::ReleaseHeld(TWalkContext& walk, bool placed)
{
  // Settles the held copies of one archive. Unlike the end of the walk, this passes on the texts
  // and also counts the failed files and bytes as errors.
  const THeldOutcome outcome = ReleaseHeldCopies(
      FHeld, placed, [&walk](const QString& line) { walk.Line(TLogLevel::Long, line); },
      [&walk](const QString& text) { walk.Error(TLogLevel::Short, TLogGroup::Backup, text, 0); });
  DropHeldCopies(walk, outcome);
  TWalkCounters& c = walk.Counters();
  c.ErrorCount += outcome.Failed;
  c.ErrorBytes += outcome.FailedBytes;
}

bool TZipLayout::AddBatch(TWalkContext& walk)
{
  // FBatch is emptied before the work starts, so a batch that ends early is not added a second
  // time by EndFiles or EndWalk.
  std::vector<TZipFileJob> batch;
  batch.swap(FBatch);
  TZipWrite* zip = Current();
  if (zip == nullptr)
    return true;
  // Only deflated entries of unsplit, unencrypted archives take data
  // deflated ahead; announcing others would only cost time.
  if (zip->MaxSize() <= 0 && !zip->Encrypted())
    for (const TZipFileJob& job : batch)
      if (job.Compress)
        FPrepacker.Announce(job.ReadPath, job.Info.Size);
  // The whole batch was announced before this loop, so later files can be deflated while earlier
  // ones are added. A stop is looked for before each file; the rest of the batch is then dropped.
  for (const TZipFileJob& job : batch) {
    if (walk.Stopped() || AddOne(walk, job) != 0)
      return false;
    walk.ShowTotalProgress();
  }
  return true;
}

int TZipLayout::AddOne(TWalkContext& walk, const TZipFileJob& job)
{
  TWalkCounters& c = walk.Counters();
  // Counted before the attempt, so files that fail are part of the examined totals.
  ++c.FileCount;
  c.ExaminedBytes += job.Info.Size;
  // Needs an open archive; AddBatch has checked that.
  TZipWrite& zip = *Current();
  TPendingCopy p;
  p.Source = job.Source;
  p.ReadPath = job.ReadPath;
  p.RelSource = job.RelName;
  // The destination is the archive itself; the member is told by RelSource.
  p.DestName = zip.FileName();
  p.Dest = zip.FileName();
  p.Info = job.Info;
  p.Times = job.Times;
  p.Compress = job.Compress;
  p.Encrypt = zip.Encrypted();
  if (walk.Setup().Observer != nullptr)
    walk.Setup().Observer->UpdatePrompt(TSourceSelection::ssFile, QString(), job.Source, job.Info.Size);
  if (walk.LogMode() >= 3)
    walk.Line(TLogLevel::Verbose, Indent6() + _("Add to zip archive: ") + job.RelName);
  int status = TFileStatus::Copied;
  try {
    TFileData data;
    data.FileName = job.Info.Name;
    data.FullPath = job.Source;
    data.FileSize = job.Info.Size;
    data.FileAttr = job.Info.Attr;
    data.TimeStamps = job.Times;
    data.UnixMode = job.Stat.Mode;
    data.Owner = job.Stat.Owner;
    data.Group = job.Stat.Group;
    int ratio = -1;
    // Data is read from ReadPath, which may lie in a snapshot, while the member is described by
    // its original source path. FAdded rises only when this returns without an exception, so a
    // folder whose files all failed counts as empty.
    zip.AddFileFrom(job.ReadPath, job.Source, data, ratio, job.Compress);
    p.Ratio = ratio;
    ++FAdded;
  } catch (const EZipError& e) {
    // Lack of disk space gets the status VolumeFull; other errors keep their own code.
    status = TCopyResult::Number(e.ErrorCode()) == TCopyResult::LowDiskSpace ? TFileStatus::VolumeFull : e.ErrorCode();
    p.ErrText = e.SysErrorMsg();
  }
  // A member is a copy only once its archive has its name.
  QVector<THeldCopy>* hold = PerDirectory() ? &FHeld : walk.Setup().HeldCopies;
  // A result of 1 ends the batch and with it the walk; after any other result the next file is
  // added.
  return ReportCopiedFile(walk, status, p, hold) == 1 ? 1 : 0;
}

void TZipLayout::FinishDirectory(TWalkContext& walk, const QString& subPath, const QString& dstDir)
{
  // Taken and reset at once, so the next folder starts from zero on every path out of here.
  const int added = FAdded;
  FAdded = 0;
  if (PerDirectory()) {
    FinishDirArchive(walk, subPath, dstDir, added);
    return;
  }
  // For the run's archive there is work only if empty folders are deleted and none of this
  // folder's files went in. EndFiles has added them by now, so the count is final.
  if (!walk.Task().DelDir || added != 0)
    return;
  QString name;
  try {
    name = FRunArchive->RemLastDir();
  } catch (const EZipError& e) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup, ZipFailureText(e), 0);
  }
  // The name is empty when RemLastDir threw or gave none back; then no deletion is logged.
  if (!name.isEmpty() && walk.LogMode() >= 3)
    walk.Line(TLogLevel::Verbose, Indent6() + SafeFormat(_("Empty directory was deleted: \"%s\""), {name}));
}

void TZipLayout::FinishDirArchive(TWalkContext& walk, const QString& subPath, const QString& dstDir, int added)
{
  // Nothing is open when the folder was not selected or its archive could not be made.
  if (!FDirArchive)
    return;
  // Moved out of the member, so FDirArchive is empty for the next folder whichever way this one
  // ends.
  std::unique_ptr<TZipWrite> zip = std::move(FDirArchive);
  const QString shown = ShownName(subPath);
  // A subfolder such as "a/b" without added files gets no archive; the top, with an empty subPath,
  // gets one even with none.
  if (added == 0 && !subPath.isEmpty()) {
    zip.reset();  // never finished: nothing of it carries a name
    walk.Line(TLogLevel::Long, TLogMarker::Detail + _("Delete empty zip archive: ") + shown);
    MoveArchivedSources(walk, false);
    return;
  }
  int code = 0;
  bool placed = false;
  // The order matters: directory written, then verified, then named or uploaded. An exception at
  // one step skips the later ones and leaves placed false, so an archive that fails its check does
  // not replace an older one.
  try {
    zip->WriteDirectory();
    if (FSetup.Verify) {
      if (walk.Setup().Observer != nullptr)
        walk.Setup().Observer->UpdatePrompt(TSourceSelection::ssZip, QString(), QString(), -1);
      zip->Verify();
      walk.Line(TLogLevel::Long, Indent6() + SafeFormat(_("Zip archive \"%s\" was verified"), {shown}));
    }
    if (FFtpUpload != nullptr) {
      // The staged file takes its name first, because the upload reads it by that path after the
      // writer is gone.
      zip->RenameZipFile(FSetup.TempDir + FZipName);
      placed = UploadDirArchive(walk, std::move(zip));
    } else {
      placed = PlaceDirArchive(walk, *zip, JoinPath(dstDir, FZipName), shown);
    }
  } catch (const EZipError& e) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup, ZipFailureText(e), 0);
    code = e.ErrorCode();
  }
  zip.reset();  // an archive that did not take its name leaves nothing
  // Held "Copied" lines and the moving away of sources hang on the same condition, so a source is
  // not moved for an archive that failed. This comes after the writer's release.
  ReleaseHeld(walk, placed && code == 0);
  MoveArchivedSources(walk, placed && code == 0);
  // Failures that gave no exception, such as a failed upload, were logged and counted by their own
  // step and come here with code 0.
  if (code != 0) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup, SafeFormat(_("Zip archive \"%s\" was not created!"), {shown}),
               code);
    ++walk.Counters().ErrorCount;
  }
}

bool TZipLayout::PlaceDirArchive(TWalkContext& walk, TZipWrite& zip, const QString& finalName, const QString& shown)
{
  const TBackupTask& t = walk.Task();
  // A null BakSec pointer stands for a task that keeps no old versions.
  const TArchivePlacing placed = PlaceArchive(zip, finalName, t.KeepBak ? &t.BakSec : nullptr,
                                              ZipVersionOps(walk.Ops()), FSetup.Password, FSetup.KeyMode);
  switch (placed) {
  case TArchivePlacing::Unchanged:
    walk.Line(TLogLevel::Long, Indent6() + SafeFormat(_("Zip archive \"%s\" is unchanged"), {shown}));
    break;
  case TArchivePlacing::NotKept:
    walk.Error(TLogLevel::Short, TLogGroup::Backup,
               SafeFormat(_("The older archive \"%s\" could not be kept as an old version"), {shown}), 0);
    ++walk.Counters().ErrorCount;
    break;
  default:
    break;
  }
  // Unchanged counts as placed: the files are in the archive already there, so their lines are
  // released and their sources may be moved.
  return placed != TArchivePlacing::NotKept && placed != TArchivePlacing::Failed;
}

bool TZipLayout::UploadDirArchive(TWalkContext& walk, std::unique_ptr<TZipWrite> zip)
{
  const QString local = FSetup.TempDir + FZipName;
  // Releases the writer before the file is sent, so Put works on a file no writer holds.
  zip.reset();
  if (walk.Setup().Observer != nullptr)
    walk.Setup().Observer->UpdatePrompt(TSourceSelection::ssTempZip, QString(), QString(), -1);
  int segments = 1;
  qint64 size = 0;
  // Put fills in segments and size, which both the error text and the success line show.
  const int code = FFtpUpload->Put(local, FZipName, segments, size);
  if (code != 0) {
    walk.Error(TLogLevel::Short, TLogGroup::Backup,
               _("Error writing to FTP server: ") + FZipName + ZipSizeText(segments, size), 0);
    ++walk.Counters().ErrorCount;
    if (FFtpUpload->ConnectionLost()) {
      walk.Error(TLogLevel::Short, TLogGroup::Backup, _("FTP connection lost!"), 0);
      // Stop sets bsCanceled if the status was still OK, so bsBroken has to be set after it for
      // the run to end as broken, not canceled. Other upload errors cost this one archive and the
      // walk goes on.
      walk.Stop();
      walk.BuStatus() = TBuStatus::bsBroken;
    }
    return false;
  }
  walk.Line(TLogLevel::Long, TLogMarker::Detail +
                                 SafeFormat(_("Zip archive \"%s\" was copied to FTP server"), {FZipName}) +
                                 (FSetup.Verify ? _(" and verified") : QString()) + ZipSizeText(segments, size));
  return true;
}

// ------------------------------------------------------------ walk steps

bool TZipLayout::EnterFolder(TWalkContext& walk, TWalkFolder& folder)
{
  // The archive's entry comes first; if it fails, the server directory is not entered.
  if (!EnterDirectory(walk, folder.SrcDir, folder.Top()))
    return false;
  // Per-folder archives to a server enter the folder's server directory too.
  if (FServerFolders != nullptr)
    return FServerFolders->EnterFolder(walk, folder);
  // Leftovers of killed runs go from every destination folder the walk
  // comes to; layouts 4 and 5 make none.
  if (PerDirectory())
    walk.SweepTempFiles(folder.DstDir);
  return true;
}

bool TZipLayout::OpenFiles(TWalkContext& walk, TWalkFolder& folder)
{
  // For the run's archive OpenDirectory is not reached; its FAdded is reset by FinishDirectory
  // instead.
  return !PerDirectory() || OpenDirectory(walk, folder.SrcDir, folder.SubPath, folder.DstDir);
}

bool TZipLayout::BeginScan(TWalkContext& walk, TWalkFolder& folder)
{
  return FServerFolders == nullptr || FServerFolders->BeginScan(walk, folder);
}

bool TZipLayout::OneFile(TWalkContext& walk, TWalkFolder& folder, const TWalkFile& file)
{
  const TBackupTask& t = walk.Task();
  TZipFileJob job;
  // SrcDir ends with "/", so the name is simply appended. With SrcDir "/home/docs/", SubPath
  // "docs" and file "x.txt", Source is "/home/docs/x.txt" and RelName "docs/x.txt".
  job.Source = folder.SrcDir + file.Name;
  job.ReadPath = walk.ReadPath(job.Source);
  job.RelName = JoinPath(folder.SubPath, file.Name);
  job.Info = file.Info;
  job.Times.Valid = true;
  // Creation and access times come from the kernel's stat and need converting; the write time in
  // Info has the right form already.
  job.Times.CreationTime = KernelToFileTime(file.Stat.BirthTime);
  job.Times.LastAccessTime = KernelToFileTime(file.Stat.AccessTime);
  job.Times.LastWriteTime = file.Info.FileTime;
  job.Stat = file.Stat;
  job.Compress = t.Compress && !ExtensionNeverCompressed(t, file.Name);
  return AddFile(walk, std::move(job));
}

bool TZipLayout::EndScan(TWalkContext& walk, TWalkFolder& folder)
{
  // When the server step ends the walk, the jobs stay in FBatch and are left to EndWalk.
  if (FServerFolders != nullptr && !FServerFolders->EndScan(walk, folder))
    return false;
  return EndFiles(walk);
}

void TZipLayout::LeaveFolder(TWalkContext& walk, TWalkFolder& folder)
{
  // Finishes the folder's archive, or takes back its empty entry, after EndScan has added the
  // waiting files.
  FinishDirectory(walk, folder.SubPath, folder.DstDir);
  // A folder's archive goes up into its server directory before the walk leaves it.
  if (FServerFolders != nullptr)
    FServerFolders->LeaveFolder(walk, folder);
}

void TZipLayout::FinishFolder(TWalkContext& walk, const TWalkFolderEnd& folder)
{
  // Either the server or the local folder is finished, not both; the run's single archive has no
  // destination folders to finish.
  if (FServerFolders != nullptr)
    FServerFolders->FinishFolder(walk, folder);
  else if (PerDirectory())
    FinishLocalFolder(walk, folder);
}
