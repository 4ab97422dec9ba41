#pragma once
// The splash window of the start: the program's version, the copyright
// line and what the start is doing. It closes at the first tick of the
// start timer. GUI thread only.

#include <QWidget>

class QLabel;

class TStartScreen : public QWidget {
  Q_OBJECT
public:
  explicit TStartScreen(QWidget* parent = nullptr);
  void ShowInfo(const QString& version, const QString& copyright, const QString& hint);

private:
  QLabel *laVersion, *laCopyright, *laHint;
};
