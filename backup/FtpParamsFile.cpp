#include "backup/FtpParamsFile.h"

#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"


namespace {

constexpr int TimeOffsetBias = 720;
constexpr int TimeOffsetInUse = 0x1000;

// "ReplChar" is quoted when it holds a blank or begins with a quote, and
// unquoted on reading, so the set never grows by its own quotes.
QString QuoteInvalidChars(const QString& chars)
{
  if (chars.contains(u' ') || chars.startsWith(u'"'))
    return QuoteIfContains(chars, QString());
  return chars;
}

QString UnquoteInvalidChars(const QString& stored)
{
  if (stored.size() >= 2 && stored.startsWith(u'"') && stored.endsWith(u'"'))
    return stored.mid(1, stored.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return stored;
}

}  // namespace

void ReadFtpParams(const TTaskIniReader& in, const QString& section, TFtpParams& par, const TTaskCipher& cipher)
{
  par.Host = in.String(section, QStringLiteral("Host"));
  par.Port = in.Bounded(section, QStringLiteral("Port"), 21, 0, 65535);
  par.Username = in.String(section, QStringLiteral("Username"));
  par.Password = in.Password(section, QStringLiteral("Password"), cipher);
  par.Directory = in.String(section, QStringLiteral("SubDir"));
  par.SecureMode = in.Bounded(section, QStringLiteral("UseFTPS"), 0, 0, 3);
  par.Passive = in.Bool(section, QStringLiteral("Passive"), true);
  par.ForceUtf8 = in.Bool(section, QStringLiteral("ForceUtf8"), false);
  par.UseIPv6 = in.Bool(section, QStringLiteral("UseIPv6"), false);
  par.UseOpts = in.Bool(section, QStringLiteral("UseOpts"), false);
  par.UseExts = in.Bool(section, QStringLiteral("UseExtensions"), false);
  par.UseHost = in.Bool(section, QStringLiteral("UseHost"), false);
  const int offset = in.Integer(section, QStringLiteral("TimeOffset"), par.TimeOffset + TimeOffsetBias);
  par.UseTimeOffset = (offset & TimeOffsetInUse) != 0;
  par.TimeOffset = (offset & 0xFFF) - TimeOffsetBias;
  // Times in milliseconds, at most an hour.
  par.ConnAttempts = in.Bounded(section, QStringLiteral("Retry"), 1, 0, 100);
  par.ConnTimeout = in.Bounded(section, QStringLiteral("ConnTimeout"), par.ResponseTimeOut, 0, 3600000);
  par.ResponseTimeOut = in.Bounded(section, QStringLiteral("Timeout"), 60000, 0, 3600000);
  par.CertVerify = in.Bounded(section, QStringLiteral("PeerVerify"), 0, 0, 2);
  par.Fingerprint = in.String(section, QStringLiteral("PeerFingerprint"));
  par.KeepAlive = in.Bounded(section, QStringLiteral("KeepAlive"), 0, 0, 3600);
  par.WriteLog = in.Bool(section, QStringLiteral("LogFile"), false);
  par.CaseMode = in.Enum(section, QStringLiteral("ChangeNames"), TTextChange::tcLower, TTextChange::tcUpper);
  par.InvalidChars = UnquoteInvalidChars(in.String(section, QStringLiteral("ReplChar")));
  par.Quotes = in.Bool(section, QStringLiteral("Quotes"), false);

  par.Proxy.Server = in.String(ProxySection, QStringLiteral("Server"));
  par.Proxy.Port = in.Bounded(ProxySection, QStringLiteral("Port"), 2121, 0, 65535);
  par.Proxy.Username = in.String(ProxySection, QStringLiteral("Username"));
  par.Proxy.Password = in.Password(ProxySection, QStringLiteral("Password"), cipher);
  par.Proxy.Mode = in.Enum(ProxySection, QStringLiteral("ProxyType"), TFtpProxyType::fpcmNone,
                           TFtpProxyType::fpcmUserHostFireWallID);
}

void WriteFtpParams(TMemIniFile& ini, const QString& section, const TFtpParams& par, const TTaskCipher& cipher)
{
  ini.EraseSection(section);
  ini.WriteString(section, QStringLiteral("Host"), par.Host);
  ini.WriteInteger(section, QStringLiteral("Port"), par.Port);
  ini.WriteString(section, QStringLiteral("Username"), par.Username);
  const QString stored = par.RememberPassword ? par.Password : QString();
  ini.WriteString(section, QStringLiteral("Password"), cipher.EncryptPassword(section + QStringLiteral("/Password"), stored));
  ini.WriteString(section, QStringLiteral("SubDir"), par.Directory);
  ini.WriteInteger(section, QStringLiteral("UseFTPS"), par.SecureMode);
  ini.WriteBool(section, QStringLiteral("Passive"), par.Passive);
  ini.WriteBool(section, QStringLiteral("ForceUtf8"), par.ForceUtf8);
  ini.WriteBool(section, QStringLiteral("UseIPv6"), par.UseIPv6);
  ini.WriteBool(section, QStringLiteral("UseOpts"), par.UseOpts);
  ini.WriteBool(section, QStringLiteral("UseExtensions"), par.UseExts);
  ini.WriteBool(section, QStringLiteral("UseHost"), par.UseHost);
  ini.WriteInteger(section, QStringLiteral("TimeOffset"),
                   (par.TimeOffset + TimeOffsetBias) | (par.UseTimeOffset ? TimeOffsetInUse : 0));
  ini.WriteInteger(section, QStringLiteral("Retry"), par.ConnAttempts);
  ini.WriteInteger(section, QStringLiteral("ConnTimeout"), par.ConnTimeout);
  ini.WriteInteger(section, QStringLiteral("Timeout"), par.ResponseTimeOut);
  ini.WriteInteger(section, QStringLiteral("PeerVerify"), par.CertVerify);
  ini.WriteString(section, QStringLiteral("PeerFingerprint"), par.Fingerprint);
  ini.WriteInteger(section, QStringLiteral("KeepAlive"), par.KeepAlive);
  ini.WriteBool(section, QStringLiteral("LogFile"), par.WriteLog);
  ini.WriteInteger(section, QStringLiteral("ChangeNames"), int(par.CaseMode));
  ini.WriteString(section, QStringLiteral("ReplChar"), QuoteInvalidChars(par.InvalidChars));
  ini.WriteBool(section, QStringLiteral("Quotes"), par.Quotes);

  ini.WriteString(ProxySection, QStringLiteral("Server"), par.Proxy.Server);
  ini.WriteInteger(ProxySection, QStringLiteral("Port"), par.Proxy.Port);
  ini.WriteString(ProxySection, QStringLiteral("Username"), par.Proxy.Username);
  ini.WriteString(ProxySection, QStringLiteral("Password"), cipher.EncryptPassword(ProxySection + QStringLiteral("/Password"), par.Proxy.Password));
  ini.WriteInteger(ProxySection, QStringLiteral("ProxyType"), int(par.Proxy.Mode));
}
