/*
 * Asks the user for single pieces of input in modal dialogs: an account, a password, one or more
 * lines of text, a directory or the settings for comparing files. The Execute methods share one
 * path: they give up with false if the kit does not let a window show, fill the controls from the
 * caller's variables, run exec and write back only after OK. The two password dialogs also
 * override done, so that a refused password keeps the window open. The checks at the top need no
 * window, and the wrappers at the end create a dialog under the main window for a single call.
 */
#include "editor/dialogs/InputDialogs.h"

#include "editor/dialogs/DialogBase.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"
#include "foundation/DesktopUtils.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// ------------------------------------------------------------------- rules

TPasswordVerdict CheckAccountPasswords(const QString& pwd, const QString& repeat, int minLen)
{
  // A minimum of 0 switches the length check off. With 6, both an empty password and "abc" are too
  // short. Length is tested first, so a password that is short and also differs from its repeat is
  // reported as too short.
  if (minLen > 0 && pwd.size() < minLen)
    return TPasswordVerdict::pvTooShort;
  return pwd == repeat ? TPasswordVerdict::pvOk : TPasswordVerdict::pvMismatch;
}

TPasswordVerdict CheckCryptPasswords(const QString& pwd, const QString& repeat, int minLen)
{
  // Unlike for accounts, an empty password passes whatever the minimum, provided the repeat is
  // empty too. With a minimum of 6, "" and "" are accepted, "" and "x" do not match, and "abc" is
  // too short.
  if (!pwd.isEmpty() && pwd.size() < minLen)
    return TPasswordVerdict::pvTooShort;
  return pwd == repeat ? TPasswordVerdict::pvOk : TPasswordVerdict::pvMismatch;
}

QString PasswordVerdictText(TPasswordVerdict verdict, int minLen)
{
  switch (verdict) {
  case TPasswordVerdict::pvTooShort:
    return SafeFormat(DialogText("Minimum length of password is %u characters"), {minLen});
  case TPasswordVerdict::pvMismatch:
    return DialogText("Passwords do not match!");
  // An accepted password has no message, so the text is empty.
  default:
    return {};
  }
}

int ShownCompareMode(int mode)
{
  // The result is used as an index into the four buttons of TTimeCompareDialog, so it has to stay
  // within 0 to 3: 2 stays 2, while 7 and -1 become 0.
  return mode >= 1 && mode <= 3 ? mode : 0;
}

QString SourceDirStart(const QString& field)
{
  // Placeholders are expanded first, because only the result shows whether the path is absolute. A
  // relative path has no fixed base here, so the documents folder is used instead.
  const QString path = ExpandPathPlaceholders(field.trimmed());
  if (path.isEmpty() || !IsAbsolutePath(path))
    return GetDocumentsFolder();
  const QString existing = GetExistingDir(path, QString());
  return existing.isEmpty() ? GetDocumentsFolder() : existing;
}

namespace {

QLineEdit* MaskedEdit(QWidget* parent, const char* name)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  edit->setMinimumWidth(220);
  return edit;
}

// Shows the message of a refused password and puts the focus where the
// user has to type again; true when the password may pass.
bool AcceptPasswords(TPasswordVerdict verdict, int minLen, QLineEdit* pwd, QLineEdit* repeat)
{
  if (verdict == TPasswordVerdict::pvOk)
    return true;
  ErrorMessage(PasswordVerdictText(verdict, minLen));
  (verdict == TPasswordVerdict::pvTooShort ? pwd : repeat)->setFocus();
  return false;
}

void PlaceDialog(QDialog* dialog, const QPoint& pos)
{
  // The size has to be settled first, since the position of a centred window depends on it.
  dialog->adjustSize();
  SetFormPosition(dialog, pos, false);
}

// Centred on the screen for a negative coordinate, else at the point.
void PlaceAtOrCentre(QDialog* dialog, const QPoint& pos, bool above = false)
{
  // As in PlaceDialog, the size comes before the position.
  dialog->adjustSize();
  SetFormPosition(dialog, pos.x() < 0 || pos.y() < 0 ? ScreenCenter : pos, above);
}

}  // namespace

// ---------------------------------------------------------- TAccountDialog

TAccountDialog::TAccountDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laHint(new QLabel(this)),
      edName(new QLineEdit(this)),
      edPwd(MaskedEdit(this, "edPwd")),
      btnShow(new QToolButton(this)),
      laRepeat(new QLabel(QStringLiteral("Repeat password:"), this)),
      edRepeat(MaskedEdit(this, "edRepeat"))
{
  setObjectName(QStringLiteral("AccountDialog"));
  laHint->setWordWrap(true);
  laHint->setProperty("tn_notranslate", true);
  edName->setObjectName(QStringLiteral("edName"));
  btnShow->setObjectName(QStringLiteral("btnShow"));
  btnShow->setCheckable(true);
  btnShow->setText(QStringLiteral("\u25C9"));
  btnShow->setToolTip(QStringLiteral("Show password"));
  auto* pwdRow = new QHBoxLayout;
  pwdRow->addWidget(edPwd, 1);
  pwdRow->addWidget(btnShow);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Name:"), edName);
  form->addRow(QStringLiteral("Password:"), pwdRow);
  form->addRow(laRepeat, edRepeat);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laHint);
  layout->addLayout(form);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  // Lets the window shrink and grow with the hint and the repeat row, which Execute hides or
  // shows.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Both fields switch together, so that the password and its repeat can be compared by eye.
  connect(btnShow, &QToolButton::toggled, this, [this](bool on) {
    const auto mode = on ? QLineEdit::Normal : QLineEdit::Password;
    edPwd->setEchoMode(mode);
    edRepeat->setEchoMode(mode);
  });
  SetupEditorDialog(this);
}

bool TAccountDialog::Execute(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm,
                             bool show, int minLen)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  laHint->setText(hint);
  laHint->setVisible(!hint.isEmpty());
  edName->setText(username);
  edPwd->setText(pwd);
  // The repeat starts out equal to the password, so a user who changes only the name gets past the
  // check on OK.
  edRepeat->setText(pwd);
  // If the button was left down in an earlier run, this also turns both fields back to masked
  // through its toggled signal.
  btnShow->setChecked(false);
  btnShow->setVisible(show);
  // The check in done reads these two while exec runs, so they have to be set before it.
  FConfirm = confirm;
  FMinLen = minLen;
  laRepeat->setVisible(confirm);
  edRepeat->setVisible(confirm);
  PlaceDialog(this, ScreenCenter);
  edName->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // After Cancel the caller's name and password stay untouched. The name is passed on exactly as
  // typed, without trimming.
  if (ok) {
    username = edName->text();
    pwd = edPwd->text();
  }
  // Emptied after OK and Cancel alike, so the password does not stay in the controls; the values
  // have to be copied out before this.
  edPwd->clear();
  edRepeat->clear();
  return ok;
}

void TAccountDialog::done(int result)
{
  // Without confirm there is no check at all, not even of the length. A refusal returns before
  // QDialog::done, which leaves the window open for another try.
  if (result == QDialog::Accepted && FConfirm &&
      !AcceptPasswords(CheckAccountPasswords(edPwd->text(), edRepeat->text(), FMinLen), FMinLen, edPwd, edRepeat))
    return;
  QDialog::done(result);
}

// ------------------------------------------------------------- TMemoDialog

TMemoDialog::TMemoDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags), laDesc(new QLabel(this)), meText(new QPlainTextEdit(this))
{
  setObjectName(QStringLiteral("MemoDialog"));
  // Filled with the caller's text, which is not to be translated again.
  laDesc->setProperty("tn_notranslate", true);
  meText->setObjectName(QStringLiteral("meText"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laDesc);
  layout->addWidget(meText, 1);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  // A starting size only; Execute widens the window for long lines.
  resize(360, 240);
  SetupEditorDialog(this);
}

bool TMemoDialog::Execute(const QPoint& pos, const QString& title, const QString& desc, bool commaText,
                          QString& text)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  laDesc->setText(desc);
  meText->setToolTip(desc);
  meText->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Text from outside is either comma text or has lines ending in CR LF, while the editor works
  // with plain line feeds. A lone line feed in the text also shows as a line break and comes back
  // as CR LF.
  const QStringList lines = commaText ? CommaTextToList(text) : text.split(QStringLiteral("\r\n"));
  meText->setPlainText(lines.join(u'\n'));
  // As wide as the widest line (with a margin), at most half the work area.
  int widest = 0;
  for (const QString& line : lines)
    widest = qMax(widest, meText->fontMetrics().horizontalAdvance(line));
  // A widest line of 400 pixels asks for 400 * 11 / 10 + 40 = 480, so the window grows from 360 to
  // 480. On a work area 1920 wide it stops at 960.
  const int wanted = widest * 11 / 10 + 40;
  if (width() < wanted)
    resize(qMin(wanted, ScreenOf(this)->availableGeometry().width() / 2), height());
  SetFormPosition(this, pos, false);
  meText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The user can go on typing after the existing text.
  meText->moveCursor(QTextCursor::End);
  meText->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  // An empty field gives one empty line, which in the plain form joins to an empty text. A line
  // break at the very end gives an empty last entry.
  const QStringList typed = meText->toPlainText().split(u'\n');
  text = commaText ? ListToCommaText(typed) : typed.join(QStringLiteral("\r\n"));
  return true;
}

// ------------------------------------------------------ TInputStringDialog

TInputStringDialog::TInputStringDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags), laDesc(new QLabel(this)), edText(new QLineEdit(this)), laSuffix(new QLabel(this))
{
  setObjectName(QStringLiteral("InputStringDialog"));
  // The title that stays when the caller of Execute passes an empty one.
  setWindowTitle(QStringLiteral("Edit text"));
  laDesc->setProperty("tn_notranslate", true);
  laSuffix->setProperty("tn_notranslate", true);
  edText->setObjectName(QStringLiteral("edText"));
  edText->setMinimumWidth(260);
  auto* row = new QHBoxLayout;
  row->addWidget(edText, 1);
  row->addWidget(laSuffix);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laDesc);
  layout->addLayout(row);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  SetupEditorDialog(this);
}

bool TInputStringDialog::Execute(const QPoint& pos, const QString& title, const QString& desc, const QString& suffix,
                                 QString& text)
{
  // The check gets the title that the window will really have, so an empty one is replaced by the
  // default.
  if (!KitDialogMayShow(title.isEmpty() ? windowTitle() : title))
    return false;
  if (!title.isEmpty())
    setWindowTitle(title);
  laDesc->setText(desc);
  edText->setToolTip(desc);
  laSuffix->setText(suffix);
  laSuffix->setVisible(!suffix.isEmpty());
  edText->setText(text);
  // The field grows with the text: 400 pixels of text make it at least 420 wide, 100 pixels leave
  // it at 260. As the minimum is worked out on each run, a long text does not widen the next one.
  edText->setMinimumWidth(qMax(260, edText->fontMetrics().horizontalAdvance(text) + 20));
  PlaceDialog(this, pos);
  edText->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  text = edText->text();
  return true;
}

// ------------------------------------------------------------ TTextEingabe

TTextEingabe::TTextEingabe(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laDesc1(new QLabel(this)),
      edText1(new QLineEdit(this)),
      laDesc2(new QLabel(this)),
      edText2(new QLineEdit(this)),
      cbSwitch(new QCheckBox(this))
{
  setObjectName(QStringLiteral("TextEingabe"));
  // The controls are of different classes, so the list has to name their common base for the loop
  // to compile.
  for (QWidget* w : std::initializer_list<QWidget*>{laDesc1, laDesc2, cbSwitch})
    w->setProperty("tn_notranslate", true);
  edText1->setObjectName(QStringLiteral("edText1"));
  edText2->setObjectName(QStringLiteral("edText2"));
  auto* grid = new QGridLayout;
  grid->addWidget(laDesc1, 0, 0);
  grid->addWidget(laDesc2, 0, 1);
  grid->addWidget(edText1, 1, 0);
  grid->addWidget(edText2, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(cbSwitch);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetupEditorDialog(this);
}

bool TTextEingabe::Execute(const QPoint& pos, const QString& title, const QString& desc1, const QString& desc2,
                           const QString& swDesc, QString& text, QString& bText, TSwitchMode& tSw)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  // The second description decides the form: if it is empty, the second column is hidden and bText
  // is neither shown nor changed.
  const bool two = !desc2.isEmpty();
  laDesc1->setText(desc1);
  edText1->setToolTip(desc1);
  edText1->setText(text);
  laDesc2->setText(desc2);
  edText2->setToolTip(desc2);
  edText2->setText(two ? bText : QString());
  laDesc2->setVisible(two);
  edText2->setVisible(two);
  // A single field gets about the width that two of 166 take together, so both forms look alike in
  // size.
  edText1->setMinimumWidth(two ? 166 : 340);
  edText2->setMinimumWidth(166);
  cbSwitch->setText(swDesc);
  // With tsNotVis the box is hidden, and tSw comes back as tsNotVis after OK too.
  cbSwitch->setVisible(tSw != TSwitchMode::tsNotVis);
  cbSwitch->setChecked(tSw == TSwitchMode::tsOn);
  PlaceDialog(this, pos);
  // With the old text selected, typing replaces it at once.
  edText1->selectAll();
  edText1->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  text = edText1->text();
  if (two)
    bText = edText2->text();
  if (tSw != TSwitchMode::tsNotVis)
    tSw = cbSwitch->isChecked() ? TSwitchMode::tsOn : TSwitchMode::tsOff;
  return true;
}

// --------------------------------------------------------- TCryptPwdDialog

TCryptPwdDialog::TCryptPwdDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laPrompt(KitBoldLabel(QString(), this)),
      edPwd(MaskedEdit(this, "edPwd")),
      edRepeat(MaskedEdit(this, "edRepeat"))
{
  setObjectName(QStringLiteral("CryptPwdDialog"));
  // The prompt comes from the caller and is shown as it is.
  laPrompt->setProperty("tn_notranslate", true);
  laPrompt->setWordWrap(true);
  // Red as a warning: without this password the backup cannot be restored.
  laPrompt->setStyleSheet(QStringLiteral("color: #d02020;"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Password:"), edPwd);
  form->addRow(QStringLiteral("Repeat password:"), edRepeat);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laPrompt);
  layout->addLayout(form);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetupEditorDialog(this);
}

bool TCryptPwdDialog::Execute(const QString& title, const QString& prompt, QString& pwd, int minLen)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  laPrompt->setText(prompt);
  // The caller's password is not offered for editing, unlike in TAccountDialog: both fields start
  // empty and pwd is only an output.
  edPwd->clear();
  edRepeat->clear();
  // Has to be in place before exec, because done checks against it.
  FMinLen = minLen;
  PlaceDialog(this, MainFormCenter);
  edPwd->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // This may be an empty string, since CheckCryptPasswords accepts one.
  if (ok)
    pwd = edPwd->text();
  // Done on Cancel as well, and only after the password has been copied to the caller.
  edPwd->clear();
  edRepeat->clear();
  return ok;
}

void TCryptPwdDialog::done(int result)
{
  // There is no confirm switch here: OK is checked each time, but Cancel and closing the window
  // get through unchecked.
  if (result == QDialog::Accepted &&
      !AcceptPasswords(CheckCryptPasswords(edPwd->text(), edRepeat->text(), FMinLen), FMinLen, edPwd, edRepeat))
    return;
  QDialog::done(result);
}

// ------------------------------------------------------------ TPhDirDialog

TPhDirDialog::TPhDirDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laHint(new QLabel(this)),
      edFolder(new QLineEdit(this)),
      bbPlaceholder(new QToolButton(this)),
      bbDirMode(new QToolButton(this))
{
  setObjectName(QStringLiteral("PhDirDialog"));
  setWindowTitle(QStringLiteral("Select directory to be backed up"));
  laHint->setProperty("tn_notranslate", true);
  laHint->setWordWrap(true);
  edFolder->setObjectName(QStringLiteral("edFolder"));
  edFolder->setToolTip(QStringLiteral("Directory to be backed up"));
  edFolder->setMinimumWidth(360);
  bbPlaceholder->setText(QStringLiteral("%"));
  bbPlaceholder->setToolTip(QStringLiteral("Insert placeholder"));
  bbDirMode->setText(QStringLiteral("..."));
  bbDirMode->setToolTip(QStringLiteral("Select directory"));
  auto* row = new QHBoxLayout;
  row->addWidget(edFolder, 1);
  row->addWidget(bbPlaceholder);
  row->addWidget(bbDirMode);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laHint);
  layout->addLayout(row);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(bbPlaceholder, &QToolButton::clicked, this, &TPhDirDialog::bbPlaceholderClick);
  connect(bbDirMode, &QToolButton::clicked, this, &TPhDirDialog::bbDirModeClick);
  SetupEditorDialog(this);
}

bool TPhDirDialog::Execute(const QPoint& pos, const QString& caption, QString& dir)
{
  // The window keeps the title from the constructor; the caption of the caller goes into the hint
  // above the field.
  if (!KitDialogMayShow(windowTitle()))
    return false;
  edFolder->setText(dir);
  laHint->setText(caption);
  laHint->setVisible(!caption.isEmpty());
  PlaceAtOrCentre(this, pos);
  edFolder->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  // Returned as typed: placeholders stay unexpanded and nothing checks here that the directory
  // exists.
  dir = edFolder->text();
  return true;
}

void TPhDirDialog::bbPlaceholderClick()
{
  const QString token = SelectPlaceholder(GetBottomRightPos(bbPlaceholder), TPhType::ptPath, QString());
  // Inserting replaces selected text, even when the inserted text is empty, so without this test
  // an empty token would delete the selection.
  if (!token.isEmpty())
    edFolder->insert(token);
  edFolder->setFocus();
}

void TPhDirDialog::bbDirModeClick()
{
  // The variable goes in as the folder to start from and comes back as the chosen one. The choice
  // replaces the whole field, including placeholders typed there; if nothing is chosen, the field
  // keeps its text.
  QString dir = SourceDirStart(edFolder->text());
  if (ChooseDirectory(DialogText("Select directory to be backed up"), true, true, QString(), dir))
    edFolder->setText(ExcludeTrailingPathDelimiter(dir));
}

// ------------------------------------------------------ TTimeCompareDialog

TTimeCompareDialog::TTimeCompareDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      gbMode(new QGroupBox(QStringLiteral("Compare mode"), this)),
      rbNewer(new QRadioButton(QStringLiteral("Backup only files with newer timestamps"), gbMode)),
      rbExact(new QRadioButton(QStringLiteral("Backup all files with differing timestamps"), gbMode)),
      rbTimeSize(new QRadioButton(QStringLiteral("Backup all files with differing timestamps or differing sizes"), gbMode)),
      rbSizeOnly(new QRadioButton(QStringLiteral("Backup all files with differing sizes, ignore timestamps"), gbMode)),
      edDiff(RangeField(this, 1, 7200, 2)),
      cbDlSt(new QCheckBox(QStringLiteral("Ignore 1 hour winter/summer time difference"), this))
{
  setObjectName(QStringLiteral("TimeCompareDialog"));
  setWindowTitle(QStringLiteral("Settings for file comparison"));
  auto* modes = new QVBoxLayout(gbMode);
  for (QRadioButton* rb : {rbNewer, rbExact, rbTimeSize, rbSizeOnly})
    modes->addWidget(rb);
  edDiff->setToolTip(QStringLiteral("Number of seconds"));
  auto* tolerance = new QGroupBox(QStringLiteral("Tolerance"), this);
  auto* tolRows = new QFormLayout(tolerance);
  // WithUpDown moves the field out of the dialog into its own box, so edDiff is no longer a direct
  // child of the dialog after this.
  tolRows->addRow(QStringLiteral("Time comparison tolerance in s:"), WithUpDown(edDiff));
  tolRows->addRow(cbDlSt);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbMode);
  layout->addWidget(tolerance);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Scaled even under "/noscale": the radio texts are long.
  SetupKitDialog(this, kdTranslate | kdAlwaysScale | kdFitWorkArea, DialogsDomain);
}

bool TTimeCompareDialog::Execute(const QPoint& pos, bool bottomPos, bool isBackup, bool noSzComp, int& mode,
                                 int& diff, bool& dlSt)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  // The bounds repeat those given to RangeField in the constructor and have to change with them. A
  // stored 0 is shown as 1, and 10000 as 7200.
  edDiff->SetValue(qBound(1, diff, 7200));
  cbDlSt->setChecked(dlSt);
  gbMode->setVisible(isBackup);
  rbTimeSize->setVisible(!noSzComp);
  rbSizeOnly->setVisible(!noSzComp);
  // Outside a backup the modes are hidden and the first one is ticked, whatever the caller passed.
  const int shown = isBackup ? ShownCompareMode(mode) : 0;
  // The position in this array is the number of the mode, both when ticking a button here and when
  // reading it back below. The order must therefore stay as it is: 2, for example, stands for
  // differing timestamps or sizes.
  const QRadioButton* buttons[] = {rbNewer, rbExact, rbTimeSize, rbSizeOnly};
  const_cast<QRadioButton*>(buttons[shown])->setChecked(true);
  PlaceAtOrCentre(this, pos, bottomPos);
  if (exec() != QDialog::Accepted)
    return false;
  // Read through RangeValue, because the text typed into the field may lie outside the range.
  diff = RangeValue(edDiff);
  dlSt = cbDlSt->isChecked();
  // With rbTimeSize ticked the loop leaves 2. If isBackup is false no button counts and the caller
  // gets 0 back, even if another mode went in.
  mode = 0;
  for (int i = 0; i < 4; ++i)
    if (buttons[i]->isChecked() && isBackup)
      mode = i;
  return true;
}

// ---------------------------------------------------------------- wrappers

bool EditAccount(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm, bool show,
                 int minLen)
{
  TAccountDialog dlg(MainForm());
  return dlg.Execute(title, hint, username, pwd, confirm, show, minLen);
}

bool EditMemoCommaText(const QPoint& pos, const QString& title, const QString& desc, QString& text)
{
  TMemoDialog dlg(MainForm());
  return dlg.Execute(pos, title, desc, true, text);
}

bool EditMemoText(const QPoint& pos, const QString& title, const QString& desc, QString& text)
{
  TMemoDialog dlg(MainForm());
  return dlg.Execute(pos, title, desc, false, text);
}

bool EditStringWithSuffix(const QPoint& pos, const QString& title, const QString& desc, const QString& suffix,
                          QString& text)
{
  TInputStringDialog dlg(MainForm());
  return dlg.Execute(pos, title, desc, suffix, text);
}

bool EditString(const QPoint& pos, const QString& title, const QString& desc, QString& text)
{
  // An empty suffix hides the label behind the field.
  return EditStringWithSuffix(pos, title, desc, QString(), text);
}

bool InputText(const QPoint& pos, const QString& title, const QString& desc, QString& text)
{
  TTextEingabe dlg(MainForm());
  // The empty second description and tsNotVis reduce the dialog to one field. The two variables
  // exist only because Execute takes references; it changes neither of them in this form.
  QString unused;
  TSwitchMode noSwitch = TSwitchMode::tsNotVis;
  return dlg.Execute(pos, title, desc, QString(), QString(), text, unused, noSwitch);
}

bool InputCryptPassword(const QString& title, const QString& prompt, QByteArray& pwd, int minLen)
{
  TCryptPwdDialog dlg(MainForm());
  // Taken as text first, so that pwd stays as it was after Cancel. The minimum length was checked
  // on this text and not on the bytes: "äöü" counts as 3 there but makes 6 bytes in UTF-8.
  QString text;
  if (!dlg.Execute(title, prompt, text, minLen))
    return false;
  pwd = text.toUtf8();
  return true;
}

bool SelectSourceDirectory(const QPoint& pos, const QString& caption, QString& dir)
{
  TPhDirDialog dlg(MainForm());
  return dlg.Execute(pos, caption, dir);
}

bool EditFileCompare(const QPoint& pos, bool bottomPos, bool isBackup, bool noSzComp, int& mode, int& diff,
                     bool& dlSt)
{
  TTimeCompareDialog dlg(MainForm());
  return dlg.Execute(pos, bottomPos, isBackup, noSzComp, mode, diff, dlSt);
}

bool EditTimeTolerance(const QPoint& pos, int& diff, bool& dlSt)
{
  // With isBackup false the dialog hides the modes and shows just the tolerance and the summer
  // time box. The mode has to be passed all the same; it comes back as 0 and is dropped.
  int mode = 0;
  return EditFileCompare(pos, false, false, false, mode, diff, dlSt);
}
