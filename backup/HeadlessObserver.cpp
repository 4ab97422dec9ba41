/*
 * Writes a run's start, progress, errors, unattended answers and final status as plain lines to
 * one stream, and answers questions without waiting. ShowProgress has to come before SetProgress,
 * because it sets the task name and starts the clock that spaces the progress lines.
 */
#include "backup/HeadlessObserver.h"
#include "foundation/MsgTypes.h"

namespace {

// Log lines of errors and cancels, and the end of a run.
bool ForStdErr(const QString& line)
{
  // The leading spaces are part of the marks, so LogLine tests the line before trimming it.
  return line.startsWith(QLatin1String("  *** ")) || line.startsWith(QLatin1String("  ==> "));
}

}  // namespace

THeadlessObserver::THeadlessObserver(FILE* err, int intervalMs) : FErr(err), FIntervalMs(intervalMs) {}

void THeadlessObserver::Print(const QString& line)
{
  if (!FErr)
    return;
  const QByteArray bytes = line.toUtf8();
  std::fprintf(FErr, "%s\n", bytes.constData());
  // Flushed per line, so a redirected stream shows it at once.
  std::fflush(FErr);
}

void THeadlessObserver::ShowProgress(const TProgressStart& start)
{
  FControl = start.Control;
  FTask = start.Task;
  // Started here, so the first progress line also waits a full interval: with 5000 ms, a call at
  // 4999 ms prints nothing.
  FSincePrint.start();
  Print(start.Task + QStringLiteral(" => ") + start.Destination);
}

void THeadlessObserver::CloseProgress()
{
  // The control is only borrowed and must not be used after the run.
  FControl = nullptr;
}

void THeadlessObserver::SetProgress(const TProgressValues& values)
{
  // A run that does not know its total yet has no percentage to show.
  if (values.TotalPercent < 0 || !FSincePrint.isValid() || FSincePrint.elapsed() < FIntervalMs)
    return;
  FSincePrint.restart();
  Print(QStringLiteral("%1: %2%").arg(FTask).arg(values.TotalPercent));
}

void THeadlessObserver::LogLine(const QString& line, int)
{
  if (ForStdErr(line))
    Print(line.trimmed());
}

TJobAnswer THeadlessObserver::Ask(const TJobQuestion& question, TModalResult& button)
{
  // The button is filled in although the answer is Nobody, so the caller can go on with the
  // default.
  button = UnattendedButton(question);
  Print(UnattendedAnswerLine(question.Text, button).trimmed());
  return TJobAnswer::Nobody;
}

TJobAnswer THeadlessObserver::AskPassword(const TPasswordQuestion& question, QString& password)
{
  // Emptied so that no earlier password remains in the caller's variable.
  password.clear();
  Print(UnattendedPasswordLine(question).trimmed());
  return TJobAnswer::Nobody;
}

int THeadlessObserver::ShowStatus(const TRunStatusView& view)
{
  FControl = nullptr;
  Print(view.Notice + QStringLiteral(": ") + view.Status1);
  if (!view.Status2.trimmed().isEmpty())
    Print(view.Status2);
  // Nobody can tick "Repeat" or pick another action.
  return view.Mode == TResultStatus::psCancel ? TStatusResult::Cancelled
                                              : ActionIndexToModalResult(view.SelectedAction);
}
