// The report mail of a backup run: the run's side of TReportMail.

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "foundation/BuConsts.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"

// Prepares the report mail of a run and later sends it. InitMail builds the report object only if
// the task has a mail mode; SendMail takes a missing object as mail being off and just closes the
// log's temporary copy. A function set in Seams replaces either step entirely.
void TBackupRun::InitMail()
{
  if (FRun.Seams.InitMail)
    return FRun.Seams.InitMail();
  if (FRun.Task.MailMode == TMailMode::mmNone)
    return;
  if (!FRun.Mailer)
    FRun.Mailer = MakeProgramMailer();
  FRun.Mail = std::make_unique<TReportMail>(*FRun.Mailer, FRun.Log);
  // An empty log folder in the settings leaves the report's own folder in place.
  FRun.Mail->LogDir = FRun.Log.Settings().LogDir.isEmpty() ? FRun.Mail->LogDir : FRun.Log.Settings().LogDir;
  if (!FRun.Env.ComputerName.isEmpty())
    FRun.Mail->ComputerName = FRun.Env.ComputerName;
  FRun.Mail->SmtpLog = FRun.Env.Settings.OtherSettings.SMTPLog;
  // The callbacks capture the run itself, so the report must not call them once the run is gone.
  FRun.Mail->OnErrorBox = [this](const QString& text) {
    FRun.Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK});
  };
  FRun.Mail->OnShowStatus = [this](const QString& text) { FRun.Obs.ShowMailStatus(text); };
  FRun.Mail->OnStatusProgress = [this](int percent) { FRun.Obs.SetMailProgress(percent); };
  FRun.Mail->OnStatusCancelled = [this] { return FRun.Obs.MailCancelled(); };
  FRun.Mail->OnCloseStatus = [this] { FRun.Obs.CloseMailStatus(); };
  FRun.Mail->InitMail(FRun.Task.MailMode, FRun.StartTime, _("Data backup"), FRun.Title + FRun.Mark);
}

void TBackupRun::SendMail(const QString& text, const QString& status, bool error)
{
  if (FRun.Seams.SendMail)
    return FRun.Seams.SendMail(text, status, error);
  if (!FRun.Mail) {
    FRun.Log.CloseTempCopy();
    return;
  }
  // An end time still at 0 is replaced by the current time.
  const TDateTime end = FRun.EndTime > 0 ? FRun.EndTime : NowDateTime();
  FRun.Mail->SendMail(FRun.Task.MailMode, FRun.Task.MailData, FRun.StartTime, end, FRun.TaskName, _("Backup on "), text, status,
                        error, FRun.InterAct);
}
