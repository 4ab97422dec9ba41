// An FTP destination of a run: the connection with its passwords and
// certificate question, the server's base directory, and the walk of each
// source entry into its server directory, with clearing, synchronisation
// and the removal of emptied directories.
#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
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

QString PasswordPromptText(const QString& format, const QString& host, int port, const QString& user)
{
  return SafeFormat(format, {host, port, user});
}

// The entry's folder below the FTP base directory, by the layout.
QString FtpEntrySubDir(int destMode, const QString& mask, const QString& source)
{
  // The layout is worked out below a root of "/", whose slash is then cut off: "/docs/" becomes
  // "docs", and "/" becomes an empty string, which means the base directory itself.
  const QString dir = GetDestinationDir(destMode, mask, QStringLiteral("/"), source);
  return ExcludeTrailingSlash(dir.mid(1));
}

}  // namespace

// A question comes up just where a user name is set but its password is missing; for the proxy, a
// proxy mode must be set too. Answers go into the two output parameters and not into the task, so
// its settings stay unchanged. A refused question returns false and ends the connection attempt.
bool TBackupRun::AskFtpPasswords(QString& password, QString& proxyPassword)
{
  const TFtpParams& par = FRun.Task.FtpPar;
  password = par.Password;
  if (!par.Username.isEmpty() && password.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("FTP connection");
    q.Prompt = PasswordPromptText(_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                  par.Host, par.Port, par.Username);
    if (!FRun.AskPassword(q, password))
      return false;
  }
  proxyPassword = par.Proxy.Password;
  if (par.Proxy.Mode != TFtpProxyType::fpcmNone && !par.Proxy.Username.isEmpty() && proxyPassword.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("FTP connection");
    q.Prompt = PasswordPromptText(_("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                  par.Proxy.Server, par.Proxy.Port, par.Proxy.Username);
    if (!FRun.AskPassword(q, proxyPassword))
      return false;
  }
  return true;
}

bool TBackupRun::ConnectFtp()
{
  TFtpParams par = FRun.Task.FtpPar;
  FRun.Ftp = std::make_unique<TExtFtp>(FindTlsFiles());
  FRun.Ftp->SetTempDir(GetProgramTempDir());
  if (par.SecureMode >= 1)
    FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Using secure connection (TLS)"));
  FRun.Ftp->Logname = GetLogDir() + QStringLiteral("TnFtp.log");
  FRun.Ftp->SetParams(par);
  FRun.Ftp->OnConfirmCert = [this](const TCertificateInfo& cert) {
    const QString text = _("Accept server certificate") + u'|' +
                         SafeFormat(_("Server: %s\r\nIssuer: %s\r\nFingerprint (SHA-256): %s"),
                                    {cert.Server, cert.Issuer, cert.Fingerprint});
    // The default button is No, and an answer other than Yes rejects the certificate.
    return FRun.Ask({TMsgDialogType::mdtConfirm, text, TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
  };
  QString password;
  QString proxyPassword;
  if (!AskFtpPasswords(password, proxyPassword))
    return false;
  // Set after SetParams, so that DoConnect works with the passwords just entered instead of the
  // empty ones from the task.
  FRun.Ftp->SetProxy(par.Proxy, proxyPassword);
  FRun.Ftp->Password = password;
  FRun.Obs.SetDestination(FRun.DisplayDest);
  FRun.Obs.SetPrompt(_("Trying to connect to FTP server"));
  FRun.Obs.Idle();
  // The usual login name of FTP servers for access without an account.
  if (FRun.Ftp->Username.isEmpty())
    FRun.Ftp->Username = QStringLiteral("anonymous");
  FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Trying to connect to FTP server") + QStringLiteral(": ") +
                                 FtpParamsToUrl(par));
  if (!FRun.Ftp->DoConnect(par.ConnAttempts, par.CertVerify > 0)) {
    FRun.ExitCode = 2;
    FRun.Obs.SetPrompt(_("Connection to FTP server failed"));
    // The mail gets the short text, while the log line below adds the client's error detail and is
    // kept out of the mail.
    FRun.AddToMail(TLogMarker::Error + _("Connection to FTP server failed"));
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Connection to FTP server failed") + QStringLiteral(" (") +
                                    FRun.Ftp->IndyError() + u')', false);
    FRun.FatalText = _("Connection to FTP server failed");
    return false;
  }
  FRun.Obs.SetPrompt(_("Connection to FTP server established"));
  FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Connection to FTP server established"));
  FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("User name: ") + FRun.Ftp->Username);
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose, TLogMarker::Detail + _("Supported features: ") + FRun.Ftp->CapabilitiesString(), false);
  return true;
}

// Connects, then enters the base directory, which is made up of the task's directory with its
// placeholders expanded and the optional subfolder. The path used on the server and the one shown
// to the user are extended side by side, so a change to one has to be made to the other.
bool TBackupRun::PrepareFtpDestination()
{
  if (FRun.Seams.PrepareFtpDestination)
    return FRun.Seams.PrepareFtpDestination();
  FRun.DisplayDest = FtpParamsToUrl(FRun.Task.FtpPar);
  FRun.BaseDest = FRun.DisplayDest;
  if (!ConnectFtp())
    return false;
  QString dir = ExpandVolumePlaceholders(FRun.Task.FtpPar.Directory, QString(), FRun.Task.BackupCount);
  const QString& sub = FRun.Options.BackupSubDir;
  bool ready = true;
  if (!sub.isEmpty()) {
    if (sub.startsWith(u'/') || sub.startsWith(u'\\') || sub.contains(u':') || sub.split(u'/').contains(QStringLiteral(".."))) {
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Invalid FTP destination directory: ") + sub, false);
    } else {
      dir = JoinFtpPath(dir, ConvertToFtpPath(sub));
      FRun.DisplayDest = JoinFtpPath(FRun.DisplayDest, ConvertToFtpPath(sub));
    }
  }
  if (!FRun.Ftp->SetRemoteDir(dir)) {
    FRun.Log.WriteErrorToLog(TLogLevel::Short, TLogGroup::Backup,
                         SafeFormat(_("Could not create directory: \"%s\""), {dir}) + QStringLiteral(" - ") +
                             _("Response code: ") + QString::number(FRun.Ftp->LastResponseCode()),
                         0);
    FRun.FatalText = SafeFormat(_("Could not create directory:\r\n\"%s\""), {dir});
    ready = false;
  } else if (FRun.Log.CurrentLogMode() >= 3) {
    FRun.WriteLine(TLogLevel::Verbose, TLogMarker::Detail + _("Directory") + QStringLiteral(": ") + dir, false);
  }
  // Read back from the client after the change of directory, so later steps start from the path
  // the session is really in and not from the configured spelling. It is set on failure as well,
  // but the caller stops then.
  FRun.BaseDir = FRun.Ftp->CurrentDir();
  return ready;
}

bool TBackupRun::PutFtpFile(const QString& dir, const QString& name, TStream& data)
{
  // Up under a temporary name, and the old copy aside only while the new one
  // takes its name: a broken upload leaves the old copy whole.
  const QString temp = FtpTempName(name);
  const QString aside = FtpTempName(name);
  // The chain stops at the first step that fails, so nothing is uploaded unless the directory was
  // entered and listed. Flush reports success as 0.
  bool ok = FRun.Ftp && FRun.Ftp->ChangeToDir(dir) && FRun.Ftp->GetFileList() && FRun.Ftp->Flush(data, temp) == 0;
  const bool existed = ok && FRun.Ftp->FtpFileExists(name);
  if (ok && existed)
    ok = FRun.Ftp->RenameFile(name, aside, true);
  // If the new file cannot take its name, an old copy that was moved aside gets its name back
  // before the failure is reported.
  if (ok && !FRun.Ftp->RenameFile(temp, name, true)) {
    if (existed)
      FRun.Ftp->RenameFile(aside, name, true);
    ok = false;
  }
  if (ok) {
    if (existed)
      FRun.Ftp->DeleteFile(aside, true);
    return true;
  }
  // Read before the clean-up, whose own command could replace the client's last error. The
  // temporary file can be removed just while the connection is still up.
  const QString detail = FRun.Ftp ? FRun.Ftp->IndyError() : QString();
  if (FRun.Ftp && FRun.Ftp->Connected())
    FRun.Ftp->DeleteExistingFile(temp);
  FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not write to file: %s"), {JoinFtpPath(dir, name)}), 0);
  if (!detail.isEmpty())
    FRun.WriteLine(TLogLevel::Short, TLogMarker::ErrorDetail + detail, false);
  return false;
}

// May be called without a connection, for example after a failed opening. Releasing the client
// leaves the pointer empty, which PutFtpFile tests before it uploads.
void TBackupRun::CloseFtp()
{
  if (FRun.Seams.CloseFtp)
    return FRun.Seams.CloseFtp();
  if (FRun.Ftp)
    FRun.Ftp->Disconnect();
  FRun.Ftp.reset();
}

void TBackupRun::ClearFtpEntry(int index, const QString& sourceDir, const QString& dir, const QString& shown)
{
  // The delimiter at the end keeps "/data" from matching "/data2". If an earlier selected entry
  // lies inside this source, its fresh copy may be inside this directory: with "/data/a" first and
  // "/data" second, clearing for the second would delete what the first has just written. The
  // directory is then left as it is and the overlap reported.
  const QString src = AddPathDelimiter(sourceDir);
  for (int j = 0; j < index; ++j) {
    const QString earlier = AddPathDelimiter(GetResolvedVolumePath(FRun.Task.Entries[j].SPath, false));
    if (FRun.Task.Entries[j].Selected && earlier.startsWith(src)) {
      const QString text = SafeFormat(_("Overlapping directory was not deleted: \"%s\""), {shown});
      FRun.AddToMail(TLogMarker::Error + text);
      FRun.WriteError(TLogGroup::Backup, text, 0);
      return;
    }
  }
  if (FRun.Task.UseArchiv) {
    // A differential or incremental step empties its destination once a day.
    const TDateTime lastFull = ReadTimeStamp(FRun.BaseDir);
    FRun.Ftp->ChangeToDir(dir);
    // The whole part of a date is its day. A stamp of 45000.3 and a start at 45000.9 fall on the
    // same day and keep the contents; a start at 45001.1 clears them. Without a stamp the
    // directory is cleared.
    if (lastFull > 0 && int(FRun.StartTime) <= int(lastFull))
      return;
  }
  FRun.Obs.SetPrompt(_("is being deleted") + u' ' + shown);
  FRun.Obs.SetContinuous(true);
  int deleted = 0;
  // DeleteTree gets an empty name and works from the current directory, so it must not run unless
  // the change of directory succeeded; otherwise it would empty whichever directory the session
  // was in.
  const bool ok = FRun.Ftp->ChangeToDir(dir) && FRun.Ftp->DeleteTree(QString(), false, deleted);
  FRun.Obs.SetContinuous(false);
  // Added before the result is looked at, so files deleted ahead of a failure are counted too.
  FRun.Counters.ClearDeleted += deleted;
  FRun.Obs.SetStatus(2, FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), deleted, true));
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

// Backs up one source entry: enter its server directory, clear it if asked, synchronise before or
// after the walk, copy through TDirWalk, then remove empty directories. Clearing and synchronising
// exclude each other, as a directory that is emptied first has nothing left to compare.
void TBackupRun::BackupFtpEntry(TExtensionList& entry, int index, const QString& sourceDir)
{
  const QString source = ExcludeTrailingPathDelimiter(sourceDir);
  const QString mask = FRun.Task.DriveId.isEmpty() ? GetDriveFolderMask() : FRun.Task.DriveId;
  const QString sub = ConvertCase(FtpEntrySubDir(FRun.Task.DestMode, mask, source), int(FRun.Task.FnMode));
  const QString dir = sub.isEmpty() ? FRun.BaseDir : JoinFtpPath(FRun.BaseDir, sub);
  const QString shown = sub.isEmpty() ? FRun.DisplayDest : JoinFtpPath(FRun.DisplayDest, sub);
  FRun.Obs.SetDestination(FRun.DisplayDest);
  // The session may have been lost since the previous entry, so it is renewed before the entry's
  // directory is created or entered. A failure counts as an error and ends this entry without
  // changing the run's status.
  if (!FRun.Ftp->ReConnect(FRun.BaseDir, true, false) || !FRun.Ftp->ForceDir(dir)) {
    FRun.WriteError(TLogGroup::Backup, _("Error changing to subdirectory on FTP server: ") + dir, 0);
    const QString detail = FRun.Ftp->IndyError();
    if (!detail.isEmpty())
      FRun.WriteLine(TLogLevel::Short, TLogMarker::ErrorDetail + detail, false);
    ++FRun.Counters.Errors;
    return;
  }
  // The path as the server reports it; the walk, the clearing and the synchronisation use this one
  // instead of the composed path.
  const QString entryDir = FRun.Ftp->CurrentDir();
  FRun.LastEntryRoot = entryDir;
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Current FTP directory: \"%s\""), {entryDir}),
              false);
  FRun.AddToMail(QStringLiteral("  ") + _("Dest.: ") + shown);
  FRun.WriteLine(TLogLevel::Short, QStringLiteral("    ") + _("Dest.: ") + shown, false);
  FRun.Log.SetLogTime(true);
  if (FRun.Task.ClearDest)
    ClearFtpEntry(index, source, entryDir, shown);
  if (FRun.CheckCancel())
    return;
  const bool sync = FRun.SyncApplies && !FRun.Task.ClearDest;
  // A failed synchronisation does not stop the copying. It sets a flag from which ShowFinalStatus
  // makes its warning line.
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
  // The setup holds plain pointers to local objects, so the destination has to outlive the walk.
  // In the zip layouts the archive layout takes its place and passes the finished archives on
  // through the upload object.
  setup.Destination = &ftpDest;
  // Layouts 6 and 7: each folder's archive into its server directory.
  std::unique_ptr<TZipLayout> zipLayout;
  std::unique_ptr<TFtpArchiveUpload> zipUpload;
  if (DestModes::IsZipMode(FRun.Task.DestMode)) {
    zipUpload = std::make_unique<TFtpArchiveUpload>(FtpArchiveSetup(FRun.Task.KeepBak));
    zipLayout = std::make_unique<TZipLayout>(FRun.Task.DestMode, ZipSetup(), nullptr, ZipFileName());
    zipLayout->SetFtpUpload(zipUpload.get(), &ftpDest);
    setup.Destination = zipLayout.get();
  }
  TFileOps ops = FRun.MakeFileOps();
  TWalkCounters c;
  // The walk continues from the run's totals, not from zero, so the counts run on across the
  // entries. The error and copy counts saved below let AddWalkCounters tell what this entry added.
  c.FileCount = FRun.Counters.FilesProcessed;
  c.ExaminedBytes = FRun.Counters.BytesProcessed;
  TDirWalk walk(setup, ops, c, FRun.BuStatus);
  const int errorsBefore = FRun.Counters.Errors;
  const int copiedBefore = FRun.Counters.FilesCopied;
  walk.BackupEntry(entry, source, entryDir, TFileTimestamps(), 0);
  if (zipLayout)
    zipLayout->EndWalk(walk.Context());
  // Destroyed here by hand because it points to zipUpload, which is declared after it and would
  // otherwise be destroyed first at the end of the scope.
  zipLayout.reset();
  FRun.CheckCancel();
  AddWalkCounters(c, copiedBefore, errorsBefore);
  // Synchronising after the copying needs a walk that ran to its end, so a cancelled or broken run
  // skips it.
  if (sync && !FRun.Task.SyncBefore && FRun.BuStatus == TBuStatus::bsOK && !FRun.CheckCancel() &&
      !SyncEntryFtp(entry, source, entryDir, shown))
    FRun.Counters.SyncErrors = true;

  // An entry that writes straight into the base directory has an empty subdirectory name and is
  // left out, so the base directory is not searched for empty directories on its behalf.
  if (FRun.BuStatus == TBuStatus::bsOK && FRun.Task.DelDir && !sub.isEmpty()) {
    FRun.Obs.SetPrompt(_("Deleting empty directories"));
    FRun.Obs.SetContinuous(true);
    FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Deleting empty directories"), false);
    int removed = 0;
    // Needed for the same reason as when clearing: the empty name below refers to the current
    // directory. The callback ends the removal once the run's status is no longer OK.
    FRun.Ftp->ChangeToDir(entryDir);
    FRun.Ftp->DeleteEmptyDirs(QString(), false, removed, [this] { return FRun.BuStatus != TBuStatus::bsOK; });
    FRun.Obs.SetContinuous(false);
    FRun.WriteLine(TLogLevel::Verbose, QStringLiteral("      ") +
                                      FormatCountText(_("No directory deleted"), _("1 directory deleted"),
                                                      _("%u directories deleted"), removed, true),
              false);
  }
  // Leaves the session in the base directory for what follows; after a cancelled or lost
  // connection no further command is sent.
  if (FRun.BuStatus == TBuStatus::bsOK)
    FRun.Ftp->ChangeToDir(FRun.BaseDir);
}
