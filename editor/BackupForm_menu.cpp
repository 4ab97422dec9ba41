// The editor's own pop-up menu: it jumps to every page and control of the
// task and presses the buttons of the destination and the method.
#include "editor/BackupForm.h"

#include "foundation/Translation.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

void TBackupForm::CreateHelperMenu()
{
  pmHelper = new QMenu(this);
  pmHelper->setObjectName(QStringLiteral("pmHelper"));
  auto item = [this](QMenu* menu, const char* name, const QString& caption, std::function<void()> action) {
    QAction* a = menu->addAction(caption, this, std::move(action));
    a->setObjectName(QLatin1String(name));
    return a;
  };
  auto page = [this](QWidget* main, QWidget* focus) {
    pcMain->setCurrentWidget(main);
    if (focus)
      focus->setFocus();
  };

  QMenu* dest = pmHelper->addMenu(_("Backup destination"));
  QMenu* local = dest->addMenu(_("Local or network"));
  item(local, "phiLocalSelect", _("Select"), [this] { rbWin->click(); });
  FHelperFolderItems = {
      item(local, "phiSelDest", btnDir->toolTip(), [this] { btnDir->click(); }),
      item(local, "phiDestEdit", _("Edit backup destination directory"),
           [this] {
             rbWin->click();
             BuZiel->setFocus();
           }),
      item(local, "phiVolName", btnVolume->toolTip(), [this] { btnVolume->click(); }),
      item(local, "phiDestPlaceholder", PhDirBtn->toolTip(), [this] { PhDirBtn->click(); }),
      item(local, "phiDestUser", btnAccount->toolTip(), [this] { btnAccount->click(); })};
  QMenu* ftp = dest->addMenu(_("FTP server"));
  item(ftp, "phiFtpSelect", _("Select"), [this] { rbFtp->click(); });
  FHelperFtpItem = item(ftp, "phiFtpConn", _("FTP connection"), [] {});

  QMenu* dirs = pmHelper->addMenu(_("Directories to be backed up"));
  auto selection = [this](QWidget* tab) {
    pcTools->setCurrentWidget(tsDirs);
    pcMain->setCurrentWidget(tsDirectories);
    pcSelection->setCurrentWidget(tab);
  };
  item(dirs, "phiSubDirSel", _("Subdirectories"), [selection, this] { selection(tsSubDir); });
  item(dirs, "phiAddDirSel", btFolder->toolTip(), [selection, this] {
    selection(tsSubDir);
    btFolder->click();
  });
  item(dirs, "phiAddFileSel", btAddFile->toolTip(), [selection, this] {
    selection(tsSubDir);
    btAddFile->click();
  });
  item(dirs, "phiDirList", _("List of directories to be backed up"), [selection, this] {
    selection(tsSubDir);
    SelectedDirBox->setFocus();
  });
  item(dirs, "phiRemove", RemBtn->toolTip(), [selection, this] {
    selection(tsSubDir);
    RemBtn->click();
  });
  item(dirs, "phiFileSel", _("Files"), [selection, this] { selection(tsFiles); });
  item(dirs, "phiTypeSel", _("Types"), [selection, this] { selection(tsTypes); });

  QMenu* settings = pmHelper->addMenu(_("Task settings"));
  item(settings, "phiTaskSetSel", _("Select"), [page, this] { page(tsSettings, gbMethod); });
  const char* names[] = {"phiDrives", "phiOrigin", "phiOneDir", "phiRoot",
                         "phiOneZip", "phiZipRoot", "phiZipDir", "phiZipOrg"};
  for (int mode = 0; mode < 8; ++mode) {
    if (mode == 4)
      settings->addSeparator();
    QAbstractButton* b = FMethodButtons->button(mode);
    item(settings, names[mode], b->text(), [page, this, b] {
      page(tsSettings, nullptr);
      b->click();
    });
  }
  settings->addSeparator();
  item(settings, "phiBuMode", gbMode->title(), [page, this] { page(tsSettings, BuModeCB); });
  item(settings, "phiProcess", gbProcess->title(), [page, this] { page(tsSettings, gbProcess); });
  item(settings, "phiOther", gbOther->title(), [page, this] { page(tsSettings, gbOther); });

  QMenu* options = pmHelper->addMenu(_("Other options"));
  item(options, "phiSync", _("Synchronize backup directory"), [page, this] { page(tsOptions, paSync); });
  item(options, "phiSecure", gbSecure->title(), [page, this] { page(tsOptions, gbSecure); });
  item(options, "phiMail", gbMail->title(), [page, this] { page(tsOptions, gbMail); });
  item(options, "phiExtProg", gbExtProg->title(), [page, this] { page(tsOptions, gbExtProg); });
  options->addSeparator();
  for (int i = 0; i < lbOptions->count(); ++i)
    item(options, "phiOptionPage", lbOptions->item(i)->text(), [page, this, i] {
      page(tsOptions, lbOptions);
      lbOptions->setCurrentRow(i);
    });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmHelper->popup(mapToGlobal(pos)); });
}

void TBackupForm::UpdateHelperMenu()
{
  for (QAction* a : FHelperFolderItems)
    a->setVisible(!FTask.BuFtp);
  FHelperFtpItem->setVisible(FTask.BuFtp);
}
