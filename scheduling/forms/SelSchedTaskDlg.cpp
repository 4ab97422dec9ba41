/*
 * Lists a folder's scheduled tasks in a tree, shows the current one's details and passes the
 * user's actions to the scheduler. Execute ties it together: it fills the list, runs the dialog
 * with a polling timer and turns the outcome into a result code and two indices. Rows are sorted
 * and filtered, so each carries its task's index in the folder, and SelectedTaskIndex holds that
 * index for the current row. FillTaskList rebuilds the rows after an action or a status change and
 * ends in ShowTaskDetails, the one place that sets SelectedTaskIndex to a task.
 */
#include "scheduling/forms/SelSchedTaskDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskListMarks.h"
#include "ui/DialogKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Folder index of the row's task, kept on the name column; a row number would not do, as sorting
// moves rows and the filter skips tasks.
constexpr int IndexRole = Qt::UserRole;
// Raw time behind a date column's text, kept on that same column for operator<.
constexpr int TimeRole = Qt::UserRole + 1;

// Times compare as times, a task that never ran (0) before every date, so
// the order is strict whatever the texts say; names and states as text.
class TTaskItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override
  {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == TSelectSchedTaskDialog::colLastRun || column == TSelectSchedTaskDialog::colNextRun)
      return data(column, TimeRole).toDouble() < other.data(column, TimeRole).toDouble();
    return text(column).toLower().localeAwareCompare(other.text(column).toLower()) < 0;
  }
};

QLineEdit* DetailEdit(const char* name, QWidget* parent)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  return edit;
}

constexpr char FullTextProperty[] = "fullText";
// What QLineEdit keeps free on either side of its text.
constexpr int LineEditTextMargin = 2;

// The text shortened in the middle to the edit's width, as a path is; the
// whole text is the hint when it had to be shortened.
void SetDetailText(QLineEdit* edit, const QString& text)
{
  // The whole text stays with the edit, since text() may hold only the shortened form and
  // eventFilter needs the original to shorten it again at a new width.
  edit->setProperty(FullTextProperty, text);
  QStyleOptionFrame option;
  option.initFrom(edit);
  // The contents rectangle leaves out the frame by option.lineWidth, so this must be set before
  // the rectangle is asked for; a frameless edit gives up nothing.
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  const int width = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() -
                    2 * LineEditTextMargin;
  const QString shown = edit->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(0, width));
  edit->setText(shown);
  edit->setCursorPosition(0);
  edit->setToolTip(shown == text ? QString() : text);
}

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent)
{
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// The scheduler's own text wins. Only when it is empty and the task has triggers does the type of
// the first trigger stand in, so a task whose first trigger is a logon reads "on logon"; other
// types leave the column empty.
QString NextRunText(TRegisteredTask& task)
{
  const QString next = task.NextRunTimeAsString();
  TScheduledTask* def = task.Definition();
  if (!next.isEmpty() || def->TriggerCount() == 0)
    return next;
  switch (def->Triggers(0)->TriggerType()) {
  case TTaskTriggerType::ttEvent: return _("on wake up");
  case TTaskTriggerType::ttLogon: return _("on logon");
  default: return next;
  }
}

}  // namespace

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lvTasks(new QTreeWidget(this)), gbDetails(new QGroupBox(this)), tmUpdate(new QTimer(this))
{
  setObjectName(QStringLiteral("SelectSchedTaskDialog"));
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setHeaderLabels({_("Name"), _("Status"), _("Last run time"), _("Next run time")});
  lvTasks->setRootIsDecorated(false);
  lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTasks->setAlternatingRowColors(true);
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setStretchLastSection(false);
  lvTasks->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
  for (int c : {colStatus, colLastRun, colNextRun})
    lvTasks->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  // A narrow window scrolls the list rather than squeeze the names away.
  lvTasks->header()->setMinimumSectionSize(lvTasks->fontMetrics().averageCharWidth() * 14);
  lvTasks->setMinimumHeight(120);

  gbDetails->setObjectName(QStringLiteral("gbDetails"));
  edApplication = DetailEdit("edApplication", gbDetails);
  edParameters = DetailEdit("edParameters", gbDetails);
  edWorkDir = DetailEdit("edWorkDir", gbDetails);
  edComment = DetailEdit("edComment", gbDetails);
  edCreator = DetailEdit("edCreator", gbDetails);
  edStatus = DetailEdit("edStatus", gbDetails);
  edUserAccount = DetailEdit("edUserAccount", gbDetails);
  tsStatus = new QCheckBox(QStringLiteral("No"), gbDetails);
  tsStatus->setObjectName(QStringLiteral("tsStatus"));
  lbTriggers = new QListWidget(gbDetails);
  lbTriggers->setObjectName(QStringLiteral("lbTriggers"));
  lbTriggers->setMinimumHeight(60);
  auto* form = new QFormLayout(gbDetails);
  // Each text is shortened to its field's width again when that changes.
  for (QLineEdit* e : DetailEdits())
    e->installEventFilter(this);
  form->addRow(QStringLiteral("Application:"), edApplication);
  form->addRow(QStringLiteral("Command line parameters:"), edParameters);
  form->addRow(QStringLiteral("Start in (optional):"), edWorkDir);
  form->addRow(QStringLiteral("Description:"), edComment);
  form->addRow(QStringLiteral("Creator:"), edCreator);
  form->addRow(QStringLiteral("Created:"), edStatus);
  form->addRow(QStringLiteral("User account:"), edUserAccount);
  form->addRow(QStringLiteral("Enabled:"), tsStatus);
  form->addRow(new QLabel(QStringLiteral("Time schedule:"), gbDetails));
  form->addRow(lbTriggers);

  btbEdit = NamedButton(QStringLiteral("Edit task"), "btbEdit", this);
  btnDelete = NamedButton(QStringLiteral("Delete task"), "btnDelete", this);
  btbRun = NamedButton(QStringLiteral("Run task"), "btbRun", this);
  btbCancel = NamedButton(QStringLiteral("Close"), "btbCancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btbRun);
  buttons->addWidget(btnDelete);
  buttons->addStretch(1);
  buttons->addWidget(btbEdit);
  buttons->addWidget(btbCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvTasks, 1);
  layout->addWidget(gbDetails);
  layout->addLayout(buttons);
  resize(640, 560);

  tmUpdate->setObjectName(QStringLiteral("tmUpdate"));
  tmUpdate->setInterval(1000);
  connect(tmUpdate, &QTimer::timeout, this, &TSelectSchedTaskDialog::tmUpdateTimer);
  connect(lvTasks, &QTreeWidget::itemSelectionChanged, this, &TSelectSchedTaskDialog::lvTasksSelectItem);
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this, &TSelectSchedTaskDialog::lvTasksColumnClick);
  // clicked, unlike toggled, is not sent for setChecked, so merely showing a status never enables
  // or disables a task.
  connect(tsStatus, &QCheckBox::clicked, this, &TSelectSchedTaskDialog::tsStatusClick);
  connect(btbRun, &QPushButton::clicked, this, &TSelectSchedTaskDialog::btbRunClick);
  connect(btnDelete, &QPushButton::clicked, this, &TSelectSchedTaskDialog::btnDeleteClick);
  connect(btbEdit, &QPushButton::clicked, this, &QDialog::accept);
  connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

// Fills the list before anything is shown, so an empty list ends the call at once with both
// indices untouched, as does a run that may show no windows. After exec, taskIndex is written
// however the dialog was closed, trgIndex only on accept. mrYes outranks the other two codes:
// after a deletion even Close returns it, so the caller cannot take a changed folder for a plain
// cancel.
TModalResult TSelectSchedTaskDialog::Execute(const QString& title, TTaskScheduler* scheduler, const QString& filter,
                                             int& taskIndex, int& trgIndex)
{
  setWindowTitle(_("Select Scheduled Task") + QStringLiteral(" (") + title + u')');
  FScheduledTask = scheduler;
  FFilter = filter;
  SelectedTaskIndex = -1;
  Changed = false;
  if (!FScheduledTask || FillTaskList(true) == 0)
    return TModalResult::mrNo;
  lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
  lvTasks->setFocus();
  if (!KitDialogMayShow(windowTitle()))
    return TModalResult::mrCancel;
  tmUpdate->start();
  const int result = exec();
  tmUpdate->stop();
  taskIndex = SelectedTaskIndex;
  // Line n of the list is trigger n - 1: choosing the line "3: ..." gives 2. With triggers but no
  // chosen line currentRow is -1, and 0, the first trigger, is returned.
  if (result == QDialog::Accepted)
    trgIndex = lbTriggers->count() == 0 ? -1 : qMax(0, lbTriggers->currentRow());
  if (SelectedTaskIndex < 0 || Changed)
    return TModalResult::mrYes;
  return result == QDialog::Accepted ? TModalResult::mrOk : TModalResult::mrCancel;
}

// Rebuilds all rows and returns how many are listed. Without refresh the folder's indices still
// stand, so the selected task is found again by its index; after a Refresh the same index may mean
// another task, so the first row is selected instead.
int TSelectSchedTaskDialog::FillTaskList(bool refresh)
{
  int keep = SelectedTaskIndex;
  TTaskFolder* folder = FScheduledTask->TaskFolder();
  if (refresh) {
    folder->Refresh();
    keep = -1;
  }
  // clear and setCurrentItem could otherwise send itemSelectionChanged and run ShowTaskDetails in
  // the middle of the rebuild; the explicit call at the end takes the place of those signals.
  const QSignalBlocker block(lvTasks);
  lvTasks->clear();
  LastStatus.clear();
  QTreeWidgetItem* current = nullptr;
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TRegisteredTask* task = folder->Tasks(i);
    // Recorded before the filter, so that LastStatus[i] belongs to folder task i, as tmUpdateTimer
    // reads it; leaving out the skipped tasks would shift the indices.
    LastStatus.append(task->Status());
    if (!IsListedTask(*task, FFilter))
      continue;
    auto* item = new TTaskItem(lvTasks);
    item->setData(colName, IndexRole, i);
    item->setText(colName, TaskListName(*task, FFilter));
    item->setText(colStatus, task->StatusAsString());
    const QString last = task->LastRunTimeAsString();
    item->setText(colLastRun, last.isEmpty() ? _("Not yet run") : last);
    item->setData(colLastRun, TimeRole, last.isEmpty() ? 0.0 : task->LastRunTime());
    item->setText(colNextRun, NextRunText(*task));
    item->setData(colNextRun, TimeRole, task->NextRunTime());
    ShowLastResult(item, colName, task->LastResult());
    // The item is remembered, not its row, because SortList moves the rows afterwards.
    if (i == keep)
      current = item;
  }
  SortList();
  const int rows = lvTasks->topLevelItemCount();
  if (rows > 0)
    lvTasks->setCurrentItem(current ? current : lvTasks->topLevelItem(0));
  ShowTaskDetails(lvTasks->currentItem());
  return rows;
}

void TSelectSchedTaskDialog::SortList()
{
  lvTasks->sortItems(FSortColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  lvTasks->header()->setSortIndicatorShown(true);
  lvTasks->header()->setSortIndicator(FSortColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

TRegisteredTask* TSelectSchedTaskDialog::SelectedTask() const
{
  TTaskFolder* folder = FScheduledTask ? FScheduledTask->TaskFolder() : nullptr;
  if (!folder || SelectedTaskIndex < 0 || SelectedTaskIndex >= folder->TaskCount())
    return nullptr;
  return folder->Tasks(SelectedTaskIndex);
}

// Empties the fields first, so that with no item, or a task with no action to show, nothing of the
// previous task remains in them. SelectedTaskIndex stays -1 until the details are in place; a null
// item thus means no selection for the actions and for done.
void TSelectSchedTaskDialog::ShowTaskDetails(QTreeWidgetItem* item)
{
  SelectedTaskIndex = -1;
  lbTriggers->clear();
  for (QLineEdit* e : DetailEdits())
    SetDetailText(e, QString());
  if (!item)
    return;
  TRegisteredTask* task = FScheduledTask->TaskFolder()->Tasks(item->data(colName, IndexRole).toInt());
  TScheduledTask* def = task->Definition();
  gbDetails->setTitle(_("Properties of task: ") + task->TaskName());
  SetDetailText(edUserAccount, def->UserId());
  SetDetailText(edComment, def->Description());
  SetDetailText(edStatus, def->DateAsString());
  SetDetailText(edCreator, def->Author());
  if (TTaskAction* action = ShownAction(*task, FFilter)) {
    SetDetailText(edApplication, action->Path());
    SetDetailText(edParameters, action->Arguments());
    SetDetailText(edWorkDir, action->WorkingDirectory());
  }
  const TTaskStatus status = task->Status();
  UpdateStatusSwitch(status);
  UpdateRunButton(status);
  for (int i = 0; i < def->TriggerCount(); ++i)
    lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + def->Triggers(i)->TriggerString());
  SelectedTaskIndex = item->data(colName, IndexRole).toInt();
}

QList<QLineEdit*> TSelectSchedTaskDialog::DetailEdits() const
{
  return {edApplication, edParameters, edWorkDir, edComment, edCreator, edStatus, edUserAccount};
}

// Shortens a text again when its field is resized, starting from the stored whole text, so a
// widened field gets back what it had lost. The event is passed on, as the edit still needs it.
bool TSelectSchedTaskDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::Resize)
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && DetailEdits().contains(edit))
      SetDetailText(edit, edit->property(FullTextProperty).toString());
  return QDialog::eventFilter(watched, event);
}

// Only a ready or a disabled task can be switched. In any other state the box is greyed: a running
// task shows a locked "Yes".
void TSelectSchedTaskDialog::UpdateStatusSwitch(TTaskStatus status)
{
  const QSignalBlocker block(tsStatus);
  tsStatus->setEnabled(status == TTaskStatus::tsReady || status == TTaskStatus::tsDisabled);
  const bool on = status != TTaskStatus::tsDisabled;
  tsStatus->setChecked(on);
  tsStatus->setText(on ? _("Yes") : _("No"));
  tsStatus->setStyleSheet(on ? QStringLiteral("QCheckBox { color: #2e9d3a; }") : QStringLiteral("QCheckBox { color: #d03030; }"));
}

void TSelectSchedTaskDialog::UpdateRunButton(TTaskStatus status)
{
  btbRun->setEnabled(status != TTaskStatus::tsDisabled);
  const bool running = status == TTaskStatus::tsRunning;
  btbRun->setText(running ? _("Stop task") : _("Run task"));
  btbRun->setToolTip(btbRun->text());
  btbRun->setIcon(style()->standardIcon(running ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void TSelectSchedTaskDialog::lvTasksSelectItem()
{
  ShowTaskDetails(lvTasks->currentItem());
}

// A second click on the same column turns the order round. A new column starts descending, except
// for names: the first click on the last run time puts the latest run on top and tasks that never
// ran at the bottom.
void TSelectSchedTaskDialog::lvTasksColumnClick(int column)
{
  if (column == FSortColumn)
    FDescending = !FDescending;
  else {
    FSortColumn = column;
    FDescending = column != colName;
  }
  SortList();
}

void TSelectSchedTaskDialog::tsStatusClick()
{
  TRegisteredTask* task = SelectedTask();
  if (!task)
    return;
  try {
    task->SetEnabled(tsStatus->isChecked());
  } catch (const ETaskSchedulerError& e) {
    ErrorMessage(e.Message());
  }
  // Runs after a failure too: the box already shows the clicked state, and the refill sets it back
  // to the status the task reports.
  FillTaskList(false);
}

void TSelectSchedTaskDialog::btbRunClick()
{
  TRegisteredTask* task = SelectedTask();
  if (!task)
    return;
  const TTaskStatus status = task->Status();
  try {
    if (status == TTaskStatus::tsReady && ConfirmMessage(_("Run selected task?")))
      task->Run();
    else if (status == TTaskStatus::tsRunning && ConfirmMessage(_("Stop selected task?")))
      task->Stop();
  } catch (const ETaskSchedulerError& e) {
    ErrorMessage(e.Message());
  }
  FillTaskList(false);
}

void TSelectSchedTaskDialog::btnDeleteClick()
{
  TRegisteredTask* task = SelectedTask();
  if (!task || !ConfirmMessage(_("Delete selected task?")))
    return;
  TTaskFolder* folder = FScheduledTask->TaskFolder();
  if (!folder->DeleteTask(task->TaskName())) {
    ErrorMessage(folder->ErrorMessage());
    return;
  }
  // Set before done is called below, since done would otherwise ask about the missing selection;
  // it also makes Execute return mrYes.
  Changed = true;
  SelectedTaskIndex = -1;
  if (FillTaskList(true) > 0)
    ShowTaskDetails(lvTasks->topLevelItem(0));
  else
    done(QDialog::Accepted);
}

// Compares each task's status with the one noted by the last fill and rebuilds the list on the
// first difference. That fill notes all statuses anew, so the loop has nothing left to compare.
// The bound on LastStatus covers a folder that now holds more tasks than were noted.
void TSelectSchedTaskDialog::tmUpdateTimer()
{
  TTaskFolder* folder = FScheduledTask->TaskFolder();
  for (int i = 0; i < folder->TaskCount() && i < LastStatus.size(); ++i)
    if (folder->Tasks(i)->Status() != LastStatus[i]) {
      FillTaskList(false);
      return;
    }
}

// Both accept and reject end here. Accepting without a selection asks first: yes keeps the dialog
// open, no closes it, and Execute then returns mrYes. After a deletion the question is left out,
// since an emptied list closes the dialog by itself.
void TSelectSchedTaskDialog::done(int result)
{
  if (result == QDialog::Accepted && SelectedTaskIndex < 0 && !Changed &&
      ConfirmMessage(_("No task selected - rectify?")))
    return;
  QDialog::done(result);
}

void TSelectSchedTaskDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelpTopic(QStringLiteral("tn-sched.html#tasks"));
    return;
  }
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

TModalResult SelectScheduledTask(const QString& title, TTaskScheduler* scheduler, const QString& filter,
                                 int& taskIndex, int& trgIndex)
{
  TSelectSchedTaskDialog dialog;
  return dialog.Execute(title, scheduler, filter, taskIndex, trgIndex);
}
