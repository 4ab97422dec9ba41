/*
 * Makes the destination of a backup run ready before the entries are processed and stamps it
 * afterwards. Prepare connects the FTP server or resolves and tests the local folder, stores the
 * result in FRun.BaseDir, lets the mode switches append a rotation folder and then locks that
 * final path. The order counts, because the lock key, the mode lines and the time stamp are built
 * from BaseDir. Results travel through the shared run context: a destination that is not ready
 * leaves exit code 2 there, and the caller sees false.
 */
#include "backup/RunDestinationStage.h"

#include "backup/BackupTask.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/TimeStamp.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/InitProg.h"
#include "foundation/MsgTypes.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/RunLocks.h"
#include "foundation/SafeFile.h"
#include "foundation/Streams.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpParams.h"
#include "services/ftp/FtpUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

QString NotReadyText(const QString& dir)
{
  return SafeFormat(_("Drive \"%s\" not ready!"), {DriveToInsert(dir)});
}

// True when dir holds the time-stamp file and nothing else.
bool HoldsOnlyTimeStamp(const QString& dir)
{
  // Hidden and system entries are listed too, so a folder with one hidden file beside the stamp
  // does not count as holding the stamp alone.
  const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return names.size() == 1 && names.first().compare(TimeStampFileName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

TRunDestinationStage::TRunDestinationStage(TRunContext& run) : FRun(run) {}

bool TRunDestinationStage::Prepare()
{
  bool ready;
  QString dir;
  if (FRun.Task.BuFtp) {
    ready = PrepareFtp();
    // PrepareFtp leaves its result in BaseDir itself; copying it to dir lets the assignment after
    // the check serve both kinds of destination.
    dir = FRun.BaseDir;
  } else {
    ready = PrepareLocalDestination(dir);
  }
  FRun.Counters.DestReady = ready;
  if (!ready) {
    DestinationNotReady();
    return false;
  }
  FRun.BaseDir = dir;
  // This comes before the lock because it may append the rotation folder to BaseDir, and the lock
  // key is made from BaseDir: runs into different rotation folders get different keys.
  if (!ApplyModeSwitches()) {
    DestinationNotReady();
    return false;
  }
  // DestinationNotReady is not called here: a declined wait has set exit code and fatal text
  // already, and a cancelled one says nothing about the destination. The lock comes before the
  // leftover files are removed, since files of a run still writing there could be taken for
  // leftovers.
  if (!LockDestination())
    return false;
  // What killed runs left in the base folder (the time-stamp file, an archive).
  if (!FRun.Task.BuFtp)
    RemoveLeftoverTempFiles(ExcludeTrailingPathDelimiter(FRun.BaseDir));
  WriteBackupModeLines();
  FRun.Obs.SetLockStatus(0);
  return true;
}

bool TRunDestinationStage::PrepareLocalDestination(QString& dir)
{
  dir = FRun.BaseDest;
  const QString& sub = FRun.Options.BackupSubDir;
  // A relative sub folder is appended and an absolute one replaces the base: with /mnt/b as base,
  // "daily" gives /mnt/b/daily, while "/srv/x" gives /srv/x.
  if (!sub.isEmpty())
    dir = IsAbsolutePath(sub) ? sub : JoinPath(dir, sub);
  // Set before ResolveDestinationDrive can rewrite dir, so later messages show the path as it was
  // configured and not the mount folder.
  FRun.DisplayDest = dir;
  FRun.Obs.SetDestination(dir);
  FRun.Obs.SetLockStatus(1);
  QString error;
  bool ready = ResolveDestinationDrive(dir, error);
  if (ready && !CheckDestWritable(dir))
    ready = false;
  else if (ready && !ForceDirectories(dir)) {
    FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {dir}), 0);
    ready = false;
  }
  // An empty error means that no step has given a text for the error line, as after a failed write
  // test. The general text then names the path, unless dir is still a volume name.
  if (!ready && error.isEmpty() && IsAbsolutePath(dir) && !IsVolumePath(dir))
    error = SafeFormat(_("Could not write to path \"%s\"!"), {dir});
  if (!error.isEmpty())
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + error, false);
  if (ready)
    WriteDestinationInfo(dir);
  FRun.Obs.SetLockStatus(0);
  return ready;
}

bool TRunDestinationStage::ResolveDestinationDrive(QString& dir, QString& error)
{
  QString label;
  // Result 1 ends the search with success and 2 with failure, in that case with error left empty.
  // Other results go on to the kind of the drive.
  switch (ResolveVolumePath(dir, label, FRun.MayAskMedia)) {
  case 1: return true;
  case 2: return false;
  default: break;
  }
  int kind = GetDriveKind(dir);
  bool ready = false;
  // A volume that is not mounted below its mount folder has no connection
  // to make again; only its medium can bring it back.
  if (kind == TDriveKind::Unavailable && AbsentVolumeFolder(dir).isEmpty()) {
    ready = ReconnectNetPath(dir);
    // The kind is asked again because the reconnected path may now be a network drive, which then
    // takes the network branch below with its account and mount folder.
    kind = GetDriveKind(dir);
  }
  switch (kind) {
  case TDriveKind::Network:
    if (const TResult<void> connected = ConnectNetworkDestination(dir); !connected) {
      error = connected.Error();
      return false;
    }
    // The run writes into the share where it is mounted, never into a
    // folder named like its address below the current one.
    if (IsUrlPath(dir)) {
      const QString local = MountedShareFolder(dir);
      if (local.isEmpty()) {
        error = NotReadyText(dir);
        return false;
      }
      dir = local;
    }
    return true;
  case TDriveKind::Unavailable:
    // A reconnection that reported success is accepted here even if the kind is still Unavailable;
    // otherwise the medium is asked for.
    if (!ready && !WaitForMedium(dir)) {
      error = NotReadyText(dir);
      return false;
    }
    return true;
  // A path without a drive is taken as relative to the current directory of the process and made
  // absolute.
  case TDriveKind::NoDrive: dir = QDir::current().absoluteFilePath(dir); return true;
  case TDriveKind::Removable:
    if (!IsVolumeReady(dir) && !WaitForMedium(dir)) {
      error = NotReadyText(dir);
      return false;
    }
    return true;
  default: return true;
  }
}

TResult<void> TRunDestinationStage::ConnectNetworkDestination(const QString& dir)
{
  // An account from the command line goes before the one in the task, as a whole: its user name
  // decides, and the two are not mixed.
  TUserAccount account = FRun.Options.CmdAltUser.Username.isEmpty() ? FRun.Task.UserAccount : FRun.Options.CmdAltUser;
  // A stored password or a StatusWait other than 0 skips the question. An answer other than Ok
  // returns a failure with an empty text, which leaves the wording to PrepareLocalDestination.
  if (!account.Username.isEmpty() && account.Password.isEmpty() && FRun.StatusWait == 0) {
    TPasswordQuestion q;
    q.Title = FRun.Title;
    q.Prompt =
        SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"), {dir, account.Username});
    if (FRun.AskPassword(q, account.Password) != TJobAnswer::Ok)
      return TResult<void>::Failed(QString());
  }
  // The log learns the password before the connection is tried, so lines about the attempt are
  // written when it is already registered.
  if (!account.Password.isEmpty())
    FRun.Log.AddSecret(account.Password);
  if (ConnectNetworkPath(dir, CurUserName, account, false, FRun.StatusWait == 0) != 0)
    return TResult<void>::Failed(_("Error connecting to network resource: ") + GetNetErrorText());
  QString user;
  // WriteDestinationInfo uses NetConnected to choose between the share's name and the volume's,
  // and between the connected user and the local one.
  FRun.NetConnected = GetConnectedUser(user);
  return {};
}

// Asks for the medium while the run may ask and the drive cannot be read.
bool TRunDestinationStage::WaitForMedium(const QString& dir)
{
  if (!FRun.MayAskMedia)
    return false;
  const QString text = SafeFormat(_("Drive \"%s\" not ready!\r\nPlease insert medium!"), {DriveToInsert(dir)});
  // Nobody can insert a medium in an unattended run: one question, answered Cancel.
  const TMsgDlgBtn def = FRun.Obs.Unattended() ? TMsgDlgBtn::mbCancel : TMsgDlgBtn::mbRetry;
  // A volume that is ready brings no question. In an unattended run the second test ends the loop
  // after one question, even if the answer comes back as Retry, which would otherwise repeat
  // without end.
  while (!IsVolumeReady(dir))
    if (FRun.Ask({TMsgDialogType::mdtConfirmRetry, text, def}) != TModalResult::mrRetry || FRun.Obs.Unattended())
      return false;
  return true;
}

// Tests the folder the first entry writes into, which the layout decides.
bool TRunDestinationStage::CheckDestWritable(const QString& dir)
{
  if (FRun.Task.Entries.IsEmpty())
    return TestWriteAccess(dir);
  const QString source = GetResolvedVolumePath(FRun.Task.Entries[0].SPath, false);
  // rel is empty when the source is the root of a drive; the layouts that build on it then test
  // dir itself.
  const QString rel = ExcludeTrailingPathDelimiter(RemoveDrive(source));
  QString test = dir;
  // For source /data/docs and dir /mnt/b, ByRootDirectory tests /mnt/b/docs; FullPath joins the
  // whole of rel and so tests the folder data/docs below /mnt/b. Layouts not named here test dir.
  switch (FRun.Task.DestMode) {
  case DestModes::ByRootDirectory:
    if (!rel.isEmpty())
      test = JoinPath(dir, ExtractLastDirName(source));
    break;
  case DestModes::FullPath:
  case DestModes::ZipPerSubDir:
    if (!rel.isEmpty())
      test = JoinPath(dir, rel);
    break;
  case DestModes::SeparateDrives:
  case DestModes::ZipPerDriveAndSubDir:
    // An empty DriveId falls back to the general mask, as it does for the entry root in
    // TRunEntriesStage::BackupLocalEntry, so that the folder tested is the one used later.
    test = JoinPath(dir, GetDriveFolderName(FRun.Task.DriveId.isEmpty() ? GetDriveFolderMask() : FRun.Task.DriveId,
                                            ExtractFileDrive(source)));
    break;
  default: break;
  }
  return TestWriteAccess(test);
}

void TRunDestinationStage::WriteDestinationInfo(const QString& dir)
{
  // The entries stage relies on this value: it compares it with the source's file system and asks
  // it whether folder modes can be kept.
  FRun.Task.TargetType = GetFileSystem(dir);
  QString volume = FRun.NetConnected ? GetConnectedShare() : GetVolumeName(dir);
  if (!volume.isEmpty())
    volume += QStringLiteral(" - ");
  volume += FileSizeToStr(GetDirFreeSpace(dir), true) + _(" free of ") + FileSizeToStr(GetDirTotalSpace(dir), true);
  FRun.WriteLine(TLogLevel::Short, QStringLiteral("  ") + _("Destination volume: ") + volume);
  FRun.WriteLine(TLogLevel::Long, QStringLiteral("  ") + _("File system: ") + FileSystemToStr(FRun.Task.TargetType),
                 false);
  QString user;
  if (FRun.NetConnected && GetConnectedUser(user))
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Section + SafeFormat(_("Connected as \"%s\""), {user}), false);
  else
    FRun.WriteLine(TLogLevel::Long, QStringLiteral("  ") + GetUserNameLine(), false);
}

// The mode of a command line or of a rotation step, and the rotation folder.
bool TRunDestinationStage::ApplyModeSwitches()
{
  const int spec = int(FRun.Options.SpecMode);
  // SpecMode counts outside a rotation slot: 1 resets the archive bit, 2 uses it, 3 does both, and
  // 0 leaves the task as it is. From 2 upwards a layout without zip archives also has its
  // destination cleared.
  if (FRun.Slot < 1 && spec >= 1) {
    FRun.Task.UseChanged = spec == 2 || spec == 3;
    FRun.Task.ResetChanged = spec == 1 || spec == 3;
    if (spec >= 2 && !DestModes::IsZipMode(FRun.Task.DestMode))
      FRun.Task.ClearDest = true;
  }
  if (FRun.Slot < 1 || FRun.SlotInfo.Schedule.StepMode < 1)
    return true;
  if (FRun.Rotation) {
    const bool files = !DestModes::IsZipMode(FRun.Task.DestMode);
    switch (RotationStepKind(FRun.SlotInfo.Schedule)) {
    case 1:
      // UseChanged must be read before the next statement clears it: a task that worked by the
      // archive bit loses ClearDest in this step, while one that did not keeps its setting.
      if (FRun.Task.UseChanged)
        FRun.Task.ClearDest = false;
      FRun.Task.UseChanged = false;
      FRun.Task.ArchFile = false;
      FRun.Task.ResetChanged = true;
      break;
    // Kind 2 and the default differ in ResetChanged. Left set, the archive bit selects the same
    // files again in a later step; reset, it selects what has changed since.
    case 2:
      FRun.Task.ClearDest = files;
      FRun.Task.UseChanged = true;
      FRun.Task.ResetChanged = false;
      break;
    default:
      FRun.Task.ClearDest = files;
      FRun.Task.UseChanged = true;
      FRun.Task.ResetChanged = true;
      break;
    }
  }
  // From here BaseDir includes the rotation folder, while DisplayDest stays without it. The write
  // test ran on the folder above, so a local rotation folder is created now and can fail on its
  // own.
  FRun.BaseDir = JoinPath(FRun.BaseDir, RotationSubDir(FRun.SlotInfo.Schedule));
  if (!FRun.Task.BuFtp && !ForceDirectories(FRun.BaseDir)) {
    FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {FRun.BaseDir}), 0);
    return false;
  }
  FRun.Obs.SetDestination(FRun.DisplayDest + RotationText(FRun.SlotInfo.Schedule));
  return true;
}

void TRunDestinationStage::WriteBackupModeLines()
{
  const QString caption = _("Backup mode");
  const bool zip = DestModes::IsZipMode(FRun.Task.DestMode);
  FRun.WriteLine(TLogLevel::Short,
                 QStringLiteral("  ") + caption + QStringLiteral(": ") +
                     (zip ? _("Create new zip archives") : FRun.ModeText + _(" to ") + u'"' + FRun.BaseDir + u'"'));
  if (FRun.Task.ClearDest)
    ReadTimeStamp(FRun.BaseDir);
  // The detail line needs log mode 3 or higher and a destination that is not cleared. A ModeIndex
  // other than 0 also suppresses it, except for zip layouts.
  if (FRun.Log.CurrentLogMode() < 3 || FRun.Task.ClearDest || (FRun.ModeIndex != 0 && !zip))
    return;
  QString line;
  if (FRun.Task.UseChanged) {
    line = _("Archive bit:") + u' ' + _("use");
    if (FRun.Task.ResetChanged)
      line += QStringLiteral(" + ") + _("reset");
    if (FRun.Task.ArchFile)
      line += QStringLiteral(" (") + _("only files that exist at the destination") + u')';
  } else if (!zip) {
    line = _("Compare timestamps");
    if (FRun.Task.ResetChanged)
      line += QStringLiteral(" (") + _("Archive bit:") + u' ' + _("reset") + u')';
  }
  // The indent puts the text below the first line's value: two blanks, the caption, a colon and a
  // blank. For "Backup mode" that is 2 + 11 + 2 = 15.
  if (!line.isEmpty())
    FRun.WriteLine(TLogLevel::Verbose, QString(caption.size() + 4, u' ') + line, false);
}

QString TRunDestinationStage::DestinationLockKey() const
{
  // The user name is part of the key, so the same address and folder under another login count as
  // another destination.
  if (FRun.Task.BuFtp)
    return FtpParamsToUrl(FRun.Task.FtpPar) + u'|' + FRun.Task.FtpPar.Username + u'|' + FRun.BaseDir;
  // The canonical path has its symbolic links resolved, so two ways to one folder give one key. It
  // is empty for a folder that does not exist, and the plain path is used then.
  const QString canonical = QFileInfo(FRun.BaseDir).canonicalFilePath();
  return canonical.isEmpty() ? ExcludeTrailingPathDelimiter(FRun.BaseDir) : canonical;
}

// One run per destination: a second one waits until the first has ended,
// or, asked in an interactive run, ends at once.
bool TRunDestinationStage::LockDestination()
{
  bool waiting = false;
  for (;;) {
    QString holder;
    int error = 0;
    switch (FRun.DestLock.TryTake(FRun.Env.LockDir, DestinationLockKey(), FRun.TaskName, &holder, &error)) {
    case TDestinationLock::TState::Taken:
      if (waiting)
        FRun.WriteLine(TLogLevel::Long, TLogMarker::Step + _("The other backup run has ended"), false);
      return true;
    case TDestinationLock::TState::Failed:
      // As without Tarnwick.lock, the run goes on without the lock.
      FRun.WriteLine(
          TLogLevel::Long,
          TLogMarker::Step + SafeFormat(_("The destination could not be locked: %s"), {SystemErrorText(error)}), false);
      return true;
    case TDestinationLock::TState::Busy: break;
    }
    // The lock is tried again about every 200 ms, but the message and the question appear at the
    // first busy attempt and not again. A run that may not prompt, or is unattended, skips the
    // question and waits.
    if (!waiting) {
      waiting = true;
      const QString text = SafeFormat(_("Another backup run is writing to the destination \"%s\" (task \"%s\")"),
                                      {FRun.DisplayDest, holder});
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Step + text, false);
      if (FRun.MayPrompt && !FRun.Obs.Unattended() &&
          FRun.Ask({TMsgDialogType::mdtConfirmYesNo, text + QStringLiteral("!\r\n") + _("Wait until it has ended?"),
                    TMsgDlgBtn::mbYes}) != TModalResult::mrYes) {
        FRun.ExitCode = 2;
        FRun.FatalText = text;
        FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + text);
        return false;
      }
      FRun.Obs.SetPrompt(_("Waiting for the other backup run to end"));
    }
    // Cancelling is the way out of a wait that otherwise lasts as long as the other run holds the
    // lock.
    if (FRun.CheckCancel())
      return false;
    FRun.Obs.Idle();
    QThread::msleep(200);
  }
}

void TRunDestinationStage::DestinationNotReady()
{
  FRun.ExitCode = 2;
  FRun.Obs.SetLockStatus(0);
  // On FTP the fatal text stays as it is: ConnectFtp and PrepareFtp set it where the connection or
  // the directory fails.
  if (FRun.Task.BuFtp) {
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Section + SafeFormat(_("FTP server: %s"), {FRun.DisplayDest}));
    return;
  }
  FRun.FatalText = SafeFormat(_("Directory \"%s\" not available for backup!"), {FRun.DisplayDest});
  FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + FRun.FatalText);
}

TDateTime TRunDestinationStage::ReadTimeStamp(const QString& dir)
{
  if (FRun.Seams.ReadTimeStamp)
    return FRun.Seams.ReadTimeStamp(dir);
  if (!FRun.Task.BuFtp)
    return ReadTimeStampFile(dir);
  // The directory is entered and listed before the name is looked up. A failure in one of these
  // steps, or no connection at all, gives 0 just as a missing stamp does. The server's current
  // directory has changed afterwards.
  if (!FRun.Ftp || !FRun.Ftp->ChangeToDir(dir) || !FRun.Ftp->GetFileList() ||
      !FRun.Ftp->FtpFileExists(TimeStampFileName()))
    return 0;
  TMemoryStream data;
  if (FRun.Ftp->Fill(TimeStampFileName(), data) != 0)
    return 0;
  return TimeStampFromBytes(data.Data());
}

void TRunDestinationStage::End()
{
  if (FRun.Seams.EndDestination)
    return FRun.Seams.EndDestination();
  if (FRun.Task.BuFtp) {
    // A lost connection is reported already.
    if ((FRun.Task.ClearDest || FRun.Task.WriteTsFile) && FRun.BuStatus != TBuStatus::bsBroken)
      WriteFtpTimeStamp();
    return;
  }
  if (!(FRun.Rotation || FRun.Task.ClearDest || FRun.Task.WriteTsFile))
    return;
  // A rotation is exempt: its folder gets the stamp even when nothing else is in it.
  if (!FRun.Rotation && HoldsOnlyTimeStamp(FRun.BaseDir)) {
    // A destination with nothing backed up keeps no stamp either.
    DeleteFileClearing(TimeStampPath(FRun.BaseDir), true);
    return;
  }
  // The stamp is the start of the run, not its end, so a file changed while the run was going is
  // newer than the stamp.
  const TTimeStampWrite w = WriteTimeStampFile(FRun.BaseDir, FRun.StartTime);
  if (w.MadeWritable)
    FRun.WriteLine(TLogLevel::Long,
                   QStringLiteral("      ") +
                       SafeFormat(_("Read-only attribute was removed: \"%s\""), {TimeStampPath(FRun.BaseDir)}),
                   false);
  if (w.Error != 0)
    FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not write to file: %s"), {TimeStampPath(FRun.BaseDir)}),
                    w.Error);
}
