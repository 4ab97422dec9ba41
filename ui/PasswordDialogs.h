#pragma once
// The two password questions of the suite.
//
// TPasswordDialog asks for an existing password: a prompt, a masked field
// with a paste button, an optional Skip and an optional choice of the AES
// key depth. TNewPwdDialog asks for a new one: a masked field, an optional
// repeat field, an optional button that unmasks both, a minimum length and a
// quality bar (GetPasswordStrength).
//
// Passwords stay in memory: they are never logged, kept in a history or
// stored by the dialogs, and the fields are emptied when a question ends.
// The paste button reads the clipboard only when the user presses it. The
// byte forms ("Ansi") hand the password on as UTF-8, so every character of
// it counts. Without windows (unattended runs) no dialog is shown and every
// question counts as cancelled. GUI thread only.

#include "foundation/MsgTypes.h"

#include <QByteArray>
#include <QDialog>
#include <QPoint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The key-mode numbers of the AES file cipher.
inline constexpr int EncModeAuto = 0, EncMode128 = 1, EncMode256 = 3;

class TPasswordDialog : public QDialog {
  Q_OBJECT
public:
  explicit TPasswordDialog(QWidget* parent = nullptr);

  // mrOk (pwd and, with enc, encMode set), mrYes for skip, else mrCancel;
  // pwd and encMode change only on OK.
  TModalResult Execute(const QPoint& pos, const QString& title, const QString& prompt, bool skip, bool enc,
                       QString& pwd, int& encMode);

  QLabel* lblPrompt;
  QLabel* Label1;
  QLineEdit* edtPwd;
  QToolButton* bbPaste;
  QGroupBox* gbEncrypt;
  QRadioButton* rbEncAuto;
  QRadioButton* rbEnc128;
  QRadioButton* rbEnc256;
  QPushButton* btnSkip;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void bbPasteClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The strength of a password as a bar from red through yellow to green,
// filled up to the percentage, with the number on it.
class TQualityBar : public QWidget {
  Q_OBJECT
public:
  explicit TQualityBar(QWidget* parent = nullptr);
  int Percent() const { return FPercent; }
  void SetPercent(int percent);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int FPercent = 0;
};

class TNewPwdDialog : public QDialog {
  Q_OBJECT
public:
  explicit TNewPwdDialog(QWidget* parent = nullptr);

  // True on OK, with pwd the new password. With confirm, OK closes only
  // when both fields agree and the password is empty or at least minLen
  // long; without it only that length rule holds. With show the fields
  // start with pwd and a button unmasks them.
  bool Execute(const QPoint& pos, const QString& title, QString& pwd, bool confirm, bool show, int minLen);

  QLabel* lbPwd;
  QLineEdit* edtPwd;
  QToolButton* btnShow;
  QLabel* lbRepPwd;
  QLineEdit* edtRepPwd;
  QLabel* Label1;
  TQualityBar* imgBar;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void edtPwdExit();
  void btnShowClick();
  void done(int result) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowQuality(const QString& text, bool minLenInForce);
  bool CloseQuery();

  bool FConf = false;
  int FMinLen = 0;
};

// Wrappers: each question on a dialog of its own.
TModalResult InputPasswordEx(const QPoint& pos, const QString& title, const QString& prompt, bool showSkip, bool enc,
                             QString& pwd, int& encMode);
// The byte forms never show the depth choice.
TModalResult InputAnsiPasswordAt(const QPoint& pos, const QString& title, const QString& prompt, bool showSkip,
                                 QByteArray& pwd);
TModalResult InputAnsiPassword(const QString& title, const QString& prompt, bool showSkip, QByteArray& pwd);
bool AskPasswordAt(const QPoint& pos, const QString& title, const QString& prompt, QString& pwd);
bool AskAnsiPasswordAt(const QPoint& pos, const QString& title, const QString& prompt, QByteArray& pwd);

bool InputNewPasswordAt(const QPoint& pos, const QString& title, QString& pwd, bool confirm, bool show, int minLen);
bool InputNewPassword(const QString& title, QString& pwd, bool confirm, bool show, int minLen);
// Starts from an empty field whatever pwd holds.
bool InputNewAnsiPasswordAt(const QPoint& pos, const QString& title, QByteArray& pwd, bool confirm, bool show,
                            int minLen);
bool InputNewAnsiPassword(const QString& title, QByteArray& pwd, bool confirm, bool show, int minLen);
// No repeat field, no unmask button, at least 8 characters.
bool QueryNewPasswordAt(const QPoint& pos, const QString& title, QString& pwd);
bool QueryNewAnsiPasswordAt(const QPoint& pos, const QString& title, QByteArray& pwd);
