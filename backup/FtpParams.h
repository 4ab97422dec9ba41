#pragma once
// The settings of an FTP or FTPS destination as a task carries them, with
// their sections "Ftp" and "Proxy" in task and job files. The client that
// uses them is built elsewhere; this is the record and its stored form.

#include "foundation/BuConsts.h"

#include <QString>

class TMemIniFile;
class TTaskIniReader;
class TTaskCipher;

// Case change of names: none, lower, upper. Stored as its ordinal.
enum class TTextChange { tcNone, tcLower, tcUpper };

// The proxy kinds as stored (0 = no proxy).
enum class TFtpProxyType { fpcmNone, fpcmUserSite, fpcmSite, fpcmOpen, fpcmUserPass, fpcmTransparent, fpcmUserHostFireWallID };

struct TFtpProxyParams {
  QString Server;
  QString Username;
  QString Password;  // in clear in memory, enciphered in files
  int Port = 2121;
  TFtpProxyType Mode = TFtpProxyType::fpcmNone;
  bool operator==(const TFtpProxyParams&) const = default;
};

struct TFtpParams {
  QString Caption;        // free label, never stored
  QString Host;
  QString Username;
  QString Directory;      // on the server, with "/"
  QString InvalidChars;   // characters encoded in names on the server
  QString Fingerprint;    // expected certificate fingerprint
  QString Password;       // in clear in memory, enciphered in files
  int Port = 21;
  int SecureMode = 0;     // 0 none, 1 TLS if available, 2 TLS required, 3 implicit TLS
  int TimeOffset = 0;     // minutes added to server times
  int ConnTimeout = 60000;
  int ConnAttempts = 1;
  int ResponseTimeOut = 60000;
  int CertVerify = 0;     // 0 none, 1 confirmed by the user, 2 compared with Fingerprint
  int KeepAlive = 0;
  int KeepAliveCmd = 0;   // not stored
  bool UseTimeOffset = false;
  bool Quotes = false;
  bool Passive = true;
  bool UseHost = false;
  bool WriteLog = false;
  bool ForceUtf8 = false;
  bool UseIPv6 = false;
  bool UseExts = false;
  bool UseOpts = false;
  TTextChange CaseMode = TTextChange::tcNone;
  TFtpProxyParams Proxy;
  bool operator==(const TFtpParams&) const = default;
};

inline const QString FtpSection = QStringLiteral("Ftp");
inline const QString ProxySection = QStringLiteral("Proxy");

// Every field but Caption to its default; TimeOffset is the local time zone's
// current offset from UTC in minutes.
void ResetFtpParams(TFtpParams& par);
// The keys of section and of "Proxy"; missing keys take the defaults, those
// of TimeOffset and ConnTimeout from the record as it stands.
// Values that are not of their kind are noted in reader.
void ReadFtpParams(const TTaskIniReader& reader, const QString& section, TFtpParams& par, const TTaskCipher& cipher);
// Erases section, writes its 23 keys in order, then the 5 keys of "Proxy".
void WriteFtpParams(TMemIniFile& ini, const QString& section, const TFtpParams& par, const TTaskCipher& cipher);
// "ftp://host:port/dir" ("ftps" for a secure mode, "[host]" for IPv6);
// empty without a host. Never holds the account.
QString FtpDirToUrl(const TFtpParams& par, const QString& dir);
QString FtpParamsToUrl(const TFtpParams& par);
