/*
 * Carries one run through its log section, its report mail and its final status. Begin has to come
 * first, since it takes the start time and, when a mail mode is set, makes the mail that Line and
 * Send look for. End or Unexpected then leaves the closing line in ResultLine, and Send hands that
 * line to the mail. TToolRun and the report keep references to the log, observer and settings, so
 * these must outlive them.
 */
#include "restore/ToolRun.h"

#include "backup/ReportMail.h"
#include "backup/RunLog.h"
#include "backup/RunObserver.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextFilter.h"
#include "foundation/Translation.h"
#include "restore/ToolJobs.h"
#include "services/mail/Mailer.h"

TToolRunReport::TToolRunReport(TRunLog& log, TRunObserver& observer, const TTnSettings& settings, TMailMode mailMode)
    : FLog(log), FObs(observer), FSettings(settings), FMailMode(mailMode)
{
}

// Defined here because the header only declares TmMailer and TReportMail, and the unique_ptr
// members need the complete types to delete them.
TToolRunReport::~TToolRunReport() = default;

void TToolRunReport::Begin(const QString& header, const QString& action)
{
  FStartTime = NowDateTime();
  FLog.BeginLog(FStartTime, header);
  if (FMailMode == TMailMode::mmNone)
    return;
  // The mail is built on the mailer, so the mailer comes first; as the member declared earlier it
  // is also destroyed later.
  FMailer = MakeProgramMailer();
  FMail = MakeRunReportMail(*FMailer, FLog, FSettings, FObs);
  FMail->InitMail(FMailMode, FStartTime, action, header);
}

void TToolRunReport::Line(const QString& text, bool toMail)
{
  FLog.WriteToLog(TLogLevel::Short, text);
  if (toMail && FMail)
    FMail->AddToMail(FMailMode, text);
}

void TToolRunReport::SelectionLine(const QString& ageText, const TTextFilter& filter)
{
  // For a filter in use the line reads "  Selection: age [filter description]"; with fmOff the
  // brackets are left out.
  QString selection = QStringLiteral("  ") + _("Selection: ") + ageText;
  if (filter.Mode() != TFilterMode::fmOff)
    selection += QStringLiteral(" [") + FilterDescription(filter) + u']';
  FLog.WriteToLog(TLogLevel::Short, selection);
}

void TToolRunReport::End(const QString& status, const QString& counts)
{
  FLog.WriteErrorSummary();
  Line(TLogMarker::Section + _("End") + QStringLiteral(": ") + TimeStampToStr(NowDateTime()));
  // With status "OK" and counts "3 files" this gives "  Status: OK (3 files)".
  ResultLine = QStringLiteral("  ") + _("Status: ") + status + QStringLiteral(" (") + counts + u')';
  Line(ResultLine);
  // Whole on disk before the status view waits for its reader.
  FLog.FlushLogFile(0);
}

void TToolRunReport::ShowLogWhenAsked(int statusResult)
{
  if ((statusResult & TStatusResult::ShowLogFlag) == 0)
    return;
  // Flushed again, as lines may have been written since End and the viewer opens the file itself.
  FLog.FlushLogFile(0);
  FObs.ViewLog(FLog.LastLogFile());
}

void TToolRunReport::Send(const TMailData& mailData, const QString& jobName, const QString& subject,
                          const QString& status, bool interactive)
{
  // FMail is null when the mail mode is mmNone.
  if (!FMail) {
    FLog.CloseTempCopy();
    return;
  }
  FMail->SendMail(FMailMode, mailData, FStartTime, NowDateTime(), jobName, subject, ResultLine,
                  QStringLiteral("  ") + _("Status: ") + status, MailError, interactive);
}

TToolRun::TToolRun(TRunLog& log, TRunObserver& observer, TRunControl& control, const TTnSettings& settings)
    : FLog(log), FObs(observer), FControl(control), FSettings(settings)
{
}

void TToolRun::Unexpected(TToolRunReport& report, const std::exception& e)
{
  FObs.CloseProgress();
  FStatusText = _("Unexpected error");
  // Written to the log directly and not through Line; the mail gets this text as the ResultLine
  // that Send passes.
  report.ResultLine =
      TLogMarker::Error + _("Unexpected error") + QStringLiteral(" (") + QString::fromUtf8(e.what()) + u')';
  FLog.WriteToLog(TLogLevel::Short, report.ResultLine);
  FExitCode = 4;
}

void TToolRun::ForEachDriveFolder(const QStringList& names, const QString& mask,
                                  const std::function<void(const QString& name, const QString& root)>& visit) const
{
  for (const QString& name : names) {
    // Tested before each name only, so a visit under way is not interrupted here.
    if (FControl.CancelRequested())
      return;
    const QString root = DriveFolderRoot(name, mask);
    if (!root.isEmpty())
      visit(name, root);
  }
}

void TToolRun::ShowRunProgress(const TToolRunState& s, const QString& task, const QString& description,
                               const QString& destination)
{
  // s.Wait holds its value only after TToolRunState::Start; before that it is 0.
  TProgressStart start;
  start.Task = task;
  start.Description = description;
  start.Destination = destination;
  start.Options = {TProgressOption::poAction, TProgressOption::poPause};
  start.SelectedAction = SelectedAction;
  start.Wait = s.Wait;
  start.Control = &FControl;
  FObs.ShowProgress(start);
}
