#pragma once
// A real SMTP server for the mail tests: aiosmtpd on 127.0.0.1 with a free
// port, plain, with STARTTLS or with implicit TLS, and a certificate made
// for the host the test names. Received messages are read back with
// Python's email parser.

#include "tests/support/TempDir.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>

enum class TTestServerMode { Plain, StartTls, Implicit };

class TSmtpTestServer {
public:
  // certHost: the name or address the certificate is made for.
  TSmtpTestServer(TTestServerMode mode, const QString& certHost = QStringLiteral("127.0.0.1"),
                  const QString& mechanisms = QStringLiteral("LOGIN,PLAIN"));
  ~TSmtpTestServer();
  bool Ok() const { return FPort != 0; }
  quint16 Port() const { return FPort; }
  // The folder of the certificate ("root.pem" is it).
  QString CertFolder() const { return FDir.Path() + u'/'; }
  int MessageCount() const;
  QByteArray Message(int n = 1) const;
  // Envelope and session of message n: from, to, login, tls.
  QJsonObject Info(int n = 1) const;
  // Every AUTH and RCPT command the server read (and the login results).
  QByteArray Commands() const;
  // Runs a Python script with the raw message n on stdin (the email module
  // imported as "email", the message parsed as "msg").
  QByteArray Parse(const QString& script, int n = 1) const;

  static constexpr const char* User = "mailuser";
  static constexpr const char* Password = "S3cret pass";

private:
  TTempDir FDir;
  QString FOut;
  QProcess FServer;
  quint16 FPort = 0;
};
