/*
 * Builds one small dialog from shared kit helpers and runs it as a blocking question. Execute
 * fills the fields, waits in exec() and turns the number that ended the dialog into a
 * TModalResult; the buttons and keyPressEvent supply that number through done() or reject().
 * LoadFromIni stores the ini names, and the destructor writes the combo history back under them. A
 * caller that wants the history therefore loads it before Execute; InputLogon does without.
 */
#include "ui/LogonDialog.h"

#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "ui/DialogKit.h"
#include "ui/ListControls.h"
#include "ui/WindowUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TLogonDialog::TLogonDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      laNotice(new QLabel(this)),
      Label1(KitBoldLabel(QStringLiteral("User name:"), this)),
      cbName(new QComboBox(this)),
      lbPwd(KitBoldLabel(QStringLiteral("Password:"), this)),
      PwdEdit(new QLineEdit(this)),
      SkipBtn(new QPushButton(QStringLiteral("&Skip"), this)),
      OKBtn(new QPushButton(QStringLiteral("Logon"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("LogonDialog"));
  setWindowTitle(QStringLiteral("Connect to"));
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  laNotice->setObjectName(QStringLiteral("laNotice"));
  laNotice->setTextFormat(Qt::PlainText);
  laNotice->setWordWrap(true);
  laNotice->setMinimumWidth(320);
  laNotice->setProperty("tn_notranslate", true);  // the caller's text comes translated
  cbName->setObjectName(QStringLiteral("cbName"));
  cbName->setToolTip(QStringLiteral("User name"));
  cbName->setMaxVisibleItems(10);
  SetComboStyle(cbName, TComboStyle::csSimple);
  PwdEdit->setObjectName(QStringLiteral("PwdEdit"));
  PwdEdit->setEchoMode(QLineEdit::Password);
  Label1->setBuddy(cbName);
  lbPwd->setBuddy(PwdEdit);
  // Buttons in a QDialog are auto-default, so a focused Skip or Cancel would answer Enter; with
  // that off, Enter means Logon there too.
  for (QPushButton* b : {SkipBtn, OKBtn, CancelBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(cbName, 0, 1);
  fields->addWidget(lbPwd, 1, 0);
  fields->addWidget(PwdEdit, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SkipBtn);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laNotice);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  // The window follows its size hint, so it shrinks or grows when Execute hides Skip or sets a
  // longer notice.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(SkipBtn, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrIgnore)); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrOk)); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops, DialogsDomain);
  laNotice->setFocusPolicy(Qt::TabFocus);  // the explanation is in the tab order
}

TLogonDialog::~TLogonDialog()
{
  SaveKitComboHistory(FIniName, FSection, cbName);
}

void TLogonDialog::LoadFromIni(const QString& iniName, const QString& iniSection)
{
  FIniName = iniName;
  FSection = iniSection;
  LoadComboHistory(iniName, iniSection, cbName, -1, false);
}

TModalResult TLogonDialog::Execute(const QString& titel, const QString& hinweis, bool showSkip, QString& user,
                                   QString& pwd)
{
  if (!KitDialogMayShow(titel))
    return TModalResult::mrCancel;
  setWindowTitle(titel);
  laNotice->setText(hinweis);
  cbName->setEditText(user);
  PwdEdit->clear();
  SkipBtn->setVisible(showSkip);
  SetFormPosition(this, MainFormCenter, false);
  (user.isEmpty() ? static_cast<QWidget*>(cbName) : PwdEdit)->setFocus();
  const int code = exec();
  // reject() ends exec() with 0, as does closing the window; the other codes come from done() and
  // already are TModalResult numbers.
  const TModalResult r = code == 0 ? TModalResult::mrCancel : TModalResult(code);
  if (r == TModalResult::mrOk) {
    user = cbName->currentText();
    pwd = PwdEdit->text();
    // Only a confirmed name enters the list that the destructor may save later.
    UpdateComboMru(cbName, user);
  }
  // Runs after pwd has its copy, and for each answer, so a dialog that lives on does not keep the
  // password in its widget.
  PwdEdit->clear();
  return r;
}

void TLogonDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape) {
    // Skip is the only cancel button: without it Esc does nothing.
    if (SkipBtn->isVisible())
      SkipBtn->click();
    // Returning without the base call matters, since QDialog would reject the dialog on Esc.
    return;
  }
  // F11 in a password field without a tooltip shows the field's label, not its content; with a
  // tooltip the key goes on to HandleKitHintKey.
  if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier && focusWidget() == PwdEdit &&
      PwdEdit->toolTip().isEmpty()) {
    ShowMessageByType(lbPwd->text(), TMsgDialogType::mdtCustom);
    return;
  }
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

TModalResult InputLogon(const QString& titel, const QString& hinweis, bool showSkip, QString& user, QString& pwd)
{
  TLogonDialog dlg(MainForm());
  return dlg.Execute(titel, hinweis, showSkip, user, pwd);
}
