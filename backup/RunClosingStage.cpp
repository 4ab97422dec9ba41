// The closing of a backup run: the steps that run on every way out once the
// run has begun (status code, end line, program after, final status, exit
// code, summary), and those of the normal path (log view, end action, last
// backup time, report mail, result).

#include "backup/RunClosingStage.h"

#include "backup/RunDestinationStage.h"
#include "backup/RunEnums.h"
#include "backup/RunSnapshotStage.h"

#include "backup/BackupTask.h"
#include "backup/RunLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MsgTypes.h"
#include "foundation/NetConnections.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"

namespace {

constexpr qint64 MsPerDay = 86400000;

// Hours are not folded into days: 90061 seconds give "25:01:01". Part seconds are cut off, so
// 59999 ms read "00:00:59".
QString ElapsedText(TDateTime start, TDateTime end)
{
  // TDateTime counts in days, hence the factor. If the clock was set back during the run the
  // difference is negative and counts as zero.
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

// Keeps references only: the run context and both stages must outlive this object.
TRunClosingStage::TRunClosingStage(TRunContext& run, TRunSnapshotStage& snapshots, TRunDestinationStage& destination)
    : FRun(run), FSnapshots(snapshots), FDestination(destination)
{
}

// Needed before a repeated run, since with FClosed still set Close would return at once. The
// result, the view and the mail text are set anew by Close itself.
void TRunClosingStage::Reset()
{
  FStatusText.clear();
  FClosed = false;
}

void TRunClosingStage::Close()
{
  if (FClosed)
    return;
  // Set before the steps: if one of them throws, the Close called by UnexpectedError returns at
  // once instead of releasing and reporting a second time.
  FClosed = true;
  FRun.Log.SetLogTime(false);
  FSnapshots.Release();
  FDestination.Close();
  // Taken after the snapshots and the destination are closed but before the program after, whose
  // running time is therefore not in the elapsed time.
  FRun.EndTime = NowDateTime();
  const int status = StatusCode();
  FRun.WriteLine(TLogLevel::Short, TLogMarker::Section + _("End") + QStringLiteral(": ") +
                                       TimeStampToStr(FRun.EndTime) + QStringLiteral(" - ") + FRun.Title + FRun.Mark);
  if (FRun.Task.BuPostCmd.IsEnabled())
    RunProgramAfter(status);
  // Held until the program after has ended, and let go before the status view, which may wait long
  // for its reader.
  FRun.KeepAwake.Release();
  // Stands as the result when no view is shown; otherwise the answer of ShowStatus replaces it.
  FStatusResult = ActionIndexToModalResult(FRun.BuAction);
  FStatusView.reset();
  // Has to precede WriteSummary, which writes the FStatusText chosen here.
  ShowFinalStatus();
  EndNetConnection();
  WriteSummary();
  // The log is whole on disk while the status view waits for its reader,
  // and stays so if the program is ended there.
  FRun.Log.FlushLogFile(0);
  if (FStatusView)
    FStatusResult = FRun.Obs.ShowStatus(*std::exchange(FStatusView, std::nullopt));
}

// The code handed to the program after. It is worked out before ShowFinalStatus updates ExitCode,
// so it derives the outcome itself; the order decides, and a cancelled run that also has errors
// gives 5, not 4.
int TRunClosingStage::StatusCode() const
{
  if (FRun.BuStatus != TBuStatus::bsOK)
    return 5;
  // Counted errors or warnings win over an ExitCode set earlier: ExitCode 2 with one warning gives
  // 4.
  if (FRun.Counters.Errors + FRun.Counters.Warnings >= 1)
    return 4;
  // Only a fatal end without a code of its own becomes 4; with ExitCode 2 and nothing counted, 2
  // is passed on.
  if (FRun.ExitCode == 0 && !FRun.FatalText.isEmpty())
    return 4;
  return FRun.ExitCode;
}

void TRunClosingStage::RunProgramAfter(int status)
{
  const int bits = FRun.Task.BuPostCmd.ErrorLevel;
  // Each bit names an outcome that skips the program: 4 for status 0 with nothing copied, 1 for
  // status 2 or 5, 2 for the other nonzero codes. With bits 3 it runs only on status 0; with 7
  // something must also have been copied.
  const bool skip = ((bits & 4) && status == 0 && FRun.Counters.FilesCopied == 0) ||
                    ((bits & 1) && (status == 2 || status == 5)) ||
                    ((bits & 2) && status != 0 && status != 2 && status != 5);
  if (skip) {
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Program + _("External program after backup") + u' ' +
                                         _("was skipped") + QStringLiteral(" [") + QString::number(status) + u']');
    // PostFailed is left alone, so a skipped program does not count as a failed one.
    return;
  }
  FRun.Obs.SetLockStatus(2);
  int errorLevel = 0;
  const int result = FRun.ExecuteExtProg(FRun.Task.BuPostCmd, status, errorLevel);
  FRun.Obs.SetLockStatus(0);
  FRun.MailProgramResult(result, errorLevel, FRun.CommandText(FRun.Task.BuPostCmd, status));
  // Results 0 (not run) and 1 (success) are no failure. Finish reads the flag to extend the status
  // of the report mail.
  FRun.Counters.PostFailed = result != 1 && result != 0;
}

void TRunClosingStage::ShowRunStatus(TResultStatus mode, const QString& status1, const QString& status2, int count,
                                    qint64 bytes, int color, const QString& headline)
{
  // A wait of 0 or more shows every outcome. A negative one shows only a cancelled or failed run,
  // and WaitNever not even those.
  const bool shown = FRun.StatusWait >= 0 || (FRun.StatusWait != WaitNever &&
                                              (mode == TResultStatus::psCancel || mode == TResultStatus::psError));
  // No view is stored here, so Close keeps the result it took from BuAction.
  if (!shown) {
    FRun.Obs.CloseProgress();
    return;
  }
  if (count <= 0 || FRun.Control.CancelRequested())
    FRun.Obs.SetTotalAmount(QString());
  else
    FRun.Obs.SetTotalAmount(FRun.Env.Settings.ViewSettings.SizeProgress ? FileSizeToStr(bytes, true)
                                                                        : FileCountText(count, false));
  TRunStatusView view;
  view.Mode = mode;
  view.Notice = headline.isEmpty() ? _("Backup completed") : headline;
  view.Status1 = status1;
  view.Status2 = status2;
  view.Count = count;
  view.Bytes = bytes;
  view.Color = color;
  view.Wait = FRun.StatusWait;
  view.SelectedAction = FRun.BuAction;
  FStatusView = view;
}

// Picks the outcome by rank: stopped run, fatal text, no errors or warnings, then errors before
// warnings. Each branch sets FStatusText, which the event log entry, the summary and the mail use
// later; some also set ExitCode.
void TRunClosingStage::ShowFinalStatus()
{
  const TRunCounters& c = FRun.Counters;
  const QString line2 = c.SyncErrors ? _("Warning: There were errors during synchronization!") : QStringLiteral(" ");
  const QString copied = FilesCopiedText(c.FilesCopied, c.FilesProcessed, c.BytesCopied, c.BytesProcessed);
  if (FRun.BuStatus != TBuStatus::bsOK) {
    FStatusText = FRun.BuStatus == TBuStatus::bsFull     ? _("Canceled because of full destination volume")
                  : FRun.BuStatus == TBuStatus::bsBroken ? _("FTP connection lost!")
                                                         : _("Canceled by user");
    FRun.AddToMail(TLogMarker::Error + FStatusText);
    // Replaces any earlier code, whereas the branches below fill in 4 only where the code is still
    // 0.
    FRun.ExitCode = 5;
    if (FRun.StatusWait == WaitNever) {
      FRun.Obs.CloseProgress();
      // With WaitNever nobody sees a view, so the event log takes the message. It needs
      // FStatusText to be set already.
      WriteEventLogStatus();
    } else {
      // The headline says what became of the run: cancelled by the user, or stopped.
      const bool byUser = FRun.BuStatus == TBuStatus::bsCanceled || FRun.BuStatus == TBuStatus::bsCancelAll;
      ShowRunStatus(TResultStatus::psCancel, FStatusText + QStringLiteral(" - ") + copied,
                                    QStringLiteral(" "), c.FilesProcessed, c.BytesProcessed, StatusColorError,
                                    byUser ? _("Backup cancelled") : _("Backup aborted"));
    }
  } else if (!FRun.FatalText.isEmpty()) {
    FStatusText = FRun.FatalText;
    if (FRun.ExitCode == 0)
      FRun.ExitCode = 4;
    if (FRun.StatusWait == WaitNever) {
      FRun.Obs.CloseProgress();
      WriteEventLogStatus();
    } else {
      // Count and bytes of 0 make ShowRunStatus clear the total amount.
      ShowRunStatus(TResultStatus::psError, FRun.FatalText, QString(), 0, 0, StatusColorError, _("Backup failed"));
    }
  } else if (c.Errors + c.Warnings == 0) {
    QString line1 = copied;
    if (FRun.SyncApplies && c.SyncDeleted > 0)
      line1 += QStringLiteral(" (") + DeletedFilesText(c.SyncDeleted) + u')';
    // A run that selected nothing still ends as psOK and keeps its exit code; only the text
    // differs.
    FStatusText = c.FilesProcessed == 0 ? _("No file was selected") : QStringLiteral("OK");
    ShowRunStatus(TResultStatus::psOK, line1, line2, c.FilesProcessed, c.BytesProcessed, StatusColorOk);
  } else {
    // Errors hide warnings: 2 errors and 3 warnings read "2 errors during backup". The text for a
    // count of zero is empty because it cannot occur here.
    if (c.Errors >= 1) {
      FStatusText = FormatCountText(QString(), _("1 error"), _("%u errors"), c.Errors, true) + _(" during backup");
      if (c.BytesFailed >= 1)
        FStatusText += QStringLiteral(" (") + FileSizeToStr(c.BytesFailed, true) + u')';
      if (FRun.ExitCode == 0)
        FRun.ExitCode = 4;
    } else {
      // Warnings alone leave ExitCode as it is, although StatusCode gave the program after a 4 for
      // them.
      FStatusText =
          FormatCountText(QString(), _("1 warning"), _("%u warnings"), c.Warnings, true) + _(" during backup");
      if (c.FilesProcessed == 0)
        FStatusText += QStringLiteral(" (") + _("no file was selected") + u')';
    }
    if (FRun.StatusWait == WaitNever) {
      WriteEventLogStatus();
      FRun.Obs.CloseProgress();
    } else {
      // A run with errors says so in its headline and names the first error,
      // rather than reading "completed" like a good one.
      QString headline;
      QString second = line2;
      if (c.Errors >= 1) {
        headline = c.FilesProcessed == 0 ? _("Backup failed") : _("Backup completed with errors");
        // The synchronization warning keeps the second line if there is one; the first error is
        // named only when that line is free.
        if (!c.SyncErrors && !FRun.Log.FirstError().isEmpty())
          second = FRun.Log.FirstError();
      }
      ShowRunStatus(c.Errors >= 1 ? TResultStatus::psError : TResultStatus::psWarning,
                                    FStatusText + QStringLiteral(" - ") + copied, second, c.FilesProcessed,
                                    c.BytesProcessed, StatusColorError, headline);
    }
  }
}

void TRunClosingStage::WriteEventLogStatus()
{
  if (IsEventSourceRegistered(QStringLiteral("Tarnwick")))
    WriteEventLogEntry(QStringLiteral("Tarnwick"), TnEvent::ErrorType, 1, TnEvent::RunAborted, {FStatusText});
}

void TRunClosingStage::EndNetConnection()
{
  FRun.NetConnected = false;
  // Every share mounted for this run (its destination and its sources).
  for (const TNetDisconnection& m : CancelNetConnections()) {
    // A share mounted without a user name is logged under the current user.
    const QString user = m.User.isEmpty() ? CurUserName : m.User;
    if (m.Code == 0)
      FRun.WriteLine(
          TLogLevel::Short,
          TLogMarker::Section + SafeFormat(_("Connection as \"%1:s\" to \"%0:s\" was terminated"), {m.Share, user}));
    else
      FRun.WriteLine(
          TLogLevel::Short,
          TLogMarker::Error + SafeFormat(_("Error on terminating the connection as \"%1:s\" to \"%0:s\": %2:s"),
                                         {m.Share, user, SystemErrorText(m.Code)}));
  }
}

// Needs FStatusText from ShowFinalStatus and EndTime from Close.
void TRunClosingStage::WriteSummary()
{
  const TRunCounters& c = FRun.Counters;
  const QString head = QStringLiteral("  ") + _("Status: ");
  // As wide as the translated "Status: " label, so the following lines align in every language.
  const QString indent(head.size(), u' ');
  QStringList lines;
  lines << head + FStatusText + QStringLiteral(" - ") + _("Elapsed time: ") + ElapsedText(FRun.StartTime, FRun.EndTime);
  lines << indent + _("Backup: ") + FilesCopiedText(c.FilesCopied, c.FilesProcessed, c.BytesCopied, c.BytesProcessed);
  if (FRun.SyncApplies)
    lines << indent + _("Synchronization: ") + DeletedFilesText(c.SyncDeleted);
  // Not added to the mail line by line, because Finish hands the same text to SendMail through
  // FMailText.
  for (const QString& line : lines)
    FRun.WriteLine(TLogLevel::Short, line, false);
  FMailText = lines.join(QStringLiteral("\r\n"));
}

TBuResult TRunClosingStage::Finish()
{
  // The flag is a bit on top of the chosen end action. It must be removed before the range check
  // and the conversion below, which expect the bare action.
  if (FStatusResult & TStatusResult::ShowLogFlag) {
    if (FRun.Log.CurrentLogMode() != 0) {
      FRun.Log.FlushLogFile(TLogLevel::Short);
      FRun.Obs.ViewLog(FRun.Log.LastLogFile());
    } else {
      FRun.Ask({TMsgDialogType::mdtInformation, _("No log available!"), TMsgDlgBtn::mbOK});
    }
    FStatusResult &= ~TStatusResult::ShowLogFlag;
  }
  // Indexed by the distance from Shutdown, so the order must follow the TStatusResult values up to
  // Hibernate. N_ only marks the texts; _ translates them at use.
  static const char* const endActions[] = {N_("The system will be shut down!"), N_("The user will be logged off!"),
                                           N_("The system will enter the standby state!"),
                                           N_("The system will enter the hibernate state!")};
  if (FStatusResult >= TStatusResult::Shutdown && FStatusResult <= TStatusResult::Hibernate)
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Section + _(endActions[FStatusResult - TStatusResult::Shutdown]));
  // Counted errors do not make the run failed here: one that went through with three bad files
  // still moves the last backup time on.
  const bool failed = FRun.BuStatus != TBuStatus::bsOK || !FRun.FatalText.isEmpty();
  if (failed) {
    FRun.Task.RestoreEntryCounters();
  } else {
    // The start, not the end: a file changed while the run was going is then later than the
    // recorded time.
    FRun.Task.LastBackupTime = FRun.StartTime;
    FRun.Task.LastBuTime = DateTimeToDisplayStr(FRun.StartTime);
    if (FRun.Slot >= 1)
      FRun.SlotInfo.Schedule.LastZyk = FRun.SlotInfo.Schedule.AktZyk;
  }
  // The summary is already written by now, so this addition reaches only the status passed to
  // SendMail.
  if (FRun.Counters.PreFailed || FRun.Counters.PostFailed)
    FStatusText += QStringLiteral(" (") + _("External program failed") + u')';
  // A mail that cannot be sent is logged but does not change the result of the run. The line stays
  // out of the mail itself.
  try {
    FRun.SendMail(FMailText, FStatusText, FRun.Counters.Errors >= 1 || failed);
  } catch (const Exception& e) {
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + _("Sending mail") + QStringLiteral(" (") + e.Message() + u')',
                   false);
  }
  return ModalResultToBuResult(FStatusResult);
}

// Finish is not called from here, so the last backup time stays unchanged.
void TRunClosingStage::UnexpectedError(const QString& message)
{
  const QString text = _("Unexpected error during backup") + QStringLiteral(" (") + message + u')';
  try {
    FRun.WriteLine(TLogLevel::Short, TLogMarker::Error + text, false);
    // An earlier fatal text is kept as the first cause. It must be set before Close, where
    // ShowFinalStatus and StatusCode read it.
    if (FRun.FatalText.isEmpty())
      FRun.FatalText = text;
    // The status, the summary and the releases of a normal end; a closing
    // that failed itself is not tried again.
    Close();
  } catch (...) {
  }
  // Outside the try block, so the counters and the exit code are set even if logging or closing
  // threw.
  FRun.Task.RestoreEntryCounters();
  // Overrides whatever Close left, even the 5 of a cancelled run.
  FRun.ExitCode = 4;
}
