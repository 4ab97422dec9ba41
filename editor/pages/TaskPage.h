#pragma once
// A page of the task editor edits one part of the task the editor holds.
// ShowTask fills the controls from the task; while it runs the handlers stay
// silent (no questions, no change mark). Otherwise each handler writes the
// task at once and emits TaskChanged, and the form marks the task changed.
//
// GUI thread only.

#include <QWidget>

class TBackupTask;
class TExtensionList;

class TTaskPage : public QWidget {
  Q_OBJECT
public:
  TTaskPage(TBackupTask& task, QWidget* parent = nullptr);

  // The task's values into the controls, without marking the task changed.
  void ShowTask();
  // The source entry the selection pages show (-1: none); ShowTask follows.
  void SetEntryIndex(int index) { FEntryIndex = index; }
  int EntryIndex() const { return FEntryIndex; }

signals:
  void TaskChanged();

protected:
  TBackupTask& Task() const { return FTask; }
  // True while ShowTask runs: handlers neither ask nor mark a change.
  bool Loading() const { return FLoading; }
  // Emits TaskChanged unless the page is being loaded.
  void MarkChanged();

  // The entry of EntryIndex, nullptr without one.
  TExtensionList* SelectedEntry() const;

  virtual void LoadControls() = 0;

private:
  TBackupTask& FTask;
  bool FLoading = false;
  int FEntryIndex = -1;
};
