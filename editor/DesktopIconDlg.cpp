/*
 * Lets the user set up a desktop shortcut that starts one or several backup tasks. CreateShortcut
 * and CreateMultiShortcut propose the texts, show the modal dialog through EditDesktopIcon, build
 * a TShortcutTarget from the answers and pass it to WriteShortcutReporting. Inside the dialog,
 * Prepare fills the controls from the arguments, and the click handlers keep dependent controls in
 * step with the remembered slot, action name and error mask. Execute hands the results back
 * through its reference arguments after OK; a cancel leaves them as they were.
 */
#include "editor/DesktopIconDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/SysErrors.h"
#include "scheduling/forms/ErrorActionDlg.h"
#include "ui/DialogKit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The position is the button id and is cast to and from TShortcutAction, so the order must match
// that type and the object names in the constructor.
const char* const kActions[] = {"None",    "Standby",  "Hibernate",         "Logoff",
                                "Restart", "Shutdown", "Lock and shutdown", "Hybrid shutdown"};
// The position is the StatusIndex of the options, 0 to 4; ShowOptions relies on that range.
const char* const kStatus[] = {"Not visible", "Close automatically", "Always wait for prompt",
                               "Wait for prompt only on errors", "Show only on errors"};

// Takes two grid rows, the label in row and the edit below it, which is why callers pass 0, 2 and
// 4. The edit leaves column 1 free, where the slot button stands beside the task field.
QLineEdit* LabeledEdit(const QString& name, const char* label, QGridLayout* grid, int row, QWidget* parent)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  auto* l = new QLabel(QString::fromUtf8(label), parent);
  l->setBuddy(edit);
  grid->addWidget(l, row, 0, 1, 2);
  grid->addWidget(edit, row + 1, 0);
  return edit;
}

// The header and "None" of the slot list carry no slot.
constexpr int kHeaderItem = 0;

}  // namespace

// Builds the widgets with untranslated texts; the values come later from Prepare.
TDesktopIconDialog::TDesktopIconDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
  setObjectName(QStringLiteral("DesktopIconDialog"));
  auto* names = new QGridLayout;
  edShortcut = LabeledEdit(QStringLiteral("edShortcut"), "Name of desktop shortcut:", names, 0, this);
  edDescription = LabeledEdit(QStringLiteral("edDescription"), "Description:", names, 2, this);
  edTasks = LabeledEdit(QStringLiteral("edTasks"), "Tasks to be executed:", names, 4, this);
  edTasks->setReadOnly(true);
  btAutoTask = new QToolButton(this);
  btAutoTask->setObjectName(QStringLiteral("btAutoTask"));
  btAutoTask->setText(QStringLiteral("#"));
  btAutoTask->setToolTip(QStringLiteral("Select automatic task"));
  cbAutoTask = new QComboBox(this);
  cbAutoTask->setObjectName(QStringLiteral("cbAutoTask"));
  cbAutoTask->setVisible(false);
  names->addWidget(btAutoTask, 5, 1);
  names->addWidget(cbAutoTask, 6, 0, 1, 2, Qt::AlignRight);

  gbAction = new QGroupBox(QStringLiteral("Action after backup"), this);
  gbAction->setObjectName(QStringLiteral("gbAction"));
  FActionGroup = new QButtonGroup(this);
  auto* al = new QGridLayout(gbAction);
  const char* const actionNames[] = {"rbNone",    "rbStandby",  "rbHibernate", "rbLogoff",
                                     "rbRestart", "rbShutdown", "rbLockDown",  "rbHybridDown"};
  for (int i = 0; i < 8; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(kActions[i]), gbAction);
    r->setObjectName(QString::fromLatin1(actionNames[i]));
    // The id is the index in rbActions as well, so handlers can go from a checked id straight to
    // the button and its text.
    FActionGroup->addButton(r, i);
    rbActions.append(r);
    // Fills two columns of four from top to bottom: i = 5 lands in row 1, column 1.
    al->addWidget(r, i % 4, i / 4);
  }
  cbAction = new QCheckBox(QStringLiteral("Action changeable by user"), gbAction);
  cbAction->setObjectName(QStringLiteral("cbAction"));
  bbErrorAction = new QPushButton(QStringLiteral("Action handling on errors"), gbAction);
  bbErrorAction->setObjectName(QStringLiteral("bbErrorAction"));
  al->addWidget(cbAction, 4, 0, 1, 2);
  al->addWidget(bbErrorAction, 5, 0, 1, 2, Qt::AlignLeft);

  rgStatus = new QGroupBox(QStringLiteral("Status window"), this);
  rgStatus->setObjectName(QStringLiteral("rgStatus"));
  FStatusGroup = new QButtonGroup(this);
  auto* sl = new QVBoxLayout(rgStatus);
  for (int i = 0; i < 5; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(kStatus[i]), rgStatus);
    r->setObjectName(QStringLiteral("rbStatus%1").arg(i));
    FStatusGroup->addButton(r, i);
    sl->addWidget(r);
  }

  cbSplash = new QCheckBox(QStringLiteral("No splash screen"), this);
  cbSplash->setObjectName(QStringLiteral("cbSplash"));
  cbRunAs = new QCheckBox(QStringLiteral("Run with administrator rights (pkexec)"), this);
  cbRunAs->setObjectName(QStringLiteral("cbRunAs"));
  cbParallel = new QCheckBox(QStringLiteral("Parallel processing of tasks"), this);
  cbParallel->setObjectName(QStringLiteral("cbParallel"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  auto* groups = new QHBoxLayout;
  groups->addWidget(gbAction);
  groups->addWidget(rgStatus);
  auto* checks = new QVBoxLayout;
  for (QCheckBox* c : {cbSplash, cbRunAs, cbParallel})
    checks->addWidget(c);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(names);
  layout->addLayout(groups);
  layout->addLayout(checks);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));

  // idClicked and clicked follow the user's clicks and not setChecked, so ShowOptions has to
  // update the dependent controls itself.
  connect(FActionGroup, &QButtonGroup::idClicked, this, &TDesktopIconDialog::rbActionClick);
  connect(bbErrorAction, &QPushButton::clicked, this, &TDesktopIconDialog::bbErrorActionClick);
  connect(btAutoTask, &QToolButton::clicked, this, &TDesktopIconDialog::btAutoTaskClick);
  connect(cbAutoTask, qOverload<int>(&QComboBox::activated), this, &TDesktopIconDialog::cbAutoTaskCloseUp);
  connect(cbParallel, &QCheckBox::clicked, this, &TDesktopIconDialog::cbParallelClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because translation, scaling and tab stops need the finished set of child widgets.
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

// Brings the whole dialog into its starting state. tasks holds one or more task names as words of
// a command line; a negative runAsStat hides the choice of administrator rights.
void TDesktopIconDialog::Prepare(const QString& caption, const QString& tasks, const QString& autoTasks,
                                 const QString& shortcut, const QString& description, const QString& options,
                                 int runAsStat)
{
  setWindowTitle(caption);
  edShortcut->setText(shortcut);
  edDescription->setText(description);
  // The given texts are remembered so that cbAutoTaskCloseUp can restore them when the user goes
  // back from a slot to the task.
  FTask = tasks;
  FDesc = description;
  const QStringList taskList = SplitShortcutWords(tasks);
  const bool several = taskList.size() > 1;
  // A single task is shown by name, several by their number with the names in the tool tip.
  edTasks->setText(several ? SafeFormat(_("%u selected tasks"), {int(taskList.size())}) : FTask);
  edTasks->setToolTip(several ? taskList.join(u'\n') : QString());
  // A slot can replace a single task only, so the button is hidden for several tasks and when no
  // slots are given.
  btAutoTask->setVisible(!several && !autoTasks.isEmpty());
  cbParallel->setVisible(several);

  cbAutoTask->clear();
  // The list runs: header, "0: " for all by request, the given slots, "None". cbAutoTaskCloseUp
  // depends on the first and last place being no slots.
  cbAutoTask->addItem(_("Automatic backups") + u':');
  cbAutoTask->addItem(QStringLiteral("0: ") + _("All \"By request\""));
  // Commas are turned into spaces so that the word splitter used for the tasks can separate the
  // slots too.
  for (const QString& entry : SplitShortcutWords(QString(autoTasks).replace(u',', u' ')))
    cbAutoTask->addItem(entry);
  cbAutoTask->addItem(_("None"));
  cbAutoTask->setMaxVisibleItems(cbAutoTask->count());
  int widest = 0;
  for (int i = 0; i < cbAutoTask->count(); ++i)
    widest = qMax(widest, cbAutoTask->fontMetrics().horizontalAdvance(cbAutoTask->itemText(i)));
  // The width follows the longest entry plus 40 pixels and is capped at 231: a text of 150 gives
  // 190, one of 250 gives 231.
  cbAutoTask->setFixedWidth(qMin(widest + 10 + 30, 201 + 30));

  // -1 means that no slot is chosen; 0 is a valid choice. It must be set before ShowOptions, whose
  // call of cbParallelClick reads it.
  FAutoTaskNr = -1;
  FActErr = 0;
  FAct.clear();
  cbRunAs->setVisible(runAsStat >= 0);
  cbRunAs->setChecked(false);
  ShowOptions(ParseShortcutOptions(options));
}

void TDesktopIconDialog::ShowOptions(const TShortcutOptions& options)
{
  // An index outside the list is moved to the nearest end, 7 to 4 and -1 to 0, so button() finds a
  // button.
  FStatusGroup->button(qBound(0, options.StatusIndex, 4))->setChecked(true);
  rbActions[int(options.Action)]->setChecked(true);
  cbSplash->setChecked(options.NoSplash);
  cbAction->setChecked(options.ActionChangeable);
  cbParallel->setChecked(options.Parallel);
  FActErr = options.ErrActions;
  // Options without a control of their own are kept here and returned by ChosenOptions, so editing
  // does not lose them.
  FOpt = options.Others;
  FAct = rbActions[int(options.Action)]->text();
  bbErrorAction->setEnabled(options.Action != TShortcutAction::None);
  // Setting the box from code does not emit clicked, so the visibility of cbAction is brought in
  // line by hand.
  cbParallelClick();
}

TShortcutOptions TDesktopIconDialog::ChosenOptions() const
{
  TShortcutOptions o;
  o.StatusIndex = FStatusGroup->checkedId();
  // isHidden tells whether the box itself was hidden. isVisible would not do: the dialog is closed
  // by now, which makes its children invisible too. A hidden box counts as not ticked.
  o.Parallel = !cbParallel->isHidden() && cbParallel->isChecked();
  o.NoSplash = cbSplash->isChecked();
  o.ActionChangeable = cbAction->isChecked();
  // Without a checked button the id is -1; it is raised to 0, which is "None".
  o.Action = TShortcutAction(qMax(0, FActionGroup->checkedId()));
  // Exceptions for errors make no sense without an action, so the remembered mask is not passed
  // on.
  o.ErrActions = o.Action == TShortcutAction::None ? 0 : FActErr;
  o.Others = FOpt;
  return o;
}

bool TDesktopIconDialog::Execute(const QString& caption, const QString& tasks, const QString& autoTasks,
                                 QString& shortcut, QString& description, QString& options, int& runAsStat,
                                 int& autoTask)
{
  Prepare(caption, tasks, autoTasks, shortcut, description, options, runAsStat);
  // If the kit refuses to show the dialog, the caller sees the same result as after a cancel.
  if (!KitDialogMayShow(caption) || exec() != QDialog::Accepted)
    return false;
  shortcut = edShortcut->text().trimmed();
  description = edDescription->text();
  autoTask = FAutoTaskNr;
  options = ShortcutOptionText(ChosenOptions());
  // With the box hidden runAsStat keeps its value, so a negative "not offered" is not turned into
  // 0.
  if (!cbRunAs->isHidden())
    runAsStat = cbRunAs->isChecked() ? 1 : 0;
  return true;
}

void TDesktopIconDialog::rbActionClick()
{
  const int id = FActionGroup->checkedId();
  // Covers id 0, which is "None", and -1 for no checked button; the error button is of no use in
  // either case.
  const bool none = id <= 0;
  bbErrorAction->setEnabled(!none);
  FAct = id >= 0 ? rbActions[id]->text() : QString();
  bbErrorAction->setToolTip(none ? QString() : SafeFormat(_("Disable %s on errors"), {FAct}));
}

void TDesktopIconDialog::bbErrorActionClick()
{
  if (FActionGroup->checkedId() <= 0)
    return;
  // The mask is edited as a copy, so cancelling the small dialog keeps the earlier choice.
  int mask = FActErr;
  // The dialog opens at the lower right corner of the button, given in screen coordinates.
  if (EditErrorActions(bbErrorAction->mapToGlobal(QPoint(bbErrorAction->width(), bbErrorAction->height())), FAct,
                       mask))
    FActErr = mask;
}

void TDesktopIconDialog::btAutoTaskClick()
{
  cbAutoTask->setVisible(true);
  // Clears the selection so that the list opens without a slot marked as chosen.
  cbAutoTask->setCurrentIndex(-1);
  cbAutoTask->showPopup();
}

void TDesktopIconDialog::cbAutoTaskCloseUp(int index)
{
  const QString item = cbAutoTask->itemText(index);
  // The first and last entries are no slots. With five entries the valid indexes are 1 to 3.
  const bool slot = index > kHeaderItem && index < cbAutoTask->count() - 1;
  if (slot) {
    // The number is read from the text before the first colon, not from the position: "2: Daily"
    // gives 2 and the text "Automatic backup 2: Daily" wherever it stands. Entry 0 has a wording
    // of its own without a number.
    FAutoTaskNr = item.section(u':', 0, 0).trimmed().toInt();
    const QString text = FAutoTaskNr == 0
                             ? _("Automatic backups") + u':' + item.section(u':', 1)
                             : SafeFormat(_("Automatic backup %u: "), {FAutoTaskNr}) + item.section(u':', 1).trimmed();
    edTasks->setText(text);
    edDescription->setText(text);
    // With a slot chosen the user is not offered the option of a changeable action; going back to
    // "None" brings it up again unless tasks run in parallel.
    cbAction->setVisible(false);
  } else {
    FAutoTaskNr = -1;
    edTasks->setText(FTask);
    edDescription->setText(FDesc);
    cbAction->setVisible(!cbParallel->isChecked());
  }
}

void TDesktopIconDialog::cbParallelClick()
{
  // cbAction needs both conditions: no parallel processing and no slot. FAutoTaskNr is below 0
  // just when no slot is chosen.
  cbAction->setVisible(!cbParallel->isChecked() && FAutoTaskNr < 0);
}

void TDesktopIconDialog::keyPressEvent(QKeyEvent* event)
{
  // The kit gets the key first; keys it does not handle keep their usual dialog meaning, such as
  // Escape for cancel.
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

bool EditDesktopIcon(const QString& caption, const QString& tasks, const QString& autoTasks, QString& shortcut,
                     QString& description, QString& options, int& runAsStat, int& autoTask)
{
  // A new dialog for each call, so no choice is carried over from an earlier shortcut.
  TDesktopIconDialog dialog;
  return dialog.Execute(caption, tasks, autoTasks, shortcut, description, options, runAsStat, autoTask);
}

namespace {

// Without a given program the shortcut starts the running application itself.
QString ProgramOrSelf(const QString& program)
{
  return program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
}

// Asks before an existing shortcut is replaced; writes it and reports a failure.
bool WriteShortcutReporting(const TShortcutTarget& target, const QString& name)
{
  // The question comes up for an existing file only. Declining returns false without an error
  // message, since nothing went wrong.
  if (QFileInfo::exists(target.LinkFile) &&
      !ConfirmMessage(SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {name})))
    return false;
  const int code = WriteTaskShortcut(target);
  if (code == 0)
    return true;
  // The result is 0 or an error number that may carry a minus sign; SystemErrorText gets it as a
  // positive value.
  ErrorMessage(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorText(qAbs(code)));
  return false;
}

}  // namespace

bool CreateShortcut(const QString& taskName, const QString& autoTasks, const QString& program)
{
  if (taskName.isEmpty())
    return false;
  QString name = ProposedShortcutName(taskName);
  QString description = ProposedShortcutDescription(taskName);
  QString options;
  // 0 offers the administrator box unticked; a negative value would hide it.
  int runAs = 0;
  int autoTask = -1;
  // The name goes in as a one-element argument list because Prepare splits the text into words
  // again and counts them.
  if (!EditDesktopIcon(_("Create Desktop shortcut to start backups"), JoinShellLinkArguments({taskName}),
                       autoTasks, name, description, options, runAs, autoTask))
    return false;
  TShortcutTarget target;
  // The link file is derived from the name as edited in the dialog, not from the proposal.
  target.LinkFile = DesktopShortcutFile(GetDesktopFolder(), name);
  target.Program = ProgramOrSelf(program);
  // autoTask is still -1 if the user stayed with the task; otherwise it holds the chosen slot
  // number.
  target.Arguments = SingleTaskArguments(taskName, autoTask, SplitShortcutWords(options));
  target.WorkDir = TaskFolder;
  target.Description = description;
  target.RunAsAdmin = runAs > 0;
  return WriteShortcutReporting(target, name);
}

bool CreateMultiShortcut(const QString& name, const QString& desc, const QString& taskNames,
                         const QString& program)
{
  QString shortcutName = name;
  QString description = desc;
  QString options;
  int runAs = 0;
  int autoTask = -1;
  // The empty slot list keeps the slot button hidden, so autoTask is just a placeholder for the
  // call here.
  if (!EditDesktopIcon(_("Create Desktop shortcut to start backups"), taskNames, QString(), shortcutName, description,
                       options, runAs, autoTask))
    return false;
  TShortcutTarget target;
  target.LinkFile = DesktopShortcutFile(GetDesktopFolder(), shortcutName);
  target.Program = ProgramOrSelf(program);
  QString error;
  // The path passed along is built from the task folder and the link's base name, so a link file
  // "Nightly.desktop" gives "Nightly" in that folder.
  target.Arguments = MultiTaskArguments(taskNames, SplitShortcutWords(options),
                                        JoinPath(TaskFolder, QFileInfo(target.LinkFile).completeBaseName()), &error);
  // Empty arguments signal a failure with its reason in error. Stopping here keeps a shortcut from
  // being created that would start without its tasks.
  if (target.Arguments.isEmpty()) {
    ErrorMessage(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") + error);
    return false;
  }
  target.WorkDir = TaskFolder;
  target.Description = description;
  target.RunAsAdmin = runAs > 0;
  return WriteShortcutReporting(target, shortcutName);
}
