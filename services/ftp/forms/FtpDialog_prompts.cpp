// The questions of the FTP dialogs as the program asks them: the kit's dialogs.

#include "services/ftp/forms/FtpDialog.h"

#include "foundation/MessageBoxes.h"
#include "foundation/StringList.h"
#include "foundation/Translation.h"
#include "ui/EditListDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/PlaceHolderDialog.h"

// Fills a table of callbacks with the program's real modal dialogs, so that an FTP dialog asks
// through its own table and a caller can replace single entries. Both password callbacks empty the
// caller's string before they ask, so that no earlier text reaches the prompt. RemoveEntries works
// on a list of its own and assigns entries only after the dialog is confirmed; a cancel leaves
// them as they were.
TFtpDialogPrompts DefaultFtpDialogPrompts()
{
  TFtpDialogPrompts p;
  p.AskNewPassword = [](const QString& title, QString& password) {
    password.clear();
    return InputNewPasswordAt(MainFormCenter, title, password, true, false, 0);
  };
  p.AskPassword = [](const QString& title, const QString& text, QString& password) {
    password.clear();
    return AskPasswordAt(MainFormCenter, title, text, password);
  };
  p.SelectPlaceholder = [] { return SelectPlaceholder(MainFormCenter, TPhType::ptPath, QString()); };
  p.RemoveEntries = [](const QString& title, QStringList& entries) {
    TStringList list(entries);
    if (!RemoveListEntries(MainFormCenter, _("FTP connection settings"), title, list))
      return false;
    entries = list.Texts();
    return true;
  };
  p.EditProxy = [](TFtpProxyParams& proxy) { return EditFtpProxy(proxy, false); };
  p.SelectDirectory = [](const TFtpParams& par, QString& subDir) { return SelectFtpDirectory(par, subDir); };
  p.ShowError = [](const QString& text) { ErrorMessage(text); };
  return p;
}
