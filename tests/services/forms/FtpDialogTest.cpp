// The FTP settings dialogs driven offscreen: fields set and buttons pressed
// give the record and the task file's "Ftp" section, the proxy and
// certificate rules hold, the histories go to the settings file, and the
// directory dialog browses a real server's folders.

#include "services/ftp/forms/FtpDialog.h"
#include "services/ftp/forms/FtpDirDialog.h"
#include "services/ftp/forms/FtpProxyDialog.h"

#include "backup/FtpParamsFile.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedBoxes.h"

#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "transfer/Crypt.h"
#include "tests/support/UserInput.h"
#include "ui/HistoryCombo.h"
#include "ui/NumberEdit.h"
#include "ui/StyleUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Opens the FTP dialogs and works them from inside their own event loop: a zero timer fires once
// Execute is waiting, sets fields and presses buttons, and Execute then returns. Dialogs nested in
// the main one are replaced by TFtpAnswers, whose canned replies the tests choose and whose
// records they read. Results are checked in the TFtpParams record, in the task file written from
// it and in the settings file with the histories. The directory dialog runs against a live test
// server, and the last test takes pictures in light and dark style. The umlaut in Typed makes
// encoding errors show.
const QString Typed = QStringLiteral("Typed pässword 1");

// Plays the user in the nested dialogs. The handlers capture this, so the object has to outlive
// the dialog that holds them; as a fixture member it outlives the local dialog in Run. ProxyOk and
// Directory are read when a handler is called, and an empty Directory counts as a cancelled
// dialog.
struct TFtpAnswers {
  QStringList Errors;
  int ProxyCalls = 0;
  bool ProxyOk = true;
  QString Directory;

  TFtpDialogPrompts Prompts()
  {
    TFtpDialogPrompts p;
    p.AskNewPassword = [](const QString&, QString& pwd) { pwd = Typed; return true; };
    p.AskPassword = [](const QString&, const QString&, QString&) { return false; };
    p.SelectPlaceholder = [] { return QStringLiteral("%date%"); };
    p.RemoveEntries = [](const QString&, QStringList& entries) { entries.removeFirst(); return true; };
    // Counts the call before it looks at ProxyOk, so a cancelled dialog is counted too; proxy is
    // then left as it was.
    p.EditProxy = [this](TFtpProxyParams& proxy) {
      ++ProxyCalls;
      if (!ProxyOk)
        return false;
      proxy.Server = QStringLiteral("proxy.example.org");
      proxy.Port = 3128;
      proxy.Mode = TFtpProxyType::fpcmOpen;
      return true;
    };
    p.SelectDirectory = [this](const TFtpParams&, QString& dir) {
      dir = Directory;
      return !dir.isEmpty();
    };
    p.ShowError = [this](const QString& text) { Errors += text; };
    return p;
  }
};

class FtpDialogTest : public testing::Test {
protected:
  // Runs the dialog on par; drive acts on the shown dialog and presses a button.
  bool Run(TFtpParams& par, bool backup, const std::function<void(TFtpDialog&)>& drive)
  {
    TFtpDialog dialog;
    dialog.Init(Settings);
    dialog.Prompts = Answers.Prompts();
    // Execute blocks, so the work is queued first and runs in its event loop. The captured
    // references stay valid because Run does not return before Execute does.
    QTimer::singleShot(0, &dialog, [&] {
      drive(dialog);
      // Noted before the forced reject: true means that the button pressed by drive did not close
      // the dialog. Without the reject, Execute would go on waiting.
      StillOpen = dialog.isVisible();
      if (dialog.isVisible())
        dialog.reject();
    });
    const bool ok = dialog.Execute(par, backup, 0);
    // Runs whatever Execute returned, so it also follows a cancel.
    dialog.SaveHistories();
    return ok;
  }

  TTempDir Dir;
  QString Settings = Dir.File(QStringLiteral("Tarnwick.ini"));
  TFtpAnswers Answers;
  bool StillOpen = false;
};

TEST_F(FtpDialogTest, EditListOfAHistoryBoxsMenuRemovesEntriesAndKeepsTheTypedText)
{
  {
    TMemIniFile ini(Settings);
    ini.WriteString(QStringLiteral("FtpServer"), QStringLiteral("History0"), QStringLiteral("old.example.org"));
    ini.WriteString(QStringLiteral("FtpServer"), QStringLiteral("History1"), QStringLiteral("kept.example.org"));
    ini.UpdateFile();
  }
  TFtpParams par;
  QStringList servers;
  QString typed;
  Run(par, true, [&](TFtpDialog& d) {
    d.edServer->setEditText(QStringLiteral("typed.example.org"));
    // Replaces the canned handler, which would remove the first entry whatever it is. The result
    // is true only when exactly one entry matched, so a list without the old server counts as
    // cancelled.
    d.Prompts.RemoveEntries = [](const QString&, QStringList& entries) {
      return entries.removeAll(QStringLiteral("old.example.org")) == 1;
    };
    PickFromContextMenu(d.edServer, d.pmHistList, QStringLiteral("Edit list ..."));
    servers = d.edServer->HistoryList().Texts();
    typed = d.edServer->currentText();
  });
  EXPECT_FALSE(servers.contains(QStringLiteral("old.example.org")));
  EXPECT_TRUE(servers.contains(QStringLiteral("kept.example.org")));
  EXPECT_EQ(typed, QStringLiteral("typed.example.org"));
}

TEST_F(FtpDialogTest, FieldsSetAndOkGiveTheRecordAndTheFtpSection)
{
  TFtpParams par;
  par.Caption = QStringLiteral("kept");
  ASSERT_TRUE(Run(par, true, [&](TFtpDialog& d) {
    d.edServer->setEditText(QStringLiteral("ftp.example.org"));
    d.edUsername->setEditText(QStringLiteral("backup"));
    d.bbPassword->click();
    // Typed has 16 characters, so the box shows 16 dots; the password itself is not in the field.
    EXPECT_EQ(d.edtFtpPwd->text(), QString(Typed.size(), QChar(0x25CF)));
    d.cbSavePwd->setChecked(true);
    d.edDir->setEditText(QStringLiteral("\\backup\\day1"));
    d.btnPhDir->click();
    // Setting the index in code does not emit activated, the signal for a choice made by the user,
    // so it is emitted by hand. Index 3 has to give port 990.
    d.cbSecure->setCurrentIndex(3);
    emit d.cbSecure->activated(3);
    EXPECT_EQ(d.edtPort->Value(), 990);
    d.cbSecure->setCurrentIndex(2);
    emit d.cbSecure->activated(2);
    EXPECT_EQ(d.edtPort->Value(), 990);  // "Require (explicit)" keeps the port
    d.cbUtf8->setChecked(true);
    d.cbOffset->click();
    // The field is in hours, the record in minutes: -12 * 60 = -720.
    d.edOffset->SetValue(-12);
    d.btnAdvanced->click();
    EXPECT_EQ(d.pcPages->currentIndex(), 1);
    d.cbLower->click();
    // Ticking one case option clears the other, so only upper case reaches the record.
    d.cbUpper->click();
    EXPECT_FALSE(d.cbLower->isChecked());
    d.reConnect->SetValue(3);
    d.reConnTimeout->SetValue(20);
    d.reRespTimeout->SetValue(90);
    d.cbAlive->setChecked(true);
    d.cbProxy->click();  // opens the proxy dialog
    EXPECT_EQ(d.edProxy->text(), QStringLiteral("proxy.example.org:3128"));
    d.btnSecurity->click();
    d.cbCertVerify->click();
    d.rbCompare->click();
    EXPECT_TRUE(d.edFingerprint->isEnabled());
    d.edFingerprint->setText(QStringLiteral("ab:cd"));
    d.OKBtn->click();
  }));
  EXPECT_EQ(par.Caption, QStringLiteral("kept"));
  EXPECT_EQ(par.Host, QStringLiteral("ftp.example.org"));
  EXPECT_EQ(par.Username, QStringLiteral("backup"));
  EXPECT_EQ(par.Password, Typed);
  // The typed backslashes become slashes in the record, and the placeholder lands at the end. The
  // history checked further down keeps the text as typed.
  EXPECT_EQ(par.Directory, QStringLiteral("/backup/day1%date%"));
  EXPECT_EQ(par.Port, 990);
  EXPECT_EQ(par.SecureMode, 2);
  EXPECT_TRUE(par.ForceUtf8);
  EXPECT_TRUE(par.UseTimeOffset);
  EXPECT_EQ(par.TimeOffset, -720);
  EXPECT_EQ(par.CaseMode, TTextChange::tcUpper);
  EXPECT_EQ(par.ConnAttempts, 3);
  // The dialog takes seconds and the record milliseconds: 20 gives 20000, and 90 gives 90000
  // below.
  EXPECT_EQ(par.ConnTimeout, 20000);
  EXPECT_EQ(par.ResponseTimeOut, 90000);
  EXPECT_EQ(par.KeepAlive, 1);
  EXPECT_EQ(par.Proxy.Mode, TFtpProxyType::fpcmOpen);
  EXPECT_EQ(par.CertVerify, 2);
  EXPECT_EQ(par.Fingerprint, QStringLiteral("ab:cd"));
  EXPECT_EQ(Answers.ProxyCalls, 1);

  // The section as Python's configparser reads it; the password only enciphered.
  const QString task = Dir.File(QStringLiteral("t.buj"));
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  {
    TMemIniFile ini(task);
    WriteFtpParams(ini, FtpSection, par, TTaskCipher(key));
    ini.UpdateFile();
  }
  // By default configparser would trip over the percent signs in %date% and turn the key names
  // into lower case; interpolation=None and optionxform = str switch both off. The task file is
  // read as UTF-16.
  const TToolResult r = RunPython(QStringLiteral(R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
p.read(sys.argv[1], encoding='utf-16')
print(json.dumps({'Ftp': dict(p.items('Ftp')), 'Proxy': dict(p.items('Proxy'))}))
)"),
                                  {task});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QJsonObject all = QJsonDocument::fromJson(r.Out).object();
  const QJsonObject ftp = all["Ftp"].toObject();
  EXPECT_EQ(ftp["Host"].toString(), QStringLiteral("ftp.example.org"));
  EXPECT_EQ(ftp["Port"].toString(), QStringLiteral("990"));
  EXPECT_EQ(ftp["SubDir"].toString(), QStringLiteral("/backup/day1%date%"));
  EXPECT_EQ(ftp["UseFTPS"].toString(), QStringLiteral("2"));
  EXPECT_EQ(ftp["PeerVerify"].toString(), QStringLiteral("2"));
  EXPECT_FALSE(ftp["Password"].toString().isEmpty());
  EXPECT_FALSE(QString::fromUtf8(r.Out).contains(Typed));
  EXPECT_EQ(all["Proxy"].toObject()["Server"].toString(), QStringLiteral("proxy.example.org"));
  TTaskIniFile file(task);
  TFtpParams back;
  ReadFtpParams(TTaskIniReader(file, task), FtpSection, back, TTaskCipher(key));
  // Caption is not expected back from the section, so it is copied over by hand; the comparison
  // then covers the rest of the record.
  back.Caption = par.Caption;
  EXPECT_EQ(back, par);

  // The histories are in the settings file, without the password.
  TMemIniFile ini(Settings);
  EXPECT_EQ(ini.ReadString(QStringLiteral("FtpServer"), QStringLiteral("History0"), {}), QStringLiteral("ftp.example.org"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Usernames"), QStringLiteral("History0"), {}), QStringLiteral("backup"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("FtpDirs"), QStringLiteral("History0"), {}), QStringLiteral("\\backup\\day1%date%"));
  // The file is read as 16-bit units, half as many as it has bytes. A search for the password as
  // UTF-8 in the raw bytes would miss it even if it were there.
  EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadWholeFile(Settings).constData()),
                                  ReadWholeFile(Settings).size() / 2)
                   .contains(Typed));
}

TEST_F(FtpDialogTest, ATypedPasswordReachesTheRecordAndTheBoxSaysWhetherTheTaskKeepsIt)
{
  TFtpParams par;
  par.Host = QStringLiteral("h");
  par.Username = QStringLiteral("u");
  ASSERT_TRUE(Run(par, true, [](TFtpDialog& d) {
    EXPECT_FALSE(d.cbSavePwd->isChecked());
    d.bbPassword->click();
    d.OKBtn->click();
  }));
  // Runs of this session get the password; the task file does not.
  EXPECT_EQ(par.Password, Typed);
  // Password and flag go apart here: the record holds the password, but with the flag off
  // WriteFtpParams must not store it.
  EXPECT_FALSE(par.RememberPassword);
  const QString task = Dir.File(QStringLiteral("t.buj"));
  const QByteArray key = StoredPasswordKey(BuiltInKeySetting());
  {
    TMemIniFile ini(task);
    WriteFtpParams(ini, FtpSection, par, TTaskCipher(key));
    ini.UpdateFile();
  }
  TTaskIniFile file(task);
  TFtpParams back;
  ReadFtpParams(TTaskIniReader(file, task), FtpSection, back, TTaskCipher(key));
  EXPECT_TRUE(back.Password.isEmpty());
  EXPECT_EQ(back.Host, QStringLiteral("h"));
  // par still holds the password from the first run, so the box shows 16 dots but no tick until
  // the user sets one.
  ASSERT_TRUE(Run(par, true, [](TFtpDialog& d) {
    EXPECT_FALSE(d.cbSavePwd->isChecked());
    EXPECT_EQ(d.edtFtpPwd->text().size(), Typed.size());
    d.cbSavePwd->click();
    d.OKBtn->click();
  }));
  EXPECT_EQ(par.Password, Typed);
  EXPECT_TRUE(par.RememberPassword);
  // A stored password shows ticked.
  ASSERT_TRUE(Run(par, true, [](TFtpDialog& d) {
    EXPECT_TRUE(d.cbSavePwd->isChecked());
    d.OKBtn->click();
  }));
  EXPECT_TRUE(par.RememberPassword);
}

TEST_F(FtpDialogTest, MissingServerOrUserKeepsTheDialogOpenAndCancelChangesNothing)
{
  TFtpParams par;
  par.Port = 2121;
  const TFtpParams before = par;
  // The new record has no host, so OK is refused and Run has to close the dialog itself.
  EXPECT_FALSE(Run(par, true, [](TFtpDialog& d) { d.OKBtn->click(); }));
  EXPECT_TRUE(StillOpen);
  EXPECT_FALSE(Run(par, true, [](TFtpDialog& d) {
    d.edServer->setEditText(QStringLiteral("ftp.example.org"));
    d.edUsername->setEditText(QString());
    d.OKBtn->click();
  }));
  // Answers lasts over both runs, so the messages add up: one from the run without a server, then
  // one from the run without a user.
  EXPECT_EQ(Answers.Errors, (QStringList{"Please specify an FTP server!", "Please specify a user name!"}));
  EXPECT_FALSE(Run(par, true, [](TFtpDialog& d) {
    d.edServer->setEditText(QStringLiteral("other"));
    d.CancelBtn->click();
  }));
  EXPECT_EQ(par, before);
}

TEST_F(FtpDialogTest, RestoreTasksHideTheCaseOptionsAndTheProxyCheckFollowsTheProxyDialog)
{
  TFtpParams par;
  par.Host = QStringLiteral("h");
  par.Username = QStringLiteral("u");
  par.CaseMode = TTextChange::tcLower;
  par.Proxy.Server = QStringLiteral("px");
  par.Proxy.Port = 8021;
  par.Proxy.Mode = TFtpProxyType::fpcmSite;
  // Makes the nested proxy dialog act as cancelled in the second run; the first run must not open
  // it.
  Answers.ProxyOk = false;
  ASSERT_TRUE(Run(par, false, [](TFtpDialog& d) {
    EXPECT_FALSE(d.cbLower->isVisibleTo(&d));
    EXPECT_FALSE(d.btnPhDir->isVisibleTo(&d));
    EXPECT_TRUE(d.cbProxy->isChecked());
    d.cbProxy->click();  // unticked by the user: no dialog
    d.OKBtn->click();
  }));
  // A restore has no case options, so the tcLower set above is dropped. Of the proxy only the mode
  // is cleared; server and port stay in the record.
  EXPECT_EQ(par.CaseMode, TTextChange::tcNone);
  EXPECT_EQ(par.Proxy.Mode, TFtpProxyType::fpcmNone);
  EXPECT_EQ(par.Proxy.Server, QStringLiteral("px"));
  EXPECT_EQ(par.Proxy.Port, 8021);
  // Ticking it and cancelling the proxy dialog leaves it unticked.
  ASSERT_TRUE(Run(par, true, [](TFtpDialog& d) {
    d.btnAdvanced->click();
    d.cbProxy->click();
    EXPECT_FALSE(d.cbProxy->isChecked());
    EXPECT_FALSE(d.btProxy->isEnabled());
    d.OKBtn->click();
  }));
  // One call over both runs: ticking the box opens the proxy dialog, unticking it does not.
  EXPECT_EQ(Answers.ProxyCalls, 1);
  EXPECT_EQ(par.Proxy.Mode, TFtpProxyType::fpcmNone);
}

TEST_F(FtpDialogTest, ProxyDialogChecksThePortAndStoresTheMethod)
{
  TFtpProxyDialog dialog;
  QStringList errors;
  dialog.ShowError = [&errors](const QString& text) { errors += text; };
  TFtpProxyParams proxy;
  QTimer::singleShot(0, &dialog, [&] {
    // With false as the second argument of Execute below, the box that reveals the password is
    // hidden.
    EXPECT_FALSE(dialog.cbShowPwd->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.rgMethod->button(0)->isChecked());
    dialog.edProxy->setText(QStringLiteral("proxy.local"));
    // 70000 is above 65535, the highest port, so OK must refuse it and leave the dialog up.
    dialog.edtPort->setText(QStringLiteral("70000"));
    dialog.OKBtn->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.edtPort->setText(QStringLiteral("2122"));
    dialog.edUser->setText(QStringLiteral("fw"));
    dialog.edProxyPwd->setText(QStringLiteral("fwpass"));
    // The number is the button's id in the group; id 5 has to give fpcmUserHostFireWallID.
    dialog.rgMethod->button(5)->click();
    dialog.OKBtn->click();
  });
  ASSERT_TRUE(dialog.Execute(proxy, false));
  EXPECT_EQ(errors, QStringList{"Invalid port number (70000)"});
  EXPECT_EQ(proxy.Server, QStringLiteral("proxy.local"));
  EXPECT_EQ(proxy.Port, 2122);
  EXPECT_EQ(proxy.Username, QStringLiteral("fw"));
  EXPECT_EQ(proxy.Password, QStringLiteral("fwpass"));
  EXPECT_EQ(proxy.Mode, TFtpProxyType::fpcmUserHostFireWallID);
  EXPECT_EQ(dialog.edProxyPwd->echoMode(), QLineEdit::Password);
}

TEST_F(FtpDialogTest, DirectoryButtonNeedsServerAndUserThenTakesTheChosenDirectory)
{
  TFtpParams par;
  Answers.Directory = QStringLiteral("/data/b/c");
  EXPECT_FALSE(Run(par, true, [](TFtpDialog& d) {
    // With no server or user the button only reports an error. The second click, with both set,
    // gets its directory from Answers.
    d.btnDir->click();
    d.edServer->setEditText(QStringLiteral("h"));
    d.edUsername->setEditText(QStringLiteral("u"));
    d.btnDir->click();
    EXPECT_EQ(d.edDir->currentText(), QStringLiteral("/data/b/c"));
    d.CancelBtn->click();
  }));
  EXPECT_EQ(Answers.Errors, QStringList{"Please specify FTP server and username"});
}

// Gives each test a running FTP server with a small folder tree and a record that points at /data.
// The password is left out of Par, so a test has to supply it through the prompt or set it itself.
class FtpDirDialogTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Skipping in SetUp also skips the test body, so Server is not used while it is still null.
    if (!HavePyftpdlib())
      GTEST_SKIP() << "pyftpdlib not installed";
    Server = std::make_unique<TFtpTestServer>(TFtpServerKind::PyPlain);
    ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
    // The tree fixes the counts checked later: data has a and b, b has c and d, and the root has
    // data and other.
    for (const char* dir : {"data/a", "data/b/c", "data/b/d", "other"})
      QDir().mkpath(Server->Root() + u'/' + QLatin1String(dir));
    Par.Host = QStringLiteral("127.0.0.1");
    Par.Port = Server->Port();
    Par.Username = Server->User();
    Par.Directory = QStringLiteral("/data");
  }

  std::unique_ptr<TFtpTestServer> Server;
  TFtpParams Par;
};

TEST_F(FtpDirDialogTest, BrowsesTheServersFoldersAndReturnsTheOneClicked)
{
  TFtpDirDialog dialog;
  // Asked because Par has no password; the text of the prompt has to name the user.
  dialog.Prompts.AskPassword = [this](const QString&, const QString& text, QString& pwd) {
    EXPECT_TRUE(text.contains(Server->User()));
    pwd = Server->Password();
    return true;
  };
  QString chosen;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.edBaseDir->text(), QStringLiteral("ftp://127.0.0.1:%1/data").arg(Server->Port()));
    QTreeWidgetItem* root = dialog.tvSubDirs->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("/data"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("a"));
    QTreeWidgetItem* b = root->child(1);
    b->setExpanded(true);
    ASSERT_EQ(b->childCount(), 2);
    EXPECT_EQ(b->child(1)->text(0), QStringLiteral("d"));
    emit dialog.tvSubDirs->itemClicked(b->child(0), 0);
    EXPECT_EQ(dialog.edSubDir->text(), QStringLiteral("/data/b/c"));
    // One level up shows the server's root with both folders.
    dialog.btnDirUp->click();
    EXPECT_EQ(dialog.tvSubDirs->topLevelItem(0)->text(0), QStringLiteral("/"));
    EXPECT_EQ(dialog.tvSubDirs->topLevelItem(0)->childCount(), 2);
    // The tree now starts at the server's root, so b is set to an item of the new tree. The
    // children are data and other, and index 1 is other.
    emit dialog.tvSubDirs->itemClicked(b = dialog.tvSubDirs->topLevelItem(0)->child(1), 0);
    EXPECT_EQ(dialog.edSubDir->text(), QStringLiteral("/other"));
    dialog.OKBtn->click();
  });
  ASSERT_TRUE(dialog.Execute(Par, chosen));
  EXPECT_EQ(chosen, QStringLiteral("/other"));
}

TEST_F(FtpDirDialogTest, AFailedConnectionSaysSoAndAMissingDirectoryIsMade)
{
  TFtpDirDialog dialog;
  QStringList errors;
  dialog.Prompts.ShowError = [&errors](const QString& text) { errors += text; };
  dialog.Prompts.AskPassword = [](const QString&, const QString&, QString&) { return false; };
  QString chosen;
  // No timer is queued here: with the password prompt declined, Execute has to fail and return by
  // itself instead of waiting for a button.
  EXPECT_FALSE(dialog.Execute(Par, chosen));
  EXPECT_EQ(errors, QStringList{"Connection to FTP server failed"});

  // With the password in the record, the prompt that declines no longer stands in the way. Both
  // levels of /new/level are missing on the server and have to be made.
  Par.Password = Server->Password();
  Par.Directory = QStringLiteral("/new/level");
  QTimer::singleShot(0, &dialog, [&] { dialog.OKBtn->click(); });
  ASSERT_TRUE(dialog.Execute(Par, chosen));
  EXPECT_EQ(chosen, QStringLiteral("/new/level"));
  EXPECT_TRUE(QFileInfo(Server->Root() + QStringLiteral("/new/level")).isDir());
}

TEST(FtpLook, DialogsInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TFtpParams par;
    par.Host = QStringLiteral("ftp.example.org");
    par.Username = QStringLiteral("backup");
    par.Password = QStringLiteral("secret");
    par.Directory = QStringLiteral("/backups/%computername%");
    par.SecureMode = 2;
    par.Proxy.Server = QStringLiteral("proxy.example.org");
    par.Proxy.Mode = TFtpProxyType::fpcmSite;
    for (int page = 0; page < 3; ++page) {
      TFtpDialog dialog;
      QImage shot;
      // The picture has to be taken while the dialog is open, so it is grabbed inside the event
      // loop; reject then ends Execute.
      QTimer::singleShot(0, &dialog, [&] {
        shot = dialog.grab().toImage();
        dialog.reject();
      });
      dialog.Execute(par, true, page);
      CheckStyledShot(shot, QStringLiteral("ftp-dialog-%1").arg(page), dark);
    }
    TFtpProxyDialog proxy;
    QImage shot;
    QTimer::singleShot(0, &proxy, [&] {
      shot = proxy.grab().toImage();
      proxy.reject();
    });
    proxy.Execute(par.Proxy, true);
    CheckStyledShot(shot, QStringLiteral("ftp-proxy"), dark);
  }
  // The mode would outlast this test, so light is put back for those that follow.
  SelectDarkMode(false);
}

}  // namespace
