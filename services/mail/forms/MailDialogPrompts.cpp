// The questions of the mail dialog as the program asks them.

#include "services/mail/forms/MailDialog.h"

#include "foundation/MessageBoxes.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Translation.h"
#include "ui/PasswordDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace {

// The text is both the preset and the answer. getText returns an empty string on Cancel, so it is
// stored only after OK.
bool AskLine(const QString& title, const QString& label, QString& text)
{
  bool ok = false;
  const QString answer = QInputDialog::getText(QApplication::activeWindow(), title, label, QLineEdit::Normal, text, &ok);
  if (ok)
    text = answer;
  return ok;
}

bool AskWithHistory(const QString& title, const QString& label, const QStringList& history, QString& text)
{
  // With nothing to choose from, a plain input line takes the place of the list.
  if (history.isEmpty())
    return AskLine(title, label, text);
  // The current text moves to the front so that index 0 preselects it, and its older copies are
  // removed so that it shows once: history a, b, c with text b gives b, a, c.
  QStringList items = history;
  items.removeAll(text);
  items.prepend(text);
  bool ok = false;
  const QString answer = QInputDialog::getItem(QApplication::activeWindow(), title, label, items, 0, true, &ok);
  if (ok)
    text = answer;
  return ok;
}

}  // namespace

TMailDialogPrompts DefaultMailDialogPrompts()
{
  TMailDialogPrompts p;
  // A login password is the account's: any length is taken.
  p.AskPassword = [](const QString& title, QString& password) {
    // Emptied before the prompt opens, so the caller's old value is gone even after a Cancel.
    password.clear();
    return InputNewPasswordAt(MainFormCenter, title, password, false, false, 0);
  };
  p.AskNewPassword = [](const QString& title, int minLength, QString& password) {
    password.clear();
    return InputNewPasswordAt(MainFormCenter, title, password, true, false, minLength);
  };
  p.AskText = AskWithHistory;
  p.SelectFiles = [](const QString& title, const QString& folder) {
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, folder, _("All files") + " (*)");
  };
  p.SelectPlaceholder = [](const QString&) {
    bool ok = false;
    // The list is not editable, so the answer can only be an entry of MailPlaceholders.
    const QString answer = QInputDialog::getItem(QApplication::activeWindow(), _("Insert placeholder"),
                                                 _("Placeholder:"), MailPlaceholders, 0, false, &ok);
    // After Cancel getItem still returns the preselected entry, so ok alone tells a choice from a
    // Cancel.
    return ok ? answer : QString();
  };
  p.RemoveEntries = [](const QString& title, QStringList& entries) {
    bool ok = false;
    // One call removes one text, together with its duplicates in the list.
    const QString entry = QInputDialog::getItem(QApplication::activeWindow(), title, _("Remove entry:"), entries,
                                                0, false, &ok);
    if (ok)
      entries.removeAll(entry);
    return ok;
  };
  p.ShowTestResult = [](bool success, const QString& text) {
    if (success)
      InfoMessage(text);
    else
      ErrorMessage(text);
  };
  return p;
}
