/*
 * Runs openssl once to write an unencrypted key and a certificate valid for two days, with the
 * host as both common name and subject alternative name.
 */
#include "tests/support/TestCertificate.h"

#include "tests/support/ExternalTool.h"

#include <QRegularExpression>

bool MakeTestCertificate(const QString& certHost, const QString& keyFile, const QString& certFile, QString* error)
{
  const bool isIp = QRegularExpression(QStringLiteral("^[0-9.:]+$")).match(certHost).hasMatch();
  const QString san = (isIp ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + certHost;
  const TToolResult cert =
      RunTool(QStringLiteral("openssl"),
              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + certHost, "-addext",
               "subjectAltName=" + san, "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", keyFile, "-out",
               certFile});
  if (cert.ExitCode != 0 && error)
    *error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(cert.Err);
  return cert.ExitCode == 0;
}
