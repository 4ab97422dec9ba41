// The "Sending mail" status window over a report mail to aiosmtpd on
// 127.0.0.1, sent on a thread of its own as a run sends it: the report's
// hooks drive a real status window, and its Cancel button stops the delivery.

#include "foundation/Interaction.h"
#include "services/mail/forms/MailStatus.h"

#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "services/mail/Mailer.h"
#include "tests/support/EventWait.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TempDir.h"
#include "ui/ProgressBar.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

class MailStatusTest : public ::testing::Test {
protected:
  MailStatusTest()
  {
    Settings.LogDir = Dir.File(QStringLiteral("log/"));
    Settings.TempDir = Dir.File(QStringLiteral("tmp/"));
    Settings.ProgramName = QStringLiteral("Tarnwick");
    Data.SMTP = QStringLiteral("127.0.0.1");
    Data.Port = Server.Port();
    Data.Sender = QStringLiteral("backup@example.org");
    Data.Recipients = QStringLiteral("ops@example.org");
    Data.Attachments = Dir.Write(QStringLiteral("report.bin"), QByteArray(700 * 1024, 'r'));
    Mailer.TimeoutMs = 10000;
  }

  void SetUp() override { UseWindowMessages(true); }
  void TearDown() override { UseWindowMessages(false); }

  // The report mail with its hooks on the status window, sent on a thread
  // of its own as a run sends it; onProgress runs on the GUI thread at each
  // step, which waits for it there (so a click it makes is seen at the
  // next step).
  void Send(const std::function<void(int percent)>& onProgress = {})
  {
    TRunLog log(Settings);
    log.OpenLogFile(3, Dir.File(QStringLiteral("log/run.log")), false);
    TReportMail mail(Mailer, log);
    mail.LogDir = Settings.LogDir;
    mail.OnShowStatus = [&](const QString& text) { Status.Show(QStringLiteral("Backup: nightly"), text, true, false); };
    mail.OnStatusProgress = [&](int percent) {
      Status.SetProgress(percent);
      QMetaObject::invokeMethod(
          &Window,
          [&, percent] {
            Percents += percent;
            Visible = Visible && Window.isVisible();
            if (onProgress)
              onProgress(percent);
          },
          Qt::BlockingQueuedConnection);
    };
    mail.OnStatusCancelled = [&] { return Status.Cancelled(); };
    mail.OnCloseStatus = [&] { Status.Close(); };
    mail.InitMail(TMailMode::mmAlways, NowDateTime(), QStringLiteral("Data backup"), QStringLiteral("nightly"));
    std::unique_ptr<QThread> thread(QThread::create([&] {
      mail.SendMail(TMailMode::mmAlways, Data, NowDateTime(), NowDateTime(), QStringLiteral("nightly.buj"),
                    QStringLiteral("Backup on "), QString(), QStringLiteral("OK"), false, TInteraction::iaPrompt);
    }));
    thread->start();
    // The window's last calls come after the mail's end.
    EXPECT_TRUE(ServeEventsUntil([&] { return thread->isFinished() && !Window.isVisible(); }, 60000))
        << "the mail did not end";
    thread->wait();
    log.CloseLogFile(false, 0);
    LogText = QString::fromUtf8(Dir.Read(QStringLiteral("log/run.log")));
  }

  TTempDir Dir;
  TSmtpTestServer Server{TTestServerMode::Plain};
  TRunLogSettings Settings;
  TMailData Data;
  TmMailer Mailer;
  TStatusWindow Window;
  TMailStatus Status{Window};
  QList<int> Percents;
  bool Visible = true;
  QString LogText;
};

}  // namespace

TEST_F(MailStatusTest, WindowShowsTheShareSentAndClosesAfterTheMail)
{
  ASSERT_TRUE(Server.Ok());
  QString caption;
  QString text;
  bool cancelShown = false;
  int barAtHalf = -1;
  Send([&](int percent) {
    caption = Window.windowTitle();
    text = Window.StatusLabel->text();
    cancelShown = Window.btnCancel->isVisible();
    if (barAtHalf < 0 && percent >= 50)
      barAtHalf = Window.ProgressBar->Position();
  });
  EXPECT_EQ(Server.MessageCount(), 1) << LogText.toStdString();
  EXPECT_TRUE(Visible);
  EXPECT_EQ(caption, QStringLiteral("Backup: nightly"));
  EXPECT_EQ(text, QStringLiteral("Sending mail"));
  EXPECT_TRUE(cancelShown);
  EXPECT_GE(barAtHalf, 50);
  ASSERT_GE(Percents.size(), 5);
  EXPECT_EQ(Percents.last(), 100);
  EXPECT_FALSE(Window.isVisible());
}

TEST_F(MailStatusTest, CancelButtonStopsTheDeliveryAndTheServerGetsNoMail)
{
  ASSERT_TRUE(Server.Ok());
  Send([&](int percent) {
    if (percent > 0 && !Window.Stopped())
      QTest::mouseClick(Window.btnCancel, Qt::LeftButton);  // the user's click while the mail is sent
  });
  EXPECT_EQ(Server.MessageCount(), 0);
  EXPECT_LT(Percents.size(), 5);
  EXPECT_FALSE(Window.isVisible());
  EXPECT_THAT(
      LogText.toStdString(),
      HasSubstr(
          QStringLiteral("  *** Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(Server.Port()).toStdString()));
  EXPECT_THAT(LogText.toStdString(), HasSubstr("      - Mail delivery was cancelled"));
}
