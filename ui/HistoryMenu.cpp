/*
 * Lets a history list drive a QMenu: items are appended and removed at the end, positions count
 * all actions of the menu, and a click is passed to the list as such a position. The menu is held
 * by a guarded pointer, so after its destruction the methods find null and do nothing.
 */
#include "ui/HistoryMenu.h"

#include "ui/MenuKeys.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

TQtHistoryMenu::TQtHistoryMenu(THistoryList& list, QMenu* menu) : FList(list), FMenu(menu) {}

int TQtHistoryMenu::Count() const
{
  return FMenu ? static_cast<int>(FMenu->actions().size()) : 0;
}

THistoryMenuItem TQtHistoryMenu::Item(int index) const
{
  THistoryMenuItem item;
  if (!FMenu || index < 0 || index >= Count())
    return item;
  const QAction* a = FMenu->actions().at(index);
  item.Caption = a->text();
  item.Separator = a->isSeparator();
  item.Checked = a->isChecked();
  item.Radio = a->actionGroup() && a->actionGroup()->isExclusive();
  item.GroupIndex = item.Radio ? THistoryList::MenuGroupIndex : 0;
  return item;
}

void TQtHistoryMenu::Append(const THistoryMenuItem& item)
{
  if (!FMenu)
    return;
  if (item.Separator) {
    FMenu->addSeparator();
    return;
  }
  QAction* a = FMenu->addAction(item.Caption);
  MarkPlainItem(a);
  if (item.Radio) {
    // One group, made with the first radio item and owned by the menu, keeps the check marks
    // exclusive.
    if (!FGroup)
      FGroup = new QActionGroup(FMenu);
    a->setCheckable(true);
    FGroup->addAction(a);
  }
  a->setChecked(item.Checked);
  QMenu* menu = FMenu;
  QObject::connect(a, &QAction::triggered, menu, [this, menu, a] {
    // Looked up at click time, since the position may have changed after the item was added. With
    // two other actions ahead, the first entry reports 2.
    const int index = static_cast<int>(menu->actions().indexOf(a));
    if (index >= 0)
      FList.ItemClick(this, index);
  });
}

void TQtHistoryMenu::RemoveLast()
{
  if (!FMenu || FMenu->actions().isEmpty())
    return;
  QAction* a = FMenu->actions().last();
  // Taken out at once, so Count() drops now even though the object is freed later.
  FMenu->removeAction(a);
  if (a->parent() == FMenu)
    a->deleteLater();
}

void TQtHistoryMenu::SetChecked(int index, bool checked)
{
  if (FMenu && index >= 0 && index < Count())
    FMenu->actions().at(index)->setChecked(checked);
}

void SetHistoryMenu(THistoryList& list, QMenu* menu)
{
  list.SetMenu(menu ? std::make_unique<TQtHistoryMenu>(list, menu) : nullptr);
}

void SetHistoryMenu2(THistoryList& list, QMenu* menu)
{
  list.SetMenu2(menu ? std::make_unique<TQtHistoryMenu>(list, menu) : nullptr);
}
