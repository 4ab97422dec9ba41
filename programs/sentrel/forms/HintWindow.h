#pragma once
// The watchdog's hint window: a text with the icon of its kind and a Close
// button, shown without blocking (the monitoring goes on meanwhile), closed
// by the button or, with a delay, by itself. Used for the warning that a
// destination has been missing for a while. GUI thread.

#include "foundation/MsgTypes.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TfrmShowHint : public QDialog {
  Q_OBJECT
public:
  explicit TfrmShowHint(QWidget* parent = nullptr);

  // Nothing for an empty hint. mtCustom shows no icon; delay in seconds
  // (0: stays until closed). pos: a top-left corner, or MainFormCenter.
  void Execute(const QPoint& pos, TMsgDlgType type, const QString& title, const QString& hint, int delay);

  QLabel* imgIcon;
  QLabel* stInfo;
  QPushButton* btClose;
  QTimer* Timer;
};

// Shows the hint in the program's one hint window, made at the first call.
void ShowHintWindow(const QPoint& pos, TMsgDlgType type, const QString& title, const QString& hint, int delay);
