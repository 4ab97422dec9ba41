// The mail dialog driven offscreen: fields set, buttons pressed, the
// record, the task file's "Mail" section and the histories it leaves.

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "services/mail/forms/MailDialog.h"

#include "backup/MailData.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "services/mail/Mailer.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/EventWait.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserInput.h"
#include "transfer/Crypt.h"
#include "ui/HistoryCombo.h"
#include "ui/NumberEdit.h"
#include "ui/InputTextDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/PlaceHolderDialog.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The tests look for this value where it must not appear, such as in the settings file. It has 15
// characters, and that count is what the masked password field shows.
const QString LoginPassword = QStringLiteral("Lo gin-Pässword");
const QString ZipPassword = QStringLiteral("zip secret 42");

// Answers the dialog's questions from lists the test fills.
struct TAnswers {
  // Each accepted question takes one entry off the front. An empty list answers like a cancelled
  // question.
  QStringList Texts;      // AskText, in order
  QStringList Files;      // SelectFiles
  QStringList AskedTitles;
  // False refuses AskText even while Texts still holds entries.
  bool Ok = true;
  QList<std::pair<bool, QString>> Results;  // ShowTestResult

  // Several of these callbacks capture this, so the answers must outlive the dialog they are given
  // to. In the fixture they do, because Run destroys its dialog before it returns.
  TMailDialogPrompts Prompts()
  {
    TMailDialogPrompts p;
    p.AskPassword = [](const QString&, QString& pwd) { pwd = LoginPassword; return true; };
    p.AskNewPassword = [](const QString&, int, QString& pwd) { pwd = ZipPassword; return true; };
    p.AskText = [this](const QString& title, const QString&, QStringList*, QString& text) {
      // The title is noted before the question is accepted or refused, so a test can also see
      // questions that got no answer.
      AskedTitles += title;
      if (!Ok || Texts.isEmpty())
        return false;
      text = Texts.takeFirst();
      return true;
    };
    // The list is handed out unconsumed, so a second press of the attachment button gets the same
    // files again.
    p.SelectFiles = [this](const QString&, const QString&) { return Files; };
    p.SelectPlaceholder = [](const QString&) { return QStringLiteral("%status%"); };
    // Removing the first entry needs a list that is not empty, so a test that edits a history has
    // to seed it first.
    p.RemoveEntries = [](const QString&, QStringList& entries) { entries.removeFirst(); return true; };
    p.ShowTestResult = [this](bool success, const QString& text) { Results += {success, text}; };
    return p;
  }
};

class MailDialogTest : public ::testing::Test {
protected:
  void SetUp() override { SetMessagePresenter(&Boxes); }
  // The presenter is reset here, while Boxes still exists. The fixture's members are destroyed
  // only after TearDown, so no pointer to a dead object stays behind.
  void TearDown() override { SetMessagePresenter(nullptr); }

  // Runs the dialog with the record; drive acts on the shown dialog and
  // presses a button itself.
  bool Run(TMailData& data, TMailMode& mode, const std::function<void(TMailDialog&)>& drive)
  {
    auto dialog = std::make_unique<TMailDialog>();
    // Init gets the settings file before the dialog runs, so entries a test wants to see in the
    // histories must be written there before Run is called.
    dialog->Init(Settings);
    dialog->Prompts = Answers.Prompts();
    // Execute blocks until the dialog closes, so the actions are queued first and run once its
    // event loop turns. The captured references stay valid because Run is still inside Execute at
    // that time.
    QTimer::singleShot(0, dialog.get(), [&] {
      drive(*dialog);
      // Without this reject a dialog that refused OK would stay open, and Execute would not
      // return.
      if (dialog->isVisible())  // a failed input check keeps it open
        dialog->reject();
    });
    const bool ok = dialog->Execute(Mailer, QStringLiteral("Backup: nightly"), data, mode);
    Visible = dialog->isVisible();
    // The dialog is destroyed when Run returns, so what the tests check later is copied out here.
    Addresses = dialog->AddressHistory();
    // The histories are saved after a cancelled run too, since the result of Execute is not looked
    // at here.
    dialog->SaveHistories();
    return ok;
  }

  // Sets the server, the user and a reply address, but no recipient. A test that expects OK to
  // succeed has to supply one through the record or the add button.
  static void FillValid(TMailDialog& d)
  {
    d.edServer->setEditText(QStringLiteral("smtp.example.org"));
    d.edUsername->setEditText(QStringLiteral("backup-user"));
    d.edReply->setEditText(QStringLiteral("admin@example.org"));
  }

  // Dir has to stay declared before Settings, whose initializer calls Dir.File. Members are
  // initialized in the order of their declaration.
  TTempDir Dir;
  QString Settings = Dir.File(QStringLiteral("Tarnwick.ini"));
  TScriptedBoxes Boxes;
  TAnswers Answers;
  TmMailer Mailer;
  bool Visible = false;
  QStringList Addresses;
};

// The bytes are taken as UTF-16 text. A file that cannot be opened gives an empty string.
QString SettingsText(const QString& file)
{
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData()))
                                     : QString();
}

}  // namespace

// Works in three stages: the dialog fills the record, WriteMailData turns the record into a
// section that Python reads independently, and ReadMailData must give an equal record back. A
// failure in the first stage makes the later comparisons follow the wrong record.
TEST_F(MailDialogTest, FieldsSetAndOkGiveTheRecordAndTheMailSection)
{
  // The name holds spaces and a comma on purpose, so the attachment list works only if such a name
  // is quoted. The raw section check below expects the quotes.
  const QString attachment = Dir.File(QStringLiteral("my notes, v2.txt"));
  Dir.Write(QStringLiteral("my notes, v2.txt"), "notes");
  // The three presses of the add button use these in order, which makes them rows 0, 1 and 2 of
  // the recipient list.
  Answers.Texts = {QStringLiteral("errors@example.org"), QStringLiteral("off@example.org"),
                   QStringLiteral("ops@example.org")};
  Answers.Files = {attachment, QStringLiteral("/var/log/syslog")};
  TMailData data;
  TMailMode mode = TMailMode::mmNone;
  ASSERT_TRUE(Run(data, mode, [&](TMailDialog& d) {
    EXPECT_EQ(d.lbTask->text(), QStringLiteral("Backup: nightly"));
    FillValid(d);
    d.edSender->setEditText(QStringLiteral("Nightly backup"));
    d.bbPassword->click();
    // The field shows one bullet per character of the password, here 15, and not the password
    // itself.
    EXPECT_EQ(d.edtSmtpPwd->text(), QString(LoginPassword.size(), QChar(0x25CF)));
    EXPECT_FALSE(d.edFingerprint->isEnabled());  // no pin without TLS
    d.cbSecure->setCurrentIndex(int(TSecTransfer::stImplicit));
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
    // sent by hand. The dialog's reaction to it enables the fingerprint field and sets port 465,
    // which this test does not enter itself.
    emit d.cbSecure->activated(int(TSecTransfer::stImplicit));
    // A failed ASSERT leaves only this lambda. Run then rejects the dialog, so the test fails
    // instead of hanging.
    ASSERT_TRUE(d.edFingerprint->isEnabled());
    // The blanks around the value must be gone in the record, which is expected to hold
    // "ab:cd:ef".
    d.edFingerprint->setText(QStringLiteral(" ab:cd:ef "));
    for (int i = 0; i < 3; ++i)
      d.btnAddRec->click();
    d.lbRecipients->item(0)->setCheckState(Qt::PartiallyChecked);
    d.lbRecipients->item(1)->setCheckState(Qt::Unchecked);
    d.edSubject->setEditText(QStringLiteral("%taskname%: "));
    // The placeholder goes in at the cursor. With the cursor at the end, "%taskname%: " becomes
    // "%taskname%: %status%".
    d.edSubject->lineEdit()->end(false);
    d.btnPhSubject->click();
    // The log choice has to come before the zip choice, because the zip group is disabled while no
    // log is attached and a click on a disabled button does nothing.
    d.rbLogAlways->click();
    // Choosing encryption asks for a new password, and the scripted answer supplies ZipPassword.
    d.FZipButtons->button(int(TZipMode::zmEncrypt))->click();
    d.btnAddAtt->click();
    // This group decides when mail is sent and ends up in mode. The log choice above is separate
    // and ends up in data.LogMode, so the two are given different values here.
    d.rbError->click();
    d.OKBtn->click();
  }));
  EXPECT_EQ(mode, TMailMode::mmError);
  EXPECT_EQ(data.SMTP, QStringLiteral("smtp.example.org"));
  EXPECT_EQ(data.Port, 465);
  EXPECT_EQ(data.Username, QStringLiteral("backup-user"));
  EXPECT_EQ(data.Password, LoginPassword);
  EXPECT_EQ(data.Sender, QStringLiteral("Nightly backup"));
  EXPECT_EQ(data.ReplyTo, QStringLiteral("admin@example.org"));
  EXPECT_EQ(data.Recipients, QStringLiteral("#errors@example.org,*off@example.org,ops@example.org"));
  EXPECT_EQ(data.Subject, QStringLiteral("%taskname%: %status%"));
  EXPECT_EQ(data.SecureMode, TSecTransfer::stImplicit);
  EXPECT_EQ(data.LogMode, TMailMode::mmAlways);
  EXPECT_EQ(data.ZipMode, TZipMode::zmEncrypt);
  EXPECT_EQ(data.CryptKey, ZipPassword);
  EXPECT_EQ(data.Fingerprint, QStringLiteral("ab:cd:ef"));
  EXPECT_EQ(CommaTextToList(data.Attachments), (QStringList{attachment, QStringLiteral("/var/log/syslog")}));

  // The section as Python's configparser reads it; passwords only enciphered.
  const QString task = Dir.File(QStringLiteral("nightly.buj"));
  // One key serves for writing and for reading back. With two different keys the final comparison
  // could not get the passwords back.
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  {
    TMemIniFile ini(task);
    // This entry is in the section before the record is written, and the key list below does not
    // contain it. WriteMailData therefore has to remove it.
    ini.WriteBool(MailSection, QStringLiteral("SendLog"), true);
    WriteMailData(ini, MailSection, data, TTaskCipher(key));
    ini.UpdateFile();
  }
  // Interpolation is off because the subject contains percent signs, which configparser would
  // otherwise try to expand. Setting optionxform to str keeps the case of the keys, which would
  // otherwise be lowered.
  const TToolResult r = RunPython(QStringLiteral(R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
p.read(sys.argv[1], encoding='utf-16')
print(json.dumps(dict(p.items('Mail'))))
)"),
                                  {task});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QJsonObject mail = QJsonDocument::fromJson(r.Out).object();
  const QStringList keys = mail.keys();
  // QJsonObject returns its keys sorted, so the expected list is in sorted order and not in the
  // order of the file. An extra key fails the test just as a missing one does.
  EXPECT_EQ(QStringList(mail.keys()),
            (QStringList{"AsZip", "AttachLog", "Attachment0", "Attachment1", "Encrypt", "Password", "PeerFingerprint",
                         "Port", "Recipients", "ReplyTo", "SMTP", "Sender", "Subject", "UseTLS", "Username"}));
  EXPECT_EQ(mail["PeerFingerprint"].toString(), QStringLiteral("ab:cd:ef"));
  EXPECT_EQ(mail["SMTP"].toString(), QStringLiteral("smtp.example.org"));
  EXPECT_EQ(mail["Port"].toString(), QStringLiteral("465"));
  EXPECT_EQ(mail["UseTLS"].toString(), QStringLiteral("3"));
  EXPECT_EQ(mail["AttachLog"].toString(), QStringLiteral("1"));
  EXPECT_EQ(mail["AsZip"].toString(), QStringLiteral("2"));
  EXPECT_EQ(mail["Recipients"].toString(), data.Recipients);
  EXPECT_EQ(mail["Attachment0"].toString(), u'"' + attachment + u'"');
  EXPECT_EQ(mail["Attachment1"].toString(), QStringLiteral("/var/log/syslog"));
  for (const char* secret : {"Password", "Encrypt"}) {
    EXPECT_FALSE(mail[secret].toString().isEmpty());
    EXPECT_FALSE(mail[secret].toString().contains(QStringLiteral("secret")));
  }
  EXPECT_FALSE(QString::fromUtf8(r.Out).contains(LoginPassword));

  // Read back, the record is the same.
  TTaskIniFile file(task);
  TMailData back;
  ReadMailData(TTaskIniReader(file, task), MailSection, back, TTaskCipher(key));
  // Compares the whole record, so the attachments, the marks and both deciphered passwords have to
  // survive the trip through the file.
  EXPECT_EQ(back, data);
}

TEST_F(MailDialogTest, RecipientMarksShowAsCheckStatesAndStoreBackUnchanged)
{
  TMailData data;
  data.SMTP = QStringLiteral("smtp.example.org");
  data.Username = QStringLiteral("u");
  // The record has no reply address. OK is still accepted here, with a sender that is itself an
  // address.
  data.Sender = QStringLiteral("backup@example.org");
  data.Recipients = QStringLiteral("#a@example.org,*b@example.org,c@example.org");
  TMailMode mode = TMailMode::mmAlways;
  QList<Qt::CheckState> states;
  ASSERT_TRUE(Run(data, mode, [&](TMailDialog& d) {
    for (int i = 0; i < d.lbRecipients->count(); ++i)
      states += d.lbRecipients->item(i)->checkState();
    EXPECT_EQ(d.lbRecipients->item(0)->text(), QStringLiteral("a@example.org"));
    EXPECT_TRUE(d.rbAlways->isChecked());
    d.OKBtn->click();
  }));
  EXPECT_EQ(states, (QList<Qt::CheckState>{Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked}));
  EXPECT_EQ(data.Recipients, QStringLiteral("#a@example.org,*b@example.org,c@example.org"));
  EXPECT_EQ(mode, TMailMode::mmAlways);
}

// Missing selects the one field that the test spoils, and Message is the hint expected for it. A
// word the test does not compare against would spoil nothing.
struct TInputCase {
  const char* Missing;
  const char* Message;
};

class MailDialogInput : public MailDialogTest, public testing::WithParamInterface<TInputCase> {};

// Each case spoils one field and leaves the others valid, so exactly one hint must come up. Run
// then rejects the dialog that stayed open, which is why the record can be compared with its
// earlier state.
TEST_P(MailDialogInput, FirstMissingFieldIsNamedAndTheDialogStaysOpen)
{
  const QString missing = QString::fromLatin1(GetParam().Missing);
  TMailData data;
  data.SMTP = missing == "server" ? QString() : QStringLiteral("smtp.example.org");
  data.Username = missing == "user" ? QString() : QStringLiteral("u");
  data.Recipients = missing == "recipients" ? QString() : QStringLiteral("c@example.org");
  // The sender is deliberately a plain name and not an address, so a valid reply address is
  // needed. In the "reply" case that field is not empty but holds text that is no address.
  data.Sender = QStringLiteral("Backup");
  data.ReplyTo = missing == "reply" ? QStringLiteral("no address") : QStringLiteral("a@example.org");
  const TMailData before = data;
  TMailMode mode = TMailMode::mmAlways;
  // With an empty recipient list, OK asks for a new recipient first. Refusing that question keeps
  // the list empty and leads to the hint.
  Answers.Ok = false;
  bool openAfterOk = false;
  Run(data, mode, [&](TMailDialog& d) {
    d.OKBtn->click();
    // Has to be read inside the callback, since Run closes the dialog right after it.
    openAfterOk = d.isVisible();
  });
  EXPECT_TRUE(openAfterOk);
  ASSERT_EQ(Boxes.Hints.size(), 1);
  EXPECT_EQ(Boxes.Hints[0], QString::fromUtf8(GetParam().Message));
  EXPECT_EQ(data, before);  // cancelled afterwards: unchanged
  EXPECT_EQ(Answers.AskedTitles.contains(QStringLiteral("New mail recipient")), missing == "recipients");
}

INSTANTIATE_TEST_SUITE_P(
    Checks, MailDialogInput,
    testing::Values(TInputCase{"server", "Please specify an SMTP server!"},
                    TInputCase{"user", "Please specify a user name!"},
                    TInputCase{"recipients", "Please specify at least one recipient!"},
                    TInputCase{"reply", "Please specify a valid reply address!"}));

TEST_F(MailDialogTest, SecurityChoiceSetsThePortAndNeverDisablesTheZipPasswordSilently)
{
  TMailData data;
  TMailMode mode = TMailMode::mmNone;
  Run(data, mode, [&](TMailDialog& d) {
    EXPECT_FALSE(d.rgZip->isEnabled());  // no log attached
    // A port entered by hand does not survive a new security choice: 2525 becomes 465 for index 3,
    // and then 25 for index 1.
    d.edPort->SetValue(2525);
    d.cbSecure->setCurrentIndex(3);
    emit d.cbSecure->activated(3);
    EXPECT_EQ(d.edPort->Value(), 465);
    d.cbSecure->setCurrentIndex(1);
    emit d.cbSecure->activated(1);
    EXPECT_EQ(d.edPort->Value(), 25);
    d.rbLogError->click();
    EXPECT_TRUE(d.rgZip->isEnabled());
    d.rbLogNever->click();
    EXPECT_FALSE(d.rgZip->isEnabled());
    // Encrypted without a password given stays a plain zip.
    d.rbLogAlways->click();
    // Replaces the fixture's answer while the dialog is open, so the next request for a zip
    // password counts as cancelled.
    d.Prompts.AskNewPassword = [](const QString&, int, QString&) { return false; };
    d.FZipButtons->button(int(TZipMode::zmEncrypt))->click();
    // Reads the controls directly, without pressing OK. The refused password turns zmEncrypt into
    // zmYes, so the record does not promise an encryption that has no key.
    EXPECT_EQ(d.ControlsToData().ZipMode, TZipMode::zmYes);
  });
}

// Eleven files are offered at once. The first ten are taken and one hint comes up, and a second
// press with the list already full brings the same hint again.
TEST_F(MailDialogTest, AnEleventhAttachmentIsRefusedNamingTen)
{
  for (int i = 0; i < 11; ++i)
    Answers.Files += QStringLiteral("/data/file%1.txt").arg(i);
  TMailData data;
  TMailMode mode = TMailMode::mmNone;
  int count = 0;
  Run(data, mode, [&](TMailDialog& d) {
    d.btnAddAtt->click();
    count = d.lbAttach->count();
    d.btnAddAtt->click();
  });
  EXPECT_EQ(count, 10);
  EXPECT_EQ(Boxes.Hints, (QStringList{"The maximum number of attachments is 10!",
                                      "The maximum number of attachments is 10!"}));
}

TEST_F(MailDialogTest, RemovingARecipientAsksAndSelectsTheNextOne)
{
  TMailData data;
  data.Recipients = QStringLiteral("a@x.org,b@x.org,c@x.org");
  TMailMode mode = TMailMode::mmNone;
  // The answers are used in order: the first press is declined and must leave the list alone, and
  // the second one removes the entry.
  Boxes.Answers = {TModalResult::mrNo, TModalResult::mrYes};
  QStringList left;
  int current = -1;
  Run(data, mode, [&](TMailDialog& d) {
    d.lbRecipients->setCurrentRow(1);
    d.btnRemRec->click();  // answered No
    d.btnRemRec->click();
    for (int i = 0; i < d.lbRecipients->count(); ++i)
      left += d.lbRecipients->item(i)->text();
    current = d.lbRecipients->currentRow();
  });
  EXPECT_EQ(Boxes.Hints.value(0), QStringLiteral("Remove recipient:\r\nb@x.org\r\nfrom list?"));
  EXPECT_EQ(left, (QStringList{"a@x.org", "c@x.org"}));
  EXPECT_EQ(current, 1);
}

TEST_F(MailDialogTest, HistoriesAreKeptBoundedAndHoldNoPassword)
{
  {
    // Both histories are filled to their limits before the dialog opens, so each new entry has to
    // push an old one out. UpdateFile must come before Run, which reads the file.
    TMemIniFile ini(Settings);
    for (int i = 0; i < MailAddressCount; ++i)
      ini.WriteString(MailAddressSection, QStringLiteral("Address%1").arg(i), QStringLiteral("old%1@example.org").arg(i));
    for (int i = 0; i < MailComboHistoryCount; ++i)
      ini.WriteString(QStringLiteral("SmtpServer"), QStringLiteral("History%1").arg(i), QStringLiteral("s%1").arg(i));
    ini.UpdateFile();
  }
  TMailData data;
  data.Recipients = QStringLiteral("c@example.org");
  TMailMode mode = TMailMode::mmAlways;
  ASSERT_TRUE(Run(data, mode, [&](TMailDialog& d) {
    EXPECT_EQ(d.edSender->count(), MailAddressCount);
    EXPECT_EQ(d.edServer->HistoryList().Count(), MailComboHistoryCount);
    FillValid(d);
    d.edSender->setEditText(QStringLiteral("new@example.org"));
    d.bbPassword->click();
    d.OKBtn->click();
  }));
  // The sender and the reply address are new, yet the size stays at the limit.
  EXPECT_EQ(Addresses.size(), MailAddressCount);
  // The sender comes before the reply address, and both come before the seeded entries.
  EXPECT_EQ(Addresses.mid(0, 2), (QStringList{"new@example.org", "admin@example.org"}));

  TMemIniFile ini(Settings);
  EXPECT_EQ(ini.ReadString(MailAddressSection, QStringLiteral("Address0"), {}), QStringLiteral("new@example.org"));
  // Two new addresses shift the old ones by two places, so old0 moves to Address2 and old47 to
  // Address49. The entries old48 and old49 drop out.
  EXPECT_EQ(ini.ReadString(MailAddressSection, QStringLiteral("Address49"), {}), QStringLiteral("old47@example.org"));
  EXPECT_FALSE(ini.ValueExists(MailAddressSection, QStringLiteral("Address50")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("SmtpServer"), QStringLiteral("History0"), {}),
            QStringLiteral("smtp.example.org"));
  // The new server takes History0 and the seeded ones move up by one, so the last of them has no
  // place left.
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("SmtpServer"), QStringLiteral("History15")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("MailUser"), QStringLiteral("History0"), {}), QStringLiteral("backup-user"));
  EXPECT_EQ(data.Password, LoginPassword);
  // The check above shows that the password did reach the record, so it was really entered in this
  // run and still must not be in the settings file.
  EXPECT_FALSE(SettingsText(Settings).contains(LoginPassword));
}

// Changes a text field as well as the mode button, because the record and the mode are separate
// output arguments and both have to stay untouched.
TEST_F(MailDialogTest, CancelLeavesTheRecordAndTheModeAsTheyWere)
{
  TMailData data;
  data.SMTP = QStringLiteral("smtp.example.org");
  const TMailData before = data;
  TMailMode mode = TMailMode::mmError;
  EXPECT_FALSE(Run(data, mode, [&](TMailDialog& d) {
    d.edServer->setEditText(QStringLiteral("changed"));
    d.rbNever->click();
    d.CancelBtn->click();
  }));
  EXPECT_EQ(data, before);
  EXPECT_EQ(mode, TMailMode::mmError);
}

// ---- the test mail, to aiosmtpd on 127.0.0.1

class MailDialogTestMail : public MailDialogTest {
protected:
  // The status window shows only where windows are in use; no box may
  // come up in these tests.
  void SetUp() override { UseWindowMessages(true); }
  // Neither override calls the one in the base class, so the scripted boxes are not installed in
  // these tests.
  void TearDown() override { UseWindowMessages(false); }

  // The connection log "TnSmtp.log" goes to the log folder.
  TSavedValue<QString> LogDir{TnSettings.Directories.LogDir, Dir.File(QStringLiteral("log"))};

  // Fills the dialog for the server; the sender is an address.
  void Aim(TMailDialog& d, const TSmtpTestServer& server, TSecTransfer tls)
  {
    d.edServer->setEditText(QStringLiteral("127.0.0.1"));
    d.cbSecure->setCurrentIndex(int(tls));
    // The test server listens on its own port, so this has to come after the security choice,
    // which can put in a standard port.
    d.edPort->SetValue(server.Port());
    d.edUsername->setEditText(QString::fromLatin1(TSmtpTestServer::User));
    // Must be replaced before the password button is pressed below, or the dialog would get the
    // fixture's LoginPassword, which is not the one this server is set up with.
    d.Prompts.AskPassword = [](const QString&, QString& pwd) {
      pwd = QString::fromLatin1(TSmtpTestServer::Password);
      return true;
    };
    d.bbPassword->click();
    d.edSender->setEditText(QStringLiteral("backup@example.org"));
  }
  // The test mail goes on its own thread; the dialog answers again when it is over.
  void ClickCancelAfterTheTestMail(TMailDialog& d)
  {
    // The mail may already be over at this point, so either a running transfer or a finished
    // result is accepted. Neither of them would mean that the test button started nothing.
    EXPECT_TRUE(d.Sending() || !Answers.Results.isEmpty());
    // Events have to be served while waiting, because the GUI thread must stay able to handle what
    // the mail thread sends to it.
    EXPECT_TRUE(ServeEventsUntil([&] { return !d.Sending(); }, 60000)) << "the test mail did not end";
    EXPECT_TRUE(d.isEnabled());
    // Ends Execute with false, which is why these tests expect the record to stay as it was even
    // after a successful mail.
    d.CancelBtn->click();
  }
  TMailData Recipients()
  {
    TMailData data;
    data.Recipients = QStringLiteral("#errors@example.org,*off@example.org,ops@example.org");
    return data;
  }
};

TEST_F(MailDialogTestMail, ReachesTheServerWithTheDialogsSettingsAndChangesNothing)
{
  TSmtpTestServer server(TTestServerMode::StartTls);
  ASSERT_TRUE(server.Ok());
  // This mailer gets the folder with the test server's root certificate, so the server's
  // certificate can be verified.
  TmMailer trusting(server.CertFolder(), QStringLiteral("root.pem"), QString(), QString(), QString());
  TMailData data = Recipients();
  const TMailData before = data;
  TMailMode mode = TMailMode::mmNone;
  auto dialog = std::make_unique<TMailDialog>();
  dialog->Prompts = Answers.Prompts();
  TStatusWindow status;
  dialog->SetStatusWindow(&status);
  QString statusTitle;
  bool statusShown = false;
  QTimer::singleShot(0, dialog.get(), [&] {
    Aim(*dialog, server, TSecTransfer::stRequired);
    // Seen on the GUI thread while the mail is on its way.
    trusting.OnConnected = [&](TmMailer&) {
      // The callback comes from the mail thread, and widgets may be used only on the GUI thread.
      // With the dialog as context, Qt queues the lambda to the dialog's thread.
      QMetaObject::invokeMethod(dialog.get(), [&] {
        // Three things must hold together during the transfer: the status window is visible, it
        // offers no cancel button, and the dialog is disabled.
        statusShown = status.isVisible() && !status.btnCancel->isVisible() && !dialog->isEnabled();
        statusTitle = status.windowTitle();
      });
    };
    dialog->btnTest->click();
    ClickCancelAfterTheTestMail(*dialog);
  });
  EXPECT_FALSE(dialog->Execute(trusting, QStringLiteral("Backup: nightly"), data, mode));
  EXPECT_EQ(data, before);

  ASSERT_EQ(Answers.Results.size(), 1);
  EXPECT_TRUE(Answers.Results[0].first) << Answers.Results[0].second.toStdString();
  // The test mail goes to all three recipients, including the one marked "*", and the marks are
  // not part of the addresses.
  EXPECT_EQ(Answers.Results[0].second,
            QStringLiteral("Mail notifications were sent to:\nerrors@example.org,off@example.org,ops@example.org"));
  EXPECT_TRUE(statusShown);
  EXPECT_EQ(statusTitle, QStringLiteral("Checking mail settings"));
  EXPECT_FALSE(status.isVisible());
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_TRUE(server.Info().value("tls").toBool());
  EXPECT_TRUE(server.Info().value("login").toBool());
  EXPECT_EQ(server.Parse("print(msg['Subject'].startswith('Tarnwick: Mail delivery test on ')); "
                         "print(msg['To']); print(msg['From']); print(msg['Sender']); "
                         "print(msg.get_content().startswith('This is a test mail from '))"),
            QByteArray("True\nerrors@example.org, off@example.org, ops@example.org\n"
                       "Tarnwick <backup@example.org>\nbackup@example.org\nTrue\n"));
  EXPECT_FALSE(trusting.WriteLogFile);
  const QByteArray smtpLog = Dir.Read(QStringLiteral("log/TnSmtp.log"));
  // In Qt's permission flags 0x70 covers the group and 0x07 the others, so no access bit may be
  // set for either. A missing file would give 0 too, but the STARTTLS check below needs the log to
  // exist.
  EXPECT_EQ(QFileInfo(Dir.File(QStringLiteral("log/TnSmtp.log"))).permissions().toInt() & 0x77, 0);  // group, others
  EXPECT_TRUE(smtpLog.contains("STARTTLS")) << smtpLog.toStdString();
  EXPECT_FALSE(smtpLog.contains(TSmtpTestServer::Password));
  // SMTP logins carry the password in Base64, so the log is searched for that form as well as for
  // the plain text.
  EXPECT_FALSE(smtpLog.contains(QByteArray(TSmtpTestServer::Password).toBase64()));
}

TEST_F(MailDialogTestMail, AServerWithAnotherHostsCertificateGetsNoLogin)
{
  TSmtpTestServer server(TTestServerMode::Implicit, QStringLiteral("other.example"));
  ASSERT_TRUE(server.Ok());
  // The root certificate is known to this mailer, which leaves the host name as the point under
  // test.
  TmMailer trusting(server.CertFolder(), QStringLiteral("root.pem"), QString(), QString(), QString());
  TMailData data = Recipients();
  TMailMode mode = TMailMode::mmNone;
  auto dialog = std::make_unique<TMailDialog>();
  dialog->Prompts = Answers.Prompts();
  QTimer::singleShot(0, dialog.get(), [&] {
    Aim(*dialog, server, TSecTransfer::stImplicit);
    dialog->btnTest->click();
    ClickCancelAfterTheTestMail(*dialog);
  });
  dialog->Execute(trusting, QStringLiteral("Backup: nightly"), data, mode);
  ASSERT_EQ(Answers.Results.size(), 1);
  EXPECT_FALSE(Answers.Results[0].first);
  const QString text = Answers.Results[0].second;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)\n - ").arg(server.Port())))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Certificate"))) << text.toStdString();
  // With implicit TLS the handshake comes before the first SMTP command, so a rejected certificate
  // must end the connection before any login is sent.
  EXPECT_FALSE(server.Commands().contains("AUTH"));
  EXPECT_EQ(server.MessageCount(), 0);
}

// The program's own questions: the kit's password dialogs, shown only where
// windows are in use.
class MailDialogKitPrompts : public ::testing::Test {
protected:
  void SetUp() override { UseWindowMessages(true); }
  void TearDown() override { UseWindowMessages(false); }
};

TEST_F(MailDialogKitPrompts, PasswordsAddressesAndPlaceholdersAreAskedInTheKitsDialogs)
{
  TMailDialog dialog;
  TmMailer mailer;
  TMailData data;
  TMailMode mode = TMailMode::mmNone;
  // A log has to be attached from the start, because the zip buttons pressed below are disabled
  // without one.
  data.LogMode = TMailMode::mmAlways;
  data.SMTP = QStringLiteral("smtp.example.org");
  data.Username = QStringLiteral("u");
  data.Recipients = QStringLiteral("ops@example.org");
  data.Sender = QStringLiteral("backup@example.org");
  // The minimum applies to the zip password and not to the account password: "abc" with 3
  // characters is taken for the account, while "zip pass" has 8.
  dialog.MinPwdLength = 4;
  QTimer::singleShot(0, &dialog, [&] {
    // The answer has to be set up before the click, since the click opens a modal dialog and
    // returns only when that is closed.
    AnswerModal<TNewPwdDialog>([](TNewPwdDialog& d) {
      d.edtPwd->setText(QStringLiteral("abc"));  // a short account password is taken
      d.OKBtn->click();
    });
    dialog.bbPassword->click();
    EXPECT_EQ(dialog.edtSmtpPwd->text(), QString(3, QChar(0x25CF)));
    AnswerModal<TNewPwdDialog>([](TNewPwdDialog& d) {
      d.edtPwd->setText(QStringLiteral("zip pass"));
      // A new zip password has to be entered twice, unlike the account password above, where the
      // second field stays empty.
      d.edtRepPwd->setText(QStringLiteral("zip pass"));
      d.OKBtn->click();
    });
    dialog.FZipButtons->button(int(TZipMode::zmEncrypt))->click();
    AnswerModal<TInputTextDialog>([](TInputTextDialog& d) {
      d.TextFeld->setEditText(QStringLiteral("new@example.org"));
      d.OKBtn->click();
    });
    dialog.btnAddRec->click();
    AnswerModal<TPlaceHolderDialog>([](TPlaceHolderDialog& d) {
      EXPECT_EQ(d.CurrentPage(), TPlaceHolderDialog::pgMail);
      d.OKBtn->click();
    });
    dialog.btnPhSubject->click();
    dialog.OKBtn->click();
  });
  ASSERT_TRUE(dialog.Execute(mailer, QStringLiteral("Backup: nightly"), data, mode));
  EXPECT_EQ(data.Password, QStringLiteral("abc"));
  EXPECT_EQ(data.ZipMode, TZipMode::zmEncrypt);
  EXPECT_EQ(data.CryptKey, QStringLiteral("zip pass"));
  EXPECT_EQ(data.Recipients, QStringLiteral("ops@example.org,new@example.org"));
  // Which placeholder the dialog preselects is left open here. The check only asks for percent
  // signs at both ends.
  EXPECT_TRUE(data.Subject.startsWith(u'%') && data.Subject.endsWith(u'%')) << data.Subject.toStdString();
  EXPECT_EQ(dialog.AddressHistory().value(0), QStringLiteral("backup@example.org"));
  EXPECT_TRUE(dialog.AddressHistory().contains(QStringLiteral("new@example.org")));
}

TEST_F(MailDialogTest, EditingAHistoryRemovesEntriesOfThatHistoryOnly)
{
  {
    TMemIniFile ini(Settings);
    ini.WriteString(MailAddressSection, QStringLiteral("Address0"), QStringLiteral("first@example.org"));
    ini.WriteString(MailAddressSection, QStringLiteral("Address1"), QStringLiteral("second@example.org"));
    ini.WriteString(QStringLiteral("Subjects"), QStringLiteral("History0"), QStringLiteral("old subject"));
    ini.WriteString(QStringLiteral("Subjects"), QStringLiteral("History1"), QStringLiteral("kept subject"));
    ini.UpdateFile();
  }
  TMailData data;
  TMailMode mode = TMailMode::mmNone;
  QStringList replyItems;
  QStringList subjects;
  Run(data, mode, [&](TMailDialog& d) {
    // the test's answer removes the first entry
    PickFromContextMenu(d.edSender, d.pmHistList, QStringLiteral("Edit list ..."));
    for (int i = 0; i < d.edReply->count(); ++i)
      replyItems += d.edReply->itemText(i);
    // The same menu serves this field too, but here it edits the subject history, and the
    // addresses must stay as they are.
    PickFromContextMenu(d.edSubject, d.pmHistList, QStringLiteral("Edit list ..."));
    subjects = d.edSubject->HistoryList().Texts();
  });
  EXPECT_EQ(replyItems, QStringList{"second@example.org"});
  EXPECT_EQ(Addresses, QStringList{"second@example.org"});
  EXPECT_EQ(subjects, QStringList{"kept subject"});
}

TEST_F(MailDialogKitPrompts, ExecuteMailDialogUsesTheProgramsSettingsFileForItsHistories)
{
  TTempDir dir;
  // Points the program's settings file into the temporary folder for this test and puts the old
  // name back at the end of the scope.
  TSavedValue<QString> settings(IniName, dir.File(QStringLiteral("Tarnwick.ini")));
  TmMailer mailer;
  TMailData data;
  data.Recipients = QStringLiteral("ops@example.org");
  TMailMode mode = TMailMode::mmNone;
  // ExecuteMailDialog creates its dialog itself, so the test can reach it only through an answer
  // that is set up before the call.
  AnswerModal<TMailDialog>([](TMailDialog& d) {
    d.edServer->setEditText(QStringLiteral("smtp.example.org"));
    d.edUsername->setEditText(QStringLiteral("u"));
    d.edSender->setEditText(QStringLiteral("backup@example.org"));
    d.rbAlways->click();
    d.OKBtn->click();
  });
  ASSERT_TRUE(ExecuteMailDialog(mailer, QStringLiteral("Backup: nightly"), data, mode));
  EXPECT_EQ(mode, TMailMode::mmAlways);
  // The file is read only after the call has returned, so this also shows that ExecuteMailDialog
  // saves the histories without help from the caller.
  TMemIniFile ini(IniName);
  EXPECT_EQ(ini.ReadString(MailAddressSection, QStringLiteral("Address0"), {}), QStringLiteral("backup@example.org"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("SmtpServer"), QStringLiteral("History0"), {}),
            QStringLiteral("smtp.example.org"));
}
