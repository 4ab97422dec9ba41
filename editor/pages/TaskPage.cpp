#include "editor/pages/TaskPage.h"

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
