// The editor's own pop-up menu: it jumps to every page and control of the
// task and presses the buttons of the destination and the method.
#include "editor/BackupForm.h"

#include "editor/DestinationPanel.h"
#include "editor/ToolsPanel.h"
#include "editor/pages/FileLimitsPage.h"
#include "editor/pages/MiscOptionsPage.h"
#include "editor/pages/SubDirPage.h"
#include "editor/pages/TypesPage.h"
#include "foundation/Translation.h"
#include "ui/MenuKeys.h"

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
#include <QTreeWidget>

// Builds the pop-up menu of the editor once and later adapts it to the kind of destination. Small
// local functions do the repeated work: one adds a named entry, the others bring the right page to
// the front and hand back the control's owner where one is needed. Most entries then set the focus
// or click the real button, so a menu command takes the same path as a click by hand. Captions are
// read from existing controls, which therefore have to be created first. UpdateHelperMenu shows
// either the folder entries or the FTP entry, depending on FTask.BuFtp.
void TBackupForm::CreateHelperMenu()
{
  pmHelper = new QMenu(this);
  pmHelper->setObjectName(QStringLiteral("pmHelper"));
  KeepMenuMnemonics(pmHelper);
  // Passing the form as context ties the connection to its lifetime. The object name gives the
  // entry an identity that does not depend on the translated caption.
  auto item = [this](QMenu* menu, const char* name, const QString& caption, std::function<void()> action) {
    QAction* a = menu->addAction(caption, this, std::move(action));
    a->setObjectName(QLatin1String(name));
    return a;
  };
  // The page is switched first because a control on a hidden page cannot hold the focus. A null
  // focus just switches the page; the method entries use that.
  auto page = [this](QWidget* main, QWidget* focus) {
    pcMain->setCurrentWidget(main);
    if (focus)
      focus->setFocus();
  };

  QMenu* dest = pmHelper->addMenu(_("Backup destination"));
  QMenu* local = dest->addMenu(_("Local or network"));
  // Returns a new action that holds its own copy of the command, so it stays valid after this
  // function has ended.
  const auto run = [this](TDestCommand command) { return [this, command] { FDest->Run(command); }; };
  item(local, "phiLocalSelect", _("Select"), run(TDestCommand::Local));
  // Kept so that UpdateHelperMenu can hide them for an FTP destination. "Select" is left out of
  // the list on purpose of use: it must stay reachable to switch back from FTP.
  FHelperFolderItems = {
      item(local, "phiSelDest", FDest->CommandHint(TDestCommand::ChooseFolder), run(TDestCommand::ChooseFolder)),
      item(local, "phiDestEdit", _("Edit backup destination directory"),
           [this] {
             FDest->Run(TDestCommand::Local);
             FDest->FocusDestination();
           }),
      item(local, "phiVolName", FDest->CommandHint(TDestCommand::VolumeName), run(TDestCommand::VolumeName)),
      item(local, "phiDestPlaceholder", FDest->CommandHint(TDestCommand::Placeholder), run(TDestCommand::Placeholder)),
      item(local, "phiDestUser", FDest->CommandHint(TDestCommand::Account), run(TDestCommand::Account))};
  QMenu* ftp = dest->addMenu(_("FTP server"));
  item(ftp, "phiFtpSelect", _("Select"), run(TDestCommand::Ftp));
  FHelperFtpItem = item(ftp, "phiFtpConn", _("FTP connection"), [] {});

  QMenu* dirs = pmHelper->addMenu(_("Directories to be backed up"));
  // pcSelection lies on tsDirectories, so both the outer and the inner tab have to be set before
  // the wanted page is visible. The tools beside it change to the directories as well.
  auto selection = [this](QWidget* tab) {
    FTools->ShowTab(TToolsTab::Directories);
    pcMain->setCurrentWidget(tsDirectories);
    pcSelection->setCurrentWidget(tab);
  };
  item(dirs, "phiSubDirSel", _("Subdirectories"), [selection, this] { selection(tsSubDir); });
  item(dirs, "phiAddDirSel", FTools->CommandHint(TToolsCommand::ChooseFolder), [selection, this] {
    selection(tsSubDir);
    FTools->Run(TToolsCommand::ChooseFolder);
  });
  item(dirs, "phiAddFileSel", FTools->CommandHint(TToolsCommand::AddFiles), [selection, this] {
    selection(tsSubDir);
    FTools->Run(TToolsCommand::AddFiles);
  });
  item(dirs, "phiDirList", _("List of directories to be backed up"), [selection, this] {
    selection(tsSubDir);
    SelectedDirBox->setFocus();
  });
  // The caption is the button's hint at the time the menu is built. click() does nothing on a
  // disabled button, so the entry respects the button's state.
  item(dirs, "phiRemove", RemBtn->toolTip(), [selection, this] {
    selection(tsSubDir);
    RemBtn->click();
  });
  // Each item shows its page first, then works the control there.
  const auto subDirs = [selection, this] {
    selection(tsSubDir);
    // Looked up at the moment of the click. Without such a page the result is null, and the
    // callers then do no more than show the tab.
    return findChild<TSubDirPage*>();
  };
  item(dirs, "phiDirExclude", _("All except tagged"), [subDirs] {
    if (TSubDirPage* p = subDirs())
      p->rbExcludeDirs->click();
  });
  item(dirs, "phiDirInclude", _("Tagged only"), [subDirs] {
    if (TSubDirPage* p = subDirs())
      p->rbIncludeDirs->click();
  });
  QMenu* dirFilters = dirs->addMenu(_("Directory filters"));
  item(dirFilters, "phiDirFiltEdit", _("Edit"), [subDirs] {
    if (TSubDirPage* p = subDirs())
      p->EditDirFilterBtn->click();
  });
  item(dirFilters, "phiDirFiltApply", _("Apply"), [subDirs] {
    if (TSubDirPage* p = subDirs())
      p->ApplyDirFilterBtn->click();
  });
  item(dirFilters, "phiDirFiltRemove", _("Remove"), [subDirs] {
    if (TSubDirPage* p = subDirs())
      p->RemDirFilterBtn->click();
  });

  const auto files = [selection, this] {
    selection(tsFiles);
    return findChild<TFileLimitsPage*>();
  };
  // Puts the focus on the filter button without pressing it; the next entry presses the same
  // button.
  item(dirs, "phiFileSel", _("Files"), [files] {
    if (TFileLimitsPage* p = files())
      p->FilterBtn->setFocus();
  });
  item(dirs, "phiFileFilter", _("Edit filename filter"), [files] {
    if (TFileLimitsPage* p = files())
      p->FilterBtn->click();
  });
  item(dirs, "phiTimeSlot", _("Time slot"), [files] {
    if (TFileLimitsPage* p = files())
      p->cbTimeSlot->setFocus();
  });

  // Only while the page "Types" is offered; the type lists sit on the tools page "File types".
  const auto types = [this]() -> TTypesPage* {
    pcMain->setCurrentWidget(tsDirectories);
    // The index is checked first, since a page that is not in pcSelection has index -1 and no
    // visibility to ask for. Null tells the callers to do nothing; by then the directories page is
    // already in front.
    if (pcSelection->indexOf(tsTypes) < 0 || !pcSelection->isTabVisible(pcSelection->indexOf(tsTypes)))
      return nullptr;
    pcSelection->setCurrentWidget(tsTypes);
    FTools->ShowTab(TToolsTab::FileTypes);
    return TypesPage();
  };
  item(dirs, "phiTypeSel", _("Types"), [types] {
    if (TTypesPage* p = types())
      p->lvInclude->setFocus();
  });
  item(dirs, "phiTypesUpdate", _("Update view"), [types] {
    if (TTypesPage* p = types())
      p->btnTypesUpdate->click();
  });
  // N_ marks the captions for translation but leaves them as they are; _() translates them when
  // the entries are added.
  const std::pair<const char*, const char*> typeButtons[] = {{"phiInclAllTypes", N_("Include all file types")},
                                                             {"phiInclSelTypes", N_("Include selected file types")},
                                                             {"phiExclAllTypes", N_("Exclude all file types")}};
  // The table order must match the buttons chosen below: 0 clicks AlleAnBtn, 1 AnBtn and 2
  // AlleAusBtn.
  for (int i = 0; i < 3; ++i)
    item(dirs, typeButtons[i].first, _(typeButtons[i].second), [types, i] {
      if (TTypesPage* p = types())
        (i == 0 ? p->AlleAnBtn : i == 1 ? p->AnBtn : p->AlleAusBtn)->click();
    });
  QMenu* lists = dirs->addMenu(_("Preconfigured file type lists"));
  item(lists, "phiPreTypesSel", _("Select"), [types] {
    if (TTypesPage* p = types())
      p->FilterListe->setFocus();
  });
  item(lists, "phiPreTypesNew", _("New"), [types] {
    if (TTypesPage* p = types())
      p->NewFilterBtn->click();
  });
  // Update: the chosen list takes the selected entry's types.
  item(lists, "phiPreTypesUpdate", _("Update"), [types] {
    // With no list chosen the index is -1 and nothing happens. Otherwise the name is passed on
    // directly, without a button click.
    if (TTypesPage* p = types(); p && p->FilterListe->currentIndex() >= 0)
      p->NewTypeList(p->FilterListe->currentText());
  });
  item(lists, "phiPreTypesApply", _("Apply"), [types] {
    if (TTypesPage* p = types())
      p->UseFilterBtn->click();
  });
  item(lists, "phiPreTypesRem", _("Remove"), [types] {
    if (TTypesPage* p = types())
      p->DelFilterBtn->click();
  });
  item(lists, "phiPreTypesLoad", _("Load"), [types] {
    if (TTypesPage* p = types())
      p->LoadFilterBtn->click();
  });
  item(lists, "phiPreTypesSave", _("Save"), [types] {
    if (TTypesPage* p = types())
      p->SaveFilterBtn->click();
  });

  QMenu* settings = pmHelper->addMenu(_("Task settings"));
  item(settings, "phiTaskSetSel", _("Select"), [page, this] { page(tsSettings, gbMethod); });
  // Position in this table equals the button id from CreateMethodGroup, for example 4 for
  // phiOneZip and rbOneZip.
  const char* names[] = {"phiDrives", "phiOrigin", "phiOneDir", "phiRoot",
                         "phiOneZip", "phiZipRoot", "phiZipDir", "phiZipOrg"};
  for (int mode = 0; mode < 8; ++mode) {
    // Divides the four methods for separate files, 0 to 3, from the four zip methods, 4 to 7.
    if (mode == 4)
      settings->addSeparator();
    // button() returns null for an unknown id and the caption is read at once, so all eight ids
    // must have been assigned.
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
  // The topics of the other options, in the order of their list.
  const char* topics[] = {"phiTaskDesc", "phiTaskSec",  "phiLogFile",   "phiLogSettings", "phiFileNames",
                          "phiJunctions", "phiCopySet", "phiTimeOut",   "phiPriority",    "phiSpeed",
                          "phiTimeStamp", "phiSkipDirs", "phiScanDirs", "phiPower",       "phiMedia"};
  if (auto* misc = findChild<TMiscOptionsPage*>()) {
    // Stops at the shorter of the two lists: with 12 entries in lbOptions, 12 topics appear. Names
    // and entries are matched by position alone, so a topic inserted in the middle of one list
    // needs its counterpart in the other.
    for (int i = 0; i < 15 && i < misc->lbOptions->count(); ++i)
      item(options, topics[i], misc->lbOptions->item(i)->text(), [this, misc, i] {
        pcMain->setCurrentWidget(tsOptions);
        misc->ShowOptionsPage(i);
      });
  }
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in the form's coordinates while popup() expects screen coordinates.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmHelper->popup(mapToGlobal(pos)); });
}

// Needs the entries made by CreateHelperMenu, and has to run again after FTask.BuFtp changes. With
// FTP on, the five folder entries disappear and the connection entry shows.
void TBackupForm::UpdateHelperMenu()
{
  for (QAction* a : FHelperFolderItems)
    a->setVisible(!FTask.BuFtp);
  FHelperFtpItem->setVisible(FTask.BuFtp);
}
