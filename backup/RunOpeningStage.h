#pragma once
// The opening stage of a backup run: the log's start, the keep-awake
// inhibitor, the check of the task's configuration, the lock file, the
// encryption password, the run's switches (mode, prompts, rotation), the
// log header with the task's settings, the report mail's start, the time
// slot of a command line, the progress view and the program before.
//
// Guarantees: a task whose configuration is invalid (no destination or
// entry, a destructive mode over a source or a file system root, a zip
// name that is no file name) ends with exit code 6 before anything is
// touched; an opening that stops (no password, an invalid time slot, a
// failed program before) ends with its end line and mail, and the
// destination is never touched. The lock file and the inhibitor it takes
// are released by the run's final protection.
//
// Run-thread only.

#include "backup/RunContext.h"
#include "backup/RunEnumsFwd.h"
#include "foundation/Interaction.h"

#include <QString>
#include <QStringList>

#include <optional>

class TRunOpeningStage {
public:
  explicit TRunOpeningStage(TRunContext& run);

  // What the task file's reader noted (values it replaced); logged as
  // warnings of the run.
  void SetTaskWarnings(const QStringList& warnings) { FTaskWarnings = warnings; }
  // The log's start, the inhibitor, the title and start time; false when
  // the task's configuration is invalid (logged, exit code 6).
  bool Begin();
  // Resets what a repeated run computes afresh.
  void Reset();
  // The rest of the opening; the run's result when it ends here.
  std::optional<TBuResult> Open();

private:
  QString MakeTitle(int slot, const QString& taskName) const;
  bool ConfigurationValid(const QString& taskName);
  // Why the task cannot run as it is configured (the first reason), or empty.
  QString ConfigurationProblem() const;
  // A relative local destination made absolute beside the task file.
  QString AnchoredDestination(const QString& dest) const;
  bool AskEncryptionPassword();
  void ComputeSwitches(int slot, TInteraction interAct);
  void WriteLogHeader(int slot);
  // The reader's notes and a task file cut off; counted as warnings of the run.
  void WriteTaskWarnings(bool counted);
  void WriteSettingsLists();
  bool ApplyCommandTimeSlot();
  void OpenProgressView(int slot);
  QString ExpandBaseDest() const;
  bool RunProgramBefore();
  TBuResult AbortOpening();

  TRunContext& FRun;
  QStringList FTaskWarnings;
  TTimePeriod FTimeSlot;
  QString FAwakeError;  // why the inhibitor is not held
};
