#pragma once
// The tools page of the main window: the lists of the user's restore,
// verify and cleanup task files, each with the summary of the selected
// task read from its file, and the commands on them: new, open, sort,
// move, remove, edit, scheduled task, desktop shortcut and start. A
// column of buttons on the left switches between the three lists and
// shows the log of the current task.
//
// The dialogs and runs of the tasks are the window's (TToolActions), so
// the page only lists, summarises, opens and starts. GUI thread only.

#include "main/ToolTaskPages.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TMemIniFile;

// What a page asks of the main window; an unset New or Edit leaves its
// buttons disabled.
struct TToolActions {
  // The dialog with a new task from the current backup task; the task file saved, or empty.
  std::function<QString()> New;
  // The dialog with a task file; the task file it gave back, or empty.
  std::function<QString(const QString& taskFile)> Edit;
  // Runs the task file with the progress window.
  std::function<void(const QString& taskFile)> Start;
  // The scheduled-task wizard for a new task that runs the file; unset: disabled.
  std::function<void(const QString& taskFile)> Schedule;
  // The tool tip of New and Edit while they are unset.
  QString Unavailable;
};

class TToolTaskPage : public QWidget {
  Q_OBJECT
public:
  TToolTaskPage(TToolKind kind, QWidget* parent = nullptr);

  TToolKind Kind() const { return FKind; }
  void SetActions(const TToolActions& actions);
  const TToolActions& Actions() const { return FActions; }

  void Load(const TMemIniFile& ini);
  void Save(TMemIniFile& ini) const;

  // Refills the list (at most 25 names, each once), selects the current
  // task and shows its summary; true when the list is not empty.
  bool ShowTasks();
  // Makes name the current task and shows its summary; true when its file exists.
  bool ShowTask(const QString& name);
  const QString& CurrentTask() const { return FCurrent; }
  const QStringList& Names() const { return FNames; }
  const TToolSummary& Summary() const { return FSummary; }
  // A task file at the top of the list (a listed one stays) as the current task.
  void AddTask(const QString& taskFile);
  // A list entry leaves the list (its file stays).
  void RemoveTask(const QString& name);
  // A task file of the kind opened in its dialog and put at the top of the
  // list; whether a task file came back.
  bool OpenTask(const QString& taskFile);

  // ---- handlers
  void NewClick();
  void OpenClick();
  void EditClick();
  void SortClick();
  void MoveClick(bool up);
  void RemoveClick();
  void RemoveAllClick();
  void ScheduleClick();
  void ShortcutClick();
  void StartClick();
  void ListClick();

  // The page's own texts and tips in the language in use; again on a switch.
  void RetranslateTexts();

  // The file dialog of Open (a test's seam): the chosen files, empty when cancelled.
  std::function<QStringList(const QString& title, const QString& dir, const QString& filter)> ChooseTaskFiles;
  // The program the shortcut starts and the folder it goes into (tests' seams).
  QString ShortcutProgram;
  QString DesktopDir;

  QListWidget* lbTasks;
  QPushButton *bbNew, *bbOpen, *bbSort, *bbUp, *bbDown, *bbRemove, *bbRemAll;
  QLineEdit* edTask;
  QLabel* laFrom;
  QLineEdit* edFrom;
  QLabel* laTo = nullptr;
  QLineEdit* edTo = nullptr;
  QLabel* laInfo;
  QPushButton *bbEdit, *bbSchedule, *bbShortcut, *bbStart;

private:
  void BuildPage();
  void FillList(int select);
  void UpdateButtons();

  QGroupBox* gbList = nullptr;
  QGroupBox* gbPane = nullptr;

  TToolKind FKind;
  TToolActions FActions;
  QStringList FNames;
  QString FCurrent;
  TToolSummary FSummary;
};

class TToolsPage : public QWidget {
  Q_OBJECT
public:
  explicit TToolsPage(QWidget* parent = nullptr);

  TToolTaskPage* Page(TToolKind kind) const { return FPages[int(kind)]; }
  // The page of index (0 restore, 1 verify, 2 cleanup; -1 the one shown
  // last) with its list refreshed.
  void ShowToolPage(int index);
  int CurrentIndex() const;
  TToolTaskPage* CurrentPage() const { return FPages[CurrentIndex()]; }

  // The page's own texts and tips, and those of its task pages, in the
  // language in use; again on a switch.
  void RetranslateTexts();

  // The title and help entry of the page shown (the window sets them).
  std::function<void(const QString& title, int helpTag)> PageShown;
  // Shows a log file (the window's viewer).
  std::function<void(const QString& logFile)> ShowLog;

  QToolButton *sbRestore, *sbVerify, *sbCleanup, *sbViewLog;
  QStackedWidget* pcTools;

private:
  void UpdateLogHint();

  TToolTaskPage* FPages[3];
};
