#pragma once
// A client for one of the test servers, and the data the tests move.

#include "foundation/Streams.h"
#include "services/ftp/FtpUtils.h"
#include "tests/support/FtpTestServer.h"

#include <QRandomGenerator>

#include <memory>

struct TFtpCase {
  const char* Name;
  TFtpServerKind Kind;
  int SecureMode;  // TFtpParams.SecureMode
};

// A client set up for server; the certificate of the server is trusted as
// a root unless trustRoot is false.
inline std::unique_ptr<TExtFtp> MakeClient(const TFtpTestServer& server, int secureMode, bool trustRoot = true,
                                           const QString& host = QStringLiteral("127.0.0.1"))
{
  auto ftp = trustRoot ? std::make_unique<TExtFtp>(server.CertFolder(), QStringLiteral("root.pem"), QString(), QString(), QString())
                       : std::make_unique<TExtFtp>();
  ftp->Host = host;
  ftp->Port = server.Port();
  ftp->Username = server.User();
  ftp->Password = server.Password();
  ftp->SetSecureTransfer(secureMode);
  ftp->ConnectTimeout = 5000;
  ftp->ReadTimeout = 10000;
  ftp->Logname = server.CertFolder() + QStringLiteral("TnFtp.log");
  ftp->SetWriteLogFile(true);
  return ftp;
}

inline QByteArray RandomBytes(qsizetype size, quint32 seed = 7)
{
  QByteArray data(size, Qt::Uninitialized);
  QRandomGenerator gen(seed);
  for (qsizetype i = 0; i + 4 <= size; i += 4) {
    const quint32 v = gen.generate();
    memcpy(data.data() + i, &v, 4);
  }
  for (qsizetype i = size & ~qsizetype(3); i < size; ++i)
    data[i] = char(gen.generate());
  return data;
}

#define TN_REQUIRE_FTP_SERVER(kind)                                                               \
  do {                                                                                            \
    if ((kind) == TFtpServerKind::Vsftpd ? !HaveVsftpd() : !HavePyftpdlib())                      \
      GTEST_SKIP() << "FTP server not installed";                                                 \
  } while (0)
