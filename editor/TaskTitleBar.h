#pragma once
// The task editor's top bar: the task's name in large type and the button
// that opens the form's command menu.
//
// GUI thread only.

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

class TTaskTitleBar : public QWidget {
  Q_OBJECT
public:
  explicit TTaskTitleBar(QWidget* parent);

  void SetCaption(const QString& caption, const QString& hint);
  QString Caption() const;
  // The menu the button opens; the form fills it with its commands.
  void SetCommandMenu(QMenu* menu);
  // Opens that menu at the button's lower right corner.
  void PopUpCommandMenu();

private:
  QLabel* FCaption;
  QToolButton* FMenuButton;
};
