#pragma once
// What the scans and the restore of one restore run share: the task with
// its settings, the observer that shows the run and asks its questions, the
// run's control (stop and pause), its log, and the questions that only a
// restore asks. The run (or a test) makes one and hands it to the scans and
// to the restore of the listed files.
//
// Run-thread only, like the observer.

#include "backup/RunObserver.h"
#include "foundation/Result.h"

#include <QString>

#include <functional>

class TCopyThread;
struct TCopyProgressView;
class TRestoreTask;
class TRunLog;
struct TTnSettings;

// Questions a window answers in its own way; each missing one is asked
// through the observer (AskPassword without a skip button, Ask with No as
// the default), and an unattended observer answers Nobody and No. The
// password of an encrypted stored file: Ok with the text, Cancel stops the
// whole run, Skip leaves this file out (question.SkipAllowed).
struct TRestorePrompts {
  std::function<TJobAnswer(const TPasswordQuestion& question, QString& password)> Password;
  // A link of the backup whose target lies outside the restored tree:
  // true makes it all the same.
  std::function<bool(const QString& linkPath, const QString& target)> OutsideLink;
};

struct TRestoreContext {
  TRestoreTask& Task;
  const TTnSettings& Settings;
  TRunObserver& Observer;
  TRunControl& Control;
  TRunLog* Log = nullptr;  // nullptr: no log lines
  TRestorePrompts Prompts;
  // The AES key mode of the archive being read (CheckZipPassword sets it).
  int KeyMode = 0;
  // The window title of the questions (the dialog's caption).
  QString Caption;
  // Called by the scans after every stored file (a verification starts
  // comparing what is listed while the scan goes on); may be unset.
  std::function<void()> OnStoredFile;
  // The scans read the attributes of stored files (a verification does not).
  bool ReadAttributes = true;
  // A packed copy that cannot be read, or whose stored name leads outside,
  // is an error entry; a verification lists it as it stands and compares it.
  bool ReportDamage = true;

  // The stop flag of the status and progress windows; a paused run holds
  // here, between its items, until it is resumed or cancelled.
  bool Stopped() const
  {
    Control.HoldWhilePaused();
    return Control.CancelRequested();
  }
  TJobAnswer AskPassword(const QString& prompt, bool skipAllowed, QString& password);
  bool ConfirmOutsideLink(const QString& linkPath, const QString& target);

  // Log lines through the run log, when there is one; each also reaches
  // the observer's copy of the log.
  void LogLine(int level, const QString& text) const;
  void LogError(int level, const QString& text, const QString& detail) const;
};

// A worker's progress on the current file, shown through the observer.
void ShowFileProgress(TRunObserver& observer, const TCopyProgressView& view);

// Runs a prepared worker to its end under the context's control (pause,
// stop, no time-out), its progress shown through the observer; a failure
// has the worker's result code and the system's text.
TResult<void> RunContextWorker(TRestoreContext& context, TCopyThread& worker);
