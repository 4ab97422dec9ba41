#pragma once
// The preferences dialog TPrefsDialog: the program-wide preferences
// (TTnSettings) page by page ("View", "Program start", "Shutdown", "Copy",
// "Security copies", "Log", "Printer", "Directories", "Other"). It changes
// the record only on "OK"; the folder action of the file manager and the
// stored settings folder ("IniPath") are written then too, before the
// settings file. Every number edit takes its range from TnLimits, the same
// table the settings file reads through.
//
// ExecutePreferencesDialog is the main window's "EditSettings": it runs the
// dialog on a page and applies the result (moving the settings folder,
// saving the settings file, the folders in use).
//
// GUI thread only.

#include "foundation/Preferences.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TBuMainForm;

// What the dialog shows beside the record.
struct TPrefsContext {
  QString DefaultTaskFolder;  // "Tarnwick" below the documents folder
  QString SettingsFolder;     // the folder of the settings file in use
  QString DefaultTempFolder;
  QString Program;            // started by the folder action
  // The default backup task chosen by the user (the editor's picker); empty: none.
  std::function<QString(const QString& current)> PickDefaultTask;
  // Out: the ini row asked for another folder (empty: the default one).
  bool IniPathChanged = false;
  QString NewIniPath;
};

enum class TPrefsPage { View, Start, Shutdown, Copy, SecCopies, Log, Printer, Directories, Other };

class TPrefsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TPrefsDialog(QWidget* parent = nullptr);

  // Shows page index; on "OK" writes the controls back into settings.
  bool Execute(int index, TTnSettings& settings, TPrefsContext& context);
  // Does nothing: the dialog keeps no state of its own in the settings file.
  void LoadFromIni(const QString& iniName, const QString& section);
  // Shows a page as a click on the list would.
  void SelectPage(int index);

  QListWidget* lbSettings = nullptr;
  QLabel* paTitle = nullptr;
  QStackedWidget* FPages = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;
  // View
  QCheckBox* cbShowTooltips = nullptr;
  QCheckBox* cbNotifications = nullptr;
  QCheckBox* cbDarkMode = nullptr;
  QRadioButton* rbCountProgress = nullptr;
  QRadioButton* rbSizeProgress = nullptr;
  QCheckBox* cbStatusOnTop = nullptr;
  QCheckBox* cbPlaySound = nullptr;
  QSpinBox* edAutoWait = nullptr;
  QLabel* laComment = nullptr;
  QPushButton* btBgColor = nullptr;
  QPushButton* btFgColor = nullptr;
  // Program start
  QCheckBox* cbNoSplash = nullptr;
  QCheckBox* cbScanOnStart = nullptr;
  QCheckBox* cbFailNotification = nullptr;
  QSpinBox* edStartupDelay = nullptr;
  QCheckBox* cbCheckUpdates = nullptr;
  QGroupBox* gbProxy = nullptr;
  QLineEdit* edProxyServer = nullptr;
  QSpinBox* edProxyPort = nullptr;
  QLineEdit* edProxyUser = nullptr;
  QLineEdit* edProxyPassword = nullptr;
  QPushButton* btProxyPassword = nullptr;
  // Shutdown
  QRadioButton* rbPowerOff = nullptr;
  QRadioButton* rbRestart = nullptr;
  QRadioButton* rbHybrid = nullptr;
  QSpinBox* edShutdownDelay = nullptr;
  QCheckBox* cbLockComputer = nullptr;
  // Copy
  QButtonGroup* rgCompMode = nullptr;
  QListWidget* lbNoCompress = nullptr;
  QPushButton* btAddType = nullptr;
  QPushButton* btChangeType = nullptr;
  QPushButton* btRemoveType = nullptr;
  QPushButton* btDefaultTypes = nullptr;
  QSpinBox* edBufferSize = nullptr;
  QSpinBox* edFtpBufferSize = nullptr;
  // Security copies
  QLineEdit* edBakPrefix = nullptr;
  QLineEdit* edBakSuffix = nullptr;
  QLineEdit* edSyncPrefix = nullptr;
  QLineEdit* edSyncSuffix = nullptr;
  // Log
  QComboBox* cbLogMode = nullptr;
  QRadioButton* rbDefaultLog = nullptr;
  QRadioButton* rbTaskLog = nullptr;
  QCheckBox* cbWarnings = nullptr;
  QCheckBox* cbPrintLog = nullptr;
  QCheckBox* cbDeletePrevious = nullptr;
  QCheckBox* cbLogRestore = nullptr;
  QCheckBox* cbLogCleanup = nullptr;
  QCheckBox* cbLogVerify = nullptr;
  QRadioButton* rbDecimal = nullptr;
  QRadioButton* rbBinary = nullptr;
  QSpinBox* edLogSize = nullptr;
  QLabel* laLogSizeUnit = nullptr;
  QLineEdit* edMailPrefix = nullptr;
  QSpinBox* edLogDelCount = nullptr;
  QComboBox* cbLogDelUnit = nullptr;
  QRadioButton* rbDelOnDemand = nullptr;
  QRadioButton* rbDelAtStart = nullptr;
  // Printer
  QComboBox* cbPrinter = nullptr;
  QLineEdit* edFont = nullptr;
  QPushButton* btFont = nullptr;
  QRadioButton* rbPortrait = nullptr;
  QRadioButton* rbLandscape = nullptr;
  std::array<QDoubleSpinBox*, 4> edMargins{};  // top, bottom, left, right in cm
  // Directories: task, log, temporary, ini
  struct TDirRow {
    QRadioButton* rbDefault = nullptr;
    QRadioButton* rbSelected = nullptr;
    QLineEdit* edDir = nullptr;
    QToolButton* btBrowse = nullptr;
    QLabel* laNote = nullptr;
    QString Remembered;   // the user's last chosen folder
    QString DefaultText;  // shown for "Default"
    QString StartDir;     // the chooser's start when nothing is remembered
    QString HomeDir;
    QString Title;
    bool Fixed = false;   // given on the command line
  };
  std::array<TDirRow, 4> FDirs;
  // Other
  QLineEdit* edDefaultTask = nullptr;
  QPushButton* btDefaultTask = nullptr;
  QCheckBox* cbContextMenu = nullptr;
  QCheckBox* cbUseWizard = nullptr;
  QSpinBox* edMinPwdLength = nullptr;
  QSpinBox* edMaxWaitTime = nullptr;
  QLineEdit* edDriveId = nullptr;
  QCheckBox* cbSmtpLog = nullptr;
  QCheckBox* cbVssLog = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* BuildViewPage();
  QWidget* BuildStartPage();
  QWidget* BuildShutdownPage();
  QWidget* BuildCopyPage();
  QWidget* BuildSecCopyPage();
  QWidget* BuildLogPage();
  QWidget* BuildPrinterPage();
  QWidget* BuildDirectoriesPage();
  QWidget* BuildOtherPage();
  QWidget* BuildDirRow(TDirRow& row, const QString& caption);

  void LoadControls(const TTnSettings& s, const TPrefsContext& context);
  void LoadDirectories(const TTnSettings& s, const TPrefsContext& context);
  void StoreControls(TTnSettings& s, TPrefsContext& context);
  void StoreLog(TTnSettings& s) const;
  void StoreDirectories(TTnSettings& s, TPrefsContext& context);

  void ShowLogControls(bool modeChanged);
  void LockComputerToggled(bool locked);
  void ShowCommentSample();
  void PickColor(bool background);
  void AddFileType();
  void ChangeFileType();
  void RemoveFileTypes();
  void DefaultFileTypes();
  void FillFileTypes(const QString& commaText);
  void SpecifyProxyPassword();
  void SelectFont();
  void ShowFont();
  void DirDefaultClicked(TDirRow& row);
  void DirSelectedClicked(TDirRow& row);
  void DirBrowseClicked(TDirRow& row);
  void PickDefaultTask();
  void ContextMenuClicked(bool checked);

  TTnSettings FOpened;  // the record as shown at opening
  TPrefsContext* FContext = nullptr;
  QString FFontName;
  int FFontSize = 10;
  quint8 FFontStyle = 0;
  int FComBgCol = 0;
  int FComFgCol = 0;
  QStringList FCustomCols;
  QString FProxyPwd;
  QString FIniAtOpening;
  int FOldPageIndex = -1;
  bool FBrowsing = false;
  bool FLoading = false;
};

// Creates the dialog, runs Execute on page index and frees it; true on "OK".
bool ExecutePrefsDialog(int index, TTnSettings& settings, TPrefsContext& context);

// The main window's preferences command: runs the dialog on page index and
// applies the result to the program (settings folder, settings file,
// folders, hints). True when the user pressed "OK".
bool ExecutePreferencesDialog(TBuMainForm& form, int index);
