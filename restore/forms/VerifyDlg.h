#pragma once
// TVerifyDialog: the window in which a verify task is edited, saved,
// scheduled and started, and through which the main window and the task
// editor open a new task for a backup or an existing verify task file.
//
// The dialog owns one TVerifyTask: it shows the task in its controls and
// takes the controls back into it before every save and every start, so
// what is saved is what is shown and what runs is what is saved. A save
// that fails leaves the task changed. Closing or loading another task
// offers to save a changed one (Yes/No/Cancel; Cancel keeps the window).
// After a task file was read or written in the window, closing brings back
// the settings shown before, so a loaded task never becomes the defaults.
//
// Start runs the shown task in the progress window; the run's log and
// report mail are the task's. The program holds one dialog, made at its
// first use; the unit procedures at the end are the only ways in.
//
// The groups, the button column and the task-file commands it shares with
// the other dialog come from TToolTaskDialog (ToolTaskDlg.h).
//
// GUI thread only. Where no windows are in use nothing is shown.

#include "backup/RunEnumsFwd.h"
#include "foundation/Interaction.h"
#include "restore/forms/ToolTaskDlg.h"
#include "restore/VerifyTask.h"

class TVerifyDialog : public TToolTaskDialogOf<TVerifyTask> {
  Q_OBJECT
public:
  explicit TVerifyDialog(QWidget* parent = nullptr);
  ~TVerifyDialog() override;

  // A new task pre-filled from the backup task buTask, shown modally; the
  // verify task file saved or loaded in the window, or empty.
  QString VerifyNew(const QString& buTask);
  // A new task for a local backup: its location (folder or archive), the
  // root of its archives, the folder it came from (empty: the drives of
  // origin), the drive identifier, the backup's destination mode and
  // whether its copies are packed. Shown modally, result as above.
  QString VerifyDir(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                    const QString& driveId, int destMode, bool unComp);
  // The same for a backup on an FTP server.
  QString VerifyFTP(const TFtpParams& ftpPar, const QString& buTask, const QString& dest, const QString& driveId);
  // VerifyNew and VerifyDir without showing the window.
  void PrepareNewTask(const QString& buTask);
  void PrepareDirTask(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                      const QString& driveId, int destMode, bool unComp);
  // The task file verFile shown modally; the task file read, or the one
  // last saved or loaded in the window.
  QString VerifyTask(const QString& verFile);
  // Runs the task file tn without showing the window (see StartVerifyTask).
  void StartVerify(const QString& tn, int pMode, int wtDel, int selAction, TInteraction iaMode, TJobDone done);

  const TVerifyTask& Task() const { return FTask; }

  // ---- the verification's own controls (the others are the base's)
  QCheckBox *UnpackCB, *cbDecrypt;

  // ---- handlers
  void SetVerifyMode(int mode);
  bool SetFtpSource(bool useFtp);
  void ShowSecSettings();
  void btSourceClick() override;
  void btnVolumeClick() override;
  void btnAccountClick() override;
  void btDestClick() override;
  void FilterBtnClick() override;
  void btnBakCopiesClick() override;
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
  QPoint SaveQuestionPos() const override;
  void ShowTask() override;
  void TakeTask() override;
  void SetCaption(const QString& fileName) override;
  QString ShowModal();

};

// ---- the ways in from outside. Each makes the dialog when it does not
// exist yet and reads its settings from the program's settings file.

// Runs the verify task file tn with the progress window and, for iaPrompt,
// messages; nothing is shown for iaQuiet and iaQuietError. pMode: the log
// mode of a task file without its own. Returns at once; done gets the
// run's result and exit code at its end.
void StartVerifyTask(const QString& tn, int pMode, int wtDel, int selAction, TInteraction iaMode, TJobDone done);
// The same with the preferences' log mode for verifications, as the
// restore's StartRestoreTask is called.
void StartVerify(const QString& tn, int wtDel, int selAction, TInteraction iaMode, TJobDone done);
// The dialog with a new task pre-filled from the backup task buTask; the
// verify task file saved or loaded, or empty.
QString NewVerifyTask(const QString& buTask);
// The dialog with the verify task file verFile; the task file read, saved
// or loaded last, or empty when it could not be read.
QString EditVerifyTask(const QString& verFile);
// The dialog for a backup the task editor holds (see TVerifyDialog::VerifyDir).
QString VerifyBackupDir(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                        const QString& driveId, int destMode, bool unComp);
QString VerifyFtpBackup(const TFtpParams& ftpPar, const QString& buTask, const QString& dest, const QString& driveId);
void ResetVerifyPosition();
// Saves the dialog's settings when it exists; called when the main window
// closes. The dialog's end then writes nothing more.
void SaveVerifySettings();
// The program's progress window and end action for the dialog's runs, and
// its scheduled-task wizard; the main window sets them once.
void SetVerifyDialogHost(TProgressWindowRunner runner, std::function<void(TBuResult)> performAction,
                         std::function<void(const QString& taskFolder, const QString& taskFile)> scheduleTask);
// The one dialog, or nullptr before its first use.
TVerifyDialog* VerifyDialogInstance();
