/*
 * Lets the user edit two records of security-copy settings, one for backups and one for
 * synchronisations, in two group boxes built alike. Execute fills the controls from the caller's
 * records, runs the dialog modally and writes the controls back after acceptance. ShowSettings and
 * TakeSettings carry one record each way and must stay mirror images. An import goes through local
 * records into the edits, so its names reach the caller by the same path as typed text.
 * EditSecSettings wraps one such round trip.
 */
#include "restore/forms/RestBakDlg.h"

#include "backup/BackupTaskFile.h"
#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "restore/SecCopySettings.h"
#include "ui/DialogKit.h"
#include "ui/ShowMessageDlg.h"
#include "ui/ListControls.h"
#include "ui/ProgWinUtils.h"
#include "ui/RadioGroup.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString HelpTopic = QStringLiteral("tn-restore.html#bak");

QLineEdit* NamedEdit(QWidget* parent, const char* name)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// The order of the captions is a contract: index 0 is Ignore and index 1 is Include, and
// ShowSettings and TakeSettings work with these bare numbers. Swapping the captions here would
// invert the choice.
TRadioGroup* ChoiceGroup(QWidget* parent, const QString& caption, const char* name)
{
  auto* group = new TRadioGroup(caption, {QStringLiteral("Ignore"), QStringLiteral("Include")}, 2, parent);
  group->setObjectName(QString::fromLatin1(name));
  return group;
}

// The button face shows token, while a click adds the separately passed appended text to the edit.
// The lambda holds copies of the pointer and the text because it runs long after this call has
// returned. The edit is the connection's context object, so Qt drops the connection when the edit
// is destroyed.
QToolButton* TokenButton(QWidget* parent, const char* name, const QString& token, const QString& hint,
                         QLineEdit* edit, const QString& appended)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(token);
  button->setToolTip(hint);
  QObject::connect(button, &QToolButton::clicked, edit, [edit, appended] { AppendEditText(edit, appended); });
  return button;
}

// The text is looked up at each call, so it follows the action given to Execute. An action outside
// the three cases gets an empty hint.
QString HintFor(TAction action)
{
  switch (action) {
  case TAction::taRestore: return _("Specify the same settings used for the backup to be restored.");
  case TAction::taVerify: return _("Specify the same settings used for the backup to be verified.");
  case TAction::taCleanup: return _("Specify the same settings used for the backup to be cleaned up.");
  }
  return {};
}

// Each flag of the selection set becomes a radio index. A record that holds just ssDirs, for
// example, gives index 1 for the folders and index 0 for the files.
void ShowSettings(const TSecSettings& sec, QLineEdit* prefix, TRadioGroup* dirs, QLineEdit* suffix,
                  TRadioGroup* files)
{
  prefix->setText(sec.DirPrefix);
  dirs->SetItemIndex(sec.Selection.Contains(TSecSelection::ssDirs) ? 1 : 0);
  suffix->setText(sec.FileSuffix);
  files->SetItemIndex(sec.Selection.Contains(TSecSelection::ssFiles) ? 1 : 0);
}

// The reverse of ShowSettings. Any index other than 1, including no choice at all, counts as
// Ignore. The edits' text is taken as typed, without trimming or checking.
void TakeSettings(TSecSettings& sec, const QLineEdit* prefix, const TRadioGroup* dirs, const QLineEdit* suffix,
                  const TRadioGroup* files)
{
  // The set is emptied first because the lines below can only add flags. Without this, a kind
  // switched from Include to Ignore would stay selected.
  sec.Selection = {};
  if (dirs->ItemIndex() == 1)
    sec.Selection.Include(TSecSelection::ssDirs);
  if (files->ItemIndex() == 1)
    sec.Selection.Include(TSecSelection::ssFiles);
  sec.DirPrefix = prefix->text();
  sec.FileSuffix = suffix->text();
}

}  // namespace

// Members are initialised in the order of their declaration in the class, so each group box must
// be declared before the edits and radio groups that take it as parent. The token buttons are
// missing from this list and hold no valid pointer until the body assigns them. The window flags
// leave a title bar with a close button, without minimise or maximise.
TRestBakDialog::TRestBakDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      gbBak(new QGroupBox(QStringLiteral("Security copies created on backup"), this)),
      edtBakPrefix(NamedEdit(gbBak, "edtBakPrefix")),
      rgBakDir(ChoiceGroup(gbBak, QStringLiteral("Directories with matching prefix"), "rgBakDir")),
      edtBakSuffix(NamedEdit(gbBak, "edtBakSuffix")),
      rgBakFile(ChoiceGroup(gbBak, QStringLiteral("Files with matching suffix"), "rgBakFile")),
      gbSync(new QGroupBox(QStringLiteral("Security copies created on synchronization"), this)),
      edtSyncPrefix(NamedEdit(gbSync, "edtSyncPrefix")),
      rgSyncDir(ChoiceGroup(gbSync, QStringLiteral("Directories with matching prefix"), "rgSyncDir")),
      edtSyncSuffix(NamedEdit(gbSync, "edtSyncSuffix")),
      rgSyncFile(ChoiceGroup(gbSync, QStringLiteral("Files with matching suffix"), "rgSyncFile")),
      laHint(new QLabel(this)),
      btnImport(new QPushButton(QStringLiteral("Import"), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("RestBakDialog"));
  gbBak->setObjectName(QStringLiteral("gbBak"));
  gbSync->setObjectName(QStringLiteral("gbSync"));
  laHint->setObjectName(QStringLiteral("laHint"));
  laHint->setWordWrap(true);
  btnImport->setObjectName(QStringLiteral("btnImport"));
  btnImport->setToolTip(QStringLiteral("Import settings from backup task"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  const QString fileDate = QStringLiteral("Insert placeholder for file timestamp");
  const QString buDate = QStringLiteral("Insert placeholder for backup date");
  const QString buTime = QStringLiteral("Insert placeholder for backup time");
  const QString fdate = QStringLiteral("%fdate%"), bdate = QStringLiteral("%bdate%"), btime = QStringLiteral("%btime%");
  btnFileDate = TokenButton(gbBak, "btnFileDate", fdate, fileDate, edtBakSuffix, fdate);
  btnBuDate = TokenButton(gbBak, "btnBuDate", bdate, buDate, edtBakSuffix, bdate);
  btnBuTime = TokenButton(gbBak, "btnBuTime", btime, buTime, edtBakSuffix, btime);
  // History is offered for backup copies only; the synchronisation group below gets just the three
  // date and time placeholders.
  btnBuHist = TokenButton(gbBak, "btnBuHist", QStringLiteral("-#"), QStringLiteral("Insert placeholder for history"),
                          edtBakSuffix, QStringLiteral("-#"));
  btnSyncFileDate = TokenButton(gbSync, "btnSyncFileDate", fdate, fileDate, edtSyncSuffix, fdate);
  btnSyncBuDate = TokenButton(gbSync, "btnSyncBuDate", bdate, buDate, edtSyncSuffix, bdate);
  btnSyncBuTime = TokenButton(gbSync, "btnSyncBuTime", btime, buTime, edtSyncSuffix, btime);

  // Lays out one group box from top to bottom, so both groups get the same arrangement. The
  // stretch factor 1 gives the spare width of the suffix row to the edit and leaves the buttons at
  // their own size. The buddy links do more than serve the labels' shortcuts: keyPressEvent uses
  // them to find the label that explains an edit.
  const auto fillGroup = [](QGroupBox* group, QLineEdit* prefix, TRadioGroup* dirs, QLineEdit* suffix,
                            std::initializer_list<QToolButton*> tokens, TRadioGroup* files) {
    auto* layout = new QVBoxLayout(group);
    auto* prefixLabel = new QLabel(QStringLiteral("Directory prefix"), group);
    prefixLabel->setBuddy(prefix);
    layout->addWidget(prefixLabel);
    layout->addWidget(prefix);
    layout->addWidget(dirs);
    auto* suffixLabel = new QLabel(QStringLiteral("Filename suffix"), group);
    suffixLabel->setBuddy(suffix);
    layout->addWidget(suffixLabel);
    auto* suffixRow = new QHBoxLayout;
    suffixRow->addWidget(suffix, 1);
    for (QToolButton* b : tokens)
      suffixRow->addWidget(b);
    layout->addLayout(suffixRow);
    layout->addWidget(files);
    layout->addStretch(1);
  };
  fillGroup(gbBak, edtBakPrefix, rgBakDir, edtBakSuffix, {btnFileDate, btnBuDate, btnBuTime, btnBuHist}, rgBakFile);
  fillGroup(gbSync, edtSyncPrefix, rgSyncDir, edtSyncSuffix, {btnSyncFileDate, btnSyncBuDate, btnSyncBuTime},
            rgSyncFile);

  auto* groups = new QHBoxLayout;
  groups->addWidget(gbBak, 1);
  groups->addWidget(gbSync, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(laHint, 1);
  bottom->addWidget(btnImport);
  bottom->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addLayout(bottom);
  // Ties the window to the layout's size hint: the user can't resize it, and it shrinks by itself
  // when Execute hides the radio groups.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnImport, &QPushButton::clicked, this, &TRestBakDialog::btnImportClick);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelpTopic(HelpTopic); });
  // The default chooser captures this, so the function must not be called after the dialog is
  // gone. A replacement has to return an empty string for a cancelled choice, as btnImportClick
  // tests for that.
  ChooseTaskFile = [this](const QString& title, const QString& dir) {
    return ChooseBackupTaskFile(this, title, dir, false);
  };
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

// False means either that the dialog was cancelled or that it could not be shown; the caller can't
// tell which. buTask is kept only as the starting point for an import.
bool TRestBakDialog::Execute(TAction action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
                             const QString& buTask)
{
  setWindowTitle(title);
  BuJobName = buTask;
  laHint->setText(HintFor(action));
  // Hidden groups still take and return their index. In a verification, a record with only ssFiles
  // sets the indexes 0 and 1, and TakeSettings reads the same values back after OK. For the other
  // actions the groups are shown again, so one dialog can serve several calls.
  for (TRadioGroup* group : {rgBakDir, rgBakFile, rgSyncDir, rgSyncFile})
    group->setVisible(action != TAction::taVerify);
  ShowSettings(bakSec, edtBakPrefix, rgBakDir, edtBakSuffix, rgBakFile);
  ShowSettings(syncSec, edtSyncPrefix, rgSyncDir, edtSyncSuffix, rgSyncFile);
  // The short circuit matters: exec is not entered when the window may not be shown, and both
  // records are still untouched at this point.
  if (!KitDialogMayShow(title) || exec() != QDialog::Accepted)
    return false;
  TakeSettings(bakSec, edtBakPrefix, rgBakDir, edtBakSuffix, rgBakFile);
  TakeSettings(syncSec, edtSyncPrefix, rgSyncDir, edtSyncSuffix, rgSyncFile);
  return true;
}

void TRestBakDialog::btnImportClick()
{
  // The chooser accepts a file or a folder as its start: the task given to Execute if there is
  // one, otherwise the general task folder.
  const QString start = BuJobName.isEmpty() ? TaskFolder : BuJobName;
  const QString file = ChooseTaskFile(_("Import settings from backup task"), start);
  if (file.isEmpty())
    return;
  // Reading into local records keeps a failed import from changing anything: the error is shown
  // and the fields keep their text.
  TSecSettings bak, sync;
  const TTaskFileResult result = ImportSecSettings(file, bak, sync, DefaultTaskFileEnv());
  if (!result.Ok) {
    ErrorMessage(result.Error);
    return;
  }
  // Only the four names are taken over. The Ignore and Include choices stay as the user set them,
  // even if the import filled a selection in the local records.
  edtBakPrefix->setText(bak.DirPrefix);
  edtBakSuffix->setText(bak.FileSuffix);
  edtSyncPrefix->setText(sync.DirPrefix);
  edtSyncSuffix->setText(sync.FileSuffix);
}

void TRestBakDialog::keyPressEvent(QKeyEvent* event)
{
  // An edit without a hint of its own is explained by its label.
  const QWidget* focused = focusWidget();
  // Applies to a plain F11 on a focused control without a tooltip. If a label has that control as
  // its buddy, its caption is shown and the key is consumed; otherwise the key goes on to the
  // general handling below.
  if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier && focused && focused->toolTip().isEmpty())
    for (const QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == focused) {
        ShowMessageByType(label->text(), TMsgDialogType::mdtCustom);
        return;
      }
  // Keys the kit doesn't handle must reach QDialog, which makes Enter press the default button and
  // Escape reject the dialog.
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

void TRestBakDialog::showEvent(QShowEvent* event)
{
  // The tooltip setting is read at every showing, not once in the constructor, so a reused dialog
  // picks up a change.
  SetShowHints(this, TnSettings.ViewSettings.ShowToolTips);
  QDialog::showEvent(event);
}

bool EditSecSettings(TAction action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
                     const QString& buTask)
{
  // The active window becomes the parent; if there is none, the dialog opens without one. Living
  // on the stack, the dialog is destroyed on return, before its parent.
  TRestBakDialog dialog(QApplication::activeWindow());
  return dialog.Execute(action, title, bakSec, syncSec, buTask);
}
