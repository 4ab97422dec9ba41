/*
 * Edits a name filter in a dialog and shows at once whether a sample name would pass it. The
 * functions at the top hold the rules and work without a window; the live test and OK both read
 * the controls through EditedFilter and so judge an expression alike. Execute fills the controls
 * and keeps a pointer to the caller's filter while the dialog runs, and done writes the result
 * through it. The choice of AND or OR has no field of its own in the filter: it is the leading "+"
 * of the expression. LoadFromIni comes before Execute, and the destructor saves the history.
 */
#include "editor/dialogs/FilterDialog.h"

#include "backup/FileSelection.h"
#include "backup/SourceEntries.h"
#include "editor/dialogs/DialogBase.h"
#include "editor/dialogs/ListDialogs.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "ui/DialogKit.h"
#include "ui/ListControls.h"
#include "ui/WindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int FilterHistoryCount = 15;

// Read by EditFilterAt for each new dialog. While either is empty, LoadFromIni loads no history.
QString gFilterIniName;
QString gFilterIniSection;

}  // namespace

// ------------------------------------------------------------------- rules

QString WithEvalOperation(const QString& expression, bool andOperation)
{
  // "*.a|*.b" becomes "+*.a|*.b" with AND. A text that already has its plus comes back unchanged,
  // so repeated clicks do not pile them up.
  const bool hasPlus = expression.startsWith(u'+');
  if (andOperation)
    return hasPlus ? expression : u'+' + expression;
  return hasPlus ? expression.mid(1) : expression;
}

QString ToggledRegularText(const QString& expression, bool regular)
{
  // Only an expression that is nothing but the catch-all is exchanged; "*.txt" stays as typed in
  // both directions.
  if (regular && expression == QLatin1String("*"))
    return QStringLiteral(".");
  if (!regular && expression == QLatin1String("."))
    return QStringLiteral("*");
  return expression;
}

QStringList SplitMaskEntries(const QString& expression)
{
  return WithEvalOperation(expression, false).split(u'|');
}

QString JoinMaskEntries(const QStringList& entries, bool andOperation)
{
  QString joined;
  for (const QString& e : entries) {
    // The bar depends on the text joined so far, not on the position: {"", "a"} gives "a", while
    // {"a", "", "b"} gives "a||b".
    if (!joined.isEmpty())
      joined += u'|';
    joined += e;
  }
  return andOperation ? u'+' + joined : joined;
}

bool ApplyFilterEdit(TTextFilter& filter, TFilterMode mode, bool regular, const QString& expression)
{
  TTextFilter edited = filter;
  QString text = expression;
  if (text.isEmpty()) {
    // Regular is switched off before MatchAll is asked, so that the text is the one for masks
    // whatever the caller passed in.
    edited.SetRegular(false);
    text = edited.MatchAll();
  } else {
    edited.SetRegular(regular);
  }
  edited.SetMode(mode);
  // When off, the text is not handed to the filter, so even one that it would refuse passes here;
  // the mode and the regular flag still change.
  if (mode != TFilterMode::fmOff) {
    try {
      edited.SetFilter(text);
    } catch (const EFilterError&) {
      return false;
    }
  }
  filter = edited;
  return true;
}

QString InvalidFilterText(bool regular)
{
  // The examples are put in after the translation, so they read the same in each language.
  const QString first = regular ? QStringLiteral("\\D") : QStringLiteral("*");
  const QString second = regular ? QStringLiteral("A+[bc].") : QStringLiteral("[ab]*");
  return DialogText("Invalid filter mask!") + QStringLiteral("\r\n") +
         SafeFormat(DialogText("Should resemble %s or %s"), {first, second});
}

bool SelectionTakesName(const TTextFilter& filter, const QString& name)
{
  TExtensionList entry;
  entry.FFilter.Assign(filter);
  const TFileSelection selection(entry, TSelectionContext{});
  // Only the name is filled in; the rest of the file's data stays at its defaults.
  TFileInfo info;
  info.Name = name;
  return selection.MatchFile(name, info);
}

// ----------------------------------------------------------- TFilterDialog

TFilterDialog::TFilterDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      gbFilter(new QGroupBox(this)),
      NoMaskBtn(new QRadioButton(QStringLiteral("All"), gbFilter)),
      IncMaskBtn(new QRadioButton(QStringLiteral("All matching"), gbFilter)),
      ExcMaskBtn(new QRadioButton(QStringLiteral("All not matching"), gbFilter)),
      laFilter(new QLabel(QStringLiteral("Filter expressions:"), gbFilter)),
      cbFilter(new QComboBox(gbFilter)),
      rgEval(new QGroupBox(QStringLiteral("Evaluate multiple expressions by"), gbFilter)),
      rbOr(new QRadioButton(QStringLiteral("OR operation"), rgEval)),
      rbAnd(new QRadioButton(QStringLiteral("AND operation"), rgEval)),
      RegExpCB(new QCheckBox(QStringLiteral("Use regular expressions"), gbFilter)),
      btnEditMask(new QPushButton(QStringLiteral("Edit expressions"), gbFilter)),
      edTestName(new QLineEdit(this)),
      laTestResult(new QLabel(this))
{
  setObjectName(QStringLiteral("FilterDialog"));
  setWindowTitle(QStringLiteral("Text filter dialog"));
  // The title of this group is the caller's description, so it is kept out of the translation.
  gbFilter->setProperty("tn_notranslate", true);
  cbFilter->setObjectName(QStringLiteral("cbFilter"));
  cbFilter->setEditable(true);
  cbFilter->setMaxVisibleItems(FilterHistoryCount);
  cbFilter->setMaxCount(FilterHistoryCount);
  // Pressing Enter in the field must not add a half-finished text to the list; the history grows
  // through UpdateComboMru in Execute and done.
  cbFilter->setInsertPolicy(QComboBox::NoInsert);
  cbFilter->setMinimumWidth(300);
  laFilter->setBuddy(cbFilter);
  edTestName->setObjectName(QStringLiteral("edTestName"));
  edTestName->setPlaceholderText(QStringLiteral("File name"));
  edTestName->setToolTip(QStringLiteral("A file name to try the filter on"));
  laTestResult->setObjectName(QStringLiteral("laTestResult"));
  laTestResult->setMinimumWidth(100);

  auto* modes = new QHBoxLayout;
  // The signal clicked comes from the user only, not from setChecked. Code that sets these buttons
  // therefore has to call ModeClick itself, as Execute does.
  for (QRadioButton* rb : {NoMaskBtn, IncMaskBtn, ExcMaskBtn}) {
    modes->addWidget(rb);
    connect(rb, &QRadioButton::clicked, this, &TFilterDialog::ModeClick);
  }
  modes->addStretch(1);
  auto* eval = new QHBoxLayout(rgEval);
  eval->addWidget(rbOr);
  eval->addWidget(rbAnd);
  auto* options = new QHBoxLayout;
  options->addWidget(RegExpCB);
  options->addStretch(1);
  options->addWidget(btnEditMask);
  auto* inner = new QVBoxLayout(gbFilter);
  inner->addLayout(modes);
  inner->addWidget(laFilter);
  inner->addWidget(cbFilter);
  inner->addWidget(rgEval);
  inner->addLayout(options);
  auto* test = new QHBoxLayout;
  test->addWidget(new QLabel(QStringLiteral("Test:"), this));
  test->addWidget(edTestName, 1);
  test->addWidget(laTestResult);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbFilter);
  layout->addLayout(test);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  // The window follows the size of its contents, which changes when the AND/OR group is hidden or
  // shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(RegExpCB, &QCheckBox::clicked, this, &TFilterDialog::RegExpCBClick);
  connect(rbOr, &QRadioButton::clicked, this, &TFilterDialog::rgEvalClick);
  connect(rbAnd, &QRadioButton::clicked, this, &TFilterDialog::rgEvalClick);
  connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::btnEditMaskClick);
  // An expression picked from the history brings its own "+" or none, so the buttons follow the
  // text here. As setChecked emits no clicked, rgEvalClick does not run and the text stays as
  // picked.
  connect(cbFilter, &QComboBox::activated, this, [this] {
    (cbFilter->currentText().startsWith(u'+') ? rbAnd : rbOr)->setChecked(true);
  });
  connect(cbFilter, &QComboBox::editTextChanged, this, &TFilterDialog::ShowTestResult);
  connect(edTestName, &QLineEdit::textChanged, this, &TFilterDialog::ShowTestResult);
  // Here toggled is needed, since ModeClick unticks the regular box from code and the test result
  // has to follow that too. AND and OR are not in the list because they rewrite the text, which
  // refreshes the result by itself.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{NoMaskBtn, IncMaskBtn, ExcMaskBtn, RegExpCB})
    connect(b, &QAbstractButton::toggled, this, &TFilterDialog::ShowTestResult);
  SetupEditorDialog(this);
}

TFilterDialog::~TFilterDialog()
{
  // This runs after Cancel too, when the history may hold the expression that Execute added on
  // opening.
  SaveKitComboHistory(FIniName, FIniSection, cbFilter);
}

void TFilterDialog::LoadFromIni(const QString& iniName, const QString& iniSection)
{
  // Kept even if empty, because the destructor saves under the same names.
  FIniName = iniName;
  FIniSection = iniSection;
  if (!iniName.isEmpty() && !iniSection.isEmpty())
    LoadComboHistory(iniName, iniSection, cbFilter, FilterHistoryCount, false);
}

bool TFilterDialog::Execute(const QPoint& pos, const QString& title, const QString& desc, bool showRegular,
                            bool showListBtn, TTextFilter& filter)
{
  if (!KitDialogMayShow(title))
    return false;
  // Set before the controls are filled, because their signals already call ShowTestResult, which
  // starts from this filter.
  FFilter = &filter;
  setWindowTitle(title);
  gbFilter->setTitle(desc);
  RegExpCB->setVisible(showRegular);
  btnEditMask->setVisible(showListBtn);
  const QString expression = filter.Filter();
  (expression.startsWith(u'+') ? rbAnd : rbOr)->setChecked(true);
  UpdateComboMru(cbFilter, expression);
  cbFilter->setEditText(expression);
  // A regular filter opens as masks when the caller does not offer regular expressions.
  RegExpCB->setChecked(filter.Regular() && showRegular);
  (filter.Mode() == TFilterMode::fmInclude   ? IncMaskBtn
   : filter.Mode() == TFilterMode::fmExclude ? ExcMaskBtn
                                              : NoMaskBtn)
      ->setChecked(true);
  // Set by hand, because setChecked does not run RegExpCBClick.
  rgEval->setVisible(!RegExpCB->isChecked());
  ModeClick();
  adjustSize();
  SetFormPosition(this, pos, false);
  const bool ok = exec() == QDialog::Accepted;
  // The caller's filter need not outlive this call; with null, done just closes the dialog.
  FFilter = nullptr;
  return ok;
}

TFilterMode TFilterDialog::ChosenMode() const
{
  return IncMaskBtn->isChecked()   ? TFilterMode::fmInclude
         : ExcMaskBtn->isChecked() ? TFilterMode::fmExclude
                                   : TFilterMode::fmOff;
}

bool TFilterDialog::EditedFilter(TTextFilter& filter) const
{
  // A tick counts only while the box is on the screen, so a hidden one means masks.
  return ApplyFilterEdit(filter, ChosenMode(), RegExpCB->isVisible() && RegExpCB->isChecked(),
                         cbFilter->currentText());
}

void TFilterDialog::done(int result)
{
  if (result != QDialog::Accepted || !FFilter) {
    QDialog::done(result);
    return;
  }
  // A copy, so that the caller's filter stays as it was if the expression is refused.
  TTextFilter edited = *FFilter;
  if (!EditedFilter(edited)) {
    ErrorMessage(InvalidFilterText(RegExpCB->isChecked()));
    cbFilter->setFocus();
    // Without the call of QDialog::done the window stays open and exec goes on.
    return;
  }
  if (cbFilter->currentText().isEmpty())
    cbFilter->setEditText(edited.MatchAll());
  // When off, the filter has kept its old expression and there is nothing new to remember.
  if (edited.Mode() != TFilterMode::fmOff)
    UpdateComboMru(cbFilter, edited.Filter());
  *FFilter = edited;
  QDialog::done(result);
}

void TFilterDialog::ModeClick()
{
  const bool all = NoMaskBtn->isChecked();
  RegExpCB->setEnabled(!all);
  // "All" leaves no expression to interpret. Unticking from code emits no clicked, so the handler
  // is called directly to bring back the AND/OR group and turn "." into "*".
  if (all && RegExpCB->isChecked()) {
    RegExpCB->setChecked(false);
    RegExpCBClick();
  }
  btnEditMask->setEnabled(!RegExpCB->isChecked());
  cbFilter->setEnabled(!all);
  // This replaces only the shown text; on OK the filter keeps its own expression, as
  // ApplyFilterEdit skips the text when off.
  if (all)
    cbFilter->setEditText(QStringLiteral("*"));
  laFilter->setEnabled(RegExpCB->isEnabled());
  // Execute calls this before the window is shown, when it is too early to move the focus.
  if (isVisible() && !all)
    cbFilter->setFocus();
}

void TFilterDialog::RegExpCBClick()
{
  // The mask list and the AND/OR choice work on masks split at the bar, so neither is offered for
  // a regular expression.
  const bool regular = RegExpCB->isChecked();
  btnEditMask->setEnabled(!regular);
  rgEval->setVisible(!regular);
  cbFilter->setEditText(ToggledRegularText(cbFilter->currentText(), regular));
}

void TFilterDialog::rgEvalClick()
{
  cbFilter->setEditText(WithEvalOperation(cbFilter->currentText(), rbAnd->isChecked()));
}

void TFilterDialog::btnEditMaskClick()
{
  // The plus is taken off so that it does not show up as part of the first mask; the AND button
  // decides below whether it is put back.
  const QStringList opened = SplitMaskEntries(cbFilter->currentText());
  QStringList entries = opened;
  QString selected;
  TSelectFromListDialog list(this);
  if (!list.Select(GetTopRightPos(this), laFilter->text(), windowTitle() + u':', QString(),
                   soEdit | soOrder | soDelAll | soNoConfirm, 1, TTextChange::tcLower, ListToCommaText(opened),
                   entries, selected, true, {}))
    return;
  cbFilter->setEditText(JoinMaskEntries(entries, rbAnd->isChecked()));
}

void TFilterDialog::ShowTestResult()
{
  const QString name = edTestName->text();
  if (name.isEmpty()) {
    laTestResult->clear();
    return;
  }
  // Stands in until Execute has set a filter. Otherwise the test starts from the caller's filter,
  // so that whatever the controls do not cover is judged as well.
  TTextFilter edited(true, true);
  if (FFilter)
    edited = *FFilter;
  // Shown as text rather than as a message, since this runs on each keystroke and an unfinished
  // regular expression is often invalid.
  if (!EditedFilter(edited)) {
    laTestResult->setText(DialogText("invalid"));
    return;
  }
  laTestResult->setText(SelectionTakesName(edited, name) ? DialogText("selected") : DialogText("left out"));
}

// ---------------------------------------------------------------- wrappers

void SetFilterDialogIni(const QString& iniName, const QString& section)
{
  gFilterIniName = iniName;
  gFilterIniSection = section;
}

bool EditFilterAt(const QPoint& pos, const QString& title, const QString& desc, bool showRegular, bool showListBtn,
                  TTextFilter& filter)
{
  TFilterDialog dlg(MainForm());
  // Loaded first, so that Execute adds the current expression to the stored history. The history
  // is saved when dlg goes out of scope.
  dlg.LoadFromIni(gFilterIniName, gFilterIniSection);
  return dlg.Execute(pos, title, desc, showRegular, showListBtn, filter);
}

bool EditFilter(const QString& title, const QString& desc, bool showRegular, bool showListBtn, TTextFilter& filter)
{
  return EditFilterAt(MainFormCenter, title, desc, showRegular, showListBtn, filter);
}
