#pragma once
// The FTP settings dialogs: TFtpDialog edits the connection settings of a
// task (TFtpParams: server, account, directory, security, options, time-outs,
// certificate check, proxy), TFtpProxyDialog the proxy, and TFtpDirDialog
// connects to the server and lets the user pick a directory in a tree.
//
// The server, user and directory boxes keep their histories in the
// program's settings file (sections "FtpServer", "Usernames", "FtpDirs").
// A password is edited only through its prompt and shown as circles; the
// record receives it on OK, and "Remember password" decides whether the
// task file keeps it (TFtpParams::RememberPassword). Passwords never enter
// a history or a log. GUI thread only.

#include "services/ftp/FtpParams.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QButtonGroup;
class THistoryCombo;
class TRangeEdit;
class TExtFtp;

// The questions the dialogs ask; the defaults show the kit's dialogs, a test
// puts its answers in. Each returns false (or nothing) on Cancel.
struct TFtpDialogPrompts {
  // A new password with a repeat field.
  std::function<bool(const QString& title, QString& password)> AskNewPassword;
  // The login password of a connection: one empty field.
  std::function<bool(const QString& title, const QString& text, QString& password)> AskPassword;
  // The chosen placeholder, empty on Cancel.
  std::function<QString()> SelectPlaceholder;
  // A list in which entries can only be deleted; false on Cancel.
  std::function<bool(const QString& title, QStringList& entries)> RemoveEntries;
  // The proxy dialog on a proxy record; true on OK.
  std::function<bool(TFtpProxyParams& proxy)> EditProxy;
  // The directory dialog: a chosen directory in subDir, true on OK.
  std::function<bool(const TFtpParams& par, QString& subDir)> SelectDirectory;
  // An error box (the dialog stays open).
  std::function<void(const QString& text)> ShowError;
};
TFtpDialogPrompts DefaultFtpDialogPrompts();

class TFtpDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFtpDialog(QWidget* parent = nullptr);
  // Saves the histories unless SaveHistories ran (a failure is logged).
  ~TFtpDialog() override;

  // Only the first call with a name counts: the settings file of the histories.
  void Init(const QString& iniName);
  // Fills the controls from ftpPar, shows the dialog and on OK stores them
  // back; false (and ftpPar unchanged) on Cancel.
  bool Execute(TFtpParams& ftpPar, bool backup, int page);
  // Writes the three histories to the settings file.
  void SaveHistories();
  // The settings as the controls hold them now.
  TFtpParams ControlsToParams() const;

  TFtpDialogPrompts Prompts;

  QStackedWidget* pcPages;
  THistoryCombo* edServer;
  THistoryCombo* edUsername;
  THistoryCombo* edDir;
  TRangeEdit* edtPort;
  QLineEdit* edtFtpPwd;
  QToolButton* bbPassword;
  QCheckBox* cbSavePwd;
  QToolButton* btnPhDir;
  QToolButton* btnDir;
  QTabWidget* tcOptions;
  QCheckBox* cbPassive;
  QCheckBox* cbUtf8;
  QCheckBox* cbUseIPv6;
  QCheckBox* cbOpts;
  QCheckBox* cbExtensions;
  QCheckBox* cbUseHost;
  QCheckBox* cbOffset;
  TRangeEdit* edOffset;
  QLabel* laHours;
  QComboBox* cbSecure;
  QPushButton* btnSecurity;
  QPushButton* btnAdvanced;
  // advanced page
  QLabel* laChangeTo;
  QCheckBox* cbLower;
  QCheckBox* cbUpper;
  QCheckBox* cbQuotes;
  QLineEdit* edInvalid;
  TRangeEdit* reConnect;
  TRangeEdit* reConnTimeout;
  TRangeEdit* reRespTimeout;
  QCheckBox* cbAlive;
  QCheckBox* cbProxy;
  QLineEdit* edProxy;
  QPushButton* btProxy;
  QPushButton* btnGeneral;
  // certificate page
  QCheckBox* cbCertVerify;
  QRadioButton* rbConfirm;
  QRadioButton* rbCompare;
  QLineEdit* edFingerprint;
  QToolButton* btnGetFp;
  QPushButton* btnGeneral1;
  QCheckBox* cbFtpLog;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QMenu* pmHistList;

public slots:
  void OKBtnClick();
  void bbPasswordClick();
  void cbSecureChange(int index);
  void edtPortExit();
  void cbLowerClick();
  void cbUpperClick();
  void cbOffsetClick();
  void cbCertVerifyClick();
  void btnGetFpClick();
  void cbProxyClick();
  void btProxyClick();
  void btnPhDirClick();
  void btnDirClick();
  void ShowPage(int page);
  void EditHistory(THistoryCombo* combo);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* BuildGeneralPage();
  QWidget* BuildOptionTabs();
  QWidget* BuildAdvancedPage();
  QWidget* BuildCertificatePage();
  void ConnectControls();
  void ParamsToControls(const TFtpParams& par);
  void ShowPasswordCircles();
  void UpdateProxyLine();
  void UpdateCertControls();
  bool CheckInput();
  void ShowHistoryMenu(THistoryCombo* combo, const QPoint& pos);

  QString FIniName;
  QString FFtpPwd;
  int FSecureMode = 0;
  bool FBackup = true;
  TFtpProxyParams FProxyPar;
  bool FHistoriesSaved = true;
};

// Edits par in the settings dialog (histories from the program's settings
// file). backup: a backup task (case options and placeholders shown); page:
// the page shown first (0 general, 1 advanced, 2 certificate). True when the
// user confirmed with OK; on Cancel par is unchanged.
bool ExecuteFtpDialog(TFtpParams& par, bool backup = true, int page = 0, QWidget* parent = nullptr);

// Edits a proxy record; showPwd offers "Show password". True on OK.
bool EditFtpProxy(TFtpProxyParams& proxy, bool showPwd, QWidget* parent = nullptr);

// Connects with par (asking for a missing password, which is not handed
// back) and lets the user pick a directory below par.Directory; true and the
// chosen path in subDir on OK.
bool SelectFtpDirectory(const TFtpParams& par, QString& subDir, QWidget* parent = nullptr);
