/*
 * Shows short texts in a dialog that does not block its caller. ShowHintWindow keeps one window
 * for the whole program and passes each hint to Execute, which replaces the title, icon, text and
 * countdown of the hint before it. The button and the timer both end in close(), which only hides
 * the shared window, so the next hint finds it ready.
 */
#include "programs/sentrel/forms/HintWindow.h"

#include "foundation/LangUtils.h"
#include "foundation/MsgTypes.h"
#include "ui/DialogKit.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int IconSize = 32;

}  // namespace

TfrmShowHint::TfrmShowHint(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      imgIcon(new QLabel(this)),
      stInfo(new QLabel(this)),
      btClose(new QPushButton(QStringLiteral("Close"), this)),
      Timer(new QTimer(this))
{
  setObjectName(QStringLiteral("frmShowHint"));
  setWindowTitle(QStringLiteral("Show text"));
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setFixedSize(IconSize, IconSize);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  // The caller's text comes translated.
  stInfo->setProperty("tn_notranslate", true);
  // Plain text keeps characters such as < and & in a hint from being read as markup.
  stInfo->setTextFormat(Qt::PlainText);
  stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setDefault(true);
  Timer->setSingleShot(true);
  auto* text = new QHBoxLayout;
  text->addWidget(imgIcon, 0, Qt::AlignTop);
  text->addWidget(stInfo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btClose);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(text, 1);
  layout->addLayout(buttons);
  // Ties the dialog to the size its layout asks for, so it grows and shrinks with each new text.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(btClose, &QPushButton::clicked, this, &QDialog::close);
  connect(Timer, &QTimer::timeout, this, &QDialog::close);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs, DialogsDomain);
}

void TfrmShowHint::Execute(const QPoint& pos, TMsgDlgType type, const QString& title, const QString& hint, int delay)
{
  // An empty hint leaves a window already on screen, and its countdown, untouched.
  if (hint.isEmpty())
    return;
  setWindowTitle(title);
  const bool icon = type != TMsgDlgType::mtCustom;
  imgIcon->setVisible(icon);
  if (icon)
    imgIcon->setPixmap(MsgKindIcon(style(), int(type)).pixmap(IconSize, IconSize));
  stInfo->setText(hint);
  // As wide as the text, but never narrower than the button with its margins.
  stInfo->setMinimumSize(GetMultiLineTextSize(hint, stInfo->font()));
  // A countdown left from an earlier hint would otherwise close this one early, even one with
  // delay 0 that is to stay.
  Timer->stop();
  if (delay > 0) {
    Timer->setInterval(delay * 1000);
    Timer->start();
  }
  adjustSize();
  SetFormPosition(this, pos, false, TDefaultMonitor::dmMainForm);
  show();
  raise();
}

void ShowHintWindow(const QPoint& pos, TMsgDlgType type, const QString& title, const QString& hint, int delay)
{
  // The window has no parent; the pointer turns null once it is deleted, and the next call then
  // makes a new one.
  static QPointer<TfrmShowHint> window;
  if (!window) {
    window = new TfrmShowHint;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
  }
  window->Execute(pos, type, title, hint, delay);
}
