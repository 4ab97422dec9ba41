/*
 * Resets connection settings while keeping their label, and builds the address of a server
 * directory.
 */
#include "services/ftp/FtpParams.h"

#include <QDateTime>

void ResetFtpParams(TFtpParams& par)
{
  const QString caption = par.Caption;
  par = TFtpParams();
  par.Caption = caption;
  // Qt gives seconds: 7200 for UTC+2 becomes 120 minutes.
  par.TimeOffset = QDateTime::currentDateTime().offsetFromUtc() / 60;
}

QString FtpDirToUrl(const TFtpParams& par, const QString& dir)
{
  if (par.Host.isEmpty())
    return {};
  QString url = par.SecureMode <= 0 ? QStringLiteral("ftp") : QStringLiteral("ftps");
  url += par.UseIPv6 ? QStringLiteral("://[") + par.Host + QStringLiteral("]:") : QStringLiteral("://") + par.Host + u':';
  url += QString::number(par.Port);
  // "backup" becomes "/backup", and an empty directory becomes "/".
  url += dir.startsWith(u'/') ? dir : u'/' + dir;
  return url;
}

QString FtpParamsToUrl(const TFtpParams& par)
{
  return FtpDirToUrl(par, par.Directory);
}
