/*
 * Builds the two pop-up menus of the main window and the title row whose buttons open them, and
 * carries out the chosen commands. The constructor fills both menus through AddCommand, AddSubMenu
 * and AddCompanion, which also note each action with its untranslated text, so that Retranslate
 * can set the texts anew after a change of language. Handlers do small jobs themselves and pass
 * the rest to the window or its backup page. The last part holds window methods tied to the menus:
 * starting programs, choosing a log file, resetting the placement and following a new language,
 * which ends by showing the front page again.
 */
#include "main/forms/MainMenu.h"

#include "backup/RunLog.h"
#include "backup/forms/LogViewer.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/MainMenuCommands.h"
#include "main/WindowedRun.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/SchedulerPage.h"
#include "main/forms/SettingsDlg.h"
#include "main/forms/SettingsTransferDlg.h"
#include "main/forms/TaskEditorAccess.h"
#include "main/forms/ToolsPage.h"
#include "main/forms/UpdateCheckDlg.h"
#include "main/forms/UtilitiesDlg.h"
#include "platform/DesktopServices.h"
#include "platform/SysErrors.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/RestoreDlg.h"
#include "restore/forms/ToolSchedule.h"
#include "restore/forms/VerifyDlg.h"
#include "ui/LanguageMenu.h"
#include "ui/MenuKeys.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShowMemo.h"
#include "ui/WindowUtils.h"
#include "foundation/TextLocale.h"

#include <QPushButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

// The preferences entries in the order of the dialog's pages.
struct TPrefsEntry {
  const char* Name;
  const char* Text;
  TPrefsPage Page;
};
// The table's order is the order of the menu. Texts stay untranslated here; AddCommand translates
// them when it makes the item, and Retranslate does so again later.
const TPrefsEntry PrefsEntries[] = {
    {"pmiView", N_("View ..."), TPrefsPage::View},
    {"pmiProgStart", N_("Program start ..."), TPrefsPage::Start},
    {"pmiShutdown", N_("Shutdown ..."), TPrefsPage::Shutdown},
    {"pmiCopy", N_("Copy options ..."), TPrefsPage::Copy},
    {"pmiSecCopies", N_("Security copies ..."), TPrefsPage::SecCopies},
    {"pmiLogFile", N_("Log file ..."), TPrefsPage::Log},
    {"pmiPrinter", N_("Printer ..."), TPrefsPage::Printer},
    {"pmiDirectories", N_("Directories ..."), TPrefsPage::Directories},
    {"pmiOther", N_("Other ..."), TPrefsPage::Other},
};

QString FileNotFoundText(const QString& fileName)
{
  return SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {fileName});
}

// The date of "Delete old log files" without the date dialog: a question
// with the preset date.
bool ConfirmDeletionDate(TDateSelection& selection, const QPoint& pos)
{
  // The question names the cut-off date itself rather than an age. Nothing is assigned to
  // selection here, so the caller goes on with the preset it passed in.
  const QString date = TextLocale().toString(LocalQtFromDateTime(LogDeletionCutOff(selection, NowDateTime())),
                                          QLocale::ShortFormat);
  return ConfirmMessageAt(pos, _("Delete Log files older than") + u' ' + date + u'?', TMsgDlgBtn::mbYes,
                          TDefaultMonitor::dmActiveForm);
}

}  // namespace

// The menus are children of the window, but this object gets no Qt parent, so its owner has to
// delete it. The window's backup page must exist before the construction, because the menu
// builders store its pointer in their handlers.
TMainMenu::TMainMenu(TBuMainForm& form) : FForm(form)
{
  setObjectName(QStringLiteral("MainMenu"));
  pmMain = new QMenu(&form);
  pmMain->setObjectName(QStringLiteral("pmMain"));
  pmUtils = new QMenu(&form);
  pmUtils->setObjectName(QStringLiteral("pmUtils"));
  BuildMainMenu();
  BuildUtilitiesMenu();
  KeepMenuMnemonics(pmMain);
  KeepMenuMnemonics(pmUtils);
}

TMainMenu::~TMainMenu() = default;

// The menu owns the action. FEntries keeps the bare text pointer for later translations, so text
// must outlive this object, as string literals do. An empty handler gives a disabled item.
QAction* TMainMenu::AddCommand(QMenu* menu, const char* name, const char* text, std::function<void()> handler)
{
  auto* action = new QAction(_(text), menu);
  action->setObjectName(QString::fromLatin1(name));
  menu->addAction(action);
  FEntries.push_back({action, text});
  if (handler)
    connect(action, &QAction::triggered, this, std::move(handler));
  else
    action->setEnabled(false);
  return action;
}

// A submenu's title belongs to its menuAction, so that action is noted for Retranslate. No object
// name is set; a caller that needs one sets it, as for pmiLanguage.
QMenu* TMainMenu::AddSubMenu(QMenu* menu, const char* text)
{
  QMenu* sub = menu->addMenu(_(text));
  FEntries.push_back({sub->menuAction(), text});
  return sub;
}

void TMainMenu::Retranslate()
{
  // This loop also writes the bare text to the companion items and so drops their "not installed"
  // ending. UpdateCompanionItems has to run after it to put the ending back.
  for (const TEntry& e : FEntries)
    e.Action->setText(_(e.Text));
  UpdateCompanionItems();
  // The context-help entry is not in FEntries, because its text changes with the page. The last
  // caption is set again as it stands; a caption in the new language comes through
  // SetHelpContextItem.
  if (pmiHelpContext)
    pmiHelpContext->setText(FHelpCaption);
  // BuildTitleBar creates sbUtils before sbMenu, so a set sbMenu means that both buttons exist.
  // Before the title row is built there is nothing to label.
  if (sbMenu) {
    sbMenu->setToolTip(_("Open menu"));
    sbUtils->setToolTip(_("Run utility program"));
  }
}

// ---------------------------------------------------------------- title row

QWidget* TMainMenu::BuildTitleBar(QWidget* parent, QWidget* beforeButtons)
{
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("paTitleBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  pnTitle = new QLabel(_("Data backups"), bar);
  pnTitle->setObjectName(QStringLiteral("pnTitle"));
  QFont bold = pnTitle->font();
  bold.setBold(true);
  // The title is a fifth larger than the label's own font: 10 points become 12.
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  pnTitle->setFont(bold);
  // The stretch of 1 gives the spare width to the title, which pushes the controls after it to the
  // right end.
  row->addWidget(pnTitle, 1);
  if (beforeButtons)
    row->addWidget(beforeButtons);
  const auto menuButton = [bar, row](const char* name, QMenu* menu, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setMenu(menu);
    // A click on the button itself opens the menu at once, as the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(bar->style()->standardIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    row->addWidget(button);
    return button;
  };
  sbUtils = menuButton("sbUtils", pmUtils, QStyle::SP_ComputerIcon);
  sbMenu = menuButton("sbMenu", pmMain, QStyle::SP_FileDialogDetailedView);
  // Gives the new buttons their tool tips, which are set nowhere else.
  Retranslate();
  return bar;
}

// ---------------------------------------------------------------- main menu

void TMainMenu::BuildMainMenu()
{
  // The order of the calls and of the entries between them is the order of the menu from top to
  // bottom.
  BuildActionsMenu();
  AddCommand(pmMain, "pmiDelete", N_("Delete task files ..."), [this] { pmiDeleteClick(); });
  BuildLogsMenu();
  QMenu* view = AddSubMenu(pmMain, N_("View"));
  AddCommand(view, "pmiDefPos", N_("Set to default position"), [this] { FForm.ResetWindowPlacement(ResetPosition); });
  AddCommand(view, "pmiDefSize", N_("Set to default size"), [this] { FForm.ResetWindowPlacement(ResetSize); });
  QMenu* transfer = AddSubMenu(pmMain, N_("Tasks and preferences"));
  AddCommand(transfer, "pmiExport", N_("Export"), [this] { ExportSettings(FForm); });
  AddCommand(transfer, "pmiImport", N_("Import"), [this] { ImportSettings(FForm); });
  BuildPreferencesMenu();
  FLanguageMenu = AddSubMenu(pmMain, N_("Language"));
  FLanguageMenu->setObjectName(QStringLiteral("pmiLanguage"));
  // The language items are filled in by the list and are not in FEntries, so Retranslate does not
  // touch them. SetLanguageClick loads their names again after a change.
  FLanguages = new TLanguageList(ProgDataDir(), LanguageListName, this);
  FLanguages->SetMenu(FLanguageMenu);
  FLanguages->LoadLanguageNames(CurrentLangCode());
  FLanguages->SetOnLanguageItemClick([this](QMenu*, const TLangCodeString& code) { SetLanguageClick(code); });
  BuildHelpMenu();
}

void TMainMenu::BuildActionsMenu()
{
  QMenu* actions = AddSubMenu(pmMain, N_("Actions"));
  // The pointer is copied into the handlers, and the page looks up its selection when a command is
  // triggered, not when the menu is built.
  TBackupPage* page = FForm.BackupPage();
  AddCommand(actions, "pmiBackups", N_("Manage backup tasks"), [this] { sbBackupClick(); });
  AddCommand(actions, "pmiAuto", N_("Configure backup time schedules"), [this] { FForm.ShowAutoPage(); });
  AddCommand(actions, "pmiTaskScheduler", N_("Use the system's task scheduler"), [this] { FForm.ShowSchedulerPage(-1); });
  actions->addSeparator();
  AddCommand(actions, "pmiStartBackup", N_("Start selected backup tasks"), [page] { page->StartSelected(); });
  AddCommand(actions, "pmiEditBackup", N_("Edit selected backup task"), [page] { page->EditSelectedTask(0); });
  AddCommand(actions, "pmiNewBackup", N_("Create new backup task"), [page] { page->NewTask(); });
  AddCommand(actions, "pmiNewMailTask", N_("Create new Thunderbird backup task"), [page] { page->NewMailProfileTask(); });
  actions->addSeparator();
  // The number chooses the list on the tools page: 0 for restore, 1 for verify, and 2 for the
  // cleanup, which pmiCleanClick passes.
  AddCommand(actions, "pmiRestore", N_("Restore files from backup"), [this] { FForm.ShowToolsPage(0); });
  AddCommand(actions, "pmiVerify", N_("Verify backed-up files"), [this] { FForm.ShowToolsPage(1); });
  AddCommand(actions, "pmiClean", N_("Clean up backup directory"), [this] { pmiCleanClick(); });
  actions->addSeparator();
  // QWidget::close sends the window a close event, so this command takes the same way as the
  // window's own close button and can be refused there.
  AddCommand(actions, "pmiQuit", N_("Close Tarnwick"), [this] { FForm.close(); });
}

void TMainMenu::BuildLogsMenu()
{
  QMenu* logs = AddSubMenu(pmMain, N_("Logs"));
  QMenu* current = AddSubMenu(logs, N_("Selected task"));
  TBackupPage* page = FForm.BackupPage();
  AddCommand(current, "pmiShowCurrentLog", N_("Show log ..."), [page] { page->ShowTaskLog(); });
  AddCommand(current, "pmiDelCurrentLog", N_("Delete log ..."), [this] { pmiDelCurrentLogClick(); });
  AddCommand(current, "pmiLogSettings", N_("Edit log settings ..."), [page] { page->EditTaskLog(); });
  AddCommand(logs, "pmiSelectLog", N_("Show other log ..."), [this] { pmiSelectLogClick(); });
  AddCommand(logs, "pmiErrorLog", N_("Show error log ..."), [this] { pmiErrorLogClick(); });
  AddCommand(logs, "pmiDeleteLogs", N_("Delete old log files ..."), [this] { pmiDeleteLogsClick(); });
  QMenu* ftp = AddSubMenu(logs, N_("FTP communication log"));
  AddCommand(ftp, "pmiShowFtpLog", N_("Show ..."), [this] { pmiShowFtpLogClick(); });
  AddCommand(ftp, "pmiDelFtpLog", N_("Delete ..."), [this] { pmiDelFtpLogClick(); });
  QMenu* mail = AddSubMenu(logs, N_("Mail delivery log"));
  AddCommand(mail, "pmiShowMailLog", N_("Show ..."), [this] { pmiShowMailLogClick(); });
  AddCommand(mail, "pmiDelMailLog", N_("Delete ..."), [this] { pmiDelMailLogClick(); });
}

void TMainMenu::BuildPreferencesMenu()
{
  QMenu* prefs = AddSubMenu(pmMain, N_("Preferences"));
  // The page is copied into the handler, so each item keeps its own value after the loop has moved
  // on.
  for (const TPrefsEntry& e : PrefsEntries)
    AddCommand(prefs, e.Name, e.Text, [this, page = e.Page] { ExecutePreferencesDialog(FForm, int(page)); });
  prefs->addSeparator();
  AddCommand(prefs, "pmiUtilities", N_("Utility programs ..."), [this] { pmiUtilitiesClick(); });
}

void TMainMenu::BuildHelpMenu()
{
  QMenu* help = AddSubMenu(pmMain, N_("Help"));
  FHelpCaption = _("Data backups");
  // Made without AddCommand, because its text follows the page in front and must not be reset to a
  // fixed one by the loop in Retranslate.
  pmiHelpContext = new QAction(FHelpCaption, help);
  pmiHelpContext->setObjectName(QStringLiteral("pmiHelpContext"));
  pmiHelpContext->setShortcut(Qt::Key_F1);
  help->addAction(pmiHelpContext);
  connect(pmiHelpContext, &QAction::triggered, this, [this] { pmiHelpContextClick(); });
  QAction* overview = AddCommand(help, "pmiHelpOverview", N_("Overview"), [] { ShowHelpTopic(QString()); });
  overview->setShortcut(Qt::Key_F2);
  // The window's own keys reach the two help entries while the menu is closed.
  FForm.addAction(pmiHelpContext);
  FForm.addAction(overview);
  help->addSeparator();
  AddCommand(help, "pmiVersion", N_("Version"), [this] { FForm.ShowVersionInfo(TDefaultMonitor::dmActiveForm); });
  AddCommand(help, "pmiChangelog", N_("Changelog"), [this] { pmiChangelogClick(); });
  AddCommand(help, "pmiRefs", N_("References"), [this] { pmiRefsClick(); });
  help->addSeparator();
  AddCommand(help, "pmiCheckUpdate", N_("Check for update ..."), [this] { CheckForUpdate(FForm, true); });
  AddCommand(help, "pmiHomepage", N_("Homepage"), [this] { pmiHomepageClick(); });
  AddCommand(help, "pmiDownload", N_("Download"), [this] { pmiDownloadClick(); });
}

// ---------------------------------------------------------------- utilities menu

void TMainMenu::BuildUtilitiesMenu()
{
  // A section heading is an action too, so it is noted for translation and counts among the fixed
  // items below.
  QAction* header = pmUtils->addSection(_("Utilities"));
  FEntries.push_back({header, N_("Utilities")});
  using C = TCompanion;
  AddCompanion(pmUtils, "pmiSched", N_("Configure backup schedules"), C::Almanor, &TMainMenu::pmiSchedClick);
  QMenu* restore = AddSubMenu(pmUtils, N_("External Restore program"));
  AddCompanion(restore, "pmiRestoreSingleFiles", N_("Restore files"), C::Ravelin,
               &TMainMenu::pmiRestoreSingleFilesClick);
  AddCompanion(restore, "pmiRestoreFromZip", N_("Restore from zip archive"), C::Ravelin,
               &TMainMenu::pmiRestoreFromZipClick);
  AddCompanion(pmUtils, "pmiStartAsUser", N_("Start Backup under different account"), C::Brisken,
               &TMainMenu::pmiStartAsUserClick);
  AddCompanion(pmUtils, "pmiMailBackup", N_("Thunderbird mail backup"), C::Quillon, &TMainMenu::pmiMailBackupClick);
  AddCompanion(pmUtils, "pmiDeviceBackup", N_("Portable device backup"), C::Gantry,
               &TMainMenu::pmiDeviceBackupClick);
  AddCompanion(pmUtils, "pmiRealTimeBackup", N_("Real time backup with Sentrel"), C::Sentrel,
               &TMainMenu::pmiRealTimeBackupClick);
  // Counts the fixed top-level items: the heading, five companion items and the restore submenu
  // make 7, while the two items inside the submenu don't count. UpdateUtilitiesMenu deletes
  // everything from this index on, so a new fixed item must be added before this line.
  FUtilsMenuSize = int(pmUtils->actions().size());
  // A QMenu shows no tool tips by default; without this the reason for a disabled item would stay
  // hidden. The submenu needs its own setting.
  pmUtils->setToolTipsVisible(true);
  restore->setToolTipsVisible(true);
  // The programs are looked up again each time the menu opens, so one installed or removed
  // meanwhile is noticed without a restart.
  connect(pmUtils, &QMenu::aboutToShow, this, &TMainMenu::UpdateCompanionItems);
  UpdateCompanionItems();
}

// Notes the item twice: AddCommand puts it in FEntries for its plain text, and FCompanions links
// it to its program for the installed state.
QAction* TMainMenu::AddCompanion(QMenu* menu, const char* name, const char* text, TCompanion companion,
                                 void (TMainMenu::*handler)())
{
  QAction* action = AddCommand(menu, name, text, [this, handler] { (this->*handler)(); });
  FCompanions.push_back({action, text, companion});
  return action;
}

void TMainMenu::UpdateCompanionItems()
{
  for (const TCompanionItem& item : FCompanions) {
    // StartProgram finds the file with the same function and folder, so an enabled item and the
    // check at the start go by the same path.
    const QString program = ProgramFilePath(CompanionProgram(item.Companion), ProgPath());
    const bool installed = QFileInfo(program).isFile();
    item.Action->setEnabled(installed);
    // Built from the stored text, not from the item's present one, so repeated calls don't add the
    // ending twice. A missing program gives, in English, "Restore files (not installed)".
    item.Action->setText(installed ? _(item.Text) : _(item.Text) + QStringLiteral(" (") + _("not installed") + u')');
    item.Action->setToolTip(installed ? QString() : SafeFormat(_("Program \"%s\" not found!"), {program}));
  }
}

void TMainMenu::LoadUtilities(const TMemIniFile& ini)
{
  // Clearing first drops the entries of an earlier load, and the menu is rebuilt at the end to
  // match the new list.
  FApps.Clear();
  FApps.LoadFromIni(ini, UtilitiesSection);
  UpdateUtilitiesMenu();
}

void TMainMenu::SaveUtilities(TMemIniFile& ini) const
{
  FApps.SaveToIni(ini, UtilitiesSection);
}

// Rebuilds the user's part of the menu from FApps and leaves the fixed items alone. It has to be
// called after any change to the list, as the menu doesn't watch it.
void TMainMenu::UpdateUtilitiesMenu()
{
  QList<QAction*> items = pmUtils->actions();
  // With 7 fixed items and two utilities, index 7 is the separator and 8 and 9 are the utilities;
  // all three go. The loop works on a copy of the action list, so removing an action doesn't shift
  // the indexes.
  for (qsizetype i = items.size() - 1; i >= FUtilsMenuSize; --i) {
    pmUtils->removeAction(items[i]);
    delete items[i];
  }
  // Leaving here keeps an empty list from ending the menu with a lone separator.
  if (FApps.Count() == 0)
    return;
  if (FUtilsMenuSize > 0)
    pmUtils->addSeparator();
  for (int i = 0; i < FApps.Count(); ++i) {
    auto* item = new QAction(FApps.Caption(i), pmUtils);
    item->setObjectName(AppItemName(i));
    pmUtils->addAction(item);
    // The index is read from the object name at the click, and the entry is then fetched from the
    // list as it is now. The range check covers a list that became shorter through Utilities()
    // without a rebuild of the menu.
    connect(item, &QAction::triggered, this, [this, item] {
      const int index = AppIndexOfItemName(item->objectName());
      if (index >= 0 && index < FApps.Count())
        FForm.AppMenuClick(FApps.App(index));
    });
  }
}

void TMainMenu::pmiUtilitiesClick()
{
  QString iniDir, docs, programs;
  GetStandardDirs(iniDir, docs, programs);
  // The button is null until BuildTitleBar has run; the dialog then opens in the middle of the
  // screen.
  const QPoint pos = sbUtils ? GetBottomRightPos(sbUtils) : ScreenCenter;
  if (EditAppList(pos, _("Edit list of utility programs"), programs, FApps))
    UpdateUtilitiesMenu();
}

// ---------------------------------------------------------------- pages

void TMainMenu::SetHelpContextItem(const QString& caption, int tag)
{
  // Both values are kept: the caption for the next Retranslate, the tag for choosing the help
  // topic when F1 is pressed.
  FHelpCaption = caption;
  FHelpTag = tag;
  if (pmiHelpContext)
    pmiHelpContext->setText(caption);
}

void TMainMenu::pmiHelpContextClick()
{
  ShowHelpTopic(HelpTopicOfTag(FHelpTag));
}

// Brings the backup page to the front and sets title and help caption to match. LanguageChanged
// calls it too, to get both in the new language.
void TMainMenu::sbBackupClick()
{
  FForm.ShowBackupPage();
  FForm.UpdateErrorStatus();
  if (pnTitle)
    pnTitle->setText(_("Data backups"));
  SetHelpContextItem(_("Data backups"), 0);
  TBackupPage& page = *FForm.BackupPage();
  // Comment entries don't count as tasks, so a list of two comments and nothing else is treated
  // like an empty one.
  const bool noTask = std::none_of(page.Tasks().cbegin(), page.Tasks().cend(),
                                   [](const TTaskListEntry& e) { return !e.Comment; });
  if (!noTask)
    return;
  // An empty list: a first task, or the ones already in the task folder.
  if (QDir(TaskFolder).entryList({QStringLiteral("*.") + BackupTaskExt}, QDir::Files).isEmpty())
    page.NewTask();
  else
    page.OpenTasks();
}

// ---------------------------------------------------------------- companions

void TMainMenu::pmiSchedClick()
{
  FForm.StartProgram(CompanionProgram(TCompanion::Almanor), {});
}

void TMainMenu::pmiRestoreSingleFilesClick()
{
  // The arguments come from the task selected at this moment: the summary tells whether it saves
  // by FTP and where its destination is.
  const TTaskSummary& s = FForm.BackupPage()->Summary();
  FForm.StartProgram(CompanionProgram(TCompanion::Ravelin), RestoreFilesArguments(s.FtpBackup, s.Destination));
}

void TMainMenu::pmiRestoreFromZipClick()
{
  FForm.StartProgram(CompanionProgram(TCompanion::Ravelin),
                     RestoreFromZipArguments(FForm.BackupPage()->CurrentTask()));
}

void TMainMenu::pmiStartAsUserClick()
{
  FForm.StartProgram(CompanionProgram(TCompanion::Brisken), {});
}

void TMainMenu::pmiMailBackupClick()
{
  FForm.StartProgram(CompanionProgram(TCompanion::Quillon), {});
}

void TMainMenu::pmiDeviceBackupClick()
{
  FForm.StartProgram(CompanionProgram(TCompanion::Gantry), {});
}

void TMainMenu::pmiRealTimeBackupClick()
{
  FForm.StartProgram(CompanionProgram(TCompanion::Sentrel), {});
}

// ---------------------------------------------------------------- logs

QPoint TMainMenu::InfoPanelPos() const
{
  return GetBottomLeftPos(FForm.BackupPage());
}

void TMainMenu::ShowFileNotFound(const QString& fileName)
{
  ErrorMessageAt(InfoPanelPos(), FileNotFoundText(fileName), TDefaultMonitor::dmActiveForm);
}

void TMainMenu::pmiDelCurrentLogClick()
{
  const QString task = FForm.BackupPage()->CurrentTask();
  const QString log = task.isEmpty() ? QString() : GetBackupLogFileName(task);
  // No selected task, no log name and a log file that does not exist all lead to the same message,
  // before any question is asked.
  if (log.isEmpty() || !QFileInfo(log).isFile()) {
    ErrorMessageAt(InfoPanelPos(), _("No log available!"), TDefaultMonitor::dmActiveForm);
    return;
  }
  if (ConfirmMessageAt(InfoPanelPos(), SafeFormat(_("Delete log file \"%s\"?"), {QFileInfo(log).fileName()}),
                       TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    DeleteLogWithMessage(log);
}

void TMainMenu::pmiSelectLogClick()
{
  // An empty name makes SelectLogFile open in the log folder. ShowLog runs only after a file was
  // chosen.
  QString name;
  if (FForm.SelectLogFile(name))
    FForm.ShowLog(name, false);
}

void TMainMenu::ShowComponentLog(const QString& name)
{
  TShowTextDialog::TShowArgs args;
  args.Title = MakeWindowCaption(_("Show log file"), QString());
  // The name is joined on without a separator, so GetLogDir has to return a path that ends with
  // one. DeleteComponentLog relies on this as well.
  args.FileName = GetLogDir() + name;
  args.Pos = MainFormCenter;
  args.Line = 0;
  args.DlgType = TShowDlgType::stModal;
  args.Buttons = ShowDlgButtonsNoNavigation;
  // Hands the viewer the same deletion function that the delete commands of this menu use.
  args.DeleteFile = DeleteLogWithMessage;
  ShowTextFile(args, FForm.PrinterSettings());
}

void TMainMenu::DeleteComponentLog(const QString& name, const QString& question)
{
  const QString file = GetLogDir() + name;
  // The check comes before the question, so nobody is asked to confirm the deletion of a file that
  // isn't there.
  if (!QFileInfo(file).isFile()) {
    ShowFileNotFound(file);
    return;
  }
  if (ConfirmMessageAt(MainFormCenter, question, TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    DeleteLogWithMessage(file);
}

void TMainMenu::pmiErrorLogClick()
{
  ShowComponentLog(ErrorLogName);
}

void TMainMenu::pmiShowFtpLogClick()
{
  ShowComponentLog(FtpLogName);
}

void TMainMenu::pmiDelFtpLogClick()
{
  DeleteComponentLog(FtpLogName, _("Delete FTP communication log file?"));
}

void TMainMenu::pmiShowMailLogClick()
{
  ShowComponentLog(MailLogName);
}

void TMainMenu::pmiDelMailLogClick()
{
  DeleteComponentLog(MailLogName, _("Delete mail delivery log file?"));
}

void TMainMenu::pmiDeleteLogsClick()
{
  // Works on a copy, so a date or mode chosen for this one run does not change the stored
  // settings.
  TDateSelection selection = TnSettings.LogSettings.LogDelSettings;
  // One time serves for both the preset and the cut-off. Were it read again after the question, a
  // dialog left open past midnight could shift the cut-off.
  const TDateTime now = NowDateTime();
  selection.Date = LogDeletionPreset(selection.Mode, now);
  // The window's date dialog is used if one is set, else the plain question. Either gets selection
  // by reference, so the cut-off below is worked out from what the user chose. A refusal deletes
  // nothing.
  if (!(SelectDeletionDate ? SelectDeletionDate : ConfirmDeletionDate)(selection, InfoPanelPos()))
    return;
  const QString dir = GetLogDir();
  // The count is reported even if it is 0, so the user sees that the command has run.
  const int count = DeleteOldLogFiles(dir, LogDeletionCutOff(selection, now));
  InfoMessageAt(MainFormCenter, DeletedLogsText(dir, count), TDefaultMonitor::dmActiveForm);
}

// ---------------------------------------------------------------- task files

void TMainMenu::pmiCleanClick()
{
  FForm.ShowToolsPage(2);
}

void TMainMenu::pmiDeleteClick()
{
  // The lock file lies in the folder of the settings file and marks a running backup. It is looked
  // for once, before the file dialog opens.
  if (LockFileExists(ExtractFilePath(FForm.Settings().IniName))) {
    ErrorMessage(_("A backup is currently running.\r\nDeleting a task is not possible!"));
    return;
  }
  const QString current = FForm.BackupPage()->CurrentTask();
  // Starts in the folder of the selected task while that folder exists, else in the general task
  // folder, for example after a drive was taken away.
  const QString folder = !current.isEmpty() && QFileInfo::exists(ExtractFilePath(current)) ? ExtractFilePath(current)
                                                                                         : TaskFolder;
  QFileDialog dialog(&FForm, _("Delete selected tasks"), folder);
  // Qt wants this option set before the other properties of the dialog, so it comes first.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Adds hidden files to the filter in force instead of replacing it, so the other flags stay.
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  dialog.setLabelText(QFileDialog::Accept, _("Select"));
  // The string is made of pairs, a label and its pattern, all parted by bars. A further type needs
  // both halves, or the pairs after it would shift.
  SetDialogFileTypes(&dialog, SafeFormat(_("Backup tasks|*.%s"), {BackupTaskExt}) + u'|' +
                                  SafeFormat(_("Restore tasks|*.%s"), {RestoreTaskExt}) + u'|' +
                                  SafeFormat(_("Cleanup tasks|*.%s"), {CleanupTaskExt}) + u'|' +
                                  SafeFormat(_("Verify tasks|*.%s"), {VerifyTaskExt}) + u'|' + _("all") +
                                  QStringLiteral("|*"));
  if (dialog.exec() == QDialog::Accepted)
    DeleteTaskFiles(dialog.selectedFiles());
}

void TMainMenu::DeleteTaskFiles(const QStringList& files)
{
  // Tasks found in the window's schedule are only reported; the loop below deletes from Ask alone,
  // with a question for each file.
  const TTaskDeletion split =
      SplitTaskDeletion(files, [this](const QString& file) { return FForm.AutoTasks().IndexOf(file) >= 0; });
  if (!split.Scheduled.isEmpty())
    ErrorMessage(ScheduledTasksText(split.Scheduled));
  // Read once before the loop, so that the questions go by the task selected at the start, even
  // while entries are being removed.
  const QString current = FForm.BackupPage()->CurrentTask();
  for (const QString& file : split.Ask) {
    const bool isBackup = TaskKindOf(file) == TTaskKind::Backup;
    if (!ConfirmMessageAt(MainFormCenter, DeleteTaskQuestion(file, isBackup && file == current), TMsgDlgBtn::mbYes,
                          TDefaultMonitor::dmActiveForm))
      continue;
    const int error = DeleteFileClearing(file, false);
    // A failure or a refusal affects that one file; the loop goes on with the next. The editor and
    // the task list still keep the entry, since its file is still there.
    if (error != 0) {
      ErrorMessage(SysErrorMessage(error));
      continue;
    }
    // The editor and the backup page are told only about backup tasks, and only once the file is
    // gone.
    if (isBackup) {
      FForm.TaskEditor().ForgetTask(file);
      FForm.BackupPage()->RemoveTaskFile(file);
    }
  }
}

// ---------------------------------------------------------------- language and help

void TMainMenu::SetLanguageClick(const QString& langCode)
{
  // Only the first two letters count: "de_AT" gives "de". If that is the language already in use,
  // nothing is loaded again.
  const TLangCodeString code = langCode.left(2);
  if (code == CurrentLangCode())
    return;
  const TLangCodeString inEffect = ChangeLanguage(code);
  // With an empty code the names are loaded in the language that ChangeLanguage reports as in
  // effect, while the empty code itself stays the selected entry.
  FLanguages->LoadLanguageNames(code.isEmpty() ? inEffect : code);
  FLanguages->SetSelectedLanguageCode(code);
  // Comes last, because the window fetches its texts anew and must find the new language in place.
  FForm.LanguageChanged();
}

void TMainMenu::pmiChangelogClick()
{
  const QString file = ChangelogFile(ProgPath());
  if (!QFileInfo(file).isFile()) {
    ShowFileNotFound(file);
    return;
  }
  // The changelog gets buttons for opening and printing only; no deletion function is passed,
  // unlike for the logs.
  ViewTextFile(MakeWindowCaption(_("Show log file"), QString()), file, MainFormCenter, TShowDlgType::stModal,
               ShowBtn(sbOpen) | ShowBtn(sbPrint), FForm.PrinterSettings(), false, 0);
}

void TMainMenu::pmiRefsClick()
{
  InfoMessageAt(MainFormCenter, ReferencesText(), TDefaultMonitor::dmActiveForm);
}

void TMainMenu::pmiHomepageClick()
{
  if (!OpenUrlInBrowser(HomepageAddress()))
    ErrorMessage(SafeFormat(_("The address \"%s\" cannot be opened."), {HomepageAddress()}));
}

void TMainMenu::pmiDownloadClick()
{
  if (!OpenUrlInBrowser(DownloadAddress()))
    ErrorMessage(SafeFormat(_("The address \"%s\" cannot be opened."), {DownloadAddress()}));
}

// ---------------------------------------------------------------- the window's part

void TBuMainForm::StartProgram(const QString& progName, const QStringList& options)
{
  // Serves both the companion programs and the user's utilities. The file is checked again here,
  // because it can vanish after the menu was updated and because the utilities have no such
  // update.
  const QString path = ProgramFilePath(progName, ProgPath());
  // Messages appear just below the utilities button, or in the middle of the window while there is
  // no title row.
  const QPoint pos = FMenu->sbUtils ? GetBottomLeftPosXY(FMenu->sbUtils, 0, 10) : MainFormCenter;
  if (!QFileInfo(path).isFile()) {
    ErrorMessageAt(pos, SafeFormat(_("Program \"%s\" not found!"), {progName}), TDefaultMonitor::dmActiveForm);
    return;
  }
  if (!StartProcess(path, options))
    ErrorMessageAt(pos, SafeFormat(_("Program \"%s\" could not be started!"), {path}), TDefaultMonitor::dmActiveForm);
}

void TBuMainForm::AppMenuClick(const QString& app)
{
  StartProgram(app, {});
}

// On entry name may hold an earlier log, whose folder the dialog then opens; an empty name or a
// folder that is gone leads to the log folder. After a cancel name is unchanged and the result is
// false.
bool TBuMainForm::SelectLogFile(QString& name)
{
  const QString logDir = GetLogDir();
  QString folder = name.isEmpty() ? logDir : ExtractFilePath(name);
  if (!QFileInfo(folder).isDir())
    folder = logDir;
  QFileDialog dialog(this, _("Load log"), folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("log"));
  // The replacement works on the finished, translated text, so translations may keep "*.*":
  // "all|*.*" becomes "all|*", which also matches names without a dot.
  SetDialogFileTypes(&dialog, SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")}).replace(
                                  QStringLiteral("*.*"), QStringLiteral("*")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  name = dialog.selectedFiles().first();
  return true;
}

void TBuMainForm::ShowVersionInfo(TDefaultMonitor monitor)
{
  InfoMessageAt(ScreenCenter, VersionInfoText(), monitor);
}

// The two flags can be combined and are handled one after the other. The task editor gets both,
// the restore and verify dialogs only the position.
void TBuMainForm::ResetWindowPlacement(int flags)
{
  if (flags & ResetPosition) {
    // The available area leaves out task bars and panels and may start away from 0: on a second
    // screen that starts at x = 1920 the window lands at 1920 plus the offset. Without a screen
    // the offset counts from 0, 0.
    const QRect area = ScreenOf(this) ? ScreenOf(this)->availableGeometry() : QRect();
    // A maximised window has to return to its normal state first, since the new place and size are
    // meant for that state.
    if (isMaximized())
      showNormal();
    move(area.topLeft() + QPoint(DefaultWindowOffset, DefaultWindowOffset));
  }
  if (flags & ResetSize) {
    if (isMaximized())
      showNormal();
    resize(DefWidth, DefHeight);
  }
  FEditor->ResetPlacement(flags & ResetPosition, flags & ResetSize);
  if (flags & ResetPosition) {
    ResetRestorePosition();
    ResetVerifyPosition();
  }
}

void TBuMainForm::SetHelpContextItem(const QString& caption, int tag)
{
  FMenu->SetHelpContextItem(caption, tag);
}

int TBuMainForm::ScaleForMonitor(int value) const
{
  // The leading :: reaches the free function; inside the class the member of the same name would
  // hide it.
  return ::ScaleForMonitor(value, this);
}

// All pages are given new texts, including those not in front, so that a later switch of pages
// shows no old language.
void TBuMainForm::LanguageChanged()
{
  setWindowTitle(BaseCaption());
  RetranslateTexts();
  FBackupPage->RetranslateTexts();
  FAutoPage->RetranslateTexts();
  FToolsPage->RetranslateTexts();
  FSchedulerPage->RetranslateTexts();
  ShowStatusBar();
  FMenu->Retranslate();
  UpdateExitButton();
  // The page in front stays, its texts shown anew in the new language.
  QWidget* current = FPages->currentWidget();
  // Showing the front page again goes through the same calls as the menu does. A negative task
  // number, as when none is chosen, becomes 0.
  if (current == FAutoPage)
    ShowAutoBackups(qMax(FAutoPage->AutoTaskNr(), 0));
  else if (current == FToolsPage)
    ShowToolsPage(-1);
  else if (current == FSchedulerPage)
    ShowSchedulerPage(-1);
  else
    FMenu->sbBackupClick();
  // Stays last, as the minimum size depends on the texts that the steps above have set.
  FitMinimumToTexts();
}
