#pragma once
// The closing stage of a backup run: the steps that run on every way out
// once the run has begun (snapshots released, FTP connection ended, status
// code, end line, program after, exit code, network shares ended, summary,
// the log flushed, then the final status), and those of the normal path (log view, end action,
// last backup time, report mail, result).
//
// Guarantees: the closing runs once per run, also after an unexpected
// error (which makes the run an error with exit code 4); the task's entry
// counters and last backup time change only for a run that went through.
//
// Run-thread only.

#include "backup/RunContext.h"
#include "backup/RunEnumsFwd.h"

#include <QString>

#include <optional>

class TRunDestinationStage;
class TRunSnapshotStage;

class TRunClosingStage {
public:
  TRunClosingStage(TRunContext& run, TRunSnapshotStage& snapshots, TRunDestinationStage& destination);

  // Resets what a repeated run computes afresh.
  void Reset();
  // The steps of every way out; nothing once the run is closed.
  void Close();
  // The steps of the normal path after Close, and the run's result.
  TBuResult Finish();
  // What an exception that left a step makes of the run: logged, closed, an error.
  void UnexpectedError(const QString& message);

private:
  int StatusCode() const;
  void RunProgramAfter(int status);
  void ShowFinalStatus();
  // headline: what the view says of the run; empty: "Backup completed".
  // The view is kept for Close to show once the log is complete.
  void ShowRunStatus(TResultStatus mode, const QString& status1, const QString& status2, int count, qint64 bytes,
                    int color, const QString& headline = QString());
  void WriteEventLogStatus();
  void EndNetConnection();
  void WriteSummary();

  TRunContext& FRun;
  TRunSnapshotStage& FSnapshots;
  TRunDestinationStage& FDestination;
  QString FStatusText;
  QString FMailText;
  bool FClosed = false;
  int FStatusResult = TStatusResult::NoAction;
  std::optional<TRunStatusView> FStatusView;
};
