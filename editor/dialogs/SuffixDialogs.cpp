/*
 * Edits where and under which names security copies are kept, with one dialog for backups and one
 * for synchronization. Free functions convert between the stored suffix and the one the user sees,
 * check it, and replace locations that do not fit the target. Each Execute corrects the settings,
 * loads the controls, applies the visibility rules, runs the dialog and writes the choices back
 * after OK. Checking happens in done, so bad input leaves the dialog open. Empty fields are filled
 * from the preferences in several places.
 */
#include "editor/dialogs/SuffixDialogs.h"

#include "backup/SecurityCopies.h"
#include "backup/SecSuffix.h"
#include "editor/dialogs/DialogBase.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "ui/DialogKit.h"
#include "ui/ListControls.h"
#include "ui/NumberEdit.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// ------------------------------------------------------------------- rules

bool IsDatedSuffix(const QString& suffix)
{
  for (const char* token : {"%fdate%", "%bdate%", "%btime%"})
    if (suffix.contains(QLatin1String(token), Qt::CaseInsensitive))
      return true;
  return false;
}

// Undoes StoredFileSuffix for display: with MaxHist 5, "bak-#" is shown as "bak", and a bare "#"
// as an empty field. Below 2 there is no counter, so the suffix is shown unchanged. The marks go
// before the dashes because the dash precedes the counter.
QString SuffixFieldOf(const TSecSettings& sec)
{
  if (sec.MaxHist < 2)
    return sec.FileSuffix;
  QString s = sec.FileSuffix;
  while (s.endsWith(u'#'))
    s.chop(1);
  while (s.endsWith(u'-'))
    s.chop(1);
  return s;
}

// With 5 copies, ".bak" is stored as "bak-#", while an empty field or one made only of dots
// becomes "#", so the counter alone tells the copies apart. With a single copy the text is kept as
// typed, leading dots included.
QString StoredFileSuffix(const QString& field, int maxHist)
{
  if (maxHist < 2)
    return field;
  QString s = field;
  while (s.startsWith(u'.'))
    s.remove(0, 1);
  return s.isEmpty() ? QStringLiteral("#") : s + QStringLiteral("-#");
}

// An empty result means the field is acceptable. Date and time placeholders are refused together
// with a history of two or more: "%bdate%" passes with maxHist 1 but not with 3. An empty field
// returns early and does not reach the component check.
QString BackupSuffixProblem(const QString& field, TSecDirMode mode, int maxHist)
{
  if (field.isEmpty())
    // Beside the file without a counter the copy would take the file's own name.
    return mode == TSecDirMode::sdNone && maxHist < 2 ? DialogText("Invalid suffix for backup copies!") : QString();
  if (!IsSecNameComponent(field))
    return DialogText("Invalid suffix for backup copies!");
  if (maxHist >= 2 && IsDatedSuffix(field))
    return DialogText("For automatic history copies no placeholders are allowed, use a fixed suffix.");
  return {};
}

// Empty parts pass because Execute later fills the prefix, and where needed the suffix, from the
// preferences.
bool SyncPartAccepted(const QString& part)
{
  return part.isEmpty() || IsSecNameComponent(part);
}

// The first test relies on the declaration order of TSecDirMode: for FTP, each mode after sdSubDir
// becomes sdSubDir. The second drops the separation by drive when it does not apply and keeps the
// root location.
void CorrectBackupCopySettings(TSecSettings& sec, TBakOptions options, bool sepDrives)
{
  if (options == TBakOptions::boFTP && sec.DirMode > TSecDirMode::sdSubDir)
    sec.DirMode = TSecDirMode::sdSubDir;
  if (!sepDrives && sec.DirMode == TSecDirMode::sdRootDrive)
    sec.DirMode = TSecDirMode::sdRootDir;
}

// Unlike the backup rule, FTP changes only sdSepDir here; other modes do not depend on the enum
// order.
void CorrectSyncCopySettings(TSecSettings& sec, bool isFtp, bool sepDrives)
{
  if (isFtp && sec.DirMode == TSecDirMode::sdSepDir)
    sec.DirMode = TSecDirMode::sdSubDir;
  if (!sepDrives && sec.DirMode == TSecDirMode::sdRootDrive)
    sec.DirMode = TSecDirMode::sdRootDir;
}

namespace {

// The field serves as the connection's context, so the connection ends with it and the captured
// pointer is not used afterwards. The field must therefore exist before its buttons, which is why
// they are made in the constructor bodies.
QToolButton* TokenButton(QWidget* parent, const QString& token, const QString& hint, QLineEdit* field)
{
  auto* b = new QToolButton(parent);
  b->setText(token);
  b->setToolTip(hint);
  QObject::connect(b, &QToolButton::clicked, field, [field, token] { AppendEditText(field, token); });
  return b;
}

QLineEdit* NameField(QWidget* parent, const char* name)
{
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// A reference, not a copy, so each use sees the preferences as they are at that moment.
const TTnSecCopySettings& Prefs()
{
  return TnSettings.SecCopySettings;
}

}  // namespace

// ----------------------------------------------------------- TSuffixDialog

TSuffixDialog::TSuffixDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      rbOrg(new QRadioButton(QStringLiteral("Leave in original directory"), this)),
      rbDir(new QRadioButton(QStringLiteral("Move to subdirectory"), this)),
      rbSepDir(new QRadioButton(QStringLiteral("Move to separate directory"), this)),
      rbRoot(new QRadioButton(QStringLiteral("Move to subdirectory in root"), this)),
      cbUseBuDate(new QCheckBox(QStringLiteral("Separated by backup date"), this)),
      cbSepDrives(new QCheckBox(QStringLiteral("Separated by drive"), this)),
      laPrefix(new QLabel(QStringLiteral("Directory prefix:"), this)),
      edPrefix(NameField(this, "edPrefix")),
      edtDir(NameField(this, "edtDir")),
      gbRename(new QGroupBox(QStringLiteral("Rename older file versions"), this)),
      edtSuffix(NameField(gbRename, "edtSuffix")),
      gbHistory(new QGroupBox(QStringLiteral("History copies"), this)),
      laMaxHist(new QLabel(QStringLiteral("Maximum number:"), gbHistory)),
      seMaxHist(RangeField(gbHistory, 1, 99, 1)),
      laMinHist(new QLabel(QStringLiteral("Minimum number:"), gbHistory)),
      seMinHist(RangeField(gbHistory, 1, 99, 1)),
      gbAge(new QGroupBox(QStringLiteral("Maximum age of older versions"), this)),
      seWeeks(RangeField(gbAge, 0, 999, 0))
{
  setObjectName(QStringLiteral("SuffixDialog"));
  SetDialogHelpTopic(this, QStringLiteral("tn-options.html#save"));
  setWindowTitle(QStringLiteral("Security copies during backups"));
  edtDir->setReadOnly(true);
  btFDate = TokenButton(gbRename, QStringLiteral("%fdate%"), QStringLiteral("Insert placeholder for file timestamp"),
                        edtSuffix);
  btBDate = TokenButton(gbRename, QStringLiteral("%bdate%"), QStringLiteral("Insert placeholder for backup date"),
                        edtSuffix);
  btBTime = TokenButton(gbRename, QStringLiteral("%btime%"), QStringLiteral("Insert placeholder for backup time"),
                        edtSuffix);

  auto* location = new QGroupBox(QStringLiteral("Location"), this);
  auto* loc = new QVBoxLayout(location);
  // QRadioButton is exclusive among siblings, so the four have to move to the same new parent
  // together; one left behind could stay checked beside another.
  for (QRadioButton* rb : {rbOrg, rbDir, rbSepDir, rbRoot}) {
    rb->setParent(location);
    loc->addWidget(rb);
    connect(rb, &QRadioButton::clicked, this, &TSuffixDialog::LocationClick);
  }
  auto* rootBoxes = new QHBoxLayout;
  rootBoxes->addSpacing(20);
  rootBoxes->addWidget(cbUseBuDate);
  rootBoxes->addWidget(cbSepDrives);
  rootBoxes->addStretch(1);
  loc->addLayout(rootBoxes);
  auto* prefix = new QHBoxLayout;
  prefix->addWidget(laPrefix);
  prefix->addWidget(edPrefix, 1);
  prefix->addWidget(edtDir);
  loc->addLayout(prefix);

  auto* rename = new QHBoxLayout(gbRename);
  rename->addWidget(new QLabel(QStringLiteral("Suffix:"), gbRename));
  rename->addWidget(edtSuffix, 1);
  for (QToolButton* b : {btFDate, btBDate, btBTime})
    rename->addWidget(b);
  auto* hist = new QFormLayout(gbHistory);
  hist->addRow(laMaxHist, WithUpDown(seMaxHist));
  hist->addRow(laMinHist, WithUpDown(seMinHist));
  auto* age = new QFormLayout(gbAge);
  age->addRow(QStringLiteral("Weeks (0 = all):"), WithUpDown(seWeeks));
  auto* lower = new QHBoxLayout;
  lower->addWidget(gbHistory);
  lower->addWidget(gbAge);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(location);
  layout->addWidget(gbRename);
  layout->addLayout(lower);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The location and date boxes react to user clicks only, whereas textChanged below also fires
  // when Execute fills the fields. SuffixChange and HistChange must therefore cope with values
  // that are only partly loaded.
  connect(cbUseBuDate, &QCheckBox::clicked, this, &TSuffixDialog::cbUseBuDateClick);
  connect(edtSuffix, &QLineEdit::textChanged, this, &TSuffixDialog::SuffixChange);
  for (TRangeEdit* e : {seMaxHist, seMinHist, seWeeks})
    connect(e, &QLineEdit::textChanged, this, &TSuffixDialog::HistChange);
  SetupEditorDialog(this);
}

// Turns four buttons and two boxes into one mode. The date is tested before the drives because
// cbUseBuDateClick ticks the drives box along with it; with both ticked the result is sdRootDate.
TSecDirMode TSuffixDialog::ChosenMode() const
{
  if (rbDir->isChecked())
    return TSecDirMode::sdSubDir;
  if (rbSepDir->isChecked())
    return TSecDirMode::sdSepDir;
  if (rbRoot->isChecked())
    return cbUseBuDate->isChecked()   ? TSecDirMode::sdRootDate
           : cbSepDrives->isChecked() ? TSecDirMode::sdRootDrive
                                      : TSecDirMode::sdRootDir;
  return TSecDirMode::sdNone;
}

// Returns false when no window may be shown or the user cancels. FOptions is set before the fields
// are filled because HistChange reads it. The correction for the target is made in bakSec itself
// before display, so it stays even after Cancel.
bool TSuffixDialog::Execute(TBakOptions options, bool sepDrives, TSecSettings& bakSec)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  FOptions = options;
  FSepDrives = sepDrives;
  CorrectBackupCopySettings(bakSec, options, sepDrives);
  edtDir->setText(bakSec.DirSuffix);
  gbAge->setVisible(options != TBakOptions::boFTP);
  rbSepDir->setVisible(options == TBakOptions::boDefault);
  rbRoot->setVisible(options == TBakOptions::boDefault);
  edPrefix->setText(bakSec.DirPrefix);
  for (QToolButton* b : {btFDate, btBDate, btBTime})
    b->setVisible(options != TBakOptions::boZip);
  // Must follow the correction above, so that the checked button belongs to an allowed mode. Three
  // modes share the root button and are told apart by the two boxes below; a mode without a button
  // of its own falls back to the original directory.
  const TSecDirMode mode = bakSec.DirMode;
  const bool root = mode == TSecDirMode::sdRootDir || mode == TSecDirMode::sdRootDate || mode == TSecDirMode::sdRootDrive;
  (mode == TSecDirMode::sdSubDir ? rbDir : mode == TSecDirMode::sdSepDir ? rbSepDir : root ? rbRoot : rbOrg)
      ->setChecked(true);
  cbUseBuDate->setVisible(root);
  cbUseBuDate->setChecked(mode == TSecDirMode::sdRootDate);
  cbSepDrives->setVisible(root && sepDrives);
  cbSepDrives->setEnabled(mode == TSecDirMode::sdRootDrive);
  cbSepDrives->setChecked(mode == TSecDirMode::sdRootDrive);
  const bool byDate = mode == TSecDirMode::sdRootDate;
  gbRename->setVisible(!byDate);
  gbHistory->setVisible(!byDate);
  gbAge->setTitle(byDate ? DialogText("Maximum age of backup") : DialogText("Maximum age of older versions"));
  // Asks the radio button, not the stored mode, so it has to come after the button has been
  // checked.
  const bool prefixShown = !rbOrg->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{laPrefix, edPrefix, edtDir})
    w->setVisible(prefixShown);
  edtSuffix->setText(SuffixFieldOf(bakSec));
  // Stored values outside the fields' ranges are pulled in: a MaxHist of 0 is shown as 1, and 150
  // as 99.
  seMaxHist->SetValue(qBound(1, bakSec.MaxHist, 99));
  seMinHist->SetValue(qBound(1, bakSec.MinHist, 99));
  seWeeks->SetValue(qBound(0, bakSec.AgeInWeeks, 999));
  // Called directly because textChanged stays silent when a field already holds the value being
  // set, and the dependent controls would then keep their initial state.
  SuffixChange();
  HistChange();
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  if (exec() != QDialog::Accepted)
    return false;
  // MaxHist is taken first because the next two lines depend on it: a minimum of 5 with a maximum
  // of 3 is stored as 3, and the suffix gets its counter mark only from 2 copies on.
  bakSec.MaxHist = RangeValue(seMaxHist);
  bakSec.MinHist = qMin(RangeValue(seMinHist), bakSec.MaxHist);
  bakSec.FileSuffix = StoredFileSuffix(edtSuffix->text(), bakSec.MaxHist);
  bakSec.AgeInWeeks = RangeValue(seWeeks);
  bakSec.DirMode = ChosenMode();
  // Has to follow StoredFileSuffix, which would otherwise leave "#" for an empty field with
  // several copies. Copies separated by backup date carry no suffix.
  if (bakSec.DirMode == TSecDirMode::sdRootDate)
    bakSec.FileSuffix.clear();
  // For copies left in place the prefix field is hidden, so its text is ignored: the old prefix is
  // kept, and only an empty one is replaced by the preset.
  if (bakSec.DirMode != TSecDirMode::sdNone)
    bakSec.DirPrefix = edPrefix->text();
  else if (bakSec.DirPrefix.isEmpty())
    bakSec.DirPrefix = Prefs().BakPrefix;
  return true;
}

void TSuffixDialog::done(int result)
{
  if (result == QDialog::Accepted) {
    const TSecDirMode mode = ChosenMode();
    // With separation by date the suffix field is hidden and Execute clears the suffix, so
    // checking it would block the user over something not on screen.
    const bool byDate = mode == TSecDirMode::sdRootDate;
    const QString problem = byDate ? QString() : BackupSuffixProblem(edtSuffix->text(), mode, RangeValue(seMaxHist));
    if (!problem.isEmpty()) {
      ErrorMessage(problem);
      edtSuffix->setFocus();
      return;
    }
    // A prefix is needed only where copies move to another directory; beside the file it is
    // neither shown nor checked.
    if (mode != TSecDirMode::sdNone && !IsSecNameComponent(edPrefix->text())) {
      ErrorMessage(DialogText("Invalid directory prefix for backup copies!"));
      edPrefix->setFocus();
      return;
    }
  }
  QDialog::done(result);
}

// A new location starts without separation by date or drive. After setChecked(false) the date
// handler is called by hand, since clicked is not emitted, to bring back the rename and history
// groups and the age title. The drives box is set afterwards because that handler changes its
// state too. An empty suffix is filled with the preset.
void TSuffixDialog::LocationClick()
{
  const bool prefixShown = !rbOrg->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{laPrefix, edPrefix, edtDir})
    w->setVisible(prefixShown);
  cbUseBuDate->setVisible(rbRoot->isChecked());
  if (cbUseBuDate->isChecked()) {
    cbUseBuDate->setChecked(false);
    cbUseBuDateClick();
  }
  if (edtSuffix->text().isEmpty())
    edtSuffix->setText(Prefs().BakSuffix);
  cbSepDrives->setVisible(rbRoot->isChecked() && FSepDrives);
  cbSepDrives->setEnabled(rbRoot->isChecked());
  cbSepDrives->setChecked(false);
  adjustSize();
}

// Separation by date replaces renaming and history, so both groups disappear and the suffix is
// emptied; switching back fills in the preset suffix. The drives box is shown ticked but locked,
// and ChosenMode still returns sdRootDate.
void TSuffixDialog::cbUseBuDateClick()
{
  const bool byDate = cbUseBuDate->isChecked();
  gbRename->setVisible(!byDate);
  gbHistory->setVisible(!byDate);
  cbSepDrives->setEnabled(!byDate);
  cbSepDrives->setChecked(byDate);
  if (byDate)
    edtSuffix->clear();
  else if (edtSuffix->text().isEmpty())
    edtSuffix->setText(Prefs().BakSuffix);
  gbAge->setTitle(byDate ? DialogText("Maximum age of backup") : DialogText("Maximum age of older versions"));
  adjustSize();
}

// A dated suffix locks the copy count, and HistChange disables the placeholder buttons above one
// copy, so the two cannot be combined by clicking. A placeholder typed by hand while the count is
// higher is caught in done.
void TSuffixDialog::SuffixChange()
{
  const bool dated = IsDatedSuffix(edtSuffix->text());
  seMaxHist->setEnabled(!dated);
  laMaxHist->setEnabled(!dated);
}

void TSuffixDialog::HistChange()
{
  const int maxHist = RangeValue(seMaxHist);
  btBDate->setEnabled(maxHist == 1);
  btBTime->setEnabled(maxHist == 1);
  btFDate->setEnabled(maxHist == 1 && FOptions == TBakOptions::boDefault);
  // The visibility test separates user changes from loading: a stored "#" is shown as an empty
  // field and must stay empty while Execute fills the controls. Once the dialog is open, raising
  // the count fills an empty suffix with the preset.
  if (maxHist > 1 && edtSuffix->text().isEmpty() && isVisible())
    edtSuffix->setText(Prefs().BakSuffix);
  // The minimum can be edited only when there is a history and an age limit: 5 copies with 0 weeks
  // leave it disabled, 5 copies with 4 weeks enable it. Its upper limit follows the maximum.
  const bool minOn = maxHist > 1 && RangeValue(seWeeks) > 0;
  seMinHist->setEnabled(minOn);
  laMinHist->setEnabled(minOn);
  seMinHist->SetMaxValue(maxHist);
}

// ------------------------------------------------------- TSyncSuffixDialog

TSyncSuffixDialog::TSyncSuffixDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      rbOrg(new QRadioButton(QStringLiteral("Leave in original directory"), this)),
      rbDir(new QRadioButton(QStringLiteral("Move to subdirectory"), this)),
      rbSepDir(new QRadioButton(QStringLiteral("Move to separate directory"), this)),
      rbRoot(new QRadioButton(QStringLiteral("Move to subdirectory in root"), this)),
      cbSepDrives(new QCheckBox(QStringLiteral("Separated by drive"), this)),
      laPrefix(new QLabel(QStringLiteral("Directory prefix:"), this)),
      edPrefix(NameField(this, "edPrefix")),
      edtDir(NameField(this, "edtDir")),
      laPrefix1(new QLabel(QStringLiteral("Prefix"), this)),
      edPrefix1(NameField(this, "edPrefix1")),
      edDirSuffix(NameField(this, "edDirSuffix")),
      edtSuffix(NameField(this, "edtSuffix"))
{
  setObjectName(QStringLiteral("SyncSuffixDialog"));
  SetDialogHelpTopic(this, QStringLiteral("tn-options.html#savesync"));
  setWindowTitle(QStringLiteral("Security copies during synchronization"));
  edtDir->setReadOnly(true);
  btFDate = TokenButton(this, QStringLiteral("%fdate%"), QStringLiteral("Insert placeholder for file timestamp"),
                        edtSuffix);
  btDirDate = TokenButton(this, QStringLiteral("%fdate%"),
                          QStringLiteral("Insert placeholder for directory timestamp"), edDirSuffix);
  auto* location = new QGroupBox(QStringLiteral("Location"), this);
  auto* loc = new QVBoxLayout(location);
  // As in the backup dialog, the buttons share one parent so that only one of them can be checked.
  for (QRadioButton* rb : {rbOrg, rbDir, rbSepDir, rbRoot}) {
    rb->setParent(location);
    loc->addWidget(rb);
    connect(rb, &QRadioButton::clicked, this, &TSyncSuffixDialog::LocationClick);
  }
  loc->addWidget(cbSepDrives);
  auto* prefix = new QHBoxLayout;
  prefix->addWidget(laPrefix);
  prefix->addWidget(edPrefix, 1);
  prefix->addWidget(edtDir);
  loc->addLayout(prefix);
  auto* files = new QGroupBox(QStringLiteral("Rename files to be deleted"), this);
  auto* fileRow = new QHBoxLayout(files);
  fileRow->addWidget(new QLabel(QStringLiteral("Suffix:"), files));
  fileRow->addWidget(edtSuffix, 1);
  fileRow->addWidget(btFDate);
  auto* dirs = new QGroupBox(QStringLiteral("Rename directories to be deleted"), this);
  auto* dirRow = new QHBoxLayout(dirs);
  dirRow->addWidget(laPrefix1);
  dirRow->addWidget(edPrefix1);
  dirRow->addWidget(new QLabel(QStringLiteral("Suffix:"), dirs));
  dirRow->addWidget(edDirSuffix, 1);
  dirRow->addWidget(btDirDate);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(location);
  layout->addWidget(files);
  layout->addWidget(dirs);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The two prefix fields are one value.
  connect(edPrefix, &QLineEdit::textEdited, edPrefix1, &QLineEdit::setText);
  // textEdited fires for typing but not for setText, so the two connections do not trigger each
  // other. For the same reason Execute has to fill both fields itself.
  connect(edPrefix1, &QLineEdit::textEdited, edPrefix, &QLineEdit::setText);
  SetupEditorDialog(this);
}

// Shared by loading and by location clicks. For the original directory the prefix is edited in the
// directory row and an empty file suffix gets the preset; for other locations it appears beside
// the fixed directory name. The drives tick is left alone, because Execute has already set it from
// the stored mode.
void TSyncSuffixDialog::ApplyViewRules()
{
  const bool org = rbOrg->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{laPrefix, edPrefix, edtDir})
    w->setVisible(!org);
  laPrefix1->setVisible(org);
  edPrefix1->setVisible(org);
  if (org && edtSuffix->text().isEmpty())
    edtSuffix->setText(Prefs().SyncSuffix);
  cbSepDrives->setVisible(rbRoot->isChecked() && FSepDrives);
}

// A click on a location drops the separation by drive. This is done here and not in
// ApplyViewRules, which would otherwise wipe the stored choice on opening.
void TSyncSuffixDialog::LocationClick()
{
  ApplyViewRules();
  cbSepDrives->setChecked(false);
  adjustSize();
}

// syncSec takes the user's choices only after OK; the correction for the target is made in it
// before display and stays after Cancel. If no window may be shown it is left untouched.
bool TSyncSuffixDialog::Execute(bool isFtp, bool sepDrives, TSecSettings& syncSec)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  FSepDrives = sepDrives;
  edtDir->setText(Prefs().SyncSuffix);
  rbSepDir->setVisible(!isFtp);
  rbRoot->setVisible(!isFtp);
  btFDate->setEnabled(!isFtp);
  btDirDate->setEnabled(!isFtp);
  // Has to run before the mode is read, so that a drive or separate directory choice that does not
  // fit is already replaced when the button is checked.
  CorrectSyncCopySettings(syncSec, isFtp, sepDrives);
  const TSecDirMode mode = syncSec.DirMode;
  (mode == TSecDirMode::sdSubDir   ? rbDir
   : mode == TSecDirMode::sdSepDir ? rbSepDir
   : mode == TSecDirMode::sdRootDir || mode == TSecDirMode::sdRootDrive ? rbRoot
                                                                        : rbOrg)
      ->setChecked(true);
  cbSepDrives->setChecked(mode == TSecDirMode::sdRootDrive);
  edPrefix->setText(syncSec.DirPrefix);
  edPrefix1->setText(syncSec.DirPrefix);
  edDirSuffix->setText(syncSec.DirSuffix);
  edtSuffix->setText(syncSec.FileSuffix);
  ApplyViewRules();
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  if (exec() != QDialog::Accepted)
    return false;
  syncSec.DirMode = rbDir->isChecked()      ? TSecDirMode::sdSubDir
                    : rbSepDir->isChecked() ? TSecDirMode::sdSepDir
                    : rbRoot->isChecked() ? (cbSepDrives->isChecked() ? TSecDirMode::sdRootDrive : TSecDirMode::sdRootDir)
                                          : TSecDirMode::sdNone;
  // Leading dots are removed before the test for an empty suffix: ".del" is stored as "del", and
  // "." counts as empty. Beside the original file an empty suffix is replaced by the preset; in
  // the other locations it may stay empty.
  QString suffix = edtSuffix->text();
  while (suffix.startsWith(u'.'))
    suffix.remove(0, 1);
  if (syncSec.DirMode == TSecDirMode::sdNone && suffix.isEmpty())
    suffix = Prefs().SyncSuffix;
  syncSec.FileSuffix = suffix;
  // Reading edPrefix covers both prefix fields, even when only edPrefix1 is visible, because
  // typing in one is copied to the other.
  syncSec.DirPrefix = edPrefix->text().isEmpty() ? Prefs().SyncPrefix : edPrefix->text();
  syncSec.DirSuffix = edDirSuffix->text();
  return true;
}

void TSyncSuffixDialog::done(int result)
{
  if (result == QDialog::Accepted) {
    // The second prefix field needs no check of its own because it mirrors edPrefix. The first
    // part refused gets the focus and the dialog stays open.
    for (QLineEdit* e : {edtSuffix, edPrefix, edDirSuffix}) {
      if (!SyncPartAccepted(e->text())) {
        ErrorMessage(DialogText("Invalid suffix for synchronization copies!"));
        e->setFocus();
        return;
      }
    }
  }
  QDialog::done(result);
}

// ---------------------------------------------------------------- wrappers

bool EditBackupCopySettings(TBakOptions options, bool sepDrives, TSecSettings& bakSec)
{
  // The dialog lives on the stack and is destroyed on return, before the main form that is its
  // parent, so the parent does not delete it a second time.
  TSuffixDialog dlg(MainForm());
  return dlg.Execute(options, sepDrives, bakSec);
}

bool EditSyncCopySettings(bool isFtp, bool sepDrives, TSecSettings& syncSec)
{
  TSyncSuffixDialog dlg(MainForm());
  return dlg.Execute(isFtp, sepDrives, syncSec);
}
