/*
 * Runs the wizard as one modal call. Execute resets the reused controls, settles which task is
 * edited, fills the pages from its definition and shows the dialog; after acceptance it writes the
 * controls back and registers the task. The definition is either FNewTask, which this object owns,
 * or the registered task at FTaskIndex, and Definition() picks between them, so one of the two has
 * to be set before it is called. The Next and Back buttons walk two nested stacks: pcMain holds
 * the program and schedule pages, and pcSteps, inside the schedule part, ends with the account
 * page. Nothing is registered while the pages are open, because accept() merely ends exec().
 */
#include "scheduling/forms/TaskSchedDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/SchedWizard.h"
#include "scheduling/TaskXml.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/ErrorActionDlg.h"
#include "scheduling/forms/SelSchedTaskDlg.h"
#include "scheduling/forms/TaskListMarks.h"
#include "ui/DialogKit.h"
#include "ui/InputTextDialog.h"
#include "ui/NumberEdit.h"
#include "ui/RadioGroup.h"
#include "ui/ShellDirDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString HelpTopic = QStringLiteral("tn-sched.html");
const QString Crlf = QStringLiteral("\r\n");

// Returns the pointer with its own type, so a control can be created, named and assigned to its
// typed member in one expression.
template <class W>
W* Named(W* widget, const char* name)
{
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Item order matters to the callers: ShowOptions and TakeOptions convert between the current index
// and an enum or number, so moving an item changes what a selection means.
QComboBox* ListBox(QWidget* parent, const char* name, const QStringList& items)
{
  auto* box = Named(new QComboBox(parent), name);
  box->addItems(items);
  return box;
}

}  // namespace

TTaskScheduleDialog::TTaskScheduleDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      RunningProgram(QCoreApplication::applicationFilePath())
{
  setObjectName(QStringLiteral("TaskScheduleDialog"));
  pcMain = Named(new QStackedWidget(this), "pcMain");
  // The two pages are made without a parent; addWidget below hands them to the stack, which then
  // owns them.
  tsProgram = Named(new QWidget, "tsProgram");
  tsSchedule = Named(new QWidget, "tsSchedule");
  pcMain->addWidget(tsProgram);
  pcMain->addWidget(tsSchedule);
  edJobName = Named(new QLineEdit(this), "edJobName");
  edJobName->setReadOnly(true);
  btnBack = Named(new QPushButton(QStringLiteral("Back"), this), "btnBack");
  btnNext = Named(new QPushButton(QStringLiteral("Next"), this), "btnNext");
  btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
  // The schedule pages have to be built before the account page, because BuildAccountPage appends
  // tsUser to pcSteps and nothing earlier in this constructor sets that pointer.
  BuildProgramPage();
  BuildSchedulePages();
  BuildAccountPage();

  auto* name = new QFormLayout;
  name->addRow(new QLabel(QStringLiteral("Name of scheduled task:"), this), edJobName);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnCancel);
  laTimers = Named(new QLabel(this), "laTimers");
  laTimers->setWordWrap(true);
  laTimers->setVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(name);
  layout->addWidget(pcMain, 1);
  layout->addWidget(laTimers);
  layout->addLayout(buttons);
  btnNext->setDefault(true);

  connect(btnNext, &QPushButton::clicked, this, &TTaskScheduleDialog::btnNextClick);
  connect(btnBack, &QPushButton::clicked, this, &TTaskScheduleDialog::btnBackClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The default chooser returns an empty list when the user cancels, and btnTaskClick then adds
  // nothing.
  ChooseTaskFiles = [this](const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileNames(this, title, dir, filter);
  };
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

TTaskScheduleDialog::~TTaskScheduleDialog() = default;

void TTaskScheduleDialog::BuildProgramPage()
{
  laTasks = new QLabel(tsProgram);
  edTasks = Named(new QLineEdit(tsProgram), "edTasks");
  laTasks->setBuddy(edTasks);
  btnTask = Named(new QToolButton(tsProgram), "btnTask");
  btnTask->setText(QStringLiteral("..."));
  btnTask->setToolTip(QStringLiteral("Add backup task"));
  edOptions = Named(new QLineEdit(tsProgram), "edOptions");
  edOptions->setReadOnly(true);
  edOptions->setToolTip(QStringLiteral("Fixed parameters"));
  edUserOptions = Named(new QLineEdit(tsProgram), "edUserOptions");
  edUserOptions->setToolTip(QStringLiteral("User defined parameters"));
  edWorkDir = Named(new QLineEdit(tsProgram), "edWorkDir");
  btWorkDir = Named(new QToolButton(tsProgram), "btWorkDir");
  btWorkDir->setText(QStringLiteral("..."));
  btWorkDir->setToolTip(QStringLiteral("Select backup directory"));
  edIniFile = Named(new QLineEdit(tsProgram), "edIniFile");
  // The positions are cast to TPromptMode in TakeOptions and back in ShowOptions, so this order
  // has to follow that enum.
  cbxPrompt = ListBox(tsProgram, "cbxPrompt",
                      {QStringLiteral("Wait for prompt"), QStringLiteral("Close automatically"),
                       QStringLiteral("Not visible"), QStringLiteral("Wait only on errors"),
                       QStringLiteral("Not visible except on errors")});
  laWait = new QLabel(QStringLiteral("Close after:"), tsProgram);
  reWait = Named(new TRangeEdit(tsProgram), "reWait");
  // The same limits of 1 and 99 are applied again in TakeOptions, which therefore doesn't depend
  // on what the edit currently holds.
  reWait->SetMinValue(1);
  reWait->SetMaxValue(99);
  reWait->setMaximumWidth(reWait->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  udWait = Named(new TNumUpDown(tsProgram), "udWait");
  udWait->SetAssociate(reWait);
  laSecond = new QLabel(QStringLiteral("seconds"), tsProgram);
  cbHide = Named(new QCheckBox(QStringLiteral("No splash screen"), tsProgram), "cbHide");
  // Position 0 has to stay "None": OptionsClick and bbErrorActionClick take an index of 0 or below
  // as no subsequent action. The index is also cast to TSchedEndAction.
  rgEnd = Named(new TRadioGroup(QStringLiteral("Subsequent action"),
                                {QStringLiteral("None"), QStringLiteral("Standby"), QStringLiteral("Hibernate"),
                                 QStringLiteral("Logoff"), QStringLiteral("Shutdown"), QStringLiteral("Restart")},
                                2, tsProgram),
                "rgEnd");
  bbErrorAction = Named(new QPushButton(QStringLiteral("Error handling"), tsProgram), "bbErrorAction");
  // ShowOptions limits the log mode to 0 to 3 to match these four entries; a fifth entry would
  // need that limit raised.
  cbLog = ListBox(tsProgram, "cbLog",
                  {QStringLiteral("As in task"), QStringLiteral("Short"), QStringLiteral("Long"), QStringLiteral("Verbose")});
  cbParallel = Named(new QCheckBox(QStringLiteral("Parallel processing of tasks"), tsProgram), "cbParallel");
  cbxPriority = ListBox(tsProgram, "cbxPriority", {QStringLiteral("Normal"), QStringLiteral("Low"), QStringLiteral("High")});

  auto* grid = new QGridLayout(tsProgram);
  grid->addWidget(laTasks, 0, 0, 1, 3);
  grid->addWidget(edTasks, 1, 0, 1, 2);
  grid->addWidget(btnTask, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Command line parameters:"), tsProgram), 2, 0, 1, 3);
  grid->addWidget(edOptions, 3, 0, 1, 3);
  grid->addWidget(edUserOptions, 4, 0, 1, 3);
  auto* workDir = new QLabel(QStringLiteral("Start in (optional):"), tsProgram);
  workDir->setBuddy(edWorkDir);
  grid->addWidget(workDir, 5, 0, 1, 3);
  grid->addWidget(edWorkDir, 6, 0, 1, 2);
  grid->addWidget(btWorkDir, 6, 2);
  auto* ini = new QLabel(QStringLiteral("Ini file:"), tsProgram);
  ini->setBuddy(edIniFile);
  grid->addWidget(ini, 7, 0);
  grid->addWidget(edIniFile, 7, 1, 1, 2);

  auto* gbStatus = new QGroupBox(QStringLiteral("Status window"), tsProgram);
  auto* status = new QGridLayout(gbStatus);
  status->addWidget(cbxPrompt, 0, 0, 1, 4);
  status->addWidget(laWait, 1, 0);
  status->addWidget(reWait, 1, 1);
  status->addWidget(udWait, 1, 2);
  status->addWidget(laSecond, 1, 3);
  status->addWidget(cbHide, 2, 0, 1, 4);
  auto* gbOther = new QGroupBox(QStringLiteral("Options"), tsProgram);
  auto* other = new QFormLayout(gbOther);
  other->addRow(QStringLiteral("Log mode"), cbLog);
  other->addRow(QStringLiteral("Process priority"), cbxPriority);
  other->addRow(cbParallel);
  auto* end = new QVBoxLayout;
  end->addWidget(rgEnd);
  end->addWidget(bbErrorAction, 0, Qt::AlignLeft);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(gbStatus);
  boxes->addLayout(end);
  boxes->addWidget(gbOther);
  grid->addLayout(boxes, 8, 0, 1, 3);
  grid->setRowStretch(9, 1);
  grid->setColumnStretch(1, 1);

  connect(btnTask, &QToolButton::clicked, this, &TTaskScheduleDialog::btnTaskClick);
  connect(btWorkDir, &QToolButton::clicked, this, &TTaskScheduleDialog::btWorkDirClick);
  connect(bbErrorAction, &QPushButton::clicked, this, &TTaskScheduleDialog::bbErrorActionClick);
  // These signals report user actions: clicked, activated and textEdited are not emitted when code
  // sets a check box, combo box or edit. ShowOptions can thus fill the controls one by one and
  // refresh the command line once at its end.
  connect(cbHide, &QCheckBox::clicked, this, &TTaskScheduleDialog::OptionsClick);
  connect(cbParallel, &QCheckBox::clicked, this, &TTaskScheduleDialog::OptionsClick);
  connect(rgEnd, &TRadioGroup::ItemChanged, this, &TTaskScheduleDialog::OptionsClick);
  connect(cbLog, qOverload<int>(&QComboBox::activated), this, &TTaskScheduleDialog::OptionsClick);
  connect(cbxPriority, qOverload<int>(&QComboBox::activated), this, &TTaskScheduleDialog::OptionsClick);
  connect(reWait, &QLineEdit::textEdited, this, &TTaskScheduleDialog::OptionsClick);
  // The up and down buttons need connections of their own, since textEdited covers typing but not
  // text set by code.
  connect(udWait, &TNumUpDown::upClicked, this, &TTaskScheduleDialog::OptionsClick);
  connect(udWait, &TNumUpDown::downClicked, this, &TTaskScheduleDialog::OptionsClick);
  // The prompt mode affects both the wait controls and the command line, so both are refreshed.
  connect(cbxPrompt, qOverload<int>(&QComboBox::activated), this, [this] {
    UpdateWaitState();
    OptionsClick();
  });
}

void TTaskScheduleDialog::BuildAccountPage()
{
  tsUser = Named(new QWidget, "tsUser");
  leDesc = Named(new QLineEdit(tsUser), "leDesc");
  auto* gbStart = new QGroupBox(QStringLiteral("Start this task:"), tsUser);
  rbLoggedUser = Named(new QRadioButton(QStringLiteral("As logged-on user"), gbStart), "rbLoggedUser");
  rbAnyUser = Named(new QRadioButton(QStringLiteral("As any user with password"), gbStart), "rbAnyUser");
  edUser = Named(new QLineEdit(gbStart), "edUser");
  edPwd = Named(new QLineEdit(gbStart), "edPwd");
  edPwd->setEchoMode(QLineEdit::Password);
  cbRunLevel = Named(new QCheckBox(QStringLiteral("Run with highest privileges"), gbStart), "cbRunLevel");
  // UpdateAccount finds the label of the password row through this layout, so it has to remain a
  // QFormLayout and the direct layout of the group box that holds edPwd.
  auto* start = new QFormLayout(gbStart);
  start->addRow(rbLoggedUser);
  start->addRow(rbAnyUser);
  start->addRow(QStringLiteral("User name:"), edUser);
  start->addRow(QStringLiteral("Password:"), edPwd);
  start->addRow(cbRunLevel);
  auto* layout = new QVBoxLayout(tsUser);
  auto* desc = new QLabel(QStringLiteral("Description:"), tsUser);
  desc->setBuddy(leDesc);
  layout->addWidget(desc);
  layout->addWidget(leDesc);
  layout->addWidget(gbStart);
  layout->addStretch(1);
  // The account page becomes a step of pcSteps; btnNextClick and btnBackClick recognise it by its
  // pointer, not by its position.
  pcSteps->addWidget(tsUser);
  connect(rbLoggedUser, &QRadioButton::clicked, this, &TTaskScheduleDialog::UpdateAccount);
  connect(rbAnyUser, &QRadioButton::clicked, this, &TTaskScheduleDialog::UpdateAccount);
}

QString TTaskScheduleDialog::ActionText() const
{
  return TnActionText(TnAction);
}

// Label, title and error button follow TnAction, so this has to run after each change of it:
// Execute calls it for the caller's kind, and FillDialog again after ShowOptions may have taken
// another kind from the parsed command line.
void TTaskScheduleDialog::SetActionTexts()
{
  switch (TnAction) {
  case TTnAction::paSchedule: laTasks->setText(_("Name of alternating schedule:")); break;
  case TTnAction::paStarter: laTasks->setText(QString()); break;
  case TTnAction::paQuillon: laTasks->setText(_("Thunderbird mail profile:")); break;
  default: laTasks->setText(SafeFormat(_("Tasks (%s):"), {ActionText()})); break;
  }
  setWindowTitle(_("Scheduled Task Wizard") + QStringLiteral(" (") + ActionText() + u')');
  bbErrorAction->setVisible(TnAction == TTnAction::paBackup);
}

// ------------------------------------------------------------ program page

void TTaskScheduleDialog::ResetProgramPage()
{
  ActErr = 0;
  TSchedProgramOptions defaults;
  // ShowOptions copies Kind into TnAction. Without this line the default kind of the record would
  // replace the one Execute was called with.
  defaults.Kind = TnAction;
  ShowOptions(defaults);
}

// Counterpart of TakeOptions. Besides filling the controls it sets the dialog's own state,
// TnAction and ActErr, from the record. The working directory is no part of the record; FillDialog
// sets it separately.
void TTaskScheduleDialog::ShowOptions(const TSchedProgramOptions& o)
{
  TnAction = o.Kind;
  edTasks->setText(TaskFieldText(o.Tasks));
  edUserOptions->setText(o.UserOptions);
  cbHide->setChecked(o.Hide);
  cbParallel->setChecked(o.Parallel);
  cbxPrompt->setCurrentIndex(int(o.Prompt));
  reWait->SetValue(o.Wait);
  ActErr = o.ActErr;
  cbxPriority->setCurrentIndex(int(o.Priority));
  edIniFile->setText(o.IniFile);
  // A log mode outside the list is pulled to the nearest entry: 7 selects index 3, "Verbose", and
  // -1 selects index 0, "As in task".
  cbLog->setCurrentIndex(qBound(0, o.LogMode, 3));
  rgEnd->SetItemIndex(int(o.EndAction));
  // Setting the controls above doesn't trigger their user signals, so the enabled state and the
  // displayed parameters are brought up to date here.
  UpdateWaitState();
  OptionsClick();
}

// Reads the page without changing it, so it serves the parameter preview, the defaults for parsing
// in FillDialog and the final write alike. A list without a selection has index -1, which qMax
// turns into the first entry.
TSchedProgramOptions TTaskScheduleDialog::TakeOptions() const
{
  TSchedProgramOptions o;
  o.Kind = TnAction;
  o.Tasks = TaskFieldEntries(edTasks->text());
  o.UserOptions = edUserOptions->text().trimmed();
  o.Hide = cbHide->isChecked();
  o.Parallel = cbParallel->isChecked();
  o.Prompt = TPromptMode(qMax(0, cbxPrompt->currentIndex()));
  // The value is limited before it is narrowed to int: 0 becomes 1 and 250 becomes 99.
  o.Wait = int(qBound(qint64(1), reWait->Value(), qint64(99)));
  // The error mask has no control on the page; it lives in the member that bbErrorActionClick
  // edits.
  o.ActErr = ActErr;
  o.Priority = TSchedPriority(qMax(0, cbxPriority->currentIndex()));
  o.IniFile = edIniFile->text();
  o.LogMode = qMax(0, cbLog->currentIndex());
  o.EndAction = TSchedEndAction(qMax(0, rgEnd->ItemIndex()));
  return o;
}

// Recomputes the read-only parameter line from the controls. It is for display: WriteAndRegister
// builds the stored arguments anew with BuildArguments.
void TTaskScheduleDialog::OptionsClick()
{
  edOptions->setText(JoinArguments(ComposeOptions(TakeOptions(), false)).trimmed());
  const bool none = rgEnd->ItemIndex() <= 0;
  bbErrorAction->setEnabled(!none);
  // The conditional also guards the button lookup: Button() is called just for an index above 0,
  // never for -1, which would stand for no selection.
  bbErrorAction->setToolTip(none ? QString()
                                 : SafeFormat(_("Disable %s on errors"), {rgEnd->Button(rgEnd->ItemIndex())->text()}));
}

// Asks PromptUsesWait whether the chosen prompt mode has a waiting time and enables edit, buttons
// and both labels together. The number itself is kept while they are disabled.
void TTaskScheduleDialog::UpdateWaitState()
{
  const bool on = PromptUsesWait(TPromptMode(qMax(0, cbxPrompt->currentIndex())));
  for (QWidget* w : {static_cast<QWidget*>(reWait), static_cast<QWidget*>(udWait), static_cast<QWidget*>(laWait),
                     static_cast<QWidget*>(laSecond)})
    w->setEnabled(on);
}

void TTaskScheduleDialog::bbErrorActionClick()
{
  if (rgEnd->ItemIndex() <= 0)
    return;
  // The popup works on a copy, so ActErr and the parameter line stay as they were unless
  // EditErrorActions confirms the change.
  int mask = ActErr;
  // The bottom right corner of the button in screen coordinates is where the popup is anchored.
  const QPoint corner = bbErrorAction->mapToGlobal(QPoint(bbErrorAction->width(), bbErrorAction->height()));
  if (EditErrorActions(corner, rgEnd->Button(rgEnd->ItemIndex())->text(), mask)) {
    ActErr = mask;
    OptionsClick();
  }
}

void TTaskScheduleDialog::btnTaskClick()
{
  const QStringList entries = TaskFieldEntries(edTasks->text());
  const QString first = entries.value(0);
  // The chooser opens where the first task already listed lies if that entry is an absolute path.
  // With a relative entry or an empty field it opens in FPath.
  const QString dir = IsAbsolutePath(first) ? ExtractFilePath(first) : FPath;
  QString kindName;
  switch (TnAction) {
  case TTnAction::paRestore: kindName = _("Restore tasks"); break;
  case TTnAction::paCleanup: kindName = _("Cleanup tasks"); break;
  case TTnAction::paVerify: kindName = _("Verify tasks"); break;
  default: kindName = _("Backup tasks"); break;
  }
  // Qt takes the file pattern from the parentheses, so the extension directly follows the
  // asterisk. The kind's name in front of it is just what the user reads.
  const QString filter = kindName + QStringLiteral(" (*") + TnActionExtension(TnAction) + u')';
  // Chosen files are added after the entries already present, expressed relative to FPath, and the
  // whole field is rewritten. A cancelled chooser leaves the list of entries unchanged.
  QStringList added = entries;
  for (const QString& file : ChooseTaskFiles(_("Select tasks to be executed"), dir, filter))
    added << MakeRelativePath(FPath, file);
  edTasks->setText(TaskFieldText(added));
}

void TTaskScheduleDialog::btWorkDirClick()
{
  const QString home = ExtractFilePath(RunningProgram);
  // dir goes in as the starting folder and comes back as the chosen one. An empty field starts at
  // the running program's folder, and the edit is changed only after a confirmed choice.
  QString dir = edWorkDir->text().isEmpty() ? home : edWorkDir->text();
  if (ChooseDirectory(_("Select backup directory"), true, true, home, dir)) {
    edWorkDir->setText(dir);
    edWorkDir->setToolTip(dir);
  }
}

// Guards the step from the program page to the schedule. An empty list is refused for every kind
// except the starter. For the planner's schedule, the mail profile and the starter, the entries
// are not checked as files; for the other kinds each entry must resolve to an existing file, and
// the first missing one is reported and ends the check.
bool TTaskScheduleDialog::ValidateTasks()
{
  const QStringList entries = TaskFieldEntries(edTasks->text());
  if (entries.isEmpty() && TnAction != TTnAction::paStarter) {
    ErrorMessage(_("No tasks specified!"));
    return false;
  }
  if (TnAction == TTnAction::paSchedule || TnAction == TTnAction::paQuillon || TnAction == TTnAction::paStarter)
    return true;
  for (const QString& entry : entries) {
    // The entry is first completed for the kind of action and FPath, so the message shows the full
    // name that was looked for rather than the text typed.
    const QString file = CompletedTaskFile(TnAction, FPath, entry);
    if (!QFileInfo(file).isFile()) {
      ErrorMessage(_("File not found:") + Crlf + file);
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ account page

void TTaskScheduleDialog::UpdateAccount()
{
  // Switches the account fields between the two ways to start. For the logged-on user the name is
  // overwritten with the current account and locked, and the password row disappears; for another
  // user the name stays as it is and becomes editable.
  const bool logged = rbLoggedUser->isChecked();
  if (logged)
    edUser->setText(GetDomainUserName());
  edUser->setEnabled(!logged);
  edPwd->setVisible(!logged);
  // The label was created by addRow and has no member, so it is looked up through the form.
  // Without this the word "Password:" would remain beside a hidden edit.
  if (auto* form = qobject_cast<QFormLayout*>(edPwd->parentWidget()->layout()))
    if (QWidget* label = form->labelForField(edPwd))
      label->setVisible(!logged);
  laUser->setText(edUser->text());
}

// Refuses just the combination of all three conditions. Choosing the password option with one's
// own account name passes, and so does another account in an elevated process. On refusal
// btnNextClick returns without accept(), so the user can correct the name.
bool TTaskScheduleDialog::ValidateAccount()
{
  // A task of another account runs only from the administrator's store,
  // and a password is never kept for it.
  if (rbAnyUser->isChecked() && IsOtherAccount(edUser->text()) && !IsProcessElevated()) {
    ErrorMessage(_("Only the administrator (root) can schedule a task that runs as another user."));
    return false;
  }
  return true;
}

// ------------------------------------------------------------ page flow

void TTaskScheduleDialog::btnNextClick()
{
  btnBack->setEnabled(true);
  if (pcMain->currentWidget() == tsProgram) {
    if (!ValidateTasks())
      return;
    // The program page is left only after ValidateTasks has agreed. The second stack, pcSteps, is
    // handled by the later clicks on the same button.
    pcMain->setCurrentWidget(tsSchedule);
    ShowSchedulePage();
    return;
  }
  if (pcSteps->currentWidget() != tsUser) {
    pcSteps->setCurrentWidget(tsUser);
    // The cycle can't be changed while the account page is in front; btnBackClick enables it again
    // when it returns to the schedule.
    rgCycle->setEnabled(false);
    btnNext->setText(_("Done"));
    // isVisible() also depends on the page being the current one, so this test comes after the
    // switch. It is false for the logged-on user, whose password row UpdateAccount has hidden.
    if (edPwd->isVisible())
      edPwd->setFocus();
    return;
  }
  if (!ValidateAccount())
    return;
  // The name may have been typed after the last UpdateAccount, so the copy on the schedule page is
  // refreshed before the dialog closes.
  laUser->setText(edUser->text());
  accept();
}

void TTaskScheduleDialog::btnBackClick()
{
  // The account page is tested first because it lies inside tsSchedule: from there Back leads to
  // the schedule step, and a second click leads to the program page. Without a program page the
  // schedule is the first step, so Back is disabled on arrival.
  if (pcSteps->currentWidget() == tsUser) {
    btnBack->setEnabled(ShowProgPage);
    rgCycle->setEnabled(true);
    pcSteps->setCurrentWidget(CyclePage());
  } else if (ShowProgPage) {
    btnBack->setEnabled(false);
    pcMain->setCurrentWidget(tsProgram);
  }
  // The account page changed this button to "Done"; each step back leaves that page or lies before
  // it, so "Next" is right again.
  btnNext->setText(_("Next"));
}

// Keys are offered in turn to the help call, to the hint handler and then to QDialog, which
// supplies Escape and Enter. A key that was handled isn't passed on, and F1 with a modifier
// doesn't open the help.
void TTaskScheduleDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelpTopic(HelpTopic);
    return;
  }
  if (HandleKitHintKey(this, event, true))
    return;
  QDialog::keyPressEvent(event);
}

// ------------------------------------------------------------ Execute

TModalResult TTaskScheduleDialog::Execute(int index, TTnAction kind, const QString& path, const QString& task,
                                          const QString& options, int& taskNr, int& trgNr, bool retry)
{
  // Trigger 0, the task's first one, is edited. If an existing task has no triggers, the full
  // version turns this into -1, a new trigger.
  return Execute(index, 0, kind, path, task, options, taskNr, trgNr, retry);
}

TModalResult TTaskScheduleDialog::Execute(int index, TTnAction kind, const QString& path, const QString& task,
                                          const QString& options, bool retry)
{
  int taskNr = 0, trgNr = 0;
  return Execute(index, 0, kind, path, task, options, taskNr, trgNr, retry);
}

// Resolves the definition afresh on every call, with a new task taking precedence over a
// registered one. Without FNewTask it needs a valid FTaskIndex. The caller doesn't own the result,
// and for a new task the pointer ends with the next FNewTask.reset().
TScheduledTask* TTaskScheduleDialog::Definition() const
{
  if (FNewTask)
    return FNewTask.get();
  return TaskSchedule()->TaskFolder()->Tasks(FTaskIndex)->Definition();
}

TModalResult TTaskScheduleDialog::Execute(int index, int trgIndex, TTnAction kind, const QString& path,
                                          const QString& task, const QString& options, int& taskNr, int& trgNr,
                                          bool retry)
{
  taskNr = 0;
  if (!IsAvailable()) {
    ErrorMessage(_("Scheduled tasks are not available on this computer!"));
    return TModalResult::mrCancel;
  }
  FPath = path.isEmpty() ? QString() : AddPathDelimiter(path);
  btnBack->setEnabled(false);
  TnAction = kind;
  // The dialog object is used for many calls, so everything that a former call could have left
  // behind is cleared before a task is chosen. FTaskIndex = -1 is what tells the code below that
  // no registered task has been settled yet.
  FTask = task;
  FArguments.clear();
  FNewTask.reset();
  FImported = index == -2;
  FTaskIndex = -1;
  ShowProgPage = kind != TTnAction::paStarter && kind != TTnAction::paQuillon;
  pcMain->setCurrentWidget(ShowProgPage ? tsProgram : tsSchedule);
  pcSteps->setCurrentIndex(0);
  rgCycle->setEnabled(true);
  btnNext->setText(_("Next"));
  SetActionTexts();

  TModalResult result = TModalResult::mrCancel;
  if (index > 0) {
    // Callers count from 1, the folder from 0: index 3 edits the task at position 2. FTaskIndex
    // has to be set before Definition() is used two lines further down.
    FTaskIndex = index - 1;
    FTaskName = TaskSchedule()->TaskFolder()->Tasks(FTaskIndex)->TaskName();
    if (Definition()->TriggerCount() == 0)
      trgIndex = -1;
  } else if (index == 0) {
    // mrNone means carry on, either with the task just picked or, if FTaskIndex is still -1, with
    // a new one. Other results except mrOk go straight back to the caller.
    result = ChooseTask(index, trgIndex, taskNr, trgNr);
    if (result != TModalResult::mrOk && result != TModalResult::mrNone)
      return result;
  }
  // Reached for index -1 and -2, and for index 0 when the user agreed to create a task. Afterwards
  // either FNewTask is set or the name led to a registered task and FTaskIndex is set.
  if (FTaskIndex < 0) {
    result = PrepareNewTask(index, task, options, trgIndex);
    if (result != TModalResult::mrOk)
      return result;
    // A fresh definition has to be loaded into the controls, which a retry would skip. The retry
    // survives only if the name turned out to belong to a registered task.
    retry = retry && !FNewTask;
  }
  // The import question is asked only for a definition really read from a file. With index -2 and
  // a name that already exists, FNewTask is null and the registered task is edited without it.
  const bool canEditHere = !FNewTask || index != -2 || ConfirmImport();
  if (!canEditHere) {
    FNewTask.reset();
    return TModalResult::mrCancel;
  }
  result = TModalResult::mrOk;
  FTrgIndex = trgIndex;
  FillDialog(trgIndex, retry, result);
  if (result != TModalResult::mrOk) {
    FNewTask.reset();
    return result;
  }
  // Both positions are set before the dialog opens, so a cancelled call reports them too.
  // WriteAndRegister replaces them with the final ones.
  taskNr = FTaskIndex;
  trgNr = trgIndex;
  // The task is stored all the same; the user learns that it will not
  // start by itself before relying on it.
  ShowTimerNotice(laTimers);
  // A dialog that may not be shown counts as cancelled. Either way the new definition is dropped
  // and a typed password is removed from the edit, because the controls outlive the call.
  if (!KitDialogMayShow(windowTitle()) || exec() != QDialog::Accepted) {
    FNewTask.reset();
    edPwd->clear();
    return TModalResult::mrCancel;
  }
  return WriteAndRegister(taskNr, trgNr);
}

// Translates the result of the selection list for Execute. A picked task sets FTaskIndex, its name
// and the trigger and gives mrNone. If none is found, the starter ends with an error and mrNo,
// while the other kinds may go on to a new task, again with mrNone but with FTaskIndex left at -1.
TModalResult TTaskScheduleDialog::ChooseTask(int, int& trgIndex, int& taskNr, int& trgNr)
{
  int selected = -1, trg = 0;
  const TModalResult r =
      SelectScheduledTask(ActionText(), TaskSchedule(), ExtractFileName(RunningProgram), selected, trg);
  switch (r) {
  case TModalResult::mrOk:
    FTaskIndex = selected;
    FTaskName = TaskSchedule()->TaskFolder()->Tasks(selected)->TaskName();
    trgIndex = trg;
    return TModalResult::mrNone;
  case TModalResult::mrNo: {
    const QString none = SafeFormat(_("No scheduled tasks using %s found!"), {TnActionProgram(TnAction)});
    if (TnAction == TTnAction::paStarter) {
      ErrorMessage(none);
      return TModalResult::mrNo;
    }
    return ConfirmMessage(none + Crlf + _("Create new task?")) ? TModalResult::mrNone : TModalResult::mrCancel;
  }
  case TModalResult::mrYes: return TModalResult::mrYes;
  default:
    taskNr = selected;
    trgNr = 0;
    return TModalResult::mrCancel;
  }
}

TModalResult TTaskScheduleDialog::PrepareNewTask(int index, const QString& task, const QString& options,
                                                 int& trgIndex)
{
  const bool import = index == -2;
  QString name = DefaultScheduledTaskName(import ? TTnAction::paBackup : TnAction, task);
  const QStringList args = InitialTaskArguments(TnAction, FPath, task, options);
  TTaskFolder* folder = TaskSchedule()->TaskFolder();
  TaskSchedule()->Refresh();
  // The folder is fetched again after the refresh, so the lookups below don't rely on the earlier
  // pointer still being valid.
  folder = TaskSchedule()->TaskFolder();
  int existing = folder->IndexOfTask(name);
  // The starter and the planner's schedule use their default name unasked. Other kinds ask for
  // one, unless the default name already exists, in which case the question about editing that
  // task follows directly.
  if (existing < 0 && TnAction != TTnAction::paStarter && TnAction != TTnAction::paSchedule) {
    for (;;) {
      if (!AskText(MainFormCenter, ActionText(), _("Name of new scheduled task:"), false, name))
        return TModalResult::mrCancel;
      if (IsValidTaskName(name))
        break;
      ErrorMessage(UntitledText(_("Task Scheduler") + Crlf +
                                SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                                           {name, QStringLiteral("* ? < > : \" / \\ |")})));
    }
    // The user may have typed another name than the one looked up before, and that name may be
    // taken.
    existing = folder->IndexOfTask(name);
  }
  if (existing >= 0) {
    if (!ConfirmMessage(SafeFormat(_("Task \"%s\" already exists - edit?"), {folder->Tasks(existing)->TaskName()})))
      return TModalResult::mrCancel;
    // Agreeing to edit leaves FNewTask null, so the registered definition is used, and for an
    // import the file isn't read at all. Its first trigger is edited, or a new one is added if it
    // has none.
    FTaskIndex = existing;
    FTaskName = folder->Tasks(existing)->TaskName();
    trgIndex = Definition()->TriggerCount() > 0 ? 0 : -1;
    return TModalResult::mrOk;
  }
  FTaskName = name;
  try {
    FNewTask = TaskSchedule()->NewTask();
    if (import) {
      // The file passes through ReadImportedTaskFile and is written out as XML again before the
      // new task takes it over. An exception from any of these steps ends in the handler below,
      // which drops the half-made task.
      FNewTask->SetXmlText(TaskDefinitionToXml(ReadImportedTaskFile(task)));
      trgIndex = FNewTask->TriggerCount() > 0 ? 0 : -1;
    } else {
      SetNewTaskFields(*FNewTask, RunningProgram, args);
      trgIndex = -1;
    }
  } catch (const Exception& e) {
    FNewTask.reset();
    ErrorMessage(_("Error creating new scheduled task!") + Crlf + QStringLiteral("- ") + e.Message());
    return TModalResult::mrCancel;
  }
  // These kinds have no program page from which the arguments could be rebuilt. They are kept
  // here, and WriteAndRegister stores them as they are.
  if (TnAction == TTnAction::paStarter || TnAction == TTnAction::paQuillon)
    FArguments = args;
  return TModalResult::mrOk;
}

// Runs before FillDialog, so the run-level check box shows the outcome. A No to the first question
// gives up the import; a No to the second continues it with the run level lowered in FNewTask.
bool TTaskScheduleDialog::ConfirmImport()
{
  const TImportSummary s = SummarizeImportedTask(*FNewTask);
  if (!ConfirmMessage(SafeFormat(_("The task file \"%s\" holds this task:"), {ExtractFileName(FTask)}) + Crlf + s.Text +
                      Crlf + Crlf + _("Edit it as a new scheduled task?")))
    return false;
  if (s.HighestRunLevel && !ConfirmMessage(_("The imported task asks to run with highest privileges.") + Crlf +
                                           _("Keep the highest privileges?")))
    FNewTask->SetHighestRunLevel(false);
  return true;
}

void TTaskScheduleDialog::FillDialog(int trgIndex, bool retry, TModalResult& result)
{
  TScheduledTask* def = Definition();
  edJobName->setText(FTaskName);
  const int exec = def->IndexOfNextExecAction(0);
  // A definition without a program action gets one here, so the code below has an action to read
  // from in either case.
  TTaskAction* action = exec >= 0 ? def->Actions(exec) : def->NewAction(TTaskActionType::taExec);
  // A task that runs another program keeps its command line as it stands:
  // the program page reads only the suite's options and task files.
  if (ShowProgPage && !action->Path().isEmpty() && !IsSuiteProgram(action->Path())) {
    ShowProgPage = false;
    pcMain->setCurrentWidget(tsSchedule);
  }
  // A retry skips all loading: the controls still hold what the user entered before the failed
  // registration.
  if (!retry) {
    // Both resets come first because TakeOptions and TakeSchedule below read the controls as the
    // starting values for parsing. Whatever the command line or trigger leaves unsaid would
    // otherwise come from the task edited before.
    ResetProgramPage();
    ResetSchedule(NowDateTime());
    leDesc->setText(def->Description());
    (def->LogonType() == TLogonType::ltToken || def->LogonType() == TLogonType::ltNone ? rbLoggedUser : rbAnyUser)
        ->setChecked(true);
    edUser->setText(def->UserId().isEmpty() ? GetDomainUserName() : def->UserId());
    // Checking a radio button in code doesn't emit clicked, so the dependent fields are set by
    // hand. It follows the user name because, for the logged-on user, it replaces that name with
    // the current account.
    UpdateAccount();
    cbRunLevel->setChecked(def->HighestRunLevel());
    edWorkDir->setText(action->WorkingDirectory());
    edWorkDir->setToolTip(action->WorkingDirectory());
    if (ShowProgPage) {
      TSchedProgramOptions o = TakeOptions();
      o.Tasks.clear();
      o.UserOptions.clear();
      ParseOptions(o, action->ArgumentList(), FPath);
      if (FNewTask && !FImported) {
        // The first arguments of a new task name no switches: keep the defaults.
        o.Hide = true;
        o.Parallel = false;
      }
      ShowOptions(o);
      SetActionTexts();
    } else if (FArguments.isEmpty()) {
      // The arguments of a starter or mail profile may already have been set by PrepareNewTask.
      // Otherwise the existing command line is kept, to be written back unchanged.
      FArguments = action->ArgumentList();
    }
    ReadTaskConditions(*def, AdvSet);
    // Tasks marked with a compatibility level below Vista are raised to the level of this system;
    // higher levels are left alone.
    if (def->Settings().Compatibility() < TTaskCompatibility::tcVista)
      def->Settings().SetCompatibility(GetSystemCompatibility());
    if (trgIndex >= 0 && trgIndex < def->TriggerCount()) {
      TScheduleValues values = TakeSchedule();
      if (!ReadSchedule(*def->Triggers(trgIndex), NowDateTime(), values)) {
        ErrorMessage(SafeFormat(_("The trigger mode \"%s\" is not supported by Tarnwick.\r\nPlease change it in the "
                                  "task's file in the scheduler's folder!"),
                                {def->Triggers(trgIndex)->TriggerTypeAsString()}));
        // Execute checks this result and returns before the dialog is shown, so a trigger that the
        // pages can't represent is not overwritten.
        result = TModalResult::mrCancel;
        return;
      }
      // These five conditions belong to the task and were read by ReadTaskConditions, whereas
      // ReadSchedule fills values from one trigger. They are merged so that ShowSchedule receives
      // the task's conditions together with the trigger's settings.
      const TAdvancedSettings conditions = AdvSet;
      values.Adv.ReRun = conditions.ReRun;
      values.Adv.PowerOnly = conditions.PowerOnly;
      values.Adv.StopBattery = conditions.StopBattery;
      values.Adv.WakeUp = conditions.WakeUp;
      values.Adv.NetworkOnly = conditions.NetworkOnly;
      ShowSchedule(values);
      // The ordinal's text ends in a blank of its own.
      laTrigger->setText(OrdinalStr(trgIndex + 1).trimmed() + u' ' + _("Schedule"));
    } else {
      laTrigger->setText(_("New schedule"));
    }
  }
  // Also needed on a retry, where none of the loading above has refreshed the line.
  edOptions->setText(JoinArguments(ComposeOptions(TakeOptions(), false)).trimmed());
}

// Copies the controls into the definition and hands it to the scheduler. The definition is changed
// in place, so a failure has to undo that: a new task is discarded, a registered one is reloaded
// from the folder.
TModalResult TTaskScheduleDialog::WriteAndRegister(int& taskNr, int& trgNr)
{
  TScheduledTask* def = Definition();
  def->SetDescription(leDesc->text());
  def->SetUserData(TnActionUserData(TnAction, FTask));
  // FillDialog checks the logged-on option for both ltToken and ltNone, so a task loaded with
  // ltNone is stored with ltToken; the other option stores ltPassword.
  def->SetLogonType(rbLoggedUser->isChecked() ? TLogonType::ltToken : TLogonType::ltPassword);
  def->SetHighestRunLevel(cbRunLevel->isChecked());
  const TScheduleValues values = TakeSchedule();
  WriteTaskConditions(*def, values.Adv);
  const int exec = def->IndexOfNextExecAction(0);
  TTaskAction* action = exec >= 0 ? def->Actions(exec) : def->NewAction(TTaskActionType::taExec);
  // Only the suite's own programs follow the program that edits the task.
  action->SetPath(SuiteProgramPath(action->Path(), RunningProgram));
  action->SetWorkingDirectory(edWorkDir->text());
  // With a program page the command line is rebuilt from the controls. Without one the stored
  // arguments go back untouched, which is what preserves the command line of a program outside the
  // suite.
  if (ShowProgPage)
    action->SetArgumentList(BuildArguments(TakeOptions(), FPath));
  else
    action->SetArgumentList(FArguments);
  // An FTrgIndex of -1 stands for a new trigger. The index of the written trigger is taken from
  // the result, since it need not be the one passed in. A failed replacement is reported, but the
  // registration still goes ahead.
  const TScheduleWrite written = WriteSchedule(*def, FTrgIndex, values);
  if (written.ReplaceFailed)
    ErrorMessage(SafeFormat(_("Could not delete trigger (%u)\r\nTask: "), {FTrgIndex}) + FTaskName);
  trgNr = written.TriggerIndex;
  TTaskFolder* folder = TaskSchedule()->TaskFolder();
  const QString password = edPwd->text();
  // The edit is emptied before registering, so the password doesn't stay in the control whether
  // the call succeeds or fails. On a retry it has to be typed again.
  edPwd->clear();
  const int registered = folder->RegisterTask(FTaskName, *def, edUser->text(), password);
  if (registered >= 0) {
    FNewTask.reset();
    taskNr = registered;
    return TModalResult::mrOk;
  }
  const quint32 code = folder->ErrorCode();
  // mrRetry tells the caller that the input can be corrected in another call with retry set, which
  // keeps the controls. Comparing the low 16 bits lets a code such as 0x80070057 match like a
  // plain 87, since 0x57 is 87.
  const TModalResult result =
      IsAccountError(code) || (code & 0xFFFF) == 87 ? TModalResult::mrRetry : TModalResult::mrCancel;
  ErrorMessage(_("Could not create or modify scheduled task!") + Crlf + SchedErrorText(qint32(code)) +
               QStringLiteral(" - ") + folder->ErrorMessage());
  // The message above has to be built first, because it takes its text from the folder that is
  // refreshed here.
  if (FNewTask)
    FNewTask.reset();
  else
    folder->Refresh();
  return result;
}
