// The error mail of a batch start against a real SMTP server on 127.0.0.1:
// its sender rule and headers, and that a login never goes in clear.
#include "programs/brisken/BatchStart.h"

#include "tests/support/SmtpTestServer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brisken {
namespace {

// Settings that the tests complete with a sender and, where needed, a login or a transfer mode.
// The port is asked from the running server, so the server must be up before this is called.
TMailData MailTo(const TSmtpTestServer& server)
{
  TMailData m;
  m.SMTP = "127.0.0.1";
  m.Port = server.Port();
  m.Recipients = "jo@example.org, al@example.org";
  m.Enabled = true;
  return m;
}

struct TSenderCase {
  const char* Name;
  const char* Sender;
  const char* ReplyTo;
  // Each print ends its line, hence the "\n" after every header, and Python prints "None" for a
  // header that the message lacks.
  const char* Headers;  // From, Sender, Reply-To as Python prints them
};

class ErrorMailSenderTest : public ::testing::TestWithParam<TSenderCase> {};

TEST_P(ErrorMailSenderTest, TheSenderTextDecidesTheFromLine)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TMailData m = MailTo(server);
  m.Sender = GetParam().Sender;
  m.ReplyTo = GetParam().ReplyTo;
  QString error;
  // The 2 is the number of errors, which shows up in the first line of the body; the list holds
  // the lines that follow it.
  ASSERT_TRUE(SendErrorMail(m, {"line one", "  *** line two"}, 2, QString(), &error)) << error.toStdString();
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Parse("print(msg['From']); print(msg['Sender']); print(msg['Reply-To'])"), GetParam().Headers);
  const QByteArray body = server.Parse("print(msg['Subject']); print(msg.get_payload(decode=True).decode())");
  EXPECT_TRUE(body.startsWith("Brisken error report\nBrisken error report - 2 errors:\r\n\r\nline one\r\n  *** line two"))
      << body.toStdString();
  // Counts the addresses the server was given for delivery, which are separate from those in the
  // message's header.
  EXPECT_EQ(server.Info()["to"].toArray().size(), 2);
}

// A sender that is an address is used as such, with "Brisken" as its display name. Other text
// becomes the display name, and the reply address then serves for From and Sender too.
INSTANTIATE_TEST_SUITE_P(
    Senders, ErrorMailSenderTest,
    ::testing::Values(TSenderCase{"AnAddress", "box@example.org", "", "Brisken <box@example.org>\nbox@example.org\nNone\n"},
                      TSenderCase{"ANameWithTheReplyAddress", "Backup box", "me@example.org",
                                  "Backup box <me@example.org>\nme@example.org\nme@example.org\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ErrorMail, ALoginIsNeverSentInClear)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TMailData m = MailTo(server);
  m.Sender = "box@example.org";
  m.Username = TSmtpTestServer::User;
  m.Password = TSmtpTestServer::Password;
  // Neither mode may fall back to a plain login. One server serves both rounds, so the checks
  // after the loop cover the two attempts together.
  for (TSecTransfer mode : {TSecTransfer::stNone, TSecTransfer::stExplicit}) {
    m.SecureMode = mode;
    QString error;
    EXPECT_FALSE(SendErrorMail(m, {"x"}, 1, QString(), &error));
    EXPECT_FALSE(error.isEmpty());
  }
  EXPECT_EQ(server.MessageCount(), 0);
  // AUTH is the SMTP command that opens a login. Looking at the commands proves more than the
  // empty mailbox, because a login could have been sent before the failure.
  EXPECT_FALSE(server.Commands().contains("AUTH")) << server.Commands().toStdString();
}

TEST(ErrorMail, AServerWhoseCertificateIsNotTrustedGetsNothing)
{
  TSmtpTestServer server(TTestServerMode::StartTls);
  ASSERT_TRUE(server.Ok());
  TMailData m = MailTo(server);
  m.Sender = "box@example.org";
  // This mode insists on encryption, so a failed certificate check must end the attempt before a
  // message is handed over.
  m.SecureMode = TSecTransfer::stRequired;
  QString error;
  EXPECT_FALSE(SendErrorMail(m, {"x"}, 1, QString(), &error));
  EXPECT_EQ(server.MessageCount(), 0);
}

// The list as the mail dialog stores it, against a server that refuses
// anything but a bare address and one recipient outright: the others get
// the mail, with their display names in the header.
TEST(ErrorMail, QuotedDisplayNamesReachTheirRecipientsAndARefusedOneIsNamed)
{
  TSmtpTestServer server(TTestServerMode::Plain);
  ASSERT_TRUE(server.Ok());
  TMailData m = MailTo(server);
  m.Sender = "box@example.org";
  // The quotes keep a display name with its blank and its address together as one entry.
  m.Recipients = "ops@example.org,\"Jo Bloggs <jo@example.org>\",refused@example.org";
  QString error;
  QStringList refused;
  // Delivery to some is a success; the address that was turned down is reported through the last
  // argument.
  EXPECT_TRUE(SendErrorMail(m, {"  *** x"}, 1, QString(), &error, &refused)) << error.toStdString();
  EXPECT_EQ(refused, QStringList({"refused@example.org"}));
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Info()["to"].toArray().toVariantList(), QVariantList({"ops@example.org", "jo@example.org"}));
  // The header shows the list as it was entered, including the refused address, while the server
  // was given bare addresses for delivery.
  EXPECT_EQ(server.Parse("print(msg['To'])"), "ops@example.org, Jo Bloggs <jo@example.org>, refused@example.org\n");

  m.Recipients = "refused@example.org";
  // Emptied so that the second attempt doesn't start with the entry of the first.
  refused.clear();
  EXPECT_FALSE(SendErrorMail(m, {"  *** x"}, 1, QString(), &error, &refused));
  EXPECT_FALSE(error.isEmpty());
  // Still the one message from before, as a mail without an accepted recipient must not be
  // delivered.
  EXPECT_EQ(server.MessageCount(), 1);
}

}  // namespace
}  // namespace brisken
