/*
 * Runs a Python server script over a private folder and steers it through files. The constructors
 * make the folder and, for the HTTPS kind, a certificate; Start then launches the script, and a
 * port of 0 means there is no server. Put, Redirect, Hold and Release write below root, while
 * Requests and Heads read the logs whose paths were given on the script's command line.
 */
#include "tests/support/HttpsTestServer.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/TestCertificate.h"

#include <QDir>

namespace {

QStringList Lines(const QByteArray& data)
{
  return QString::fromUtf8(data).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

THttpsTestServer::THttpsTestServer(const QString& certHost) : THttpsTestServer(certHost, false) {}

THttpsTestServer::THttpsTestServer(const QString& certHost, bool proxy)
{
  QDir().mkpath(FDir.File(QStringLiteral("root")));
  if (proxy) {
    // The proxy makes no certificate. Its one extra argument is the log that Heads() reads.
    Start({FDir.File(QStringLiteral("proxy.log"))});
    return;
  }
  // Without a certificate Start is not called, so FPort stays 0 and Ok() is false.
  if (MakeTestCertificate(certHost, FDir.File(QStringLiteral("key.pem")), CaFile(), &FError))
    Start({});
}

THttpsTestServer::~THttpsTestServer()
{
  StopPythonServer(FServer);
}

bool THttpsTestServer::Start(const QStringList& extra)
{
  FPort = StartPythonServer(FServer,
                            QStringList{QStringLiteral(TN_SUPPORT_DIR "/https_server.py"),
                                        FDir.File(QStringLiteral("root")), CaFile(), FDir.File(QStringLiteral("key.pem")),
                                        FDir.File(QStringLiteral("requests.log")), QStringLiteral("127.0.0.1")} +
                                extra,
                            FDir.File(QStringLiteral("server.err")), &FError);
  return FPort != 0;
}

QString THttpsTestServer::Url(const QString& path) const
{
  return QStringLiteral("https://127.0.0.1:%1/").arg(FPort) + path;
}

QString THttpsTestServer::Put(const QString& name, const QByteArray& data) const
{
  return FDir.Write(QStringLiteral("root/") + name, data);
}

void THttpsTestServer::Redirect(const QString& path, const QString& location) const
{
  // Earlier redirects are kept by writing the old content back with one more line: Redirect("/a",
  // "/b") adds "/a /b".
  const QByteArray old = FDir.Read(QStringLiteral("root/.redirects"));
  FDir.Write(QStringLiteral("root/.redirects"), old + (path + u' ' + location + u'\n').toUtf8());
}

void THttpsTestServer::Hold(const QString& path) const
{
  const QByteArray old = FDir.Read(QStringLiteral("root/.hold"));
  FDir.Write(QStringLiteral("root/.hold"), old + (path + u'\n').toUtf8());
}

void THttpsTestServer::Release() const
{
  // The file is empty, so its existence alone is the signal.
  FDir.Write(QStringLiteral("root/.release"), QByteArray());
}

QStringList THttpsTestServer::Requests() const
{
  return Lines(FDir.Read(QStringLiteral("requests.log")));
}

THttpProxyServer::THttpProxyServer() : THttpsTestServer(QString(), true) {}

QStringList THttpProxyServer::Heads() const
{
  return Lines(FDir.Read(QStringLiteral("proxy.log")));
}
