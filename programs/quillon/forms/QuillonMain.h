#pragma once
// quillon::TMainForm, "Backup and restore Thunderbird mail data": the
// current mail profile and the backup directory, the options of the
// profile's backup task, and the commands: backup, restore, moving the
// profile's folder, a desktop shortcut and a scheduled task that start an
// unattended backup of the profile, and the backup's log. The work is done
// by the engine (programs/quillon/QuillonEngine.h); the window shows its
// questions through Prompts, whose defaults are the kit's dialogs.
// TSelectProfileDialog picks one of several profiles. GUI thread only.

#include "programs/quillon/QuillonEngine.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TDesktopIconDialog;
class TTaskScheduleDialog;
class TTaskScheduler;
class TWindowRun;

namespace quillon {

class TSelectProfileDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectProfileDialog(QWidget* parent = nullptr);
  // The profile to preselect in profile (the default one when empty, the
  // first item when not in the list); the chosen one out. False on Cancel.
  bool Execute(TProfileList& list, QString& profile);
  // Fills the list as Execute does, without showing the dialog.
  void Prepare(TProfileList& list, QString& profile);

  QLabel* Label1;
  QListWidget* lbProfiles;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  QVector<int> FIndexes;
};

// The window's questions; each default shows the kit's dialog.
struct TWindowPrompts {
  std::function<void(const QString& text)> Error;
  std::function<void(const QString& text)> Info;
  std::function<bool(const QString& text)> Confirm;
  std::function<QString(const QString& title, const QString& start)> ChooseDirectory;
  std::function<int(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                    const QString& optionText, bool& option)>
      Select;
  // A new password of at least 8 characters, typed twice; false on Cancel.
  std::function<bool(const QString& title, QString& password)> NewPassword;
  // An existing password (of an encrypted backup); false on Cancel.
  std::function<bool(const QString& title, QString& password)> Password;
  // The list editor on a comma list; false on Cancel.
  std::function<bool(const QString& title, QString& list)> EditList;
  // The mail settings of the report; false on Cancel.
  std::function<bool(TMailData& data, TMailMode& mode)> EditMail;
  // The shortcut dialog: name, description and options; false on Cancel.
  std::function<bool(const QString& caption, const QString& profile, QString& name, QString& description,
                      QString& options)>
      EditShortcut;
  // The log viewer.
  std::function<void(const QString& fileName, const QString& title)> ShowLog;
  // A token of the placeholder dialog, empty when none was chosen.
  std::function<QString()> SelectPlaceholder;
};

class TMainForm : public QWidget {
  Q_OBJECT
public:
  // scheduler: the scheduler's connection (not owned), none: its error
  // schedulerStatus.
  TMainForm(TQuillonSetup setup, const TQuillonOptions& options, TTaskScheduler* scheduler,
            qint32 schedulerStatus, QWidget* parent = nullptr);
  ~TMainForm() override;

  // FormShow's checks and questions: false when the program is to end at
  // once. A lost profile is restored on a thread of its own while the
  // window shows (its controls held); the start then goes on from the
  // event loop. ended(ok) follows when the start is complete, at once or
  // after that restore; ok false: the program is to end.
  bool Start(std::function<void(bool ok)> ended = {});
  // The start's restore of a lost profile goes on.
  bool Starting() const { return FStarting; }

  // The task options from the controls into the engine, and back.
  void TakeOptions();
  void ShowOptions();

  TQuillon& Engine() { return *FEngine; }
  // A backup or restore started from the window goes on.
  bool Running() const;
  TWindowPrompts Prompts;
  // Where shortcuts go; empty: the desktop folder.
  QString DesktopDir;
  // The program a shortcut or scheduled task starts; empty: this one.
  QString ProgramPath;
  TTaskScheduleDialog* TaskScheduleDialog() const { return FTaskScheduleDialog.get(); }
  TSelectProfileDialog* SelectProfileDialog() const { return FSelectProfileDialog.get(); }

  // Top panel.
  QWidget* pnTop;
  QLineEdit* leProfile;
  QLineEdit* leMailDir;
  QToolButton* bbShowFiles;
  QToolButton* bbProfile;
  QLineEdit* leBackupDir;
  QToolButton* btnVolume;
  QToolButton* btnPlaceholder;
  QToolButton* btDest;
  // Backup.
  QGroupBox* gbBackup;
  QCheckBox* cbCalendar;
  QToolButton* bbShowLog;
  QToolButton* bbScheduledTask;
  QToolButton* bbBackupShortcut;
  QPushButton* bbBackup;
  QTabWidget* pcOptions;
  QWidget* tsSettings;
  QGroupBox* gbEncrypt;
  QCheckBox* cbFixPwd;
  QToolButton* btnCryptPassword;
  QGroupBox* rgLog;
  QRadioButton* rbShort;
  QRadioButton* rbLong;
  QWidget* tsOptions;
  QCheckBox* cbSync;
  QCheckBox* cbSyncRecycle;
  QCheckBox* cbNoComp;
  QCheckBox* cbMail;
  QPushButton* MailBtn;
  QWidget* TabSheet1;
  QComboBox* cbxStatus;
  QWidget* paStat;
  QSpinBox* reWait;
  QCheckBox* cbStatusOnTop;
  QWidget* tsSelection;
  QListWidget* lbExcludedFiles;
  QToolButton* bbEditFiles;
  QListWidget* lbExcludedTypes;
  QToolButton* bbEditTypes;
  // Restore and tools.
  QGroupBox* gbRestore;
  QPushButton* bbRestore;
  QGroupBox* gbTools;
  QPushButton* bbMove;
  // Bottom panel.
  QLabel* laProg;
  QToolButton* bbHelp;
  QToolButton* bbInfo;
  QPushButton* bbQuit;

  void bbProfileClick();
  void bbShowFilesClick();
  void btDestClick();
  void btnVolumeClick();
  void btnPlaceholderClick();
  void gbEncryptClick(bool on);
  void cbFixPwdClick(bool on);
  void btnCryptPasswordClick();
  void cbSyncClick(bool on);
  void cbMailClick(bool on);
  void MailBtnClick();
  void cbxStatusCloseUp();
  void bbEditFilesClick();
  void bbEditTypesClick();
  void bbBackupClick();
  void bbRestoreClick();
  void bbMoveClick();
  void bbBackupShortcutClick();
  void bbScheduledTaskClick();
  void bbShowLogClick();
  void bbInfoClick();
  void bbQuitClick();

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  class TPromptBridge;
  class TQueuedPrompts;
  // A backup or restore on a thread of its own; ended afterwards on the GUI thread.
  void StartRun(std::function<void()> job, std::function<void()> ended);
  void BuildControls();
  void Connect();
  void ShowProfile();
  void ShowExclusions();
  // Without a profile to work on: offers the restore of one whose folder
  // is gone and starts it; false when the start ends here. ended(ok) when
  // the restore has ended and the start is complete.
  bool OfferLostProfiles(std::function<void(bool ok)> ended);
  // The start's steps once a profile is there; false to end.
  bool FinishStart();
  // Asks for the backup folder while none is set; false when none was chosen.
  bool ChooseDestination();
  // Steps 1 to 3 of a shortcut and a scheduled task; false to stop.
  bool PrepareStart();
  bool CreateBackupFolder();
  QString StarterProgram() const;

  std::unique_ptr<TPromptBridge> FBridge;
  std::unique_ptr<TQueuedPrompts> FQueued;
  std::unique_ptr<TQuillon> FEngine;
  std::unique_ptr<TSelectProfileDialog> FSelectProfileDialog;
  std::unique_ptr<TTaskScheduleDialog> FTaskScheduleDialog;
  qint32 FSchedulerStatus = 0;
  bool FSaved = false;
  bool FStarting = false;
  std::unique_ptr<TWindowRun> FRun;
};

}  // namespace quillon
