/*
 * Shows a caption beside a button whose menu comes from outside: SetCommandMenu attaches it, and
 * PopUpCommandMenu opens it from code.
 */
#include "editor/TaskTitleBar.h"

#include "editor/NamedControls.h"
#include "foundation/Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

using namespace NamedControls;

TTaskTitleBar::TTaskTitleBar(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("paTop"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  FCaption = Named(new QLabel(this), "laTaskName");
  QFont f = FCaption->font();
  f.setBold(true);
  // Relative to the font the label starts with: 10 points become 12.
  f.setPointSizeF(f.pointSizeF() * 1.2);
  FCaption->setFont(f);
  FMenuButton = Tool(this, "sbMenu", QStringLiteral("≡"), _("Menu"));
  FMenuButton->setPopupMode(QToolButton::InstantPopup);
  l->addWidget(FCaption, 1);
  l->addWidget(FMenuButton);
}

void TTaskTitleBar::SetCaption(const QString& caption, const QString& hint)
{
  FCaption->setText(caption);
  FCaption->setToolTip(hint);
}

QString TTaskTitleBar::Caption() const
{
  return FCaption->text();
}

void TTaskTitleBar::SetCommandMenu(QMenu* menu)
{
  // A QToolButton does not take ownership of its menu, so the caller has to keep it alive.
  FMenuButton->setMenu(menu);
}

void TTaskTitleBar::PopUpCommandMenu()
{
  // Needs a menu from SetCommandMenu first.
  FMenuButton->menu()->popup(FMenuButton->mapToGlobal(QPoint(FMenuButton->width(), FMenuButton->height())));
}
