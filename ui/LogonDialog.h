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

#include "foundation/MsgTypes.h"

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

  // mrOk ("Logon": user and pwd set, user first in the list), mrIgnore
  // (Skip) or mrCancel; user and pwd change only on OK.
  TModalResult Execute(const QString& titel, const QString& hinweis, bool showSkip, QString& user, QString& pwd);
  void LoadFromIni(const QString& iniName, const QString& iniSection);

  QLabel* laNotice;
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
TModalResult InputLogon(const QString& titel, const QString& hinweis, bool showSkip, QString& user, QString& pwd);
