#pragma once
// A real HTTPS server for the tests (Python's http.server with ssl, see
// https_server.py) on 127.0.0.1 and a free port, serving a private folder
// with a certificate made for the test, which only the test trusts (CaFile).
// THttpProxyServer is a CONNECT proxy in front of it.

#include "tests/support/TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class THttpsTestServer {
public:
  explicit THttpsTestServer(const QString& certHost = QStringLiteral("127.0.0.1"));
  ~THttpsTestServer();
  bool Ok() const { return FPort != 0; }
  const QString& Error() const { return FError; }
  quint16 Port() const { return FPort; }
  // The server's certificate (its own root): trusting it trusts the server.
  QString CaFile() const { return FDir.File(QStringLiteral("cert.pem")); }
  // "https://127.0.0.1:<port>/" + path.
  QString Url(const QString& path = QString()) const;
  // Writes a served file; returns its path.
  QString Put(const QString& name, const QByteArray& data) const;
  // Answers path ("/name") with a redirect to location.
  void Redirect(const QString& path, const QString& location) const;
  // Answers path ("/name") only after Release(): a request that stays open.
  void Hold(const QString& path) const;
  void Release() const;
  // The paths requested so far, in order.
  QStringList Requests() const;

protected:
  THttpsTestServer(const QString& certHost, bool proxy);
  bool Start(const QStringList& extra);

  TTempDir FDir;
  QProcess FServer;
  quint16 FPort = 0;
  QString FError;
};

class THttpProxyServer : public THttpsTestServer {
public:
  THttpProxyServer();
  // The request heads it received, header lines joined by "|".
  QStringList Heads() const;
};
