#pragma once
// The menu of the tray icon: the program's header, "Start backups" with
// the slots, the restore, verification and cleanup dialogs, the end
// actions, the logs and help, the icon style, the utilities, the update
// check, the reset of the program's windows and quitting.
//
// Items whose command belongs to the main menu trigger that menu's action
// (found by its object name when the menu opens); an item whose action does
// not exist is disabled. GUI thread only.

#include "main/TrayState.h"

#include <QMenu>
#include <QVector>

class QActionGroup;
class TBuMainForm;

class TTrayMenu : public QMenu {
  Q_OBJECT
public:
  explicit TTrayMenu(TBuMainForm& form);

  // "Start backups" as the model says.
  void SetStartItems(const TStartMenuModel& model);
  void ClearStartItems();
  void CheckIconStyle(TTrayIconStyle style);
  // Enables the items bound to main-menu actions that exist; done each time
  // the menu opens.
  void UpdateBoundItems();

  // The items' captions in the language in use; again on a switch.
  void RetranslateTexts();

  QMenu* itStartBackup;

private:
  struct TBoundItem {
    QAction* Item;
    const char* ActionName;
  };

  void AddHeader();
  void AddTaskDialogs();
  void AddEndActions();
  void AddShowMenu();
  void AddIconStyles();
  void AddUtilities();
  QAction* AddBound(QMenu* menu, const char* caption, const char* actionName);
  // item captioned with the translation of msgid, now and after a switch.
  QAction* Caption(QAction* item, const char* msgid);

  TBuMainForm& FForm;
  QActionGroup* FIconStyles = nullptr;
  QVector<TBoundItem> FBound;
  QVector<QAction*> FTaskDialogItems;
  QVector<QPair<QAction*, const char*>> FCaptions;
};
