#pragma once
// Clicks and keys as the window system delivers them: through the window
// that holds the widget, so that a window blocked by a modal one ignores
// them as it does for a user. (QTest's widget overloads hand the event to
// the widget directly and so reach even a blocked window.)

#include <QTest>
#include <QWidget>
#include <QWindow>

inline void ClickAsUser(QWidget* widget)
{
  QWidget* top = widget->window();
  QWindow* window = top->windowHandle();
  if (!window) {
    QTest::mouseClick(widget, Qt::LeftButton);
    return;
  }
  const QPoint pos = widget->mapTo(top, widget->rect().center());
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pos);
}
