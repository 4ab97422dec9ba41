#pragma once
// A backup run shown by the progress window (offscreen), and answers for
// the message boxes it asks, for the tests of the run's windows.

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/forms/QueuedRunObserver.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/backup/RunTestSupport.h"
#include "ui/JobThread.h"
#include "tests/support/EnvVar.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

// Answers every box with one result and records the texts.
class TAnsweringPresenter : public TMessagePresenter {
public:
  explicit TAnsweringPresenter(TModalResult answer) : FAnswer(answer) { SetMessagePresenter(this); }
  ~TAnsweringPresenter() override { SetMessagePresenter(nullptr); }
  TModalResult ShowMessageBox(const QPoint&, const QString& hint, int, TMsgDialogType, TMsgDlgBtn,
                              TDefaultMonitor) override
  {
    Texts << hint;
    return FAnswer;
  }
  TModalResult TimedMessageDialog(const QString&, const QString& msg, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn,
                                  const QPoint&, int, TDefaultMonitor) override
  {
    Texts << msg;
    return FAnswer;
  }
  QStringList Texts;

private:
  TModalResult FAnswer;
};

// Files of pseudo-random bytes (so no file system shortcut makes them cheap).
inline void WriteRandomFile(const QString& name, qint64 size, quint32 seed)
{
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly))
    return;
  QByteArray block(1 << 20, '\0');
  quint32 x = seed;
  for (qint64 done = 0; done < size; done += block.size()) {
    for (char& c : block) {
      x = x * 1664525u + 1013904223u;
      c = char(x >> 24);
    }
    f.write(block.constData(), qMin<qint64>(block.size(), size - done));
  }
}

// The progress window with a look-in after every progress report, redrawn
// first, so a test sees what the user sees at that moment.
class TSampledWindow : public TProgressWindow {
public:
  void SetProgress(const TProgressValues& values) override
  {
    TProgressWindow::SetProgress(values);
    LookIn();
  }
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override
  {
    TProgressWindow::UpdatePrompt(source, hint, prompt, size);
    LookIn();
  }
  std::function<void()> OnReport;

private:
  void LookIn()
  {
    if (OnReport && isVisible() && !InStatusView()) {
      UpdateView();
      OnReport();
    }
  }
};

// The window's observer on the run's thread, where each report may take
// some time, as on a slow disk.
class TSlowedObserver : public TQueuedRunObserver {
public:
  TSlowedObserver(TProgressWindow& window, int delayMs, std::atomic<int>& idleCalls)
      : TQueuedRunObserver(window), IdleCalls(idleCalls), FDelayMs(delayMs)
  {
  }
  void SetProgress(const TProgressValues& values) override
  {
    if (FDelayMs > 0)
      QThread::msleep(FDelayMs);
    TQueuedRunObserver::SetProgress(values);
  }
  // The run's thread calls it while it waits, e.g. in a pause.
  void Idle() override
  {
    ++IdleCalls;
    TQueuedRunObserver::Idle();
  }
  std::atomic<int>& IdleCalls;
  void SetStatus(int index, const QString& text) override
  {
    TQueuedRunObserver::SetStatus(index, text);
    if (OnStatus)
      OnStatus(index, text);
  }
  // Called on the run's side after each status line went to the window.
  std::function<void(int index, const QString& text)> OnStatus;

private:
  int FDelayMs;
};

class TWindowRun {
public:
  TWindowRun()
  {
    QDir().mkpath(Dir.File("src"));
    SandboxRunFolders(Dir, Settings, Env);
    Env.ComputerName = "testhost";
    Task.Destination = Dir.File("dst");
    Task.DestMode = DestModes::OneDirectory;
    TExtensionList e;
    e.SPath = e.VPath = Dir.File("src");
    Task.Entries.Add(e);
    // Shown while it runs, and the status view waits (Run closes it).
    Options.Interaction = TInteraction::iaPrompt;
  }

  // count files of size bytes each below src/; the entry expects them, so
  // the total bar has its amount.
  void MakeFiles(int count, qint64 size)
  {
    for (int i = 0; i < count; ++i)
      WriteRandomFile(Dir.File(QStringLiteral("src/f%1.bin").arg(i, 3, 10, QLatin1Char('0'))), size, quint32(i + 1));
    Task.Entries[0].ICount = count;
    Task.Entries[0].IBytes = qint64(count) * size;
  }

  // Runs the task with the window; every poll ms onPoll sees the window
  // while the run goes on (on a thread of its own). The status view at the
  // end is closed after onPoll saw it.
  TBuResult Run(int poll = 20, std::function<void()> onPoll = {}, const QString& logName = "log/run.log")
  {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (onPoll)
        onPoll();
      if (Window.InStatusView())
        Window.CloseStatus();
    });
    timer.start(poll);
    TRunLog log(Settings);
    log.OpenLogFile(2, Dir.File(logName), false);
    TBuResult result = TBuResult::brError;
    TSlowedObserver observer(Window, ReportDelayMs, IdleCalls);
    observer.OnStatus = OnStatus;
    bool ended = false;
    TJobThread thread(
        [&] {
          TBackupRun run(Task, log, observer, Options, Env);
          Control = &run.Control();
          result = run.RunBackupTask(0, Dir.File("tasks/t.buj"), Options.Interaction);
          ExitCode = run.ExitCode();
          Counters = run.Counters();
        },
        // Posted after what the run posted last, which is drawn first.
        [&ended] { ended = true; });
    // The bound only ends a run that would never end.
    EXPECT_TRUE(ServeEventsUntil([&ended] { return ended; }, 600000)) << "the run ended";
    Control = nullptr;
    timer.stop();
    log.CloseLogFile(false, ExitCode);
    return result;
  }

  TEnvVar NoSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus"};
  TTempDir Dir;
  TRunLogSettings Settings;
  TRunEnvironment Env;
  TBackupTask Task;
  TBackupRunOptions Options;
  TSampledWindow Window;
  int ReportDelayMs = 0;  // each progress report of the run takes this long
  std::function<void(int index, const QString& text)> OnStatus;  // see TSlowedObserver
  std::atomic<TRunControl*> Control{nullptr};  // of the run while it runs
  std::atomic<int> IdleCalls{0};                // the run's thread waited
  TRunCounters Counters;
  int ExitCode = -1;
};

// Processes events until done() holds or ms pass; true when it held.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The status view's result as a run gets it: opened, then the events
// handled until the user (a timer of the test) closes it.
inline int StatusResult(TProgressWindow& w, const TRunStatusView& view)
{
  int result = -1;
  bool answered = false;
  w.OpenStatus(view, [&](int r) {
    result = r;
    answered = true;
  });
  WaitFor([&] { return answered; }, 60000);
  return result;
}
