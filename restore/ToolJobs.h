#pragma once
// What the tool jobs (restore, verification, cleanup) share around their
// runs: the task file's read and write frame, the report mail of a run
// with the observer's windows, and the log entry and mail of a start that
// failed before its run.
//
// Run-thread only.

#include "backup/BackupStart.h"
#include "backup/BackupTaskFile.h"
#include "backup/MailData.h"
#include "foundation/Interaction.h"
#include "foundation/NetConnections.h"
#include "foundation/PreferencesFwd.h"
#include "services/ftp/FtpParams.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TMemIniFile;
class TReportMail;
class TRunLog;
class TRunObserver;
class TTaskCipher;
class TTaskIniReader;
class TmMailer;
class TExtFtp;
class TStoredSecrets;

// The job's texts: its action ("Restore files from backup"), the header of
// a task's log section ("Restore task") and the mail subject ("Restore on ").
// The tool jobs, for their own texts.
enum class TToolJob { Restore, Verify, Cleanup };

struct TToolJobTexts {
  QString Action;
  QString TaskHeader;
  QString MailSubject;
  TToolJob Job = TToolJob::Restore;
};
// The text of a run's exit code, as GetResultCodeText gives it for a backup,
// with the job's own words where the backup's would be wrong ("Errors
// during verification!").
QString ToolResultCodeText(TToolJob job, int exitCode);
// The last line of a tool job run from the command line: the job's own
// message of a failure when it has one, else the exit code's text.
QString ToolResultLine(TToolJob job, const TJobResult& result);

// Reads fileName (refused when larger than the input limit) through body;
// an exception of body becomes the result's error. result.Missing tells a
// file that does not exist (read as empty).
TTaskFileResult ReadToolTaskFile(const QString& fileName, const TTaskFileEnv& env, TStoredSecrets* secrets,
                                 const std::function<void(const TTaskIniReader& in, const TTaskCipher& cipher)>& body);
// Writes fileName through body: the program information first, the
// sections named removed before (so a file written again keeps its form),
// section "Global" of older files too; mode 0600 with passwords. On a
// failure the result holds "Error saving task ..." and why.
TTaskFileResult WriteToolTaskFile(const QString& fileName, const TTaskFileEnv& env, const QStringList& sections,
                                  TStoredSecrets* secrets, bool holdsPasswords,
                                  const std::function<void(TMemIniFile& ini, const TTaskCipher& cipher)>& body);
inline const QString ToolUserSection = QStringLiteral("User");

// The sections every tool task file keeps below its own: the FTP and
// proxy values, "SendMail" in the job's section, the mail and "User"
// (its "Password" enciphered, empty without one).
void WriteSharedToolSections(TMemIniFile& ini, const QString& jobSection, const TFtpParams& ftp, TMailMode mailMode,
                             const TMailData& mail, const TUserAccount& user, const TTaskCipher& cipher);
// Those sections read back; a report mail needs a server and a recipient.
void ReadSharedToolSections(const TTaskIniReader& in, const QString& jobSection, TFtpParams& ftp, TMailMode& mailMode,
                            TMailData& mail, TUserAccount& user, const TTaskCipher& cipher);
// Whether those sections hold a password or key, so the file gets mode 0600.
bool SharedToolSectionsHoldPasswords(const TFtpParams& ftp, const TMailData& mail, const TUserAccount& user);

// Opens the log of a task's run: its name (the program's log when empty),
// a copy for the mail when the mail takes the log, the header; the secrets
// never reach it.
void OpenToolTaskLog(TRunLog& log, const QString& jobName, int protMode, const QString& logName, TMailMode mailMode,
                     const TMailData& mailData, bool showError, const QString& action, const QStringList& secrets);

// The report mail of a run, its status shown through the observer.
std::unique_ptr<TReportMail> MakeRunReportMail(TmMailer& mailer, TRunLog& log, const TTnSettings& settings,
                                               TRunObserver& observer);

// The notes of the task file's reader (a value not of its kind, or outside
// its bounds, and the value taken instead): each a warning line of the log
// and of the observer (standard error, unattended), as a backup gives them.
void WriteToolTaskWarnings(TRunLog& log, TRunObserver& observer, const QStringList& warnings);
// A start that failed before its run wrote anything: the log section of
// the task, the reader's warnings, its error line, and the report mail as
// the task asks.
void ReportToolStartFailure(const TToolJobTexts& texts, TRunLog& log, const QString& jobName, TMailMode mailMode,
                            const TMailData& mailData, const QString& message, TInteraction iaMode,
                            TRunObserver& observer, const QStringList& warnings = {});
// A task file that cannot be run: its line in the default log, a message
// when someone is there to read it, and the result with exitCode.
TJobResult RefuseToolTask(const TToolJobTexts& texts, const TRunLogSettings& logSettings, const QString& taskFile,
                          const QString& message, int exitCode, TInteraction iaMode, TRunObserver& observer);
// A task file missing (exit code 1), a folder or a fifo given as one, or
// (unattended) one that others may change (6), refused as above; empty
// when the file may be read.
std::optional<TJobResult> CheckToolTaskFile(const TToolJobTexts& texts, const TRunLogSettings& logSettings,
                                            const QString& taskFile, bool interactive, TInteraction iaMode,
                                            TRunObserver& observer);

// The connection of a job that reads a backup on an FTP server: connected
// (passwords asked through the observer when someone is there), in the
// task's directory, over TLS whenever the task asks for it. nullptr and
// message otherwise: a connection without the TLS asked for is closed
// again, nothing goes over it.
std::unique_ptr<TExtFtp> OpenToolFtpConnection(const TFtpParams& par, TRunObserver& observer, bool interactive,
                                               QString& message);
// The folder names of dir on the server, sorted by their bytes as a local
// listing is; false when dir cannot be listed.
bool ListFtpFolders(TExtFtp& ftp, const QString& dir, QStringList& names);

// The drive-folder mask of a task: its own, or the program's without one.
QString DriveFolderMaskOf(const QString& driveIdent);
// The mount point the drive folder name of a backup stands for ("/" for
// the root); empty when name is no drive folder under mask.
QString DriveFolderRoot(const QString& name, const QString& mask);

// "Requested secure connection is not available on connection with ..."
// (with separator between its two halves).
QString TlsMissingText(const TFtpParams& par, const QString& separator);
