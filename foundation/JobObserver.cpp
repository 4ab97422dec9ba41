/*
 * Supplies the answers for a job when nobody is there to ask: a question gets its unattended
 * button, a password request an empty password. Confirm, ShowError and ShowInfo go through Choose,
 * which calls Ask.
 */
#include "foundation/JobObserver.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"

TModalResult UnattendedButton(const TJobQuestion& question)
{
  return MsgBoxUnattendedResult(MsgBoxLayout(question.Type, question.DefaultButton));
}

TJobAnswer AnswerOfButton(TModalResult button)
{
  switch (button) {
  // mrNone, the value Choose starts with, counts as Cancel; a button not listed here means Ok.
  case TModalResult::mrCancel:
  case TModalResult::mrAbort:
  case TModalResult::mrNone: return TJobAnswer::Cancel;
  case TModalResult::mrIgnore: return TJobAnswer::Skip;
  default: return TJobAnswer::Ok;
  }
}

TJobAnswer TJobObserver::Ask(const TJobQuestion& question, TModalResult& button)
{
  button = UnattendedButton(question);
  return TJobAnswer::Nobody;
}

TJobAnswer TJobObserver::AskPassword(const TPasswordQuestion& question, QString& password)
{
  (void)question;
  password.clear();
  return TJobAnswer::Nobody;
}

TModalResult TJobObserver::Choose(const TJobQuestion& question)
{
  // Stays the result if Ask sets no button.
  TModalResult button = TModalResult::mrNone;
  Ask(question, button);
  return button;
}

bool TJobObserver::Confirm(const QString& text)
{
  // Only mrYes confirms; mrNone counts as no.
  return Choose({TMsgDialogType::mdtConfirm, text, TMsgDlgBtn::mbYes}) == TModalResult::mrYes;
}

void TJobObserver::ShowError(const QString& text)
{
  Choose({TMsgDialogType::mdtError, text, TMsgDlgBtn::mbOK});
}

void TJobObserver::ShowInfo(const QString& text, int delay)
{
  Choose({TMsgDialogType::mdtInformation, text, TMsgDlgBtn::mbOK, delay});
}
