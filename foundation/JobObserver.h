#pragma once
// The one interface through which every run of the suite tells what it
// does and asks its questions: the backup, restore, verification and
// cleanup runs of the main program and the runs of the companion programs.
// Each engine's observer extends it with the few calls only it makes
// (backup/RunObserver.h, the programs' run headers); a window implements it
// through the queued observer (ui/QueuedObserver.h), a run without one with
// its log and standard error.
//
// Threads: every call comes from the thread of the run. An observer that
// shows a window only stores or hands on what it gets here, and a question
// blocks the run's thread until it is answered; the window never runs the
// engine. Cost: runs report progress throttled (see TProgressThrottle in
// backup/RunObserver.h), never per block.
//
// Answers: every question, a choice or a password, ends with a TJobAnswer.
// Nobody is the answer of an unattended run: a choice then takes the button
// the box gives when nobody is there (MsgBoxUnattendedResult), a password
// stays empty.

#include "foundation/MsgTypes.h"

#include <QString>

enum class TJobUnit { Bytes, Files, Items };

// Done of Total in a unit; Total < 0 while the run does not know it.
struct TJobProgress {
  TJobUnit Unit = TJobUnit::Items;
  qint64 Done = 0;
  qint64 Total = -1;
};

// The share of Done in Total as a running run shows it: 0 to 99, -1 while
// the total is not known.
inline int SharePercent(const TJobProgress& progress)
{
  if (progress.Total <= 0)
    return -1;
  const qint64 share = (progress.Done < 0 ? 0 : progress.Done) * 100 / progress.Total;
  return int(share > 99 ? 99 : share);
}

enum class TJobAnswer {
  Ok,      // answered: the button chosen, the password entered
  Skip,    // leave this item out and go on
  Cancel,  // the user cancelled the question (its Cancel button, its close box)
  Nobody,  // nobody is there to answer
};

// A choice, shown as a message box of the suite.
struct TJobQuestion {
  TMsgDialogType Type = TMsgDialogType::mdtConfirm;
  QString Text;  // may carry its title before the first "|"
  TMsgDlgBtn DefaultButton = TMsgDlgBtn::mbYes;
  int Delay = 0;  // > 0: the box closes by itself after that many seconds
};

// A password the run needs (encryption, FTP, a network share).
struct TPasswordQuestion {
  QString Title;
  QString Prompt;
  int MinLength = 0;
  bool Confirm = false;      // a new password with a repeat field
  bool SkipAllowed = false;  // the box offers Skip (this item only)
};

// Levels of log lines: the run log's (0 always, 1 short, 2 long, 3
// verbose), plus flags.
namespace TJobLevel {
inline constexpr int Always = 0;
inline constexpr int Short = 1;
inline constexpr int Long = 2;
inline constexpr int Verbose = 3;
inline constexpr int Warning = 4;
inline constexpr int Error = 8;
}  // namespace TJobLevel

class TJobObserver {
public:
  virtual ~TJobObserver() = default;

  // The whole run's progress in a unit.
  virtual void Progress(const TJobProgress& progress) { (void)progress; }
  // The item the run works on now; empty when none.
  virtual void CurrentItem(const QString& item) { (void)item; }
  // The current item's progress.
  virtual void ItemProgress(const TJobProgress& progress) { (void)progress; }
  // A line the run writes to its log, or would show in one.
  virtual void LogLine(const QString& line, int level) { (void)line, (void)level; }

  // A choice: button gets the button pressed (for Nobody the unattended
  // one). Cancel for the box's Cancel or close box, Skip for Ignore.
  virtual TJobAnswer Ask(const TJobQuestion& question, TModalResult& button);
  // password gets the text on Ok and is empty otherwise.
  virtual TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password);
  // True when nobody can answer a question (command line, schedule, no display).
  virtual bool Unattended() const { return true; }

  // ---- the common forms of Ask
  // The button, whatever the answer.
  TModalResult Choose(const TJobQuestion& question);
  // Yes (true) or No; Yes is the default.
  bool Confirm(const QString& text);
  // An error the user must see; it waits for OK in a window.
  void ShowError(const QString& text);
  void ShowInfo(const QString& text, int delay = 0);
};

// The button a box gives when nobody is there to press one.
TModalResult UnattendedButton(const TJobQuestion& question);
// The answer that a pressed button stands for.
TJobAnswer AnswerOfButton(TModalResult button);
