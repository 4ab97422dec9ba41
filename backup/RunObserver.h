#pragma once
// The job interface (foundation/JobObserver.h) as a backup run (and the
// restore, verification and cleanup runs that share the progress window)
// extends it: the lines of the progress view, the status view at the end
// and the report mail's status. The run never touches a widget: the
// progress window implements this interface with its windows and boxes,
// the headless observer (backup/HeadlessObserver.h) with the log and
// standard error.
//
// Threads: every call comes from the thread that runs the run (the run
// thread). Progress of the copy workers reaches the run thread first (the
// workers synchronise with it), so an observer never sees two threads.
// The other direction, pause and cancel, goes through TRunControl, which any
// thread may use.
//
// Cost: the run reports file progress, total progress and status at most
// every TProgressThrottle::IntervalMs (and at least that often while data
// flows), never per block. An observer only stores the values; a window
// redraws from its own timer.

#include "backup/RunEnumsFwd.h"
#include "foundation/CBFunctions.h"
#include "foundation/EnumSet.h"
#include "foundation/JobObserver.h"
#include "foundation/MsgTypes.h"
#include "foundation/TimePeriod.h"
#include "transfer/PauseGate.h"

#include <QString>

#include <atomic>
#include <functional>

// The kind of the item named on the prompt line.
enum class TSourceSelection { ssNoSrc, ssFile, ssDir, ssZip, ssTempZip };
// The outcome shown by the final status view.
enum class TResultStatus { psOK, psCancel, psError, psWarning };
enum class TProgressOption { poBackup, poAction, poMinimize, poPause, poAutoTask };
using TProgressOptions = TEnumSet<TProgressOption>;

// Result codes of the status view; ShowLogFlag is added when the user asked
// for the log.
namespace TStatusResult {
inline constexpr int NoAction = 1;
inline constexpr int Cancelled = 7;
inline constexpr int Shutdown = 9;
inline constexpr int LogOff = 10;
inline constexpr int Standby = 11;
inline constexpr int Hibernate = 12;
inline constexpr int Repeat = 13;
inline constexpr int ShowLogFlag = 256;
}  // namespace TStatusResult

// The status result code as a job result: the log flag is ignored, 7 gives
// brError, 9 to 12 the end actions, 13 brRepeat, any other code brOK.
TBuResult ModalResultToBuResult(int code);
// The item of the subsequent-action group (1 shutdown, 2 logoff, 3 standby,
// 4 hibernate) as a status result code; any other index gives NoAction.
int ActionIndexToModalResult(int index);

// Colours of the status lines, red in the low byte.
inline constexpr int StatusColorError = 0x0000FF;
inline constexpr int StatusColorOk = 0x503000;

// Wait values of the status view: 0 waits for the user, > 0 counts down
// that many seconds (bits 0-11), with WaitNoCountdownOnError no countdown
// after a cancel or an error; WaitNever never shows it, WaitOnErrorOnly
// shows it only after a cancel or an error.
inline constexpr int WaitNoCountdownOnError = 0x1000;
inline constexpr int WaitNever = -1;
inline constexpr int WaitOnErrorOnly = -2;

// Pause and cancel requests from the user to the running operation. Any
// thread may call every member; the run reads the flags between its steps
// and hands them on to its workers. A pause also closes the run's hold at
// once, on which every worker made on the run's thread inside a
// TRunHoldScope of Hold() waits before its next block; a cancel opens it.
class TRunControl {
public:
  void RequestCancel(bool all)
  {
    (all ? FCancelAll : FCancel).store(true);
    FHold.Release();
  }
  void SetPaused(bool paused)
  {
    FPaused.store(paused);
    FHold.SetPaused(paused);
  }
  // Returns when the run is not paused or is cancelled.
  void HoldWhilePaused() const { FHold.Wait(); }
  // The run's own thread between two of its steps, and before it ends and
  // writes its end and status: a paused run stays here until it is resumed
  // or cancelled, so it never ends while the user holds it. The thread
  // counts among the hold's busy and held workers meanwhile.
  void HoldAtStep() const
  {
    FHold.Enter();
    FHold.Wait();
    FHold.Leave();
  }
  TRunHold* Hold() { return &FHold; }
  // The wait for an external program should end now (Cancel while it runs).
  void EndProgramWait() { FEndWait.store(true); }

  bool CancelRequested() const { return FCancel.load() || FCancelAll.load(); }
  bool CancelAllRequested() const { return FCancelAll.load(); }
  bool Paused() const { return FPaused.load(); }
  bool TakeEndProgramWait() { return FEndWait.exchange(false); }
  // The run's waits for its workers call Waiting() on the run thread, so a
  // window stays responsive (and can resume a pause) while a copy is held.
  void SetWaitHook(std::function<void()> hook) { FWaitHook = std::move(hook); }
  void Waiting() const
  {
    if (FWaitHook)
      FWaitHook();
  }

  void Reset()
  {
    FCancel = false;
    FCancelAll = false;
    FPaused = false;
    FEndWait = false;
    FHold.Reset();
  }

private:
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FCancelAll{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FEndWait{false};
  TRunHold FHold;
  std::function<void()> FWaitHook;
};

// What a progress view starts with.
struct TProgressStart {
  QString Task;         // title and mode mark (the caption's task)
  QString Description;  // "Destination"
  QString Destination;
  TProgressOptions Options;
  int SelectedAction = 0;  // preselected subsequent action (0 none)
  int Wait = 0;            // as for the status view; negative: not shown
  bool Swapped = false;    // status lines swapped (clearing or synchronising first)
  TRunControl* Control = nullptr;  // where Cancel and Pause go
};

// One report of the running item; the run sends it throttled.
struct TProgressValues {
  int FilePercent = 0;   // of the current item
  qint64 FileSize = 0;   // amount of the current item (bytes, or files for acZipVerify)
  int TotalPercent = -1; // of the whole run, 0 to 99 while it runs; -1 unchanged
  QString Speed;         // "" when unknown
  qint64 ElapsedMs = -1; // -1 when not shown
};

// The final status view.
struct TRunStatusView {
  TResultStatus Mode = TResultStatus::psOK;
  QString Notice;  // verb text ("Backup completed")
  QString Status1;
  QString Status2;
  int Count = 0;    // files processed (total amount cleared when <= 0)
  qint64 Bytes = 0;
  int Color = StatusColorOk;
  int Wait = 0;
  int SelectedAction = 0;  // preset of the subsequent-action group
};

// The log line of a question that nobody was there to answer.
QString UnattendedAnswerLine(const QString& question, TModalResult answer);
QString UnattendedPasswordLine(const TPasswordQuestion& question);

class TRunObserver : public TJobObserver {
public:
  // ---- progress view; an observer without a view ignores what it does not
  // show, so the lines of the view do nothing by default.
  virtual void ShowProgress(const TProgressStart& start) = 0;
  // Closes the progress view without a status view (an abort, a quiet run).
  virtual void CloseProgress() = 0;
  virtual void SetDestination(const QString& dest) { (void)dest; }
  // A new item: its kind, a verb text replacing the action's (when not
  // empty), its name and its size.
  virtual void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size)
  {
    (void)source, (void)hint, (void)prompt, (void)size;
  }
  virtual void SetPrompt(const QString& prompt) { (void)prompt; }
  virtual void SetAction(TFileAction action) { (void)action; }
  // Status line 1 or 2 (the window routes them, see its WriteStatus).
  virtual void SetStatus(int index, const QString& text) { (void)index, (void)text; }
  virtual void SetProgress(const TProgressValues& values) = 0;
  virtual void SetTotalAmount(const QString& text) { (void)text; }
  // 0 free; 1 a question of the run is open; 2 an external program runs.
  virtual void SetLockStatus(int status) { (void)status; }
  // A continuous file bar while the length of a step is unknown.
  virtual void SetContinuous(bool continuous) { (void)continuous; }

  // ---- log (LogLine): a copy of every line the run writes to its log, with
  // its level (1 short, 2 long, 3 verbose; +4 a warning).

  // ---- questions: Ask and AskPassword of the job interface, and
  // the time slot of a run whose command line asked for one; false when
  // cancelled or nobody is there.
  virtual bool SelectTimeSlot(TTimePeriod& period) { (void)period; return false; }

  // ---- the small status window while the report mail is sent (never in
  // quiet runs): its text, the share of the message sent, and whether
  // Cancel was pressed, which stops the delivery.
  virtual void ShowMailStatus(const QString& text) { (void)text; }
  virtual void SetMailProgress(int percent) { (void)percent; }
  virtual bool MailCancelled() { return false; }
  virtual void CloseMailStatus() {}

  // ---- end
  // Shows the final status view and returns its status result code.
  virtual int ShowStatus(const TRunStatusView& view) = 0;
  // The user asked for the log of the run in the status view.
  virtual void ViewLog(const QString& logFile) { (void)logFile; }

  // Called from every wait of the run (shadow copy, workers, programs); a
  // window processes its events here.
  virtual void Idle() {}
  bool Unattended() const override = 0;
};

// Forwards progress to an observer at most every IntervalMs, and always the
// first report of a new item. Cheap: one clock read per report. The clock
// can be replaced for tests.
class TProgressThrottle {
public:
  static constexpr int IntervalMs = 50;
  using TClock = std::function<qint64()>;  // milliseconds of a monotonic clock

  explicit TProgressThrottle(TClock clock = {});
  // True when a report now should be passed on; then it counts as sent.
  bool Due();
  // The next Due() is true whatever the time (a new item started).
  void Force() { FForce = true; }

private:
  TClock FClock;
  qint64 FLast = 0;
  bool FForce = true;
};
