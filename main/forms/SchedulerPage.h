#pragma once
// The scheduler page of the main window: the scheduled tasks of the
// suite's scheduler that run this program and those that run none of the
// suite's (with their marks, TaskListMarks.h), with their last and next
// run, the details and the triggers of the selected one (each described in
// a sentence), and the commands that create, edit, delete, run, disable,
// export and import tasks and add, remove and browse their triggers. While
// no service manager of the user runs, a notice says that tasks will not
// start by themselves. Creating and
// editing go through the scheduled-task wizard; the page keeps no task of
// its own and rebuilds its list from the scheduler at every refresh.
//
// An export is the task's definition in UTF-8 with a declaration that
// says so, which the import (the wizard) and other XML readers read back.
//
// GUI thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TTaskScheduleDialog;
class TRegisteredTask;
class TTaskScheduler;

class TSchedulerPage : public QWidget {
  Q_OBJECT
public:
  explicit TSchedulerPage(QWidget* parent = nullptr);

  // The connection and the wizard of the window (not owned).
  void SetScheduler(TTaskScheduler* scheduler, TTaskScheduleDialog* wizard);
  bool Available() const { return FScheduler != nullptr && FWizard != nullptr; }

  // Rebuilds the list; the number of rows, -1 without a connection.
  int ShowSchedTasks();
  // Rebuilds the list and selects the task at folder position taskIndex
  // (the first row for none) with its trigger trgIndex.
  void UpdateSchedTaskList(int taskIndex, int trgIndex);
  // The wizard for a new task that runs the task files of taskList (comma
  // separated); false when it was cancelled.
  bool NewScheduledTask(const QString& taskList);
  // The wizard on the selected task's trigger trgIndex (-1 a new one).
  void EditScheduledTask(int trgIndex);
  // The folder position of the first scheduled task that starts this
  // program with taskFile among its task files (relative ones against the
  // task folder); -1 when none runs it or there is no connection.
  int SchedIndexOf(const QString& taskFile);

  // ---- handlers
  void btnCreateSchedClick();
  void btnEditSchedClick();
  void btnDelSchedClick();
  void btnExpSchedClick();
  void btnImpSchedClick();
  void pmiRunTaskClick();
  void btnEnableSchedClick();
  void pmiUpdateSchedClick();
  void bbPrevTriggerClick();
  void bbNextTriggerClick();
  void bbNewTriggerClick();
  void bbRemTriggerClick();
  void lvTasksColumnClick(int column);

  // What the window supplies: the current backup task, the backup task
  // files chosen for a new scheduled task (empty: cancelled), and the
  // editing of a task file the scheduled task runs (a list entry).
  std::function<QString()> CurrentTask;
  std::function<QStringList()> SelectBackupTasks;
  std::function<void(const QString& entry)> EditTaskFile;
  // The file dialogs of export and import (tests' seams); empty: cancelled.
  std::function<QString(const QString& title, const QString& filter)> ChooseExportFile;
  std::function<QString(const QString& title, const QString& dir, const QString& filter)> ChooseImportFile;

  int CurrentTrigger() const { return FCurrentTrigger; }
  int MaxTrigger() const { return FMaxTrigger; }

  QLabel* Label14;
  // The words shown while nothing starts the tasks by themselves.
  QLabel* laTimers;
  QTreeWidget* lvTasks;
  QLabel* laTrigger;
  QLabel* paTrgNr;
  QLabel* laTriggerProp;
  QPushButton *bbPrevTrigger, *bbNextTrigger, *bbNewTrigger, *bbRemTrigger;
  QPushButton *btnCreateSched, *btnEditSched, *btnDelSched, *btnImpSched, *btnExpSched;
  QLabel* laBuTask;
  QLineEdit* edBuTask;
  QPushButton* bbEditSchedTask;
  QLineEdit *edCreated, *edUserAccount, *edStatus;
  QPushButton* btbRunWinSched;
  QPushButton* btnEnableSched;
  QMenu* pmSched;

  // The page's own texts, tips and menu items in the language in use; again on a switch.
  void RetranslateTexts();

private:
  void BuildPage();
  TRegisteredTask* SelectedTask() const;
  int SelectedFolderIndex() const;
  void ShowSchedTaskInfo(TRegisteredTask* task, int trgIndex);
  void ShowTrigger(int index);
  void UpdateEnableButton(TRegisteredTask* task);
  // Edit, Delete, Export and Run now need a selected task.
  void EnableTaskCommands(bool selected);
  void ClearTriggerView();
  void SortRows();
  // The wizard, again while it asks for a retry; its result.
  int RunWizard(int index, int trgIndex, const QString& task, int& taskNr, int& trgNr);

  QLabel* laCreated = nullptr;
  QLabel* laUserAccount = nullptr;
  QLabel* laStatus = nullptr;
  TTaskScheduler* FScheduler = nullptr;
  TTaskScheduleDialog* FWizard = nullptr;
  int FMaxTrigger = 0;
  int FCurrentTrigger = 0;
  int FSortColumn = 0;
  bool FDescending = false;
};

// The task files of a scheduled task's arguments: options and empty words
// dropped, each relative to the task folder, joined with ",".
QString SchedTaskFiles(const QStringList& arguments);
