#pragma once
// The task editor's left panel: the commands on the task file (new, open,
// recent, save, save as), those that hand the task on (time schedule, task
// scheduler, shortcut, log) and closing the editor. The panel owns its
// buttons; the form hears which command was chosen and says which are on.
//
// GUI thread only.

#include <QHash>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;

enum class TTaskCommand { New, Open, Save, SaveAs, TimeSchedule, Scheduler, Shortcut, ShowLog, Close };

class TTaskCommandPanel : public QWidget {
  Q_OBJECT
public:
  explicit TTaskCommandPanel(QWidget* parent);

  // As a click on the command's button: nothing while the command is off.
  void Run(TTaskCommand command);
  void SetCommandEnabled(TTaskCommand command, bool enabled);
  // A corner of the command's button on the screen, where its questions open.
  QPoint ScreenCorner(TTaskCommand command, Qt::Corner corner) const;
  // The task files the "Recent" menu offers, asked for when it opens.
  std::function<QStringList()> RecentTasks;

signals:
  void CommandChosen(TTaskCommand command);
  void RecentTaskChosen(const QString& fileName);

private:
  QHash<TTaskCommand, QAbstractButton*> FButtons;
};
