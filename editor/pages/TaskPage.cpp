/*
 * Runs the load of a task page with FLoading raised, which keeps MarkChanged silent, and checks
 * the entry index before handing out an entry.
 */
#include "editor/pages/TaskPage.h"

#include "backup/BackupTask.h"

#include <QScopedValueRollback>

TTaskPage::TTaskPage(TBackupTask& task, QWidget* parent) : QWidget(parent), FTask(task) {}

void TTaskPage::ShowTask() {
  const QScopedValueRollback loading(FLoading, true);
  LoadControls();
}

void TTaskPage::MarkChanged() {
  if (!FLoading)
    emit TaskChanged();
}

TExtensionList* TTaskPage::SelectedEntry() const {
  if (FEntryIndex < 0 || FEntryIndex >= FTask.Entries.Count())
    return nullptr;
  return &FTask.Entries[FEntryIndex];
}
