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
  const QString dir = GetDestinationDir(destMode, mask, QStringLiteral("/"), source);
  return ExcludeTrailingSlash(dir.mid(1));
}

}  // namespace

bool TBackupRun::AskFtpPasswords(QString& password, QString& proxyPassword)
{
  const TFtpParams& par = FTask.FtpPar;
  password = par.Password;
  if (!par.Username.isEmpty() && password.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("FTP connection");
    q.Prompt = PasswordPromptText(_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                  par.Host, par.Port, par.Username);
    if (!AskPassword(q, password))
      return false;
  }
  proxyPassword = par.Proxy.Password;
  if (par.Proxy.Mode != TFtpProxyType::fpcmNone && !par.Proxy.Username.isEmpty() && proxyPassword.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("FTP connection");
    q.Prompt = PasswordPromptText(_("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                  par.Proxy.Server, par.Proxy.Port, par.Proxy.Username);
    if (!AskPassword(q, proxyPassword))
      return false;
  }
  return true;
}

bool TBackupRun::ConnectFtp()
{
  TFtpParams par = FTask.FtpPar;
  FFtp = std::make_unique<TExtFtp>(FindTlsFiles());
  FFtp->SetTempDir(GetProgramTempDir());
  if (par.SecureMode >= 1)
    WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Using secure connection (TLS)"));
  FFtp->Logname = GetLogDir() + QStringLiteral("TnFtp.log");
  FFtp->SetParams(par);
  FFtp->OnConfirmCert = [this](const TCertificateInfo& cert) {
    const QString text = _("Accept server certificate") + u'|' +
                         SafeFormat(_("Server: %s\r\nIssuer: %s\r\nFingerprint (SHA-256): %s"),
                                    {cert.Server, cert.Issuer, cert.Fingerprint});
    return Ask({TMsgDialogType::mdtConfirm, text, TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
  };
  QString password;
  QString proxyPassword;
  if (!AskFtpPasswords(password, proxyPassword))
    return false;
  FFtp->SetProxy(par.Proxy, proxyPassword);
  FFtp->Password = password;
  FObs.SetDestination(FDisplayDest);
  FObs.SetPrompt(_("Trying to connect to FTP server"));
  FObs.Idle();
  if (FFtp->Username.isEmpty())
    FFtp->Username = QStringLiteral("anonymous");
  WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Trying to connect to FTP server") + QStringLiteral(": ") +
                                 FtpParamsToUrl(par));
  if (!FFtp->DoConnect(par.ConnAttempts, par.CertVerify > 0)) {
    FExitCode = 2;
    FObs.SetPrompt(_("Connection to FTP server failed"));
    AddToMail(TLogMarker::Error + _("Connection to FTP server failed"));
    WriteLine(TLogLevel::Short, TLogMarker::Error + _("Connection to FTP server failed") + QStringLiteral(" (") +
                                    FFtp->IndyError() + u')', false);
    FFatalText = _("Connection to FTP server failed");
    return false;
  }
  FObs.SetPrompt(_("Connection to FTP server established"));
  WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Connection to FTP server established"));
  WriteLine(TLogLevel::Long, TLogMarker::Detail + _("User name: ") + FFtp->Username);
  if (FLog.CurrentLogMode() >= 3)
    WriteLine(TLogLevel::Verbose, TLogMarker::Detail + _("Supported features: ") + FFtp->CapabilitiesString(), false);
  return true;
}

bool TBackupRun::PrepareFtpDestination()
{
  FDisplayDest = FtpParamsToUrl(FTask.FtpPar);
  FBaseDest = FDisplayDest;
  if (!ConnectFtp())
    return false;
  QString dir = ExpandVolumePlaceholders(FTask.FtpPar.Directory, QString(), FTask.BackupCount);
  const QString& sub = FOptions.BackupSubDir;
  bool ready = true;
  if (!sub.isEmpty()) {
    if (sub.startsWith(u'/') || sub.startsWith(u'\\') || sub.contains(u':') || sub.split(u'/').contains(QStringLiteral(".."))) {
      WriteLine(TLogLevel::Short, TLogMarker::Error + _("Invalid FTP destination directory: ") + sub, false);
    } else {
      dir = JoinFtpPath(dir, ConvertToFtpPath(sub));
      FDisplayDest = JoinFtpPath(FDisplayDest, ConvertToFtpPath(sub));
    }
  }
  if (!FFtp->SetRemoteDir(dir)) {
    FLog.WriteErrorToLog(TLogLevel::Short, TLogGroup::Backup,
                         SafeFormat(_("Could not create directory: \"%s\""), {dir}) + QStringLiteral(" - ") +
                             _("Response code: ") + QString::number(FFtp->LastResponseCode()),
                         0);
    FFatalText = SafeFormat(_("Could not create directory:\r\n\"%s\""), {dir});
    ready = false;
  } else if (FLog.CurrentLogMode() >= 3) {
    WriteLine(TLogLevel::Verbose, TLogMarker::Detail + _("Directory") + QStringLiteral(": ") + dir, false);
  }
  FBaseDir = FFtp->CurrentDir();
  return ready;
}

bool TBackupRun::PutFtpFile(const QString& dir, const QString& name, TStream& data)
{
  // Up under a temporary name, and the old copy aside only while the new one
  // takes its name: a broken upload leaves the old copy whole.
  const QString temp = FtpTempName(name);
  const QString aside = FtpTempName(name);
  bool ok = FFtp && FFtp->ChangeToDir(dir) && FFtp->GetFileList() && FFtp->Flush(data, temp) == 0;
  const bool existed = ok && FFtp->FtpFileExists(name);
  if (ok && existed)
    ok = FFtp->RenameFile(name, aside, true);
  if (ok && !FFtp->RenameFile(temp, name, true)) {
    if (existed)
      FFtp->RenameFile(aside, name, true);
    ok = false;
  }
  if (ok) {
    if (existed)
      FFtp->DeleteFile(aside, true);
    return true;
  }
  const QString detail = FFtp ? FFtp->IndyError() : QString();
  if (FFtp && FFtp->Connected())
    FFtp->DeleteExistingFile(temp);
  WriteError(TLogGroup::Backup, SafeFormat(_("Could not write to file: %s"), {JoinFtpPath(dir, name)}), 0);
  if (!detail.isEmpty())
    WriteLine(TLogLevel::Short, TLogMarker::ErrorDetail + detail, false);
  return false;
}

void TBackupRun::CloseFtp()
{
  if (FFtp)
    FFtp->Disconnect();
  FFtp.reset();
}

void TBackupRun::ClearFtpEntry(int index, const QString& sourceDir, const QString& dir, const QString& shown)
{
  const QString src = AddPathDelimiter(sourceDir);
  for (int j = 0; j < index; ++j) {
    const QString earlier = AddPathDelimiter(GetResolvedVolumePath(FTask.Entries[j].SPath, false));
    if (FTask.Entries[j].Selected && earlier.startsWith(src)) {
      const QString text = SafeFormat(_("Overlapping directory was not deleted: \"%s\""), {shown});
      AddToMail(TLogMarker::Error + text);
      WriteError(TLogGroup::Backup, text, 0);
      return;
    }
  }
  if (FTask.UseArchiv) {
    // A differential or incremental step empties its destination once a day.
    const TDateTime lastFull = ReadTimeStamp(FBaseDir);
    FFtp->ChangeToDir(dir);
    if (lastFull > 0 && int(FStartTime) <= int(lastFull))
      return;
  }
  FObs.SetPrompt(_("is being deleted") + u' ' + shown);
  FObs.SetContinuous(true);
  int deleted = 0;
  const bool ok = FFtp->ChangeToDir(dir) && FFtp->DeleteTree(QString(), false, deleted);
  FObs.SetContinuous(false);
  FCounters.ClearDeleted += deleted;
  FObs.SetStatus(2, FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), deleted, true));
  if (!ok) {
    const QString text = SafeFormat(_("Error deleting contents of directory: \"%s\""), {shown});
    AddToMail(TLogMarker::Error + text);
    WriteError(TLogGroup::Backup, text, 0);
    ++FCounters.Errors;
  } else if (deleted > 0) {
    const QString text = SafeFormat(_("Contents of directory was deleted: \"%s\""), {shown});
    AddToMail(TLogMarker::Step + text);
    WriteLine(TLogLevel::Short, TLogMarker::Step + text + u' ' + FileCountText(deleted, true), false);
  }
  FFtp->ForceDir(dir);
}

void TBackupRun::BackupFtpEntry(TExtensionList& entry, int index, const QString& sourceDir)
{
  const QString source = ExcludeTrailingPathDelimiter(sourceDir);
  const QString mask = FTask.DriveId.isEmpty() ? GetDriveFolderMask() : FTask.DriveId;
  const QString sub = ConvertCase(FtpEntrySubDir(FTask.DestMode, mask, source), int(FTask.FnMode));
  const QString dir = sub.isEmpty() ? FBaseDir : JoinFtpPath(FBaseDir, sub);
  const QString shown = sub.isEmpty() ? FDisplayDest : JoinFtpPath(FDisplayDest, sub);
  FObs.SetDestination(FDisplayDest);
  if (!FFtp->ReConnect(FBaseDir, true, false) || !FFtp->ForceDir(dir)) {
    WriteError(TLogGroup::Backup, _("Error changing to subdirectory on FTP server: ") + dir, 0);
    const QString detail = FFtp->IndyError();
    if (!detail.isEmpty())
      WriteLine(TLogLevel::Short, TLogMarker::ErrorDetail + detail, false);
    ++FCounters.Errors;
    return;
  }
  const QString entryDir = FFtp->CurrentDir();
  FLastEntryRoot = entryDir;
  if (FLog.CurrentLogMode() >= 3)
    WriteLine(TLogLevel::Verbose, QStringLiteral("      ") + SafeFormat(_("Current FTP directory: \"%s\""), {entryDir}),
              false);
  AddToMail(QStringLiteral("  ") + _("Dest.: ") + shown);
  WriteLine(TLogLevel::Short, QStringLiteral("    ") + _("Dest.: ") + shown, false);
  FLog.SetLogTime(true);
  if (FTask.ClearDest)
    ClearFtpEntry(index, source, entryDir, shown);
  if (CheckCancel())
    return;
  const bool sync = FSyncApplies && !FTask.ClearDest;
  if (sync && FTask.SyncBefore && !CheckCancel() && !SyncEntryFtp(entry, source, entryDir, shown))
    FCounters.SyncErrors = true;
  if (sync)
    WriteLine(TLogLevel::Short, TLogMarker::Step + _("Data backup"));

  TWalkSetup setup = MakeWalkSetup(source, entryDir, GetFileSystem(source), 0);
  TFtpDestSetup ftpSetup;
  ftpSetup.Ftp = FFtp.get();
  ftpSetup.EntryDir = entryDir;
  ftpSetup.Control = {FTask.CopyTimeout, FTask.MaxRate, FTask.FullSpeed};
  ftpSetup.RunControl = &FControl;
  ftpSetup.MakeCipher = RunCipherFactory();
  ftpSetup.SecCopy = FEnv.Settings.SecCopySettings;
  ftpSetup.OnProgress = [this](const TCopyProgressView& v) {
    ReportProgress(v.StepPercent, v.StepSize, -1, v.Action, v.Speed);
  };
  TFtpDestination ftpDest(std::move(ftpSetup));
  setup.Destination = &ftpDest;
  // Layouts 6 and 7: each folder's archive into its server directory.
  std::unique_ptr<TZipLayout> zipLayout;
  std::unique_ptr<TFtpArchiveUpload> zipUpload;
  if (DestModes::IsZipMode(FTask.DestMode)) {
    zipUpload = std::make_unique<TFtpArchiveUpload>(FtpArchiveSetup(FTask.KeepBak));
    zipLayout = std::make_unique<TZipLayout>(FTask.DestMode, ZipSetup(), nullptr, ZipFileName());
    zipLayout->SetFtpUpload(zipUpload.get(), &ftpDest);
    setup.Destination = zipLayout.get();
  }
  TFileOps ops = MakeFileOps();
  TWalkCounters c;
  c.FileCount = FCounters.FilesProcessed;
  c.ExaminedBytes = FCounters.BytesProcessed;
  TDirWalk walk(setup, ops, c, FBuStatus);
  const int errorsBefore = FCounters.Errors;
  const int copiedBefore = FCounters.FilesCopied;
  walk.BackupEntry(entry, source, entryDir, TFileTimestamps(), 0);
  if (zipLayout)
    zipLayout->EndWalk(walk.Context());
  zipLayout.reset();
  CheckCancel();
  AddWalkCounters(c, copiedBefore, errorsBefore);
  if (sync && !FTask.SyncBefore && FBuStatus == TBuStatus::bsOK && !CheckCancel() &&
      !SyncEntryFtp(entry, source, entryDir, shown))
    FCounters.SyncErrors = true;

  if (FBuStatus == TBuStatus::bsOK && FTask.DelDir && !sub.isEmpty()) {
    FObs.SetPrompt(_("Deleting empty directories"));
    FObs.SetContinuous(true);
    WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Deleting empty directories"), false);
    int removed = 0;
    FFtp->ChangeToDir(entryDir);
    FFtp->DeleteEmptyDirs(QString(), false, removed, [this] { return FBuStatus != TBuStatus::bsOK; });
    FObs.SetContinuous(false);
    WriteLine(TLogLevel::Verbose, QStringLiteral("      ") +
                                      FormatCountText(_("No directory deleted"), _("1 directory deleted"),
                                                      _("%u directories deleted"), removed, true),
              false);
  }
  if (FBuStatus == TBuStatus::bsOK)
    FFtp->ChangeToDir(FBaseDir);
}
