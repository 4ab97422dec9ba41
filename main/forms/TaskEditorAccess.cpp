/*
 * Passes the calls of the main window on to a single task editor window, which Form() makes at the
 * first call that needs it. IsOpen and SaveToIni only look at FForm and never create the editor,
 * so an unused one writes nothing.
 */
#include "main/forms/TaskEditorAccess.h"

#include "editor/BackupForm.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Translation.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/VerifyDlg.h"

TTaskEditorAccess::TTaskEditorAccess(QWidget* owner, const QString& iniName,
                                     std::function<bool(const QString&)> runsUnattended)
    : FOwner(owner), FIniName(iniName), FRunsUnattended(std::move(runsUnattended))
{
}

// Defined here because the unique_ptr needs the complete TBackupForm to delete it, and the header
// only declares that class.
TTaskEditorAccess::~TTaskEditorAccess() = default;

TBackupForm& TTaskEditorAccess::Form()
{
  // Runs once: the stored state is loaded first, then the hooks are set. Configure must therefore
  // be assigned before the first call that gets here.
  if (!FForm) {
    FForm = std::make_unique<TBackupForm>(FOwner);
    FForm->LoadFromIni(TUnicodeIniFile::CreateForRead(FIniName));
    FForm->RunsUnattended = FRunsUnattended;
    if (Configure)
      Configure(*FForm);
  }
  return *FForm;
}

QString TTaskEditorAccess::EditBackupTask(const QString& taskFile, int page)
{
  return Form().EditBackupTask(taskFile, page);
}

QString TTaskEditorAccess::NewBackupTask(const QString& folder)
{
  return Form().NewBackupTask(folder, false, TFtpParams());
}

QString TTaskEditorAccess::NewMailProfileTask(const QString& name)
{
  // Goes in as the proposed name; the editor can change it.
  QString file = name;
  return Form().NewTbTask(file) ? file : QString();
}

bool TTaskEditorAccess::GetDefaultTask(QString& task)
{
  return Form().GetDefaultTask(task);
}

void TTaskEditorAccess::ResetPlacement(bool position, bool size)
{
  if (position)
    Form().SetDefaultPos();
  if (size)
    Form().SetDefaultSize();
}

bool TTaskEditorAccess::IsOpen() const
{
  return FForm && FForm->isVisible();
}

void TTaskEditorAccess::ForgetTask(const QString& taskFile)
{
  Form().ForgetTask(taskFile);
}

void TTaskEditorAccess::SaveToIni(TMemIniFile& ini) const
{
  if (FForm)
    FForm->SaveToIni(ini);
}

TCleanupEditors CleanupEditorDialogs()
{
  return EditorCleanupDialogs();
}
