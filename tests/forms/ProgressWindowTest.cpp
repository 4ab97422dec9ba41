// The progress window over real backup runs (offscreen): what it shows
// while a run goes on, Pause and Cancel through its buttons, and the
// results of its status view.
#include "FormsTestSupport.h"
#include "backup/RunEnums.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MsgTypes.h"
#include "ui/ProgressBar.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QThread>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

template <class T>
T* Child(const QWidget& w, const char* name)
{
  T* child = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

qint64 BytesBelow(const QString& dir)
{
  qint64 sum = 0;
  for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
    sum += fi.size();
  return sum;
}

// The run copies a file of the source (its destination is settled, the
// buttons answer).
bool Copying(const TProgressWindow& w)
{
  return w.IsActive() && !w.InStatusView() &&
         w.findChild<QLabel*>(QStringLiteral("NoticeLabel"))->text().contains(QStringLiteral("/src/f"));
}

struct TSample {
  QString Prompt, FilePercent;
  int FileBar = 0, TotalBar = 0;
  QString Remaining;
  qint64 ElapsedMs = 0;
};

}  // namespace

// 12 files of 20 MB (240 MB): the window, looked at after each report of
// the run, names the file in progress, fills both bars and estimates the
// time left.
TEST(ProgressWindowTest, ShowsCurrentFileBarsAndRemainingTimeDuringARun)
{
  TWindowRun r;
  r.MakeFiles(12, 20 << 20);
  std::vector<TSample> samples;
  bool slowed = false;
  r.Window.OnReport = [&] {
    // Copies in the page cache are quick: the first part of the run takes a
    // second here, so the rest runs when an estimate is due.
    if (!slowed && Child<TNewProgressBar>(r.Window, "TotalProgressBar")->Position() > 0) {
      QThread::msleep(TRemainingTime::MinElapsedMs + 100);
      slowed = true;
      r.Window.UpdateView();
    }
    TSample s;
    s.Prompt = Child<QLabel>(r.Window, "NoticeLabel")->text();
    s.FilePercent = Child<QLabel>(r.Window, "FilePercentLabel")->text();
    s.FileBar = Child<TNewProgressBar>(r.Window, "FileProgressBar")->Position();
    s.TotalBar = Child<TNewProgressBar>(r.Window, "TotalProgressBar")->Position();
    s.Remaining = r.Window.RemainingText();
    s.ElapsedMs = r.Window.ElapsedMs();
    samples.push_back(s);
  };
  const TBuResult result = r.Run();
  EXPECT_EQ(result, TBuResult::brOK);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(BytesBelow(r.Dir.File("dst")), 12LL * (20 << 20));
  ASSERT_GE(samples.size(), 5u);

  int lastTotal = 0, files = 0;
  QString lastPrompt;
  for (const TSample& s : samples) {
    EXPECT_GE(s.TotalBar, lastTotal) << "the total never goes back";
    EXPECT_LE(s.TotalBar, 99);
    lastTotal = s.TotalBar;
    if (s.Prompt != lastPrompt && s.Prompt.contains(QRegularExpression("/src/f\\d{3}\\.bin$")))
      ++files;
    lastPrompt = s.Prompt;
    if (!s.FilePercent.isEmpty())
      EXPECT_TRUE(QRegularExpression("^\\d+% of 20 MiB$").match(s.FilePercent).hasMatch()) << s.FilePercent.toStdString();
    // The estimate once a part of the total is done and a second has passed.
    const bool due = s.TotalBar > 0 && s.ElapsedMs >= TRemainingTime::MinElapsedMs;
    EXPECT_EQ(!s.Remaining.isEmpty(), due) << s.TotalBar << " " << s.ElapsedMs;
    if (!s.Remaining.isEmpty())
      EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(s.Remaining).hasMatch());
  }
  EXPECT_GE(files, 6) << "the prompt follows the files";
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](const TSample& s) { return !s.Remaining.isEmpty(); }));
  // Copies run ahead of the reports and the last ones may come before the
  // final flush: the total moves, the status view shows the end.
  EXPECT_GT(lastTotal, 0);
}

// Pause holds the whole run: the walk and every copy already handed to a
// copy thread. Once every busy copy thread of the run waits on the pause
// and the run's thread has recorded the copies that ended before it (both
// seen as states, not guessed from time), what the run has done stays as it
// is for as long as the pause lasts: the bytes below the destination, the
// total and the file's share. Resume finishes the run.
TEST(ProgressWindowTest, PauseButtonHoldsTheRunAndResumesIt)
{
  TWindowRun r;
  r.MakeFiles(100, 4 << 20);
  // At the task's own rate limit the copies are still in flight when the
  // click comes, however fast the machine.
  r.Task.MaxRate = 40000;
  enum { Started, Paused, Resumed } phase = Started;
  qint64 bytesAtHeld = -1, bytesLater = -1;
  int totalAtHeld = -1, totalLater = -1, fileAtHeld = -1, fileLater = -1;
  int pausedPolls = 0, heldPolls = 0, settledPolls = 0, idleAtAllHeld = -1;
  const TBuResult result = r.Run(20, [&] {
    auto* pause = Child<QToolButton>(r.Window, "PauseBtn");
    auto* cancel = Child<QPushButton>(r.Window, "Button");
    if (phase == Started && Copying(r.Window)) {
      pause->click();
      EXPECT_TRUE(r.Window.Paused());
      EXPECT_FALSE(cancel->isEnabled()) << "no Cancel while paused";
      EXPECT_EQ(Child<QLabel>(r.Window, "ActionLabel")->text(), "Paused");
      phase = Paused;
    } else if (phase == Paused) {
      const TRunHold* hold = r.Control.load()->Hold();
      // The pause came with copies in flight (99 files to go): some are busy.
      const bool allHeld = hold->Busy() > 0 && hold->Held() == hold->Busy();
      const TUpdateStatus& shown = r.Window.State().Values();
      // Copies that ended just before the hold are still recorded by the
      // run's thread; once it waits again (its wait calls Idle), it waits on
      // a held copy and records nothing more. The poll after that has the
      // reports it sent before.
      if (!allHeld)
        idleAtAllHeld = -1;
      else if (idleAtAllHeld < 0)
        idleAtAllHeld = r.IdleCalls.load();
      else if (r.IdleCalls.load() > idleAtAllHeld)
        ++settledPolls;
      if (settledPolls == 2 && bytesAtHeld < 0) {
        bytesAtHeld = BytesBelow(r.Dir.File("dst"));
        totalAtHeld = shown.Total;
        fileAtHeld = shown.Single;
      } else if (bytesAtHeld >= 0) {
        ++heldPolls;
      }
      // A guard against a pause that never holds: the run must not wait forever.
      if (heldPolls == 10 || ++pausedPolls == 1000) {
        bytesLater = BytesBelow(r.Dir.File("dst"));
        totalLater = shown.Total;
        fileLater = shown.Single;
        pause->click();
        EXPECT_FALSE(r.Window.Paused());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_NE(Child<QLabel>(r.Window, "ActionLabel")->text(), "Paused");
        phase = Resumed;
      }
    }
  });
  EXPECT_EQ(phase, Resumed);
  EXPECT_EQ(heldPolls, 10) << "every busy copy thread was held";
  EXPECT_GE(bytesAtHeld, 0);
  EXPECT_EQ(totalLater, totalAtHeld) << "nothing was copied while paused";
  EXPECT_EQ(bytesLater, bytesAtHeld) << "nothing was written while paused";
  // The file's share may still catch up with reports sent before the hold
  // (the observer here delays them); it never goes past the file.
  EXPECT_GE(fileLater, fileAtHeld);
  EXPECT_LE(fileLater, 100);
  EXPECT_LT(bytesLater, 100LL * (4 << 20));
  EXPECT_EQ(result, TBuResult::brOK);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(BytesBelow(r.Dir.File("dst")), 100LL * (4 << 20));
}

// Pause clicked once the last file's copy has reported its end (the run
// waits in that report until the click is made): the run has nothing left
// to copy, but it holds before it ends, so the window keeps running, shows
// "Paused" and no status view, and the log has no end line, for as long as
// the pause lasts. Resume lets it end as usual.
TEST(ProgressWindowTest, APauseAfterTheLastCopyHoldsTheRunBeforeItsEnd)
{
  TWindowRun r;
  r.MakeFiles(8, 1 << 20);
  std::promise<void> clicked;
  std::shared_future<void> clickSeen = clicked.get_future().share();
  std::atomic<bool> lastReported{false};
  r.OnStatus = [&, clickSeen](int index, const QString& text) {
    if (index == 1 && text.startsWith("8 files copied") && !lastReported.exchange(true))
      clickSeen.wait();
  };
  enum { Started, Paused, Resumed } phase = Started;
  int heldPolls = 0, pausedPolls = 0;
  bool endedWhilePaused = false, endLineWhileHeld = false;
  QString actionWhileHeld;
  const QString logFile = r.Dir.File("log/run.log");
  const auto logHasEnd = [&] {
    QFile f(logFile);
    return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains("End: ");
  };
  const TBuResult result = r.Run(20, [&] {
    auto* pause = Child<QToolButton>(r.Window, "PauseBtn");
    if (phase == Started && lastReported) {
      pause->click();
      EXPECT_TRUE(r.Window.Paused());
      clicked.set_value();
      phase = Paused;
    } else if (phase == Paused) {
      if (r.Window.InStatusView())
        endedWhilePaused = true;
      const TRunHold* hold = r.Control.load()->Hold();
      if (hold->Busy() > 0 && hold->Held() == hold->Busy()) {
        ++heldPolls;
        EXPECT_TRUE(r.Window.IsActive());
        endLineWhileHeld = endLineWhileHeld || logHasEnd();
        actionWhileHeld = Child<QLabel>(r.Window, "ActionLabel")->text();
      }
      // A guard against a run that is never held: the test must end.
      if (endedWhilePaused || heldPolls == 10 || ++pausedPolls == 1000) {
        if (!endedWhilePaused) {
          EXPECT_FALSE(r.Window.InStatusView()) << "no status view while paused";
          pause->click();
          EXPECT_FALSE(r.Window.Paused());
        }
        phase = Resumed;
      }
    }
  });
  EXPECT_EQ(phase, Resumed);
  EXPECT_FALSE(endedWhilePaused) << "the run ended while the window said Paused";
  EXPECT_EQ(heldPolls, 10) << "the run was held before its end";
  EXPECT_FALSE(endLineWhileHeld) << "the log got its end line while paused";
  EXPECT_EQ(actionWhileHeld, "Paused");
  EXPECT_EQ(result, TBuResult::brOK);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(logHasEnd());
  EXPECT_EQ(BytesBelow(r.Dir.File("dst")), 8LL * (1 << 20));
}

// A task whose kept counts say nothing (a new task keeps 0 files): the run
// counts beside its walk, and the total bar, its amount and the share in
// the title move while the run goes on.
TEST(ProgressWindowTest, TotalBarShareAndAmountMoveWithoutKeptCounts)
{
  TWindowRun r;
  r.MakeFiles(60, 2 << 20);
  r.Task.Entries[0].ICount = 0;
  r.Task.Entries[0].IBytes = 0;
  QList<int> bars, shares;
  QStringList amounts, titles;
  r.Window.OnReport = [&] {
    if (!r.Window.IsActive())
      return;
    bars << Child<TNewProgressBar>(r.Window, "TotalProgressBar")->Position();
    shares << r.Window.State().Values().Total;
    amounts << Child<QLabel>(r.Window, "TotalPercentLabel")->text();
    if (!r.Window.isActiveWindow())
      titles << r.Window.windowTitle();
  };
  ASSERT_EQ(r.Run(), TBuResult::brOK);
  ASSERT_FALSE(bars.isEmpty());
  int last = 0;
  for (const int bar : bars) {
    EXPECT_GE(bar, last) << "the total never goes back";
    last = bar;
  }
  EXPECT_GT(last, 0);
  EXPECT_FALSE(amounts.filter("No files").size() > 0) << amounts.join(" | ").toStdString();
  EXPECT_FALSE(amounts.filter(QRegularExpression("^[1-9]\\d?% of 60 files$")).isEmpty())
      << amounts.join(" | ").toStdString();
  // The share of the title (while another window is active) and of the
  // main window's title and tray tip is the bar's.
  EXPECT_EQ(shares, bars);
  EXPECT_TRUE(titles.isEmpty() || !titles.filter(QRegularExpression("^[1-9]\\d?% => ")).isEmpty())
      << titles.join(" | ").toStdString();
}

TEST(ProgressWindowTest, CancelButtonEndsTheRunWithTheAbortCode)
{
  TWindowRun r;
  r.MakeFiles(100, 4 << 20);
  TAnsweringPresenter yes(TModalResult::mrYes);
  bool cancelled = false;
  QString status, headline, title;
  const TBuResult result = r.Run(20, [&] {
    auto* button = Child<QPushButton>(r.Window, "Button");
    if (!cancelled && Copying(r.Window)) {
      button->click();
      cancelled = true;
      EXPECT_TRUE(r.Window.Stopped());
    } else if (r.Window.InStatusView() && status.isEmpty()) {
      status = Child<QLabel>(r.Window, "StatusLabel1")->text();
      headline = Child<QLabel>(r.Window, "ActionLabel")->text();
      title = r.Window.windowTitle();
      EXPECT_FALSE(Child<QCheckBox>(r.Window, "cbRepeat")->isHidden()) << "Repeat is offered after a cancel";
      button->click();  // "Done"
    }
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(yes.Texts, QStringList{"Do you really want to cancel the action?"});
  EXPECT_EQ(r.ExitCode, 5);
  EXPECT_EQ(result, TBuResult::brError) << "a cancelled run's status result 7";
  EXPECT_TRUE(status.startsWith("Canceled by user")) << status.toStdString();
  EXPECT_EQ(headline, "Backup cancelled");
  EXPECT_FALSE(title.contains('%')) << title.toStdString();
  // Copies already in flight when Cancel is clicked are finished, so on a
  // fast machine all of them may land; none is left half written.
  EXPECT_EQ(BytesBelow(r.Dir.File("dst")) % (4 << 20), 0);
}

TEST(ProgressWindowTest, DecliningTheCancelQuestionLetsTheRunGoOn)
{
  TWindowRun r;
  r.MakeFiles(20, 1 << 20);
  TAnsweringPresenter no(TModalResult::mrNo);
  bool asked = false;
  r.Run(20, [&] {
    if (!asked && r.Window.isVisible()) {
      Child<QPushButton>(r.Window, "Button")->click();
      asked = true;
      EXPECT_FALSE(r.Window.Stopped());
    }
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(BytesBelow(r.Dir.File("dst")), 20LL << 20);
}

// The status view's result for each outcome and choice of the user.
TEST(StatusViewTest, ResultCodesOfTheTable)
{
  struct Case {
    TResultStatus mode;
    int action;     // item of the subsequent-action group
    bool repeat;    // "Repeat" ticked
    bool log;       // "Log" pressed instead of "Done"
    int expected;
  };
  const Case cases[] = {
      {TResultStatus::psOK, 0, false, false, TStatusResult::NoAction},
      {TResultStatus::psOK, 3, false, false, TStatusResult::Standby},
      {TResultStatus::psOK, 1, false, true, TStatusResult::Shutdown + TStatusResult::ShowLogFlag},
      {TResultStatus::psError, 4, false, false, TStatusResult::Hibernate},
      {TResultStatus::psError, 0, true, true, TStatusResult::Repeat + TStatusResult::ShowLogFlag},
      {TResultStatus::psWarning, 2, true, false, TStatusResult::Repeat},
      {TResultStatus::psCancel, 2, false, false, TStatusResult::Cancelled},
      {TResultStatus::psCancel, 0, false, true, TStatusResult::Cancelled + TStatusResult::ShowLogFlag},
  };
  for (const Case& c : cases) {
    TProgressWindow w;
    TRunControl control;
    TProgressStart start;
    start.Task = "t";
    start.Options = {TProgressOption::poBackup, TProgressOption::poAction};
    start.Control = &control;
    w.ShowProgress(start);
    QTimer::singleShot(50, [&] {
      Child<QRadioButton>(w, qPrintable(QStringLiteral("rgAction%1").arg(c.action)))->setChecked(true);
      auto* repeat = Child<QCheckBox>(w, "cbRepeat");
      EXPECT_EQ(repeat->isVisible(), c.mode != TResultStatus::psOK);
      if (c.repeat)
        repeat->setChecked(true);
      Child<QPushButton>(w, c.log ? "ViewLog" : "Button")->click();
    });
    TRunStatusView view;
    view.Mode = c.mode;
    view.Notice = "Backup completed";
    view.Status1 = "line 1";
    EXPECT_EQ(StatusResult(w, view), c.expected) << int(c.mode) << " " << c.action;
    EXPECT_EQ(ModalResultToBuResult(c.expected) == TBuResult::brError, c.mode == TResultStatus::psCancel && !c.repeat);
  }
}

TEST(StatusViewTest, TheKeysOfADialogEndTheFinishedRun)
{
  const struct {
    Qt::Key Key;
    const char* Name;
  } keys[] = {{Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}, {Qt::Key_Space, "Space"}, {Qt::Key_Escape, "Escape"}};
  for (const auto& k : keys) {
    TProgressWindow w;
    TRunControl control;
    TProgressStart start;
    start.Task = "t";
    start.Control = &control;
    w.ShowProgress(start);
    // Bound to the window: a key not sent before it goes is never sent later.
    QTimer::singleShot(50, &w, [&w, key = k.Key] {
      // Where the user's key goes: the window's focused control.
      QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
      QTest::keyClick(target, key);
    });
    // Should the key do nothing, Done ends the view all the same.
    bool byKey = true;
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&] {
      byKey = false;
      Child<QPushButton>(w, "Button")->click();
    });
    fallback.start(3000);
    TRunStatusView view;
    view.Mode = TResultStatus::psOK;
    view.Notice = "Backup completed";
    EXPECT_EQ(w.ShowStatus(view), TStatusResult::NoAction) << k.Name;
    EXPECT_TRUE(byKey) << k.Name << " closes the finished run";
  }
}

TEST(StatusViewTest, CountdownClosesByItselfExceptAfterAnErrorWhenAsked)
{
  TProgressWindow w;
  TRunControl control;
  TProgressStart start;
  start.Task = "t";
  start.Control = &control;
  w.ShowProgress(start);
  TRunStatusView ok;
  ok.Mode = TResultStatus::psOK;
  ok.Wait = 1;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(StatusResult(w, ok), TStatusResult::NoAction);
  EXPECT_GE(t.elapsed(), 900);
  EXPECT_LT(t.elapsed(), 5000);

  w.ShowProgress(start);
  TRunStatusView error;
  error.Mode = TResultStatus::psError;
  error.Wait = WaitNoCountdownOnError + 1;
  bool stillOpen = false;
  QTimer::singleShot(1600, [&] {
    stillOpen = w.InStatusView();
    EXPECT_TRUE(Child<QPushButton>(w, "ViewLog")->isVisible()) << "no countdown: Log is offered";
    EXPECT_EQ(Child<QPushButton>(w, "Button")->text(), "Done");
    Child<QPushButton>(w, "Button")->click();
  });
  EXPECT_EQ(StatusResult(w, error), TStatusResult::NoAction);
  EXPECT_TRUE(stillOpen) << "an error waits for the user";

  w.ShowProgress(start);
  error.Wait = WaitNever;
  EXPECT_EQ(w.ShowStatus(error), TStatusResult::NoAction) << "never shown, returns at once";
}

TEST(StatusViewTest, RunEndsInTheStatusViewWithItsLines)
{
  TWindowRun r;
  r.MakeFiles(3, 1000);
  QString line1, caption;
  int total = -1;
  r.Run(20, [&] {
    if (r.Window.InStatusView() && line1.isEmpty()) {
      line1 = Child<QLabel>(r.Window, "StatusLabel1")->text();
      caption = Child<QPushButton>(r.Window, "Button")->text();
      total = Child<TNewProgressBar>(r.Window, "TotalProgressBar")->Position();
      Child<QPushButton>(r.Window, "Button")->click();
    }
  });
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(line1.contains("3")) << line1.toStdString();
  EXPECT_EQ(caption, "Done");
  EXPECT_EQ(total, 100);
}

// What the status view shows once the run is over.
struct TStatusSeen {
  QString Headline, Line1, Line2;
  int Total = -1;
  bool Seen = false;
};

TStatusSeen RunToStatus(TWindowRun& r)
{
  TStatusSeen seen;
  r.Run(20, [&] {
    if (r.Window.InStatusView() && !seen.Seen) {
      seen.Seen = true;
      seen.Headline = Child<QLabel>(r.Window, "ActionLabel")->text();
      seen.Line1 = Child<QLabel>(r.Window, "StatusLabel1")->text();
      seen.Line2 = Child<QLabel>(r.Window, "StatusLabel2")->text();
      seen.Total = Child<TNewProgressBar>(r.Window, "TotalProgressBar")->Position();
    }
  });
  return seen;
}

TEST(StatusViewTest, AFailedRunSaysSoWithItsFirstErrorAndNoFullBar)
{
  {
    // The only source is gone: nothing was backed up.
    TWindowRun r;
    const QString gone = r.Dir.File("gone");
    r.Task.Entries[0].SPath = r.Task.Entries[0].VPath = gone;
    const TStatusSeen seen = RunToStatus(r);
    ASSERT_TRUE(seen.Seen);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_EQ(seen.Headline, "Backup failed");
    EXPECT_TRUE(seen.Line1.startsWith("1 error during backup")) << seen.Line1.toStdString();
    EXPECT_TRUE(seen.Line2.contains(gone)) << seen.Line2.toStdString();
    EXPECT_LT(seen.Total, 100);
  }
  {
    // One of two sources is gone: the other is backed up.
    TWindowRun r;
    r.MakeFiles(2, 1000);
    TExtensionList missing;
    missing.SPath = missing.VPath = r.Dir.File("gone");
    r.Task.Entries.Add(missing);
    const TStatusSeen seen = RunToStatus(r);
    ASSERT_TRUE(seen.Seen);
    EXPECT_EQ(seen.Headline, "Backup completed with errors");
    EXPECT_TRUE(seen.Line2.contains(r.Dir.File("gone"))) << seen.Line2.toStdString();
    EXPECT_EQ(BytesBelow(r.Dir.File("dst")), 2000);
    EXPECT_LT(seen.Total, 100);
  }
  {
    // A good run still reads "Backup completed" with the whole bar.
    TWindowRun r;
    r.MakeFiles(2, 1000);
    const TStatusSeen seen = RunToStatus(r);
    EXPECT_EQ(seen.Headline, "Backup completed");
    EXPECT_EQ(seen.Total, 100);
  }
}

TEST(ProgressWindowTest, PositionAndWidthKeptInTheSettingsFile)
{
  TTempDir dir;
  const QString ini = dir.File("Tarnwick.ini");
  {
    TProgressWindow w;
    w.LoadFromIni(ini);
    w.resize(700, w.height());
    w.move(120, 80);
    TRunControl control;
    TProgressStart start;
    start.Control = &control;
    w.ShowProgress(start);
    w.move(120, 80);
    w.CloseProgress();
  }
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadWholeFile(ini).constData() + 2));
  EXPECT_TRUE(text.contains("[StatusWindow]"));
  EXPECT_TRUE(text.contains("Width=700"));
  TProgressWindow again;
  const int design = again.width();
  again.LoadFromIni(ini);
  EXPECT_EQ(again.width(), 700);
  // A width below half the design width is ignored.
  TMemIniFile narrow(ini);
  narrow.WriteInteger("StatusWindow", "Width", design / 2 - 1);
  narrow.UpdateFile();
  TProgressWindow third;
  third.LoadFromIni(ini);
  EXPECT_EQ(third.width(), design);
}

TEST(ProgressWindowTest, ALongPromptShowsItsTailAndTheWholeNameAsHint)
{
  TProgressWindow w;
  TRunControl control;
  TProgressStart start;
  start.Control = &control;
  w.ShowProgress(start);
  const QString name = QString(300, u'n') + "tail.bin";
  w.UpdatePrompt(TSourceSelection::ssFile, QString(), name, 10);
  w.UpdateView();
  auto* prompt = Child<QLabel>(w, "NoticeLabel");
  EXPECT_TRUE(prompt->text().startsWith("...")) << prompt->text().toStdString();
  EXPECT_TRUE(prompt->text().endsWith("tail.bin"));
  EXPECT_LT(prompt->text().size(), name.size());
  EXPECT_EQ(prompt->toolTip(), name);
  w.UpdatePrompt(TSourceSelection::ssFile, QString(), "/short/name.txt", 10);
  w.UpdateView();
  EXPECT_EQ(prompt->text(), "/short/name.txt");
  EXPECT_EQ(prompt->toolTip(), "");
  EXPECT_EQ(Child<QLabel>(w, "ActionLabel")->text(), "is being copied");
  w.CloseProgress();
}

