/*
 * Runs whole backup tasks that mail their report to an SMTP test server on this machine, then
 * checks what the server received against what the run wrote to its log. The fixture sets up a
 * task that works as it stands, each test changes the mail settings it is about, and Run carries
 * out the task and leaves exit code and log in the fixture's fields. The server counts messages
 * over the whole test, so a test with several runs expects running totals. Two tests at the end
 * call the subject and recipient functions directly, without a run or a server.
 */
#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "foundation/Interaction.h"
#include "foundation/StringUtils.h"
#include "platform/net/NetSocket.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <algorithm>
#include <QDir>
#include <QJsonArray>

#include <QRegularExpression>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The text carries no zone, so Qt reads it as local time.
TDateTime At(const char* text)
{
  return DateTimeFromQt(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// Members are built before the constructor's body runs, so the server already has its port when
// the task is filled in. Whether it started is checked in the tests, because a fatal ASSERT cannot
// be used in a constructor.
class ReportMailRun : public ::testing::Test {
protected:
  ReportMailRun()
  {
    QDir().mkpath(Dir.File("src"));
    Dir.Write("src/a.txt", "a");
    SandboxRunFolders(Dir, Settings, Env);
    Settings.VersionText = "Version 6.3.0.0";
    Settings.SystemText = "Linux";
    Env.ComputerName = "testhost";
    Task.Destination = Dir.File("dest");
    Task.DestMode = DestModes::FullPath;
    TExtensionList e;
    e.SPath = e.VPath = Dir.File("src");
    e.Selected = true;
    Task.Entries.Add(e);
    Task.MailMode = TMailMode::mmAlways;
    Task.MailData.SMTP = "127.0.0.1";
    // Taken from the running server; a test that wants another server must overwrite it before
    // Run.
    Task.MailData.Port = Server.Port();
    Task.MailData.Sender = "backup@example.org";
    Task.MailData.ReplyTo = "admin@example.org";
    // One entry of each kind: an unmarked one that gets every report, one marked * that gets none,
    // and one marked # that gets a report only after errors. So a good run has one recipient and a
    // run with errors has two.
    Task.MailData.Recipients = "ops@example.org,*off@example.org,#errors@example.org";
    // A quiet run shows no mail status window; tests of the window switch to iaPrompt.
    Options.Interaction = TInteraction::iaQuiet;
  }
  // Without an observer the run gets a headless one. The run takes its settings from Task in
  // memory, and the task's name in the mail, "nightly", comes from the file name of the path
  // passed in.
  void Run(bool withError = false, TRunObserver* observer = nullptr)
  {
    TRunLog log(Settings);
    log.OpenLogFile(3, Dir.File("log/run.log"), true);
    THeadlessObserver headless(nullptr);
    TBackupRun run(Task, log, observer ? *observer : headless, Options, Env);
    // The seam reports a read error and raises the error count itself, so a run with errors needs
    // no file that really fails to read.
    if (withError)
      run.Seams().Entry = [](TRunContext& run, TExtensionList&, const QString& dir) {
        run.WriteError(TLogGroup::Backup, "Error - Could not read from file: " + dir + "a.txt", 5);
        ++run.Counters.Errors;
      };
    run.RunBackupTask(0, Dir.File("tasks/nightly.buj"), Options.Interaction);
    ExitCode = run.ExitCode();
    // Close the log before reading it back, so that the fields hold the complete file. The raw
    // bytes are kept beside the text for the comparison with the attached copy.
    log.CloseLogFile(false, ExitCode);
    LogBytes = Dir.Read("log/run.log");
    LogText = QString::fromUtf8(LogBytes);
  }

  // Points the run at a bus address that does not exist, so the result does not depend on the
  // system bus of the test machine.
  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TSmtpTestServer Server{TTestServerMode::Plain};
  TTempDir Dir;
  TRunLogSettings Settings;
  TRunEnvironment Env;
  TBackupTask Task;
  TBackupRunOptions Options;
  int ExitCode = -1;
  QByteArray LogBytes;
  QString LogText;
};

// Prints the attachment's name, type and bytes (hex) of the received mail.
const char* const AttachmentScript =
    "for p in msg.iter_attachments():\n"
    "  print(p.get_filename()); print(p.get_content_type()); print(p.get_payload(decode=True).hex())\n";

}  // namespace

// Type is the content type the attachment must arrive with.
struct TZipCase {
  TZipMode Zip;
  const char* Type;
};

class ReportMailAttachment : public ReportMailRun, public testing::WithParamInterface<TZipCase> {};

TEST_P(ReportMailAttachment, LogArrivesAsTheTaskAsks)
{
  ASSERT_TRUE(Server.Ok());
  const TZipCase c = GetParam();
  Task.MailData.LogMode = TMailMode::mmAlways;
  Task.MailData.ZipMode = c.Zip;
  // Only the encrypted case has a key; in the others the password switch given to 7-Zip below is a
  // bare -p.
  Task.MailData.CryptKey = c.Zip == TZipMode::zmEncrypt ? "zip secret" : "";
  Task.MailData.Subject = "%TASKNAME% on %computername%: %Status% since %start% (%duration%)";
  Run();
  ASSERT_EQ(Server.MessageCount(), 1) << LogText.toStdString();
  EXPECT_THAT(LogText.toStdString(), HasSubstr("  ==> Mail notifications were sent to: ops@example.org"));
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr(QString("  ==> Preparing mail delivery (Mode: 1 - SMTP: 127.0.0.1:%1 - Security: No) "
                                "with attached log%2")
                            .arg(Server.Port())
                            .arg(c.Zip == TZipMode::zmNo ? "" : " (zip)")
                            .toStdString()));
  // The script prints one value per line, so the indexes into head follow the order of the print
  // calls. The ASSERT on the size guards those accesses.
  const QList<QByteArray> head =
      Server.Parse("print(msg['Subject']); print(msg['From']); print(msg['Reply-To']); print(msg['Sender']);"
                   "print(msg['User-Agent'] is not None); print(msg.get_body(('plain',)).get_content_type())")
          .split('\n');
  ASSERT_GE(head.size(), 6);
  EXPECT_TRUE(head[0].startsWith("nightly on testhost: OK since ")) << head[0].toStdString();
  // The run's duration as h:mm:ss; a loaded machine may take some seconds.
  EXPECT_TRUE(QRegularExpression(R"( \(0:0\d:\d\d\)$)").match(QString::fromUtf8(head[0])).hasMatch())
      << head[0].toStdString();
  // The From header carries the program's name before the address, while Sender is the bare
  // address.
  EXPECT_EQ(head[1], "Tarnwick <backup@example.org>");
  EXPECT_EQ(head[2], "admin@example.org");
  EXPECT_EQ(head[3], "backup@example.org");
  EXPECT_EQ(head[4], "True");
  EXPECT_EQ(head[5], "text/plain");
  EXPECT_EQ(Server.Info().value("to").toArray().size(), 1);

  // Three lines for the attachment: name, type and content. Hex keeps binary zip data intact on
  // its way through the text output.
  const QList<QByteArray> parts = Server.Parse(AttachmentScript).split('\n');
  ASSERT_GE(parts.size(), 3);
  EXPECT_EQ(parts[1], c.Type);
  const QByteArray data = QByteArray::fromHex(parts[2]);
  QByteArray logCopy = data;
  if (c.Zip != TZipMode::zmNo) {
    EXPECT_TRUE(parts[0].endsWith(".zip"));
    const QString sevenZip = FindSevenZip();
    // Skipping ends the test here, so without 7-Zip the packed cases check only the name and type
    // of the attachment.
    if (sevenZip.isEmpty())
      GTEST_SKIP() << "7-Zip not installed";
    const QString zip = Dir.Write("got.zip", data);
    const QString password = "-p" + Task.MailData.CryptKey;
    EXPECT_EQ(RunTool(sevenZip, {"t", password, zip}).ExitCode, 0);
    // The -so switch writes the unpacked log to standard output, so Out can be compared directly
    // without another file.
    const TToolResult x = RunTool(sevenZip, {"x", "-so", password, zip});
    ASSERT_EQ(x.ExitCode, 0);
    logCopy = x.Out;
    // A wrong password must fail, which tells an encrypted archive from a merely packed one; the
    // content type is the same for both.
    if (c.Zip == TZipMode::zmEncrypt)
      EXPECT_NE(RunTool(sevenZip, {"t", "-pwrong", zip}).ExitCode, 0);
  }
  // The attached copy holds the run's lines up to the mail.
  ASSERT_GT(logCopy.size(), 100);
  // The log goes on after the copy for the mail was taken, so the copy must be a beginning of the
  // final log, not equal to it. The size check above matters because an empty copy would pass as a
  // beginning of anything.
  EXPECT_TRUE(LogBytes.startsWith(logCopy.left(logCopy.size()))) << logCopy.toStdString();
  EXPECT_TRUE(logCopy.contains("Status: OK"));
  // The run must leave no temporary copy of the log behind, packed or not.
  EXPECT_EQ(QDir(Dir.File("tmp")).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Packing, ReportMailAttachment,
                         testing::Values(TZipCase{TZipMode::zmNo, "text/plain"},
                                         TZipCase{TZipMode::zmYes, "application/zip"},
                                         TZipCase{TZipMode::zmEncrypt, "application/zip"}));

// The first run ends without errors and must send nothing, so the single message counted after the
// second run belongs to the run with the error.
TEST_F(ReportMailRun, OnlyOnErrorsMailsOnlyAfterErrors)
{
  ASSERT_TRUE(Server.Ok());
  Task.MailMode = TMailMode::mmError;
  Run();
  EXPECT_EQ(Server.MessageCount(), 0);
  EXPECT_THAT(LogText.toStdString(), Not(HasSubstr("Mail")));
  Run(true);
  EXPECT_EQ(ExitCode, 4);
  ASSERT_EQ(Server.MessageCount(), 1) << LogText.toStdString();
  EXPECT_EQ(Server.Info().value("to").toArray().size(), 2);  // "#" entries after errors
  EXPECT_EQ(Server.Parse("print(msg['X-Priority'])"), "2 (High)\n");
  const QByteArray body = Server.Parse("print(msg.get_body(('plain',)).get_content())");
  EXPECT_TRUE(body.contains("1 error during backup")) << body.toStdString();
}

// The # entry drops out because there was no error and the * entry always does, so the list ends
// up empty although the task names two addresses.
TEST_F(ReportMailRun, NoRecipientLeftIsLoggedAndNothingSent)
{
  ASSERT_TRUE(Server.Ok());
  Task.MailData.Recipients = "#errors@example.org,*off@example.org";
  Run();
  EXPECT_EQ(Server.MessageCount(), 0);
  EXPECT_THAT(LogText.toStdString(),
              HasSubstr("  *** No recipients specified to receive a mail after backup without errors"));
}

// The backup itself succeeded, so the exit code stays 0. The log gets a general line with the
// server and a second one that names the refused address.
TEST_F(ReportMailRun, FailedDeliveryIsLoggedAndLeavesTheResult)
{
  ASSERT_TRUE(Server.Ok());
  Task.MailData.Recipients = "refused@example.org";
  Run();
  EXPECT_EQ(ExitCode, 0);
  EXPECT_THAT(
      LogText.toStdString(),
      HasSubstr(QString("  *** Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(Server.Port()).toStdString()));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("      - Could not deliver mail to refused@example.org!"));
}

// The list as the mail dialogs store it, to a server that takes nothing
// but bare addresses: a refused recipient is logged, the others get the
// report with their display names.
TEST_F(ReportMailRun, QuotedDisplayNamesReachTheirRecipientsBesideARefusedOne)
{
  ASSERT_TRUE(Server.Ok());
  // The quotes around the second item keep the comma of the display name from splitting it into
  // two recipients.
  Task.MailData.Recipients = "ops@example.org,\"Bloggs, Jo <jo@example.org>\",refused@example.org";
  Run();
  EXPECT_EQ(ExitCode, 0);
  ASSERT_EQ(Server.MessageCount(), 1) << LogText.toStdString();
  // These are the recipients the server accepted; the To header checked next still lists all
  // three, the last empty name being that of the refused address.
  EXPECT_EQ(Server.Info().value("to").toArray().toVariantList(), QVariantList({"ops@example.org", "jo@example.org"}));
  EXPECT_EQ(Server.Parse("print([a.display_name for a in msg['To'].addresses])"), "['', 'Bloggs, Jo', '']\n");
  EXPECT_THAT(LogText.toStdString(), HasSubstr("      - Could not deliver mail to refused@example.org!"));
}

// Records the calls of the mail's status window; Cancel "pressed" once the
// share sent reaches CancelAt.
class TMailStatusObserver : public THeadlessObserver {
public:
  TMailStatusObserver() : THeadlessObserver(nullptr) {}
  void ShowMailStatus(const QString& text) override { Calls += "show " + text; }
  void SetMailProgress(int percent) override
  {
    Percents += percent;
    // Once set, Pressed stays set, like a button that was clicked; the delivery learns of it when
    // it next asks MailCancelled.
    Pressed = Pressed || percent >= CancelAt;
  }
  bool MailCancelled() override { return Pressed; }
  void CloseMailStatus() override { Calls += "close"; }

  // Percentages end at 100, so the default is never reached and nothing is cancelled unless a test
  // lowers it.
  int CancelAt = 1000;
  bool Pressed = false;
  QStringList Calls;
  QList<int> Percents;
};

TEST_F(ReportMailRun, StatusWindowFollowsTheDeliveryUnlessTheRunIsQuiet)
{
  ASSERT_TRUE(Server.Ok());
  // Large enough for the delivery to report its progress in several steps.
  Task.MailData.Attachments = ListToCommaText({Dir.Write("big report.bin", QByteArray(300 * 1024, 'x'))});
  TMailStatusObserver quiet;
  Run(false, &quiet);
  EXPECT_TRUE(quiet.Calls.isEmpty());
  EXPECT_EQ(Server.MessageCount(), 1);

  Options.Interaction = TInteraction::iaPrompt;
  TMailStatusObserver shown;
  Run(false, &shown);
  // The parentheses are needed: the preprocessor would otherwise split the macro's arguments at
  // the comma inside the braces.
  EXPECT_EQ(shown.Calls, (QStringList{"show Sending mail", "close"}));
  ASSERT_GE(shown.Percents.size(), 5);
  // Progress may repeat a value but must not go back, and it has to end at 100.
  EXPECT_TRUE(std::is_sorted(shown.Percents.begin(), shown.Percents.end()));
  EXPECT_EQ(shown.Percents.last(), 100);
  EXPECT_EQ(Server.MessageCount(), 2);
}

// Cancelling counts as a failed delivery: the log gets the usual error line, the server no
// message, and the backup keeps exit code 0. The window must still be closed.
TEST_F(ReportMailRun, CancelInTheStatusWindowStopsTheDelivery)
{
  ASSERT_TRUE(Server.Ok());
  Task.MailData.Attachments = ListToCommaText({Dir.Write("big report.bin", QByteArray(600 * 1024, 'x'))});
  Options.Interaction = TInteraction::iaPrompt;
  TMailStatusObserver observer;
  observer.CancelAt = 10;
  Run(false, &observer);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(Server.MessageCount(), 0);
  EXPECT_EQ(observer.Calls.last(), "close");
  EXPECT_LT(observer.Percents.size(), 5);  // stopped after the step that saw Cancel
  EXPECT_THAT(
      LogText.toStdString(),
      HasSubstr(QString("  *** Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(Server.Port()).toStdString()));
}

// The report over TLS trusts the suite's root file from the settings folder
// or beside the program, as the FTP client does, or a pinned certificate.
struct TMailTlsCase {
  const char* Name;
  const char* RootFolder;  // "settings", "program" or none
  const char* Pin;         // "server", "wrong" or none
  // The log must hold the delivery error in exactly the cases where this is false.
  bool Delivered;
};

// The plain server of the base fixture runs as well, but the test sends its mail to TlsServer.
class ReportMailTls : public ReportMailRun, public testing::WithParamInterface<TMailTlsCase> {
protected:
  TProgramHome Home;
  TSmtpTestServer TlsServer{TTestServerMode::StartTls};
};

TEST_P(ReportMailTls, TheSuitesRootFileOrAPinLetTheReportThrough)
{
  const TMailTlsCase c = GetParam();
  ASSERT_TRUE(TlsServer.Ok());
  const QString root = TlsServer.CertFolder() + QStringLiteral("root.pem");
  const QString folder = qstrcmp(c.RootFolder, "settings") == 0  ? Home.Config()
                         : qstrcmp(c.RootFolder, "program") == 0 ? Home.Prog()
                                                                 : QString();
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    // The copy gets the file name under which the program looks for its root certificate.
    ASSERT_TRUE(QFile::copy(root, folder + QStringLiteral("tarnwickroot.pem")));
  }
  if (qstrcmp(c.Pin, "server") == 0) {
    // The fingerprint is taken over the DER form of the certificate, so the PEM file is converted
    // first.
    const TToolResult der = RunTool(QStringLiteral("openssl"), {"x509", "-in", root, "-outform", "DER"});
    ASSERT_EQ(der.ExitCode, 0);
    Task.MailData.Fingerprint = QString::fromLatin1(CertificateDigest(der.Out));
  } else if (qstrcmp(c.Pin, "wrong") == 0) {
    // A pin that does not match the certificate. In its case the root file is in place too, and
    // delivery must still fail: a valid root does not make up for a wrong pin.
    Task.MailData.Fingerprint = QString(64, u'0');
  }
  // Replaces the port of the plain server that the fixture's constructor entered.
  Task.MailData.Port = TlsServer.Port();
  Task.MailData.SecureMode = TSecTransfer::stRequired;
  Run();
  EXPECT_EQ(TlsServer.MessageCount(), c.Delivered ? 1 : 0) << LogText.toStdString();
  EXPECT_EQ(LogText.contains("Error during mail delivery"), !c.Delivered) << LogText.toStdString();
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Trust, ReportMailTls,
    testing::Values(TMailTlsCase{"RootInTheSettingsFolder", "settings", "", true},
                    TMailTlsCase{"RootBesideTheProgram", "program", "", true},
                    TMailTlsCase{"PinOfTheServersCertificate", "", "server", true},
                    TMailTlsCase{"WrongPinDespiteTheRoot", "settings", "wrong", false},
                    TMailTlsCase{"NeitherRootNorPin", "", "", false}),
    [](const testing::TestParamInfo<TMailTlsCase>& info) { return std::string(info.param.Name); });

TEST_F(ReportMailRun, EachReportCarriesItsOwnMessageId)
{
  ASSERT_TRUE(Server.Ok());
  Run();
  Run();
  ASSERT_EQ(Server.MessageCount(), 2);
  // Prints two lines: whether the id has the form <left@right> along with the part after the @,
  // then the whole id. The part after the @ keeps its closing bracket, hence "example.org>" below.
  const QByteArray script = "import email.utils\n"
                            "v = msg['Message-ID']\n"
                            "print(v.startswith('<') and v.endswith('>') and v.count('@') == 1, v.split('@')[1])\n"
                            "print(v)";
  // The second argument picks the message, counted from 1. Trimming removes the last line break,
  // which would otherwise add an empty third item.
  const QList<QByteArray> first = Server.Parse(QString::fromLatin1(script), 1).trimmed().split('\n');
  const QList<QByteArray> second = Server.Parse(QString::fromLatin1(script), 2).trimmed().split('\n');
  ASSERT_EQ(first.size(), 2) << first.join('\n').toStdString();
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(first[0], "True example.org>");
  EXPECT_NE(first[1], second[1]);
}

TEST(ReportMailSubject, PlaceholdersAreFilled)
{
  // From March 1, 22:15:30 to March 3, 01:18:40 is one day plus 3:03:10, so the duration is
  // 27:03:10. Start and end are shown without their seconds, cut and not rounded: 01:18:40 gives
  // 01:18. Placeholders match in any case, and an unknown one stays as written.
  const TMailSubjectValues v{"nightly", "jo", "box", At("2026-03-01T22:15:30"), At("2026-03-03T01:18:40"), "OK"};
  const struct {
    const char* Subject;
    const char* Expected;
  } cases[] = {
      {"%taskname%/%TASKNAME%/%TaskName%", "nightly/nightly/nightly"},
      {"%username%@%computername% %computer%", "jo@box box"},
      {"%start% - %end%", "2026-03-01 22:15 - 2026-03-03 01:18"},
      {"%duration%", "27:03:10"},  // hours beyond a day are counted
      {"%status% %unknown%", "OK %unknown%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandMailSubject(c.Subject, v), QString(c.Expected)) << c.Subject;
}

TEST(ReportMailRecipients, FilteredByMarksAndError)
{
  // The blank item vanishes, * and # entries drop out without an error, and the user name is
  // filled in.
  EXPECT_EQ(FilterRecipients("a@x, ,*b@x,#c@x,%username%@x", false, "jo"), "a@x,jo@x");
  // After an error the # entry stays and loses its mark.
  EXPECT_EQ(FilterRecipients("a@x,*b@x,#c@x", true, "jo"), "a@x,c@x");
  EXPECT_EQ(FilterRecipients("#c@x,*d@x", false, "jo"), "");
  // Quoted items keep their commas, and their marks inside or before the quotes.
  EXPECT_EQ(FilterRecipients("\"Bloggs, Jo <jo@x>\",#\"Night, Ops <ops@x>\",\"*Off, Al <al@x>\"", true, "jo"),
            "\"Bloggs, Jo <jo@x>\",\"Night, Ops <ops@x>\"");
  // A mark inside the quotes counts as well, so the first item drops out whole, including the part
  // after its comma.
  EXPECT_EQ(FilterRecipients("\"#Night, Ops <ops@x>\",Jo <jo@x>", false, "jo"), "Jo <jo@x>");
}
