/*
 * Puts the questions, the log lines and the worker runs of a restore through one context. A
 * question goes to the window's own prompt when one is set, else to the observer, and an answer
 * given with nobody present is logged. RunContextWorker ties a worker to the run's control and
 * blocks until it ends.
 */
#include "restore/RestoreContext.h"

#include "backup/CopyControl.h"
#include "backup/RunLog.h"
#include "foundation/MsgTypes.h"
#include "transfer/CopyThreads.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

TJobAnswer TRestoreContext::AskPassword(const QString& prompt, bool skipAllowed, QString& password)
{
  TPasswordQuestion question;
  question.Title = Caption;
  question.Prompt = prompt;
  if (Prompts.Password) {
    // Only a prompt of the window's own learns that a skip is allowed.
    question.SkipAllowed = skipAllowed;
    return Prompts.Password(question, password);
  }
  if (Observer.Unattended()) {
    LogLine(TLogLevel::Short, UnattendedPasswordLine(question));
    return TJobAnswer::Nobody;
  }
  // The main program's box has no Skip: anything but a password cancels.
  return Observer.AskPassword(question, password) == TJobAnswer::Ok ? TJobAnswer::Ok : TJobAnswer::Cancel;
}

bool TRestoreContext::ConfirmOutsideLink(const QString& linkPath, const QString& target)
{
  if (Prompts.OutsideLink)
    return Prompts.OutsideLink(linkPath, target);
  TJobQuestion question;
  question.Type = TMsgDialogType::mdtConfirm;
  question.Text = SafeFormat(_("The link \"%s\" points outside the restored folder to \"%s\".\r\n"
                               "Create it all the same?"),
                             {linkPath, target});
  question.DefaultButton = TMsgDlgBtn::mbNo;
  const TModalResult answer = Observer.Choose(question);
  // An unattended observer has answered too; the log line keeps the question and that answer
  // together.
  if (Observer.Unattended())
    LogLine(TLogLevel::Short, UnattendedAnswerLine(question.Text, answer));
  return answer == TModalResult::mrYes;
}

void TRestoreContext::LogLine(int level, const QString& text) const
{
  if (Log)
    Log->WriteToLog(level, text);
  Observer.LogLine(text, level);
}

void TRestoreContext::LogError(int level, const QString& text, const QString& detail) const
{
  if (Log)
    Log->WriteErrorToLog(level, TLogGroup::Restore, text, detail, QString());
  // The observer's copy gets the text with the error marker, but not the detail.
  Observer.LogLine(TLogMarker::Error + text, level);
}

void ShowFileProgress(TRunObserver& observer, const TCopyProgressView& view)
{
  TProgressValues values;
  values.FilePercent = view.StepPercent;
  values.FileSize = view.StepSize;
  values.Speed = view.Speed;
  observer.SetProgress(values);
}

TResult<void> RunContextWorker(TRestoreContext& context, TCopyThread& worker)
{
  // The control lives on this stack frame and the worker reports to it, so the wait below must be
  // over before this returns. Both handlers are set before Start, so that no early progress is
  // missed.
  TCopyControl control(TCopyControlSettings{.CopyTimeout = 0}, &context.Control);
  TRunObserver& observer = context.Observer;
  control.SetOnView([&observer](const TCopyProgressView& view) { ShowFileProgress(observer, view); });
  worker.SetOnProgress(control.ProgressHandler());
  control.BeginCopy();
  worker.Start();
  int ratio = 0;
  QString errText;
  if (const int result = control.WaitForCopy(worker, errText, ratio); result != 0)
    return TResult<void>::Failed(result, errText);
  return {};
}
