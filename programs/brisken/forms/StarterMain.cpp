/*
 * Runs the starter's main window, in which groups of backup tasks are edited, saved and started.
 * FSettings.Groups holds the data and the controls show one group of it, the one at FTaskIndex:
 * ShowGroup copies that group into the controls and StoreGroup copies them back, so StoreGroup has
 * to come before the data is read or another group is shown. Starting a group or the task editor
 * goes through StartRun, which allows one run at a time and reports through a queued observer.
 * Message boxes and file dialogs are reached through Prompts, a set of function objects.
 */
#include "foundation/MsgTypes.h"
#include "programs/common/forms/LogViewerArgs.h"
#include "programs/brisken/forms/StarterMain.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Translation.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/DesktopUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/WindowHelpers.h"
#include "programs/brisken/forms/AppDlg.h"
#include "programs/brisken/forms/BriskenMailDlg.h"
#include "programs/brisken/forms/ShortcutDlg.h"
#include "scheduling/SchedTaskLookup.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "foundation/StringList.h"
#include "ui/EditListDialog.h"
#include "ui/InputTextDialog.h"
#include "ui/JobThread.h"
#include "programs/common/forms/WindowRun.h"
#include "ui/PrinterSettings.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace brisken {

namespace {

// Seconds put into reDelay when the delay is switched on while it is still 0; see the cbDelay
// handler in Connect.
constexpr int DefaultStartDelay = 20;
const QString HelpTopic = QStringLiteral("tn-starter.html");

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint = QString())
{
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  if (!hint.isEmpty())
    b->setToolTip(hint);
  return b;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text)
{
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

TRangeEdit* Range(QWidget* parent, const char* name, int min, int max, const QString& hint)
{
  auto* r = new TRangeEdit(parent);
  r->setObjectName(QString::fromLatin1(name));
  r->SetMinValue(min);
  r->SetMaxValue(max);
  r->setToolTip(hint);
  // Room for five digits plus 24 pixels, enough for the largest limit used here, 3600.
  r->setMaximumWidth(r->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 24);
  return r;
}

// The task list's check boxes: a style whose box frame vanishes on the
// list's background (the dark one draws it in the background's own colour)
// gets a frame that stands out, so that an unticked task shows its box.
class TTaskItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Lets the standard delegate draw the whole item first and then, if needed, draws a frame over
  // its check box. The style itself is not changed.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The flags are known only after initStyleOption has read the item's data; an item without a
    // check state has no box to frame.
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator))
      return;
    const QColor base = opt.palette.color(QPalette::Base);
    // An estimate of the frame colour, derived from the window colour. With a contrast to the
    // background of 1.5 or more it counts as visible and the style's own box stays; at 1.1, say,
    // the extra frame is drawn.
    const QColor frame = opt.palette.color(QPalette::Window).darker(140).lighter(110);
    if (ContrastRatio(frame, base) >= 1.5)
      return;
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
    // The painter is shared with the items drawn after this one, so pen and brush have to be put
    // back.
    painter->save();
    painter->setPen(ReadableColor(opt.palette.color(QPalette::Mid), base, 3.0));
    painter->setBrush(Qt::NoBrush);
    // With a one pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so a box of 16 by 16 is passed as 15 by 15 to keep the line inside.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

// Errors of a run from the window go to boxes; its log lines nowhere.
class TWindowRunObserver : public TGroupRunObserver {
public:
  // Only a reference to the prompts is kept, so they must outlive the observer.
  explicit TWindowRunObserver(const TStarterPrompts& prompts) : FPrompts(prompts) {}
  void LogLine(const QString&, int) override {}
  // A question becomes an error box and is answered with Ok whatever it asks; the window offers no
  // other answer to a run.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    FPrompts.Error(question.Text);
    button = TModalResult::mrOk;
    return TJobAnswer::Ok;
  }
  bool Unattended() const override { return false; }

private:
  const TStarterPrompts& FPrompts;
};

using TQueuedRun = TQueuedObserver<TGroupRunObserver, TWindowRunObserver>;

}  // namespace

// Connects the prompts with the real dialogs. The file and folder choosers report a cancelled
// dialog as an empty string or list, which the click handlers test for.
TStarterPrompts DefaultStarterPrompts()
{
  TStarterPrompts p;
  p.AskText = [](const QString& title, const QString& label, QString& text) {
    return AskText(MainFormCenter, title, label, false, text);
  };
  p.SelectTasks = [](const QString& title, const QString& folder) {
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, folder,
                                         SafeFormat(_("Backup tasks (*.%s);;All files (*)"), {QStringLiteral("buj")}));
  };
  p.Confirm = [](const QString& question) { return ConfirmMessage(question); };
  // Texts hold names from outside, and a bar would start a title.
  p.Error = [](const QString& text) { ErrorMessage(UntitledText(text)); };
  p.SelectLog = [](const QString& title, const QString& folder) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, folder,
                                        SafeFormat(_("Log files (*.%s);;All files (*)"), {QStringLiteral("log")}));
  };
  // ChooseDirectory changes dir in place, so the result is taken only when it returns true;
  // otherwise the caller gets an empty string instead of the start folder.
  p.ChooseDir = [](const QString& title, const QString& start, const QString& home) {
    QString dir = start;
    return ChooseDirectory(title, true, false, home, dir) ? dir : QString();
  };
  p.Help = [](const QString& topic) { ShowHelpTopic(topic); };
  p.Info = [](const QPoint& at, const QString& text) { InfoMessageAt(at, text, TDefaultMonitor::dmMainForm); };
  p.Notice = [](const QString& text) { ShowMessageByType(text, TMsgDialogType::mdtCustom); };
  // Each name travels with a number, the group's index before editing, so that bbEditGroupsClick
  // can find the old group again after a rename or a move. If the dialog returns false, groups is
  // left unchanged.
  p.EditGroups = [](QList<QPair<QString, int>>& groups, int& index) {
    TStringList list;
    for (const auto& [name, group] : groups)
      list.Add(name, group);
    if (!EditListEntries(MainFormCenter, _("Edit group list"), _("Backup groups"), list, true, true, index))
      return false;
    groups.clear();
    for (int i = 0; i < list.Count(); ++i)
      groups.append({list.Strings(i), list.Objects(i).toInt()});
    return true;
  };
  return p;
}

// The controls must exist before Connect, and both steps come before ShowGroup fills the window.
// An empty group list gets one new group, so that there is something to show. The rows of cbTasks
// follow FSettings.Groups one to one, which lets a row number serve as the group index.
TMainForm::TMainForm(const TStarterSetup& setup, TBriskenSettings settings, QWidget* parent)
    : QWidget(parent), Prompts(DefaultStarterPrompts()), FSetup(setup), FSettings(std::move(settings)),
      FMailDialog(std::make_unique<TMailDialog>(this)), FShortcutDialog(std::make_unique<TShortcutDialog>(this)),
      FTaskScheduleDialog(std::make_unique<TTaskScheduleDialog>(this)), FAppDialog(std::make_unique<TAppDialog>(this)),
      FRun(std::make_unique<TWindowRun>(*this))
{
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(_("Start Tarnwick under different user account"));
  BuildControls();
  Connect();
  FMailDialog->LoadFromIni(FSetup.Files.MainIniName);
  FAppDialog->LoadFromIni(FSetup.Files.IniName, QStringLiteral("Applications"));
  // The dialog is given a scheduler only if there is one and its status is 0 or above;
  // SchedulerReady uses the same status for its error text.
  if (FSetup.Scheduler && FSetup.SchedulerStatus >= 0)
    FTaskScheduleDialog->InitTaskScheduler(FSetup.Scheduler);
  FTaskScheduleDialog->RunningProgram = StarterProgram();
  if (FSettings.Groups.empty())
    FSettings.Groups.emplace_back(_("New group"));
  for (const TTaskProperties& g : FSettings.Groups)
    cbTasks->addItem(g.Desc);
  // setChecked does not emit clicked, so cbMailClick does not open the mail dialog here.
  cbMail->setChecked(FSettings.Mail.Enabled);
  ShowGroup(FSettings.CurrentGroup());
  if (FSettings.Placed)
    move(StoredWindowPlace(QPoint(FSettings.Left, FSettings.Top), sizeHint()));
}

// Defaulted here, where the types behind the unique_ptr members are complete, as their deleters
// need.
TMainForm::~TMainForm() = default;

// Creates the widgets and their layout; the group's values come later from ShowGroup. The buddies
// set on the labels also serve FocusedControlHint, which finds the description of a line edit
// through them.
void TMainForm::BuildControls()
{
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  auto* groupLabel = new QLabel(_("Group name:"), this);
  cbTasks = new QComboBox(this);
  cbTasks->setObjectName(QStringLiteral("cbTasks"));
  cbTasks->setMaxVisibleItems(15);
  cbTasks->setToolTip(_("Group name"));
  groupLabel->setBuddy(cbTasks);
  bbNewGroup = Button(this, "bbNewGroup", _("Add new group"));
  bbEditGroups = Button(this, "bbEditGroups", _("Edit group list"));
  top->addWidget(groupLabel, 0, 0);
  top->addWidget(cbTasks, 0, 1);
  top->addWidget(bbNewGroup, 0, 2);
  top->addWidget(bbEditGroups, 0, 3);
  top->setColumnStretch(1, 1);
  layout->addLayout(top);

  auto* tasksLabel = new QLabel(_("Backup tasks:"), this);
  lbTasks = new QListWidget(this);
  lbTasks->setObjectName(QStringLiteral("lbTasks"));
  lbTasks->setToolTip(_("Selected backup tasks"));
  lbTasks->setItemDelegate(new TTaskItemDelegate(lbTasks));
  tasksLabel->setBuddy(lbTasks);
  bbAddTask = Button(this, "bbAddTask", _("Add"), _("Add backup task to list"));
  bbRemTask = Button(this, "bbRemTask", _("Remove"), _("Remove backup task from list"));
  UpBtn = Button(this, "UpBtn", _("Up"), _("Move backup task one up"));
  DownBtn = Button(this, "DownBtn", _("Down"), _("Move backup task one down"));
  bbEdit = Button(this, "bbEdit", _("Edit"), _("Edit backup task"));
  bbShowTnLog = Button(this, "bbShowTnLog", _("Task log"), _("Show backup log file"));
  auto* taskButtons = new QVBoxLayout;
  for (QPushButton* b : {bbAddTask, bbRemTask, UpBtn, DownBtn, bbEdit, bbShowTnLog})
    taskButtons->addWidget(b);
  taskButtons->addStretch();
  auto* tasks = new QHBoxLayout;
  tasks->addWidget(lbTasks, 1);
  tasks->addLayout(taskButtons);
  layout->addWidget(tasksLabel);
  layout->addLayout(tasks, 1);

  auto* account = new QHBoxLayout;
  auto* accountLabel = new QLabel(_("User account:"), this);
  edAccount = new QLineEdit(this);
  edAccount->setObjectName(QStringLiteral("edAccount"));
  edAccount->setPlaceholderText(_("User account"));
  accountLabel->setBuddy(edAccount);
  cbRunAs = Check(this, "cbRunAs", _("Run with administrator rights (pkexec)"));
  account->addWidget(accountLabel);
  account->addWidget(edAccount, 1);
  account->addWidget(cbRunAs);
  layout->addLayout(account);

  auto* options = new QHBoxLayout;
  rgStatus = new QGroupBox(_("Status window"), this);
  rgStatus->setObjectName(QStringLiteral("rgStatus"));
  FStatusButtons = new QButtonGroup(this);
  auto* statusLayout = new QVBoxLayout(rgStatus);
  const QStringList modes{_("None"), _("Close automatically"), _("Always wait for prompt"),
                          _("Wait for prompt only on errors"), _("Show only on errors")};
  // The button id is the number stored as the group's Status, so a new mode must not shift the
  // others; ShowStatusPanel also tests for ids 1 and 3.
  for (int i = 0; i < modes.size(); ++i) {
    auto* r = new QRadioButton(modes[i], rgStatus);
    r->setObjectName(QStringLiteral("rbStatus%1").arg(i));
    FStatusButtons->addButton(r, i);
    statusLayout->addWidget(r);
  }
  paStat = new QWidget(rgStatus);
  paStat->setObjectName(QStringLiteral("paStat"));
  auto* statLayout = new QHBoxLayout(paStat);
  statLayout->setContentsMargins(0, 0, 0, 0);
  auto* laWait = new QLabel(_("Status display time:"), paStat);
  reWait = Range(paStat, "reWait", 1, 99, _("Number of seconds"));
  laWait->setBuddy(reWait);
  statLayout->addWidget(laWait);
  statLayout->addWidget(reWait);
  statLayout->addWidget(new QLabel(QStringLiteral("s"), paStat));
  statLayout->addStretch();
  statusLayout->addWidget(paStat);
  options->addWidget(rgStatus);

  paSettings = new QWidget(this);
  paSettings->setObjectName(QStringLiteral("paSettings"));
  auto* settings = new QVBoxLayout(paSettings);
  settings->setContentsMargins(0, 0, 0, 0);
  cbSplash = Check(paSettings, "cbSplash", _("No splash screen"));
  cbSound = Check(paSettings, "cbSound", _("Play sound"));
  cbParallel = Check(paSettings, "cbParallel", _("Parallel processing of tasks"));
  cbDelay = Check(paSettings, "cbDelay", _("Delay between tasks"));
  // 0 is allowed and stands for no delay: UpdateDelayControls derives the tick of cbDelay from it.
  reDelay = Range(paSettings, "reDelay", 0, 3600, _("Number of seconds"));
  auto* delay = new QHBoxLayout;
  delay->addWidget(cbDelay);
  delay->addWidget(reDelay);
  delay->addWidget(new QLabel(QStringLiteral("s"), paSettings));
  delay->addStretch();
  for (QWidget* w : {static_cast<QWidget*>(cbSplash), static_cast<QWidget*>(cbSound), static_cast<QWidget*>(cbParallel)})
    settings->addWidget(w);
  settings->addLayout(delay);
  auto* logLabel = new QLabel(_("Directory for log files:"), paSettings);
  edLogDir = new QLineEdit(paSettings);
  edLogDir->setObjectName(QStringLiteral("edLogDir"));
  logLabel->setBuddy(edLogDir);
  bbLogDir = new QToolButton(paSettings);
  bbLogDir->setObjectName(QStringLiteral("bbLogDir"));
  bbLogDir->setText(QStringLiteral("..."));
  bbLogDir->setToolTip(_("Select log directory"));
  auto* logDir = new QHBoxLayout;
  logDir->addWidget(edLogDir, 1);
  logDir->addWidget(bbLogDir);
  settings->addWidget(logLabel);
  settings->addLayout(logDir);
  auto* mail = new QHBoxLayout;
  cbMail = Check(paSettings, "cbMail", _("Send mail on errors"));
  MailBtn = Button(paSettings, "MailBtn", _("Mail settings"), _("Settings for automatic E-Mail delivery after backup"));
  mail->addWidget(cbMail);
  mail->addStretch();
  mail->addWidget(MailBtn);
  settings->addLayout(mail);
  settings->addStretch();
  options->addWidget(paSettings, 1);
  layout->addLayout(options);

  auto* bottom = new QHBoxLayout;
  laVersion = new QLabel(QStringLiteral("Brisken") + GetBitnessText() + QStringLiteral(" (") +
                             GetVersionText(3, QStringLiteral("0.0.0.0")) + u')',
                         this);
  laVersion->setObjectName(QStringLiteral("laVersion"));
  bbStart = Button(this, "bbStart", _("Start backup"), _("Start backup group immediately"));
  bbHelp = Button(this, "bbHelp", _("Help"), _("Program help"));
  bbInfo = Button(this, "bbInfo", _("Info"), _("Info about the program"));
  bbQuit = Button(this, "bbQuit", _("Quit"), _("Quit program and save settings"));
  bbDesktop = Button(this, "bbDesktop", _("Desktop shortcut"), _("Create Desktop shortcut to start backups"));
  bbNewScheduledTask = Button(this, "bbNewScheduledTask", _("Scheduled task"), _("Create scheduled task"));
  bbEditScheduledTask = Button(this, "bbEditScheduledTask", _("Edit scheduled task"), _("Edit scheduled task"));
  bbStartApp = Button(this, "bbStartApp", _("Application"), _("Start an application under different user account"));
  bbShowLog = Button(this, "bbShowLog", _("Log"), _("Show Brisken log file"));
  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {bbShowLog, bbStartApp, bbNewScheduledTask, bbEditScheduledTask, bbDesktop})
    tools->addWidget(b);
  tools->addStretch();
  layout->addLayout(tools);
  bottom->addWidget(laVersion);
  bottom->addStretch();
  bottom->addWidget(bbHelp);
  bottom->addWidget(bbInfo);
  bottom->addWidget(bbStart);
  bottom->addWidget(bbQuit);
  layout->addLayout(bottom);
}

void TMainForm::Connect()
{
  // activated is emitted for a choice by the user, not for setCurrentIndex, so ShowGroup does not
  // set this off again. The old group has to be stored before its controls are overwritten.
  connect(cbTasks, &QComboBox::activated, this, [this](int index) {
    StoreGroup();
    ShowGroup(index);
  });
  connect(bbNewGroup, &QPushButton::clicked, this, [this] { bbNewGroupClick(); });
  connect(bbEditGroups, &QPushButton::clicked, this, [this] { bbEditGroupsClick(); });
  connect(bbAddTask, &QPushButton::clicked, this, [this] { bbAddTaskClick(); });
  connect(bbRemTask, &QPushButton::clicked, this, [this] { bbRemTaskClick(); });
  connect(UpBtn, &QPushButton::clicked, this, [this] { MoveTask(-1); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { MoveTask(1); });
  connect(FStatusButtons, &QButtonGroup::idClicked, this, [this] { ShowStatusPanel(); });
  connect(cbParallel, &QCheckBox::clicked, this, [this] { UpdateDelayControls(); });
  // A tick with 0 seconds would be taken away again by the next UpdateDelayControls, so the
  // default of 20 is put in; a value above 0 is kept.
  connect(cbDelay, &QCheckBox::clicked, this, [this](bool checked) {
    if (checked && reDelay->Value() == 0)
      reDelay->SetValue(DefaultStartDelay);
  });
  connect(cbMail, &QCheckBox::clicked, this, [this](bool checked) { cbMailClick(checked); });
  connect(MailBtn, &QPushButton::clicked, this, [this] { MailBtnClick(); });
  connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
  // Quit only closes the window; closeEvent does the saving.
  connect(bbQuit, &QPushButton::clicked, this, &QWidget::close);
  connect(bbDesktop, &QPushButton::clicked, this, [this] { bbDesktopClick(); });
  connect(bbNewScheduledTask, &QPushButton::clicked, this, [this] { bbNewScheduledTaskClick(); });
  connect(bbEditScheduledTask, &QPushButton::clicked, this, [this] { bbEditScheduledTaskClick(); });
  connect(bbEdit, &QPushButton::clicked, this, [this] { bbEditClick(); });
  connect(lbTasks, &QListWidget::itemDoubleClicked, this, [this] { bbEditClick(); });
  connect(bbStartApp, &QPushButton::clicked, this, [this] { bbStartAppClick(); });
  connect(bbShowLog, &QPushButton::clicked, this, [this] { bbShowLogClick(); });
  connect(bbShowTnLog, &QPushButton::clicked, this, [this] { bbShowTnLogClick(); });
  connect(bbLogDir, &QToolButton::clicked, this, [this] { bbLogDirClick(); });
  connect(bbHelp, &QPushButton::clicked, this, [this] { Prompts.Help(HelpTopic); });
  connect(bbInfo, &QPushButton::clicked, this, [this] { bbInfoClick(); });
  // textChanged and currentRowChanged also follow changes made by code, so ShowGroup and
  // bbLogDirClick reach the button update too.
  connect(edLogDir, &QLineEdit::textChanged, this, [this] { UpdateTaskLogButton(); });
  connect(lbTasks, &QListWidget::currentRowChanged, this, [this] { UpdateTaskLogButton(); });
}

// Makes the group at index the current one and fills the controls from it; an index out of range
// changes nothing. Edits in the controls that have not gone through StoreGroup are overwritten.
void TMainForm::ShowGroup(int index)
{
  if (index < 0 || index >= int(FSettings.Groups.size()))
    return;
  FTaskIndex = index;
  TTaskProperties& g = FSettings.Groups[size_t(index)];
  FSettings.LastTask = g.Desc;
  cbTasks->setCurrentIndex(index);
  edLogDir->setText(g.AltLogDir);
  edAccount->setText(g.User);
  // A stored status outside the modes is pulled to the nearest one, so -1 shows the first, None.
  if (QAbstractButton* b = FStatusButtons->button(std::clamp(g.Status, 0, StatusModeCount - 1)))
    b->setChecked(true);
  cbSplash->setChecked(g.NoSplash);
  cbSound->setChecked(g.PlaySound);
  cbParallel->setChecked(g.ParProc);
  cbRunAs->setChecked(g.RunAs);
  reDelay->SetValue(g.StartDelay);
  reWait->SetValue(g.Delay);
  lbTasks->clear();
  for (int i = 0; i < g.TaskCount(); ++i) {
    // Passing the list as parent appends the item to it. The user-checkable flag and a check state
    // together give the row a box that can be clicked.
    auto* item = new QListWidgetItem(g.TaskFile(i), lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(g.IsChecked(i) ? Qt::Checked : Qt::Unchecked);
  }
  if (lbTasks->count() > 0)
    lbTasks->setCurrentRow(0);
  // These come last because they derive visibility, enabling and the tick of cbDelay from the
  // values just set.
  ShowStatusPanel();
  UpdateDelayControls();
  UpdateTaskLogButton();
}

// Reads the controls back into the current group, in memory only. FTaskIndex is below 0 while no
// group is shown, and then there is nothing to store.
void TMainForm::StoreGroup()
{
  if (FTaskIndex < 0)
    return;
  TTaskProperties& g = FSettings.Groups[size_t(FTaskIndex)];
  FSettings.LastTask = g.Desc;
  g.AltLogDir = edLogDir->text().trimmed();
  g.User = edAccount->text().trimmed();
  // checkedId is -1 if no button is checked, which becomes 0, None.
  g.Status = std::max(FStatusButtons->checkedId(), 0);
  g.NoSplash = cbSplash->isChecked();
  g.PlaySound = cbSound->isChecked();
  g.ParProc = cbParallel->isChecked();
  g.RunAs = cbRunAs->isChecked();
  g.StartDelay = int(reDelay->Value());
  g.Delay = int(reWait->Value());
  // The list widget holds the valid order and ticks, so the tasks are rebuilt from it instead of
  // being matched one by one.
  g.ClearTasks();
  for (int i = 0; i < lbTasks->count(); ++i)
    g.AddTask(lbTasks->item(i)->text(), lbTasks->item(i)->checkState() == Qt::Checked);
}

// The delay can be set only with parallel processing. The tick is not stored by itself but follows
// reDelay: 0 unticks the box, 5 ticks it.
void TMainForm::UpdateDelayControls()
{
  cbDelay->setEnabled(cbParallel->isChecked());
  reDelay->setEnabled(cbDelay->isEnabled());
  cbDelay->setChecked(reDelay->Value() > 0);
}

void TMainForm::ShowStatusPanel()
{
  const int status = FStatusButtons->checkedId();
  // The display time is offered for mode 1, close automatically, and mode 3, which waits for a
  // prompt only on errors.
  paStat->setVisible(status == 1 || status == 3);
}

// Stores the shown group before writing, so that the file holds what the window shows. A failed
// write is reported here; the false result makes bbStartClick give up, while closeEvent goes on.
bool TMainForm::SaveSettings()
{
  StoreGroup();
  FSettings.Top = y();
  FSettings.Left = x();
  FSettings.Height = height();
  FSettings.Width = width();
  try {
    SaveBriskenSettings(FSetup.Files.IniName, FSettings, FSetup.Key);
    return true;
  } catch (const Exception& e) {
    Prompts.Error(e.Message());
    return false;
  }
}

// Reports the refusal itself, so callers need no message of their own. In a comma-separated list a
// name such as "North,South" would read as the two groups North and South.
bool TMainForm::GroupNameAllowed(const QString& name) const
{
  if (!name.contains(u','))
    return true;
  Prompts.Error(SafeFormat(_("The group name \"%s\" contains a comma: shortcuts and scheduled tasks list the "
                             "groups with commas. Please choose a name without a comma."),
                           {name}));
  return false;
}

void TMainForm::bbNewGroupClick()
{
  QString name;
  if (!Prompts.AskText(_("Add new group"), _("Name:"), name) || name.trimmed().isEmpty())
    return;
  name = name.trimmed();
  if (!GroupNameAllowed(name))
    return;
  const int existing = FSettings.FindGroup(name);
  if (existing >= 0) {
    if (Prompts.Confirm(SafeFormat(_("Group \"%s\" already exists - Edit?"), {FSettings.Groups[size_t(existing)].Desc})))
      ShowGroup(existing);
    return;
  }
  // Stored while FTaskIndex still names the old group. The combo box gets its new row before
  // ShowGroup, which selects it by index.
  StoreGroup();
  TTaskProperties g(name);
  // The position the group is about to take at the end of the vector.
  g.Index = int(FSettings.Groups.size());
  FSettings.Groups.push_back(g);
  cbTasks->addItem(name);
  ShowGroup(int(FSettings.Groups.size()) - 1);
}

// Rebuilds the groups from the edited list. With A, B and C at 0, 1 and 2, a returned list of (C,
// 2), (A, 0) gives C the Index 0 and A the Index 1, and B is gone. An unchanged name skips the
// comma check, so a group that already has a comma in its name does not raise the message.
void TMainForm::bbEditGroupsClick()
{
  StoreGroup();
  QList<QPair<QString, int>> list;
  for (size_t i = 0; i < FSettings.Groups.size(); ++i)
    list.append({FSettings.Groups[i].Desc, int(i)});
  int index = FTaskIndex;
  if (!Prompts.EditGroups(list, index))
    return;
  std::vector<TTaskProperties> groups;
  for (const auto& [name, old] : list) {
    // Copied rather than moved, so the old vector stays intact until the whole list is through. A
    // number out of range, such as -1, starts a blank group.
    TTaskProperties g = old >= 0 && old < int(FSettings.Groups.size()) ? FSettings.Groups[size_t(old)] : TTaskProperties();
    // A name with a comma is refused; the group keeps its old one.
    if (const QString desc = name.trimmed(); desc == g.Desc || GroupNameAllowed(desc))
      g.Desc = desc;
    g.Index = int(groups.size());
    groups.push_back(std::move(g));
  }
  // The window needs at least one group to show.
  if (groups.empty())
    groups.emplace_back(_("New group"));
  FSettings.Groups = std::move(groups);
  cbTasks->clear();
  for (const TTaskProperties& g : FSettings.Groups)
    cbTasks->addItem(g.Desc);
  // The old index does not belong to the new vector; -1 marks that no group is shown until
  // ShowGroup sets it again.
  FTaskIndex = -1;
  // The clamp brings an index of 3 among two groups down to 1, and -1 up to 0.
  ShowGroup(std::clamp(index, 0, int(FSettings.Groups.size()) - 1));
}

void TMainForm::bbAddTaskClick()
{
  const QString folder = FSettings.LastDir.isEmpty() ? FSetup.JobDir : FSettings.LastDir;
  const QStringList files = Prompts.SelectTasks(_("Select backup task"), folder);
  for (const QString& file : files) {
    auto* item = new QListWidgetItem(file, lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  // The next selection starts in the folder of the first file chosen; a cancelled dialog leaves
  // LastDir as it is.
  if (!files.isEmpty())
    FSettings.LastDir = QFileInfo(files.first()).absolutePath() + u'/';
}

void TMainForm::bbRemTaskClick()
{
  const int row = lbTasks->currentRow();
  if (row < 0)
    return;
  // takeItem hands the item over to the caller, so it has to be deleted here. Afterwards the same
  // row number is selected, or the new last row: removing row 2 of rows 0 to 2 leaves two rows and
  // selects row 1.
  delete lbTasks->takeItem(row);
  if (lbTasks->count() > 0)
    lbTasks->setCurrentRow(std::min(row, lbTasks->count() - 1));
}

// Moves the current task by the given number of rows, -1 for up and 1 for down. A step past either
// end does nothing, for example -1 from row 0.
void TMainForm::MoveTask(int by)
{
  const int row = lbTasks->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= lbTasks->count())
    return;
  // Reinserting the same item keeps its path, flags and tick. Taking it out changes the current
  // row, so that is set again at the end.
  QListWidgetItem* item = lbTasks->takeItem(row);
  lbTasks->insertItem(to, item);
  lbTasks->setCurrentRow(to);
}

// Only switching mail on from the off state asks for the settings; switching it off, or a tick
// while mail is already enabled, just sets the flag.
void TMainForm::cbMailClick(bool checked)
{
  if (!checked || FSettings.Mail.Enabled) {
    FSettings.Mail.Enabled = checked;
    return;
  }
  // The dialog works on a copy with Enabled preset, so refusing it leaves FSettings.Mail as it
  // was, and the last line takes the tick away again.
  TMailData mail = FSettings.Mail;
  mail.Enabled = true;
  if (FMailDialog->Execute(_("Send mail on errors"), false, mail))
    FSettings.Mail = mail;
  cbMail->setChecked(FSettings.Mail.Enabled);
}

void TMainForm::MailBtnClick()
{
  if (FMailDialog->Execute(_("Send mail on errors"), false, FSettings.Mail))
    cbMail->setChecked(FSettings.Mail.Enabled);
}

void TMainForm::bbStartClick()
{
  // Saving also stores the controls into the group, so the copy taken below is up to date. If the
  // file cannot be written, no run is started.
  if (!SaveSettings() || FTaskIndex < 0)
    return;
  // The run takes the group as it is now: the window may change meanwhile.
  StartRun([group = FSettings.Groups[size_t(FTaskIndex)], context = FSetup.Run](TGroupRunObserver& observer) {
    RunGroup(group, true, context, observer);
  });
}

// Starts job with an observer that passes its reports on to the window's prompts. A call during a
// run is ignored, which also keeps FQueued in place for the job that holds a pointer to it.
void TMainForm::StartRun(std::function<void(TGroupRunObserver& observer)> job)
{
  if (FRun->Running())
    return;
  auto shown = std::make_unique<TWindowRunObserver>(Prompts);
  // The queue refers to the shown observer, so that one is made first. Assigning FQueued destroys
  // the old queue before the next line destroys the observer it refers to; the other way round it
  // would hold a dead reference for a moment.
  FQueued = std::make_unique<TQueuedRun>(*shown, this);
  FShown = std::move(shown);
  // Both buttons lead to StartRun, so both are blocked until the callback at the end of the run.
  bbStart->setEnabled(false);
  bbEdit->setEnabled(false);
  FRun->Start([observer = FQueued.get(), job = std::move(job)] { job(*observer); },
              [this] {
                bbStart->setEnabled(true);
                bbEdit->setEnabled(true);
              });
}

bool TMainForm::Running() const
{
  return FRun->Running();
}

// The path written into shortcuts and scheduled tasks: StarterPath if it is set, otherwise the
// running program itself.
QString TMainForm::StarterProgram() const
{
  return FSetup.StarterPath.isEmpty() ? QCoreApplication::applicationFilePath() : FSetup.StarterPath;
}

// The options a new shortcut or scheduled task begins with; the shortcut dialog takes them as its
// preset. The ini option is left out when there is no IniPath.
QStringList TMainForm::StartingOptions() const
{
  QStringList options;
  if (!FSetup.Files.IniPath.isEmpty())
    options << CmdOptionValue(QStringLiteral("ini"), FSetup.Files.IniPath);
  options << CmdOptionInt(QStringLiteral("logmode"), 1);
  return options;
}

// Shows the reason itself, so callers just return on false.
bool TMainForm::SchedulerReady() const
{
  if (FTaskScheduleDialog->IsAvailable())
    return true;
  Prompts.Error(GetSchedulerErrorText(FSetup.SchedulerStatus));
  return false;
}

// Stores first, so that the group as shown is kept before a dialog opens. The changes reach the
// ini file only with the next SaveSettings.
QStringList TMainForm::StoreGroupNames()
{
  StoreGroup();
  QStringList groups;
  for (const TTaskProperties& g : FSettings.Groups)
    groups << g.Desc;
  return groups;
}

void TMainForm::bbNewScheduledTaskClick()
{
  if (!SchedulerReady())
    return;
  const QStringList groups = StoreGroupNames();
  QString name;
  QStringList options = StartingOptions();
  // options is both the preset and the result. The false leaves out the lock screen box, which
  // bbDesktopClick does offer.
  if (!FShortcutDialog->Execute(_("Create Scheduled Task"), _("Name of task:"), false, groups, name, options, _("Next"),
                                FSetup.Files.Folder))
    return;
  // Opened again while registering fails on a parameter the user can mend.
  while (FTaskScheduleDialog->Execute(-1, TTnAction::paStarter, FSetup.JobDir, name,
                                      JoinShellLinkArguments(options), false) == TModalResult::mrRetry) {
  }
}

// Offers to create a task when the schedule dialog answers mrNo, that is, when there is none to
// edit; any other result ends the matter.
void TMainForm::bbEditScheduledTaskClick()
{
  if (!SchedulerReady())
    return;
  const QStringList groups = StoreGroupNames();
  const TModalResult r = FTaskScheduleDialog->Execute(0, TTnAction::paStarter, FSetup.JobDir, groups.join(u','),
                                                      QString(), false);
  if (r == TModalResult::mrNo &&
      Prompts.Confirm(SafeFormat(_("No scheduled tasks using %s found!\r\nCreate new task?"), {QStringLiteral("Brisken")})))
    bbNewScheduledTaskClick();
}

void TMainForm::bbEditClick()
{
  StoreGroup();
  if (FTaskIndex < 0)
    return;
  // The editor is given the row of a task, so the first is picked if none is current. With an
  // empty list the row stays -1 and is passed on as such.
  if (lbTasks->count() > 0 && lbTasks->currentRow() < 0)
    lbTasks->setCurrentRow(0);
  StartRun([group = FSettings.Groups[size_t(FTaskIndex)], row = lbTasks->currentRow(),
            context = FSetup.Run](TGroupRunObserver& observer) { RunTaskEditor(group, row, context, observer); });
}

void TMainForm::bbStartAppClick()
{
  StoreGroup();
  QString user = FTaskIndex >= 0 ? FSettings.Groups[size_t(FTaskIndex)].User : QString();
  QString app;
  // The account given here is not stored into the group.
  if (!FAppDialog->Execute(user, app))
    return;
  // A blank group that carries only the account name, because OtherAccount is given the account in
  // this form.
  TTaskProperties account;
  account.User = user;
  const QString error = StartApplication(OtherAccount(account, FSetup.Run.UserName), app, FSetup.Run);
  if (!error.isEmpty())
    Prompts.Error(error);
}

// Shows a log in the text viewer. A modal viewer also gets the font button.
void TMainForm::ShowLog(const QString& fileName, const QString& title, const QString& sections, bool modal)
{
  TShowTextDialog::TShowArgs args = LogViewerArgs(title, fileName, sections);
  args.Filter = SafeFormat(_("Log files (*.%s);;All files (*)"), {QStringLiteral("log")});
  args.Line = 1;
  args.DlgType = modal ? TShowDlgType::stModal : TShowDlgType::stShow;
  args.Buttons = ShowBtn(sbOpen) | ShowBtn(sbPrint) | ShowBtn(sbSearch) | ShowBtn(sbSection) | ShowBtn(sbError) |
                 ShowBtn(sbCodepage) | (modal ? ShowBtn(sbFont) : 0u);
  ShowTextFile(args, LoadPrinterSettings(FSetup.Files.MainIniName, QStringLiteral("Printer")));
}

void TMainForm::bbShowLogClick()
{
  const QString log = FSetup.Files.LogName;
  if (!QFileInfo(log).isFile()) {
    Prompts.Error(_("Log file not found: ") + log);
    return;
  }
  ShowLog(log, windowTitle(), QStringLiteral("Brisken"), false);
}

void TMainForm::bbShowTnLogClick()
{
  QListWidgetItem* item = lbTasks->currentItem();
  if (!item)
    return;
  QString log = GetTaskLogName(item->text(), edLogDir->text().trimmed(), FSetup.Files.Folder);
  // An empty name means that no log can be worked out for this task, unlike a name whose file is
  // missing, for which the user may pick another below.
  if (log.isEmpty()) {
    Prompts.Error(_("Log not available"));
    return;
  }
  if (!QFileInfo(log).isFile()) {
    // The selection starts in the folder where the log was expected or, if that does not exist
    // either, in the settings folder.
    const QString folder = QFileInfo(QFileInfo(log).absolutePath()).isDir() ? QFileInfo(log).absolutePath()
                                                                           : FSetup.Files.Folder;
    log = Prompts.SelectLog(_("Select log file"), folder);
    if (log.isEmpty())
      return;
  }
  ShowLog(log, laVersion->text(), QStringLiteral("Tarnwick -"), true);
}

void TMainForm::UpdateTaskLogButton()
{
  const QString folder = edLogDir->text().trimmed();
  // An empty folder field is allowed, as bbShowTnLogClick also passes the settings folder to
  // GetTaskLogName; a folder that is entered must exist.
  bbShowTnLog->setEnabled(lbTasks->currentRow() >= 0 && (folder.isEmpty() || QFileInfo(folder).isDir()));
}

void TMainForm::bbLogDirClick()
{
  const QString home = FSetup.Files.Folder;
  const QString dir =
      Prompts.ChooseDir(_("Select log directory"), GetExistingDir(edLogDir->text().trimmed(), home), home);
  // An empty result means the choice was cancelled, and the field keeps its text. Setting a new
  // one also updates the task log button through textChanged.
  if (!dir.isEmpty())
    edLogDir->setText(dir);
}

void TMainForm::bbInfoClick()
{
  Prompts.Info(paSettings->mapToGlobal(QPoint(0, 0)), GetProgramInfoText(FSetup.Run.TnPath, QString(), 3));
}

// Builds the command line in the shortcut dialog and writes it to a .desktop file. Refusing the
// dialog or the replacement of an existing file ends it before anything is written.
void TMainForm::bbDesktopClick()
{
  const QStringList groups = StoreGroupNames();
  QString name;
  QStringList options = StartingOptions();
  if (!FShortcutDialog->Execute(_("Create Desktop shortcut"), _("Name of shortcut:"), true, groups, name, options,
                                QString(), FSetup.Files.Folder))
    return;
  const QString folder = FSetup.DesktopDir.isEmpty() ? GetDesktopFolder() : FSetup.DesktopDir;
  // The dialog has checked name as a valid file name, so it can be used here without further
  // tests.
  const QString file = AddPathDelimiter(folder) + name + QStringLiteral(".desktop");
  if (QFileInfo::exists(file) &&
      !Prompts.Confirm(SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {name})))
    return;
  // The desktop folder may not exist yet, and the link needs it.
  QDir().mkpath(folder);
  const QString program = StarterProgram();
  const int r = CreateShellLink(file, program, JoinShellLinkArguments(options), QFileInfo(program).absolutePath(),
                                name, false);
  // A negative result is a negated system error number: -13 asks SystemErrorText for the text of
  // 13.
  if (r < 0)
    Prompts.Error(_("Error creating desktop shortcut!") + u'\n' + SystemErrorText(-r));
}

void TMainForm::closeEvent(QCloseEvent* event)
{
  // The result is not used: a failed save has already been reported and does not keep the window
  // open.
  SaveSettings();
  // The main program started goes on; the starter ends after it.
  if (!FRun->HoldClose(event))
    event->accept();
}

// Finds the description that F11 shows. A radio button takes the title of the group box around it,
// a line edit its tooltip or, without one, the text of its buddy label, and other widgets their
// tooltip. edAccount, for example, has no tooltip and gives "User account:".
QString TMainForm::FocusedControlHint() const
{
  const QWidget* w = focusWidget();
  if (!w)
    return QString();
  for (const QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget())
    if (const auto* box = qobject_cast<const QGroupBox*>(p); box && qobject_cast<const QRadioButton*>(w))
      return box->title();
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
    // An ampersand in a label marks its shortcut key and is removed from the text shown.
    for (const QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == w)
        return edit->toolTip().isEmpty() ? QString(label->text()).remove(u'&') : edit->toolTip();
    return edit->placeholderText().isEmpty() ? edit->toolTip() : edit->placeholderText();
  }
  return w->toolTip();
}

// Plain F1 and F11 end here; other keys go on to the base class. A key pressed in a control
// arrives here only if that control has not taken it.
void TMainForm::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    Prompts.Help(HelpTopic);
    return;
  }
  if (event->key() == Qt::Key_F11) {
    if (const QString hint = FocusedControlHint(); !hint.isEmpty())
      Prompts.Notice(hint);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace brisken
