/*
 * Runs a Python mail server as a child process and reads back what it leaves in one folder:
 * numbered .eml and .json files and a command log. The constructor makes the folder and the
 * certificate first, because the server gets their paths as arguments. The reading methods open
 * the files anew on each call.
 */
#include "tests/support/SmtpTestServer.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

TSmtpTestServer::TSmtpTestServer(TTestServerMode mode, const QString& certHost, const QString& mechanisms)
{
  FOut = FDir.Path() + QStringLiteral("/received");
  QDir().mkpath(FOut);
  // FPort stays 0 on this return, which makes Ok() false.
  if (!MakeTestCertificate(certHost, FDir.File("key.pem"), FDir.File("root.pem")))
    return;
  // Indexed by the enum's value, so the order must match TTestServerMode: StartTls is 1 and picks
  // "starttls".
  const char* modes[] = {"plain", "starttls", "implicit"};
  FPort = StartPythonServer(FServer,
                            {QStringLiteral(TN_SUPPORT_DIR "/smtp_server.py"), FOut, QString::fromLatin1(modes[int(mode)]),
                             FDir.File("root.pem"), FDir.File("key.pem"), mechanisms},
                            QString());
}

TSmtpTestServer::~TSmtpTestServer()
{
  StopPythonServer(FServer);
}

int TSmtpTestServer::MessageCount() const
{
  return int(QDir(FOut).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

QByteArray TSmtpTestServer::Message(int n) const
{
  return ReadWholeFile(FOut + QStringLiteral("/mail-%1.eml").arg(n));
}

QJsonObject TSmtpTestServer::Info(int n) const
{
  return QJsonDocument::fromJson(ReadWholeFile(FOut + QStringLiteral("/mail-%1.json").arg(n))).object();
}

QByteArray TSmtpTestServer::Commands() const
{
  return ReadWholeFile(FOut + QStringLiteral("/commands.log"));
}

QByteArray TSmtpTestServer::Parse(const QString& script, int n) const
{
  // The prelude reads stdin to its end, so the script must work on msg.
  const QString prelude = QStringLiteral(
      "import sys, email, email.policy\n"
      "msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)\n");
  const TToolResult r = RunPython(prelude + script, {}, Message(n));
  return r.ExitCode == 0 ? r.Out : QByteArray("python failed: ") + r.Err;
}
