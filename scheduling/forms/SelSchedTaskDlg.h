#pragma once
// TSelectSchedTaskDialog ("Select Scheduled Task") lists the scheduled
// tasks of the folder that run one program, and those that run none of the
// suite's (IsListedTask, TaskListMarks.h, with their marks), with their
// status, their last and next run and the result of the last, shows the
// details and triggers of the selected one, and enables or disables, runs
// or stops and deletes tasks before one is chosen to edit. Every action
// goes straight to the scheduler; the list follows a task's status within a
// second. GUI thread only.

#include "foundation/MsgTypes.h"
#include "scheduling/TaskTypes.h"

#include <QDialog>
#include <QList>
#include <QVector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TRegisteredTask;
class TTaskScheduler;

class TSelectSchedTaskDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectSchedTaskDialog(QWidget* parent = nullptr);

  // mrNo without showing when no task is listed; mrYes when a task
  // was deleted or none is selected; else mrOk ("Edit task", with taskIndex
  // and trgIndex: -1 without triggers, else the chosen line or 0) or
  // mrCancel. filter: the program's file name.
  TModalResult Execute(const QString& title, TTaskScheduler* scheduler, const QString& filter, int& taskIndex,
                       int& trgIndex);

  enum TColumn { colName, colStatus, colLastRun, colNextRun };

  QTreeWidget* lvTasks;
  QGroupBox* gbDetails;
  QLineEdit* edApplication;
  QLineEdit* edParameters;
  QLineEdit* edWorkDir;
  QLineEdit* edComment;
  QLineEdit* edCreator;
  QLineEdit* edStatus;
  QLineEdit* edUserAccount;
  QCheckBox* tsStatus;
  QListWidget* lbTriggers;
  QPushButton* btbEdit;
  QPushButton* btnDelete;
  QPushButton* btbRun;
  QPushButton* btbCancel;
  QTimer* tmUpdate;

  int SelectedTaskIndex = -1;

public slots:
  void lvTasksSelectItem();
  void lvTasksColumnClick(int column);
  void tsStatusClick();
  void btbRunClick();
  void btnDeleteClick();
  void tmUpdateTimer();

protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int FillTaskList(bool refresh);
  void ShowTaskDetails(QTreeWidgetItem* item);
  TRegisteredTask* SelectedTask() const;
  QList<QLineEdit*> DetailEdits() const;
  void UpdateStatusSwitch(TTaskStatus status);
  void UpdateRunButton(TTaskStatus status);
  void SortList();

  QString FFilter;
  bool Changed = false;
  TTaskScheduler* FScheduledTask = nullptr;
  QVector<TTaskStatus> LastStatus;
  int FSortColumn = colName;
  bool FDescending = false;
};

TModalResult SelectScheduledTask(const QString& title, TTaskScheduler* scheduler, const QString& filter,
                                 int& taskIndex, int& trgIndex);
