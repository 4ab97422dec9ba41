// The report mail of a backup run: the run's side of TReportMail.

#include "backup/BackupRun.h"
#include "backup/BackupTask.h"
#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "foundation/BuConsts.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"

void TBackupRun::InitMail()
{
  if (FTask.MailMode == TMailMode::mmNone)
    return;
  if (!FMailer)
    FMailer = MakeProgramMailer();
  FReportMail = std::make_unique<TReportMail>(*FMailer, FLog);
  FReportMail->LogDir = FLog.Settings().LogDir.isEmpty() ? FReportMail->LogDir : FLog.Settings().LogDir;
  if (!FEnv.ComputerName.isEmpty())
    FReportMail->ComputerName = FEnv.ComputerName;
  FReportMail->SmtpLog = FEnv.Settings.OtherSettings.SMTPLog;
  FReportMail->OnErrorBox = [this](const QString& text) {
    Ask({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK});
  };
  FReportMail->OnShowStatus = [this](const QString& text) { FObs.ShowMailStatus(text); };
  FReportMail->OnStatusProgress = [this](int percent) { FObs.SetMailProgress(percent); };
  FReportMail->OnStatusCancelled = [this] { return FObs.MailCancelled(); };
  FReportMail->OnCloseStatus = [this] { FObs.CloseMailStatus(); };
  FReportMail->InitMail(FTask.MailMode, FStartTime, _("Data backup"), FTitle + FMark);
}

void TBackupRun::AddToMail(const QString& line)
{
  if (FReportMail)
    FReportMail->AddToMail(FTask.MailMode, line);
}

void TBackupRun::SendMail(const QString& text, const QString& status, bool error)
{
  if (!FReportMail) {
    FLog.CloseTempCopy();
    return;
  }
  const TDateTime end = FEndTime > 0 ? FEndTime : NowDateTime();
  FReportMail->SendMail(FTask.MailMode, FTask.MailData, FStartTime, end, FTaskName, _("Backup on "), text, status,
                        error, FInterAct);
}
