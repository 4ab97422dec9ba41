/*
 * Shows the preferences as a modal dialog of nine pages and writes the edited values back into the
 * settings the caller passes in. The constructor builds every page once; Execute then loads the
 * controls from the settings, runs the dialog and stores the controls when it was accepted, so a
 * cancelled dialog leaves the settings as they were. A copy of the settings taken at opening
 * (FOpened) is what storing compares against to find out which changes need further action. Values
 * without a full control of their own, such as the colors, the font and the proxy password, live
 * in members between loading and storing. The handlers in between keep dependent controls
 * consistent, and the context carries callbacks and folders in and the change of the ini folder
 * out.
 */
#include "main/forms/SettingsDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "main/FolderAction.h"
#include "main/PrefsRules.h"
#include "ui/DialogKit.h"
#include "ui/InputTextDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/ShellDirDialog.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Upper limit for the dots that stand in for the proxy password; a password of 300 characters is
// shown as 255 dots but kept in full in FProxyPwd.
constexpr int MaxPasswordDots = 255;
// The buffer sizes are stored in bytes and edited in KiB; this factor is used for the ranges, for
// loading and for storing, which must agree.
constexpr int KiB = 1024;
// Index into FDirs. The local arrays in LoadDirectories and StoreDirectories follow the same
// order, and their loops run from diTask to diTemp, so diIni has to stay last: it is handled
// separately.
enum TDirIndex { diTask, diLog, diTemp, diIni };

// Makes a spin box with the limits of a setting, shown in units of divisor. The step is kept at 1
// or more because the division can give 0: a step of 512 with a divisor of 1024 would otherwise
// leave the arrows without effect.
QSpinBox* RangeEdit(const TIntLimits& limits, QWidget* parent, int divisor = 1)
{
  auto* edit = new QSpinBox(parent);
  edit->setRange(limits.Min / divisor, limits.Max / divisor);
  edit->setSingleStep(std::max(1, limits.Step / divisor));
  return edit;
}

// The layout installs itself on the box it is constructed with, which is what AddTo and the casts
// to QVBoxLayout in the page builders rely on.
QGroupBox* Group(const QString& title, QWidget* parent)
{
  auto* box = new QGroupBox(title, parent);
  new QVBoxLayout(box);
  return box;
}

// Needs a box that already has a layout, as those from Group do.
void AddTo(QGroupBox* box, QWidget* w)
{
  box->layout()->addWidget(w);
}

// A label, a number edit and its unit in one row.
QWidget* NumberRow(const QString& caption, QSpinBox* edit, const QString& unit, QWidget* parent)
{
  // Adding the edit to the layout makes the row its parent, whatever parent it was created with.
  // An empty unit leaves out the second label.
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new QLabel(caption, row));
  l->addWidget(edit);
  if (!unit.isEmpty())
    l->addWidget(new QLabel(unit, row));
  l->addStretch(1);
  return row;
}

// An empty page with a vertical layout; Finish depends on the layout being of that type.
QWidget* Page(QWidget* parent)
{
  auto* page = new QWidget(parent);
  new QVBoxLayout(page);
  return page;
}

// Call it after the last control was added: the stretch takes the spare height below, so the
// controls stay together at the top.
void Finish(QWidget* page)
{
  static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
}

// Splits a color number with red in the lowest byte, then green, then blue. 0xFF8000 gives red 0,
// green 128 and blue 255. Bits above the 24th are ignored.
QColor ColorOf(int colorRef)
{
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// The reverse of ColorOf; the alpha value of the color is dropped.
int ColorRefOf(const QColor& c)
{
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// One check box serves two log levels and changes its words with them. ShowLogControls hides it
// for levels other than 1 and 2, so the second text is seen at level 1.
QString LogWarningText(int level)
{
  return level == 2 ? _("Show skipped files in log") : _("Show warnings and detailed error messages");
}

// Shared by the group on the copy page and by the prompts and questions about its list, so that
// they read the same.
QString ListHeading()
{
  return _("File types not to be compressed");
}

}  // namespace

// ================================================================ building

TPrefsDialog::TPrefsDialog(QWidget* parent) : QDialog(parent)
{
  // Builds the frame (page list, title, page stack, buttons) and fills the stack. No setting is
  // read here; the controls get their values in LoadControls.
  setObjectName(QStringLiteral("PrefsDialog"));
  setWindowTitle(_("Preferences"));
  auto* top = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  lbSettings = new QListWidget(this);
  lbSettings->setObjectName(QStringLiteral("lbSettings"));
  // The row number is used directly as the index into FPages and is compared with TPrefsPage in
  // SelectPage, so this order, the order of the builders below and the values of TPrefsPage must
  // be changed together.
  lbSettings->addItems({_("View"), _("Program start"), _("Shutdown"), _("Copy"), _("Security copies"), _("Log"),
                        _("Printer"), _("Directories"), _("Other")});
  lbSettings->setFixedWidth(150);
  lbSettings->setSpacing(2);
  body->addWidget(lbSettings);
  auto* right = new QVBoxLayout;
  paTitle = new QLabel(this);
  paTitle->setObjectName(QStringLiteral("paTitle"));
  QFont bold = paTitle->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  paTitle->setFont(bold);
  paTitle->setFrameShape(QFrame::StyledPanel);
  paTitle->setMargin(6);
  right->addWidget(paTitle);
  FPages = new QStackedWidget(this);
  // Same order as the list entries above. The builders also create the controls that loading and
  // storing use without a null check, so none of them can be left out.
  for (QWidget* page : {BuildViewPage(), BuildStartPage(), BuildShutdownPage(), BuildCopyPage(),
                        BuildSecCopyPage(), BuildLogPage(), BuildPrinterPage(), BuildDirectoriesPage(),
                        BuildOtherPage()})
    FPages->addWidget(page);
  right->addWidget(FPages, 1);
  body->addLayout(right, 1);
  top->addLayout(body, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(GetProgramTitle(4), this));
  bottom->addStretch(1);
  btOk = new QPushButton(_("OK"), this);
  btCancel = new QPushButton(_("Cancel"), this);
  btOk->setDefault(true);
  bottom->addWidget(btOk);
  bottom->addWidget(btCancel);
  top->addLayout(bottom);
  // The buttons just end exec(); Execute does the storing afterwards, depending on the result.
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // SelectPage works on FPages and paTitle, so the signal is connected once both exist.
  connect(lbSettings, &QListWidget::currentRowChanged, this, &TPrefsDialog::SelectPage);
  SetupKitDialog(this, kdScaleGlyphs | kdFitWorkArea, "default");
  resize(720, 520);
}

QWidget* TPrefsDialog::BuildViewPage()
{
  // The radio buttons are children of their group box, and Qt makes radio buttons with the same
  // parent exclude one another. Creating them with the page as parent would join them with other
  // choices.
  QWidget* page = Page(this);
  auto* l = page->layout();
  cbShowTooltips = new QCheckBox(_("Show tooltips"), page);
  cbNotifications = new QCheckBox(_("Show desktop notifications"), page);
  cbDarkMode = new QCheckBox(_("Allow dark mode"), page);
  // The loop over a braced list needs one common element type, hence the casts.
  for (QWidget* w : {static_cast<QWidget*>(cbShowTooltips), static_cast<QWidget*>(cbNotifications),
                     static_cast<QWidget*>(cbDarkMode)})
    l->addWidget(w);
  QGroupBox* progress = Group(_("Total progress"), page);
  rbCountProgress = new QRadioButton(_("from file count"), progress);
  rbSizeProgress = new QRadioButton(_("from file size"), progress);
  AddTo(progress, rbCountProgress);
  AddTo(progress, rbSizeProgress);
  l->addWidget(progress);
  QGroupBox* status = Group(_("Status window"), page);
  cbStatusOnTop = new QCheckBox(_("Show always on top"), status);
  cbPlaySound = new QCheckBox(_("Play sound"), status);
  edAutoWait = RangeEdit(TnLimits::AutoWaitTime, status);
  AddTo(status, cbStatusOnTop);
  AddTo(status, cbPlaySound);
  AddTo(status, NumberRow(_("Close on automatic backups after:"), edAutoWait, _("seconds"), status));
  l->addWidget(status);
  QGroupBox* colors = Group(_("Colors for comments in backup task list"), page);
  // The sample line for both comment colors; ShowCommentSample gives it its text and style after
  // loading and after every pick.
  laComment = new QLabel(colors);
  laComment->setObjectName(QStringLiteral("laComment"));
  laComment->setMargin(4);
  btBgColor = new QPushButton(_("Background color"), colors);
  btFgColor = new QPushButton(_("Font color"), colors);
  auto* row = new QHBoxLayout;
  row->addWidget(laComment, 1);
  row->addWidget(btBgColor);
  row->addWidget(btFgColor);
  // QLayout has no addLayout, so the layout made by Group is cast back to its real type.
  static_cast<QVBoxLayout*>(colors->layout())->addLayout(row);
  l->addWidget(colors);
  connect(btBgColor, &QPushButton::clicked, this, [this] { PickColor(true); });
  connect(btFgColor, &QPushButton::clicked, this, [this] { PickColor(false); });
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildStartPage()
{
  // Start options, the delay, and the proxy for the update check. The proxy's controls sit in a
  // checkable group box, which Qt disables as a whole while its check mark is off; their contents
  // are still stored then.
  QWidget* page = Page(this);
  auto* l = page->layout();
  cbNoSplash = new QCheckBox(_("Without splash screen"), page);
  cbScanOnStart = new QCheckBox(_("Always scan directories on opening the task editor"), page);
  cbFailNotification = new QCheckBox(_("Notification of failed backup on last logoff"), page);
  edStartupDelay = RangeEdit(TnLimits::StartupDelay, page);
  l->addWidget(cbNoSplash);
  l->addWidget(cbScanOnStart);
  l->addWidget(cbFailNotification);
  l->addWidget(NumberRow(_("Delay after start:"), edStartupDelay, _("seconds"), page));
  cbCheckUpdates = new QCheckBox(_("Check for updates"), page);
  l->addWidget(cbCheckUpdates);
  gbProxy = new QGroupBox(_("Use proxy for updates"), page);
  gbProxy->setCheckable(true);
  auto* form = new QFormLayout(gbProxy);
  edProxyServer = new QLineEdit(gbProxy);
  edProxyPort = RangeEdit(TnLimits::ProxyPort, gbProxy);
  edProxyUser = new QLineEdit(gbProxy);
  edProxyPassword = new QLineEdit(gbProxy);
  // Read-only because the field holds dots and not the password. The password itself is in
  // FProxyPwd and changes through SpecifyProxyPassword.
  edProxyPassword->setReadOnly(true);
  btProxyPassword = new QPushButton(_("Specify password"), gbProxy);
  form->addRow(_("Server name:"), edProxyServer);
  form->addRow(_("Port:"), edProxyPort);
  form->addRow(_("User name:"), edProxyUser);
  auto* pwd = new QHBoxLayout;
  pwd->addWidget(edProxyPassword, 1);
  pwd->addWidget(btProxyPassword);
  form->addRow(_("Password:"), pwd);
  l->addWidget(gbProxy);
  connect(btProxyPassword, &QPushButton::clicked, this, &TPrefsDialog::SpecifyProxyPassword);
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildShutdownPage()
{
  // The lock check box and the hybrid sleep choice exclude each other, which LockComputerToggled
  // enforces whenever the check mark changes.
  QWidget* page = Page(this);
  auto* l = page->layout();
  QGroupBox* action = Group(_("Default action after backup"), page);
  rbPowerOff = new QRadioButton(_("Power off"), action);
  rbRestart = new QRadioButton(_("Restart"), action);
  rbHybrid = new QRadioButton(_("Allow hybrid sleep"), action);
  AddTo(action, rbPowerOff);
  AddTo(action, rbRestart);
  AddTo(action, rbHybrid);
  l->addWidget(action);
  edShutdownDelay = RangeEdit(TnLimits::ShutdownDelay, page);
  l->addWidget(NumberRow(_("Delay after backup on logoff/shutdown"), edShutdownDelay, _("seconds"), page));
  cbLockComputer = new QCheckBox(_("Lock computer during backups on logoff/shutdown"), page);
  l->addWidget(cbLockComputer);
  connect(cbLockComputer, &QCheckBox::toggled, this, &TPrefsDialog::LockComputerToggled);
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildCopyPage()
{
  QWidget* page = Page(this);
  auto* l = page->layout();
  QGroupBox* comp = Group(_("Default setting for new tasks"), page);
  // The group numbers its buttons 0, 1 and 2 in the order of the texts. That id is the stored
  // CompMode, so a new mode belongs at the end.
  rgCompMode = new QButtonGroup(comp);
  const QStringList modes{_("No compression"), _("Compress as zip"), _("Compress as gz")};
  for (int i = 0; i < modes.size(); ++i) {
    auto* rb = new QRadioButton(modes[i], comp);
    rgCompMode->addButton(rb, i);
    AddTo(comp, rb);
  }
  l->addWidget(comp);
  QGroupBox* types = Group(ListHeading(), page);
  lbNoCompress = new QListWidget(types);
  lbNoCompress->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list sorts itself on adding and on renaming, so the types are also stored in sorted order
  // and not in the order they were entered.
  lbNoCompress->setSortingEnabled(true);
  btAddType = new QPushButton(_("Add"), types);
  btChangeType = new QPushButton(_("Change"), types);
  btRemoveType = new QPushButton(_("Remove"), types);
  btDefaultTypes = new QPushButton(_("Default"), types);
  auto* row = new QHBoxLayout;
  row->addWidget(lbNoCompress, 1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btAddType, btChangeType, btRemoveType, btDefaultTypes})
    buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);
  static_cast<QVBoxLayout*>(types->layout())->addLayout(row);
  l->addWidget(types);
  QGroupBox* buffers = Group(_("Size of copy buffers:"), page);
  // Ranges are divided by KiB to match the unit label. LoadControls divides the stored bytes in
  // the same way, and StoreControls multiplies again.
  edBufferSize = RangeEdit(TnLimits::BufferSize, buffers, KiB);
  edFtpBufferSize = RangeEdit(TnLimits::FtpBufferSize, buffers, KiB);
  AddTo(buffers, NumberRow(_("Local copies:"), edBufferSize, _("KiB"), buffers));
  AddTo(buffers, NumberRow(_("FTP transfer:"), edFtpBufferSize, _("KiB"), buffers));
  l->addWidget(buffers);
  connect(btAddType, &QPushButton::clicked, this, &TPrefsDialog::AddFileType);
  connect(btChangeType, &QPushButton::clicked, this, &TPrefsDialog::ChangeFileType);
  connect(btRemoveType, &QPushButton::clicked, this, &TPrefsDialog::RemoveFileTypes);
  connect(btDefaultTypes, &QPushButton::clicked, this, &TPrefsDialog::DefaultFileTypes);
  // Finish is not called on this page: the list of file types can use the spare height itself.
  return page;
}

QWidget* TPrefsDialog::BuildSecCopyPage()
{
  QWidget* page = Page(this);
  auto* l = page->layout();
  // Builds one group with a prefix and a suffix field. The pointers are passed by reference so
  // that the members given by the caller are set to the new fields.
  auto names = [page](const QString& title, QLineEdit*& prefix, QLineEdit*& suffix) {
    auto* box = new QGroupBox(title, page);
    auto* form = new QFormLayout(box);
    prefix = new QLineEdit(box);
    suffix = new QLineEdit(box);
    form->addRow(_("Default directory prefix:"), prefix);
    form->addRow(_("Default filename suffix:"), suffix);
    return box;
  };
  l->addWidget(names(_("Security copies during backups"), edBakPrefix, edBakSuffix));
  l->addWidget(names(_("Security copies during synchronization"), edSyncPrefix, edSyncSuffix));
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildLogPage()
{
  // The controls here depend on each other: the mode decides which of them are visible or enabled.
  // ShowLogControls works that out in one place and is called from the signals below as well as
  // after loading.
  QWidget* page = Page(this);
  auto* l = page->layout();
  auto* modeRow = new QHBoxLayout;
  cbLogMode = new QComboBox(page);
  // The index is the log level: 0 off, 1 short, 2 long, 3 verbose. ShowLogControls and the
  // conversion to the stored log mode use it as a number.
  cbLogMode->addItems({_("Off"), _("Short"), _("Long"), _("Verbose")});
  modeRow->addWidget(new QLabel(_("Mode"), page));
  modeRow->addWidget(cbLogMode);
  // These two are direct children of the page and so exclude one another; the other radio buttons
  // of the page belong to group boxes and stay independent of them.
  rbDefaultLog = new QRadioButton(_("Default log file"), page);
  rbTaskLog = new QRadioButton(_("Task specific log file"), page);
  modeRow->addWidget(rbDefaultLog);
  modeRow->addWidget(rbTaskLog);
  modeRow->addStretch(1);
  static_cast<QVBoxLayout*>(l)->addLayout(modeRow);
  QGroupBox* options = Group(_("Options"), page);
  cbWarnings = new QCheckBox(_("Show warnings in short log"), options);
  cbPrintLog = new QCheckBox(_("Print automatically after backup"), options);
  cbDeletePrevious = new QCheckBox(_("Delete previous log entries"), options);
  for (QCheckBox* c : {cbWarnings, cbPrintLog, cbDeletePrevious})
    AddTo(options, c);
  l->addWidget(options);
  QGroupBox* enable = Group(_("Enable logging"), page);
  cbLogRestore = new QCheckBox(_("During restore"), enable);
  cbLogCleanup = new QCheckBox(_("During cleanup"), enable);
  cbLogVerify = new QCheckBox(_("During verification"), enable);
  for (QCheckBox* c : {cbLogRestore, cbLogCleanup, cbLogVerify})
    AddTo(enable, c);
  l->addWidget(enable);
  QGroupBox* units = Group(_("Unit prefixes for file sizes"), page);
  rbDecimal = new QRadioButton(_("Decimal (kB, MB)"), units);
  rbBinary = new QRadioButton(_("Binary (KiB, MiB)"), units);
  AddTo(units, rbDecimal);
  AddTo(units, rbBinary);
  l->addWidget(units);
  edLogSize = RangeEdit(TnLimits::LogSize, page);
  laLogSizeUnit = new QLabel(page);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(_("Maximum file size"), page));
  sizeRow->addWidget(edLogSize);
  sizeRow->addWidget(laLogSizeUnit);
  sizeRow->addSpacing(20);
  edMailPrefix = new QLineEdit(page);
  sizeRow->addWidget(new QLabel(_("Prefix for mail attachments"), page));
  sizeRow->addWidget(edMailPrefix);
  sizeRow->addStretch(1);
  static_cast<QVBoxLayout*>(l)->addLayout(sizeRow);
  QGroupBox* del = Group(_("Delete log files older than"), page);
  edLogDelCount = RangeEdit(TnLimits::LogDeleteCount, del);
  cbLogDelUnit = new QComboBox(del);
  // The stored unit counts from 1, so days are index 0 here and 1 in the settings; see
  // LoadControls and StoreLog.
  cbLogDelUnit->addItems({_("day(s)"), _("week(s)"), _("month(s)"), _("year(s)")});
  rbDelOnDemand = new QRadioButton(_("On demand"), del);
  rbDelAtStart = new QRadioButton(_("Automatically on startup"), del);
  auto* delRow = new QHBoxLayout;
  // The type of the list is spelled out because the four controls are of different classes.
  for (QWidget* w : std::initializer_list<QWidget*>{edLogDelCount, cbLogDelUnit, rbDelOnDemand, rbDelAtStart})
    delRow->addWidget(w);
  delRow->addStretch(1);
  static_cast<QVBoxLayout*>(del->layout())->addLayout(delRow);
  l->addWidget(del);
  // A new mode passes true, which also clears the warnings box. The other two signals pass false
  // and just refresh what is visible and enabled.
  connect(cbLogMode, &QComboBox::currentIndexChanged, this, [this] { ShowLogControls(true); });
  connect(rbTaskLog, &QRadioButton::toggled, this, [this] { ShowLogControls(false); });
  connect(cbPrintLog, &QCheckBox::toggled, this, [this] { ShowLogControls(false); });
  // The two size units exclude each other, so the signal of one button is enough to keep the unit
  // label right.
  connect(rbDecimal, &QRadioButton::toggled, this,
          [this](bool decimal) { laLogSizeUnit->setText(decimal ? _("kb") : _("KiB")); });
  connect(cbLogDelUnit, &QComboBox::currentIndexChanged, this,
          [this] { edLogDelCount->setToolTip(_("Number of ") + cbLogDelUnit->currentText()); });
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildPrinterPage()
{
  // The printer names are read once, while the dialog is built. With none found the combo box
  // stays empty, and SelectPage turns the user away from this page.
  QWidget* page = Page(this);
  auto* form = new QFormLayout;
  cbPrinter = new QComboBox(page);
  cbPrinter->addItems(QPrinterInfo::availablePrinterNames());
  form->addRow(_("Printer"), cbPrinter);
  edFont = new QLineEdit(page);
  edFont->setReadOnly(true);
  btFont = new QPushButton(_("Select font"), page);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(edFont, 1);
  fontRow->addWidget(btFont);
  form->addRow(_("Font"), fontRow);
  rbPortrait = new QRadioButton(_("Portrait"), page);
  rbLandscape = new QRadioButton(_("Landscape"), page);
  auto* orient = new QHBoxLayout;
  orient->addWidget(rbPortrait);
  orient->addWidget(rbLandscape);
  orient->addStretch(1);
  form->addRow(QString(), orient);
  static_cast<QVBoxLayout*>(page->layout())->addLayout(form);
  QGroupBox* margins = Group(_("Page margins"), page);
  auto* grid = new QFormLayout;
  // This order fixes the index in edMargins: 0 top, 1 bottom, 2 left, 3 right. Loading and storing
  // address the fields by these numbers.
  const QStringList captions{_("Top:"), _("Bottom:"), _("Left:"), _("Right:")};
  for (int i = 0; i < 4; ++i) {
    edMargins[i] = new QDoubleSpinBox(margins);
    // Shown in centimeters with two decimals, stored as whole hundredths: 2.54 here is 254 in the
    // settings.
    edMargins[i]->setRange(0, 10);
    edMargins[i]->setDecimals(2);
    edMargins[i]->setSingleStep(0.1);
    edMargins[i]->setSuffix(QStringLiteral(" cm"));
    grid->addRow(captions[i], edMargins[i]);
  }
  static_cast<QVBoxLayout*>(margins->layout())->addLayout(grid);
  page->layout()->addWidget(margins);
  connect(btFont, &QPushButton::clicked, this, &TPrefsDialog::SelectFont);
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildDirRow(TDirRow& row, const QString& caption)
{
  // Builds the controls of one folder choice and puts them into row. The handlers keep a reference
  // to row, so it must live as long as the dialog, as the elements of FDirs do.
  auto* box = new QGroupBox(caption, this);
  auto* l = new QVBoxLayout(box);
  auto* line = new QHBoxLayout;
  row.rbDefault = new QRadioButton(_("Default"), box);
  row.rbSelected = new QRadioButton(_("Selected"), box);
  auto* radios = new QVBoxLayout;
  radios->addWidget(row.rbDefault);
  radios->addWidget(row.rbSelected);
  line->addLayout(radios);
  row.edDir = new QLineEdit(box);
  row.btBrowse = new QToolButton(box);
  row.btBrowse->setText(QStringLiteral("…"));
  // Row.Title has to be set before this call, since the tip is taken from it here.
  row.btBrowse->setToolTip(row.Title);
  line->addWidget(row.edDir, 1);
  line->addWidget(row.btBrowse);
  l->addLayout(line);
  row.laNote = new QLabel(box);
  row.laNote->setWordWrap(true);
  l->addWidget(row.laNote);
  // The radio buttons answer to clicked, which setChecked does not emit. Loading can therefore set
  // them without running the handlers and changing the path.
  connect(row.rbDefault, &QRadioButton::clicked, this, [this, &row] { DirDefaultClicked(row); });
  connect(row.rbSelected, &QRadioButton::clicked, this, [this, &row] { DirSelectedClicked(row); });
  connect(row.btBrowse, &QToolButton::clicked, this, [this, &row] { DirBrowseClicked(row); });
  return box;
}

QWidget* TPrefsDialog::BuildDirectoriesPage()
{
  QWidget* page = Page(this);
  // The titles come first because BuildDirRow uses them for the tips; later they also head the
  // folder dialogs.
  FDirs[diTask].Title = _("Select folder for backup tasks");
  FDirs[diLog].Title = _("Select log directory");
  FDirs[diTemp].Title = _("Select folder for temporary files");
  FDirs[diIni].Title = _("Select folder for ini and log files");
  page->layout()->addWidget(BuildDirRow(FDirs[diTask], _("Task directory")));
  page->layout()->addWidget(BuildDirRow(FDirs[diLog], _("Directory for log files")));
  page->layout()->addWidget(BuildDirRow(FDirs[diTemp], _("Temporary directory")));
  page->layout()->addWidget(BuildDirRow(FDirs[diIni], _("Ini directory")));
  Finish(page);
  return page;
}

QWidget* TPrefsDialog::BuildOtherPage()
{
  QWidget* page = Page(this);
  auto* l = page->layout();
  QGroupBox* task = Group(_("Default backup task"), page);
  edDefaultTask = new QLineEdit(task);
  // Read-only, so that the path comes from PickDefaultTask and not from typing.
  edDefaultTask->setReadOnly(true);
  btDefaultTask = new QPushButton(_("Select default backup task"), task);
  auto* row = new QHBoxLayout;
  row->addWidget(edDefaultTask, 1);
  row->addWidget(btDefaultTask);
  static_cast<QVBoxLayout*>(task->layout())->addLayout(row);
  l->addWidget(task);
  cbContextMenu = new QCheckBox(_("Insert entry in folder context menu"), page);
  cbUseWizard = new QCheckBox(_("Use wizard for new tasks"), page);
  l->addWidget(cbContextMenu);
  l->addWidget(cbUseWizard);
  edMinPwdLength = RangeEdit(TnLimits::MinPwdLength, page);
  edMaxWaitTime = RangeEdit(TnLimits::MaxWaitTime, page);
  l->addWidget(NumberRow(_("Minimum password length for encryption"), edMinPwdLength, QString(), page));
  l->addWidget(NumberRow(_("Maximum retry time to repeat failed file operations"), edMaxWaitTime, _("seconds"), page));
  auto* drive = new QHBoxLayout;
  edDriveId = new QLineEdit(page);
  edDriveId->setMaximumWidth(120);
  drive->addWidget(new QLabel(_("Drive identifier"), page));
  drive->addWidget(edDriveId);
  drive->addWidget(new QLabel(_("Use ? as placeholder for the drive's name"), page));
  drive->addStretch(1);
  static_cast<QVBoxLayout*>(l)->addLayout(drive);
  QGroupBox* logs = Group(_("Other logs"), page);
  cbSmtpLog = new QCheckBox(_("Create SMTP log"), logs);
  cbVssLog = new QCheckBox(_("Create snapshot log"), logs);
  AddTo(logs, cbSmtpLog);
  AddTo(logs, cbVssLog);
  l->addWidget(logs);
  connect(btDefaultTask, &QPushButton::clicked, this, &TPrefsDialog::PickDefaultTask);
  // Connected to clicked and not to toggled: when LoadControls sets the check mark, no task picker
  // opens.
  connect(cbContextMenu, &QCheckBox::clicked, this, &TPrefsDialog::ContextMenuClicked);
  Finish(page);
  return page;
}

// ================================================================ pages

void TPrefsDialog::SelectPage(int index)
{
  // The list reports row -1 when it has no current row; such an index, or one past the last page,
  // changes nothing.
  if (index < 0 || index >= FPages->count())
    return;
  // Without printers the page is refused and the list goes back to the page shown before, or to
  // the first one if there was none. Execute calls this before the dialog is visible, so opening
  // directly on the printer page shows it without a message.
  if (index == int(TPrefsPage::Printer) && cbPrinter->count() == 0 && isVisible()) {
    InfoMessageAt(GetTopLeftPos(lbSettings), _("No printers available on this system!"),
                  TDefaultMonitor::dmActiveForm);
    // Setting the row emits currentRowChanged, which would call this method again from within
    // itself.
    const QSignalBlocker block(lbSettings);
    lbSettings->setCurrentRow(FOldPageIndex < 0 ? 0 : FOldPageIndex);
    return;
  }
  {
    // When the call comes from Execute the list does not know the page yet, so its row is set
    // here, again without the signal.
    const QSignalBlocker block(lbSettings);
    lbSettings->setCurrentRow(index);
  }
  FPages->setCurrentIndex(index);
  paTitle->setText(lbSettings->item(index)->text());
  // Gives the Change command an item to work on as soon as the page is shown.
  if (index == int(TPrefsPage::Copy) && lbNoCompress->count() > 0 && !lbNoCompress->currentItem())
    lbNoCompress->setCurrentRow(0);
  // Remembered after the page was really switched, so a refused printer page does not become the
  // page to return to.
  FOldPageIndex = index;
}

void TPrefsDialog::LoadFromIni(const QString&, const QString&)
{
}

void TPrefsDialog::keyPressEvent(QKeyEvent* event)
{
  // The kit's hint key goes first and F1 without modifiers second. The rest must reach QDialog,
  // which handles Enter for the default button and Esc for cancelling.
  if (HandleKitHintKey(this, event, false))
    return;
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelpTopic(QStringLiteral("tn-prefs.html"));
    return;
  }
  QDialog::keyPressEvent(event);
}

// ================================================================ loading

bool TPrefsDialog::Execute(int index, TTnSettings& settings, TPrefsContext& context)
{
  // False here means the same to the caller as a cancelled dialog: the settings were not changed.
  if (!KitDialogMayShow(windowTitle()))
    return false;
  // Kept as a pointer for PickDefaultTask, so the context must stay alive while the dialog runs.
  FContext = &context;
  // A copy, because settings itself is overwritten in StoreControls while the old values are still
  // needed for comparing. It is taken before LoadControls, which corrects one of its fields.
  FOpened = settings;
  LoadControls(settings, context);
  // After loading, as the copy page selects its first file type only when the list is filled.
  SelectPage(index);
  if (exec() != QDialog::Accepted)
    return false;
  StoreControls(settings, context);
  return true;
}

void TPrefsDialog::LoadControls(const TTnSettings& s, const TPrefsContext& context)
{
  // While this is set, ShowLogControls does not clear the warnings box, although setting the log
  // mode below emits the same signal as a change by the user.
  FLoading = true;
  const TTnViewSettings& v = s.ViewSettings;
  cbShowTooltips->setChecked(v.ShowToolTips);
  cbNotifications->setChecked(v.ShowNotifications);
  cbDarkMode->setChecked(v.DarkMode);
  (v.SizeProgress ? rbSizeProgress : rbCountProgress)->setChecked(true);
  cbStatusOnTop->setChecked(v.StatusOnTop);
  cbPlaySound->setChecked(v.PlaySound);
  edAutoWait->setValue(v.AutoWaitTime);
  FComBgCol = v.ComBgCol;
  FComFgCol = v.ComFgCol;
  // Splitting an empty string would give a list with one empty entry, hence the separate case.
  FCustomCols = v.CustomCols.isEmpty() ? QStringList() : v.CustomCols.split(u',');
  // Both current colors are put among the custom colors, the background with position 0 and the
  // font color with position 1, as in PickColor.
  AddCustomColor(FCustomCols, FComBgCol, 0);
  AddCustomColor(FCustomCols, FComFgCol, 1);
  ShowCommentSample();

  const TTnStartSettings& st = s.StartSettings;
  cbNoSplash->setChecked(st.NoSplashScreen);
  cbScanOnStart->setChecked(st.ScanOnStart);
  cbFailNotification->setChecked(st.FailNotification);
  edStartupDelay->setValue(st.StartupDelay);
  cbCheckUpdates->setChecked(st.CheckUpdates);
  gbProxy->setChecked(st.ProxySettings.UseProxy);
  edProxyServer->setText(st.ProxySettings.Server);
  edProxyPort->setValue(st.ProxySettings.Port);
  edProxyUser->setText(st.ProxySettings.Username);
  FProxyPwd = st.ProxySettings.Password;
  // As many dots as the password has characters, up to MaxPasswordDots.
  edProxyPassword->setText(RepeatChar(QChar(0x25CF), std::min<int>(int(FProxyPwd.size()), MaxPasswordDots)));

  const TTnShutdownSettings& sd = s.ShutdownSettings;
  (sd.DownMode == TDownMode::dmRestart ? rbRestart
   : sd.DownMode == TDownMode::dmHybrid ? rbHybrid
                                         : rbPowerOff)
      ->setChecked(true);
  edShutdownDelay->setValue(sd.ShutdownDelay);
  cbLockComputer->setChecked(sd.LockComputer);
  // Called directly because toggled is emitted only when the check mark really changes. It must
  // follow the choice of the action: with hybrid sleep stored and locking on, it moves the choice
  // to Power off.
  LockComputerToggled(sd.LockComputer);

  const TTnCopySettings& c = s.CopySettings;
  // The group gives null for a number without a button; the choice then stays as it is.
  if (QAbstractButton* b = rgCompMode->button(TnLimits::CompMode.Clamp(c.CompMode)))
    b->setChecked(true);
  FillFileTypes(c.NoCompress);
  // Bytes to KiB, with the remainder dropped: 65536 shows as 64. The spin box also forces the
  // value into its range.
  edBufferSize->setValue(c.BufferSize / KiB);
  edFtpBufferSize->setValue(c.FTPBufferSize / KiB);

  edBakPrefix->setText(s.SecCopySettings.BakPrefix);
  edBakSuffix->setText(s.SecCopySettings.BakSuffix);
  edSyncPrefix->setText(s.SecCopySettings.SyncPrefix);
  edSyncSuffix->setText(s.SecCopySettings.SyncSuffix);

  const TTnLogSettings& lg = s.LogSettings;
  // The stored log mode is one value for the level and the options; SplitLogMode takes it apart,
  // and StoreLog joins it again with BuildLogMode.
  const TLogModeControls mode = SplitLogMode(lg.LogMode);
  cbLogMode->setCurrentIndex(mode.Level);
  (mode.TaskLog ? rbTaskLog : rbDefaultLog)->setChecked(true);
  cbWarnings->setChecked(mode.Warnings);
  cbPrintLog->setChecked(mode.Print);
  cbDeletePrevious->setChecked(mode.DeletePrevious);
  cbLogRestore->setChecked(mode.DuringRestore);
  cbLogCleanup->setChecked(mode.DuringCleanup);
  cbLogVerify->setChecked(mode.DuringVerify);
  (lg.DecimalSizes ? rbDecimal : rbBinary)->setChecked(true);
  // Set here as well, because the signal that changes the label does not come when the button
  // already had the wanted state.
  laLogSizeUnit->setText(lg.DecimalSizes ? _("kb") : _("KiB"));
  edLogSize->setValue(lg.LogSize);
  edMailPrefix->setText(lg.MailLogPrefix);
  edLogDelCount->setValue(lg.LogDelSettings.Count);
  // The stored unit 1 to 4 becomes index 0 to 3, so 2 selects weeks. The clamp catches values
  // outside: a stored 0 gives -1 and then 0, which is days.
  cbLogDelUnit->setCurrentIndex(std::clamp(lg.LogDelSettings.Mode - 1, 0, 3));
  (lg.LogDelSettings.Auto == 2 ? rbDelAtStart : rbDelOnDemand)->setChecked(true);
  // Again for the case that no signal came, and after the log file choice, on which the box for
  // deleting previous entries depends.
  ShowLogControls(false);

  const TPrinterSettings& p = s.PrinterSettings;
  const int printer = cbPrinter->findText(p.PrtName);
  // A stored printer that is no longer there is replaced by the first one in the list; with an
  // empty list nothing is selected.
  cbPrinter->setCurrentIndex(printer >= 0 ? printer : (cbPrinter->count() > 0 ? 0 : -1));
  FFontName = p.FontName;
  FFontSize = p.FontSize;
  FFontStyle = p.FontStyle;
  ShowFont();
  (p.Orientation == TPrinterOrientation::poLandscape ? rbLandscape : rbPortrait)->setChecked(true);
  // In the order of edMargins, which differs from the order StoreControls needs for the structure.
  const int margins[] = {p.Margins.Top, p.Margins.Bottom, p.Margins.Left, p.Margins.Right};
  for (int i = 0; i < 4; ++i)
    edMargins[i]->setValue(margins[i] / 100.0);

  LoadDirectories(s, context);

  const TTnOtherSettings& o = s.OtherSettings;
  edDefaultTask->setText(o.DefaultTask);
  // An entry installed for all users is not this dialog's to change: the box is then disabled and
  // unchecked, and StoreControls leaves the entry alone.
  const bool forAll = FolderMenuInstalledForAll();
  cbContextMenu->setEnabled(!forAll);
  // Shows the real state and not the stored one: the entry has to be installed and the default
  // task has to exist as a file.
  cbContextMenu->setChecked(!forAll && FolderMenuInstalled() && QFileInfo::exists(o.DefaultTask));
  // StoreControls compares with this field, so it must hold what was shown at opening. With the
  // stored value there, a difference between settings and system would look like a change by the
  // user.
  FOpened.OtherSettings.ContextMenu = cbContextMenu->isChecked();
  cbUseWizard->setChecked(o.UseWizard);
  edMinPwdLength->setValue(o.MinPwdLength);
  edMaxWaitTime->setValue(o.MaxWaitTime);
  edDriveId->setText(o.DefDriveId);
  cbSmtpLog->setChecked(o.SMTPLog);
  cbVssLog->setChecked(o.VssLog);
  FLoading = false;
}

void TPrefsDialog::LoadDirectories(const TTnSettings& s, const TPrefsContext& context)
{
  // Fills the folder rows. Each row ends in one of three states: fixed by the command line
  // (read-only, no buttons), the default folder (read-only), or a folder of the user (editable).
  const QString commandLine = _("The path was specified in the command line and cannot be changed");
  const TTnDirectories& d = s.Directories;
  // False means that the folder in use came from the command line and not from the settings.
  struct TRowData {
    bool Use;
    QString Stored;
    QString InUse;  // the folder the command line gave
  };
  // In the order of TDirIndex, since the loop below uses one index for these rows and for FDirs.
  const TRowData rows[] = {{d.UseTaskDir, d.TaskDir, TaskFolder},
                           {d.UseLogDir, d.LogDir, GetLogDir()},
                           {d.UseTempDir, d.TempDir, TempFolder}};
  // DefaultText is shown while Default is chosen, StartDir is where the first folder choice
  // begins, and HomeDir is handed to the folder dialog along with it.
  FDirs[diTask].DefaultText = context.DefaultTaskFolder;
  FDirs[diTask].StartDir = TaskFolder;
  FDirs[diTask].HomeDir = DocFolder;
  FDirs[diLog].DefaultText = FDirs[diLog].StartDir = FDirs[diLog].HomeDir = context.SettingsFolder;
  FDirs[diTemp].DefaultText = FDirs[diTemp].HomeDir = context.DefaultTempFolder;
  FDirs[diTemp].StartDir = TaskFolder;
  FDirs[diIni].DefaultText = context.SettingsFolder;
  FDirs[diIni].StartDir = DocFolder;
  FDirs[diIni].HomeDir = context.SettingsFolder;
  for (int i = diTask; i <= diTemp; ++i) {
    TDirRow& row = FDirs[i];
    row.Fixed = !rows[i].Use;
    // What Selected brings back when the user changes from Default to it. For a fixed row there is
    // nothing to bring back.
    row.Remembered = row.Fixed ? QString() : rows[i].Stored;
    // An empty stored path means Default. With Use true and an empty path the row shows
    // DefaultText, read-only, with Default checked.
    const bool selected = !row.Fixed && !rows[i].Stored.isEmpty();
    row.edDir->setText(row.Fixed ? rows[i].InUse : selected ? rows[i].Stored : row.DefaultText);
    row.edDir->setReadOnly(row.Fixed || !selected);
    row.rbDefault->setVisible(!row.Fixed);
    row.rbSelected->setVisible(!row.Fixed);
    row.btBrowse->setVisible(!row.Fixed);
    (selected ? row.rbSelected : row.rbDefault)->setChecked(true);
    row.laNote->setText(row.Fixed ? commandLine : QString());
    row.laNote->setVisible(row.Fixed);
  }
  TDirRow& ini = FDirs[diIni];
  // The ini folder has no Use flag; where it comes from is told by IniLoc, so it needs its own
  // branch.
  ini.Fixed = d.IniLoc == TIniLoc::ilCommand;
  ini.btBrowse->setVisible(!ini.Fixed);
  ini.rbDefault->setVisible(!ini.Fixed);
  ini.rbSelected->setVisible(!ini.Fixed);
  if (ini.Fixed) {
    ini.edDir->setText(context.SettingsFolder);
    ini.edDir->setReadOnly(true);
    ini.laNote->setText(commandLine);
  } else {
    // A stored path is looked up only when the settings say that there is one. If it is no longer
    // a directory, the row falls back to the default.
    QString stored = d.IniLoc == TIniLoc::ilValueStore ? GetIniPath(QString()) : QString();
    if (!stored.isEmpty() && !QFileInfo(stored).isDir())
      stored.clear();
    ini.Remembered = stored;
    (stored.isEmpty() ? ini.rbDefault : ini.rbSelected)->setChecked(true);
    ini.edDir->setText(stored.isEmpty() ? context.SettingsFolder : stored);
    ini.edDir->setReadOnly(stored.isEmpty());
    ini.laNote->setText(_("Note: a user selected ini directory will be stored in the user's settings"));
  }
  // The path as shown, after any fallback, so that StoreDirectories measures a change against what
  // the user saw.
  FIniAtOpening = ini.edDir->text();
}

// ================================================================ handlers

void TPrefsDialog::ShowLogControls(bool modeChanged)
{
  // Brings the log controls in line with the current mode. modeChanged is true when the mode
  // itself was changed.
  const int level = cbLogMode->currentIndex();
  const bool on = level != 0;
  // The box has a meaning for the short and the long log. Being hidden also counts when storing,
  // see StoreLog.
  cbWarnings->setVisible(level == 1 || level == 2);
  cbWarnings->setText(LogWarningText(level));
  // Its meaning differs from level to level, so a check mark made for one must not carry over to
  // the next.
  if (modeChanged && !FLoading)
    cbWarnings->setChecked(false);
  cbPrintLog->setEnabled(on);
  rbDefaultLog->setEnabled(on);
  rbTaskLog->setEnabled(on);
  // Available with a log file of the task's own; in the default log file the entries are not
  // removed by this option.
  cbDeletePrevious->setEnabled(on && rbTaskLog->isChecked());
}

void TPrefsDialog::LockComputerToggled(bool locked)
{
  // Hybrid sleep cannot be chosen together with locking. If it was the current choice, Power off
  // takes its place, because a disabled button would stay checked.
  rbHybrid->setEnabled(!locked);
  if (locked && rbHybrid->isChecked())
    rbPowerOff->setChecked(true);
}

void TPrefsDialog::ShowCommentSample()
{
  laComment->setText(QStringLiteral("==> ") + _("Comment line"));
  // The name of a QColor has the form #rrggbb, which style sheets accept.
  laComment->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; background-color: %1; color: %2; }")
                               .arg(ColorOf(FComBgCol).name(), ColorOf(FComFgCol).name()));
}

void TPrefsDialog::PickColor(bool background)
{
  // QColorDialog keeps its custom colors for the whole program, so they are set again before each
  // use. The loop stops at the smaller of both counts, and entries that give no color (a negative
  // value) appear as white.
  for (int i = 0; i < FCustomCols.size() && i < QColorDialog::customCount(); ++i) {
    const int value = CustomColorValue(FCustomCols[i]);
    QColorDialog::setCustomColor(i, value < 0 ? QColor(Qt::white) : ColorOf(value));
  }
  const QColor chosen =
      QColorDialog::getColor(ColorOf(background ? FComBgCol : FComFgCol), this,
                             background ? _("Background color") : _("Font color"));
  // A cancelled color dialog returns an invalid color; nothing is changed then.
  if (!chosen.isValid())
    return;
  (background ? FComBgCol : FComFgCol) = ColorRefOf(chosen);
  AddCustomColor(FCustomCols, ColorRefOf(chosen), background ? 0 : 1);
  ShowCommentSample();
}

void TPrefsDialog::FillFileTypes(const QString& commaText)
{
  // Replaces the whole list. Empty parts are skipped, so "zip,,gz" gives two entries, and spaces
  // around an entry are removed.
  lbNoCompress->clear();
  for (const QString& ext : commaText.split(u',', Qt::SkipEmptyParts))
    lbNoCompress->addItem(ext.trimmed());
  if (lbNoCompress->count() > 0)
    lbNoCompress->setCurrentRow(0);
}

void TPrefsDialog::AddFileType()
{
  QString text;
  if (!AskText(GetBottomRightPos(btAddType), _("Add file type"), ListHeading(), false, text))
    return;
  // Creating the item with the list as its parent already inserts it, at its sorted place.
  auto* item = new QListWidgetItem(ExtensionDisplayText(text), lbNoCompress);
  // Leaves the new item as the sole selection, so that a following Remove does not take older ones
  // with it.
  lbNoCompress->clearSelection();
  lbNoCompress->setCurrentItem(item);
}

void TPrefsDialog::ChangeFileType()
{
  // Works on the current item, even when several are selected; an empty list has none.
  QListWidgetItem* item = lbNoCompress->currentItem();
  if (!item)
    return;
  QString text = item->text();
  if (AskText(GetBottomRightPos(btChangeType), _("Edit file type"), ListHeading(), false, text))
    item->setText(text);
}

void TPrefsDialog::RemoveFileTypes()
{
  const QList<QListWidgetItem*> selected = lbNoCompress->selectedItems();
  if (selected.isEmpty())
    return;
  // The question names the type when there is one and speaks of the selected types otherwise.
  const QString question = selected.size() == 1
                               ? SafeFormat(_("Remove file type \"%s\" from list?"), {selected.first()->text()})
                               : _("Remove all selected file types from list?");
  if (!ConfirmMessageAt(GetBottomRightPos(btRemoveType), ListHeading() + QStringLiteral("\r\n") + question,
                        TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    return;
  // The row must be read before the items are deleted.
  const int row = lbNoCompress->row(selected.first());
  // The destructor of an item takes it out of the list. Afterwards the pointers in selected are
  // invalid; just its size may still be used.
  qDeleteAll(selected);
  if (lbNoCompress->count() == 0)
    return;
  // After a single removal the next type moves up and is selected, so Remove can be repeated.
  // Removing row 4 of five leaves four items, and min(4, 3) selects the new last row. After
  // several the selection returns to the top.
  lbNoCompress->setCurrentRow(selected.size() == 1 ? std::min(row, lbNoCompress->count() - 1) : 0);
}

void TPrefsDialog::DefaultFileTypes()
{
  // Replaces the list in the dialog; the settings follow when the dialog is accepted.
  if (ConfirmMessageAt(GetBottomRightPos(btDefaultTypes),
                       ListHeading() + QStringLiteral("\r\n") + _("Reset to default values?"), TMsgDlgBtn::mbYes,
                       TDefaultMonitor::dmActiveForm))
    FillFileTypes(DefaultNoCompress);
}

void TPrefsDialog::SpecifyProxyPassword()
{
  // A cancelled query keeps the old password. Otherwise the member takes the new one and the field
  // shows dots for its length.
  QString pwd;
  if (!QueryNewPasswordAt(GetTopLeftPos(btProxyPassword), windowTitle(), pwd))
    return;
  FProxyPwd = pwd;
  edProxyPassword->setText(RepeatChar(QChar(0x25CF), std::min<int>(int(pwd.size()), MaxPasswordDots)));
}

void TPrefsDialog::ShowFont()
{
  // Turns the stored name, size and style bits into a font. The field is written in that font, and
  // SelectFont starts from the field's font, so this must run after every change of the three
  // members.
  QFont font(FFontName, FFontSize);
  font.setBold(FFontStyle & fsBold);
  font.setItalic(FFontStyle & fsItalic);
  font.setUnderline(FFontStyle & fsUnderline);
  font.setStrikeOut(FFontStyle & fsStrikeOut);
  edFont->setFont(font);
  edFont->setText(FFontName + QStringLiteral(" - ") + QString::number(FFontSize) + QStringLiteral("pt"));
}

void TPrefsDialog::SelectFont()
{
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, edFont->font(), this, _("Font"), QFontDialog::MonospacedFonts);
  if (!ok)
    return;
  FFontName = chosen.family();
  // Sizes are held between 6 and 24 points: choosing 36 gives 24. A font measured in pixels
  // reports -1 and ends at 6.
  FFontSize = std::clamp(chosen.pointSize(), 6, 24);
  // Four traits are kept as bits, the same ones ShowFont reads; other properties of the chosen
  // font are lost.
  FFontStyle = (chosen.bold() ? fsBold : 0) | (chosen.italic() ? fsItalic : 0) |
               (chosen.underline() ? fsUnderline : 0) | (chosen.strikeOut() ? fsStrikeOut : 0);
  ShowFont();
}

void TPrefsDialog::DirDefaultClicked(TDirRow& row)
{
  // The field holds a path of the user only while it can be edited. Without the test, a second
  // click on Default would remember the default text as the user's folder.
  if (!row.edDir->isReadOnly())
    row.Remembered = row.edDir->text();
  row.edDir->setReadOnly(true);
  row.edDir->setText(row.DefaultText);
}

void TPrefsDialog::DirSelectedClicked(TDirRow& row)
{
  if (FBrowsing)
    return;
  row.edDir->setReadOnly(false);
  // A folder chosen or typed earlier comes back without a dialog. Otherwise the choice makes sense
  // only with a folder, so one is asked for at once.
  if (!row.Remembered.isEmpty()) {
    row.edDir->setText(row.Remembered);
    return;
  }
  QString dir = row.StartDir;
  if (ChooseDirectory(row.Title, true, false, row.HomeDir, dir)) {
    row.Remembered = dir;
    row.edDir->setText(dir);
  } else {
    // Cancelling returns to Default. setChecked does not emit clicked, so the handler is called
    // directly.
    row.rbDefault->setChecked(true);
    DirDefaultClicked(row);
  }
}

void TPrefsDialog::DirBrowseClicked(TDirRow& row)
{
  // Read before the dialog, as it decides both where browsing starts and whether the row has to
  // change over to Selected.
  const bool isDefault = row.rbDefault->isChecked();
  // Under Default the field shows the default folder, so browsing begins at the remembered folder
  // instead, or at StartDir when there is none.
  QString start = isDefault ? (row.Remembered.isEmpty() ? row.StartDir : row.Remembered) : row.edDir->text();
  start = GetExistingDir(start, row.HomeDir);
  if (!ChooseDirectory(row.Title, true, false, row.HomeDir, start))
    return;
  row.Remembered = start;
  if (isDefault) {
    FBrowsing = true;
    row.rbSelected->setChecked(true);
    FBrowsing = false;
  }
  // The row now counts as selected, so the path may also be edited by hand.
  row.edDir->setReadOnly(false);
  row.edDir->setText(start);
}

void TPrefsDialog::PickDefaultTask()
{
  // The picker belongs to the caller and may be absent; the button then does nothing. An empty
  // answer keeps the present task.
  if (!FContext || !FContext->PickDefaultTask)
    return;
  const QString task = FContext->PickDefaultTask(edDefaultTask->text());
  if (!task.isEmpty())
    edDefaultTask->setText(task);
}

void TPrefsDialog::ContextMenuClicked(bool checked)
{
  // The entry needs a default task to run, so checking the box without an existing one opens the
  // picker.
  if (checked && !QFileInfo::exists(edDefaultTask->text()))
    PickDefaultTask();
}

// ================================================================ storing

void TPrefsDialog::StoreControls(TTnSettings& s, TPrefsContext& context)
{
  // Runs after the dialog was accepted. The types are joined with commas, the form FillFileTypes
  // splits again.
  QStringList types;
  for (int i = 0; i < lbNoCompress->count(); ++i)
    types << lbNoCompress->item(i)->text();
  TTnCopySettings& c = s.CopySettings;
  c.NoCompress = types.join(u',');
  c.BufferSize = edBufferSize->value() * KiB;
  c.FTPBufferSize = edFtpBufferSize->value() * KiB;
  // checkedId is -1 when no button is checked, which is stored as 0, no compression.
  c.CompMode = std::max(0, rgCompMode->checkedId());
  // Both prefixes come first and then both suffixes, unlike the order of the fields on the page.
  s.SecCopySettings = {edBakPrefix->text(), edSyncPrefix->text(), edBakSuffix->text(), edSyncSuffix->text()};
  FillSecCopyDefaults(s.SecCopySettings);

  TTnViewSettings& v = s.ViewSettings;
  // Emptied first, so that it tells of this run alone. The tooltip action is included when that
  // setting differs from the one at opening.
  v.WindowActions = {};
  if (cbShowTooltips->isChecked() != FOpened.ViewSettings.ShowToolTips)
    v.WindowActions.Include(TWindowAction::waToolTips);
  v.ShowToolTips = cbShowTooltips->isChecked();
  v.ShowNotifications = cbNotifications->isChecked();
  v.DarkMode = cbDarkMode->isChecked();
  v.SizeProgress = rbSizeProgress->isChecked();
  v.StatusOnTop = cbStatusOnTop->isChecked();
  v.PlaySound = cbPlaySound->isChecked();
  v.AutoWaitTime = edAutoWait->value();
  v.ComBgCol = FComBgCol;
  v.ComFgCol = FComFgCol;
  v.CustomCols = FCustomCols.join(u',');

  TTnStartSettings& st = s.StartSettings;
  st.NoSplashScreen = cbNoSplash->isChecked();
  st.ScanOnStart = cbScanOnStart->isChecked();
  st.FailNotification = cbFailNotification->isChecked();
  st.StartupDelay = edStartupDelay->value();
  TProxyParams proxy{gbProxy->isChecked(), edProxyServer->text(), edProxyUser->text(), FProxyPwd,
                     edProxyPort->value()};
  // Tells whether the update check has to take notice: true when any part of the proxy data or the
  // check box differs from the values at opening.
  st.UpdateChg = !(proxy == FOpened.StartSettings.ProxySettings) ||
                 cbCheckUpdates->isChecked() != FOpened.StartSettings.CheckUpdates;
  st.ProxySettings = proxy;
  st.CheckUpdates = cbCheckUpdates->isChecked();

  TTnShutdownSettings& sd = s.ShutdownSettings;
  // A disabled hybrid sleep button is not accepted as a choice. Whatever is neither restart nor
  // hybrid sleep becomes a plain shutdown.
  sd.DownMode = rbRestart->isChecked()                          ? TDownMode::dmRestart
                : rbHybrid->isChecked() && rbHybrid->isEnabled() ? TDownMode::dmHybrid
                                                                 : TDownMode::dmShutdown;
  sd.LockComputer = cbLockComputer->isChecked();
  sd.ShutdownDelay = edShutdownDelay->value();

  TPrinterSettings& p = s.PrinterSettings;
  p.PrtName = cbPrinter->count() == 0 ? QString() : cbPrinter->currentText();
  // The structure takes left, top, right, bottom, hence the indices 2, 0, 3, 1. Rounding is needed
  // because the product can fall just below the whole number: 0.29 * 100 is 28.999..., which a
  // plain conversion would cut to 28.
  p.Margins = {int(std::lround(edMargins[2]->value() * 100)), int(std::lround(edMargins[0]->value() * 100)),
               int(std::lround(edMargins[3]->value() * 100)), int(std::lround(edMargins[1]->value() * 100))};
  p.FontName = FFontName;
  p.FontSize = FFontSize;
  p.FontStyle = FFontStyle;
  p.Orientation = rbLandscape->isChecked() ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;

  StoreLog(s);

  TTnOtherSettings& o = s.OtherSettings;
  o.DefaultTask = edDefaultTask->text();
  o.DefDriveId = CompleteDriveId(edDriveId->text());
  o.MinPwdLength = edMinPwdLength->value();
  o.MaxWaitTime = edMaxWaitTime->value();
  // The entry is touched only when the box differs from the state found at opening. Note the
  // negation: the first argument is false when the entry is wanted.
  if (cbContextMenu->isEnabled() && cbContextMenu->isChecked() != FOpened.OtherSettings.ContextMenu)
    SetFolderContextMenu(!cbContextMenu->isChecked(), context.Program);
  o.ContextMenu = cbContextMenu->isChecked();
  o.UseWizard = cbUseWizard->isChecked();
  o.VssLog = cbVssLog->isChecked();
  o.SMTPLog = cbSmtpLog->isChecked();
  StoreDirectories(s, context);
}

void TPrefsDialog::StoreLog(TTnSettings& s) const
{
  // Collects the controls into one structure for BuildLogMode, the counterpart of SplitLogMode in
  // LoadControls.
  TLogModeControls mode;
  mode.Level = cbLogMode->currentIndex();
  mode.TaskLog = rbTaskLog->isChecked();
  mode.DeletePrevious = cbDeletePrevious->isChecked();
  // With the log off the box is disabled but may still be checked; it must not count then.
  mode.Print = cbPrintLog->isEnabled() && cbPrintLog->isChecked();
  // The dialog is already closed here, so isVisible would be false for every control. isHidden
  // tells whether ShowLogControls hid this box itself.
  mode.Warnings = !cbWarnings->isHidden() && cbWarnings->isChecked();
  mode.DuringRestore = cbLogRestore->isChecked();
  mode.DuringCleanup = cbLogCleanup->isChecked();
  mode.DuringVerify = cbLogVerify->isChecked();
  TTnLogSettings& lg = s.LogSettings;
  lg.LogMode = BuildLogMode(mode);
  lg.LogSize = edLogSize->value();
  lg.DecimalSizes = rbDecimal->isChecked();
  lg.MailLogPrefix = edMailPrefix->text();
  // Back to counting from 1: index 3, years, is stored as 4.
  lg.LogDelSettings.Mode = cbLogDelUnit->currentIndex() + 1;
  lg.LogDelSettings.Count = edLogDelCount->value();
  lg.LogDelSettings.Auto = rbDelAtStart->isChecked() ? 2 : 1;
}

void TPrefsDialog::StoreDirectories(TTnSettings& s, TPrefsContext& context)
{
  TTnDirectories& d = s.Directories;
  // In the order of TDirIndex. A fixed row is skipped below, so a path from the command line does
  // not replace the stored one; Default is stored as an empty path, which LoadDirectories reads as
  // such.
  QString* fields[] = {&d.TaskDir, &d.LogDir, &d.TempDir};
  for (int i = diTask; i <= diTemp; ++i)
    if (!FDirs[i].Fixed)
      *fields[i] = FDirs[i].rbSelected->isChecked() ? AddPathDelimiter(FDirs[i].edDir->text().trimmed()) : QString();
  const TDirRow& ini = FDirs[diIni];
  // With the ini folder given on the command line, IniLoc and the context stay as they are.
  if (ini.Fixed)
    return;
  const bool selected = ini.rbSelected->isChecked();
  const QString text = selected ? ini.edDir->text().trimmed() : QString();
  d.IniLoc = selected ? TIniLoc::ilValueStore : TIniLoc::ilNormal;
  const QString opened = FIniAtOpening;
  // The folder that will be in force, so that it can be compared with the one shown at opening.
  const QString shown = selected ? text : context.SettingsFolder;
  // Both sides get a path delimiter and case is ignored, so those differences alone are no change.
  // Going from Default to Selected, or back, is one even when the folder is the same, because the
  // place where it is recorded differs.
  if (AddPathDelimiter(shown).compare(AddPathDelimiter(opened), Qt::CaseInsensitive) != 0 ||
      selected != (FOpened.Directories.IniLoc == TIniLoc::ilValueStore)) {
    // The flag is only ever set here and not cleared, so the caller has to pass it in as false.
    // NewIniPath is empty when Default was chosen.
    context.IniPathChanged = true;
    context.NewIniPath = text;
  }
}

// ================================================================ wrappers

bool ExecutePrefsDialog(int index, TTnSettings& settings, TPrefsContext& context)
{
  // A new dialog for each call, so the printer list and the texts are fresh every time and no
  // state is left over from the last run.
  TPrefsDialog dialog(MainForm());
  return dialog.Execute(index, settings, context);
}
