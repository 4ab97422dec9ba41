// The questions of the mail dialog as the program asks them.

#include "services/mail/forms/MailDialog.h"

#include "foundation/MessageBoxes.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Translation.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace {

bool AskLine(const QString& title, const QString& label, bool secret, QString& text)
{
  bool ok = false;
  const QString answer = QInputDialog::getText(QApplication::activeWindow(), title, label,
                                               secret ? QLineEdit::Password : QLineEdit::Normal, text, &ok);
  if (ok)
    text = answer;
  return ok;
}

bool AskNewPassword(const QString& title, int minLength, QString& password)
{
  QString first;
  QString second;
  for (;;) {
    if (!AskLine(title, _("New password:"), true, first) || !AskLine(title, _("Repeat password:"), true, second))
      return false;
    if (first != second)
      ErrorMessage(_("The passwords do not match!"));
    else if (first.size() < minLength)
      ErrorMessage(QString(_("The password must have at least %1 characters!")).arg(minLength));
    else
      break;
    first.clear();
    second.clear();
  }
  password = first;
  return true;
}

bool AskWithHistory(const QString& title, const QString& label, const QStringList& history, QString& text)
{
  if (history.isEmpty())
    return AskLine(title, label, false, text);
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
  p.AskPassword = [](const QString& title, QString& password) {
    return AskLine(title, _("Password:"), true, password);
  };
  p.AskNewPassword = AskNewPassword;
  p.AskText = AskWithHistory;
  p.SelectFiles = [](const QString& title, const QString& folder) {
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, folder, _("All files") + " (*)");
  };
  p.SelectPlaceholder = [](const QString&) {
    bool ok = false;
    const QString answer = QInputDialog::getItem(QApplication::activeWindow(), _("Insert placeholder"),
                                                 _("Placeholder:"), MailPlaceholders, 0, false, &ok);
    return ok ? answer : QString();
  };
  p.RemoveEntries = [](const QString& title, QStringList& entries) {
    bool ok = false;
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
