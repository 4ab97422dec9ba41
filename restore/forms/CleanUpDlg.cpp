/*
 * Builds the cleanup dialog in code and keeps its controls in step with one task object, FTask.
 * ShowTask copies FTask into the controls and TakeTask reads them back, while a few methods such
 * as SetFtpSource and SetAgeMode write single fields at once and switch the pages and groups that
 * depend on them. User edits end in Changed, which marks the task as changed and enables Save.
 * FTask.Loading is raised while ShowTask fills the controls, so that filling them does not count
 * as an edit.
 */
#include "restore/forms/CleanUpDlg.h"
#include "backup/TaskEnums.h"
#include "restore/forms/ToolTaskDlg.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/CleanupTaskFile.h"
#include "services/ftp/forms/FtpDialog.h"
#include "ui/DialogKit.h"
#include "ui/ProgWinUtils.h"
#include "ui/WindowUtils.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString HelpTopic = QStringLiteral("tn-clean.html");

// Gives back the pointer in its own type, so a widget can be created, named and assigned in one
// expression.
template <class W>
W* Named(W* widget, const char* name)
{
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Radio buttons with the same parent exclude one another in Qt. The dialog relies on this: code
// checks one button with setChecked(true) and leaves it to Qt to clear the others, so each set of
// choices needs a group box of its own.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text)
{
  return Named(new QRadioButton(text, parent), name);
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text)
{
  return Named(new QCheckBox(text, parent), name);
}

// A caption wider than the column it stands in may be (in some languages),
// broken in two at the space nearest its middle, as the start button's is.
QString FitCaption(const QWidget* parent, const QString& text, int widest)
{
  // A text that already holds a line break is left alone, as is one that fits in the given width,
  // measured in the parent's font.
  if (text.contains(u'\n') || parent->fontMetrics().horizontalAdvance(text) <= widest)
    return text;
  // For "Save cleanup task as new file", 29 characters long, the middle is 14; the spaces stand at
  // 4, 12, 17, 20 and 24, and 12 is nearest, giving "Save cleanup" over "task as new file". Of two
  // spaces equally near, the first is kept.
  const qsizetype middle = text.size() / 2;
  qsizetype at = -1;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u' ' && (at < 0 || qAbs(i - middle) < qAbs(at - middle)))
      at = i;
  // A single long word has no place to break and stays on one line, however wide.
  if (at < 0)
    return text;
  QString two = text;
  two[at] = u'\n';
  return two;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint = {})
{
  auto* button = Named(new QPushButton(text, parent), name);
  if (!hint.isEmpty())
    button->setToolTip(hint);
  return button;
}

// A button that opens a dialog: its caption is short, its hint says what.
QPushButton* DotsButton(QWidget* parent, const char* name, const QString& hint)
{
  return Button(parent, name, QStringLiteral("..."), hint);
}

// An editable folder combo box.
QComboBox* FolderCombo(QWidget* parent, const char* name, int chars)
{
  auto* combo = Named(new QComboBox(parent), name);
  combo->setEditable(true);
  // The width follows this number of characters and not the longest entry, so a long path in the
  // history does not widen the whole dialog.
  combo->setMinimumContentsLength(chars);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return combo;
}

// A page of one row: the field, stretched, and what is beside it.
void PageRow(QWidget* page, QWidget* field, QWidget* beside)
{
  auto* row = new QHBoxLayout(page);
  // The page lies inside a group box that has margins already; without zero margins here the row
  // would be indented against its neighbours.
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(field, 1);
  row->addWidget(beside);
}

QDate DateOf(TDateTime t)
{
  return LocalQtFromDateTime(t).date();
}

TDateTime DateTimeOf(const QDate& d)
{
  // The whole part of a TDateTime counts days and the fraction is the time of day; rounding down
  // leaves the bare date.
  return std::floor(DateTimeFromQt(QDateTime(d, QTime(0, 0))));
}

// Replaces the list and the text of an editable combo box without its signals, since
// editTextChanged would otherwise mark the task as changed. The text is set last, because adding
// items to an empty combo box selects the first one and puts it in the edit field.
void FillCombo(QComboBox* combo, const QStringList& items, const QString& text)
{
  const QSignalBlocker block(combo);
  combo->clear();
  combo->addItems(items);
  combo->setEditText(text);
}

QString TaskFileFilter()
{
  // The translated text carries its pattern after a bar, while Qt wants it in brackets: "Cleanup
  // tasks|*.%s" becomes "Cleanup tasks (*." plus the extension, and the next piece closes the
  // bracket before ";;" starts the second filter. A translation has to keep the bar for this to
  // work.
  return SafeFormat(_("Cleanup tasks|*.%s"), {CleanupTaskExt}).replace(u'|', QStringLiteral(" (")) +
         QStringLiteral(");;") + _("all") + QStringLiteral(" (*)");
}

}  // namespace

// Creates the widgets, lays them out, connects them and last shows the task. Each widget has a Qt
// parent, so Qt deletes them with the dialog.
TCleanUpDialog::TCleanUpDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FTask(TnSettings)
{
  setObjectName(QStringLiteral("CleanUpDialog"));
  setWindowTitle(MakeWindowCaption(_("Clean up backup directory"), QString()));

  // ---- where
  auto* gbSource = Named(new QGroupBox(_("Clean up "), this), "gbSource");
  rbDir = Radio(gbSource, "rbDir", _("Local or network directory"));
  rbFtp = Radio(gbSource, "rbFtp", _("FTP remote directory"));
  pcBuDir = Named(new QStackedWidget(gbSource), "pcBuDir");
  auto* tsDir = Named(new QWidget(pcBuDir), "tsDir");
  cbDir = FolderCombo(tsDir, "cbDir", 20);
  cbDir->setToolTip(_("Directories"));
  btCleanDir = DotsButton(tsDir, "btCleanDir", _("Select directory to be cleaned up"));
  btnVolume = Button(tsDir, "btnVolume", QStringLiteral(":V:"), _("Replace drive letter by volume name"));
  btnAccount = Button(tsDir, "btnAccount", _("Account"), _("Connect to network resource using different credentials"));
  auto* dirRow = new QHBoxLayout(tsDir);
  dirRow->setContentsMargins(0, 0, 0, 0);
  dirRow->addWidget(cbDir, 1);
  for (QPushButton* b : {btnVolume, btnAccount, btCleanDir})
    dirRow->addWidget(b);
  auto* tsFtp = Named(new QWidget(pcBuDir), "tsFtp");
  edtFtp = Named(new QLineEdit(tsFtp), "edtFtp");
  edtFtp->setReadOnly(true);
  btFtp = DotsButton(tsFtp, "btFtp", _("Select FTP server directory to be cleaned up"));
  PageRow(tsFtp, edtFtp, btFtp);
  // The order of the pages matters, as they are chosen by number: 0 is the directory, 1 is FTP.
  // ShowTask and SetFtpSource both use these numbers.
  pcBuDir->addWidget(tsDir);
  pcBuDir->addWidget(tsFtp);
  auto* sourceLayout = new QGridLayout(gbSource);
  sourceLayout->addWidget(rbDir, 0, 0);
  sourceLayout->addWidget(rbFtp, 0, 1);
  sourceLayout->addWidget(pcBuDir, 1, 0, 1, 2);

  // ---- what
  auto* gbObject = Named(new QGroupBox(_("Delete"), this), "gbObject");
  rbFiles = Radio(gbObject, "rbFiles", _("Files"));
  rbDirs = Radio(gbObject, "rbDirs", _("Root directories"));
  rbBakFiles = Radio(gbObject, "rbBakFiles", _("Only security backups"));
  auto* objectLayout = new QVBoxLayout(gbObject);
  for (QRadioButton* b : {rbFiles, rbDirs, rbBakFiles})
    objectLayout->addWidget(b);

  gbFilter = Named(new QGroupBox(_("File filter"), this), "gbFilter");
  FilterText = Named(new QLabel(gbFilter), "FilterText");
  FilterText->setFrameShape(QFrame::StyledPanel);
  FilterText->setWordWrap(true);
  FilterBtn = DotsButton(gbFilter, "FilterBtn", _("Edit filename filter"));
  auto* filterLayout = new QHBoxLayout(gbFilter);
  filterLayout->addWidget(FilterText, 1);
  filterLayout->addWidget(FilterBtn);

  gbTypes = Named(new QGroupBox(_("Types selection"), this), "gbTypes");
  rbAllTypes = Radio(gbTypes, "rbAllTypes", _("All"));
  cbIncludeTypes = Radio(gbTypes, "cbIncludeTypes", _("Only these"));
  cbExcludeTypes = Radio(gbTypes, "cbExcludeTypes", _("All except"));
  TypenEdit = Named(new QLineEdit(gbTypes), "TypenEdit");
  TypenBtn = DotsButton(gbTypes, "TypenBtn", _("Edit types selection"));
  UnPackCB = Check(gbTypes, "UnPackCB", _("Examine compressed single files"));
  cbHasCrypt = Check(gbTypes, "cbHasCrypt", _("Consider enc files"));
  auto* typesLayout = new QGridLayout(gbTypes);
  typesLayout->addWidget(rbAllTypes, 0, 0);
  typesLayout->addWidget(cbIncludeTypes, 0, 1);
  typesLayout->addWidget(cbExcludeTypes, 0, 2);
  typesLayout->addWidget(TypenEdit, 1, 0, 1, 3);
  typesLayout->addWidget(TypenBtn, 1, 3);
  typesLayout->addWidget(UnPackCB, 2, 0, 1, 2);
  typesLayout->addWidget(cbHasCrypt, 2, 2, 1, 2);

  // ---- synchronisation, free space; or the age of security copies
  pcOptions = Named(new QStackedWidget(this), "pcOptions");
  gbSync = Named(new QGroupBox(_("Synchronize"), pcOptions), "gbSync");
  rbNoSync = Radio(gbSync, "rbNoSync", _("Off"));
  rbSyncOrigin = Radio(gbSync, "rbSyncOrigin", _("With source directory"));
  rbSyncSelect = Radio(gbSync, "rbSyncSelect", _("With following directory:"));
  pcDest = Named(new QStackedWidget(gbSync), "pcDest");
  auto* tsSelection = Named(new QWidget(pcDest), "tsSelection");
  cbSyncDir = FolderCombo(tsSelection, "cbSyncDir", 20);
  btSyncDir = DotsButton(tsSelection, "btSyncDir", _("Select directory for synchronization"));
  PageRow(tsSelection, cbSyncDir, btSyncDir);
  auto* tsOrigin = Named(new QWidget(pcDest), "tsOrigin");
  auto* originLabel = new QLabel(_("Only available if the backup destination was separated by drives"), tsOrigin);
  originLabel->setWordWrap(true);
  bbtDriveId = Button(tsOrigin, "bbtDriveId", _("Settings"), _("Change drive identifier"));
  PageRow(tsOrigin, originLabel, bbtDriveId);
  auto* tsNoSync = Named(new QWidget(pcDest), "tsNoSync");
  // Freeing disk space stands on the page shown when synchronization is off, so the option
  // disappears as soon as either kind of synchronization is chosen.
  cbDelVol = Check(tsNoSync, "cbDelVol",
                   FitCaption(tsNoSync, _("Delete only the oldest files to free at least this disk space:"), 460));
  edVolSize = Named(new QLineEdit(tsNoSync), "edVolSize");
  auto* noSyncRow = new QVBoxLayout(tsNoSync);
  noSyncRow->setContentsMargins(0, 0, 0, 0);
  noSyncRow->addWidget(cbDelVol);
  noSyncRow->addWidget(edVolSize);
  // ShowSyncPage picks these by number: 0 for a chosen directory, 1 for the source directory, 2
  // for no synchronization. The radio buttons stand in a different order, so their position can't
  // be used as the page number.
  pcDest->addWidget(tsSelection);
  pcDest->addWidget(tsOrigin);
  pcDest->addWidget(tsNoSync);
  auto* syncLayout = new QGridLayout(gbSync);
  syncLayout->addWidget(rbNoSync, 0, 0);
  syncLayout->addWidget(rbSyncOrigin, 1, 0);
  syncLayout->addWidget(rbSyncSelect, 2, 0);
  syncLayout->addWidget(pcDest, 3, 0);

  gbSecOptions = Named(new QGroupBox(_("Option for deleting security copies"), pcOptions), "gbSecOptions");
  cxSecOptions = Check(gbSecOptions, "cxSecOptions", _("Delete security copies older than"));
  reSecCount = Named(new QSpinBox(gbSecOptions), "reSecCount");
  reSecCount->setRange(CleanMinCount, CleanMaxCount);
  rbSecWeeks = Radio(gbSecOptions, "rbSecWeeks", _("weeks"));
  rbSecMonths = Radio(gbSecOptions, "rbSecMonths", _("months"));
  rbSecYears = Radio(gbSecOptions, "rbSecYears", _("years"));
  auto* secLabel = new QLabel(
      _("Only applicable on backups with security copies using the placeholder for the backup date"), gbSecOptions);
  secLabel->setWordWrap(true);
  auto* secLayout = new QGridLayout(gbSecOptions);
  secLayout->addWidget(cxSecOptions, 0, 0, 1, 2);
  secLayout->addWidget(reSecCount, 1, 0);
  auto* units = new QVBoxLayout;
  for (QRadioButton* b : {rbSecWeeks, rbSecMonths, rbSecYears})
    units->addWidget(b);
  secLayout->addLayout(units, 1, 1);
  secLayout->addWidget(secLabel, 2, 0, 1, 2);
  // Page 0 is synchronization and page 1 the age of security copies; UpdateOptionControls chooses
  // between them by what is to be deleted.
  pcOptions->addWidget(gbSync);
  pcOptions->addWidget(gbSecOptions);

  gbBakFiles = Named(new QGroupBox(_("Preserve security copies"), this), "gbBakFiles");
  laBakSec = Named(new QLabel(gbBakFiles), "laBakSec");
  lasyncSec = Named(new QLabel(gbBakFiles), "lasyncSec");
  // Created without a hint, because the wording depends on whether security copies are deleted or
  // preserved; UpdateOptionControls sets it.
  btnBakCopies = DotsButton(gbBakFiles, "btnBakCopies", QString());
  auto* bakLayout = new QGridLayout(gbBakFiles);
  bakLayout->addWidget(new QLabel(_("from backup:"), gbBakFiles), 0, 0);
  bakLayout->addWidget(laBakSec, 1, 0);
  bakLayout->addWidget(new QLabel(_("from synchronization:"), gbBakFiles), 2, 0);
  bakLayout->addWidget(lasyncSec, 3, 0);
  bakLayout->addWidget(btnBakCopies, 0, 1, 4, 1, Qt::AlignTop);
  bakLayout->setColumnStretch(0, 1);

  // ---- age
  gbTimeSlot = Named(new QGroupBox(_("Age of files"), this), "gbTimeSlot");
  rbAll = Radio(gbTimeSlot, "rbAll", _("All"));
  rbOlder = Radio(gbTimeSlot, "rbOlder", _("All older than"));
  rbBefore = Radio(gbTimeSlot, "rbBefore", _("All before"));
  rbSince = Radio(gbTimeSlot, "rbSince", _("All since"));
  pcDate = Named(new QStackedWidget(gbTimeSlot), "pcDate");
  auto* tsPeriod = Named(new QWidget(pcDate), "tsPeriod");
  reCount = Named(new QSpinBox(tsPeriod), "reCount");
  reCount->setRange(CleanMinCount, CleanMaxCount);
  cbTimeUnits = Named(new QComboBox(tsPeriod), "cbTimeUnits");
  // The order is part of the task's data: the age mode is the index plus one, so days give 1 and
  // years 4. Moving or inserting an entry would change the meaning of stored tasks.
  cbTimeUnits->addItems({_("days"), _("weeks"), _("months"), _("years")});
  auto* periodRow = new QHBoxLayout(tsPeriod);
  periodRow->setContentsMargins(0, 0, 0, 0);
  periodRow->addWidget(reCount);
  periodRow->addWidget(cbTimeUnits, 1);
  auto* tsDate = Named(new QWidget(pcDate), "tsDate");
  dpDate = Named(new QDateEdit(tsDate), "dpDate");
  dpDate->setCalendarPopup(true);
  dpDate->setToolTip(_("Select date"));
  auto* dateRow = new QHBoxLayout(tsDate);
  dateRow->setContentsMargins(0, 0, 0, 0);
  dateRow->addWidget(dpDate);
  // SetAgeMode shows page 0 for an age in units and page 1 for a calendar date; for "All" it hides
  // the whole stack.
  pcDate->addWidget(tsPeriod);
  pcDate->addWidget(tsDate);
  auto* timeLayout = new QVBoxLayout(gbTimeSlot);
  for (QRadioButton* b : {rbAll, rbOlder, rbBefore, rbSince})
    timeLayout->addWidget(b);
  timeLayout->addWidget(pcDate);
  timeLayout->addStretch(1);

  gbOptions = Named(new QGroupBox(_("Options"), this), "gbOptions");
  cbEmptyDirs = Check(gbOptions, "cbEmptyDirs", _("Retain empty directories"));
  cbEmptyRoot = Check(gbOptions, "cbEmptyRoot", _("Retain empty root directories"));
  RecycleCB = Check(gbOptions, "RecycleCB", _("Move to the trash"));
  auto* optionsLayout = new QVBoxLayout(gbOptions);
  for (QCheckBox* c : {cbEmptyDirs, cbEmptyRoot, RecycleCB})
    optionsLayout->addWidget(c);

  auto* gbLog = Named(new QGroupBox(_("Log"), this), "gbLog");
  lbProt = Named(new QLabel(gbLog), "lbProt");
  lbProt->setWordWrap(true);
  btnLog = DotsButton(gbLog, "btnLog", _("Settings for log"));
  bbtShowlog = Button(gbLog, "bbtShowlog", _("Show"), _("Show log file"));
  auto* logLayout = new QHBoxLayout(gbLog);
  logLayout->addWidget(lbProt, 1);
  logLayout->addWidget(btnLog);
  logLayout->addWidget(bbtShowlog);

  auto* gbMail = Named(new QGroupBox(_("Mail settings"), this), "gbMail");
  gbMail->setToolTip(_("Send mail after action"));
  cbMail = Check(gbMail, "cbMail", _("Send mail"));
  MailBtn = DotsButton(gbMail, "MailBtn", _("Settings for automatic E-Mail delivery after cleanup"));
  auto* mailLayout = new QHBoxLayout(gbMail);
  mailLayout->addWidget(cbMail, 1);
  mailLayout->addWidget(MailBtn);

  // ---- buttons
  auto* pnButtons = Named(new QWidget(this), "pnButtons");
  LoadBtn = Button(pnButtons, "LoadBtn", _("Load cleanup task"));
  SaveBtn = Button(pnButtons, "SaveBtn", _("Save cleanup task"));
  SaveAsBtn = Button(pnButtons, "SaveAsBtn", FitCaption(pnButtons, _("Save cleanup task as new file"), 200));
  btnSchedTask = Button(pnButtons, "btnSchedTask", _("Scheduled tasks"), _("Start cleanup as scheduled task"));
  // Only where the scheduler answers and its wizard is connected.
  btnSchedTask->setEnabled(false);
  // The line break is changed after the translation, so that the text looked up keeps the form
  // with "\r\n". UpdateOptionControls does the same when it changes this caption.
  StartBtn = Button(pnButtons, "StartBtn", _("Show and delete\r\nselected files").replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    _("Show all selected files or directories to confirm deleting"));
  bbtInfo = Button(pnButtons, "bbtInfo", _("Info"), _("Version info"));
  btnBack = Button(pnButtons, "btnBack", _("Close"));
  auto* buttons = new QVBoxLayout(pnButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* b : {LoadBtn, SaveBtn, SaveAsBtn, btnSchedTask})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(StartBtn);
  buttons->addWidget(bbtInfo);
  buttons->addWidget(btnBack);

  // ---- layout: two columns and the buttons, narrow enough for a small screen
  auto* left = new QVBoxLayout;
  left->addWidget(gbSource);
  auto* objectRow = new QHBoxLayout;
  objectRow->addWidget(gbObject);
  objectRow->addWidget(gbFilter, 1);
  left->addLayout(objectRow);
  left->addWidget(gbTypes);
  left->addWidget(gbBakFiles);
  left->addStretch(1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(gbOptions);
  middle->addWidget(pcOptions);
  middle->addWidget(gbTimeSlot);
  auto* logAndMail = new QHBoxLayout;
  logAndMail->addWidget(gbLog);
  logAndMail->addWidget(gbMail);
  middle->addLayout(logAndMail);
  middle->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 3);
  layout->addLayout(middle, 2);
  layout->addWidget(pnButtons);

  // ---- behaviour
  connect(rbDir, &QRadioButton::clicked, this, [this] {
    // The clicked signal comes from a click and not from setChecked, so the setChecked calls in
    // ShowTask and SetFtpSource do not lead back here. Most handlers below depend on this.
    SetFtpSource(false);
    Changed();
  });
  connect(rbFtp, &QRadioButton::clicked, this, [this] {
    SetFtpSource(true);
    Changed();
  });
  connect(btCleanDir, &QPushButton::clicked, this, [this] { ChooseFolder(cbDir, true); });
  connect(btSyncDir, &QPushButton::clicked, this, [this] { ChooseFolder(cbSyncDir, false); });
  // Unlike clicked, editTextChanged also fires when code sets the text; FillCombo blocks it for
  // that reason.
  connect(cbDir, &QComboBox::editTextChanged, this, [this] { Changed(); });
  connect(cbSyncDir, &QComboBox::editTextChanged, this, [this] { Changed(); });
  connect(btFtp, &QPushButton::clicked, this, &TCleanUpDialog::btFtpClick);
  for (QRadioButton* b : {rbFiles, rbDirs, rbBakFiles})
    connect(b, &QRadioButton::clicked, this, [this] {
      // The captions and visible groups depend on the object to delete, so they are brought up to
      // date before the task is marked as changed.
      UpdateOptionControls();
      Changed();
    });
  connect(FilterBtn, &QPushButton::clicked, this, &TCleanUpDialog::FilterBtnClick);
  for (QRadioButton* b : {rbAllTypes, cbIncludeTypes, cbExcludeTypes})
    connect(b, &QRadioButton::clicked, this, [this, b] { TypesModeClick(b); });
  connect(TypenBtn, &QPushButton::clicked, this, [this] {
    if (EditTypes())
      Changed();
  });
  for (QCheckBox* c : {UnPackCB, cbHasCrypt, cbDelVol, RecycleCB, cbEmptyRoot})
    connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
  // textEdited reports typing only, not setText. Code that puts a new list into the field on the
  // user's behalf has to call Changed itself, as the handler of TypenBtn does.
  connect(TypenEdit, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(edVolSize, &QLineEdit::textEdited, this, [this] { Changed(); });
  // valueChanged and dateChanged also fire when code sets a value, so ShowTask blocks the signals
  // of these three controls while it fills them.
  connect(reSecCount, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(reCount, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(dpDate, &QDateEdit::dateChanged, this, [this] { Changed(); });
  for (QRadioButton* b : {rbNoSync, rbSyncOrigin, rbSyncSelect})
    connect(b, &QRadioButton::clicked, this, [this] {
      ShowSyncPage();
      Changed();
    });
  connect(bbtDriveId, &QPushButton::clicked, this, &TCleanUpDialog::bbtDriveIdClick);
  connect(cbEmptyDirs, &QCheckBox::clicked, this, [this](bool checked) {
    // Retaining empty directories includes the root directories, so the second box is ticked and
    // locked. Unticking the first box unlocks the second but leaves it ticked. ShowTask applies
    // the same rule to a task it shows.
    if (checked)
      cbEmptyRoot->setChecked(true);
    cbEmptyRoot->setEnabled(!checked);
    Changed();
  });
  connect(btnBakCopies, &QPushButton::clicked, this, &TCleanUpDialog::btnBakCopiesClick);
  connect(cxSecOptions, &QCheckBox::clicked, this, [this] {
    // This box decides whether the age group is shown at all, so the groups are updated at once.
    UpdateOptionControls();
    Changed();
  });
  for (QRadioButton* b : {rbSecWeeks, rbSecMonths, rbSecYears})
    connect(b, &QRadioButton::clicked, this, [this] { Changed(); });
  // Days stands for all four units here: clicking "All older than" while the unit box shows
  // months, index 2, sets mode 3. The other buttons pass their mode unchanged. The inner function
  // copies mode, since the parameter is gone once age returns.
  const auto age = [this](QRadioButton* b, int mode) {
    connect(b, &QRadioButton::clicked, this, [this, mode] {
      SetAgeMode(mode == CleanAgeModes::Days ? cbTimeUnits->currentIndex() + 1 : mode, false);
    });
  };
  age(rbAll, CleanAgeModes::All);
  age(rbOlder, CleanAgeModes::Days);
  age(rbBefore, CleanAgeModes::Before);
  age(rbSince, CleanAgeModes::Since);
  // activated fires only on a choice by the user, so the setCurrentIndex call in SetAgeMode does
  // not call back into this handler.
  connect(cbTimeUnits, &QComboBox::activated, this, [this](int index) { SetAgeMode(index + 1, false); });
  connect(btnLog, &QPushButton::clicked, this, &TCleanUpDialog::btnLogClick);
  connect(bbtShowlog, &QPushButton::clicked, this, &TCleanUpDialog::bbtShowLogClick);
  connect(btnVolume, &QPushButton::clicked, this, &TCleanUpDialog::btnVolumeClick);
  connect(btnAccount, &QPushButton::clicked, this, &TCleanUpDialog::btnAccountClick);
  connect(btnSchedTask, &QPushButton::clicked, this, &TCleanUpDialog::btnSchedTaskClick);
  connect(bbtInfo, &QPushButton::clicked, this, [] { InfoMessage(GetProgramTitle(3)); });
  connect(cbMail, &QCheckBox::clicked, this, &TCleanUpDialog::cbMailClick);
  connect(MailBtn, &QPushButton::clicked, this, &TCleanUpDialog::MailBtnClick);
  connect(LoadBtn, &QPushButton::clicked, this, &TCleanUpDialog::LoadBtnClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TCleanUpDialog::SaveBtnClick);
  connect(SaveAsBtn, &QPushButton::clicked, this, [this] { SaveCleanupTaskAs(); });
  connect(StartBtn, &QPushButton::clicked, this, &TCleanUpDialog::StartBtnClick);
  connect(btnBack, &QPushButton::clicked, this, &QDialog::accept);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelpTopic(HelpTopic); });

  ChooseTaskFile = [this](bool save, const QString& title, const QString& start) {
    // Without window messages no file dialog is opened, and the empty result reads as cancelled.
    if (!WindowMessagesInUse())
      return QString();
    QFileDialog dialog(this, title, start, TaskFileFilter());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Added by Qt to a name typed without an extension.
    dialog.setDefaultSuffix(CleanupTaskExt);
    // An existing file is preselected in both cases. When saving, a name that does not exist yet
    // is offered too, unless it is a folder; when opening, such a name is not, since only existing
    // files can be chosen.
    if (QFileInfo(start).isFile() || (save && !QFileInfo(start).isDir()))
      dialog.selectFile(start);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
  SetEditors(EditorCleanupDialogs());
  // Comes last because it touches nearly every control and reads the radio buttons back. The
  // signals are connected by now, which is why ShowTask needs its guards.
  ShowTask();
}

// Stores the settings on destruction. SaveToIni does nothing if FTask has no settings file name,
// so clearing FIniName beforehand prevents the write.
TCleanUpDialog::~TCleanUpDialog()
{
  SaveToIni();
}

void TCleanUpDialog::Init(const QString& iniName)
{
  // Acts only while the task has no settings file name, so a later call cannot load the stored
  // settings over a task in use.
  if (!FTask.FIniName.isEmpty())
    return;
  // The settings file of the same name beside the program.
  const QString fallback =
      iniName.isEmpty() ? QString() : QCoreApplication::applicationDirPath() + u'/' + QFileInfo(iniName).fileName();
  LoadCleanupSettings(FTask, iniName, fallback, DefaultTaskFileEnv());
  ShowTask();
}

// Writes FTask as it stands and does not read the controls; values still only on screen must be
// fetched with TakeTask first. A failed write is reported to the user and not passed to the
// caller.
void TCleanUpDialog::SaveToIni()
{
  if (FTask.FIniName.isEmpty())
    return;
  const TTaskFileResult result = SaveCleanupSettings(FTask);
  if (!result.Ok)
    ErrorMessage(result.Error);
}

void TCleanUpDialog::ResetPosition()
{
  move(50, 50);
}

void TCleanUpDialog::showEvent(QShowEvent* event)
{
  // Done on every show event, as the same dialog object can be hidden and shown again.
  CentreOnOwner(this);
  QDialog::showEvent(event);
}

// ---------------------------------------------------------------- task and controls

void TCleanUpDialog::ShowTask()
{
  // The old value is kept and put back at the end, so a caller that has raised Loading itself
  // still finds it raised afterwards.
  const bool wasLoading = FTask.Loading;
  FTask.Loading = true;
  // A reference and not a copy: SetAgeMode and SetFtpSource below write into FTask, and t shows
  // their changes straight away.
  const TCleanupTask& t = FTask;
  (t.CuFtp ? rbFtp : rbDir)->setChecked(true);
  pcBuDir->setCurrentIndex(t.CuFtp ? 1 : 0);
  FillCombo(cbDir, t.DirHistory, t.Directory);
  edtFtp->setText(FtpParamsToUrl(t.FtpPar));
  (t.Subject == CleanSubjects::RootDirs    ? rbDirs
   : t.Subject == CleanSubjects::SecCopies ? rbBakFiles
                                           : rbFiles)
      ->setChecked(true);
  (t.TypeMode == 1 ? cbIncludeTypes : t.TypeMode == 2 ? cbExcludeTypes : rbAllTypes)->setChecked(true);
  TypenEdit->setText(t.TypeListText);
  UnPackCB->setChecked(t.Unpack);
  cbHasCrypt->setChecked(t.ConsiderEnc);
  (t.SyncMode == CleanSyncModes::Origin   ? rbSyncOrigin
   : t.SyncMode == CleanSyncModes::Select ? rbSyncSelect
                                          : rbNoSync)
      ->setChecked(true);
  FillCombo(cbSyncDir, t.SyncDirHistory, t.SyncDir);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {t.DriveIdent}));
  cbDelVol->setChecked(t.DelVol);
  edVolSize->setText(t.VolSizeText);
  {
    // Without the blocker, setting a different value would emit valueChanged.
    const QSignalBlocker block(reSecCount);
    reSecCount->setValue(t.SecAge.Count);
  }
  cxSecOptions->setChecked(t.SecAge.Active);
  (t.SecAge.Unit == 1 ? rbSecMonths : t.SecAge.Unit == 2 ? rbSecYears : rbSecWeeks)->setChecked(true);
  {
    const QSignalBlocker blockCount(reCount), blockDate(dpDate);
    // A count outside the allowed range is shown as the nearest limit, and the next TakeTask
    // stores that limit in the task.
    reCount->setValue(qBound(CleanMinCount, t.TimeCount, CleanMaxCount));
    const QDate today = QDate::currentDate();
    // The limit is worked out again each time, since the dialog may stay in use past midnight. It
    // is set before the date, which is then capped by it: a stored date 400 days ahead is shown as
    // 365 days ahead.
    dpDate->setMaximumDate(today.addDays(365));
    dpDate->setDate(qMin(DateOf(t.Date), dpDate->maximumDate()));
  }
  cbEmptyDirs->setChecked(t.RetainEmptyDirs);
  cbEmptyRoot->setChecked(t.RetainEmptyDirs || t.RetainEmptyRoot);
  cbEmptyRoot->setEnabled(!t.RetainEmptyDirs);
  RecycleCB->setChecked(t.Recycle);
  lbProt->setText(GetLogModeText(t.ProtMode));
  cbMail->setChecked(t.MailMode != TMailMode::mmNone);
  FilterText->setText(FilterDescription(t.DFilter));
  // Runs before SetFtpSource, which ends in UpdateOptionControls. If security copies are chosen by
  // age, that call resets the age mode to "All"; in the opposite order the stored mode would undo
  // the reset.
  SetAgeMode(t.AgeMode, true);
  SetFtpSource(t.CuFtp);
  ShowSyncPage();
  ShowSecSettings();
  ShowTypeControls();
  FTask.Loading = wasLoading;
  SaveBtn->setEnabled(FTask.EditStatus == TEditStatus::esChanged);
}

// Reads the controls into FTask. The FTP parameters, filter, drive identifier, log mode, mail mode
// and security copy names are not read here; the dialog only displays those, so whatever changes
// them has to write to FTask directly.
void TCleanUpDialog::TakeTask()
{
  TCleanupTask& t = FTask;
  t.CuFtp = rbFtp->isChecked();
  t.SetDirectory(cbDir->currentText().trimmed());
  // Keeps an empty field from leaving a blank entry in the list of directories.
  if (t.Directory.isEmpty())
    t.DirHistory.removeAll(QString());
  t.Subject = rbDirs->isChecked() ? CleanSubjects::RootDirs : rbBakFiles->isChecked() ? CleanSubjects::SecCopies
                                                                                    : CleanSubjects::Files;
  t.TypeMode = cbIncludeTypes->isChecked() ? 1 : cbExcludeTypes->isChecked() ? 2 : 0;
  t.TypeListText = TypenEdit->text().trimmed();
  t.Unpack = UnPackCB->isChecked();
  t.ConsiderEnc = cbHasCrypt->isChecked();
  t.SyncMode = rbSyncOrigin->isChecked()   ? CleanSyncModes::Origin
               : rbSyncSelect->isChecked() ? CleanSyncModes::Select
                                           : CleanSyncModes::Off;
  // An empty field clears only the directory and leaves its history as it was; SetSyncDir is
  // called for a real entry only.
  const QString syncDir = cbSyncDir->currentText().trimmed();
  if (syncDir.isEmpty())
    t.SyncDir.clear();
  else
    t.SetSyncDir(syncDir);
  t.DelVol = cbDelVol->isChecked();
  t.VolSizeText = edVolSize->text().trimmed();
  t.SecAge.Active = cxSecOptions->isChecked();
  t.SecAge.Count = reSecCount->value();
  // 0 is weeks, 1 months and 2 years, the same coding ShowTask uses to check the button.
  t.SecAge.Unit = rbSecMonths->isChecked() ? 1 : rbSecYears->isChecked() ? 2 : 0;
  // Only the unit is read again. For the other three buttons AgeMode already holds what SetAgeMode
  // stored when they were clicked or shown.
  if (rbOlder->isChecked())
    t.AgeMode = cbTimeUnits->currentIndex() + 1;
  t.TimeCount = reCount->value();
  t.Date = DateTimeOf(dpDate->date());
  t.RetainEmptyDirs = cbEmptyDirs->isChecked();
  t.RetainEmptyRoot = cbEmptyRoot->isChecked();
  t.Recycle = RecycleCB->isChecked();
}

// Status and Save button are set together here, so the button is enabled exactly when the status
// is esChanged.
void TCleanUpDialog::SetEditStatus(TEditStatus status)
{
  FTask.EditStatus = status;
  SaveBtn->setEnabled(status == TEditStatus::esChanged);
}

// Common end of the edit handlers. It does nothing while a task is being shown, because some
// controls report values set by code as well.
void TCleanUpDialog::Changed()
{
  if (!FTask.Loading)
    SetEditStatus(TEditStatus::esChanged);
}

// Switches between directory and FTP in the task, the page and the radio buttons together.
void TCleanUpDialog::SetFtpSource(bool useFtp)
{
  // The FTP dialog opens only when the window is visible and no task is loading, so showing a
  // stored FTP task does not ask for the server again. If the user cancels, the source falls back
  // to the directory.
  if (useFtp && isVisible() && !FTask.Loading && !ExecuteFtpDialog(FTask.FtpPar, false, 0, this))
    useFtp = false;
  if (useFtp)
    edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
  FTask.CuFtp = useFtp;
  // The button is set again because a click on FTP has already checked rbFtp; after a cancelled
  // dialog this moves the mark back to rbDir.
  pcBuDir->setCurrentIndex(useFtp ? 1 : 0);
  (useFtp ? rbFtp : rbDir)->setChecked(true);
  // The trash and the disk space option are offered for directories only. The list type is spelled
  // out because the pointers are of different classes and none could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{RecycleCB, cbDelVol, edVolSize})
    w->setVisible(!useFtp);
  // Must follow the assignment to CuFtp, which decides there whether the group for security copies
  // is visible.
  UpdateOptionControls();
}

// Stores the age mode and sets the button, page and unit to match. With silent the task is not
// marked as changed, as needed when the mode is set by code and not by the user.
void TCleanUpDialog::SetAgeMode(int mode, bool silent)
{
  FTask.AgeMode = mode;
  if (mode >= CleanAgeModes::Days && mode <= CleanAgeModes::Years) {
    rbOlder->setChecked(true);
    pcDate->setVisible(true);
    pcDate->setCurrentIndex(0);
    cbTimeUnits->setCurrentIndex(mode - 1);
    // Read after the index is set, so the hint names the new unit: mode 3 gives "Enter number of
    // months".
    reCount->setToolTip(_("Enter number of ") + cbTimeUnits->currentText());
  } else if (mode == CleanAgeModes::Before || mode == CleanAgeModes::Since) {
    (mode == CleanAgeModes::Before ? rbBefore : rbSince)->setChecked(true);
    pcDate->setVisible(true);
    pcDate->setCurrentIndex(1);
  } else {
    // Any mode outside the known ones is replaced by "All", so the task does not keep a value that
    // no button stands for.
    FTask.AgeMode = CleanAgeModes::All;
    rbAll->setChecked(true);
    pcDate->setVisible(false);
  }
  if (!silent)
    Changed();
}

// Fits groups, titles and captions to the object to delete. It reads the radio buttons,
// cxSecOptions and FTask.CuFtp, so these must be set before the call.
void TCleanUpDialog::UpdateOptionControls()
{
  const bool dirs = rbDirs->isChecked();
  const bool secCopies = rbBakFiles->isChecked();
  gbTypes->setVisible(!dirs);
  pcOptions->setVisible(!dirs);
  cbEmptyDirs->setVisible(!dirs);
  // With files on an FTP server the group is hidden; with security copies it is shown for either
  // source; with root directories it is hidden for both.
  gbBakFiles->setVisible(!dirs && (!FTask.CuFtp || secCopies));
  gbTimeSlot->setTitle(dirs ? _("Age of root directories") : _("Age of files"));
  gbFilter->setTitle(dirs ? _("Filter for directories") : _("Filter for filenames"));
  StartBtn->setText((dirs ? _("Show and delete\r\nselected directories") : _("Show and delete\r\nselected files"))
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Shown first in every case, then hidden below in the one case that has no use for it. This also
  // brings it back after that case has ended.
  gbTimeSlot->setVisible(true);
  if (dirs)
    return;
  pcOptions->setCurrentIndex(secCopies ? 1 : 0);
  gbBakFiles->setTitle(secCopies ? _("Delete security copies") : _("Preserve security copies"));
  btnBakCopies->setToolTip(secCopies ? _("Settings to select security copies created at backup and/or synchronization")
                                     : _("Settings to exclude security copies created at backup and/or synchronization"));
  // The age of security copies has no meaning for ordinary files, so the tick is removed when the
  // user switches to them. While loading it stays, so that the control shows what the task holds.
  if (!secCopies) {
    if (cxSecOptions->isChecked() && !FTask.Loading)
      cxSecOptions->setChecked(false);
  } else if (cxSecOptions->isChecked()) {
    // The security copies' own age takes the place of the file age, so the general age is hidden
    // and set to "All"; otherwise a hidden limit would still apply. The earlier mode is not
    // remembered: once the box is unticked, the group returns with "All" selected.
    gbTimeSlot->setVisible(false);
    SetAgeMode(CleanAgeModes::All, true);
  }
}

void TCleanUpDialog::ShowSyncPage()
{
  pcDest->setCurrentIndex(rbSyncSelect->isChecked() ? 0 : rbSyncOrigin->isChecked() ? 1 : 2);
}

// The labels are not updated by themselves; call this after each change to BakSec or SyncSec.
void TCleanUpDialog::ShowSecSettings()
{
  laBakSec->setText(ToolForms::SecCopyNames(FTask.BakSec));
  lasyncSec->setText(ToolForms::SecCopyNames(FTask.SyncSec));
}

void TCleanUpDialog::ShowTypeControls()
{
  // With all types selected the list has no effect, so it is locked but its text is kept for a
  // later change of mode.
  const bool some = !rbAllTypes->isChecked();
  TypenEdit->setEnabled(some);
  TypenBtn->setEnabled(some);
}

// Lets the user edit the type list and returns whether a new one was accepted. With no editor set
// or on cancel the field stays as it was. Marking the task as changed is left to the caller, as
// TypesModeClick and the handler of TypenBtn do.
bool TCleanUpDialog::EditTypes()
{
  QString text = TypenEdit->text();
  // 100 pixels to the right of the button's edge and 100 above its top, in screen coordinates.
  const QPoint pos = TypenBtn->mapToGlobal(QPoint(TypenBtn->width() + 100, -100));
  if (!FEditors.Types || !FEditors.Types(pos, TnSettings.CopySettings.NoCompress, text))
    return false;
  TypenEdit->setText(text);
  return true;
}

void TCleanUpDialog::SetEditors(const TCleanupEditors& editors)
{
  FEditors = editors;
  // Hidden and not just disabled, because ShowTypeControls enables this button again whenever a
  // type mode other than "All" is chosen.
  TypenBtn->setVisible(bool(editors.Types));
  FilterBtn->setEnabled(bool(editors.Filter));
  bbtDriveId->setEnabled(bool(editors.DriveIdent));
  btnLog->setEnabled(bool(editors.Log));
}

void TCleanUpDialog::TypesModeClick(QRadioButton* button)
{
  ShowTypeControls();
  // "Only these" and "All except" need a list, so an empty one opens the editor at once. If that
  // is cancelled, the choice returns to "All" and the task is not marked as changed. With a list
  // already in the field, the new mode is simply accepted.
  if (button != rbAllTypes && TypenEdit->text().trimmed().isEmpty() && !EditTypes()) {
    rbAllTypes->setChecked(true);
    ShowTypeControls();
    return;
  }
  Changed();
}

