#pragma once
// gantry::TMainForm, "Backup files from a portable device": the device
// list and the device's data, its folder tree and the files of a folder,
// the processing, time-slot, filter, overwrite and destination settings,
// the command buttons and the progress log. Folders selected in the tree
// are copied by "Start backup" or, with a task file and "force", one
// second after the window is shown; with "close" as well the log is saved
// and the window closes, its exit code telling how the run went.
//
// A device's tree is read on a thread of its own, the count of objects
// found shown meanwhile; while it is read or a run copies, the commands
// that would change the device or the settings under it are disabled, and
// closing the window stops the read first. GUI thread only.

#include "backup/TaskEnums.h"
#include "programs/gantry/DeviceRun.h"
#include "programs/gantry/GantryConfig.h"
#include "programs/gantry/PortableDeviceUtils.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TJobThread;

namespace gantry {

// The file dialogs and the folder chooser; the defaults show the kit's.
struct TGantryPrompts {
  std::function<QString(const QString& folder, const QString& current)> OpenTask;
  std::function<QString(const QString& folder, const QString& current)> SaveTask;
  std::function<bool(QString& dir)> ChooseDir;
  // A folder device's folder and name; false on Cancel.
  std::function<bool(QString& name, QString& folder)> FolderDevice;
};
TGantryPrompts DefaultGantryPrompts();

struct TGantrySetup {
  QString ProgramName = QStringLiteral("Gantry");
  QString Version;
  QString SettingsFolder;  // ends in "/"
  QString IniName;
  QString TaskDir;         // ends in "/"
  QString DesktopDir;      // where shortcuts go
  QString ProgramFile;     // the program a shortcut starts
  QString TnPath;          // the main program, for the about box
  TGantryOptions Options;
  TGantryPrompts Prompts = DefaultGantryPrompts();
};

enum class TEditStatus { esNew, esChanged, esSaved };

class TMainForm : public QWidget {
  Q_OBJECT
public:
  TMainForm(TGantrySetup setup, std::unique_ptr<TPortableDeviceManager> manager, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The exit code of the unattended run (ExitOk when none ran).
  int RunResult() const { return FRunResult; }
  TEditStatus EditStatus() const { return FEditStatus; }
  const QString& TaskName() const { return FTaskName; }
  const TGantryConfig& Config() const { return FConfig; }
  TPortableDevice* Device() const { return FDevice; }
  bool Running() const { return FRunning; }
  // A tree is being read or a run copies.
  bool Busy() const { return FRunning || FReader; }

  void AddLogLine(const QString& text, int indent);
  void SaveLogFile();
  int LoadDeviceList(const QString& header);
  // Opens the device and starts reading its tree; done, with its tree shown.
  void SelectDevice(int index, bool selectStorages);
  // Reads the task, opens its device and starts reading its tree; done(true)
  // when the task is shown with its device, done(false) when not.
  void LoadTask(const QString& fileName, std::function<void(bool)> done = {});
  // False (the task stays changed) when the file could not be written.
  bool SaveTask(const QString& fileName);
  // knownErrors: the stored folders the device lacks, counted with the run's errors.
  // Starts the copy of the selected folders on a thread of its own; then
  // follows its end on the GUI thread.
  void RunBackup(int knownErrors = 0, std::function<void()> then = {});
  // The task's run at the start is over: the program closes when asked to.
  void CloseAfterTask();
  // 0 go on, 1 go on (task never saved), 2 cancel.
  int QuerySaveChanges();

  // Controls (object names as in the form).
  QListWidget* lbDevices;
  QPushButton *bbRefresh, *bbAddDevice;
  QGroupBox* gbDevice;
  QLabel *laManu, *laDesc, *laType, *laPower, *laFirmware;
  QLabel* imgWarning;
  QTreeWidget* tvObjects;
  QTreeWidget* lvFiles;
  QGroupBox* paFileProc;
  QCheckBox *cbComp, *cbZipComp;
  QLabel* lbComp;
  QListWidget* NoCompList;
  QPushButton* bbNoComp;
  QGroupBox* rgOverwrite;
  QButtonGroup* FOverwriteGroup;
  QCheckBox* cbArchive;
  QGroupBox* gbTimeSlot;
  QComboBox* cbTimeSlot;
  QDateTimeEdit* FromDate;
  QDateEdit* ToDate;
  QLabel *lbFrom, *lbTo, *lbDays;
  QSpinBox* reDays;
  QGroupBox* gbFilter;
  QLineEdit* edFilterMask;
  QLabel* lbRegular;
  QPushButton* FilterBtn;
  QComboBox* edDestDir;
  QPushButton *bbPhDir, *bbDestDir;
  QLineEdit* edLastDir;
  QPushButton *bbReset, *bbOpen, *bbSave, *bbSaveAs, *bbShortcut, *bbStart, *bbHelp, *bbInfo, *bbQuit, *bbCopy;
  QPlainTextEdit* meProgress;
  QTimer* tmStart;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // The space key in the tree shows the folder's files without changing the selection.
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  class TRunLog;

  void BuildControls();
  void ReadSettings();
  void WriteSettings();
  void SetEditStatus(TEditStatus status);
  void ConfigChange();
  void UpdateCaption();
  void ShowDeviceInfo();
  // Reads the current device's tree off this thread, then shows it.
  void ReadTree(std::function<void()> done);
  void ShowObjectTree();
  void OpenTaskDevice(const TDeviceTask& task, std::function<void(bool)> done);
  void ShowTask(const TDeviceTask& task);
  void TaskLoadedAtStart(bool loaded);
  void AddFolderNodes(QTreeWidgetItem* node, TPortableDeviceObject* obj);
  void ExpandNode(QTreeWidgetItem* node);
  void SelectFolderNode(int objectIndex);
  QTreeWidgetItem* NodeOfIndex(int objectIndex, bool expand);
  QList<int> SelectedIndices() const;
  QStringList SelectedPaths() const;
  void ShowFiles(int objectIndex);
  void SortFiles(int column);
  void ShowObjectCount(int count, bool newLine);
  void UpdateCompressControls();
  void ShowFilterText();
  void ShowTimeSlot();
  void ReadTimeSlot();
  void UpdateTimeSlotControls();
  void ShowNoCompList();
  // FConfig into the filter, and into the copy option controls.
  void ApplyFilterConfig();
  void ShowCopyConfig();
  void SetBusy(bool busy, bool canClose);
  void tmStartTimer();
  void bbOpenClick();
  void bbSaveClick();
  bool SaveTaskAs();
  void bbResetClick();
  void bbShortcutClick();
  void bbNoCompClick();
  void FilterBtnClick();
  void bbPhDirClick();
  void bbDestDirClick();
  void bbCopyClick();
  void bbAddDeviceClick();
  void bbStartClick();

  TGantrySetup FSetup;
  std::unique_ptr<TPortableDeviceManager> FManager;
  TPortableDevice* FDevice = nullptr;
  TGantryConfig FConfig;
  TTextFilter FFilter{true, true};
  QString FTaskName;
  TEditStatus FEditStatus = TEditStatus::esNew;
  bool FLoading = false;
  bool FRunning = false;
  bool FShown = false;
  int FRunResult = ExitOk;
  int FSortTag = 0;
  int FDestCaret = 0;
  QStringList FDestHistory;
  QList<TFolderDevice> FFolderDevices;
  QThread* FReader = nullptr;
  std::unique_ptr<TJobThread> FRun;  // the copy while it runs
  std::atomic<bool> FStopRead{false};
  std::atomic<int> FReadCount{0};
  bool FCloseWanted = false;
  // The stored folders of the task shown that its device lacks.
  QStringList FMissingFolders;
};

// The desktop entry of a task: name and text (Exec starts the program with
// the task and "/f"). The name always ends in ".desktop".
QString ShortcutFileName(const QString& desktopDir, const QString& taskName);

}  // namespace gantry
