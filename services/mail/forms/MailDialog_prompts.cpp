// The questions of the mail dialog as the program asks them: the kit's
// dialogs.

#include "services/mail/forms/MailDialog.h"

#include "foundation/MessageBoxes.h"
#include "foundation/StringList.h"
#include "foundation/Translation.h"
#include "ui/EditListDialog.h"
#include "ui/InputTextDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/PlaceHolderDialog.h"

#include <QApplication>
#include <QFileDialog>

TMailDialogPrompts DefaultMailDialogPrompts()
{
  TMailDialogPrompts p;
  // A login password is the account's: any length is taken.
  p.AskPassword = [](const QString& title, QString& password) {
    // The old value is cleared before the prompt opens, so a Cancel does not bring it back.
    password.clear();
    return InputNewPasswordAt(MainFormCenter, title, password, false, false, 0);
  };
  p.AskNewPassword = [](const QString& title, int minLength, QString& password) {
    password.clear();
    // Unlike the login prompt, this one passes the caller's minimum length on, where the other
    // passes 0.
    return InputNewPasswordAt(MainFormCenter, title, password, true, false, minLength);
  };
  p.AskText = [](const QString& title, const QString& label, QStringList* history, QString& text) {
    // Inside the lambda AskText is the free function, not the member being set. A null history
    // selects the prompt without a list.
    if (!history)
      return AskText(MainFormCenter, title, label, false, text);
    return AskTextWithHistory(MainFormCenter, title, label, false, QString(), history, false, text);
  };
  p.SelectFiles = [](const QString& title, const QString& folder) {
    // Cancel gives an empty list, which the caller can treat like a choice of no files.
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, folder, _("All files") + " (*)");
  };
  p.SelectPlaceholder = [](const QString& action) {
    return SelectPlaceholder(MainFormCenter, TPhType::ptMail, action);
  };
  p.RemoveEntries = [](const QString& title, QStringList& entries) {
    // The dialog works on a copy. The entries are replaced only after OK, so a Cancel leaves the
    // caller's list as it was.
    TStringList list(entries);
    if (!RemoveListEntries(MainFormCenter, _("E-Mail configuration"), title, list))
      return false;
    entries = list.Texts();
    return true;
  };
  p.ShowTestResult = [](bool success, const QString& text) {
    if (success)
      InfoMessage(text);
    else
      ErrorMessage(text);
  };
  return p;
}
