/*
 * Shows a message box with a chosen set of buttons and answers with a TModalResult, if wanted
 * after a time limit. The constructor turns ButtonTable into push buttons and records the result
 * of each in FResults; ShowTimedMessageDialog runs the box and looks the clicked button up there.
 * With a delay, a timer calls TimeOut, whose signal closes the box, and the result worked out in
 * the constructor is returned instead.
 */
#include "ui/MsgDialogs.h"

#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

struct TButtonInfo {
  TMsgDlgBtn Button;
  const char* Caption;  // msgid in "RTL"
  QMessageBox::ButtonRole Role;
};

const TButtonInfo ButtonTable[] = {
    {TMsgDlgBtn::mbYes, N_RTL("&Yes"), QMessageBox::YesRole},
    {TMsgDlgBtn::mbNo, N_RTL("&No"), QMessageBox::NoRole},
    {TMsgDlgBtn::mbOK, N_RTL("OK"), QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbCancel, N_RTL("Cancel"), QMessageBox::RejectRole},
    {TMsgDlgBtn::mbAbort, N_RTL("&Abort"), QMessageBox::RejectRole},
    {TMsgDlgBtn::mbRetry, N_RTL("&Retry"), QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbIgnore, N_RTL("&Ignore"), QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbAll, N_RTL("&All"), QMessageBox::YesRole},
    {TMsgDlgBtn::mbNoToAll, N_RTL("N&o to All"), QMessageBox::NoRole},
    {TMsgDlgBtn::mbYesToAll, N_RTL("Yes to &All"), QMessageBox::YesRole},
    {TMsgDlgBtn::mbHelp, N_RTL("&Help"), QMessageBox::HelpRole},
    {TMsgDlgBtn::mbClose, N_RTL("&Close"), QMessageBox::RejectRole},
};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
  switch (type) {
  case TMsgDlgType::mtWarning: return QMessageBox::Warning;
  case TMsgDlgType::mtError: return QMessageBox::Critical;
  case TMsgDlgType::mtInformation: return QMessageBox::Information;
  case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
  case TMsgDlgType::mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

QString StandardCaption(TMsgDlgType type)
{
  switch (type) {
  case TMsgDlgType::mtWarning: return RtlText(N_RTL("Warning"));
  case TMsgDlgType::mtError: return RtlText(N_RTL("Error"));
  case TMsgDlgType::mtInformation: return RtlText(N_RTL("Information"));
  case TMsgDlgType::mtConfirmation: return RtlText(N_RTL("Confirm"));
  case TMsgDlgType::mtCustom: break;
  }
  return QApplication::applicationDisplayName();
}

}  // namespace

TTimedMessageDialog::TTimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType type,
                                         TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                         TDefaultMonitor monitor, QWidget* parent)
    : QMessageBox(parent), FTimeoutResult(TimedDialogTimeoutResult(buttons, defaultButton)), FPos(pos), FMonitor(monitor)
{
  setObjectName(QStringLiteral("TimedMessageDialog"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setIcon(IconOf(type));
  setTextFormat(Qt::PlainText);
  // The caption is the caller's title, else the one SplitTitle finds in msg, else the standard one
  // for the type; the text shown is t.Message in all three cases.
  const TTitledText t = SplitTitle(msg);
  const QString caption = !title.isEmpty() ? title : t.Title;
  setText(t.Message);
  setWindowTitle(caption.isEmpty() ? StandardCaption(type) : caption);
  QAbstractButton* escape = nullptr;
  for (const TButtonInfo& b : ButtonTable) {
    if (!buttons.Contains(b.Button))
      continue;
    QPushButton* pb = addButton(RtlText(b.Caption), b.Role);
    // Buttons added by text have no standard button code, so the pointer is the key by which
    // ResultOf finds the answer.
    FResults.insert(pb, ButtonResult(b.Button));
    if (b.Button == defaultButton)
      setDefaultButton(pb);
    if (!escape && (b.Button == TMsgDlgBtn::mbCancel || b.Button == TMsgDlgBtn::mbNo || b.Button == TMsgDlgBtn::mbClose))
      escape = pb;
  }
  // Without one of these buttons QMessageBox looks for an escape button itself, such as a sole OK.
  if (escape)
    setEscapeButton(escape);
  // A title wider than the box widens it.
  const int need = QFontMetrics(font()).horizontalAdvance(windowTitle()) + 50;
  // Depends on QMessageBox using a QGridLayout; with another layout the box is just not widened. A
  // title 300 pixels wide asks for 350 across all columns.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

TModalResult TTimedMessageDialog::ResultOf(QAbstractButton* button) const
{
  // A null button, as when the box ended without a click, gives mrCancel.
  return FResults.value(button, TModalResult::mrCancel);
}

// Only emits: the box closes because ShowTimedMessageDialog connects the signal, which it does
// when delay is above 0.
void TTimedMessageDialog::TimeOut()
{
  emit TimedOut();
}

void TTimedMessageDialog::showEvent(QShowEvent* event)
{
  // The base goes first, as QMessageBox settles its size there and the placing below needs it.
  QMessageBox::showEvent(event);
  // ScreenCenter and MainFormCenter are marker values; other points are taken as coordinates, and
  // FMonitor then plays no part.
  if (FPos == ScreenCenter || FPos == MainFormCenter) {
    SetFormPosition(this, FPos, false, FMonitor);
  } else {
    int left = FPos.x(), top = FPos.y();
    FitToWorkArea(left, top, frameGeometry().width(), frameGeometry().height());
    move(left, top);
  }
}

TModalResult ShowTimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType dlgType,
                                    TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                    int delay, TDefaultMonitor monitor)
{
  QWidget* parent = MessageOwner();
  // The parent can be destroyed while exec() runs and take the box with it; the QPointer then
  // turns null.
  QPointer<TTimedMessageDialog> dlg = new TTimedMessageDialog(title, msg, dlgType, buttons, defaultButton, pos, monitor, parent);
  // Taken now, since it must still be at hand if the box is gone after exec().
  TModalResult result = dlg->TimeoutResult();
  // A box with a delay closes itself then and answers its time-out result.
  bool timedOut = false;
  QTimer timer;
  if (delay > 0) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, dlg, &TTimedMessageDialog::TimeOut);
    QObject::connect(dlg, &TTimedMessageDialog::TimedOut, dlg, [&timedOut, box = dlg.data()] {
      timedOut = true;
      box->done(QDialog::Rejected);
    });
    timer.start(delay * 1000);
  }
  dlg->exec();
  if (dlg && !timedOut)
    result = dlg->ResultOf(dlg->clickedButton());
  delete dlg.data();
  return result;
}
