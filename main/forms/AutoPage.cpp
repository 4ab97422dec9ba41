/*
 * Shows and edits the automatic backup slots that the main form owns: numbered buttons choose a
 * slot, a group of controls edits it, and a list shows the schedules. Data goes from the slot
 * through SlotEditOf and ShowEdit into the controls, and back through EditOfControls and
 * StoreAutoTask. FAutoTaskNr is the slot on show, FAutoMode its accepted mode, and FAtShowing
 * marks the time in which code, not the user, fills the controls. Since one set of controls serves
 * all slots, edits have to be stored before another slot is shown.
 */
#include "main/forms/AutoPage.h"

#include "backup/TaskEnums.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/RotationDlg.h"
#include "main/forms/TaskEditorAccess.h"
#include "ui/CheckCombo.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QSignalBlocker>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data kept on column 0 of each list row: the slot index, negative on rows that belong to no slot,
// and whether the row is the first of its slot.
constexpr int SlotRole = Qt::UserRole;
constexpr int FirstRowRole = Qt::UserRole + 1;

QPushButton* Button(const QString& text, QWidget* parent, const char* name)
{
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  // Inside a dialog a push button is otherwise an auto-default button, which Enter can press.
  b->setAutoDefault(false);
  return b;
}

QLabel* Label(QWidget* parent, const char* name)
{
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// Green for an active slot, red for an inactive one; lighter on dark styles.
QColor SlotColor(bool active)
{
  if (IsStyled())
    return active ? QColor(0x90, 0xEE, 0x90) : QColor(0xFF, 0x80, 0x80);
  return active ? QColor(0x00, 0x80, 0x00) : QColor(0xFF, 0x00, 0x00);
}

QColor ErrorColor()
{
  return IsStyled() ? QColor(0xFF, 0x80, 0x80) : QColor(0xFF, 0x00, 0x00);
}

}  // namespace

TAutoPage::TAutoPage(TBuMainForm& form, QWidget* parent) : QWidget(parent), FForm(form)
{
  setObjectName(QStringLiteral("tsAutoBackup"));
  // A callable member, so the chooser can be replaced without touching bbLoadAutoTaskClick; an
  // empty result means that nothing was chosen.
  ChooseTaskFile = [](QWidget* owner, const QString& folder) {
    // Turns the "name|pattern" text into Qt's form: "Backup tasks|*.x" becomes "Backup tasks
    // (*.x", and the next piece closes the bracket and adds the entry for all files.
    const QString filter = SafeFormat(_("Backup tasks|*.%s"), {BackupTaskExt}).replace(u'|', QStringLiteral(" (")) +
                           QStringLiteral(");;") + _("all") + QStringLiteral(" (*)");
    return QFileDialog::getOpenFileName(owner, _("Select backup task"), folder, filter);
  };
  BuildPage();
}

namespace {

// The combo's items anew, the chosen one kept; no signal, as nothing was chosen.
void ReplaceItems(QComboBox* combo, const QStringList& items)
{
  const QSignalBlocker quiet(combo);
  // The choice is kept by position, not by text, so the new list must have its items in the same
  // order as the old one. On the first fill the index is -1 and item 0 is taken.
  const int index = combo->currentIndex();
  combo->clear();
  combo->addItems(items);
  combo->setCurrentIndex(index < 0 ? (items.isEmpty() ? -1 : 0) : index);
}

}  // namespace

// Sets the texts that do not depend on the slot, and can be called again after a change of
// language. The group title, the label before the time and the schedule text are set by
// ShowAutoTask and the methods it calls, so they change only when the slot is shown again.
void TAutoPage::RetranslateTexts()
{
  laTitle->setText(_("Backup schedules") + QStringLiteral(" (") + _("Automatic backups") + u')');
  laComing->setText(_("Schedule for coming backups"));
  bbSchedList->setText(_("Copy list of schedules to clipboard"));
  laAutoName->setText(_("Name of automatic backup") + u':');
  bbLoadAutoTask->setText(_("Select"));
  bbRemTask->setText(_("Delete"));
  bbEditTask->setText(_("Edit"));
  bbLoadAutoTask->setToolTip(_("Select backup task"));
  bbEditTask->setToolTip(_("Edit the backup task"));
  ReplaceItems(cbAutoStart, AutoStartItems());
  btbRunAuto->setText(_("Run unscheduled backup"));
  laWeekdays->setText(_("on these days of the week"));
  ccWeekdays->SetHintPrefix(_("Selected days: "));
  cbRunIfMissed->setText(_("Run on next logon if scheduled start was missed"));
  ReplaceItems(AutoEndCbx, AutoEndItems());
  ReplaceItems(PriorityCB, PriorityItems());
  laStatusWin->setText(_("Status window") + u':');
  laPriority->setText(_("Priority") + u':');
  gbSchedInfo->setTitle(_("Alternating schedule"));
  bbAltSched->setText(_("Settings"));
  bbShowLog->setText(_("Show log"));
  laLastBackup->setText(_("Last backup") + u':');
}

// Builds the left column with the list, has BuildSlotGroup make the right one, and connects the
// list. No slot is shown yet; that is left to ShowAutoBackups.
void TAutoPage::BuildPage()
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  laTitle = Label(this, "laTitle");
  QFont bold = laTitle->font();
  bold.setBold(true);
  laTitle->setFont(bold);
  layout->addWidget(laTitle);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(4);
  auto* left = new QVBoxLayout;
  laComing = new QLabel(this);
  left->addWidget(laComing);
  lvSchedules = new QTreeWidget(this);
  lvSchedules->setObjectName(QStringLiteral("lvSchedules"));
  lvSchedules->setColumnCount(2);
  lvSchedules->setHeaderHidden(true);
  lvSchedules->setRootIsDecorated(false);
  lvSchedules->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSchedules->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSchedules->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  lvSchedules->header()->setStretchLastSection(true);
  left->addWidget(lvSchedules, 1);
  bbSchedList = Button(QString(), this, "bbSchedList");
  left->addWidget(bbSchedList);
  columns->addLayout(left, 1);
  columns->addWidget(BuildSlotGroup(), 2);
  layout->addLayout(columns, 1);
  // Has to follow BuildSlotGroup, because it writes to widgets of both columns. The widgets were
  // made with empty texts, and three of the combos get their items only here.
  RetranslateTexts();

  connect(lvSchedules, &QTreeWidget::itemClicked, this, &TAutoPage::lvSchedulesClick);
  connect(lvSchedules, &QTreeWidget::itemDoubleClicked, this, &TAutoPage::lvSchedulesDblClick);
  connect(bbSchedList, &QPushButton::clicked, this, &TAutoPage::bbSchedListClick);
}

// Makes the slot buttons and the group with the controls of one slot, and connects them. The
// status window, priority and missed-run controls get no handler: their values stay in the
// controls until StoreAutoTask reads them.
QWidget* TAutoPage::BuildSlotGroup()
{
  auto* right = new QWidget(this);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  auto* pnButtons = new QGridLayout;
  pnButtons->setSpacing(2);
  // A button group is exclusive by default, so checking one slot's button releases the one before;
  // ShowAutoTask relies on this.
  FSlotButtons = new QButtonGroup(this);
  for (int i = 0; i < AutoTaskCount; ++i) {
    auto* b = new QToolButton(right);
    b->setObjectName(QStringLiteral("AutoTaskBtn%1").arg(i));
    b->setText(QString::number(i + 1));
    b->setCheckable(true);
    b->setMinimumWidth(30);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id is the slot index from 0, which idClicked passes to AutoTaskBtnClick, while the
    // caption counts from 1.
    FSlotButtons->addButton(b, i);
    // Eight buttons to a row: index 10 goes to row 1, column 2.
    pnButtons->addWidget(b, i / 8, i % 8);
  }
  rl->addLayout(pnButtons);

  gbAutoStart = new QGroupBox(right);
  gbAutoStart->setObjectName(QStringLiteral("gbAutoStart"));
  auto* g = new QVBoxLayout(gbAutoStart);
  g->setSpacing(4);
  g->setContentsMargins(6, 4, 6, 4);
  // Rows are paired where they can be: the page must fit 780 x 520.
  auto* nameRow = new QHBoxLayout;
  laAutoName = new QLabel(gbAutoStart);
  nameRow->addWidget(laAutoName);
  AutoTaskName = new QLineEdit(gbAutoStart);
  AutoTaskName->setObjectName(QStringLiteral("AutoTaskName"));
  AutoTaskName->setReadOnly(true);
  nameRow->addWidget(AutoTaskName, 1);
  g->addLayout(nameRow);
  auto* taskRow = new QHBoxLayout;
  bbLoadAutoTask = Button(QString(), gbAutoStart, "bbLoadAutoTask");
  bbRemTask = Button(QString(), gbAutoStart, "bbRemTask");
  bbEditTask = Button(QString(), gbAutoStart, "bbEditTask");
  taskRow->addWidget(bbLoadAutoTask);
  taskRow->addWidget(bbRemTask);
  taskRow->addWidget(bbEditTask);
  taskRow->addStretch(1);
  g->addLayout(taskRow);

  auto* modeRow = new QHBoxLayout;
  cbAutoStart = new QComboBox(gbAutoStart);
  cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
  btbRunAuto = Button(QString(), gbAutoStart, "btbRunAuto");
  modeRow->addWidget(cbAutoStart, 1);
  modeRow->addWidget(btbRunAuto);
  g->addLayout(modeRow);

  auto* timeRow = new QHBoxLayout;
  laAutoTime = Label(gbAutoStart, "laAutoTime");
  dtpAutoTime = new QTimeEdit(gbAutoStart);
  dtpAutoTime->setObjectName(QStringLiteral("dtpAutoTime"));
  dtpAutoTime->setDisplayFormat(TnPickerTimeFormat);
  laWeekdays = Label(gbAutoStart, "laWeekdays");
  ccWeekdays = new TCheckComboBox(gbAutoStart);
  ccWeekdays->setObjectName(QStringLiteral("ccWeekdays"));
  for (int day = 1; day <= 7; ++day)
    ccWeekdays->AddChecked(GetLongDayName(day) + u'|' + GetShortDayName(day), false);
  // Goes with EditOfControls, which also takes item 0 when no day is checked.
  ccWeekdays->SetDefaultIndex(0);
  ccWeekdays->SetJoinRuns(true);
  ccWeekdays->setMinimumWidth(120);
  timeRow->addWidget(laAutoTime);
  timeRow->addWidget(dtpAutoTime);
  timeRow->addWidget(laWeekdays);
  timeRow->addWidget(ccWeekdays, 1);
  g->addLayout(timeRow);
  cbRunIfMissed = new QCheckBox(gbAutoStart);
  cbRunIfMissed->setObjectName(QStringLiteral("cbRunIfMissed"));
  // ShowTimeAndDays hides this box in some modes; keeping its room stops the rows below from
  // jumping when the mode changes.
  QSizePolicy keep = cbRunIfMissed->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  cbRunIfMissed->setSizePolicy(keep);
  g->addWidget(cbRunIfMissed);

  auto* runGrid = new QGridLayout;
  AutoEndCbx = new QComboBox(gbAutoStart);
  AutoEndCbx->setObjectName(QStringLiteral("AutoEndCbx"));
  PriorityCB = new QComboBox(gbAutoStart);
  PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
  // Combos as wide as the room they get, not as their longest item.
  for (QComboBox* combo : {cbAutoStart, AutoEndCbx, PriorityCB}) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
  }
  laStatusWin = new QLabel(gbAutoStart);
  runGrid->addWidget(laStatusWin, 0, 0);
  runGrid->addWidget(AutoEndCbx, 0, 1);
  laPriority = new QLabel(gbAutoStart);
  runGrid->addWidget(laPriority, 1, 0);
  runGrid->addWidget(PriorityCB, 1, 1);
  runGrid->setColumnStretch(1, 1);
  g->addLayout(runGrid);

  gbSchedInfo = new QGroupBox(gbAutoStart);
  auto* sched = new QHBoxLayout(gbSchedInfo);
  sched->setContentsMargins(6, 2, 6, 2);
  laSchedInfo = Label(gbSchedInfo, "laSchedInfo");
  laSchedInfo->setWordWrap(true);
  bbAltSched = Button(QString(), gbSchedInfo, "bbAltSched");
  sched->addWidget(laSchedInfo, 1);
  sched->addWidget(bbAltSched, 0, Qt::AlignTop);
  g->addWidget(gbSchedInfo);

  auto* lastRow = new QGridLayout;
  LastAutoBuTime = Label(gbAutoStart, "LastAutoBuTime");
  LastBackupStatus = Label(gbAutoStart, "LastBackupStatus");
  QPalette red = LastBackupStatus->palette();
  red.setColor(QPalette::WindowText, ErrorColor());
  LastBackupStatus->setPalette(red);
  laAutoLog = Label(gbAutoStart, "laAutoLog");
  bbShowLog = Button(QString(), gbAutoStart, "bbShowLog");
  laLastBackup = new QLabel(gbAutoStart);
  lastRow->addWidget(laLastBackup, 0, 0);
  lastRow->addWidget(LastAutoBuTime, 0, 1);
  lastRow->addWidget(LastBackupStatus, 0, 2);
  lastRow->addWidget(laAutoLog, 1, 0, 1, 3);
  lastRow->addWidget(bbShowLog, 1, 3);
  lastRow->setColumnStretch(2, 1);
  g->addLayout(lastRow);
  g->addStretch(1);
  rl->addWidget(gbAutoStart, 1);

  connect(FSlotButtons, &QButtonGroup::idClicked, this, &TAutoPage::AutoTaskBtnClick);
  connect(bbLoadAutoTask, &QPushButton::clicked, this, &TAutoPage::bbLoadAutoTaskClick);
  connect(bbRemTask, &QPushButton::clicked, this, &TAutoPage::bbRemTaskClick);
  connect(bbEditTask, &QPushButton::clicked, this, &TAutoPage::bbEditTaskClick);
  connect(btbRunAuto, &QPushButton::clicked, this, &TAutoPage::btbRunAutoClick);
  connect(bbAltSched, &QPushButton::clicked, this, &TAutoPage::bbAltSchedClick);
  connect(bbShowLog, &QPushButton::clicked, this, &TAutoPage::bbShowLogClick);
  // The signal activated comes only from the user's choice, not from setCurrentIndex, so ShowEdit
  // can set the combo without starting a mode change. The index is cast to TAutoStart, so the
  // items must stand in the order of that enumeration.
  connect(cbAutoStart, &QComboBox::activated, this,
          [this](int index) { ChangeAutoMode(TAutoStart(index), false); });
  // Unlike activated, timeChanged is also emitted when code sets the time, which is why the
  // handler has to test FAtShowing.
  connect(dtpAutoTime, &QTimeEdit::timeChanged, this, &TAutoPage::dtpAutoTimeChange);
  connect(ccWeekdays, &TCheckComboBox::checkClicked, this, &TAutoPage::dtpAutoTimeChange);
  return right;
}

// Gives a reference into the form's own list, so a change through it is a change of the slot
// itself. The index is not checked here; callers must rule out a negative one first.
TAutoTask& TAutoPage::Slot(int index)
{
  return FForm.AutoTasks()[index];
}

// ---------------------------------------------------------------- showing

void TAutoPage::ShowAutoBackups(int index)
{
  // A negative index, meaning no particular slot, shows slot 0. The list is built first with the
  // slot's row selected, then the controls are filled.
  UpdateSchedules(qMax(index, 0));
  ShowAutoTask(qMax(index, 0));
  UpdateSlotButtonHints();
}

// The hints are copies of the task names, so this has to run again after a slot gets or loses its
// task.
void TAutoPage::UpdateSlotButtonHints()
{
  for (int i = 0; i < AutoTaskCount; ++i)
    FSlotButtons->button(i)->setToolTip(Slot(i).TaskName);
}

// Makes a slot the current one and fills the controls from it. Whatever the controls held before
// is overwritten, so a caller that wants to keep edits calls StoreAutoTask first. An index out of
// range changes nothing, not even FAutoTaskNr.
void TAutoPage::ShowAutoTask(int index)
{
  if (index < 0 || index >= AutoTaskCount)
    return;
  FAutoTaskNr = index;
  // Checking by code does not emit idClicked, so AutoTaskBtnClick is not entered again. It has to
  // come before the loop, which takes the bold font from the checked state.
  FSlotButtons->button(index)->setChecked(true);
  // The pressed look alone is faint in dark styles.
  for (QAbstractButton* b : FSlotButtons->buttons()) {
    QFont font = b->font();
    font.setBold(b->isChecked());
    b->setFont(font);
  }
  // Without this flag the signal from setting the time would apply half-filled controls, partly
  // still those of the previous slot, to the slot now being shown.
  FAtShowing = true;
  TAutoTask& slot = Slot(index);
  gbAutoStart->setTitle(OrdinalStr(index + 1) + _("Backup schedule"));
  AutoTaskName->setText(slot.TaskName);
  AutoTaskName->setToolTip(slot.TaskPath);
  // A slot without a task cannot start by itself. This changes the slot, not just the display, and
  // must precede the reading of the mode into FAutoMode and the controls below.
  if (slot.TaskName.isEmpty())
    slot.BuProcess = TAutoStart::asNone;
  bbEditTask->setEnabled(!slot.TaskName.isEmpty());
  LastAutoBuTime->setText(LastRunText(slot));
  LastBackupStatus->setText(LastResultText(slot));
  laAutoLog->setText(SlotLogText(slot));
  // Later edits take their mode from here, and ChangeAutoMode compares a new choice with it.
  FAutoMode = slot.BuProcess;
  ShowEdit(SlotEditOf(slot));
  laSchedInfo->setText(slot.GetScheduleInfo().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  FAtShowing = false;
}

// Puts an edit record into the controls without touching the slot; EditOfControls is the way back.
void TAutoPage::ShowEdit(const TSlotEdit& edit)
{
  // ShowAutoTask calls this with the flag already set, ChangeAutoMode with it clear. Restoring the
  // earlier value, instead of clearing it, keeps the guard of ShowAutoTask up until that method is
  // done.
  const bool showing = FAtShowing;
  FAtShowing = true;
  cbAutoStart->setCurrentIndex(int(edit.Mode));
  // Minutes count from midnight: 1350 becomes 22:30. A negative value means no time is set, and
  // the picker then stands at 12:00.
  dtpAutoTime->setTime(edit.Minutes >= 0 ? QTime(edit.Minutes / 60, edit.Minutes % 60) : QTime(12, 0));
  ccWeekdays->SetSelected(edit.Days);
  cbRunIfMissed->setChecked(edit.RunIfMissed);
  AutoEndCbx->setCurrentIndex(AutoEndIndex(edit.AutoEnd));
  PriorityCB->setCurrentIndex(PriorityIndex(edit.Priority));
  ShowTimeAndDays(edit.Mode);
  FAtShowing = showing;
}

// Only changes what is visible and the word before the time. Hidden controls keep their values,
// and EditOfControls still reads them.
void TAutoPage::ShowTimeAndDays(TAutoStart mode)
{
  const TSlotControls c = SlotControlsOf(mode);
  laAutoTime->setText(c.TimeIsNotBefore ? _("not before") : _("at"));
  laAutoTime->setVisible(c.TimeVisible);
  dtpAutoTime->setVisible(c.TimeVisible);
  laWeekdays->setVisible(c.DaysVisible);
  ccWeekdays->setVisible(c.DaysVisible);
  cbRunIfMissed->setVisible(c.RunIfMissedVisible);
}

// Collects the controls into an edit record. The mode comes from FAutoMode and not from the combo,
// because during ChangeAutoMode the combo already shows a choice the user may still refuse.
TSlotEdit TAutoPage::EditOfControls() const
{
  TSlotEdit e;
  e.Mode = FAutoMode;
  const QTime t = dtpAutoTime->time();
  // The reverse of the split in ShowEdit: 6:15 gives 375, and an invalid time gives -1.
  e.Minutes = t.isValid() ? t.hour() * 60 + t.minute() : -1;
  // No day checked stands for the combo's default item, Monday.
  e.Days = ccWeekdays->Selected() & 127;
  // The mask 127 leaves seven day bits, with Monday as bit 0, so the value 1 means Monday alone
  // and the returned record has at least one day.
  if (e.Days == 0)
    e.Days = 1;
  e.RunIfMissed = cbRunIfMissed->isChecked();
  e.AutoEnd = AutoEndOfIndex(AutoEndCbx->currentIndex());
  e.Priority = PriorityOfIndex(PriorityCB->currentIndex());
  return e;
}

// Writes the controls into the slot with this index. They must be showing that very slot, or its
// name and settings are replaced by those of another. An index out of range is ignored, so callers
// may pass FAutoTaskNr while no slot is shown.
void TAutoPage::StoreAutoTask(int index)
{
  if (index < 0 || index >= AutoTaskCount)
    return;
  TAutoTask& slot = Slot(index);
  slot.TaskName = AutoTaskName->text();
  StoreSlotEdit(slot, EditOfControls(), FForm.Now());
}

// Builds the list anew from the form's slots and selects the first row of selIndex; if no row
// matches, none is selected. Clearing deletes the old items, so a pointer to one must not be used
// after this call.
void TAutoPage::UpdateSchedules(int selIndex)
{
  lvSchedules->clear();
  const QVector<TScheduleRow> rows = ScheduleRows(FForm.AutoTasks(), FForm.Now());
  QTreeWidgetItem* selected = nullptr;
  const QIcon failed = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  for (const TScheduleRow& row : rows) {
    // Made with the tree as parent, the item is appended, so the list keeps the order of
    // ScheduleRows; lvSchedulesClick counts on that to find a slot's first row.
    auto* item = new QTreeWidgetItem(lvSchedules);
    item->setData(0, SlotRole, row.Slot);
    item->setData(0, FirstRowRole, row.First);
    item->setText(0, row.Caption);
    item->setText(1, row.Text + row.Extra);
    // Rows of no slot get their text only: no bold, colour or icon.
    if (row.Slot < 0)
      continue;
    // The first row of a slot is bold and is the one that can be selected here; its other row
    // carries the colour for active or inactive and the icon of a failed run.
    if (row.First) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
      if (row.Slot == selIndex)
        selected = item;
    } else {
      item->setForeground(1, SlotColor(row.Active));
      if (row.Failed)
        item->setIcon(0, failed);
    }
  }
  if (selected) {
    // Selecting by code emits no itemClicked, so the slot is not loaded a second time through
    // lvSchedulesClick.
    lvSchedules->setCurrentItem(selected);
    lvSchedules->scrollToItem(selected);
  }
}

// The form renews its flags first, then the signal tells listeners whether the slots are waiting
// for a start. The argument tickOnly is only passed on to them.
void TAutoPage::UpdateAutoFlags(bool tickOnly)
{
  FForm.UpdateAutoFlags();
  emit KeepRunningProposed(FForm.AutoTasks().WaitActive(), tickOnly);
}

// ---------------------------------------------------------------- mode, time and days

void TAutoPage::ChangeAutoMode(TAutoStart mode, bool noPrompt)
{
  // A choice counts only on a visible page with a current slot, and not while code is filling the
  // controls.
  if (!isVisible() || FAtShowing || FAutoTaskNr < 0)
    return;
  // Choosing the mode already in force needs no question and leaves time, days and slot as they
  // are.
  if (mode == FAutoMode) {
    ShowTimeAndDays(mode);
    return;
  }
  // The change goes ahead unasked in two cases: the caller set noPrompt, or ModeChangeQuestion
  // gave an empty text.
  const QString question = noPrompt ? QString() : ModeChangeQuestion(FAutoMode, mode, AutoTaskName->text());
  if (!question.isEmpty() &&
      !ConfirmMessageAt(GetBottomLeftPos(cbAutoStart), question, TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm)) {
    // The combo already shows the refused mode, so the controls are loaded from the slot again to
    // bring the old one back.
    ShowAutoTask(FAutoTaskNr);
    return;
  }
  // One moment is taken for both the proposal and its application, so the two cannot fall on
  // different sides of a minute or of midnight.
  const TDateTime now = FForm.Now();
  const TSlotEdit edit = ProposeMode(EditOfControls(), mode, now);
  // Set after EditOfControls has delivered the old mode to ProposeMode, and before StoreAutoTask,
  // which reads the mode from this field and would otherwise store the old one.
  FAutoMode = mode;
  ShowEdit(edit);
  StoreAutoTask(FAutoTaskNr);
  ApplyTimeAndDays(Slot(FAutoTaskNr), edit, now);
  UpdateSchedules(FAutoTaskNr);
  UpdateAutoFlags(true);
  // ShowEdit has just decided whether the new mode uses a time; focus goes to the picker only if
  // it does.
  if (dtpAutoTime->isVisible())
    dtpAutoTime->setFocus();
}

// Serves both the time picker and the day list. Each change goes to the slot at once and the list
// is rebuilt, without waiting for StoreAutoTask.
void TAutoPage::dtpAutoTimeChange()
{
  if (FAtShowing || FAutoTaskNr < 0)
    return;
  ApplyTimeAndDays(Slot(FAutoTaskNr), EditOfControls(), FForm.Now());
  UpdateSchedules(FAutoTaskNr);
}

// ---------------------------------------------------------------- commands

void TAutoPage::AutoTaskBtnClick(int index)
{
  // The slot being left is saved while the controls still show it; after ShowAutoTask they would
  // hold the new slot's values.
  StoreAutoTask(FAutoTaskNr);
  UpdateAutoFlags(false);
  ShowAutoTask(index);
  // FAutoTaskNr is already the new slot here, so its row gets selected.
  UpdateSchedules(FAutoTaskNr);
}

void TAutoPage::bbLoadAutoTaskClick()
{
  if (FAutoTaskNr < 0)
    return;
  // Only a slot that already has a task needs the question; the number shown counts from 1.
  if (!Slot(FAutoTaskNr).TaskName.isEmpty() &&
      !ConfirmMessageAt(GetBottomRightPos(bbLoadAutoTask),
                        SafeFormat(_("Replace automatic task no. %u?"), {FAutoTaskNr + 1}), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  const QString file = ChooseTaskFile(this, TaskFolder);
  if (file.isEmpty())
    return;
  // The slot is changed first and the controls are then loaded from it. Calling StoreAutoTask
  // before the name field is renewed would put the old name back.
  Slot(FAutoTaskNr).SetTask(file);
  AutoTaskName->setText(Slot(FAutoTaskNr).TaskName);
  UpdateSchedules(FAutoTaskNr);
  ShowAutoTask(FAutoTaskNr);
  UpdateSlotButtonHints();
  UpdateAutoFlags(true);
}

void TAutoPage::bbRemTaskClick()
{
  if (FAutoTaskNr < 0)
    return;
  TAutoTask& slot = Slot(FAutoTaskNr);
  if (ConfirmMessageAt(GetBottomLeftPos(bbRemTask),
                       SafeFormat(_("Do you really want to remove this automatic backup (%s)?"), {slot.TaskName}),
                       TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm)) {
    slot.SetTask(QString());
    slot.Reset();
    // The controls still hold the removed task's name, which the next StoreAutoTask would write
    // back into the emptied slot, so they are reloaded at once.
    ShowAutoTask(FAutoTaskNr);
    UpdateSlotButtonHints();
  }
  UpdateSchedules(FAutoTaskNr);
  UpdateAutoFlags(false);
}

void TAutoPage::bbEditTaskClick()
{
  if (FAutoTaskNr < 0 || Slot(FAutoTaskNr).TaskPath.isEmpty())
    return;
  // An empty result means there is no saved file to add to the form's tasks.
  const QString saved = FForm.TaskEditor().EditBackupTask(Slot(FAutoTaskNr).TaskPath, 0);
  if (!saved.isEmpty())
    FForm.AddBackupTask(saved);
}

void TAutoPage::btbRunAutoClick()
{
  if (FAutoTaskNr < 0 || Slot(FAutoTaskNr).IsFree())
    return;
  if (!ConfirmMessageAt(GetBottomLeftPos(bbRemTask), _("Run unscheduled backup"), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  // Brings the slot up to date with the controls before the run is requested. Runs are named by
  // number from 1, so slot index 2 is asked for as "#3".
  StoreAutoTask(FAutoTaskNr);
  // The page shows the slot's run once it has ended.
  FForm.RunAutoTasks(QStringLiteral("#") + QString::number(FAutoTaskNr + 1), TAutoRunKind::OnRequest,
                     TInteraction::iaPrompt, [page = QPointer<TAutoPage>(this)] {
                       // The page may be gone when the run ends; the QPointer is null then.
                       // FAutoTaskNr is read only now, so the slot on show at that time is
                       // refreshed, even if the user has moved to another one.
                       if (page && page->FAutoTaskNr >= 0) {
                         page->ShowAutoTask(page->FAutoTaskNr);
                         page->UpdateSchedules(page->FAutoTaskNr);
                       }
                     });
}

void TAutoPage::bbAltSchedClick()
{
  if (FAutoTaskNr < 0)
    return;
  // Stored first, because the schedule text and the list below are made from the slot and not from
  // the controls.
  StoreAutoTask(FAutoTaskNr);
  TAutoTask& slot = Slot(FAutoTaskNr);
  if (!EditSchedule(slot.SchedProps, FForm.Now()))
    return;
  laSchedInfo->setText(slot.GetScheduleInfo().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  UpdateSchedules(FAutoTaskNr);
}

void TAutoPage::bbShowLogClick()
{
  // The log's name is derived from the task path, so a slot without one has no log to show.
  if (FAutoTaskNr >= 0 && !Slot(FAutoTaskNr).TaskPath.isEmpty())
    FForm.ShowLog(GetBackupLogFileName(Slot(FAutoTaskNr).TaskPath), false);
}

void TAutoPage::bbSchedListClick()
{
  QGuiApplication::clipboard()->setText(SchedulesListText(FForm.AutoTasks(), GetProgramTitle(3)));
}

// ---------------------------------------------------------------- list

void TAutoPage::lvSchedulesClick(QTreeWidgetItem* item)
{
  if (!item)
    return;
  // Rows without a slot carry a negative index, and a click on them changes nothing.
  const int slot = item->data(0, SlotRole).toInt();
  if (slot < 0)
    return;
  // The second row of a slot selects its first row.
  if (!item->data(0, FirstRowRole).toBool()) {
    // Works because the two rows of a slot stand directly one below the other in the list.
    const int row = lvSchedules->indexOfTopLevelItem(item);
    if (row > 0)
      lvSchedules->setCurrentItem(lvSchedules->topLevelItem(row - 1));
  }
  // The slot being left must be stored before ShowAutoTask replaces its values in the controls.
  if (slot != FAutoTaskNr)
    StoreAutoTask(FAutoTaskNr);
  UpdateAutoFlags(false);
  // The list is not rebuilt here, as UpdateSchedules would delete the item whose click is being
  // handled.
  ShowAutoTask(slot);
}

void TAutoPage::lvSchedulesDblClick(QTreeWidgetItem* item)
{
  if (!item)
    return;
  const int slot = item->data(0, SlotRole).toInt();
  // An empty path is no file either, so this also stops slots without a task, besides those whose
  // task file has gone.
  if (slot < 0 || !QFileInfo(Slot(slot).TaskPath).isFile())
    return;
  FForm.AddBackupTask(Slot(slot).TaskPath);
  FForm.ShowBackupPage();
}
