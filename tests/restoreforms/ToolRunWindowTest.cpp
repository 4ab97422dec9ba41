// The runs of the restore, verify and cleanup dialogs as the program starts
// them: from a modal dialog. Their progress window answers its controls
// while the run lasts and after it (clicks and keys through the window
// system, which a window blocked by a modal dialog ignores),
// and the run's log is complete on disk before its status view is closed.
#include "RestoreDialogFixture.h"

#include "restore/CleanupStart.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/ConfirmFilesDlg.h"
#include "restore/forms/VerifyDlg.h"
#include "tests/support/UserInput.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

enum class TTool { Restore, Verify, Cleanup };
// Cancel clicked (and confirmed) while files go; Pause clicked twice
// (held, then going on); Escape on the finished run's window (Done).
enum class TControl { Cancel, Pause, EscapeAtEnd };

struct TRunCase {
  const char* Name;
  TTool Tool;
  TControl Control;
};

class ToolRunFixture : public RestoreDialogTest {
protected:
  static constexpr int Files = 64;

  void SetUp() override
  {
    RestoreDialogTest::SetUp();
    TnSettings.LogSettings.LogMode |= 8;  // verifications log too
    for (int i = 0; i < Files; ++i)
      Dir.Write(QStringLiteral("backup/f%1.bin").arg(i, 2, 10, QChar(u'0')), QByteArray(4 << 20, char('a' + i % 26)));
  }

  // Starts the tool's run from its dialog shown application modal, as the
  // program's exec() shows it; returns when the dialog's Start returned.
  void StartFromModalDialog(TTool tool)
  {
    if (tool == TTool::Restore) {
      Dialog->PrepareNewTask(QString());
      Dialog->setWindowModality(Qt::ApplicationModal);
      Dialog->show();
      TypeInto(Dialog->cbSource, Dir.File("backup"));
      ClickMark(Dialog->rbtSelect);
      TypeInto(Dialog->cbDest, Dir.File("restored"));
      AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
      ClickStart(Dialog->bbtStart);
      AnswerBox("No");
      Dialog->close();
    } else if (tool == TTool::Verify) {
      TVerifyDialog verify;
      verify.Init(IniName);
      verify.RunInProgressWindow = Dialog->RunInProgressWindow;
      verify.PrepareNewTask(QString());
      verify.setWindowModality(Qt::ApplicationModal);
      verify.show();
      // The backup compared with itself: every file is read twice.
      TypeInto(verify.cbSource, Dir.File("backup"));
      ClickMark(verify.rbtSelect);
      TypeInto(verify.cbDest, Dir.File("backup"));
      ClickStart(verify.bbtStart);
      AnswerBox("No");
      verify.close();
    } else {
      TCleanUpDialog cleanup;
      cleanup.ChooseTaskFile = [this](bool, const QString&, const QString&) { return Dir.File("tasks/all.cuj"); };
      cleanup.StartRun = [this](const QString& taskFile, TJobDone done) {
        Dialog->RunInProgressWindow(
            [taskFile](TRunObserver& window) {
              TCleanupJobHooks hooks;
              hooks.Confirm = [](const TConfirmRequest& request, TFileTransferList& list) {
                return ConfirmFileList(request, list);
              };
              return StartCleanupTask(taskFile, 0, 0, TInteraction::iaPrompt, window, hooks);
            },
            std::move(done));
      };
      AnswerModal<TCleanUpDialog>([this](TCleanUpDialog& d) {
        QTest::mouseClick(d.rbAll, Qt::LeftButton, {}, QPoint(6, d.rbAll->height() / 2));
        AnswerModal<TConfirmFiles>([](TConfirmFiles& w) { QTest::mouseClick(w.OKBtn, Qt::LeftButton); }, 3000);
        ClickStart(d.StartBtn);
        QTest::mouseClick(d.btnBack, Qt::LeftButton);
      });
      cleanup.CleanupDir(Dir.File("backup"), QString());
    }
  }

  QString Log() const { return QString::fromUtf8(ReadWholeFile(DefLogName)); }
};

class ToolRunWindow : public ToolRunFixture, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(ToolRunWindow, TheProgressWindowOfARunFromAModalDialogAnswersItsControls)
{
  const TRunCase c = GetParam();
  bool acted = false, reacted = false, resumed = false;
  QString question, headline, action;
  OnWindow = [&](TProgressWindow& window) {
    // A restore is caught while it copies; a verification, which only
    // reads, as soon as its window shows.
    const bool copying = window.findChild<QLabel*>("NoticeLabel")->text().endsWith(".bin");
    const bool running = window.IsActive() && !window.InStatusView() && window.isVisible() &&
                         (copying || c.Tool != TTool::Restore);
    if (c.Control == TControl::Cancel && !acted && running) {
      acted = true;
      AnswerBox("Yes", &question);
      ClickAsUser(window.findChild<QPushButton*>("Button"));
      reacted = window.Stopped();
    } else if (c.Control == TControl::Pause && running) {
      auto* pause = window.findChild<QToolButton*>("PauseBtn");
      if (!acted) {
        acted = true;
        ClickAsUser(pause);
        reacted = window.Paused();
        action = window.findChild<QLabel*>("ActionLabel")->text();
      } else if (!resumed) {
        resumed = true;
        ClickAsUser(pause);
        resumed = !window.Paused();
      }
    }
    if (window.InStatusView()) {
      if (headline.isEmpty())
        headline = window.findChild<QLabel*>("StatusLabel1")->text();
      if (c.Control == TControl::EscapeAtEnd && !acted) {
        acted = true;
        // As the window system delivers it: a blocked window ignores it.
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        reacted = !window.InStatusView();
      }
    }
  };
  StartFromModalDialog(c.Tool);
  OnWindow = {};
  EXPECT_EQ(Runs, 1);
  ASSERT_TRUE(acted) << "the window was seen in the state the control needs";
  EXPECT_TRUE(reacted) << "the control reached the window above its modal dialog";
  switch (c.Control) {
  case TControl::Cancel:
    EXPECT_EQ(question, "Do you really want to cancel the action?");
    if (c.Tool == TTool::Restore)
      EXPECT_TRUE(headline.startsWith("Canceled by user")) << headline.toStdString();
    EXPECT_TRUE(Log().contains("Status: Canceled by user")) << Log().toStdString();
    break;
  case TControl::Pause:
    EXPECT_EQ(action, "Paused");
    // A held run waits for the second click, which lets it go on: even a
    // verification that had read its last file holds before its end.
    EXPECT_TRUE(resumed) << "the second click lets the run go on";
    EXPECT_TRUE(Log().contains("Status: OK")) << Log().toStdString();
    break;
  case TControl::EscapeAtEnd:
    EXPECT_TRUE(Log().contains("Status: OK")) << Log().toStdString();
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ToolRunWindow,
                         ::testing::Values(TRunCase{"RestoreCancel", TTool::Restore, TControl::Cancel},
                                           TRunCase{"RestorePause", TTool::Restore, TControl::Pause},
                                           TRunCase{"RestoreEscapeAtEnd", TTool::Restore, TControl::EscapeAtEnd},
                                           TRunCase{"VerifyCancel", TTool::Verify, TControl::Cancel},
                                           TRunCase{"VerifyPause", TTool::Verify, TControl::Pause},
                                           TRunCase{"VerifyEscapeAtEnd", TTool::Verify, TControl::EscapeAtEnd},
                                           TRunCase{"CleanupEscapeAtEnd", TTool::Cleanup, TControl::EscapeAtEnd}),
                         [](const auto& info) { return std::string(info.param.Name); });

class ToolRunRefusal : public ToolRunFixture, public ::testing::WithParamInterface<TTool> {};

// The dialog's Start returns while the run goes on; until the run ends its
// Start button is disabled and its close is refused, so one run at a time
// starts from it. The status view holds the run, whatever the machine's speed.
TEST_P(ToolRunRefusal, TheDialogStartsNoSecondRunAndStaysWhileItsRunLasts)
{
  bool seen = false, disabled = false, stayed = false;
  OnWindow = [&](TProgressWindow& window) {
    QWidget* dialog = window.parentWidget();
    if (seen || !window.InStatusView() || dialog == nullptr)
      return;
    seen = true;
    auto* start = dialog->findChild<QPushButton*>(GetParam() == TTool::Cleanup ? "StartBtn" : "bbtStart");
    ASSERT_NE(start, nullptr);
    disabled = !start->isEnabled();
    QTest::mouseClick(start, Qt::LeftButton);
    dialog->close();
    stayed = dialog->isVisible();
  };
  StartFromModalDialog(GetParam());
  OnWindow = {};
  ASSERT_TRUE(seen) << "the run's window belongs to its dialog";
  EXPECT_TRUE(disabled) << "Start is disabled while the run lasts";
  EXPECT_TRUE(stayed) << "the dialog stays while its run lasts";
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(Log().contains("Status: OK")) << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, ToolRunRefusal, ::testing::Values(TTool::Restore, TTool::Verify, TTool::Cleanup),
                         [](const auto& info) {
                           return std::string(info.param == TTool::Restore  ? "Restore"
                                              : info.param == TTool::Verify ? "Verify"
                                                                            : "Cleanup");
                         });

// Each row: the tool, and the status line with its counts that the log
// holds once the run's work is done.
struct TLogCase {
  const char* Name;
  TTool Tool;
  const char* Status;
};

class ToolRunLog : public ToolRunFixture, public ::testing::WithParamInterface<TLogCase> {};

TEST_P(ToolRunLog, IsCompleteOnDiskWhileTheStatusViewWaits)
{
  const TLogCase c = GetParam();
  QString atStatus;
  QDateTime statusShown;
  OnWindow = [&](TProgressWindow& window) {
    if (window.InStatusView() && statusShown.isNull()) {
      statusShown = QDateTime::currentDateTime();
      atStatus = Log();
    }
  };
  StartFromModalDialog(c.Tool);
  OnWindow = {};
  ASSERT_TRUE(statusShown.isValid());
  EXPECT_TRUE(atStatus.contains(QString::fromUtf8(c.Status))) << atStatus.toStdString();
  // "End" is the run's end, written before the view that waits for Done.
  const QRegularExpressionMatch end = QRegularExpression("End: ([^\\r\\n]+)").match(atStatus);
  ASSERT_TRUE(end.hasMatch()) << atStatus.toStdString();
  EXPECT_EQ(Log().trimmed(), atStatus.trimmed()) << "nothing is added when the window closes";
}

INSTANTIATE_TEST_SUITE_P(Runs, ToolRunLog,
                         ::testing::Values(TLogCase{"Restore", TTool::Restore, "Status: OK (64 files restored"},
                                           TLogCase{"Verify", TTool::Verify, "Status: OK (64 files verified"},
                                           TLogCase{"Cleanup", TTool::Cleanup, "Status: OK (64 files"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
