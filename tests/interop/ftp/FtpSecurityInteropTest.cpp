// Certificates, TLS refusals, retries and hostile listings against real servers.

#include "tests/interop/ftp/FtpSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks what the client refuses and when it stops: certificates it cannot verify, servers without
// TLS, uploads that keep failing, and listings with entries that point outside their folder. Most
// tests set up a server with one fault, let the client run into it, and then read the server's
// command log to see what was really sent. The certificate and TLS tests use this helper to show
// that a refusal came before any user name or password. The retry tests count STOR commands, and
// the listing test looks at the disk as well.
bool SentLogin(const QByteArray& commands)
{
  // The trailing space belongs to the match, so only a command followed by an argument counts.
  return commands.contains("USER ") || commands.contains("PASS ");
}

struct TCertCase {
  const char* Name;
  TFtpServerKind Kind;
  int SecureMode;
  const char* CertHost;  // the name the server's certificate is made for
  // When false, the client is built without the server's root certificate, so the chain cannot be
  // verified even if the host name fits.
  bool TrustRoot;
};

class CertificateRefusal : public testing::TestWithParam<TCertCase> {};

TEST_P(CertificateRefusal, RefusedBeforeAnyLogin)
{
  const TCertCase& c = GetParam();
  TN_REQUIRE_FTP_SERVER(c.Kind);
  TFtpTestServer server(c.Kind, QStringLiteral("127.0.0.1"), QString::fromLatin1(c.CertHost));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, c.SecureMode, c.TrustRoot);
  EXPECT_FALSE(ftp->DoConnect(2, true));
  // The text is compared whole, so both the wrong host and the unknown root must end in this same
  // message.
  EXPECT_EQ(ftp->IndyError(), QStringLiteral("Reported error: Error verifying server certificate"));
  EXPECT_FALSE(SentLogin(server.Commands())) << server.Commands().toStdString();
  // The fingerprint is kept although the connection was refused, so a caller can still show which
  // certificate was presented.
  EXPECT_FALSE(ftp->Fingerprint().isEmpty());
}

// Each row has a single fault. The first two trust the root but carry another host's name, and the
// last two have the right name but an unknown root.
const TCertCase CertCases[] = {
    {"OtherHostExplicit", TFtpServerKind::PyExplicit, 2, "other.example", true},
    {"OtherHostImplicit", TFtpServerKind::PyImplicit, 3, "other.example", true},
    {"UntrustedIfAvailable", TFtpServerKind::PyExplicit, 1, "127.0.0.1", false},
    {"UntrustedVsftpd", TFtpServerKind::Vsftpd, 2, "127.0.0.1", false},
};

INSTANTIATE_TEST_SUITE_P(Ftps, CertificateRefusal, testing::ValuesIn(CertCases),
                         [](const testing::TestParamInfo<TCertCase>& info) { return std::string(info.param.Name); });

TEST(FtpCertificates, Sha256PinAcceptsTheServerAndNoOther)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyExplicit);
  // The certificate is for another host and its root is not trusted, so nothing but the
  // fingerprint can make this connection succeed.
  TFtpTestServer server(TFtpServerKind::PyExplicit, QStringLiteral("127.0.0.1"), QStringLiteral("other.example"));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 2, false);
  ftp->VerifyPeerMode = 2;
  // The pin is given in lower case although the server reports it in upper case, so the comparison
  // must ignore case.
  ftp->PeerFingerprint = server.CertSha256().toLower();
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  EXPECT_EQ(ftp->Fingerprint().toUpper(), server.CertSha256());
  QByteArray listing;
  EXPECT_TRUE(ftp->GetFileList());
  ftp->Disconnect();

  auto other = MakeClient(server, 2, false);
  other->VerifyPeerMode = 2;
  other->PeerFingerprint = QString(server.CertSha256()).replace(0, 2, QStringLiteral("00"));
  EXPECT_FALSE(other->DoConnect(1, true));
}

TEST(FtpCertificates, TheUserCanAcceptACertificateTheChecksRefuse)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyExplicit);
  TFtpTestServer server(TFtpServerKind::PyExplicit);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 2, false);
  ftp->VerifyPeerMode = 1;
  TCertificateInfo shown;
  // The return value decides whether the connection goes on. The copy is kept so the checks below
  // can compare what the user was shown with the server's real certificate.
  ftp->OnConfirmCert = [&](const TCertificateInfo& info) {
    shown = info;
    return true;
  };
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  EXPECT_EQ(shown.Fingerprint.toUpper(), server.CertSha256());
  EXPECT_TRUE(shown.Issuer.contains(QStringLiteral("127.0.0.1"))) << shown.Issuer.toStdString();
  // A listing needs a data connection with its own TLS handshake, so the user's consent has to
  // hold beyond the control connection.
  EXPECT_TRUE(ftp->GetFileList()) << ftp->IndyError().toStdString();
  ftp->Disconnect();

  auto refusing = MakeClient(server, 2, false);
  refusing->VerifyPeerMode = 1;
  refusing->OnConfirmCert = [](const TCertificateInfo&) { return false; };
  EXPECT_FALSE(refusing->DoConnect(1, true));
}

TEST(FtpTls, IfAvailableNeverSendsThePasswordToAServerWithoutTls)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  // Mode 1 asks for TLS if the server has it. Here the server has none, and the client must stop
  // instead of going on in clear.
  auto ftp = MakeClient(server, 1);
  EXPECT_FALSE(ftp->DoConnect(1, true));
  EXPECT_TRUE(ftp->IndyError().contains(QStringLiteral("not sent in clear")));
  EXPECT_FALSE(SentLogin(server.Commands())) << server.Commands().toStdString();

  // Chosen plain FTP logs in.
  auto plain = MakeClient(server, 0);
  EXPECT_TRUE(plain->DoConnect(1, true)) << plain->IndyError().toStdString();
}

TEST(FtpRetries, AServerThatDropsEveryUploadEndsAfterTheCappedRetries)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("drop-data"));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  // A shorter limit than the 10 seconds of MakeClient, so that several failed tries still fit into
  // the 30 seconds checked below.
  ftp->ReadTimeout = 3000;
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  TMemoryStream data(RandomBytes(4 << 20));
  QElapsedTimer clock;
  clock.start();
  const int result = ftp->Flush(data, QStringLiteral("never.bin"));
  // The dropped connection may show up as a failed write or as a close by the server, depending on
  // when the client notices it.
  EXPECT_TRUE(result == FtpResult::WriteFailed || result == FtpResult::ClosedByServer) << result;
  EXPECT_LT(clock.elapsed(), 30000);
  const QByteArray log = ReadWholeFile(ftp->Logname);
  EXPECT_EQ(log.count("Trying to reconnect"), ftp->MaxRetries) << log.toStdString();
  // The first try is not a retry, so there is one STOR more than there are reconnections. With a
  // limit of 2 the server would see 3.
  EXPECT_EQ(server.Commands().count("STOR never.bin"), ftp->MaxRetries + 1);
}

TEST(FtpRetries, AnAbortStopsTheRepetitions)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("drop-data"));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  // The abort comes from inside the transfer, at its first progress report, while Flush is still
  // running.
  ftp->OnWork = [&](TExtFtp::TWorkDirection, qint64) { ftp->AbortTransfer(); };
  TMemoryStream data(RandomBytes(4 << 20));
  EXPECT_NE(ftp->Flush(data, QStringLiteral("never.bin")), 0);
  // The server drops the data here too, which would normally lead to retries. A single STOR shows
  // that the abort prevents them.
  EXPECT_EQ(server.Commands().count("STOR never.bin"), 1);
}

TEST(FtpRetries, ARefusedUploadIsNotRepeated)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("read-only"));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  TMemoryStream data(QByteArray("x"));
  EXPECT_EQ(ftp->Flush(data, QStringLiteral("no.txt")), FtpResult::WriteFailed);
  // A reply of 550 is a permanent refusal that a repetition would not change. The connection
  // itself is sound, so it also stays open.
  EXPECT_EQ(server.Commands().count("STOR no.txt"), 1);
  EXPECT_TRUE(ftp->IndyError().contains(QStringLiteral("550")));
  EXPECT_TRUE(ftp->Connected());
}

class HostileListing : public testing::TestWithParam<const char*> {};

TEST_P(HostileListing, DeletesNothingOutsideTheFolder)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                        QString::fromLatin1(GetParam()));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  const QString root = server.Root();
  // These folders and the files below are targets that a misleading entry could reach from inside
  // hostile. Only inside.txt really belongs to that folder.
  QDir().mkpath(root + QStringLiteral("/hostile"));
  QDir().mkpath(root + QStringLiteral("/up"));
  QDir().mkpath(root + QStringLiteral("/a"));
  for (const char* name : {"/outside.txt", "/a/b", "/up/keep.txt", "/hostile/inside.txt"}) {
    QFile f(root + QString::fromLatin1(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1");
  }
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  ASSERT_TRUE(ftp->ChangeToDir(QStringLiteral("hostile")));
  TFileList files;
  ASSERT_TRUE(ftp->GetFileList(files));
  // The one real file is all that may be left, so entries leading elsewhere have to be dropped
  // while the listing is read, before a deletion can use them.
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files.Name(0), QStringLiteral("inside.txt"));
  TDirectoryList dirs;
  ASSERT_TRUE(ftp->GetDirList(dirs));
  EXPECT_EQ(dirs.Count(), 0);
  ASSERT_TRUE(ftp->ChangeOneDirUp());
  int count = 0;
  ftp->DeleteTree(QStringLiteral("hostile"), false, count);
  // The return value of DeleteTree is not checked. What counts is that exactly one file went and
  // that the three outside survived.
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/hostile/inside.txt")));
  for (const char* name : {"/outside.txt", "/a/b", "/up/keep.txt"})
    EXPECT_TRUE(QFileInfo::exists(root + QString::fromLatin1(name))) << name;
  // Checked on the commands too, since an attempt to climb out of the folder could fail on the
  // server and leave no trace on disk.
  EXPECT_FALSE(server.Commands().contains("../")) << server.Commands().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Listings, HostileListing, testing::Values("", "no-mlsd"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // The name is chosen by the parameter's first character, because the
                           // parameters themselves cannot serve: a test name may be neither empty
                           // nor contain a hyphen.
                           return std::string(*info.param ? "List" : "Mlsd");
                         });

}  // namespace
