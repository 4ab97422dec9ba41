/*
 * Builds the tray icon's popup menu once, in the constructor, and passes its clicks on to the main
 * window. Bound items stand for actions of the window, found by object name at the moment they are
 * needed; their enabled state is copied over whenever the menu is about to show. The start items
 * come from a model through SetStartItems, and the task file names are read again when their
 * submenu opens. Fixed texts go through Caption, which records them so that RetranslateTexts can
 * set them again in another language.
 */
#include "main/forms/TrayMenu.h"

#include "foundation/Translation.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/MainMenu.h"
#include "main/forms/TrayIcons.h"
#include "ui/MenuKeys.h"

#include <QActionGroup>

namespace {

struct TEndItem {
  const char* Caption;
  TEndMenuItem Item;
};

const TEndItem StandbyItems[] = {{N_("with backup"), TEndMenuItem::StandbyWithBackup},
                                 {N_("without backup"), TEndMenuItem::StandbyWithoutBackup}};
const TEndItem ShutdownItems[] = {{N_("with backup"), TEndMenuItem::ShutdownWithBackup},
                                  {N_("with backup then hybrid sleep"), TEndMenuItem::ShutdownWithBackupThenHybrid},
                                  {N_("with backup then restart"), TEndMenuItem::ShutdownWithBackupThenRestart},
                                  {N_("without backup"), TEndMenuItem::ShutdownWithoutBackup},
                                  {N_("and allow hybrid sleep"), TEndMenuItem::ShutdownAllowHybrid},
                                  {N_("and restart"), TEndMenuItem::ShutdownAndRestart}};
const TEndItem LogoffItems[] = {{N_("with backup"), TEndMenuItem::LogoffWithBackup},
                                {N_("without backup"), TEndMenuItem::LogoffWithoutBackup}};

// ActionName is the object name AddBound looks up in the window, not a text the user sees.
struct TUtilityItem {
  const char* Caption;
  const char* ActionName;
};

const TUtilityItem Utilities[] = {{N_("Start Backup under different account"), "pmiStartAsUser"},
                                  {N_("Thunderbird mail backup"), "pmiMailBackup"},
                                  {N_("Portable device backup"), "pmiDeviceBackup"},
                                  {N_("Real time backup monitoring"), "pmiRealTimeBackup"}};

}  // namespace

TTrayMenu::TTrayMenu(TBuMainForm& form) : QMenu(&form), FForm(form)
{
  setObjectName(QStringLiteral("pmTaskbar"));
  AddHeader();
  addSeparator();
  itStartBackup = addMenu(QString());
  Caption(itStartBackup->menuAction(), N_("Start backups"));
  itStartBackup->menuAction()->setObjectName(QStringLiteral("itStartBackup"));
  // Greyed until SetStartItems brings a model, which then decides.
  itStartBackup->setEnabled(false);
  AddTaskDialogs();
  addSeparator();
  AddEndActions();
  addSeparator();
  AddShowMenu();
  AddIconStyles();
  AddUtilities();
  addSeparator();
  AddBound(this, N_("Check for update ..."), "pmiCheckUpdate");
  QAction* reset = Caption(addAction(QString(), &FForm, &TBuMainForm::itResetProgramClick), N_("Reset program"));
  reset->setObjectName(QStringLiteral("itResetProgram"));
  QAction* quit = Caption(addAction(QString(), &FForm, [this] { FForm.RunEndMenuItem(TEndMenuItem::QuitProgram); }),
                          N_("Quit program"));
  quit->setObjectName(QStringLiteral("itQuitProgram"));
  addSeparator();
  // Closes the menu, as any item does.
  Caption(addAction(QString()), N_("Cancel"))->setObjectName(QStringLiteral("itCancel"));
  // Enabled states are pulled here, at each opening, so a change in the window's actions needs no
  // call to this menu; an already open menu keeps what it had.
  connect(this, &QMenu::aboutToShow, this, &TTrayMenu::UpdateBoundItems);
  KeepMenuMnemonics(this);
}

// The icon here is fixed to the white style; choosing another tray style does not change it.
void TTrayMenu::AddHeader()
{
  // The window first: the way back from the tray.
  QAction* header = Caption(
      addAction(TrayStyleIcon(TTrayIconStyle::White), QString(), &FForm, &TBuMainForm::itTarnwickClick),
      N_("Show window"));
  header->setObjectName(QStringLiteral("itShowWindow"));
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
}

void TTrayMenu::AddTaskDialogs()
{
  const char* const captions[] = {N_("Restore"), N_("Verify"), N_("Cleanup")};
  const char* const names[] = {"itRestore", "itVerify", "itCleanup"};
  // The tag is the number the window knows the kind by: 1 restore, 2 verify, 3 cleanup. The arrays
  // start at 0, hence tag - 1, and FTaskDialogItems is filled in the same order, which
  // UpdateBoundItems relies on.
  for (int tag = 1; tag <= 3; ++tag) {
    QMenu* sub = addMenu(QString());
    Caption(sub->menuAction(), captions[tag - 1]);
    sub->menuAction()->setObjectName(QString::fromLatin1(names[tag - 1]));
    QAction* open = Caption(sub->addAction(QString(), &FForm, [this, tag] { FForm.OpenTaskDialogFromTray(tag); }),
                            N_("Open dialog ..."));
    open->setObjectName(QString::fromLatin1(names[tag - 1]) + QStringLiteral("Dialog"));
    FTaskDialogItems << open;
    // The page's list after the dialog item, made anew each time the submenu opens.
    QAction* separator = sub->addSeparator();
    connect(sub, &QMenu::aboutToShow, this, [this, sub, separator, tag] {
      // This list is a copy, so deleting actions, which also takes them out of the submenu, does
      // not shift the indexes. With the dialog item at 0 and the separator at 1, deletion starts
      // at 2; on the first opening there is nothing to delete.
      const QList<QAction*> items = sub->actions();
      for (qsizetype i = items.indexOf(separator) + 1; i < items.size(); ++i)
        delete items[i];
      const QStringList names = FForm.ToolTaskNames(tag);
      // With no names the separator would be the last thing in the submenu, so it is hidden.
      separator->setVisible(!names.isEmpty());
      for (const QString& name : names) {
        // The name is captured by value because the list it comes from is gone by the time of the
        // click. It is a name, not a message, so it bypasses Caption and is left alone by
        // RetranslateTexts.
        QAction* item = sub->addAction(name, &FForm, [this, tag, name] { FForm.ToolHistoryClick(tag, name); });
        item->setObjectName(QStringLiteral("itHistory"));
        MarkPlainItem(item);
      }
    });
  }
}

void TTrayMenu::AddEndActions()
{
  // The items parameter is generic because the three tables are arrays of different lengths, and
  // so of different types. Captions such as "with backup" repeat between the groups; only the enum
  // value tells the window which one was meant.
  const auto addGroup = [this](const char* caption, const char* name, const auto& items) {
    QMenu* sub = addMenu(QString());
    Caption(sub->menuAction(), caption);
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    for (const TEndItem& item : items) {
      const TEndMenuItem which = item.Item;
      Caption(sub->addAction(QString(), &FForm, [this, which] { FForm.RunEndMenuItem(which); }), item.Caption);
    }
  };
  addGroup(N_("Standby"), "itStandby", StandbyItems);
  addGroup(N_("Shutdown"), "itShutdown", ShutdownItems);
  addGroup(N_("Logoff"), "itLogoff", LogoffItems);
}

void TTrayMenu::AddShowMenu()
{
  QMenu* show = addMenu(QString());
  Caption(show->menuAction(), N_("Show"));
  show->menuAction()->setObjectName(QStringLiteral("itShow"));
  Caption(show->addAction(QString(), &FForm, &TBuMainForm::ShowLastRunLog), N_("Log file"))
      ->setObjectName(QStringLiteral("itShowLog"));
  AddBound(show, N_("Error log"), "pmiErrorLog");
  AddBound(show, N_("Help"), "pmiHelpOverview");
  AddBound(show, N_("Version info"), "pmiVersion");
}

void TTrayMenu::AddIconStyles()
{
  QMenu* icons = addMenu(QString());
  Caption(icons->menuAction(), N_("Taskbar icon"));
  icons->menuAction()->setObjectName(QStringLiteral("itIcons"));
  FIconStyles = new QActionGroup(this);
  FIconStyles->setExclusive(true);
  const char* const captions[] = {N_("White arrow"), N_("Yellow arrow"), N_("Old-style")};
  const char* const names[] = {"itWhiteIcon", "itYellowIcon", "itOldIcon"};
  // The index is cast straight to the style, so both arrays must follow the order of the enum and
  // have TrayIconStyleCount entries; a new style needs a caption and a name here. CheckIconStyle
  // counts on the same order in the action group.
  for (int i = 0; i < TrayIconStyleCount; ++i) {
    const auto style = static_cast<TTrayIconStyle>(i);
    // Without pictures, so that the radio mark shows the chosen style.
    QAction* item =
        Caption(icons->addAction(QString(), &FForm, [this, style] { FForm.SetTrayIconStyle(style); }), captions[i]);
    item->setObjectName(QString::fromLatin1(names[i]));
    item->setCheckable(true);
    FIconStyles->addAction(item);
  }
}

void TTrayMenu::AddUtilities()
{
  QMenu* utils = addMenu(QString());
  Caption(utils->menuAction(), N_("Utilities"));
  utils->menuAction()->setObjectName(QStringLiteral("itUtilities"));
  AddBound(utils, N_("Configure backup schedules"), "pmiSched");
  QMenu* restore = utils->addMenu(QString());
  Caption(restore->menuAction(), N_("External Restore program"));
  AddBound(restore, N_("Restore files"), "pmiRestoreSingleFiles");
  AddBound(restore, N_("Restore from zip archive"), "pmiRestoreFromZip");
  for (const TUtilityItem& u : Utilities)
    AddBound(utils, u.Caption, u.ActionName);
}

// Takes the untranslated text, since RetranslateTexts has to look it up again later. The item is
// recorded for good, so it must live as long as the menu; items that are deleted and made anew
// must not come through here.
QAction* TTrayMenu::Caption(QAction* item, const char* msgid)
{
  item->setText(_(msgid));
  FCaptions.append({item, msgid});
  return item;
}

void TTrayMenu::RetranslateTexts()
{
  for (const auto& [item, msgid] : FCaptions)
    item->setText(_(msgid));
}

// The item's own name swaps the three letters "pmi" for "it": "pmiCheckUpdate" gives
// "itCheckUpdate". This keeps it from being found in place of the window's action, as the menu is
// itself a child of the window. The lambda keeps only the pointer to actionName, so pass a literal
// or other static text.
QAction* TTrayMenu::AddBound(QMenu* menu, const char* caption, const char* actionName)
{
  QAction* item = Caption(menu->addAction(QString()), caption);
  item->setObjectName(QStringLiteral("it") + QString::fromLatin1(actionName + 3));
  connect(item, &QAction::triggered, &FForm, [this, actionName] {
    if (auto* action = FForm.findChild<QAction*>(QString::fromLatin1(actionName)))
      action->trigger();
  });
  FBound << TBoundItem{item, actionName};
  return item;
}

void TTrayMenu::UpdateBoundItems()
{
  FForm.MainMenu().UpdateCompanionItems();
  for (const TBoundItem& bound : FBound) {
    const QAction* action = FForm.findChild<QAction*>(QString::fromLatin1(bound.ActionName));
    // A name that finds no action leaves the item disabled instead of failing.
    bound.Item->setEnabled(action && action->isEnabled());
  }
  // Index i belongs to tag i + 1, so the third entry asks about tag 3, cleanup. While NewToolTask
  // is unset, all the dialog items are disabled, but the task names below them are not affected.
  for (int i = 0; i < FTaskDialogItems.size(); ++i)
    FTaskDialogItems[i]->setEnabled(bool(FForm.NewToolTask) && TBuMainForm::ToolTaskOffered(i + 1));
}

// Replaces the whole list, so repeated calls do not pile up items. The captions arrive ready for
// display and are not recorded for RetranslateTexts; after a language switch they change only with
// a new model.
void TTrayMenu::SetStartItems(const TStartMenuModel& model)
{
  ClearStartItems();
  itStartBackup->setEnabled(model.Enabled);
  for (const TStartMenuItem& entry : model.Items) {
    QAction* item = itStartBackup->addAction(entry.Caption);
    item->setObjectName(entry.Name);
    item->setData(entry.Tag);
    // The lambda takes a copy of the number, as the model need not outlive this call.
    const int tag = entry.Tag;
    connect(item, &QAction::triggered, &FForm, [this, tag] { FForm.itStartBackupClick(tag); });
  }
}

// Removing the item first makes it vanish from the menu at once, since deleteLater acts only when
// control is back in the event loop. The delay matters if the list is rebuilt from within a click
// on one of these items: that action must still exist while its signal is being handled.
void TTrayMenu::ClearStartItems()
{
  for (QAction* item : itStartBackup->actions()) {
    itStartBackup->removeAction(item);
    item->deleteLater();
  }
}

// Only moves the radio mark: setChecked does not emit triggered, so SetTrayIconStyle is not called
// back from here. The exclusive group clears the previous mark, and a value outside the group
// changes nothing.
void TTrayMenu::CheckIconStyle(TTrayIconStyle style)
{
  const QList<QAction*> items = FIconStyles->actions();
  const int index = static_cast<int>(style);
  if (index >= 0 && index < items.size())
    items[index]->setChecked(true);
}
