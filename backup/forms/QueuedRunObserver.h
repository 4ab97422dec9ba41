#pragma once
// A run of the main program on a thread of its own, shown by a window on
// the GUI thread (the progress window). TQueuedRunObserver is the run's
// observer: every call goes to the window on the GUI thread (see
// ui/JobThread.h): the lines of the view are posted, the questions and the
// status view block the run's thread until the window has the answer.
//
// Threads: the observer is called on the run's thread only; the window is
// touched on the GUI thread only. TWindowedJob is made on the GUI thread.

#include "backup/BackupStart.h"
#include "backup/JobResult.h"
#include "backup/RunObserver.h"
#include "ui/JobThread.h"

#include <functional>
#include <memory>

class TProgressWindow;

class TQueuedRunObserver : public TQueuedObserver<TRunObserver, TProgressWindow> {
public:
  explicit TQueuedRunObserver(TProgressWindow& window);

  void ShowProgress(const TProgressStart& start) override;
  void CloseProgress() override;
  void SetDestination(const QString& dest) override;
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override;
  void SetPrompt(const QString& prompt) override;
  void SetAction(TFileAction action) override;
  void SetStatus(int index, const QString& text) override;
  void SetProgress(const TProgressValues& values) override;
  void SetTotalAmount(const QString& text) override;
  void SetLockStatus(int status) override;
  void SetContinuous(bool continuous) override;
  bool SelectTimeSlot(TTimePeriod& period) override;
  void ShowMailStatus(const QString& text) override;
  void SetMailProgress(int percent) override;
  bool MailCancelled() override;
  void CloseMailStatus() override;
  int ShowStatus(const TRunStatusView& view) override;
  void ViewLog(const QString& logFile) override;
};

// A window of a run started while a modal dialog is up becomes that
// dialog's, so the dialog does not block it (Cancel and Pause answer all
// the while) and it stays above it; modal in its turn, so the dialog's
// fields and Start wait for the run. True when it was given a parent,
// which ReleaseFromDialog takes back at the run's end. GUI thread.
bool AdoptByModalDialog(TProgressWindow& window);
void ReleaseFromDialog(TProgressWindow& window, bool adopted);

// A run that goes on while its caller returns: job runs on a thread of its
// own with window as its observer, and done gets its result on the GUI
// thread when it has ended. done may post the end of the TWindowedJob (and
// of its window), not do it. Destroying it waits for the job's end. A run
// started while a modal dialog is up gets its window above that dialog.
// GUI thread.
class TWindowedJob {
public:
  TWindowedJob(TProgressWindow& window, std::function<TJobResult(TRunObserver& observer)> job,
               std::function<void(const TJobResult& result)> done);
  ~TWindowedJob();
  TWindowedJob(const TWindowedJob&) = delete;
  TWindowedJob& operator=(const TWindowedJob&) = delete;

  bool Finished() const;

private:
  TProgressWindow& FWindow;
  bool FAdopted = false;
  TQueuedRunObserver FObserver;
  TJobResult FResult;
  std::unique_ptr<TJobThread> FThread;
};
