// Connection forms: active mode, IPv6, UTF-8 names, attempts and error texts.

#include "services/ftp/FtpConnect.h"
#include "tests/interop/ftp/FtpSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Covers how a session is opened, kept and ended: the kinds of data connection, IPv6, name
// mapping, repeated attempts, reconnection, opening from stored settings and time-outs. Most tests
// start their own server, set the client's options before DoConnect, and then check the result in
// the server's command log or on its disk. The tests for a closed port and a silent server need
// only a local socket. This helper binds port 0 on the IPv6 loopback address, so the system picks
// a free port and the result depends only on whether the address can be used.
bool HaveIpv6Loopback()
{
  QTcpServer probe;
  return probe.listen(QHostAddress(QStringLiteral("::1")), 0);
}

// Passive and Extended together decide which one of four commands sets up the data connection,
// whatever the server and TLS mode are.
struct TModeCase {
  const char* Name;
  TFtpServerKind Kind;
  int SecureMode;
  bool Passive;
  bool Extended;
};

class FtpDataModes : public testing::TestWithParam<TModeCase> {};

TEST_P(FtpDataModes, UploadAndListOverEachKindOfDataConnection)
{
  const TModeCase& c = GetParam();
  TN_REQUIRE_FTP_SERVER(c.Kind);
  TFtpTestServer server(c.Kind);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, c.SecureMode);
  // MakeClient leaves these two options alone, so they are set here, before the session starts.
  ftp->Passive = c.Passive;
  ftp->UseExts = c.Extended;
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  TMemoryStream data(RandomBytes(300000));
  ASSERT_EQ(ftp->Flush(data, QStringLiteral("d.bin")), 0) << ftp->IndyError().toStdString();
  ASSERT_TRUE(ftp->GetFileList()) << ftp->IndyError().toStdString();
  EXPECT_EQ(ftp->GetSize(QStringLiteral("d.bin")), 300000);
  const QByteArray commands = server.Commands();
  // With Passive false and Extended true, as in PyActiveExtendedTls, the inner choice gives EPRT.
  // With both true it gives EPSV.
  const char* expected = c.Passive ? (c.Extended ? "EPSV" : "PASV") : (c.Extended ? "EPRT" : "PORT");
  EXPECT_TRUE(commands.contains(expected)) << commands.toStdString();
}

// The rows cover PORT, EPRT, EPSV and PASV, and both active forms also run under TLS, where the
// server connects back to the client.
const TModeCase ModeCases[] = {
    {"PyActive", TFtpServerKind::PyPlain, 0, false, false},
    {"PyActiveExtendedTls", TFtpServerKind::PyExplicit, 2, false, true},
    {"PyPassiveExtended", TFtpServerKind::PyPlain, 0, true, true},
    {"VsftpdActiveTls", TFtpServerKind::Vsftpd, 2, false, false},
    {"VsftpdPassivePasv", TFtpServerKind::Vsftpd, 0, true, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, FtpDataModes, testing::ValuesIn(ModeCases),
                         [](const testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.Name); });

TEST(FtpConnection, Ipv6LoopbackWithTls)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyExplicit);
  if (!HaveIpv6Loopback())
    GTEST_SKIP() << "no IPv6 loopback here";
  // The server listens on the second argument and its certificate is made for the third. Both are
  // ::1, so the host name check can pass for the address the client dials.
  TFtpTestServer server(TFtpServerKind::PyExplicit, QStringLiteral("::1"), QStringLiteral("::1"));
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 2, true, QStringLiteral("::1"));
  ftp->UseIPv6 = true;
  // An IPv6 address contains colons itself, so it needs the brackets to keep it apart from the
  // port.
  EXPECT_EQ(ftp->ServerName(), QStringLiteral("ftps://[::1]:%1").arg(server.Port()));
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  TMemoryStream data(QByteArray("six by"));
  ASSERT_EQ(ftp->Flush(data, QStringLiteral("v6.txt")), 0) << ftp->IndyError().toStdString();
  EXPECT_TRUE(ftp->FtpFileExists(QStringLiteral("v6.txt")));
  // The reply to PASV has room for an IPv4 address only, so a passive transfer over IPv6 depends
  // on EPSV.
  EXPECT_TRUE(server.Commands().contains("EPSV"));
}

TEST(FtpConnection, Utf8NamesAndNameMapping)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  ftp->ReplaceChars = QStringLiteral(":");
  ftp->CaseMode = TTextChange::tcLower;
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  EXPECT_EQ(ftp->Encoding(), TFtpEncoding::feUtf8);
  ASSERT_TRUE(ftp->ForceDir(QStringLiteral("Grüße/Ünter")));
  TMemoryStream data(QByteArray("1"));
  ASSERT_EQ(ftp->Flush(data, QStringLiteral("Zeit 12:30.TXT")), 0) << ftp->IndyError().toStdString();
  // Case is changed in the folder names as well as the file name. The colon, U+003A, is stored as
  // a percent sign and four hex digits, so "Zeit 12:30.TXT" becomes "zeit 12%003a30.txt".
  EXPECT_TRUE(QFileInfo::exists(server.Root() + QStringLiteral("/grüße/ünter/zeit 12%003a30.txt")));
  ASSERT_TRUE(ftp->GetFileList());
  ASSERT_EQ(ftp->FileList().Count(), 1);
  // Listing turns the escape back into a colon, but the original case is lost. The lookup below
  // still finds the mixed-case name because it goes through the same mapping.
  EXPECT_EQ(ftp->FileList().Name(0), QStringLiteral("zeit 12:30.txt"));
  EXPECT_TRUE(ftp->FtpFileExists(QStringLiteral("Zeit 12:30.TXT")));
}

TEST(FtpConnection, AttemptsAgainstAClosedPortAndTheErrorTexts)
{
  // Listening and closing again yields a port number on which nothing answers, so each attempt is
  // refused at once.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  TTempDir dir;
  TExtFtp ftp;
  ftp.Host = QStringLiteral("127.0.0.1");
  ftp.Port = port;
  ftp.Username = QStringLiteral("u");
  ftp.Password = QStringLiteral("secret");
  ftp.Logname = dir.File(QStringLiteral("TnFtp.log"));
  ftp.SetWriteLogFile(true);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(ftp.DoConnect(3, true));
  // A refused loopback connection takes almost no time, so the 400 ms must come from the pauses
  // between the three attempts.
  EXPECT_GE(clock.elapsed(), 400);
  // Each call of IndyError moves on to the next message. This one gives the reported error and the
  // second gives the last FTP response, so the text is kept in a variable.
  const QString first = ftp.IndyError();
  EXPECT_TRUE(first.startsWith(QStringLiteral("Reported error: Could not connect to 127.0.0.1"))) << first.toStdString();
  EXPECT_FALSE(first.contains(u'\n'));
  EXPECT_TRUE(ftp.IndyError().startsWith(QStringLiteral("Last FTP response: ")));
  const QByteArray log = dir.Read(QStringLiteral("TnFtp.log"));
  EXPECT_EQ(log.count("Connecting to 127.0.0.1"), 3);
  EXPECT_TRUE(log.contains("Reported error: Could not connect"));
  EXPECT_FALSE(ftp.Connected());
}

TEST(FtpConnection, ReconnectReturnsToTheDirectoryAndALiveConnectionSendsNothing)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  ASSERT_TRUE(ftp->ForceDir(QStringLiteral("x/y")));
  const qsizetype before = server.Commands().size();
  EXPECT_TRUE(ftp->ReConnect(ftp->CurrentDir(), true, false));
  // An unchanged log size shows that a live connection is accepted as it is, without a login, a
  // change of folder or a probing command.
  EXPECT_EQ(server.Commands().size(), before);
  ftp->Disconnect();
  EXPECT_TRUE(ftp->ReConnect(QStringLiteral("/x/y"), true, false));
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/x/y"));
  TMemoryStream data(QByteArray("z"));
  // The bare name is resolved by the server, so finding the file in /x/y proves that the server's
  // folder was restored and not only the path the client remembers.
  EXPECT_EQ(ftp->Flush(data, QStringLiteral("z.txt")), 0);
  EXPECT_TRUE(QFileInfo::exists(server.Root() + QStringLiteral("/x/y/z.txt")));
}

}  // namespace

namespace {

TEST(FtpConnection, OpenFromTheSettingsAsksForAMissingPassword)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  TFtpParams par;
  ResetFtpParams(par);
  par.Host = QStringLiteral("127.0.0.1");
  par.Port = server.Port();
  par.Username = server.User();
  par.Directory = QStringLiteral("set/dir");
  QString asked;
  // The callback returns false when the user declines. An accepted password goes back through the
  // last parameter, as in the answer callback below.
  auto decline = [&](const QString&, const QString& text, QString&) {
    asked = text;
    return false;
  };
  TResult<std::unique_ptr<TExtFtp>> declined = OpenFtpConnection(par, decline, {});
  EXPECT_FALSE(declined);
  EXPECT_TRUE(declined.Error().isEmpty()) << declined.Error().toStdString();  // the user said no: nothing to show
  EXPECT_TRUE(asked.contains(QStringLiteral("for user: ftpuser"))) << asked.toStdString();
  // The question comes before the login, so declining it means that not even the user name is
  // sent.
  EXPECT_FALSE(server.Commands().contains("USER"));

  auto answer = [&](const QString&, const QString&, QString& password) {
    password = server.Password();
    return true;
  };
  TResult<std::unique_ptr<TExtFtp>> opened = OpenFtpConnection(par, answer, {});
  ASSERT_TRUE(opened) << opened.Error().toStdString();
  const std::unique_ptr<TExtFtp> ftp = opened.Take();
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/set/dir"));
  // The folder did not exist before, so opening the connection also creates the directory named in
  // the settings.
  EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/set/dir")).isDir());

  // A refused login is a failure with the server's answer in its message.
  auto wrong = [&](const QString&, const QString&, QString& password) {
    password = server.Password() + QStringLiteral("-wrong");
    return true;
  };
  // One attempt is enough here, since a wrong password would be refused again.
  par.ConnAttempts = 1;
  TResult<std::unique_ptr<TExtFtp>> refused = OpenFtpConnection(par, wrong, {});
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.Error().isEmpty());

  // A missing user name ends like a declined question: no connection and an empty error, although
  // the callback would have supplied a password.
  par.Username.clear();
  TResult<std::unique_ptr<TExtFtp>> noUser = OpenFtpConnection(par, answer, {});
  EXPECT_FALSE(noUser);
  EXPECT_TRUE(noUser.Error().isEmpty());
}

}  // namespace

namespace {

TEST(FtpTimes, CheckTimeStampAgainstTheListedTime)
{
  TN_REQUIRE_FTP_SERVER(TFtpServerKind::PyPlain);
  TFtpTestServer server(TFtpServerKind::PyPlain);
  ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
  auto ftp = MakeClient(server, 0);
  ASSERT_TRUE(ftp->DoConnect(1, true));
  TMemoryStream data(QByteArray("t"));
  ASSERT_EQ(ftp->Flush(data, QStringLiteral("t.txt")), 0);
  const QDateTime when = QDateTime(QDate(2023, 7, 1), QTime(8, 30, 0)).toLocalTime();
  // The last argument is false because the time is local, not UTC.
  ASSERT_TRUE(ftp->SetTimeStamp(QStringLiteral("t.txt"), DateTimeFromQt(when), false));
  // CheckTimeStamp compares with the times in this list, so the list has to be fetched after the
  // time was set.
  ASSERT_TRUE(ftp->GetFileList());
  const TDateTime t = DateTimeFromQt(when);
  const double second = 1.0 / 86400;
  TDateTime fdt = 0;
  // The tolerance is 2 seconds and includes its limit: t + 2 s counts as equal and gives 2. At t +
  // 3 s the given time is newer and gives 1, at t - 3 s it is older and gives 3, and a name not in
  // the list gives 0.
  EXPECT_EQ(ftp->CheckTimeStamp(QStringLiteral("t.txt"), t + 2 * second, 2, fdt, false), 2);
  EXPECT_NEAR(fdt, t, 0.001 * second);
  EXPECT_EQ(ftp->CheckTimeStamp(QStringLiteral("t.txt"), t + 3 * second, 2, fdt, false), 1);
  EXPECT_EQ(ftp->CheckTimeStamp(QStringLiteral("t.txt"), t - 3 * second, 2, fdt, false), 3);
  EXPECT_EQ(ftp->CheckTimeStamp(QStringLiteral("none.txt"), t, 2, fdt, false), 0);
}

}  // namespace

namespace {

TEST(FtpConnection, ASilentServerEndsWithTheResponseTimeOut)
{
  // The system completes the TCP connection for a listening socket even though nothing here
  // accepts it. The client therefore connects and then waits for a greeting that does not come.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  TExtFtp ftp;
  ftp.Host = QStringLiteral("127.0.0.1");
  ftp.Port = silent.serverPort();
  ftp.Username = QStringLiteral("u");
  // This limit lies far above the 5000 ms allowed below, so only the 300 ms read time-out can end
  // the wait in time.
  ftp.ConnectTimeout = 20000;
  ftp.ReadTimeout = 300;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(ftp.DoConnect(1, true));
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(ftp.IndyError().contains(QStringLiteral("timed out")));
}

}  // namespace
