/*
 * Edits the proxy settings of an FTP connection in a modal dialog. Execute copies the settings
 * into the fields, runs the dialog and writes them back only after OK, so a cancel leaves the
 * caller's settings untouched. OKBtnClick stands between the button and accept() and lets only a
 * usable port through, which is why Execute can convert the port afterwards without a check of its
 * own.
 */
#include "services/ftp/forms/FtpProxyDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/forms/FtpDialog.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFtpProxyDialog::TFtpProxyDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("FtpProxyDialog"));
  setWindowTitle(DomainText("dialogs", "FTP proxy server options"));
  ShowError = [](const QString& text) { ErrorMessage(text); };
  auto* top = new QVBoxLayout(this);
  auto* methods = new QGroupBox(DomainText("dialogs", "Connection method"));
  auto* m = new QVBoxLayout(methods);
  rgMethod = new QButtonGroup(this);
  int id = 0;
  // The position of a caption is its button id, and Execute stores id + 1 as the mode. The
  // captions must therefore keep the order of the TFtpProxyType values; moving one would make it
  // select another method.
  for (const char* caption : {"Send command USER user@hostname", "Send command SITE (with logon)", "Send command OPEN",
                              "USER user@firewalluser@hostname", "Transparent",
                              "USER hostuserID@hostname firewallUsername"}) {
    auto* b = new QRadioButton(DomainText("dialogs", caption));
    b->setObjectName(QStringLiteral("rbMethod%1").arg(id));
    rgMethod->addButton(b, id++);
    m->addWidget(b);
  }
  top->addWidget(methods);
  auto* grid = new QGridLayout;
  edProxy = new QLineEdit;
  edProxy->setObjectName(QStringLiteral("edProxy"));
  edtPort = new QLineEdit;
  edtPort->setObjectName(QStringLiteral("edtPort"));
  edtPort->setMaximumWidth(70);
  edUser = new QLineEdit;
  edUser->setObjectName(QStringLiteral("edUser"));
  edProxyPwd = new QLineEdit;
  edProxyPwd->setObjectName(QStringLiteral("edProxyPwd"));
  edProxyPwd->setEchoMode(QLineEdit::Password);
  cbShowPwd = new QCheckBox(DomainText("dialogs", "Show password"));
  cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
  grid->addWidget(new QLabel(DomainText("dialogs", "Server name:")), 0, 0);
  grid->addWidget(edProxy, 0, 1);
  grid->addWidget(new QLabel(DomainText("dialogs", "Port:")), 0, 2);
  grid->addWidget(edtPort, 0, 3);
  grid->addWidget(new QLabel(DomainText("dialogs", "User name:")), 1, 0);
  grid->addWidget(edUser, 1, 1, 1, 3);
  grid->addWidget(new QLabel(DomainText("dialogs", "Password:")), 2, 0);
  grid->addWidget(edProxyPwd, 2, 1, 1, 3);
  grid->addWidget(cbShowPwd, 3, 1, 1, 3);
  top->addLayout(grid);
  OKBtn = new QPushButton(DomainText("dialogs", "OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(DomainText("dialogs", "Cancel"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  top->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  connect(OKBtn, &QPushButton::clicked, this, &TFtpProxyDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Reacts to toggled rather than clicked, so the change made by Execute in code also switches the
  // echo mode.
  connect(cbShowPwd, &QCheckBox::toggled, this,
          [this](bool on) { edProxyPwd->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
}

bool TFtpProxyDialog::Execute(TFtpProxyParams& proxyPar, bool showPwd)
{
  cbShowPwd->setVisible(showPwd);
  // Masks the password again if an earlier run of the same dialog left the box ticked.
  cbShowPwd->setChecked(false);
  edProxy->setText(proxyPar.Server);
  edtPort->setText(QString::number(proxyPar.Port));
  edUser->setText(proxyPar.Username);
  edProxyPwd->setText(proxyPar.Password);
  // Reverses the id + 1 used for storing: mode value 3 selects button 2 and is stored as 3 again.
  // fpcmNone has no button and is shown as the first one, so OK then stores mode value 1.
  const int method = proxyPar.Mode == TFtpProxyType::fpcmNone ? 0 : int(proxyPar.Mode) - 1;
  // The bounds keep an unknown mode value from asking for a button that does not exist, where
  // button() returns null; a value of 9 selects button 5.
  rgMethod->button(qBound(0, method, 5))->setChecked(true);
  edProxy->setFocus();
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  if (exec() != QDialog::Accepted)
    return false;
  proxyPar.Server = edProxy->text().trimmed();
  proxyPar.Port = edtPort->text().trimmed().toInt();
  proxyPar.Username = edUser->text().trimmed();
  // The password is taken exactly as typed, while the other texts are trimmed, because blanks at
  // its ends may belong to it.
  proxyPar.Password = edProxyPwd->text();
  proxyPar.Mode = TFtpProxyType(rgMethod->checkedId() + 1);
  return true;
}

void TFtpProxyDialog::OKBtnClick()
{
  bool ok = false;
  const int port = edtPort->text().trimmed().toInt(&ok);
  // An empty field or "21a" fails the conversion, and 65536 fails the range; 0 passes. Returning
  // before accept() keeps the dialog open with what the user has typed.
  if (!ok || port < 0 || port > 65535) {
    if (ShowError)
      ShowError(SafeFormat(DomainText("dialogs", "Invalid port number (%s)"), {edtPort->text()}));
    edtPort->setFocus();
    return;
  }
  accept();
}

void TFtpProxyDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, true))
    QDialog::keyPressEvent(event);
}

bool EditFtpProxy(TFtpProxyParams& proxy, bool showPwd, QWidget* parent)
{
  TFtpProxyDialog dialog(parent ? parent : QApplication::activeWindow());
  return dialog.Execute(proxy, showPwd);
}
