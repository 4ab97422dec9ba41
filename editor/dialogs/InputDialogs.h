#pragma once
// The editor's small input dialogs: a network account, a memo, one line of
// text (with an optional fixed text after it), one or two lines with an
// optional switch, the encryption password of a backup, a source folder with
// placeholders and the settings of the file comparison.
//
// Each wrapper creates its dialog, runs it modally and frees it; its
// arguments change only on OK. Without windows (unattended runs) no dialog
// is shown and every wrapper answers as Cancel. Passwords are never logged
// or kept by the dialogs. GUI thread only.

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QToolButton;
class TRangeEdit;

// ---- rules without windows

enum class TPasswordVerdict { pvOk, pvTooShort, pvMismatch };
// The account dialog: with minLen above 0 the password needs that many
// characters (an empty one too); the length is judged before the repeat.
TPasswordVerdict CheckAccountPasswords(const QString& pwd, const QString& repeat, int minLen);
// The encryption password: empty (no encryption) or at least minLen long.
TPasswordVerdict CheckCryptPasswords(const QString& pwd, const QString& repeat, int minLen);
// The message that keeps a password dialog open; empty for pvOk.
QString PasswordVerdictText(TPasswordVerdict verdict, int minLen);

// The comparison modes: 0 newer, 1 differing times, 2 times or sizes, 3
// sizes only; any other value is shown as 0.
int ShownCompareMode(int mode);

// Where the folder chooser of a source folder starts: the field with its path
// placeholders expanded, for a missing folder its nearest existing parent;
// the documents folder when none exists or the path is not absolute.
QString SourceDirStart(const QString& field);

enum class TSwitchMode { tsNotVis, tsOff, tsOn };

// ---- dialogs

class TAccountDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAccountDialog(QWidget* parent = nullptr);
  bool Execute(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm, bool show,
               int minLen);
  void done(int result) override;

  QLabel* laHint;
  QLineEdit* edName;
  QLineEdit* edPwd;
  QToolButton* btnShow;
  QLabel* laRepeat;
  QLineEdit* edRepeat;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  bool FConfirm = false;
  int FMinLen = 0;
};

class TMemoDialog : public QDialog {
  Q_OBJECT
public:
  explicit TMemoDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, const QString& title, const QString& desc, bool commaText, QString& text);

  QLabel* laDesc;
  QPlainTextEdit* meText;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TInputStringDialog : public QDialog {
  Q_OBJECT
public:
  explicit TInputStringDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, const QString& title, const QString& desc, const QString& suffix, QString& text);

  QLabel* laDesc;
  QLineEdit* edText;
  QLabel* laSuffix;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TTextEingabe : public QDialog {
  Q_OBJECT
public:
  explicit TTextEingabe(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, const QString& title, const QString& desc1, const QString& desc2,
               const QString& swDesc, QString& text, QString& bText, TSwitchMode& tSw);

  QLabel* laDesc1;
  QLineEdit* edText1;
  QLabel* laDesc2;
  QLineEdit* edText2;
  QCheckBox* cbSwitch;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TCryptPwdDialog : public QDialog {
  Q_OBJECT
public:
  explicit TCryptPwdDialog(QWidget* parent = nullptr);
  bool Execute(const QString& title, const QString& prompt, QString& pwd, int minLen);
  void done(int result) override;

  QLabel* laPrompt;
  QLineEdit* edPwd;
  QLineEdit* edRepeat;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  int FMinLen = 0;
};

class TPhDirDialog : public QDialog {
  Q_OBJECT
public:
  explicit TPhDirDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, const QString& caption, QString& dir);

  QLabel* laHint;
  QLineEdit* edFolder;
  QToolButton* bbPlaceholder;
  QToolButton* bbDirMode;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void bbPlaceholderClick();
  void bbDirModeClick();
};

class TTimeCompareDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTimeCompareDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, bool bottomPos, bool isBackup, bool noSzComp, int& mode, int& diff,
               bool& dlSt);

  QGroupBox* gbMode;
  QRadioButton* rbNewer;
  QRadioButton* rbExact;
  QRadioButton* rbTimeSize;
  QRadioButton* rbSizeOnly;
  TRangeEdit* edDiff;
  QCheckBox* cbDlSt;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// ---- wrappers

bool EditAccount(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm, bool show,
                 int minLen);
bool EditMemoCommaText(const QPoint& pos, const QString& title, const QString& desc, QString& text);
bool EditMemoText(const QPoint& pos, const QString& title, const QString& desc, QString& text);
bool EditStringWithSuffix(const QPoint& pos, const QString& title, const QString& desc, const QString& suffix,
                          QString& text);
bool EditString(const QPoint& pos, const QString& title, const QString& desc, QString& text);
bool InputText(const QPoint& pos, const QString& title, const QString& desc, QString& text);
// The password as UTF-8, so that it decrypts the same on every system.
bool InputCryptPassword(const QString& title, const QString& prompt, QByteArray& pwd, int minLen);
bool SelectSourceDirectory(const QPoint& pos, const QString& caption, QString& dir);
bool EditFileCompare(const QPoint& pos, bool bottomPos, bool isBackup, bool noSzComp, int& mode, int& diff,
                     bool& dlSt);
bool EditTimeTolerance(const QPoint& pos, int& diff, bool& dlSt);
