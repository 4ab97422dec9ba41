// The verify dialog's runs (Start, and a task file started without the
// window), its modal uses and the unit procedures through which the rest of
// the program reaches it.

#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "restore/RestoreRun.h"
#include "restore/forms/VerifyDlg.h"

#include "backup/BackupTask.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PlaceHolders.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestorePrefill.h"
#include "restore/VerifyStart.h"
#include "restore/VerifyTaskFile.h"
#include "restore/forms/ToolSchedule.h"
#include "services/ftp/FtpParams.h"
#include "ui/DialogKit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Handed to GetLogModeFlags for new tasks, opened task files and StartVerify alike, so that they
// agree on the preset log mode.
constexpr int kVerifyLogFlags = 8;

// A static within the function exists from the first call on, so the host can be set before there
// is a dialog.
TToolDialogHost& Host()
{
  static TToolDialogHost host;
  return host;
}

// Made at the first use, gone with the application's event loop (its
// end saves the settings once more, unless SaveVerifySettings did).
QPointer<TVerifyDialog>& Instance()
{
  // QPointer becomes null by itself when the dialog is deleted, so the checks further down stay
  // valid after that.
  static QPointer<TVerifyDialog> dialog;
  return dialog;
}

// The layout a backup's destination mode gives: separate files (0 to 3),
// one archive (4, 5), an archive per folder (6, 7).
int LayoutOfDestMode(int destMode)
{
  if (destMode == 4 || destMode == 5)
    return RestModes::SingleZip;
  if (destMode == 6 || destMode == 7)
    return RestModes::ZipPerDirectory;
  // Numbers outside 0 to 7 end here too.
  return RestModes::SeparateFiles;
}

// Makes sure the identifier holds a question mark: DISK becomes DISK?, DI?K stays, and an empty
// one becomes a lone question mark.
QString WithPlaceholder(const QString& driveId)
{
  return driveId.contains(u'?') ? driveId : driveId + u'?';
}

}  // namespace

// ---- settings

// ---- modal uses

QString TVerifyDialog::ShowModal()
{
  // Where no window may be shown, the prepared task stays in FTask and the result is empty.
  if (!KitDialogMayShow(windowTitle()))
    return QString();
  exec();
  // The name counts only if its file exists, so a new task that was never saved gives an empty
  // result.
  return QFileInfo(FTask.VJobName).isFile() ? FTask.VJobName : QString();
}

QString TVerifyDialog::VerifyNew(const QString& buTask)
{
  PrepareNewTask(buTask);
  return ShowModal();
}

void TVerifyDialog::PrepareNewTask(const QString& buTask)
{
  FTask.VJobName.clear();
  // A failed prefill is reported but does not stop the procedure: the dialog goes on with what the
  // task then holds.
  const TTaskFileResult prefill = PrefillVerifyTask(FTask, buTask, DefaultTaskFileEnv());
  if (!prefill.Error.isEmpty())
    ErrorMessage(prefill.Error);
  FTask.CryptPwd.clear();
  FTask.TaskLogName.clear();
  FTask.LoadedTask = false;
  SetCaption(QString());
  ShowTask();
  // Set last. As esNew the task cannot be saved until it is edited or started.
  SetEditStatus(TEditStatus::esNew);
}

QString TVerifyDialog::VerifyDir(const QString& buTask, const QString& source, const QString& base,
                                 const QString& dest, const QString& driveId, int destMode, bool unComp)
{
  PrepareDirTask(buTask, source, base, dest, driveId, destMode, unComp);
  return ShowModal();
}

// The one FTask serves call after call. What the task before left in the FTP parameters, CryptPwd,
// the log name and the file name is therefore cleared before the new values are shown.
void TVerifyDialog::PrepareDirTask(const QString& buTask, const QString& source, const QString& base,
                                   const QString& dest, const QString& driveId, int destMode, bool unComp)
{
  FTask.BuJobName = buTask;
  FTask.DriveIdent = WithPlaceholder(driveId);
  ResetFtpParams(FTask.FtpPar);
  FTask.VfFtp = false;
  FTask.CryptPwd.clear();
  FTask.ProtMode = GetLogModeFlags(kVerifyLogFlags);
  FTask.TaskLogName.clear();
  FTask.VJobName.clear();
  FTask.LoadedTask = false;
  // Without a source the task keeps the one it had.
  if (!source.isEmpty())
    FTask.SetSource(GetFixedPathPart(source));
  FTask.ZipBase = base;
  // A destMode of 5, for example, gives SingleZip; ShowTask passes that to SetVerifyMode, which
  // arranges the controls for it.
  FTask.VerifyMode = LayoutOfDestMode(destMode);
  // An empty dest means a comparison with the place of origin; the task's earlier Dest is then
  // left alone.
  FTask.Origin = dest.isEmpty();
  if (!FTask.Origin)
    FTask.SetDest(dest);
  FTask.UnpackCB = unComp;
  FTask.RFilter.Reset();
  FTask.AgeMode = 0;
  SetCaption(QString());
  ShowTask();
  SetEditStatus(TEditStatus::esNew);
}

QString TVerifyDialog::VerifyFTP(const TFtpParams& ftpPar, const QString& buTask, const QString& dest,
                                 const QString& driveId)
{
  FTask.BuJobName = buTask;
  FTask.DriveIdent = WithPlaceholder(driveId);
  // The changes that follow are made to the task's own parameters, the caller's stay as they are.
  FTask.FtpPar = ftpPar;
  FTask.FtpPar.CaseMode = TTextChange::tcNone;
  if (!FTask.FtpPar.Directory.isEmpty())
    FTask.FtpPar.Directory = GetFixedPathPart(FTask.FtpPar.Directory);
  FTask.CryptPwd.clear();
  FTask.ProtMode = GetLogModeFlags(kVerifyLogFlags);
  FTask.TaskLogName.clear();
  FTask.VJobName.clear();
  FTask.LoadedTask = false;
  // An FTP source goes with separate files only, so a layout left by the task before must not
  // survive.
  FTask.VerifyMode = RestModes::SeparateFiles;
  FTask.VfFtp = true;
  FTask.Origin = dest.isEmpty();
  if (!FTask.Origin)
    FTask.SetDest(dest);
  FTask.RFilter.Reset();
  FTask.AgeMode = 0;
  SetCaption(QString());
  ShowTask();
  SetEditStatus(TEditStatus::esNew);
  return ShowModal();
}

QString TVerifyDialog::VerifyTask(const QString& verFile)
{
  return ShowTaskFileModal(verFile, FTask.ProtMode, GetLogModeFlags(kVerifyLogFlags), FTask.CryptPwd);
}

// ---- Start

void TVerifyDialog::bbtStartClick()
{
  // Takes the controls first, so the checks and the run work on what is shown.
  TakeTask();
  FTask.CryptPwd.clear();
  // A new task counts as changed once it is started, so it can be saved from then on.
  if (FTask.EditStatus == TEditStatus::esNew)
    SetEditStatus(TEditStatus::esChanged);
  if (!FTask.VfFtp) {
    if (FTask.Source.isEmpty()) {
      ErrorMessage(_("Please specify the directory to be verified!"));
      return;
    }
    if (!FTask.Origin && FTask.Dest.isEmpty()) {
      ErrorMessage(_("Please specify the directory used for verification!"));
      return;
    }
    // The paths go through SetSource and SetDest once more, and ShowHistories then refills the
    // lists. This must happen before the task is copied, or the copy handed back after the run
    // would undo it.
    FTask.SetSource(FTask.Source);
    if (!FTask.Origin)
      FTask.SetDest(FTask.Dest);
    ShowHistories();
  }
  // The run works on a copy of the task taken now, handed back at its end.
  auto task = std::make_shared<TVerifyTask>(FTask);
  // Read now and captured by value, so a change of the preference during the run has no effect on
  // it.
  const int wait = TnSettings.ViewSettings.AutoWaitTime;
  RunInWindow(
      [task, wait](TRunObserver& window) {
        TErrorSide errorSide = TErrorSide::None;
        return RunShownVerifyTask(*task, wait, window, {}, errorSide);
      },
      FTask.FIniName,
      [this, task](const TJobResult& done) {
        // Replaces FTask as a whole, so a change made to it during the run would be lost here.
        FTask = *task;
        // The end action is left out after brOK and brError, and when the host has set none.
        if (done.Result != TBuResult::brOK && done.Result != TBuResult::brError && PerformAction)
          PerformAction(done.Result);
      });
}

// Runs from the file tn and leaves the dialog's own task alone; only the settings file name comes
// from FTask. done must not be moved into RunInWindow, because a refusal still calls it here, with
// a default TJobResult. An empty done is allowed.
void TVerifyDialog::StartVerify(const QString& tn, int pMode, int wtDel, int selAction, TInteraction iaMode,
                                TJobDone done)
{
  TVerifyJobHooks hooks;
  hooks.ProtMode = pMode;
  // Refused while a run of the dialog lasts: the caller still learns the end.
  if (!RunInWindow([=](TRunObserver& window) { return StartVerifyTask(tn, wtDel, selAction, iaMode, window, hooks); },
                   FTask.FIniName, done) &&
      done)
    done(TJobResult{});
}

// ---- unit procedures

namespace {

TVerifyDialog& Dialog()
{
  QPointer<TVerifyDialog>& dialog = Instance();
  if (!dialog) {
    dialog = new TVerifyDialog;
    dialog->Init(IniName);
    // The dialog has no parent to delete it. Doing so at aboutToQuit lets its destructor save the
    // settings while the application object still exists.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, [] { delete Instance().data(); });
  }
  // Done on every call, so a host set after the dialog was made reaches it at its next use.
  dialog->UseHost(Host());
  return *dialog;
}

}  // namespace

void StartVerifyTask(const QString& tn, int pMode, int wtDel, int selAction, TInteraction iaMode, TJobDone done)
{
  Dialog().StartVerify(tn, pMode, wtDel, selAction, iaMode, std::move(done));
}

void StartVerify(const QString& tn, int wtDel, int selAction, TInteraction iaMode, TJobDone done)
{
  StartVerifyTask(tn, GetLogModeFlags(kVerifyLogFlags), wtDel, selAction, iaMode, std::move(done));
}

QString NewVerifyTask(const QString& buTask)
{
  return Dialog().VerifyNew(buTask);
}

QString EditVerifyTask(const QString& verFile)
{
  return Dialog().VerifyTask(verFile);
}

QString VerifyBackupDir(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                        const QString& driveId, int destMode, bool unComp)
{
  return Dialog().VerifyDir(buTask, source, base, dest, driveId, destMode, unComp);
}

QString VerifyFtpBackup(const TFtpParams& ftpPar, const QString& buTask, const QString& dest, const QString& driveId)
{
  return Dialog().VerifyFTP(ftpPar, buTask, dest, driveId);
}

void ResetVerifyPosition()
{
  // Asks Instance and not Dialog, which would create a dialog merely to reset its position.
  if (Instance())
    Instance()->ResetPosition();
}

void SaveVerifySettings()
{
  if (!Instance())
    return;
  // Saving must come first, since it needs the settings file's name. Once that is forgotten, the
  // destructor's own SaveToIni writes nothing.
  Instance()->SaveToIni();
  Instance()->ForgetIniName();
}

// All three are replaced together. An existing dialog receives them at the next call of Dialog.
void SetVerifyDialogHost(TProgressWindowRunner runner, std::function<void(TBuResult)> performAction,
                         std::function<void(const QString& taskFolder, const QString& taskFile)> scheduleTask)
{
  Host() = {std::move(runner), std::move(performAction), std::move(scheduleTask)};
}

TVerifyDialog* VerifyDialogInstance()
{
  return Instance().data();
}
