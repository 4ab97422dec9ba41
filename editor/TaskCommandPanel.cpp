/*
 * Builds a column of buttons, one for each task command, and turns a click into one signal that
 * carries the command. The constructor fills a hash from command to button; running, enabling and
 * locating a command all go through that hash. The recent tasks sit on a tool button with a menu,
 * which stays outside the hash and reports through a signal of its own.
 */
#include "editor/TaskCommandPanel.h"

#include "editor/NamedControls.h"
#include "foundation/Translation.h"

#include <QMenu>
#include <QVBoxLayout>

using namespace NamedControls;

TTaskCommandPanel::TTaskCommandPanel(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("paLeft"));
  auto* l = new QVBoxLayout(this);
  // The other methods use the pointer they look up directly, so every enumerator of TTaskCommand
  // needs one call of this helper.
  const auto button = [this](TTaskCommand command, QPushButton* b) {
    FButtons.insert(command, b);
    connect(b, &QPushButton::clicked, this, [this, command] { emit CommandChosen(command); });
    return b;
  };
  QPushButton* newTask = button(TTaskCommand::New, Button(this, "NewTaskBtn", _("New"), _("New backup task")));
  QPushButton* open = button(TTaskCommand::Open, Button(this, "LoadTaskBtn", _("Open"), _("Open backup task")));
  auto* recent = Tool(this, "LoadListBtn", _("Recent"), _("Recently opened tasks"));
  auto* recentMenu = Named(new QMenu(recent), "pmFiles");
  recent->setMenu(recentMenu);
  recent->setPopupMode(QToolButton::InstantPopup);
  // The menu is emptied and filled again each time it is about to show, so it offers the tasks
  // known at that moment; without a RecentTasks callback it stays empty.
  connect(recentMenu, &QMenu::aboutToShow, this, [this, recentMenu] {
    recentMenu->clear();
    if (RecentTasks)
      for (const QString& name : RecentTasks())
        recentMenu->addAction(name, this, [this, name] { emit RecentTaskChosen(name); });
  });
  QPushButton* save = button(TTaskCommand::Save, Button(this, "sbSaveTask", _("Save"), _("Save backup task")));
  QPushButton* saveAs = button(TTaskCommand::SaveAs, Button(this, "sbSaveTaskAs", _("Save as"),
                                                            _("Save backup task under another name")));
  QPushButton* schedule = button(TTaskCommand::TimeSchedule, Button(this, "sbAuto", _("Time schedule"),
                                                                    _("Configure backup time schedules")));
  QPushButton* scheduler = button(TTaskCommand::Scheduler, Button(this, "sbScheduler", _("Task Scheduler"),
                                                                  _("Add task to the task scheduler")));
  QPushButton* shortcut = button(TTaskCommand::Shortcut, Button(this, "bbShortcut", _("Shortcut")));
  QPushButton* log = button(TTaskCommand::ShowLog, Button(this, "ProtBtn", _("Show log")));
  QPushButton* close = button(TTaskCommand::Close, Button(this, "bbBack", _("Close")));
  for (QWidget* w : {static_cast<QWidget*>(newTask), static_cast<QWidget*>(open), static_cast<QWidget*>(recent),
                     static_cast<QWidget*>(save), static_cast<QWidget*>(saveAs)})
    l->addWidget(w);
  l->addSpacing(12);
  for (QWidget* w : {schedule, scheduler, shortcut, log})
    l->addWidget(w);
  l->addStretch();
  l->addWidget(close);
  recent->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A tool button has a fixed width by default; Preferred lets it fill the column like the push
  // buttons.
  recent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TTaskCommandPanel::Run(TTaskCommand command)
{
  FButtons.value(command)->click();
}

void TTaskCommandPanel::SetCommandEnabled(TTaskCommand command, bool enabled)
{
  FButtons.value(command)->setEnabled(enabled);
}

QPoint TTaskCommandPanel::ScreenCorner(TTaskCommand command, Qt::Corner corner) const
{
  const QAbstractButton* b = FButtons.value(command);
  // The corner is first an offset within the button: at 80 by 24 pixels, BottomRightCorner gives
  // (80, 24) and TopLeftCorner (0, 0).
  const int x = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner ? b->width() : 0;
  const int y = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner ? b->height() : 0;
  return b->mapToGlobal(QPoint(x, y));
}
