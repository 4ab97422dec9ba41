#pragma once
// The start dialog: a backup task named to a second start of the program
// while an instance runs, shown with its note, destination, method, backup
// mode, options, schedules and last backup, and the question what to do
// with it: "Start backup" (here), "Edit" or "Control Panel" (in the running
// instance), or "Cancel". Made for one use by its wrapper; never shown in an
// unattended run. GUI thread only.

#include "main/SecondStart.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct TMainSettings;
struct TTaskSummary;

class TStartDialog : public QDialog {
  Q_OBJECT
public:
  explicit TStartDialog(QWidget* parent = nullptr);

  // The user's choice; Cancel, after the error box, when the task file does
  // not exist, and without a box in an unattended run.
  TStartChoice Execute(const QString& title, const QString& taskFile, const TMainSettings& settings);

  QLabel* lblTaskName;
  QPlainTextEdit* memNote;
  QLabel* laLastBuTime;
  QLineEdit* edBuDest;
  QLabel* laBuMethod;
  QLabel* laBuSync;
  QLabel* laOptions;
  QLabel* laSchedules;
  QPushButton* CancelBtn;
  QPushButton* PanelBtn;
  QPushButton* EditBtn;
  QPushButton* StartBtn;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void ShowTask(const TTaskSummary& summary);
  QPushButton* ChoiceButton(const QString& caption, const char* name, TStartChoice choice);

  QString FTaskFile;
  TStartChoice FChoice = TStartChoice::Cancel;
};

// The dialog for one task, titled with the program's name and version.
TStartChoice ExecuteStartDialog(const QString& taskFile, const TMainSettings& settings);
