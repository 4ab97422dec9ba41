/*
 * Lists the scheduler's registered tasks that concern the program, shows the selected one with its
 * triggers one at a time, and hands creating, editing and importing to the wizard. A row keeps the
 * task's position in the scheduler folder, not a pointer, and SelectedTask turns it back into a
 * task when needed. Commands that may change a task end in UpdateSchedTaskList, which reads the
 * folder again, rebuilds the rows and restores the selection by position. SetScheduler has to
 * supply the scheduler and the wizard before the list can be filled.
 */
#include "main/forms/SchedulerPage.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "scheduling/SchedJobKinds.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskListMarks.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "ui/ProgWinUtils.h"
#include "ui/WindowUtils.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The values are also the header's section numbers, which lvTasksColumnClick stores as the sort
// column, and the columns under which the rows keep their RoleTime data.
enum TColumn { colName, colLastRun, colNextRun };
// Item data of a row: the folder position, the last result and the two times.
constexpr int RoleIndex = Qt::UserRole;
constexpr int RoleResult = Qt::UserRole + 1;
constexpr int RoleTime = Qt::UserRole + 2;

QString XmlFilter()
{
  // Label and mask alternate, parted by a bar; untranslated this gives "XML files|*.xml|all|*.*".
  return SafeFormat(_("XML files|*.%s"), {QStringLiteral("xml")}) + u'|' + _("all|*.*");
}

QString ProgramFileName()
{
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

}  // namespace

// Picks the task files out of a command line and joins them with commas. With "/force" and one
// path the result is that path alone; without any path it is empty, which ShowSchedTaskInfo takes
// as nothing to edit.
QString SchedTaskFiles(const QStringList& arguments)
{
  // Options go by the program's own rule: a path is a word, "/force" an option.
  TArgumentClassifier classifier;
  QStringList files;
  for (const QString& a : arguments) {
    QString word;
    if (!a.isEmpty() && classifier.Classify(a, word) == TArgKind::Word)
      files << MakeRelativePath(TaskFolder, a);
  }
  return files.join(u',');
}

// Gives the folder position of the first task that runs this program with taskFile among its
// arguments, or -1. The comparison is exact and case-sensitive against the expanded name, so
// taskFile has to be passed in its expanded form.
int TSchedulerPage::SchedIndexOf(const QString& taskFile)
{
  if (!Available() || taskFile.isEmpty())
    return -1;
  FScheduler->Refresh();
  TTaskFolder* folder = FScheduler->TaskFolder();
  const QString program = ProgramFileName();
  TArgumentClassifier classifier;
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TRegisteredTask* task = folder->Tasks(i);
    task->Refresh();
    TScheduledTask* def = task->Definition();
    // This comes before SelectedAction is read below: a negative result means that no action runs
    // this program, so there would be no argument list to search.
    if (task->IndexOfApp(program) < 0)
      continue;
    for (const QString& a : def->Actions(def->SelectedAction())->ArgumentList()) {
      QString word;
      if (!a.isEmpty() && classifier.Classify(a, word) == TArgKind::Word &&
          ExpandTaskFileName(word, BackupTaskExt) == taskFile)
        return i;
    }
  }
  return -1;
}

TSchedulerPage::TSchedulerPage(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("tsScheduler"));
  // The two file choosers are replaceable members, with Qt's own dialogs as the default. An empty
  // result means cancelled, and the callers then do nothing. As a wildcard "*.*" asks for a dot in
  // the name, so it becomes "*" to list files without an extension too.
  ChooseExportFile = [this](const QString& title, const QString& filter) {
    QFileDialog dialog(this, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    SetDialogFileTypes(&dialog, QString(filter).replace(QStringLiteral("*.*"), QStringLiteral("*")));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                 : QString();
  };
  ChooseImportFile = [this](const QString& title, const QString& dir, const QString& filter) {
    QFileDialog dialog(this, title, dir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    SetDialogFileTypes(&dialog, QString(filter).replace(QStringLiteral("*.*"), QStringLiteral("*")));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                 : QString();
  };
  // ClearTriggerView uses the widgets at once, so the page has to be built first.
  BuildPage();
  ClearTriggerView();
}

void TSchedulerPage::BuildPage()
{
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Label14 = new QLabel(this);
  Label14->setObjectName(QStringLiteral("Label14"));
  outer->addWidget(Label14);
  laTimers = new QLabel(this);
  laTimers->setObjectName(QStringLiteral("laTimers"));
  laTimers->setWordWrap(true);
  laTimers->setVisible(false);
  outer->addWidget(laTimers);
  auto* row = new QHBoxLayout;
  lvTasks = new QTreeWidget(this);
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setRootIsDecorated(false);
  lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTasks->setColumnCount(3);
  lvTasks->setColumnWidth(colName, 196);
  lvTasks->setColumnWidth(colLastRun, 106);
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setSortIndicatorShown(true);
  lvTasks->header()->setSortIndicator(colName, Qt::AscendingOrder);
  lvTasks->setContextMenuPolicy(Qt::CustomContextMenu);
  row->addWidget(lvTasks, 3);

  auto* buttons = new QVBoxLayout;
  // Appends to the column, so the order of the calls is the order on screen.
  const auto button = [this, buttons](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    buttons->addWidget(b);
    return b;
  };
  btnCreateSched = button("btnCreateSched");
  btnEditSched = button("btnEditSched");
  btnDelSched = button("btnDelSched");
  buttons->addSpacing(8);
  btnImpSched = button("btnImpSched");
  btnExpSched = button("btnExpSched");
  btbRunWinSched = button("btbRunWinSched");
  btnEnableSched = button("btnEnableSched");
  // Side by side: the column stays as high as it was.
  auto* runRow = new QHBoxLayout;
  // The helper has already put both buttons into the column; they leave it before they join the
  // row, since a widget belongs in one layout.
  buttons->removeWidget(btbRunWinSched);
  buttons->removeWidget(btnEnableSched);
  runRow->addWidget(btbRunWinSched);
  runRow->addWidget(btnEnableSched);
  buttons->addLayout(runRow);
  buttons->addStretch(1);
  row->addLayout(buttons, 1);
  outer->addLayout(row, 3);

  auto* details = new QGridLayout;
  laBuTask = new QLabel(this);
  laBuTask->setObjectName(QStringLiteral("laBuTask"));
  edBuTask = new QLineEdit(this);
  edBuTask->setObjectName(QStringLiteral("edBuTask"));
  edBuTask->setReadOnly(true);
  bbEditSchedTask = new QPushButton(this);
  bbEditSchedTask->setObjectName(QStringLiteral("bbEditSchedTask"));
  details->addWidget(laBuTask, 0, 0);
  details->addWidget(edBuTask, 0, 1, 1, 4);
  details->addWidget(bbEditSchedTask, 0, 5);
  // Puts a label and its read-only edit side by side in row 1: columns 0, 2 and 4 take the labels,
  // 1, 3 and 5 the edits. The label is returned through the reference, the edit as the result.
  const auto field = [this, details](const char* name, QLabel*& label, int column) {
    label = new QLabel(this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    details->addWidget(label, 1, column);
    details->addWidget(edit, 1, column + 1);
    return edit;
  };
  edCreated = field("edCreated", laCreated, 0);
  edUserAccount = field("edUserAccount", laUserAccount, 2);
  edStatus = field("edStatus", laStatus, 4);
  // Column 3 holds the user account, which therefore gets the spare width.
  details->setColumnStretch(3, 1);
  outer->addLayout(details);

  laTrigger = new QLabel(this);
  laTrigger->setObjectName(QStringLiteral("laTrigger"));
  QFont bold = laTrigger->font();
  bold.setBold(true);
  laTrigger->setFont(bold);
  outer->addWidget(laTrigger);
  auto* triggers = new QGroupBox(this);
  triggers->setObjectName(QStringLiteral("paTriggers"));
  auto* trgLayout = new QGridLayout(triggers);
  paTrgNr = new QLabel(triggers);
  paTrgNr->setObjectName(QStringLiteral("paTrgNr"));
  paTrgNr->setFont(bold);
  laTriggerProp = new QLabel(triggers);
  laTriggerProp->setObjectName(QStringLiteral("laTriggerProp"));
  laTriggerProp->setWordWrap(true);
  laTriggerProp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const auto trgButton = [this, triggers](const char* name, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(triggers);
    b->setObjectName(QLatin1String(name));
    b->setIcon(style()->standardIcon(icon));
    return b;
  };
  bbPrevTrigger = trgButton("bbPrevTrigger", QStyle::SP_ArrowLeft);
  bbNextTrigger = trgButton("bbNextTrigger", QStyle::SP_ArrowRight);
  bbNewTrigger = trgButton("bbNewTrigger", QStyle::SP_FileDialogNewFolder);
  bbRemTrigger = trgButton("bbRemTrigger", QStyle::SP_TrashIcon);
  trgLayout->addWidget(paTrgNr, 0, 0);
  trgLayout->addWidget(bbPrevTrigger, 0, 1);
  trgLayout->addWidget(bbNextTrigger, 0, 2);
  trgLayout->addWidget(bbNewTrigger, 0, 3);
  trgLayout->addWidget(bbRemTrigger, 0, 4);
  trgLayout->addWidget(laTriggerProp, 1, 0, 1, 5);
  trgLayout->setColumnStretch(0, 1);
  outer->addWidget(triggers, 1);

  pmSched = new QMenu(this);
  pmSched->setObjectName(QStringLiteral("pmSched"));
  // Actions start without text. RetranslateTexts and UpdateEnableButton find them by object name,
  // so a name changed here must change there as well, or the entry stays blank.
  const auto item = [this](const char* name, void (TSchedulerPage::*handler)()) {
    QAction* a = pmSched->addAction(QString(), this, handler);
    a->setObjectName(QLatin1String(name));
  };
  item("pmiNewSched", &TSchedulerPage::btnCreateSchedClick);
  item("pmiEditSched", &TSchedulerPage::btnEditSchedClick);
  item("pmiDelSched", &TSchedulerPage::btnDelSchedClick);
  item("pmiRunTask", &TSchedulerPage::pmiRunTaskClick);
  item("pmiEnableSched", &TSchedulerPage::btnEnableSchedClick);
  item("pmiUpdateSched", &TSchedulerPage::pmiUpdateSchedClick);
  pmSched->addSeparator();
  // Has no handler: choosing it merely closes the menu.
  pmSched->addAction(QString())->setObjectName(QStringLiteral("pmiCancelSched"));
  // Needs the widgets and menu entries above, as it sets their texts. With no row yet,
  // SelectedTask returns null and the enable command starts greyed out.
  RetranslateTexts();
  connect(lvTasks, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmSched->popup(lvTasks->viewport()->mapToGlobal(pos)); });

  // itemClicked reports mouse clicks, not setCurrentItem. Code that selects a row, such as
  // UpdateSchedTaskList, therefore has to show the details itself.
  connect(lvTasks, &QTreeWidget::itemClicked, this, [this] {
    TRegisteredTask* task = SelectedTask();
    EnableTaskCommands(task != nullptr);
    if (task)
      ShowSchedTaskInfo(task, 0);
  });
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditSchedClick(); });
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this, &TSchedulerPage::lvTasksColumnClick);
  connect(btnCreateSched, &QPushButton::clicked, this, &TSchedulerPage::btnCreateSchedClick);
  connect(btnEditSched, &QPushButton::clicked, this, &TSchedulerPage::btnEditSchedClick);
  connect(btnDelSched, &QPushButton::clicked, this, &TSchedulerPage::btnDelSchedClick);
  connect(btnImpSched, &QPushButton::clicked, this, &TSchedulerPage::btnImpSchedClick);
  connect(btnExpSched, &QPushButton::clicked, this, &TSchedulerPage::btnExpSchedClick);
  connect(btbRunWinSched, &QPushButton::clicked, this, &TSchedulerPage::pmiRunTaskClick);
  EnableTaskCommands(false);
  connect(btnEnableSched, &QPushButton::clicked, this, &TSchedulerPage::btnEnableSchedClick);
  connect(bbPrevTrigger, &QPushButton::clicked, this, &TSchedulerPage::bbPrevTriggerClick);
  connect(bbNextTrigger, &QPushButton::clicked, this, &TSchedulerPage::bbNextTriggerClick);
  connect(bbNewTrigger, &QPushButton::clicked, this, &TSchedulerPage::bbNewTriggerClick);
  connect(bbRemTrigger, &QPushButton::clicked, this, &TSchedulerPage::bbRemTriggerClick);
  connect(bbEditSchedTask, &QPushButton::clicked, this, [this] {
    // The field may list several files separated by commas; the first one is opened.
    const QString entry = edBuTask->text().section(u',', 0, 0);
    if (!entry.isEmpty() && EditTaskFile)
      EditTaskFile(entry);
  });
}

// Stores the two pointers and nothing else: the list stays as it is until UpdateSchedTaskList
// runs, and this page does not delete either object.
void TSchedulerPage::SetScheduler(TTaskScheduler* scheduler, TTaskScheduleDialog* wizard)
{
  FScheduler = scheduler;
  FWizard = wizard;
}

// Looks the task up anew through the position kept in the row. The bounds check covers a folder
// that has become shorter since the list was built; then, as without a current row or a scheduler,
// the result is null.
TRegisteredTask* TSchedulerPage::SelectedTask() const
{
  QTreeWidgetItem* item = lvTasks->currentItem();
  if (!item || !FScheduler)
    return nullptr;
  const int index = item->data(colName, RoleIndex).toInt();
  TTaskFolder* folder = FScheduler->TaskFolder();
  return index >= 0 && index < folder->TaskCount() ? folder->Tasks(index) : nullptr;
}

// The position as the row holds it, unchecked against the folder, or -1 without a current row.
int TSchedulerPage::SelectedFolderIndex() const
{
  QTreeWidgetItem* item = lvTasks->currentItem();
  return item ? item->data(colName, RoleIndex).toInt() : -1;
}

// Rebuilds the rows and returns their number, or -1 when the scheduler is not available. The
// caller treats 0 and -1 alike, as an empty list.
int TSchedulerPage::ShowSchedTasks()
{
  lvTasks->clear();
  if (!Available())
    return -1;
  FScheduler->Refresh();
  TTaskFolder* folder = FScheduler->TaskFolder();
  const QString program = ProgramFileName();
  int count = 0;
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TRegisteredTask* task = folder->Tasks(i);
    task->Refresh();
    if (!IsListedTask(*task, program))
      continue;
    auto* row = new QTreeWidgetItem;
    row->setText(colName, TaskListName(*task, program));
    // The position counts skipped tasks too: if the second of three tasks is not listed, the rows
    // hold 0 and 2. Row numbers must not be used as folder positions.
    row->setData(colName, RoleIndex, i);
    const qint32 result = task->LastResult();
    row->setData(colLastRun, RoleResult, result);
    const TDateTime last = task->LastRunTime();
    const TDateTime next = task->NextRunTime();
    row->setText(colLastRun, last > 0 ? DateTimeToDisplayStr(last) : _("Not yet run"));
    // The time is kept as a number beside the text, because SortRows could not order the formatted
    // dates by their text.
    row->setData(colLastRun, RoleTime, last);
    QString nextText = next > 0 ? DateTimeToDisplayStr(next) : QString();
    TScheduledTask* def = task->Definition();
    // A task without a next run time may still wait for an event or a logon. The first trigger
    // decides the text; RoleTime stays without a time, so the row sorts as one that has none.
    if (nextText.isEmpty() && def->TriggerCount() > 0) {
      const TTaskTriggerType type = def->Triggers(0)->TriggerType();
      if (type == TTaskTriggerType::ttEvent)
        nextText = _("on wake up");
      else if (type == TTaskTriggerType::ttLogon)
        nextText = _("on logon");
    }
    row->setText(colNextRun, nextText);
    row->setData(colNextRun, RoleTime, next);
    lvTasks->addTopLevelItem(row);
    ShowLastResult(row, colName, result);
    ++count;
  }
  SortRows();
  return count;
}

// Takes the rows out of the tree, sorts the pointers and puts them back. While they are out the
// list owns them, so each must return or it would leak. Taking them out also loses the current
// row, which the callers set again.
void TSchedulerPage::SortRows()
{
  QList<QTreeWidgetItem*> rows;
  while (lvTasks->topLevelItemCount() > 0)
    rows << lvTasks->takeTopLevelItem(0);
  const int column = FSortColumn;
  const bool descending = FDescending;
  // A strict order: rows without a time come before every time, and the
  // name breaks ties, so equal keys never compare both ways.
  std::stable_sort(rows.begin(), rows.end(), [column, descending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    int c = 0;
    if (column == colName) {
      c = a->text(colName).toLower().localeAwareCompare(b->text(colName).toLower());
    } else {
      const double ta = a->data(column, RoleTime).toDouble();
      const double tb = b->data(column, RoleTime).toDouble();
      // A missing time is tested before the values are compared. For 0 against 45000.5 c becomes
      // -1: the row without a time comes first in ascending order and last in descending order.
      // Two missing times give 0 and leave the decision to the name.
      c = (ta > 0) != (tb > 0) ? (ta > 0 ? 1 : -1) : ta < tb ? -1 : ta > tb ? 1 : 0;
    }
    if (c == 0)
      c = QString::compare(a->text(colName), b->text(colName));
    // Descending swaps the test instead of negating it: "not less" would be true for equal rows in
    // both directions, which std::stable_sort does not allow.
    return descending ? c > 0 : c < 0;
  });
  lvTasks->addTopLevelItems(rows);
}

// A second click on the same column turns the order round. A new column starts ascending for the
// name and descending for the times, so the latest run is on top. The choice stays in the fields,
// and a rebuilt list keeps it.
void TSchedulerPage::lvTasksColumnClick(int column)
{
  // Read before sorting, which drops the current row. The loop below finds the task again by its
  // folder position; with -1 no row matches and nothing is selected.
  const int selected = SelectedFolderIndex();
  if (column == FSortColumn)
    FDescending = !FDescending;
  else {
    FSortColumn = column;
    FDescending = column != colName;
  }
  lvTasks->header()->setSortIndicator(column, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  SortRows();
  for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
    if (lvTasks->topLevelItem(i)->data(colName, RoleIndex).toInt() == selected)
      lvTasks->setCurrentItem(lvTasks->topLevelItem(i));
}

// Rebuilds the list and shows one task. taskIndex is a folder position, not a row: position 5 may
// stand in row 2 after sorting. If it is negative or not listed, the first row is taken. trgIndex
// is checked later, in ShowSchedTaskInfo.
void TSchedulerPage::UpdateSchedTaskList(int taskIndex, int trgIndex)
{
  laTrigger->clear();
  if (Available())
    ShowTimerNotice(laTimers);
  if (ShowSchedTasks() > 0) {
    int row = 0;
    if (taskIndex >= 0)
      for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
        if (lvTasks->topLevelItem(i)->data(colName, RoleIndex).toInt() == taskIndex)
          row = i;
    // The row must be current before the details are shown, because SelectedTask and ShowTrigger
    // both start from it.
    lvTasks->setCurrentItem(lvTasks->topLevelItem(row));
    ShowSchedTaskInfo(SelectedTask(), trgIndex);
    return;
  }
  // With no rows the details of the previous task have to go, and the commands that need a task
  // are switched off.
  ClearTriggerView();
  edBuTask->clear();
  edCreated->clear();
  edUserAccount->clear();
  edStatus->clear();
  bbEditSchedTask->setEnabled(false);
  EnableTaskCommands(false);
  UpdateEnableButton(nullptr);
}

void TSchedulerPage::RetranslateTexts()
{
  Label14->setText(_("Scheduled tasks that use Tarnwick"));
  lvTasks->setHeaderLabels({_("Name"), _("Last run time"), _("Next run time")});
  btnCreateSched->setText(_("New backup as scheduled task"));
  btnEditSched->setText(_("Edit scheduled task"));
  btnDelSched->setText(_("Delete scheduled task"));
  btnImpSched->setText(_("Import"));
  btnExpSched->setText(_("Export"));
  btbRunWinSched->setText(_("Run now"));
  btbRunWinSched->setToolTip(_("Run selected task immediately"));
  btnEnableSched->setToolTip(_("Disable or enable the selected task"));
  // Names the command the selected task allows.
  UpdateEnableButton(SelectedTask());
  // Until a task is shown; then the kind of its task.
  laBuTask->setText(_("Backup task:"));
  bbEditSchedTask->setText(_("Edit"));
  bbEditSchedTask->setToolTip(_("Edit backup task"));
  laCreated->setText(_("Created:"));
  laUserAccount->setText(_("User account:"));
  laStatus->setText(_("Status:"));
  // The date and the state always show whole; the account takes the rest.
  // No wider than the text, its frame, the edit's margins of 2 pixels and
  // the cursor need: the account keeps what is left.
  const auto fit = [](QLineEdit* edit, const QString& widest) {
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(widest) + 2 * frame + 2 * 2 + 2);
  };
  // A sample date with two digits in day, month, hour, minute and second stands for the longest
  // text.
  fit(edCreated, TaskDateTimeToStr(DateTimeFromQt(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)))));
  QString widestState;
  // Which state is longest depends on the language, so the texts are measured on each call.
  for (TTaskStatus state : {TTaskStatus::tsUnknown, TTaskStatus::tsReady, TTaskStatus::tsQueued,
                               TTaskStatus::tsRunning, TTaskStatus::tsDisabled})
    if (fontMetrics().horizontalAdvance(TaskStatusText(state)) > fontMetrics().horizontalAdvance(widestState))
      widestState = TaskStatusText(state);
  fit(edStatus, widestState);
  bbPrevTrigger->setToolTip(_("Previous schedule"));
  bbNextTrigger->setToolTip(_("Next schedule"));
  bbNewTrigger->setToolTip(_("Add new schedule"));
  bbRemTrigger->setToolTip(_("Delete schedule"));
  const auto item = [this](const char* name, const QString& text) {
    if (auto* a = pmSched->findChild<QAction*>(QLatin1String(name)))
      a->setText(text);
  };
  item("pmiNewSched", _("New backup as scheduled task ..."));
  item("pmiEditSched", _("Edit scheduled task ..."));
  item("pmiDelSched", _("Delete scheduled task ..."));
  item("pmiRunTask", _("Run selected task immediately"));
  item("pmiUpdateSched", _("Update view"));
  item("pmiCancelSched", _("Cancel"));
}

// Switches buttons and their menu entries together. Creating, importing and updating need no
// selection and stay available; enabling depends on the task's state and is left to
// UpdateEnableButton.
void TSchedulerPage::EnableTaskCommands(bool selected)
{
  for (QPushButton* b : {btnEditSched, btnDelSched, btnExpSched, btbRunWinSched})
    b->setEnabled(selected);
  for (const char* name : {"pmiEditSched", "pmiDelSched", "pmiRunTask"})
    if (auto* item = pmSched->findChild<QAction*>(QLatin1String(name)))
      item->setEnabled(selected);
}

// A disabled task offers "Enable", a ready one "Disable". For a running, queued or unknown state,
// or a null task, "Disable" is shown but greyed out. The menu entry copies the button's state, so
// the two cannot differ.
void TSchedulerPage::UpdateEnableButton(TRegisteredTask* task)
{
  const TTaskStatus status = task ? task->Status() : TTaskStatus::tsUnknown;
  const bool disabled = status == TTaskStatus::tsDisabled;
  btnEnableSched->setText(disabled ? _("Enable") : _("Disable"));
  btnEnableSched->setEnabled(status == TTaskStatus::tsReady || disabled);
  if (auto* item = pmSched->findChild<QAction*>(QStringLiteral("pmiEnableSched"))) {
    item->setText(disabled ? _("Enable scheduled task") : _("Disable scheduled task"));
    item->setEnabled(btnEnableSched->isEnabled());
  }
}

void TSchedulerPage::btnEnableSchedClick()
{
  TRegisteredTask* task = SelectedTask();
  if (!task)
    return;
  try {
    // Turns the state round: a disabled task is enabled, any other is disabled.
    task->SetEnabled(task->Status() == TTaskStatus::tsDisabled);
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
  }
  // Runs after an error too, so that the button shows the state the task really has. The position
  // is read as an argument, before the rebuild clears the list.
  UpdateSchedTaskList(SelectedFolderIndex(), FCurrentTrigger);
}

void TSchedulerPage::ClearTriggerView()
{
  paTrgNr->clear();
  laTriggerProp->clear();
  bbPrevTrigger->setEnabled(false);
  bbNextTrigger->setEnabled(false);
  bbRemTrigger->setEnabled(false);
}

// Fills the detail fields for the task, which has to be the selected one, since ShowTrigger looks
// it up through SelectedTask. A null task leaves the view as it is.
void TSchedulerPage::ShowSchedTaskInfo(TRegisteredTask* task, int trgIndex)
{
  if (!task)
    return;
  TScheduledTask* def = task->Definition();
  const int count = def->TriggerCount();
  laTrigger->setText(FormatCountTextEx(SafeFormat(_("%s: No schedule"), {task->TaskName()}), _("%s: 1 schedule"),
                                       _("%1:s: %0:u schedules"), count, task->TaskName(), true));
  if (IsForeignTask(*task, ProgramFileName())) {
    // Not a job of the suite: what it runs, as it stands.
    const TTaskAction* action = ShownAction(*task, ProgramFileName());
    laBuTask->setText(_("Program:"));
    // Path and arguments are joined into one command line; without an action the field is empty.
    edBuTask->setText(action ? JoinArguments(QStringList{action->Path()} + action->ArgumentList()) : QString());
    // Shows a long command line from its start, with the program, instead of its end.
    edBuTask->setCursorPosition(0);
    bbEditSchedTask->setEnabled(false);
  } else {
    // The result is not needed: the call is made for the action that SelectedAction names next.
    task->IndexOfApp(ProgramFileName());
    QString files;
    if (def->SelectedAction() >= 0)
      files = SchedTaskFiles(def->Actions(def->SelectedAction())->ArgumentList());
    edBuTask->setText(files);
    laBuTask->setText(files.isEmpty() ? _("Backup task:") : GetTaskTypeName(files) + u':');
    bbEditSchedTask->setEnabled(!files.isEmpty());
  }
  edCreated->setText(def->DateAsString());
  edUserAccount->setText(def->UserId());
  edStatus->setText(task->StatusAsString());
  UpdateEnableButton(task);
  ClearTriggerView();
  // Both fields must be set before ShowTrigger, which reads FMaxTrigger for the arrow buttons. An
  // index outside the triggers becomes 0: with 2 triggers, -1 and 2 both show the first.
  FMaxTrigger = count;
  FCurrentTrigger = trgIndex >= 0 && trgIndex < count ? trgIndex : 0;
  if (count > 0)
    ShowTrigger(FCurrentTrigger);
  EnableTaskCommands(true);
}

// Shows the trigger at a position counted from 0, with a number counted from 1. It does not set
// FCurrentTrigger; the callers do that before.
void TSchedulerPage::ShowTrigger(int index)
{
  TRegisteredTask* task = SelectedTask();
  if (!task || index < 0 || index >= task->Definition()->TriggerCount())
    return;
  const TTaskTrigger* trigger = task->Definition()->Triggers(index);
  // With 3 triggers, position 0 allows only "next", 1 allows both and 2 only "previous".
  bbPrevTrigger->setEnabled(FMaxTrigger >= 2 && index > 0);
  bbNextTrigger->setEnabled(FMaxTrigger >= 2 && index < FMaxTrigger - 1);
  bbRemTrigger->setEnabled(FMaxTrigger > 0);
  QString nr = SafeFormat(_("Schedule %u:"), {index + 1});
  if (!trigger->Enabled())
    nr += QStringLiteral(" (") + _("Disabled") + u')';
  paTrgNr->setText(nr);
  laTriggerProp->setText(trigger->TriggerString());
}

// Runs the wizard until it returns something other than mrRetry. The callers pass index as -1 for
// a new task, -2 for an import with the file in task, and folder position plus one for an existing
// task, so position 4 goes in as 5 and 0 means no selected row.
int TSchedulerPage::RunWizard(int index, int trgIndex, const QString& task, int& taskNr, int& trgNr)
{
  TModalResult result;
  bool retry = false;
  do {
    // Reset for each round, so that nothing from a repeated attempt is left. If taskNr stays -1,
    // UpdateSchedTaskList selects the first row.
    taskNr = -1;
    trgNr = 0;
    result = FWizard->Execute(index, trgIndex, TTnAction::paBackup, TaskFolder, task, QString(), taskNr, trgNr, retry);
    retry = result == TModalResult::mrRetry;
  } while (retry);
  return int(result);
}

// False when the scheduler is not available or the wizard returns mrCancel; any other result gives
// true. The list is rebuilt even after a cancel.
bool TSchedulerPage::NewScheduledTask(const QString& taskList)
{
  if (!Available())
    return false;
  int taskNr = -1, trgNr = 0;
  const int result = RunWizard(-1, 0, taskList, taskNr, trgNr);
  UpdateSchedTaskList(taskNr, 0);
  return result != int(TModalResult::mrCancel);
}

void TSchedulerPage::EditScheduledTask(int trgIndex)
{
  if (!Available())
    return;
  // Without a current row this is -1, so the wizard gets 0.
  const int index = SelectedFolderIndex();
  int taskNr = -1, trgNr = 0;
  RunWizard(index + 1, trgIndex, CurrentTask ? CurrentTask() : QString(), taskNr, trgNr);
  UpdateSchedTaskList(taskNr, trgNr);
}

void TSchedulerPage::btnCreateSchedClick()
{
  if (!SelectBackupTasks)
    return;
  // An empty selection ends the command without opening the wizard.
  const QStringList files = SelectBackupTasks();
  if (!files.isEmpty())
    NewScheduledTask(files.join(u','));
}

void TSchedulerPage::btnEditSchedClick()
{
  EditScheduledTask(FCurrentTrigger);
}

void TSchedulerPage::btnDelSchedClick()
{
  if (!Available())
    return;
  TRegisteredTask* task = SelectedTask();
  if (!task) {
    int taskNr = -1, trgNr = 0;
    const QString current = CurrentTask ? CurrentTask() : QString();
    // A comma separates the files of a task list, so a name containing a comma or a blank is
    // quoted before it is passed on.
    RunWizard(0, FCurrentTrigger, QuoteIfContains(current, QStringLiteral(" ,")), taskNr, trgNr);
    UpdateSchedTaskList(taskNr, trgNr);
    return;
  }
  if (!ConfirmMessageAt(GetBottomLeftPos(btnDelSched), _("Delete selected task?"), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  // The position is kept for the rebuild: once the task is gone, another may stand there and gets
  // selected; if none is listed there, the first row does.
  const int index = SelectedFolderIndex();
  TTaskFolder* folder = FScheduler->TaskFolder();
  if (!folder->DeleteTask(task->TaskName()))
    ErrorMessage(folder->ErrorMessage());
  UpdateSchedTaskList(index, 0);
}

void TSchedulerPage::pmiRunTaskClick()
{
  TRegisteredTask* task = SelectedTask();
  if (!task)
    return;
  // Copied before the start, so that the error message does not depend on the task object.
  const QString name = task->TaskName();
  try {
    task->Run();
  } catch (const Exception&) {
    ErrorMessageAt(QCursor::pos(), _("Could not start task: ") + name, TDefaultMonitor::dmActiveForm);
  }
  UpdateSchedTaskList(SelectedFolderIndex(), FCurrentTrigger);
}

// Keeps the selected task but goes back to its first trigger.
void TSchedulerPage::pmiUpdateSchedClick()
{
  UpdateSchedTaskList(SelectedFolderIndex(), 0);
}

void TSchedulerPage::btnExpSchedClick()
{
  TRegisteredTask* task = SelectedTask();
  if (!task)
    return;
  const QString file = ChooseExportFile(_("Export Scheduled Task to file"), XmlFilter());
  if (file.isEmpty())
    return;
  // UTF-8 with the byte-order mark, as the declaration says: any reader reads it back.
  QSaveFile out(file);
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + task->Definition()->XmlText().toUtf8();
  // The tests run in order and stop at the first failure, so commit follows only a complete write.
  // QSaveFile writes to a temporary file until then, which leaves an existing target file
  // unchanged on an error.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    ErrorMessage(SafeFormat(_("Could not write \"%s\": %s"), {file, out.errorString()}));
}

void TSchedulerPage::btnImpSchedClick()
{
  if (!Available())
    return;
  const QString file = ChooseImportFile(_("Import Scheduled Task from file"), TaskFolder, XmlFilter());
  if (file.isEmpty())
    return;
  int taskNr = -1, trgNr = 0;
  // For an import the file name takes the place of the task list, and -2 tells the wizard so.
  RunWizard(-2, 0, file, taskNr, trgNr);
  UpdateSchedTaskList(taskNr, 0);
}

// The position moves before the trigger is shown, and the checks keep it from 0 to FMaxTrigger -
// 1, here as in the next handler.
void TSchedulerPage::bbPrevTriggerClick()
{
  if (SelectedTask() && FCurrentTrigger > 0)
    ShowTrigger(--FCurrentTrigger);
}

void TSchedulerPage::bbNextTriggerClick()
{
  if (SelectedTask() && FCurrentTrigger < FMaxTrigger - 1)
    ShowTrigger(++FCurrentTrigger);
}

void TSchedulerPage::bbNewTriggerClick()
{
  // -1 names no existing trigger of the selected task, whereas btnEditSchedClick passes the one on
  // view.
  EditScheduledTask(-1);
}

void TSchedulerPage::bbRemTriggerClick()
{
  if (!SelectedTask())
    return;
  if (!ConfirmMessageAt(GetBottomLeftPos(edBuTask), _("Delete selected schedule?"), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  const int index = SelectedFolderIndex();
  // DeleteTrigger takes the folder position plus one, like RunWizard, but the trigger position
  // from 0. It is repeated with the same values as long as it answers mrRetry.
  while (FWizard->DeleteTrigger(index + 1, FCurrentTrigger) == TModalResult::mrRetry) {
  }
  // The trigger positions may have shifted, so the view starts again at the first.
  UpdateSchedTaskList(index, 0);
}
