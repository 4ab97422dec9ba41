#pragma once
// A QMenu as the menu of a history list (foundation/HistoryList.h): the
// list adds its entry items as actions at the end of the menu, radio items
// in one exclusive group, and a triggered action reports to the list's
// ItemClick. When the menu is destroyed first, the adapter does nothing.
// GUI thread only.

#include "foundation/HistoryList.h"

#include <QPointer>

class QActionGroup;
class QMenu;

class TQtHistoryMenu : public THistoryMenu {
public:
  TQtHistoryMenu(THistoryList& list, QMenu* menu);
  QMenu* Widget() const { return FMenu; }

  int Count() const override;
  THistoryMenuItem Item(int index) const override;
  void Append(const THistoryMenuItem& item) override;
  // Actions the menu owns are freed (later, so that one may remove the
  // action whose click is being handled); others are only taken out.
  void RemoveLast() override;
  void SetChecked(int index, bool checked) override;

private:
  THistoryList& FList;
  QPointer<QMenu> FMenu;
  QPointer<QActionGroup> FGroup;
};

// Shows the list's entries in menu (nullptr: in no menu), after the
// actions the menu holds already.
void SetHistoryMenu(THistoryList& list, QMenu* menu);
// The second menu, filled with copies at the next change of the list.
void SetHistoryMenu2(THistoryList& list, QMenu* menu);
