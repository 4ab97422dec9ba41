#pragma once
// brisken::TMailDialog: the starter's own dialog for its error-mail
// settings (brisken::TMailData): server, port, account and password,
// sender, reply address, recipients, subject, TLS mode, communication log
// and the switch that enables the mail.
//
// The server and user boxes and the address history keep their histories
// in the main program's settings file (sections "SmtpServer", "MailUser"
// with keys "History0"..., "MailTo" with "Address0"...), the same histories
// the main program's mail dialog uses; they are loaded once and written
// back by SaveHistories or when the dialog is destroyed. The password is
// edited only through its prompt and shown as circles; one longer than the
// settings file holds is refused, never cut. GUI thread only.

#include "programs/brisken/BriskenSettings.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TRangeEdit;

namespace brisken {

// The questions the dialog asks; the defaults show the kit's dialogs, a
// test puts its answers in. Each returns false on Cancel.
struct TMailDialogPrompts {
  std::function<bool(const QString& title, QString& password)> AskPassword;
  // One address with the address history (on OK it holds the entries, the
  // new text first).
  std::function<bool(const QString& title, const QString& label, QStringList& history, QString& text)> AskAddress;
  std::function<bool(const QString& question)> Confirm;
  std::function<void(const QString& text)> Error;
};
TMailDialogPrompts DefaultMailDialogPrompts();

class TMailDialog : public QDialog {
  Q_OBJECT
public:
  explicit TMailDialog(QWidget* parent = nullptr);
  // Writes the histories back unless SaveHistories ran (a failure is logged).
  ~TMailDialog() override;

  // Only the first call with a name counts.
  void LoadFromIni(const QString& iniName);
  // Raises as the ini file does.
  void SaveHistories();
  // prompt: the caption of the enabling box, which is hidden when empty;
  // showPwd shows the box that shows the password. True and the edited
  // record on OK; false and the record unchanged on Cancel.
  bool Execute(const QString& prompt, bool showPwd, TMailData& mailDat);

  TMailDialogPrompts Prompts;
  const QStringList& AddressHistory() const { return FAddressHistory; }

  QComboBox* cbServer;
  TRangeEdit* edPort;
  QComboBox* cbUser;
  QLineEdit* edSmtpPwd;
  QToolButton* bbPassword;
  QCheckBox* cbShowPwd;
  QComboBox* cbSender;
  QComboBox* cbReply;
  QListWidget* lbRecipients;
  QPushButton* btnAdd;
  QPushButton* btnRemove;
  QPushButton* btnEdit;
  QLineEdit* edSubject;
  QCheckBox* cbMailLog;
  QComboBox* cbSecure;
  QCheckBox* cbMail;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void accept() override;

private:
  void BuildControls();
  void ShowPassword();
  void bbPasswordClick();
  void btnAddClick();
  void btnEditClick();
  void btnRemoveClick();
  void cbSecureCloseUp(int index);
  bool FormCloseQuery();
  QString RecipientsText() const;

  QString FIniName;
  QString MailPwd;
  QStringList FAddressHistory;
  TSecTransfer fSecureMode = TSecTransfer::stNone;
  bool FSaved = false;
};

}  // namespace brisken
