#pragma once
// Synchronisation of the destination with the sources and the options that
// conflict with it: deleting source files after the backup (which needs
// synchronisation off and turns verification on) and shadow copies (which
// rule out deleting source files). Questions are asked only for the user's
// own changes while the page is shown; showing a task asks nothing.
//
// GUI thread only.

#include "editor/pages/TaskPage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;

class TSyncPage : public TTaskPage {
  Q_OBJECT
public:
  explicit TSyncPage(TBackupTask& task, QWidget* parent = nullptr);

  // 0 off, 1 all files, 2 selected files keeping others, 3 selected files
  // deleting others. Enabling asks first while the page is shown; a refusal
  // leaves synchronisation off.
  void SetSyncMode(int mode);
  // Shows only the synchronisation group without its security-copy box:
  // where the form shows the source options and that box itself.
  void HideSourceOptions();
  // "Delete source files after backup" asked for (on) or off, with the
  // questions when ask: the confirmation of source deletion, then with
  // synchronisation on whether to switch it off; a refusal leaves the
  // option off. Switched on, verification goes on and synchronisation off.
  // The state the option has afterwards.
  bool SetSourceDelete(bool on, bool ask);

  QComboBox* cbSync;
  QRadioButton* rbSyncBefore;
  QRadioButton* rbSyncAfter;
  QCheckBox* cbKeepSync;
  QCheckBox* cbSyncRecycle;
  QCheckBox* cbUseVss;
  QCheckBox* cbSourceDelete;
  QCheckBox* cbDelEmptySubDirs;
  QCheckBox* cbDelEmptyRoots;
  QCheckBox* cbVerify;
  QGroupBox* gbSync;
  QGroupBox* gbSource;

protected:
  void LoadControls() override;

private:
  bool Asks() const;
  void cbSyncCloseUp(int index);
  void cbSourceDeleteClick();
  void cbUseVssClick();
  void UpdateEnabled();

  bool FInSourceDelete = false;
};
