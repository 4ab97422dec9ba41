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
// The groups, the button column and the task-file commands it shares with
// the other dialog come from TToolTaskDialog (ToolTaskDlg.h).
//
// GUI thread only. Where no windows are in use nothing is shown.

#include "backup/RunEnumsFwd.h"
#include "foundation/FileSystems.h"
#include "foundation/Interaction.h"
#include "restore/forms/ToolTaskDlg.h"
#include "restore/RestoreTask.h"

class TRadioGroup;

class TRestoreDialog : public TToolTaskDialogOf<TRestoreTask> {
  Q_OBJECT
public:
  explicit TRestoreDialog(QWidget* parent = nullptr);
  ~TRestoreDialog() override;

  // A new task pre-filled from the backup task buTask, shown modally; the
  // restore task file saved in the window, or empty.
  QString RestoreDir(const QString& buTask);
  // The same without showing the window.
  void PrepareNewTask(const QString& buTask);
  // The task file restFile shown modally; the task file read, or the one
  // last saved or loaded in the window.
  QString RestoreTask(const QString& restFile);
  // Runs the task file tn without showing the window (see StartRestoreTask).
  void StartRestore(const QString& tn, int wtDel, int selAction, TInteraction iaMode, TJobDone done);

  const TRestoreTask& Task() const { return FTask; }

  // ---- the restore's own controls (the others are the base's)
  QLabel* laUnpack;
  QCheckBox *GzUnPackCB, *ZipUnpackCB, *cbDecrypt, *cbEmptyDirs, *cbResetChanged, *cbSync;
  QGroupBox* gbOptions;
  QCheckBox *cbCreationTime, *cbXattrs, *cbPerms, *cbSummary, *cbJunctions;
  TRadioGroup* OverwriteRG;
  QPushButton* btnTimeSettings;

  // ---- handlers
  void SetRestMode(int mode, bool silent);
  bool SetFtpSource(bool useFtp);
  void UpdateOptionControls();
  void ShowSecSettings();
  void btSourceClick() override;
  void btnVolumeClick() override;
  void btnAccountClick() override;
  void btDestClick() override;
  void FilterBtnClick() override;
  void btnBakCopiesClick() override;
  void btnTimeSettingsClick();
  void btnLogClick() override;
  void bbtStartClick() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildForm();
  QWidget* BuildOptionColumn();
  void ConnectHandlers();
  // ---- the base's hooks
  TTaskFileTexts TaskFileTexts() const override;
  void TaskOpened() override;
  QPoint SaveQuestionPos() const override;
  void ShowTask() override;
  void TakeTask() override;
  void SetCaption(const QString& fileName) override;

  TFileSystem SourceType = TFileSystem::fsNotAvail;
};

// ---- the ways in from outside. The first three make the dialog when it
// does not exist yet and read its settings from the program's settings file.

// Runs the restore task file tn with the progress window and, for iaPrompt,
// the confirmation window and messages; nothing is shown for iaQuiet and
// iaQuietError. Returns at once; done gets the run's result and exit code
// at its end.
void StartRestoreTask(const QString& tn, int wtDel, int selAction, TInteraction iaMode, TJobDone done);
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
