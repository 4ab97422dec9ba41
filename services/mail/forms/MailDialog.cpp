/*
 * Shows the mail settings of one task, lets the user change and test them, and hands them back on
 * OK. ExecuteMailDialog runs the whole course: Init loads the stored histories, Execute copies the
 * caller's data into the controls, runs the dialog and, if accepted, reads the controls back, and
 * SaveHistories writes the address history. The sender and reply fields share that one history,
 * and the passwords live in members rather than in controls. Questions to the user such as
 * passwords, files and recipient addresses go through the Prompts callbacks, which may be unset. A
 * test mail runs on a second thread, and the dialog refuses to close until it has ended.
 */
#include "services/mail/forms/MailDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ListUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailStatus.h"
#include "ui/HistoryCombo.h"
#include "ui/NumberEdit.h"
#include "ui/DialogKit.h"
#include "ui/StatusWindow.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

constexpr QChar PasswordCircle = QChar(0x25CF);
// These are section names in the ini file, so changing one makes the entries users have already
// stored there unreachable.
const QString ServerSection = QStringLiteral("SmtpServer");
const QString UserSection = QStringLiteral("MailUser");
const QString SubjectSection = QStringLiteral("Subjects");

// The partial check mark stands for "on errors". rsOn leaves the switch and shares the final
// return, so a value outside the enumeration also shows as checked. StateOf must stay the exact
// inverse, or a recipient's state would change just by opening the dialog and pressing OK.
Qt::CheckState CheckStateOf(TRecipientState state)
{
  switch (state) {
  case TRecipientState::rsOnError: return Qt::PartiallyChecked;
  case TRecipientState::rsOff: return Qt::Unchecked;
  case TRecipientState::rsOn: break;
  }
  return Qt::Checked;
}

// Inverse of CheckStateOf, used when the list is read back.
TRecipientState StateOf(Qt::CheckState state)
{
  switch (state) {
  case Qt::PartiallyChecked: return TRecipientState::rsOnError;
  case Qt::Unchecked: return TRecipientState::rsOff;
  case Qt::Checked: break;
  }
  return TRecipientState::rsOn;
}

// The item belongs to no list yet; the caller must add it to one, which then owns it.
QListWidgetItem* NewRecipientItem(const TRecipientEntry& entry)
{
  auto* item = new QListWidgetItem(entry.Address);
  // The tristate flag lets the user's clicks step through all three states; with the checkable
  // flag alone, the "on errors" state could not be reached by clicking.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
  item->setCheckState(CheckStateOf(entry.State));
  return item;
}

QStringList ListTexts(const QListWidget* list)
{
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out += list->item(i)->text();
  return out;
}

// Created without a parent: the layout it is added to gives it one.
QRadioButton* NamedRadio(const QString& caption, const char* name)
{
  auto* b = new QRadioButton(caption);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// When the layout sits on a group box, adding the buttons makes them children of that box. Radio
// buttons with the same parent exclude each other, so each box gets its own independent choice
// without a QButtonGroup.
void AddButtons(QBoxLayout* layout, std::initializer_list<QRadioButton*> buttons)
{
  for (QRadioButton* b : buttons)
    layout->addWidget(b);
}

// The server and address parts share one label column.
int LabelColumnWidth(const QWidget* part)
{
  // Measured on the translated text in the part's own font, plus 8 pixels of gap. It serves as a
  // minimum width, so a longer label can still widen its column.
  return part->fontMetrics().horizontalAdvance(_("Reply-to address:")) + 8;
}

THistoryCombo* NewHistoryCombo(const char* name)
{
  auto* c = new THistoryCombo;
  c->setObjectName(QString::fromLatin1(name));
  c->SetMaxItems(MailComboHistoryCount);
  c->setEditable(true);
  // Without this policy the combo would not emit customContextMenuRequested, which ConnectControls
  // ties to the history menu.
  c->setContextMenuPolicy(Qt::CustomContextMenu);
  return c;
}

}  // namespace

// The controls must exist before ConnectControls uses their pointers, and layout() is null until
// BuildControls has installed the top layout. The fixed size constraint ties the window to its
// size hint, so the user cannot resize it.
TMailDialog::TMailDialog(QWidget* parent) : QDialog(parent), Prompts(DefaultMailDialogPrompts())
{
  setObjectName(QStringLiteral("MailDialog"));
  setWindowTitle(_("E-Mail configuration"));
  BuildControls();
  ConnectControls();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TMailDialog::~TMailDialog()
{
  // A test mail still on its way ends before the dialog, and its hooks go.
  if (FSending) {
    // The thread works on the mailer by reference, and destroying a QThread that still runs ends
    // the program. The finished handler is bound to this dialog and can no longer be relied on
    // here, so its cleanup is done by hand.
    FSending->wait();
    delete FSending;
    if (FMailer)
      FMailer->OnSending = nullptr;
  }
  if (FHistoriesSaved)
    return;
  // An exception leaving a destructor would terminate the program, so a failed save is just
  // logged. This is also a second attempt when an earlier SaveHistories threw, because the flag is
  // then still false.
  try {
    SaveHistories();
  } catch (const std::exception& e) {
    qCWarning(lcFoundation) << "The mail address history was not saved:" << e.what();
  }
}

// The widgets start without a parent and get one through the layouts, so the dialog deletes them
// with itself.
void TMailDialog::BuildControls()
{
  auto* top = new QVBoxLayout(this);
  lbTask = new QLabel;
  lbTask->setObjectName(QStringLiteral("lbTask"));
  QFont bold = lbTask->font();
  bold.setBold(true);
  lbTask->setFont(bold);
  top->addWidget(lbTask);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildServerPart());
  left->addWidget(BuildAddressPart());
  columns->addLayout(left);
  columns->addWidget(BuildAttachPart());
  top->addLayout(columns);

  auto* buttons = new QHBoxLayout;
  btnTest = new QPushButton(_("Test"));
  btnTest->setObjectName(QStringLiteral("btnTest"));
  btnTest->setToolTip(_("Send mail to check settings"));
  OKBtn = new QPushButton(_("OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(_("Cancel"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(btnTest);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);

  // One menu serves all the history combos; ShowHistoryMenu passes it on together with the combo
  // that was clicked.
  pmHistList = new QMenu(this);
  pmHistList->setObjectName(QStringLiteral("pmHistList"));
}

QWidget* TMailDialog::BuildServerPart()
{
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  edServer = NewHistoryCombo("edServer");
  edServer->lineEdit()->setPlaceholderText(_("Server name"));
  edPort = new TRangeEdit;
  edPort->setObjectName(QStringLiteral("edPort"));
  // The range matches a 16-bit port number, the type of the mailer's Port.
  edPort->SetMinValue(0);
  edPort->SetMaxValue(65535);
  edPort->SetValue(25);
  edPort->setMaximumWidth(70);
  edUsername = NewHistoryCombo("edUsername");
  edtSmtpPwd = new QLineEdit;
  edtSmtpPwd->setObjectName(QStringLiteral("edtSmtpPwd"));
  // Read-only because it shows circles instead of the password; typing here would never reach
  // FMailPwd.
  edtSmtpPwd->setReadOnly(true);
  edtSmtpPwd->setToolTip(_("Click button to enter password"));
  bbPassword = KitSmallButton(QStringLiteral("..."), _("Click button to enter password"), "bbPassword");
  gbSecure = new QGroupBox(_("Use secure data connection"));
  cbSecure = new QComboBox;
  cbSecure->setObjectName(QStringLiteral("cbSecure"));
  // The position in the combo is used as the numeric value of TSecTransfer, both when setting and
  // when reading it. The order here must therefore follow the enumeration, with stNone at 0, and a
  // new mode also needs the upper limit 3 in ControlsToData and cbSecureChange raised.
  for (TSecTransfer m : {TSecTransfer::stNone, TSecTransfer::stExplicit, TSecTransfer::stRequired,
                         TSecTransfer::stImplicit})
    cbSecure->addItem(SecureModeCaption(m));
  edFingerprint = new QLineEdit;
  edFingerprint->setObjectName(QStringLiteral("edFingerprint"));
  edFingerprint->setPlaceholderText(_("Checked by the certificate chain"));
  edFingerprint->setToolTip(_("When given, the server's certificate must have this SHA-256 fingerprint"));
  laFingerprint = new QLabel(_("SHA-256 fingerprint:"));
  laFingerprint->setBuddy(edFingerprint);
  auto* secure = new QGridLayout(gbSecure);
  secure->addWidget(cbSecure, 0, 0, 1, 2);
  secure->addWidget(laFingerprint, 1, 0);
  secure->addWidget(edFingerprint, 1, 1);

  grid->addWidget(new QLabel(_("SMTP server:")), 0, 0);
  grid->addWidget(edServer, 0, 1, 1, 2);
  grid->addWidget(new QLabel(_("Port:")), 0, 3);
  grid->addWidget(edPort, 0, 4);
  grid->addWidget(new QLabel(_("User name:")), 1, 0);
  grid->addWidget(edUsername, 1, 1, 1, 4);
  grid->addWidget(new QLabel(_("Password:")), 2, 0);
  grid->addWidget(edtSmtpPwd, 2, 1, 1, 3);
  grid->addWidget(bbPassword, 2, 4, Qt::AlignLeft);
  grid->addWidget(gbSecure, 3, 0, 1, 5);
  grid->setColumnMinimumWidth(0, LabelColumnWidth(box));
  grid->setColumnMinimumWidth(1, 220);
  return box;
}

QWidget* TMailDialog::BuildAddressPart()
{
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  edSender = new QComboBox;
  edSender->setObjectName(QStringLiteral("edSender"));
  edSender->setEditable(true);
  edSender->setEditText(QStringLiteral("Tarnwick"));
  edSender->setContextMenuPolicy(Qt::CustomContextMenu);
  edReply = new QComboBox;
  edReply->setObjectName(QStringLiteral("edReply"));
  edReply->setEditable(true);
  edReply->setContextMenuPolicy(Qt::CustomContextMenu);
  lbRecipients = new QListWidget;
  lbRecipients->setObjectName(QStringLiteral("lbRecipients"));
  lbRecipients->setMinimumHeight(90);
  btnAddRec = KitSmallButton(QStringLiteral("+"), _("Add recipient"), "btnAddRec");
  btnRemRec = KitSmallButton(QStringLiteral("-"), _("Remove recipient"), "btnRemRec");
  btnEditRec = KitSmallButton(QStringLiteral("..."), _("Edit recipient"), "btnEditRec");
  auto* recButtons = new QVBoxLayout;
  recButtons->addWidget(btnAddRec);
  recButtons->addWidget(btnRemRec);
  recButtons->addWidget(btnEditRec);
  recButtons->addStretch();
  auto* note = new QLabel(_("The recipients marked with a square will receive a mail only in case of errors"));
  note->setWordWrap(true);
  edSubject = NewHistoryCombo("edSubject");
  btnPhSubject = KitSmallButton(QStringLiteral("%"), _("Insert placeholder"), "btnPhSubject");

  grid->addWidget(new QLabel(_("Sender:")), 0, 0);
  grid->addWidget(edSender, 0, 1, 1, 2);
  grid->addWidget(new QLabel(_("Reply-to address:")), 1, 0);
  grid->addWidget(edReply, 1, 1, 1, 2);
  grid->addWidget(new QLabel(_("Recipients:")), 2, 0, Qt::AlignTop);
  grid->addWidget(lbRecipients, 2, 1);
  grid->addLayout(recButtons, 2, 2);
  grid->addWidget(note, 3, 1, 1, 2);
  grid->addWidget(new QLabel(_("Subject:")), 4, 0);
  grid->addWidget(edSubject, 4, 1);
  grid->addWidget(btnPhSubject, 4, 2, Qt::AlignLeft);
  grid->setColumnMinimumWidth(0, LabelColumnWidth(box));
  return box;
}

QWidget* TMailDialog::BuildAttachPart()
{
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  gbLog = new QGroupBox(_("Attach log file"));
  rbLogNever = NamedRadio(_("Never"), "rbLogNever");
  rbLogAlways = NamedRadio(_("Always"), "rbLogAlways");
  rbLogError = NamedRadio(_("Only on errors"), "rbLogError");
  AddButtons(new QHBoxLayout(gbLog), {rbLogNever, rbLogAlways, rbLogError});
  column->addWidget(gbLog);

  rgZip = new QGroupBox(_("Pack as zip file"));
  rgZip->setObjectName(QStringLiteral("rgZip"));
  rgZip->setToolTip(_("Compress attached log file"));
  // This group is there for the numeric ids, which stand for TZipMode values; the other radio
  // groups are read button by button.
  FZipButtons = new QButtonGroup(this);
  auto* zipRow = new QHBoxLayout(rgZip);
  // The ids run 0, 1, 2 in the order of the captions and are cast straight to TZipMode, so
  // captions and enumeration must keep the same order.
  int id = 0;
  for (const QString& caption : {_("No"), _("Plain text"), _("Encrypted")}) {
    auto* b = new QRadioButton(caption);
    FZipButtons->addButton(b, id++);
    zipRow->addWidget(b);
  }
  column->addWidget(rgZip);

  lbAttach = new QListWidget;
  lbAttach->setObjectName(QStringLiteral("lbAttach"));
  lbAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbAttach->setMinimumHeight(80);
  btnAddAtt = KitSmallButton(QStringLiteral("+"), _("Select files to be attached"), "btnAddAtt");
  btnRemAtt = KitSmallButton(QStringLiteral("-"), _("Remove attachments from list"), "btnRemAtt");
  btnEditAtt = KitSmallButton(QStringLiteral("..."), _("Edit selected attachment"), "btnEditAtt");
  column->addWidget(new QLabel(_("Other attachments:")));
  auto* attRow = new QHBoxLayout;
  attRow->addWidget(lbAttach);
  auto* attButtons = new QVBoxLayout;
  for (QToolButton* b : {btnAddAtt, btnRemAtt, btnEditAtt})
    attButtons->addWidget(b);
  attButtons->addStretch();
  attRow->addLayout(attButtons);
  column->addLayout(attRow);

  gbSend = new QGroupBox(_("Send mail after action"));
  rbNever = NamedRadio(_("Never"), "rbNever");
  rbError = NamedRadio(_("Only on errors"), "rbError");
  rbAlways = NamedRadio(_("As specified in list of recipients"), "rbAlways");
  AddButtons(new QVBoxLayout(gbSend), {rbNever, rbError, rbAlways});
  column->addWidget(gbSend);
  column->addStretch();
  return box;
}

// Some signals are chosen because they react to the user alone: activated of cbSecure and
// idClicked of the zip group stay silent when DataToControls sets values. With currentIndexChanged
// instead, loading the data could overwrite a stored port with the default one.
void TMailDialog::ConnectControls()
{
  connect(OKBtn, &QPushButton::clicked, this, &TMailDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnTest, &QPushButton::clicked, this, &TMailDialog::btnTestClick);
  connect(bbPassword, &QToolButton::clicked, this, &TMailDialog::bbPasswordClick);
  connect(cbSecure, &QComboBox::activated, this, &TMailDialog::cbSecureChange);
  connect(FZipButtons, &QButtonGroup::idClicked, this, &TMailDialog::rgZipClick);
  // A change of choice toggles two buttons, the one left and the one chosen, so rbLogClick runs
  // twice; it just derives the state anew, which makes that harmless.
  for (QRadioButton* b : {rbLogNever, rbLogAlways, rbLogError})
    connect(b, &QRadioButton::toggled, this, &TMailDialog::rbLogClick);
  connect(btnAddRec, &QToolButton::clicked, this, &TMailDialog::btnAddRecClick);
  connect(btnEditRec, &QToolButton::clicked, this, &TMailDialog::btnEditRecClick);
  connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailDialog::btnEditRecClick);
  connect(btnRemRec, &QToolButton::clicked, this, &TMailDialog::btnRemRecClick);
  connect(btnAddAtt, &QToolButton::clicked, this, &TMailDialog::btnAddAttClick);
  connect(btnEditAtt, &QToolButton::clicked, this, &TMailDialog::btnEditAttClick);
  connect(btnRemAtt, &QToolButton::clicked, this, &TMailDialog::btnRemAttClick);
  connect(btnPhSubject, &QToolButton::clicked, this, &TMailDialog::btnPhSubjectClick);
  for (QComboBox* c : std::initializer_list<QComboBox*>{edServer, edUsername, edSubject, edSender, edReply})
    connect(c, &QWidget::customContextMenuRequested, this, [this, c](const QPoint& pos) { ShowHistoryMenu(c, pos); });
}

// Works once: a second call, or an empty name, is ignored. Call it before Execute, so that the
// lists are filled when the controls get their values. Without it the dialog still works, but the
// address history starts empty and is not saved.
void TMailDialog::Init(const QString& iniName)
{
  if (!FIniName.isEmpty() || iniName.isEmpty())
    return;
  FIniName = iniName;
  edServer->LoadFromIni(FIniName, ServerSection);
  edUsername->LoadFromIni(FIniName, UserSection);
  edSubject->LoadFromIni(FIniName, SubjectSection);
  TStringList addresses;
  LoadHistoryListFromFile(FIniName, MailAddressSection, MailAddressPrefix, addresses, MailAddressCount, false);
  FAddressHistory = addresses.Texts();
  // From here on there is a file to write to, so the destructor saves unless SaveHistories has
  // succeeded before.
  FHistoriesSaved = false;
}

void TMailDialog::SaveHistories()
{
  if (FIniName.isEmpty())
    return;
  SaveHistoryListToFile(FIniName, MailAddressSection, MailAddressPrefix, true, TStringList(FAddressHistory), MailAddressCount,
                        false);
  // Set after the write, so an exception leaves it false and the destructor tries again.
  FHistoriesSaved = true;
}

// Borrows the mailer for the time of the call; btnTestClick does nothing without it. Returns true
// on OK; on Cancel mailDat and mode keep the caller's values, although a test mail may have
// changed the mailer's own fields.
bool TMailDialog::Execute(TmMailer& mailer, const QString& task, TMailData& mailDat, TMailMode& mode)
{
  FMailer = &mailer;
  lbTask->setText(task);
  // The part before the first colon, so "Backup: Documents" gives "Backup"; a text without a colon
  // is taken whole. It tells the placeholder prompt which action the subject is for.
  FAction = task.section(u':', 0, 0);
  DataToControls(mailDat, mode);
  // Done after the task text and data are in place, since they affect the size, and before the
  // window is centred by that size.
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  const bool ok = exec() == QDialog::Accepted;
  FMailer = nullptr;
  if (!ok)
    return false;
  mode = ControlsToMode();
  mailDat = ControlsToData();
  // The reply address goes in before the sender, which makes the sender the more recent of the
  // two. Empty ones are skipped.
  for (const QString& address : {mailDat.ReplyTo, mailDat.Sender})
    if (!address.trimmed().isEmpty()) {
      TStringList list(FAddressHistory);
      AddToMruList(list, address.trimmed(), MailAddressCount);
      FAddressHistory = list.Texts();
    }
  for (THistoryCombo* c : {edServer, edUsername, edSubject})
    c->AddItem(c->currentText());
  return true;
}

// Fills the controls from the caller's data; ControlsToData is the way back. What has no readable
// control, the two passwords, goes into FMailPwd and FCryptPwd.
void TMailDialog::DataToControls(const TMailData& d, TMailMode mode)
{
  (mode == TMailMode::mmAlways ? rbAlways : mode == TMailMode::mmError ? rbError : rbNever)->setChecked(true);
  edServer->setEditText(d.SMTP);
  edUsername->setEditText(d.Username);
  edPort->SetValue(d.Port);
  FMailPwd = d.Password;
  ShowPasswordCircles();
  // Must come before the two edit texts are set: it puts back whatever text the fields held
  // before, which here would be the old one.
  RefreshAddressCombos();
  edSender->setEditText(d.Sender);
  edReply->setEditText(d.ReplyTo);
  SetRecipientEntries(ParseRecipients(d.Recipients));
  FSecureMode = d.SecureMode;
  cbSecure->setCurrentIndex(int(d.SecureMode));
  edFingerprint->setText(d.Fingerprint);
  UpdateFingerprintControls();
  (d.LogMode == TMailMode::mmAlways ? rbLogAlways : d.LogMode == TMailMode::mmError ? rbLogError : rbLogNever)
      ->setChecked(true);
  // button() returns null for an unknown id, so ZipMode must be one of the three values that
  // BuildAttachPart gave a button.
  FZipButtons->button(int(d.ZipMode))->setChecked(true);
  rgZip->setEnabled(d.LogMode != TMailMode::mmNone);
  FCryptPwd = d.CryptKey;
  edSubject->setEditText(d.Subject);
  lbAttach->clear();
  lbAttach->addItems(CommaTextToList(d.Attachments));
}

// Reads the current state without changing anything, so CheckInput and the test mail can use it
// while the dialog is open. Server, user, addresses and fingerprint are trimmed; the password and
// the subject are taken exactly as entered.
TMailData TMailDialog::ControlsToData() const
{
  TMailData d;
  d.SMTP = edServer->currentText().trimmed();
  d.Port = int(edPort->Value());
  d.Username = edUsername->currentText().trimmed();
  d.Password = FMailPwd;
  d.Sender = edSender->currentText().trimmed();
  d.ReplyTo = edReply->currentText().trimmed();
  d.Recipients = JoinRecipients(RecipientEntries());
  // A combo without a selection reports -1, which becomes 0, the first mode.
  d.SecureMode = TSecTransfer(qBound(0, cbSecure->currentIndex(), 3));
  d.Fingerprint = edFingerprint->text().trimmed();
  d.LogMode = rbLogError->isChecked() ? TMailMode::mmError : rbLogAlways->isChecked() ? TMailMode::mmAlways
                                                                                      : TMailMode::mmNone;
  // checkedId() is -1 when no button is checked; this turns it into 0, the first zip choice.
  d.ZipMode = TZipMode(qMax(0, FZipButtons->checkedId()));
  // The key is handed out just for encrypted zips, while FCryptPwd keeps it, so switching away
  // from encryption and back in the open dialog does not lose it.
  d.CryptKey = d.ZipMode == TZipMode::zmEncrypt ? FCryptPwd : QString();
  d.Subject = edSubject->currentText();
  d.Attachments = ListToCommaText(ListTexts(lbAttach));
  return d;
}

TMailMode TMailDialog::ControlsToMode() const
{
  return rbError->isChecked() ? TMailMode::mmError : rbAlways->isChecked() ? TMailMode::mmAlways : TMailMode::mmNone;
}

QList<TRecipientEntry> TMailDialog::RecipientEntries() const
{
  QList<TRecipientEntry> out;
  for (int i = 0; i < lbRecipients->count(); ++i)
    out += TRecipientEntry{lbRecipients->item(i)->text(), StateOf(lbRecipients->item(i)->checkState())};
  return out;
}

// Replaces the whole list; clear() also deletes the old items.
void TMailDialog::SetRecipientEntries(const QList<TRecipientEntry>& entries)
{
  lbRecipients->clear();
  for (const TRecipientEntry& e : entries)
    lbRecipients->addItem(NewRecipientItem(e));
}

// Shows one circle per UTF-16 unit, so "abc" gives three. Call it after each change of FMailPwd,
// since the field does not follow by itself.
void TMailDialog::ShowPasswordCircles()
{
  edtSmtpPwd->setText(QString(FMailPwd.size(), PasswordCircle));
}

// Needed after each change of FAddressHistory made outside Execute's final step. The text is saved
// first because clear() empties the field and filling an empty combo selects its first entry,
// which would replace what the user had typed.
void TMailDialog::RefreshAddressCombos()
{
  for (QComboBox* c : {edSender, edReply}) {
    const QString text = c->currentText();
    c->clear();
    c->addItems(FAddressHistory);
    c->setEditText(text);
  }
}

// Checks the current input, reports the first problem and moves the user to the field concerned.
// For a recipient problem it opens the prompt for a new recipient at once, yet still returns
// false: the user has to press OK or Test again.
bool TMailDialog::CheckInput()
{
  const TMailInputError e = CheckMailInput(ControlsToData(), lbRecipients->count());
  if (e.Field == TMailInputField::None)
    return true;
  ErrorMessage(e.Text);
  switch (e.Field) {
  case TMailInputField::Server: edServer->setFocus(); break;
  case TMailInputField::User: edUsername->setFocus(); break;
  case TMailInputField::Recipients: btnAddRecClick(); break;
  case TMailInputField::ReplyTo: edReply->setFocus(); break;
  case TMailInputField::None: break;
  }
  return false;
}

void TMailDialog::OKBtnClick()
{
  if (CheckInput())
    accept();
}

// Created on first use and then kept; the dialog is its parent and deletes it.
TStatusWindow& TMailDialog::StatusWindow()
{
  if (!FStatusWindow)
    FStatusWindow = new TStatusWindow(this);
  return *FStatusWindow;
}

// accept(), reject(), Escape and the window's close button all end up here. Ignoring them while a
// test runs keeps Execute from returning, and so keeps the mailer that the thread refers to alive.
void TMailDialog::done(int result)
{
  if (!FSending)
    QDialog::done(result);
}

// The test mail goes on a thread of its own; the dialog answers again when
// it has arrived or failed.
void TMailDialog::btnTestClick()
{
  if (FSending || !CheckInput() || !FMailer)
    return;
  auto status = std::make_shared<TMailStatus>(StatusWindow());
  status->Show(_("Checking mail settings"), _("Sending mail"), false, true);
  setEnabled(false);
  // A copy taken now, so the result is later described by the settings that were really sent.
  const TMailData data = ControlsToData();
  TmMailer& mailer = *FMailer;
  PrepareTestMail(mailer, data, RecipientEntries(), GetLogDir() + QStringLiteral("TnSmtp.log"));
  // Hooks left from earlier use are dropped, so the test reports to the status window alone.
  mailer.OnBeginSend = nullptr;
  // The hook holds a shared reference to the status object, which thus lives until the finished
  // handler clears the hook.
  mailer.OnSending = [status](TmMailer&, TWorkMode, qint64) { status->SetProgress(0); };
  mailer.OnEndSend = nullptr;
  // Shared by the thread, which writes it, and the finished handler, which reads it after the
  // thread has ended; no lock is needed for that order.
  auto sent = std::make_shared<bool>(false);
  // The catch blocks matter: an exception leaving the thread's function would end the program. A
  // thrown error counts as a failed mail.
  FSending = QThread::create([&mailer, sent] {
    try {
      *sent = mailer.Send();
    } catch (const std::exception&) {
      *sent = false;
    }
  });
  // With the dialog as context object the handler runs in the dialog's thread, where widgets may
  // be touched.
  connect(FSending, &QThread::finished, this, [this, &mailer, status, sent, data] {
    // finished is emitted shortly before the thread has really stopped, so wait for its end before
    // deleting it.
    FSending->wait();
    // FSending becomes null before the result is shown, which allows closing the dialog and
    // starting a new test again.
    delete std::exchange(FSending, nullptr);
    mailer.OnSending = nullptr;
    status->Close();
    // The mailer belongs to the caller and outlives the test, so it must not go on writing the
    // test's log.
    mailer.WriteLogFile = false;
    setEnabled(true);
    const TTestMailOutcome outcome = TestMailOutcome(mailer, *sent, data);
    if (Prompts.ShowTestResult)
      Prompts.ShowTestResult(outcome.Success, outcome.Text);
  });
  FSending->start();
}

// An accepted empty password clears the stored one; a cancelled prompt leaves it as it was.
void TMailDialog::bbPasswordClick()
{
  QString pwd;
  if (Prompts.AskPassword && Prompts.AskPassword(windowTitle(), pwd)) {
    FMailPwd = pwd;
    ShowPasswordCircles();
  }
}

// Each choice of a mode resets the port to that mode's usual one, 465 for implicit TLS and 25 for
// the others, and replaces a port typed before. A special port therefore has to be entered after
// the mode.
void TMailDialog::cbSecureChange(int index)
{
  FSecureMode = TSecTransfer(qBound(0, index, 3));
  edPort->SetValue(FSecureMode == TSecTransfer::stImplicit ? 465 : 25);
  UpdateFingerprintControls();
}

// Index 0 is the mode without TLS, where there is no certificate to compare. The text stays in the
// disabled field and is still returned by ControlsToData.
void TMailDialog::UpdateFingerprintControls()
{
  const bool secure = cbSecure->currentIndex() > 0;
  laFingerprint->setEnabled(secure);
  edFingerprint->setEnabled(secure);
}

void TMailDialog::rgZipClick(int index)
{
  // Nothing to ask unless encryption was chosen by the user in the visible dialog.
  if (TZipMode(index) != TZipMode::zmEncrypt || !isVisible())
    return;
  QString pwd;
  // A cancelled prompt keeps a password set earlier, so encryption then stays chosen with the old
  // one.
  if (Prompts.AskNewPassword && Prompts.AskNewPassword(_("File encryption"), MinPwdLength, pwd))
    FCryptPwd = pwd;
  // An encrypted zip needs its password: without one it stays a plain zip.
  if (FCryptPwd.isEmpty())
    FZipButtons->button(int(TZipMode::zmYes))->setChecked(true);
}

// Zipping concerns the attached log file, so its choice is open just when a log may be attached.
// The chosen zip button is kept while the box is disabled.
void TMailDialog::rbLogClick()
{
  rgZip->setEnabled(!rbLogNever->isChecked());
}

// Also called by CheckInput when the recipients are not acceptable.
void TMailDialog::btnAddRecClick()
{
  QString address;
  if (!Prompts.AskText || !Prompts.AskText(_("New mail recipient"), _("Address:"), &FAddressHistory, address))
    return;
  address = address.trimmed();
  // MatchFixedString compares whole texts without regard to case, so "ANNA" is refused when "anna"
  // is listed.
  if (address.isEmpty() || !lbRecipients->findItems(address, Qt::MatchFixedString).isEmpty())
    return;
  lbRecipients->addItem(NewRecipientItem({address, TRecipientState::rsOn}));
  lbRecipients->setCurrentRow(lbRecipients->count() - 1);
}

// Changes the text in place, so the item keeps its position and check state. A cancelled prompt or
// a blank text changes nothing.
void TMailDialog::btnEditRecClick()
{
  QListWidgetItem* item = lbRecipients->currentItem();
  if (!item)
    return;
  QString address = item->text();
  if (Prompts.AskText && Prompts.AskText(_("Edit mail recipient"), _("Address:"), &FAddressHistory, address) &&
      !address.trimmed().isEmpty())
    item->setText(address.trimmed());
}

void TMailDialog::btnRemRecClick()
{
  const int row = lbRecipients->currentRow();
  if (row < 0)
    return;
  if (!ConfirmMessage(SafeFormat(_("Remove recipient:\r\n%s\r\nfrom list?"), {lbRecipients->item(row)->text()})))
    return;
  // takeItem() gives up the list's ownership, so the item must be deleted here.
  delete lbRecipients->takeItem(row);
  // Selects the item that moved up, or the new last one: removing row 2 of three gives min(2, 1) =
  // 1. Removing the sole item gives min(0, -1) = -1, which means no selection.
  lbRecipients->setCurrentRow(qMin(row, lbRecipients->count() - 1));
}

// Adds files until the list is full and skips blank names. The limit is tested before each file:
// with one place left and three files, the first is added, the second brings the message and the
// third is not looked at.
void TMailDialog::AddAttachments(const QStringList& files)
{
  for (const QString& file : files) {
    if (lbAttach->count() >= MaxMailAttachments) {
      ErrorMessage(SafeFormat(_("The maximum number of attachments is %u!"), {MaxMailAttachments}));
      return;
    }
    if (!file.trimmed().isEmpty())
      lbAttach->addItem(file.trimmed());
  }
}

void TMailDialog::btnAddAttClick()
{
  // Checked before the file selection opens, so the user does not pick files in vain;
  // AddAttachments checks again for each one.
  if (lbAttach->count() >= MaxMailAttachments) {
    ErrorMessage(SafeFormat(_("The maximum number of attachments is %u!"), {MaxMailAttachments}));
    return;
  }
  const QListWidgetItem* item = lbAttach->currentItem();
  // The selection starts in the folder of the current attachment, or in the program's folder when
  // there is none.
  const QString folder = item ? QFileInfo(item->text()).path() : ProgPath();
  if (Prompts.SelectFiles)
    AddAttachments(Prompts.SelectFiles(_("Select files to be attached"), folder));
}

// With a current item its path is edited; without one the button adds an attachment by typed path,
// which is why the limit is checked in that branch alone.
void TMailDialog::btnEditAttClick()
{
  QListWidgetItem* item = lbAttach->currentItem();
  if (!item) {
    if (lbAttach->count() >= MaxMailAttachments) {
      ErrorMessage(SafeFormat(_("The maximum number of attachments is %u!"), {MaxMailAttachments}));
      return;
    }
    QString path;
    if (Prompts.AskText && Prompts.AskText(_("Add attachment"), _("File path:"), nullptr, path))
      AddAttachments({path});
    return;
  }
  QString path = item->text();
  if (Prompts.AskText && Prompts.AskText(_("Edit attachment"), _("File path:"), nullptr, path) &&
      !path.trimmed().isEmpty())
    item->setText(path.trimmed());
}

// Works on a copy of the selection. The row is looked up anew for each item, because every removal
// moves the later rows up.
void TMailDialog::btnRemAttClick()
{
  const QList<QListWidgetItem*> selected = lbAttach->selectedItems();
  if (selected.isEmpty() || !ConfirmMessage(_("Remove selected attachments?")))
    return;
  for (QListWidgetItem* item : selected)
    delete lbAttach->takeItem(lbAttach->row(item));
}

// Inserts at the cursor and replaces selected text, as typing would; FAction lets the prompt offer
// what suits the task.
void TMailDialog::btnPhSubjectClick()
{
  const QString placeholder = Prompts.SelectPlaceholder ? Prompts.SelectPlaceholder(FAction) : QString();
  if (!placeholder.isEmpty())
    edSubject->lineEdit()->insert(placeholder);
}

void TMailDialog::ShowHistoryMenu(QComboBox* combo, const QPoint& pos)
{
  if (HistoryMenuPicksEdit(pmHistList, combo, pos))
    EditHistory(combo);
}

// The prompt works on a copy of the entries, which is taken over when it returns true. Changes to
// the address history are saved even if the dialog is cancelled later.
void TMailDialog::EditHistory(QComboBox* combo)
{
  if (!Prompts.RemoveEntries)
    return;
  if (combo == edSender || combo == edReply) {
    QStringList entries = FAddressHistory;
    if (Prompts.RemoveEntries(_("Mail addresses"), entries)) {
      FAddressHistory = entries;
      RefreshAddressCombos();
    }
    return;
  }
  // The cast holds because ConnectControls sends just five combos here: the two plain ones were
  // handled above, and the other three come from NewHistoryCombo. A further plain combo connected
  // there would need its own branch before this line.
  auto* history = static_cast<THistoryCombo*>(combo);
  QStringList entries = history->HistoryList().Texts();
  const QString title = combo == edServer ? _("SMTP server:") : combo == edUsername ? _("User name:") : _("Subject:");
  if (Prompts.RemoveEntries(title, entries))
    history->ReplaceEntries(entries);
}

// The hint key handler goes first; keys it does not take reach QDialog, where Escape rejects and
// Enter presses the default button.
void TMailDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

// Entry point for the suite's programs; returns true when the user accepted and mailDat and mode
// were updated.
bool ExecuteMailDialog(TmMailer& mailer, const QString& task, TMailData& mailDat, TMailMode& mode)
{
  TMailDialog dialog(QApplication::activeWindow());
  dialog.Init(IniName);
  dialog.MinPwdLength = TnSettings.OtherSettings.MinPwdLength;
  const bool ok = dialog.Execute(mailer, task, mailDat, mode);
  // Saving here, whether accepted or not, lets a failure be shown to the user; the destructor
  // could just log it. Such a failure does not change the result.
  try {
    dialog.SaveHistories();
  } catch (const std::exception& e) {
    ErrorMessage(SafeFormat(_("The mail address history was not saved: %s"), {QString::fromUtf8(e.what())}));
  }
  return ok;
}
