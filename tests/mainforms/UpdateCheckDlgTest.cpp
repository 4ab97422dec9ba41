// The update check of the main window against a real HTTPS server on
// 127.0.0.1 whose certificate the test trusts through the configuration
// file: a newer version is offered, downloaded, kept only with a matching
// SHA-256 digest and shown (never started); a declined version is not
// offered again by the weekly check; plain http and a wrong digest are
// refused with a message; the notice and the download window are drawn in
// the light and the dark style.
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "main/CommandLine.h"
#include "main/ProgramSettings.h"
#include "main/UpdateCheck.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/UpdateCheckDlg.h"
#include "platform/net/HttpsClient.h"
#include "tests/support/EnvVar.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressBar.h"
#include "ui/StatusWindow.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the next message box with the button captioned answer ("Yes",
// "No", "OK"; the close button when none is) and keeps its text.
void AnswerBox(QStringList& texts, const QString& answer)
{
  // The handler runs after this function has returned, so answer is captured by value. texts is
  // held by reference and must live until the box has been answered.
  AnswerModal<TShowMsgDialog>([&texts, answer](TShowMsgDialog& box) {
    texts << box.stInfo->text();
    for (QPushButton* b : {box.btLeft, box.btCenter, box.btClose})
      if (b->isVisible() && b->text().remove('&') == answer) {
        b->click();
        return;
      }
    box.btClose->click();
  });
}

// Gives each test its own server, home directory and configuration file. SetUp publishes a newer
// version, OpenWindow reads the update settings, and only then does a test start the check, so
// changes to the configuration have to be written before OpenWindow.
class UpdateCheck : public TWindowedTest {
protected:
  void SetUp() override
  {
    TWindowedTest::SetUp();
    ASSERT_TRUE(FServer.Ok()) << FServer.Error().toStdString();
    InitBuConsts();
    QString title, date;
    InitProgramInfo("Tarnwick", "6.3.0", GetCopyrightLine(), 3, title, date);
    FSettings = LoadMainSettings(FCmd, FHome.Config(), TIniLoc::ilNormal);
    FCfg = FHome.Config() + "Tarnwick.cfg";
    SetCfgFileName(FCfg);
    FCmd.NoSplash = true;
    WriteIniString(FCfg, "Updates", "Url", FServer.Url("tarnwick/download/"));
    WriteIniString(FCfg, "Updates", "CaFile", FServer.CaFile());
    // The numbered lines add up to 58890 bytes in which no two lines are alike, so a download that
    // is cut short or out of order cannot equal the original.
    for (int i = 0; i < 5000; ++i)
      FInstaller += "update " + QByteArray::number(i) + '\n';
    Publish("6.3.12.0", FInstaller);
  }

  // The version file, the location file, the installer and its digest.
  void Publish(const QString& version, const QByteArray& installer, const QByteArray& digest = QByteArray())
  {
    FServer.Put("tarnwick/download/tn-setup-x64-63.ver", (version + "|build\r\n").toUtf8());
    FServer.Put("tarnwick/download/tn-setup-x64-63.loc", "tn-setup-x64-6312.run\r\n");
    // The installer is stored first, because sha256sum works on the file whose path Put returns.
    // An empty digest argument publishes this correct sum, any other replaces it.
    const QString file = FServer.Put("tarnwick/download/tn-setup-x64-6312.run", installer);
    const TToolResult sum = RunTool("sha256sum", {file});
    ASSERT_EQ(sum.ExitCode, 0);
    FServer.Put("tarnwick/download/tn-setup-x64-6312.sha256", digest.isEmpty() ? sum.Out : digest);
  }

  std::unique_ptr<TBuMainForm> OpenWindow()
  {
    auto form = std::make_unique<TBuMainForm>(FCmd, FSettings);
    form->InitProgram();
    TUpdateHooks hooks;
    // The hooks answer for the file dialog, the folder view and the calendar. They read the
    // fixture's members at the time of the call, so a test can move FToday on while the window is
    // open. The window must not outlive the fixture.
    hooks.ChooseFile = [this](const QString& suggested) {
      FSuggested = suggested;
      return FSaveAs;
    };
    hooks.ShowFolder = [this](const QString& folder) { FShown << folder; };
    hooks.Today = [this] { return FToday; };
    SetUpdateHooks(*form, hooks);
    LoadUpdateSettings(*form);
    return form;
  }

  void WaitForCheck(TBuMainForm& form)
  {
    // The check works on a thread of its own, but its dialogs need the event loop, so events are
    // processed between the pauses. 6000 rounds of 10 ms give it at least a minute before the test
    // fails.
    for (int i = 0; i < 6000 && IsUpdating(form); ++i) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    ASSERT_FALSE(IsUpdating(form));
  }

  THttpsOptions Trusted() const
  {
    THttpsOptions o;
    o.CaFile = FServer.CaFile();
    return o;
  }
  // The default text tells a key that was never written from one that is empty.
  QString Cfg(const QString& key) const { return ReadIniString(FCfg, "Updates", key, "<missing>"); }

  THttpsTestServer FServer;
  TProgramHome FHome;
  // Members are initialised in the order of their declaration. FData and FSaveAs take their paths
  // from FHome, so FHome has to stand above both.
  TEnvVar FData{"XDG_DATA_HOME", QFile::encodeName(FHome.Path("home/.local/share"))};
  TCmdLineState FCmd;
  TMainSettings FSettings;
  QString FCfg;
  QByteArray FInstaller;
  QString FSaveAs = FHome.Path("home/Downloads/Tarnwick/Setup/tn-setup-x64-6312.run");
  QString FSuggested;
  QStringList FShown;
  QDate FToday = QDate::currentDate();
};

TEST_F(UpdateCheck, ANewerVersionIsDownloadedVerifiedAndShownNotStarted)
{
  const auto form = OpenWindow();
  QDir().mkpath(QFileInfo(FSaveAs).path());
  TTempDir other;
  const QString earlier = QFileInfo(FSaveAs).path() + "/tn-setup-x64-6311.run";
  // An older download has to be there for "delete previous" to have an effect. Its content plays
  // no part in the test, so the certificate file is copied under that name.
  QFile::copy(FServer.CaFile(), earlier);
  QString notice;
  AnswerModal<TUpdateDialog>([&](TUpdateDialog& d) {
    notice = d.laText->text();
    EXPECT_FALSE(d.btNo->isVisible()) << "the manual check offers no \"No\"";
    EXPECT_TRUE(d.rbSha256->isChecked());
    EXPECT_FALSE(d.rbNoCheck->isEnabled());
    EXPECT_FALSE(d.rbMd5->isEnabled());
    d.cbDeleteOld->setChecked(true);
    d.btYes->click();
  });
  QStringList boxes;
  // Two different dialogs follow each other, so both answers are set up in advance: the notice
  // starts the download, and Yes in the message after it leads to the ShowFolder hook.
  AnswerBox(boxes, "Yes");
  CheckForUpdate(*form, true);
  WaitForCheck(*form);
  EXPECT_EQ(notice, "There is an update available to\nTarnwick Version 6.3.12.0");
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("Download was successful!")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(FSaveAs)) << boxes[0].toStdString();
  EXPECT_EQ(ReadWholeFile(FSaveAs), FInstaller);
  EXPECT_FALSE(QFileInfo(FSaveAs).isExecutable());
  EXPECT_FALSE(QFileInfo::exists(earlier)) << "\"Delete previous downloads\"";
  EXPECT_EQ(FSuggested, FHome.Path("home/Downloads/Tarnwick/Setup/tn-setup-x64-6312.run"));
  EXPECT_EQ(FShown, QStringList({QFileInfo(FSaveAs).path() + "/"}));
  EXPECT_EQ(Cfg("LastCheckedVersion"), "6.3.12.0");
  EXPECT_EQ(Cfg("DownloadDir"), QFileInfo(FSaveAs).path() + "/");
  EXPECT_EQ(Cfg("LastCheck"), LastCheckText(FToday));
  // The complete list fixes the order as well: version, location, digest, then the installer. The
  // digest is thus known before the large file arrives, and nothing is fetched twice.
  EXPECT_EQ(FServer.Requests(),
            QStringList({"/tarnwick/download/tn-setup-x64-63.ver", "/tarnwick/download/tn-setup-x64-63.loc",
                         "/tarnwick/download/tn-setup-x64-6312.sha256", "/tarnwick/download/tn-setup-x64-6312.run"}));
}

TEST_F(UpdateCheck, RefusalsAreReportedAndKeepNothing)
{
  struct TCase {
    const char* Name;
    QString Url;
    QByteArray Digest;
    bool Offered;
    const char* Message;
  };
  // The wrong digest has the 64 hex digits of a real SHA-256 sum, so it is the comparison that
  // fails and not the format. The plain http row gets the correct digest, which leaves the address
  // as the only reason to refuse.
  const TCase cases[] = {
      {"wrong digest", FServer.Url("tarnwick/download/"), QByteArray(64, 'f') + "  tn-setup-x64-6312.run\n", true,
       "SHA256 verification failed!"},
      {"plain http", QString(FServer.Url("tarnwick/download/")).replace("https:", "http:"), {}, false,
       "only https addresses"},
  };
  for (const TCase& c : cases) {
    WriteIniString(FCfg, "Updates", "Url", c.Url);
    Publish("6.3.12.0", FInstaller, c.Digest);
    const auto form = OpenWindow();
    // The http address is refused before anything is offered, so an answer to the notice is set up
    // only for the row that gets that far.
    if (c.Offered)
      AnswerModal<TUpdateDialog>([](TUpdateDialog& d) { d.btYes->click(); });
    QStringList boxes;
    AnswerBox(boxes, "OK");
    CheckForUpdate(*form, true);
    WaitForCheck(*form);
    ASSERT_EQ(boxes.size(), 1) << c.Name;
    EXPECT_TRUE(boxes[0].contains(c.Message)) << c.Name << ": " << boxes[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(FSaveAs)) << c.Name;
    EXPECT_TRUE(FShown.isEmpty()) << c.Name;
  }
}

// The check runs on a thread of its own: its status window's Cancel
// answers while the server has not answered yet, and the check then ends
// without a result although the server's answer came.
TEST_F(UpdateCheck, CancelAnswersWhileTheServerHasNotAnswered)
{
  Publish("6.3.0.0", FInstaller);  // a check that ended would say "no new update"
  const QString versionFile = "/tarnwick/download/tn-setup-x64-63.ver";
  // The server takes the request but keeps its answer back until Release, which holds the check in
  // its waiting state for as long as the test needs.
  FServer.Hold(versionFile);
  const auto form = OpenWindow();
  QStringList boxes;
  QTimer closer;
  // A message box would be modal and could block the test. The timer looks every 10 ms, notes the
  // text of such a box and closes it, so an unwanted message ends as a failed check on boxes.
  QObject::connect(&closer, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget())) {
      boxes << box->stInfo->text();
      box->btClose->click();
    }
  });
  closer.start(10);
  CheckForUpdate(*form, true);
  // Cancel is pressed only once the request has reached the server. Earlier, the test might stop a
  // check that had not asked for anything yet.
  ASSERT_TRUE(ServeEventsUntil([&] { return FServer.Requests().contains(versionFile); }));
  TStatusWindow* status = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<TStatusWindow*>(w); s && s->isVisible())
      status = s;
  ASSERT_NE(status, nullptr) << "no status window while the check runs";
  EXPECT_EQ(status->StatusLabel->text(), "Searching for program update");
  EXPECT_TRUE(IsUpdating(*form));
  QTest::mouseClick(status->btnCancel, Qt::LeftButton);
  EXPECT_TRUE(status->Stopped());
  // The answer is let go after the cancel, so it reaches a check that has already been stopped.
  // The single request at the end shows that the check did not go on to the location file.
  FServer.Release();
  WaitForCheck(*form);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<TStatusWindow*>(w) && w->isVisible()) << "the status window stays";
  EXPECT_EQ(FServer.Requests(), QStringList{versionFile});
}

TEST_F(UpdateCheck, TheSameVersionIsNoUpdate)
{
  Publish("6.3.0.0", FInstaller);
  const auto form = OpenWindow();
  QStringList boxes;
  AnswerBox(boxes, "OK");
  CheckForUpdate(*form, true);
  WaitForCheck(*form);
  EXPECT_EQ(boxes, QStringList({"There is no new update available!"}));
}

TEST_F(UpdateCheck, TheWeeklyCheckDoesNotOfferADeclinedVersionAgain)
{
  // These settings together make the check due: updates enabled at start and in the configuration,
  // today as the chosen weekday, and a last check seven days ago.
  TnSettings.StartSettings.CheckUpdates = true;
  WriteIniBool(FCfg, "Updates", "AutoUpdate", true);
  WriteIniInteger(FCfg, "Updates", "WeekDay", FToday.dayOfWeek());
  WriteIniString(FCfg, "Updates", "LastCheck", LastCheckText(FToday.addDays(-7)));
  const auto form = OpenWindow();
  AnswerModal<TUpdateDialog>([](TUpdateDialog& d) {
    EXPECT_TRUE(d.btNo->isVisible());
    d.btNo->click();
  });
  CheckUpdateDue(*form);
  WaitForCheck(*form);
  // Declining stores the version as the last one checked, which is what keeps the next weekly
  // check from offering it.
  EXPECT_EQ(Cfg("LastCheckedVersion"), "6.3.12.0");
  EXPECT_EQ(Cfg("LastCheck"), LastCheckText(FToday));

  // A week later the declined version is asked for, but not offered.
  FToday = FToday.addDays(7);
  // Seven days later is the same weekday, so the check is due again. No answer is set up for a
  // notice. The request count of 2 shows that the server was asked, so the silence does not come
  // from a skipped check.
  CheckUpdateDue(*form);
  WaitForCheck(*form);
  EXPECT_EQ(FServer.Requests().count("/tarnwick/download/tn-setup-x64-63.ver"), 2);
  EXPECT_EQ(Cfg("LastCheck"), LastCheckText(FToday));
  // Not due the next day.
  FToday = FToday.addDays(1);
  // One day after a check it is neither the chosen weekday nor a week later, so the call returns
  // without starting anything and IsUpdating can be read at once.
  CheckUpdateDue(*form);
  EXPECT_FALSE(IsUpdating(*form));
  // The manual check offers it again.
  AnswerModal<TUpdateDialog>([](TUpdateDialog& d) { d.btLater->click(); });
  CheckForUpdate(*form, true);
  WaitForCheck(*form);
  EXPECT_EQ(FServer.Requests().count("/tarnwick/download/tn-setup-x64-63.ver"), 3);
}

TEST_F(UpdateCheck, NoticeAndDownloadWindowAreDrawnLightAndDark)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    // ShowUpdateDialog takes both variables for the user's choices. The values are not read
    // afterwards, since only the picture matters here.
    bool clean = true;
    int hash = 2;
    QImage shot;
    ShotWhileOpen<TUpdateDialog>("update-notice", dark, nullptr,
                                 [&] { ShowUpdateDialog("6.3.12.0", true, false, clean, hash); });
    // The window as a download shows it, half-way.
    TDownload window;
    window.Prepare("Download Tarnwick Version 6.3.12.0", FServer.Url("tarnwick/download/tn-setup-x64-6312.run"),
                   FSaveAs);
    // The window is prepared but no download is started, so the bar is set by hand to a position
    // that stays the same in each picture.
    window.pbDownload->SetPosition(40);
    window.show();
    QApplication::processEvents();
    shot = window.grab().toImage();
    CheckStyledShot(shot, "update-download", dark);
  }
  SelectDarkMode(false);
}

}  // namespace
