/*
 * Holds the steps that restore, verify and cleanup jobs share around their own work. Task files
 * pass through ReadToolTaskFile and WriteToolTaskFile, which set up the ini access and a cipher,
 * call the job's body and turn exceptions into a result; the shared-section functions serve such a
 * body for FTP, mail and account. At a start, CheckToolTaskFile comes before the read and
 * OpenToolTaskLog after it, and ReportToolStartFailure then works on that same log. The remaining
 * functions open and list FTP servers, with questions going through the observer, and resolve
 * folder names that stand for drives.
 */
#include "restore/ToolJobs.h"

#include "backup/FtpParamsFile.h"
#include "backup/JobResult.h"
#include "backup/ReportMail.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "backup/RunValidation.h"
#include "backup/TaskIniReader.h"
#include "backup/TaskRowSource.h"
#include "backup/TaskSecrets.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpConnect.h"
#include "services/ftp/FtpUtils.h"
#include "services/mail/Mailer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString TaskLine(const TToolJobTexts& texts, const QString& taskFile)
{
  return texts.TaskHeader + QStringLiteral(": ") + ExtractFileName(taskFile);
}

// The keys of a tool's task that stand beside its FTP and mail sections.
struct TSharedKeys {
  TMailMode MailMode = TMailMode::mmNone;
  QString Username;
  QString Password;
};

namespace R = SettingRows;
using TSharedRow = TSettingRow<TSharedKeys, TTaskRowSource, TTaskRowSink>;

// Stands apart from UserRows because it carries no section of its own: it goes to the job section
// the caller names, and it is written between the FTP and the mail section.
const TSharedRow SendMailRow = R::InRange<TSharedRow, &TSharedKeys::MailMode>(
    QStringLiteral("SendMail"), TMailMode::mmNone, TMailMode::mmNone, TMailMode::mmError);

// The account the tool runs as; a password only with a name, an empty one
// stored empty.
const std::vector<TSharedRow>& UserRows()
{
  // Built on the first call and shared afterwards. The order matters: Username has to come before
  // Password, whose reader looks at the name.
  static const std::vector<TSharedRow> rows{
      R::InSection(R::Text<TSharedRow>(QStringLiteral("Username"), &TSharedKeys::Username),
                   ToolUserSection),
      R::InSection(
          R::Custom<TSharedRow>(
              QStringLiteral("Password"),
              [](const TTaskRowSource& in, const TRowPlace& at, TSharedKeys& k) {
                // Without a name the stored password is not even fetched. If this row were read
                // before Username, the name would still be empty and each password would be lost.
                k.Password = k.Username.isEmpty() ? QString() : in.Password(at.Section, at.Key);
              },
              [](const TTaskRowSink& out, const TRowPlace& at, const TSharedKeys& k) {
                const QString& password = k.Password;
                // An empty password skips StoredPassword, so the key is written with an empty
                // value instead of the stored form of an empty text.
                out.Text(at.Section, at.Key,
                         password.isEmpty() ? QString() : out.StoredPassword(at.Section, at.Key, password));
              }),
          ToolUserSection),
  };
  return rows;
}

}  // namespace

// Codes 3, 4 and 5 get words that name the job, and the rest go to GetResultCodeText. Verify with
// 5 gives "The verification was aborted by the user or due to an error!", while 0 gets the general
// text. The switches have no default, so a job without a case of its own also falls through to the
// general text.
QString ToolResultCodeText(TToolJob job, int exitCode)
{
  if (exitCode == 4) {
    switch (job) {
    case TToolJob::Restore: return _("Errors during restore") + u'!';
    case TToolJob::Verify: return _("Errors during verification") + u'!';
    case TToolJob::Cleanup: return _("Errors during cleanup") + u'!';
    }
  }
  if (exitCode == 3) {
    switch (job) {
    case TToolJob::Restore: return _("The backup to restore from cannot be reached") + u'!';
    case TToolJob::Verify: return _("The backup to verify or the folder to compare with cannot be reached") + u'!';
    case TToolJob::Cleanup: return _("The backup folder to clean up cannot be reached") + u'!';
    }
  }
  if (exitCode == 5) {
    switch (job) {
    case TToolJob::Restore: return _("The restore was aborted by the user or due to an error") + u'!';
    case TToolJob::Verify: return _("The verification was aborted by the user or due to an error") + u'!';
    case TToolJob::Cleanup: return _("The cleanup was aborted by the user or due to an error") + u'!';
    }
  }
  return GetResultCodeText(exitCode);
}

// Picks the closing line of a job. An empty Message would leave that line blank, so it too falls
// back to the text of the exit code.
QString ToolResultLine(TToolJob job, const TJobResult& result)
{
  // Errors, warnings and a cancel are told by the run's own lines already.
  if (result.Message.isEmpty() || result.ExitCode == TRunExit::Errors || result.ExitCode == TRunExit::Cancelled)
    return ToolResultCodeText(job, result.ExitCode);
  return result.Message;
}

// Runs body on the opened file and reports by result instead of throwing, as far as the error is
// an Exception. What body stored before it threw stays in the caller's variables, so these count
// only when Ok is true.
TTaskFileResult ReadToolTaskFile(const QString& fileName, const TTaskFileEnv& env, TStoredSecrets* secrets,
                                 const std::function<void(const TTaskIniReader& in, const TTaskCipher& cipher)>& body)
{
  TTaskFileResult result;
  const QFileInfo info(fileName);
  // Taken before the try block, so that a failed read can still be told as an absent file.
  result.Missing = !info.exists();
  try {
    // Checked before the ini object is made, so that an oversized file is never parsed. For a file
    // that does not exist size() is 0, which passes here.
    if (info.size() > TInputLimits::MaxTaskFileBytes)
      throw ETaskFileError(_("Task file \"%1\" is larger than %2 bytes and is not read")
                               .arg(fileName)
                               .arg(TInputLimits::MaxTaskFileBytes));
    const TTaskIniFile ini(fileName);
    const TTaskIniReader in(ini, fileName);
    const TTaskCipher cipher(env.PasswordKey, secrets);
    body(in, cipher);
    // Read after body, because the reader gathers its warnings while body asks for keys. On a
    // failure the list stays empty.
    result.Warnings = in.Warnings();
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = e.Message();
  }
  return result;
}

// Updates the task file in one pass: the old sections go, body fills in the new ones, and Save
// comes last. An exception from body therefore skips Save. Sections that are neither "Global" nor
// in the list are not erased here, so body has to name in sections whatever it rewrites in full.
TTaskFileResult WriteToolTaskFile(const QString& fileName, const TTaskFileEnv& env, const QStringList& sections,
                                  TStoredSecrets* secrets, bool holdsPasswords,
                                  const std::function<void(TMemIniFile& ini, const TTaskCipher& cipher)>& body)
{
  TTaskFileResult result;
  try {
    TUnicodeIniFile ini(fileName, TIniOpen::ForWrite);
    // Erasing first matters for keys that body no longer writes; they would otherwise keep their
    // old values in the file.
    ini.EraseSection(QStringLiteral("Global"));
    for (const QString& section : sections)
      ini.EraseSection(section);
    ini.WriteProgramInfo(QStringLiteral("Program"), env.ProgramName);
    ini.WriteProgramInfo(QStringLiteral("Version"), env.ProgramVersion);
    const TTaskCipher cipher(env.PasswordKey, secrets);
    body(ini, cipher);
    ini.Save();
    // Has to follow Save, since the permissions belong to the file as saved: read and write for
    // the owner, nothing for others. Without passwords the permissions are left alone.
    if (holdsPasswords)
      QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    result.Ok = true;
  } catch (const Exception& e) {
    result.Error = SafeFormat(_("Error saving task \"%s\"!"), {fileName}) + u'\n' + e.Message();
  }
  return result;
}

void WriteSharedToolSections(TMemIniFile& ini, const QString& jobSection, const TFtpParams& ftp, TMailMode mailMode,
                             const TMailData& mail, const TUserAccount& user, const TTaskCipher& cipher)
{
  WriteFtpParams(ini, FtpSection, ftp, cipher);
  // Filled by position, so the order has to match the fields of TSharedKeys.
  const TSharedKeys keys{mailMode, user.Username, user.Password};
  const TTaskRowSink out(ini, &cipher);
  WriteSettingRow(SendMailRow, out, jobSection, keys);
  WriteMailData(ini, MailSection, mail, cipher);
  WriteSettingRows(UserRows(), out, jobSection, keys);
}

// Counterpart of WriteSharedToolSections. The mail data must be read before mailMode is settled,
// because the mode depends on it.
void ReadSharedToolSections(const TTaskIniReader& in, const QString& jobSection, TFtpParams& ftp, TMailMode& mailMode,
                            TMailData& mail, TUserAccount& user, const TTaskCipher& cipher)
{
  ReadFtpParams(in, FtpSection, ftp, cipher);
  ReadMailData(in, MailSection, mail, cipher);
  const TTaskRowSource source(in, &cipher);
  TSharedKeys keys;
  ReadSettingRow(SendMailRow, source, jobSection, keys);
  ReadSettingRows(UserRows(), source, jobSection, keys);
  // Mail needs both a server and a recipient. A task that stores mmError but has no recipients
  // comes back as mmNone, so later code can test the mode alone.
  mailMode = mail.SMTP.isEmpty() || mail.Recipients.isEmpty() ? TMailMode::mmNone : keys.MailMode;
  user = TUserAccount{keys.Username, keys.Password};
}

// The answer suits holdsPasswords of WriteToolTaskFile, which then narrows the file's permissions.
// The mail's CryptKey counts as well as the passwords. A new secret in one of these records has to
// be added here, or a file holding only that one keeps its wider permissions.
bool SharedToolSectionsHoldPasswords(const TFtpParams& ftp, const TMailData& mail, const TUserAccount& user)
{
  return !user.Password.isEmpty() || !ftp.Password.isEmpty() || !ftp.Proxy.Password.isEmpty() ||
         !mail.Password.isEmpty() || !mail.CryptKey.isEmpty();
}

void OpenToolTaskLog(TRunLog& log, const QString& jobName, int protMode, const QString& logName, TMailMode mailMode,
                     const TMailData& mailData, bool showError, const QString& action, const QStringList& secrets)
{
  // The log is kept for the mail only if the task sends mail and its mail data asks for the log;
  // with mailMode mmError and LogMode mmNone this is false.
  const bool mailLog = mailMode != TMailMode::mmNone && mailData.LogMode != TMailMode::mmNone;
  log.SetTaskName(jobName);
  log.CheckLogError(log.OpenLogFile(protMode, MakeJobLogFileName(logName, jobName), mailLog), showError);
  log.InitLog(action);
  // Registered while the log is being set up, before a caller such as ReportToolStartFailure
  // begins its entry and writes messages into it.
  for (const QString& secret : secrets)
    log.AddSecret(secret);
}

// Builds a mail object whose questions and progress go to the run's observer. The callbacks hold
// the observer by reference, so it has to outlive the returned object.
std::unique_ptr<TReportMail> MakeRunReportMail(TmMailer& mailer, TRunLog& log, const TTnSettings& settings,
                                               TRunObserver& observer)
{
  auto mail = std::make_unique<TReportMail>(mailer, log);
  // An empty folder is not passed on, so the mail then keeps the LogDir it was made with.
  if (!log.Settings().LogDir.isEmpty())
    mail->LogDir = log.Settings().LogDir;
  mail->SmtpLog = settings.OtherSettings.SMTPLog;
  mail->OnErrorBox = [&observer](const QString& text) {
    observer.Choose({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK});
  };
  mail->OnShowStatus = [&observer](const QString& text) { observer.ShowMailStatus(text); };
  mail->OnStatusProgress = [&observer](int percent) { observer.SetMailProgress(percent); };
  mail->OnStatusCancelled = [&observer] { return observer.MailCancelled(); };
  mail->OnCloseStatus = [&observer] { observer.CloseMailStatus(); };
  return mail;
}

// Sends each warning to both the log and the observer, under the same marker as errors; only the
// word in the text tells them apart. ReportToolStartFailure calls it after BeginLog, so that the
// lines fall inside the entry.
void WriteToolTaskWarnings(TRunLog& log, TRunObserver& observer, const QStringList& warnings)
{
  for (const QString& warning : warnings) {
    const QString line = TLogMarker::Error + _("Warning: ") + warning;
    log.WriteToLog(TLogLevel::Short, line);
    observer.LogLine(line, TLogLevel::Short);
  }
}

// Expects an opened log and leaves closing it to the caller. The warnings come before the error,
// so the log shows what was noticed in the task ahead of what stopped it. The mail gets the error
// both as a marked line and as its status.
void ReportToolStartFailure(const TToolJobTexts& texts, TRunLog& log, const QString& jobName, TMailMode mailMode,
                            const TMailData& mailData, const QString& message, TInteraction iaMode,
                            TRunObserver& observer, const QStringList& warnings)
{
  const TDateTime now = NowDateTime();
  log.BeginLog(now, TaskLine(texts, jobName));
  WriteToolTaskWarnings(log, observer, warnings);
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + message);
  observer.LogLine(TLogMarker::Error + message, TLogLevel::Short);
  if (mailMode == TMailMode::mmNone)
    return;
  // Has to outlive mail, which is built on a reference to it; declared first, it is destroyed
  // last.
  const std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
  TReportMail mail(*mailer, log);
  if (!log.Settings().LogDir.isEmpty())
    mail.LogDir = log.Settings().LogDir;
  mail.InitMail(mailMode, now, texts.Action, TaskLine(texts, jobName));
  mail.SendMail(mailMode, mailData, now, now, jobName, texts.MailSubject, TLogMarker::Error + message,
                QStringLiteral("  ") + _("Status: ") + message, true, iaMode);
}

// Works without anything from the task file: the log is opened from logSettings with no file name
// of its own, and closed here with the job's text for exitCode.
TJobResult RefuseToolTask(const TToolJobTexts& texts, const TRunLogSettings& logSettings, const QString& taskFile,
                          const QString& message, int exitCode, TInteraction iaMode, TRunObserver& observer)
{
  TRunLog log(logSettings);
  log.CheckLogError(log.OpenLogFile(1, QString(), false), false);
  log.InitLog(texts.Action);
  log.BeginLog(NowDateTime(), TaskLine(texts, taskFile));
  log.WriteToLog(TLogLevel::Short, TLogMarker::Error + message);
  observer.LogLine(TLogMarker::Error + message, TLogLevel::Short);
  // Both conditions are needed: a prompting mode alone does not open a box when the observer
  // reports that nobody is there to answer it.
  if (iaMode == TInteraction::iaPrompt && !observer.Unattended())
    observer.Choose({TMsgDialogType::mdtError, message, TMsgDlgBtn::mbOK});
  log.CloseLogFile(true, exitCode, ToolResultCodeText(texts.Job, exitCode));
  return {TBuResult::brError, exitCode};
}

// The first failing test decides the exit code. The name is judged before the disk is looked at,
// so an unsuitable name gives InvalidTask even if no such file exists. A folder fails isFile and
// counts as missing. An empty result means that the caller may read the file.
std::optional<TJobResult> CheckToolTaskFile(const TToolJobTexts& texts, const TRunLogSettings& logSettings,
                                            const QString& taskFile, bool interactive, TInteraction iaMode,
                                            TRunObserver& observer)
{
  if (const QString reason = NotATaskFileReason(taskFile); !reason.isEmpty())
    return RefuseToolTask(texts, logSettings, taskFile, reason, TRunExit::InvalidTask, iaMode, observer);
  if (!QFileInfo(taskFile).isFile())
    return RefuseToolTask(texts, logSettings, taskFile, SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {taskFile}),
                          TRunExit::TaskMissing, iaMode, observer);
  if (!interactive)
    if (const QString reason = CheckTaskFileTrust(taskFile); !reason.isEmpty())
      return RefuseToolTask(texts, logSettings, taskFile, reason, TRunExit::InvalidTask, iaMode, observer);
  return std::nullopt;
}

// The separator goes between the two halves of the sentence, so a caller can have one line with a
// space or two lines with a line break.
QString TlsMissingText(const TFtpParams& par, const QString& separator)
{
  return SafeFormat(_("Requested secure connection is not available%son connection with \"%s\"!"),
                    {separator, par.Host});
}

// Gives back a connected client, or null with the reason in message; on success message is not
// touched. Without interactive, a wanted password and a certificate put up for confirmation both
// count as refused, so an unattended run does not wait for an answer.
std::unique_ptr<TExtFtp> OpenToolFtpConnection(const TFtpParams& par, TRunObserver& observer, bool interactive,
                                               QString& message)
{
  const TFtpPasswordPrompt prompt = [&](const QString& title, const QString& text, QString& password) {
    return interactive && observer.AskPassword(TPasswordQuestion{title, text}, password) == TJobAnswer::Ok;
  };
  const TExtFtp::TConfirmPeerCert confirm = [&](const TCertificateInfo& cert) {
    if (!interactive)
      return false;
    const QString text = _("Accept server certificate") + u'|' +
                         SafeFormat(_("Server: %s\r\nIssuer: %s\r\nFingerprint (SHA-256): %s"),
                                    {cert.Server, cert.Issuer, cert.Fingerprint});
    // Only a clear yes accepts the certificate; any other answer refuses it.
    return observer.Choose({TMsgDialogType::mdtConfirm, text, TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
  };
  TResult<std::unique_ptr<TExtFtp>> opened = OpenFtpConnection(par, prompt, confirm, false);
  if (!opened) {
    message = _("Connection to FTP server failed");
    // A reason of "timeout" gives "Connection to FTP server failed (timeout)"; without a reason
    // the brackets are left out.
    if (!opened.Error().isEmpty())
      message += QStringLiteral(" (") + opened.Error() + u')';
    return nullptr;
  }
  std::unique_ptr<TExtFtp> ftp = opened.Take();
  // A successful connect does not prove encryption, so the client itself is asked. With SecureMode
  // 0 a plain connection is accepted.
  if (par.SecureMode > 0 && !ftp->UsesTls()) {
    // Nothing of the backup goes over a connection the task wanted secured.
    ftp->Disconnect();
    message = TlsMissingText(par, QStringLiteral(" "));
    return nullptr;
  }
  return ftp;
}

// Appends to names and then sorts the whole list, including what the caller had in it. On a
// failure names stays as it was. The server's current folder is dir afterwards; it is not changed
// back.
bool ListFtpFolders(TExtFtp& ftp, const QString& dir, QStringList& names)
{
  TDirectoryList dirs;
  if (!ftp.ChangeToDir(dir) || !ftp.GetDirList(dirs))
    return false;
  for (int i = 0; i < dirs.Count(); ++i)
    names << dirs.Name(i);
  // Comparing the UTF-8 bytes gives an order that does not depend on the locale: "B" (0x42) comes
  // before "a" (0x61).
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
  return true;
}

QString DriveFolderMaskOf(const QString& driveIdent)
{
  return driveIdent.isEmpty() ? GetDriveFolderMask() : driveIdent;
}

// An empty result means that name stands for no drive. A drive of "/mnt/data/" gives "/mnt/data".
QString DriveFolderRoot(const QString& name, const QString& mask)
{
  const QString drive = DriveOfFolderName(GetMaskedDriveLetter(name, mask));
  if (drive.isEmpty())
    return QString();
  const QString root = ExcludeTrailingPathDelimiter(drive);
  // For the drive "/" nothing may be left once the delimiter is cut; the root is put back so that
  // it is not mistaken for no drive.
  return root.isEmpty() ? QStringLiteral("/") : root;
}
