// The closing of a backup run: the steps that run on every way out once the
// run has begun (status code, end line, program after, final status, exit
// code, summary), and those of the normal path (log view, end action, last
// backup time, report mail, result).

#include "backup/BackupRun.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"

namespace {

constexpr qint64 MsPerDay = 86400000;

// Dates count in days, so the difference is scaled to milliseconds. A clock set back during the
// run would give a negative span, which becomes 0. Hours are not wrapped at a day: 1.25 days are
// 108000 seconds and read "30:00:00".
QString ElapsedText(TDateTime start, TDateTime end)
{
  const qint64 ms = qMax<qint64>(0, qRound64((end - start) * MsPerDay));
  const qint64 s = ms / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString DeletedFilesText(int count)
{
  return FormatCountText(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), count, true);
}

}  // namespace

void TBackupRun::CloseRun()
{
  if (FClosed)
    return;
  // Set before any work is done, so a step that throws below cannot lead to a second closing when
  // UnexpectedError calls this method again.
  FClosed = true;
  FLog.SetLogTime(false);
  if (!FSnapshotDrive.isEmpty()) {
    WriteLine(TLogLevel::Short,
              TLogMarker::Program + SafeFormat(_("Deleting Volume Shadow Copy for drive %s"), {FSnapshotDrive}), false);
    DeleteSnapshot();
    FSnapshotDrive.clear();
  }
  if (FTask.BuFtp)
    CloseFtp();
  FEndTime = NowDateTime();
  // Taken before the program after the backup runs and before ShowFinalStatus adjusts the exit
  // code, because the code is handed to that program and decides whether it is skipped.
  const int status = StatusCode();
  WriteLine(TLogLevel::Short, TLogMarker::Section + _("End") + QStringLiteral(": ") + TimeStampToStr(FEndTime) +
                                  QStringLiteral(" - ") + FTitle + FMark);
  if (FTask.BuPostCmd.IsEnabled())
    RunProgramAfter(status);
  FKeepAwake.Release();
  // The chosen end action is the default result. ShowFinalStatus replaces it with the answer of
  // the status view, and ShowRunStatus hands it back unchanged when no view is shown. The summary
  // comes last because it needs the status text set there.
  FStatusResult = ActionIndexToModalResult(FBuAction);
  ShowFinalStatus();
  EndNetConnection();
  WriteSummary();
}

// The first match wins: a run that was cancelled or broken off gives 5 even if it also counted
// errors. Warnings alone already give 4 here, although ShowFinalStatus does not raise the exit
// code for them. With nothing counted, an exit code set earlier passes through, such as 2 for a
// destination that was not ready.
int TBackupRun::StatusCode() const
{
  if (FBuStatus != TBuStatus::bsOK)
    return 5;
  if (FCounters.Errors + FCounters.Warnings >= 1)
    return 4;
  if (FExitCode == 0 && !FFatalText.isEmpty())
    return 4;
  return FExitCode;
}

void TBackupRun::RunProgramAfter(int status)
{
  // A bit mask of the cases in which the program is skipped: 4 for status 0 with no file copied, 1
  // for status 2 or 5, 2 for the other non-zero codes. With mask 1 and status 4 the program runs;
  // with mask 3 it is skipped.
  const int bits = FTask.BuPostCmd.ErrorLevel;
  const bool skip = ((bits & 4) && status == 0 && FCounters.FilesCopied == 0) ||
                    ((bits & 1) && (status == 2 || status == 5)) ||
                    ((bits & 2) && status != 0 && status != 2 && status != 5);
  if (skip) {
    WriteLine(TLogLevel::Short, TLogMarker::Program + _("External program after backup") + u' ' + _("was skipped") +
                                    QStringLiteral(" [") + QString::number(status) + u']');
    return;
  }
  FObs.SetLockStatus(2);
  int errorLevel = 0;
  const int result = ExecuteExtProg(FTask.BuPostCmd, status, errorLevel);
  FObs.SetLockStatus(0);
  MailProgramResult(result, errorLevel, CommandText(FTask.BuPostCmd, status));
  // Results 0 and 1 do not count as a failure. AfterClosing reads this flag to add the note about
  // the external program to the status text.
  FCounters.PostFailed = result != 1 && result != 0;
}

int TBackupRun::ShowRunStatus(TResultStatus mode, const QString& status1, const QString& status2, int count,
                              qint64 bytes, int color, const QString& headline)
{
  // A wait value of 0 or more shows the view for every outcome, WaitNever shows it for none, and
  // other negative values show it just for cancelled and failed runs.
  const bool shown = FStatusWait >= 0 ||
                     (FStatusWait != WaitNever && (mode == TResultStatus::psCancel || mode == TResultStatus::psError));
  if (!shown) {
    FObs.CloseProgress();
    return FStatusResult;
  }
  if (count <= 0 || FControl.CancelRequested())
    FObs.SetTotalAmount(QString());
  else
    FObs.SetTotalAmount(FEnv.Settings.ViewSettings.SizeProgress ? FileSizeToStr(bytes, true) : FileCountText(count, false));
  TRunStatusView view;
  view.Mode = mode;
  view.Hinweis = headline.isEmpty() ? _("Backup completed") : headline;
  view.Status1 = status1;
  view.Status2 = status2;
  view.Count = count;
  view.Bytes = bytes;
  view.Color = color;
  view.Wait = FStatusWait;
  view.SelectedAction = FBuAction;
  return FObs.ShowStatus(view);
}

// The cases are tested by weight: a run that was stopped, then a fatal text, then a clean run,
// then counted errors or warnings. Each sets FStatusText, which the event log entry, the summary
// and the report mail use afterwards.
void TBackupRun::ShowFinalStatus()
{
  const TRunCounters& c = FCounters;
  const QString line2 = c.SyncErrors ? _("Warning: There were errors during synchronization!") : QStringLiteral(" ");
  const QString copied = FilesCopiedText(c.FilesCopied, c.FilesProcessed, c.BytesCopied, c.BytesProcessed);
  if (FBuStatus != TBuStatus::bsOK) {
    FStatusText = FBuStatus == TBuStatus::bsFull     ? _("Canceled because of full destination volume")
                  : FBuStatus == TBuStatus::bsBroken ? _("FTP connection lost!")
                                                     : _("Canceled by user");
    AddToMail(TLogMarker::Error + FStatusText);
    FExitCode = 5;
    if (FStatusWait == WaitNever) {
      FObs.CloseProgress();
      WriteEventLogStatus();
    } else {
      // The headline says what became of the run: cancelled by the user, or stopped.
      const bool byUser = FBuStatus == TBuStatus::bsCanceled || FBuStatus == TBuStatus::bsCancelAll;
      FStatusResult = ShowRunStatus(TResultStatus::psCancel, FStatusText + QStringLiteral(" - ") + copied,
                                    QStringLiteral(" "), c.FilesProcessed, c.BytesProcessed, StatusColorError,
                                    byUser ? _("Backup cancelled") : _("Backup aborted"));
    }
  } else if (!FFatalText.isEmpty()) {
    FStatusText = FFatalText;
    // A more specific code is kept, such as the 2 of a destination that was not ready; 4 just
    // fills the gap.
    if (FExitCode == 0)
      FExitCode = 4;
    if (FStatusWait == WaitNever) {
      FObs.CloseProgress();
      WriteEventLogStatus();
    } else {
      FStatusResult =
          ShowRunStatus(TResultStatus::psError, FFatalText, QString(), 0, 0, StatusColorError, _("Backup failed"));
    }
  } else if (c.Errors + c.Warnings == 0) {
    QString line1 = copied;
    if (FSyncApplies && c.SyncDeleted > 0)
      line1 += QStringLiteral(" (") + DeletedFilesText(c.SyncDeleted) + u')';
    FStatusText = c.FilesProcessed == 0 ? _("No file was selected") : QStringLiteral("OK");
    FStatusResult = ShowRunStatus(TResultStatus::psOK, line1, line2, c.FilesProcessed, c.BytesProcessed, StatusColorOk);
  } else {
    if (c.Errors >= 1) {
      // The text for zero can stay empty because this branch has at least one error. Three errors
      // read "3 errors during backup", followed by the failed size in brackets if bytes were
      // counted as failed.
      FStatusText = FormatCountText(QString(), _("1 error"), _("%u errors"), c.Errors, true) + _(" during backup");
      if (c.BytesFailed >= 1)
        FStatusText += QStringLiteral(" (") + FileSizeToStr(c.BytesFailed, true) + u')';
      if (FExitCode == 0)
        FExitCode = 4;
    } else {
      FStatusText =
          FormatCountText(QString(), _("1 warning"), _("%u warnings"), c.Warnings, true) + _(" during backup");
      if (c.FilesProcessed == 0)
        FStatusText += QStringLiteral(" (") + _("no file was selected") + u')';
    }
    if (FStatusWait == WaitNever) {
      WriteEventLogStatus();
      FObs.CloseProgress();
    } else {
      // A run with errors says so in its headline and names the first error,
      // rather than reading "completed" like a good one.
      QString headline;
      QString second = line2;
      if (c.Errors >= 1) {
        headline = c.FilesProcessed == 0 ? _("Backup failed") : _("Backup completed with errors");
        // The warning about synchronisation errors keeps its place in the second line; the first
        // logged error is shown there just when there is no such warning.
        if (!c.SyncErrors && !FLog.FirstError().isEmpty())
          second = FLog.FirstError();
      }
      // For warnings the headline is still empty here, and ShowRunStatus then falls back to
      // "Backup completed".
      FStatusResult = ShowRunStatus(c.Errors >= 1 ? TResultStatus::psError : TResultStatus::psWarning,
                                    FStatusText + QStringLiteral(" - ") + copied, second, c.FilesProcessed,
                                    c.BytesProcessed, StatusColorError, headline);
    }
  }
}

void TBackupRun::WriteEventLogStatus()
{
  if (IsEventSourceRegistered(QStringLiteral("Tarnwick")))
    WriteEventLogEntry(QStringLiteral("Tarnwick"), TnEvent::ErrorType, 1, TnEvent::RunAborted, {FStatusText});
}

void TBackupRun::EndNetConnection()
{
  FNetConnected = false;
  // Every share mounted for this run (its destination and its sources).
  for (const TNetDisconnection& m : CancelNetConnections()) {
    // The texts below number their placeholders, so a translation may change the word order: 0 is
    // the share, 1 the user and 2 the system error. The arguments must stay in that order.
    const QString user = m.User.isEmpty() ? CurUserName : m.User;
    if (m.Code == 0)
      WriteLine(TLogLevel::Short, TLogMarker::Section + SafeFormat(_("Connection as \"%1:s\" to \"%0:s\" was terminated"),
                                                                   {m.Share, user}));
    else
      WriteLine(TLogLevel::Short,
                TLogMarker::Error + SafeFormat(_("Error on terminating the connection as \"%1:s\" to \"%0:s\": %2:s"),
                                               {m.Share, user, SystemErrorText(m.Code)}));
  }
}

void TBackupRun::WriteSummary()
{
  const TRunCounters& c = FCounters;
  const QString head = QStringLiteral("  ") + _("Status: ");
  // As wide as the translated "Status" caption, so the following lines start in the same column.
  const QString indent(head.size(), u' ');
  QStringList lines;
  lines << head + FStatusText + QStringLiteral(" - ") + _("Elapsed time: ") + ElapsedText(FStartTime, FEndTime);
  lines << indent + _("Backup: ") + FilesCopiedText(c.FilesCopied, c.FilesProcessed, c.BytesCopied, c.BytesProcessed);
  if (FSyncApplies)
    lines << indent + _("Synchronization: ") + DeletedFilesText(c.SyncDeleted);
  for (const QString& line : lines)
    WriteLine(TLogLevel::Short, line, false);
  // The lines above were written with the mail switched off because the same text is kept here and
  // given to SendMail in AfterClosing; otherwise it could appear twice.
  FMailText = lines.join(QStringLiteral("\r\n"));
}

// Needs CloseRun to have finished, as it works with the status result, status text and mail text
// set there.
TBuResult TBackupRun::AfterClosing()
{
  if (FStatusResult & TStatusResult::ShowLogFlag) {
    if (FLog.CurrentLogMode() != 0) {
      FLog.FlushLogFile(TLogLevel::Short);
      FObs.ViewLog(FLog.LastLogFile());
    } else {
      Ask({TMsgDialogType::mdtInformation, _("No log available!"), TMsgDlgBtn::mbOK});
    }
    // The log request is a flag on top of the action. It has to go before the range test below and
    // the final conversion, which both compare the plain action value.
    FStatusResult &= ~TStatusResult::ShowLogFlag;
  }
  // The order must match the result values from Shutdown to Hibernate, since the index is the
  // distance from Shutdown. The entries are just marked for translation here and translated when
  // written.
  static const char* const endActions[] = {N_("The system will be shut down!"), N_("The user will be logged off!"),
                                           N_("The system will enter the standby state!"),
                                           N_("The system will enter the hibernate state!")};
  if (FStatusResult >= TStatusResult::Shutdown && FStatusResult <= TStatusResult::Hibernate)
    WriteLine(TLogLevel::Short, TLogMarker::Section + _(endActions[FStatusResult - TStatusResult::Shutdown]));
  // Counted errors alone do not make a run failed in this sense: such a run still updates the last
  // backup time. They do mark the mail as an error report, though.
  const bool failed = FBuStatus != TBuStatus::bsOK || !FFatalText.isEmpty();
  if (failed) {
    FTask.RestoreEntryCounters();
  } else {
    FTask.LastBackupTime = FStartTime;
    FTask.LastBuTime = DateTimeToDisplayStr(FStartTime);
    if (FSlot >= 1)
      FSlotInfo.Schedule.LastZyk = FSlotInfo.Schedule.AktZyk;
  }
  if (FCounters.PreFailed || FCounters.PostFailed)
    FStatusText += QStringLiteral(" (") + _("External program failed") + u')';
  try {
    // A mail that cannot be sent is logged and leaves the result of the backup as it is.
    SendMail(FMailText, FStatusText, FCounters.Errors >= 1 || failed);
  } catch (const Exception& e) {
    WriteLine(TLogLevel::Short,
              TLogMarker::Error + _("Sending mail") + QStringLiteral(" (") + e.Message() + u')', false);
  }
  return ModalResultToBuResult(FStatusResult);
}

// Called from the catch handlers of RunBackupTask, so nothing thrown by the logging or by the
// closing may leave the try block. A fatal text set earlier is kept as the cause. The entry
// counters are restored after the try block, so this step is reached even if the closing throws,
// and the exit code becomes 4 whatever the closing set.
void TBackupRun::UnexpectedError(const QString& message)
{
  const QString text = _("Unexpected error during backup") + QStringLiteral(" (") + message + u')';
  try {
    WriteLine(TLogLevel::Short, TLogMarker::Error + text, false);
    if (FFatalText.isEmpty())
      FFatalText = text;
    // The status, the summary and the releases of a normal end; a closing
    // that failed itself is not tried again.
    CloseRun();
  } catch (...) {
  }
  FTask.RestoreEntryCounters();
  FExitCode = 4;
}
