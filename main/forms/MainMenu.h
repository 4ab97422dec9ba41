#pragma once
// The two menus of the main window's title row: the main menu (button
// sbMenu) and the utilities menu (button sbUtils) with the companion
// programs and the user's utility programs after them.
//
// Every command is a QAction whose object name is its handler's name
// without "Click" ("pmiErrorLog", "pmiDefPos", ...), so that other menus
// (the tray's) find it with findChild and trigger the same command. The
// user's utilities are the items "miApp00", "miApp01", ... Commands whose
// page is not built are shown disabled.
//
// GUI thread only.

#include "foundation/PreferencesFwd.h"
#include "main/AppList.h"
#include "main/MainMenuCommands.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TBuMainForm;
class TLanguageList;

class TMainMenu : public QObject {
  Q_OBJECT
public:
  explicit TMainMenu(TBuMainForm& form);
  ~TMainMenu() override;

  // The title row: the page title and the two menu buttons at its right end.
  // The title row; beforeButtons (the window's own controls) stands left
  // of the menu buttons.
  QWidget* BuildTitleBar(QWidget* parent, QWidget* beforeButtons = nullptr);

  QMenu* pmMain = nullptr;
  QMenu* pmUtils = nullptr;
  QToolButton* sbMenu = nullptr;
  QToolButton* sbUtils = nullptr;
  QLabel* pnTitle = nullptr;

  // The user's utilities; the menu follows UpdateUtilitiesMenu.
  TAppList& Utilities() { return FApps; }
  void LoadUtilities(const TMemIniFile& ini);
  void SaveUtilities(TMemIniFile& ini) const;
  void UpdateUtilitiesMenu();
  // The companion programs' items: enabled where the program lies beside
  // this one, else disabled, saying that it is not installed. Before the
  // menus show.
  void UpdateCompanionItems();

  // The texts again in the language in use.
  void Retranslate();
  // The context-help entry and its page tag.
  void SetHelpContextItem(const QString& caption, int tag);
  int HelpTag() const { return FHelpTag; }

  // Asks for the age of the logs to delete (the date dialog); unset: a
  // question with the preset date.
  std::function<bool(TDateSelection& selection, const QPoint& pos)> SelectDeletionDate;

  // ---- handlers
  void sbBackupClick();
  void pmiRestoreSingleFilesClick();
  void pmiRestoreFromZipClick();
  void pmiSchedClick();
  void pmiStartAsUserClick();
  void pmiMailBackupClick();
  void pmiDeviceBackupClick();
  void pmiRealTimeBackupClick();
  void pmiDelCurrentLogClick();
  void pmiSelectLogClick();
  void pmiErrorLogClick();
  void pmiShowFtpLogClick();
  void pmiDelFtpLogClick();
  void pmiShowMailLogClick();
  void pmiDelMailLogClick();
  void pmiDeleteLogsClick();
  void pmiDeleteClick();
  // The cleanup list of the tools page.
  void pmiCleanClick();
  void pmiUtilitiesClick();
  void SetLanguageClick(const QString& langCode);
  void pmiHelpContextClick();
  void pmiChangelogClick();
  void pmiRefsClick();
  void pmiHomepageClick();
  void pmiDownloadClick();

  // The deletion of chosen task files (after the file dialog of pmiDeleteClick).
  void DeleteTaskFiles(const QStringList& files);

private:
  struct TEntry {
    QAction* Action;
    const char* Text;
  };
  QAction* AddCommand(QMenu* menu, const char* name, const char* text, std::function<void()> handler);
  // A command that starts a companion program.
  QAction* AddCompanion(QMenu* menu, const char* name, const char* text, TCompanion companion,
                        void (TMainMenu::*handler)());
  QMenu* AddSubMenu(QMenu* menu, const char* text);
  void BuildMainMenu();
  void BuildActionsMenu();
  void BuildLogsMenu();
  void BuildPreferencesMenu();
  void BuildHelpMenu();
  void BuildUtilitiesMenu();
  void ShowComponentLog(const QString& name);
  void DeleteComponentLog(const QString& name, const QString& question);
  QPoint InfoPanelPos() const;
  void ShowFileNotFound(const QString& fileName);

  TBuMainForm& FForm;
  TAppList FApps;
  std::vector<TEntry> FEntries;
  struct TCompanionItem {
    QAction* Action;
    const char* Text;
    TCompanion Companion;
  };
  std::vector<TCompanionItem> FCompanions;
  QAction* pmiHelpContext = nullptr;
  QMenu* FLanguageMenu = nullptr;
  TLanguageList* FLanguages = nullptr;
  int FUtilsMenuSize = 0;
  int FHelpTag = 0;
  QString FHelpCaption;
};
