#pragma once
// Clicks and keys as the window system delivers them: through the window
// that holds the widget, so that a window blocked by a modal one ignores
// them as it does for a user. (QTest's widget overloads hand the event to
// the widget directly and so reach even a blocked window.)

#include <QMenu>
#include <QTest>
#include <QTimer>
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

// Right-clicks widget and picks the item named text of the menu its context
// menu runs (QMenu::exec) with the arrow keys and Return, as a user does.
inline void PickFromContextMenu(QWidget* widget, QMenu* menu, const QString& text)
{
  QTimer::singleShot(0, menu, [menu, text] {
    for (int i = 0; i < menu->actions().size(); ++i) {
      QTest::keyClick(menu, Qt::Key_Down);
      if (menu->activeAction() && menu->activeAction()->text() == text)
        break;
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  emit widget->customContextMenuRequested(QPoint(2, 2));
}
