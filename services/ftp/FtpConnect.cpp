#include "services/ftp/FtpConnect.h"

#include "foundation/InitProg.h"
#include "foundation/Translation.h"

#include <QFileInfo>

TCertInfos GetFtpCertInfos()
{
  TCertInfos infos;
  const QString cfg = CfgFileName();
  infos.CertDir = cfg.isEmpty() ? GetAppDataSubDir(SettingsSubDir, false) : QFileInfo(cfg).absolutePath() + u'/';
  infos.RootCertFile = QStringLiteral("tarnwickroot.pem");
  infos.CertFile = QStringLiteral("tarnwick.crt");
  infos.KeyFile = QStringLiteral("tarnwick.key");
  return infos;
}

std::unique_ptr<TExtFtp> OpenFtpConnection(const TFtpParams& par, const TFtpPasswordPrompt& prompt,
                                           const TExtFtp::TConfirmPeerCert& confirm, QString* error)
{
  const TCertInfos certs = GetFtpCertInfos();
  auto ftp = std::make_unique<TExtFtp>(certs.CertDir, certs.RootCertFile, certs.CertFile, certs.KeyFile, certs.Password);
  if (par.Host.isEmpty() || par.Username.isEmpty())
    return nullptr;
  ftp->SetTempDir(GetProgramTempDir());
  ftp->Logname = GetLogDir() + QStringLiteral("TnFtp.log");
  ftp->SetParams(par);
  QString password = par.Password;
  if (password.isEmpty() &&
      !(prompt && prompt(_("FTP connection"),
                         _("Connection to FTP server: %1:%2\r\nfor user: %3\r\nrequires a password!")
                             .arg(ftp->Host)
                             .arg(ftp->Port)
                             .arg(ftp->Username),
                         password)))
    return nullptr;
  if (par.Proxy.Mode != TFtpProxyType::fpcmNone) {
    QString proxyPassword = par.Proxy.Password;
    if (proxyPassword.isEmpty() &&
        !(prompt && prompt(_("FTP connection"),
                           _("Connection to FTP proxy server: %1:%2\r\nfor user: %3\r\nrequires a password!")
                               .arg(par.Proxy.Server)
                               .arg(par.Proxy.Port)
                               .arg(par.Proxy.Username),
                           proxyPassword)))
      return nullptr;
    ftp->SetProxy(par.Proxy, proxyPassword);
  }
  ftp->Password = password;
  ftp->OnConfirmCert = confirm;
  if (!ftp->DoConnect(par.ConnAttempts, par.CertVerify > 0) || !ftp->SetRemoteDir(par.Directory)) {
    if (error)
      *error = ftp->IndyError();
    return nullptr;
  }
  return ftp;
}
