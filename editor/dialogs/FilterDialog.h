#pragma once
// TFilterDialog edits a name filter (foundation/TextFilter.h): off, the
// matching names or the names that do not match, by a list of masks or one
// regular expression, with a history of expressions in the settings file
// (section "FileFilter", 15 entries). A name typed into its test field is
// judged by the run's own selection (backup/FileSelection.h), so the dialog
// and a backup never disagree about a name.
//
// The caller's filter changes only on OK and only with an expression that
// the filter takes; a refused one keeps the dialog open. Without windows
// (unattended runs) it is not shown and answers Cancel. GUI thread only.

#include "foundation/TextFilter.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// ---- rules without windows

// With AND a "+" in front of the expression (once), with OR none.
QString WithEvalOperation(const QString& expression, bool andOperation);
// Ticking regular expressions turns "*" into ".", unticking "." into "*".
QString ToggledRegularText(const QString& expression, bool regular);
// The masks of an expression, without a leading "+", split at "|" (an empty
// expression gives one empty entry), and joined again.
QStringList SplitMaskEntries(const QString& expression);
QString JoinMaskEntries(const QStringList& entries, bool andOperation);
// What OK does to the filter: an empty expression makes it masks with "*";
// off keeps the expression. Validated on a copy: false (and the filter as
// it was) when the filter refuses the expression.
bool ApplyFilterEdit(TTextFilter& filter, TFilterMode mode, bool regular, const QString& expression);
// "Invalid filter mask!" with two examples of the kind.
QString InvalidFilterText(bool regular);
// Whether the run's selection takes a file of this name under the filter
// (as the name filter of a source entry).
bool SelectionTakesName(const TTextFilter& filter, const QString& name);

// ---- dialog

class TFilterDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFilterDialog(QWidget* parent = nullptr);
  ~TFilterDialog() override;

  void LoadFromIni(const QString& iniName, const QString& iniSection);
  bool Execute(const QPoint& pos, const QString& title, const QString& desc, bool showRegular, bool showListBtn,
               TTextFilter& filter);
  void done(int result) override;

  QGroupBox* gbFilter;
  QRadioButton* NoMaskBtn;
  QRadioButton* IncMaskBtn;
  QRadioButton* ExcMaskBtn;
  QLabel* laFilter;
  QComboBox* cbFilter;
  QGroupBox* rgEval;
  QRadioButton* rbOr;
  QRadioButton* rbAnd;
  QCheckBox* RegExpCB;
  QPushButton* btnEditMask;
  QLineEdit* edTestName;
  QLabel* laTestResult;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void ModeClick();
  void RegExpCBClick();
  void rgEvalClick();
  void btnEditMaskClick();
  void ShowTestResult();

private:
  TFilterMode ChosenMode() const;
  // The filter as the controls stand; false when the expression is refused.
  bool EditedFilter(TTextFilter& filter) const;

  TTextFilter* FFilter = nullptr;
  QString FIniName, FIniSection;
};

// The settings file and section from which new dialogs load their history
// (the task editor sets them once at start).
void SetFilterDialogIni(const QString& iniName, const QString& section);
bool EditFilterAt(const QPoint& pos, const QString& title, const QString& desc, bool showRegular, bool showListBtn,
                  TTextFilter& filter);
bool EditFilter(const QString& title, const QString& desc, bool showRegular, bool showListBtn, TTextFilter& filter);
