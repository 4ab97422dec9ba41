#pragma once
// The settings of an FTP or FTPS destination: server, account, directory,
// security, switches, time-outs, certificate check, name handling and an
// optional FTP proxy. Their sections in task files are the backup engine's.

#include "foundation/StringUtils.h"

#include <QString>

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
  // False: the password serves until the program ends and is not written
  // with the task ("Remember password" not ticked).
  bool RememberPassword = true;
  bool operator==(const TFtpParams&) const = default;
};

// Every field but Caption to its default; TimeOffset is the local time zone's
// current offset from UTC in minutes.
void ResetFtpParams(TFtpParams& par);
// "ftp://host:port/dir" ("ftps" for a secure mode, "[host]" for IPv6);
// empty without a host. Never holds the account.
QString FtpDirToUrl(const TFtpParams& par, const QString& dir);
QString FtpParamsToUrl(const TFtpParams& par);
