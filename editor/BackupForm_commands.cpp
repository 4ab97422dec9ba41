// Commands of the source list and the help menu that hand work to what is
// built elsewhere: chosen files, a rescan, the previews, the wizard, and
// the program's version and home page.
#include "editor/BackupForm.h"

#include "editor/FilePreview.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpParams.h"
#include "ui/ShowMessageDlg.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

// "Text|*.a;*.b|all|*.*" as the file dialog's filter.
QString DialogFilter(const QString& pairs)
{
  // The parts alternate between text and patterns. "Text|*.a;*.b|all|*" gives "Text (*.a *.b);;all
  // (*)", the form QFileDialog expects, with blanks between patterns and ";;" between filters. A
  // last text without patterns is dropped, and an empty string gives an empty filter.
  const QStringList parts = pairs.split(u'|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  return filters.join(QStringLiteral(";;"));
}

QStringList ChooseExistingFiles(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
  // With window messages off no dialog opens, since exec would wait for an answer. Callers get the
  // same empty list as after a cancel and cannot tell the two apart.
  if (!WindowMessagesInUse())
    return {};
  QFileDialog dialog(parent, title, dir, DialogFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

}  // namespace

void TBackupForm::CreateSourceCommands()
{
  ChooseSourceFiles = [this](const QString& title, const QString& dir) {
    // This text goes through DialogFilter too, so it has to keep the "text|pattern" form.
    return ChooseExistingFiles(this, title, dir, _("all") + QStringLiteral("|*"));
  };
  ChooseTaskFiles = [this](const QString& title, const QString& dir, const QString& filter) {
    return ChooseExistingFiles(this, title, dir, filter);
  };
  connect(pmiRescan, &QAction::triggered, this, &TBackupForm::RescanSelectedEntry);
  pmFolder->addSeparator();
  // The preview actions ask for the selected index when they run, not when the menu is built, so
  // they follow the current selection.
  pmiBackupPreview = pmFolder->addAction(_("Show all files to be backed up ..."), this, [this] {
    ShowSelectionPreview(FTask, SelectedIndex(), false);
  });
  pmiBackupPreview->setObjectName(QStringLiteral("pmiBackupPreview"));
  pmiNoBackupPreview = pmFolder->addAction(_("Show all files not to be backed up ..."), this, [this] {
    ShowSelectionPreview(FTask, SelectedIndex(), true);
  });
  pmiNoBackupPreview->setObjectName(QStringLiteral("pmiNoBackupPreview"));
  // The selection can change between two openings of the menu, so the entry commands are enabled
  // or greyed each time it is about to show.
  connect(pmFolder, &QMenu::aboutToShow, this, [this] {
    const bool entry = SelectedIndex() >= 0;
    for (QAction* a : {pmiRescan, pmiBackupPreview, pmiNoBackupPreview})
      a->setEnabled(entry);
  });
  QMenu* help = pmMain->addMenu(_("Help"));
  QAction* topic = help->addAction(_("Data backups"), this, [this] { OpenHelpTopic(HelpTopic()); });
  topic->setObjectName(QStringLiteral("itmHelpBackup"));
  QAction* overview = help->addAction(_("Overview"), this, [this] { OpenHelpTopic(QStringLiteral("tn-task.html")); });
  overview->setObjectName(QStringLiteral("itmHelpOverview"));
  // The handler is looked up at the click, so OpenHomepage may be assigned after this method has
  // run. An empty one is skipped, as calling an empty std::function would throw. ShowVersion below
  // works the same way.
  itmHomepage = help->addAction(_("Homepage"), this, [this] {
    if (OpenHomepage)
      OpenHomepage();
  });
  itmHomepage->setObjectName(QStringLiteral("itmHomepage"));
  itmVersion = help->addAction(_("Version"), this, [this] {
    if (ShowVersion)
      ShowVersion();
  });
  itmVersion->setObjectName(QStringLiteral("itmVersion"));
  connect(pmMain, &QMenu::aboutToShow, this, [this] {
    itmHomepage->setEnabled(bool(OpenHomepage));
    itmVersion->setEnabled(bool(ShowVersion));
  });
}

void TBackupForm::RescanSelectedEntry()
{
  // The index is taken once, before the pages change, and used for both the scan and the list
  // item. The scan has to come before RenewItem and ShowPages, which bring the item and the pages
  // up to date after it.
  const int index = SelectedIndex();
  if (index < 0)
    return;
  pcMain->setCurrentWidget(tsDirectories);
  pcSelection->setCurrentWidget(tsSubDir);
  ScanDirEntry(index);
  RenewItem(index);
  ShowPages();
  CheckDirAvailability();
}

void TBackupForm::NewTaskClick()
{
  // An answer of 2 abandons the command and leaves the current task in the editor; other answers
  // go on to the new task.
  if (AskSaveTask() == 2)
    return;
  if (TnSettings.OtherSettings.UseWizard)
    CreateNewTask(QString(), false, TFtpParams());
  else
    NewEmptyTask();
}
