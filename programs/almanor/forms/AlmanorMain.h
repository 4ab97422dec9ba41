#pragma once
// THauptForm, "Configure backup schedules": the planner's window. It lists
// the schedules, edits one at a time (New, Add, Replace, Remove), and gives
// a schedule its ways to run: a scheduled task (the scheduler's wizard), a
// desktop shortcut, and "Start backup", which runs the next step at once
// as a command-line start would. A double click opens the schedule's
// backup task in the main program's editor.
//
// Add and Replace start a schedule's rotation anew. Closing the window
// writes the settings file; a failure is shown and the window closes
// anyway. A position that a run stored in the file while the window was
// open is kept, not the one the window read (the settings the window gets
// are those read from setup.IniName). Without a scheduler connection only the scheduled-task buttons
// are disabled. GUI thread only.

#include "programs/almanor/AlmanorSettings.h"
#include "programs/almanor/ScheduleRun.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TWindowRun;
class QTreeWidget;
class TTaskScheduleDialog;
class TTaskScheduler;

namespace almanor {

struct TPlannerSetup {
  QString IniName;
  QString TnPath;           // the main program; empty when not found
  QStringList DefOptions;   // for the main program
  TRunEnvironment Run;      // for "Start backup"
  QString PlannerPath;      // what shortcuts and scheduled tasks start; empty: this program
  QString DesktopDir;       // where shortcuts go; empty: the desktop folder
  TTaskScheduler* Scheduler = nullptr;  // not owned; none: SchedulerStatus says why
  qint32 SchedulerStatus = 0;
};

class THauptForm : public QWidget {
  Q_OBJECT
public:
  THauptForm(const TPlannerSetup& setup, TAlmanorSettings settings, QWidget* parent = nullptr);
  ~THauptForm() override;

  const TAlmanorSettings& Settings() const { return FSettings; }
  // A step started with "Start backup" goes on.
  bool Running() const;
  TTaskScheduleDialog* TaskScheduleDialog() const { return FTaskScheduleDialog.get(); }
  // Task file selection (a test's seam); empty on Cancel.
  std::function<QString(const QString& title, const QString& folder, const QString& filter)> SelectFile;
  // Where a started program goes (a test's seam); the process runner when empty.
  std::function<void(const QString& program, const QStringList& args)> StartProgram;

  QLabel* Label1;
  QTreeWidget* lvSchedules;
  QGroupBox* gbSched;
  QLineEdit* leName;
  QLineEdit* leTask;
  QPushButton* bbEdit;
  QPushButton* btnSelTask;
  QSpinBox* edCycles;
  QSpinBox* edSteps;
  QComboBox* cbWeekDay;
  QGroupBox* rgMode;
  QButtonGroup* FModeGroup;
  QCheckBox* cbSilent;
  QPushButton* btnReset;
  QPushButton* btnAdd;
  QPushButton* btnReplace;
  QPushButton* btnRemove;
  QPushButton* btnCreateTask;
  QPushButton* btnShowTasks;
  QPushButton* btnShortcut;
  QPushButton* bbHelp;
  QPushButton* btInfo;
  QPushButton* btnQuit;
  QPushButton* btnStart;
  QLabel* laScheduler;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildControls();
  void Connect();
  void FormShow();
  void ClearSettings();
  int AddListItem(int index);
  void ShowSettings(int index);
  void ShowList(int itemIndex);
  int FindListItem(const QString& name) const;
  int SelectedRow() const;
  int CheckSettings(int index);
  void ReactToCheck(int result);
  TSchedTask EditorSchedule() const;
  void UpdateActive();
  void btnAddClick();
  void btnReplaceClick();
  void btnRemoveClick();
  void lvSchedulesClick();
  void lvSchedulesDblClick();
  void btnSelTaskClick();
  void edStepsChange(int steps);
  void cbWeekDayCloseUp(int index);
  void btnShortcutClick();
  void btnCreateTaskClick();
  void btnShowTasksClick();
  void btnStartClick();
  void btInfoClick();
  QString PlannerProgram() const;

  TPlannerSetup FSetup;
  TAlmanorSettings FSettings;
  std::vector<TScheduleOrigin> FOrigins;  // one per schedule
  QStringList FActiveTasks;
  int FLastWd = 1;
  bool FShown = false;
  std::unique_ptr<TTaskScheduleDialog> FTaskScheduleDialog;
  // "Start backup": the step on a thread of its own, its boxes shown here.
  std::unique_ptr<TScheduleObserver> FRunBoxes;
  std::unique_ptr<TScheduleObserver> FQueued;
  std::unique_ptr<TWindowRun> FRun;
};

}  // namespace almanor
