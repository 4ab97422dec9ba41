// The entries of a run into an FTP destination: the walk of each source
// entry into its server directory, with clearing, synchronisation and the
// removal of emptied directories.
#include "backup/RunEntriesStage.h"

#include "backup/BackupTask.h"
#include "backup/RunDestinationStage.h"
#include "backup/RunEnums.h"
#include "backup/RunZipStage.h"
#include "backup/DirWalk.h"
#include "backup/FileOps.h"
#include "backup/FtpArchive.h"
#include "backup/FtpDestination.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/ZipLayouts.h"
#include "backup/ZipRun.h"
#include "foundation/DriveUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Streams.h"
#include "foundation/StringUtils.h"
#include "foundation/TlsFiles.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpConnect.h"
#include "services/ftp/FtpUtils.h"
#include "platform/FileSys.h"

namespace {

// The entry's folder below the FTP base directory, by the layout.
QString FtpEntrySubDir(int destMode, const QString& mask, const QString& source)
{
  const QString dir = GetDestinationDir(destMode, mask, QStringLiteral("/"), source);
  // The layout is asked for a path under the root "/", and dropping that first character makes it
  // relative: "/docs/" becomes "docs". An empty result means that the entry goes straight into the
  // base directory.
  return ExcludeTrailingSlash(dir.mid(1));
}

}  // namespace

// Empties the entry's directory on the server before the walk fills it. A failed deletion is
// logged and counted as an error but does not stop the entry: the caller only looks for a cancel
// afterwards.
void TRunEntriesStage::ClearFtpEntry(int index, const QString& sourceDir, const QString& dir, const QString& shown)
{
  if (OverlapsEarlierEntry(index, sourceDir, shown, Qt::CaseSensitive))
    return;
  if (FRun.Task.UseChanged) {
    // A differential or incremental step empties its destination once a day.
    const TDateTime lastFull = FDestination.ReadTimeStamp(FRun.BaseDir);
    // The time stamp is read for the base directory, so the entry's directory is made current
    // again before the early return.
    FRun.Ftp->ChangeToDir(dir);
    // int() cuts the times to whole days. With a last full backup at 45000.9, a run at 45000.95
    // keeps the contents (45000 <= 45000), while one at 45001.1 clears them. Without a time stamp
    // above 0 the clearing goes ahead.
    if (lastFull > 0 && int(FRun.StartTime) <= int(lastFull))
      return;
  }
  FRun.Obs.SetPrompt(_("is being deleted") + u' ' + shown);
  FRun.Obs.SetContinuous(true);
  int deleted = 0;
  // DeleteTree gets no path and relies on the current directory, so it may run only after the
  // change has succeeded. Otherwise it would delete in whatever directory was current before.
  const bool ok = FRun.Ftp->ChangeToDir(dir) && FRun.Ftp->DeleteTree(QString(), false, deleted);
  FRun.Obs.SetContinuous(false);
  // Added even after a failure, since some files may be gone by then.
  FRun.Counters.ClearDeleted += deleted;
  FRun.Obs.SetStatus(2,
                     FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), deleted, true));
  if (!ok) {
    const QString text = SafeFormat(_("Error deleting contents of directory: \"%s\""), {shown});
    FRun.AddToMail(TLogMarker::Error + text);
    FRun.WriteError(TLogGroup::Backup, text, 0);
    ++FRun.Counters.Errors;
  } else if (deleted > 0) {
    const QString text = SafeFormat(_("Contents of directory was deleted: \"%s\""), {shown});
    FRun.AddToMail(TLogMarker::Step + text);
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Step + text + u' ' + FileCountText(deleted, true), false);
  }
  FRun.Ftp->ForceDir(dir);
}

// Connects, makes the directory, then clears or synchronises, walks, and removes emptied
// directories. A failure to reach the directory counts one error and leaves the entry without a
// walk.
void TRunEntriesStage::BackupFtpEntry(TExtensionList& entry, int index, const QString& sourceDir)
{
  const QString source = ExcludeTrailingPathDelimiter(sourceDir);
  const QString mask = FRun.Task.DriveId.isEmpty() ? GetDriveFolderMask() : FRun.Task.DriveId;
  const QString sub = ConvertCase(FtpEntrySubDir(FRun.Task.DestMode, mask, source), int(FRun.Task.FnMode));
  // dir is the path used on the server and shown the one for messages; both get the same sub, so
  // they must be changed together.
  const QString dir = sub.isEmpty() ? FRun.BaseDir : JoinFtpPath(FRun.BaseDir, sub);
  const QString shown = sub.isEmpty() ? FRun.DisplayDest : JoinFtpPath(FRun.DisplayDest, sub);
  FRun.Obs.SetDestination(FRun.DisplayDest);
  if (!FRun.Ftp->ReConnect(FRun.BaseDir, true, false) || !FRun.Ftp->ForceDir(dir)) {
    FRun.WriteError(TLogGroup::Backup, _("Error changing to subdirectory on FTP server: ") + dir, 0);
    const QString detail = FRun.Ftp->IndyError();
    if (!detail.isEmpty())
      FRun.WriteLine(TLogLevel::Short, TLogMarker::ErrorDetail + detail, false);
    ++FRun.Counters.Errors;
    return;
  }
  // From here on the path reported by the server is used, so clearing, synchronisation and walk
  // all work on the same directory.
  const QString entryDir = FRun.Ftp->CurrentDir();
  FRun.LastEntryRoot = entryDir;
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose,
                   QStringLiteral("      ") + SafeFormat(_("Current FTP directory: \"%s\""), {entryDir}), false);
  FRun.AddToMail(QStringLiteral("  ") + _("Dest.: ") + shown);
  FRun.WriteLine(TLogLevel::Short, QStringLiteral("    ") + _("Dest.: ") + shown, false);
  FRun.Log.SetLogTime(true);
  if (FRun.Task.ClearDest)
    ClearFtpEntry(index, source, entryDir, shown);
  if (FRun.CheckCancel())
    return;
  // A task that clears its destination is not synchronised as well.
  const bool sync = FRun.SyncApplies && !FRun.Task.ClearDest;
  // Errors here only set a flag; the backup of the entry still follows.
  if (sync && FRun.Task.SyncBefore && !FRun.CheckCancel() && !SyncEntryFtp(entry, source, entryDir, shown))
    FRun.Counters.SyncErrors = true;
  if (sync)
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Step + _("Data backup"));

  TWalkSetup setup = MakeWalkSetup(source, entryDir, GetFileSystem(source), 0);
  TFtpDestSetup ftpSetup;
  ftpSetup.Ftp = FRun.Ftp.get();
  ftpSetup.EntryDir = entryDir;
  ftpSetup.Control = {FRun.Task.CopyTimeout, FRun.Task.MaxRate, FRun.Task.FullSpeed};
  ftpSetup.RunControl = &FRun.Control;
  ftpSetup.MakeCipher = RunCipherFactory();
  ftpSetup.SecCopy = FRun.Env.Settings.SecCopySettings;
  ftpSetup.OnProgress = [this](const TCopyProgressView& v) {
    FRun.ReportProgress(v.StepPercent, v.StepSize, -1, v.Action, v.Speed);
  };
  TFtpDestination ftpDest(std::move(ftpSetup));
  // The walk's setup holds a plain pointer, so ftpDest has to outlive the walk. With a zip layout
  // the pointer is replaced below, and the layout reaches ftpDest itself.
  setup.Destination = &ftpDest;
  // Layouts 6 and 7: each folder's archive into its server directory.
  std::unique_ptr<TZipLayout> zipLayout;
  std::unique_ptr<TFtpArchiveUpload> zipUpload;
  if (DestModes::IsZipMode(FRun.Task.DestMode)) {
    zipUpload = std::make_unique<TFtpArchiveUpload>(FZip.FtpArchiveSetup(FRun.Task.KeepBak));
    zipLayout = std::make_unique<TZipLayout>(FRun.Task.DestMode, FZip.ZipSetup(), nullptr, FRun.ZipFileName());
    zipLayout->SetFtpUpload(zipUpload.get(), &ftpDest);
    setup.Destination = zipLayout.get();
  }
  TFileOps ops = FRun.MakeFileOps();
  TWalkCounters c = RunWalkCounters();
  TDirWalk walk(setup, ops, c, FRun.BuStatus);
  // The walk's counters continue from the run's, so these earlier values are needed to tell the
  // entry's share: 40 files copied before and 55 after make 15.
  const int errorsBefore = FRun.Counters.Errors;
  const int copiedBefore = FRun.Counters.FilesCopied;
  walk.BackupEntry(entry, source, entryDir, TFileTimestamps(), 0);
  if (zipLayout)
    zipLayout->EndWalk(walk.Context());
  // The layout holds a plain pointer to zipUpload, which was declared later and would be destroyed
  // first at the end of the scope. The reset makes the layout go before it.
  zipLayout.reset();
  FRun.CheckCancel();
  AddWalkCounters(c, copiedBefore, errorsBefore);
  // Synchronising after the backup requires a walk that ended with status OK, so a stopped run
  // removes nothing on the strength of an incomplete backup.
  if (sync && !FRun.Task.SyncBefore && FRun.BuStatus == TBuStatus::bsOK && !FRun.CheckCancel() &&
      !SyncEntryFtp(entry, source, entryDir, shown))
    FRun.Counters.SyncErrors = true;

  // With an empty sub the entry's directory is the base directory itself, which other entries may
  // share, so it is left alone.
  if (FRun.BuStatus == TBuStatus::bsOK && FRun.Task.DelDir && !sub.isEmpty()) {
    FRun.Obs.SetPrompt(_("Deleting empty directories"));
    FRun.Obs.SetContinuous(true);
    FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Deleting empty directories"), false);
    int removed = 0;
    FRun.Ftp->ChangeToDir(entryDir);
    // The callback lets the removal end early once the run's status is no longer OK.
    FRun.Ftp->DeleteEmptyDirs(QString(), false, removed, [this] { return FRun.BuStatus != TBuStatus::bsOK; });
    FRun.Obs.SetContinuous(false);
    FRun.WriteLine(TLogLevel::Verbose,
                   QStringLiteral("      ") + FormatCountText(_("No directory deleted"), _("1 directory deleted"),
                                                              _("%u directories deleted"), removed, true),
                   false);
  }
  // Returns to the base directory for whatever follows; a stopped run sends no further command
  // here.
  if (FRun.BuStatus == TBuStatus::bsOK)
    FRun.Ftp->ChangeToDir(FRun.BaseDir);
}
