#pragma once
// The standard message dialog with a set of buttons that can close itself
// after a number of seconds; the windowed form of TimedMessageDialog
// (foundation/MessageBoxes.h).
//
// While it waits for its time-out the dialog is not modal, so the caller's
// other windows keep working. Closing by itself it answers with its default
// button when it shows it, else with Cancel, No or Close. GUI thread only.

#include "foundation/MsgTypes.h"

#include <QHash>
#include <QMessageBox>

class TTimedMessageDialog : public QMessageBox {
  Q_OBJECT
public:
  TTimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                      TMsgDlgBtn defaultButton, const QPoint& pos, TDefaultMonitor monitor, QWidget* parent = nullptr);

  TModalResult ResultOf(QAbstractButton* button) const;
  TModalResult TimeoutResult() const { return FTimeoutResult; }

signals:
  void TimedOut();

public slots:
  // Ends the wait as if the time had run out.
  void TimeOut();

protected:
  void showEvent(QShowEvent* event) override;

private:
  QHash<QAbstractButton*, TModalResult> FResults;
  TModalResult FTimeoutResult;
  QPoint FPos;
  TDefaultMonitor FMonitor;
};

TModalResult ShowTimedMessageDialog(const QString& title, const QString& msg, TMsgDlgType dlgType,
                                    TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, const QPoint& pos,
                                    int delay, TDefaultMonitor monitor);
