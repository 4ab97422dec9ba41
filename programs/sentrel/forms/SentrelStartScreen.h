#pragma once
// The watchdog's start screen, shown for a moment after a forced start into
// the notification area so the user sees that monitoring began: the
// program's name, what it does and its version, on a frameless window of
// fixed size in the middle of the primary screen. GUI thread only.

#include <QWidget>

class QLabel;

namespace sentrel {

class TStartScreen : public QWidget {
  Q_OBJECT
public:
  explicit TStartScreen(QWidget* parent = nullptr);
  // Shows the version, without taking the focus.
  void ShowMsg(const QString& versInfo);

  QLabel* lblVers;
};

}  // namespace sentrel
