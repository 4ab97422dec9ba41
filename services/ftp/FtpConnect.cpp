/*
 * Turns the stored settings of a task into a connected client that stands in the task's server
 * directory. The settings go into the client first, then the account password and, with a proxy,
 * the proxy password are settled, and only then is the server contacted, so a declined prompt
 * costs no connection. On any failure the half-prepared client is destroyed with its unique_ptr.
 */
#include "services/ftp/FtpConnect.h"

#include "foundation/InitProg.h"
#include "foundation/ProgramState.h"
#include "foundation/TlsFiles.h"
#include "foundation/Translation.h"

#include <QFileInfo>

TResult<std::unique_ptr<TExtFtp>> OpenFtpConnection(const TFtpParams& par, const TFtpPasswordPrompt& prompt,
                                                    const TExtFtp::TConfirmPeerCert& confirm, bool createDir)
{
  using TOpened = TResult<std::unique_ptr<TExtFtp>>;
  auto ftp = std::make_unique<TExtFtp>(FindTlsFiles());
  if (par.Host.isEmpty() || par.Username.isEmpty())
    return TOpened::Failed(QString());
  ftp->SetTempDir(GetProgramTempDir());
  ftp->Logname = GetLogDir() + QStringLiteral("TnFtp.log");
  ftp->SetParams(par);
  QString password = par.Password;
  // An empty password with no prompt function ends the same way as a declined prompt.
  if (password.isEmpty() &&
      !(prompt && prompt(_("FTP connection"),
                         _("Connection to FTP server: %1:%2\r\nfor user: %3\r\nrequires a password!")
                             .arg(ftp->Host)
                             .arg(ftp->Port)
                             .arg(ftp->Username),
                         password)))
    return TOpened::Failed(QString());
  if (par.Proxy.Mode != TFtpProxyType::fpcmNone) {
    QString proxyPassword = par.Proxy.Password;
    if (proxyPassword.isEmpty() &&
        !(prompt && prompt(_("FTP connection"),
                           _("Connection to FTP proxy server: %1:%2\r\nfor user: %3\r\nrequires a password!")
                               .arg(par.Proxy.Server)
                               .arg(par.Proxy.Port)
                               .arg(par.Proxy.Username),
                           proxyPassword)))
      return TOpened::Failed(QString());
    ftp->SetProxy(par.Proxy, proxyPassword);
  }
  ftp->Password = password;
  ftp->OnConfirmCert = confirm;
  // The directory is touched only once the connection stands; the error text must be taken here,
  // before the client goes away.
  if (!ftp->DoConnect(par.ConnAttempts, par.CertVerify > 0) ||
      !(createDir ? ftp->SetRemoteDir(par.Directory) : ftp->ChangeToDir(par.Directory)))
    return TOpened::Failed(ftp->IndyError());
  return ftp;
}
