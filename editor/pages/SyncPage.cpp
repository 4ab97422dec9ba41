/*
 * Edits a backup task's synchronisation mode, its snapshot reading and the deletion of its
 * sources, and keeps these from contradicting each other. LoadControls copies the task into the
 * controls; the handlers write the task at once, call UpdateEnabled where other controls depend on
 * the value, and report through MarkChanged. Synchronisation and source deletion exclude each
 * other, so turning one on at its control switches the other off, with questions where Asks allows
 * them. The handlers hang on clicked and activated, which Qt does not emit for setChecked or
 * setCurrentIndex, so filling controls from code starts none of them.
 */
#include "editor/pages/SyncPage.h"

#include "backup/BackupTask.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString Crlf = QStringLiteral("\r\n");

QString IncompatibleText(const QString& consequence)
{
  return _("Deleting of files at source and synchronization are incompatible!") + Crlf + consequence;
}

}  // namespace

TSyncPage::TSyncPage(TBackupTask& task, QWidget* parent) : TTaskPage(task, parent)
{
  cbSync = new QComboBox(this);
  cbSync->addItems({_("Off"), _("All files"), _("Selected files, retain other"), _("Selected files, delete other")});
  rbSyncBefore = new QRadioButton(_("Before backup"), this);
  rbSyncAfter = new QRadioButton(_("After backup"), this);
  cbKeepSync = new QCheckBox(_("During synchronization"), this);
  cbSyncRecycle = new QCheckBox(_("Move to the trash"), this);
  cbUseVss = new QCheckBox(_("Read from a file system snapshot"), this);
  cbSourceDelete = new QCheckBox(_("Delete source files after backup"), this);
  cbSourceDelete->setToolTip(_("Backed-up files will be moved to the trash after successful backup"));
  cbDelEmptySubDirs = new QCheckBox(_("Also delete empty subdirectories"), this);
  cbDelEmptyRoots = new QCheckBox(_("Also delete empty root directories"), this);
  cbVerify = new QCheckBox(_("Verify copied files"), this);

  gbSync = new QGroupBox(_("Synchronize backup directory"), this);
  auto* syncLayout = new QVBoxLayout(gbSync);
  syncLayout->addWidget(cbSync);
  auto* when = new QHBoxLayout;
  when->addWidget(rbSyncBefore);
  when->addWidget(rbSyncAfter);
  when->addStretch();
  syncLayout->addLayout(when);
  syncLayout->addWidget(cbKeepSync);
  syncLayout->addWidget(cbSyncRecycle);
  gbSource = new QGroupBox(_("Source files"), this);
  auto* sourceLayout = new QVBoxLayout(gbSource);
  for (QCheckBox* box : {cbUseVss, cbSourceDelete, cbDelEmptySubDirs, cbDelEmptyRoots, cbVerify})
    sourceLayout->addWidget(box);
  cbDelEmptySubDirs->setContentsMargins(20, 0, 0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbSync);
  layout->addWidget(gbSource);
  layout->addStretch();

  // activated also fires when the user picks the entry already shown; cbSyncCloseUp compares with
  // the task's mode for that case.
  connect(cbSync, &QComboBox::activated, this, &TSyncPage::cbSyncCloseUp);
  connect(rbSyncBefore, &QRadioButton::clicked, this, [this] {
    Task().SyncBefore = rbSyncBefore->isChecked();
    MarkChanged();
  });
  connect(rbSyncAfter, &QRadioButton::clicked, this, [this] {
    Task().SyncBefore = rbSyncBefore->isChecked();
    MarkChanged();
  });
  connect(cbKeepSync, &QCheckBox::clicked, this, [this] {
    Task().KeepSync = cbKeepSync->isChecked();
    UpdateEnabled();
    MarkChanged();
  });
  connect(cbSyncRecycle, &QCheckBox::clicked, this, [this] {
    Task().SyncRecycle = cbSyncRecycle->isChecked();
    MarkChanged();
  });
  connect(cbUseVss, &QCheckBox::clicked, this, &TSyncPage::cbUseVssClick);
  connect(cbSourceDelete, &QCheckBox::clicked, this, &TSyncPage::cbSourceDeleteClick);
  const auto delDirs = [this] {
    // Bit 1 stands for subdirectories, bit 2 for roots: both boxes ticked give 3, roots alone 2.
    // LoadControls and SetSourceDelete take the same bits apart.
    Task().DelSourceDelDir = (cbDelEmptySubDirs->isChecked() ? 1 : 0) | (cbDelEmptyRoots->isChecked() ? 2 : 0);
    MarkChanged();
  };
  connect(cbDelEmptySubDirs, &QCheckBox::clicked, this, delDirs);
  connect(cbDelEmptyRoots, &QCheckBox::clicked, this, delDirs);
  connect(cbVerify, &QCheckBox::clicked, this, [this] {
    Task().Verify = cbVerify->isChecked();
    MarkChanged();
  });
}

void TSyncPage::HideSourceOptions()
{
  gbSource->hide();
  // The form's security-copy group holds the one "During synchronization" box.
  cbKeepSync->hide();
  // The form's own group frames the list.
  gbSync->setTitle(QString());
  gbSync->setFlat(true);
  layout()->setContentsMargins(0, 0, 0, 0);
}

// A call made while the page loads or is hidden goes ahead without a question. isVisible is also
// false while a parent widget is hidden.
bool TSyncPage::Asks() const
{
  return !Loading() && isVisible();
}

void TSyncPage::LoadControls()
{
  const TBackupTask& t = Task();
  // A mode outside the list shows the nearest entry, 7 as 3 for example; the task's own value is
  // not touched here.
  cbSync->setCurrentIndex(std::clamp(t.SyncMode, 0, 3));
  (t.SyncBefore ? rbSyncBefore : rbSyncAfter)->setChecked(true);
  cbKeepSync->setChecked(t.KeepSync);
  cbSyncRecycle->setChecked(t.SyncRecycle);
  cbUseVss->setChecked(t.UseVss);
  cbSourceDelete->setChecked(t.SourceDelete && !t.UseVss);
  cbDelEmptySubDirs->setChecked((t.DelSourceDelDir & 1) != 0);
  cbDelEmptyRoots->setChecked((t.DelSourceDelDir & 2) != 0);
  cbVerify->setChecked(t.Verify);
  UpdateEnabled();
}

// Works from the task alone, not from the controls, so a handler must write the task before
// calling it.
void TSyncPage::UpdateEnabled()
{
  const TBackupTask& t = Task();
  const bool on = t.SyncMode != 0;
  rbSyncBefore->setEnabled(on);
  rbSyncAfter->setEnabled(on);
  // Keeping files during synchronisation depends on the task's KeepBak as well as on
  // synchronisation itself.
  cbKeepSync->setEnabled(on && t.KeepBak);
  // The trash takes what synchronisation deletes on a local destination only.
  cbSyncRecycle->setEnabled(on && !t.BuFtp && !t.KeepSync);
  cbSourceDelete->setEnabled(!t.UseVss);
  cbDelEmptySubDirs->setEnabled(t.SourceDelete);
  cbDelEmptyRoots->setEnabled(t.SourceDelete);
}

// Only the step from off to on asks; changing between two active modes does not. Switching off
// also drops KeepSync and SyncRecycle, which have no use without synchronisation. The change is
// not marked here: cbSyncCloseUp and SetSourceDelete do that afterwards.
void TSyncPage::SetSyncMode(int mode)
{
  TBackupTask& t = Task();
  if (mode <= 0) {
    t.SyncMode = 0;
    t.KeepSync = false;
    t.SyncRecycle = false;
  } else if (t.SyncMode != 0 || !Asks() ||
             ConfirmMessage(
                 _("Enabling synchronization will delete files at your backup directory.\r\nTo retain a copy of "
                   "these files you can check either the option\r\n\"Security backup on synchronization\" to "
                   "rename these files\r\nto \"<name>.sync.<ext>\" instead of deleting them or,\r\nif the "
                   "destination is on a local drive, the option \"Move to the trash\".\r\n=> Enable "
                   "synchronization?"))) {
    // The entries' synchronisation counters start again with each mode that is set, also when
    // going from one active mode to another.
    for (int i = 0; i < t.Entries.Count(); ++i)
      t.Entries[i].SyncCount = 0;
    t.SyncMode = std::min(mode, 3);
    // The trash option gives way where it cannot apply: on an FTP destination, or when files are
    // renamed instead of deleted. UpdateEnabled greys the box by the same conditions.
    if (t.BuFtp || t.KeepSync)
      t.SyncRecycle = false;
  }
  // The controls are set from the task in every case. After a refusal the task still holds 0, so
  // the list jumps back to "Off".
  const QSignalBlocker blocker(cbSync);
  cbSync->setCurrentIndex(t.SyncMode);
  cbKeepSync->setChecked(t.KeepSync);
  cbSyncRecycle->setChecked(t.SyncRecycle);
  UpdateEnabled();
}

// Settles the conflict with source deletion before SetSyncMode may ask its own question. Refusing
// here puts the list back to "Off" and leaves the task unchanged and unmarked.
void TSyncPage::cbSyncCloseUp(int index)
{
  TBackupTask& t = Task();
  if (t.SourceDelete && index > 0) {
    if (Asks() && !ConfirmMessage(IncompatibleText(_("Deleting of files at source will be disabled by the program - continue?")))) {
      cbSync->setCurrentIndex(0);
      return;
    }
    t.SourceDelete = false;
    t.DelSourceDelDir = 0;
    cbSourceDelete->setChecked(false);
  }
  if (index != t.SyncMode)
    SetSyncMode(index);
  MarkChanged();
}

void TSyncPage::cbUseVssClick()
{
  TBackupTask& t = Task();
  t.UseVss = cbUseVss->isChecked();
  if (t.UseVss) {
    t.SourceDelete = false;
    cbSourceDelete->setChecked(false);
  }
  UpdateEnabled();
  MarkChanged();
}

// The click has already toggled the box, so its state is the wish; SetSourceDelete puts the box
// back if the wish is refused.
void TSyncPage::cbSourceDeleteClick()
{
  if (FInSourceDelete)
    return;
  SetSourceDelete(cbSourceDelete->isChecked(), Asks());
}

// Decides first and writes afterwards: each refusal only turns on to false, and the code below
// then stores the result. Without ask, active synchronisation counts as a refusal. Example: mode
// 2, box ticked, both questions answered yes: SourceDelete and Verify become true and the mode
// becomes 0.
bool TSyncPage::SetSourceDelete(bool on, bool ask)
{
  // Clicks that arrive while a question box is open are dropped by cbSourceDeleteClick; the flag
  // falls back on every way out.
  const QScopedValueRollback guard(FInSourceDelete, true);
  TBackupTask& t = Task();
  if (on && ask && !t.SourceDelete) {
    // The dialog gets a copy, so the task takes over the directory flags only after a yes.
    int delDirs = t.DelSourceDelDir;
    if (ConfirmSourceDelete(window()->windowTitle(), delDirs))
      t.DelSourceDelDir = delDirs;
    else
      on = false;
  }
  // Synchronisation would delete the copy of every file the backup moved.
  if (on && t.SyncMode != 0 &&
      (!ask || !ConfirmMessage(IncompatibleText(_("Synchronization will be disabled by the program - continue?")))))
    on = false;
  t.SourceDelete = on;
  if (on) {
    // Deleted sources must have been copied right.
    t.Verify = true;
    cbVerify->setChecked(true);
    // Mode 0 never asks, so no further question can follow here.
    SetSyncMode(0);
  } else {
    t.DelSourceDelDir = 0;
    cbDelEmptySubDirs->setChecked(false);
    cbDelEmptyRoots->setChecked(false);
  }
  cbSourceDelete->setChecked(on);
  cbDelEmptySubDirs->setChecked((t.DelSourceDelDir & 1) != 0);
  cbDelEmptyRoots->setChecked((t.DelSourceDelDir & 2) != 0);
  UpdateEnabled();
  MarkChanged();
  return on;
}
