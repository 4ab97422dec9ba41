/*
 * Decides what each kind of message box shows and answers, and hands every request to the
 * presenter in use. A kind and a default button become a layout, and the rules for keys and
 * unattended answers read only that layout. The convenience wrappers fix the kind, place and
 * default, and some turn the answer into a bool. All of them end in ShowMessageBox or
 * TimedMessageDialog, which call the presenter on the application's thread and wait for it. The
 * one piece of changing state is the presenter pointer, where null stands for the unattended
 * presenter.
 */
#include "foundation/MessageBoxes.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>

namespace {

using enum TModalResult;

constexpr TMsgButtonSpec Button(const char* caption, TModalResult result, TMsgGlyph glyph)
{
  return TMsgButtonSpec{true, caption, result, glyph};
}

const TMsgButtonSpec CloseButton = Button(N_RTL("&Close"), mrCancel, TMsgGlyph::Close);
const TMsgButtonSpec CancelButton = Button(N_RTL("Cancel"), mrCancel, TMsgGlyph::Cancel);
const TMsgButtonSpec YesButton = Button(N_RTL("&Yes"), mrYes, TMsgGlyph::Yes);
const TMsgButtonSpec NoButton = Button(N_RTL("&No"), mrNo, TMsgGlyph::No);

TUnattendedPresenter gUnattended;
std::atomic<TMessagePresenter*> gPresenter{nullptr};

// The names stand in the order of TMsgDialogType, so a kind appended there needs an entry here
// too, or the index runs past the table.
const char* KindName(TMsgDialogType type)
{
  static const char* const names[] = {"information", "warning", "error", "confirm", "confirm error",
                                      "confirm retry", "confirm cancel", "confirm yes/no", "notice"};
  return names[static_cast<int>(type)];
}

}  // namespace

// The result refers into this layout and must not outlive it. TMsgSlot::None gives a shared empty
// button, invisible and with mrNone, so callers need no null test.
const TMsgButtonSpec& TMsgBoxLayout::Button(TMsgSlot slot) const
{
  static const TMsgButtonSpec none;
  switch (slot) {
  case TMsgSlot::Left: return Left;
  case TMsgSlot::Center: return Center;
  case TMsgSlot::Close: return Close;
  case TMsgSlot::None: break;
  }
  return none;
}

// The default button counts only when the kind shows it; otherwise Default stays None and Enter
// does nothing. mdtConfirmRetry with mbYes, for example, has no default. The three one-button
// kinds ignore def.
TMsgBoxLayout MsgBoxLayout(TMsgDialogType type, TMsgDlgBtn def)
{
  using enum TMsgDialogType;
  using enum TMsgDlgBtn;
  TMsgBoxLayout l;
  switch (type) {
  case mdtInformation:
  case mdtWarning:
  case mdtError:
    l.Close = CloseButton;
    l.Default = TMsgSlot::Close;
    // The index also picks the title in StandardTitle, so the two must keep the same order.
    l.IconIndex = type == mdtInformation ? 2 : type == mdtWarning ? 0 : 1;
    break;
  case mdtConfirm:
    l.Center = YesButton;
    l.Close = NoButton;
    l.Default = def == mbYes ? TMsgSlot::Center : def == mbNo ? TMsgSlot::Close : TMsgSlot::None;
    l.IconIndex = 3;
    break;
  case mdtConfirmError:
    // Its "Yes" answers mrOk, which its callers test for.
    l.Center = ::Button(N_RTL("&Yes"), mrOk, TMsgGlyph::Yes);
    l.Close = CancelButton;
    l.Default = def == mbYes ? TMsgSlot::Center : TMsgSlot::None;
    l.IconIndex = 1;
    break;
  case mdtConfirmRetry:
    l.Center = ::Button(N_RTL("&Retry"), mrRetry, TMsgGlyph::Retry);
    l.Close = CancelButton;
    l.Default = def == mbRetry ? TMsgSlot::Center : TMsgSlot::None;
    l.IconIndex = 1;
    break;
  case mdtConfirmCancel:
    l.Center = YesButton;
    l.Close = CancelButton;
    l.Default = def == mbYes ? TMsgSlot::Center : TMsgSlot::None;
    l.IconIndex = 3;
    break;
  // The only kind that uses the left slot. "No" sits in the centre here but in the Close slot for
  // mdtConfirm, so mbNo maps to a different slot in each.
  case mdtConfirmYesNo:
    l.Left = YesButton;
    l.Center = NoButton;
    l.Close = CancelButton;
    l.Default = def == mbYes ? TMsgSlot::Left : def == mbNo ? TMsgSlot::Center : TMsgSlot::None;
    l.IconIndex = 3;
    break;
  // A notice has no buttons, no default and icon 4, hence no standard title; unattended it answers
  // mrCancel.
  case mdtCustom:
    break;
  }
  return l;
}

const char* StandardTitle(int iconIndex)
{
  static const char* const titles[] = {N_RTL("Warning"), N_RTL("Error"), N_RTL("Information"), N_RTL("Confirm")};
  return iconIndex >= 0 && iconIndex < 4 ? titles[iconIndex] : "";
}

TTitledText SplitTitle(const QString& hint)
{
  // Only the first bar splits: "A|B|C" gives the title "A" and the message "B|C".
  const qsizetype bar = hint.indexOf(u'|');
  if (bar < 0)
    return {QString(), hint};
  return {hint.left(bar), hint.mid(bar + 1)};
}

QString UntitledText(const QString& text)
{
  // "a|b" becomes "|a|b", which SplitTitle takes apart into an empty title and the whole "a|b".
  return text.contains(u'|') ? u'|' + text : text;
}

bool MsgBoxRunsTimer(TMsgDialogType type, int delay)
{
  return type == TMsgDialogType::mdtCustom || delay > 0;
}

int MsgBoxAutoCloseMs(TMsgDialogType type, int delay, const QString& message)
{
  if (!MsgBoxRunsTimer(type, delay))
    return 0;
  // The product is formed in 64 bits and capped at the largest int, so a huge delay cannot wrap to
  // a negative time. A delay of 5 gives 5000 ms.
  if (delay > 0)
    return static_cast<int>(std::min<qint64>(qint64(delay) * 1000, 0x7FFFFFFF));
  // Reached only by a notice without a positive delay. 50 characters give 50 * 120 + 2000 = 8000
  // ms.
  return static_cast<int>(std::min<qint64>(message.size() * qint64(120) + 2000, 0x7FFFFFFF));
}

TModalResult MsgBoxKeyResult(const TMsgBoxLayout& layout, bool runsTimer, TMsgKey key)
{
  // This test has to come first: on a timed mdtConfirm box Enter would otherwise answer mrYes
  // instead of closing it with mrCancel.
  if (key == TMsgKey::CloseBox || key == TMsgKey::F11 || runsTimer)
    return mrCancel;
  if (key == TMsgKey::Escape)
    return layout.Close.Visible ? layout.Close.Result : mrNone;
  if (key == TMsgKey::Enter && layout.Default != TMsgSlot::None)
    return layout.Button(layout.Default).Result;
  return mrNone;
}

// A mdtConfirm box without a usable default thus answers mrNo, the result of its Close slot.
TModalResult MsgBoxUnattendedResult(const TMsgBoxLayout& layout)
{
  if (layout.Default != TMsgSlot::None)
    return layout.Button(layout.Default).Result;
  return layout.Close.Visible ? layout.Close.Result : mrCancel;
}

TMsgBoxMetrics ScaledMsgBoxMetrics(int ppi)
{
  const auto s = [ppi](int v) { return MulDiv(v, ppi, 96); };
  const TMsgBoxMetrics d;
  // The values are matched by position, so their order must follow the fields of TMsgBoxMetrics.
  // At 144 pixels per inch a height of 32 becomes 48.
  return TMsgBoxMetrics{s(d.InfoLeft), s(d.InfoTop), s(d.IconHeight), s(d.LeftWidth),
                        s(d.CenterWidth), s(d.CloseWidth), s(d.CloseHeight)};
}

// The text area is never narrower than the row of buttons nor lower than the icon. At 96 pixels
// per inch a mdtConfirm text of 300 x 20 gets 300 x 47, as 15 + 32 exceeds 20, and the client size
// is 30 + 45 + 300 = 375 by 45 + 47 + 32 = 124.
TMsgBoxSize MsgBoxClientSize(const TMsgBoxMetrics& m, TMsgDialogType type, QSize textSize)
{
  int w0 = m.CenterWidth + m.CloseWidth;
  if (type == TMsgDialogType::mdtConfirmYesNo)
    w0 += m.LeftWidth;
  const int h0 = type == TMsgDialogType::mdtCustom ? 2 * m.InfoTop : m.InfoTop + m.IconHeight;
  TMsgBoxSize r;
  r.TextWidth = std::max(w0, textSize.width());
  r.TextHeight = std::max(h0, textSize.height());
  r.Client = QSize(2 * m.InfoTop + m.InfoLeft + r.TextWidth, 3 * m.InfoTop + r.TextHeight + m.CloseHeight);
  return r;
}

TMsgDlgBtn TimedDefaultButton(TMsgDlgButtons buttons)
{
  if (buttons.Contains(TMsgDlgBtn::mbOK))
    return TMsgDlgBtn::mbOK;
  if (buttons.Contains(TMsgDlgBtn::mbYes))
    return TMsgDlgBtn::mbYes;
  // Returned even when the set has no Retry button; TimedDialogTimeoutResult checks the set before
  // it uses the default.
  return TMsgDlgBtn::mbRetry;
}

TModalResult ButtonResult(TMsgDlgBtn button)
{
  using enum TMsgDlgBtn;
  switch (button) {
  case mbYes: return mrYes;
  case mbNo: return mrNo;
  case mbOK: return mrOk;
  case mbCancel: return mrCancel;
  case mbAbort: return mrAbort;
  case mbRetry: return mrRetry;
  case mbIgnore: return mrIgnore;
  case mbAll: return mrAll;
  case mbNoToAll: return mrNoToAll;
  case mbYesToAll: return mrYesToAll;
  case mbClose: return mrClose;
  // Help has no result of its own, which is why TimedDialogTimeoutResult also tests for mrNone.
  case mbHelp: break;
  }
  return mrNone;
}

// {mbYes, mbNo} with the default mbRetry answers mrNo: Retry is not shown, Cancel is not in the
// set, and No comes next.
TModalResult TimedDialogTimeoutResult(TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
  if (buttons.Contains(defaultButton) && ButtonResult(defaultButton) != mrNone)
    return ButtonResult(defaultButton);
  for (TMsgDlgBtn b : {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbClose})
    if (buttons.Contains(b))
      return ButtonResult(b);
  return mrCancel;
}

// -------------------------------------------------------------- presenters

TModalResult TUnattendedPresenter::ShowMessageBox(const QPoint&, const QString& hint, int, TMsgDialogType type,
                                                  TMsgDlgBtn defaultButton, TDefaultMonitor)
{
  if (hint.isEmpty())
    return mrNone;
  const TTitledText t = SplitTitle(hint);
  // The delay plays no part: a timed box is answered here with its default button, not with the
  // time-out's mrCancel.
  const TModalResult r = MsgBoxUnattendedResult(MsgBoxLayout(type, defaultButton));
  qCInfo(lcMessages).noquote() << KindName(type) << (t.Title.isEmpty() ? QString() : t.Title + u':')
                               << t.Message << "-> answer" << static_cast<int>(r);
  return r;
}

TModalResult TUnattendedPresenter::TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType,
                                                      TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                                                      const QPoint&, int, TDefaultMonitor)
{
  // The time-out answer is taken at once, whether or not the dialog had a delay.
  const TModalResult r = TimedDialogTimeoutResult(buttons, defaultButton);
  qCInfo(lcMessages).noquote() << "dialog" << (title.isEmpty() ? QString() : title + u':') << msg
                               << "-> answer" << static_cast<int>(r);
  return r;
}

TMessagePresenter& MessagePresenter()
{
  // The pointer is loaded once, so a presenter removed by another thread between the test and the
  // use cannot leave a null here.
  TMessagePresenter* p = gPresenter.load();
  return p ? *p : gUnattended;
}

// Does not wait for a box that is still open, so the former presenter must stay alive until its
// running calls return.
void SetMessagePresenter(TMessagePresenter* presenter)
{
  gPresenter.store(presenter);
}

// ---------------------------------------------------------------- wrappers

namespace {
using enum TMsgDialogType;
using enum TMsgDlgBtn;
constexpr TDefaultMonitor Active = TDefaultMonitor::dmActiveForm;

// A box asked for on a run's thread is shown by the GUI thread, which owns
// every window; the run's thread waits for the answer.
void OnPresenterThread(const std::function<void()>& show)
{
  // Without an application, or already on its thread, the call is made directly; a blocking queued
  // call to the own thread would never return. From another thread the application's thread must
  // be processing events, and must not itself be waiting for the caller.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread())
    show();
  else
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}
}  // namespace

TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType dlgType,
                            TMsgDlgBtn defaultButton, TDefaultMonitor monitor)
{
  if (hint.isEmpty())
    return mrNone;
  TModalResult result = mrNone;
  // The presenter is looked up inside the call, on the thread that shows the box. Capturing by
  // reference is sound because the call blocks until the box has answered.
  OnPresenterThread([&] { result = MessagePresenter().ShowMessageBox(pos, hint, delay, dlgType, defaultButton, monitor); });
  return result;
}

TModalResult ShowMessageByType(const QString& hint, TMsgDialogType dlgType)
{
  return ShowMessageBox(MainFormCenter, hint, 0, dlgType, mbYes, Active);
}

TModalResult ErrorMessage(const QString& hint, int delay)
{
  // The default passed has no effect: this kind has one button, Close, which answers mrCancel.
  return ShowMessageBox(MainFormCenter, hint, delay, mdtError, mbYes, Active);
}

TModalResult ErrorMessageAt(const QPoint& pos, const QString& hint, TDefaultMonitor monitor)
{
  return ShowMessageBox(pos, hint, 0, mdtError, mbCancel, monitor);
}

TModalResult InfoMessage(const QString& hint, int delay)
{
  return ShowMessageBox(MainFormCenter, hint, delay, mdtInformation, mbYes, Active);
}

TModalResult InfoMessageAt(const QPoint& pos, const QString& hint, TDefaultMonitor monitor)
{
  return ShowMessageBox(pos, hint, 0, mdtInformation, mbCancel, monitor);
}

// An unattended run answers Yes here, so this returns true without anyone being asked.
bool ConfirmMessage(const QString& hint)
{
  return ShowMessageBox(MainFormCenter, hint, 0, mdtConfirm, mbYes, Active) == mrYes;
}

bool ConfirmMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor)
{
  return ShowMessageBox(pos, hint, 0, mdtConfirm, defaultButton, monitor) == mrYes;
}

// Unattended the default Yes is taken, so this returns false and the caller goes on.
bool ConfirmCancelMessage(const QString& hint)
{
  return ShowMessageBox(MainFormCenter, hint, 0, mdtConfirmCancel, mbYes, Active) == mrCancel;
}

bool ConfirmErrorMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor)
{
  // The Yes button of this kind answers mrOk, so a comparison with mrYes would never hold.
  return ShowMessageBox(pos, hint, 0, mdtConfirmError, defaultButton, monitor) == mrOk;
}

bool ConfirmRetryMessage(const QString& hint)
{
  // mbYes names no button of this kind, so the box has no default and an unattended run gets
  // Cancel, hence false.
  return ShowMessageBox(MainFormCenter, hint, 0, mdtConfirmRetry, mbYes, Active) == mrRetry;
}

// With mbRetry as default an unattended run answers true every time, so a loop around this call
// needs a limit of its own.
bool ConfirmRetryMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor)
{
  return ShowMessageBox(pos, hint, 0, mdtConfirmRetry, defaultButton, monitor) == mrRetry;
}

// The caller must tell three answers apart, so the result is passed on as it is.
TModalResult ConfirmYesNoMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton,
                                   TDefaultMonitor monitor)
{
  return ShowMessageBox(pos, hint, 0, mdtConfirmYesNo, defaultButton, monitor);
}

TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType dlgType,
                                TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                int delay, TDefaultMonitor monitor)
{
  TModalResult result = mrNone;
  OnPresenterThread([&] {
    result = MessagePresenter().TimedMessageDialog(title, msg, dlgType, buttons, defaultButton, pos, delay, monitor);
  });
  return result;
}

TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType dlgType,
                                TMsgDlgButtons buttons, const QPoint& pos, int delay, TDefaultMonitor monitor)
{
  return TimedMessageDialog(title, msg, dlgType, buttons, TimedDefaultButton(buttons), pos, delay, monitor);
}

// OK is the only button and so the default: unattended this answers mrOk, whereas ErrorMessage
// answers mrCancel.
TModalResult ErrorDialogAt(const QPoint& pos, const QString& title, const QString& msg, TDefaultMonitor monitor)
{
  return TimedMessageDialog(title, msg, TMsgDlgType::mtError, {mbOK}, pos, 0, monitor);
}

TModalResult ErrorDialog(const QString& title, const QString& msg, TDefaultMonitor monitor)
{
  return ErrorDialogAt(MainFormCenter, title, msg, monitor);
}
