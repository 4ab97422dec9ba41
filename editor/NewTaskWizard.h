#pragma once
// TWizardDialog: the new-task wizard. Five pages (start, destination,
// directories, method, schedule) collect the answers of a new backup task
// into a TWizardAnswers (NewTaskAnswers.h). Each "Next" checks its page
// with the task checks of the engine (backup/TaskChecks.h), and "Done"
// checks the whole task as a run would before it asks for the file name,
// so a finished wizard always stands for a task the run accepts.
//
// The wizard writes no file and touches no automatic-backup slot: the
// caller applies the answers. What belongs to other windows (the FTP
// settings dialog, the main window's free slot, the editor's save dialog)
// comes in through TWizardServices. Created per use; GUI thread only.

#include "backup/TaskEnums.h"
#include "editor/NewTaskAnswers.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class QGroupBox;

struct TWizardServices {
  // The first free automatic-backup slot (0-15), -1 when all are in use.
  // Without it the schedule page offers no schedule.
  std::function<int()> GetFreeAutoTask;
  // The FTP settings dialog on the parameters; true on OK. Without it an
  // FTP destination cannot be chosen.
  std::function<bool(TFtpParams&)> EditFtpSettings;
  // The editor's save dialog for a new task file; true with the chosen name.
  std::function<bool(QString&)> SelectSaveName;
};

// Modal results of Execute.
namespace TWizardResult {
inline constexpr int Done = 6;       // "Done" and a file name chosen: the answers are filled
inline constexpr int Configure = 7;  // "Configure task": open the plain editor
inline constexpr int Cancelled = 2;
}  // namespace TWizardResult

class TWizardDialog : public QDialog {
  Q_OBJECT
public:
  enum TPage { pgStart, pgDestination, pgDirectories, pgMethod, pgSchedule };

  explicit TWizardDialog(const TWizardServices& services = {}, QWidget* parent = nullptr);

  // The caller fills TargetDir, FtpTarget and FtpSettings; the rest is
  // filled only for TWizardResult::Done.
  int Execute(TWizardAnswers& task);

  int CurrentPage() const;
  // Shows a page with its buttons (the checks of "Next" are not run).
  void ShowPage(int page);
  // The answers as the controls stand (NewTaskName excepted).
  TWizardAnswers Answers() const;

  // ---- controls (object names as the handlers)
  QStackedWidget* pcWizard;
  QLabel* laVersion;
  QPushButton* btStartWizard;
  QPushButton* btConfigure;
  // destination
  QRadioButton* rbLocal;
  QRadioButton* rbFtp;
  QStackedWidget* pcDest;
  QLabel* laDestInfo;
  QLineEdit* edDestination;
  QToolButton* btSelectDest;
  QToolButton* btDestPlaceholder;
  QToolButton* btVolume;
  QLineEdit* edFtp;
  QPushButton* btFtpSettings;
  // directories
  QListWidget* lbDirs;
  QToolButton* btAddDir;
  QToolButton* btProgramData;
  QToolButton* btUserDirs;
  QToolButton* btRemoveDir;
  QVector<QCheckBox*> cbFolders;
  // method
  QRadioButton* rbSeparateFiles;
  QRadioButton* rbZipArchives;
  QStackedWidget* pcMethod;
  QVector<QRadioButton*> rbFileLayouts;  // TargetMode 0-3
  QRadioButton* rbNoCompress;
  QRadioButton* rbGzCompress;
  QRadioButton* rbZipCompress;
  QVector<QRadioButton*> rbZipLayouts;   // TargetMode 4-7
  QLineEdit* edZipName;
  QToolButton* btZipPlaceholder;
  QCheckBox* cbVerify;
  QCheckBox* cbEncrypt;
  // schedule
  QRadioButton* rbNoSchedule;
  QRadioButton* rbSchedule;
  QGroupBox* gbSchedule;
  QComboBox* cbAutoMode;
  QLabel* laTime;
  QTimeEdit* tpTime;
  QLabel* laWeekdays;
  QListWidget* lbWeekdays;
  QCheckBox* cbResume;
  // navigation
  QPushButton* btBack;
  QPushButton* btNext;
  QPushButton* btDone;
  QPushButton* btCancel;

public slots:
  void btNextClick();
  void btBackClick();
  void btDoneClick();
  void btSelectDestClick();
  void btDestPlaceholderClick();
  void btVolumeClick();
  void btFtpSettingsClick();
  void btAddDirClick();
  void btProgramDataClick();
  void btUserDirsClick();
  void btRemoveDirClick();
  void btZipPlaceholderClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

private:
  QWidget* CreateStartPage();
  QWidget* CreateDestinationPage();
  QWidget* CreateDirectoriesPage();
  QWidget* CreateMethodPage();
  QWidget* CreateSchedulePage();
  void ResetControls(const TWizardAnswers& task);
  void DestKindChanged();
  void ZipLayoutChanged();
  void ScheduleChoiceChanged();
  void SetStartMode(TAutoStart mode);
  bool DestinationPageDone();
  bool DirectoriesPageDone();
  // The file name offered when saving: the first folder's name, else "Backup".
  QString SuggestedTaskName() const;
  bool MethodPageDone();
  // The current answers as a task, for the engine's checks.
  TBackupTask CurrentTask() const;
  int FileLayout() const;
  int ZipLayout() const;
  // The destination field empty: an error and the directory chooser; true
  // once it holds a folder.
  bool EnsureDestination();
  void AddDirectory(const QString& dir);
  bool ChooseFolder(const QString& title, const QString& start, QString& dir);
  QPoint BelowWidget(const QWidget* w) const;

  TWizardServices FServices;
  QString FLastPath;
  QString FName;
  TFtpParams FFtpPar;
  TAutoStart FAutoMode = TAutoStart::asNone;
  int FAtNr = -1;
  QString FPwd;
  bool FChecked = false;  // "Done" passed its checks: closing may ask for the name
};

int ExecuteWizardDialog(TWizardAnswers& task, const TWizardServices& services = {});
