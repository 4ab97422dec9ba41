// The zip stage of a backup run: the archives the run owns in the zip
// layouts 4 and 5 (see ZipRun.h), from their making before an entry's walk
// to their place under the final name, and the set-up the walk's per-folder
// archives of layouts 6 and 7 share with them.
#include "backup/RunZipStage.h"

#include "backup/BackupStart.h"
#include "backup/BackupTask.h"
#include "backup/FileOps.h"
#include "backup/FtpArchive.h"
#include "backup/PendingCopy.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/ZipLayouts.h"
#include "backup/ZipRun.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/StagingDir.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpUtils.h"
#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipWrite.h"

#include <QFile>
#include <QTemporaryDir>

#include <utility>

namespace {

// Maps the task's key choice to the number the zip code takes: ek128 gives 1, ek256 gives 3, and
// ekAuto leaves the switch and gives 0. The set-up of a new archive and its later placing both go
// through here, so the two get the same mode for the same task.
int ZipKeyMode(TEncKeyChoice choice)
{
  switch (choice) {
  case TEncKeyChoice::ek128: return 1;
  case TEncKeyChoice::ek256: return 3;
  case TEncKeyChoice::ekAuto: break;
  }
  return 0;
}

// Joins the system's text to the error's own message only when there is one, so that a line never
// ends in a bare " - ".
QString ZipErrorLine(const EZipError& e)
{
  return e.SysErrorMsg().isEmpty() ? e.Message() : e.Message() + QStringLiteral(" - ") + e.SysErrorMsg();
}

}  // namespace

TRunZipStage::TRunZipStage(TRunContext& run) : FRun(run) {}

// Makes the run's zip state on first use. ZipSetup calls this too, so asking for a set-up is
// enough to create the staging folders; they live until Finish resets the state.
TRunZip& TRunZipStage::RunZip()
{
  if (!FRun.RunZip) {
    FRun.RunZip = std::make_unique<TRunZip>();
    // QTemporaryDir replaces the X letters with random ones and deletes the folder with its
    // content when it is destroyed. A failed creation does not throw; ZipSetup has to ask
    // isValid().
    FRun.RunZip->Staging = std::make_unique<QTemporaryDir>(GetProgramTempDir() + QStringLiteral("run-XXXXXX"));
    if (FRun.Task.BuFtp)
      FRun.RunZip->DiskStaging = std::make_unique<TStagingDir>(QStringLiteral("zip"));
  }
  return *FRun.RunZip;
}

// Collects the task's zip options and picks the folder for temporary files. The result borrows
// from the run (the Control pointer, the idle callback through this), so it must not outlive the
// run or this stage.
TZipArchiveSetup TRunZipStage::ZipSetup()
{
  TZipArchiveSetup s;
  s.MaxSize = FRun.Task.MaxZipSize;
  if (FRun.Encrypt)
    s.Password = PasswordBytes(FRun.ActPwd);
  s.KeyMode = ZipKeyMode(FRun.Task.EncKey);
  s.BufferSize = FRun.Task.TaskBufferBytes();
  s.EncryptNames = FRun.Task.EncNames;
  // A source deleted after its backup must have its entry read back first.
  s.Verify = FRun.Task.Verify || FRun.Task.SourceDelete;
  const TRunZip& zip = RunZip();
  s.TempDir = zip.Staging->isValid() ? AddPathDelimiter(zip.Staging->path()) : GetProgramTempDir();
  // For an FTP run the disk staging folder takes precedence. If it could not be made, TempDir
  // becomes empty instead of falling back to the program's temporary folder; OpenRunArchive reads
  // the empty text as the failure.
  if (zip.DiskStaging)
    s.TempDir = zip.DiskStaging->IsValid() ? AddPathDelimiter(zip.DiskStaging->Path()) : QString();
  s.Control = &FRun.Control;
  s.OnIdle = [this] { FRun.Obs.Idle(); };
  return s;
}

// The full path under the base folder. Only the one-archive-per-root layout derives the name from
// source; otherwise it is the run's zip file name, whatever the source. The volume name comes from
// the first entry, or is empty when the task has none.
QString TRunZipStage::RunArchiveName(const QString& source) const
{
  const QString volume = FRun.Task.Entries.IsEmpty() ? QString() : FRun.Task.Entries[0].VName;
  const QString name = FRun.Task.DestMode == DestModes::ZipPerRootDir
                           ? RootZipName(source, FRun.Task.ZipName,
                                         FRun.Task.DriveId.isEmpty() ? GetDriveFolderMask() : FRun.Task.DriveId, volume,
                                         FRun.Task.BackupCount)
                           : FRun.ZipFileName();
  return JoinPath(ExcludeTrailingPathDelimiter(FRun.BaseDir), name);
}

// Settles the three names first (FinalName for the file, ServerName for the server, Shown for
// messages), then opens the archive. Each failure sets CreateFailed and counts one error; Finish
// turns the flag into the run's fatal text.
bool TRunZipStage::OpenRunArchive(const QString& source)
{
  TRunZip& zip = RunZip();
  // In the single-archive layout the later entries go on writing into the archive the first one
  // opened. In the other layouts an archive still open here is dropped before the next is made.
  if (zip.Archive && FRun.Task.DestMode == DestModes::OneZip)
    return true;
  zip.Archive.reset();
  const TZipArchiveSetup setup = ZipSetup();
  if (FRun.Task.BuFtp) {
    // Made in the staging folder, put onto the server when complete.
    zip.FinalName = RunArchiveName(source);
    // Only the file name of the base folder's path is used: for "/backup/all.zip" the server name
    // is "all.zip", and the local file is that name in the staging folder.
    zip.ServerName = ExtractFileName(zip.FinalName);
    zip.FinalName = setup.TempDir + zip.ServerName;
    zip.Shown = JoinFtpPath(FRun.DisplayDest, zip.ServerName);
  } else {
    zip.FinalName = RunArchiveName(source);
    zip.Shown = zip.FinalName;
    TFileOps ops = FRun.MakeFileOps();
    // The folder has to exist before the leftovers in it are looked for and the archive is opened
    // there.
    ops.CreateBackupDir(ExcludeTrailingPathDelimiter(FRun.BaseDir), true);
    // Segments of an archive a killed run left behind go first.
    RemoveLeftoverTempFiles(ExcludeTrailingPathDelimiter(FRun.BaseDir));
  }
  if (FRun.Task.BuFtp && setup.TempDir.isEmpty()) {
    zip.CreateFailed = true;
    FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {StagingBase()}), 0);
    ++FRun.Counters.Errors;
    return false;
  }
  try {
    zip.Archive = OpenZipArchive(zip.FinalName, ::RunArchiveBase(FRun.Task, source), setup, true);
  } catch (const EZipError& e) {
    zip.CreateFailed = true;
    FRun.WriteError(TLogGroup::Backup,
                    CopyErrorText(e.ErrorCode(), zip.Shown, QString()) + QStringLiteral(" - ") + e.SysErrorMsg(), 0);
    ++FRun.Counters.Errors;
    return false;
  }
  FRun.Obs.SetDestination(zip.Shown);
  return true;
}

// Drops an open archive and logs that it was not created; without one it does nothing. The error
// counter is not touched here, since Finish settles the counts through ReleaseHeldCopies.
void TRunZipStage::AbandonRunArchive()
{
  if (!FRun.RunZip || !FRun.RunZip->Archive)
    return;
  const QString name = FRun.RunZip->Shown;
  FRun.RunZip->Archive.reset();  // it never took its name: nothing of it is left
  FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Zip archive \"%s\" was not created!"), {name}), 0);
}

// Writes the directory and verifies: 0 or the failing code, logged.
int TRunZipStage::CompleteRunArchive()
{
  // The callers make sure that an archive is open; there is no test for null here.
  TZipWrite& zip = *FRun.RunZip->Archive;
  if (zip.ErrorFlag())
    return TCopyResult::OpZip;
  try {
    // Must come before WriteDirectory: the directory lists the members, so one added later would
    // not be in it.
    AddSnapshotDocumentTo(zip);
    zip.WriteDirectory();
    // The same condition as Verify in ZipSetup, so the archive was opened for the read-back that
    // is asked of it here.
    if (FRun.Task.Verify || FRun.Task.SourceDelete) {
      FRun.Obs.UpdatePrompt(TSourceSelection::ssZip, QString(), QString(), -1);
      zip.Verify();
      FRun.WriteLine(TLogLevel::Long,
                     QStringLiteral("      ") + SafeFormat(_("Zip archive \"%s\" was verified"), {FRun.RunZip->Shown}),
                     false);
    }
  } catch (const EZipError& e) {
    FRun.AddToMail(TLogMarker::Error + e.Message() + QStringLiteral(" (") + FRun.RunZip->Shown + u')');
    FRun.WriteError(TLogGroup::Backup, ZipErrorLine(e), 0);
    // An error without a code of its own returns OpZip, because the callers take 0 as success.
    return e.ErrorCode() != 0 ? e.ErrorCode() : TCopyResult::OpZip;
  }
  return 0;
}

// The complete archive takes its final name; with keepVersions the older
// one is kept as version 1 first. False when it could not.
bool TRunZipStage::PutRunArchiveInPlace(bool keepVersions)
{
  if (FRun.Task.BuFtp)
    return UploadRunArchive(keepVersions);
  TRunZip& zip = *FRun.RunZip;
  TFileOps ops = FRun.MakeFileOps();
  TArchivePlacing placed = TArchivePlacing::Failed;
  try {
    // A null pointer in place of the version settings means that the older archive is not kept as
    // a version.
    placed = PlaceArchive(*zip.Archive, zip.FinalName, keepVersions ? &FRun.Task.BakSec : nullptr, ZipVersionOps(ops),
                          FRun.Encrypt ? PasswordBytes(FRun.ActPwd) : QByteArray(), ZipKeyMode(FRun.Task.EncKey));
  } catch (const EZipError& e) {
    zip.Archive.reset();
    FRun.WriteError(TLogGroup::Backup,
                    SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), zip.FinalName, zip.FinalName}) +
                        QStringLiteral(" - ") + e.SysErrorMsg(),
                    0);
    ++FRun.Counters.Errors;
    return false;
  }
  // The segment count has to be read while the archive object still exists; the size is taken from
  // the file by its name after the object is gone.
  const int segments = zip.Archive->NumberOfSegments();
  zip.Archive.reset();
  switch (placed) {
  // An unchanged archive counts as placed: with true the held lines are released as copies and, in
  // move mode, the sources go to the trash.
  case TArchivePlacing::Unchanged:
    FRun.WriteLine(TLogLevel::Long,
                   TLogMarker::Detail + SafeFormat(_("Zip archive \"%s\" is unchanged"), {zip.FinalName}), false);
    return true;
  case TArchivePlacing::NotKept:
    // The older archive stays as it is: replacing it would lose it.
    FRun.WriteError(TLogGroup::Backup,
                    SafeFormat(_("The older archive \"%s\" could not be kept as an old version"), {zip.FinalName}), 0);
    ++FRun.Counters.Errors;
    return false;
  default: break;
  }
  FRun.WriteLine(TLogLevel::Long,
                 TLogMarker::Detail + SafeFormat(_("Zip archive \"%s\" was created"), {zip.FinalName}) +
                     ZipSizeText(segments, GetZipArchiveSize(zip.FinalName)),
                 false);
  return true;
}

// Bundles the connection, limits and callbacks for an upload. Ftp and Versions may be null, and
// the pointers and callbacks refer to the run, which has to outlive the upload.
TFtpArchiveSetup TRunZipStage::FtpArchiveSetup(bool keepVersions)
{
  TFtpArchiveSetup s;
  s.Ftp = FRun.Ftp.get();
  s.Sink = FRun.MakeFileOps().Sink();
  s.Control = {FRun.Task.CopyTimeout, FRun.Task.MaxRate, FRun.Task.FullSpeed};
  s.RunControl = &FRun.Control;
  s.OnProgress = [this](const TCopyProgressView& v) {
    FRun.ReportProgress(v.StepPercent, v.StepSize, -1, v.Action, v.Speed);
  };
  s.ShowPart = [this](const QString& name) { FRun.Obs.SetPrompt(name); };
  s.BufSize = FRun.Task.TaskBufferBytes();
  s.Priority = FRun.Task.TaskPriority;
  s.Verify = FRun.Task.Verify;
  s.Versions = keepVersions ? &FRun.Task.BakSec : nullptr;
  return s;
}

bool TRunZipStage::UploadRunArchive(bool keepVersions)
{
  TRunZip& zip = *FRun.RunZip;
  try {
    // This only gives the archive its name inside the staging folder. The object is then released,
    // and the upload works from the finished file.
    zip.Archive->RenameZipFile(zip.FinalName);
  } catch (const EZipError& e) {
    zip.Archive.reset();
    FRun.WriteError(
        TLogGroup::Backup,
        SafeFormat(_("Zip archive \"%s\" was not created!"), {zip.Shown}) + QStringLiteral(" - ") + e.SysErrorMsg(), 0);
    ++FRun.Counters.Errors;
    return false;
  }
  zip.Archive.reset();
  FRun.Obs.UpdatePrompt(TSourceSelection::ssTempZip, QString(), QString(), -1);
  int segments = 1;
  qint64 size = 0;
  // Starts as a failure, so that a missing connection, a failed reconnect or a folder that cannot
  // be entered ends in the error branch without Put being called.
  int code = FtpResult::ClosedByServer;
  TFtpArchiveUpload upload(FtpArchiveSetup(keepVersions));
  if (FRun.Ftp && FRun.Ftp->ReConnect(FRun.BaseDir, true, true) && FRun.Ftp->ChangeToDir(FRun.BaseDir))
    code = upload.Put(zip.FinalName, zip.ServerName, segments, size);
  // The staged archive is deleted whether the upload worked or not; a failed upload leaves nothing
  // to resume from.
  DeleteZipArchive(zip.FinalName, -1);
  if (code != 0) {
    FRun.WriteError(TLogGroup::Backup,
                    _("Error writing to FTP server: ") + zip.ServerName + ZipSizeText(segments, size), 0);
    ++FRun.Counters.Errors;
    // A lost connection also breaks the run's status, so FinishEntryArchive and Finish drop later
    // archives without trying to upload them. After any other error the status stays as it was.
    if (upload.ConnectionLost() || !FRun.Ftp || !FRun.Ftp->Connected()) {
      FRun.WriteError(TLogGroup::Backup, _("FTP connection lost!"), 0);
      FRun.BuStatus = TBuStatus::bsBroken;
    }
    return false;
  }
  FRun.WriteLine(TLogLevel::Long,
                 TLogMarker::Detail + SafeFormat(_("Zip archive \"%s\" was copied to FTP server"), {zip.ServerName}) +
                     (FRun.Task.Verify ? _(" and verified") : QString()) + ZipSizeText(segments, size),
                 false);
  return true;
}

// Takes one of three ways: a stopped run drops the archive quietly, a failed completion drops it
// with an error, and otherwise it is put in place without keeping an older version. Each way
// settles the held lines and the waiting sources, so they are not carried into the next entry's
// archive.
void TRunZipStage::FinishEntryArchive()
{
  if (!FRun.RunZip || !FRun.RunZip->Archive)
    return;
  if (FRun.BuStatus != TBuStatus::bsOK) {
    FRun.RunZip->Archive.reset();
    ReleaseHeldCopies(false, false);
    MoveArchivedSources(false);
    return;
  }
  if (const int code = CompleteRunArchive()) {
    FRun.RunZip->Archive.reset();
    FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Zip archive \"%s\" was not created!"), {FRun.RunZip->Shown}),
                    code);
    ++FRun.Counters.Errors;
    ReleaseHeldCopies(false, true);
    MoveArchivedSources(false);
    return;
  }
  const bool placed = PutRunArchiveInPlace(false);
  ReleaseHeldCopies(placed, true);
  MoveArchivedSources(placed);
}

void TRunZipStage::ReleaseHeldCopies(bool placed, bool logFailures)
{
  // Stays an empty function when failures are not to be logged.
  std::function<void(const QString&)> error;
  if (logFailures)
    error = [this](const QString& text) { FRun.WriteError(TLogGroup::Backup, text, 0); };
  const THeldOutcome outcome = ::ReleaseHeldCopies(
      FRun.HeldCopies, placed, [this](const QString& line) { FRun.WriteLine(TLogLevel::Long, line, false); }, error);
  // The files were counted as copied when they were added, so failed ones are taken back: 10
  // copied and 4 failed leave 6. This happens in a stopped run too; only the error counts depend
  // on logFailures.
  FRun.Counters.FilesCopied -= outcome.Failed;
  FRun.Counters.BytesCopied -= outcome.FailedBytes;
  if (logFailures) {
    FRun.Counters.Errors += outcome.Failed;
    FRun.Counters.BytesFailed += outcome.FailedBytes;
  }
}

void TRunZipStage::MoveArchivedSources(bool placed)
{
  // The list is emptied before the test, so sources of a failed archive cannot be moved when a
  // later one succeeds.
  const QStringList waiting = std::exchange(FRun.ArchivedSources, {});
  if (!placed)
    return;
  for (const QString& source : waiting) {
    // A source that cannot be moved is logged and counted, and the loop goes on with the next.
    if (const int error = MoveSourceToTrash(source, &FRun.MovedSources)) {
      FRun.WriteError(TLogGroup::Backup, _("Could not delete source file: ") + source, error);
      ++FRun.Counters.Errors;
    } else if (FRun.Log.CurrentLogMode() >= 3) {
      FRun.WriteLine(TLogLevel::Verbose,
                     QStringLiteral("      ") + SafeFormat(_("File was moved to the trash: \"%s\""), {source}),
                     false);
    }
  }
}

// Ends the stage in every layout. The seam, if set, replaces all of it. Only the single-archive
// layout still has an archive to complete here; the others just drop the state and whatever lines
// and sources are still waiting.
void TRunZipStage::Finish()
{
  if (FRun.Seams.FinishZipArchive)
    return FRun.Seams.FinishZipArchive();
  if (!FRun.RunZip || FRun.Task.DestMode != DestModes::OneZip) {
    FRun.RunZip.reset();
    ReleaseHeldCopies(false, false);
    MoveArchivedSources(false);
    return;
  }
  TRunZip& zip = *FRun.RunZip;
  bool placed = false;
  bool failed = false;
  if (FRun.BuStatus != TBuStatus::bsOK) {
    AbandonRunArchive();
  } else if (zip.CreateFailed) {
    FRun.FatalText = _("Error writing to zip archive");
  } else if (zip.Archive) {
    const int code = CompleteRunArchive();
    if (code != 0) {
      // Only the low byte of the code decides: 12 or 268 (256 + 12) gives the verifying text, any
      // other code the writing text.
      FRun.FatalText = (code & 0xFF) == 12 ? _("Error verifying zip archive!") : _("Error writing to zip archive");
      AbandonRunArchive();
      failed = true;
    } else if (FRun.Task.DelDir && zip.Archive->IsEmpty()) {
      // An empty archive is dropped without an error: placed and failed both stay false, so an
      // older archive under the name is left alone.
      zip.Archive.reset();
    } else {
      placed = PutRunArchiveInPlace(FRun.Task.KeepBak);
      failed = !placed;
    }
  }
  ReleaseHeldCopies(placed, failed);
  MoveArchivedSources(placed);
  // Comes last, since zip above refers into this object and its staging folders go with it.
  FRun.RunZip.reset();
}

// Does nothing unless the task uses snapshots and the document exists. An error while adding is
// caught and logged here, so it does not reach CompleteRunArchive's handler and the archive is
// still completed.
void TRunZipStage::AddSnapshotDocumentTo(TZipWrite& zip)
{
  if (FRun.Snapshots.Document.isEmpty() || !FRun.Task.UseVss || !QFile::exists(FRun.Snapshots.Document))
    return;
  try {
    zip.AddFile(FRun.Snapshots.Document, VssDocFileName, true);
  } catch (const EZipError& e) {
    FRun.WriteError(TLogGroup::Backup, SafeFormat(QStringLiteral("%s: %s"), {VssDocFileName, e.Message()}), 0);
  }
}
