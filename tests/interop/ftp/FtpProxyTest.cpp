// The login sequences through each kind of FTP proxy, against a scripted peer.

#include "tests/interop/ftp/FtpSupport.h"

#include <gtest/gtest.h>

namespace {

// Pins down the exact command order of a login through each proxy kind. The client connects to a
// local recorder posing as the proxy, while the real host travels only as text inside the
// commands. Each row holds the lines that the recorder must have seen, in order.
struct TProxyCase {
  const char* Name;
  TFtpProxyKind Kind;
  const char* Login;  // the lines up to the feature query
};

class FtpProxies : public testing::TestWithParam<TProxyCase> {};

TEST_P(FtpProxies, LogsInThroughTheProxy)
{
  TLoginRecorder proxy;
  ASSERT_NE(proxy.Port(), 0);
  TExtFtp ftp;
  ftp.Host = QStringLiteral("ftp.example.org");
  ftp.Port = 2100;
  ftp.Username = QStringLiteral("alice");
  ftp.Password = QStringLiteral("apw");
  ftp.ProxySettings.Kind = GetParam().Kind;
  ftp.ProxySettings.Host = QStringLiteral("127.0.0.1");
  ftp.ProxySettings.Port = proxy.Port();
  ftp.ProxySettings.User = QStringLiteral("pu");
  ftp.ProxySettings.Password = QStringLiteral("ppw");
  ASSERT_TRUE(ftp.DoConnect(1, true)) << ftp.IndyError().toStdString();
  ftp.Disconnect();
  QByteArray lines = proxy.Lines();
  // From FEAT on the session no longer depends on the proxy kind, so only the login before it is
  // compared.
  lines.truncate(lines.indexOf("FEAT"));
  EXPECT_EQ(lines, QByteArray(GetParam().Login));
}

// UserPass folds two logins into one: alice, pu and the host are joined by @ signs in USER, and
// the passwords apw and ppw follow in the same order in PASS.
const TProxyCase ProxyCases[] = {
    {"UserSite", TFtpProxyKind::UserSite, "USER pu\nPASS ppw\nUSER alice@ftp.example.org:2100\nPASS apw\n"},
    {"Site", TFtpProxyKind::Site, "USER pu\nPASS ppw\nSITE ftp.example.org:2100\nUSER alice\nPASS apw\n"},
    {"Open", TFtpProxyKind::Open, "USER pu\nPASS ppw\nOPEN ftp.example.org:2100\nUSER alice\nPASS apw\n"},
    {"UserPass", TFtpProxyKind::UserPass, "USER alice@pu@ftp.example.org:2100\nPASS apw@ppw\n"},
    {"Transparent", TFtpProxyKind::Transparent, "USER pu\nPASS ppw\nUSER alice\nPASS apw\n"},
    {"UserHostFireWallId", TFtpProxyKind::UserHostFireWallId, "USER alice@ftp.example.org:2100 pu\nPASS apw\nACCT ppw\n"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FtpProxies, testing::ValuesIn(ProxyCases),
                         [](const testing::TestParamInfo<TProxyCase>& info) { return std::string(info.param.Name); });

}  // namespace
