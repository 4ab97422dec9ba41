/*
 * Sends mail with TmMailer to an SMTP test server on this machine and compares both ends: the
 * mailer's return value and ErrorList against the commands, messages and session facts the server
 * recorded. A sending test starts the server, builds a mailer, fills it with Aim and calls Send.
 * Aim overwrites login, sender, recipients, subject and body, so a test makes its own changes
 * after it. Received mail is judged by Python snippets run over the parsed message. The tests of
 * list parsing need no server.
 */
#include "platform/net/NetSocket.h"
#include "services/mail/MailSettings.h"
#include "services/mail/Mailer.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

namespace {

// A mailer aimed at the test server, trusting its certificate.
void Aim(TmMailer& m, const TSmtpTestServer& server, TSecTransfer tls, bool login = true)
{
  // The host check compares this with the name in the server's certificate: a server made for
  // other.example is refused unless a matching pin replaces the check.
  m.Host = QStringLiteral("127.0.0.1");
  m.Port = server.Port();
  m.SecureTransfer = tls;
  m.TimeoutMs = 10000;
  // Tests on a server without TLS pass false: with a login set and stExplicit asked for, Send
  // gives up rather than log in over a plain connection.
  if (login) {
    m.UserId = QString::fromLatin1(TSmtpTestServer::User);
    m.Password = QString::fromLatin1(TSmtpTestServer::Password);
  }
  m.From = {QStringLiteral("Tarnwick"), QStringLiteral("backup@example.org")};
  m.SetRecipients(QStringLiteral("admin@example.org"));
  m.Subject = QStringLiteral("Report");
  m.ContentType = TContentType::ctUtf8;
  // A line with just a dot ends the data in SMTP, so the second line arrives only if the mailer
  // doubles that dot; the umlauts need the UTF-8 type set above.
  m.Body = {QStringLiteral("first line"), QStringLiteral("."), QStringLiteral("äöü last")};
}

// The server must exist first, since its CertFolder holds the root.pem that this mailer accepts as
// a root.
TmMailer Trusting(const TSmtpTestServer& server)
{
  return TmMailer(server.CertFolder(), QStringLiteral("root.pem"), QStringLiteral("none.crt"),
                  QStringLiteral("none.key"), QString());
}

QString Errors(const TmMailer& m)
{
  QStringList out;
  for (const TSendError& e : m.ErrorList())
    out += QString::number(int(e.ErrType)) + u' ' + e.ErrMsg;
  return out.join(u'\n');
}

}  // namespace

struct TSecureCase {
  TTestServerMode Server;
  TSecTransfer Tls;
  // Comma separated list for the server; the first one is expected in use, so "PLAIN" must lead to
  // AUTH PLAIN.
  const char* Mechanisms;
};

class MailerSecure : public testing::TestWithParam<TSecureCase> {};

TEST_P(MailerSecure, DeliversWithLoginOverTls)
{
  const TSecureCase c = GetParam();
  TSmtpTestServer server(c.Server, QStringLiteral("127.0.0.1"), QString::fromLatin1(c.Mechanisms));
  ASSERT_TRUE(server.Ok());
  TmMailer m = Trusting(server);
  Aim(m, server, c.Tls);
  ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_TRUE(server.Info().value("login").toBool());
  EXPECT_TRUE(server.Info().value("tls").toBool());
  EXPECT_TRUE(server.Commands().contains("AUTH " + QByteArray(c.Mechanisms).split(',').first()));
  // Mail lines end in CR LF, so the snippet strips chr(13) before the comparison, and end='' keeps
  // print from adding another line end.
  EXPECT_EQ(server.Parse("print(msg['Subject']); print(msg.get_content_type()); print(msg.get_content().replace(chr(13), ''), end='')"),
            QByteArray("Report\ntext/plain\nfirst line\n.\näöü last\n"));
}

INSTANTIATE_TEST_SUITE_P(Modes, MailerSecure,
                         testing::Values(TSecureCase{TTestServerMode::StartTls, TSecTransfer::stExplicit, "LOGIN"},
                                         TSecureCase{TTestServerMode::StartTls, TSecTransfer::stRequired, "PLAIN"},
                                         TSecureCase{TTestServerMode::Implicit, TSecTransfer::stImplicit, "PLAIN"},
                                         TSecureCase{TTestServerMode::Implicit, TSecTransfer::stImplicit, "LOGIN"}));

// The root is known through Trusting, so only the name differs: the certificate is for
// other.example, the connection goes to 127.0.0.1. Both ways of starting TLS must stop with one
// seNoSecure error.
TEST(Mailer, CertificateForAnotherHostIsRefusedBeforeLogin)
{
  for (auto [mode, tls] : {std::pair{TTestServerMode::StartTls, TSecTransfer::stExplicit},
                           std::pair{TTestServerMode::Implicit, TSecTransfer::stImplicit}}) {
    TSmtpTestServer server(mode, QStringLiteral("other.example"));
    ASSERT_TRUE(server.Ok());
    TmMailer m = Trusting(server);
    Aim(m, server, tls);
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1);
    EXPECT_EQ(m.ErrorList()[0].ErrType, TSendErrorType::seNoSecure) << Errors(m).toStdString();
    EXPECT_TRUE(m.ErrorList()[0].ErrMsg.contains(QStringLiteral("Certificate"))) << Errors(m).toStdString();
    // Aim did set a login, so the missing AUTH shows that the session ended before any credentials
    // went out.
    EXPECT_FALSE(server.Commands().contains("AUTH"));
    EXPECT_EQ(server.MessageCount(), 0);
  }
}

TEST(Mailer, UntrustedCertificateIsRefused)
{
  TSmtpTestServer server(TTestServerMode::Implicit);
  ASSERT_TRUE(server.Ok());
  TmMailer m;  // the system's roots only
  Aim(m, server, TSecTransfer::stImplicit);
  EXPECT_FALSE(m.Send());
  EXPECT_EQ(server.MessageCount(), 0);
}

// One server takes three mailers in turn. The first two carry a login and fail for stExplicit and
// stRequired alike; the third also uses stExplicit but has no login and gets through. Credentials
// thus decide whether stExplicit may fall back to a plain connection.
TEST(Mailer, NoCredentialsInClearWhenTlsIsNotOffered)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  for (TSecTransfer tls : {TSecTransfer::stExplicit, TSecTransfer::stRequired}) {
    TmMailer m = Trusting(server);
    Aim(m, server, tls);
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1);
    EXPECT_EQ(m.ErrorList()[0].ErrType, TSendErrorType::seNoSecure);
  }
  EXPECT_FALSE(server.Commands().contains("AUTH"));
  EXPECT_EQ(server.MessageCount(), 0);
  // Without a login "if available" goes plain.
  TmMailer m = Trusting(server);
  Aim(m, server, TSecTransfer::stExplicit, false);
  EXPECT_TRUE(m.Send()) << Errors(m).toStdString();
  EXPECT_EQ(server.MessageCount(), 1);
  EXPECT_FALSE(server.Info().value("tls").toBool());
}

// Aim sets both credentials, so the password is cleared after it. A user name alone starts no
// login, and the mail is still delivered.
TEST(Mailer, UserWithoutPasswordSendsWithoutLogin)
{
  TSmtpTestServer server(TTestServerMode::StartTls);
  ASSERT_TRUE(server.Ok());
  TmMailer m = Trusting(server);
  Aim(m, server, TSecTransfer::stRequired);
  m.Password.clear();
  EXPECT_TRUE(m.Send()) << Errors(m).toStdString();
  EXPECT_FALSE(server.Info().value("login").toBool());
}

TEST(Mailer, WrongPasswordFailsAuthentication)
{
  TSmtpTestServer server(TTestServerMode::StartTls);
  ASSERT_TRUE(server.Ok());
  TmMailer m = Trusting(server);
  Aim(m, server, TSecTransfer::stRequired);
  m.Password = QStringLiteral("wrong");
  EXPECT_FALSE(m.Send());
  ASSERT_EQ(m.ErrorList().size(), 1);
  EXPECT_EQ(m.ErrorList()[0].ErrMsg, QStringLiteral("Authentication Failed"));
  EXPECT_EQ(server.MessageCount(), 0);
}

TEST(Mailer, HeaderTextsCannotAddHeadersAndNonAsciiIsEncoded)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TmMailer m;
  Aim(m, server, TSecTransfer::stNone, false);
  m.Subject = QStringLiteral("Sicherung \u00fcber Nacht \u2013 \u65e5\u672c\r\nBcc: x@y");
  m.From = {QStringLiteral("J\u00f6rg\r\nBcc: z@y"), QStringLiteral("backup@example.org")};
  m.AddExtraHeader(QStringLiteral("Reply-To"), QStringLiteral("reply@example.org\r\nBcc: w@y"));
  ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
  const QByteArray raw = server.Message();
  // Looks for a header at the start of a line; the words Bcc: inside another header's value are
  // allowed.
  EXPECT_FALSE(raw.contains("\r\nBcc:"));
  EXPECT_TRUE(raw.contains("Subject: =?UTF-8?B?"));
  // The parser decodes the headers again: each CR LF must have become one space, so the sender's
  // name reads back as one line ending in "Bcc: z@y". The empty list shows that no bcc header
  // exists in any letter case.
  EXPECT_EQ(server.Parse("print(sorted(k for k in msg.keys() if k.lower() == 'bcc')); print(msg['Subject']);"
                         "print(msg['From'].addresses[0].display_name)"),
            QString::fromUtf8("[]\nSicherung \u00fcber Nacht \u2013 \u65e5\u672c Bcc: x@y\nJ\u00f6rg Bcc: z@y\n")
                .toUtf8());
  EXPECT_EQ(server.Info().value("to").toArray().size(), 1);
}

TEST(Mailer, AttachmentsByTypeReachTheServerByteForByte)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TTempDir dir;
  QByteArray log = "\xEF\xBB\xBFline one\r\n.\r\nline \xC3\xA4\r\n";
  QByteArray binary;
  // 7 and 256 share no factor, so i * 7 cut to a byte takes all 256 values before repeating, NUL,
  // CR and LF among them.
  for (int i = 0; i < 5000; ++i)
    binary += char(i * 7);
  const QString logFile = dir.Write("run.log", log);
  const QString zipFile = dir.Write("run.zip", binary);
  const QString other = dir.Write("notes one.txt", "no line end");
  TmMailer m;
  Aim(m, server, TSecTransfer::stNone, false);
  // An attachment is a path with an optional type after a bar. A full text type with charset goes
  // as 8bit, the short form zip becomes application/zip in base64, and without a type notes
  // one.txt is sent as text/plain in base64.
  m.Attachments = {logFile + QStringLiteral("|text/plain; charset=utf-8"), zipFile + QStringLiteral("|zip"), other};
  ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
  // get_payload(decode=True) undoes the transfer encoding, so the hashes cover the files' original
  // bytes.
  const QByteArray parsed = server.Parse(
      "import hashlib\n"
      "for p in msg.iter_attachments():\n"
      "  print(p.get_filename(), p.get_content_type(), p['Content-Transfer-Encoding'],"
      " hashlib.sha256(p.get_payload(decode=True)).hexdigest())\n");
  auto sha = [](const QByteArray& d) { return QCryptographicHash::hash(d, QCryptographicHash::Sha256).toHex(); };
  EXPECT_EQ(parsed, "run.log text/plain 8bit " + sha(log) + "\nrun.zip application/zip base64 " + sha(binary) +
                        "\nnotes one.txt text/plain base64 " + sha("no line end") + "\n");
}

TEST(Mailer, RefusedRecipientsAreListedAndTheOthersServed)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TmMailer m;
  Aim(m, server, TSecTransfer::stNone, false);
  m.SetRecipients(QStringLiteral("refuse1@example.org,admin@example.org,refuse2@example.org"));
  m.ContinueOnFailedRecipient = true;
  EXPECT_FALSE(m.Send());
  ASSERT_EQ(m.ErrorList().size(), 2) << Errors(m).toStdString();
  EXPECT_EQ(m.ErrorList()[0].ErrType, TSendErrorType::seFailedRecipient);
  EXPECT_EQ(m.ErrorList()[1].ErrMsg, QStringLiteral("refuse2@example.org"));
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Info().value("to").toArray().size(), 1);

  // With the flag off a refused address stops the whole mail, and the count stays at 1 from the
  // first send.
  m.ContinueOnFailedRecipient = false;
  EXPECT_FALSE(m.Send());
  EXPECT_EQ(server.MessageCount(), 1);
}

TEST(Mailer, ConnectionLogHidesTheLogin)
{
  TTempDir dir;
  for (const char* mech : {"LOGIN", "PLAIN"}) {
    TSmtpTestServer s(TTestServerMode::StartTls, QStringLiteral("127.0.0.1"), QString::fromLatin1(mech));
    ASSERT_TRUE(s.Ok());
    TmMailer m = Trusting(s);
    Aim(m, s, TSecTransfer::stRequired);
    m.Logname = dir.File(QStringLiteral("smtp-%1.log").arg(mech));
    m.WriteLogFile = true;
    ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
    const QByteArray text = ReadWholeFile(m.Logname);
    // Shows that the session was logged at all; with an empty log the checks for absent secrets
    // would prove nothing.
    EXPECT_TRUE(text.contains("EHLO Test"));
    EXPECT_TRUE(text.contains("****"));
    // LOGIN sends user and password as separate base64 strings, PLAIN one base64 string of NUL,
    // user, NUL, password, so each form is searched for. The first NUL is built with a count
    // because a C string would end at it.
    for (const QByteArray& secret :
         {QByteArray(TSmtpTestServer::Password), QByteArray(TSmtpTestServer::Password).toBase64(),
          QByteArray(TSmtpTestServer::User).toBase64(),
          (QByteArray(1, '\0') + TSmtpTestServer::User + '\0' + TSmtpTestServer::Password).toBase64()})
      EXPECT_FALSE(text.contains(secret)) << mech;
  }
}

TEST(Mailer, ProgressEventsEndAtTheMessageSize)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TmMailer m;
  Aim(m, server, TSecTransfer::stNone, false);
  // -1 is no valid size: if OnBeginSend is not called, the check for max above 0 fails, and two
  // untouched values cannot pass as equal.
  qint64 max = -1;
  qint64 last = -1;
  bool ended = false;
  m.OnBeginSend = [&](TmMailer&, TWorkMode, qint64 n) { max = n; };
  m.OnSending = [&](TmMailer&, TWorkMode, qint64 n) { last = n; };
  m.OnEndSend = [&](TmMailer&, TWorkMode) { ended = true; };
  ASSERT_TRUE(m.Send());
  EXPECT_GT(max, 0);
  EXPECT_EQ(last, max);
  EXPECT_TRUE(ended);
}

// The default mailer does not know the server's root, and the certificate names another host, so
// the chain and name checks would both fail. A wrong pin is still refused; a matching one is
// enough by itself.
TEST(Mailer, PinnedCertificateReplacesTheChainCheck)
{
  TSmtpTestServer server(TTestServerMode::Implicit, QStringLiteral("other.example"));
  ASSERT_TRUE(server.Ok());
  const TToolResult der =
      RunTool(QStringLiteral("openssl"), {"x509", "-in", server.CertFolder() + "root.pem", "-outform", "DER"});
  ASSERT_EQ(der.ExitCode, 0);
  TmMailer m;
  Aim(m, server, TSecTransfer::stImplicit);
  m.SetCertificatePins({QByteArray(64, '0')});
  EXPECT_FALSE(m.Send());
  EXPECT_EQ(server.MessageCount(), 0);
  m.SetCertificatePins({CertificateDigest(der.Out).toUpper()});
  EXPECT_TRUE(m.Send()) << Errors(m).toStdString();
  EXPECT_EQ(server.MessageCount(), 1);
}

// A recipient list as the dialogs store it: items separated by commas
// outside double quotes, each with or without a display name.
struct TListCase {
  const char* Name;
  const char* List;
  // Entries after splitting, without their outer quotes. Names and Addresses run parallel to it,
  // with "" where an entry has no display name.
  QStringList Items;
  QStringList Names;
  QStringList Addresses;
};

class MailerRecipientList : public testing::TestWithParam<TListCase> {};

TEST_P(MailerRecipientList, ItemsNamesAndAddresses)
{
  const TListCase& c = GetParam();
  EXPECT_EQ(SplitMailList(QString::fromUtf8(c.List)), c.Items);
  EXPECT_EQ(SplitMailList(JoinMailList(c.Items)), c.Items);  // written back, read again
  TmMailer m;
  m.SetRecipients(QString::fromUtf8(c.List));
  QStringList names, addresses;
  for (const TMailAddressItem& r : m.Recipients) {
    names << r.Name;
    addresses << r.Address;
  }
  EXPECT_EQ(names, c.Names);
  EXPECT_EQ(addresses, c.Addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MailerRecipientList,
    testing::Values(
        TListCase{"BareAddresses", " ops@example.org , ,al@example.org", {"ops@example.org", "al@example.org"},
                  {"", ""}, {"ops@example.org", "al@example.org"}},
        TListCase{"QuotedDisplayName", "ops@example.org,\"Jo Bloggs <jo@example.org>\"",
                  {"ops@example.org", "Jo Bloggs <jo@example.org>"}, {"", "Jo Bloggs"},
                  {"ops@example.org", "jo@example.org"}},
        TListCase{"CommaInTheName", "\"Bloggs, Jo <jo@example.org>\",<al@example.org>",
                  {"Bloggs, Jo <jo@example.org>", "<al@example.org>"}, {"Bloggs, Jo", ""},
                  {"jo@example.org", "al@example.org"}},
        TListCase{"QuotedNameBeforeTheAddress", "\"Bloggs, Jo\" <jo@example.org>",
                  {"\"Bloggs, Jo\" <jo@example.org>"}, {"Bloggs, Jo"}, {"jo@example.org"}},
        TListCase{"DoubledQuotes", "\"Jo \"\"the box\"\" <jo@example.org>\"", {"Jo \"the box\" <jo@example.org>"},
                  {"Jo \"the box\""}, {"jo@example.org"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Mailer, DisplayNamesGoToTheHeaderAndBareAddressesToTheServer)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TmMailer m;
  Aim(m, server, TSecTransfer::stNone, false);
  // The server refuses anything but local@domain in RCPT.
  m.SetRecipients(QStringLiteral("ops@example.org,\"Jo Bloggs <jo@example.org>\",\"Bloggs, Al <al@example.org>\""));
  ASSERT_TRUE(m.Send()) << Errors(m).toStdString();
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Info().value("to").toArray().toVariantList(),
            QVariantList({"ops@example.org", "jo@example.org", "al@example.org"}));
  // The header must quote or encode the name "Bloggs, Al", since its bare comma would separate two
  // addresses for the parser.
  EXPECT_EQ(server.Parse("for a in msg['To'].addresses: print(a.display_name + '|' + a.addr_spec)"),
            "|ops@example.org\nJo Bloggs|jo@example.org\nBloggs, Al|al@example.org\n");
}

TEST(Mailer, ARefusedRecipientDoesNotStopTheMailToTheOthers)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TmMailer m;
  Aim(m, server, TSecTransfer::stNone, false);
  m.ContinueOnFailedRecipient = true;
  m.SetRecipients(QStringLiteral("refused@example.org,\"Jo Bloggs <jo@example.org>\",not an address"));
  EXPECT_FALSE(m.Send());
  EXPECT_TRUE(m.Delivered());
  ASSERT_EQ(m.ErrorList().size(), 2) << Errors(m).toStdString();
  EXPECT_EQ(m.ErrorList()[0].ErrMsg, "refused@example.org");
  EXPECT_EQ(m.ErrorList()[1].ErrMsg, "not an address");
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Info().value("to").toArray().toVariantList(), QVariantList({"jo@example.org"}));

  // The same mailer sends again, so Delivered must go back from true to false.
  m.SetRecipients(QStringLiteral("refused@example.org"));
  EXPECT_FALSE(m.Send());
  EXPECT_FALSE(m.Delivered());
  EXPECT_EQ(server.MessageCount(), 1);
}

// The main program's list with its marks: "#" after errors only, "*" off;
// entries with commas keep them when written back.
TEST(MailRecipientEntries, MarksAndQuotedEntriesGoBothWays)
{
  // The mark stands before the opening quote, and an entry without a mark is rsOn. The comma in
  // the first entry is why it needs quotes.
  const QString stored = "#\"Night, Ops <ops@example.org>\",*al@example.org,Jo Bloggs <jo@example.org>";
  const QList<TRecipientEntry> entries = ParseRecipients(stored);
  const QList<TRecipientEntry> expected{{"Night, Ops <ops@example.org>", TRecipientState::rsOnError},
                                        {"al@example.org", TRecipientState::rsOff},
                                        {"Jo Bloggs <jo@example.org>", TRecipientState::rsOn}};
  EXPECT_EQ(entries, expected);
  // Compares parsed entries rather than text, so joining may place marks and quotes differently
  // from the stored string.
  EXPECT_EQ(ParseRecipients(JoinRecipients(entries)), expected);
  EXPECT_EQ(ParseRecipients("\"#Night, Ops <ops@example.org>\""), expected.mid(0, 1));  // the mark inside the quotes
  EXPECT_EQ(JoinRecipients({{"a@x.org", TRecipientState::rsOn}, {"b@x.org", TRecipientState::rsOnError}}),
            "a@x.org,#b@x.org");  // plain lists are written as before
}
