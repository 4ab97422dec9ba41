/*
 * Shows the backup schedules as a list with an editor group below it and turns button clicks into
 * changes of FSettings.Schedules. A list row, the schedule at the same index and its entry in
 * FOrigins belong together, so adding, replacing and removing must keep the three in step. Changes
 * stay in memory until closeEvent writes the settings file. Scheduled runs can move a schedule's
 * position in that file meanwhile, so TakeStoredPositions fetches the stored positions before a
 * start, after a run and before saving. A backup started here runs through FRun on a copy of the
 * settings and reports through FQueued to message boxes.
 */
#include "programs/almanor/forms/AlmanorMain.h"

#include "editor/DesktopIconDlg.h"
#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/WindowRun.h"
#include "scheduling/SchedTaskLookup.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "services/processes/ProcessRunner.h"
#include "ui/JobThread.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace almanor {

namespace {

// The largest rotation: a weekly cycle's number has two digits at most.
constexpr int MaxWeeklySteps = 693;
// Steps outside a weekly cycle are named by their running number, which has three digits at most.
// The limit applies to steps times cycles, so 9 steps in 111 cycles (999) still fit, while 10
// steps in 100 cycles (1000) do not.
constexpr int MaxNumberedSteps = 999;

// Text that already has plain line feeds comes back unchanged, so a caller need not know which
// line ends a translation brings along.
QString Plain(const QString& text)
{
  return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The object name is set along with the caption so that a button can be found by a name that does
// not change with the language. The parent owns the button.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  return b;
}

// A quiet run's failures are in the system log; everything else in boxes.
class TWindowObserver : public TScheduleObserver {
public:
  // The box's button goes back through the reference and is also the source of the returned
  // answer, so the two cannot contradict each other. The question's own delay and default button
  // are passed on, which lets a timed question keep its time limit.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    button = ShowMessageBox(MainFormCenter, question.Text, question.Delay, question.Type, question.DefaultButton,
                            TDefaultMonitor::dmActiveForm);
    return AnswerOfButton(button);
  }
  bool Unattended() const override { return false; }
};

using TQueuedSchedule = TQueuedObserver<TScheduleObserver, TWindowObserver>;

}  // namespace

// The order of the members matters here: FOrigins is computed from FSettings after the settings
// were moved in, and FQueued keeps a reference to the observer that FRunBoxes owns. The
// static_cast holds because FRunBoxes is filled with a TWindowObserver just before.
THauptForm::THauptForm(const TPlannerSetup& setup, TAlmanorSettings settings, QWidget* parent)
    : QWidget(parent), FSetup(setup), FSettings(std::move(settings)), FOrigins(OriginsOf(FSettings.Schedules)),
      FTaskScheduleDialog(std::make_unique<TTaskScheduleDialog>(this)), FRunBoxes(std::make_unique<TWindowObserver>()),
      FQueued(std::make_unique<TQueuedSchedule>(static_cast<TWindowObserver&>(*FRunBoxes), this)),
      FRun(std::make_unique<TWindowRun>(*this))
{
  setObjectName(QStringLiteral("HauptForm"));
  setWindowTitle(_("Configure backup schedules") + GetBitnessText() + QStringLiteral(" (") +
                 GetVersionText(3, QStringLiteral("0.0.0.0")) + u')');
  // Connect dereferences the controls, so they must exist first. ClearSettings comes last in the
  // constructor because it fills those controls and relies on the mode buttons having their ids.
  BuildControls();
  Connect();
  // A missing scheduler object or a negative status leaves the dialog without a scheduler.
  // FormShow later asks IsAvailable and disables the two task buttons in that case.
  if (FSetup.Scheduler && FSetup.SchedulerStatus >= 0)
    FTaskScheduleDialog->InitTaskScheduler(FSetup.Scheduler);
  FTaskScheduleDialog->RunningProgram = PlannerProgram();
  // btnSelTaskClick goes through this callable instead of calling the file dialog itself, so
  // another way to choose a file can be put in its place. An empty result means that nothing was
  // chosen.
  SelectFile = [this](const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, folder, filter);
  };
  ClearSettings();
}

// Defined here because the unique_ptr members need complete types when they are destroyed, and
// this file includes them.
THauptForm::~THauptForm() = default;

// Creates the controls and their layout without any schedule data. Several later methods rely on
// positions fixed here: the column order of the list, the index of a week day in the combo box and
// the ids of the mode buttons.
void THauptForm::BuildControls()
{
  Label1 = new QLabel(_("Backup schedules:"), this);
  lvSchedules = new QTreeWidget(this);
  lvSchedules->setObjectName(QStringLiteral("lvSchedules"));
  lvSchedules->setRootIsDecorated(false);
  lvSchedules->setAllColumnsShowFocus(true);
  lvSchedules->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSchedules->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSchedules->setHeaderLabels({_("Name"), _("Task"), QString(), _("Cycles"), _("Steps"), _("Start"), _("Type")});
  lvSchedules->setMinimumHeight(120);
  QHeaderView* header = lvSchedules->header();
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(20);
  header->resizeSection(0, 170);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  for (int c = 2; c < 7; ++c)
    header->setSectionResizeMode(c, QHeaderView::ResizeToContents);

  gbSched = new QGroupBox(_("Schedule settings"), this);
  leName = new QLineEdit(gbSched);
  leName->setObjectName(QStringLiteral("leName"));
  leTask = new QLineEdit(gbSched);
  leTask->setObjectName(QStringLiteral("leTask"));
  bbEdit = Button(gbSched, "bbEdit", _("Edit"), _("Edit backup task"));
  btnSelTask = Button(gbSched, "btnSelTask", QStringLiteral("..."), _("Select backup task"));
  edCycles = new QSpinBox(gbSched);
  edCycles->setObjectName(QStringLiteral("edCycles"));
  // The two spin boxes limit each number by itself. Their product can still be too large for the
  // rotation, which CheckSettings tests separately.
  edCycles->setRange(MinCycles, MaxCycles);
  edSteps = new QSpinBox(gbSched);
  edSteps->setObjectName(QStringLiteral("edSteps"));
  edSteps->setRange(MinSteps, MaxSteps);
  cbWeekDay = new QComboBox(gbSched);
  cbWeekDay->setObjectName(QStringLiteral("cbWeekDay"));
  // The blank entry takes index 0, so the days that follow have the indexes 1 to 7 and the combo
  // index can be stored as FirstDay unchanged. Index 0 stands for a schedule that is not weekly.
  cbWeekDay->addItem(QStringLiteral(" "));
  for (int d = 1; d <= 7; ++d)
    cbWeekDay->addItem(GetLongDayName(d));
  rgMode = new QGroupBox(_("Full backup and"), gbSched);
  FModeGroup = new QButtonGroup(rgMode);
  auto* modeLayout = new QVBoxLayout(rgMode);
  // The ids follow the order of the list below: differential gets 0 and incremental gets 1.
  // ShowSettings and EditorSchedule depend on these numbers, so a change of the order must be made
  // there as well.
  int id = 0;
  for (const QString& item : {_("differential"), _("incremental")}) {
    auto* rb = new QRadioButton(item, rgMode);
    FModeGroup->addButton(rb, id++);
    modeLayout->addWidget(rb);
  }
  cbSilent = new QCheckBox(_("Silent operation"), gbSched);
  cbSilent->setObjectName(QStringLiteral("cbSilent"));

  auto* grid = new QGridLayout(gbSched);
  auto* laName = new QLabel(_("Name:"), gbSched);
  // The buddy links do more than pass on the focus: keyPressEvent uses them to find the label text
  // for a field without a tool tip.
  laName->setBuddy(leName);
  auto* laTask = new QLabel(_("Backup task:"), gbSched);
  laTask->setBuddy(leTask);
  auto* laCycles = new QLabel(_("Number of cycles:"), gbSched);
  laCycles->setBuddy(edCycles);
  auto* laSteps = new QLabel(_("Steps per cycle:"), gbSched);
  laSteps->setBuddy(edSteps);
  auto* laStart = new QLabel(_("Start on:"), gbSched);
  laStart->setBuddy(cbWeekDay);
  grid->addWidget(laName, 0, 0);
  grid->addWidget(leName, 0, 1, 1, 3);
  grid->addWidget(laTask, 1, 0);
  grid->addWidget(leTask, 1, 1, 1, 3);
  auto* taskButtons = new QHBoxLayout;
  taskButtons->addWidget(btnSelTask);
  taskButtons->addWidget(bbEdit);
  grid->addLayout(taskButtons, 1, 4);
  grid->addWidget(laCycles, 2, 0);
  grid->addWidget(edCycles, 2, 1);
  grid->addWidget(laSteps, 3, 0);
  grid->addWidget(edSteps, 3, 1);
  grid->addWidget(laStart, 4, 0);
  grid->addWidget(cbWeekDay, 4, 1);
  grid->addWidget(rgMode, 2, 2, 3, 3);
  grid->addWidget(cbSilent, 5, 0, 1, 3);
  grid->setColumnStretch(3, 1);

  btnReset = Button(this, "btnReset", _("New"), _("Clear settings"));
  btnAdd = Button(this, "btnAdd", _("Add"), _("Add new schedule"));
  btnReplace = Button(this, "btnReplace", _("Replace"), _("Change and restart selected schedule"));
  btnRemove = Button(this, "btnRemove", _("Remove"), _("Remove selected schedule"));
  btnCreateTask = Button(this, "btnCreateTask", _("Create scheduled task"), QString());
  btnShowTasks = Button(this, "btnShowTasks", _("Edit scheduled task"), QString());
  btnShortcut = Button(this, "btnShortcut", _("Desktop shortcut"), _("Create desktop shortcut for alternating backup"));
  bbHelp = Button(this, "bbHelp", _("Help"), _("Program help"));
  btInfo = Button(this, "btInfo", _("Info"), _("Info about the program"));
  btnQuit = Button(this, "btnQuit", _("Quit"), _("Quit program"));
  btnStart = Button(this, "btnStart", _("Start backup"), QString());
  btnStart->setVisible(false);
  laScheduler = new QLabel(this);
  laScheduler->setObjectName(QStringLiteral("laScheduler"));
  laScheduler->setWordWrap(true);
  // Stays hidden until FormShow has a scheduler error or status text to put into it.
  laScheduler->setVisible(false);

  auto* editButtons = new QHBoxLayout;
  for (QPushButton* b : {btnReset, btnAdd, btnReplace, btnRemove})
    editButtons->addWidget(b);
  editButtons->addStretch();
  auto* taskRow = new QHBoxLayout;
  for (QPushButton* b : {btnCreateTask, btnShowTasks, btnShortcut})
    taskRow->addWidget(b);
  taskRow->addStretch();
  auto* bottom = new QHBoxLayout;
  for (QPushButton* b : {bbHelp, btInfo})
    bottom->addWidget(b);
  bottom->addStretch();
  bottom->addWidget(btnStart);
  bottom->addWidget(btnQuit);

  auto* main = new QVBoxLayout(this);
  main->addWidget(Label1);
  main->addWidget(lvSchedules, 1);
  main->addWidget(gbSched);
  main->addLayout(editButtons);
  main->addLayout(taskRow);
  main->addWidget(laScheduler);
  main->addLayout(bottom);
  resize(640, 560);
}

void THauptForm::Connect()
{
  connect(btnReset, &QPushButton::clicked, this, &THauptForm::ClearSettings);
  connect(btnAdd, &QPushButton::clicked, this, &THauptForm::btnAddClick);
  connect(btnReplace, &QPushButton::clicked, this, &THauptForm::btnReplaceClick);
  connect(btnRemove, &QPushButton::clicked, this, &THauptForm::btnRemoveClick);
  // A click and an activation by keyboard lead to the same slot. Loading a schedule into the
  // editor twice gives the same result, so it does no harm when both signals arrive for one
  // action.
  connect(lvSchedules, &QTreeWidget::itemClicked, this, &THauptForm::lvSchedulesClick);
  connect(lvSchedules, &QTreeWidget::itemActivated, this, &THauptForm::lvSchedulesClick);
  connect(lvSchedules, &QTreeWidget::itemDoubleClicked, this, &THauptForm::lvSchedulesDblClick);
  connect(bbEdit, &QPushButton::clicked, this, &THauptForm::lvSchedulesDblClick);
  connect(btnSelTask, &QPushButton::clicked, this, &THauptForm::btnSelTaskClick);
  connect(edSteps, &QSpinBox::valueChanged, this, &THauptForm::edStepsChange);
  // The signal activated is sent for a choice by the user, not for setCurrentIndex. That lets
  // edStepsChange select the blank entry without cbWeekDayCloseUp changing it back to index 1.
  connect(cbWeekDay, &QComboBox::activated, this, &THauptForm::cbWeekDayCloseUp);
  connect(btnShortcut, &QPushButton::clicked, this, &THauptForm::btnShortcutClick);
  connect(btnCreateTask, &QPushButton::clicked, this, &THauptForm::btnCreateTaskClick);
  connect(btnShowTasks, &QPushButton::clicked, this, &THauptForm::btnShowTasksClick);
  connect(btnStart, &QPushButton::clicked, this, &THauptForm::btnStartClick);
  connect(bbHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("tn-planer.html")); });
  connect(btInfo, &QPushButton::clicked, this, &THauptForm::btInfoClick);
  connect(btnQuit, &QPushButton::clicked, this, &QWidget::close);
}

// The configured path wins; without one, the running executable is taken. Shortcuts, scheduled
// tasks and the search for active tasks use this same answer, so that they refer to one program.
QString THauptForm::PlannerProgram() const
{
  return FSetup.PlannerPath.isEmpty() ? QCoreApplication::applicationFilePath() : FSetup.PlannerPath;
}

// A window can be shown several times, for instance after it was hidden. FShown limits the first
// fill to the first time, so showing the window again does not reset the selection and the editor.
void THauptForm::showEvent(QShowEvent* event)
{
  QWidget::showEvent(event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

// Brings the scheduler state, the active marks and the list up to date. It also runs after the
// task dialogs, since these may have changed the scheduled tasks. It ends with the first schedule
// selected and loaded into the editor.
void THauptForm::FormShow()
{
  // Without the scheduler the rest of the window still works.
  const bool available = FTaskScheduleDialog->IsAvailable();
  btnCreateTask->setEnabled(available);
  btnShowTasks->setEnabled(available);
  if (!available) {
    laScheduler->setText(GetSchedulerErrorText(FSetup.SchedulerStatus));
    laScheduler->setVisible(true);
  } else if (const QString status = GetSchedulerStatusText(FSetup.SchedulerStatus); !status.isEmpty()) {
    laScheduler->setText(status);
    laScheduler->setVisible(true);
  }
  // Cleared even when the scheduler is not available, so that UpdateActive then marks no schedule
  // as active.
  FActiveTasks.clear();
  if (available) {
    QList<TActiveTask> tasks;
    FTaskScheduleDialog->GetActiveTasks(QFileInfo(PlannerProgram()).fileName(), tasks);
    const QString mark = QStringLiteral("Schedule-");
    for (const TActiveTask& t : tasks) {
      // The schedule name is what follows the mark, wherever the mark stands. In
      // "Tn-Schedule-Daily" it is found at 3 and has 9 characters, so the text from 12 on,
      // "Daily", is kept. A task name without the mark is taken whole.
      const qsizetype at = t.Name.indexOf(mark);
      FActiveTasks << (at < 0 ? t.Name : t.Name.mid(at + mark.size()));
    }
  }
  // The flags must be set before the list is built, because AddListItem copies them into the third
  // column.
  UpdateActive();
  ShowList(0);
}

// Matches by name without regard to case, as FindListItem does. The flag is derived from
// FActiveTasks, so it has to be computed again whenever a schedule is created from the editor or
// FActiveTasks changes.
void THauptForm::UpdateActive()
{
  for (TSchedTask& s : FSettings.Schedules)
    s.Active = FActiveTasks.contains(s.SName, Qt::CaseInsensitive);
}

// Sets the editor to the defaults for a new schedule: weekly, two cycles, incremental, starting on
// day 1. The list and the stored schedules are not touched.
void THauptForm::ClearSettings()
{
  leName->clear();
  leTask->clear();
  edCycles->setValue(2);
  // Must precede the change of the steps, since edStepsChange reads FLastWd to select the week
  // day.
  FLastWd = 1;
  edSteps->setValue(7);
  // Called directly because the spin box sends no valueChanged when it already holds 7, and the
  // week day would then keep its old state.
  edStepsChange(7);
  cbWeekDay->setCurrentIndex(1);
  cbSilent->setChecked(false);
  FModeGroup->button(1)->setChecked(true);
  leName->setFocus();
}

// Appends a row for the schedule at index and returns the row. Row and index agree as long as
// schedules are added in their order, which ShowList and btnAddClick both do.
int THauptForm::AddListItem(int index)
{
  const TSchedTask& s = FSettings.Schedules[size_t(index)];
  auto* item = new QTreeWidgetItem(lvSchedules);
  item->setText(0, s.SName);
  item->setData(0, Qt::UserRole, index);
  item->setText(1, ExtractFileName(s.Task));
  item->setText(2, s.Active ? QStringLiteral("A") : QStringLiteral(" "));
  item->setText(3, QString::number(s.Cycles));
  item->setText(4, QString::number(s.Steps));
  item->setText(5, GetShortDayName(s.FirstDay));
  item->setText(6, s.Diff ? QStringLiteral("Diff") : QStringLiteral("Incr"));
  return lvSchedules->indexOfTopLevelItem(item);
}

// Loads a schedule into the editor; index must be valid, as no check is made here. Nothing flows
// back to the schedule until the user replaces it.
void THauptForm::ShowSettings(int index)
{
  const TSchedTask& s = FSettings.Schedules[size_t(index)];
  leName->setText(s.SName);
  leTask->setText(s.Task);
  edCycles->setValue(s.Cycles);
  FModeGroup->button(s.Diff ? 0 : 1)->setChecked(true);
  // A schedule that is not weekly has no usable first day. Day 1 is kept ready for it, so that
  // switching the steps to a weekly cycle selects a real day and not the blank entry.
  FLastWd = s.IsWeekly() && s.FirstDay >= 1 ? s.FirstDay : 1;
  edSteps->setValue(s.Steps);
  edStepsChange(s.Steps);
  cbSilent->setChecked(s.Silent);
  leName->setFocus();
}

// Rebuilds the rows from the schedules, which makes row numbers and indexes agree again after a
// removal. The row wanted may lie past the end: after removing row 3 of four, three rows remain
// and row 2 is selected.
void THauptForm::ShowList(int itemIndex)
{
  lvSchedules->clear();
  for (int i = 0; i < int(FSettings.Schedules.size()); ++i)
    AddListItem(i);
  // Without this early return the upper bound of the clamp below would be -1, smaller than its
  // lower bound, which std::clamp does not allow.
  if (FSettings.Schedules.empty()) {
    ClearSettings();
    return;
  }
  const int row = std::clamp(itemIndex, 0, lvSchedules->topLevelItemCount() - 1);
  lvSchedules->setCurrentItem(lvSchedules->topLevelItem(row));
  ShowSettings(row);
}

int THauptForm::FindListItem(const QString& name) const
{
  for (int i = 0; i < lvSchedules->topLevelItemCount(); ++i)
    if (lvSchedules->topLevelItem(i)->text(0).compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// The current item alone is not enough, because an item can be current without being selected.
// Callers treat -1 as nothing to do.
int THauptForm::SelectedRow() const
{
  QTreeWidgetItem* item = lvSchedules->currentItem();
  return item && item->isSelected() ? lvSchedules->indexOfTopLevelItem(item) : -1;
}

// Checks the editor fields before they become the schedule at index; -1 stands for a new one. The
// first problem found is shown, and its number tells ReactToCheck where to send the user. 0 means
// that the fields can be used.
int THauptForm::CheckSettings(int index)
{
  const QString name = leName->text().trimmed();
  const int found = FindListItem(name);
  const int total = edSteps->value() * edCycles->value();
  if (name.isEmpty()) {
    ErrorMessage(_("Please specify a name for this schedule!"));
    return 1;
  }
  // When replacing, a schedule may keep its own name, so a match in its own row is allowed. For a
  // new schedule index is -1, which makes every match a duplicate.
  if (found >= 0 && found != index) {
    ErrorMessage(_("Please select a unique name for this schedule!"));
    return 1;
  }
  if (!QFileInfo(leTask->text().trimmed()).isFile()) {
    ErrorMessage(_("Please select a valid backup task!"));
    return 2;
  }
  // A weekly schedule with 99 cycles has 99 * 7 = 693 steps and passes; with 100 cycles it has 700
  // and is refused. The result 3 leads to the cycles, since the steps of a week are fixed.
  if (edSteps->value() == WeeklySteps && total > MaxWeeklySteps) {
    ErrorMessage(SafeFormat(_("The total number of steps exceeds the maximum of %u!"), {MaxWeeklySteps}));
    return 3;
  }
  if (edSteps->value() != WeeklySteps && total > MaxNumberedSteps) {
    ErrorMessage(SafeFormat(_("The total number of steps exceeds the maximum of %u!"), {MaxNumberedSteps}));
    return 4;
  }
  return 0;
}

// Takes the user to the field that CheckSettings objected to. For a wrong task file it opens the
// file selection at once; the user has to press the button for adding or replacing again
// afterwards.
void THauptForm::ReactToCheck(int result)
{
  switch (result) {
  case 1: leName->setFocus(); break;
  case 2: btnSelTaskClick(); break;
  case 3: edCycles->setFocus(); break;
  case 4: edSteps->setFocus(); break;
  default: break;
  }
}

// Builds a new schedule from the fields. Whatever is not assigned here, such as the place in the
// rotation, keeps the default of TSchedTask, and this is what makes a replaced schedule start
// over.
TSchedTask THauptForm::EditorSchedule() const
{
  TSchedTask s;
  s.SName = leName->text().trimmed();
  s.Task = leTask->text().trimmed();
  s.Cycles = edCycles->value();
  s.Steps = edSteps->value();
  s.FirstDay = cbWeekDay->currentIndex();
  s.Diff = FModeGroup->checkedId() == 0;
  s.Silent = cbSilent->isChecked();
  return s;
}

void THauptForm::btnAddClick()
{
  if (const int r = CheckSettings(-1); r != 0) {
    ReactToCheck(r);
    return;
  }
  // The file holds no more: a schedule beyond them would be lost at the next start.
  if (int(FSettings.Schedules.size()) >= MaxStoredSchedules) {
    ErrorMessage(SafeFormat(_("No more than %u backup schedules can be stored!"), {MaxStoredSchedules}));
    return;
  }
  FSettings.Schedules.push_back(EditorSchedule());
  // The new schedule was not read from the file, so it gets an empty origin. Leaving this out
  // would shift the origins against the schedules.
  FOrigins.emplace_back();
  UpdateActive();
  const int row = AddListItem(int(FSettings.Schedules.size()) - 1);
  lvSchedules->setCurrentItem(lvSchedules->topLevelItem(row));
}

void THauptForm::btnReplaceClick()
{
  const int row = SelectedRow();
  if (row < 0)
    return;
  if (const int r = CheckSettings(row); r != 0) {
    ReactToCheck(r);
    return;
  }
  if (!ConfirmMessage(Plain(SafeFormat(_("Replace and reset selected backup schedule \"%s\"?"),
                                       {lvSchedules->topLevelItem(row)->text(0)}))))
    return;
  // Assigning the whole schedule discards its progress in the rotation as well, which is why the
  // question above speaks of a reset.
  FSettings.Schedules[size_t(row)] = EditorSchedule();
  FOrigins[size_t(row)] = TScheduleOrigin();  // the user's reset wins over any run
  UpdateActive();
  ShowList(row);
}

void THauptForm::btnRemoveClick()
{
  const int row = SelectedRow();
  if (row < 0)
    return;
  if (!ConfirmMessage(SafeFormat(_("Remove selected backup schedule \"%s\" from list?"),
                                 {lvSchedules->topLevelItem(row)->text(0)})))
    return;
  // Both erasures use the same row, so the schedules behind it keep their own origins when they
  // move up.
  FSettings.Schedules.erase(FSettings.Schedules.begin() + row);
  FOrigins.erase(FOrigins.begin() + row);
  ShowList(row);
}

void THauptForm::lvSchedulesClick()
{
  if (const int row = SelectedRow(); row >= 0)
    ShowSettings(row);
}

// Opens the task of the selected schedule in the main program. It uses the task stored in the
// list, not the text in the editor field, which may hold a change not yet taken over.
void THauptForm::lvSchedulesDblClick()
{
  const int row = SelectedRow();
  if (row < 0)
    return;
  if (FSetup.TnPath.isEmpty()) {
    ErrorMessage(SafeFormat(_("\"%s\" not found on this system!"), {MainProgramName}));
    return;
  }
  const QStringList args{FSettings.Schedules[size_t(row)].Task,
                         CmdOptionValue(QStringLiteral("startapp"), QStringLiteral("almanor")),
                         CmdOption(QStringLiteral("edit"))};
  // A StartProgram that has been set takes the place of the real process start and receives the
  // same program and arguments.
  if (StartProgram) {
    StartProgram(FSetup.TnPath, args);
    return;
  }
  TProcessCall call;
  call.Program = FSetup.TnPath;
  call.Arguments = args;
  try {
    QProcess* process = StartProcess(call);
    // The editor lives on after the planner.
    process->setParent(nullptr);
    // Without a parent nobody else deletes the process object, so it removes itself when the
    // editor has ended.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  } catch (const EProcessError& e) {
    ErrorMessage(e.Message());
  }
}

void THauptForm::btnSelTaskClick()
{
  const QString task = leTask->text().trimmed();
  // With a task entered, the selection opens in that task's folder, otherwise in the folder for
  // jobs. A cancelled selection leaves the field as it was.
  const QString folder = task.isEmpty() ? FSettings.JobDir : ExtractFilePath(task);
  const QString file = SelectFile(_("Select backup task"), folder,
                                  SafeFormat(_("Backup tasks (*.%s);;all (*)"), {QStringLiteral("buj")}));
  if (!file.isEmpty())
    leTask->setText(file);
}

// The first day has a meaning in a weekly schedule alone. With any other number of steps the combo
// box is disabled and set to index 0, which EditorSchedule then stores as FirstDay.
void THauptForm::edStepsChange(int steps)
{
  const bool weekly = steps == WeeklySteps;
  cbWeekDay->setEnabled(weekly);
  cbWeekDay->setCurrentIndex(weekly ? FLastWd : 0);
}

// The blank entry is reserved for schedules that are not weekly. The user can open the list just
// when the schedule is weekly, so choosing the blank entry there selects day 1 instead.
void THauptForm::cbWeekDayCloseUp(int index)
{
  if (index == 0)
    cbWeekDay->setCurrentIndex(1);
}

void THauptForm::btnShortcutClick()
{
  const QString name = leName->text().trimmed();
  if (name.isEmpty())
    return;
  const QString base = RemoveFileExt(ExtractFileName(name));
  // These values are proposals that the dialog may change. The schedule name is kept apart from
  // them, because the planner must receive it unaltered to find the schedule, whatever the
  // shortcut is called.
  QString shortcut = QStringLiteral("TnSched-") + base;
  QString description = base;
  QString options = JoinShellLinkArguments(FSetup.DefOptions);
  int runAs = 0;
  int autoTask = -1;
  if (!EditDesktopIcon(_("Create desktop shortcut for alternating backup"), name, QString(), shortcut, description,
                       options, runAs, autoTask))
    return;
  const QString folder = FSetup.DesktopDir.isEmpty() ? GetDesktopFolder() : FSetup.DesktopDir;
  // Put together after the dialog, since the user may have changed the shortcut's name there. The
  // question about an existing file therefore concerns the final name.
  const QString file = AddPathDelimiter(folder) + shortcut + QStringLiteral(".desktop");
  if (QFileInfo::exists(file) &&
      !ConfirmMessage(SafeFormat(_("Replace existing desktop shortcut: %s?"), {shortcut})))
    return;
  QDir().mkpath(folder);
  // The name is one argument whatever it holds; the options are the dialog's command-line text.
  QString arguments = JoinShellLinkArguments({name});
  if (!options.trimmed().isEmpty())
    arguments += u' ' + options.trimmed();
  // Lets the planner ask whether a step already done today is to be repeated. It follows the
  // user's options, with a space of its own in front, so it is separated even when there are no
  // options.
  arguments += QStringLiteral(" /interactive");
  // A negative result holds the negated system error code, hence the change of sign for the error
  // text.
  const int r = CreateShellLink(file, PlannerProgram(), arguments, FSettings.JobDir, description, runAs != 0);
  if (r < 0)
    ErrorMessage(_("Error creating desktop shortcut!") + u'\n' + SystemErrorText(-r));
}

void THauptForm::btnCreateTaskClick()
{
  const QString name = leName->text().trimmed();
  if (!IsValidFileName(name)) {
    ErrorMessage(UntitledText(SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                                         {name, QStringLiteral("* ? < > : \" / \\ |")})));
    return;
  }
  // The dialog asks to be opened again by returning mrRetry, and any other result ends the loop.
  // FormShow then reads the active tasks again so that a new one is marked in the list.
  while (FTaskScheduleDialog->Execute(-1, TTnAction::paSchedule, FSettings.JobDir, name,
                                      JoinShellLinkArguments(FSetup.DefOptions), false) == TModalResult::mrRetry) {
  }
  FormShow();
}

void THauptForm::btnShowTasksClick()
{
  while (FTaskScheduleDialog->Execute(0, TTnAction::paSchedule, FSettings.JobDir, leName->text().trimmed(),
                                      JoinShellLinkArguments(FSetup.DefOptions), false) == TModalResult::mrRetry) {
  }
  FormShow();
}

// Runs the next step of the selected schedule without blocking the window. The button stays
// disabled until the second function has run, so this button cannot start a second step on the
// same position.
void THauptForm::btnStartClick()
{
  const int row = SelectedRow();
  if (row < 0)
    return;
  // A scheduled run may have done today's step meanwhile.
  TakeStoredPositions(FSetup.IniName, FSettings.Schedules, FOrigins);
  // The step runs on the settings as they are now; the position it stores
  // is taken back from the file at its end.
  btnStart->setEnabled(false);
  FRun->Start(
      [settings = FSettings, env = FSetup.Run, options = FSetup.DefOptions, row, observer = FQueued.get()]() mutable {
        // The planner works on the settings captured by the function and advances the rotation in
        // them, so the function must be mutable. Changes made in the window during the run do not
        // reach this copy, and row stays valid for it even if the list changes.
        TSchedulePlanner planner(settings, env, *observer);
        planner.RunSchedule(row, options);
      },
      [this] {
        TakeStoredPositions(FSetup.IniName, FSettings.Schedules, FOrigins);
        btnStart->setEnabled(true);
      });
}

bool THauptForm::Running() const
{
  return FRun->Running();
}

void THauptForm::btInfoClick()
{
  InfoMessageAt(rgMode->mapToGlobal(QPoint(0, 0)), GetProgramInfoText(FSetup.TnPath, QString(), 3),
                TDefaultMonitor::dmMainForm);
}

// F11 shows help for the focused control. The name field has no tool tip, so its label "Name:" is
// shown; the check box for silent operation has neither a tool tip nor a label, so no box appears.
// Other keys go on to the base class.
void THauptForm::keyPressEvent(QKeyEvent* event)
{
  if (event->key() != Qt::Key_F11) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The focused control's hint, or the caption of an edit's label.
  QWidget* focused = focusWidget();
  QString hint = focused ? focused->toolTip() : QString();
  if (hint.isEmpty() && focused)
    for (QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == focused)
        hint = label->text();
  if (!hint.isEmpty())
    ShowMessageByType(hint, TMsgDialogType::mdtCustom);
  event->accept();
}

void THauptForm::closeEvent(QCloseEvent* event)
{
  // The main program started goes on; the planner ends after it.
  if (FRun->HoldClose(event))
    return;
  const QPoint place = pos();
  FSettings.Left = place.x();
  FSettings.Top = place.y();
  // Must come before saving. A scheduled run may have advanced a position since the window read
  // the file, and writing the older position back would make the planner repeat a step.
  TakeStoredPositions(FSetup.IniName, FSettings.Schedules, FOrigins);
  try {
    SaveAlmanorSettings(FSetup.IniName, FSettings);
  } catch (const Exception& e) {
    // A failed save is reported, but it does not keep the window open.
    ErrorMessage(e.Message());
  }
  event->accept();
}

}  // namespace almanor
