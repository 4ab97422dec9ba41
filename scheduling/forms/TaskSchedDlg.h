#pragma once
// TTaskScheduleDialog, the scheduled-task wizard: creates or edits a
// scheduled task that runs one of the suite's jobs (backup, restore,
// verify and cleanup tasks, a planner's schedule, a starter's groups, a
// mail profile). Its steps: the program page (task files and options), the
// schedule of one trigger (TaskSchedPages.cpp) and the account page. An
// imported task file shows what it runs, and registering it needs a Yes;
// a password typed on the account page goes to the scheduler for this one
// registration and is never kept; a task of another account is refused
// unless the program runs as root.
//
// One instance per program, made at start with the scheduler connection
// (InitTaskScheduler, not owned); the controls keep their contents between
// calls and are reset unless a call is a retry. GUI thread only.

#include "foundation/DateTimeUtils.h"
#include "foundation/MsgTypes.h"
#include "scheduling/SchedCmdLine.h"
#include "scheduling/SchedSchedule.h"
#include "scheduling/SchedTaskLookup.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class TCheckComboBox;
class TNumUpDown;
class TRadioGroup;
class TRangeEdit;
class TUnitField;
class TScheduledTask;

class TTaskScheduleDialog : public QDialog, public TSchedTaskLookup {
  Q_OBJECT
public:
  explicit TTaskScheduleDialog(QWidget* parent = nullptr);
  ~TTaskScheduleDialog() override;

  // index > 0: the task at folder position index - 1, its trigger trgIndex
  // (-1 a new one); 0: one the user picks from the list of the program's
  // tasks; -1: a new task; -2: a new task from the task file named by task.
  // taskNr: the folder position of the task registered or edited (-1 for a
  // new one not registered), trgNr: its edited trigger.
  TModalResult Execute(int index, int trgIndex, TTnAction kind, const QString& path, const QString& task,
                       const QString& options, int& taskNr, int& trgNr, bool retry);
  TModalResult Execute(int index, TTnAction kind, const QString& path, const QString& task, const QString& options,
                       int& taskNr, int& trgNr, bool retry);
  TModalResult Execute(int index, TTnAction kind, const QString& path, const QString& task, const QString& options,
                       bool retry);

  // The program the new task runs: the running one (a test's seam).
  QString RunningProgram;
  // The task files the add button chooses (a test's seam); empty: cancelled.
  std::function<QStringList(const QString& title, const QString& dir, const QString& filter)> ChooseTaskFiles;

  // Frame.
  QStackedWidget* pcMain;
  QWidget* tsProgram;
  QWidget* tsSchedule;
  QLineEdit* edJobName;
  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnCancel;
  // Shown while nothing starts scheduled tasks by themselves.
  QLabel* laTimers;
  // Program page.
  QLabel* laTasks;
  QLineEdit* edTasks;
  QToolButton* btnTask;
  QLineEdit* edOptions;
  QLineEdit* edUserOptions;
  QLineEdit* edWorkDir;
  QToolButton* btWorkDir;
  QLineEdit* edIniFile;
  QComboBox* cbxPrompt;
  TRangeEdit* reWait;
  TNumUpDown* udWait;
  QLabel* laWait;
  QLabel* laSecond;
  QCheckBox* cbHide;
  TRadioGroup* rgEnd;
  QPushButton* bbErrorAction;
  QComboBox* cbLog;
  QCheckBox* cbParallel;
  QComboBox* cbxPriority;
  // Schedule step.
  TRadioGroup* rgCycle;
  QCheckBox* cbEnabled;
  QLabel* laTrigger;
  QStackedWidget* pcSteps;
  QWidget* tsDaily;
  QWidget* tsWeekly;
  QWidget* tsMonthly;
  QWidget* tsOneTime;
  QWidget* tsEvent;
  QWidget* tsUser;
  QDateTimeEdit* dpStartDaily;
  QTimeEdit* tpStartDaily;
  QRadioButton* rbEveryDay;
  QRadioButton* rbSkipDays;
  TRangeEdit* reDays;
  TNumUpDown* udDays;
  QLabel* laDays;
  QPushButton* btAdvDaily;
  QDateTimeEdit* dpStartWeekly;
  QTimeEdit* tpStartWeekly;
  TRangeEdit* reWeeks;
  TNumUpDown* udWeeks;
  QCheckBox* cbDay[7];  // cbMonday ... cbSunday
  QPushButton* btExtWeek;
  QDateTimeEdit* dpStartMonthly;
  QTimeEdit* tpStartMonthly;
  QRadioButton* rbDayOfMonth;
  TCheckComboBox* ccMonthDays;
  QRadioButton* rbSpecialday;
  TCheckComboBox* ccMonthStart;
  TCheckComboBox* ccWeekdays;
  QCheckBox* cbMonth[12];  // cbJan ... cbDec
  QPushButton* btExtMon;
  QDateTimeEdit* dpOneTime;
  QTimeEdit* tpOneTime;
  QCheckBox* cbRandom;
  QWidget* paRandom;
  TUnitField* Random;  // reRandom, udRandom, cbRndUnit
  QPushButton* btAdvOneTime;
  QLabel* laEvent;
  QLabel* laUser;
  QCheckBox* cbActivate;
  QDateTimeEdit* dpEventTime;
  QTimeEdit* tpEventTime;
  QCheckBox* cbDelay;
  QWidget* paDelay;
  TUnitField* Delay;  // reDelay, udDelay, cbDelUnit
  QPushButton* btEvAdv;
  QToolButton* btEventEdit;
  QToolButton* btEventReset;
  // On the wake-up page: nothing on this system fires that trigger.
  QLabel* laWakeNote;
  // Account page.
  QLineEdit* leDesc;
  QRadioButton* rbLoggedUser;
  QRadioButton* rbAnyUser;
  QLineEdit* edUser;
  QLineEdit* edPwd;
  QCheckBox* cbRunLevel;

  // The advanced settings and the error mask of the schedule being edited.
  TAdvancedSettings AdvSet;
  int ActErr = 0;
  QString wut;

public slots:
  void btnNextClick();
  void btnBackClick();
  void btnTaskClick();
  void btWorkDirClick();
  void bbErrorActionClick();
  void OptionsClick();
  void UpdateWaitState();
  void UpdateAccount();
  void rgCycleClick();
  void btAdvancedClick();
  void btEventEditClick();
  void btEventResetClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildProgramPage();
  void BuildSchedulePages();
  void BuildAccountPage();
  void SetActionTexts();
  QString ActionText() const;
  // The program page from and into the options record.
  void ResetProgramPage();
  void ShowOptions(const TSchedProgramOptions& options);
  TSchedProgramOptions TakeOptions() const;
  // The schedule pages (TaskSchedPages.cpp).
  void ShowSchedulePage();
  QWidget* CyclePage() const;
  void ResetSchedule(TDateTime start);
  void ShowSchedule(const TScheduleValues& values);
  TScheduleValues TakeSchedule() const;
  void SetRandomDelayState(bool on);
  void SetDelayState(bool on);
  void SetActivateState(bool on);
  void SyncDates(const QDateTimeEdit* from);
  void SyncTimes(const QTimeEdit* from);
  void DayClick();
  void MonthClick();
  void DayOfMonthClick();
  // The steps of Execute.
  TModalResult ChooseTask(int index, int& trgIndex, int& taskNr, int& trgNr);
  TModalResult PrepareNewTask(int index, const QString& task, const QString& options, int& trgIndex);
  bool ConfirmImport();
  void FillDialog(int trgIndex, bool retry, TModalResult& result);
  TModalResult WriteAndRegister(int& taskNr, int& trgNr);
  TScheduledTask* Definition() const;
  bool ValidateTasks();
  bool ValidateAccount();

  TTnAction TnAction = TTnAction::paBackup;
  QString FPath;
  bool ShowProgPage = true;
  QString FTaskName;
  QString FTask;       // the caller's name of the job
  QStringList FArguments;  // the starter's and mail-profile backup's
  int FTaskIndex = -1;     // the registered task edited, -1 new
  int FTrgIndex = -1;
  std::unique_ptr<TScheduledTask> FNewTask;
  bool FImported = false;  // FNewTask came from a task file
  QDateTimeEdit* FDates[5];
  QTimeEdit* FTimes[5];
};
