#pragma once
// The watchdog's main window: the list of monitored entries with the
// details of the selected one, the task commands (add, remove, edit with
// the main program, filters, kept versions), the monitoring controls and
// the log panel; its settings menu, and the tray icon with its menu while
// the program runs in the background.
//
// The window holds the program's state around the monitoring engine, which
// it observes. It is created hidden; Start() reads the settings and shows
// it, or, after a forced start with "Keep running in background", starts
// monitoring and goes into the notification area. Closing saves the
// settings and either hides into the tray (minimises, saying so once,
// where the desktop has no notification area) or ends the program. GUI
// thread.

#include "foundation/MsgTypes.h"
#include "programs/sentrel/Monitor.h"
#include "programs/sentrel/SentrelSettings.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TClkProgress;
class TListSelectDialog;
class TSelectListItemDialog;
class TShowFilterDialog;

namespace sentrel {

class TStartScreen;

// Where the window finds its files; empty members take the user's own.
struct TSentrelPaths {
  QString SettingsFolder;  // holds Sentrel.ini, Tarnwick.ini, Tarnwick.cfg
  QString DocumentsDir;    // with "/"
  QString MainProgram;     // the main program's executable
};

class TfrmSentrel : public QWidget, public TMonitorObserver {
  Q_OBJECT
public:
  TfrmSentrel(const QStringList& args, const TSentrelPaths& paths, QWidget* parent = nullptr);
  ~TfrmSentrel() override;

  // Shows the window, or with "force" starts monitoring (into the tray with
  // "hide").
  void Start();
  // A request of another process: a backup of the waiting files at the next
  // tick (the "SentrelForce" request with a non-zero value).
  void ForceRequest(bool instantBackup);
  // A second start of the program wants the window.
  void ShowFromOutside();

  void SaveSettings() override;
  TSentrelMonitor& Monitor() { return *FMonitor; }
  const QString& IniName() const { return FIniName; }
  const QString& LogDir() const { return FMonitor->Settings().LogDir; }
  // The program moves into the notification area when it closes.
  bool GoStandby() const { return FGoStandby; }
  bool TrayIconShown() const;
  // A left click on the tray icon: the info dialog while the window is
  // hidden, else the window to the front.
  void TrayActivated(int reason);
  // The tray's info dialog while it is open.
  QDialog* TrayInfo() const { return FInfo; }
  // Whether the desktop shows a notification area (a test's seam); where it
  // shows none, moving into the background minimises the window instead.
  std::function<bool()> TrayAvailable;
  QString TrayInfoText() const;

  // The controls, named as the users' handbook names them.
  QLabel* laMonDirs;
  QListWidget* lbDirs;
  QLineEdit* edTask;
  QPushButton* bbEdit;
  QLineEdit* edBuDest;
  QLabel* laBuMethod;
  QLabel* laCompress;
  QPushButton* bbFilter;
  QLabel* laRetainBak;
  QSpinBox* edBakCount;
  QPushButton* btnAdd;
  QPushButton* btnRemove;
  QPushButton* bbStart;
  QPushButton* bbStop;
  QCheckBox* cbPeriodic;
  QSpinBox* reInterval;
  QComboBox* cbIntUnit;
  TClkProgress* cpWait;
  QLabel* laCount;
  QLabel* laFiles;
  QLabel* laNoSched;
  QPushButton* sbViewFiles;
  QPlainTextEdit* meLog;
  QPushButton* bbCopy;
  QPushButton* bbClear;
  QPushButton* bbShowLog;
  QCheckBox* cbWriteLog;
  QCheckBox* cbSysTray;
  QPushButton* bbMenu;
  QPushButton* bbQuit;
  QMenu* pmSettings;
  QAction* pmiStartup;
  QAction* pmiDefaultSize;
  QAction* pmiHelp;
  QAction* pmiInfo;
  QMenu* pmTaskbar;
  QAction* pmiTarnwick;
  QAction* pmiStartImm;
  QAction* pmiStartStop;
  QAction* pmiProg;
  QAction* pmiQuit;
  TListSelectDialog* ChangedFiles;
  TSelectListItemDialog* SelectListItemDialog;
  TShowFilterDialog* ShowFilterDialog;

  // The name of the autostart entry ("Sentrel.desktop" in the autostart folder).
  static QString StartupLinkName();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // TMonitorObserver
  void LogLine(const QString& text, int level) override;
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override;
  bool Unattended() const override { return false; }
  void DestinationWarning(const QString& text) override;
  void WatchProblem(const QString& text) override;
  void TrayStatusChanged(TTaskBarStatus status) override;
  void Ticked(const TMonitorTick& tick) override;
  void EntriesChanged() override;

  void BuildControls();
  void BuildMenus();
  void ReadSettings(const QStringList& args);
  void SetIntervalControls(const TIntervalControls& c);
  int GetIntervalSeconds() const;
  void EnableIntervalControls();
  void MonitoringChanged();
  bool StartMonitoring();
  void StopMonitoring();
  void CheckEntries();
  void RefreshList();
  void ShowTaskInfo(int index);
  void ClearTaskInfo();
  int SelectedIndex() const;
  void UpdateQuitButton();
  void ShowTrayIcon();
  void GoToBackground();
  QIcon TrayIcon(TTaskBarStatus status) const;
  void ShowInfo();
  QStringList GetChangedFileList() const;
  void AddLog(const QString& text);

  // Handlers
  void lbDirsClickCheck(QListWidgetItem* item);
  void lbDirsDblClick();
  void btnAddClick();
  void btnRemoveClick();
  void bbEditClick();
  // The end of the task editor bbEditClick started: its result taken.
  void EditorClosed(const QString& task, int result);
  void TakeEditedTask(TMonTask& entry);
  void bbFilterClick();
  void edBakCountChange(int value);
  void sbViewFilesClick();
  void cbIntUnitCloseUp(int index);
  void cbPeriodicClick();
  void bbCopyClick();
  void bbShowLogClick();
  void bbStartClick();
  void bbQuitClick();
  void pmiStartupClick(bool checked);
  void pmiInfoClick();
  void pmiTarnwickClick();
  void pmiStartStopClick();
  void pmiProgClick();
  void pmiQuitClick();

  std::unique_ptr<TSentrelMonitor> FMonitor;
  std::unique_ptr<TStartScreen> FStartScreen;
  TSentrelPaths FPaths;
  QString FIniName;
  QString FJobDir;
  QString FProgVersName;
  QString FProgVersDate;
  QSize FDesignSize;
  TSentrelOptions FOptions;
  TTaskBarStatus FTbStatus = TTaskBarStatus::tbsOff;
  int FFileCount = 0;
  bool FGoStandby = false;
  bool FFilling = false;  // the list is being filled: check marks are no clicks
  bool FToldNoTray = false;
  QPointer<QDialog> FInfo;  // the tray's info dialog while it is open
};

}  // namespace sentrel
