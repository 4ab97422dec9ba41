// The loop over a run's source entries: each entry's destination by the
// layout, the clearing of a fresh full backup, the walk of its tree, its
// status line and the finishing of its folders; old dated folders after it.
#include "backup/BackupRun.h"
#include "foundation/ProgramState.h"
#include "platform/DirScan.h"

#include "backup/BackupTask.h"
#include "backup/CopyWithVersions.h"
#include "backup/CountAhead.h"
#include "backup/DirWalk.h"
#include "backup/FileOps.h"
#include "backup/LocalDestination.h"
#include "backup/PendingCopy.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/SelectionScan.h"
#include "backup/ZipLayouts.h"
#include "backup/ZipRun.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/LongPathUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FileSys.h"
#include "transfer/AesLib.h"
#include "transfer/FileErrors.h"

#include <QDate>
#include <QDir>

namespace {

QString EntryDestinationLine(const QString& dest)
{
  return _("Dest.: ") + dest;
}

// True if the types differ and at least one is FAT or exFAT. FAT with exFAT counts as such a pair;
// FAT with FAT does not.
bool IsFatPair(TFileSystem a, TFileSystem b)
{
  const auto fat = [](TFileSystem f) { return f == TFileSystem::fsFat || f == TFileSystem::fsExtFat; };
  return a != b && (fat(a) || fat(b));
}

}  // namespace

// Builds file operations that report to this run's log and observer. Log mode and settings are
// taken at the time of the call, so the steps of an entry each make their own object instead of
// keeping one. The callbacks capture the run, which must outlive the result.
TFileOps TBackupRun::MakeFileOps()
{
  TRunSink sink;
  sink.Line = [this](int level, const QString& text) { WriteLine(level, text, false); };
  // This only reports. FCounters.Errors is not raised here; whoever uses the operations has to
  // count the errors.
  sink.Error = [this](int level, const QString& group, const QString& text, int code) {
    FLog.WriteErrorToLog(level, group, text, code);
    FObs.LogLine(TLogMarker::Error + text, TLogLevel::Short);
  };
  sink.Status = [this](int index, const QString& text) { FObs.SetStatus(index, text); };
  sink.LogMode = FLog.CurrentLogMode();
  sink.Warnings = (FLog.ActMode() & TLogMode::Warnings) != 0;
  TFileOpsSettings s;
  s.BaseDir = FBaseDir;
  s.FnMode = FTask.FnMode;
  s.TargetType = FTask.TargetType;
  s.NoAttributes = FTask.NoAttributes;
  // The setting is scaled to milliseconds: a value of 5 gives a pause of 1000 ms.
  s.RetryPauseMs = FEnv.Settings.OtherSettings.MaxWaitTime * 200;
  s.Control = &FControl;
  return TFileOps(std::move(sink), std::move(s));
}

// Takes the entries in their order. A source that cannot be used costs one error and the loop goes
// on with the next entry; a cancel, a status other than bsOK or a run archive that could not be
// created ends the loop.
void TBackupRun::ProcessSourceEntries()
{
  // At least 1, even if the task says 0. It is set once per run: the copier of each local entry
  // gets a pointer to this same field, so it does not start anew with the next entry.
  FTimeOutCount = qMax(1, FTask.TimeOutMax);
  // Started before the first entry, so that the totals can arrive while files are being copied;
  // ReportTotal picks them up once they are ready.
  StartCountAhead();
  for (int i = 0; i < FTask.Entries.Count() && !CheckCancel(); ++i) {
    TExtensionList& entry = FTask.Entries[i];
    if (!entry.Selected) {
      if (FLog.CurrentLogMode() >= 2)
        WriteLine(TLogLevel::Long, QStringLiteral("  ") + OrdinalStr(i + 1) + _("Directory") + QStringLiteral(": ") +
                                       SafeFormat(_("Not selected: \"%s\""), {entry.SPath}),
                  false);
      continue;
    }
    QString dir;
    int code = 0;
    const bool available = ResolveEntrySource(entry, i, dir, code);
    if (!available) {
      const QString text = SafeFormat(GetDirErrorText(code), {ExcludeTrailingPathDelimiter(dir)});
      FExitCode = 3;
      AddToMail(TLogMarker::Error + text);
      WriteError(TLogGroup::Backup, text, code);
      ++FCounters.Errors;
      continue;
    }
    // A hook, when set, takes the place of both the server and the local way for this entry.
    if (EntryHook())
      EntryHook()(*this, entry, dir);
    // The run's archive of layouts 4 and 5 is made locally; the walk does
    // not touch the server.
    else if (FTask.BuFtp && FTask.DestMode != DestModes::OneZip && FTask.DestMode != DestModes::ZipPerRootDir)
      BackupFtpEntry(entry, i, dir);
    else
      BackupLocalEntry(entry, i, dir);
    FObs.Idle();
    // CreateFailed is tested on its own, since BackupLocalEntry just returns when the archive
    // cannot be opened.
    if (FBuStatus != TBuStatus::bsOK || (FRunZip && FRunZip->CreateFailed))
      break;
  }
  // BackupLocalEntry switches the log time on for its entry; lines after the loop go without it.
  FLog.SetLogTime(false);
  // The task file gets the counts of a run that went through.
  TakeCountAhead(FBuStatus == TBuStatus::bsOK);
  FCountAhead.reset();
}

// Starts counting the entries that need a scan. If there are none, FCountAhead stays null and
// TakeCountAhead has nothing to do.
void TBackupRun::StartCountAhead()
{
  const QList<int> indexes = EntriesToScan(FTask, FTask.ScanDirs);
  if (indexes.isEmpty())
    return;
  QStringList sources;
  for (const int i : indexes) {
    // The list runs parallel to indexes: the source at position k belongs to the entry with number
    // indexes[k].
    QString path = EntryReadPath(FTask.Entries[i], i);
    QString label;
    if (!FTask.NoVolCheck)
      ResolveVolumePath(path, label, false);
    sources << path;
  }
  // The same three values go into the walk's selection in MakeWalkSetup. Keep the two in step, or
  // the total will not fit the files that the walk selects.
  TSelectionContext context;
  context.CmdTmPeriod = FOptions.CmdTmPeriod;
  context.Heute = TodayFromClock();
  context.LastBackupTime = FTask.LastBackupTime;
  FCountAhead = std::make_unique<TCountAhead>(FTask, indexes, sources, context);
}

// Without wait, an unfinished count is simply left for a later call; with it, the call stays until
// the count is done or the run is cancelled. FCountAhead remains set until the loop over the
// entries ends, so a finished count can be collected more than once, as ReportTotal comes here
// with each report.
void TBackupRun::TakeCountAhead(bool wait)
{
  if (!FCountAhead)
    return;
  if (wait)
    FCountAhead->Wait([this] { FObs.Idle(); }, [this] { return CheckCancel(); });
  // Also reached after a cancelled wait: the task then keeps the figures it had.
  if (!FCountAhead->Done())
    return;
  FCountAhead->Collect(FTask);
  ShowTotalAmount();
}

// Turns the walk's running counts into a percentage of the whole run, by bytes or by files as the
// view setting says. 30 of 120 files give 30 * 100 / 120 = 25. If the sources have grown since the
// count, the value stops at 100.
void TBackupRun::ReportTotal(int files, qint64 bytes)
{
  TakeCountAhead(false);
  const qint64 total = RunTotal();
  // Without a total there is nothing to show, and the division below needs one above 0.
  if (total <= 0)
    return;
  const qint64 done = FEnv.Settings.ViewSettings.SizeProgress ? bytes : files;
  ReportProgress(-1, 0, int(qMin<qint64>(100, done * 100 / total)));
}

// Backs up one entry to a folder or an archive. The order matters: the destination is cleared
// before anything is written to it, the walk fills it, the counters are taken over, and the
// folder's times come last. Runs with a server also come here when their layout makes the archive
// locally, hence the tests of BuFtp.
void TBackupRun::BackupLocalEntry(TExtensionList& entry, int index, const QString& sourceDir)
{
  const QString source = ExcludeTrailingPathDelimiter(sourceDir);
  const TFileSystem sourceType = GetFileSystem(source);
  int dstIgnore = FTask.DstIgnore;
  // With bit 2 set, the value is chosen by the file systems: a FAT source and a target of another
  // type give 3, FAT to FAT gives 2. Without that bit the task's value is used as it is.
  if ((dstIgnore & 2) != 0)
    dstIgnore = IsFatPair(sourceType, FTask.TargetType) ? 3 : 2;

  const QString mask = FTask.DriveId.isEmpty() ? GetDriveFolderMask() : FTask.DriveId;
  const QString base = ExcludeTrailingPathDelimiter(FBaseDir);
  const bool runArchive = FTask.DestMode == DestModes::OneZip || FTask.DestMode == DestModes::ZipPerRootDir;
  const QString dest =
      runArchive ? base
                 : ExcludeTrailingPathDelimiter(
                       EntryDestinationDir(FTask.DestMode, FTask.DriveId, FTask.FnMode, base, source));
  // The folder in which old dated folders are looked for and to which the snapshot document goes:
  // the base, or with SeparateDrives the folder of the source's drive below it.
  QString entryRoot = base;
  if (FTask.DestMode == DestModes::SeparateDrives)
    entryRoot = ExcludeTrailingPathDelimiter(
        ConvertCaseBelow(base, AddPathDelimiter(base) + GetDriveFolderName(mask, ExtractFileDrive(source)), FTask.FnMode));
  FObs.SetDestination(FBaseDest);
  // Returns before FLastEntryRoot is set, so an entry without an archive leaves no trace there.
  if (runArchive && !OpenRunArchive(source))
    return;
  FLastEntryRoot = entryRoot;
  const QString shownDest = runArchive ? FRunZip->Shown : dest;
  AddToMail(QStringLiteral("  ") + EntryDestinationLine(shownDest));
  WriteLine(TLogLevel::Short, QStringLiteral("    ") + EntryDestinationLine(shownDest), false);
  FLog.SetLogTime(true);

  // The run's archive replaces the older one; nothing else is cleared.
  if (FTask.ClearDest && !runArchive)
    ClearEntryDestination(index, source, dest, entry.ICount);

  TFileTimestamps times;
  quint32 attr = faDirectory;
  // A drive root is given the plain directory attribute and its times are not read. The same
  // attribute stands in when reading fails, which shows as a negative value.
  if (!IsDriveRoot(source)) {
    GetDirTimestamps(times, source, true);
    const qint64 a = FileGetAttr(source, true);
    attr = a >= 0 ? quint32(a) : faDirectory;
  }
  if (CheckCancel())
    return;
  TFileOps ops = MakeFileOps();
  if (!FTask.BuFtp)
    ops.CreateDestDir(dest, TLogGroup::Backup, true);
  // ClearDest rules out syncing altogether. Otherwise SyncBefore decides on which side of the walk
  // it happens, and it happens once.
  const bool sync = FSyncApplies && !FTask.ClearDest;
  if (sync && FTask.SyncBefore && !CheckCancel())
    SyncEntryLocal(entry, source, dest);
  if (sync)
    WriteLine(TLogLevel::Short, TLogMarker::Step + _("Data backup"));

  TWalkSetup setup = MakeWalkSetup(source, base, sourceType, dstIgnore);
  TCopierSetup copierSetup;
  copierSetup.MakeCipher = RunCipherFactory();
  copierSetup.Control = {FTask.CopyTimeout, FTask.MaxRate, FTask.FullSpeed};
  copierSetup.RunControl = &FControl;
  copierSetup.TimeOutCount = &FTimeOutCount;
  copierSetup.MaxWaitTime = FEnv.Settings.OtherSettings.MaxWaitTime;
  copierSetup.SecCopy = FEnv.Settings.SecCopySettings;
  copierSetup.OnProgress = [this](const TCopyProgressView& v) {
    ReportProgress(v.StepPercent, v.StepSize, -1, v.Action, v.Speed);
  };
  TVersionedCopier copier(std::move(copierSetup));
  // The walk setup holds plain pointers to the copier and the destination, both local to this
  // method, so they must live until the walk has been used for the last time.
  setup.Copier = &copier;
  TLocalDestination localDest;
  std::unique_ptr<TZipLayout> zipLayout;
  // Only the two layouts with a run archive pass in an open archive; the other zip layouts get
  // null.
  if (DestModes::IsZipMode(FTask.DestMode))
    zipLayout = std::make_unique<TZipLayout>(FTask.DestMode, ZipSetup(),
                                             runArchive ? FRunZip->Archive.get() : nullptr, ZipFileName());
  setup.Destination = zipLayout ? static_cast<TWalkDestination*>(zipLayout.get()) : &localDest;

  // Files and bytes go on from the run's totals, while the other counts are those of this walk
  // alone. AddWalkCounters depends on this.
  TWalkCounters c;
  c.FileCount = FCounters.FilesProcessed;
  c.ExaminedBytes = FCounters.BytesProcessed;
  TDirWalk walk(setup, ops, c, FBuStatus);
  const int errorsBefore = FCounters.Errors;
  const int copiedBefore = FCounters.FilesCopied;
  walk.Context().SetCurDir(dest);
  walk.BackupEntry(entry, source, dest, times, attr);
  if (zipLayout)
    zipLayout->EndWalk(walk.Context());
  copier.Finish(walk.Context());
  // The layout was given a bare pointer to the run's archive, so it goes before FinishEntryArchive
  // deals with that archive.
  zipLayout.reset();
  CheckCancel();
  if (FTask.DestMode == DestModes::ZipPerRootDir)
    FinishEntryArchive();
  AddWalkCounters(c, copiedBefore, errorsBefore);
  if (sync && !FTask.SyncBefore && !CheckCancel())
    SyncEntryLocal(entry, source, dest);

  // Comes after the walk and any sync, because creating or deleting files in a folder changes its
  // write time again.
  if (FBuStatus == TBuStatus::bsOK && !runArchive)
    FinishLocalEntry(source, dest, attr, times);
  if (FBuStatus == TBuStatus::bsOK && FTask.KeepBak && !FTask.BuFtp)
    DeleteOldDatedDirs(entryRoot);
}

// Gathers what the walk needs to know from the task and the run. The result points to members of
// the run and must not outlive it. Copier and Destination are not set here; the caller has to add
// them before the walk starts.
TWalkSetup TBackupRun::MakeWalkSetup(const QString& source, const QString& base, TFileSystem sourceType,
                                     int dstIgnore)
{
  TWalkSetup setup;
  setup.Task = &FTask;
  setup.BaseDir = base;
  setup.DriveMask = FTask.DriveId.isEmpty() ? GetDriveFolderMask() : FTask.DriveId;
  setup.DstIgnore = dstIgnore;
  setup.ClearDest = FTask.ClearDest;
  setup.UseArchiv = FTask.UseArchiv;
  setup.ResArchiv = FTask.ResArchiv;
  setup.SourceType = sourceType;
  // Empty if no snapshot covers the source; the files are then read from the live volume.
  setup.ReplSourceDrv = SnapshotReplacementFor(source);
  setup.Prompt = FMayPrompt;
  setup.Selection.CmdTmPeriod = FOptions.CmdTmPeriod;
  setup.Selection.Heute = TodayFromClock();
  setup.Selection.LastBackupTime = FTask.LastBackupTime;
  setup.Control = &FControl;
  setup.Observer = &FObs;
  setup.Encrypt = FEncrypt;
  setup.MovedSources = &FMovedSources;
  if (FTask.SourceDelete && DestModes::IsZipMode(FTask.DestMode))
    setup.ArchivedSources = &FArchivedSources;
  if (DestModes::IsZipMode(FTask.DestMode))
    setup.HeldCopies = &FHeldCopies;
  setup.TotalProgress = [this](int files, qint64 bytes) { ReportTotal(files, bytes); };
  if (!FTask.BuFtp) {
    // Device and inode identify the backup folder whatever path leads to it. If the lookup fails,
    // both fields keep their initial values. A server destination has no such folder, so the block
    // is left out.
    dev_t device = 0;
    ino_t inode = 0;
    if (StatDirIdentity(FDisplayDest, &device, &inode) == 0) {
      setup.DestDevice = quint64(device);
      setup.DestInode = quint64(inode);
    }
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

// Returns an empty function if the run does not encrypt. Otherwise each call makes a new cipher.
// The function captures the run and reads password, key choice and buffer size only when called,
// so the run must still exist then.
std::function<std::unique_ptr<TEncryption>()> TBackupRun::RunCipherFactory() const
{
  if (!FEncrypt)
    return {};
  return [this] {
    return std::make_unique<TEncryption>(FActPwd.toUtf8(), EncryptionKeyMode(FTask.EncKey),
                                         FTask.TaskBufferBytes());
  };
}

// Takes over the result of one walk. The first two counts already include the earlier entries and
// are assigned; adding them would count those entries twice. With 100 files before and 20 in this
// walk, FileCount is 120. The others are added.
void TBackupRun::AddWalkCounters(const TWalkCounters& c, int copiedBefore, int errorsBefore)
{
  FCounters.FilesProcessed = c.FileCount;
  FCounters.BytesProcessed = c.ExaminedBytes;
  FCounters.FilesCopied += c.CopiedCount;
  FCounters.BytesCopied += c.CopiedBytes;
  FCounters.BytesFailed += c.ErrorBytes;
  FCounters.Errors += c.ErrorCount;
  FCounters.Warnings += c.WarningCount;

  // Differences to the values from just before the walk, so errors from clearing, or from a sync
  // that ran before it, are not in this entry's status: 5 errors now and 3 then give 2.
  const int copied = FCounters.FilesCopied - copiedBefore;
  const int errors = FCounters.Errors - errorsBefore;
  QString status = TLogMarker::Result + _("Status: ") +
                   FormatCountText(_("No files copied"), _("1 file copied"), _("%u files copied"), copied, true);
  if (FTask.Verify)
    status += _(" and verified");
  // The mail gets the line before the error count is attached; only the log shows that number.
  AddToMail(status);
  if (errors > 0)
    status += QStringLiteral(" (") + FormatCountText(QString(), _("1 error"), _("%u errors"), errors, true) + u')';
  WriteLine(TLogLevel::Short, status, false);
}

// Empties the destination for a fresh full backup. It leaves the folder alone if an earlier entry
// has been copied into it, if a full backup is already stamped for this day, or if the path leads
// through a link.
void TBackupRun::ClearEntryDestination(int index, const QString& sourceDir, const QString& dest, int total)
{
  const QString src = AddPathDelimiter(sourceDir);
  // An earlier entry below this source may already lie in the destination: with /data/a first and
  // /data second, clearing for /data would delete the new copy of a. The closing delimiter keeps
  // /database from counting as part of /data. Case is ignored.
  for (int j = 0; j < index; ++j) {
    const QString earlier = AddPathDelimiter(GetResolvedVolumePath(FTask.Entries[j].SPath, false));
    if (FTask.Entries[j].Selected && earlier.startsWith(src, Qt::CaseInsensitive)) {
      const QString text = SafeFormat(_("Overlapping directory was not deleted: \"%s\""), {dest});
      AddToMail(TLogMarker::Error + text);
      WriteError(TLogGroup::Backup, text, 0);
      return;
    }
  }
  if (FTask.UseArchiv) {
    const TDateTime lastFull = ReadTimeStamp(FBaseDir);
    // The casts cut off the time of day and leave whole days: a stamp of 45000.3 and a start at
    // 45000.8 are the same day, so nothing is cleared. A stamp of 0 does not hold the clearing
    // back.
    if (lastFull > 0 && int(FStartTime) <= int(lastFull))
      return;
  }
  TFileOps ops = MakeFileOps();
  // Clearing through a link would empty a folder outside the backup.
  if (ops.LeadsThroughLink(dest, TLogGroup::Backup)) {
    ++FCounters.Errors;
    return;
  }
  FObs.SetPrompt(_("is being deleted") + u' ' + dest);
  FObs.SetContinuous(true);
  int deleted = 0;
  int errors = 0;
  ops.DeleteDirFiles(dest, QString(), TLogGroup::Backup, false, true, FLog.CurrentLogMode() >= 3, total, 0, deleted,
                     errors);
  FObs.SetContinuous(false);
  FCounters.ClearDeleted += deleted;
  FCounters.Errors += errors;
  if (deleted > 0) {
    const QString text = SafeFormat(_("Contents of directory was deleted: \"%s\""), {dest});
    AddToMail(TLogMarker::Step + text);
    WriteLine(TLogLevel::Short, TLogMarker::Step + text + u' ' + FileCountText(deleted, true), false);
  }
}

// Finishes the entry's folder. An empty one is removed if DelDir is set and otherwise left as it
// is; one with content gets the attributes and times of its source.
void TBackupRun::FinishLocalEntry(const QString& sourceDir, const QString& dest, quint32 srcAttr,
                                  const TFileTimestamps& times)
{
  if (IsDriveRoot(dest))
    return;
  TFileOps ops = MakeFileOps();
  const QString base = ExcludeTrailingPathDelimiter(FBaseDir);
  if (XlIsDirEmpty(dest)) {
    if (!FTask.DelDir)
      return;
    QString dir = dest;
    // Climbs as long as the folders are empty and stops below the base: with base /b and
    // destination /b/x/y, y goes first, then x if nothing else is in it, but never /b. The length
    // test also ends the loop for a path outside the base.
    while (dir != base && dir.size() > base.size() && XlIsDirEmpty(dir)) {
      if (!FTask.NoAttributes)
        FileSetAttr(dir, faArchive, false);
      const int error = XlRemoveDir(dir);
      if (error != 0) {
        WriteLine(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Error deleting directory: \"%s\""), {dir}) +
                                          QStringLiteral(" (") + AttrToString(srcAttr) + u')', false);
        WriteLine(TLogLevel::Verbose, QStringLiteral("      => ") + SafeFormat(_("System error: %s"), {SystemErrorText(error)}),
                  false);
        // A folder that stays keeps its parent from being empty, so climbing further is pointless.
        break;
      }
      WriteLine(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Empty directory was deleted: \"%s\""), {dir}),
                false);
      dir = ExcludeTrailingPathDelimiter(GetParentDir(dir));
    }
    return;
  }
  QString src = sourceDir;
  QString dst = dest;
  TFileTimestamps t = times;
  quint32 attr = srcAttr;
  // These two layouts go on to the parent folders, pairing each with the parent of the source; the
  // others need a single pass.
  const bool parents = FTask.DestMode == DestModes::SeparateDrives || FTask.DestMode == DestModes::FullPath;
  for (;;) {
    // The link flag of a source is masked out, since it does not apply to the destination folder.
    if (!FTask.NoAttributes && FTask.DestMode != DestModes::OneDirectory)
      ops.SetDestAttributes(dst, int(attr & ~faSymLink), false, TLogGroup::Backup);
    // Only a write time that differs is set again (access times move with
    // every listing).
    TStatInfo now;
    const bool applied = t.Valid && StatPath(dst, true, &now) == 0 &&
                         FileTimesApplied(now.AccessTime, now.WriteTime, t, true, false);
    if (t.Valid && !applied) {
      const int error = ApplyFileTimes(dst, t, true, FTask.CreationTime, true);
      if (error != 0)
        FLog.WriteErrorToLog(TLogLevel::LongOrWarning, TLogGroup::Backup, CopyErrorText(527, dst, QString()), error);
      else if (FLog.CurrentLogMode() >= 3)
        WriteLine(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Set timestamp: \"%s\" => %s"),
                                                                           {dst, FileTimeToText(t.LastWriteTime)}),
                  false);
    }
    if (!parents)
      break;
    const QString srcParent = ExcludeTrailingPathDelimiter(GetParentDir(src));
    const QString dstParent = ExcludeTrailingPathDelimiter(GetParentDir(dst));
    // Ends the climb before the base itself is touched: for /b/x the parent /b is no longer than
    // the base /b. The first test catches a path whose parent is not shorter, which would
    // otherwise keep the loop running forever.
    if (srcParent.size() >= src.size() || IsDriveRoot(src) || dstParent.size() <= base.size())
      break;
    src = srcParent;
    dst = dstParent;
    GetDirTimestamps(t, src, true);
    const qint64 a = FileGetAttr(src, true);
    attr = a >= 0 ? quint32(a) : faDirectory;
  }
}

// Removes dated folders past the age limit directly below entryRoot. It acts only with an age
// above 0 and the sdRootDate mode, and is called only after an entry that ended with status bsOK.
void TBackupRun::DeleteOldDatedDirs(const QString& entryRoot)
{
  const TSecSettings& sec = FTask.BakSec;
  if (sec.AgeInWeeks <= 0 || sec.DirMode != TSecDirMode::sdRootDate)
    return;
  WriteLine(TLogLevel::Short, QStringLiteral("    ") + SafeFormat(_("Delete directories with security backups older than %u weeks"),
                                                                   {sec.AgeInWeeks}),
            false);
  // With 2 weeks the limit lies 14 days back. A folder dated exactly 14 days ago stays, one of 15
  // days goes.
  const QDate limit = QDate::currentDate().addDays(-7 * sec.AgeInWeeks);
  const QString prefix = sec.DirPrefix + sec.DirSuffix + u'-';
  int deleted = 0;
  // Symbolic links are not listed, so a link with a fitting name is not removed.
  const QStringList names = QDir(entryRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : names) {
    // The name must be the prefix and exactly ten more characters, the length of yyyy-MM-dd. A
    // prefix of 5 characters thus needs a name of 15. Together with the date check this spares
    // folders that merely begin alike.
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 10)
      continue;
    const QDate date = QDate::fromString(name.mid(prefix.size()), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date >= limit)
      continue;
    const QString dir = JoinPath(entryRoot, name);
    // A folder that cannot be removed counts as one error, and the loop goes on with the next.
    if (RemoveTreeNoFollow(dir, true)) {
      ++deleted;
      WriteLine(TLogLevel::Long, TLogMarker::Step + SafeFormat(_("Directory was deleted: \"%s\""), {dir}), false);
    } else {
      WriteError(TLogGroup::Backup, SafeFormat(_("Error deleting directory: \"%s\""), {dir}), 0);
      ++FCounters.Errors;
    }
  }
  if (deleted == 0)
    WriteLine(TLogLevel::Short, TLogMarker::Step + _("No matching directories found"), false);
  else if (FLog.ActMode() == 1)
    WriteLine(TLogLevel::Short, TLogMarker::Step +
                                    FormatCountText(_("No directory deleted"), _("1 directory deleted"),
                                                    _("%u directories deleted"), deleted, true),
              false);
}
