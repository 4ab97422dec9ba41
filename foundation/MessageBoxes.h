#pragma once
// The message boxes of the suite without their window: kinds, buttons and
// results, the rules that decide what a box shows and answers, and the
// presenter through which every program shows them.
//
// All texts are translated by the caller; the box adds only the standard
// titles and button captions (domain "RTL"). A text may carry its title in
// front of the first "|".
//
// The presenter in use is the unattended one until a program installs the
// windowed one (ui/ShowMessageDlg.h): unattended runs log the text and take
// the answer a box gives when nobody is there to press a key, and never wait.
// GUI thread only, except the unattended presenter, which any thread may use.

#include "foundation/MsgTypes.h"

#include <QPoint>
#include <QSize>
#include <QString>

// Where a box is placed: centred on the main form, centred on the screen,
// or any other point as its top-left corner.
inline constexpr QPoint MainFormCenter{-1, -1};
inline constexpr QPoint ScreenCenter{-1, 0};

// ------------------------------------------------------------------ rules

// What a button stands for; it picks the glyph.
enum class TMsgGlyph { None, Close, Cancel, Yes, No, Retry };

struct TMsgButtonSpec {
  bool Visible = false;
  const char* Caption = "";  // msgid in the domain "RTL"
  TModalResult Result = TModalResult::mrNone;
  TMsgGlyph Glyph = TMsgGlyph::None;
};

enum class TMsgSlot { None, Left, Center, Close };

// What a box of a kind shows: three buttons from left to right (btClose is
// always the cancel button), the default button and the icon.
struct TMsgBoxLayout {
  TMsgButtonSpec Left, Center, Close;
  TMsgSlot Default = TMsgSlot::None;
  int IconIndex = 4;  // 0 warning, 1 error, 2 information, 3 question, 4 none
  const TMsgButtonSpec& Button(TMsgSlot slot) const;
};

TMsgBoxLayout MsgBoxLayout(TMsgDialogType type, TMsgDlgBtn defaultButton);
// "Warning", "Error", "Information", "Confirm" for the icon index (msgid in
// "RTL"); empty for none.
const char* StandardTitle(int iconIndex);

struct TTitledText {
  QString Title;
  QString Message;
};
// Everything before the first "|" is the title; without a bar the title is empty.
TTitledText SplitTitle(const QString& hint);
// A text that is shown whole, bars and all: an empty title in front when it
// holds a "|" (a list of characters, a name from outside).
QString UntitledText(const QString& text);

// The box closes by itself: for mdtCustom and for a positive delay.
bool MsgBoxRunsTimer(TMsgDialogType type, int delay);
// The time after which it does, in ms: delay seconds, or for a notice
// without a delay 120 ms per character of the message + 2000 ms; 0 when it
// does not close by itself.
int MsgBoxAutoCloseMs(TMsgDialogType type, int delay, const QString& message);

enum class TMsgKey { Enter, Escape, CloseBox, F11, Other };
// The result of a key on the box while no button has the focus; mrNone when
// the key leaves the box open. A box that closes by itself closes on any key
// with mrCancel; F11 and the close box give mrCancel; Esc presses btClose;
// Enter presses the default button.
TModalResult MsgBoxKeyResult(const TMsgBoxLayout& layout, bool runsTimer, TMsgKey key);
// The result of a box that closed by itself.
inline constexpr TModalResult MsgBoxTimeoutResult = TModalResult::mrCancel;
// What an unattended run answers: the default button, else btClose, else mrCancel.
TModalResult MsgBoxUnattendedResult(const TMsgBoxLayout& layout);

// Design sizes of the box at 96 pixels per inch, scaled for the monitor.
struct TMsgBoxMetrics {
  int InfoLeft = 45, InfoTop = 15, IconHeight = 32;
  int LeftWidth = 87, CenterWidth = 87, CloseWidth = 112, CloseHeight = 32;
};
TMsgBoxMetrics ScaledMsgBoxMetrics(int ppi);
struct TMsgBoxSize {
  QSize Client;
  int TextWidth = 0;
  int TextHeight = 0;
};
// The client size for a message whose text needs textSize (widest line,
// lines × line height).
TMsgBoxSize MsgBoxClientSize(const TMsgBoxMetrics& m, TMsgDialogType type, QSize textSize);

// The default button of a timed dialog without one: OK, else Yes, else Retry.
TMsgDlgBtn TimedDefaultButton(TMsgDlgButtons buttons);
TModalResult ButtonResult(TMsgDlgBtn button);
// A timed dialog that closes by itself answers with its default button when
// it shows it, else with Cancel, No or Close (the first it shows), else mrCancel.
TModalResult TimedDialogTimeoutResult(TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);

// -------------------------------------------------------------- presenter

class TMessagePresenter {
public:
  virtual ~TMessagePresenter() = default;
  // Shows the suite's message box; the result of the button, key or time-out.
  virtual TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay,
                                      TMsgDialogType type, TMsgDlgBtn defaultButton,
                                      TDefaultMonitor monitor) = 0;
  // The standard message dialog with a button set; with a positive delay it
  // closes by itself after that many seconds.
  virtual TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType type,
                                          TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                                          const QPoint& pos, int delay, TDefaultMonitor monitor) = 0;
};

// Logs each text (category "tarnwick.messages") and answers at once.
class TUnattendedPresenter : public TMessagePresenter {
public:
  TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType type,
                              TMsgDlgBtn defaultButton, TDefaultMonitor monitor) override;
  TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType type,
                                  TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                  int delay, TDefaultMonitor monitor) override;
};

// The presenter in use; nullptr installs the unattended one again. The
// caller keeps ownership and keeps it alive while it is installed.
TMessagePresenter& MessagePresenter();
void SetMessagePresenter(TMessagePresenter* presenter);

// ---------------------------------------------------------------- wrappers
// Each shows one box through the presenter. "At" forms take the place and
// the monitor; the others centre on the main form of the active monitor.

TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType dlgType,
                            TMsgDlgBtn defaultButton, TDefaultMonitor monitor);
TModalResult ShowMessageByType(const QString& hint, TMsgDialogType dlgType);
TModalResult ErrorMessage(const QString& hint, int delay = 0);
TModalResult ErrorMessageAt(const QPoint& pos, const QString& hint, TDefaultMonitor monitor);
TModalResult InfoMessage(const QString& hint, int delay = 0);
TModalResult InfoMessageAt(const QPoint& pos, const QString& hint, TDefaultMonitor monitor);
bool ConfirmMessage(const QString& hint);
bool ConfirmMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor);
// True when the user cancelled.
bool ConfirmCancelMessage(const QString& hint);
bool ConfirmErrorMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor);
bool ConfirmRetryMessage(const QString& hint);
bool ConfirmRetryMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor);
TModalResult ConfirmYesNoMessageAt(const QPoint& pos, const QString& hint, TMsgDlgBtn defaultButton, TDefaultMonitor monitor);

TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType dlgType,
                                TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                int delay, TDefaultMonitor monitor);
TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType dlgType,
                                TMsgDlgButtons buttons, const QPoint& pos, int delay, TDefaultMonitor monitor);
TModalResult ErrorDialogAt(const QPoint& pos, const QString& title, const QString& msg, TDefaultMonitor monitor);
TModalResult ErrorDialog(const QString& title, const QString& msg, TDefaultMonitor monitor);
