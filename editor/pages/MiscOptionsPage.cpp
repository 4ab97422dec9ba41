/*
 * Builds a topic list beside a stack of option pages and moves values between the task and the
 * page on show. The list row, the stack index and the topic number are one and the same value, so
 * choosing a row leads through ShowOptionsPage to FillPage, which reads the task afresh. An edit
 * by the user only reaches OptionsChange, which enables the apply button; ApplyChanges then lets
 * ApplyPage write the fields of the current topic. FFilling is set while a page is filled, so that
 * signals from the controls are not taken for edits. Shared controls such as the apply button must
 * exist before the pages are made, because the pages connect to handlers that use them.
 */
#include "editor/pages/MiscOptionsPage.h"

#include "backup/BackupTask.h"
#include "backup/TaskEnums.h"
#include "backup/TaskOverwritePassword.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These bits make up TaskProtMode: the low two bits hold the log level from 0 to 3, the others are
// independent flags. For example, 0x145 is level 1 with warnings, automatic printing and deletion
// of the previous log entries.
constexpr int LogLevelMask = 0x03;
constexpr int LogWarningsBit = 0x04;
constexpr int LogPrintBit = 0x40;
constexpr int LogErrorSummaryBit = 0x80;
// Not part of LogSettingsBits: the log file page alone sets and clears this bit, so applying the
// log settings must carry it over unchanged.
constexpr int LogDeletePreviousBit = 0x100;
// The bits the page "Log settings" owns; the others stay as they are.
constexpr int LogSettingsBits = LogLevelMask | LogWarningsBit | LogPrintBit | LogErrorSummaryBit;

// The upper limit depends on the kind of task, see BufferMaximum; the lower limit of 64 KiB is the
// same for both.
constexpr int FtpBufferMaximum = 16384;    // KiB
constexpr int LocalBufferMaximum = 524288; // KiB

// The items of "Process priority for file copying:" in their order.
const TThreadPriority PriorityItems[] = {TThreadPriority::tpNormal, TThreadPriority::tpLowest,
                                         TThreadPriority::tpLower, TThreadPriority::tpHigher,
                                         TThreadPriority::tpHighest};

// Returns the page and hands its layout back through the reference. The page has no parent yet;
// the stacked widget takes ownership when the constructor adds it.
QWidget* TitledPage(const QString& title, QVBoxLayout*& layout)
{
  auto* page = new QGroupBox(title);
  layout = new QVBoxLayout(page);
  return page;
}

// The limits are set before a caller connects any signal, so setting them cannot reach
// OptionsChange.
TRangeEdit* RangeEdit(qint64 minimum, qint64 maximum, QWidget* parent)
{
  auto* edit = new TRangeEdit(parent);
  edit->SetMinValue(minimum);
  edit->SetMaxValue(maximum);
  return edit;
}

// The id is what checkedId() later returns, so callers choose ids that equal the stored value or
// its table index. The group does not own the button; the layout's parent widget does.
QRadioButton* AddRadio(QButtonGroup* group, int id, const QString& text, QLayout* layout)
{
  auto* button = new QRadioButton(text);
  group->addButton(button, id);
  layout->addWidget(button);
  return button;
}

}  // namespace

// The topics appear three times in the same order: in the enum TTopic, in the list texts and in
// the stacked pages. A new topic must be put at the same position in all three, otherwise a row
// would show one page while FillPage and ApplyPage work on another.
TMiscOptionsPage::TMiscOptionsPage(TBackupTask& task, QWidget* parent) : TTaskPage(task, parent)
{
  lbOptions = new QListWidget(this);
  lbOptions->addItems({_("Task description"), _("Task security"), _("Log file"), _("Log settings"),
                       _("Filename processing"), _("Links to folders"), _("Copy settings"), _("Copy time out"),
                       _("Copy priority"), _("Transfer speed"), _("Timestamp file"), _("Skip directories"),
                       _("Scan directories"), _("Status display"), _("Removable media")});
  pcOptions = new QStackedWidget(this);
  btnApply = new QPushButton(_("Apply changes"), this);
  btnApply->setEnabled(false);

  // The single boxes are created ahead of the loop below because MakeBoxPage receives their
  // pointers and only places them on a page.
  cbTimestamp = new QCheckBox(_("Create timestamp file in destination directory at all backup modes"));
  cbSkipDirs = new QCheckBox(_("Skip directories on unavailable drives"));
  cbScanDirs = new QCheckBox(_("Scan directories before backup"));
  cbDisplayOff = new QCheckBox(_("Allow the display to be switched off during backup"));
  cbShowErrors = new QCheckBox(_("Show list of errors during backup"));
  cbNoVolCheck = new QCheckBox(_("Do not use volume names for source directories"));
  for (QWidget* page :
       {MakeDescriptionPage(), MakeSecurityPage(), MakeLogFilePage(), MakeLogSettingsPage(), MakeFileNamePage(),
        MakeJunctionPage(), MakeCopySettingsPage(), MakeTimeoutPage(), MakePriorityPage(), MakeSpeedPage(),
        MakeBoxPage(_("Timestamp file"), {cbTimestamp}), MakeBoxPage(_("Skip directories"), {cbSkipDirs}),
        MakeBoxPage(_("Scan directories"), {cbScanDirs}),
        MakeBoxPage(_("Power options"), {cbDisplayOff, cbShowErrors}),
        MakeBoxPage(_("Removable media"), {cbNoVolCheck})})
    pcOptions->addWidget(page);
  // Connected here in one go, since MakeBoxPage makes no connections of its own.
  for (QCheckBox* box : {cbTimestamp, cbSkipDirs, cbScanDirs, cbDisplayOff, cbShowErrors, cbNoVolCheck})
    connect(box, &QCheckBox::toggled, this, &TMiscOptionsPage::OptionsChange);

  // The width has to hold the longest translated text, because the horizontal scroll bar is
  // switched off in the next step.
  lbOptions->setMinimumWidth(lbOptions->sizeHintForColumn(0) + 2 * lbOptions->frameWidth() + 4);
  lbOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* right = new QVBoxLayout;
  right->addWidget(pcOptions, 1);
  right->addWidget(btnApply, 0, Qt::AlignRight);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lbOptions, 0);
  layout->addLayout(right, 1);

  // ShowOptionsPage sets FTopic before it moves the row, so the comparison stops its own
  // setCurrentRow from calling it a second time. A row of -1 means no selection and keeps the
  // current page.
  connect(lbOptions, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != FTopic)
      ShowOptionsPage(row);
  });
  connect(btnApply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
}

QWidget* TMiscOptionsPage::MakeDescriptionPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Task description"), l);
  l->addWidget(new QLabel(_("Description for backup task:")));
  meDescription = new QPlainTextEdit;
  l->addWidget(meDescription);
  // textChanged also fires when FillPage sets the text; FFilling keeps that from enabling the
  // apply button.
  connect(meDescription, &QPlainTextEdit::textChanged, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

QWidget* TMiscOptionsPage::MakeSecurityPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Task security"), l);
  edPassword = new QLineEdit;
  edConfirm = new QLineEdit;
  for (QLineEdit* edit : {edPassword, edConfirm}) {
    edit->setEchoMode(QLineEdit::Password);
    connect(edit, &QLineEdit::textEdited, this, &TMiscOptionsPage::OptionsChange);
  }
  l->addWidget(new QLabel(_("Password:")));
  l->addWidget(edPassword);
  l->addWidget(new QLabel(_("Confirm password:")));
  l->addWidget(edConfirm);
  // The password only guards against overwriting by the editor: the file
  // itself stays readable and writable by its owner.
  auto* note = new QLabel(_("Asked before the editor overwrites the task file. It does not protect the file."));
  note->setWordWrap(true);
  l->addWidget(note);
  l->addStretch();
  return page;
}

QWidget* TMiscOptionsPage::MakeLogFilePage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Log file"), l);
  rbDefaultLog = new QRadioButton(_("Use default log file"));
  rbTaskLog = new QRadioButton(_("Use following log file for current task"));
  edLogName = new QLineEdit;
  cbDeleteLog = new QCheckBox(_("Delete previous log entries"));
  laLogDir = new QLabel;
  for (QWidget* w : std::initializer_list<QWidget*>{rbDefaultLog, rbTaskLog, edLogName, cbDeleteLog, laLogDir})
    l->addWidget(w);
  l->addStretch();
  // One connection to rbDefaultLog is enough: the two radio buttons share a parent and exclude
  // each other, so a switch in either direction toggles it. Deleting previous entries is offered
  // only for the task's own log, so the box is cleared on the way back to the default log.
  const auto modeChange = [this] {
    edLogName->setEnabled(rbTaskLog->isChecked());
    cbDeleteLog->setEnabled(rbTaskLog->isChecked());
    if (!rbTaskLog->isChecked())
      cbDeleteLog->setChecked(false);
    OptionsChange();
  };
  connect(rbDefaultLog, &QRadioButton::toggled, this, modeChange);
  connect(edLogName, &QLineEdit::textEdited, this, &TMiscOptionsPage::OptionsChange);
  connect(cbDeleteLog, &QCheckBox::toggled, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

QWidget* TMiscOptionsPage::MakeLogSettingsPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Log settings"), l);
  rgMode = new QButtonGroup(page);
  auto* modes = new QHBoxLayout;
  // The ids 0 to 3 are the log levels as they stand in the low two bits of TaskProtMode.
  AddRadio(rgMode, 0, _("Off"), modes);
  AddRadio(rgMode, 1, _("Short"), modes);
  AddRadio(rgMode, 2, _("Long"), modes);
  AddRadio(rgMode, 3, _("Verbose"), modes);
  l->addLayout(modes);
  // Created without text because its meaning depends on the level; UpdateLogOptionVisibility
  // supplies the text.
  cbWarnings = new QCheckBox;
  cbErrorSummary = new QCheckBox(_("Error summary"));
  cbPrintLog = new QCheckBox(_("Print automatically after backup"));
  bbLogReset = new QPushButton(_("Reset"));
  bbLogReset->setToolTip(_("Set values to global preferences"));
  for (QWidget* w : std::initializer_list<QWidget*>{cbWarnings, cbErrorSummary, cbPrintLog})
    l->addWidget(w);
  l->addWidget(bbLogReset, 0, Qt::AlignLeft);
  l->addStretch();
  // idClicked comes only from the user, not from setChecked, so loading a task keeps its warnings
  // flag. On a click the flag is dropped, because the same box stands for something else at the
  // new level.
  connect(rgMode, &QButtonGroup::idClicked, this, [this] {
    cbWarnings->setChecked(false);
    UpdateLogOptionVisibility();
    OptionsChange();
  });
  for (QCheckBox* box : {cbWarnings, cbErrorSummary, cbPrintLog})
    connect(box, &QCheckBox::toggled, this, &TMiscOptionsPage::OptionsChange);
  // Only the controls take the global values; the task keeps its own until the page is applied.
  // OptionsChange is called directly since the global values may equal those shown, in which case
  // no box would signal.
  connect(bbLogReset, &QPushButton::clicked, this, [this] {
    ShowLogOptions(TnSettings.LogSettings.LogMode);
    OptionsChange();
  });
  return page;
}

QWidget* TMiscOptionsPage::MakeFileNamePage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Filename processing"), l);
  rgCase = new QButtonGroup(page);
  // The ids are the enum values themselves: FillPage looks up the button by int(mode) and
  // ApplyPage casts the checked id back.
  AddRadio(rgCase, int(TTextChange::tcNone), _("No"), l);
  AddRadio(rgCase, int(TTextChange::tcLower), _("To lower case"), l);
  AddRadio(rgCase, int(TTextChange::tcUpper), _("To UPPER CASE"), l);
  rbNoRepl = new QRadioButton(_("Do not replace"));
  rbRepl = new QRadioButton(_("Replace with"));
  edReplChar = new QLineEdit;
  edReplChar->setMaxLength(1);
  edReplChar->setMaximumWidth(40);
  // The replacement buttons need a group of their own. All five radio buttons have the page as
  // parent, and without separate groups choosing a case mode would uncheck the replacement choice.
  auto* repl = new QButtonGroup(page);
  repl->addButton(rbNoRepl);
  repl->addButton(rbRepl);
  auto* row = new QHBoxLayout;
  row->addWidget(rbRepl);
  row->addWidget(edReplChar);
  row->addStretch();
  l->addWidget(rbNoRepl);
  l->addLayout(row);
  l->addStretch();
  connect(rgCase, &QButtonGroup::idClicked, this, &TMiscOptionsPage::OptionsChange);
  connect(rbRepl, &QRadioButton::toggled, this, [this](bool on) {
    edReplChar->setEnabled(on);
    OptionsChange();
  });
  connect(edReplChar, &QLineEdit::textEdited, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

QWidget* TMiscOptionsPage::MakeJunctionPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Links to folders"), l);
  cbIgnoreJunctions = new QCheckBox(_("Ignore links to folders"));
  cbJunctions = new QCheckBox(_("Include files from linked folders"));
  cbFollowJunctions = new QCheckBox(_("Keep paths through folder links"));
  for (QCheckBox* box : {cbIgnoreJunctions, cbJunctions, cbFollowJunctions})
    l->addWidget(box);
  l->addStretch();
  // clicked is not emitted by setChecked, so these handlers run for the user only, and FillPage
  // has to call UpdateJunctionControls itself. Ignoring links rules out both other options, so
  // they are cleared.
  connect(cbIgnoreJunctions, &QCheckBox::clicked, this, [this] {
    cbJunctions->setChecked(false);
    cbFollowJunctions->setChecked(false);
    UpdateJunctionControls();
    OptionsChange();
  });
  connect(cbJunctions, &QCheckBox::clicked, this, [this] {
    // Keeping the paths has a meaning only while linked folders are included, so it goes off
    // together with that option.
    if (!cbJunctions->isChecked())
      cbFollowJunctions->setChecked(false);
    UpdateJunctionControls();
    OptionsChange();
  });
  connect(cbFollowJunctions, &QCheckBox::toggled, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

QWidget* TMiscOptionsPage::MakeCopySettingsPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Copy settings"), l);
  laBuffer = new QLabel;
  // Starts with the larger limit; FillPage and the reset button set the one that fits the task.
  edBuffer = RangeEdit(64, LocalBufferMaximum, page);
  btnRestBuf = new QPushButton(_("Reset to default value"));
  cbWriteCache = new QCheckBox(_("Use write cache"));
  auto* row = new QHBoxLayout;
  row->addWidget(laBuffer);
  row->addWidget(edBuffer);
  row->addWidget(new QLabel(_("KiB")));
  row->addStretch();
  l->addLayout(row);
  l->addWidget(btnRestBuf, 0, Qt::AlignLeft);
  l->addWidget(cbWriteCache);
  l->addStretch();
  connect(edBuffer, &QLineEdit::textChanged, this, &TMiscOptionsPage::OptionsChange);
  connect(cbWriteCache, &QCheckBox::toggled, this, &TMiscOptionsPage::OptionsChange);
  // The preferences hold bytes and the field shows KiB, with separate defaults for FTP and other
  // tasks. A default of 1048576 bytes is shown as 1024; one below 65536 bytes is raised to 64.
  connect(btnRestBuf, &QPushButton::clicked, this, [this] {
    const int bytes = Task().BuFtp ? TnSettings.CopySettings.FTPBufferSize : TnSettings.CopySettings.BufferSize;
    edBuffer->SetMaxValue(BufferMaximum());
    edBuffer->SetValue(std::clamp<qint64>(bytes / 1024, 64, BufferMaximum()));
    OptionsChange();
  });
  return page;
}

QWidget* TMiscOptionsPage::MakeTimeoutPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Copy time out"), l);
  reTimeout = RangeEdit(0, 3600, page);
  reMaxTimeouts = RangeEdit(1, 1000, page);
  l->addWidget(new QLabel(_("Time out (s, 0 = no time-out detection):")));
  l->addWidget(reTimeout);
  l->addWidget(new QLabel(_("Allowed time-outs:")));
  l->addWidget(reMaxTimeouts);
  l->addStretch();
  // A time-out of 0 turns detection off, which leaves the number of allowed time-outs without
  // effect, so its field is disabled.
  connect(reTimeout, &QLineEdit::textChanged, this, [this] {
    reMaxTimeouts->setEnabled(reTimeout->Value() != 0);
    OptionsChange();
  });
  connect(reMaxTimeouts, &QLineEdit::textChanged, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

QWidget* TMiscOptionsPage::MakePriorityPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Copy priority"), l);
  auto* group = new QGroupBox(_("Process priority for file copying:"));
  auto* grid = new QGridLayout(group);
  rgPriority = new QButtonGroup(page);
  // The position in this list is the button id and the index into PriorityItems, so both lists
  // must keep the same order.
  const QString items[] = {_("Normal"), _("Very low"), _("Low"), _("High"), _("Very high")};
  // Two columns: five lines do not fit the page at the window's least height.
  for (int i = 0; i < 5; ++i) {
    // The grid is filled by columns: items 0 to 2 go into rows 0 to 2 of the first column, and
    // items 3 and 4 into rows 0 and 1 of the second.
    auto* button = new QRadioButton(items[i]);
    rgPriority->addButton(button, i);
    grid->addWidget(button, i % 3, i / 3);
  }
  cbReduceCpu = new QCheckBox(_("Reduce CPU usage"));
  l->addWidget(group);
  l->addWidget(cbReduceCpu);
  l->addStretch();
  connect(rgPriority, &QButtonGroup::idClicked, this, &TMiscOptionsPage::OptionsChange);
  connect(cbReduceCpu, &QCheckBox::toggled, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

QWidget* TMiscOptionsPage::MakeSpeedPage()
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(_("Transfer speed"), l);
  edMaxRate = RangeEdit(0, 500000, page);
  l->addWidget(new QLabel(_("Maximum transfer speed (kByte/s, 0 = maximum speed):")));
  l->addWidget(edMaxRate);
  l->addStretch();
  connect(edMaxRate, &QLineEdit::textChanged, this, &TMiscOptionsPage::OptionsChange);
  return page;
}

// Places existing boxes under a title. Loading, applying and connecting them is left to FillPage,
// ApplyPage and the constructor.
QWidget* TMiscOptionsPage::MakeBoxPage(const QString& title, std::initializer_list<QCheckBox*> boxes)
{
  QVBoxLayout* l;
  QWidget* page = TitledPage(title, l);
  for (QCheckBox* box : boxes)
    l->addWidget(box);
  l->addStretch();
  return page;
}

// Refills the topic that was open, or the first one when none has been shown yet (FTopic is -1).
// Edits that were not applied are lost, as with a change of topic.
void TMiscOptionsPage::LoadControls()
{
  ShowOptionsPage(FTopic < 0 ? 0 : FTopic);
}

// Common end of the change handlers. It writes nothing to the task and does nothing while FillPage
// is setting the controls.
void TMiscOptionsPage::OptionsChange()
{
  if (!FFilling)
    btnApply->setEnabled(true);
}

int TMiscOptionsPage::BufferMaximum() const
{
  return Task().BuFtp ? FtpBufferMaximum : LocalBufferMaximum;
}

// A topic out of range is ignored and leaves the page, its edits and the last error as they are.
void TMiscOptionsPage::ShowOptionsPage(int topic)
{
  if (topic < 0 || topic >= otTopicCount)
    return;
  FTopic = topic;
  {
    // The guard ends with this block, after the last control is set; the apply button is disabled
    // only then, so the freshly filled page starts as unchanged.
    const QScopedValueRollback filling(FFilling, true);
    lbOptions->setCurrentRow(topic);
    pcOptions->setCurrentIndex(topic);
    FillPage();
  }
  FLastError.clear();
  btnApply->setEnabled(false);
}

// Runs only inside ShowOptionsPage with FFilling set. Handlers on clicked or idClicked stay silent
// here and toggled fires only on a real change, so dependent enabled states are set explicitly in
// each case.
void TMiscOptionsPage::FillPage()
{
  const TBackupTask& t = Task();
  switch (FTopic) {
  // The note is stored as comma text with one item per line of the description; ApplyPage does the
  // reverse.
  case otDescription: meDescription->setPlainText(CommaTextToList(t.TaskNote).join(u'\n')); break;
  case otSecurity:
    // The stored password is never shown: a new one replaces it.
    edPassword->clear();
    edConfirm->clear();
    break;
  case otLogFile: FillLogFilePage(); break;
  case otLogSettings: ShowLogOptions(t.TaskProtMode); break;
  case otFileNames: {
    // FTP tasks keep their case mode in FtpPar, the others in FnMode. ApplyPage makes the same
    // choice, and the two must agree.
    const TTextChange mode = t.BuFtp ? t.FtpPar.CaseMode : t.FnMode;
    rgCase->button(int(mode))->setChecked(true);
    (t.ReplMode == TCharRepl::cpSimple ? rbRepl : rbNoRepl)->setChecked(true);
    edReplChar->setText(t.ReplChar.isNull() ? QString() : QString(t.ReplChar));
    edReplChar->setEnabled(t.ReplMode == TCharRepl::cpSimple);
    break;
  }
  case otJunctions:
    cbIgnoreJunctions->setChecked(t.IgnoreJunctions);
    // Shown as off when links are ignored, even if the task has both flags set; applying the page
    // then stores it as off.
    cbJunctions->setChecked(!t.IgnoreJunctions && t.UseJunctions);
    cbFollowJunctions->setChecked(t.FollowJunctions);
    // Comes after the boxes are set, because it reads them and may clear the last one.
    UpdateJunctionControls();
    break;
  case otCopySettings:
    laBuffer->setText(t.BuFtp ? _("Size of FTP buffer:") : _("Size of copy buffer:"));
    edBuffer->SetMaxValue(BufferMaximum());
    // Bytes become KiB and are fitted to the range. An FTP task with 33554432 bytes gives 32768,
    // which is shown as 16384; the task keeps its value until the page is applied.
    edBuffer->SetValue(std::clamp<qint64>(t.TaskBufferSize / 1024, 64, BufferMaximum()));
    cbWriteCache->setVisible(!t.BuFtp);
    cbWriteCache->setChecked(!t.NoWriteCache);
    break;
  case otCopyTimeout:
    reTimeout->SetValue(t.CopyTimeout);
    reMaxTimeouts->SetValue(t.TimeOutMax);
    reMaxTimeouts->setEnabled(t.CopyTimeout != 0);
    break;
  case otPriority: {
    // A priority that is not in the table is shown as the first item, Normal, and applying the
    // page would store that.
    int index = 0;
    for (int i = 0; i < 5; ++i)
      if (PriorityItems[i] == t.TaskPriority)
        index = i;
    rgPriority->button(index)->setChecked(true);
    // The box is the inverse of the stored flag, as is the write cache box.
    cbReduceCpu->setChecked(!t.FullSpeed);
    break;
  }
  case otSpeed: edMaxRate->SetValue(t.MaxRate); break;
  case otTimestamp: cbTimestamp->setChecked(t.WriteTsFile); break;
  case otSkipDirs: cbSkipDirs->setChecked(t.SkipDir); break;
  case otScanDirs: cbScanDirs->setChecked(t.ScanDirs); break;
  case otPower:
    cbDisplayOff->setChecked(t.DisplayOff);
    cbShowErrors->setChecked(t.ShowErrors);
    break;
  case otRemovable: cbNoVolCheck->setChecked(t.NoVolCheck); break;
  default: break;
  }
}

void TMiscOptionsPage::FillLogFilePage()
{
  const TBackupTask& t = Task();
  // An empty name is how the task says that it uses the default log file.
  const bool own = !t.TaskLogName.isEmpty();
  (own ? rbTaskLog : rbDefaultLog)->setChecked(true);
  edLogName->setText(t.TaskLogName);
  edLogName->setEnabled(own);
  cbDeleteLog->setEnabled(own);
  cbDeleteLog->setChecked(own && (t.TaskProtMode & LogDeletePreviousBit) != 0);
  // The directory is shown for the default log and for a relative name, both of which depend on
  // it. An absolute name already tells the place, so the label is hidden.
  const QString dir = own && IsAbsolutePath(t.TaskLogName) ? QString() : GetLogDir();
  laLogDir->setVisible(!dir.isEmpty());
  laLogDir->setText(_("Directory:") + u' ' + dir);
}

// Serves both the task's mode and the global one, so the bit for deleting previous entries is
// simply not looked at. The visibility step must come last: with 0x87 the level is 3, so it clears
// the warnings box that was just checked and leaves the error summary.
void TMiscOptionsPage::ShowLogOptions(int logMode)
{
  rgMode->button(logMode & LogLevelMask)->setChecked(true);
  cbPrintLog->setChecked((logMode & LogPrintBit) != 0);
  cbWarnings->setChecked((logMode & LogWarningsBit) != 0);
  cbErrorSummary->setChecked((logMode & LogErrorSummaryBit) != 0);
  UpdateLogOptionVisibility();
}

// Level 0 offers neither warnings nor summary, level 1 warnings, level 2 both and level 3 the
// summary only. These two boxes are cleared when hidden because ApplyPage reads their state
// without asking whether they are visible.
void TMiscOptionsPage::UpdateLogOptionVisibility()
{
  const int level = rgMode->checkedId();
  cbPrintLog->setVisible(level != 0);
  cbWarnings->setVisible(level == 1 || level == 2);
  if (level == 0 || level == 3)
    cbWarnings->setChecked(false);
  cbWarnings->setText(level == 1 ? _("Show warnings and detailed error messages") : _("Show skipped files in log"));
  cbErrorSummary->setVisible(level >= 2);
  if (level < 2)
    cbErrorSummary->setChecked(false);
}

// Keeping paths through links needs linked folders to be included, a destination that is not FTP,
// and one of two destination modes. The mode is read from the task on each call, so a change made
// elsewhere counts from the next call on.
void TMiscOptionsPage::UpdateJunctionControls()
{
  const TBackupTask& t = Task();
  cbJunctions->setEnabled(!cbIgnoreJunctions->isChecked());
  const bool follow = cbJunctions->isEnabled() && cbJunctions->isChecked() && !t.BuFtp &&
                      (t.DestMode == DestModes::SeparateDrives || t.DestMode == DestModes::ZipPerDriveAndSubDir);
  cbFollowJunctions->setEnabled(follow);
  if (!follow)
    cbFollowJunctions->setChecked(false);
}

// On refusal the button stays enabled so that the user can correct the input and try again. The
// task is marked as changed only after a successful write, even if the values are the same as
// before. Without a topic it returns false with an empty message.
bool TMiscOptionsPage::ApplyChanges()
{
  FLastError.clear();
  if (FTopic < 0 || !ApplyPage()) {
    btnApply->setEnabled(true);
    return false;
  }
  btnApply->setEnabled(false);
  MarkChanged();
  return true;
}

// The checks run in order: both entries must agree, then an entry equal to the present password
// ends with success and without a question, and only then is the current password asked for.
// TaskPwd is replaced as the last step, so a refusal leaves it untouched.
bool TMiscOptionsPage::ApplySecurity()
{
  TBackupTask& t = Task();
  if (edPassword->text() != edConfirm->text()) {
    FLastError = _("Passwords do not match!");
    edPassword->setFocus();
    return false;
  }
  const QString password = edPassword->text();
  if (!t.TaskPwd.isEmpty() && OverwritePasswordMatches(t.TaskPwd, password))
    return true;
  if (!t.TaskPwd.isEmpty()) {
    QString current;
    // Cancelling the dialog and typing a wrong password are handled alike; after a cancel the
    // comparison is not made.
    if (!AskPasswordAt(QPoint(-1, -1), _("Password protection of task file"),
                       _("Type the current password to confirm the change!"), current) ||
        !OverwritePasswordMatches(t.TaskPwd, current)) {
      FLastError = _("Unauthorized attempt to change the password!");
      return false;
    }
  }
  // Kept as a salted hash: the task file never holds it in a form that gives it back.
  t.TaskPwd = HashOverwritePassword(password);
  return true;
}

// Writes the fields of the current topic only. Each case that can refuse its input checks it
// before the first assignment, so a false result leaves the task as it was.
bool TMiscOptionsPage::ApplyPage()
{
  TBackupTask& t = Task();
  switch (FTopic) {
  case otDescription:
    t.TaskNote = ListToCommaText(meDescription->toPlainText().split(u'\n'));
    return true;
  case otSecurity: return ApplySecurity();
  case otLogFile:
    if (rbDefaultLog->isChecked()) {
      t.TaskLogName.clear();
      t.TaskProtMode &= ~LogDeletePreviousBit;
    } else {
      QString name = edLogName->text().trimmed();
      if (name.isEmpty()) {
        FLastError = _("Please enter a name for the log file!");
        return false;
      }
      // A name without a suffix gets one: "daily" becomes "daily.log", while "daily.txt" stays.
      if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".log");
      // A file below the log directory is stored relative to it. With the directory /data/logs,
      // the entry /data/logs/daily.log is stored as daily.log; a path elsewhere is stored in full.
      const QString logDir = AddPathDelimiter(GetLogDir());
      t.TaskLogName = name.startsWith(logDir) ? name.mid(logDir.size()) : name;
      if (cbDeleteLog->isChecked())
        t.TaskProtMode |= LogDeletePreviousBit;
      else
        t.TaskProtMode &= ~LogDeletePreviousBit;
    }
    return true;
  case otLogSettings: {
    int mode = rgMode->checkedId() & LogLevelMask;
    if (cbPrintLog->isChecked())
      mode |= LogPrintBit;
    if (cbWarnings->isChecked())
      mode |= LogWarningsBit;
    if (cbErrorSummary->isChecked())
      mode |= LogErrorSummaryBit;
    // Replaces the bits of this page and keeps the rest. Going from 0x142 to short with warnings
    // and printing, 0x142 without the mask 0xC7 leaves 0x100, and adding 0x45 gives 0x145.
    t.TaskProtMode = (t.TaskProtMode & ~LogSettingsBits) | mode;
    return true;
  }
  case otFileNames: {
    if (rbRepl->isChecked() && edReplChar->text().isEmpty()) {
      FLastError = _("Please enter a replacement character!");
      edReplChar->setFocus();
      return false;
    }
    // checkedId() is -1 when no button is checked; max turns that into 0.
    const TTextChange mode = TTextChange(std::max(0, rgCase->checkedId()));
    (t.BuFtp ? t.FtpPar.CaseMode : t.FnMode) = mode;
    t.ReplMode = rbRepl->isChecked() ? TCharRepl::cpSimple : TCharRepl::cpNot;
    // Without replacement the old character stays in the task, so FillPage can show it again in
    // the disabled field.
    if (rbRepl->isChecked())
      t.ReplChar = edReplChar->text().at(0);
    return true;
  }
  case otJunctions:
    t.IgnoreJunctions = cbIgnoreJunctions->isChecked();
    t.UseJunctions = !t.IgnoreJunctions && cbJunctions->isChecked();
    // The enabled state carries the conditions of UpdateJunctionControls, so the flag is never
    // stored for a task that does not meet them.
    t.FollowJunctions = cbFollowJunctions->isEnabled() && cbFollowJunctions->isChecked();
    // Sent on each apply of this page, whether or not a box changed. The fields are already
    // written, but ApplyChanges has not yet called MarkChanged.
    emit JunctionsApplied();
    return true;
  case otCopySettings:
    // Back from KiB to bytes; the largest value, 524288 KiB, gives 536870912 and still fits an
    // int.
    t.TaskBufferSize = int(edBuffer->Value()) * 1024;
    // The box is hidden for FTP tasks, so their stored flag is left alone.
    if (!t.BuFtp)
      t.NoWriteCache = !cbWriteCache->isChecked();
    return true;
  case otCopyTimeout:
    t.CopyTimeout = int(reTimeout->Value());
    t.TimeOutMax = int(reMaxTimeouts->Value());
    return true;
  case otPriority:
    t.TaskPriority = PriorityItems[std::max(0, rgPriority->checkedId())];
    t.FullSpeed = !cbReduceCpu->isChecked();
    return true;
  case otSpeed: t.MaxRate = int(edMaxRate->Value()); return true;
  case otTimestamp: t.WriteTsFile = cbTimestamp->isChecked(); return true;
  case otSkipDirs: t.SkipDir = cbSkipDirs->isChecked(); return true;
  case otScanDirs: t.ScanDirs = cbScanDirs->isChecked(); return true;
  case otPower:
    t.DisplayOff = cbDisplayOff->isChecked();
    // Switching the error list on also switches on the error summary in the log. This happens only
    // on the change from off to on, so a summary later turned off in the log settings stays off
    // when this page is applied again. Switching the list off does not remove the summary.
    if (cbShowErrors->isChecked() && !t.ShowErrors)
      t.TaskProtMode |= LogErrorSummaryBit;
    t.ShowErrors = cbShowErrors->isChecked();
    return true;
  case otRemovable:
    t.NoVolCheck = cbNoVolCheck->isChecked();
    // As with the junctions, sent on each apply and after the field is written, so a receiver
    // reads the new value.
    emit VolumeCheckApplied();
    return true;
  default: return false;
  }
}
