#pragma once
// The one place through which the main window opens a task in the task
// editor: an existing task on one of its pages, or a new task. The editor
// window is made at its first use and lives as long as the main window; its
// stored state (section "Backup" and the others of the editor) is read from
// the settings file when it is made and written back with the main
// window's settings. Each call returns the task file that was saved
// (possibly under a new name), empty when nothing was saved.
//
// GUI thread only.

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TBackupForm;
struct TCleanupEditors;
class TMemIniFile;

class TTaskEditorAccess {
public:
  // runsUnattended: whether a task file is started unattended (an automatic
  // backup slot); the editor warns when such a task cannot log in by itself.
  TTaskEditorAccess(QWidget* owner, const QString& iniName, std::function<bool(const QString&)> runsUnattended = {});
  ~TTaskEditorAccess();

  // Page 0 the task, 1 its settings, 2 its options.
  QString EditBackupTask(const QString& taskFile, int page);
  // A new task; folder: the destination the editor proposes.
  QString NewBackupTask(const QString& folder);
  // A new task for a mail-client profile folder, proposed under name; empty when cancelled.
  QString NewMailProfileTask(const QString& name);
  // The editor's open dialog for the default task of the preferences.
  bool GetDefaultTask(QString& task);
  // The editor back at its default place (position) and size.
  void ResetPlacement(bool position, bool size);
  // The editor window is open.
  bool IsOpen() const;
  // A deleted task file leaves the editor's recent-task list.
  void ForgetTask(const QString& taskFile);
  // The editor's state into the settings file, when it was opened.
  void SaveToIni(TMemIniFile& ini) const;
  // Sets the main window's hooks on the editor when it is made.
  std::function<void(TBackupForm& form)> Configure;

private:
  TBackupForm& Form();

  QWidget* FOwner;
  QString FIniName;
  std::function<bool(const QString&)> FRunsUnattended;
  std::unique_ptr<TBackupForm> FForm;
};

// The editor's small dialogs (types, name filter, text, log mode) for the
// cleanup dialog.
TCleanupEditors CleanupEditorDialogs();
