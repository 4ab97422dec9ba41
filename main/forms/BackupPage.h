#pragma once
// The backup page of the main window: the user's backup tasks with comment
// lines on the left, the summary of the selected task on the right (name,
// description, destination, method, synchronisation, log, last backup,
// option marks and the automatic slots that run it), and the commands on
// the selection: new, open, comment, sort, move, remove, edit, start and
// show log. Several selected tasks start as one further instance of the
// program in sequence, or through its parallel job.
//
// GUI thread only.

#include "main/TaskListPage.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TBuMainForm;

class TBackupPage : public QWidget {
  Q_OBJECT
public:
  explicit TBackupPage(TBuMainForm& form, QWidget* parent = nullptr);

  // The list of the settings file, with the current task selected.
  void Load(const TMemIniFile& ini);
  void Save(TMemIniFile& ini) const;

  // The task file of the selection; empty when none.
  const QString& CurrentTask() const { return FCurrentTask; }
  const TTaskList& Tasks() const { return FTasks; }
  const TTaskSummary& Summary() const { return FSummary; }

  void AddBackupTask(const QString& taskFile);
  // A deleted task file leaves the list.
  void RemoveTaskFile(const QString& taskFile);
  // Selects the line of CurrentTask (else the first task) and shows it.
  bool SelectCurrentTask();
  // Selects lines by index (tests and keys).
  void SelectLines(const QVector<int>& lines);
  // The summary of the selected task anew (its destination's drive came or went).
  void ShowSelectedSummary() { ListClicked(); }

  // ---- commands
  void NewTask();
  // A new task for a mail-client profile folder, opened in the editor.
  void NewMailProfileTask();
  void OpenTasks();
  void AddComment();
  void SortTasks();
  void MoveSelection(bool up);
  void RemoveSelected();
  void RemoveAll();
  void EditSelectedTask(int page);
  // taskFile in the task editor on page; the task saved there becomes the
  // current one at the top of the list.
  void EditTask(const QString& taskFile, int page);
  void StartSelected();
  void ShowTaskLog();
  // The log settings dialog on the selected task; confirmed, written into its file.
  void EditTaskLog();
  // A desktop shortcut for the selected task, or one for all selected tasks.
  void CreateShortcut();
  // A new automatic-backup slot for the task, and the page on the slot of
  // the selected schedule line.
  void AddSchedule();
  void EditSchedule();
  // The description dialog; confirmed, written into the task file.
  void EditDescription();
  // The scheduler page on the scheduled task that runs the selected task.
  void ShowSchedTask();

  // The page's own texts and tips in the language in use; again on a switch.
  void RetranslateTexts();

  // The open dialog of "Open" (a test's seam): the chosen task files.
  std::function<QStringList(const QString& dir)> ChooseTaskFiles;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildPage();
  void FillList();
  void ShowTaskSummary(const QString& entry);
  void ShowEmptySummary(bool readError);
  void ListClicked();
  void ListDoubleClicked();
  QVector<int> SelectedLines() const;
  QStringList SelectedTaskFiles() const;
  void StartSeveral(const QStringList& taskFiles, int selectedCount);
  void EnableCommands(bool shown);

  TBuMainForm& FForm;
  TTaskList FTasks;
  QString FCurrentTask;
  TTaskSummary FSummary;

  QLabel* laMyBackups = nullptr;
  QGroupBox* gbTask = nullptr;
  QLabel* laDest = nullptr;
  QLabel* laTimeSched = nullptr;
  QListWidget* lbMyBackups = nullptr;
  QLabel* laBackupName = nullptr;
  QPlainTextEdit* meBackupDesc = nullptr;
  QLineEdit* edBuDest = nullptr;
  QLabel* pbInfo = nullptr;
  QLabel* laBuMethod = nullptr;
  QLabel* laBuSync = nullptr;
  QPushButton* paTaskLog = nullptr;
  QLabel* laLastBuTime = nullptr;
  QLabel* laOptions = nullptr;
  // Shown while a scheduled task runs the task; its folder position.
  QToolButton* imgSched = nullptr;
  int FSchedIndex = -1;
  QListWidget* lbTimeSched = nullptr;
  QPushButton *bbBuNew, *bbBuOpen, *bbComment, *bbBuSort, *bbBuUp, *bbBuDown, *bbBuRemove, *bbBuRemAll;
  QPushButton *bbBuEdit, *bbBuStart, *bbBuViewLog, *bbBuShortcut, *bbBuAddSchedule, *bbBuEditSchedule;
};
