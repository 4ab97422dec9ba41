#pragma once
// The main window of tarnwick: the page buttons with their pages (the
// backup task list first; further pages come with their subsystems), the
// status bar, the keys of the window, the splash window and the start
// timer. It holds the command-line record and the 16 automatic-backup
// slots, and runs backups through the run engine with its progress window:
// a task started from the list, or the slots whose time comes while the
// window is open (the schedule timer, every 10 s). At the end of the
// session or of the system (SIGTERM, logind's PrepareForShutdown) it runs
// the logoff slots before the end goes on; it performs the end actions of
// runs and of the tray menu through logind, stops the schedule timer while
// the system sleeps and shows the selected task anew when drives come or
// go (BuMainForm_end.cpp).
//
// While a run is shown the window's title and the tray tip carry its
// progress: there is no taskbar progress here, so SetTaskBarState and
// UpdateTaskBar write the share there instead.
//
// With "Keep running in background" ticked, closing the window hides it
// into the tray icon, whose clicks and menu bring it back (BuMainForm_tray.cpp);
// where the desktop shows no tray the window is minimised instead.
//
// GUI thread only.

#include "backup/BackupStart.h"
#include "backup/RunEnumsFwd.h"
#include "backup/forms/LogViewer.h"
#include "foundation/Interaction.h"
#include "foundation/MsgTypes.h"
#include "foundation/ShutdownModes.h"
#include "main/AutoRuns.h"
#include "main/CommandLine.h"
#include "main/EndActions.h"
#include "main/InstanceChannel.h"
#include "main/ProgramSettings.h"
#include "main/StartFlags.h"
#include "main/TrayState.h"
#include "ui/ViewEnums.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;
class TAutoPage;
struct TWizardAnswers;
class TBackupPage;
class TLogoffHold;
class TLogindSignals;
class TMountWatch;
class TRunTasks;
class TSessionEnd;
class TMainMenu;
class TStartScreen;
class TTaskEditorAccess;
class TToolsPage;
class TSchedulerPage;
class TTaskScheduleDialog;
class TBackupForm;
struct TVerifyLocations;
class TTaskScheduler;
class TTrayMenu;
class TProgressWindow;
class TRunObserver;
struct TWindowedRun;

class TBuMainForm : public QMainWindow {
  Q_OBJECT
public:
  TBuMainForm(TCmdLineState& cmd, const TMainSettings& settings, QWidget* parent = nullptr);
  ~TBuMainForm() override;

  // After construction: reads the slots and lists of the settings file,
  // shows the splash window and arms the start timer.
  void InitProgram();

  // ---- for the runs and the pages
  void SetTaskBarState(int state);
  void UpdateTaskBar(quint32 position, quint32 maxValue);
  // Shows a log (empty: the program's default log); a missing one offers another.
  void ShowLog(const QString& logName, bool modal);
  void UpdateLogView();
  void CloseLogView();
  // A new task file at the top of the backup list (a listed one stays).
  void AddBackupTask(const QString& taskFile);

  // ---- a second start (BuMainForm_handover.cpp)
  // Its request: the window comes to the front, and a backup task is shown
  // in the list (Panel) or opened in the task editor (Open). While a run is
  // shown the task waits for its end; while the editor is open it is
  // refused. Never waits on the user: what it shows comes after the answer.
  TInstanceReply ReceiveTaskFile(const TInstanceMessage& message);
  // Opens a task file by its kind: a backup task in the task editor, and
  // the task saved there at the top of the backup list.
  void OpenTaskFile(const QString& fileName);
  // "/edit": the task editor alone on taskFile (empty: a new task), the
  // window itself hidden; what was saved goes to the top of the backup
  // list, the settings are written, and the exit code follows the editor's
  // close (an interrupt closes it too). Never runs the task.
  int EditTaskAlone(const QString& taskFile);
  // Gives the restore dialog this window's progress window and end action.
  void ConnectRestoreDialog();
  // A request that arrived before the window (ReceiveTaskFile once the
  // window shows).
  void SetPendingHandOver(const TInstanceMessage& message) { FPendingHandOver = message; }
  // An active slot runs the task with a rotation schedule.
  bool CheckSchedule(const QString& taskFile) const;
  // The folder position of the first scheduled task that runs this
  // program on taskFile; -1 when none does or there is no scheduler.
  int GetSchedIndex(const QString& taskFile);

  // Runs one task file with the progress window; the job's result.
  void RunBackupTask(const QString& taskFile);
  // The schedule timer's pass over the timed slots.
  void CheckTimedSlots();
  // The logoff pass (the session ends); its exit code.
  int RunLogoffSlots();
  bool BackupIsRunning() const { return FBackupIsRunning; }
  // The program's exit code: that of the last run started here (0 before
  // any), as the same task gives without the window.
  int ExitCode() const { return FExitCode; }
  // The error button: shown while runs with errors were not looked at;
  // its click offers the error log and clears the count.
  void UpdateErrorStatus();
  void ErrorStatusClicked();

  // Writes the slots and the task list into the settings file and updates
  // the autostart entry; false, after a message, when that failed.
  bool SaveSettings();

  TAutoTaskList& AutoTasks() { return FAutoTasks; }
  const TMainSettings& Settings() const { return FSettings; }
  // After the preferences moved the settings file or an import read it anew.
  void SetSettings(const TMainSettings& settings);
  // The slots and the task list read again from the settings file.
  void ReloadSettings();
  TCmdLineState& CommandLine() { return FCmd; }
  TBackupPage* BackupPage() const { return FBackupPage; }
  // The task editor, opened through its one place.
  TTaskEditorAccess& TaskEditor() { return *FEditor; }
  // The caption without progress: "Tarnwick - Control Panel".
  QString BaseCaption() const;

  // The pages of the page bar; the automatic-backup page opens on the slot
  // of the current backup task (else slot 1), or on slot index.
  void ShowBackupPage();
  void ShowAutoPage();
  void ShowAutoBackups(int index);
  // A free automatic-backup slot for taskFile (ask: confirm first), then the
  // page on it; false when none is free or the user declined.
  bool AddSchedule(const QPoint& pos, const QString& taskFile, bool ask);
  // The automatic start the new-task wizard chose, put into its slot.
  void SetAutoTask(const TWizardAnswers& answers);
  TAutoPage* AutoPage() const { return FAutoPage; }
  // The tools page on its restore (0), verify (1) or cleanup (2) list, or
  // on the one shown last (-1) (BuMainForm_tools.cpp).
  void ShowToolsPage(int page);
  TToolsPage* ToolsPage() const { return FToolsPage; }
  // The verify dialog: a new task from the backup task taskFile (newTask)
  // or the verify task file taskFile; the task file saved, or empty.
  // Unset: the verify page's New and Edit are disabled.
  std::function<QString(const QString& taskFile, bool newTask)> VerifyDialog;
  // Its New and Edit follow VerifyDialog (after it was set).
  void UpdateVerifyActions();
  // The names of the restore (1), verify (2) or cleanup (3) list, which the
  // tray's submenus show; a click on one opens it in its dialog (the list
  // stays), a missing file is said and leaves the list.
  QStringList ToolTaskNames(int kind) const;
  void ToolHistoryClick(int kind, const QString& name);

  // ---- the scheduler page (BuMainForm_scheduler.cpp)
  // Connects to the scheduler (at start); the result of the connection.
  qint32 ConnectScheduler();
  bool SchedulerAvailable() const;
  // The page on the scheduled task at folder position taskIndex (-1: the
  // first); without a connection an error box says why.
  void ShowSchedulerPage(int taskIndex);
  TSchedulerPage* SchedulerPage() const { return FSchedulerPage; }
  TTaskScheduleDialog* ScheduleWizard() const { return FSchedWizard.get(); }
  // The wizard for a new scheduled task that runs taskList (backup task
  // files, comma separated); false when cancelled or not connected.
  bool NewScheduledTask(const QString& taskList);
  // The wizard for a new scheduled task of a restore (1), verify (2) or
  // cleanup (3) task file.
  void NewToolSchedule(int kind, const QString& taskFile);
  // Verifies the backup of a backup task at the task editor's locations
  // with the progress window; the exit code of the run.
  int VerifyBackupOf(const TVerifyLocations& locations);
  // The slots of selector ("#", "#0", "#n") or of a pass, with the progress
  // window; returns at once (brOK), then follows on the GUI thread when the
  // pass has ended. Edit opens the task in the editor.
  TBuResult RunAutoTasks(const QString& selector, TAutoRunKind kind, TInteraction interaction,
                         std::function<void()> then = {});
  // After the slots changed: the schedule timer and the hold of a logoff follow them.
  void UpdateAutoFlags();
  // The autostart entry as the slots ask: "/auto" while a slot is active,
  // "/auto /stay" while only "keep running in background" asks for it.
  void UpdateStartupShortcut();
  // An end-action item of the tray menu.
  void RunEndMenuItem(TEndMenuItem item);

  // ---- the tray icon and its menu (BuMainForm_tray.cpp)
  // The start flags of the program (a batch start offers no tray menu).
  void SetStartFlags(TStartFlags flags) { FStartFlags = flags; }
  // "Keep running in background" of the title area.
  bool KeepRunningInBackground() const;
  void SetKeepRunningInBackground(bool on);
  // The tool tip's progress text, by the runs whenever their total changes.
  void SetProgressInfo(const QString& action, const QString& name, int progress);
  const QString& ProgressInfo() const { return FProgressInfo; }
  // The icon goes round while a job runs ('B', 'R', 'V', 'C'), and back to
  // its style when it ends.
  void StartIconAnimate(QChar job);
  void StopIconAnimate();
  // "Start backups" of the tray menu, from the slots.
  void BuildTaskMenu();
  TTrayMenu* TrayMenu() const { return pmTaskbar; }
  // The icon was clicked.
  void TrayLeftClick();
  void TrayRightClick();
  // The schedule notice of the icon.
  void ShowScheduleInfo();
  // The handlers of the tray menu.
  void itStartBackupClick(int tag);
  void itTarnwickClick();
  void itResetProgramClick();
  void SetTrayIconStyle(TTrayIconStyle style);
  void ShowLastRunLog();
  void OpenTaskDialogFromTray(int kind);
  // The kinds of NewToolTask that have a dialog (restore 1, verify 2, cleanup 3).
  static bool ToolTaskOffered(int kind) { return kind >= 1 && kind <= 3; }

  // ---- the restore and verify dialogs (BuMainForm_restore.cpp)
  // The window back from the tray.
  void ShowFromTray();

  // A new restore (1), verification (2) or cleanup (3) task in its dialog;
  // unset: the tray's "Open dialog ..." items are disabled.
  std::function<void(int kind)> NewToolTask;
  // Suspends the computer after a backup started from the tray
  // (ExecuteSuspend); tests replace it.
  std::function<void(TSuspendMode mode)> SuspendAfterTrayRun;
  // Where the pop-ups of the icon appear; tests replace it.
  std::function<QPoint()> CursorPos;
  // The desktop shows a tray; tests replace it.
  std::function<bool()> TrayAvailable;

  // ---- end actions (BuMainForm_end.cpp)
  // The end action a job's result asks for.
  void PerformAction(TBuResult result);
  // Runs the logoff backups, then ends the program and performs mode.
  void DoEndProg(TDownMode mode);
  void DoStandby();
  void DoHibernate();
  void ExecuteSuspend();
  // The pending end action (when the window goes with DownTask set).
  void ExecuteShutdown();
  // The logoff backups, then mode is pending unless they failed; whether it is.
  bool BackupThenEnd(TDownMode mode);
  // The logoff backups, then the suspend whatever they gave; whether they did not fail.
  bool BackupThenSuspend(TSuspendMode mode);
  void ShutdownWithoutBackup();
  void LogoffWithoutBackup();
  // The backups due at logoff (the hold stays); their result.
  TBuResult RunLogoffTasks();
  // Ends the program (closing into the tray is the window's close).
  void EndProgram();
  // The session or the system ends.
  void SessionEnding(TSessionEndKind kind);
  // Mounts came or went.
  void DevicesChanged();
  bool DownTask() const { return FDownTask; }
  TDownMode LogOffMode() const { return FLogOffMode; }

  // The end of the event loop once the program ends; tests replace it.
  std::function<void()> QuitApplication;
  // Runs after a resume, once the schedule timer is on again: the weekly
  // update check belongs here.
  std::function<void()> CheckUpdateAfterResume;

  // ---- the menus of the title row (main/forms/MainMenu.cpp)
  TMainMenu& MainMenu() { return *FMenu; }
  // The designed client size, to which "Set to default size" and "Reset
  // program" return.
  static constexpr int DefWidth = 780;
  static constexpr int DefHeight = 520;
  // Starts a companion or utility program (a name without folder is one
  // beside this program) with its arguments; says so when it is missing.
  void StartProgram(const QString& progName, const QStringList& options);
  // A utility of the utilities menu was chosen.
  void AppMenuClick(const QString& app);
  // The "Load log" dialog, starting at name's folder (the log folder for
  // none); true with the chosen file in name.
  bool SelectLogFile(QString& name);
  // The version notice on a monitor.
  void ShowVersionInfo(TDefaultMonitor monitor);
  // Flags ResetPosition and ResetSize (main/MainMenuCommands.h): the main
  // window and the task editor at their default place and size.
  void ResetWindowPlacement(int flags);
  void SetHelpContextItem(const QString& caption, int tag);
  int ScaleForMonitor(int value) const;
  // The texts of the window again after the language changed.
  void LanguageChanged();
  // The window is never smaller than its texts need in the language in use.
  void FitMinimumToTexts();
  const TPrinterSettings& PrinterSettings() const { return FLogViewer.Printer; }

  // Starts a further instance of the program with an argument list; tests
  // replace it.
  std::function<bool(const QString& program, const QStringList& arguments)> StartProcess;
  // Runs each task file in an instance of its own through the launcher of
  // parallel backups: the one still running (its options stay), else a new
  // one with options. A start that fails shows an error box.
  void StartParallelTasks(const QStringList& taskFiles, const QStringList& options);
  // The launcher still has instances to start or to watch.
  bool ParallelTasksRunning() const;
  // The executable of parallel instances; tests replace it.
  QString InstanceProgram;
  // The clock of the slots; tests replace it.
  std::function<TDateTime()> Now;

signals:
  void RunFinished(int exitCode);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  static constexpr int TaskBarId = 1;

  void BuildForm();
  // The window's own texts and tips in the language in use; again on a switch.
  void RetranslateTexts();
  void ShowStatusBar();
  // The exit button and "pmiQuit" say whether closing ends the program or
  // moves it into the background.
  void UpdateExitButton();
  void StartTimerTick();
  void ShowProgressInTitle();
  // Stores the slot shown on the automatic-backup page before another page shows.
  void LeaveAutoPage();
  bool AutoPageKey(int key, Qt::KeyboardModifiers mods);
  QWidget* BuildTitleArea(QWidget* parent);
  void InitTray();
  void ApplyTraySettings(const TTraySettings& settings);
  TTraySettings CurrentTraySettings() const;
  void ResetProgressInfo();
  void BringToFront();
  // The request that waited for the end of a run or for the window.
  void TakePendingHandOver();
  QString TrayTip() const;
  TTrayClickState TrayClickState() const;
  void DoTrayAction(TTrayClickAction action);
  // Closing the window: true when it went into the tray instead.
  bool CloseIntoTray();
  TAutoRunHooks SlotHooks(bool withWindow);
  // The window's side of a backup run's start and end (the end of a pass
  // over the slots keeps the window busy until the pass ends).
  void BackupRunStarts(const TBackupRunOptions& options);
  void BackupRunEnded(const TJobResult& result);
  // A pass over the slots on a thread of its own, each run with the
  // progress window; then follows on the GUI thread. The window counts as
  // running all the while.
  void StartSlotPass(std::function<void(TAutoRunner& runner)> pass, std::function<void()> then = {});
  // The progress window's start and end of a job of this window: the title,
  // the tray's tip and its animation follow it.
  TWindowedRun ShownJob(QChar job, const QString& action, const QString& taskFile);
  // Starts job in the progress window as ShownJob does and returns; done
  // follows at the run's end.
  void StartToolInWindow(QChar job, const QString& action, const QString& taskFile, TWindowJob run, TJobDone done);
  void BuildEndHandling();
  void EndWithoutBackup(TDownMode mode);
  void ContinueSessionEnd();
  void tmResumeTimer();
  void SystemSleeps();
  void SystemResumed();
  void CloseWindowsForSessionEnd();
  void ConnectToolsPage();
  void ConnectSchedulerPage();
  void ConnectEditorCommands(TBackupForm& editor);
  void StartToolTask(int kind, const QString& taskFile);

  TCmdLineState& FCmd;
  TMainSettings FSettings;
  TAutoTaskList FAutoTasks;
  TLogViewer FLogViewer;
  TBackupPage* FBackupPage = nullptr;
  TAutoPage* FAutoPage = nullptr;
  TToolsPage* FToolsPage = nullptr;
  QToolButton* sbTools = nullptr;
  TSchedulerPage* FSchedulerPage = nullptr;
  QToolButton* sbScheduler = nullptr;
  std::unique_ptr<TTaskScheduler> FTaskScheduler;
  std::unique_ptr<TTaskScheduleDialog> FSchedWizard;
  qint32 FTaskSchedStatus = 0;
  QStackedWidget* FPages = nullptr;
  QToolButton* sbBackup = nullptr;
  QToolButton* sbAuto = nullptr;
  QToolButton* sbErrorStatus = nullptr;
  QToolButton* sbExit = nullptr;
  int FTaskBarState = 0;
  QLabel* FStatusTitle = nullptr;
  QLabel* FStatusUser = nullptr;
  QLabel* FStatusPrinter = nullptr;
  QTimer* tmStart = nullptr;
  QTimer* tmSchedule = nullptr;
  QTimer* tmTitle = nullptr;
  QTimer* tmAnimate = nullptr;
  QTimer* tmInterrupt = nullptr;
  QTimer* tmResume = nullptr;
  TLogindSignals* FLogindSignals = nullptr;
  TMountWatch* FMountWatch = nullptr;
  std::unique_ptr<TSessionEnd> FSessionEnd;
  std::unique_ptr<TStartScreen> FSplash;
  std::unique_ptr<TTaskEditorAccess> FEditor;
  std::unique_ptr<TLogoffHold> FLogoffHold;
  std::unique_ptr<TMainMenu> FMenu;
  // Freed at the next parallel start after it has terminated; the window's
  // end waits for its instances.
  std::unique_ptr<TRunTasks> FRunTasks;
  QPointer<TProgressWindow> FProgress;
  TFormPos FFormPos;
  QCheckBox* cbSysTray = nullptr;
  TTrayMenu* pmTaskbar = nullptr;
  TTrayIconStyle FIconStyle = TTrayIconStyle::White;
  TStartFlags FStartFlags;
  TInstanceMessage FPendingHandOver;  // Show: none
  TInteraction FRunInteraction = TInteraction::iaNone;
  QString FRunName;
  QString FRunAction;  // the progress text's action of the running job
  QString FToolTaskFile;  // the task file a tool list's Start runs
  QString FProgressInfo;
  QChar FIconJob;
  int FIconFrame = 0;
  bool FTaskActive = false;
  bool FGoStandby = false;
  bool FEndingProgram = false;
  bool FBackupIsRunning = false;
  bool FSlotPass = false;  // a pass over the slots runs (StartSlotPass)
  int FExitCode = 0;
  bool FLogoffDone = false;
  bool FDownTask = false;
  TDownMode FLogOffMode = TDownMode::dmNone;
  TSuspendMode FSuspendMode = TSuspendMode::smNone;
};
