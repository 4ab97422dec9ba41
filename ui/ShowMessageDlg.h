#pragma once
// The one message window of the suite.
//
// TShowMsgDialog shows a message with the icon, title and buttons of its
// kind (the rules are in foundation/MessageBoxes.h, which also declares the
// wrappers ErrorMessage, ConfirmMessage and the others). Each call shows a
// box of its own, created for the call and freed after it. A program with
// windows installs TWindowMessagePresenter at start (UseWindowMessages);
// until then, and in unattended runs, the wrappers answer without a window.
// GUI thread only.

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"

#include <QDialog>

class QIcon;
class QLabel;
class QStyle;
class QPushButton;
class QTimer;

class TShowMsgDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowMsgDialog(QWidget* parent = nullptr);

  // Shows the box modally; mrNone at once for an empty hint.
  TModalResult Execute(const QPoint& pos, const QString& hint, int delay, TMsgDialogType dlgType,
                       TMsgDlgBtn defaultButton, TDefaultMonitor monitor);

  QLabel* imgIcon;
  QLabel* stInfo;
  QPushButton* btClose;
  QPushButton* btCenter;
  QPushButton* btLeft;
  QTimer* Timer;

public slots:
  // The box closes by itself.
  void TimerTimer();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

private:
  void SetButton(QPushButton* button, const TMsgButtonSpec& spec, bool isDefault);
  void FormShow();
  void Finish(TModalResult result);

  bool FRunTimer = false;
  TMsgDialogType FDlgType = TMsgDialogType::mdtInformation;
  QString FCaption;
  TMsgBoxLayout FLayout;
};

class TWindowMessagePresenter : public TMessagePresenter {
public:
  TModalResult ShowMessageBox(const QPoint& pos, const QString& hint, int delay, TMsgDialogType type,
                              TMsgDlgBtn defaultButton, TDefaultMonitor monitor) override;
  TModalResult TimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType type,
                                  TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                  int delay, TDefaultMonitor monitor) override;
};

// The icon of a kind: 0 warning, 1 error, 2 information, 3 question; none else.
QIcon MsgKindIcon(const QStyle* style, int iconIndex);

// Installs the windowed presenter (true) or the unattended one (false).
void UseWindowMessages(bool windows);
// True while the windowed presenter is installed. The kit's dialogs follow
// the message boxes: without it they are never shown and answer Cancel.
bool WindowMessagesInUse();

// The standard behaviour of the kit's dialogs on F11: the hint of the
// focused control in a notice that closes by itself.
void ShowFocusedControlHint(QWidget* form);
