// The controls of the window and of the profile dialog, and their layout.
#include "programs/quillon/forms/QuillonMain.h"

#include "foundation/Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Sets the object name and returns the same pointer with its own type, so that a control can be
// created, named and stored in a typed member in one expression. The name goes through fromLatin1,
// so it has to stay plain Latin-1 text.
template <typename T>
T* Named(T* w, const char* name)
{
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QToolButton* Tool(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
  auto* b = Named(new QToolButton(parent), name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

QPushButton* Push(QWidget* parent, const char* name, const QString& text, const QString& hint = QString())
{
  auto* b = Named(new QPushButton(text, parent), name);
  // Without a hint the tooltip is left unset instead of being set to an empty text.
  if (!hint.isEmpty())
    b->setToolTip(hint);
  return b;
}

// A read-only field still lets the user select and copy its text, which a disabled one would not.
QLineEdit* Field(QWidget* parent, const char* name, bool readOnly)
{
  auto* e = Named(new QLineEdit(parent), name);
  e->setReadOnly(readOnly);
  return e;
}

}  // namespace

// Builds the dialog with its own signal connections: the result reaches the caller as accepted or
// rejected, and a double click on an entry counts as OK. The dialog's layout takes the controls,
// and the dialog owns them as their parent.
TSelectProfileDialog::TSelectProfileDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("SelectProfileDialog"));
  setWindowTitle(_("Multiple profiles found"));
  auto* layout = new QVBoxLayout(this);
  Label1 = Named(new QLabel(_("Select Thunderbird profile:"), this), "Label1");
  lbProfiles = Named(new QListWidget(this), "lbProfiles");
  Label1->setBuddy(lbProfiles);
  auto* buttons = new QHBoxLayout;
  OKBtn = Push(this, "OKBtn", _("OK"));
  CancelBtn = Push(this, "CancelBtn", _("Cancel"));
  // Enter presses OK while no other button has the focus.
  OKBtn->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addWidget(Label1);
  layout->addWidget(lbProfiles);
  layout->addLayout(buttons);
  // accept does not look at the list, so the dialog can also be accepted with no entry selected;
  // whoever reads lbProfiles afterwards has to allow for that.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(lbProfiles, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Creates the controls from top to bottom and stores those that other code needs in members; it
// connects no signals. Qt takes its default tab order from the order of creation, so moving a
// block also changes how the Tab key walks through the window.
void TMainForm::BuildControls()
{
  // Constructed with the form, this becomes its top-level layout; the panels and rows added to it
  // below pass into its care.
  auto* main = new QVBoxLayout(this);
  pnTop = Named(new QWidget(this), "pnTop");
  auto* top = new QGridLayout(pnTop);
  // The main layout already keeps a margin; a second one here would indent the panel against the
  // group boxes below.
  top->setContentsMargins(0, 0, 0, 0);
  // Profile and mail directory are shown but cannot be typed, while the backup directory further
  // down is open to typing.
  leProfile = Field(pnTop, "leProfile", true);
  leMailDir = Field(pnTop, "leMailDir", true);
  bbShowFiles = Tool(pnTop, "bbShowFiles", QStringLiteral("…"), _("Show files"));
  bbProfile = Tool(pnTop, "bbProfile", _("Profile"), _("Select Thunderbird profile"));
  leBackupDir = Field(pnTop, "leBackupDir", false);
  btnVolume = Tool(pnTop, "btnVolume", QStringLiteral(":V:"), _("Use volume name instead of drive letter"));
  btnPlaceholder = Tool(pnTop, "btnPlaceholder", QStringLiteral("%"), _("Insert placeholder"));
  btDest = Tool(pnTop, "btDest", QStringLiteral("…"), _("Select backup directory"));
  // Parents the label to pnTop, so it may be called only once that panel exists.
  const auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, pnTop);
    l->setBuddy(buddy);
    return l;
  };
  top->addWidget(label(_("Mail profile"), leProfile), 0, 0);
  top->addWidget(leProfile, 0, 1);
  // The grid has four columns. This button spans columns 2 and 3, the one of the next row takes
  // column 2 alone, and the destination row fills columns 1 to 3.
  top->addWidget(bbProfile, 0, 2, 1, 2);
  top->addWidget(label(_("Mail directory"), leMailDir), 1, 0);
  top->addWidget(leMailDir, 1, 1);
  top->addWidget(bbShowFiles, 1, 2);
  top->addWidget(label(_("Backup directory"), leBackupDir), 2, 0);
  auto* destRow = new QHBoxLayout;
  // Stretch 1 against 0 for the three buttons gives the spare width to the edit field.
  destRow->addWidget(leBackupDir, 1);
  destRow->addWidget(btnVolume);
  destRow->addWidget(btnPlaceholder);
  destRow->addWidget(btDest);
  top->addLayout(destRow, 2, 1, 1, 3);
  main->addWidget(pnTop);

  gbBackup = Named(new QGroupBox(_("Backup mail data"), this), "gbBackup");
  auto* backup = new QVBoxLayout(gbBackup);
  auto* row = new QHBoxLayout;
  cbCalendar = Named(new QCheckBox(_("Include calendar data"), gbBackup), "cbCalendar");
  cbCalendar->setChecked(true);
  bbShowLog = Tool(gbBackup, "bbShowLog", _("Log"), _("Show backup log file"));
  bbScheduledTask = Tool(gbBackup, "bbScheduledTask", _("Schedule"), _("Create scheduled task"));
  bbBackupShortcut = Tool(gbBackup, "bbBackupShortcut", _("Shortcut"), _("Create Desktop shortcut to start backup"));
  bbBackup = Push(gbBackup, "bbBackup", _("Start backup"));
  row->addWidget(cbCalendar);
  row->addStretch();
  row->addWidget(bbShowLog);
  row->addWidget(bbScheduledTask);
  row->addWidget(bbBackupShortcut);
  row->addWidget(bbBackup);
  backup->addLayout(row);

  pcOptions = Named(new QTabWidget(gbBackup), "pcOptions");
  // The page starts without a parent; addTab further down hands it to the tab widget, which then
  // owns it. The other pages are made the same way, so a page that is not added would have no
  // owner.
  tsSettings = Named(new QWidget, "tsSettings");
  auto* settings = new QHBoxLayout(tsSettings);
  gbEncrypt = Named(new QGroupBox(_("Encrypt files"), tsSettings), "gbEncrypt");
  // A checkable group box disables its children while it is unchecked, so the password controls
  // need no extra code for that case.
  gbEncrypt->setCheckable(true);
  gbEncrypt->setChecked(false);
  auto* enc = new QHBoxLayout(gbEncrypt);
  cbFixPwd = Named(new QCheckBox(_("Use fixed password"), gbEncrypt), "cbFixPwd");
  btnCryptPassword = Tool(gbEncrypt, "btnCryptPassword", QStringLiteral("***"), _("Enter fixed password for this task"));
  // Disabled on its own account: Qt keeps an explicitly disabled child disabled when its group box
  // is switched on, so the button waits until code enables it.
  btnCryptPassword->setEnabled(false);
  enc->addWidget(cbFixPwd);
  enc->addWidget(btnCryptPassword);
  rgLog = Named(new QGroupBox(_("Log file"), tsSettings), "rgLog");
  auto* log = new QVBoxLayout(rgLog);
  rbShort = Named(new QRadioButton(_("Short"), rgLog), "rbShort");
  rbLong = Named(new QRadioButton(_("Long"), rgLog), "rbLong");
  // Radio buttons with the same parent exclude one another, so no QButtonGroup is needed and
  // picking one clears the other.
  rbShort->setChecked(true);
  log->addWidget(rbShort);
  log->addWidget(rbLong);
  settings->setAlignment(Qt::AlignTop);
  settings->addWidget(gbEncrypt, 1);
  settings->addWidget(rgLog);
  pcOptions->addTab(tsSettings, _("Settings"));

  tsOptions = Named(new QWidget, "tsOptions");
  auto* opts = new QGridLayout(tsOptions);
  cbSync = Named(new QCheckBox(_("Synchronize backup directory"), tsOptions), "cbSync");
  cbSyncRecycle = Named(new QCheckBox(_("Move to the trash"), tsOptions), "cbSyncRecycle");
  // Starts disabled to match cbSync, which starts unchecked.
  cbSyncRecycle->setEnabled(false);
  cbNoComp = Named(new QCheckBox(_("No compression"), tsOptions), "cbNoComp");
  cbMail = Named(new QCheckBox(_("Send mail after backup"), tsOptions), "cbMail");
  MailBtn = Push(tsOptions, "MailBtn", _("Edit"), _("Settings for automatic E-Mail delivery after backup"));
  opts->addWidget(cbSync, 0, 0);
  opts->addWidget(cbSyncRecycle, 0, 1);
  opts->addWidget(cbNoComp, 1, 0);
  opts->addWidget(cbMail, 2, 0);
  opts->addWidget(MailBtn, 2, 1);
  // Row 3 holds no control; it takes the spare height and keeps rows 0 to 2 together at the top.
  opts->setRowStretch(3, 1);
  pcOptions->addTab(tsOptions, _("Options"));

  TabSheet1 = Named(new QWidget, "TabSheet1");
  auto* status = new QHBoxLayout(TabSheet1);
  cbxStatus = Named(new QComboBox(TabSheet1), "cbxStatus");
  // The choices are known by position: index 1, set below, is "Close automatically". Inserting or
  // reordering entries changes what an index stands for, so new ones belong at the end.
  cbxStatus->addItems({_("Wait for prompt"), _("Close automatically"), _("Not visible"), _("Wait only on error"),
                       _("Not visible except on errors")});
  cbxStatus->setCurrentIndex(1);
  paStat = Named(new QWidget(TabSheet1), "paStat");
  auto* stat = new QHBoxLayout(paStat);
  stat->setContentsMargins(0, 0, 0, 0);
  reWait = Named(new QSpinBox(paStat), "reWait");
  // The spin box clamps to this range, so a value of 0 set later becomes 1 and 150 becomes 99.
  reWait->setRange(1, 99);
  reWait->setValue(5);
  reWait->setToolTip(_("Number of seconds"));
  // Kept in no member; the object name still lets findChild reach it.
  auto* laWait = Named(new QLabel(_("Status display time:"), paStat), "laWait");
  laWait->setBuddy(reWait);
  stat->addWidget(laWait);
  stat->addWidget(reWait);
  stat->addWidget(Named(new QLabel(QStringLiteral("s"), paStat), "laSecond"));
  cbStatusOnTop = Named(new QCheckBox(_("Show always on top"), TabSheet1), "cbStatusOnTop");
  status->setAlignment(Qt::AlignTop);
  status->addWidget(cbxStatus);
  status->addWidget(paStat);
  status->addWidget(cbStatusOnTop);
  pcOptions->addTab(TabSheet1, _("Status window"));

  tsSelection = Named(new QWidget, "tsSelection");
  auto* sel = new QGridLayout(tsSelection);
  lbExcludedFiles = Named(new QListWidget(tsSelection), "lbExcludedFiles");
  lbExcludedTypes = Named(new QListWidget(tsSelection), "lbExcludedTypes");
  bbEditFiles = Tool(tsSelection, "bbEditFiles", QStringLiteral("…"), _("Edit list of files to be excluded"));
  bbEditTypes = Tool(tsSelection, "bbEditTypes", QStringLiteral("…"), _("Edit list of file types to be excluded"));
  auto* laFiles = Named(new QLabel(_("Excluded files"), tsSelection), "laExcludedFiles");
  auto* laTypes = Named(new QLabel(_("Excluded file types"), tsSelection), "laExcludedTypes");
  laFiles->setBuddy(lbExcludedFiles);
  laTypes->setBuddy(lbExcludedTypes);
  sel->addWidget(laFiles, 0, 0);
  sel->addWidget(laTypes, 0, 2);
  sel->addWidget(lbExcludedFiles, 1, 0);
  // Aligned to the top, because the button would otherwise sit halfway down beside the tall list.
  sel->addWidget(bbEditFiles, 1, 1, Qt::AlignTop);
  sel->addWidget(lbExcludedTypes, 1, 2);
  sel->addWidget(bbEditTypes, 1, 3, Qt::AlignTop);
  pcOptions->addTab(tsSelection, _("Selections"));
  backup->addWidget(pcOptions);
  main->addWidget(gbBackup);

  auto* lower = new QHBoxLayout;
  // The unnamed layout below is installed on the group box by its constructor and owned by it, so
  // it needs no variable; the button is stored in its member inside the argument.
  gbRestore = Named(new QGroupBox(_("Restore mail data"), this), "gbRestore");
  (new QHBoxLayout(gbRestore))->addWidget(bbRestore = Push(gbRestore, "bbRestore", _("Start restore")));
  gbTools = Named(new QGroupBox(_("Tools"), this), "gbTools");
  (new QHBoxLayout(gbTools))
      ->addWidget(bbMove = Push(gbTools, "bbMove", _("Move mail data"), _("Move mail data to a different location")));
  lower->addWidget(gbRestore);
  lower->addWidget(gbTools);
  main->addLayout(lower);

  auto* bottom = new QHBoxLayout;
  // Starts empty; its stretch of 1 in the row pushes the three buttons to the right edge.
  laProg = Named(new QLabel(this), "laProg");
  bbHelp = Tool(this, "bbHelp", QStringLiteral("?"), _("Program help"));
  bbInfo = Tool(this, "bbInfo", QStringLiteral("i"), _("Info about the program"));
  bbQuit = Push(this, "bbQuit", _("Quit"), _("Quit program and save settings"));
  bottom->addWidget(laProg, 1);
  bottom->addWidget(bbHelp);
  bottom->addWidget(bbInfo);
  bottom->addWidget(bbQuit);
  main->addLayout(bottom);
}

}  // namespace quillon
