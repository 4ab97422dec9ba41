#pragma once
// The observer of runs without a display (command line, schedule, timer):
// nobody is there to answer, so every question takes its default answer and
// is written to the log with that answer; passwords count as refused. Error
// lines, the status lines and the final status go to standard error (or
// another stream), progress at most every ProgressIntervalMs as one line
// with the total percentage once the run knows its total, so a redirected stderr stays readable.
//
// The run writes each unattended question with its answer to its log.
//
// Run-thread only, like every observer.

#include "backup/RunObserver.h"
#include "foundation/MsgTypes.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class THeadlessObserver : public TRunObserver {
public:
  static constexpr int ProgressIntervalMs = 5000;

  // err: where the lines go (stderr by default); nullptr writes nothing.
  // intervalMs: the least time between two progress lines.
  explicit THeadlessObserver(FILE* err = stderr, int intervalMs = ProgressIntervalMs);

  // The control of the run in progress (set by ShowProgress); nullptr when none.
  TRunControl* Control() const { return FControl; }

  void ShowProgress(const TProgressStart& start) override;
  void CloseProgress() override;
  void SetProgress(const TProgressValues& values) override;
  void LogLine(const QString& line, int level) override;
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override;
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override;
  int ShowStatus(const TRunStatusView& view) override;
  bool Unattended() const override { return true; }

private:
  void Print(const QString& line);

  FILE* FErr;
  int FIntervalMs;
  TRunControl* FControl = nullptr;
  QString FTask;
  QElapsedTimer FSincePrint;
};
