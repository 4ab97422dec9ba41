// The task file commands of the editor (new, open, save, save as, import,
// export, the recent tasks) and the checks before a task is saved.
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "backup/BackupTaskFile.h"
#include "backup/TaskChecks.h"
#include "backup/TaskDefaults.h"
#include "backup/TaskOverwritePassword.h"
#include "editor/DestinationPanel.h"
#include "editor/TaskTitleBar.h"
#include "editor/ToolsPanel.h"
#include "editor/pages/TaskPage.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/HistoryList.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "ui/PasswordDialogs.h"
#include "ui/ViewEnums.h"

#include <QComboBox>
#include <QDir>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTabWidget>

#include <cmath>

namespace {

// Callers pass this to ConfirmSourceWarnings, which appends it to each warning text, so the
// warnings end in the question about saving.
QString SaveSuffix()
{
  return _("Do you really want to save this task?");
}

// Cuts the folder and the last extension only: "/tasks/daily.v2.buj" gives "daily.v2".
QString BaseName(const QString& path)
{
  return QFileInfo(path).completeBaseName();
}

}  // namespace

// A stand-by identifier for a task without a drive identifier. It follows the current language
// when it is stored, so a later language change does not alter tasks that already carry it.
QString DefaultDriveId()
{
  return CurrentLangCode() == QStringLiteral("de") ? QStringLiteral("Lw?") : QStringLiteral("Drv?");
}

// Falls back to DocFolder while no task folder is set, so the file dialogs and relative names have
// a base in both cases.
QString TBackupForm::TaskDir() const
{
  return ::TaskFolder.isEmpty() ? DocFolder : ::TaskFolder;
}

// Message boxes of the checks are placed here; mapToGlobal is needed because they want screen
// coordinates, not positions inside the form.
QPoint TBackupForm::ProcessCorner() const
{
  return gbProcess->mapToGlobal(QPoint(0, 0));
}

// Warnings go to the log and do not stop the caller. The fixed "%s" format keeps a percent sign in
// a file name from being read as a format instruction.
void TBackupForm::ShowErrors(const QStringList& warnings)
{
  for (const QString& w : warnings)
    qWarning("%s", qPrintable(w));
}

// ------------------------------------------------------------ new and open

void TBackupForm::NewEmptyTask()
{
  // The destination history outlives the single task: it is taken out before FTask is replaced and
  // put back afterwards. Without this each new task would empty the list.
  const QStringList history = FTask.DestHistory;
  FTask = TBackupTask();
  FTask.SetNewTaskDefaults(TnSettings);
  FTask.DestHistory = history;
  FRememberAccountPwd = true;
  // Only an empty identifier is replaced, so one set by the defaults from TnSettings wins.
  if (FTask.DriveId.isEmpty())
    FTask.DriveId = DefaultDriveId();
  // A TDateTime counts days and holds the time as the fraction, so floor leaves midnight of today:
  // 45000.75 becomes 45000.
  const TDateTime today = std::floor(NowDateTime());
  FTask.NewPeriod = TTimePeriod{};
  // The period starts 1461 days, that is 4 × 365 + 1, before today and ends today; both ends are
  // whole days.
  FTask.NewPeriod.Dat1 = today - 1461;
  FTask.NewPeriod.Dat2 = today;
  FCaptType = TACaptionType::ctNew;
  KeepRunCounters(QString());
  // The controls are filled after the defaults, the drive identifier and the period are in place,
  // since they show what FTask holds at this moment.
  ShowTaskInControls();
  pcMain->setCurrentIndex(0);
  pcSelection->setCurrentIndex(0);
  FTools->ShowTab(TToolsTab::Directories);
  // The status is set last, so the task ends as esNew whatever the control updates before it did.
  // AskSaveTask does not ask about a task in this state.
  SetEditStatus(TEditStatus::esNew);
}

// Returns true when the file named in FTask.ActTaskName exists and could be read. Otherwise the
// editor holds an empty task, which is a usable state and not an error.
bool TBackupForm::InitTask()
{
  if (!FTask.ActTaskName.isEmpty() && QFileInfo::exists(FTask.ActTaskName)) {
    // The name is copied first because ReadTaskFile with reset replaces FTask, and the name with
    // it.
    const QString name = FTask.ActTaskName;
    if (ReadTaskFile(name, true)) {
      FTask.ActTaskName = name;
      FCaptType = TACaptionType::ctBuTask;
      UpdateTaskCaption();
      return true;
    }
  }
  // NewEmptyTask also replaces FTask. Keeping the name of a file that does not exist yet lets a
  // later save go straight to that name.
  const QString name = FTask.ActTaskName;
  NewEmptyTask();
  FTask.ActTaskName = name;
  // With a name the caption shows "New task: " and the base name, without one just "New backup
  // task".
  FCaptType = name.isEmpty() ? TACaptionType::ctNew : TACaptionType::ctNewTask;
  UpdateTaskCaption();
  return false;
}

// With reset the file replaces the current task, without it the file is read on top of FTask. The
// task name is not set here: callers do that after a successful return, because a reset would wipe
// a name set earlier.
bool TBackupForm::ReadTaskFile(const QString& fileName, bool reset)
{
  TTaskReadOptions options;
  options.LoadAll = reset;
  options.ProbeDestination = true;
  if (reset) {
    const QStringList history = FTask.DestHistory;
    FTask = TBackupTask();
    FTask.SetNewTaskDefaults(TnSettings);
    FTask.DestHistory = history;
    FRememberAccountPwd = true;  // a password read from the file was kept by choice
  }
  // The leading :: selects the free function that parses the file; without it the name would
  // resolve to this member.
  const TTaskFileResult result = ::ReadTaskFile(fileName, FTask, options, DefaultTaskFileEnv());
  ShowErrors(result.Warnings);
  if (!result.Ok) {
    // A failed result may come without a text; the message then says that the file was not found.
    ErrorMessage(result.Error.isEmpty() ? SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {fileName}) : result.Error);
    // After a reset the old task is gone and FTask may be partly filled, so a failed read ends in
    // a complete empty task. Without reset FTask is left as the read left it.
    if (reset)
      NewEmptyTask();
    return false;
  }
  // The run counters are tied to the file of a fully loaded task, so a read on top of the current
  // task leaves them alone.
  if (reset)
    KeepRunCounters(fileName);
  ShowTaskInControls();
  CheckDirAvailability();
  CountStaleEntries();
  SelectFirstAvailableDir();
  SetEditStatus(TEditStatus::esSaved);
  return true;
}

bool TBackupForm::OpenTask(const QString& fileName, bool forRun)
{
  Q_UNUSED(forRun);
  SelectedDirBox->clear();
  // Set before the read on purpose: if the read fails, NewEmptyTask turns the caption type back to
  // ctNew.
  FCaptType = TACaptionType::ctBuTask;
  if (!ReadTaskFile(fileName, true))
    return false;
  // The name is entered after the read, which has just replaced FTask. The caption update below
  // needs it.
  FTask.ActTaskName = fileName;
  FTaskList->AddString(fileName);
  UpdateTaskCaption();
  return true;
}

void TBackupForm::LoadFromListClick(const QString& fileName)
{
  // A list entry may be relative or hold placeholders; it is expanded and completed with the task
  // folder and the buj extension before the file is looked up.
  const QString name = CompleteFileName(TaskDir(), ExpandPathPlaceholders(fileName), QStringLiteral("buj"));
  if (!QFileInfo::exists(name)) {
    ErrorMessage(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}));
    // The entry is removed by the spelling it has in the list, not by the completed name, which
    // might not match it.
    FTaskList->RemString(fileName);
    return;
  }
  // 2 means that the user cancelled or the save did not succeed; the current task then stays
  // loaded.
  if (AskSaveTask() == 2)
    return;
  OpenTask(name, false);
  pcSelection->setCurrentIndex(0);
  FTools->ShowTab(TToolsTab::Directories);
}

// Asks for the profile, the destination and the file name in turn. Cancelling any step returns
// false before a file is written, and taskName changes only after the write has succeeded.
bool TBackupForm::NewTbTask(QString& taskName)
{
  const QString base = FindThunderbirdFolder(QDir::homePath());
  const QString profile = ChooseDir(_("Select Thunderbird profile folder to be backed up"), base);
  if (profile.isEmpty())
    return false;
  const QString dest = ChooseDir(_("Select destination directory"), DestinationChooserStart());
  if (dest.isEmpty())
    return false;
  // SelectSaveName overwrites its argument, even with an empty text on cancel, so it works on a
  // copy.
  QString name = taskName;
  if (!name.isEmpty() && !IsAbsolutePath(name))
    name = CompleteFileName(TaskDir(), name, QStringLiteral("buj"));
  if (!SelectSaveName(name))
    return false;
  const TTaskFileResult result =
      WriteTbTaskFile({name, profile, ExcludeTrailingPathDelimiter(dest), FTask.DriveId, base},
                      DefaultTaskFileEnv());
  if (!result.Ok) {
    ErrorMessage(result.Error);
    return false;
  }
  taskName = name;
  return true;
}

void TBackupForm::TbTaskItemClick()
{
  if (AskSaveTask() == 2)
    return;
  pcMain->setCurrentIndex(0);
  // The current task's name serves as the proposal for the new file; FTask itself is not changed
  // until OpenTask loads the result.
  QString name = FTask.ActTaskName;
  if (!NewTbTask(name))
    return;
  OpenTask(name, false);
  pcSelection->setCurrentIndex(0);
  FTools->ShowTab(TToolsTab::Directories);
}

// The recent list may hold the task by its full path or relative to the task folder, so both
// spellings are removed.
void TBackupForm::ForgetTask(const QString& taskFile)
{
  FTaskList->RemString(taskFile);
  FTaskList->RemString(MakeRelativePath(TaskDir(), taskFile));
}

// Adds a file's content to the current task: there is no reset before the read, and the editor
// goes on with the task it had.
void TBackupForm::ImportTask(const QString& fileName)
{
  TTaskReadOptions options;
  options.LoadAll = false;
  const TTaskFileResult result = ::ReadTaskFile(fileName, FTask, options, DefaultTaskFileEnv());
  ShowErrors(result.Warnings);
  if (!result.Ok) {
    ErrorMessage(result.Error);
    return;
  }
  FTaskList->AddString(fileName);
  RefillSourceList();
  CheckDirAvailability();
  // The task now differs from its file, so it counts as changed and AskSaveTask will ask about it.
  SetEditStatus(TEditStatus::esChanged);
}

void TBackupForm::ExportItemClick()
{
  QStringList texts;
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    texts << GetEntryText(FTask.Entries[i]);
  // No value means the dialog was cancelled, which ends quietly. An empty list means it was
  // confirmed without a selection, which is reported.
  const std::optional<QVector<int>> marked = ChooseEntries(texts);
  if (!marked)
    return;
  if (marked->isEmpty()) {
    ErrorMessage(_("No directories selected!"));
    return;
  }
  const int choice = AskFixedPasswordAction();
  if (choice < 0)
    return;
  // The dialog starts in the folder of the loaded task if that file exists; a new task without a
  // file starts in the task folder.
  const QString dir = QFileInfo::exists(FTask.ActTaskName) ? QFileInfo(FTask.ActTaskName).path() : TaskDir();
  const QString name = ChooseTaskFile(_("Save as new task for selected directories"), dir, true);
  // The password choice is applied after a name is chosen, because it alters FTask, which
  // ExportTask then copies. Cancelling the file dialog therefore leaves the password alone.
  if (name.isEmpty() || !ApplyFixedPasswordAction(choice))
    return;
  ExportTask(*marked, name);
}

bool TBackupForm::GetDefaultTask(QString& defaultTask)
{
  // An existing file is passed whole as the starting point; otherwise the dialog opens in the task
  // folder. On cancel defaultTask keeps its value.
  const QString dir = QFileInfo(defaultTask).isFile() ? defaultTask : TaskDir();
  const QString name = ChooseTaskFile(_("Select default backup task"), dir, false);
  if (name.isEmpty())
    return false;
  defaultTask = name;
  return true;
}

bool TBackupForm::ExportTask(const QVector<int>& entries, const QString& fileName)
{
  if (entries.isEmpty()) {
    ErrorMessage(_("No directories selected!"));
    return false;
  }
  // The export is a copy: the editor's task keeps its name and counters.
  TBackupTask copy = FTask;
  // The account password is dropped from the copy alone, so the running editor can still use it.
  if (!FRememberAccountPwd)
    copy.UserAccount.Password.clear();
  TTaskWriteOptions options;
  // The entries are indexes into the task's entry list, in the order in which the writer is to
  // take them.
  options.Order = entries;
  const TTaskFileResult result = WriteTaskFile(fileName, copy, options, DefaultTaskFileEnv());
  if (!result.Ok)
    ErrorMessage(result.Error);
  return result.Ok;
}

// ------------------------------------------------------------------- save

void TBackupForm::SaveTaskItemClick()
{
  // Validation comes before the choice of the save path, so an invalid task does not get as far as
  // the file dialog.
  if (!ValidateTask(SaveSuffix()))
    return;
  if (FTask.ActTaskName.isEmpty()) {
    SaveTaskAs(false);
    return;
  }
  // Read-only is the missing owner write bit, whoever runs the editor.
  const QFileInfo info(FTask.ActTaskName);
  if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)) {
    InfoMessage(_("The loaded task file is read only, save task using another name!"));
    // Passing true puts the question about a fixed encryption password before the choice of the
    // new file.
    SaveTaskAs(true);
    return;
  }
  SaveTask();
}

// Without an overwrite password nothing is asked. Cancelling the prompt gives false just like a
// wrong entry, and SaveTask reports both with the same message.
bool TBackupForm::CheckTaskPassword()
{
  if (FTask.TaskPwd.isEmpty())
    return true;
  QString typed;
  const QString prompt = SafeFormat(_("To overwrite the task file:\r\n%s\r\nrequires a password!"),
                                    {FTask.ActTaskName});
  if (!AskPassword(_("Save current task"), prompt, typed))
    return false;
  return OverwritePasswordMatches(FTask.TaskPwd, typed);
}

// A password read from an older file becomes a hash when the task is written.
static void HashPlainOverwritePassword(TBackupTask& task)
{
  // The test for an existing hash makes repeated saves harmless: hashing the hash again would make
  // the user's password fail at the next comparison.
  if (!task.TaskPwd.isEmpty() && !IsOverwritePasswordHash(task.TaskPwd))
    task.TaskPwd = HashOverwritePassword(task.TaskPwd);
}

bool TBackupForm::SaveTask()
{
  // The password is checked against FTask.TaskPwd before anything is hashed or written, so a
  // refused save changes neither the task nor the file.
  if (!CheckTaskPassword()) {
    ErrorMessage(_("Unauthorized attempt to overwrite the taskfile!"));
    return false;
  }
  HashPlainOverwritePassword(FTask);
  // A failed write leaves the status as it was, so AskSaveTask still asks about a changed task
  // later.
  if (!WriteTask(FTask.ActTaskName))
    return false;
  SetEditStatus(TEditStatus::esSaved);
  pcSelection->setCurrentIndex(0);
  FTools->ShowTab(TToolsTab::Directories);
  return true;
}

void TBackupForm::StoreNewTask(const QString& name)
{
  // The count starts afresh for the new file.
  FTask.BackupCount = 1;
  HashPlainOverwritePassword(FTask);
  if (!WriteTask(name))
    return;
  // Name, recent list, caption and status follow after the write; if it fails, the editor stays
  // with the old name.
  FTask.ActTaskName = name;
  FTaskList->AddString(name);
  FCaptType = TACaptionType::ctBuTask;
  UpdateTaskCaption();
  SetEditStatus(TEditStatus::esSaved);
  FTools->ShowTab(TToolsTab::Directories);
}

// Returns 0 when there is nothing to decide, a negative value on cancel, and otherwise the choice
// that ApplyFixedPasswordAction understands: 1 for a new password, 2 for none. Asking and applying
// are separate so that the file name can be chosen in between.
int TBackupForm::AskFixedPasswordAction()
{
  if (!FTask.FixPwd || FTask.CryptPwd.isEmpty())
    return 0;
  return ChooseFixedPwdAction(_("Backup task") + QStringLiteral(": ") + ExtractFileName(FTask.ActTaskName),
                              _("This task is using a fixed password for encryption!\r\nHow should the password be "
                                "processed?"));
}

bool TBackupForm::ApplyFixedPasswordAction(int choice)
{
  if (choice == 1) {
    QString pwd;
    // An empty new password is treated like a cancel, so the task does not lose its password by
    // this route; that is what choice 2 is for.
    if (!AskNewPassword(_("File encryption"), pwd) || pwd.isEmpty())
      return false;
    FTask.CryptPwd = pwd;
  } else if (choice == 2) {
    FTask.CryptPwd.clear();
    SetBox(cbFixPwd, false);
    UpdateEncryptionControls();
  }
  return true;
}

bool TBackupForm::SelectSaveName(QString& name)
{
  // A bare name is offered in the task folder.
  const QString start = name.isEmpty() ? TaskDir() : QDir(TaskDir()).filePath(name);
  name = ChooseTaskFile(_("Save current task"), start, true);
  return !name.isEmpty();
}

// Offers to point automatic backup slots from the old file to the new one. It has to run before
// StoreNewTask, since it finds the slots by the old name in FTask.ActTaskName.
void TBackupForm::MoveSlotsToNewName(const QString& name)
{
  // Both callbacks may be unset; without them, or without an old name, there is nothing to move.
  if (!AutoTaskIndexOf || !RenameAutoTask || FTask.ActTaskName.isEmpty())
    return;
  QVector<int> used;
  // Each search starts just behind the last hit until a negative result ends it. The slots are
  // collected before any is renamed, so renaming cannot disturb the search.
  for (int slot = AutoTaskIndexOf(FTask.ActTaskName, 0); slot >= 0;
       slot = AutoTaskIndexOf(FTask.ActTaskName, slot + 1))
    used << slot;
  if (used.isEmpty())
    return;
  QStringList numbers;
  for (int slot : used)
    numbers << QString::number(slot + 1);
  const QString folder = TaskDir();
  const auto relative = [&folder](const QString& file) { return MakeRelativePath(folder, file); };
  const QString question =
      _("The task \"%s\" is used for automatic backup %s.\r\nDo you want to replace it by the new task \"%s\"?");
  if (!ConfirmMessage(SafeFormat(question, {relative(FTask.ActTaskName), numbers.join(u','), relative(name)})))
    return;
  for (int slot : used)
    RenameAutoTask(slot, name);
}

void TBackupForm::SaveTaskAs(bool askFixedPwd)
{
  const int choice = askFixedPwd ? AskFixedPasswordAction() : 0;
  if (choice < 0)
    return;
  if (!ValidateTask(SaveSuffix()))
    return;
  QString name = FTask.ActTaskName;
  if (!SelectSaveName(name) || !ApplyFixedPasswordAction(choice))
    return;
  // Choosing the same name again is an ordinary save and so passes the overwrite password check,
  // which a new name does not need.
  if (name.compare(FTask.ActTaskName, Qt::CaseInsensitive) == 0) {
    SaveTask();
    return;
  }
  MoveSlotsToNewName(name);
  // A copy under a new name starts without the overwrite password.
  FTask.TaskPwd.clear();
  StoreNewTask(name);
}

// ----------------------------------------------------------------- checks

void TBackupForm::NormalizeDestination()
{
  // The text in the panel is taken over first, so the checks see what the user typed last.
  FTask.Destination = FDest->Destination();
  // An FTP destination is left as entered; a path that is already in normal form needs no write
  // back to the panel.
  if (FTask.BuFtp || FTask.Destination == NormalizeDestPath(FTask.Destination))
    return;
  FTask.Destination = NormalizeDestPath(FTask.Destination);
  // FUpdateBusy is raised while the program itself changes the panel, and gets its earlier value
  // back when the function ends.
  const QScopedValueRollback busy(FUpdateBusy, true);
  FDest->SetDestination(FTask.Destination);
}

bool TBackupForm::ValidateTask(const QString& suffix)
{
  NormalizeDestination();
  // The engine's checks, in their order; where the destination is missing
  // the user may still give one.
  const TTaskCheck check = ::ValidateTask(FTask);
  switch (check.Error) {
    case TTaskCheckError::None:
      break;
    // These three results lead to CheckDestination, which makes its own check and may ask for a
    // folder. Missing sources alone therefore do not block saving if the destination passes; other
    // errors end here with their message.
    case TTaskCheckError::NoSources:
    case TTaskCheckError::NoDestination:
    case TTaskCheckError::Overlap:
      if (!CheckDestination())
        return false;
      break;
    default:
      ErrorMessageAt(ProcessCorner(), check.Message, TDefaultMonitor::dmActiveForm);
      return false;
  }
  return ConfirmSourceWarnings(suffix);
}

bool TBackupForm::CheckDestination()
{
  NormalizeDestination();
  TTaskCheck check = ::CheckDestination(FTask);
  // The user is asked once and the check repeated with the new destination, because the chosen
  // folder may break another rule.
  if (check.Error == TTaskCheckError::NoDestination && AskForDestination())
    check = ::CheckDestination(FTask);
  if (check.Ok())
    return true;
  // A destination that is still missing gets no second message, as AskForDestination has already
  // spoken to the user.
  if (check.Error != TTaskCheckError::NoDestination)
    ErrorMessage(check.Message);
  return false;
}

bool TBackupForm::AskForDestination()
{
  if (FTask.BuFtp) {
    // The order matters: the user must agree first, and EditFtpParams is a callback that must be
    // set before it is called.
    if (!ConfirmMessage(_("Please specify FTP server and username")) || !EditFtpParams
        || !EditFtpParams(FTask.FtpPar))
      return false;
    UpdateDestinationView();
    MarkChanged();
    return true;
  }
  if (!ConfirmErrorMessageAt(MainFormCenter, _("Please select a destination directory for your backup!"),
                             TMsgDlgBtn::mbCancel, TDefaultMonitor::dmActiveForm))
    return false;
  const QString dir = ChooseDir(_("Select destination directory"), DocFolder);
  if (dir.isEmpty())
    return false;
  FTask.Destination = dir;
  // Removing before prepending moves the folder to the top without a duplicate: A, B, C with C
  // chosen becomes C, A, B.
  FTask.DestHistory.removeAll(dir);
  FTask.DestHistory.prepend(dir);
  ShowDestHistory();
  MarkChanged();
  return true;
}

bool TBackupForm::ConfirmSourceWarnings(const QString& suffix)
{
  // A task file from elsewhere may hold both; only the user's answers on
  // the controls may resolve it.
  if (const TTaskCheck moving = CheckSourceDeletion(FTask); !moving.Ok()) {
    ErrorMessageAt(ProcessCorner(), moving.Message, TDefaultMonitor::dmActiveForm);
    return false;
  }
  // This and the next warning are independent, so a task that deletes sources and clears its
  // destination needs two confirmations.
  if (FTask.SourceDelete
      && !ConfirmMessage(_("You selected the option \"Delete source files after backup\"!\r\nAfter a successful "
                           "backup, the files will be deleted at source!\r\n")
                         + suffix))
    return false;
  // The first entry of the mode list and the zip modes need no warning about the destination
  // directory.
  if (BuModeCB->currentIndex() > 0 && !DestModes::IsZipMode(FTask.DestMode))
    return ConfirmMessage(_("You selected one of the backup modes \"Full\", \"Differential\" or \"Incremental\"!\r\n"
                            "This will delete the destination directory before backup!\r\n")
                          + suffix);
  return true;
}

// Returns 0 if the caller may go on, 1 if a new task without a name is given up, and 2 if the
// caller must stop because of a cancel or a failed save.
int TBackupForm::AskSaveTask()
{
  // Only esChanged leads to a question, so an untouched new task is dropped silently.
  if (FEditStatus != TEditStatus::esChanged)
    return 0;
  pcMain->setCurrentIndex(0);
  const QString question = FTask.ActTaskName.isEmpty()
                               ? _("Save new backup task?")
                               : SafeFormat(_("Save changed task to \"%s\"?"), {ExtractFileName(FTask.ActTaskName)});
  const TModalResult answer =
      ConfirmYesNoMessageAt(MainFormCenter, question, TMsgDlgBtn::mbNo, TDefaultMonitor::dmActiveForm);
  if (answer == TModalResult::mrYes) {
    if (!CheckDestination() || !ConfirmSourceWarnings(SaveSuffix()))
      return 2;
    if (FTask.ActTaskName.isEmpty()) {
      SaveTaskAs(false);
      // SaveTaskAs returns nothing, so the status tells whether the task was stored; after a
      // cancel it is not esSaved.
      return FEditStatus == TEditStatus::esSaved ? 0 : 2;
    }
    return SaveTask() ? 0 : 2;
  }
  if (answer == TModalResult::mrNo) {
    if (FTask.ActTaskName.isEmpty())
      return 1;
    // Nothing is written here. The status is reset so that the declined changes do not raise the
    // same question again.
    SetEditStatus(TEditStatus::esSaved);
    return 0;
  }
  return 2;
}

bool TBackupForm::CheckMethodSources(const QString& newPath, const QString& newVolume, int skipIndex)
{
  const TMethodCheck check = ::CheckMethodSources(FTask, newPath, newVolume, skipIndex);
  if (check == TMethodCheck::Ok)
    return true;
  // The reason is shown here, so callers need only act on the result.
  ErrorMessageAt(ProcessCorner(), MethodCheckMessage(check), TDefaultMonitor::dmActiveForm);
  return false;
}

int TBackupForm::FindOverlappingEntry(const QString& path, bool both, int skipIndex) const
{
  return ::FindOverlappingEntry(FTask.Entries, path, both, skipIndex);
}

// ---------------------------------------------------------------- caption

void TBackupForm::UpdateTaskCaption()
{
  QString caption;
  QString hint;
  switch (FCaptType) {
    case TACaptionType::ctNew:
      caption = hint = _("New backup task");
      break;
    case TACaptionType::ctNewTask:
      caption = _("New task: ") + BaseName(FTask.ActTaskName);
      hint = _("New task: ") + FTask.ActTaskName;
      break;
    case TACaptionType::ctBuTask:
      caption = _("Backup task") + QStringLiteral(": ") + BaseName(FTask.ActTaskName);
      hint = _("Backup task: ") + FTask.ActTaskName;
      // The note is stored as comma text; in the hint its items go on separate lines.
      if (!FTask.TaskNote.isEmpty())
        hint += QStringLiteral("\n") + CommaTextToList(FTask.TaskNote).join(u'\n');
      break;
  }
  // A sync mode adds a mark to the caption but not to the hint: "Backup task: daily (S)".
  if (FTask.SyncMode != 0)
    caption += QStringLiteral(" (S)");
  FTitle->SetCaption(caption, hint);
}

void TBackupForm::UpdateDriveIdInfo()
{
  const QString info = SafeFormat(_("Drive identifier = %s"), {FTask.DriveId});
  // The tool tips are rebuilt from the group box's text rather than from their own, so repeated
  // calls do not pile up old identifiers.
  rbDrives->setToolTip(gbMethod->toolTip() + QStringLiteral("\n") + info);
  rbZipDir->setToolTip(gbMethod->toolTip() + QStringLiteral("\n") + info);
  paDriveId->setText(_("Drive identifier") + QStringLiteral(": ") + FTask.DriveId);
}
