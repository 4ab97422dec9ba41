// The report mail of a backup run: the run's side of TReportMail, started
// by the opening, sent by the closing (or by an opening that stops).

#include "backup/RunContext.h"

#include "backup/BackupTask.h"
#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"

// The seam, when set, replaces the whole method. With no mail mode the method ends before it makes
// a TReportMail, and a null Mail is what SendMail tests later.
void TRunContext::InitMail()
{
  if (Seams.InitMail)
    return Seams.InitMail();
  if (Task.MailMode == TMailMode::mmNone)
    return;
  // A mailer set beforehand is kept; the program's own is made when there is none.
  if (!Mailer)
    Mailer = MakeProgramMailer();
  Mail = std::make_unique<TReportMail>(*Mailer, Log);
  Mail->LogDir = Log.Settings().LogDir.isEmpty() ? Mail->LogDir : Log.Settings().LogDir;
  if (!Env.ComputerName.isEmpty())
    Mail->ComputerName = Env.ComputerName;
  Mail->SmtpLog = Env.Settings.OtherSettings.SMTPLog;
  // This callback and the four below capture this, so Mail must not call them once the run context
  // is gone.
  Mail->OnErrorBox = [this](const QString& text) { Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK}); };
  Mail->OnShowStatus = [this](const QString& text) { Obs.ShowMailStatus(text); };
  Mail->OnStatusProgress = [this](int percent) { Obs.SetMailProgress(percent); };
  Mail->OnStatusCancelled = [this] { return Obs.MailCancelled(); };
  Mail->OnCloseStatus = [this] { Obs.CloseMailStatus(); };
  Mail->InitMail(Task.MailMode, StartTime, _("Data backup"), Title + Mark);
}

void TRunContext::SendMail(const QString& text, const QString& status, bool error)
{
  if (Seams.SendMail)
    return Seams.SendMail(text, status, error);
  // Without a report mail the log's temporary copy still has to be closed, and that is done here.
  if (!Mail) {
    Log.CloseTempCopy();
    return;
  }
  // An EndTime of 0 counts as not set yet; the current time then goes into the mail as the end.
  const TDateTime end = EndTime > 0 ? EndTime : NowDateTime();
  Mail->SendMail(Task.MailMode, Task.MailData, StartTime, end, TaskName, _("Backup on "), text, status, error,
                 InterAct);
}
