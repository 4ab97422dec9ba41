// The FTP side of a run's destination: the connection with its passwords
// and certificate question, the server's base directory, the files the run
// puts there whole (time stamp, snapshot document) and the end of the
// connection.
#include "backup/RunDestinationStage.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/TimeStamp.h"
#include "foundation/InitProg.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/Streams.h"
#include "foundation/StringUtils.h"
#include "foundation/TlsFiles.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpConnect.h"
#include "services/ftp/FtpUtils.h"

namespace {

QString PasswordPromptText(const QString& format, const QString& host, int port, const QString& user)
{
  return SafeFormat(format, {host, port, user});
}

}  // namespace

// Both results start from the task's stored passwords, and a question comes just for a user name
// that has none. What is typed goes to the caller and not into the task. The server is asked about
// first, and a declined question ends the method with false.
bool TRunDestinationStage::AskFtpPasswords(QString& password, QString& proxyPassword)
{
  const TFtpParams& par = FRun.Task.FtpPar;
  password = par.Password;
  if (!par.Username.isEmpty() && password.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("FTP connection");
    q.Prompt = PasswordPromptText(_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                  par.Host, par.Port, par.Username);
    if (FRun.AskPassword(q, password) != TJobAnswer::Ok)
      return false;
  }
  proxyPassword = par.Proxy.Password;
  // The proxy's password matters when a proxy is in use; user data left in the task with the mode
  // set to none bring no question.
  if (par.Proxy.Mode != TFtpProxyType::fpcmNone && !par.Proxy.Username.isEmpty() && proxyPassword.isEmpty()) {
    TPasswordQuestion q;
    q.Title = _("FTP connection");
    q.Prompt = PasswordPromptText(_("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                  par.Proxy.Server, par.Proxy.Port, par.Proxy.Username);
    if (FRun.AskPassword(q, proxyPassword) != TJobAnswer::Ok)
      return false;
  }
  return true;
}

bool TRunDestinationStage::ConnectFtp()
{
  TFtpParams par = FRun.Task.FtpPar;
  FRun.Ftp = std::make_unique<TExtFtp>(FindTlsFiles());
  FRun.Ftp->SetTempDir(GetProgramTempDir());
  if (par.SecureMode >= 1)
    FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Using secure connection (TLS)"));
  FRun.Ftp->Logname = GetLogDir() + QStringLiteral("TnFtp.log");
  FRun.Ftp->SetParams(par);
  // The handler has to be in place before DoConnect, which may meet the certificate. The default
  // button is No, and an answer other than Yes refuses the certificate. The lambda keeps this, so
  // the stage must still exist when it is called.
  FRun.Ftp->OnConfirmCert = [this](const TCertificateInfo& cert) {
    const QString text = _("Accept server certificate") + u'|' +
                         SafeFormat(_("Server: %s\r\nIssuer: %s\r\nFingerprint (SHA-256): %s"),
                                    {cert.Server, cert.Issuer, cert.Fingerprint});
    return FRun.Ask({TMsgDialogType::mdtConfirm, text, TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
  };
  QString password;
  QString proxyPassword;
  // The passwords are collected before the connection is opened, so the server does not wait for
  // typing. On false FRun.Ftp remains set but unconnected, until Close releases it.
  if (!AskFtpPasswords(password, proxyPassword))
    return false;
  FRun.Ftp->SetProxy(par.Proxy, proxyPassword);
  FRun.Ftp->Password = password;
  FRun.Obs.SetDestination(FRun.DisplayDest);
  FRun.Obs.SetPrompt(_("Trying to connect to FTP server"));
  FRun.Obs.Idle();
  // FTP servers take this name for a login without an account. The task's user name is empty in
  // that case, so AskFtpPasswords has not asked for a password.
  if (FRun.Ftp->Username.isEmpty())
    FRun.Ftp->Username = QStringLiteral("anonymous");
  FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Trying to connect to FTP server") + QStringLiteral(": ") +
                                      FtpParamsToUrl(par));
  // The mail gets the plain sentence, the log line also the reason from IndyError.
  if (!FRun.Ftp->DoConnect(par.ConnAttempts, par.CertVerify > 0)) {
    FRun.ExitCode = 2;
    FRun.Obs.SetPrompt(_("Connection to FTP server failed"));
    FRun.AddToMail(TLogMarker::Error + _("Connection to FTP server failed"));
    FRun.WriteLine(
        TLogLevel::Short,
        TLogMarker::Error + _("Connection to FTP server failed") + QStringLiteral(" (") + FRun.Ftp->IndyError() + u')',
        false);
    FRun.FatalText = _("Connection to FTP server failed");
    return false;
  }
  FRun.Obs.SetPrompt(_("Connection to FTP server established"));
  FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("Connection to FTP server established"));
  FRun.WriteLine(TLogLevel::Long, TLogMarker::Detail + _("User name: ") + FRun.Ftp->Username);
  if (FRun.Log.CurrentLogMode() >= 3)
    FRun.WriteLine(TLogLevel::Verbose, TLogMarker::Detail + _("Supported features: ") + FRun.Ftp->CapabilitiesString(),
                   false);
  return true;
}

bool TRunDestinationStage::PrepareFtp()
{
  if (FRun.Seams.PrepareFtpDestination)
    return FRun.Seams.PrepareFtpDestination();
  // Both start as the server's address; a sub folder is added to DisplayDest further down, while
  // BaseDest stays without it.
  FRun.DisplayDest = FtpParamsToUrl(FRun.Task.FtpPar);
  FRun.BaseDest = FRun.DisplayDest;
  if (!ConnectFtp())
    return false;
  QString dir = ExpandVolumePlaceholders(FRun.Task.FtpPar.Directory, QString(), FRun.Task.BackupCount);
  const QString& sub = FRun.Options.BackupSubDir;
  bool ready = true;
  if (!sub.isEmpty()) {
    if (sub.startsWith(u'/') || sub.startsWith(u'\\') || sub.contains(u':') ||
        sub.split(u'/').contains(QStringLiteral(".."))) {
      FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Invalid FTP destination directory: ") + sub, false);
    } else {
      // The same part is added to the server directory and to the displayed address, so that the
      // two stay in step.
      dir = JoinFtpPath(dir, ConvertToFtpPath(sub));
      FRun.DisplayDest = JoinFtpPath(FRun.DisplayDest, ConvertToFtpPath(sub));
    }
  }
  // The response code in the message is read right after the failed call, before another command
  // can replace it.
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
  // BaseDir takes the directory the server reports, not the one asked for. It is assigned after a
  // failure too, but Prepare then stops without using it.
  FRun.BaseDir = FRun.Ftp->CurrentDir();
  return ready;
}

bool TRunDestinationStage::PutFtpFile(const QString& dir, const QString& name, TStream& data)
{
  // Up under a temporary name, and the old copy aside only while the new one
  // takes its name: a broken upload leaves the old copy whole.
  const QString temp = FtpTempName(name);
  // This name has to differ from temp, because both files lie on the server at the same time while
  // the names are exchanged.
  const QString aside = FtpTempName(name);
  // The chain stops at the first failure, and a missing connection object counts as one. The old
  // copy has not been touched up to here.
  bool ok = FRun.Ftp && FRun.Ftp->ChangeToDir(dir) && FRun.Ftp->GetFileList() && FRun.Ftp->Flush(data, temp) == 0;
  const bool existed = ok && FRun.Ftp->FtpFileExists(name);
  if (ok && existed)
    ok = FRun.Ftp->RenameFile(name, aside, true);
  // With an old copy present the steps are: upload to temp, name to aside, temp to name, delete
  // aside. If the third fails, the old copy gets its name back. If the second fails, it still has
  // it.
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
  // The error text is fetched before the clean-up, since deleting the temporary file is a server
  // command of its own and could replace it.
  const QString detail = FRun.Ftp ? FRun.Ftp->IndyError() : QString();
  if (FRun.Ftp && FRun.Ftp->Connected())
    FRun.Ftp->DeleteExistingFile(temp);
  FRun.WriteError(TLogGroup::Backup, SafeFormat(_("Could not write to file: %s"), {JoinFtpPath(dir, name)}), 0);
  if (!detail.isEmpty())
    FRun.WriteLine(TLogLevel::Short, TLogMarker::ErrorDetail + detail, false);
  return false;
}

void TRunDestinationStage::Close()
{
  if (!FRun.Task.BuFtp)
    return;
  if (FRun.Seams.CloseFtp)
    return FRun.Seams.CloseFtp();
  if (FRun.Ftp)
    FRun.Ftp->Disconnect();
  // With the pointer empty a second Close does nothing, and ReadTimeStamp and PutFtpFile, which
  // test it, report no stamp and a failure.
  FRun.Ftp.reset();
}

void TRunDestinationStage::WriteFtpTimeStamp()
{
  TMemoryStream data(TimeStampBytes(FRun.StartTime));
  // The result is not needed here: PutFtpFile has logged a failure itself.
  PutFtpFile(FRun.BaseDir, TimeStampFileName(), data);
}
