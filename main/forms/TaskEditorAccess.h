#pragma once
// The one place through which the main window opens a task in the task
// editor: an existing task on one of its pages, or a new task. Each returns
// the task file that was saved (possibly under a new name), empty when the
// user cancelled or nothing was saved.
//
// GUI thread only.

#include <QString>

class QWidget;

// Page 0 the task, 1 its settings, 2 its options.
QString EditBackupTask(QWidget* parent, const QString& taskFile, int page);
// A new task; folder: where the editor proposes to save it.
QString NewBackupTask(QWidget* parent, const QString& folder);
// A task editor exists in this build.
bool TaskEditorAvailable();
