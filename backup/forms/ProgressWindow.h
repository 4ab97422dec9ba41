#pragma once
// The progress and status window of a run: what is being done to which
// item, a file bar and a total bar, speed, elapsed and remaining time, and
// Cancel, Pause and Minimise during the run; at its end the status view
// with the outcome, the subsequent action, "Log", "Repeat" and a countdown.
//
// It is the run's observer on the GUI thread: the run runs on a thread of
// its own and reaches the window through TQueuedRunObserver
// (backup/forms/QueuedRunObserver.h), whose calls store the values
// (backup/RunProgress.h); the window redraws them every 100 ms, so a run may
// report as often as it likes. Pause and Cancel reach the run through its
// TRunControl at once. Questions of the run are the suite's message boxes,
// with the buttons locked while one is open; the status view at the end is
// opened (OpenStatus) and answers when the user closes it.
//
// GUI thread only.

#include "backup/RunObserver.h"
#include "backup/RunProgress.h"
#include "foundation/MsgTypes.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class TNewProgressBar;
class TStatusWindow;

class TProgressWindow : public QWidget, public TRunObserver {
  Q_OBJECT
public:
  explicit TProgressWindow(QWidget* parent = nullptr);
  ~TProgressWindow() override;

  // Position and width in section "StatusWindow" of a settings file; an
  // empty name neither reads nor writes.
  void LoadFromIni(const QString& iniName);
  void SaveToIni();
  void ResetPosition();
  void ResetSize();
  void WriteVersion(const QString& version, const QString& user);
  // A parallel instance n >= 1 tiles its window instead of using the stored place.
  void SetInstance(int instance) { FInstance = instance; }
  void SetShowOnTop(bool onTop) { FShowOnTop = onTop; }
  // Plays the outcome's sound in the status view.
  void SetPlaySound(bool on) { FPlaySound = on; }
  // The waiting time taken when the user picks an action in the status view.
  void SetAutoWaitTime(int seconds) { FAutoWaitTime = seconds; }
  // Shows a run's log when the user asks for it in the status view.
  void SetLogViewer(std::function<void(const QString&)> viewer) { FLogViewer = std::move(viewer); }

  bool Stopped() const { return FStopped; }
  bool Paused() const { return FPaused; }
  bool IsActive() const { return FIsActive; }
  bool InStatusView() const { return FInStatus; }
  const TProgressState& State() const { return FState; }
  // The remaining time now shown ("" while there is no estimate).
  QString RemainingText() const;
  // Time of the run so far, pauses left out.
  qint64 ElapsedMs() const { return RunElapsedMs(); }
  // Redraws now.
  void UpdateView();
  // Ends a status view (the editor became active).
  void CloseStatus();
  // Cancels the run in progress without a question and ends a status view
  // (the program is asked to stop).
  void StopRun();
  // Shows the final status view; done gets its status result code when the
  // user closed it (or at once when it is not shown).
  void OpenStatus(const TRunStatusView& view, std::function<void(int)> done);

  // ---- TRunObserver
  void ShowProgress(const TProgressStart& start) override;
  void CloseProgress() override;
  void SetDestination(const QString& dest) override;
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override;
  void SetPrompt(const QString& prompt) override;
  void SetAction(TFileAction action) override;
  void SetStatus(int index, const QString& text) override;
  void SetProgress(const TProgressValues& values) override;
  // The run's total in its unit: the total bar, the share in the title and
  // the time left.
  void Progress(const TJobProgress& progress) override;
  void SetTotalAmount(const QString& text) override;
  void SetLockStatus(int status) override;
  void SetContinuous(bool continuous) override;
  void LogLine(const QString& line, int level) override;
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override;
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override;
  // A status view that is shown answers through OpenStatus only: called
  // here it is ended at once with what it holds.
  int ShowStatus(const TRunStatusView& view) override;
  void ViewLog(const QString& logFile) override;
  bool Unattended() const override { return false; }
  void ShowMailStatus(const QString& text) override;
  void SetMailProgress(int percent) override;
  bool MailCancelled() override;
  void CloseMailStatus() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildForm();
  void ResetView();
  void ButtonClicked();
  void PauseClicked();
  void MinimizeClicked();
  void ViewLogClicked();
  void CountDown();
  void TimerTick();
  void SetPausedState(bool paused);
  bool ConfirmCancel(bool& all);
  void PlaceOnShow();
  void RememberPosition();
  void ApplyHeightRule();
  void UpdateDoneAmounts();
  void ShowPromptLine();
  void SetDestinationLabel();
  qint64 RunElapsedMs() const;
  void SetButtonGlyph(QAbstractButton* button, int glyph);
  // Ends an open status view and gives its result; abandon: the window
  // goes, nothing is redrawn.
  void EndStatus(bool abandon);
  int ActionIndex() const;

  TProgressState FState;
  TRemainingTime FRemaining;
  TRunControl* FControl = nullptr;
  QString FTitle;       // the application title at creation
  QString FTaskDesc;
  QString FDestination;
  QString FIniName;
  QString FRemainingText;
  std::function<void(const QString&)> FLogViewer;

  QLabel *laDesc, *DestLabel, *FileLabel, *ActionLabel, *SpeedLabel, *NoticeLabel, *FilePercentLabel;
  QLabel *TotalLabel, *StatusLabel1, *StatusLabel2, *TotalPercentLabel, *RemainingLabel;
  QLabel *VersionLabel, *UserLabel;
  TNewProgressBar *FileProgressBar, *TotalProgressBar;
  QCheckBox* cbRepeat;
  QGroupBox* rgAction;
  QRadioButton* FActionItems[5];
  QPushButton *Button, *ViewLogBtn;
  QToolButton *MinimizeBtn, *PauseBtn;
  QTimer *tmUpdate, *tmWait;
  std::function<void(int)> FStatusDone;  // while the status view is open
  TResultStatus FStatusMode = TResultStatus::psOK;
  bool FStatusShown = false;
  std::unique_ptr<TStatusWindow> FMailStatus;  // while the report mail is sent

  int FLockStatus = 0;
  int FSelAction = 0;
  int FCloseCount = 0;
  int FInstance = 0;
  int FAutoWaitTime = 0;
  int FDefWidth = 0;
  QPoint FPos1, FPos2;  // single- and multi-monitor places
  bool FCloseWin = false;
  bool FIsBackup = false, FIsAutoTask = false;
  bool FShowLog = false;
  bool FMinimized = false;
  bool FIsActive = false;
  bool FInStatus = false;
  bool FStopped = false;
  bool FPaused = false;
  bool FAutoUpdate = false;
  bool FShowOnTop = false;
  bool FPlaySound = false;
  bool FQuiet = false;  // a run with a negative Wait: never shown while it runs

  // Progress of the items seen, for the remaining time.
  qint64 FDoneBytes = 0, FDoneFiles = 0, FItemSize = 0;
  bool FItemIsFile = false;
  QElapsedTimer FRunClock;
  qint64 FPausedMs = 0;
  QElapsedTimer FPauseClock;
};
