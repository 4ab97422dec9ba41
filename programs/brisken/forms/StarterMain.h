#pragma once
// brisken::TMainForm, "Start Tarnwick under different user account": the
// starter's window, in which the user defines groups of backup tasks, sets
// each group's account and main-program options and starts a group at
// once. One group is shown at a time; the controls are copied back into it
// (StoreGroup) before another is shown, before a start and before saving.
// Closing the window and every start write the settings file.
//
// A start runs the group as the batch start does, but interactively: its
// errors go to error boxes. A desktop shortcut, or a scheduled task (made
// or edited in the scheduler's wizard), starts the starter with the groups and
// options of the shortcut dialog. "Edit" opens a task in the main
// program's editor and "Application" starts a program, both as the group's
// account. "Log" shows the starter's batch log, "Task log" the run log of
// the selected task. No password is kept for an account: another account
// runs only through runuser as root. Group names hold no comma: the
// command line of a shortcut lists the groups with commas. GUI thread only.

#include "programs/brisken/BriskenSettings.h"
#include "programs/brisken/GroupRun.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QKeyEvent;
class QListWidget;
class QPoint;
class QPushButton;
class QRadioButton;
class QToolButton;
class TRangeEdit;
class TTaskScheduleDialog;
class TTaskScheduler;
class TWindowRun;

namespace brisken {

class TAppDialog;
class TMailDialog;
class TShortcutDialog;

// The questions the window asks; the defaults show the kit's dialogs.
struct TStarterPrompts {
  std::function<bool(const QString& title, const QString& label, QString& text)> AskText;
  // Task files to add; empty on Cancel.
  std::function<QStringList(const QString& title, const QString& folder)> SelectTasks;
  std::function<bool(const QString& question)> Confirm;
  std::function<void(const QString& text)> Error;
  // The group list (each entry's object: its group's index) to rename,
  // reorder and delete; index: the selected entry. False on Cancel.
  std::function<bool(QList<QPair<QString, int>>& groups, int& index)> EditGroups;
  // A log file to show; empty on Cancel.
  std::function<QString(const QString& title, const QString& folder)> SelectLog;
  // A folder, starting in start, with home as the chooser's home; empty on Cancel.
  std::function<QString(const QString& title, const QString& start, const QString& home)> ChooseDir;
  std::function<void(const QString& topic)> Help;
  std::function<void(const QPoint& at, const QString& text)> Info;
  // A notice that closes by itself (the hint of a control).
  std::function<void(const QString& text)> Notice;
};
TStarterPrompts DefaultStarterPrompts();

struct TStarterSetup {
  TSettingsFiles Files;
  QByteArray Key;          // the stored-password key
  TGroupRunContext Run;    // the main program and who runs it
  QString JobDir;          // where task files are offered, with "/"
  QString StarterPath;     // the program a shortcut starts; empty: this one
  QString DesktopDir;      // where shortcuts go; empty: the desktop folder
  TTaskScheduler* Scheduler = nullptr;  // the scheduler's connection (not owned); none: its error
  qint32 SchedulerStatus = 0;
};

class TMainForm : public QWidget {
  Q_OBJECT
public:
  TMainForm(const TStarterSetup& setup, TBriskenSettings settings, QWidget* parent = nullptr);
  ~TMainForm() override;

  void ShowGroup(int index);
  void StoreGroup();
  void UpdateDelayControls();
  // Stores the shown group and writes the settings file; a failure is shown.
  bool SaveSettings();
  const TBriskenSettings& Settings() const { return FSettings; }
  // A group's run or the task editor started from the window goes on.
  bool Running() const;
  int TaskIndex() const { return FTaskIndex; }

  TStarterPrompts Prompts;
  TMailDialog* MailDialog() const { return FMailDialog.get(); }
  TShortcutDialog* ShortcutDialog() const { return FShortcutDialog.get(); }
  TTaskScheduleDialog* TaskScheduleDialog() const { return FTaskScheduleDialog.get(); }
  TAppDialog* AppDialog() const { return FAppDialog.get(); }

  QComboBox* cbTasks;
  QPushButton* bbNewGroup;
  QPushButton* bbEditGroups;
  QListWidget* lbTasks;
  QPushButton* bbAddTask;
  QPushButton* bbRemTask;
  QPushButton* UpBtn;
  QPushButton* DownBtn;
  QPushButton* bbEdit;
  QPushButton* bbShowTnLog;
  QLineEdit* edAccount;
  QCheckBox* cbRunAs;
  QGroupBox* rgStatus;
  QButtonGroup* FStatusButtons;
  QWidget* paStat;
  TRangeEdit* reWait;
  QCheckBox* cbSplash;
  QCheckBox* cbSound;
  QCheckBox* cbParallel;
  QCheckBox* cbDelay;
  TRangeEdit* reDelay;
  QWidget* paSettings;
  QLineEdit* edLogDir;
  QToolButton* bbLogDir;
  QCheckBox* cbMail;
  QPushButton* MailBtn;
  QPushButton* bbStart;
  QPushButton* bbDesktop;
  QPushButton* bbNewScheduledTask;
  QPushButton* bbEditScheduledTask;
  QPushButton* bbStartApp;
  QPushButton* bbShowLog;
  QPushButton* bbHelp;
  QPushButton* bbInfo;
  QPushButton* bbQuit;
  QLabel* laVersion;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildControls();
  void Connect();
  void bbNewGroupClick();
  void bbEditGroupsClick();
  void bbAddTaskClick();
  void bbRemTaskClick();
  void MoveTask(int by);
  void cbMailClick(bool checked);
  void MailBtnClick();
  void bbStartClick();
  void bbDesktopClick();
  void bbNewScheduledTaskClick();
  void bbEditScheduledTaskClick();
  void bbEditClick();
  void bbStartAppClick();
  void bbShowLogClick();
  void bbShowTnLogClick();
  void bbLogDirClick();
  void bbInfoClick();
  // "Task log" needs a selected task and a log folder that is empty or exists.
  void UpdateTaskLogButton();
  // What F11 tells about the focused control.
  QString FocusedControlHint() const;
  // False, with the reason shown, for a name the command line would split.
  bool GroupNameAllowed(const QString& name) const;
  void ShowLog(const QString& fileName, const QString& title, const QString& sections, bool modal);
  // The options a new shortcut or scheduled task starts with.
  QStringList StartingOptions() const;
  QString StarterProgram() const;
  // False, with the reason shown, when no scheduler can be reached.
  bool SchedulerReady() const;
  // Stores the group being edited; the descriptions of all groups.
  QStringList StoreGroupNames();
  void ShowStatusPanel();

  TStarterSetup FSetup;
  TBriskenSettings FSettings;
  int FTaskIndex = -1;
  std::unique_ptr<TMailDialog> FMailDialog;
  std::unique_ptr<TShortcutDialog> FShortcutDialog;
  std::unique_ptr<TTaskScheduleDialog> FTaskScheduleDialog;
  std::unique_ptr<TAppDialog> FAppDialog;
  // A group's run or the task editor, on a thread of its own: the window
  // answers its errors meanwhile.
  std::unique_ptr<TGroupRunObserver> FShown;
  std::unique_ptr<TGroupRunObserver> FQueued;
  std::unique_ptr<TWindowRun> FRun;
  void StartRun(std::function<void(TGroupRunObserver& observer)> job);
};

}  // namespace brisken
