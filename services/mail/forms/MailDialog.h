#pragma once
// TMailDialog: the modal dialog in which the user edits the report-mail
// settings of a task (TMailData and its mail mode) and sends a test mail.
//
// The server, user and subject boxes keep their histories in the program's
// settings file (sections "SmtpServer", "MailUser", "Subjects"); the sender
// and reply-to boxes share the address history ("MailTo"). Passwords are
// edited only through their prompts, shown as circles, and never enter a
// history. The test mail goes through the mailer given to Execute, with the
// same certificate checks as every mail. GUI thread only.

#include "services/mail/MailSettings.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QThread;
class QToolButton;
class THistoryCombo;
class TRangeEdit;
class TStatusWindow;
class TmMailer;

// The questions the dialog asks; the defaults show the kit's dialogs, a
// test puts its answers in. Each returns false (or nothing) on Cancel.
struct TMailDialogPrompts {
  // The login password: one empty field.
  std::function<bool(const QString& title, QString& password)> AskPassword;
  // A new password with a repeat field and the program's minimum length.
  std::function<bool(const QString& title, int minLength, QString& password)> AskNewPassword;
  // One line, with a history of earlier entries when history is set (on OK
  // it holds the entries, the new text first).
  std::function<bool(const QString& title, const QString& label, QStringList* history, QString& text)> AskText;
  std::function<QStringList(const QString& title, const QString& folder)> SelectFiles;
  // The chosen placeholder of the mail page, empty on Cancel.
  std::function<QString(const QString& action)> SelectPlaceholder;
  // A list in which entries can only be deleted; false on Cancel.
  std::function<bool(const QString& title, QStringList& entries)> RemoveEntries;
  // The outcome of a test mail.
  std::function<void(bool success, const QString& text)> ShowTestResult;
};
TMailDialogPrompts DefaultMailDialogPrompts();

class TMailDialog : public QDialog {
  Q_OBJECT
public:
  explicit TMailDialog(QWidget* parent = nullptr);
  // Saves the address history unless SaveHistories ran (a failure is logged).
  ~TMailDialog() override;

  // Only the first call with a name counts: the settings file and the
  // histories it holds.
  void Init(const QString& iniName);
  // Fills the controls, shows the dialog and on OK stores them back into
  // mailDat and mode; false (and both unchanged) on Cancel.
  bool Execute(TmMailer& mailer, const QString& task, TMailData& mailDat, TMailMode& mode);
  // Writes the address history to the settings file; raises as the ini
  // file does.
  void SaveHistories();

  // The status window of the test mail; the dialog makes its own when none is set.
  void SetStatusWindow(TStatusWindow* window) { FStatusWindow = window; }
  TMailDialogPrompts Prompts;
  int MinPwdLength = 0;

  const QStringList& AddressHistory() const { return FAddressHistory; }
  // The settings as the controls hold them now.
  TMailData ControlsToData() const;
  TMailMode ControlsToMode() const;
  QList<TRecipientEntry> RecipientEntries() const;

  QLabel* lbTask;
  THistoryCombo* edServer;
  TRangeEdit* edPort;
  THistoryCombo* edUsername;
  QLineEdit* edtSmtpPwd;
  QToolButton* bbPassword;
  QGroupBox* gbSecure;
  QComboBox* cbSecure;
  QLabel* laFingerprint;
  QLineEdit* edFingerprint;
  QComboBox* edSender;
  QComboBox* edReply;
  QListWidget* lbRecipients;
  QToolButton* btnAddRec;
  QToolButton* btnRemRec;
  QToolButton* btnEditRec;
  THistoryCombo* edSubject;
  QToolButton* btnPhSubject;
  QGroupBox* gbLog;
  QRadioButton* rbLogNever;
  QRadioButton* rbLogAlways;
  QRadioButton* rbLogError;
  QGroupBox* rgZip;
  QButtonGroup* FZipButtons;
  QListWidget* lbAttach;
  QToolButton* btnAddAtt;
  QToolButton* btnRemAtt;
  QToolButton* btnEditAtt;
  QGroupBox* gbSend;
  QRadioButton* rbNever;
  QRadioButton* rbError;
  QRadioButton* rbAlways;
  QPushButton* btnTest;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QMenu* pmHistList;

public slots:
  void OKBtnClick();
  void btnTestClick();
  void bbPasswordClick();
  void cbSecureChange(int index);
  void UpdateFingerprintControls();
  void rgZipClick(int index);
  void rbLogClick();
  void btnAddRecClick();
  void btnEditRecClick();
  void btnRemRecClick();
  void btnAddAttClick();
  void btnEditAttClick();
  void btnRemAttClick();
  void btnPhSubjectClick();
  // "Edit list ..." of the history popup: entries of the box's history (the
  // address history for sender and reply-to) can be removed.
  void EditHistory(QComboBox* combo);

  // The test mail is on its way.
  bool Sending() const { return FSending != nullptr; }
  // Stays open while the test mail is on its way.
  void done(int result) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildControls();
  QWidget* BuildServerPart();
  QWidget* BuildAddressPart();
  QWidget* BuildAttachPart();
  void ConnectControls();
  void DataToControls(const TMailData& data, TMailMode mode);
  void SetRecipientEntries(const QList<TRecipientEntry>& entries);
  void ShowPasswordCircles();
  void RefreshAddressCombos();
  void AddAttachments(const QStringList& files);
  bool CheckInput();
  void ShowHistoryMenu(QComboBox* combo, const QPoint& pos);
  TStatusWindow& StatusWindow();

  QString FIniName;
  QString FAction;
  QString FCryptPwd;
  QString FMailPwd;
  QStringList FAddressHistory;
  TSecTransfer FSecureMode = TSecTransfer::stNone;
  TmMailer* FMailer = nullptr;
  TStatusWindow* FStatusWindow = nullptr;
  QThread* FSending = nullptr;  // the test mail's thread
  bool FHistoriesSaved = true;
};

// Creates the dialog for one call (histories from the program's settings
// file) and returns true on OK.
bool ExecuteMailDialog(TmMailer& mailer, const QString& task, TMailData& mailDat, TMailMode& mode);
