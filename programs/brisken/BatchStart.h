#pragma once
// A batch start of the starter ("/force"): without its main window it
// optionally asks for the end action, asks the other programs to close,
// locks the session, runs the named groups one after the other, mails the
// log when errors occurred, appends the log to "Brisken.log" when asked,
// and shuts down, restarts, logs off or suspends the computer.
//
// Exit codes: 0 no errors, 1 the main program was not found (nothing ran),
// 4 errors (an unknown group, a failed or refused run, a failed mail or a
// refused recipient, a failed end action, which goes into the log file
// too), 5 the end-action question was cancelled (nothing ran) or an
// interrupt (SIGINT, SIGTERM) stopped the groups, which is logged and
// mailed; no end action follows an interrupt, and none is announced. While
// the groups run, a logind delay inhibitor holds off a shutdown or sleep as
// long as logind allows.
//
// A batch start never waits on a question it was not asked to show: the
// observer shows the end-action choice only for "prompt", and reports
// errors without waiting where nobody watches. GUI (main) thread.

#include "programs/brisken/BriskenCommandLine.h"
#include "programs/brisken/BriskenSettings.h"
#include "programs/brisken/GroupRun.h"

#include <QString>
#include <QStringList>

namespace brisken {

inline constexpr int BatchOk = 0;
inline constexpr int BatchNoMainProgram = 1;
inline constexpr int BatchErrors = 4;
inline constexpr int BatchCancelled = 5;

// The choices of the end-action question.
enum class TEndChoice { OnlyBackup, Standby, Hibernate, Logoff, Restart, Shutdown };

// The job interface of a batch start: errors outside the log (the main
// program missing, a failed end action) as ShowError, and the end-action
// question.
class TBatchObserver : public TJobObserver {
public:
  // The end-action question for the groups (", " between them); false when
  // it was closed or cancelled. Without anyone to ask: OnlyBackup.
  virtual bool AskEndAction(const QString& groups, TEndChoice& choice, bool& terminate) = 0;
};

struct TBatchInput {
  TBriskenOptions Options;
  TBriskenSettings Settings;
  TGroupRunContext Context;  // TnPath empty: the main program was not found
  QString LogName;           // "Brisken.log" beside the settings file
  QString SmtpLogName;       // the mail's communication log, when WriteLog
};

struct TBatchOutcome {
  int ExitCode = BatchOk;
  int ErrCount = 0;
  QStringList Log;
  bool MailSent = false;
};

TBatchOutcome RunBatch(const TBatchInput& input, TBatchObserver& observer);

// The error mail of a batch log (sent when enabled and errCount > 0). A
// recipient the server refuses goes into refused and the others still get
// the mail; false, with the reason, when nobody got it.
bool SendErrorMail(const TMailData& mail, const QStringList& log, int errCount, const QString& smtpLogName,
                   QString* error, QStringList* refused = nullptr);

// Appends the lines and, with endOfRun, the empty line that ends a run; CR
// LF ends, UTF-8; a failed open is tried once more after retryMs. False
// when nothing could be written.
bool AppendBatchLog(const QString& fileName, const QStringList& lines, int retryMs = 2000, bool endOfRun = true);

}  // namespace brisken
