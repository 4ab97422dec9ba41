// The option pages of the task editor: the selection pages of a source
// entry, the file-type tools, the synchronisation group and the
// miscellaneous options of "Other options". Each is a TTaskPage over the
// form's task; the counts of an entry come from the selection scanner.
#include "editor/BackupForm.h"

#include "backup/BackupTask.h"
#include "backup/EntryDescription.h"
#include "editor/ToolsPanel.h"
#include "editor/pages/FileLimitsPage.h"
#include "editor/pages/MiscOptionsPage.h"
#include "editor/pages/SelectionScanner.h"
#include "editor/pages/SubDirPage.h"
#include "editor/pages/SyncPage.h"
#include "editor/pages/TypesPage.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "ui/StatusWindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

void Host(QWidget* host, TTaskPage* page)
{
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
}

TSelectionContext ScanContext(const TBackupTask& task)
{
  TSelectionContext context;
  context.Heute = TodayFromClock();
  context.LastBackupTime = task.LastBackupTime;
  return context;
}

}  // namespace

void TBackupForm::CreateOptionPages()
{
  auto* subDirs = new TSubDirPage(FTask, tsSubDir);
  auto* files = new TFileLimitsPage(FTask, tsFiles);
  auto* types = new TTypesPage(FTask, tsTypes);
  auto* sync = new TSyncPage(FTask, paSync);
  sync->HideSourceOptions();
  FSyncPage = sync;
  Host(tsSubDir, subDirs);
  Host(tsFiles, files);
  Host(tsTypes, types);
  Host(paSync, sync);
  // The type lists of the page "Types" live on the tools page "File types".
  FTools->SetFileTypeTools(types->gbTypeLists);
  for (TTaskPage* page : std::initializer_list<TTaskPage*>{subDirs, files, types, sync})
    AddTaskPage(page);

  // "Other options": one page with its own list of topics.
  auto* misc = new TMiscOptionsPage(FTask, pcOptions);
  pcOptions->addWidget(misc);
  AddTaskPage(misc);
  connect(misc, &TMiscOptionsPage::VolumeCheckApplied, this, &TBackupForm::CheckDirAvailability);
  connect(misc, &TMiscOptionsPage::JunctionsApplied, this, &TBackupForm::ShowPages);

  // A changed selection renews the entry's line, and its counts unless the
  // entry is counted on request only.
  const auto selectionChanged = [this, types](int index) {
    if (index < 0 || index >= FTask.Entries.Count())
      return;
    if (!types->NoAutoUpdate())
      ScanDirEntry(index);
    RenewItem(index);
    ShowPages();
  };
  connect(subDirs, &TSubDirPage::EntrySelectionChanged, this, selectionChanged);
  connect(files, &TFileLimitsPage::EntrySelectionChanged, this, selectionChanged);
  connect(types, &TTypesPage::EntrySelectionChanged, this, selectionChanged);
  const auto recount = [this](int index) {
    if (index < 0 || index >= FTask.Entries.Count())
      return;
    ScanDirEntry(index);
    RenewItem(index);
    ShowPages();
  };
  connect(types, &TTypesPage::RecountRequested, this, recount);

  // The selected entry's total under "Subdirectories" and "Files", with the
  // "Update view" that counts an entry too large to be counted on every change.
  const auto totalRow = [this, recount](QWidget* page, const char* label, const char* button) {
    auto* total = new QLabel(page);
    total->setObjectName(QLatin1String(label));
    auto* update = new QPushButton(_("Update view"), page);
    update->setObjectName(QLatin1String(button));
    update->setEnabled(false);
    connect(update, &QPushButton::clicked, this, [this, recount] { recount(SelectedIndex()); });
    auto* row = new QHBoxLayout;
    row->addWidget(total, 1);
    row->addWidget(update);
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
      box->addLayout(row);
    return std::pair{total, update};
  };
  std::tie(lblDirTotal, btnUpdate) = totalRow(subDirs, "lblDirTotal", "btnUpdate");
  // The page "Files" has no height to spare: its total sits beside the page tabs while it is shown.
  auto* corner = new QWidget(pcSelection);
  auto* cornerRow = new QHBoxLayout(corner);
  cornerRow->setContentsMargins(0, 0, 0, 0);
  std::tie(lblFilesTotal, btnFilesUpdate) = totalRow(corner, "lblFilesTotal", "btnFilesUpdate");
  pcSelection->setCornerWidget(corner, Qt::TopRightCorner);
  corner->setVisible(pcSelection->currentWidget() == tsFiles);
  connect(pcSelection, &QTabWidget::currentChanged, corner,
          [this, corner] { corner->setVisible(pcSelection->currentWidget() == tsFiles); });
  CreateScanner();
}

void TBackupForm::ScanDirEntry(int index)
{
  if (index >= 0 && index < FTask.Entries.Count())
    CountEntries(FTask, {index});
}

bool TBackupForm::Counting() const
{
  return FScanner && FScanner->Running();
}

void TBackupForm::CreateScanner()
{
  FScanner = new TSelectionScanner(this);
  FScanStatus = new TStatusWindow(this);
  FScanStatus->setObjectName(QStringLiteral("ScanStatus"));
  connect(FScanner, &TSelectionScanner::EntryCounted, this, [this](int index) {
    if (FScanTask != &FTask)
      return;
    FScanPending.removeOne(FTask.Entries[index].SPath);
    RenewItem(index);
    if (index == SelectedIndex())
      ShowPages();
    else
      UpdateFileTotals();
  });
  connect(FScanner, &TSelectionScanner::Progress, FScanStatus, [this](const QString& dir, int files, qint64 bytes) {
    FScanStatus->SetStatus(dir);
    FScanStatus->SetInfo(_("Found: ") + FilesTotalingText(files, bytes));
    if (FScanStatus->Stopped())
      FScanner->Cancel();
  });
  connect(FScanStatus->btnCancel, &QAbstractButton::clicked, FScanner, &TSelectionScanner::Cancel);
  connect(FScanner, &TSelectionScanner::Finished, this, &TBackupForm::ScanFinished);
}

void TBackupForm::CountEntries(TBackupTask& task, const QList<int>& indexes, std::function<void(bool)> then)
{
  // A request that is replaced goes on as one that could not count, after
  // this one has started.
  if (std::function<void(bool)> replaced = std::exchange(FScanThen, {}))
    QTimer::singleShot(0, this, [replaced] { replaced(false); });
  QList<int> counted = indexes;
  if (&task == &FTask && FScanTask == &FTask) {
    // What the replaced count had still to do, found by folder as the list may have moved.
    for (const QString& path : std::as_const(FScanPending))
      for (int i = 0; i < FTask.Entries.Count(); ++i)
        if (FTask.Entries[i].SPath == path && !counted.contains(i))
          counted.prepend(i);
  }
  FScanPending.clear();
  if (&task == &FTask)
    for (const int i : std::as_const(counted))
      if (i >= 0 && i < FTask.Entries.Count())
        FScanPending << FTask.Entries[i].SPath;
  FScanTask = &task;
  FScanThen = std::move(then);
  FScanner->Start(task, counted, ScanContext(task));
  if (isVisible() && !counted.isEmpty() && !FScanStatus->isVisible())
    FScanStatus->ShowStatus(QPoint(-1, -1), QStringLiteral("Tarnwick - ") + _("Scanning directories"), QString(), true, 10);
  if (&task == &FTask)
    UpdateFileTotals();
}

void TBackupForm::ScanFinished(bool completed)
{
  FScanStatus->hide();
  const bool mine = FScanTask == &FTask;
  FScanTask = nullptr;
  FScanPending.clear();
  if (mine)
    UpdateFileTotals();
  if (std::function<void(bool)> then = std::exchange(FScanThen, {}))
    then(completed);
}

void TBackupForm::CountStaleEntries()
{
  // Only entries that can be counted: one that is missing would end the count.
  QList<int> stale;
  for (int i = 0; i < FTask.Entries.Count(); ++i) {
    const TExtensionList& e = FTask.Entries[i];
    if (e.DoUpdate && e.Selected && e.IsAvailable)
      stale << i;
  }
  CountEntries(FTask, stale);
}

QString TBackupForm::GetEntryText(const TExtensionList& entry) const
{
  const QString desc = entry.IsAvailable ? GetEntryDescription(entry, true)
                                         : QStringLiteral(" (") + _("not available") + u')';
  return entry.VPath + desc;
}
