#pragma once
// The launcher of parallel backups: one further instance of the program per
// task file, all at once, watched on a thread of its own until every one
// has ended. Each instance starts as the program with an argument list (no
// shell): the common options, "/xinst:" with the task's place in the list
// counted from 1, "--" and the task file.
//
// Protocol, on the owner thread (the one that created the launcher):
//   1. construct: the thread starts and waits at the closed gate;
//   2. AddTask() for each task, then SetPaused(false); tasks may also be
//      added while the instances run, and closing the gate holds the next
//      pass;
//   3. WhenTerminated(), or poll Terminated() on a timer; the
//      application's event loop runs meanwhile;
//   4. ExitCode(): the most severe code of the instances
//      (MostSevereExitCode); an instance that could not start, or that a
//      signal ended, counts as aborted (5);
//   5. destroy. A launcher destroyed while its instances run starts no more
//      and waits for the running ones to end.
// Cancel() ends the running instances (a terminate request, a kill after
// the grace time) and starts no further ones.
//
// A start that fails is reported once per task through StartFailed, which
// reaches the owner thread as a queued signal.

#include "transfer/PauseGate.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class QProcess;

class TRunTasks : public QThread {
  Q_OBJECT
public:
  TRunTasks(const QString& program, const QStringList& options);
  ~TRunTasks() override;

  // Appends taskFile unless the list holds it (waiting or running). False
  // when the launcher has terminated: the caller makes a new one.
  bool AddTask(const QString& taskFile);
  bool Paused() const { return FPaused; }
  // Closes (true) or opens the gate; ignored once cancelled or destroyed.
  void SetPaused(bool paused);
  // True once the last pass has finished: the list was empty after it.
  bool Terminated() const { return FTerminated; }
  void Cancel();
  bool Cancelled() const { return FCancel; }
  int ExitCode() const { return FExitCode; }
  // How long a cancelled instance has to end before it is killed.
  void SetEndGrace(int ms) { FEndGraceMs = ms; }

  // Returns at once; done gets the exit code on the owner thread once the
  // launcher has terminated, after the reports of failed starts. Cancels
  // the launcher as soon as cancelRequested (when given, asked every
  // 100 ms) says so. done may destroy the launcher.
  void WhenTerminated(std::function<void(int exitCode)> done, std::function<bool()> cancelRequested = {});

signals:
  // "Error on starting Tarnwick: %s" with the system's reason.
  void StartFailed(const QString& message);

protected:
  void run() override;

private:
  enum class TState { Waiting, Running, Ended };
  struct TEntry {
    QString TaskFile;
    QProcess* Process = nullptr;
    TState State = TState::Waiting;
  };

  void StartWaiting();
  void WatchRunning();
  void EndInstances(const std::vector<std::pair<size_t, QProcess*>>& running);
  bool DropEnded();
  void Record(int exitCode);

  const QString FProgram;
  const QStringList FOptions;
  std::vector<TEntry> FTasks;  // guarded by FLock
  mutable QMutex FLock;
  TPauseGate FGate;
  std::atomic<bool> FPaused{true};
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FQuit{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<int> FExitCode{0};
  std::atomic<int> FEndGraceMs{10000};
  QElapsedTimer FCancelClock;  // launcher thread only
  // Owner thread only: the watch of WhenTerminated.
  QTimer FWatch;
  std::function<void(int)> FDone;
  std::function<bool()> FCancelRequested;
};
