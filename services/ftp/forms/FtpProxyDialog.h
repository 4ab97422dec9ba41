#pragma once
// TFtpProxyDialog: the FTP proxy of a task's connection settings: the
// connection method, server, port and account. The password is masked
// unless the caller offers "Show password" and the user ticks it.
// GUI thread only.

#include "services/ftp/FtpParams.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

class TFtpProxyDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFtpProxyDialog(QWidget* parent = nullptr);

  // Fills the fields from proxyPar; on OK stores them back (true).
  bool Execute(TFtpProxyParams& proxyPar, bool showPwd);

  // The error box of a wrong port (the dialog stays open).
  std::function<void(const QString& text)> ShowError;

  QButtonGroup* rgMethod;
  QLineEdit* edProxy;
  QLineEdit* edtPort;
  QLineEdit* edUser;
  QLineEdit* edProxyPwd;
  QCheckBox* cbShowPwd;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void OKBtnClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};
