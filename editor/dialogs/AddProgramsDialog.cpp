/*
 * Lets the user edit the commands run before and after a backup, with their wait rules, their exit
 * code rules and a history of earlier commands. Free functions hold the rules: they cut the
 * program out of a command line, convert between command and history form, and pack the wait
 * choice into one integer. The dialog displays each command through ShowProg and reads it back
 * through TakeProg, which also updates the history. Init has to run before Execute for the stored
 * history to appear, and the destructor writes it back.
 */
#include "editor/dialogs/AddProgramsDialog.h"

#include "editor/dialogs/DialogBase.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/StringList.h"
#include "foundation/DesktopUtils.h"
#include "ui/CheckCombo.h"
#include "ui/DialogKit.h"
#include "ui/EditListDialog.h"
#include "ui/NumberEdit.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Limits what is loaded and saved, apart from the smaller drop-down limits below. A loaded list
// above its drop-down limit is not cut down: TakeProg takes one entry off for each new one.
constexpr int CommandHistoryCount = 50;
constexpr int PreDropDownCount = 15;
constexpr int PostDropDownCount = 8;
// Marks a section written with the commands as typed; sections without it
// come from versions that stored each double quote as "#".
const QString RawHistoryFormat = QStringLiteral("raw");

// The section's mark of its form.
struct THistoryForm {
  QString Format;
};

using THistoryFormRow = TSettingRow<THistoryForm>;

// Loading and saving share this table, so both use the same key for the mark.
const std::vector<THistoryFormRow>& HistoryFormRows()
{
  static const std::vector<THistoryFormRow> rows{
      SettingRows::Text<THistoryFormRow>(QStringLiteral("Format"), &THistoryForm::Format)};
  return rows;
}

}  // namespace

// ------------------------------------------------------------------- rules

QString ProgramOfCommand(const QString& command)
{
  // A leading quote runs to the next quote, so "/opt/my app/run" -x gives /opt/my app/run;
  // otherwise the first blank ends the program, and ls -l gives ls. If the closing quote is
  // missing, all the rest counts as the program.
  const QString c = command.trimmed();
  if (c.startsWith(u'"')) {
    const qsizetype end = c.indexOf(u'"', 1);
    return end < 0 ? c.mid(1) : c.mid(1, end - 1);
  }
  const qsizetype blank = c.indexOf(u' ');
  return blank < 0 ? c : c.left(blank);
}

QString HistoryFormOfCommand(const QString& command)
{
  // The quotes go only when one pair encloses the whole text: "/opt/my app" loses them, while "a
  // b" "c d" keeps them, because its second quote is not the last character.
  if (command.size() >= 2 && command.startsWith(u'"') && command.indexOf(u'"', 1) == command.size() - 1)
    return command.mid(1, command.size() - 2);
  return command;
}

namespace {

QString Quoted(const QString& s)
{
  return u'"' + s + u'"';
}

// The text from the last full stop, when no "/" follows it.
QString ExtensionOf(const QString& s)
{
  const qsizetype dot = s.lastIndexOf(u'.');
  if (dot < 0 || s.indexOf(u'/', dot) >= 0)
    return {};
  return s.mid(dot);
}

}  // namespace

QString PreCommandFromHistory(const QString& entry)
{
  // Quotes return only to an entry with a blank, exactly one full stop and no quote, "-" or "/":
  // my tool.sh is quoted, tool.sh -x is not.
  const bool quote = !entry.contains(u'"') && entry.contains(u' ') && entry.count(u'.') == 1 &&
                     !entry.contains(u'-') && !entry.contains(u'/');
  return quote ? Quoted(entry) : entry;
}

QString PostCommandFromHistory(const QString& entry)
{
  const QString ext = ExtensionOf(entry);
  // Here the text after the last full stop decides: /opt/my app/run.sh ends in ".sh" and is
  // quoted, while run.sh all ends in ".sh all", whose blank points to an argument.
  const bool quote = !entry.contains(u'"') && ext.size() > 1 && !ext.contains(u' ') && entry.contains(u' ');
  return quote ? Quoted(entry) : entry;
}

TWaitChoice WaitChoiceOf(int wait)
{
  TWaitChoice c;
  c.Enabled = wait & TExternalProg::Enabled;
  // One integer carries both the seconds and the flags. Zero seconds means waiting without a
  // limit, and then c.Seconds keeps its default; a limit above 3600 is cut to 3600.
  const int seconds = wait & TExternalProg::TimeoutMask;
  c.Limited = seconds != 0;
  if (c.Limited)
    c.Seconds = qBound(1, seconds, 3600);
  c.IgnoreTimeout = wait & TExternalProg::IgnoreTimeout;
  c.AsAdmin = wait & TExternalProg::AsAdmin;
  c.Console = wait & TExternalProg::ConsoleWindow;
  return c;
}

int WaitOf(const TWaitChoice& c)
{
  // The lower bound matters: a limited wait of 0 seconds would be stored as 0 and read back as
  // unlimited, so it becomes 1.
  int wait = c.Limited ? qBound(1, c.Seconds, 3600) : 0;
  if (c.Enabled)
    wait |= TExternalProg::Enabled;
  if (c.IgnoreTimeout)
    wait |= TExternalProg::IgnoreTimeout;
  if (c.AsAdmin)
    wait |= TExternalProg::AsAdmin;
  if (c.Console)
    wait |= TExternalProg::ConsoleWindow;
  return wait;
}

QStringList LoadCommandHistory(const QString& iniName, const QString& section)
{
  if (iniName.isEmpty())
    return {};
  try {
    const TMemIniFile ini(iniName);
    THistoryForm form;
    ReadSettingRows(HistoryFormRows(), TIniSettingSource(ini), section, form);
    // The mark has to be read before the list, since it decides whether LoadHistoryList converts
    // the old form of the quotes.
    const bool raw = form.Format == RawHistoryFormat;
    TStringList list;
    LoadHistoryList(ini, section, DefHistoryPrefix, list, CommandHistoryCount, !raw);
    return list.Texts();
  } catch (const std::exception& e) {
    // A failure costs only the history: the caller gets an empty list and the dialog can still
    // open.
    qCWarning(lcFoundation).noquote() << "command history not read:" << e.what();
    return {};
  }
}

void SaveCommandHistory(const QString& iniName, const QString& section, const QStringList& history)
{
  if (iniName.isEmpty())
    return;
  try {
    TMemIniFile ini(iniName);
    SaveHistoryList(ini, section, DefHistoryPrefix, true, TStringList(history), CommandHistoryCount, false);
    // Entries saved without the mark would be taken for the old form at the next load.
    WriteSettingRows(HistoryFormRows(), TSettingSink(ini), section, THistoryForm{RawHistoryFormat});
    ini.UpdateFile();
  } catch (const std::exception& e) {
    // This also runs from the dialog's destructor, where an escaping exception would end the
    // program, so the error is only logged.
    qCWarning(lcFoundation).noquote() << "command history not saved:" << e.what();
  }
}

// ------------------------------------------------------ TAddProgramsDialog

TAddProgramsDialog::TAddProgramsDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      reErrorLevel(RangeField(this, 1, 255, 1)),
      cbCancel(new QCheckBox(QStringLiteral("backup was canceled by user"), this)),
      cbError(new QCheckBox(QStringLiteral("backup had errors"), this)),
      cbIdle(new QCheckBox(QStringLiteral("no files had to be backed up"), this)),
      cbPostErrorLevel(new QCheckBox(QStringLiteral("Ignore returned errorcode"), this)),
      cbEncrypt(new QCheckBox(QStringLiteral("Encrypt command lines in saved task"), this))
{
  setObjectName(QStringLiteral("AddProgramsDialog"));
  SetDialogHelpTopic(this, QStringLiteral("tn-options.html#ext"));
  setWindowTitle(QStringLiteral("External programs"));
  Pre = MakeGroup(QStringLiteral("Execute before backup:"), true);
  Post = MakeGroup(QStringLiteral("Execute after backup:"), false);

  auto* preExtra = new QHBoxLayout;
  preExtra->addWidget(new QLabel(QStringLiteral("Cancel backup if returned errorcode is equal to or greater than"), Pre.gb));
  preExtra->addWidget(WithUpDown(reErrorLevel));
  // The cast relies on MakeGroup having given the group box a QVBoxLayout.
  static_cast<QVBoxLayout*>(Pre.gb->layout())->addLayout(preExtra);

  auto* postExtra = new QGridLayout;
  postExtra->addWidget(new QLabel(QStringLiteral("Do not run this program if "), Post.gb), 0, 0);
  postExtra->addWidget(cbCancel, 0, 1);
  postExtra->addWidget(cbError, 1, 1);
  postExtra->addWidget(cbIdle, 2, 1);
  postExtra->addWidget(cbPostErrorLevel, 3, 0, 1, 2);
  static_cast<QVBoxLayout*>(Post.gb->layout())->addLayout(postExtra);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pre.gb);
  layout->addWidget(Post.gb);
  layout->addWidget(cbEncrypt);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  // The window keeps to the size its contents need, so it shrinks when cbEncrypt is hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetupEditorDialog(this);
}

TAddProgramsDialog::TProgControls TAddProgramsDialog::MakeGroup(const QString& caption, bool before)
{
  TProgControls c{};
  c.gb = new TCheckGroupBox(caption, this);
  c.edCommand = new QLineEdit(c.gb);
  c.edCommand->setObjectName(before ? QStringLiteral("edPreCommand") : QStringLiteral("edPostCommand"));
  c.edCommand->setMinimumWidth(380);
  c.edCmdList = new QComboBox(c.gb);
  c.edCmdList->setMaxVisibleItems(before ? PreDropDownCount : PostDropDownCount);
  c.edCmdList->setToolTip(before ? QStringLiteral("Recent programs before backup")
                                 : QStringLiteral("Recent programs after backup"));
  c.edCmdList->setContextMenuPolicy(Qt::CustomContextMenu);
  // Leaves room for little more than the arrow; a chosen entry is shown in edCommand instead.
  c.edCmdList->setFixedWidth(28);
  c.CommandBtn = new QToolButton(c.gb);
  c.CommandBtn->setText(QStringLiteral("..."));
  c.CommandBtn->setToolTip(before ? QStringLiteral("Select program to be executed before backup")
                                  : QStringLiteral("Select program to be executed after backup"));
  c.PhBtn = new QToolButton(c.gb);
  c.PhBtn->setText(QStringLiteral("%"));
  c.PhBtn->setToolTip(QStringLiteral("Insert placeholder"));
  c.rbWp = new QRadioButton(QStringLiteral("Wait until program terminates"), c.gb);
  c.rbWt = new QRadioButton(QStringLiteral("Do not wait more than"), c.gb);
  c.reTm = RangeField(c.gb, 1, 3600, 5);
  c.cbIgnore = new QCheckBox(QStringLiteral("Ignore timeout"), c.gb);
  c.cbAdmin = new QCheckBox(QStringLiteral("Ask for administrator rights (pkexec)"), c.gb);
  c.cbConsole = new QCheckBox(QStringLiteral("Show console output if available"), c.gb);

  auto* command = new QHBoxLayout;
  command->addWidget(c.edCommand, 1);
  command->addWidget(c.edCmdList);
  command->addWidget(c.CommandBtn);
  command->addWidget(c.PhBtn);
  auto* wait = new QHBoxLayout;
  wait->addWidget(c.rbWp);
  wait->addWidget(c.rbWt);
  wait->addWidget(WithUpDown(c.reTm));
  wait->addWidget(new QLabel(QStringLiteral("s"), c.gb));
  wait->addStretch(1);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(c.cbIgnore);
  boxes->addWidget(c.cbAdmin);
  boxes->addWidget(c.cbConsole);
  boxes->addStretch(1);
  auto* inner = new QVBoxLayout(c.gb);
  inner->addLayout(command);
  inner->addLayout(wait);
  inner->addLayout(boxes);

  // The handlers run long after c is gone, so they hold the address of the member that the
  // constructor assigns the result to. That member is filled before the user can trigger a signal.
  TProgControls* self = before ? &Pre : &Post;
  connect(c.rbWt, &QRadioButton::toggled, c.reTm, &QWidget::setEnabled);
  // textEdited reports the user's edits but not setText, so ShowProg can show a stored console
  // flag without having it recalculated. Code that replaces the text and wants a new guess calls
  // UpdateConsole itself.
  connect(c.edCommand, &QLineEdit::textEdited, this, [this, self] { UpdateConsole(*self); });
  connect(c.gb, &TCheckGroupBox::checkClicked, this, [this, self] { UpdateConsole(*self); });
  // activated comes from the user's choice alone, even of the entry already current, so the
  // changes TakeProg makes to the list do not overwrite the command.
  connect(c.edCmdList, &QComboBox::activated, this, [this, self, before](int index) {
    const QString entry = self->edCmdList->itemText(index);
    self->edCommand->setText(before ? PreCommandFromHistory(entry) : PostCommandFromHistory(entry));
    UpdateConsole(*self);
  });
  connect(c.edCmdList, &QWidget::customContextMenuRequested, this, [this, self] { EditHistory(self->edCmdList); });
  connect(c.CommandBtn, &QToolButton::clicked, this, [this, self, before] { ChooseProgram(*self, before); });
  connect(c.PhBtn, &QToolButton::clicked, this, [self, before] {
    const QString token =
        SelectPlaceholder(GetBottomRightPos(self->PhBtn), before ? TPhType::ptPreEx : TPhType::ptPostEx, QString());
    // An empty token inserts nothing; the focus returns to the command either way.
    if (!token.isEmpty())
      self->edCommand->insert(token);
    self->edCommand->setFocus();
  });
  return c;
}

TAddProgramsDialog::~TAddProgramsDialog()
{
  if (FIniName.isEmpty())
    return;
  const auto items = [](const QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
      out << list->itemText(i);
    return out;
  };
  // Saving does not depend on how the dialog was closed, so entries removed through EditHistory
  // stay removed after a cancel. The combo boxes still exist here, because child widgets are
  // deleted later, in the base class destructor.
  SaveCommandHistory(FIniName, PreCommandsSection, items(Pre.edCmdList));
  SaveCommandHistory(FIniName, PostCommandsSection, items(Post.edCmdList));
}

void TAddProgramsDialog::Init(const QString& iniName)
{
  // Only the first non-empty name counts; a second load would append the same entries again.
  if (!FIniName.isEmpty() || iniName.isEmpty())
    return;
  FIniName = iniName;
  Pre.edCmdList->addItems(LoadCommandHistory(FIniName, PreCommandsSection));
  Post.edCmdList->addItems(LoadCommandHistory(FIniName, PostCommandsSection));
}

void TAddProgramsDialog::ShowProg(TProgControls& c, const TExternalProg& prog)
{
  const TWaitChoice w = WaitChoiceOf(prog.Wait);
  c.edCommand->setText(prog.Command);
  c.gb->SetChecked(w.Enabled);
  c.cbIgnore->setChecked(w.IgnoreTimeout);
  c.cbAdmin->setChecked(w.AsAdmin);
  c.cbConsole->setChecked(w.Console);
  (w.Limited ? c.rbWt : c.rbWp)->setChecked(true);
  if (w.Limited)
    c.reTm->SetValue(w.Seconds);
  // Set explicitly, because toggled fires only on a change and would leave the field as it was if
  // rbWt already had the right state.
  c.reTm->setEnabled(w.Limited);
}

// Besides returning the packed wait value, this moves the command to the top of the history and
// may uncheck the group, so it belongs to an accepted dialog only.
int TAddProgramsDialog::TakeProg(TProgControls& c, int dropDownCount)
{
  const QString command = c.edCommand->text();
  const QString entry = HistoryFormOfCommand(command);
  if (!entry.isEmpty()) {
    // MatchFixedString ignores case unless MatchCaseSensitive is added; commands that differ in
    // case are separate entries.
    const int at = c.edCmdList->findText(entry, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A known entry is taken out and comes back at the top, so it is not listed twice. With 15
    // entries in the list before the backup, a new command pushes out the last one and the count
    // stays 15.
    if (at >= 0)
      c.edCmdList->removeItem(at);
    else if (c.edCmdList->count() >= dropDownCount)
      c.edCmdList->removeItem(c.edCmdList->count() - 1);
    c.edCmdList->insertItem(0, entry);
  }
  // Has to precede the reading of the group's state below, so that an empty command is never
  // stored as enabled.
  if (command.isEmpty())
    c.gb->SetChecked(false);
  TWaitChoice w;
  w.Enabled = c.gb->Checked();
  w.Limited = c.rbWt->isChecked();
  // Read without regard to the radio buttons; WaitOf ignores the seconds when Limited is off.
  w.Seconds = RangeValue(c.reTm);
  w.IgnoreTimeout = c.cbIgnore->isChecked();
  w.AsAdmin = c.cbAdmin->isChecked();
  w.Console = c.cbConsole->isChecked();
  return WaitOf(w);
}

void TAddProgramsDialog::UpdateConsole(TProgControls& c)
{
  const QString program = ProgramOfCommand(c.edCommand->text());
  // Replaces whatever the box showed, including a choice the user made by hand.
  c.cbConsole->setChecked(!program.isEmpty() && IsConsoleProgram(program));
}

void TAddProgramsDialog::ChooseProgram(TProgControls& c, bool before)
{
  // The file dialog starts at the group's own program if it has one. An empty command after the
  // backup borrows the folder of the one before it, so "/opt/tools/a.sh" there gives "/opt/tools";
  // failing that, FPath is used.
  QString start = FPath;
  QString program = ProgramOfCommand(c.edCommand->text());
  if (program.isEmpty() && !before)
    start = ProgramOfCommand(Pre.edCommand->text()).isEmpty() ? FPath
                                                              : QFileInfo(ProgramOfCommand(Pre.edCommand->text())).path();
  else if (!program.isEmpty())
    start = program;
  // DontResolveSymlinks keeps the path of a chosen link instead of the file it points to.
  const QString chosen =
      QFileDialog::getOpenFileName(this, c.CommandBtn->toolTip(), start,
                                   QStringLiteral("Programs (*);;Shell scripts (*.sh);;PowerShell scripts (*.ps1)"),
                                   nullptr, QFileDialog::DontResolveSymlinks);
  if (chosen.isEmpty())
    return;
  // The quotes let ProgramOfCommand find the whole path again; without them it would stop at the
  // first blank.
  c.edCommand->setText(chosen.contains(u' ') ? Quoted(chosen) : chosen);
  UpdateConsole(c);
}

void TAddProgramsDialog::EditHistory(QComboBox* list)
{
  TStringList entries;
  for (int i = 0; i < list->count(); ++i)
    entries.Add(list->itemText(i));
  // If this returns false the combo box stays as it was; otherwise its entries are replaced, and
  // the destructor saves them.
  if (!RemoveListEntries(GetBottomLeftPos(list), list->toolTip(), list->toolTip(), entries))
    return;
  list->clear();
  list->addItems(entries.Texts());
}

bool TAddProgramsDialog::Execute(const QString& path, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  FPath = path;
  ShowProg(Pre, preCmd);
  // ErrorLevel has two meanings: for the command before the backup it is a threshold from 1 to
  // 255, for the one after it a set of flag bits.
  reErrorLevel->SetValue(qBound(1, preCmd.ErrorLevel, 255));
  ShowProg(Post, postCmd);
  cbCancel->setChecked(postCmd.ErrorLevel & TExternalProg::SkipOnCancel);
  cbError->setChecked(postCmd.ErrorLevel & TExternalProg::SkipOnErrors);
  cbIdle->setChecked(postCmd.ErrorLevel & TExternalProg::SkipWhenIdle);
  cbPostErrorLevel->setChecked(postCmd.ErrorLevel & TExternalProg::IgnoreExitCode);
  // encrypt has three states: negative hides the box and is handed back untouched, 0 shows it
  // unchecked, and a positive value shows it checked.
  cbEncrypt->setVisible(encrypt >= 0);
  cbEncrypt->setChecked(encrypt > 0);
  // Comes after the visibility is settled and before positioning, so that the window is centred at
  // its final size.
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  // The caller's arguments are written only below this point, so a cancel leaves them unchanged.
  if (exec() != QDialog::Accepted)
    return false;
  preCmd.Command = Pre.edCommand->text();
  preCmd.Wait = TakeProg(Pre, PreDropDownCount);
  preCmd.ErrorLevel = RangeValue(reErrorLevel);
  postCmd.Command = Post.edCommand->text();
  postCmd.Wait = TakeProg(Post, PostDropDownCount);
  postCmd.ErrorLevel = (cbCancel->isChecked() ? TExternalProg::SkipOnCancel : 0) |
                       (cbError->isChecked() ? TExternalProg::SkipOnErrors : 0) |
                       (cbIdle->isChecked() ? TExternalProg::SkipWhenIdle : 0) |
                       (cbPostErrorLevel->isChecked() ? TExternalProg::IgnoreExitCode : 0);
  if (encrypt >= 0)
    encrypt = cbEncrypt->isChecked() ? 1 : 0;
  return true;
}

bool TAddProgramsDialog::Execute(const QString& path, TExternalProg& preCmd, TExternalProg& postCmd)
{
  // A negative value hides the encryption box, so nothing has to be handed back.
  int noEncrypt = -1;
  return Execute(path, preCmd, postCmd, noEncrypt);
}

bool EditTaskPrograms(const QString& path, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt)
{
  // The dialog lives for this one call: Init loads the history, and leaving the function saves it
  // through the destructor.
  TAddProgramsDialog dlg(MainForm());
  dlg.Init(EditorDialogsIni());
  return dlg.Execute(path, preCmd, postCmd, encrypt);
}
