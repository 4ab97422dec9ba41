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
  bool Execute(const QString& Title, const QString& Hint, QString& Username, QString& Pwd, bool Confirm, bool Show,
               int MinLen);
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
  bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool CommaText, QString& AText);

  QLabel* laDesc;
  QPlainTextEdit* meText;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TInputStringDialog : public QDialog {
  Q_OBJECT
public:
  explicit TInputStringDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Suffix, QString& AText);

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
  bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc1, const QString& Desc2,
               const QString& SwDesc, QString& AText, QString& BText, TSwitchMode& TSw);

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
  bool Execute(const QString& Title, const QString& Prompt, QString& Pwd, int MinLen);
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
  bool Execute(const QPoint& APos, const QString& ACaption, QString& Dir);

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
  bool Execute(const QPoint& Pos, bool BottomPos, bool IsBackup, bool NoSzComp, int& AMode, int& ADiff,
               bool& ADlSt);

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

bool EditAccount(const QString& Title, const QString& Hint, QString& Username, QString& Pwd, bool Confirm, bool Show,
                 int MinLen);
bool EditMemoCommaText(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
bool EditMemoText(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
bool EditStringWithSuffix(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Suffix,
                          QString& AText);
bool EditString(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
bool InputText(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
// The password as UTF-8, so that it decrypts the same on every system.
bool InputCryptPassword(const QString& Title, const QString& Prompt, QByteArray& Pwd, int MinLen);
bool SelectSourceDirectory(const QPoint& APos, const QString& ACaption, QString& Dir);
bool EditFileCompare(const QPoint& Pos, bool BottomPos, bool IsBackup, bool NoSzComp, int& AMode, int& ADiff,
                     bool& ADlSt);
bool EditTimeTolerance(const QPoint& Pos, int& ADiff, bool& ADlSt);
