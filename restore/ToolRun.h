#pragma once
// What the local restore and verification runs have alike: the seams a
// window or a test sets, the exit code and the final status word, and the
// log section and report mail of one run (TToolRunReport), from its header
// to the mail sent.
//
// Run-thread only.

#include "backup/MailData.h"
#include "backup/RunObserver.h"
#include "foundation/DateTimeUtils.h"
#include "restore/AgeSelection.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class TExtFtp;
class TReportMail;
class TRunControl;
class TRunLog;
class TRunObserver;
class TTextFilter;
class TmMailer;
struct TRestorePrompts;
struct TTnSettings;

// The log section of a run and its report mail: each line goes to the log
// and, where asked, to the mail; without a mail mode no mail is made.
class TToolRunReport {
public:
  TToolRunReport(TRunLog& log, TRunObserver& observer, const TTnSettings& settings, TMailMode mailMode);
  ~TToolRunReport();
  TToolRunReport(const TToolRunReport&) = delete;
  TToolRunReport& operator=(const TToolRunReport&) = delete;

  // Begins the log section under header, and the mail (its first line
  // naming action).
  void Begin(const QString& header, const QString& action);
  // A line of the log at its short level, and of the mail when toMail.
  void Line(const QString& text, bool toMail = true);
  // "  Selection: " with the age and, when it filters, the name filter.
  void SelectionLine(const QString& ageText, const TTextFilter& filter);
  // The error summary, the end time and the status line "  Status: status
  // (counts)", which becomes ResultLine; the log is flushed. Called when
  // the run's work is done, before its status view.
  void End(const QString& status, const QString& counts);
  // The log in the viewer when the status view's "Log" ended it.
  void ShowLogWhenAsked(int statusResult);
  // The mail as the task asks (subject "Restore on " and the like), or
  // without a mail the end of the log's copy for it.
  void Send(const TMailData& mailData, const QString& jobName, const QString& subject, const QString& status,
            bool interactive);

  QString ResultLine;     // the last line of the mail's text
  bool MailError = true;  // the run counts as failed for a mail "on errors"

private:
  TRunLog& FLog;
  TRunObserver& FObs;
  const TTnSettings& FSettings;
  TMailMode FMailMode;
  TDateTime FStartTime = 0;
  std::unique_ptr<TmMailer> FMailer;
  std::unique_ptr<TReportMail> FMail;
};

// What every run keeps from its start to its mail.
struct TToolRunState {
  TToolRunState(TRunLog& log, TRunObserver& observer, const TTnSettings& settings, TMailMode mailMode,
                bool interactive, bool quiet)
      : Interactive(interactive), Quiet(quiet), Report(log, observer, settings, mailMode)
  {
  }

  // The files' age the run selects, and the wait of its final status: not
  // at all for someone at the window, wtDel seconds unattended, closing by
  // itself after them when quiet.
  void Start(const TAgeSelection& age, int wtDel)
  {
    Age = age;
    Wait = Quiet ? -wtDel : Interactive ? 0 : wtDel;
  }

  bool Interactive;
  bool Quiet;
  int Wait = 0;
  TAgeSelection Age;
  int StatusResult = TStatusResult::NoAction;
  TToolRunReport Report;
};

class TToolRun {
public:
  // The questions a window answers itself (passwords, links outside).
  std::function<void(TRestorePrompts& prompts)> SetPrompts;
  // The subsequent action preset in the progress window.
  int SelectedAction = 0;
  // The window title of the run's questions.
  QString Caption;
  // The connected client of a backup on an FTP server, in the backup's
  // directory; the caller owns it.
  TExtFtp* Ftp = nullptr;
  // The notes of the task file's reader, warning lines below the header.
  QStringList TaskWarnings;

  int ExitCode() const { return FExitCode; }
  // The final status word ("OK", "Canceled by user", ...).
  const QString& StatusText() const { return FStatusText; }

protected:
  TToolRun(TRunLog& log, TRunObserver& observer, TRunControl& control, const TTnSettings& settings);
  ~TToolRun() = default;
  TToolRun(const TToolRun&) = delete;
  TToolRun& operator=(const TToolRun&) = delete;

  // The drive folders among names (under the mask), in their order, each
  // with the mount point it stands for, until the run is stopped.
  void ForEachDriveFolder(const QStringList& names, const QString& mask,
                          const std::function<void(const QString& name, const QString& root)>& visit) const;
  // The progress window of the run's main part, with its end action and pause.
  void ShowRunProgress(const TToolRunState& s, const QString& task, const QString& description,
                       const QString& destination);
  // An exception that ends the run: "Unexpected error" as its status, the
  // error's text in the result line, exit code 4.
  void Unexpected(TToolRunReport& report, const std::exception& e);

  TRunLog& FLog;
  TRunObserver& FObs;
  TRunControl& FControl;
  const TTnSettings& FSettings;
  int FExitCode = 0;
  QString FStatusText;
};
