/*
 * Composes and sends the mail that reports on a run. InitMail starts the body, AddToMail extends
 * it, and SendMail decides whether the mail goes out, fills in subject, recipients and
 * attachments, sends it and logs the outcome. The body gathers in the shared mailer between these
 * calls, so InitMail has to come first. The attached log is the temporary copy kept by the run
 * log, which SendMail closes before anything else.
 */
#include "backup/ReportMail.h"

#include "backup/RunLog.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "services/mail/Mailer.h"
#include "transfer/AesLib.h"
#include "transfer/ZipWrite.h"

#include <QFile>
#include <QFileInfo>

namespace {

// TDateTime differences are in days; 24 * 60 * 60 * 1000 turns them into milliseconds.
constexpr qint64 MsPerDay = 86400000;

QString MinuteText(TDateTime t)
{
  return LocalQtFromDateTime(t).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QString DurationText(TDateTime start, TDateTime end)
{
  // Rounding to milliseconds before the division keeps a tiny floating point shortfall from
  // costing a whole second. An end before the start gives zero. For 97390 seconds the parts are
  // 27, 3 and 10, shown as "27:03:10".
  const qint64 s = qMax<qint64>(0, qRound64((end - start) * MsPerDay)) / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Looks at the task's log mode, which is separate from the mode that decides about the mail
// itself, so a mail can go out without a log.
bool LogAttached(const TMailData& data, bool error)
{
  return data.LogMode == TMailMode::mmAlways || (data.LogMode == TMailMode::mmError && error);
}

}  // namespace

QString ExpandMailSubject(const QString& subject, const TMailSubjectValues& v)
{
  // The closing percent sign is part of each key, so "%computer%" cannot match the start of
  // "%computername%" and the order of these two does not matter.
  const std::pair<const char*, QString> table[] = {
      {"%taskname%", v.TaskName},     {"%username%", v.UserName},
      {"%computername%", v.ComputerName}, {"%start%", MinuteText(v.Start)},
      {"%end%", MinuteText(v.End)},   {"%duration%", DurationText(v.Start, v.End)},
      {"%status%", v.Status},         {"%computer%", v.ComputerName}};
  QString s = subject;
  for (const auto& [key, value] : table)
    s.replace(QString::fromLatin1(key), value, Qt::CaseInsensitive);
  return s;
}

QString FilterRecipients(const QString& recipients, bool error, const QString& userName)
{
  QStringList out;
  for (const TRecipientEntry& e : ParseRecipients(recipients)) {
    if (e.State == TRecipientState::rsOff || (e.State == TRecipientState::rsOnError && !error))
      continue;
    QString entry = e.Address;
    entry.replace(QStringLiteral("%username%"), userName, Qt::CaseInsensitive);
    // Tested after the replacement, so an entry that is blank once the user name is filled in is
    // dropped. The result can be empty, and SendMail then sends nothing.
    if (!entry.trimmed().isEmpty())
      out += entry.trimmed();
  }
  return JoinMailList(out);
}

// Keeps references, so the mailer and the log must outlive this object. The folder and the names
// are read once here and can be replaced by the owner before sending.
TReportMail::TReportMail(TmMailer& mailer, TRunLog& log)
    : LogDir(GetLogDir()), UserName(CurUserName), ComputerName(GetLocalComputerName()), FMailer(mailer), FLog(log)
{
}

void TReportMail::InitMail(TMailMode mm, TDateTime dt, const QString& action, const QString& text)
{
  if (mm == TMailMode::mmNone)
    return;
  // Drops what an earlier report left in the mailer, which would otherwise be sent again at the
  // top of this one.
  FMailer.ClearBody();
  QString first = QStringLiteral("Tarnwick") + GetBitnessText() + QStringLiteral(" (") +
                  GetVersionText(4, QStringLiteral("0.0.0.0")) + u')';
  if (!action.isEmpty())
    first += QStringLiteral(" - ") + action;
  FMailer.AddToBody(first);
  FMailer.AddToBody(QStringLiteral("  ==> ") + _("Start: ") + TimeStampToStr(dt) + QStringLiteral(" - ") + text);
}

void TReportMail::AddToMail(TMailMode mm, const QString& text)
{
  if (mm != TMailMode::mmNone)
    FMailer.AddToBody(text);
}

void TReportMail::SendMail(TMailMode mm, const TMailData& mailData, TDateTime startTime, TDateTime endTime,
                           const QString& task, const QString& subj, const QString& text, const QString& stat,
                           bool error, bool prompt)
{
  SendMail(mm, mailData, startTime, endTime, task, subj, text, stat, error,
           prompt ? TInteraction::iaPrompt : TInteraction::iaQuiet);
}

void TReportMail::SendMail(TMailMode mm, const TMailData& d, TDateTime startTime, TDateTime endTime, const QString& task,
                           const QString& subj, const QString& text, const QString& stat, bool error,
                           TInteraction iaMode)
{
  // Done before the mode is tested, so the temporary log copy is closed even when no mail is sent.
  FLog.CloseTempCopy();
  if (!(mm == TMailMode::mmAlways || (mm == TMailMode::mmError && error)))
    return;
  if (FLog.CurrentLogMode() >= TLogLevel::Verbose) {
    // The mode is shown as its number, raised by 4 when the run had errors.
    QString line = QStringLiteral("  ==> ") + SafeFormat(_("Preparing mail delivery (Mode: %u - SMTP: %s:%u - Security: %s)"),
                                                         {int(mm) + (error ? 4 : 0), d.SMTP, d.Port,
                                                          SecureModeName(d.SecureMode)});
    if (LogAttached(d, error)) {
      line += u' ' + _("with attached log");
      if (d.ZipMode != TZipMode::zmNo)
        line += QStringLiteral(" (") + _("zip") + u')';
    }
    FLog.WriteToLog(TLogLevel::Verbose, line);
  }
  // FSize takes the total that the percentage below is measured against; 50000 of 200000 bytes
  // gives 25. A total of 0 reports no steps, which also avoids a division by zero.
  FMailer.OnBeginSend = [this](TmMailer&, TWorkMode mode, qint64 max) {
    if (mode == TWorkMode::wmWrite)
      FSize = max;
  };
  FMailer.OnSending = [this](TmMailer& mailer, TWorkMode mode, qint64 count) {
    if (mode != TWorkMode::wmWrite)
      return;
    if (OnStatusProgress && FSize > 0)
      OnStatusProgress(int(qRound64(double(count) * 100 / double(FSize))));
    // Cancel is asked about only while data is being written, so pressing it takes effect at the
    // next progress step.
    if (OnStatusCancelled && OnStatusCancelled())
      mailer.Abort();
  };
  FMailer.OnEndSend = [this](TmMailer&, TWorkMode mode) {
    if (mode == TWorkMode::wmWrite && OnStatusProgress)
      OnStatusProgress(100);
  };
  // One refused address does not stop delivery to the others. LogOutcome still reports an error if
  // the mailer's error list has entries.
  FMailer.ContinueOnFailedRecipient = true;
  const QString recipients = FilterRecipients(d.Recipients, error, UserName);
  // Leaves before the status window opens, so there is nothing to close on this path.
  if (recipients.isEmpty()) {
    FLog.WriteToLog(TLogLevel::Short,
                    QStringLiteral("  *** ") + _("No recipients specified to receive a mail after backup without errors"));
    return;
  }
  const bool quiet = IsQuietMode(iaMode);
  if (!quiet && OnShowStatus)
    OnShowStatus(_("Sending mail"));
  if (d.Subject.isEmpty())
    FMailer.Subject = QStringLiteral("Tarnwick: ") + subj + TimeStampToStr(startTime);
  else
    FMailer.Subject = ExpandMailSubject(
        d.Subject, {QFileInfo(task).completeBaseName(), UserName, ComputerName, startTime, endTime, stat});
  // Added last, so the closing text stands below the lines collected during the run.
  if (!text.isEmpty())
    FMailer.AddToBody(text);
  PrepareMailer(d, recipients, error);
  const QString zipFile = LogAttached(d, error) ? AttachLog(d) : QString();
  // Names of files that do not exist are passed over silently, and the mail goes out without them.
  for (const QString& file : CommaTextToList(d.Attachments))
    if (!file.isEmpty() && QFileInfo::exists(file))
      FMailer.Attachments += file;
  bool sent = false;
  // An exception counts as a failed delivery, so the steps below still close the window, log the
  // outcome and remove the zip file, and the run is not disturbed.
  try {
    sent = FMailer.Send();
  } catch (const std::exception&) {
    sent = false;
  }
  if (!quiet && OnCloseStatus)
    OnCloseStatus();
  LogOutcome(sent, d, recipients, iaMode);
  // The connection log is switched on by PrepareMailer for this delivery only; other uses of the
  // same mailer start with it off.
  FMailer.WriteLogFile = false;
  // Must wait until Send has returned, since the mailer was given only the file's name. AttachLog
  // returns a name only for a zip it made, so the plain log copy is never deleted here.
  if (!zipFile.isEmpty())
    QFile::remove(zipFile);
}

void TReportMail::PrepareMailer(const TMailData& d, const QString& recipients, bool error)
{
  AimMailer(FMailer, d, recipients);
  FMailer.Priority = error ? TMailPriority::mpHigh : TMailPriority::mpNormal;
  FMailer.ContentType = TContentType::ctUtf8;
  // The name is simply appended, so LogDir must end with "/".
  FMailer.Logname = LogDir + QStringLiteral("TnSmtp.log");
  FMailer.WriteLogFile = SmtpLog;
}

// Attaches the log copy, plain or zipped; the zip file's name (to delete) or empty.
QString TReportMail::AttachLog(const TMailData& d)
{
  const QString copy = FLog.TempLogName();
  if (copy.isEmpty() || !QFileInfo::exists(copy))
    return {};
  if (d.ZipMode == TZipMode::zmNo) {
    // The part after the bar goes to the mailer with the path. The empty return tells SendMail
    // that there is no file to delete.
    FMailer.Attachments += copy + QStringLiteral("|text/plain; charset=utf-8");
    return {};
  }
  const QFileInfo info(copy);
  // The zip lies beside the log copy and takes its name without the last ending: "run.log" becomes
  // "run.zip".
  const QString zipName = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".zip");
  try {
    const QByteArray password =
        d.ZipMode == TZipMode::zmEncrypt && !d.CryptKey.isEmpty() ? PasswordBytes(d.CryptKey) : QByteArray();
    TZipWrite zip(zipName, info.path(), password, password.isEmpty() ? 0 : 3, 0);
    zip.SetTempDir(info.path() + u'/');
    zip.AddFile(copy, info.fileName(), true);
    zip.WriteDirectory();
  } catch (const EZipError& e) {
    // A failed zip does not stop the mail: the partial file is removed, the reason is logged, and
    // the mail goes out without the log.
    FLog.WriteToLog(TLogLevel::Short, QStringLiteral("  *** ") +
                                          SafeFormat(_("Error creating zip compressed log file as mail attachment (%s)"),
                                                     {e.Message()}));
    QFile::remove(zipName);
    return {};
  }
  if (!QFileInfo::exists(zipName))
    return {};
  FMailer.Attachments += zipName + QStringLiteral("|zip");
  return zipName;
}

void TReportMail::LogOutcome(bool sent, const TMailData& d, const QString& recipients, TInteraction mode)
{
  // Success needs both a true result and an empty error list, because a mail can be sent while
  // single recipients were refused.
  if (sent && FMailer.ErrorList().isEmpty()) {
    FLog.WriteToLog(TLogLevel::Short,
                    QStringLiteral("  ==> ") + SafeFormat(_("Mail notifications were sent to: %s"), {recipients}));
    return;
  }
  const QString text = SafeFormat(_("Error during mail delivery (SMTP: %s:%u)"), {d.SMTP, d.Port});
  FLog.WriteToLog(TLogLevel::Short, QStringLiteral("  *** ") + text);
  // The log's mode decides whether the details appear at all; they are written at the Short level,
  // the same as the error line they belong to.
  if (FLog.CurrentLogMode() >= TLogLevel::Verbose)
    for (const TSendError& e : FMailer.ErrorList())
      FLog.WriteToLog(TLogLevel::Short,
                      QStringLiteral("      - ") + (e.ErrType == TSendErrorType::seFailedRecipient
                                                        ? SafeFormat(_("Could not deliver mail to %s!"), {e.ErrMsg})
                                                        : e.ErrMsg));
  // Other modes get only the log lines, so an unattended run is not held up by a box.
  if ((mode == TInteraction::iaPrompt || mode == TInteraction::iaErrorPrompt) && OnErrorBox)
    OnErrorBox(text);
}
