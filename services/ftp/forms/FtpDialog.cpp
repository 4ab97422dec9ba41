#include "services/ftp/forms/FtpDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "ui/DialogKit.h"
#include "ui/HistoryCombo.h"
#include "ui/NumberEdit.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown once for each character of the password, so the visible field never holds the password
// itself.
constexpr QChar PasswordCircle = QChar(0x25CF);
constexpr int HistoryCount = 15;
// These three section names are used both for loading in Init and for writing in SaveHistories;
// changing one cuts users off from the history already stored under it.
const QString ServerSection = QStringLiteral("FtpServer");
const QString UserSection = QStringLiteral("Usernames");
const QString DirSection = QStringLiteral("FtpDirs");

// Creates one of the three history boxes. The hint also serves as the title of the list in which
// EditHistory lets the user delete entries, so it has to make sense as a heading.
THistoryCombo* NewHistoryCombo(const char* name, const QString& hint)
{
  auto* c = new THistoryCombo;
  c->setObjectName(QString::fromLatin1(name));
  c->SetMaxItems(HistoryCount);
  c->setEditable(true);
  c->setToolTip(hint);
  // With this policy Qt emits customContextMenuRequested instead of handling the menu itself;
  // ConnectControls relies on that signal to open the history menu.
  c->setContextMenuPolicy(Qt::CustomContextMenu);
  return c;
}

// Hands back the pointer with its own type, so a widget can be created, named and assigned to its
// member in one expression.
template <class W>
W* Named(W* w, const char* name)
{
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Creates a number box with its limits and start value. The start value matters only until
// ParamsToControls overwrites it from the record.
TRangeEdit* NewRange(const char* name, int min, int max, int value)
{
  auto* e = Named(new TRangeEdit, name);
  e->SetMinValue(min);
  e->SetMaxValue(max);
  e->SetValue(value);
  e->setMaximumWidth(70);
  return e;
}

// Whole hours of the local time zone's offset from UTC now.
int LocalOffsetHours()
{
  // The offset includes daylight saving time if it is in force now. Integer division drops part
  // hours toward zero: 19800 s (5:30) gives 5, and -12600 s (-3:30) gives -3.
  return QDateTime::currentDateTime().offsetFromUtc() / 3600;
}

}  // namespace

// The widget members have no value until the Build methods run, so all pages must exist before
// ConnectControls uses them. Widgets are created without a parent and become owned by the dialog
// once their layouts are installed.
TFtpDialog::TFtpDialog(QWidget* parent) : QDialog(parent), Prompts(DefaultFtpDialogPrompts())
{
  setObjectName(QStringLiteral("FtpDialog"));
  setWindowTitle(_("FTP connection settings"));
  auto* top = new QVBoxLayout(this);
  pcPages = Named(new QStackedWidget, "pcPages");
  // The order of these three calls fixes the page numbers used by ShowPage and Execute: 0 general,
  // 1 advanced, 2 certificate.
  pcPages->addWidget(BuildGeneralPage());
  pcPages->addWidget(BuildAdvancedPage());
  pcPages->addWidget(BuildCertificatePage());
  top->addWidget(pcPages);
  // The log box and the OK and Cancel buttons sit outside the stack, so they stay visible
  // whichever page is shown.
  cbFtpLog = Named(new QCheckBox(_("Write communication log to file")), "cbFtpLog");
  cbFtpLog->setToolTip(_("This option is only for debugging purposes"));
  OKBtn = Named(new QPushButton(_("OK")), "OKBtn");
  CancelBtn = Named(new QPushButton(_("Cancel")), "CancelBtn");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbFtpLog);
  bottom->addStretch();
  bottom->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  top->addLayout(bottom);
  pmHistList = Named(new QMenu(this), "pmHistList");
  ConnectControls();
  setMinimumSize(491, 326);
}

// The child widgets are destroyed only after this body has run, so the combo boxes can still be
// read here. Without a successful Init the flag is still true and nothing is written.
TFtpDialog::~TFtpDialog()
{
  if (!FHistoriesSaved)
    SaveHistories();
}

// Also creates the option tabs through BuildOptionTabs, so tcOptions and its controls exist only
// after this method has run.
QWidget* TFtpDialog::BuildGeneralPage()
{
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  edServer = NewHistoryCombo("edServer", _("Server name"));
  edUsername = NewHistoryCombo("edUsername", _("User name"));
  edDir = NewHistoryCombo("edDir", _("Remote directory"));
  // Zero can be typed here, but edtPortExit turns it into 21 when the field is left.
  edtPort = NewRange("edtPort", 0, 65535, 21);
  edtFtpPwd = Named(new QLineEdit, "edtFtpPwd");
  // Read-only because the text is just circles; the password changes only through bbPasswordClick,
  // which updates FFtpPwd.
  edtFtpPwd->setReadOnly(true);
  edtFtpPwd->setToolTip(_("Click button to enter password"));
  bbPassword = KitSmallButton(QStringLiteral("..."), _("Specify password"), "bbPassword");
  cbSavePwd = Named(new QCheckBox(_("Remember password")), "cbSavePwd");
  cbSavePwd->setToolTip(_("Keep the password with the task (obscured in the task file)"));
  btnPhDir = KitSmallButton(QStringLiteral("%"), _("Insert placeholder"), "btnPhDir");
  btnDir = KitSmallButton(QStringLiteral("..."), _("Select remote directory"), "btnDir");
  grid->addWidget(new QLabel(_("Server name:")), 0, 0);
  grid->addWidget(edServer, 0, 1, 1, 3);
  grid->addWidget(new QLabel(_("Port:")), 0, 4);
  grid->addWidget(edtPort, 0, 5);
  grid->addWidget(new QLabel(_("User name: ")), 1, 0);
  grid->addWidget(edUsername, 1, 1, 1, 5);
  grid->addWidget(new QLabel(_("Password:")), 2, 0);
  grid->addWidget(edtFtpPwd, 2, 1, 1, 2);
  grid->addWidget(bbPassword, 2, 3);
  grid->addWidget(cbSavePwd, 2, 4, 1, 2);
  grid->addWidget(new QLabel(_("Remote directory:")), 3, 0);
  auto* dirRow = new QHBoxLayout;
  dirRow->setSpacing(7);
  dirRow->addWidget(edDir, 1);
  dirRow->addWidget(btnPhDir);
  dirRow->addWidget(btnDir);
  grid->addLayout(dirRow, 3, 1, 1, 5);
  grid->addWidget(BuildOptionTabs(), 4, 0, 1, 6);

  auto* secure = new QGroupBox(_("Use secure data connection"));
  auto* secureRow = new QHBoxLayout(secure);
  cbSecure = Named(new QComboBox, "cbSecure");
  // The position of each entry is the value of SecureMode, 0 to 3. Reordering the texts would
  // change the meaning of stored settings as well as the port rules in cbSecureChange.
  for (const QString& mode : {_("None"), _("If available (explicit)"), _("Require (explicit)"), _("Always (implicit)")})
    cbSecure->addItem(u' ' + mode);
  btnSecurity = Named(new QPushButton(_("Certificate")), "btnSecurity");
  btnSecurity->setToolTip(_("Server certificate vericfiation"));
  secureRow->addWidget(cbSecure, 1);
  secureRow->addWidget(btnSecurity);
  grid->addWidget(secure, 5, 0, 1, 4);
  btnAdvanced = Named(new QPushButton(_("Advanced settings")), "btnAdvanced");
  grid->addWidget(btnAdvanced, 5, 4, 1, 2, Qt::AlignBottom);
  grid->setColumnStretch(1, 1);
  return page;
}

// Execute selects the first tab each time, so the order in which tabs are added decides which
// options the user sees first.
QWidget* TFtpDialog::BuildOptionTabs()
{
  tcOptions = Named(new QTabWidget, "tcOptions");
  auto* options = new QWidget;
  auto* o = new QVBoxLayout(options);
  cbPassive = Named(new QCheckBox(_("Use passive mode")), "cbPassive");
  cbUtf8 = Named(new QCheckBox(_("Force UTF-8 encoding")), "cbUtf8");
  cbUseIPv6 = Named(new QCheckBox(_("Use IPv6")), "cbUseIPv6");
  for (QCheckBox* c : {cbPassive, cbUtf8, cbUseIPv6})
    o->addWidget(c);
  tcOptions->addTab(options, _("Options"));
  auto* more = new QWidget;
  auto* m = new QVBoxLayout(more);
  cbOpts = Named(new QCheckBox(_("Send OPTS command for UTF-8")), "cbOpts");
  cbExtensions = Named(new QCheckBox(_("Force EPRT/EPSV for IPv6")), "cbExtensions");
  cbUseHost = Named(new QCheckBox(_("Use HOST command")), "cbUseHost");
  for (QCheckBox* c : {cbOpts, cbExtensions, cbUseHost})
    m->addWidget(c);
  tcOptions->addTab(more, _("More options"));
  auto* zone = new QWidget;
  auto* z = new QHBoxLayout(zone);
  cbOffset = Named(new QCheckBox(_("Add offset to timestamps")), "cbOffset");
  // The box counts whole hours, while the record holds the hours times 60; the two conversion
  // methods translate between them.
  edOffset = NewRange("edOffset", -12, 12, 0);
  edOffset->setToolTip(_("Number of hours"));
  laHours = new QLabel(_("hour(s)"));
  z->addWidget(cbOffset);
  z->addWidget(edOffset);
  z->addWidget(laHours);
  z->addStretch();
  tcOptions->addTab(zone, _("Time zone"));
  return tcOptions;
}

// The case controls built here are hidden by Execute for tasks that are not backups, which is why
// they are kept as members, the label included.
QWidget* TFtpDialog::BuildAdvancedPage()
{
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* names = new QGroupBox(_("Filenames"));
  auto* n = new QGridLayout(names);
  laChangeTo = new QLabel(_("Change to"));
  cbLower = Named(new QCheckBox(_("lower case")), "cbLower");
  cbUpper = Named(new QCheckBox(_("UPPER CASE")), "cbUpper");
  cbQuotes = Named(new QCheckBox(_("Allow filenames to be enclosed in quotes")), "cbQuotes");
  edInvalid = Named(new QLineEdit, "edInvalid");
  n->addWidget(laChangeTo, 0, 0);
  n->addWidget(cbLower, 0, 1);
  n->addWidget(cbUpper, 0, 2);
  n->addWidget(cbQuotes, 1, 0, 1, 3);
  n->addWidget(new QLabel(_("Use encoding for these characters:")), 2, 0, 1, 2);
  n->addWidget(edInvalid, 2, 2);
  column->addWidget(names);

  auto* connecting = new QGroupBox(_("Establishing the connection"));
  auto* c = new QGridLayout(connecting);
  reConnect = NewRange("reConnect", 1, 10, 1);
  // Both time-out boxes on this page count seconds, while the record holds the value times 1000.
  reConnTimeout = NewRange("reConnTimeout", 1, 600, 60);
  c->addWidget(new QLabel(_("Maximum number of attempts to connect to server:")), 0, 0);
  c->addWidget(reConnect, 0, 1);
  c->addWidget(new QLabel(_("Maximum waiting time to establish the connection:")), 1, 0);
  c->addWidget(reConnTimeout, 1, 1);
  c->addWidget(new QLabel(_("s")), 1, 2);
  column->addWidget(connecting);

  auto* control = new QGroupBox(_("Controlling the connection"));
  auto* k = new QGridLayout(control);
  reRespTimeout = NewRange("reRespTimeout", 1, 600, 60);
  cbAlive = Named(new QCheckBox(_("Send keep-alive command during data transfer")), "cbAlive");
  k->addWidget(new QLabel(_("Maximum waiting time for server response:")), 0, 0);
  k->addWidget(reRespTimeout, 0, 1);
  k->addWidget(new QLabel(_("s")), 0, 2);
  k->addWidget(cbAlive, 1, 0, 1, 3);
  column->addWidget(control);

  auto* proxyRow = new QHBoxLayout;
  cbProxy = Named(new QCheckBox(_("Use Proxy-Server")), "cbProxy");
  edProxy = Named(new QLineEdit, "edProxy");
  // Shows only a summary written by UpdateProxyLine; the proxy is edited through btProxyClick or
  // cbProxyClick.
  edProxy->setReadOnly(true);
  btProxy = Named(new QPushButton(_("Proxy settings")), "btProxy");
  proxyRow->addWidget(cbProxy);
  proxyRow->addWidget(edProxy, 1);
  proxyRow->addWidget(btProxy);
  column->addLayout(proxyRow);
  btnGeneral = Named(new QPushButton(_("General settings")), "btnGeneral");
  column->addWidget(btnGeneral, 0, Qt::AlignRight);
  column->addStretch();
  return page;
}

// The two radio buttons share one parent, so Qt keeps them mutually exclusive. UpdateCertControls
// decides which of the controls below them can be used.
QWidget* TFtpDialog::BuildCertificatePage()
{
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* box = new QGroupBox(_("Server integrity"));
  auto* g = new QGridLayout(box);
  cbCertVerify = Named(new QCheckBox(_("Verify server certificate")), "cbCertVerify");
  rbConfirm = Named(new QRadioButton(_("Interactively by user")), "rbConfirm");
  rbCompare = Named(new QRadioButton(_("Automatic comparison of fingerprints")), "rbCompare");
  edFingerprint = Named(new QLineEdit, "edFingerprint");
  edFingerprint->setPlaceholderText(_("SHA-256 fingerprint"));
  btnGetFp = KitSmallButton(QStringLiteral("..."), _("Insert SHA-256 fingerprint of server certicate"), "btnGetFp");
  auto* note = new QLabel(_("The server's certificate is always checked against the system's trusted roots and its "
                            "host name; a fingerprint accepts the one certificate it names instead."));
  note->setWordWrap(true);
  g->addWidget(cbCertVerify, 0, 0, 1, 2);
  g->addWidget(rbConfirm, 1, 0, 1, 2);
  g->addWidget(rbCompare, 2, 0, 1, 2);
  g->addWidget(edFingerprint, 3, 0);
  g->addWidget(btnGetFp, 3, 1);
  g->addWidget(note, 4, 0, 1, 2);
  column->addWidget(box);
  btnGeneral1 = Named(new QPushButton(_("General settings")), "btnGeneral1");
  column->addWidget(btnGeneral1, 0, Qt::AlignRight);
  column->addStretch();
  return page;
}

// Most check boxes use clicked, which Qt emits for user actions but not for setChecked. Filling
// the controls from a record therefore opens no proxy prompt and does not replace the stored time
// offset.
void TFtpDialog::ConnectControls()
{
  connect(OKBtn, &QPushButton::clicked, this, &TFtpDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(bbPassword, &QToolButton::clicked, this, &TFtpDialog::bbPasswordClick);
  // The activated signal comes only from a user's choice, so the setCurrentIndex call in
  // ParamsToControls leaves a stored custom port alone.
  connect(cbSecure, &QComboBox::activated, this, &TFtpDialog::cbSecureChange);
  connect(edtPort, &TRangeEdit::exited, this, &TFtpDialog::edtPortExit);
  connect(cbLower, &QCheckBox::clicked, this, &TFtpDialog::cbLowerClick);
  connect(cbUpper, &QCheckBox::clicked, this, &TFtpDialog::cbUpperClick);
  connect(cbOffset, &QCheckBox::clicked, this, &TFtpDialog::cbOffsetClick);
  connect(cbCertVerify, &QCheckBox::clicked, this, &TFtpDialog::cbCertVerifyClick);
  // Unlike clicked, toggled also fires on changes made by code. Because the buttons exclude each
  // other, watching this one covers a switch in either direction.
  connect(rbConfirm, &QRadioButton::toggled, this, &TFtpDialog::UpdateCertControls);
  connect(btnGetFp, &QToolButton::clicked, this, &TFtpDialog::btnGetFpClick);
  connect(cbProxy, &QCheckBox::clicked, this, &TFtpDialog::cbProxyClick);
  connect(btProxy, &QPushButton::clicked, this, &TFtpDialog::btProxyClick);
  connect(btnPhDir, &QToolButton::clicked, this, &TFtpDialog::btnPhDirClick);
  connect(btnDir, &QToolButton::clicked, this, &TFtpDialog::btnDirClick);
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { ShowPage(1); });
  connect(btnSecurity, &QPushButton::clicked, this, [this] { ShowPage(2); });
  connect(btnGeneral, &QPushButton::clicked, this, [this] { ShowPage(0); });
  connect(btnGeneral1, &QPushButton::clicked, this, [this] { ShowPage(0); });
  // The lambda captures the combo pointer by value, so each connection keeps its own box after the
  // loop variable is gone.
  for (THistoryCombo* c : {edServer, edUsername, edDir})
    connect(c, &QWidget::customContextMenuRequested, this, [this, c](const QPoint& pos) { ShowHistoryMenu(c, pos); });
}

// Ignores an empty name and any call after the first accepted one, so entries are loaded once and
// written back to the file they came from. Clearing the flag at the end is what makes the
// destructor save.
void TFtpDialog::Init(const QString& iniName)
{
  if (!FIniName.isEmpty() || iniName.isEmpty())
    return;
  FIniName = iniName;
  edServer->LoadFromIni(FIniName, ServerSection);
  edUsername->LoadFromIni(FIniName, UserSection);
  edDir->LoadFromIni(FIniName, DirSection);
  FHistoriesSaved = false;
}

// Sets the flag first, so the destructor does not write again. Entries that a later Execute adds
// are then saved only by another explicit call.
void TFtpDialog::SaveHistories()
{
  FHistoriesSaved = true;
  SaveKitComboHistory(FIniName, ServerSection, edServer);
  SaveKitComboHistory(FIniName, UserSection, edUsername);
  SaveKitComboHistory(FIniName, DirSection, edDir);
}

void TFtpDialog::ShowPage(int page)
{
  // Clamps the number to the three pages, so 5 shows page 2 and -1 shows page 0.
  pcPages->setCurrentIndex(qBound(0, page, 2));
}

// The record is written only after OK, so leaving the dialog in another way keeps it as it was.
// The instance can be run repeatedly, as everything that depends on backup or page is set again
// here.
bool TFtpDialog::Execute(TFtpParams& ftpPar, bool backup, int page)
{
  FBackup = backup;
  ShowPage(page);
  tcOptions->setCurrentIndex(0);
  // The advanced page offers its way back to the general page only if the dialog was opened on the
  // general page.
  btnGeneral->setEnabled(page == 0);
  btnPhDir->setVisible(backup);
  for (QWidget* w : std::initializer_list<QWidget*>{laChangeTo, cbLower, cbUpper})
    w->setVisible(backup);
  ParamsToControls(ftpPar);
  // Runs after the visibility changes, because hidden controls alter the size the layout asks for.
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  if (exec() != QDialog::Accepted)
    return false;
  // The caption has no control, so it is saved before the record is replaced and put back
  // afterwards. Any other field without a control would come back with its default value.
  const QString caption = ftpPar.Caption;
  ftpPar = ControlsToParams();
  ftpPar.Caption = caption;
  // Only confirmed texts enter the histories. They reach the settings file later, through
  // SaveHistories.
  for (THistoryCombo* c : {edServer, edUsername, edDir})
    c->AddItem(c->currentText());
  return true;
}

// The counterpart of ControlsToParams: a new setting needs a line in both, or it is lost on OK.
// Numbers are brought into the range of their controls on the way in.
void TFtpDialog::ParamsToControls(const TFtpParams& par)
{
  const auto fill = [](THistoryCombo* c, const QString& text) {
    // An empty server or user name is prefilled with the first history entry if there is one;
    // otherwise the given text is shown as it is.
    if (text.isEmpty() && c->count() > 0)
      c->setCurrentIndex(0);
    else
      c->setEditText(text);
  };
  fill(edServer, par.Host);
  fill(edUsername, par.Username);
  edtPort->SetValue(par.Port);
  FFtpPwd = par.Password;
  // Without a password there is nothing to remember, so the box starts unchecked even if the
  // record asks for it.
  cbSavePwd->setChecked(!par.Password.isEmpty() && par.RememberPassword);
  ShowPasswordCircles();
  // Does not use the history as a default, so an empty directory stays visibly empty.
  edDir->setEditText(par.Directory);
  // Remembered apart from the combo box, so cbSecureChange can tell a real change from picking the
  // same entry again.
  FSecureMode = qBound(0, par.SecureMode, 3);
  cbSecure->setCurrentIndex(FSecureMode);
  btnSecurity->setEnabled(FSecureMode > 0);
  cbPassive->setChecked(par.Passive);
  cbUtf8->setChecked(par.ForceUtf8);
  cbUseIPv6->setChecked(par.UseIPv6);
  cbOpts->setChecked(par.UseOpts);
  cbExtensions->setChecked(par.UseExts);
  cbUseHost->setChecked(par.UseHost);
  cbFtpLog->setChecked(par.WriteLog);
  cbOffset->setChecked(par.UseTimeOffset);
  edOffset->SetValue(par.TimeOffset / 60);
  edOffset->setEnabled(par.UseTimeOffset);
  laHours->setEnabled(par.UseTimeOffset);
  // The record value is divided by 1000 and then limited: 60000 shows 60, 500 divides to 0 and
  // shows 1, and 900000 shows 600.
  reConnTimeout->SetValue(qBound(1, par.ConnTimeout / 1000, 600));
  reConnect->SetValue(qBound(1, par.ConnAttempts, 10));
  reRespTimeout->SetValue(qBound(1, par.ResponseTimeOut / 1000, 600));
  cbAlive->setChecked(par.KeepAlive > 0);
  cbLower->setChecked(par.CaseMode == TTextChange::tcLower);
  cbUpper->setChecked(par.CaseMode == TTextChange::tcUpper);
  edInvalid->setText(par.InvalidChars);
  cbQuotes->setChecked(par.Quotes);
  // The full proxy record is kept here, including the parts that no control shows. It and the
  // check box must be set before UpdateProxyLine, which reads both.
  FProxyPar = par.Proxy;
  cbProxy->setChecked(par.Proxy.Mode != TFtpProxyType::fpcmNone);
  UpdateProxyLine();
  // CertVerify 0 means no check, 1 asks the user, and other values compare fingerprints. For 0 the
  // interactive choice is preselected, ready for when the user turns the check on.
  cbCertVerify->setChecked(par.CertVerify != 0);
  (par.CertVerify == 1 || par.CertVerify == 0 ? rbConfirm : rbCompare)->setChecked(true);
  edFingerprint->setText(par.Fingerprint);
  UpdateCertControls();
}

// Starts from a default record and reads only controls and private fields, changing nothing.
// btnDirClick therefore uses it as well, to pass on settings that have not been confirmed yet.
TFtpParams TFtpDialog::ControlsToParams() const
{
  TFtpParams par;
  par.Host = edServer->currentText().trimmed();
  par.Port = int(const_cast<TRangeEdit*>(edtPort)->Value());
  par.Username = edUsername->currentText().trimmed();
  par.Password = FFtpPwd;
  par.RememberPassword = cbSavePwd->isChecked();
  par.Directory = BackslashToSlash(edDir->currentText().trimmed());
  par.SecureMode = qBound(0, cbSecure->currentIndex(), 3);
  par.Passive = cbPassive->isChecked();
  par.ForceUtf8 = cbUtf8->isChecked();
  par.UseIPv6 = cbUseIPv6->isChecked();
  par.UseOpts = cbOpts->isChecked();
  par.UseExts = cbExtensions->isChecked();
  par.UseHost = cbUseHost->isChecked();
  par.WriteLog = cbFtpLog->isChecked();
  par.UseTimeOffset = cbOffset->isChecked();
  // Turns hours back into the record's unit: 2 becomes 120 and -3 becomes -180.
  par.TimeOffset = int(const_cast<TRangeEdit*>(edOffset)->Value()) * 60;
  par.ConnTimeout = int(const_cast<TRangeEdit*>(reConnTimeout)->Value()) * 1000;
  par.ConnAttempts = int(const_cast<TRangeEdit*>(reConnect)->Value());
  par.ResponseTimeOut = int(const_cast<TRangeEdit*>(reRespTimeout)->Value()) * 1000;
  // Stored as 0 or 1, so a larger value in the incoming record becomes 1 after OK.
  par.KeepAlive = cbAlive->isChecked() ? 1 : 0;
  // Outside backup mode the case boxes are hidden, so their state is ignored and no case change is
  // stored.
  par.CaseMode = !FBackup            ? TTextChange::tcNone
                 : cbUpper->isChecked() ? TTextChange::tcUpper
                 : cbLower->isChecked() ? TTextChange::tcLower
                                        : TTextChange::tcNone;
  par.InvalidChars = edInvalid->text();
  par.Quotes = cbQuotes->isChecked();
  par.Proxy = FProxyPar;
  // Only the copy is switched off; FProxyPar keeps its mode, so checking the box again in the same
  // session brings the proxy back.
  if (!cbProxy->isChecked())
    par.Proxy.Mode = TFtpProxyType::fpcmNone;
  // For example, a cleared check box gives 0 whichever radio button is set; with the box checked,
  // rbConfirm gives 1 and rbCompare gives 2.
  par.CertVerify = !cbCertVerify->isChecked() ? 0 : rbConfirm->isChecked() ? 1 : 2;
  par.Fingerprint = edFingerprint->text().trimmed();
  return par;
}

// Must be called after each change of FFtpPwd. A password of six characters shows six circles, and
// an empty one clears the field.
void TFtpDialog::ShowPasswordCircles()
{
  edtFtpPwd->setText(QString(FFtpPwd.size(), PasswordCircle));
}

// Shows server and port joined by a colon, but only while the proxy is on and a server is set.
// Call it after changing cbProxy or FProxyPar.
void TFtpDialog::UpdateProxyLine()
{
  const bool on = cbProxy->isChecked();
  edProxy->setText(on && !FProxyPar.Server.isEmpty() ? FProxyPar.Server + u':' + QString::number(FProxyPar.Port)
                                                     : QString());
  edProxy->setEnabled(on);
  btProxy->setEnabled(on);
}

// The fingerprint field and its button need both the check turned on and the comparison chosen.
// Disabled controls keep their contents, so turning the check off and on again loses nothing.
void TFtpDialog::UpdateCertControls()
{
  const bool verify = cbCertVerify->isChecked();
  rbConfirm->setEnabled(verify);
  rbCompare->setEnabled(verify);
  const bool compare = verify && rbCompare->isChecked();
  edFingerprint->setEnabled(compare);
  btnGetFp->setEnabled(compare);
}

// Checks the server first and then the user name, stopping at the first empty one. Text made only
// of blanks counts as empty, in line with the trimming in ControlsToParams.
bool TFtpDialog::CheckInput()
{
  const auto fail = [this](QWidget* field, const QString& text) {
    // Both required fields are on the general page, so it is brought forward before the message
    // appears and the field gets the focus.
    ShowPage(0);
    if (Prompts.ShowError)
      Prompts.ShowError(text);
    field->setFocus();
    return false;
  };
  if (edServer->currentText().trimmed().isEmpty())
    return fail(edServer, _("Please specify an FTP server!"));
  if (edUsername->currentText().trimmed().isEmpty())
    return fail(edUsername, _("Please specify a user name!"));
  return true;
}

// If a required field is missing, accept is not called and exec keeps running, so the user can
// correct the entry.
void TFtpDialog::OKBtnClick()
{
  if (CheckInput())
    accept();
}

void TFtpDialog::bbPasswordClick()
{
  // The prompt fills a separate string, so a cancelled prompt leaves the current password
  // untouched.
  QString pwd;
  if (Prompts.AskNewPassword && Prompts.AskNewPassword(windowTitle(), pwd)) {
    FFtpPwd = pwd;
    ShowPasswordCircles();
  }
}

// Moves the port to the usual one for the chosen mode: 21 without security and 990 for implicit
// mode. The two explicit modes leave the port as it is.
void TFtpDialog::cbSecureChange(int index)
{
  // Qt emits activated even if the user picks the current entry again; returning here keeps a port
  // typed by hand, such as 2121.
  if (index == FSecureMode)
    return;
  FSecureMode = qBound(0, index, 3);
  if (FSecureMode == 0)
    edtPort->SetValue(21);
  else if (FSecureMode == 3)
    edtPort->SetValue(990);
  btnSecurity->setEnabled(FSecureMode > 0);
}

void TFtpDialog::edtPortExit()
{
  if (edtPort->Value() == 0)
    edtPort->SetValue(21);
}

// Together with cbUpperClick this keeps at most one case box checked while still allowing neither,
// which radio buttons would not. The setChecked call emits no clicked signal, so the two handlers
// do not call each other.
void TFtpDialog::cbLowerClick()
{
  if (cbLower->isChecked())
    cbUpper->setChecked(false);
}

void TFtpDialog::cbUpperClick()
{
  if (cbUpper->isChecked())
    cbLower->setChecked(false);
}

void TFtpDialog::cbOffsetClick()
{
  const bool on = cbOffset->isChecked();
  edOffset->setEnabled(on);
  laHours->setEnabled(on);
  // Each click, on or off, resets the number to the local offset, replacing a value typed before.
  edOffset->SetValue(LocalOffsetHours());
}

void TFtpDialog::cbCertVerifyClick()
{
  UpdateCertControls();
}

void TFtpDialog::btnGetFpClick()
{
  edFingerprint->setText(QApplication::clipboard()->text().trimmed());
}

// Turning the proxy on opens its editor straight away, but only while the dialog is visible;
// turning it off just refreshes the summary line.
void TFtpDialog::cbProxyClick()
{
  if (cbProxy->isChecked() && isVisible()) {
    TFtpProxyParams proxy = FProxyPar;
    // The editor gets a copy with a real proxy type instead of "none". Since only the copy is
    // changed, Cancel leaves FProxyPar at "none" and the check box is cleared again below.
    if (proxy.Mode == TFtpProxyType::fpcmNone)
      proxy.Mode = TFtpProxyType::fpcmUserSite;
    if (Prompts.EditProxy && Prompts.EditProxy(proxy))
      FProxyPar = proxy;
    cbProxy->setChecked(FProxyPar.Mode != TFtpProxyType::fpcmNone);
  }
  UpdateProxyLine();
}

void TFtpDialog::btProxyClick()
{
  TFtpProxyParams proxy = FProxyPar;
  if (Prompts.EditProxy && Prompts.EditProxy(proxy))
    FProxyPar = proxy;
  // The check box follows the stored mode, so choosing "none" in the editor also turns the proxy
  // off here.
  cbProxy->setChecked(FProxyPar.Mode != TFtpProxyType::fpcmNone);
  UpdateProxyLine();
}

// Appends the placeholder to the end of the directory text, wherever the cursor is. An empty
// answer means Cancel and changes nothing.
void TFtpDialog::btnPhDirClick()
{
  const QString placeholder = Prompts.SelectPlaceholder ? Prompts.SelectPlaceholder() : QString();
  if (!placeholder.isEmpty())
    edDir->setEditText(edDir->currentText() + placeholder);
}

void TFtpDialog::btnDirClick()
{
  if (edServer->currentText().trimmed().isEmpty() || edUsername->currentText().trimmed().isEmpty()) {
    if (Prompts.ShowError)
      Prompts.ShowError(_("Please specify FTP server and username"));
    return;
  }
  // Passes on the settings as they stand in the controls, so the user can browse the server before
  // confirming the dialog.
  TFtpParams par = ControlsToParams();
  par.Password = FFtpPwd;
  QString subDir;
  if (Prompts.SelectDirectory && Prompts.SelectDirectory(par, subDir))
    edDir->setEditText(subDir);
}

void TFtpDialog::ShowHistoryMenu(THistoryCombo* combo, const QPoint& pos)
{
  if (HistoryMenuPicksEdit(pmHistList, combo, pos))
    EditHistory(combo);
}

// The prompt works on a copy of the texts, and the combo box takes over the shortened list only if
// the user confirms. The file changes when the histories are saved.
void TFtpDialog::EditHistory(THistoryCombo* combo)
{
  if (!Prompts.RemoveEntries)
    return;
  QStringList entries = combo->HistoryList().Texts();
  if (Prompts.RemoveEntries(combo->toolTip(), entries))
    combo->ReplaceEntries(entries);
}

// The kit's hint key is tried first; other keys go to QDialog, which handles Escape and Enter.
void TFtpDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

// The dialog lives on the stack, so its destructor saves the histories before this function
// returns, after Cancel too. Deletions made in a history list are therefore kept even if the
// settings are discarded.
bool ExecuteFtpDialog(TFtpParams& par, bool backup, int page, QWidget* parent)
{
  TFtpDialog dialog(parent ? parent : QApplication::activeWindow());
  dialog.Init(IniName);
  return dialog.Execute(par, backup, page);
}
