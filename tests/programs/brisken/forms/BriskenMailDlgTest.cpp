// The starter's mail dialog driven by its controls: what OK gives back,
// the TLS mode and port, recipients, the password prompt, the two checks
// before closing and the histories in the main program's settings file.
#include "programs/brisken/forms/BriskenMailDlg.h"

#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/NumberEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brisken {
namespace {

// Replaces the dialog's own prompts with scripted answers, so no second window opens. Tests fill
// NextPassword, Addresses and Data, call Run, then compare Data and the recorded questions and
// errors.
class BriskenMailDialogTest : public ::testing::Test {
protected:
  BriskenMailDialogTest()
  {
    // An empty NextPassword plays the cancelled prompt. The count lets a test tell a refused
    // password from a prompt that never came up.
    Dialog.Prompts.AskPassword = [this](const QString&, QString& p) {
      ++PasswordAsked;
      p = NextPassword;
      return !NextPassword.isEmpty();
    };
    // Hands out Addresses one by one; once the list is empty the prompt counts as cancelled. Like
    // a prompt with a history, it puts the new address at the front, and that happens before the
    // dialog decides whether to accept it.
    Dialog.Prompts.AskAddress = [this](const QString& title, const QString&, QStringList& history, QString& text) {
      Asked << title;
      if (Addresses.isEmpty())
        return false;
      text = Addresses.takeFirst();
      history.prepend(text);
      return true;
    };
    Dialog.Prompts.Confirm = [this](const QString& q) {
      Asked << q;
      return true;
    };
    Dialog.Prompts.Error = [this](const QString& e) { Errors << e; };
  }

  // Opens the dialog for Data, lets act work its controls, then presses OK
  // (or Cancel); the dialog's result.
  bool Run(const std::function<void(TMailDialog&)>& act, bool ok = true)
  {
    // A refused OK leaves the dialog open, and Execute would then not return. The Cancel that
    // follows ends it, so Run gives false for a refusal.
    AnswerModal<TMailDialog>([act, ok](TMailDialog& d) {
      act(d);
      QTest::mouseClick(ok ? d.OKBtn : d.CancelBtn, Qt::LeftButton);
      if (d.isVisible())
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    return Dialog.Execute("Send mail on errors", false, Data);
  }

  // The old text is selected first, so the typed keys replace it and do not add to it.
  static void Type(QComboBox* box, const QString& text)
  {
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
  }

  // A click on the box itself, which a wide row leaves at its left.
  static void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

  TMailDialog Dialog;
  // Handed to Execute and kept across runs: OK changes it, Cancel must not.
  TMailData Data = DefaultMailData();
  QString NextPassword;
  QStringList Addresses;
  QStringList Asked;
  QStringList Errors;
  int PasswordAsked = 0;
};

TEST_F(BriskenMailDialogTest, OkGivesBackWhatTheControlsHold)
{
  NextPassword = "server pass";
  // The second address holds a blank, which makes it the one that needs quotes in the joined list.
  Addresses = {"ops@example.org", "b c@example.org"};
  ASSERT_TRUE(Run([&](TMailDialog& d) {
    EXPECT_FALSE(d.cbShowPwd->isVisible());
    EXPECT_EQ(d.cbMail->text(), "Send mail on errors");
    Type(d.cbServer, "mx.example.org");
    Type(d.cbUser, "backup");
    QTest::mouseClick(d.bbPassword, Qt::LeftButton);
    // "server pass" has 11 characters, blank included, and the field shows one dot for each; the
    // password itself is not shown.
    EXPECT_EQ(d.edSmtpPwd->text(), QString(11, QChar(0x25CF)));
    Type(d.cbSender, "box@example.org");
    Type(d.cbReply, "me@example.org");
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    d.edSubject->setText("Backups failed");
    Tick(d.cbMailLog);
    Tick(d.cbMail);
  }));
  EXPECT_EQ(Data.SMTP, "mx.example.org");
  EXPECT_EQ(Data.Username, "backup");
  EXPECT_EQ(Data.Password, "server pass");
  EXPECT_EQ(Data.Sender, "box@example.org");
  EXPECT_EQ(Data.ReplyTo, "me@example.org");
  // Recipients are joined with commas in the order added, and the address with the blank is put in
  // double quotes.
  EXPECT_EQ(Data.Recipients, "ops@example.org,\"b c@example.org\"");
  EXPECT_EQ(Data.Subject, "Backups failed");
  EXPECT_TRUE(Data.WriteLog);
  EXPECT_TRUE(Data.Enabled);
  EXPECT_EQ(Data.Port, 25);
  // The two prompts had put the recipients in the history first. Sender and reply address stand
  // ahead of them, so they are entered after that, the reply address last.
  EXPECT_EQ(Dialog.AddressHistory().mid(0, 2), QStringList({"me@example.org", "box@example.org"}));
}

TEST_F(BriskenMailDialogTest, CancelLeavesTheRecordEvenAfterANewPassword)
{
  Data.SMTP = "mx";
  Data.Recipients = "a@b";
  Data.Password = "old";
  // The whole record is compared, so a new password that slipped through before Cancel would show
  // up.
  const TMailData before = Data;
  NextPassword = "new password";
  EXPECT_FALSE(Run([](TMailDialog& d) { QTest::mouseClick(d.bbPassword, Qt::LeftButton); }, false));
  EXPECT_EQ(PasswordAsked, 1);
  EXPECT_EQ(Data, before);
}

TEST_F(BriskenMailDialogTest, ThePortFollowsTheTlsModeUnlessTheSameModeIsChosenAgain)
{
  Data.SMTP = "mx";
  Data.Recipients = "a@b";
  ASSERT_TRUE(Run([](TMailDialog& d) {
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the helper
    // emits it by hand; without it the dialog would not take the change as a choice.
    const auto choose = [&d](int item) {
      d.cbSecure->setCurrentIndex(item);
      emit d.cbSecure->activated(item);
    };
    choose(3);
    EXPECT_EQ(d.edPort->Value(), 465);
    choose(0);
    EXPECT_EQ(d.edPort->Value(), 25);
    // Item 2 is chosen, the port is set by hand to 587, and choosing item 2 again must not put the
    // mode's own port back.
    choose(2);
    d.edPort->SetValue(587);
    choose(2);
    EXPECT_EQ(d.edPort->Value(), 587);
  }));
  EXPECT_EQ(Data.SecureMode, TSecTransfer::stRequired);
  EXPECT_EQ(Data.Port, 587);
}

TEST_F(BriskenMailDialogTest, ARecipientIsAddedOnceEditedAndRemoved)
{
  Data.SMTP = "mx";
  Data.Recipients = "a@example.org,b@example.org";
  // The first address differs from an existing one only in case and counts as a duplicate, so the
  // list stays at two entries.
  Addresses = {"A@EXAMPLE.ORG", "c@example.org"};
  ASSERT_TRUE(Run([](TMailDialog& d) {
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);  // already there
    EXPECT_EQ(d.lbRecipients->count(), 2);
    d.lbRecipients->setCurrentRow(1);
    QTest::mouseClick(d.btnEdit, Qt::LeftButton);  // b becomes c
    d.lbRecipients->setCurrentRow(0);
    QTest::mouseClick(d.btnRemove, Qt::LeftButton);
    // With a removed, c moves up from row 1 to row 0 and is the current row, so Remove or Edit has
    // a target again.
    EXPECT_EQ(d.lbRecipients->currentRow(), 0);
  }));
  EXPECT_EQ(Data.Recipients, "c@example.org");
  EXPECT_EQ(Asked, QStringList({"New mail recipient", "Edit mail recipient", "Remove recipient:\r\na@example.org\r\nfrom list?"}));
  // The duplicate is in the history although the list refused it, because the prompt had entered
  // it already.
  EXPECT_EQ(Dialog.AddressHistory().mid(0, 2), QStringList({"c@example.org", "A@EXAMPLE.ORG"}));
}

TEST_F(BriskenMailDialogTest, OkNeedsAServerAndARecipient)
{
  EXPECT_FALSE(Run([this](TMailDialog& d) {
    // The server is checked first, so this press reports one error. With a server typed, the next
    // press gets as far as the recipients and offers the add prompt, which the empty Addresses
    // cancels.
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Errors, QStringList({"Please specify an SMTP server!"}));
    Type(d.cbServer, "mx");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);  // the add prompt opens and is cancelled
    EXPECT_TRUE(d.isVisible());
  }, false));
  EXPECT_EQ(Errors, QStringList({"Please specify an SMTP server!", "Please specify at least one recipient!"}));
  EXPECT_EQ(Asked, QStringList({"New mail recipient"}));
}

TEST_F(BriskenMailDialogTest, APasswordTooLongForTheFileIsRefused)
{
  Data.SMTP = "mx";
  Data.Recipients = "a@b";
  Data.Password = "kept";
  // One letter over the limit, and each p takes one byte: with the 64 bytes named in the message,
  // that is 65.
  NextPassword = QString(MaxPasswordBytes() + 1, u'p');
  // The refusal affects the password alone: OK still succeeds and the old password stays in the
  // record.
  ASSERT_TRUE(Run([](TMailDialog& d) { QTest::mouseClick(d.bbPassword, Qt::LeftButton); }));
  EXPECT_EQ(Data.Password, "kept");
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].startsWith("The password is longer than 64 bytes"));
}

TEST_F(BriskenMailDialogTest, TheHistoriesComeFromAndGoBackToTheMainProgramsSettings)
{
  TTempDir dir;
  const QString ini = dir.Write("Tarnwick.ini", "[SmtpServer]\r\nHistory0=mx1\r\nHistory1=mx2\r\n"
                                                "[MailUser]\r\nHistory0=jo\r\n[MailTo]\r\nAddress0=old@example.org\r\n");
  // Read before Execute, so the histories are in the boxes when the dialog opens.
  Dialog.LoadFromIni(ini);
  Data.Recipients = "a@b";
  ASSERT_TRUE(Run([](TMailDialog& d) {
    EXPECT_EQ(d.cbServer->count(), 2);
    EXPECT_EQ(d.cbSender->itemText(0), "old@example.org");
    Type(d.cbServer, "typed.example.org");
    Type(d.cbSender, "new@example.org");
  }));
  // Has to come before the file is read below, since the checks look at the file and not at the
  // dialog.
  Dialog.SaveHistories();
  const TMemIniFile saved(ini);
  EXPECT_EQ(saved.ReadString("SmtpServer", "History0", ""), "mx1");
  EXPECT_FALSE(saved.ValueExists("SmtpServer", "History2"));  // typed names stay out
  // The typed sender goes to the front and pushes the old address from Address0 to Address1.
  // Server names are treated differently: a typed one is not added.
  EXPECT_EQ(saved.ReadString("MailTo", "Address0", ""), "new@example.org");
  EXPECT_EQ(saved.ReadString("MailTo", "Address1", ""), "old@example.org");
}

TEST_F(BriskenMailDialogTest, WithoutHistoriesNoSettingsFileOfTheMainProgramIsMade)
{
  TTempDir dir;
  // Only a path is given here; no such file has been written. Loading from it gives empty
  // histories, and saving those must not create it.
  Dialog.LoadFromIni(dir.File("Tarnwick.ini"));
  Dialog.SaveHistories();
  EXPECT_FALSE(QFile::exists(dir.File("Tarnwick.ini")));
}

}  // namespace
}  // namespace brisken
