// The destination of a backup run: connecting and checking it, the lines
// that say where the data go, the rotation folder and the mode switches of
// the run.

#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "foundation/ProgramState.h"
#include "services/ftp/FtpParams.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LongPathUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/RunLocks.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// The drive a user would plug in: the volume's folder below a mount folder.
QString DriveOf(const QString& dir)
{
  const QString absent = AbsentVolumeFolder(dir);
  return absent.isEmpty() ? ExtractFileDrive(dir) : absent;
}

QString NotReadyText(const QString& dir)
{
  return SafeFormat(_("Drive \"%s\" not ready!"), {DriveOf(dir)});
}

}  // namespace

// The path is settled step by step: the FTP or local part finds the folder, ApplyModeSwitches may
// append the rotation folder to FBaseDir, and the result is then locked. A false return makes
// RunStages skip the entries.
bool TBackupRun::PrepareDestination()
{
  bool ready;
  QString dir;
  if (FTask.BuFtp) {
    ready = PrepareFtpDestination();
    dir = FBaseDir;
  } else {
    ready = PrepareLocalDestination(dir);
  }
  FCounters.DestReady = ready;
  if (!ready) {
    DestinationNotReady();
    return false;
  }
  FBaseDir = dir;
  if (!ApplyModeSwitches()) {
    DestinationNotReady();
    return false;
  }
  // The lock key is built from FBaseDir, so this has to follow ApplyModeSwitches: runs into
  // different rotation folders then do not block each other. No call of DestinationNotReady here,
  // because LockDestination has already set the exit code and text, or the run was cancelled.
  if (!LockDestination())
    return false;
  // What killed runs left in the base folder (the time-stamp file, an archive).
  if (!FTask.BuFtp)
    RemoveLeftoverTempFiles(ExcludeTrailingPathDelimiter(FBaseDir));
  WriteBackupModeLines();
  FObs.SetLockStatus(0);
  return true;
}

bool TBackupRun::PrepareLocalDestination(QString& dir)
{
  dir = FBaseDest;
  const QString& sub = FOptions.BackupSubDir;
  // An absolute subfolder replaces the configured destination, a relative one is appended to it:
  // "/mnt/b" with "week" gives "/mnt/b/week".
  if (!sub.isEmpty())
    dir = IsAbsolutePath(sub) ? sub : JoinPath(dir, sub);
  // Kept as configured for messages, while ResolveDestinationDrive may change dir to the place
  // where the volume or share is mounted.
  FDisplayDest = dir;
  FObs.SetDestination(dir);
  FObs.SetLockStatus(1);
  QString error;
  bool ready = ResolveDestinationDrive(dir, error);
  if (ready && !CheckDestWritable(dir))
    ready = false;
  else if (ready && !XlForceDirectories(dir)) {
    WriteError(TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {dir}), 0);
    ready = false;
  }
  // A general text for failures that brought none of their own, such as a refused write test or a
  // password question that was cancelled. A path that still names a volume is left out.
  if (!ready && error.isEmpty() && IsAbsolutePath(dir) && !IsVolumePath(dir))
    error = SafeFormat(_("Could not write to path \"%s\"!"), {dir});
  if (!error.isEmpty())
    WriteLine(TLogLevel::Short, TLogMarker::Error + error, false);
  if (ready)
    WriteDestinationInfo(dir);
  FObs.SetLockStatus(0);
  return ready;
}

// Finds the drive of the destination: a volume name resolved, a network
// share connected, a removable medium present.
bool TBackupRun::ResolveDestinationDrive(QString& dir, QString& error)
{
  // Results 1 and 2 settle the matter at once; with 2 the error text stays empty and the caller
  // decides whether to add one. Other results leave the decision to the kind of drive.
  QString label;
  switch (ResolveVolumePath(dir, label, FMayAskMedia)) {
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
    // Read again because the reconnection may have turned an unavailable drive into a network one,
    // which then takes the network branch below.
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
    // A successful reconnection counts as ready even if the drive kind is still reported as
    // unavailable; the user is asked for a medium just when it failed.
    if (!ready && !WaitForMedium(dir)) {
      error = NotReadyText(dir);
      return false;
    }
    return true;
  case TDriveKind::NoDrive:
    // A path without a drive is taken relative to the current folder and made absolute here, so
    // later steps do not depend on that folder.
    dir = QDir::current().absoluteFilePath(dir);
    return true;
  case TDriveKind::Removable:
    if (!IsVolumeReady(dir) && !WaitForMedium(dir)) {
      error = NotReadyText(dir);
      return false;
    }
    return true;
  default: return true;
  }
}

// An account from the command line goes before the one of the task. A missing password is asked
// for just when the status wait is 0. Refusing the question gives a failure with an empty text,
// which leaves PrepareLocalDestination to supply the general message.
TResult<void> TBackupRun::ConnectNetworkDestination(const QString& dir)
{
  TUserAccount account = FOptions.CmdAltUser.Username.isEmpty() ? FTask.UserAccount : FOptions.CmdAltUser;
  if (!account.Username.isEmpty() && account.Password.isEmpty() && FStatusWait == 0) {
    TPasswordQuestion q;
    q.Title = FTitle;
    q.Prompt = SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"),
                          {dir, account.Username});
    if (!AskPassword(q, account.Password))
      return TResult<void>::Failed(QString());
  }
  if (!account.Password.isEmpty())
    FLog.AddSecret(account.Password);
  if (ConnectNetworkPath(dir, CurUserName, account, false, FStatusWait == 0) != 0)
    return TResult<void>::Failed(_("Error connecting to network resource: ") + GetNetErrorText());
  QString user;
  // Decides later whether the destination is described by its share and connected user or by its
  // volume name.
  FNetConnected = GetConnectedUser(user);
  return {};
}

// Asks for the medium while the run may ask and the drive cannot be read.
bool TBackupRun::WaitForMedium(const QString& dir)
{
  if (!FMayAskMedia)
    return false;
  const QString text = SafeFormat(_("Drive \"%s\" not ready!\r\nPlease insert medium!"), {DriveOf(dir)});
  // Nobody can insert a medium in an unattended run: one question, answered Cancel.
  const TMsgDlgBtn def = FObs.Unattended() ? TMsgDlgBtn::mbCancel : TMsgDlgBtn::mbRetry;
  // The volume is tested before each question, so a medium that is already there raises none.
  // Retry tests it again; in an unattended run the loop ends after one question whatever the
  // answer.
  while (!IsVolumeReady(dir))
    if (Ask({TMsgDialogType::mdtConfirmRetry, text, def}) != TModalResult::mrRetry || FObs.Unattended())
      return false;
  return true;
}

// Tests the folder the first entry writes into, which the layout decides.
bool TBackupRun::CheckDestWritable(const QString& dir)
{
  // Without entries there is no layout folder to work out, so the destination itself is tested.
  if (FTask.Entries.IsEmpty())
    return TestWriteAccess(dir);
  const QString source = GetResolvedVolumePath(FTask.Entries[0].SPath, false);
  // Empty for an entry that is the root of a drive. The test then stays at the destination folder,
  // except in the layouts with a folder per drive, which add the drive's folder name.
  const QString rel = ExcludeTrailingPathDelimiter(RemoveDrive(source));
  QString test = dir;
  switch (FTask.DestMode) {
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
    test = JoinPath(dir, GetDriveFolderName(FTask.DriveId.isEmpty() ? GetDriveFolderMask() : FTask.DriveId,
                                            ExtractFileDrive(source)));
    break;
  default: break;
  }
  return TestWriteAccess(test);
}

void TBackupRun::WriteDestinationInfo(const QString& dir)
{
  FTask.TargetType = GetFileSystem(dir);
  QString volume = FNetConnected ? GetConnectedShare() : GetVolumeName(dir);
  if (!volume.isEmpty())
    volume += QStringLiteral(" - ");
  volume += FileSizeToStr(GetDirFreeSpace(dir), true) + _(" free of ") + FileSizeToStr(GetDirTotalSpace(dir), true);
  WriteLine(TLogLevel::Short, QStringLiteral("  ") + _("Destination volume: ") + volume);
  WriteLine(TLogLevel::Long, QStringLiteral("  ") + _("File system: ") + FileSystemToStr(FTask.TargetType), false);
  QString user;
  if (FNetConnected && GetConnectedUser(user))
    WriteLine(TLogLevel::Short, TLogMarker::Section + SafeFormat(_("Connected as \"%s\""), {user}), false);
  else
    WriteLine(TLogLevel::Long, QStringLiteral("  ") + GetUserNameLine(), false);
}

// The mode of a command line or of a rotation step, and the rotation folder.
bool TBackupRun::ApplyModeSwitches()
{
  // Values from 1 upwards override the archive bit settings of the task: 1 just resets the bit, 2
  // just uses it, 3 does both. From 2 on the destination is also set to be cleared unless the
  // layout makes zip archives; an existing clear setting is not taken back. Runs in an automatic
  // slot ignore this value.
  const int spec = int(FOptions.SpecMode);
  if (FSlot < 1 && spec >= 1) {
    FTask.UseArchiv = spec == 2 || spec == 3;
    FTask.ResArchiv = spec == 1 || spec == 3;
    if (spec >= 2 && !DestModes::IsZipMode(FTask.DestMode))
      FTask.ClearDest = true;
  }
  if (FSlot < 1 || FSlotInfo.Schedule.StepMode < 1)
    return true;
  if (FRotation) {
    const bool files = !DestModes::IsZipMode(FTask.DestMode);
    // Kind 1 copies without regard to the archive bit and resets it. Kind 2 selects by the bit but
    // leaves it set, so the same files are picked again next time. The remaining kinds select and
    // reset, so the next step finds just files changed since. These values overwrite the task's
    // own settings for the run.
    switch (RotationStepKind(FSlotInfo.Schedule)) {
    case 1:
      if (FTask.UseArchiv)
        FTask.ClearDest = false;
      FTask.UseArchiv = false;
      FTask.ArchFile = false;
      FTask.ResArchiv = true;
      break;
    case 2:
      FTask.ClearDest = files;
      FTask.UseArchiv = true;
      FTask.ResArchiv = false;
      break;
    default:
      FTask.ClearDest = files;
      FTask.UseArchiv = true;
      FTask.ResArchiv = true;
      break;
    }
  }
  // From here on FBaseDir includes the rotation folder, which the lock key and the writing steps
  // rely on. FDisplayDest stays without it; the observer gets the rotation as added text.
  FBaseDir = JoinPath(FBaseDir, RotationSubDir(FSlotInfo.Schedule));
  if (!FTask.BuFtp && !XlForceDirectories(FBaseDir)) {
    WriteError(TLogGroup::Backup, SafeFormat(_("Could not create directory: \"%s\""), {FBaseDir}), 0);
    return false;
  }
  FObs.SetDestination(FDisplayDest + RotationText(FSlotInfo.Schedule));
  return true;
}

void TBackupRun::WriteBackupModeLines()
{
  const QString caption = _("Backup mode");
  const bool zip = DestModes::IsZipMode(FTask.DestMode);
  WriteLine(TLogLevel::Short, QStringLiteral("  ") + caption + QStringLiteral(": ") +
                                  (zip ? _("Create new zip archives")
                                       : FModeText + _(" to ") + u'"' + FBaseDir + u'"'));
  if (FTask.ClearDest)
    ReadTimeStamp(FBaseDir);
  if (FLog.CurrentLogMode() < 3 || FTask.ClearDest || (FModeIndex != 0 && !zip))
    return;
  QString line;
  if (FTask.UseArchiv) {
    line = _("Archive bit:") + u' ' + _("use");
    if (FTask.ResArchiv)
      line += QStringLiteral(" + ") + _("reset");
    if (FTask.ArchFile)
      line += QStringLiteral(" (") + _("only files that exist at the destination") + u')';
  } else if (!zip) {
    line = _("Compare timestamps");
    if (FTask.ResArchiv)
      line += QStringLiteral(" (") + _("Archive bit:") + u' ' + _("reset") + u')';
  }
  // The text is empty for zip layouts that do not use the archive bit. The indent covers the two
  // leading spaces, the caption and the colon with its space: the 11 letters of "Backup mode" give
  // 15, so both values line up.
  if (!line.isEmpty())
    WriteLine(TLogLevel::Verbose, QString(caption.size() + 4, u' ') + line, false);
}

// Two runs block each other when their keys are equal. For a local folder the canonical path makes
// links and different spellings of one folder agree. Qt returns an empty string for a path that
// does not exist, and the plain path without its trailing delimiter is used then.
QString TBackupRun::DestinationLockKey() const
{
  if (FTask.BuFtp)
    return FtpParamsToUrl(FTask.FtpPar) + u'|' + FTask.FtpPar.Username + u'|' + FBaseDir;
  const QString canonical = QFileInfo(FBaseDir).canonicalFilePath();
  return canonical.isEmpty() ? ExcludeTrailingPathDelimiter(FBaseDir) : canonical;
}

// One run per destination: a second one waits until the first has ended,
// or, asked in an interactive run, ends at once.
bool TBackupRun::LockDestination()
{
  // Limits the message and the question to the first busy attempt; later rounds just poll, with a
  // pause of 200 ms and a test for cancellation in between.
  bool waiting = false;
  for (;;) {
    QString holder;
    int error = 0;
    switch (FDestLock.TryTake(FEnv.LockDir, DestinationLockKey(), FTaskName, &holder, &error)) {
    case TDestinationLock::TState::Taken:
      if (waiting)
        WriteLine(TLogLevel::Long, TLogMarker::Step + _("The other backup run has ended"), false);
      return true;
    case TDestinationLock::TState::Failed:
      // As without Tarnwick.lock, the run goes on without the lock.
      WriteLine(TLogLevel::Long, TLogMarker::Step + SafeFormat(_("The destination could not be locked: %s"),
                                                               {SystemErrorText(error)}),
                false);
      return true;
    case TDestinationLock::TState::Busy:
      break;
    }
    if (!waiting) {
      waiting = true;
      const QString text =
          SafeFormat(_("Another backup run is writing to the destination \"%s\" (task \"%s\")"), {FDisplayDest, holder});
      WriteLine(TLogLevel::Short, TLogMarker::Step + text, false);
      if (FMayPrompt && !FObs.Unattended() &&
          Ask({TMsgDialogType::mdtConfirmYesNo, text + QStringLiteral("!\r\n") + _("Wait until it has ended?"),
               TMsgDlgBtn::mbYes}) != TModalResult::mrYes) {
        // PrepareDestination returns at once after this, so the text about the other run stays the
        // fatal text and the closing shows it as the reason.
        FExitCode = 2;
        FFatalText = text;
        WriteLine(TLogLevel::Short, TLogMarker::Error + text);
        return false;
      }
      FObs.SetPrompt(_("Waiting for the other backup run to end"));
    }
    if (CheckCancel())
      return false;
    FObs.Idle();
    QThread::msleep(200);
  }
}

void TBackupRun::DestinationNotReady()
{
  FExitCode = 2;
  FObs.SetLockStatus(0);
  // For FTP just the server line is added and a fatal text set by the FTP steps is kept. A local
  // destination gets its fatal text here.
  if (FTask.BuFtp) {
    WriteLine(TLogLevel::Short, TLogMarker::Section + SafeFormat(_("FTP server: %s"), {FDisplayDest}));
    return;
  }
  FFatalText = SafeFormat(_("Directory \"%s\" not available for backup!"), {FDisplayDest});
  WriteLine(TLogLevel::Short, TLogMarker::Error + FFatalText);
}
