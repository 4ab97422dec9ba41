/*
 * Tests the rules behind the confirmation and file dialogs as plain functions, then the dialogs
 * themselves through the calls that open them. Those calls return only when the window closes, so
 * each test first registers a handler that inspects the widgets and clicks a button. Afterwards it
 * checks the returned answer and whatever the call wrote back, such as flags, a filter or the
 * clipboard. Two cases expect no dialog to answer: a certificate with window messages off, and a
 * folder that does not exist.
 */
#include "editor/dialogs/ConfirmDialogs.h"

#include "foundation/MsgTypes.h"
#include "services/ftp/FtpUtils.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Indicators.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ConfirmDialogsTest : public TWindowedTest {};

void Touch(const QString& path)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The names are separated by '|'. The mode fmExclude appears in the file selection as a ticked
// cbInvert, fmInclude as an unticked one.
TTextFilter NamesFilter(const QString& names, TFilterMode mode)
{
  TTextFilter f(true, true);
  f.SetFilter(names);
  f.SetMode(mode);
  return f;
}

}  // namespace

TEST(ConfirmDialogRules, FlagsIssuerLinesAndFileNames)
{
  // The result is a bit set: the first argument gives 1 and the second adds 2, so both together
  // give 3.
  EXPECT_EQ(SourceDeleteFlags(false, false), 0);
  EXPECT_EQ(SourceDeleteFlags(true, false), 1);
  EXPECT_EQ(SourceDeleteFlags(true, true), 3);
  const QStringList lines{"C=XX", "O=Org", "CN=host"};
  // Both ways of writing an issuer, with slashes or with commas and spaces, must give the same
  // lines.
  EXPECT_EQ(IssuerLines("/C=XX/O=Org/CN=host"), lines);
  EXPECT_EQ(IssuerLines("C = XX, O = Org, CN = host"), lines);
  EXPECT_TRUE(SelectedFileNames("").isEmpty());
  EXPECT_EQ(SelectedFileNames("a.txt|b.txt"), QStringList({"a.txt", "b.txt"}));
  // Names are compared without regard to case and the existing spelling wins: "A.TXT" is dropped
  // because of "a.txt", and the repeated "c.txt" is added once.
  EXPECT_EQ(AddFileNames({"a.txt"}, {"A.TXT", "c.txt", "c.txt"}), QStringList({"a.txt", "c.txt"}));
  // A trailing slash does not make a folder lie below its root.
  EXPECT_FALSE(CanGoUp("/data/x/", "/data/x"));
  EXPECT_TRUE(CanGoUp("/data/x/sub", "/data/x"));
}

TEST_F(ConfirmDialogsTest, RemovalGivesYesOnlyWithTheDeleteBox)
{
  struct TCase {
    bool Tick, Yes;
    TModalResult Result;
  };
  // "Yes" alone gives mrOk, "Yes" with the tick gives mrYes, and "No" gives mrCancel even with the
  // tick. Callers must tell mrOk from mrYes, since only the latter includes the files.
  for (const TCase& c : {TCase{false, true, TModalResult::mrOk}, TCase{true, true, TModalResult::mrYes},
                         TCase{true, false, TModalResult::mrCancel}}) {
    AnswerModal<TConfirmDelDirDialog>([&c](TConfirmDelDirDialog& d) {
      EXPECT_FALSE(d.cbDelete->isChecked());
      EXPECT_EQ(d.laSource->toolTip(), "/home/me/Documents");
      d.cbDelete->setChecked(c.Tick);
      (c.Yes ? d.YesBtn : d.NoBtn)->click();
    });
    EXPECT_EQ(ConfirmRemoveDirectory(QPoint(-1, -1), "/home/me/Documents", "/media/backup/Documents"), c.Result);
  }
}

TEST_F(ConfirmDialogsTest, SourceDeletionFlagsFollowTheBoxes)
{
  AnswerModal<TConfirmDeleteDialog>([](TConfirmDeleteDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Delete sources");
    EXPECT_FALSE(d.cbSubDirs->isChecked());
    EXPECT_TRUE(d.cbRootDirs->isChecked());
    d.cbSubDirs->setChecked(true);
    d.cbRootDirs->setChecked(false);
    d.YesBtn->click();
  });
  // The flags go in and come out: 2 opens with only cbRootDirs ticked, and swapping the two ticks
  // returns 1.
  int flags = 2;
  EXPECT_TRUE(ConfirmSourceDelete("Delete sources", flags));
  EXPECT_EQ(flags, 1);

  AnswerModal<TConfirmDeleteDialog>([](TConfirmDeleteDialog& d) {
    d.cbSubDirs->setChecked(true);
    d.NoBtn->click();
  });
  EXPECT_FALSE(ConfirmSourceDelete("Delete sources", flags));
  EXPECT_EQ(flags, 1);
}

TEST_F(ConfirmDialogsTest, CertificateShowsFingerprintVerdictAndExpiry)
{
  TCertificateInfo info;
  info.Version = 3;
  info.SerialNumber = 4660;
  info.Server = "ftp.example.org";
  info.Issuer = "/C=XX/O=Org/CN=host";
  info.Fingerprint = "ab:cd:ef";
  info.ValidUntil = QDateTime::currentDateTime().addDays(-2);
  info.ChainValid = false;
  AnswerModal<TConfirmCertDialog>([](TConfirmCertDialog& d) {
    EXPECT_EQ(d.laServer->text(), "ftp.example.org");
    EXPECT_EQ(d.laSerial->text(), "4660");
    EXPECT_EQ(d.meIssuer->toPlainText(), "C=XX\nO=Org\nCN=host");
    EXPECT_EQ(d.edFingerprint->text(), "ab:cd:ef");
    // The colour values hold red in the lowest byte, so 0x0000FF is red and 0x00C000 further down
    // is green.
    EXPECT_EQ(d.lpValid->ColorOn(), 0x0000FFu);   // expired: red
    EXPECT_EQ(d.lpVerdict->ColorOn(), 0x0000FFu); // not verified: red
    EXPECT_TRUE(d.NoBtn->isDefault());  // Enter never trusts it
    // Copying leaves the dialog open, so it can still be answered afterwards.
    d.btnCopyFp->click();
    d.YesBtn->click();  // an expired certificate can still be accepted
  });
  EXPECT_TRUE(ConfirmServerCertificate(info));
  EXPECT_EQ(QApplication::clipboard()->text(), "ab:cd:ef");
  // The clipboard is shared by the whole application, so the copied text is not left for other
  // tests.
  QApplication::clipboard()->clear();

  info.ChainValid = true;
  info.ValidUntil = QDateTime::currentDateTime().addYears(1);
  AnswerModal<TConfirmCertDialog>([](TConfirmCertDialog& d) {
    EXPECT_EQ(d.lpValid->ColorOn(), 0x00C000u);
    EXPECT_EQ(d.lpVerdict->ColorOn(), 0x00C000u);
    EXPECT_TRUE(d.YesBtn->isDefault());
    d.NoBtn->click();
  });
  EXPECT_FALSE(ConfirmServerCertificate(info));
}

TEST_F(ConfirmDialogsTest, CertificateIsNeverTrustedUnattended)
{
  // No handler is registered: with messages off the call must refuse by itself instead of waiting
  // for an answer.
  UseWindowMessages(false);
  TCertificateInfo info;
  EXPECT_FALSE(ConfirmServerCertificate(info));
}

TEST_F(ConfirmDialogsTest, FileSelectionOpensWithTheFilterAndStoresIt)
{
  TTempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.doc", ".hidden"})
    Touch(dir.Path() + "/" + name);
  // The folder is there to show that the list of existing names leaves it out: four files, not
  // five items.
  QDir(dir.Path()).mkdir("folder");
  AnswerModal<TSelectFilesDialog>([](TSelectFilesDialog& d) {
    EXPECT_EQ(d.lbSelected->count(), 2);
    EXPECT_TRUE(d.cbInvert->isChecked());
    EXPECT_EQ(d.lbExisting->count(), 4);  // files only, hidden ones too
    EXPECT_TRUE(d.lbExisting->findItems("folder", Qt::MatchExactly).isEmpty());
    d.OKBtn->click();
  });
  TTextFilter f = NamesFilter("a.txt|b.txt", TFilterMode::fmExclude);
  EXPECT_TRUE(SelectSingleFiles(dir.Path(), f));
  EXPECT_EQ(f.Filter(), "a.txt|b.txt");
  EXPECT_EQ(f.Mode(), TFilterMode::fmExclude);

  // Continues with the filter stored by the first call. Adding c.doc and a.txt to a.txt and b.txt
  // gives three names, with the new one at the end.
  AnswerModal<TSelectFilesDialog>([](TSelectFilesDialog& d) {
    d.lbExisting->findItems("c.doc", Qt::MatchExactly).first()->setSelected(true);
    d.lbExisting->findItems("a.txt", Qt::MatchExactly).first()->setSelected(true);
    d.btnAdd->click();
    EXPECT_EQ(d.lbSelected->count(), 3);  // a.txt once
    d.cbInvert->setChecked(false);
    d.OKBtn->click();
  });
  EXPECT_TRUE(SelectSingleFiles(dir.Path(), f));
  EXPECT_EQ(f.Filter(), "a.txt|b.txt|c.doc");
  EXPECT_EQ(f.Mode(), TFilterMode::fmInclude);
}

TEST_F(ConfirmDialogsTest, FileViewGoesUpOnlyBelowItsRoot)
{
  TTempDir dir;
  QDir(dir.Path()).mkpath("sub/deeper");
  AnswerModal<TShowFilesDialog>([&dir](TShowFilesDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Show files");
    EXPECT_FALSE(d.btnDirUp->isEnabled());
    // One step down and one step up: the button must be enabled in sub and disabled again on
    // reaching the root.
    d.ShowFolder(dir.Path() + "/sub");
    EXPECT_TRUE(d.btnDirUp->isEnabled());
    d.btnDirUp->click();
    EXPECT_EQ(d.paFolder->text(), dir.Path());
    EXPECT_FALSE(d.btnDirUp->isEnabled());
    d.btnClose->click();
  });
  ShowDirectoryFiles("", dir.Path());

  QString message;
  // The message must be caught before the call, because a missing folder is reported by a message.
  CatchMessage(message);
  ShowDirectoryFiles("Files", dir.Path() + "/missing");
  EXPECT_TRUE(message.startsWith("Directory not found:")) << message.toStdString();
}
