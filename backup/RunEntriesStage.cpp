// The loop over a run's source entries: each entry's destination by the
// layout, the clearing of a fresh full backup, the walk of its tree, its
// status line and the finishing of its folders; old dated folders after it.
#include "backup/RunEntriesStage.h"
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/FileSystems.h"
#include "foundation/ProgramState.h"
#include "platform/DirScan.h"

#include "backup/BackupTask.h"
#include "backup/CopyWithVersions.h"
#include "backup/CountAhead.h"
#include "backup/DirWalk.h"
#include "backup/FileOps.h"
#include "backup/LocalDestination.h"
#include "backup/PendingCopy.h"
#include "backup/RunDestinationStage.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/RunZipStage.h"
#include "backup/SelectionScan.h"
#include "backup/ZipLayouts.h"
#include "backup/ZipRun.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "platform/FolderMeta.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"

#include <QDate>
#include <QDir>

namespace {

QString EntryDestinationLine(const QString& dest)
{
  return _("Dest.: ") + dest;
}

// Two different file systems with FAT or exFAT among them form such a pair; FAT to FAT does not,
// and FAT to exFAT does.
bool IsFatPair(TFileSystem a, TFileSystem b)
{
  const auto fat = [](TFileSystem f) { return f == TFileSystem::fsFat || f == TFileSystem::fsExtFat; };
  return a != b && (fat(a) || fat(b));
}

}  // namespace

TRunEntriesStage::TRunEntriesStage(TRunContext& run, TRunDestinationStage& destination, TRunZipStage& zip)
    : FRun(run), FDestination(destination), FZip(zip)
{
}

// Defined here, where TCountAhead is a complete type, as the unique_ptr that holds one needs for
// its destruction.
TRunEntriesStage::~TRunEntriesStage() = default;

void TRunEntriesStage::Run()
{
  ProcessSourceEntries();
  // This reads the counters and the status that the loop has filled, so it has to come after it.
  WriteNothingSelected();
  FRun.Log.WriteErrorSummary();
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose, QString(), false);
}

void TRunEntriesStage::ProcessSourceEntries()
{
  if (FRun.Seams.ProcessSourceEntries)
    return FRun.Seams.ProcessSourceEntries();
  // At least 1, even if the task says 0. The copiers made in BackupLocalEntry get a pointer to
  // this one number, so it is shared across the entries of the run and not renewed for each.
  FTimeOutCount = qMax(1, FRun.Task.TimeOutMax);
  // Said once: a zip entry has no place for what the task asks to keep.
  if (DestModes::IsZipMode(FRun.Task.DestMode) && (FRun.Task.CopyPerms || FRun.Task.Xattrs))
    FRun.WriteLine(TLogLevel::Short,
                   TLogMarker::Detail + _("Zip archives keep no access lists (ACLs) and no extended attributes: "
                                          "they are not backed up in this layout"),
                   false);
  // Started before the loop so that the count runs beside the first entries and can give the
  // progress a total early.
  StartCountAhead();
  for (int i = 0; i < FRun.Task.Entries.Count() && !FRun.CheckCancel(); ++i) {
    TExtensionList& entry = FRun.Task.Entries[i];
    if (!entry.Selected) {
      if (FRun.Log.CurrentLogMode() >= 2)
        FRun.WriteLine(TLogLevel::Long,
                       QStringLiteral("  ") + OrdinalStr(i + 1) + _("Directory") + QStringLiteral(": ") +
                           SafeFormat(_("Not selected: \"%s\""), {entry.SPath}),
                       false);
      continue;
    }
    QString dir;
    int code = 0;
    const bool available = ResolveEntrySource(entry, i, dir, code);
    // A source that is not there costs an error and exit code 3, but the loop goes on with the
    // next entry.
    if (!available) {
      const QString text = SafeFormat(GetDirErrorText(code), {ExcludeTrailingPathDelimiter(dir)});
      FRun.ExitCode = 3;
      FRun.AddToMail(TLogMarker::Error + text);
      FRun.WriteError(TLogGroup::Backup, text, code);
      ++FRun.Counters.Errors;
      continue;
    }
    if (FRun.Seams.Entry)
      FRun.Seams.Entry(FRun, entry, dir);
    // The run's archive of layouts 4 and 5 is made locally; the walk does
    // not touch the server.
    else if (FRun.Task.BuFtp && FRun.Task.DestMode != DestModes::OneZip &&
             FRun.Task.DestMode != DestModes::ZipPerRootDir)
      BackupFtpEntry(entry, i, dir);
    else
      BackupLocalEntry(entry, i, dir);
    FRun.Obs.Idle();
    // Unlike a missing source, a status other than bsOK or an archive that could not be created
    // ends the loop for the remaining entries as well.
    if (FRun.BuStatus != TBuStatus::bsOK || (FRun.RunZip && FRun.RunZip->CreateFailed))
      break;
  }
  FRun.Log.SetLogTime(false);
  // The task file gets the counts it did not know from a run that went through.
  TakeCountAhead(FRun.BuStatus == TBuStatus::bsOK && FCountAhead && FCountAhead->Keeps());
  // Released once its counts have been taken over; from here RunTotal falls back on the counts
  // kept in the task.
  FCountAhead.reset();
}

void TRunEntriesStage::StartCountAhead()
{
  // Every selected entry is counted: a count kept in the task may be old or
  // never made (a new task holds none), and a total that is wrong or missing
  // leaves the total bar still. Only the unknown ones (all with ScanDirs) go
  // back to the task file.
  QList<int> indexes;
  for (int i = 0; i < FRun.Task.Entries.Count(); ++i)
    if (FRun.Task.Entries[i].Selected)
      indexes << i;
  FCountTaken = false;
  // With nothing selected FCountAhead stays empty, which the methods using it test for.
  if (indexes.isEmpty())
    return;
  QStringList sources;
  for (const int i : indexes) {
    QString path = EntryReadPath(FRun.Task.Entries[i], i);
    QString label;
    // The last argument keeps the lookup from asking for a medium. Its result is not tested: a
    // path is added for a missing volume too, because sources and indexes must match item by item.
    if (!FRun.Task.NoVolCheck)
      ResolveVolumePath(path, label, false);
    sources << path;
  }
  // These are the values MakeWalkSetup gives to the walk, so the count and the walk select by the
  // same period, day and last backup time.
  TSelectionContext context;
  context.CmdTmPeriod = FRun.Options.CmdTmPeriod;
  context.Heute = TodayFromClock();
  context.LastBackupTime = FRun.Task.LastBackupTime;
  FCountAhead = std::make_unique<TCountAhead>(FRun.Task, indexes, sources, context,
                                              EntriesToScan(FRun.Task, FRun.Task.ScanDirs));
}

void TRunEntriesStage::TakeCountAhead(bool wait)
{
  if (!FCountAhead)
    return;
  // Waiting keeps the observer served through Idle and ends early on a cancel; the test that
  // follows then finds the count not done and takes nothing.
  if (wait)
    FCountAhead->Wait([this] { FRun.Obs.Idle(); }, [this] { return FRun.CheckCancel(); });
  // ReportTotal comes here with each progress report of a walk, so FCountTaken makes sure that the
  // result is collected into the task once.
  if (!FCountAhead->Done() || FCountTaken)
    return;
  FCountTaken = true;
  FCountAhead->Collect(FRun.Task);
  ShowTotalAmount();
}

void TRunEntriesStage::ReportTotal(int files, qint64 bytes)
{
  TakeCountAhead(false);
  const qint64 total = RunTotal();
  // An unknown total (-1) and an empty one (0) report nothing and leave the bar as it is.
  if (total <= 0)
    return;
  const bool inBytes = FRun.Env.Settings.ViewSettings.SizeProgress;
  // The larger of total and done is sent as the total: with 100 files counted and 120 done it
  // becomes 120, so the share cannot exceed the whole.
  const qint64 done = inBytes ? bytes : files;
  // A count still running is a total too small: the share waits at 99 %.
  FRun.ReportTotal(TJobProgress{inBytes ? TJobUnit::Bytes : TJobUnit::Files, done, qMax(total, done)});
}

// Backs up one entry in a fixed order: clear, synchronise if wanted before, walk the tree,
// synchronise if wanted after, then finish the folders. FTP runs come here too when their layout
// makes a run archive, which is why several steps test BuFtp.
void TRunEntriesStage::BackupLocalEntry(TExtensionList& entry, int index, const QString& sourceDir)
{
  const QString source = ExcludeTrailingPathDelimiter(sourceDir);
  const TFileSystem sourceType = GetFileSystem(source);
  int dstIgnore = FRun.Task.DstIgnore;
  // With bit 2 set, the value becomes 3 for a pair with FAT and 2 otherwise, so a 3 from the task
  // drops to 2 where no FAT is involved. Values without that bit pass unchanged.
  if ((dstIgnore & 2) != 0)
    dstIgnore = IsFatPair(sourceType, FRun.Task.TargetType) ? 3 : 2;

  const QString mask = FRun.Task.DriveId.isEmpty() ? GetDriveFolderMask() : FRun.Task.DriveId;
  const QString base = ExcludeTrailingPathDelimiter(FRun.BaseDir);
  // In these two layouts the entry goes into an archive in the base folder. It has no destination
  // folder of its own, so the clearing and the finishing of folders are left out below.
  const bool runArchive = FRun.Task.DestMode == DestModes::OneZip || FRun.Task.DestMode == DestModes::ZipPerRootDir;
  const QString dest = runArchive ? base
                                  : ExcludeTrailingPathDelimiter(EntryDestinationDir(
                                        FRun.Task.DestMode, FRun.Task.DriveId, FRun.Task.FnMode, base, source));
  // The folder searched for old dated folders at the end: the base, or with SeparateDrives the
  // drive's folder below it.
  QString entryRoot = base;
  if (FRun.Task.DestMode == DestModes::SeparateDrives)
    entryRoot = ExcludeTrailingPathDelimiter(ConvertCaseBelow(
        base, AddPathDelimiter(base) + GetDriveFolderName(mask, ExtractFileDrive(source)), FRun.Task.FnMode));
  FRun.Obs.SetDestination(FRun.BaseDest);
  // This has to succeed before RunZip is read for the shown name. After a failure the loop in
  // ProcessSourceEntries sees CreateFailed and stops.
  if (runArchive && !FZip.OpenRunArchive(source))
    return;
  FRun.LastEntryRoot = entryRoot;
  const QString shownDest = runArchive ? FRun.RunZip->Shown : dest;
  FRun.AddToMail(QStringLiteral("  ") + EntryDestinationLine(shownDest));
  FRun.WriteLine(TLogLevel::Short, QStringLiteral("    ") + EntryDestinationLine(shownDest), false);
  FRun.Log.SetLogTime(true);

  // The run's archive replaces the older one; nothing else is cleared.
  if (FRun.Task.ClearDest && !runArchive)
    ClearEntryDestination(index, source, dest, entry.ICount);

  // Read before the walk and applied by FinishLocalEntry after it, because writing files into a
  // destination folder changes its times. The root of a drive is not read and keeps the plain
  // directory attribute, which also stands in when the attributes cannot be read.
  TFileTimestamps times;
  quint32 attr = faDirectory;
  if (!IsDriveRoot(source)) {
    GetDirTimestamps(times, source, true);
    const qint64 a = FileGetAttr(source, true);
    attr = a >= 0 ? quint32(a) : faDirectory;
  }
  if (FRun.CheckCancel())
    return;
  TFileOps ops = FRun.MakeFileOps();
  if (!FRun.Task.BuFtp)
    ops.CreateDestDir(dest, TLogGroup::Backup, true);
  // A destination that was to be cleared is not synchronised as well. SyncBefore decides on which
  // side of the walk the step runs, so it runs at most once for an entry.
  const bool sync = FRun.SyncApplies && !FRun.Task.ClearDest;
  if (sync && FRun.Task.SyncBefore && !FRun.CheckCancel())
    SyncEntryLocal(entry, source, dest);
  if (sync)
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Step + _("Data backup"));

  TWalkSetup setup = MakeWalkSetup(source, base, sourceType, dstIgnore);
  TCopierSetup copierSetup;
  copierSetup.MakeCipher = RunCipherFactory();
  copierSetup.Control = {FRun.Task.CopyTimeout, FRun.Task.MaxRate, FRun.Task.FullSpeed};
  copierSetup.RunControl = &FRun.Control;
  copierSetup.TimeOutCount = &FTimeOutCount;
  copierSetup.MaxWaitTime = FRun.Env.Settings.OtherSettings.MaxWaitTime;
  copierSetup.SecCopy = FRun.Env.Settings.SecCopySettings;
  copierSetup.OnProgress = [this](const TCopyProgressView& v) {
    FRun.ReportProgress(v.StepPercent, v.StepSize, -1, v.Action, v.Speed);
  };
  TVersionedCopier copier(std::move(copierSetup));
  // The setup holds plain pointers to the copier and to the destination object, so these locals
  // have to exist until the walk and its closing steps are done.
  setup.Copier = &copier;
  TLocalDestination localDest;
  std::unique_ptr<TZipLayout> zipLayout;
  if (DestModes::IsZipMode(FRun.Task.DestMode))
    zipLayout = std::make_unique<TZipLayout>(FRun.Task.DestMode, FZip.ZipSetup(),
                                             runArchive ? FRun.RunZip->Archive.get() : nullptr, FRun.ZipFileName());
  // The cast gives both branches one pointer type; the two classes share TWalkDestination but are
  // otherwise different types.
  setup.Destination = zipLayout ? static_cast<TWalkDestination*>(zipLayout.get()) : &localDest;

  TWalkCounters c = RunWalkCounters();
  TDirWalk walk(setup, ops, c, FRun.BuStatus);
  // Taken just before the walk, so that the status line can show this entry's share; errors from
  // the clearing lie before this point and are not in it.
  const int errorsBefore = FRun.Counters.Errors;
  const int copiedBefore = FRun.Counters.FilesCopied;
  walk.Context().SetCurDir(dest);
  walk.BackupEntry(entry, source, dest, times, attr);
  // The layout and then the copier finish their work while the walk's context still exists.
  if (zipLayout)
    zipLayout->EndWalk(walk.Context());
  copier.Finish(walk.Context());
  // The layout was given a plain pointer to the run's archive, so it goes before
  // FinishEntryArchive handles that archive.
  zipLayout.reset();
  FRun.CheckCancel();
  if (FRun.Task.DestMode == DestModes::ZipPerRootDir)
    FZip.FinishEntryArchive();
  AddWalkCounters(c, copiedBefore, errorsBefore);
  if (sync && !FRun.Task.SyncBefore && !FRun.CheckCancel())
    SyncEntryLocal(entry, source, dest);

  // A walk that was broken off leaves its top folder unfinished, and older dated folders are kept
  // as well, so a failed run does not cost earlier copies.
  if (FRun.BuStatus == TBuStatus::bsOK && !runArchive)
    FinishLocalEntry(source, dest, attr, times);
  if (FRun.BuStatus == TBuStatus::bsOK && FRun.Task.KeepBak && !FRun.Task.BuFtp)
    DeleteOldDatedDirs(entryRoot);
}

TWalkSetup TRunEntriesStage::MakeWalkSetup(const QString& source, const QString& base, TFileSystem sourceType,
                                           int dstIgnore)
{
  TWalkSetup setup;
  setup.Task = &FRun.Task;
  setup.BaseDir = base;
  setup.DriveMask = FRun.Task.DriveId.isEmpty() ? GetDriveFolderMask() : FRun.Task.DriveId;
  setup.DstIgnore = dstIgnore;
  setup.ClearDest = FRun.Task.ClearDest;
  setup.UseChanged = FRun.Task.UseChanged;
  setup.ResetChanged = FRun.Task.ResetChanged;
  setup.SourceType = sourceType;
  const auto exact = [this](const QString& dir) {
    return FRun.Seams.KeepsExactTimes ? FRun.Seams.KeepsExactTimes(dir) : KeepsExactTimes(dir);
  };
  // Times count as exact when both sides keep them; one coarse side is enough to make it false,
  // and an FTP destination is not asked at all.
  setup.ExactTimes = !FRun.Task.BuFtp && exact(source) && exact(base);
  setup.ReplSourceDrv = FRun.Snapshots.ReplacementFor(source);
  setup.Prompt = FRun.MayPrompt;
  setup.Selection.CmdTmPeriod = FRun.Options.CmdTmPeriod;
  setup.Selection.Heute = TodayFromClock();
  setup.Selection.LastBackupTime = FRun.Task.LastBackupTime;
  setup.Control = &FRun.Control;
  setup.Observer = &FRun.Obs;
  setup.Encrypt = FRun.Encrypt;
  setup.MovedSources = &FRun.MovedSources;
  if (FRun.Task.SourceDelete && DestModes::IsZipMode(FRun.Task.DestMode))
    setup.ArchivedSources = &FRun.ArchivedSources;
  if (DestModes::IsZipMode(FRun.Task.DestMode))
    setup.HeldCopies = &FRun.HeldCopies;
  // The walk's progress reports are also the moments at which a finished background count is
  // collected, through ReportTotal and TakeCountAhead.
  setup.TotalProgress = [this](int files, qint64 bytes) { ReportTotal(files, bytes); };
  if (!FRun.Task.BuFtp) {
    dev_t device = 0;
    ino_t inode = 0;
    // Device and inode identify the destination folder whatever path or link leads to it. If it
    // cannot be read, the setup keeps its default values.
    if (StatDirIdentity(FRun.DisplayDest, &device, &inode) == 0) {
      setup.DestDevice = quint64(device);
      setup.DestInode = quint64(inode);
    }
    // The limit is in bytes, not characters: in UTF-8 a name of 200 umlauts takes 400 bytes.
    setup.MaxNameBytes = MaxFileNameBytes(base);
  }
  return setup;
}

// The cipher's key mode: 1 AES-128, 3 AES-256, 0 chosen by the password's length.
static int EncryptionKeyMode(TEncKeyChoice choice)
{
  switch (choice) {
  case TEncKeyChoice::ek128: return 1;
  case TEncKeyChoice::ek256: return 3;
  case TEncKeyChoice::ekAuto: break;
  }
  return 0;
}

std::function<std::unique_ptr<TEncryption>()> TRunEntriesStage::RunCipherFactory() const
{
  // An empty function stands for a run without encryption.
  if (!FRun.Encrypt)
    return {};
  // Each call builds a new cipher from the password held by the run at that moment. The lambda
  // keeps this, so it must not outlive the stage.
  return [this] {
    return std::make_unique<TEncryption>(FRun.ActPwd.toUtf8(), EncryptionKeyMode(FRun.Task.EncKey),
                                         FRun.Task.TaskBufferBytes());
  };
}

TWalkCounters TRunEntriesStage::RunWalkCounters() const
{
  // The processed files and bytes start at the run's totals so that progress continues from entry
  // to entry; the other counters keep the values they are constructed with.
  TWalkCounters c;
  c.FileCount = FRun.Counters.FilesProcessed;
  c.ExaminedBytes = FRun.Counters.BytesProcessed;
  return c;
}

void TRunEntriesStage::AddWalkCounters(const TWalkCounters& c, int copiedBefore, int errorsBefore)
{
  // These two are assigned because RunWalkCounters started them at the run's totals. After 100
  // earlier files and 40 in this entry FileCount is 140; adding it would give 240. The counters
  // below belong to this walk and are added.
  FRun.Counters.FilesProcessed = c.FileCount;
  FRun.Counters.BytesProcessed = c.ExaminedBytes;
  FRun.Counters.FilesCopied += c.CopiedCount;
  FRun.Counters.BytesCopied += c.CopiedBytes;
  FRun.Counters.BytesFailed += c.ErrorBytes;
  FRun.Counters.Errors += c.ErrorCount;
  FRun.Counters.Warnings += c.WarningCount;

  // The differences are this entry's part: with 30 copied before and 42 now, the line says 12.
  const int copied = FRun.Counters.FilesCopied - copiedBefore;
  const int errors = FRun.Counters.Errors - errorsBefore;
  QString status = TLogMarker::Result + _("Status: ") +
                   FormatCountText(_("No files copied"), _("1 file copied"), _("%u files copied"), copied, true);
  if (FRun.Task.Verify)
    status += _(" and verified");
  // The mail gets the status before the number of errors is appended, the log line gets both.
  FRun.AddToMail(status);
  if (errors > 0)
    status += QStringLiteral(" (") + FormatCountText(QString(), _("1 error"), _("%u errors"), errors, true) + u')';
  FRun.WriteLine(TLogLevel::Short, status, false);
}

bool TRunEntriesStage::OverlapsEarlierEntry(int index, const QString& sourceDir, const QString& shown,
                                            Qt::CaseSensitivity cs)
{
  // The delimiter at the end keeps names apart that merely begin alike: /data/docs2/ does not
  // start with /data/docs/.
  const QString src = AddPathDelimiter(sourceDir);
  for (int j = 0; j < index; ++j) {
    const QString earlier = AddPathDelimiter(GetResolvedVolumePath(FRun.Task.Entries[j].SPath, false));
    // If /data/docs/letters was backed up earlier and this entry is /data/docs, clearing its
    // destination could delete the copies just made, so the method reports the overlap and returns
    // true.
    if (FRun.Task.Entries[j].Selected && earlier.startsWith(src, cs)) {
      const QString text = SafeFormat(_("Overlapping directory was not deleted: \"%s\""), {shown});
      FRun.AddToMail(TLogMarker::Error + text);
      FRun.WriteError(TLogGroup::Backup, text, 0);
      return true;
    }
  }
  return false;
}

void TRunEntriesStage::ClearEntryDestination(int index, const QString& sourceDir, const QString& dest, int total)
{
  if (OverlapsEarlierEntry(index, sourceDir, dest, Qt::CaseInsensitive))
    return;
  if (FRun.Task.UseChanged) {
    const TDateTime lastFull = FDestination.ReadTimeStamp(FRun.BaseDir);
    // The whole number of a TDateTime is its day, so the folder is not cleared again on the day of
    // its stamp: a stamp of 45000.3 and a start at 45000.9 both give 45000. A start at 45001.1
    // clears, and so does a missing stamp, which reads as 0.
    if (lastFull > 0 && int(FRun.StartTime) <= int(lastFull))
      return;
  }
  TFileOps ops = FRun.MakeFileOps();
  // Clearing through a link would empty a folder outside the backup.
  if (ops.LeadsThroughLink(dest, TLogGroup::Backup)) {
    // Counted as an error of the run, but just the clearing is given up; the entry itself is still
    // backed up.
    ++FRun.Counters.Errors;
    return;
  }
  FRun.Obs.SetPrompt(_("is being deleted") + u' ' + dest);
  FRun.Obs.SetContinuous(true);
  int deleted = 0;
  int errors = 0;
  ops.DeleteDirFiles(dest, QString(), TLogGroup::Backup, false, true, FRun.Log.CurrentLogMode() >= 3, total, 0, deleted,
                     errors);
  FRun.Obs.SetContinuous(false);
  FRun.Counters.ClearDeleted += deleted;
  FRun.Counters.Errors += errors;
  if (deleted > 0) {
    const QString text = SafeFormat(_("Contents of directory was deleted: \"%s\""), {dest});
    FRun.AddToMail(TLogMarker::Step + text);
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Step + text + u' ' + FileCountText(deleted, true), false);
  }
}

// Either removes a destination folder that stayed empty, if the task wants that, or gives the
// folder the source's attributes, times and mode. In the layouts that repeat the source's parents,
// both ways continue upwards towards the base folder and stop before it.
void TRunEntriesStage::FinishLocalEntry(const QString& sourceDir, const QString& dest, quint32 srcAttr,
                                        const TFileTimestamps& times)
{
  if (IsDriveRoot(dest))
    return;
  TFileOps ops = FRun.MakeFileOps();
  const QString base = ExcludeTrailingPathDelimiter(FRun.BaseDir);
  if (IsDirEmpty(dest)) {
    if (!FRun.Task.DelDir)
      return;
    QString dir = dest;
    // With base /mnt/b and dest /mnt/b/data/docs, docs goes first and then data, if that left it
    // empty. The base itself stays, since dir must be longer than it.
    while (dir != base && dir.size() > base.size() && IsDirEmpty(dir)) {
      // Attributes taken over from the source, such as read-only, could hinder the removal, so
      // they are replaced first.
      if (!FRun.Task.NoAttributes)
        FileSetAttr(dir, faArchive, false);
      const int error = RemoveFolder(dir);
      if (error != 0) {
        FRun.WriteLine(TLogLevel::Verbose,
                       QStringLiteral("      ") + SafeFormat(_("Error deleting directory: \"%s\""), {dir}) +
                           QStringLiteral(" (") + AttrToString(srcAttr) + u')',
                       false);
        FRun.WriteLine(TLogLevel::Verbose,
                       QStringLiteral("      => ") + SafeFormat(_("System error: %s"), {SystemErrorText(error)}),
                       false);
        // A folder that could not be removed keeps its parent from being empty, so going further
        // up has no point.
        break;
      }
      FRun.WriteLine(TLogLevel::Verbose,
                     QStringLiteral("      ") + SafeFormat(_("Empty directory was deleted: \"%s\""), {dir}), false);
      dir = ExcludeTrailingPathDelimiter(GetParentDir(dir));
    }
    return;
  }
  QString src = sourceDir;
  QString dst = dest;
  TFileTimestamps t = times;
  quint32 attr = srcAttr;
  // In these layouts the folders above dest stand for folders above the source and need their data
  // too; the others leave the loop after one pass.
  const bool parents = FRun.Task.DestMode == DestModes::SeparateDrives || FRun.Task.DestMode == DestModes::FullPath;
  for (;;) {
    // The link flag is taken out because dst is a real folder even where the source was reached
    // through a link. OneDirectory is left out since its folder is shared by the entries.
    if (!FRun.Task.NoAttributes && FRun.Task.DestMode != DestModes::OneDirectory)
      ops.SetDestAttributes(dst, int(attr & ~faSymLink), false, TLogGroup::Backup);
    // Only a write time that differs is set again (access times move with
    // every listing).
    TStatInfo now;
    const bool found = StatPath(dst, true, &now) == 0;
    const bool applied = t.Valid && found && FileTimesApplied(now.AccessTime, now.WriteTime, t, true, false);
    if (t.Valid && !applied) {
      const int error = ApplyFileTimes(dst, t, true, FRun.Task.CreationTime, true);
      if (error != 0)
        FRun.Log.WriteErrorToLog(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(527, dst, QString()),
                                 error);
      else if (FRun.Log.CurrentLogMode() >= 3)
        FRun.WriteLine(TLogLevel::Verbose,
                       QStringLiteral("      ") +
                           SafeFormat(_("Set timestamp: \"%s\" => %s"), {dst, FileTimeToText(t.LastWriteTime)}),
                       false);
    }
    // The folder that all entries share keeps its own mode.
    TStatInfo srcStat;
    if (found && now.IsDir() && FRun.Task.DestMode != DestModes::OneDirectory && KeepsModes(FRun.Task.TargetType) &&
        StatPath(src, true, &srcStat) == 0) {
      const TFolderMeta meta = FolderMetaOf(src, srcStat, FRun.Task.CopyPerms, FRun.Task.Xattrs);
      if (const int error = FinishFolderMeta(dst, -1, now, meta))
        FRun.Log.WriteErrorToLog(TLogLevel::LongOrWarning, TLogGroup::Backup,
                                 SafeFormat(_("Error setting permissions of \"%s\""), {dst}), error);
    }
    if (!parents)
      break;
    const QString srcParent = ExcludeTrailingPathDelimiter(GetParentDir(src));
    const QString dstParent = ExcludeTrailingPathDelimiter(GetParentDir(dst));
    // Stops at the top of the source or when the next destination folder would be the base. For
    // /data/docs copied to /mnt/b/data/docs, docs and data are handled, and then the parent /mnt/b
    // ends the loop.
    if (srcParent.size() >= src.size() || IsDriveRoot(src) || dstParent.size() <= base.size())
      break;
    src = srcParent;
    dst = dstParent;
    // The values passed in belong to the entry's own folder, so each parent is read afresh.
    GetDirTimestamps(t, src, true);
    const qint64 a = FileGetAttr(src, true);
    attr = a >= 0 ? quint32(a) : faDirectory;
  }
}

void TRunEntriesStage::DeleteOldDatedDirs(const QString& entryRoot)
{
  const TSecSettings& sec = FRun.Task.BakSec;
  // Removal needs an age above 0 and the mode with dated folders in the root; otherwise the folder
  // is not even listed.
  if (sec.AgeInWeeks <= 0 || sec.DirMode != TSecDirMode::sdRootDate)
    return;
  FRun.WriteLine(TLogLevel::Short,
                 QStringLiteral("    ") +
                     SafeFormat(_("Delete directories with security backups older than %u weeks"), {sec.AgeInWeeks}),
                 false);
  // An age of 4 weeks puts the limit 28 days back. A folder dated exactly on that day stays, one
  // dated a day earlier goes.
  const QDate limit = QDate::currentDate().addDays(-7 * sec.AgeInWeeks);
  const QString prefix = sec.DirPrefix + sec.DirSuffix + u'-';
  int deleted = 0;
  // Symbolic links are not listed, so a link with a matching name is left alone together with its
  // target.
  const QStringList names =
      QDir(entryRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : names) {
    // The date takes 10 characters. A name with more or less behind the prefix belongs to
    // something else and is skipped, as is one whose 10 characters are no valid date.
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 10)
      continue;
    const QDate date = QDate::fromString(name.mid(prefix.size()), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date >= limit)
      continue;
    const QString dir = JoinPath(entryRoot, name);
    if (RemoveTreeNoFollow(dir, true)) {
      ++deleted;
      FRun.WriteLine(TLogLevel::Long, TLogMarker::Step + SafeFormat(_("Directory was deleted: \"%s\""), {dir}), false);
    } else {
      // A folder that cannot be removed counts as an error, and the loop goes on with the next
      // one.
      FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Error deleting directory: \"%s\""), {dir}), 0);
      ++FRun.Counters.Errors;
    }
  }
  if (deleted == 0)
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Step + _("No matching directories found"), false);
  else if (FRun.Log.ActMode() == 1)
    FRun.WriteLine(TLogLevel::Short,
                   TLogMarker::Step + FormatCountText(_("No directory deleted"), _("1 directory deleted"),
                                                      _("%u directories deleted"), deleted, true),
                   false);
}

void TRunEntriesStage::WriteNothingSelected()
{
  const TRunCounters& c = FRun.Counters;
  // The warning is meant for a run that went through without errors and still processed nothing.
  // FilesProcessed is tested and not FilesCopied, so having copied nothing is not enough to bring
  // it.
  if (FRun.BuStatus != TBuStatus::bsOK || !FRun.FatalText.isEmpty() || c.Errors > 0 || c.FilesProcessed > 0)
    return;
  FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Warning: ") +
                                       _("No file was selected for the backup: check the file types, filters and time "
                                         "slot of the source entries"));
}

qint64 TRunEntriesStage::RunTotal() const
{
  const bool inBytes = FRun.Env.Settings.ViewSettings.SizeProgress;
  // A finished count goes before the kept numbers, even when it is lower, because it describes the
  // sources as they are now.
  if (FCountAhead && FCountAhead->Done())
    return inBytes ? FCountAhead->Bytes() : FCountAhead->Files();
  const qint64 kept = KeptTotal();
  if (!FCountAhead)
    return kept;
  // While the count runs: what it found so far, or the kept count when
  // that is more.
  const qint64 total = qMax(kept, inBytes ? FCountAhead->Bytes() : FCountAhead->Files());
  // While the count runs, 0 means nothing found yet and is returned as unknown. With 500 kept and
  // 120 counted so far the result is 500, with 700 counted it is 700.
  return total > 0 ? total : -1;
}

qint64 TRunEntriesStage::KeptTotal() const
{
  qint64 total = 0;
  for (int i = 0; i < FRun.Task.Entries.Count(); ++i) {
    const TExtensionList& e = FRun.Task.Entries[i];
    // A source that is not there adds nothing, known or not.
    if (!e.Selected || !e.IsAvailable)
      continue;
    // One unknown entry makes the whole total unknown, since a sum without it would be too small.
    if (e.CountsUnknown())
      return -1;
    total += FRun.Env.Settings.ViewSettings.SizeProgress ? e.IBytes : e.ICount;
  }
  return total;
}

void TRunEntriesStage::ShowTotalAmount()
{
  // An unknown total is no "No files", nor is a count not made yet.
  qint64 total = RunTotal();
  if (total == 0 && !(FCountAhead && FCountAhead->Done()))
    total = -1;
  FRun.Obs.SetTotalAmount(total < 0                                     ? QString()
                          : FRun.Env.Settings.ViewSettings.SizeProgress ? FileSizeToStr(total, true)
                                                                        : FileCountText(int(total), false));
}

QString TRunEntriesStage::EntryReadPath(const TExtensionList& entry, int index) const
{
  // The replacement directory stands in for the first entry alone. A drive replacement is applied
  // after it and so changes that directory too. The count and the walk both take their paths from
  // here and read the same place.
  QString path = index == 0 && !FRun.Options.ReplSourceDir.isEmpty() ? FRun.Options.ReplSourceDir : entry.SPath;
  if (!FRun.Options.ReplDrive.isEmpty())
    path = ApplyDriveReplacement(path, FRun.Options.ReplDrive);
  return path;
}

bool TRunEntriesStage::ResolveEntrySource(TExtensionList& entry, int index, QString& dir, int& code)
{
  // The entry's heading carries no time, the lines of its walk do.
  FRun.Log.SetLogTime(false);
  QString path = EntryReadPath(entry, index);
  QString label;
  // path is rewritten to the resolved folder. Result 2 stands for a volume that was not found, and
  // NoVolCheck leaves out the lookup.
  const bool volumeMissing = !FRun.Task.NoVolCheck && ResolveVolumePath(path, label, false) == 2;
  dir = AddPathDelimiter(path);
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose, QString(), false);
  FRun.WriteLine(TLogLevel::Short, QStringLiteral("  ") + OrdinalStr(index + 1) + _("Directory") + QStringLiteral(": "),
                 false);
  FRun.WriteLine(TLogLevel::Short, QStringLiteral("    ") + _("Source: ") + dir);
  // The snapshot path is just shown. dir keeps the original path, and the walk gets the
  // replacement through MakeWalkSetup.
  const QString shadow = FRun.Snapshots.ReplacementFor(dir);
  if (!shadow.isEmpty())
    FRun.WriteLine(TLogLevel::Short, QStringLiteral("      (") + ApplyDriveReplacement(dir, shadow) + u')', false);
  code = 0;
  // A failure that brings no code of its own becomes 3, so that 0 can stand for an available
  // source. KeptTotal later leaves out entries marked as not available.
  if (volumeMissing)
    code = 3;
  else if (!CanListDirectory(dir, code) && code == 0)
    code = 3;
  entry.IsAvailable = code == 0;
  return entry.IsAvailable;
}
