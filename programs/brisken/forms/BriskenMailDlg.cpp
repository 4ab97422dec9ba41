/*
 * Edits one mail record in a modal dialog and keeps the server, user and address histories around
 * it. LoadFromIni comes first, as Execute fills its lists from the loaded histories; Execute then
 * copies the record into the controls and copies it back only after acceptance. Two values live
 * outside the controls: the password in MailPwd, of which the field shows just a picture, and the
 * TLS mode in fSecureMode, which tells a real change of mode from a repeated choice. OK passes
 * through accept and FormCloseQuery, and the button handlers ask their questions through Prompts,
 * so they can be replaced.
 */
#include "programs/brisken/forms/BriskenMailDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/StringList.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/mail/MailTypes.h"
#include "ui/InputTextDialog.h"
#include "ui/ListControls.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace brisken {

namespace {

const QString ServerSection = QStringLiteral("SmtpServer");
const QString UserSection = QStringLiteral("MailUser");
const QString AddressSection = QStringLiteral("MailTo");
const QString AddressPrefix = QStringLiteral("Address");
// Serves as the number of entries kept and also as the number of rows a box shows when opened.
constexpr int ComboHistoryCount = 15;
constexpr int AddressHistoryCount = 50;
// The usual port for mail submission with TLS from the first byte. The other modes begin on a
// plain connection or stay on one, and cbSecureCloseUp gives them the port below.
constexpr int ImplicitTlsPort = 465;
constexpr int SmtpPort = 25;

QComboBox* HistoryBox(QWidget* parent, const char* name)
{
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setMaxVisibleItems(ComboHistoryCount);
  // Typed text does not enter the list on Enter, which keeps the server and user lists as they
  // were loaded.
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

// Replaces the list and then the text. The order matters: adding items to an empty box selects the
// first one, which would overwrite a text set earlier and show an old entry in place of the
// record's value.
void SetBoxList(QComboBox* box, const QStringList& items, const QString& text)
{
  box->clear();
  box->addItems(items);
  box->setEditText(text);
}

}  // namespace

TMailDialogPrompts DefaultMailDialogPrompts()
{
  TMailDialogPrompts p;
  // The account's password: any length the settings file can hold.
  p.AskPassword = [](const QString& title, QString& password) {
    // The prompt starts empty, so the present password is never offered for editing.
    password.clear();
    return InputNewPasswordAt(MainFormCenter, title, password, false, false, 0);
  };
  p.AskAddress = [](const QString& title, const QString& label, QStringList& history, QString& text) {
    return AskTextWithHistory(MainFormCenter, title, label, false, QString(), &history, false, text);
  };
  p.Confirm = [](const QString& question) { return ConfirmMessage(question); };
  p.Error = [](const QString& text) { ErrorMessage(text); };
  return p;
}

TMailDialog::TMailDialog(QWidget* parent) : QDialog(parent), Prompts(DefaultMailDialogPrompts())
{
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(_("Mail settings"));
  BuildControls();
}

// Writes the histories if a file was named and no save has completed. A standard exception is
// logged here, because it must not leave a destructor.
TMailDialog::~TMailDialog()
{
  if (FSaved || FIniName.isEmpty())
    return;
  try {
    SaveHistories();
  } catch (const std::exception& e) {
    qWarning("mail histories not saved: %s", e.what());
  }
}

void TMailDialog::BuildControls()
{
  auto* grid = new QGridLayout;
  int row = 0;
  // Adds one labelled row and moves on to the next. The field takes columns 1 and 2, or column 1
  // alone when an extra control, such as the password button, needs column 2. The counter is
  // captured by reference, so rows placed by hand in between must advance it too.
  const auto addRow = [&](const QString& label, QWidget* field, QWidget* extra = nullptr) {
    auto* l = new QLabel(label, this);
    l->setBuddy(field);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1, 1, extra ? 1 : 2);
    if (extra)
      grid->addWidget(extra, row, 2);
    ++row;
  };
  cbServer = HistoryBox(this, "cbServer");
  edPort = new TRangeEdit(this);
  edPort->setObjectName(QStringLiteral("edPort"));
  edPort->SetMinValue(1);
  edPort->SetMaxValue(32767);
  edPort->SetValue(SmtpPort);
  // Room for six digits and 24 pixels for the frame, enough for the five digits of the largest
  // value.
  edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 24);
  addRow(_("SMTP server:"), cbServer);
  addRow(_("Port:"), edPort);
  cbUser = HistoryBox(this, "cbUser");
  addRow(_("User name:"), cbUser);
  edSmtpPwd = new QLineEdit(this);
  edSmtpPwd->setObjectName(QStringLiteral("edSmtpPwd"));
  // The field only displays; a typed character would change the circles but not MailPwd.
  edSmtpPwd->setReadOnly(true);
  edSmtpPwd->setFocusPolicy(Qt::NoFocus);
  edSmtpPwd->setToolTip(_("Click button to enter password"));
  bbPassword = new QToolButton(this);
  bbPassword->setObjectName(QStringLiteral("bbPassword"));
  bbPassword->setText(QStringLiteral("…"));
  bbPassword->setToolTip(_("Enter password"));
  addRow(_("Password:"), edSmtpPwd, bbPassword);
  cbShowPwd = new QCheckBox(_("Show password"), this);
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  grid->addWidget(cbShowPwd, row++, 1, 1, 2);
  cbSender = HistoryBox(this, "cbSender");
  addRow(_("Sender:"), cbSender);
  cbReply = HistoryBox(this, "cbReply");
  addRow(_("Reply-To:"), cbReply);

  lbRecipients = new QListWidget(this);
  lbRecipients->setObjectName(QStringLiteral("lbRecipients"));
  btnAdd = new QPushButton(_("Add recipient"), this);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnRemove = new QPushButton(_("Remove recipient"), this);
  btnRemove->setObjectName(QStringLiteral("btnRemove"));
  btnEdit = new QPushButton(_("Edit recipient"), this);
  btnEdit->setObjectName(QStringLiteral("btnEdit"));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnEdit);
  buttons->addWidget(btnRemove);
  buttons->addStretch();
  auto* recipients = new QHBoxLayout;
  recipients->addWidget(lbRecipients, 1);
  recipients->addLayout(buttons);
  auto* recipientsLabel = new QLabel(_("Recipients:"), this);
  recipientsLabel->setBuddy(lbRecipients);
  grid->addWidget(recipientsLabel, row, 0, Qt::AlignTop);
  grid->addLayout(recipients, row++, 1, 1, 2);
  edSubject = new QLineEdit(this);
  edSubject->setObjectName(QStringLiteral("edSubject"));
  addRow(_("Subject:"), edSubject);
  cbMailLog = new QCheckBox(_("Write communication log to file"), this);
  cbMailLog->setObjectName(QStringLiteral("cbMailLog"));
  grid->addWidget(cbMailLog, row++, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* secure = new QGroupBox(_("Use secure data connection"), this);
  cbSecure = new QComboBox(secure);
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  // The order must match the numeric values of the enumeration: Execute uses the mode as an index
  // and cbSecureCloseUp turns the index back into a mode. A mode inserted in just one of the two
  // places would select the wrong entry.
  for (TSecTransfer m : {TSecTransfer::stNone, TSecTransfer::stExplicit, TSecTransfer::stRequired, TSecTransfer::stImplicit})
    cbSecure->addItem(SecureModeCaption(m));
  auto* secureLayout = new QVBoxLayout(secure);
  secureLayout->addWidget(cbSecure);
  cbMail = new QCheckBox(_("Enable mail delivery"), this);
  cbMail->setObjectName(QStringLiteral("cbMail"));

  auto* box = new QDialogButtonBox(this);
  OKBtn = box->addButton(_("OK"), QDialogButtonBox::AcceptRole);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = box->addButton(_("Cancel"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(secure);
  layout->addWidget(cbMail);
  layout->addWidget(box);

  // Goes to the class's own accept, so OK cannot close the dialog before the entries were checked.
  connect(box, &QDialogButtonBox::accepted, this, &TMailDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TMailDialog::reject);
  connect(bbPassword, &QToolButton::clicked, this, [this] { bbPasswordClick(); });
  connect(cbShowPwd, &QCheckBox::toggled, this, [this] { ShowPassword(); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, [this] { btnEditClick(); });
  // This signal comes only from a choice by the user. Setting the index in Execute does not raise
  // it, so a stored port such as 587 is not replaced by a default while the record is loaded.
  connect(cbSecure, &QComboBox::activated, this, [this](int index) { cbSecureCloseUp(index); });
}

void TMailDialog::LoadFromIni(const QString& iniName)
{
  // A later call must not reload, since it would discard addresses collected since the first one.
  // An empty name does not count as that first call.
  if (!FIniName.isEmpty() || iniName.isEmpty())
    return;
  FIniName = iniName;
  LoadComboHistory(iniName, ServerSection, cbServer, ComboHistoryCount, false);
  LoadComboHistory(iniName, UserSection, cbUser, ComboHistoryCount, false);
  TStringList list;
  LoadHistoryListFromFile(iniName, AddressSection, AddressPrefix, list, AddressHistoryCount, false);
  // Kept as a plain list rather than in a box, because the sender box, the reply box and the
  // recipient prompts all draw on it.
  FAddressHistory = list.Texts();
}

void TMailDialog::SaveHistories()
{
  if (FIniName.isEmpty())
    return;
  // Nothing to keep: the main program's settings file is not made for it.
  if (!QFileInfo::exists(FIniName) && cbServer->count() == 0 && cbUser->count() == 0 && FAddressHistory.isEmpty()) {
    // Counts as saved, so the destructor does not repeat the test.
    FSaved = true;
    return;
  }
  // Only the loaded histories go back: names typed here stay out of them.
  SaveComboHistory(FIniName, ServerSection, true, cbServer, ComboHistoryCount, false);
  SaveComboHistory(FIniName, UserSection, true, cbUser, ComboHistoryCount, false);
  SaveHistoryListToFile(FIniName, AddressSection, AddressPrefix, true, TStringList(FAddressHistory),
                        AddressHistoryCount, false);
  // Reached only when all three histories were written; after an exception the destructor tries
  // again.
  FSaved = true;
}

// Fills the controls, runs the dialog and transfers the result. The record is not touched before
// acceptance, so a cancelled dialog needs no undo. Nothing is written to the settings file here;
// addresses that were used go into FAddressHistory and reach the file with SaveHistories.
bool TMailDialog::Execute(const QString& prompt, bool showPwd, TMailData& mailDat)
{
  cbShowPwd->setVisible(showPwd);
  // Each run starts with the password hidden, even if the last one ended with it shown.
  cbShowPwd->setChecked(false);
  cbMail->setText(prompt);
  cbMail->setVisible(!prompt.isEmpty());
  // The histories stay as loaded; only the texts show the record.
  const QStringList servers = ComboItems(cbServer).Texts();
  const QStringList users = ComboItems(cbUser).Texts();
  SetBoxList(cbServer, servers, mailDat.SMTP);
  SetBoxList(cbUser, users, mailDat.Username);
  MailPwd = mailDat.Password;
  // Called explicitly, since unchecking the box above redraws the field only if it was checked,
  // and then still with the previous password.
  ShowPassword();
  SetBoxList(cbSender, FAddressHistory, mailDat.Sender);
  SetBoxList(cbReply, FAddressHistory, mailDat.ReplyTo);
  lbRecipients->clear();
  lbRecipients->addItems(CommaTextToList(mailDat.Recipients));
  fSecureMode = mailDat.SecureMode;
  // Relies on the order in which BuildControls added the modes.
  cbSecure->setCurrentIndex(int(fSecureMode));
  edPort->SetValue(mailDat.Port);
  edSubject->setText(mailDat.Subject);
  cbMailLog->setChecked(mailDat.WriteLog);
  cbMail->setChecked(mailDat.Enabled);
  if (exec() != QDialog::Accepted)
    return false;
  mailDat.SMTP = cbServer->currentText().trimmed();
  mailDat.Port = int(edPort->Value());
  mailDat.Username = cbUser->currentText().trimmed();
  mailDat.Password = MailPwd;
  mailDat.Sender = cbSender->currentText().trimmed();
  // Sender and reply address are added to one working copy, which then replaces the member, so
  // both are offered the next time in either box.
  TStringList history(FAddressHistory);
  AddToHistory(history, mailDat.Sender);
  mailDat.ReplyTo = cbReply->currentText().trimmed();
  AddToHistory(history, mailDat.ReplyTo);
  FAddressHistory = history.Texts();
  mailDat.Recipients = RecipientsText();
  // Taken from the member, which cbSecureCloseUp keeps in step with the box.
  mailDat.SecureMode = fSecureMode;
  mailDat.Subject = edSubject->text();
  mailDat.WriteLog = cbMailLog->isChecked();
  mailDat.Enabled = cbMail->isChecked();
  return true;
}

void TMailDialog::accept()
{
  if (FormCloseQuery())
    QDialog::accept();
}

// Requires a server and at least one recipient, and reports only the first of these that is
// missing. The other fields are accepted as they are.
bool TMailDialog::FormCloseQuery()
{
  if (cbServer->currentText().trimmed().isEmpty()) {
    Prompts.Error(_("Please specify an SMTP server!"));
    cbServer->setFocus();
    return false;
  }
  if (lbRecipients->count() == 0) {
    Prompts.Error(_("Please specify at least one recipient!"));
    // Opens the address prompt at once. The result is still false, even if an address was entered,
    // so the user has to press OK again.
    btnAddClick();
    return false;
  }
  return true;
}

// The reverse of the split in Execute: the list's rows, in their order, become one comma text.
QString TMailDialog::RecipientsText() const
{
  QStringList items;
  for (int i = 0; i < lbRecipients->count(); ++i)
    items << lbRecipients->item(i)->text();
  return ListToCommaText(items);
}

// Redraws the field from MailPwd and must run after each change of it or of the check box. A
// password of 8 characters appears as 8 circles, so its length stays visible.
void TMailDialog::ShowPassword()
{
  edSmtpPwd->setText(cbShowPwd->isChecked() ? MailPwd : RepeatChar(QChar(0x25CF), int(MailPwd.size())));
}

void TMailDialog::bbPasswordClick()
{
  // A local variable takes the answer, so that neither Cancel nor a refused password disturbs the
  // one in use.
  QString password;
  if (!Prompts.AskPassword(windowTitle(), password))
    return;
  // The limit is in bytes, not characters, so a password with accented letters can reach it sooner
  // than its length suggests.
  if (!PasswordFits(password)) {
    Prompts.Error(SafeFormat(_("The password is longer than %d bytes and cannot be stored"), {MaxPasswordBytes()}));
    return;
  }
  MailPwd = password;
  ShowPassword();
}

void TMailDialog::btnAddClick()
{
  QString address;
  // The prompt works on a copy of the history, which is taken over only after OK. That happens
  // before the address is examined, so the history changes even when the address turns out to be
  // blank or already listed.
  QStringList history = FAddressHistory;
  if (!Prompts.AskAddress(_("New mail recipient"), _("Address:"), history, address))
    return;
  FAddressHistory = history;
  address = address.trimmed();
  if (address.isEmpty())
    return;
  // An address that differs from an existing row only in upper and lower case counts as the same
  // one, and the list stays unchanged without a message.
  for (int i = 0; i < lbRecipients->count(); ++i)
    if (lbRecipients->item(i)->text().compare(address, Qt::CaseInsensitive) == 0)
      return;
  lbRecipients->addItem(address);
  // Selects the new row, so that Edit and Remove apply to it directly.
  lbRecipients->setCurrentRow(lbRecipients->count() - 1);
}

// Replaces the text of the current row in place, which keeps its position; without a current row
// nothing happens. It also serves a double click on the list. A blank answer leaves the old
// address, as rows are taken away only through btnRemoveClick.
void TMailDialog::btnEditClick()
{
  QListWidgetItem* item = lbRecipients->currentItem();
  if (!item)
    return;
  QString address = item->text();
  QStringList history = FAddressHistory;
  if (!Prompts.AskAddress(_("Edit mail recipient"), _("Address:"), history, address))
    return;
  FAddressHistory = history;
  if (!address.trimmed().isEmpty())
    item->setText(address.trimmed());
}

void TMailDialog::btnRemoveClick()
{
  const int row = lbRecipients->currentRow();
  if (row < 0)
    return;
  if (!Prompts.Confirm(SafeFormat(_("Remove recipient:\r\n%s\r\nfrom list?"), {lbRecipients->item(row)->text()})))
    return;
  // takeItem only detaches the row and leaves its ownership to the caller, hence the delete.
  delete lbRecipients->takeItem(row);
  // Keeps a row selected near the removed one: after removing row 1 of three, row 1 is the former
  // row 2; after removing row 2, the last, the minimum of 2 and 1 selects row 1. An empty list has
  // nothing to select.
  if (lbRecipients->count() > 0)
    lbRecipients->setCurrentRow(std::min(row, lbRecipients->count() - 1));
}

// Sets the usual port when the mode really changes: 465 for implicit TLS, 25 for the others,
// replacing whatever port was entered. Choosing the same entry again returns early, so a port
// typed by hand survives opening and closing the list.
void TMailDialog::cbSecureCloseUp(int index)
{
  const auto mode = TSecTransfer(index);
  if (mode == fSecureMode)
    return;
  edPort->SetValue(mode == TSecTransfer::stImplicit ? ImplicitTlsPort : SmtpPort);
  fSecureMode = mode;
}

}  // namespace brisken
