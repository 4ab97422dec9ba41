#pragma once
// TMainForm: the window of the restore program. It is made once at start,
// reads "Ravelin.ini" and the command line into its controls, takes the
// suite's dark mode, and writes the settings back when it closes (by
// "Quit", the window frame, or an interrupt from the session).
//
// Two pages: the directory page (the backup folder, the restore mode, the
// restore options, the destination) and the zip page (one archive or one
// per folder, the archive's tree and file list). "Restore" runs the
// selected files or the whole folder (programs/ravelin/RavelinRestore.h);
// the window answers the run's questions with its boxes. GUI thread only.

#include "foundation/MsgTypes.h"
#include "programs/ravelin/RavelinCommandLine.h"
#include "programs/ravelin/RavelinFiles.h"
#include "programs/ravelin/RavelinRestore.h"
#include "programs/ravelin/RavelinSettings.h"
#include "restore/TnFileList.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TStatusWindow;
class TJobThread;

namespace ravelin {

class TZipFileTree;

// How a file unpacked for viewing is opened: true when its program started.
using TFileOpener = std::function<bool(const QString& path)>;
// Replaces the desktop's opener (tests); empty restores it.
void SetFileOpenerForTesting(TFileOpener opener);

class TMainForm : public QWidget, public TRavelinObserver {
  Q_OBJECT
public:
  // args: the command line without the program.
  explicit TMainForm(const QStringList& args, QWidget* parent = nullptr);
  ~TMainForm() override;

  const TRavelinFiles& Files() const { return FFiles; }
  // The names given on the command line to be selected in the folder's list.
  const QStringList& FileList() const { return FStart.FileList; }
  bool OnZipPage() const;
  // Opens the folder tree at folder and selects it; false when it is not there.
  bool ShowFolder(const QString& folder);
  // A restore runs (on a thread of its own).
  bool Running() const { return FRun != nullptr; }

  QStackedWidget* pcMain;
  QWidget* tsDirectories;
  QWidget* tsZipArchive;
  // directory page
  QComboBox* edFolder;
  QRadioButton* rbFiles;
  QRadioButton* rbDirs;
  QRadioButton* rbSched;
  QCheckBox* cbSubdirs;
  QCheckBox* cbEmptyDirs;
  QCheckBox* cbProtected;
  QCheckBox* cbResetChanged;
  QWidget* paUnpack;
  QCheckBox* GzUnPackCB;
  QCheckBox* ZipUnpackCB;
  QCheckBox* cbDecrypt;
  QCheckBox* cbCreationTime;
  QTreeWidget* fShellTreeView;  // the folders, to pick the backup folder
  QListWidget* fShellListView;  // the files of the backup folder
  QWidget* tsSched;             // the choices of "Files from schedule"
  QWidget* gbBakFiles;          // security copies of "Whole directory"
  QRadioButton* rbBakIgnore;
  QRadioButton* rbBakExclude;
  QRadioButton* rbBakUse;
  QLineEdit* edtBakSuffix;
  QPushButton* bbResetSuffix;
  QDateEdit* dtpBakDate;
  QPushButton* bbBakToday;
  QLineEdit* edDFileFilter;     // the file filter, described, on both pages
  QLabel* lbDRegular;
  QPushButton* bbDFilter;
  QPushButton* bbPreviewDir;
  QLineEdit* edSFileFilter;
  QLabel* lbSRegular;
  QPushButton* bbSFilter;
  QStackedWidget* pcSource;     // the file list, or the options of the mode
  QWidget* tsDir;
  QWidget* tsSchedPage;
  QLineEdit* edDirFilter;
  QLineEdit* edDriveId;
  QDateEdit* dtpRest;
  QRadioButton* rbOverwriteAll;
  QRadioButton* rbOverwriteOlder;
  QRadioButton* rbOverwriteNone;
  QPushButton* btnTimeSettings;  // the tolerance of "Only older"
  QPushButton* btAllFiles;       // of the folder's list
  QPushButton* btNoFiles;
  QPushButton* bbToday;          // the day of "Files from schedule"
  QPushButton* bbPreviewSched;
  QComboBox* cbTarget;
  QPushButton* btDest;
  QLabel* laUncompress;
  QLabel* laFile;
  QLabel* laCount;
  QProgressBar* ProgressBar;
  QPushButton* btPause;
  QPushButton* btRestore;
  QPushButton* bbZipMode;
  QPushButton* btLog;
  QPushButton* bbInfo;
  QPushButton* bbHelp;
  // zip page
  QRadioButton* rbZipFile;
  QRadioButton* rbZipDir;
  QComboBox* edZipArchive;
  QPushButton* btReload;
  QPushButton* bbArchive;  // chooses the archive
  QWidget* pnZipCenter;
  QSplitter* VSplitter;
  QTreeWidget* tvFiles;
  QTreeWidget* lvFiles;
  QPushButton* bbExpand;
  QPushButton* bbCollaps;
  QPushButton* btSelAll;
  QPushButton* btSelNone;
  QPushButton* btZipOpen;  // opens the file chosen in the list
  QLabel* lbCount;
  QPushButton* bbDirMode;
  QPushButton* bbQuit;

public slots:
  void btQuitClick();
  void bbDirModeClick();
  void bbZipModeClick();
  void btRestoreClick();
  void btPauseClick();
  void btReloadClick();
  void bbFilterClick();
  void bbPreviewDirClick();
  void bbResetSuffixClick();
  void bbBakTodayClick();
  void btLogClick();
  void btInfoClick();
  void bbHelpClick();
  void btDestClick();
  void btnTimeSettingsClick();
  void bbTodayClick();
  void bbPreviewSchedClick();
  void bbArchiveClick();
  void btZipOpenClick();
  // On the zip page its files, else those of the folder's list.
  void SelectAllFiles(bool select);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The run's questions and reports.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override;
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& pwd) override;
  bool Unattended() const override { return false; }
  void CurrentItem(const QString& text) override;
  void Progress(const TJobProgress& progress) override;
  void ItemProgress(const TJobProgress& progress) override;
  void Finished(const QString& info, const QStringList& errors) override;
  void Idle() override {}

private:
  QWidget* BuildDirectoryPage();
  QWidget* BuildOptions(QWidget* parent);
  QWidget* BuildZipPage();
  QWidget* BuildButtons();
  void ReadSettings();
  void ApplyConfig();
  void PlaceWindow();
  void ApplyStyle();
  void FormShow();
  void FormClose();
  TRavelinConfig CollectConfig() const;
  TRavelinHistories CollectHistories() const;
  void SaveSettings();
  void ShowCaption();
  void ShowPageButtons();
  void ShowFolderFiles();
  QTreeWidgetItem* AddFolderItem(QTreeWidgetItem* parent, const QString& name, const QString& path);
  void FillFolderItem(QTreeWidgetItem* item);
  void SetBakMode(int mode);
  void ShowFilterText();
  void ShowModeOptions();
  // The folder chosen in the tree: its path, and the unpack options ticked
  // for the copies it holds.
  void FolderChosen(const QString& folder);
  void ConnectCommands();
  void RefreshPage();
  void AnnounceHint();
  // The zip archive picked in the file chooser, then loaded.
  bool SelectZipArchive(bool perDirectory);
  // Opens a file unpacked into the private folder with its program.
  void OpenViewed(const QString& path);
  // The archive's folders in the tree, the files of the current one in the list.
  bool LoadZipArchive(const QString& fileName);
  void SetRestoring(bool value);
  // Starts job on a thread of its own with a new restore that reports to
  // this window; the buttons follow its end.
  void StartRun(std::function<void(TRavelinRestore& restore)> job);
  TRavelinOptions CollectOptions() const;
  QPoint BoxPlace() const;

  QString FProgVersName;  // the program's title with its version
  QString FProgVersDate;  // the date of the program file
  TRavelinFiles FFiles;
  TRavelinConfig FConfig;
  TRavelinHistories FHistories;
  TStartState FStart;
  QSize FDefSize;
  bool FSplitApplied = false;
  bool FSplitMoved = false;
  bool FShown = false;
  bool FClosed = false;
  std::unique_ptr<TRavelinRestore> FRestore;
  // The run's observer on its thread, which hands every call to this window.
  std::unique_ptr<TRavelinObserver> FQueued;
  std::unique_ptr<TJobThread> FRun;  // while a restore runs
  TFileTransferList ZipFileList;
  TZipFileTree* FZipTree = nullptr;
  TStatusWindow* FStatus = nullptr;  // of the schedule's preview
  bool FScanning = false;
  QString FZipPwd;  // of the archive loaded
  TTextFilter FFilter{true, true};
  bool FFilterEdited = false;  // else the stored filter goes back as it was read
};

}  // namespace ravelin
