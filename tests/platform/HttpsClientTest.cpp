// The HTTPS client against a real server on 127.0.0.1 whose certificate
// only the test trusts: bodies arrive whole in every transfer form, and
// anything but a verified https connection is refused before a request.
#include "platform/net/HttpsClient.h"

#include "tests/support/HttpsTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificate.h"

#include <gtest/gtest.h>

namespace {

// The alphabet repeats every 26 bytes, so a lost, doubled or swapped piece of the body shows in
// the comparison unless it shifts the data by a multiple of 26.
QByteArray Payload()
{
  QByteArray data;
  for (int i = 0; i < 300000; ++i)
    data += char('a' + i % 26);
  return data;
}

class HttpsClient : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test goes on without a server.
  void SetUp() override
  {
    ASSERT_TRUE(FServer.Ok()) << FServer.Error().toStdString();
    FServer.Put("data.bin", Payload());
    FServer.Put("small.txt", "6.3.12.0|build\r\n");
  }
  // Options that accept the test server's certificate; a client without this CaFile has to refuse
  // it.
  THttpsOptions Trusted() const
  {
    THttpsOptions o;
    o.CaFile = FServer.CaFile();
    return o;
  }
  THttpsTestServer FServer;
};

struct TFetchCase {
  const char* Name;
  const char* Path;
};

// Joins the server fixture with the table parameter, so each form of transfer gets a fresh server.
class HttpsFetch : public HttpsClient, public ::testing::WithParamInterface<TFetchCase> {};

TEST_P(HttpsFetch, DeliversTheWholeBody)
{
  // One target is a full address and the other only a name, which the client must resolve against
  // the address it asked: /relative leads to /data.bin.
  FServer.Redirect("/moved", FServer.Url("data.bin"));
  FServer.Redirect("/relative", "data.bin");
  THttpsClient client(Trusted());
  QByteArray body;
  qint64 lastDone = 0;
  // The body arrives in pieces of n bytes. The second callback keeps just the latest progress
  // value, which has to end at the full size.
  ASSERT_TRUE(client.Get(FServer.Url(GetParam().Path), [&](const char* d, qint64 n) {
    body.append(d, n);
    return true;
  }, [&](qint64 done, qint64) { lastDone = done; }))
      << client.LastError().toStdString();
  EXPECT_EQ(body, Payload());
  EXPECT_EQ(lastDone, Payload().size());
  EXPECT_EQ(client.Status(), 200);
  // After a redirect the final address is the target's, not the one asked for. The chunked form is
  // not redirected and keeps its query.
  EXPECT_EQ(client.FinalUrl(), FServer.Url("data.bin") + (QString(GetParam().Path).contains('?') ? "?chunked" : ""));
}

INSTANTIATE_TEST_SUITE_P(Forms, HttpsFetch,
                         ::testing::Values(TFetchCase{"length", "data.bin"}, TFetchCase{"chunked", "data.bin?chunked"},
                                           TFetchCase{"redirect", "moved"}, TFetchCase{"relative", "relative"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HttpsClient, RefusesWhatIsNotAVerifiedHttpsAnswer)
{
  TTempDir tmp;
  // A well-formed certificate that has nothing to do with the server, used below as the wrong
  // root.
  ASSERT_TRUE(MakeTestCertificate("localhost", tmp.File("k.pem"), tmp.File("other.pem")));
  FServer.Redirect("/to-plain", QString("http://127.0.0.1:%1/small.txt").arg(FServer.Port()));
  struct TCase {
    const char* Name;
    QString Url;
    QString CaFile;
    const char* Error;
  };
  // The order of the rows matters, because the request list checked after the loop follows it. The
  // plain address is refused before connecting and the two certificate cases fail in the
  // handshake, so only the second and the last row leave a request.
  const TCase cases[] = {
      {"plain http", QString("http://127.0.0.1:%1/small.txt").arg(FServer.Port()), FServer.CaFile(),
       "only https addresses"},
      {"redirect to plain http", FServer.Url("to-plain"), FServer.CaFile(), "only https addresses"},
      {"untrusted certificate", FServer.Url("small.txt"), QString(), "refused"},
      {"other root", FServer.Url("small.txt"), tmp.File("other.pem"), "refused"},
      {"missing file", FServer.Url("none.txt"), FServer.CaFile(), "404"},
  };
  for (const TCase& c : cases) {
    THttpsOptions o;
    o.CaFile = c.CaFile;
    THttpsClient client(o);
    QByteArray body;
    EXPECT_FALSE(client.GetText(c.Url, &body)) << c.Name;
    EXPECT_TRUE(client.LastError().contains(c.Error)) << c.Name << ": " << client.LastError().toStdString();
    // No answer text may reach the caller on failure, not even the page of a redirect or a 404.
    EXPECT_TRUE(body.isEmpty()) << c.Name;
  }
  // Neither refused certificate got a request; the plain address was never asked.
  EXPECT_EQ(FServer.Requests(), QStringList({"/to-plain", "/none.txt"}));
}

TEST_F(HttpsClient, CertificateMustNameTheHost)
{
  // This certificate names localhost only. Asked by the number address it is refused although its
  // root is trusted, and the same server on the same port is accepted by name.
  THttpsTestServer named("localhost");
  ASSERT_TRUE(named.Ok()) << named.Error().toStdString();
  named.Put("small.txt", "x");
  THttpsOptions o;
  o.CaFile = named.CaFile();
  THttpsClient client(o);
  QByteArray body;
  EXPECT_FALSE(client.GetText(named.Url("small.txt"), &body));
  EXPECT_TRUE(client.LastError().contains("refused")) << client.LastError().toStdString();
  const QString byName = QString("https://localhost:%1/small.txt").arg(named.Port());
  EXPECT_TRUE(client.GetText(byName, &body)) << client.LastError().toStdString();
  EXPECT_EQ(body, "x");
}

TEST_F(HttpsClient, TextLargerThanAllowedFails)
{
  THttpsClient client(Trusted());
  QByteArray body;
  // The body has 300000 bytes against a limit of 1000.
  EXPECT_FALSE(client.GetText(FServer.Url("data.bin"), &body, 1000));
  EXPECT_TRUE(client.LastError().contains("larger than 1000")) << client.LastError().toStdString();
}

TEST_F(HttpsClient, ProxyTunnelsTheConnectionAndGetsCredentialsOnlyWhenBothAreSet)
{
  THttpProxyServer proxy;
  ASSERT_TRUE(proxy.Ok()) << proxy.Error().toStdString();
  struct TCase {
    QString User;
    QString Password;
    QString Authorization;
  };
  // The first password contains a colon on purpose: Basic credentials are split at the first
  // colon, so "me:s3cret:x" still means user "me". The second row has a user but no password, and
  // no header may be sent.
  const TCase cases[] = {
      {"me", "s3cret:x", "Proxy-Authorization: Basic " + QString::fromLatin1(QByteArray("me:s3cret:x").toBase64())},
      {"me", "", ""},
  };
  for (const TCase& c : cases) {
    // The trust settings stay those of the target server, since TLS runs through the tunnel to it
    // and not to the proxy.
    THttpsOptions o = Trusted();
    o.Proxy = {"127.0.0.1", proxy.Port(), c.User, c.Password};
    THttpsClient client(o);
    QByteArray body;
    ASSERT_TRUE(client.GetText(FServer.Url("small.txt"), &body)) << client.LastError().toStdString();
    EXPECT_EQ(body, "6.3.12.0|build\r\n");
    // The proxy gathers heads over both rounds, so the newest one belongs to this case.
    const QString head = proxy.Heads().last();
    EXPECT_TRUE(head.startsWith(QString("CONNECT 127.0.0.1:%1 HTTP/1.1|").arg(FServer.Port()))) << head.toStdString();
    EXPECT_EQ(head.contains("Proxy-Authorization"), !c.Authorization.isEmpty()) << head.toStdString();
    if (!c.Authorization.isEmpty())
      EXPECT_TRUE(head.contains(c.Authorization)) << head.toStdString();
    EXPECT_FALSE(head.contains("small.txt")) << "the path stays inside the tunnel";
  }
}

TEST(HttpsUrl, PartsOfAddresses)
{
  struct TCase {
    const char* Url;
    bool Ok;
    const char* Host;
    int Port;
    const char* Target;
  };
  // Without a port 443 is used, and without a path "/". The scheme may be in capitals, the
  // brackets of an IPv6 address are taken off, and the fragment is not part of the target. Other
  // schemes, credentials in the address and an empty host are refused.
  const TCase cases[] = {
      {"https://example.org/a/b.ver", true, "example.org", 443, "/a/b.ver"},
      {"HTTPS://example.org:8443", true, "example.org", 8443, "/"},
      {"https://[::1]:9/x?y=1#frag", true, "::1", 9, "/x?y=1"},
      {"http://example.org/", false, "", 0, ""},
      {"ftp://example.org/", false, "", 0, ""},
      {"https://user:pw@example.org/", false, "", 0, ""},
      {"https:///nohost", false, "", 0, ""},
      {"example.org/x", false, "", 0, ""},
  };
  for (const TCase& c : cases) {
    const THttpsUrl u = ParseHttpsUrl(c.Url);
    EXPECT_EQ(u.Ok, c.Ok) << c.Url;
    // For a refused address only the flag counts; its other parts are not compared.
    if (!c.Ok)
      continue;
    EXPECT_EQ(u.Host, c.Host) << c.Url;
    EXPECT_EQ(u.Port, c.Port) << c.Url;
    EXPECT_EQ(u.Target, c.Target) << c.Url;
  }
}

}  // namespace
