#pragma once
// Real FTP servers for the FTP tests, each with its configuration and its
// served folder in a private temporary folder, on a free port: pyftpdlib
// (plain, explicit or implicit FTPS, MLSD and MFMT; see ftp_server.py) and
// vsftpd (plain and explicit FTPS on one port, LIST only, an anonymous
// account that may write). The certificate is made for certHost.

#include "tests/support/TempDir.h"

#include <QProcess>
#include <QString>

enum class TFtpServerKind { PyPlain, PyExplicit, PyImplicit, Vsftpd };

class TFtpTestServer {
public:
  // options: for pyftpdlib, see ftp_server.py ("drop-data", "no-mlsd").
  TFtpTestServer(TFtpServerKind kind, const QString& host = QStringLiteral("127.0.0.1"),
                 const QString& certHost = QStringLiteral("127.0.0.1"), const QString& options = {});
  ~TFtpTestServer();
  bool Ok() const { return FPort != 0; }
  quint16 Port() const { return FPort; }
  // Why the server did not start.
  const QString& Error() const { return FError; }
  // The folder the account sees as its home.
  QString Root() const { return FDir.Path() + QStringLiteral("/root"); }
  // The folder with the certificate as "root.pem" (with "/").
  QString CertFolder() const { return FDir.Path() + u'/'; }
  // SHA-256 of the certificate as openssl prints it ("AB:CD:...").
  QString CertSha256() const;
  // Every command line the server read so far (vsftpd masks the password).
  QByteArray Commands() const;
  // The file those lines go to, and the server's process (to kill it half-way).
  QString CommandLog() const { return FDir.File(QStringLiteral("commands.log")); }
  qint64 ProcessId() const { return FServer.processId(); }
  QString User() const;
  QString Password() const;
  bool IsVsftpd() const { return FKind == TFtpServerKind::Vsftpd; }

private:
  bool MakeCertificate(const QString& certHost);
  bool StartPython(const QString& host, const QString& options);
  bool StartVsftpd(const QString& host);

  TFtpServerKind FKind;
  TTempDir FDir;
  QProcess FServer;
  quint16 FPort = 0;
  QString FError;
};

// A scripted peer that answers any login (also through a proxy) and
// records the lines it reads (ftp_login_recorder.py).
class TLoginRecorder {
public:
  TLoginRecorder();
  ~TLoginRecorder();
  quint16 Port() const { return FPort; }
  QByteArray Lines() const { return FDir.Read(QStringLiteral("log")); }

private:
  TTempDir FDir;
  QProcess FServer;
  quint16 FPort = 0;
};

// vsftpd and pyftpdlib are there; the test skips itself otherwise.
bool HaveVsftpd();
bool HavePyftpdlib();
