#pragma once
// TRestoreDialog: the window in which a restore task is edited, saved,
// scheduled and started, and through which the main window opens a new
// task pre-filled from a backup task or an existing restore task file.
//
// The dialog owns one TRestoreTask: it shows the task in its controls and
// takes the controls back into it before every save and every start, so
// what is saved is what is shown and what runs is what is saved. A save
// that fails leaves the task changed. Closing or loading another task
// offers to save a changed one (Yes/No/Cancel; Cancel keeps the window).
// After a task file was read or written in the window, closing brings back
// the settings shown before, so a loaded task never becomes the defaults.
//
// Start runs the shown task in the progress window, with the confirmation
// window before anything is restored; the run's log and report mail are
// the task's. The program holds one dialog, made at its first use; the
// unit procedures at the end are the only ways in from outside.
//
// GUI thread only. Where no windows are in use nothing is shown.

#include "foundation/BuConsts.h"
#include "restore/RestoreStart.h"
#include "restore/RestoreTask.h"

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
class QStackedWidget;
class QToolButton;
class TRadioGroup;
class TRangeEdit;

class TRestoreDialog : public QDialog {
  Q_OBJECT
public:
  explicit TRestoreDialog(QWidget* parent = nullptr);
  ~TRestoreDialog() override;

  // The settings of iniName (or of the program's fallback file), once.
  void Init(const QString& iniName);
  // The dialog's state into the settings file; a failure is shown.
  void SaveToIni();
  // Forgets the settings file, so that the dialog's end writes nothing.
  void ForgetIniName() { FTask.FIniName.clear(); }
  void ResetPosition();

  // A new task pre-filled from the backup task buTask, shown modally; the
  // restore task file saved in the window, or empty.
  QString RestoreDir(const QString& buTask);
  // The same without showing the window.
  void PrepareNewTask(const QString& buTask);
  // The task file restFile shown modally; the task file read, or the one
  // last saved or loaded in the window.
  QString RestoreTask(const QString& restFile);
  // Runs the task file tn without showing the window (see StartRestoreTask).
  TJobResult StartRestore(const QString& tn, int wtDel, int selAction, TInteraction iaMode);

  const TRestoreTask& Task() const { return FTask; }

  // Seams: the task file to load or save (empty: cancelled), the zip
  // archive of layouts 1 and 2, the progress window of Start and the
  // scheduled-task wizard (unset: the button stays disabled).
  std::function<QString(const QString& title, const QString& start, bool save)> ChooseTaskFile;
  std::function<QString(const QString& title, const QString& dir, const QString& file)> ChooseZipFile;
  TProgressWindowRunner RunInProgressWindow;
  std::function<void(const QString& taskFolder, const QString& taskFile)> ScheduleTask;
  // The end action a run asked for (shut down, log off, standby, hibernate).
  std::function<void(TBuResult result)> PerformAction;

  // ---- controls, named as the task's fields say
  QGroupBox* gbxSource;
  QRadioButton *rbSingle, *rbFolderZip, *rbZip;
  QLabel* Label3;
  QRadioButton *rbLocal, *rbFtp;
  QStackedWidget* pcSource;
  QWidget *tsDir, *tsFtp;
  QComboBox* cbSource;
  QToolButton *btnVolume, *btnAccount, *btSource;
  QLineEdit* edtFtp;
  QToolButton* btFtp;
  QGroupBox* gbxDest;
  QRadioButton *rbtOrigin, *rbtSelect;
  QStackedWidget* pcDest;
  QWidget *tsOrigin, *tsSelection;
  QLabel* Label5;
  QPushButton* bbtDriveId;
  QComboBox* cbDest;
  QToolButton* btDest;
  QLabel* laUnpack;
  QCheckBox *GzUnPackCB, *ZipUnpackCB, *cbDecrypt, *cbEmptyDirs, *cbResArchive, *cbSync;
  QGroupBox* gbxFilter;
  QLineEdit* FilterText;
  QToolButton* FilterBtn;
  QGroupBox* gbBakFiles;
  QLabel *Label1, *laBakSec, *Label6, *lasyncSec;
  QPushButton* btnBakCopies;
  QGroupBox* gbTimeSlot;
  QRadioButton *rbAll, *rbNewer, *rbSince, *rbOlder, *rbBefore, *rbDate;
  QStackedWidget* pcDate;
  QWidget *tsPeriod, *tsDate;
  TRangeEdit* reCount;
  QComboBox* cbTimeUnits;
  QDateEdit* dpDate;
  QGroupBox* gbOptions;
  QCheckBox *cbCreationTime, *cbAltStreams, *cbPerms, *cbSummary, *cbJunctions;
  QGroupBox* gbMail;
  QCheckBox* cbMail;
  QPushButton* MailBtn;
  TRadioGroup* OverwriteRG;
  QPushButton *btnTimeSettings, *bbPassword;
  QGroupBox* gbLog;
  QLabel* lbProt;
  QPushButton *btnLog, *bbtShowLog;
  QPushButton *LoadBtn, *SaveBtn, *SaveAsBtn, *btnSchedTask, *bbtStart, *bbtInfo, *bbtBack;

  // ---- handlers
  void SetRestMode(int mode, bool silent);
  bool SetFtpSource(bool useFtp);
  void SetAgeMode(int mode, bool silent);
  void UpdateOptionControls();
  void ShowSecSettings();
  void btSourceClick();
  void btnVolumeClick();
  void btnAccountClick();
  void btFtpClick();
  void btDestClick();
  void FilterBtnClick();
  void btnBakCopiesClick();
  void btnTimeSettingsClick();
  void bbPasswordClick();
  void bbtDriveIdClick();
  void cbMailClick();
  void MailBtnClick();
  void btnLogClick();
  void bbtShowLogClick();
  bool OpenRestoreTask();
  bool SaveRestoreTaskAs();
  void SaveBtnClick();
  void btnSchedTaskClick();
  void bbtInfoClick();
  void bbtStartClick();
  // 0 saved or nothing to save, 1 not saved and no task file, 2 cancelled.
  int CheckTaskSaved();

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

private:
  void BuildForm();
  QWidget* BuildSourceGroup();
  QWidget* BuildDestGroup();
  QWidget* BuildOptionColumn();
  QWidget* BuildAgeGroup();
  QWidget* BuildButtonColumn();
  void ConnectHandlers();
  void MarkChanged();
  void SetEditStatus(TEditStatus status);
  void ShowTask();
  void TakeTask();
  void ShowLogMode();
  void ShowPasswordGlyph();
  void ShowFilter();
  void SetCaption(const QString& fileName);
  bool WriteTask(const QString& fileName);
  bool ReadTask(const QString& fileName);
  QString TaskFileFilter() const;
  QString ChooseTask(const QString& title, const QString& start, bool save);
  TBuResult RunShownTask(int& errorSide, int& exitCode);

  TRestoreTask FTask;
  TFileSystem SourceType = TFileSystem::fsNotAvail;
  bool FShowing = false;  // controls are being filled: no change marks
};

// ---- the ways in from outside. The first three make the dialog when it
// does not exist yet and read its settings from the program's settings file.

// Runs the restore task file tn with the progress window and, for iaPrompt,
// the confirmation window and messages; nothing is shown for iaQuiet and
// iaQuietError. The run's result and exit code.
TJobResult StartRestoreTask(const QString& tn, int wtDel, int selAction, TInteraction iaMode);
// The dialog with a new task pre-filled from the backup task buTask; the
// restore task file saved, or empty.
QString NewRestoreTask(const QString& buTask);
// The dialog with the restore task file restFile; the task file read,
// saved or loaded last, or empty when cancelled.
QString EditRestoreTask(const QString& restFile);
void ResetRestorePosition();
// Saves the dialog's settings when it exists; called when the main window
// closes. The dialog's end then writes nothing more.
void SaveRestoreSettings();
// The program's progress window and end action for the dialog's runs, and
// its scheduled-task wizard; the main window sets them once.
void SetRestoreDialogHost(TProgressWindowRunner runner, std::function<void(TBuResult)> performAction,
                          std::function<void(const QString& taskFolder, const QString& taskFile)> scheduleTask);
// The one dialog, or nullptr before its first use.
TRestoreDialog* RestoreDialogInstance();
