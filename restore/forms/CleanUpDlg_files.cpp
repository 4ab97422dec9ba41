// The cleanup dialog's task files, its other settings' dialogs, the start
// of a run, its showing and closing, and the program's one dialog.
#include "backup/RunEnums.h"
#include "backup/JobResult.h"
#include "backup/TaskEnums.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "restore/forms/CleanUpDlg.h"
#include "restore/forms/ToolTaskDlg.h"

#include "backup/forms/LogViewer.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/DriveUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/CleanupTaskFile.h"
#include "restore/forms/RestBakDlg.h"
#include "services/ftp/FtpParams.h"
#include "services/ftp/forms/FtpDialog.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailDialog.h"
#include "ui/DialogKit.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShellDirDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Lives until the program ends; its settings are stored when the event
// loop ends, while windows still work.
TCleanUpDialog* TheDialog = nullptr;

}  // namespace

// ---------------------------------------------------------------- task files

bool TCleanUpDialog::WriteTask(const QString& fileName)
{
  // FTask is what gets written, so TakeTask has to run before the write. On success the callers go
  // straight on with FTask.CJobName, for a run or for the scheduler.
  TakeTask();
  const TTaskFileResult result = WriteCleanupTask(fileName, FTask, DefaultTaskFileEnv());
  if (!result.Ok) {
    ErrorMessage(result.Error);
    // A failed write leaves the task marked as changed, so CheckTaskSaved asks about it again
    // before another task is loaded or the dialog closes.
    SetEditStatus(TEditStatus::esChanged);
    return false;
  }
  setWindowTitle(MakeWindowCaption(_("Clean up backup directory"), RemoveFileExt(ExtractFileName(fileName))));
  SetEditStatus(TEditStatus::esSaved);
  ShowTask();
  return true;
}

// Asks for a file name, starting from the task's own file or, for a task without one, from the
// task folder. An empty answer means the user gave up: nothing is written and the result is false.
bool TCleanUpDialog::SaveCleanupTaskAs()
{
  const QString start = FTask.CJobName.isEmpty() ? TaskFolder : FTask.CJobName;
  QString file = ChooseTaskFile(true, _("Save cleanup task"), start);
  if (file.isEmpty())
    return false;
  // The extension is added only where the name has none: "daily" gets it, while "daily.old" stays
  // as typed.
  if (QFileInfo(file).suffix().isEmpty())
    file += u'.' + CleanupTaskExt;
  return WriteTask(file);
}

// Loads another task over the one shown. Unsaved changes are asked about first, since the read
// goes straight into FTask; a result of 2 from CheckTaskSaved stops the load before a file is
// chosen.
bool TCleanUpDialog::OpenCleanupTask()
{
  if (CheckTaskSaved() == 2)
    return false;
  const QString file = ChooseTaskFile(false, _("Load cleanup task"), FTask.CJobName.isEmpty() ? TaskFolder : FTask.CJobName);
  if (file.isEmpty())
    return false;
  const TTaskFileResult result = ReadCleanupTask(file, FTask, DefaultTaskFileEnv());
  // On a failed read the caption, the widgets and the edit status stay as they were, and the
  // caller sees false.
  if (!result.Ok) {
    ErrorMessage(result.Error);
    return false;
  }
  setWindowTitle(MakeWindowCaption(_("Clean up backup directory"), RemoveFileExt(ExtractFileName(file))));
  ShowTask();
  SetEditStatus(TEditStatus::esSaved);
  return true;
}

// Returns 0 without a question unless the task is marked esChanged, so a new, untouched task does
// not ask. Otherwise the answer comes from AskToSaveTask; OpenCleanupTask and done both stop at 2.
int TCleanUpDialog::CheckTaskSaved()
{
  if (FTask.EditStatus != TEditStatus::esChanged)
    return 0;
  const auto ask = [this](const QString& question) {
    return ConfirmYesNoMessageAt(gbTimeSlot->mapToGlobal(QPoint(0, 0)), question, TMsgDlgBtn::mbNo,
                                 TDefaultMonitor::dmActiveForm);
  };
  // The first callback saves, under the known name or through the file dialog, and hands on
  // whether that worked. The second writes nothing and only marks the task as saved.
  return ToolForms::AskToSaveTask(
      FTask.CJobName, _("Save cleanup task") + u'?', true, ask,
      [this] { return FTask.CJobName.isEmpty() ? SaveCleanupTaskAs() : WriteTask(FTask.CJobName); },
      [this] { SetEditStatus(TEditStatus::esSaved); });
}

void TCleanUpDialog::LoadBtnClick()
{
  OpenCleanupTask();
}

// The scheduler gets a folder and a task file name, not the settings themselves, so a file must be
// written or loaded before ScheduleTask is called. Without a ScheduleTask handler the button does
// nothing.
void TCleanUpDialog::btnSchedTaskClick()
{
  if (!ScheduleTask)
    return;
  const TModalResult answer = ConfirmYesNoMessageAt(btnSchedTask->mapToGlobal(QPoint(0, btnSchedTask->height())),
                                                    _("Use current settings?"), TMsgDlgBtn::mbYes,
                                                    TDefaultMonitor::dmActiveForm);
  bool ready = false;
  // Yes writes to the present file only if a task is loaded and has a name, otherwise it asks for
  // a name. No picks another task file. With any other answer ready stays false and nothing is
  // scheduled.
  if (answer == TModalResult::mrYes)
    ready = FTask.LoadedTask && !FTask.CJobName.isEmpty() ? WriteTask(FTask.CJobName) : SaveCleanupTaskAs();
  else if (answer == TModalResult::mrNo)
    ready = OpenCleanupTask();
  if (ready)
    ScheduleTask(TaskFolder, FTask.CJobName);
}

void TCleanUpDialog::SaveBtnClick()
{
  if (FTask.CJobName.isEmpty())
    SaveCleanupTaskAs();
  else
    WriteTask(FTask.CJobName);
}

// ---------------------------------------------------------------- other settings

void TCleanUpDialog::ChooseFolder(QComboBox* combo, bool home)
{
  // Finds a folder to start the choice from by walking up from the typed path to the nearest one
  // that exists: with only /data present, "/data/backup/old" starts at "/data". The loop also ends
  // at a path that is its own parent, such as "/". If nothing usable is left, the home folder is
  // taken.
  const QString docs = QDir::homePath();
  QString dir = combo->currentText().trimmed();
  while (!dir.isEmpty() && !QFileInfo(dir).isDir() && dir != QFileInfo(dir).path())
    dir = QFileInfo(dir).path();
  if (dir.isEmpty() || !QFileInfo(dir).isDir())
    dir = docs;
  if (!ChooseDirectory(_("Select backup directory"), true, true, home ? docs : QString(), dir))
    return;
  combo->setEditText(dir);
  Changed();
}

void TCleanUpDialog::btFtpClick()
{
  if (ExecuteFtpDialog(FTask.FtpPar, false, 0, this)) {
    edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
    Changed();
  }
}

void TCleanUpDialog::FilterBtnClick()
{
  // The same filter serves files and folders; only the wording follows the radio button. The
  // editor is a function in FEditors and may be unset, in which case the click has no effect.
  const bool files = !rbDirs->isChecked();
  if (FEditors.Filter && FEditors.Filter(files ? _("Filter for filenames") : _("Filter for directories"),
                                         files ? _("Delete files") : _("Delete root directories"), FTask.DFilter)) {
    FilterText->setText(FilterDescription(FTask.DFilter));
    Changed();
  }
}

void TCleanUpDialog::btnBakCopiesClick()
{
  if (EditSecSettings(TAction::taCleanup, gbBakFiles->title(), FTask.BakSec, FTask.SyncSec, FTask.BuJobName)) {
    FTask.BakSec.GetBDateSeparator();
    FTask.SyncSec.GetBDateSeparator();
    ShowSecSettings();
    Changed();
  }
}

void TCleanUpDialog::bbtDriveIdClick()
{
  // The identifier has to hold a ? as the place of the drive letter, so one is appended where it
  // is missing: "BACKUP" is offered as "BACKUP?", and an empty one as "?".
  QString id = FTask.DriveIdent;
  if (!id.contains(u'?'))
    id += u'?';
  if (!FEditors.DriveIdent || !FEditors.DriveIdent(bbtDriveId->mapToGlobal(QPoint(bbtDriveId->width(), 0)), id))
    return;
  // The user may have removed the ? while editing, so the rule is applied again before the value
  // is stored. ShowNew does the same for identifiers from outside.
  if (!id.contains(u'?'))
    id += u'?';
  FTask.DriveIdent = id;
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {id}));
  // A changed identifier changes which folders a synchronisation compares.
  Changed();
}

void TCleanUpDialog::btnVolumeClick()
{
  // An empty answer comes after the function's own message.
  const QString volume = MakeVolumePath(cbDir->currentText().trimmed());
  if (!volume.isEmpty())
    cbDir->setEditText(volume);
}

void TCleanUpDialog::btnAccountClick()
{
  // The dialog edits copies, so giving up leaves the task's account as it was and does not mark
  // the task as changed.
  QString user = FTask.UserAccount.Username;
  QString pwd = FTask.UserAccount.Password;
  if (!EditAccount(_("Delete files"), _("User account for connection to") + u'\n' + cbDir->currentText(),
                   user, pwd, false, false, 0))
    return;
  FTask.UserAccount.Username = user;
  FTask.UserAccount.Password = pwd;
  Changed();
}

void TCleanUpDialog::bbtShowLogClick()
{
  TLogViewer viewer;
  viewer.DefaultLogFile = DefLogName;
  viewer.ShowProt(MakeLogFilePath(FTask.TaskLogName, FTask.CJobName, true), false);
}

void TCleanUpDialog::btnLogClick()
{
  const QPoint pos = LoadBtn->mapToGlobal(QPoint(0, 0));
  // LoadedTask decides which settings are offered: EditorCleanupDialogs lets the log name be
  // edited only for a loaded task, and just the mode otherwise.
  if (FEditors.Log && FEditors.Log(pos, FTask.LoadedTask, FTask.ProtMode, FTask.TaskLogName)) {
    lbProt->setText(GetLogModeText(FTask.ProtMode));
    Changed();
  }
}

void TCleanUpDialog::cbMailClick()
{
  if (!cbMail->isChecked()) {
    FTask.MailMode = TMailMode::mmNone;
    Changed();
    return;
  }
  if (FTask.MailMode == TMailMode::mmNone) {
    // Ticking the box while no mode is set puts in mmAlways for the time being, so the mail dialog
    // opens with a mode that sends. If the dialog is given up or returns mmNone, the mode and the
    // box are both set back below.
    FTask.MailMode = TMailMode::mmAlways;
    MailBtnClick();
    if (FTask.MailMode == TMailMode::mmNone || !cbMail->isChecked()) {
      FTask.MailMode = TMailMode::mmNone;
      cbMail->setChecked(false);
    }
  }
  Changed();
}

void TCleanUpDialog::MailBtnClick()
{
  TmMailer mailer;
  const QString task = _("Cleanup task") + QStringLiteral(": ") +
                       RemoveFileExt(ExtractFileName(FTask.CJobName));
  // Mail data and mode are edited as copies and taken over only when the dialog is confirmed.
  TMailData data = FTask.MailData;
  TMailMode mode = FTask.MailMode;
  if (ExecuteMailDialog(mailer, task, data, mode)) {
    FTask.MailData = data;
    FTask.MailMode = mode;
    cbMail->setChecked(mode != TMailMode::mmNone);
    // When cbMailClick called this method, sender() is not MailBtn, so giving up clears the box
    // the user has just ticked. Giving up after a click on MailBtn itself leaves the box alone.
    Changed();
  } else if (sender() != MailBtn) {
    cbMail->setChecked(false);
  }
}

// ---------------------------------------------------------------- the run

void TCleanUpDialog::StartBtnClick()
{
  // FRunActive keeps this dialog to one run at a time, and done refuses to close while it is set.
  if (FRunActive) {
    ErrorMessage(_("A run is still in progress. Start again when it has ended."));
    return;
  }
  TakeTask();
  // A directory is required only when the cleanup does not go to FTP. The test follows TakeTask so
  // that it sees FTask as just taken.
  if (!FTask.CuFtp && FTask.Directory.isEmpty()) {
    ErrorMessage(_("No directory specified!"));
    return;
  }
  // The run starts from a task file, so what it deletes is what was saved.
  if (FTask.EditStatus != TEditStatus::esSaved || FTask.CJobName.isEmpty()) {
    const bool saved = FTask.CJobName.isEmpty() ? SaveCleanupTaskAs() : WriteTask(FTask.CJobName);
    if (!saved)
      return;
  }
  if (!StartRun)
    return;
  // Set before StartRun, so that a run ending within that call still finds the flag to clear. Set
  // afterwards, it would stay on and block further starts and closing.
  FRunActive = true;
  StartBtn->setEnabled(false);
  // The callback may come after the dialog is gone, hence the QPointer and the test for null. It
  // changes widgets, so it has to be called on the GUI thread.
  StartRun(FTask.CJobName, [dialog = QPointer<TCleanUpDialog>(this)](const TJobResult&) {
    if (!dialog)
      return;
    dialog->FRunActive = false;
    dialog->StartBtn->setEnabled(true);
    dialog->ShowTask();
  });
}

// ---------------------------------------------------------------- showing

QString TCleanUpDialog::ShowModal()
{
  ShowTask();
  // Filling the widgets is no edit by the user, so the status after ShowTask is set to esNew if it
  // was that, and to esSaved in other cases. Without this, closing an untouched dialog could ask
  // to save.
  SetEditStatus(FTask.EditStatus == TEditStatus::esNew ? TEditStatus::esNew : TEditStatus::esSaved);
  StartBtn->setEnabled(bool(StartRun));
  if (KitDialogMayShow(windowTitle())) {
    SetShowHints(this, TnSettings.ViewSettings.ShowToolTips);
    exec();
  }
  return FTask.CJobName;
}

QString TCleanUpDialog::CleanUpNew(const QString& buTask)
{
  // What the dialog shows now comes back when it closes, also after a task
  // is saved without one having been loaded.
  FTask.SaveOptions();
  const TTaskFileResult result = PrefillCleanupTask(FTask, buTask, DefaultTaskFileEnv());
  // A missing task file is accepted silently and other errors are reported, but the dialog opens
  // in either case.
  if (!result.Ok && !result.Missing)
    ErrorMessage(result.Error);
  return ShowNew(FTask.Directory, FTask.DriveIdent);
}

QString TCleanUpDialog::CleanupDir(const QString& dir, const QString& driveId)
{
  FTask.SaveOptions();
  return ShowNew(dir, driveId);
}

QString TCleanUpDialog::ShowNew(const QString& dir, const QString& driveId)
{
  // The status is kept across the changes below, so that presetting a directory does not count as
  // an edit.
  const TEditStatus status = FTask.EditStatus;
  FTask.DriveIdent = driveId.contains(u'?') ? driveId : driveId + u'?';
  setWindowTitle(MakeWindowCaption(_("Clean up backup directory"), QString()));
  FTask.ProtMode = GetLogModeFlags(32);
  FTask.TaskLogName.clear();
  // With no name and no loaded task, the first save asks for a file, and done restores the stored
  // options only if a task was loaded or written meanwhile.
  FTask.CJobName.clear();
  FTask.LoadedTask = false;
  if (!dir.isEmpty())
    FTask.SetDirectory(GetFixedPathPart(dir));
  FTask.EditStatus = status;
  return ShowModal();
}

QString TCleanUpDialog::CleanupTask(const QString& cleanFile)
{
  // The default log mode goes in before the read; put in afterwards, it would replace one read
  // from the file.
  FTask.ProtMode = GetLogModeFlags(32);
  const TTaskFileResult result = ReadCleanupTask(cleanFile, FTask, DefaultTaskFileEnv());
  if (!result.Ok)
    ErrorMessage(result.Error);
  setWindowTitle(MakeWindowCaption(_("Clean up backup directory"), RemoveFileExt(ExtractFileName(cleanFile))));
  FTask.EditStatus = TEditStatus::esSaved;
  return ShowModal();
}

void TCleanUpDialog::done(int result)
{
  // A run's window stays above the dialog until the run ends.
  if (FRunActive)
    return;
  // A result of 2 or more keeps the dialog open, with the task and its status unchanged by this
  // method.
  if (CheckTaskSaved() >= 2)
    return;
  TakeTask();
  if (FTask.LoadedTask) {
    // A task file looked at or written never becomes the dialog's defaults.
    const QStringList dirs = FTask.DirHistory, syncDirs = FTask.SyncDirHistory;
    // RestoreOptions brings back what SaveOptions kept, but the two directory histories are
    // carried over, so folders added during this showing remain in the lists.
    FTask.RestoreOptions();
    FTask.DirHistory = dirs;
    FTask.SyncDirHistory = syncDirs;
    setWindowTitle(MakeWindowCaption(_("Clean up backup directory"), QString()));
  }
  FTask.EditStatus = TEditStatus::esSaved;
  QDialog::done(result);
}

void TCleanUpDialog::closeEvent(QCloseEvent* event)
{
  // The event is ignored and done decides, so closing the window by its frame passes the same
  // checks as other ways out and can be refused.
  event->ignore();
  done(QDialog::Accepted);
}

void TCleanUpDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- the program's dialog

TCleanUpDialog& CleanupDialog(const QString& iniName, const std::function<void(TCleanUpDialog&)>& setup)
{
  // The first call creates the dialog and fixes its ini file; an iniName passed later has no
  // effect. The setup function, by contrast, runs on each call that brings one, also for the
  // existing dialog.
  if (!TheDialog) {
    TheDialog = new TCleanUpDialog;
    TheDialog->Init(iniName);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, TheDialog, [] { SaveCleanupDialogSettings(); });
  }
  if (setup)
    setup(*TheDialog);
  return *TheDialog;
}

QString NewCleanupTask(const QString& buTask, const QString& iniName)
{
  return CleanupDialog(iniName).CleanUpNew(buTask);
}

QString EditCleanupTask(const QString& cleanFile, const QString& iniName)
{
  return CleanupDialog(iniName).CleanupTask(cleanFile);
}

void SaveCleanupDialogSettings()
{
  // If no cleanup dialog was opened, there is nothing to store. SaveToIni goes first, while
  // FIniName is still set.
  if (!TheDialog)
    return;
  TheDialog->SaveToIni();
  TheDialog->Task().FIniName.clear();
}

TCleanupEditors EditorCleanupDialogs()
{
  TCleanupEditors e;
  e.Types = [](const QPoint& pos, const QString& defaults, QString& text) {
    // The list is local and starts empty on each call, so entries made in one selection are not
    // offered in the next.
    QStringList list;
    return SelectFromList(pos, _("Types to be deleted"), _("Type"), QString(), 54, 2, TTextChange::tcNone, defaults,
                          list, text);
  };
  e.Filter = [](const QString& title, const QString& desc, TTextFilter& filter) {
    return EditFilter(title, desc, true, true, filter);
  };
  e.DriveIdent = [](const QPoint& pos, QString& text) {
    return InputText(pos, _("Drive identifier"), _("Use ? as placeholder for drive letter"), text);
  };
  e.Log = [](const QPoint& pos, bool withFile, int& mode, QString& name) {
    return withFile ? EditLogSettings(pos, TLogKind::lkCleanup, mode, name)
                    : EditLogMode(pos, TLogKind::lkCleanup, mode);
  };
  return e;
}
