#pragma once
// TLogonDialog asks for an account: a user name, typed or chosen from the
// earlier ones, and a password, under the caller's title and explanation,
// with an optional Skip.
//
// The password goes back to the caller in memory only; the dialog never
// logs, stores or lists it, and empties its field when the question ends.
// Only the user names can be kept in an ini section (LoadFromIni; saved
// when the dialog is destroyed). Without windows (unattended runs) the
// dialog is not shown and answers Cancel. GUI thread only.

#include "foundation/MessageBoxes.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TLogonDialog : public QDialog {
  Q_OBJECT
public:
  explicit TLogonDialog(QWidget* parent = nullptr);
  ~TLogonDialog() override;

  // mrOk ("Logon": User and Pwd set, User first in the list), mrIgnore
  // (Skip) or mrCancel; User and Pwd change only on OK.
  TModalResult Execute(const QString& Titel, const QString& Hinweis, bool ShowSkip, QString& User, QString& Pwd);
  void LoadFromIni(const QString& IniName, const QString& IniSection);

  QLabel* laHinweis;
  QLabel* Label1;
  QComboBox* cbName;
  QLabel* lbPwd;
  QLineEdit* PwdEdit;
  QPushButton* SkipBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString FIniName, FSection;
};

// A fresh dialog for one question; the list of names is neither loaded nor saved.
TModalResult InputLogon(const QString& Titel, const QString& Hinweis, bool ShowSkip, QString& User, QString& Pwd);
