/*
 * Shows a message box and returns the answer of the button, key or timeout that ended it. Execute
 * sets the layout, title and timer interval, FormShow sizes the box, and exec shows it, upon which
 * showEvent starts the timer. Clicks, keys, the close box and the timeout all meet in Finish,
 * whose result travels through done and exec back to Execute. FLayout and FRunTimer, set before
 * exec, decide what a key means. The presenter connects the box to the message wrappers.
 */
#include "ui/ShowMessageDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "ui/FormTranslation.h"
#include "ui/MsgDialogs.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

QIcon GlyphIcon(const QStyle* style, TMsgGlyph glyph)
{
  switch (glyph) {
  case TMsgGlyph::Close: return style->standardIcon(QStyle::SP_DialogCloseButton);
  case TMsgGlyph::Cancel: return style->standardIcon(QStyle::SP_DialogCancelButton);
  case TMsgGlyph::Yes: return style->standardIcon(QStyle::SP_DialogYesButton);
  case TMsgGlyph::No: return style->standardIcon(QStyle::SP_DialogNoButton);
  case TMsgGlyph::Retry: return style->standardIcon(QStyle::SP_BrowserReload);
  case TMsgGlyph::None: break;
  }
  return QIcon();
}

TMsgKey KeyOf(int key)
{
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter: return TMsgKey::Enter;
  case Qt::Key_Escape: return TMsgKey::Escape;
  case Qt::Key_F11: return TMsgKey::F11;
  default: return TMsgKey::Other;
  }
}

// Modifier keys alone do not count as "any key".
bool IsModifierOnly(int key)
{
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
         || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// One object of static lifetime, so the installed pointer stays valid while the program runs;
// WindowMessagesInUse compares against its address.
TWindowMessagePresenter gWindowPresenter;

}  // namespace

TShowMsgDialog::TShowMsgDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
  setObjectName(QStringLiteral("ShowMsgDialog"));
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  stInfo = new QLabel(this);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  stInfo->setTextFormat(Qt::PlainText);
  stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stInfo->setFocusPolicy(Qt::TabFocus);  // screen readers reach the message
  stInfo->setProperty("tn_notranslate", true);  // the message comes translated
  btClose = new QPushButton(this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btCenter = new QPushButton(this);
  btCenter->setObjectName(QStringLiteral("btCenter"));
  btLeft = new QPushButton(this);
  btLeft->setObjectName(QStringLiteral("btLeft"));
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TShowMsgDialog::TimerTimer);

  setTabOrder(stInfo, btClose);
  setTabOrder(btClose, btCenter);
  setTabOrder(btCenter, btLeft);
  // Key preview: the box sees every key before its controls do.
  installEventFilter(this);
  // Filters go on the children made so far; a widget added later would get its keys before the box
  // sees them.
  for (QWidget* w : findChildren<QWidget*>())
    w->installEventFilter(this);
  for (QPushButton* b : {btClose, btCenter, btLeft}) {
    // In a dialog a focused auto-default button takes over the default mark; with this off, the
    // mark stays where SetButton puts it.
    b->setAutoDefault(false);
    // The result is read at the click, since SetButton decides later what each button stands for.
    connect(b, &QPushButton::clicked, this, [this, b] { Finish(TModalResult(b->property("tn_result").toInt())); });
  }
  TranslateComponent(this, DialogsDomain);

  const int ppi = ScreenPpi(ScreenOf(this));
  // Scaled from 96 pixels per inch: at 144 the 16 pixel glyph becomes 24.
  const int glyph = ScalingSwitchedOff() ? 16 : MulDiv(16, ppi, 96);
  for (QPushButton* b : {btClose, btCenter, btLeft})
    b->setIconSize(QSize(glyph, glyph));
}

void TShowMsgDialog::SetButton(QPushButton* button, const TMsgButtonSpec& spec, bool isDefault)
{
  button->setVisible(spec.Visible);
  if (!spec.Visible)
    return;
  button->setText(RtlText(spec.Caption));
  button->setIcon(GlyphIcon(style(), spec.Glyph));
  button->setProperty("tn_result", static_cast<int>(spec.Result));
  button->setDefault(isDefault);
}

// The order matters: FormShow reads FCaption and FDlgType, placing the box follows sizing it, and
// the interval must be set before exec shows the box and showEvent starts the timer.
TModalResult TShowMsgDialog::Execute(const QPoint& pos, const QString& hint, int delay, TMsgDialogType dlgType,
                                     TMsgDlgBtn defaultButton, TDefaultMonitor monitor)
{
  if (hint.isEmpty())
    return TModalResult::mrNone;
  FLayout = MsgBoxLayout(dlgType, defaultButton);
  SetButton(btLeft, FLayout.Left, FLayout.Default == TMsgSlot::Left);
  SetButton(btCenter, FLayout.Center, FLayout.Default == TMsgSlot::Center);
  SetButton(btClose, FLayout.Close, FLayout.Default == TMsgSlot::Close);

  const int iconSize = ScalingSwitchedOff() ? 32 : ScaleForForm(32, this);
  imgIcon->setVisible(dlgType != TMsgDialogType::mdtCustom);
  imgIcon->setPixmap(MsgKindIcon(style(), FLayout.IconIndex).pixmap(iconSize, iconSize));

  const TTitledText t = SplitTitle(hint);
  FRunTimer = MsgBoxRunsTimer(dlgType, delay);
  setWindowTitle(!t.Title.isEmpty() ? t.Title : RtlText(StandardTitle(FLayout.IconIndex)));
  if (FRunTimer)
    Timer->setInterval(MsgBoxAutoCloseMs(dlgType, delay, t.Message));
  FCaption = t.Message;
  FDlgType = dlgType;

  FormShow();
  SetFormPosition(this, pos, false, monitor);
  // The message and not a button has the focus at first, so Enter is answered by MsgBoxKeyResult
  // until the user moves to a button.
  stInfo->setFocus();
  const int result = exec();
  Timer->stop();
  return TModalResult(result);
}

void TShowMsgDialog::FormShow()
{
  const TMsgBoxMetrics m = ScaledMsgBoxMetrics(ScreenPpi(ScreenOf(this)));
  const TMsgBoxSize size = MsgBoxClientSize(m, FDlgType, GetMultiLineTextSize(FCaption, stInfo->font()));
  stInfo->setText(FCaption);
  imgIcon->setGeometry(ScaleForForm(5, this), m.InfoTop, m.IconHeight, m.IconHeight);
  stInfo->setGeometry(m.InfoLeft, m.InfoTop, size.TextWidth, size.TextHeight);
  setFixedSize(size.Client);
  // Buttons 3 pixels apart, 4 from the right and 5 from the bottom edge.
  const int gap = ScaleForForm(3, this);
  // The buttons are placed from the right edge, and a hidden one still takes its room. Unscaled, a
  // client width of 300 and a CloseWidth of 80 put btClose at 216 (300 - 4 - 80), and btCenter
  // ends at 213.
  int right = size.Client.width() - ScaleForForm(4, this);
  const int top = size.Client.height() - ScaleForForm(5, this) - m.CloseHeight;
  btClose->setGeometry(right - m.CloseWidth, top, m.CloseWidth, m.CloseHeight);
  right -= m.CloseWidth + gap;
  btCenter->setGeometry(right - m.CenterWidth, top, m.CenterWidth, m.CloseHeight);
  right -= m.CenterWidth + gap;
  btLeft->setGeometry(right - m.LeftWidth, top, m.LeftWidth, m.CloseHeight);
}

void TShowMsgDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (FRunTimer)
    Timer->start();
  FitFormToWorkArea(this);
}

void TShowMsgDialog::TimerTimer()
{
  Finish(MsgBoxTimeoutResult);
}

// QDialog calls this when the window is closed from its title bar; the override replaces the plain
// Rejected result with one that fits the layout.
void TShowMsgDialog::reject()
{
  // The close box; Esc is handled with the other keys.
  Finish(MsgBoxKeyResult(FLayout, FRunTimer, TMsgKey::CloseBox));
}

// Stopping the timer first keeps a late timeout from ending a box that is already answered.
void TShowMsgDialog::Finish(TModalResult result)
{
  Timer->stop();
  done(static_cast<int>(result));
}

// Returning true swallows the key. A lone modifier passes through, Enter presses a focused button,
// and then MsgBoxKeyResult may close the box. A key without a result goes on to its control, Enter
// and Escape excepted.
bool TShowMsgDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (IsModifierOnly(key->key()))
    return false;
  const TMsgKey k = KeyOf(key->key());
  // Enter on a focused button presses that button.
  auto* focused = qobject_cast<QPushButton*>(focusWidget());
  // While the box runs a timer, Enter skips this branch and is answered by MsgBoxKeyResult even
  // with a button in focus.
  if (!FRunTimer && k == TMsgKey::Enter && focused && focused->isVisible()) {
    focused->click();
    return true;
  }
  const TModalResult r = MsgBoxKeyResult(FLayout, FRunTimer, k);
  if (r != TModalResult::mrNone) {
    Finish(r);
    return true;
  }
  // Passed on, Enter would press the default button and Escape would call reject, through
  // QDialog's own key handling.
  return k == TMsgKey::Enter || k == TMsgKey::Escape;  // nothing else answers them
}

// -------------------------------------------------------------- presenter

TModalResult TWindowMessagePresenter::ShowMessageBox(const QPoint& pos, const QString& hint, int delay,
                                                     TMsgDialogType type, TMsgDlgBtn defaultButton,
                                                     TDefaultMonitor monitor)
{
  if (hint.isEmpty())
    return TModalResult::mrNone;
  QWidget* parent = MessageOwner();
  QPointer<TShowMsgDialog> dlg = new TShowMsgDialog(parent);
  const TModalResult r = dlg->Execute(pos, hint, delay, type, defaultButton, monitor);
  delete dlg.data();
  return r;
}

TModalResult TWindowMessagePresenter::TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType type,
                                                         TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                                                         const QPoint& pos, int delay, TDefaultMonitor monitor)
{
  return ShowTimedMessageDialog(title, msg, type, buttons, defaultButton, pos, delay, monitor);
}

void UseWindowMessages(bool windows)
{
  SetMessagePresenter(windows ? &gWindowPresenter : nullptr);
}

// The position in the array is the number of the kind, so entries cannot be reordered alone, and
// the limit 4 has to follow the array's length.
QIcon MsgKindIcon(const QStyle* style, int iconIndex)
{
  static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                 QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
  return iconIndex >= 0 && iconIndex < 4 ? style->standardIcon(icons[iconIndex]) : QIcon();
}

bool WindowMessagesInUse()
{
  return &MessagePresenter() == &gWindowPresenter;
}

// Without a form, a focused child in it or a tool tip on that child, no notice appears.
void ShowFocusedControlHint(QWidget* form)
{
  const QWidget* w = form ? form->focusWidget() : nullptr;
  if (w && !w->toolTip().isEmpty())
    ShowMessageByType(w->toolTip(), TMsgDialogType::mdtCustom);
}
