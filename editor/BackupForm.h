#pragma once
// The task editor: the one window in which a backup task is made, opened,
// changed, checked and saved. The form owns one TBackupTask and every
// control shows a field of it and writes it back at once; whatever the form
// saves is written by the task file writer of backup/, and every check it
// makes (method against sources, overlap, destination) is the engine's, so a
// task the editor accepts is a task the run accepts.
//
// While a task is being shown (UpdateBusy) the handlers neither ask nor mark
// the task changed; otherwise every change of the user sets esChanged.
// Questions and messages go through the suite's message boxes, so an
// unattended program or a test answers them without a window.
//
// GUI thread only. The option pages are TTaskPage objects made in
// CreateOptionPages (BackupForm_pages.cpp); the left panel, the top bar, the
// destination strip and the tools beside the source list are parts that own
// their controls and tell the form which command was chosen.

#include "backup/BackupTask.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "backup/TaskRunCounters.h"
#include "ui/ViewEnums.h"

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <QVector>

#include <QSize>

#include <functional>

#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TLogViewer;
class TWindowedJob;
class TProgressWindow;
class TMemIniFile;
class THistoryList;
class TSyncPage;
class TSelectionScanner;
class TStatusWindow;
class TTaskCommandPanel;
class TTaskTitleBar;
enum class TTaskCommand;
class TDestinationPanel;
enum class TDestCommand;
class TToolsPanel;
enum class TToolsCommand;
class TTaskPage;
struct TWizardAnswers;
struct TWizardTaskResult;
class TTypesPage;
class TTaskScheduleDialog;
struct TVerifyLocations;

// The editor's remembered geometry ([MainWindow] in the program settings
// file): place and client size, the tools panel's share of the width and the
// selection pages' share of the height, both in per mille.
struct TEditorLayout {
  TFormPos FormPos;
  int CWidth = 0;
  int SHeight = 0;
  bool Maximized = false;
};

// The tools panel's width for a stored share of a splitter `total` wide: the
// design share when the stored one leaves the panel under a fifth or over
// four fifths of the rest.
int ToolsPanelWidth(int perMille, int total, int designPerMille);
// The selection pages' height in a splitter `total` high: the design share
// when the stored one is under a quarter or over three quarters.
int SelectionPagesHeight(int perMille, int total, int designPerMille);

// "Lw?" in a German interface, else "Drv?": the drive identifier of a new
// task when the preferences name none.
QString DefaultDriveId();

class TBackupForm : public QDialog {
  Q_OBJECT
public:
  explicit TBackupForm(QWidget* parent = nullptr);
  ~TBackupForm() override;

  TBackupTask& Task() { return FTask; }
  const TBackupTask& Task() const { return FTask; }
  TEditStatus EditStatus() const { return FEditStatus; }
  QString ActTaskName() const { return FTask.ActTaskName; }

  // ---- entry points of the main window
  // Shows the editor modally for the task file (page of pcMain first); the
  // task's name when the file exists after the editor closed, else empty.
  QString EditBackupTask(const QString& taskName, int pageIndex = 0);
  // A new task for the destination (folder or FTP); the editor is shown
  // modally; the name of the saved task, else empty.
  QString NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar);
  // The new task into the editor, through the wizard when the preferences
  // say so; the wizard's result (TWizardResult), Configure without it.
  int CreateNewTask(const QString& dir, bool ftp, const TFtpParams& ftpPar);

  // ---- state in the program settings file
  void LoadFromIni(const TMemIniFile& ini);
  // Never throws: a failure to store the editor's state is not the user's problem.
  void SaveToIni(TMemIniFile& ini) const;

  // ---- window geometry, keys and help (BackupForm_geometry.cpp)
  // The layout now into the stored layout (at closing and at every showing).
  void StoreLayout();
  // The splitters from the stored layout.
  void ApplyLayout();
  // restore: the stored place, size and splitters; else the design ones.
  void InitWindow(bool restore);
  void SetDefaultPos();
  void SetDefaultSize();
  // A deleted task file leaves the recent-task list.
  void ForgetTask(const QString& taskFile);
  const TEditorLayout& Layout() const { return FLayout; }
  // The help topic for the page and control in front ("tn-task.html#budialog").
  QString HelpTopic() const;
  // Opens a help topic; ShowHelpTopic unless a test replaces it.
  std::function<void(const QString& topic)> OpenHelpTopic;

  // ---- task file commands
  bool InitTask();
  void NewEmptyTask();
  bool OpenTask(const QString& fileName, bool forRun);
  // The task file into the editor; false with the reader's error shown.
  bool ReadTaskFile(const QString& fileName, bool reset);
  bool SaveTask();
  void SaveTaskAs(bool askFixedPwd);
  // The save dialog for a task file, starting at name; false when cancelled.
  bool SelectSaveName(QString& name);
  // A task for a mail-client profile folder, asked for folder, destination
  // and task file; taskName is the proposal and becomes the written file.
  bool NewTbTask(QString& taskName);
  void TbTaskItemClick();
  void SaveTaskItemClick();
  bool ValidateTask(const QString& suffix);
  bool CheckDestination();
  // The destination text with trailing blanks and separators dropped, into the task.
  void NormalizeDestination();
  // Lets the user give a missing destination (FTP settings or a folder).
  bool AskForDestination();
  bool ConfirmSourceWarnings(const QString& suffix);
  // 0 or 1: go on; 2: cancel.
  int AskSaveTask();
  void SetEditStatus(TEditStatus status);
  void LoadFromListClick(const QString& fileName);
  void ImportTask(const QString& fileName);
  // The marked entries of the task into a new task file.
  bool ExportTask(const QVector<int>& entries, const QString& fileName);
  bool CheckTaskPassword();
  // The choice for a fixed password before a task is saved under a new
  // name: 0 retain, 1 edit, 2 clear, negative when cancelled.
  int AskFixedPasswordAction();
  // Applies a choice of AskFixedPasswordAction; false when a new password was cancelled.
  bool ApplyFixedPasswordAction(int choice);
  void ExportItemClick();
  // The volume label shared by all sources; empty when they lie on
  // different drives or the drive has none.
  QString GetCommonSourceVolume() const;
  void PhDirBtnClick();
  void btZipPhClick();
  // Open dialog for the default task of the preferences.
  bool GetDefaultTask(QString& defaultTask);
  // Seam for file dialogs: returns the chosen name or empty. Tests replace it.
  std::function<QString(const QString& title, const QString& dir, bool save)> ChooseTaskFile;
  // Seam for the directory chooser; empty = cancelled.
  std::function<QString(const QString& title, const QString& start)> ChooseDir;
  // Seam of the folder dialog with placeholders for a replacement source; empty = cancelled.
  std::function<QString(const QString& caption, const QString& current)> ChooseReplacement;

  // ---- source list
  int AddDirEntry(const QString& path, TSubDirMode subDirMode);
  void AddFileEntries(const QStringList& files);
  // Names dropped on the editor: a folder (not a link) becomes an entry,
  // the files together one entry of chosen files.
  void DropFiles(const QStringList& names);
  bool ReplaceDirEntry(int index, const QString& newPath);
  // Asks first; deleting the entry's backed-up files is offered where it is safe.
  void RemoveDirEntry(int index);
  // "Remove all directories no longer available".
  void RemoveUnavailableDirs();
  void CheckDirAvailability();
  bool SetSortDirs(bool value);
  void MoveEntry(int delta);
  void SortEntries();
  int SelectedIndex() const;
  void SelectEntry(int index);
  int FindOverlappingEntry(const QString& path, bool both, int skipIndex) const;
  bool CheckMethodSources(const QString& newPath, const QString& newVolume, int skipIndex);

  // ---- destination and settings display
  void UpdateDestinationView();
  bool SelectDestinationPage(bool ftp, bool askFtp);
  void ShowDestMode();
  void UpdateBackupModeCombo();
  void MethodChanged();
  void UpdateSettingsView();
  // The task-log link: "Log: " and the task's log mode.
  void UpdateLogLink();
  void UpdateOptionControls();
  void UpdateProcessingControls();
  void UpdateEncryptionControls();
  void SetDestMode(int mode);
  void SetSyncMode(int mode);

  // ---- method, encryption and services
  int GetCryptKeyMode(const QString& actPwd) const;
  void SetZipSizeText(const QString& text);
  // Seam of the FTP settings dialog; false when it was cancelled.
  std::function<bool(TFtpParams&)> EditFtpParams;
  // Whether a task file is started unattended (an automatic backup slot);
  // unset: never. Saving such a task that cannot log in by itself warns.
  std::function<bool(const QString& taskFile)> RunsUnattended;
  // Seam of the mail dialog; false when it was cancelled.
  std::function<bool(TMailData&, TMailMode&)> EditMailSettings;
  // Seams of the password prompts: the current password, a new one (with
  // repeat and the minimum length), an account; false when cancelled.
  std::function<bool(const QString& title, const QString& prompt, QString& pwd)> AskPassword;
  std::function<bool(const QString& title, QString& pwd)> AskNewPassword;
  std::function<bool(const QString& title, const QString& prompt, QString& user, QString& pwd)> AskAccount;
  // Seam of the external programs dialog; false when cancelled.
  std::function<bool(TExternalProg& pre, TExternalProg& post, int& cmdEnc)> EditExternalProgs;
  // Seams of the security-copy dialogs and of the task's log settings.
  std::function<bool(TSecSettings&)> EditBackupCopies;
  std::function<bool(TSecSettings&)> EditSyncCopies;
  std::function<bool(int& logMode, QString& logName)> EditTaskLog;
  // Seam of the comparison dialog (mode, tolerance, summer time; sizes offered).
  std::function<bool(int& mode, int& delta, bool& ignoreDst, bool sizes)> EditComparison;
  // Seam of the button choice for a fixed password on "Save as": 0 retain,
  // 1 edit, 2 clear, negative when cancelled.
  std::function<int(const QString& title, const QString& question)> ChooseFixedPwdAction;
  // Seam of the placeholder choice (kind as TPhType) opening at a point of
  // the screen; empty when cancelled.
  std::function<QString(int kind, const QPoint& at)> ChoosePlaceholder;
  // Seam of the choice of source entries for an export; the marked indexes,
  // nullopt when cancelled.
  std::function<std::optional<QVector<int>>(const QStringList& entries)> ChooseEntries;
  // ---- the commands that hand the task on (BackupForm_schedule.cpp);
  // the main window sets the hooks, and a command without its hook does nothing.
  // The slot that runs a task file (-1: none), the automatic-backup page on
  // a slot, and a new slot for a task file (ask: "Add new schedule for this
  // backup?" first); true when a slot was added.
  std::function<int(const QString& taskFile, int fromIndex)> AutoTaskIndexOf;
  // A slot given the task file saved under a new name.
  std::function<void(int slot, const QString& taskFile)> RenameAutoTask;
  std::function<void(int slot)> ShowAutoBackups;
  std::function<bool(const QPoint& pos, const QString& taskFile, bool ask)> AddSchedule;
  // The first free slot (-1: none) the wizard offers, and the slot of a
  // task the wizard made (its AutoNr, mode, time, days and resume).
  std::function<int()> GetFreeAutoTask;
  std::function<void(const TWizardAnswers& answers)> SetAutoTask;
  // A new scheduled task for a task list; the scheduled-task wizard of the program.
  std::function<bool(const QString& taskList)> NewScheduledTask;
  std::function<TTaskScheduleDialog*()> ScheduleWizard;
  // The verification of the task's backup.
  std::function<void(const TVerifyLocations& locations)> VerifyBackup;
  // The files of "for several tasks ..." (a test's seam); empty: cancelled.
  std::function<QStringList(const QString& title, const QString& dir, const QString& filter)> ChooseTaskFiles;
  // The program a shortcut starts (empty: the running one).
  QString ShortcutProgram;
  // Seam of the open dialog for chosen source files; empty: cancelled.
  std::function<QStringList(const QString& title, const QString& dir)> ChooseSourceFiles;
  // The program's version message and its home page (the main window sets them).
  std::function<void()> ShowVersion;
  std::function<void()> OpenHomepage;
  // "Rescan selected directory ...": the selected entry counted anew.
  void RescanSelectedEntry();
  // "New": through the wizard when the preferences say so.
  void NewTaskClick();
  void sbAutoClick();
  void sbSchedulerClick();
  void itmEditSchedClick();
  void itmSeveralTasksClick();
  void pmiLogfileItemClick();
  void pmiTaskDescClick();
  void itmVerifyBackupClick();

  // The account password typed in this session is written with the task.
  bool RememberAccountPassword() const { return FRememberAccountPwd; }
  // True from Start until the run and its progress window have ended; the
  // editor does not close meanwhile.
  bool RunActive() const;
  // True while a count of source entries runs (the editor answers meanwhile).
  bool Counting() const;

signals:
  void EditStatusChanged(TEditStatus status);
  // Start's run and its progress window have ended.
  void RunFinished();

protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // The tools panel beside the pages and the list above the selection pages.
  QSplitter *spTools = nullptr, *spSelection = nullptr;
  QAction *pmiBackupPreview = nullptr, *pmiNoBackupPreview = nullptr, *itmHomepage = nullptr, *itmVersion = nullptr;
  QAction *itmAddSched = nullptr, *itmEditSched = nullptr, *itmVerifyBackup = nullptr;
  // ---- controls (object names as the form's controls)
  TTaskCommandPanel* FCommands;  // the left panel
  TTaskTitleBar* FTitle;  // the top bar, with the button of pmMain
  QMenu *pmMain, *pmHelper;
  TDestinationPanel* FDest;  // the destination strip
  // The selected entry's totals on "Subdirectories" and "Files", with their "Update view".
  QLabel *lblDirTotal = nullptr, *lblFilesTotal = nullptr;
  QPushButton *btnUpdate = nullptr, *btnFilesUpdate = nullptr;
  // main pages
  QTabWidget* pcMain;
  QWidget *tsDirectories, *tsSettings, *tsOptions;
  QListWidget* SelectedDirBox;
  QToolButton *SortBtn, *UpBtn, *DownBtn, *RemBtn;
  QTabWidget* pcSelection;
  QWidget *tsSubDir, *tsFiles, *tsTypes;
  TToolsPanel* FTools;  // the tools beside the source list
  QMenu* pmFolder;
  QAction *pmiRescan, *pmiReplace, *pmiReplDir, *pmiRemove;
  // task settings: method
  QGroupBox* gbMethod;
  QRadioButton *rbSingle, *rbZip;
  QStackedWidget* pcMethod;
  QWidget *tsSingle, *tsZip;
  QRadioButton *rbDrives, *rbOrigin, *rbOneDir, *rbRoot, *rbOneZip, *rbZipRoot, *rbZipDir, *rbZipOrg;
  QButtonGroup* FMethodButtons;
  QWidget* pnZip;
  QLineEdit* edZipName;
  QToolButton* btZipPh;
  QComboBox* cbZipSize;
  QPushButton* paDriveId;
  // task settings: mode
  QGroupBox* gbMode;
  QComboBox* BuModeCB;
  QCheckBox *UseChangedCB, *ResetChangedCB, *cbArchFile;
  QPushButton* DstBtn;
  // task settings: processing
  QGroupBox* gbProcess;
  QCheckBox *cbCompress, *cbZipCompress, *cbEncrypt, *cbEncNames, *cbFixPwd, *cbVerify;
  QCheckBox *cbCopySummary, *cbXattrs, *cbCopyPerms, *cbCreationTime, *cbNoAttributes;
  QWidget* pnEncrypt;
  QRadioButton *rbEncAuto, *rbEnc128, *rbEnc256;
  QToolButton* btnCryptPassword;
  QLabel* lblNoComp;
  QLineEdit* edNoComp;
  QToolButton* btNoComp;
  // task settings: miscellaneous
  QGroupBox* gbOther;
  QCheckBox *cbUseVss, *cbSourceDelete, *cbDelDir, *cbFollowJunction;
  // other options (upper half)
  QGroupBox *gbSecure, *gbMail, *gbExtProg;
  QCheckBox *KeepBakCB, *KeepSyncCB, *cbMail, *cbPreC, *cbPostC;
  QPushButton *BakNameBtn, *SyncNameBtn, *MailBtn, *ExtBtn;
  QStackedWidget* pcOptions;
  QWidget* paSync;  // the synchronisation group (an option page)

  // The option pages (in CreateOptionPages order).
  const QVector<TTaskPage*>& Pages() const { return FPages; }
  TTypesPage* TypesPage() const;

  // BackupForm_layout.cpp
  void CreateControls();
  QWidget* CreateDirectoriesPage();
  QWidget* CreateSettingsPage();
  QWidget* CreateMethodGroup();
  QWidget* CreateModeGroup();
  QWidget* CreateProcessGroup();
  QWidget* CreateOtherGroup();
  QWidget* CreateOptionsPage();
  void ConnectControls();
  // A command of the left panel, and one of the destination strip.
  void RunCommand(TTaskCommand command);
  void RunDestCommand(TDestCommand command);
  // A command of the tools beside the source list (BackupForm_sources.cpp).
  void RunToolsCommand(TToolsCommand command);
  void ConnectSettingsControls();
  void ConnectOptionControls();
  // BackupForm_geometry.cpp
  void CreateWindowKeys();
  void LoadLayout(const TMemIniFile& ini);
  void SaveLayout(TMemIniFile& ini) const;
  TEditorLayout CurrentLayout() const;
  // BackupForm_schedule.cpp
  void CreateScheduleCommands();
  // BackupForm_commands.cpp
  void CreateSourceCommands();
  // A saved task, or a changed one saved now; never a new one.
  bool TaskIsSaved();
  // BackupForm_menu.cpp
  void CreateHelperMenu();
  void UpdateHelperMenu();
  // BackupForm_pages.cpp (the option pages)
  void CreateOptionPages();
  void AddTaskPage(TTaskPage* page);
  // The counts of the task's entry at index made anew (the scan of the
  // selection pages), on the scanner's thread; its line and the pages
  // follow when they arrive.
  void ScanDirEntry(int index);
  // The entries of task at indexes counted on the scanner's thread, with
  // the status window while the editor is shown. A count that runs is
  // replaced: for the editor's own task the new one also counts the
  // entries the old one had not counted yet (each with its settings of
  // now), for another task the old one ends. then(completed) follows, false
  // when one could not be counted, Cancel was pressed or a newer count
  // replaced this one.
  void CountEntries(TBackupTask& task, const QList<int>& indexes, std::function<void(bool)> then = {});
  void CreateScanner();
  void ScanFinished(bool completed);
  // The checked, available entries whose counts are stale or unknown (DoUpdate).
  void CountStaleEntries();
  // A wizard's task that could not be written: the error, and the answers
  // kept in the editor unsaved.
  void RefuseWizardTask(const TWizardAnswers& answers, const TWizardTaskResult& written);
  // The counted state of the wizard's task (type lists, all files) into the
  // entries read back from its file.
  void TakeWizardCounts(const TBackupTask& made);
  // The text of an entry in the source list.
  QString GetEntryText(const TExtensionList& entry) const;

  // BackupForm_task.cpp
  void ShowTaskInControls();
  void StoreNewTask(const QString& name);
  // The files and bytes of all checked entries (lblSum).
  void UpdateFileTotals();
  // Save as: the slots of the old task file move to the new one when the user agrees.
  void MoveSlotsToNewName(const QString& name);
  QString TaskDir() const;
  // The destination chooser starts in the existing folder nearest the fixed part of the destination.
  QString DestinationChooserStart() const;
  void UpdateTaskCaption();
  void UpdateDriveIdInfo();
  void UpdateReplaceMenu();
  void UpdateExtProgControls();
  void ShowErrors(const QStringList& warnings);
  QPoint ProcessCorner() const;

  // BackupForm_sources.cpp
  void RefillSourceList();
  void RenewItem(int index);
  QListWidgetItem* NewItem(const TExtensionList& entry) const;
  void SelectFirstAvailableDir();
  void ShowSelectedEntry();
  bool AskOverlap(const QString& expanded, int index);
  void SyncShellTree();

  // BackupForm_settings.cpp / BackupForm_method.cpp handlers
  void BuModeCBChanged(int index);
  void btnDirClick();
  void btnVolumeClick();
  void rbFtpClick();
  void cbEncryptClick();
  // The source deletion's questions and consequences (the synchronisation
  // group's rules), for the form's own box.
  void cbSourceDeleteClick();
  void cbFixPwdClick();
  void btnCryptPasswordClick();
  void btnAccountClick();
  void cbExtClick(bool pre);
  void ExtBtnClick();
  void cbMailClick();
  void MailBtnClick();
  // The mail dialog on the task's settings, starting with mode; true on OK.
  bool EditMail(TMailMode mode);
  void DstBtnClick();
  void cbZipSizeDone();
  void paDriveIdClick();
  bool AskCurrentCryptPassword(const QString& question);
  void MarkChanged();
  // What a click on a bound box does besides writing its Boolean: a
  // consequence afterwards, or a handler of its own that writes it.
  struct TBoxAction {
    std::function<void()> After;
    bool OwnClick = false;
  };
  // The check boxes that the task file's rows name show their rows'
  // Booleans: a click writes the Boolean, then runs the box's action;
  // SetBox sets both (the consistency rules).
  void BindTaskBoxes(const QHash<QString, TBoxAction>& actions);
  void BindSettingsBoxes();
  void SetBox(QCheckBox* box, bool value);
  void ShowPages();
  void ShowDestHistory();
  // Writes the task (all entries) to name; an account password the user did
  // not want kept stays out of the file, and the counters a run wrote into
  // name since the editor read it stay as the run left them.
  bool WriteTask(const QString& name);
  // The run counters of fileName as the editor now knows them (read, written
  // or run); an empty name forgets them.
  void KeepRunCounters(const QString& fileName);
  void TakeCountersOfRuns(const QString& fileName);
  void WarnIfUnattendedRunCannotLogIn(const QString& name);
  void StartBtnClick();
  // The run's task back in the editor, with the counters it wrote.
  void RunEnded(const TBackupTask& task);
  // The log viewer on logFile (the default log when it is missing).
  void ShowLog(const QString& logFile);
  // "Show log": the task's log, after offering to switch a disabled log on.
  void ProtViewClick();
  void InstallDefaultPrompts();

  TBackupTask FTask;
  TEditStatus FEditStatus = TEditStatus::esNew;
  TACaptionType FCaptType = TACaptionType::ctNew;
  bool FUpdateBusy = false;
  bool FSortDirs = false;
  // The counts of source entries and the window that shows them.
  TSelectionScanner* FScanner = nullptr;
  TStatusWindow* FScanStatus = nullptr;
  const TBackupTask* FScanTask = nullptr;  // what the running count fills
  QStringList FScanPending;  // the folders of FTask's entries still to be counted
  std::function<void(bool)> FScanThen;
  int FLastIndex = -1;
  int FShowPageIndex = 0;
  QString FLastDir;
  QString FLastLogFile;
  QStringList FDestHistory;
  std::unique_ptr<THistoryList> FTaskList;
  QVector<TTaskPage*> FPages;
  TSyncPage* FSyncPage = nullptr;  // the synchronisation group, with the rules of source deletion
  QHash<QCheckBox*, bool TBackupTask::*> FBoxFields;
  int FDestModeSingle = 0;  // the separate-files layout last chosen
  int FDestModeZip = 4;     // the archive layout last chosen
  bool FFixPwdClicked = false;
  bool FRememberAccountPwd = true;
  QVector<QAction*> FHelperFolderItems;
  QAction* FHelperFtpItem = nullptr;
  TEditorLayout FLayout;
  bool FUseDefault = true;
  // The task file's run counters when the editor last read or wrote it.
  TTaskRunCounters FRunCounters;
  QString FRunCountersFile;
  // The design measures: client size and the splitters' shares in per mille.
  QSize FDefSize;
  int FPcw = 0;
  int FPsh = 0;
  std::unique_ptr<TLogViewer> FLogViewer;  // where a placeholder is inserted into the destination
  // Start's run and its progress window while it lasts.
  std::unique_ptr<TProgressWindow> FRunWindow;
  std::unique_ptr<TWindowedJob> FRun;
};
