#pragma once
// The cleanup dialog: where a backup is cleaned up, what goes there, how
// old it must be, types, names, security copies, synchronisation, free
// space, trash, log and mail; loads and saves cleanup task files and
// starts the cleanup. The controls show one TCleanupTask and write back
// into it; the task file and the program settings go through their reader
// and writer (CleanupTaskFile.h).
//
// One dialog serves the program (NewCleanupTask, EditCleanupTask); the
// settings it showed before a task file was loaded come back when it
// closes. GUI thread only.

#include "backup/BackupStart.h"
#include "backup/TaskEnums.h"
#include "restore/CleanupTask.h"
#include "restore/RestoreStart.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// The task editor's small dialogs the cleanup dialog opens (the editor's
// own by default, EditorCleanupDialogs; unset: their buttons are disabled).
// Each returns whether OK was chosen.
struct TCleanupEditors {
  // The type list as a comma text, with the types offered as defaults.
  std::function<bool(const QPoint& pos, const QString& defaults, QString& text)> Types;
  std::function<bool(const QString& title, const QString& desc, TTextFilter& filter)> Filter;
  std::function<bool(const QPoint& pos, QString& text)> DriveIdent;
  // withFile: the log file name is offered too.
  std::function<bool(const QPoint& pos, bool withFile, int& mode, QString& name)> Log;
};

// The editor's own dialogs for the cleanup dialog.
TCleanupEditors EditorCleanupDialogs();

class TCleanUpDialog : public QDialog {
  Q_OBJECT
public:
  explicit TCleanUpDialog(QWidget* parent = nullptr);
  ~TCleanUpDialog() override;

  // The dialog's defaults and histories from the program settings file.
  void Init(const QString& iniName);
  // Writes them back; nothing once the name is cleared.
  void SaveToIni();
  void ResetPosition();

  // A new task pre-filled from a backup task file; a new task for a
  // folder; a task file loaded. Each shows the dialog and returns the task
  // file saved or loaded last (empty: none).
  QString CleanUpNew(const QString& buTask);
  QString CleanupDir(const QString& dir, const QString& driveId);
  QString CleanupTask(const QString& cleanFile);

  TCleanupTask& Task() { return FTask; }
  void SetEditors(const TCleanupEditors& editors);

  // The file dialogs (a test's seam): save asks before overwriting; empty:
  // cancelled.
  std::function<QString(bool save, const QString& title, const QString& start)> ChooseTaskFile;
  // Starts the task file of the dialog's task with the progress window and
  // returns; done follows at the run's end. Set by the main window. Unset:
  // Start is disabled. While a run lasts, a second Start is refused and
  // the dialog does not close.
  std::function<void(const QString& taskFile, TJobDone done)> StartRun;
  bool RunActive() const { return FRunActive; }
  // The scheduled-task wizard for the task file in the task folder; unset:
  // the button stays disabled.
  std::function<void(const QString& taskFolder, const QString& taskFile)> ScheduleTask;

  // ---- controls, with the names users and tests know them by
  QRadioButton* rbDir;
  QRadioButton* rbFtp;
  QStackedWidget* pcBuDir;
  QComboBox* cbDir;
  QPushButton* btnVolume;
  QPushButton* btnAccount;
  QPushButton* btCleanDir;
  QLineEdit* edtFtp;
  QPushButton* btFtp;
  QRadioButton* rbFiles;
  QRadioButton* rbDirs;
  QRadioButton* rbBakFiles;
  QGroupBox* gbFilter;
  QLabel* FilterText;
  QPushButton* FilterBtn;
  QGroupBox* gbTypes;
  QRadioButton* rbAllTypes;
  QRadioButton* cbIncludeTypes;
  QRadioButton* cbExcludeTypes;
  QLineEdit* TypenEdit;
  QPushButton* TypenBtn;
  QCheckBox* UnPackCB;
  QCheckBox* cbHasCrypt;
  QStackedWidget* pcOptions;
  QRadioButton* rbNoSync;
  QRadioButton* rbSyncOrigin;
  QRadioButton* rbSyncSelect;
  QStackedWidget* pcDest;
  QComboBox* cbSyncDir;
  QPushButton* btSyncDir;
  QPushButton* bbtDriveId;
  QCheckBox* cbDelVol;
  QLineEdit* edVolSize;
  QCheckBox* cxSecOptions;
  QSpinBox* reSecCount;
  QRadioButton* rbSecWeeks;
  QRadioButton* rbSecMonths;
  QRadioButton* rbSecYears;
  QGroupBox* gbBakFiles;
  QLabel* laBakSec;
  QLabel* lasyncSec;
  QPushButton* btnBakCopies;
  QGroupBox* gbTimeSlot;
  QRadioButton* rbAll;
  QRadioButton* rbOlder;
  QRadioButton* rbBefore;
  QRadioButton* rbSince;
  QStackedWidget* pcDate;
  QSpinBox* reCount;
  QComboBox* cbTimeUnits;
  QDateEdit* dpDate;
  QGroupBox* gbOptions;
  QCheckBox* cbEmptyDirs;
  QCheckBox* cbEmptyRoot;
  QCheckBox* RecycleCB;
  QLabel* lbProt;
  QPushButton* btnLog;
  QPushButton* bbtShowlog;
  QCheckBox* cbMail;
  QPushButton* MailBtn;
  QPushButton* LoadBtn;
  QPushButton* SaveBtn;
  QPushButton* SaveAsBtn;
  QPushButton* btnSchedTask;
  QPushButton* StartBtn;
  QPushButton* bbtInfo;
  QPushButton* btnBack;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

private:
  bool FRunActive = false;
  QString ShowModal();
  QString ShowNew(const QString& dir, const QString& driveId);
  void ShowTask();
  void TakeTask();
  void SetEditStatus(TEditStatus status);
  void Changed();
  void SetFtpSource(bool useFtp);
  void SetAgeMode(int mode, bool silent);
  void UpdateOptionControls();
  void ShowSyncPage();
  void ShowSecSettings();
  void ShowTypeControls();
  bool EditTypes();
  int CheckTaskSaved();
  bool WriteTask(const QString& fileName);
  bool SaveCleanupTaskAs();
  bool OpenCleanupTask();
  void ChooseFolder(QComboBox* combo, bool home);

  void LoadBtnClick();
  void SaveBtnClick();
  void StartBtnClick();
  void btFtpClick();
  void FilterBtnClick();
  void btnBakCopiesClick();
  void bbtDriveIdClick();
  void btnLogClick();
  void bbtShowLogClick();
  void btnVolumeClick();
  void btnAccountClick();
  void btnSchedTaskClick();
  void cbMailClick();
  void MailBtnClick();
  void TypesModeClick(QRadioButton* button);

  TCleanupTask FTask;
  TCleanupEditors FEditors;
  QGroupBox* gbSecOptions;
  QGroupBox* gbSync;
};

// The program's one cleanup dialog, made on first use with the program
// settings file iniName; hooks of the main window are set on it by setup.
TCleanUpDialog& CleanupDialog(const QString& iniName, const std::function<void(TCleanUpDialog&)>& setup = {});
// A new cleanup task from the backup task file buTask, or a cleanup task
// file opened for editing; the task file saved or loaded last.
QString NewCleanupTask(const QString& buTask, const QString& iniName);
QString EditCleanupTask(const QString& cleanFile, const QString& iniName);
// The dialog's settings stored at program end (once).
void SaveCleanupDialogSettings();
