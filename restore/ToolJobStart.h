#pragma once
// What the starts of restore, verify and cleanup task files share: the
// checks of the task file before it is read, the task's log opened, and
// a start that failed before its run wrote anything turned into a log
// entry, a message and the report mail.
//
// Run-thread only.

#include "backup/BackupStart.h"
#include "backup/MailData.h"

#include <QString>
#include <QStringList>

#include <optional>

class TRunLog;
class TRunObserver;

// The words a kind of job names itself with in its log and its mail.
struct TToolJobTexts {
  QString TaskWord;  // "Restore task"
  QString Action;    // "Restore files from backup"
  QString Subject;   // "Restore on "
};

// A task file that cannot be run: missing, or (unattended) one that others
// may change. Its line goes to the default log; interactive starts show it.
// Empty when the file may be read.
std::optional<TJobResult> CheckToolTaskFile(const QString& taskFile, bool interactive,
                                            const std::optional<TRunLogSettings>& logSettings,
                                            const TToolJobTexts& texts, TInteraction iaMode, TRunObserver& observer);
// A task file whose read failed: exit code 6, as above.
TJobResult RefuseToolTask(const QString& taskFile, const QString& text, int exitCode,
                          const std::optional<TRunLogSettings>& logSettings, const TToolJobTexts& texts,
                          TInteraction iaMode, TRunObserver& observer);

// Opens the log of the task: its name (the program's log when empty), a
// copy for the mail when the mail takes the log, the header; the secrets
// never reach it.
void OpenToolTaskLog(TRunLog& log, const QString& taskFile, int protMode, const QString& logName, TMailMode mailMode,
                     const TMailData& mailData, bool showError, const QString& action, const QStringList& secrets);

// A start that failed before its run wrote anything: the error in the log
// and the report mail as the task asks.
void ReportToolFailure(TRunLog& log, const QString& jobName, TMailMode mailMode, const TMailData& mailData,
                       const QString& message, const TToolJobTexts& texts, TInteraction iaMode,
                       TRunObserver& observer);
