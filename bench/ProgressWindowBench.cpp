// What the progress window costs a run of many small files: a backup of
// FILES small files (default 100,000, 100 per folder) into an empty
// destination with the window shown (offscreen), the time spent inside the
// window's calls against the run's wall time, and the same run headless. Goal: the window takes
// under 1 % of the run.
//
//   tn_bench_window [FILES] [WORKDIR]

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/HeadlessObserver.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/forms/ProgressWindow.h"
#include "bench/BenchTree.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using TClock = std::chrono::steady_clock;

// The window with a stopwatch around every call of the run.
class TTimedWindow : public TProgressWindow {
public:
  // Running totals over every timed call, in seconds; main reads them once the run is over.
  double Seconds = 0;
  long Calls = 0;

  // The qualified base call does the real work; an unqualified one would come back to this
  // override without end. Calls not overridden here, such as SetTotalAmount, stay out of the
  // totals.
  void UpdatePrompt(TSourceSelection s, const QString& h, const QString& p, qint64 size) override
  {
    Time([&] { TProgressWindow::UpdatePrompt(s, h, p, size); });
  }
  void SetPrompt(const QString& p) override { Time([&] { TProgressWindow::SetPrompt(p); }); }
  void SetAction(TFileAction a) override { Time([&] { TProgressWindow::SetAction(a); }); }
  void SetStatus(int i, const QString& t) override { Time([&] { TProgressWindow::SetStatus(i, t); }); }
  void SetProgress(const TProgressValues& v) override { Time([&] { TProgressWindow::SetProgress(v); }); }
  void LogLine(const QString& l, int level) override { Time([&] { TProgressWindow::LogLine(l, level); }); }
  // Answers at once instead of opening the status view, so the benchmark needs no user to close
  // it.
  int ShowStatus(const TRunStatusView&) override { return TStatusResult::NoAction; }

private:
  void Time(const std::function<void()>& f)
  {
    const auto t0 = TClock::now();
    f();
    Seconds += std::chrono::duration<double>(TClock::now() - t0).count();
    ++Calls;
  }
};

// Backs up work/src into work/dst with the given observer and returns the wall time of the run
// alone. Both measurements go through here, so they differ only in the observer.
double RunOnce(const QString& work, TRunObserver& observer)
{
  const QString dst = work + QStringLiteral("/dst");
  // Emptied before the clock starts, or the second run would find the files the first one copied.
  QDir(dst).removeRecursively();
  TRunLogSettings settings;
  settings.LogDir = work + QStringLiteral("/log/");
  settings.DefaultLogFile = settings.LogDir + QStringLiteral("Tarnwick.log");
  settings.TempDir = work + QStringLiteral("/tmp/");
  settings.ProgramName = QStringLiteral("Tarnwick");
  QDir().mkpath(settings.LogDir);
  QDir().mkpath(settings.TempDir);
  TRunEnvironment env;
  env.LockDir = work + QStringLiteral("/cfg/");
  env.TaskFolder = work + QStringLiteral("/tasks/");
  QDir().mkpath(env.LockDir);
  TBackupTask task;
  task.Destination = dst;
  task.DestMode = DestModes::FullPath;
  TExtensionList e;
  e.SPath = e.VPath = work + QStringLiteral("/src");
  e.Selected = true;
  task.Entries.Add(e);
  TBackupRunOptions options;
  options.Interaction = TInteraction::iaPrompt;
  TRunLog log(settings);
  log.OpenLogFile(1, settings.LogDir + QStringLiteral("run.log"), false);
  // Covers building the run and running it, but not opening or closing the log.
  const auto t0 = TClock::now();
  TBackupRun run(task, log, observer, options, env);
  run.RunBackupTask(0, env.TaskFolder + QStringLiteral("t.buj"), options.Interaction);
  const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
  log.CloseLogFile(false, run.ExitCode());
  // A failed run is only reported; its time still enters the result line.
  if (run.ExitCode() != 0)
    std::fprintf(stderr, "the run ended with exit code %d\n", run.ExitCode());
  return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
  // Has to be set before QApplication is constructed, which picks the platform plugin; offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A socket path meant not to exist, so connecting to the system bus fails instead of reaching
  // the machine's own.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-bench-bus");
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir tmp;
  // The subfolder protects the caller's WORKDIR, because the whole work folder is deleted at the
  // end.
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/window") : tmp.path();
  if (!QDir(work + QStringLiteral("/src")).exists()) {
    std::printf("building %d files ...\n", files);
    MakeSmallFileTree(work + QStringLiteral("/src"), files);
  }
  THeadlessObserver headless(nullptr);
  const double plain = RunOnce(work, headless);
  TTimedWindow window;
  // The run calls this window directly, without TQueuedRunObserver, so posting between threads is
  // not part of the measured cost.
  const double shown = RunOnce(work, window);
  // The share is taken from the window's own run, not from the difference to the headless one:
  // 0.05 s inside the window during a 10 s run prints 0.50 %.
  std::printf("%d files: run with the window %.2f s, of which in the window %.3f s (%ld calls) = %.2f %% "
              "(goal < 1 %%); headless run %.2f s\n",
              files, shown, window.Seconds, window.Calls, 100.0 * window.Seconds / shown, plain);
  QDir(work).removeRecursively();
  return 0;
}
