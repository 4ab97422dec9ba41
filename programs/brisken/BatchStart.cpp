/*
 * Runs a list of backup groups unattended and turns the outcome into log lines, an error mail, a
 * log file entry, an end action and an exit code. RunBatch drives it all around one TBatchLog,
 * which is also the observer given to each group run, so the errors of the runs and of the steps
 * around them meet in one list. The steps depend on their order: each one's failure can only be
 * recorded in what is written after it. An interrupt cuts the groups short and skips the end
 * action, but mail and log file still follow.
 */
#include "programs/brisken/BatchStart.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgUtils.h"
#include "foundation/ShutdownModes.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "platform/InterruptSignals.h"
#include "platform/LoginSessions.h"
#include "services/mail/Mailer.h"

#include <QFile>
#include <QThread>

namespace brisken {

namespace {

const QString ErrorMark = QStringLiteral("  *** ");
const QString InfoMark = QStringLiteral("  ==> ");

QString NowText()
{
  // One reading of the clock serves both parts, so date and time agree even at midnight.
  const TDateTime now = NowDateTime();
  return DateToDisplayStr(now) + u' ' + LongTimeToDisplayStr(now);
}

QString ProgramLine()
{
  // Serves as the first line of the log and as the User-Agent of the error mail.
  return QStringLiteral("Brisken") + GetBitnessText() + QStringLiteral(" (") +
         GetVersionText(4, QStringLiteral("0.0.0.0")) + u')';
}

// The batch log and its error count; run errors come through the observer.
class TBatchLog : public TGroupRunObserver {
public:
  void LogLine(const QString& line, int) override { Lines << line; }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    // Whatever its type, a question put during a batch is logged and counted as an error; the base
    // class then gives the answer.
    Lines << ErrorMark + question.Text;
    ++ErrCount;
    return TJobObserver::Ask(question, button);
  }

  QStringList Lines;
  int ErrCount = 0;
};

void ApplyChoice(TEndChoice choice, TBriskenOptions& o)
{
  switch (choice) {
  case TEndChoice::OnlyBackup: break;
  case TEndChoice::Standby: o.SuspendMode = TSuspendMode::smStandby; break;
  case TEndChoice::Hibernate: o.SuspendMode = TSuspendMode::smHibernate; break;
  case TEndChoice::Logoff: o.LogOffMode = TDownMode::dmLogOff; break;
  case TEndChoice::Restart: o.LogOffMode = TDownMode::dmRestart; break;
  case TEndChoice::Shutdown: o.LogOffMode = TDownMode::dmShutdown; break;
  }
}

// Other programs' windows cannot be listed here; the log says so rather
// than claiming they were closed. Nothing is ever killed.
void TerminatePrograms(TBatchLog& log)
{
  QVector<TAppWindow> windows;
  if (!ListAppWindows(windows) || windows.isEmpty())
    log.LogLine(QStringLiteral("      ") +
                _("The other programs cannot be listed on this desktop: none was asked to close"), TJobLevel::Short);
}

QString Announcement(const TBriskenOptions& o)
{
  // LogOffMode is looked at before SuspendMode, as in PerformEndAction, so that the text names the
  // action that will really follow when both are set.
  switch (o.LogOffMode) {
  case TDownMode::dmShutdown: return _("The system will be shut down!");
  case TDownMode::dmRestart: return _("The system will be restarted!");
  case TDownMode::dmLogOff: return _("The user will be logged off!");
  // Returns at once instead of going on to SuspendMode: a suspend set beside it would not be
  // carried out.
  case TDownMode::dmPowerOff: return QString();
  default: break;
  }
  switch (o.SuspendMode) {
  case TSuspendMode::smStandby: return _("The system will enter the standby state!");
  case TSuspendMode::smHibernate: return _("The system will enter the hibernate state!");
  default: return QString();
  }
}

// False with the reason when logind refused or cannot be asked.
bool PerformEndAction(const TBriskenOptions& o, QString& error)
{
  if (o.LogOffMode != TDownMode::dmNone) {
    // dmShutdown and dmPowerOff both end up as PowerOff.
    const TPowerAction action = o.LogOffMode == TDownMode::dmLogOff    ? TPowerAction::LogOff
                                : o.LogOffMode == TDownMode::dmRestart ? TPowerAction::Reboot
                                                                       : TPowerAction::PowerOff;
    if (!LogindPowerAction(action, false, &error)) {
      // error goes in as the bare reason and comes out as the complete log text. EndErrorLines
      // later splits it at the line break.
      error = ErrorMark + SafeFormat(_("Error on shutting down or logging off!\r\n%s"), {error});
      return false;
    }
  } else if (o.SuspendMode != TSuspendMode::smNone) {
    const TPowerAction action =
        o.SuspendMode == TSuspendMode::smHibernate ? TPowerAction::Hibernate : TPowerAction::Suspend;
    if (!LogindPowerAction(action, false, &error)) {
      error = ErrorMark + SafeFormat(_("Error on suspending system!\r\n%s"), {error});
      return false;
    }
  }
  return true;
}

// False when an interrupt (SIGINT, SIGTERM: the session ends) stopped the
// groups that were still to run.
bool RunGroups(const TBatchInput& input, QString configList, TBatchLog& log)
{
  const TBriskenSettings& s = input.Settings;
  // Each pass cuts one name off configList, which is a copy for that reason. The interrupt is
  // checked before the cut, so a group that did not get its turn stays in the list.
  do {
    if (InterruptRequested())
      break;
    const QString name = CutGroupName(configList);
    const int index = s.FindGroup(name);
    if (index < 0) {
      log.ShowError(_("Unknown group: ") + name);
      // In a do-while loop this goes to the condition, so an unknown name at the end of the list
      // finishes the loop.
      continue;
    }
    const TTaskProperties& g = s.Groups[size_t(index)];
    log.LogLine(QStringLiteral("  ->  ") + _("Backup group:") + u' ' + g.Desc + QStringLiteral(" - ") +
                _("User name: ") + g.User, TJobLevel::Short);
    if (!RunGroup(g, false, input.Context, log)) {
      // LogLine only adds the text; unlike Ask it leaves ErrCount alone.
      log.LogLine(ErrorMark + _("Canceled by user"), TJobLevel::Short);
      break;
    }
  } while (!configList.isEmpty());
  // Also during the last group: whoever interrupted decides what follows.
  if (!InterruptRequested())
    return true;
  // What is left in configList picks the text. With "A,B,C", an interrupt during A leaves "B,C"
  // and the message says that groups did not run; during C the list is already empty.
  log.ShowError(configList.isEmpty() ? _("The backups were interrupted")
                                       : _("The backups were interrupted; the groups left did not run"));
  return false;
}

// The lines of a failed end action in the log: the text, then the reason
// indented below it.
QStringList EndErrorLines(const QString& error)
{
  QStringList lines = error.split(QStringLiteral("\r\n"));
  // Starts at 1 because the first line already carries ErrorMark.
  for (qsizetype i = 1; i < lines.size(); ++i)
    lines[i] = QStringLiteral("      ") + lines[i];
  return lines;
}

}  // namespace

TBatchOutcome RunBatch(const TBatchInput& input, TBatchObserver& observer)
{
  TBatchOutcome out;
  // Ends before a log exists, so this error reaches the observer only, neither the mail nor the
  // log file.
  if (input.Context.TnPath.isEmpty()) {
    observer.ShowError(SafeFormat(_("\"%s\" not found on this system!"), {QStringLiteral("tarnwick")}));
    out.ExitCode = BatchNoMainProgram;
    return out;
  }
  // A copy, since the answer to the question below changes the options while input is const.
  TBriskenOptions o = input.Options;
  if (o.ActPrompt) {
    TEndChoice choice = TEndChoice::OnlyBackup;
    bool terminate = false;
    if (!observer.AskEndAction(QString(o.ConfigList).replace(u',', QStringLiteral(", ")), choice, terminate)) {
      out.ExitCode = BatchCancelled;
      return out;
    }
    // The answer replaces the command line's setting, whether that was on or off.
    o.TermProgs = terminate;
    ApplyChoice(choice, o);
  }
  TBatchLog log;
  log.LogLine(ProgramLine(), TJobLevel::Short);
  log.LogLine(InfoMark + _("Start: ") + NowText(), TJobLevel::Short);
  // Held while the groups run: a shutdown waits as long as logind lets it.
  TLogindInhibitor inhibitor(QStringLiteral("shutdown:sleep"), QStringLiteral("Brisken"),
                             _("Backups of task groups are running"), QStringLiteral("delay"));
  if (o.TermProgs)
    TerminatePrograms(log);
  if (o.LockScreen) {
    // A refused lock is reported in the log, and the groups run all the same.
    QString error;
    if (!LogindPowerAction(TPowerAction::LockSession, false, &error))
      log.ShowError(_("The session could not be locked: ") + error);
  }
  const bool completed = RunGroups(input, o.ConfigList, log);
  // Must come before PerformEndAction: a delay lock still held by this process would hold up the
  // very shutdown or sleep it asks for.
  inhibitor.Release();
  log.LogLine(InfoMark + _("End") + QStringLiteral(": ") + NowText(), TJobLevel::Short);
  // Only what follows is announced: an interrupt leaves out the end action.
  const QString announcement = completed ? Announcement(o) : QString();
  if (!announcement.isEmpty())
    log.LogLine(InfoMark + announcement, TJobLevel::Short);
  // The mail goes first, so that a failed delivery is in the log file too.
  if (input.Settings.Mail.Enabled && log.ErrCount > 0) {
    QString error;
    QStringList refused;
    // The mail carries the log as it stands here. Errors of its own delivery are added afterwards
    // and so appear in the log file but not in the mail.
    out.MailSent = SendErrorMail(input.Settings.Mail, log.Lines, log.ErrCount, input.SmtpLogName, &error, &refused);
    for (const QString& r : refused)
      log.ShowError(SafeFormat(_("Could not deliver mail to %s!"), {r}));
    if (!out.MailSent)
      log.ShowError(_("The error mail could not be sent: ") + error);
  }
  // Written before the end action, which may end this process; the run's
  // closing blank line follows it, with its failure when it failed.
  if (o.WriteLog)
    AppendBatchLog(input.LogName, log.Lines, 2000, !completed);
  QString endError;
  // After an interrupt the end action is not tried and counts as ended, so no failure is reported
  // for it.
  const bool ended = !completed || PerformEndAction(o, endError);
  QStringList endLines;
  if (!ended) {
    observer.ShowError(endError);
    endLines = EndErrorLines(endError);
    // Added for out.Log; the file gets endLines alone below, because the earlier lines are already
    // in it.
    log.Lines << endLines;
  }
  // After a successful end action endLines is empty and this writes just the blank line. An
  // interrupted run got its blank line with the first append.
  if (o.WriteLog && completed)
    AppendBatchLog(input.LogName, endLines, 2000, true);
  out.Log = log.Lines;
  // A failed end action is not in this count but reaches the exit code through ended: no errors
  // and a refused shutdown give ErrCount 0 and exit code 4.
  out.ErrCount = log.ErrCount;
  // Whoever interrupted (the session's end, the user) decides what follows.
  out.ExitCode = !completed ? BatchCancelled : log.ErrCount > 0 || !ended ? BatchErrors : BatchOk;
  return out;
}

bool SendErrorMail(const TMailData& mail, const QStringList& log, int errCount, const QString& smtpLogName,
                   QString* error, QStringList* refused)
{
  std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
  const QString title = _("Brisken error report");
  mailer->Subject = mail.Subject.isEmpty() ? title : mail.Subject;
  mailer->SetRecipients(mail.Recipients);
  mailer->Host = mail.SMTP;
  mailer->Port = quint16(mail.Port);
  mailer->UserId = mail.Username;
  mailer->Password = mail.Password;
  // A login never goes in clear: with an account, TLS is required.
  const bool login = !mail.Username.isEmpty() && !mail.Password.isEmpty();
  // With both user name and password set, stNone and stExplicit are raised to stRequired; the
  // other modes stay as configured. Without a login the configured mode is used, even stNone.
  mailer->SecureTransfer = login && (mail.SecureMode == TSecTransfer::stNone || mail.SecureMode == TSecTransfer::stExplicit)
                               ? TSecTransfer::stRequired
                               : mail.SecureMode;
  mailer->HeloName = QStringLiteral("Tarnwick");
  mailer->ContinueOnFailedRecipient = true;
  mailer->WriteLogFile = mail.WriteLog && !smtpLogName.isEmpty();
  if (mailer->WriteLogFile)
    mailer->Logname = smtpLogName;
  // A Sender with "@" is used as the address. Without one it is the display name, and ReplyTo
  // supplies the address, which may then be empty; hence the check before the Sender header.
  if (mail.Sender.contains(u'@'))
    mailer->From = {QStringLiteral("Brisken"), mail.Sender};
  else
    mailer->From = {mail.Sender, mail.ReplyTo};
  mailer->ClearExtraHeaders();
  mailer->AddExtraHeader(QStringLiteral("User-Agent"), ProgramLine());
  if (!mailer->From.Address.isEmpty())
    mailer->AddExtraHeader(QStringLiteral("Sender"), mailer->From.Address);
  if (!mail.ReplyTo.isEmpty())
    mailer->AddExtraHeader(QStringLiteral("Reply-To"), mail.ReplyTo);
  mailer->ClearBody();
  mailer->AddToBody(title + QStringLiteral(" - ") +
                    FormatCountText(QString(), _("1 error"), _("%u errors"), errCount, true) + u':');
  mailer->AddToBody(QString());
  for (const QString& line : log)
    mailer->AddToBody(line);
  if (mailer->Send())
    return true;
  QStringList reasons;
  // Sorts the errors: refused recipients go to the caller's list, if there is one, and the rest
  // become the reason for a total failure.
  for (const TSendError& e : mailer->ErrorList()) {
    if (e.ErrType != TSendErrorType::seFailedRecipient)
      reasons << e.ErrMsg;
    else if (refused)
      *refused << e.ErrMsg;
  }
  // Send can fail although somebody got the mail. That counts as success, and the refused
  // recipients are already in the list.
  if (mailer->Delivered())
    return true;
  // reasons is empty when refused recipients were the only errors, so a fixed text stands in.
  if (error)
    *error = reasons.isEmpty() ? _("the server accepted none of the recipients") : reasons.join(QStringLiteral("; "));
  return false;
}

bool AppendBatchLog(const QString& fileName, const QStringList& lines, int retryMs, bool endOfRun)
{
  QFile file(fileName);
  bool open = false;
  for (int attempt = 0; attempt < 2 && !open; ++attempt) {
    // Append keeps the earlier runs and creates the file when it does not exist yet.
    open = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!open)
      QThread::msleep(retryMs);
  }
  if (!open)
    return false;
  QByteArray text;
  for (const QString& line : lines)
    text += line.toUtf8() + "\r\n";
  if (endOfRun)
    text += "\r\n";
  // The write goes through a buffer, so a full disk may show only at the flush; both results are
  // needed.
  return file.write(text) == text.size() && file.flush();
}

}  // namespace brisken
