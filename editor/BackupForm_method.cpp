// The method's archive size, encryption with its fixed password, the
// destination's account, the programs before and after, the report mail and
// the comparison settings of the editor.
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "editor/DestinationPanel.h"
#include "editor/TaskCommandPanel.h"
#include "editor/TaskTitleBar.h"
#include "editor/dialogs/ListDialogs.h"
#include "foundation/FileSystems.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/StringList.h"

#include "foundation/DriveUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumberUtils.h"
#include "foundation/Translation.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailDialog.h"
#include "ui/ShowMessageDlg.h"
#include "backup/BackupTaskFile.h"
#include "backup/TaskDates.h"
#include "editor/dialogs/AddProgramsDialog.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "editor/dialogs/SuffixDialogs.h"
#include "services/ftp/forms/FtpDialog.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/SelectDialog.h"
#include "ui/PasswordDialogs.h"
#include "foundation/TextLocale.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Carries out the clicks on the method, encryption, account, program, mail and comparison
// controls, and writes the task file. Nearly every handler follows one path: read the control or
// FTask, ask through one of the prompt members, store the answer in FTask, then call MarkChanged.
// InstallDefaultPrompts fills those prompt members with the real dialogs, so it has to run before
// the handlers are used. A cancelled prompt puts the control back to match the task. WriteTask
// ties the parts together by merging the run counters and deciding whether the account password
// goes into the file.
constexpr qint64 SmallestZipSegment = 65536;

// The entries to export in the list dialog, all unmarked at first.
std::optional<QVector<int>> ChooseExportEntries(const QPoint& pos, const QStringList& entries)
{
  // The number stored with each text carries its mark; 0 means unmarked.
  TStringList list;
  for (const QString& text : entries)
    list.Add(text, 0);
  // A cancelled dialog gives nullopt, which differs from an empty vector: that one means the
  // dialog was accepted with nothing marked.
  if (!SelectListEntries(pos, _("Select directories to be exported"),
                         _("A new backup task containing all selected directories will be created"),
                         _("Directories:"), list))
    return std::nullopt;
  QVector<int> marked;
  // Bit 0 of the stored number is the mark, other bits are ignored. Numbers 1, 0, 1 give the
  // positions 0 and 2.
  for (int i = 0; i < list.Count(); ++i)
    if (list.Objects(i).toInt() & 1)
      marked << i;
  return marked;
}

}  // namespace

// Puts the real dialogs behind the prompt members, which the handlers call instead of the dialogs
// themselves, so others can be put in their place. The lambdas reach the form's controls and FTask
// when they are called, not when they are installed, and so work with the state of that moment.
void TBackupForm::InstallDefaultPrompts()
{
  ChooseFixedPwdAction = [this](const QString& title, const QString& question) {
    return ChooseButtonAt(FCommands->ScreenCorner(TTaskCommand::SaveAs, Qt::BottomRightCorner), title,
                          question, TMsgDlgType::mtConfirmation, false, {_("Retain"), _("Edit"), _("Clear")});
  };
  ChoosePlaceholder = [](int kind, const QPoint& at) { return SelectPlaceholder(at, TPhType(kind), QString()); };
  ChooseEntries = [this](const QStringList& entries) {
    return ChooseExportEntries(FDest->ScreenCorner(TDestCommand::Start, Qt::BottomLeftCorner), entries);
  };
  // The dialog works on a copy of the current path, and cancelling is reported as an empty string.
  ChooseReplacement = [](const QString& caption, const QString& current) {
    QString dir = current;
    return SelectSourceDirectory(QCursor::pos(), caption, dir) ? dir : QString();
  };
  EditFtpParams = [this](TFtpParams& par) { return ExecuteFtpDialog(par, true, 0, this); };
  EditExternalProgs = [this](TExternalProg& pre, TExternalProg& post, int& cmdEnc) {
    return EditTaskPrograms(TaskDir(), pre, post, cmdEnc);
  };
  EditComparison = [this](int& mode, int& delta, bool& ignoreDst, bool sizes) {
    // The dialog takes the size option the other way round, hence the negation.
    return EditFileCompare(DstBtn->mapToGlobal(QPoint(0, 0)), false, true, !sizes, mode, delta, ignoreDst);
  };
  EditBackupCopies = [this](TSecSettings& sec) {
    // FTP is tested first, so an FTP task in OneZip mode gets the FTP settings and not the zip
    // ones.
    const TBakOptions kind = FTask.BuFtp                          ? TBakOptions::boFTP
                             : FTask.DestMode == DestModes::OneZip ? TBakOptions::boZip
                                                                   : TBakOptions::boDefault;
    return EditBackupCopySettings(kind, FTask.DestMode == DestModes::SeparateDrives, sec);
  };
  EditSyncCopies = [this](TSecSettings& sec) {
    return EditSyncCopySettings(FTask.BuFtp, FTask.DestMode == DestModes::SeparateDrives, sec);
  };
  EditTaskLog = [this](int& mode, QString& name) {
    return EditLogSettings(FCommands->ScreenCorner(TTaskCommand::ShowLog, Qt::TopRightCorner),
                           FTask.BuFtp ? TLogKind::lkFtpBackup : TLogKind::lkBackup, mode, name);
  };
  AskPassword = [](const QString& title, const QString& prompt, QString& pwd) {
    return AskPasswordAt(MainFormCenter, title, prompt, pwd);
  };
  AskNewPassword = [](const QString& title, QString& pwd) {
    // The least length is read at each call, so a changed preference counts from the next prompt
    // on.
    return InputNewPassword(title, pwd, true, false, TnSettings.OtherSettings.MinPwdLength);
  };
  AskAccount = [](const QString& title, const QString& prompt, QString& user, QString& pwd) {
    return EditAccount(title, prompt, user, pwd, false, false, 0);
  };
  EditMailSettings = [this](TMailData& data, TMailMode& mode) {
    // Returning false looks like a cancelled dialog to EditMail, which then leaves the task alone.
    if (!WindowMessagesInUse())
      return false;
    TMailDialog dialog(this);
    // A test mail reports in the delivery status window, with the SMTP log.
    dialog.Prompts = EditorMailDialogPrompts();
    dialog.Init(IniName);
    const std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
    return dialog.Execute(*mailer, FTitle->Caption(), data, mode);
  };
}

// A chosen key length decides by itself: 1 for 128 bit, 3 for 256 bit. With the automatic choice
// the password's length decides: 15 characters give 1, 16 give 3.
int TBackupForm::GetCryptKeyMode(const QString& actPwd) const
{
  switch (FTask.EncKey) {
    case TEncKeyChoice::ek128: return 1;
    case TEncKeyChoice::ek256: return 3;
    case TEncKeyChoice::ekAuto: break;
  }
  return actPwd.size() < 16 ? 1 : 3;
}

// Turns the text into a size in bytes for FTask.MaxZipSize, where 0 stands for unlimited.
void TBackupForm::SetZipSizeText(const QString& text)
{
  qint64 size = 0;
  // Compared with the translated first entry, regardless of upper or lower case.
  const bool unlimited = text.compare(cbZipSize->itemText(0), Qt::CaseInsensitive) == 0;
  if (!unlimited
      && (!TryParseSizeText(text.trimmed(), &size, TextLocale().decimalPoint().at(0)) || size < SmallestZipSegment)) {
    ErrorMessageAt(cbZipSize->mapToGlobal(QPoint(cbZipSize->width(), cbZipSize->height())), _("Invalid size value!"),
                   TDefaultMonitor::dmActiveForm);
    // Invalid input falls back to unlimited, and the task follows: a former limit is replaced by 0
    // just below.
    cbZipSize->setCurrentIndex(0);
    size = 0;
  }
  // Entering the same size again does not mark the task as changed.
  if (size != FTask.MaxZipSize) {
    FTask.MaxZipSize = size;
    UpdateOptionControls();
    MarkChanged();
  }
}

void TBackupForm::cbZipSizeDone()
{
  // While FUpdateBusy is set the text is not taken as input from the user.
  if (!FUpdateBusy)
    SetZipSizeText(cbZipSize->currentText());
}

// ------------------------------------------------------------ encryption

bool TBackupForm::AskCurrentCryptPassword(const QString& question)
{
  // Returns true after a matching entry. Cancelling ends without a message, a wrong password with
  // one; callers treat both as a refusal.
  QString typed;
  if (!AskPassword(_("Use fixed password"),
                   question + QStringLiteral("\r\n") + _("Type the current password to confirm the change!"), typed))
    return false;
  if (typed != FTask.CryptPwd) {
    ErrorMessage(_("The entered password is invalid!"));
    return false;
  }
  return true;
}

// By the time this runs the box already has its new state. Switching off drops a stored fixed
// password, so this is confirmed first.
void TBackupForm::cbEncryptClick()
{
  const bool on = cbEncrypt->isChecked();
  if (!on && !FTask.CryptPwd.isEmpty()) {
    if (!ConfirmMessageAt(btnCryptPassword->mapToGlobal(QPoint(btnCryptPassword->width(), 0)),
                          _("Do you really want to disable the encryption?"), TMsgDlgBtn::mbYes,
                          TDefaultMonitor::dmActiveForm)) {
      // Puts the tick back. FTask has not been touched yet, so nothing else needs undoing.
      cbEncrypt->setChecked(true);
      return;
    }
    FTask.CryptPwd.clear();
  }
  FTask.Encrypt = on;
  UpdateEncryptionControls();
  // Compressed FTP tasks do not keep comparison modes 2 and 3 when encryption is switched on. The
  // mode becomes 0 and does not return when encryption is switched off again.
  if (on && FTask.BuFtp && FTask.Compress && (FTask.CompareMode == 2 || FTask.CompareMode == 3))
    FTask.CompareMode = 0;
  // True when files are compressed as zip and the setting differs from LastCrypt. With LastCrypt
  // 0, switching on sets it and switching off again clears it.
  FTask.EncChg = FTask.ZipCompress && (on != (FTask.LastCrypt != 0));
  UpdateProcessingControls();
  UpdateOptionControls();
  MarkChanged();
}

// Serves both directions. An existing password has to be typed before it can be removed or
// replaced; if that fails, the box stays ticked and the password remains.
void TBackupForm::cbFixPwdClick()
{
  const bool wanted = cbFixPwd->isChecked();
  if (!FTask.CryptPwd.isEmpty()
      && !AskCurrentCryptPassword(_("Do you really want to remove the password?"))) {
    SetBox(cbFixPwd, true);
    return;
  }
  QString pwd;
  // A fixed password is never left switched on without a password.
  if (wanted && !AskNewPassword(_("File encryption"), pwd)) {
    SetBox(cbFixPwd, false);
    FTask.CryptPwd.clear();
    btnCryptPassword->setEnabled(false);
    MarkChanged();
    return;
  }
  FTask.CryptPwd = wanted ? pwd : QString();
  // A prompt accepted with an empty password leaves the box unticked, as if no fixed password had
  // been wanted.
  SetBox(cbFixPwd, wanted && !pwd.isEmpty());
  btnCryptPassword->setEnabled(FTask.FixPwd);
  MarkChanged();
}

void TBackupForm::btnCryptPasswordClick()
{
  if (!AskCurrentCryptPassword(_("Do you really want to change the password?")))
    return;
  QString pwd;
  // Cancelling or entering nothing keeps the old password. Removing it is the task of
  // cbFixPwdClick.
  if (!AskNewPassword(_("File encryption"), pwd) || pwd.isEmpty())
    return;
  FTask.CryptPwd = pwd;
  MarkChanged();
}

// --------------------------------------------------------------- account

void TBackupForm::btnAccountClick()
{
  QString user = FTask.UserAccount.Username;
  QString pwd = FTask.UserAccount.Password;
  const QString prompt = _("User account for connection to") + QStringLiteral("\r\n") + FTask.Destination;
  if (!AskAccount(_("Data backup"), prompt, user, pwd))
    return;
  // Must be worked out before the next statement overwrites the old password. If the password is
  // unchanged, the earlier answer about keeping it still holds.
  const bool typed = pwd != FTask.UserAccount.Password;
  FTask.UserAccount = TUserAccount{user, pwd};
  // A password typed for a server is kept with the task only when the user says so.
  if (typed && !pwd.isEmpty())
    FRememberAccountPwd = ConfirmMessage(_("Keep the password with the task?\r\nOtherwise it is used until the "
                                           "editor closes and not saved."));
  MarkChanged();
}

// Remembers the counters together with the file they belong to, as the starting point for
// TakeCountersOfRuns.
void TBackupForm::KeepRunCounters(const QString& fileName)
{
  FRunCountersFile = fileName;
  FRunCounters = RunCountersOf(FTask);
}

// Brings in what runs have written to the task file while the editor was open. It stops for an
// empty name, for a file other than the remembered one, if the counters cannot be read, or if
// TakeRunCounters reports nothing taken; the display is refreshed just in the remaining case.
void TBackupForm::TakeCountersOfRuns(const QString& fileName)
{
  TTaskRunCounters now;
  if (fileName.isEmpty() || fileName != FRunCountersFile || !ReadRunCounters(fileName, now)
      || !TakeRunCounters(FTask, FRunCounters, now))
    return;
  FDest->SetLastBackup(TaskDateTimeDisplayText(FTask.LastBuTime), !FTask.LastBuTime.isEmpty());
  UpdateFileTotals();
}

bool TBackupForm::WriteTask(const QString& name)
{
  // Has to come before the writing, or the editor's older counters would replace those a run has
  // stored in the file.
  TakeCountersOfRuns(name);
  // Without the user's consent the account password is emptied for the writing and restored right
  // after, whether or not the writing succeeded, so the open editor can go on using it.
  const QString pwd = FTask.UserAccount.Password;
  if (!FRememberAccountPwd)
    FTask.UserAccount.Password.clear();
  const TTaskFileResult result = WriteTaskFile(name, FTask, {}, DefaultTaskFileEnv());
  FTask.UserAccount.Password = pwd;
  if (!result.Ok) {
    ErrorMessage(result.Error);
  } else {
    // File and task now agree, so this is the new starting point. After a failed write the old one
    // stays in force.
    KeepRunCounters(name);
    WarnIfUnattendedRunCannotLogIn(name);
  }
  ShowDestHistory();
  return result.Ok;
}

// An automatic run asks nobody: without a stored FTP password it cannot connect.
void TBackupForm::WarnIfUnattendedRunCannotLogIn(const QString& name)
{
  const TFtpParams& par = FTask.FtpPar;
  // A password counts as stored when it is filled in and marked to be remembered; one typed for
  // this session alone still leads to the warning.
  const bool stored = !par.Password.isEmpty() && par.RememberPassword;
  if (!FTask.BuFtp || par.Username.isEmpty() || stored || !RunsUnattended || !RunsUnattended(name))
    return;
  ShowMessageByType(_("This task runs unattended, but its FTP password is not saved with it: an unattended run "
                      "cannot log in and ends with exit code 2.\r\nTick \"Remember password\" in the FTP settings to "
                      "save it."),
                    TMsgDialogType::mdtWarning);
}

// ------------------------------------------------------ external programs

void TBackupForm::UpdateExtProgControls()
{
  cbPreC->setChecked(FTask.BuPreCmd.IsEnabled());
  cbPostC->setChecked(FTask.BuPostCmd.IsEnabled());
  // The hint shows which command the box stands for without opening the dialog.
  cbPreC->setToolTip(FTask.BuPreCmd.Command);
  cbPostC->setToolTip(FTask.BuPostCmd.Command);
}

// Handles both boxes: pre picks the program before the backup, otherwise the one after it. prog is
// a reference, so changes go straight into FTask.
void TBackupForm::cbExtClick(bool pre)
{
  QCheckBox* box = pre ? cbPreC : cbPostC;
  TExternalProg& prog = pre ? FTask.BuPreCmd : FTask.BuPostCmd;
  if (box->isChecked()) {
    prog.Wait |= TExternalProg::Enabled;
    // Ticking a box without a command opens the dialog, but just in the active window, so a change
    // made while the editor is in the background does not bring one up.
    if (prog.Command.isEmpty() && isActiveWindow()) {
      if (!EditExternalProgs || !EditExternalProgs(FTask.BuPreCmd, FTask.BuPostCmd, FTask.CmdEnc)) {
        // After a cancelled dialog the flag and the tick are both taken back, and the task is not
        // marked as changed.
        prog.Wait &= ~TExternalProg::Enabled;
        box->setChecked(false);
        return;
      }
    }
  } else {
    // Keeps the lowest 13 bits and clears those above: 0x2005 becomes 0x0005.
    prog.Wait &= 0x1FFF;
  }
  UpdateExtProgControls();
  // Changes made before the window is shown do not count as edits by the user.
  if (isVisible())
    MarkChanged();
}

void TBackupForm::ExtBtnClick()
{
  if (EditExternalProgs && EditExternalProgs(FTask.BuPreCmd, FTask.BuPostCmd, FTask.CmdEnc)) {
    UpdateExtProgControls();
    MarkChanged();
  }
}

// ------------------------------------------------------------------ mail

void TBackupForm::cbMailClick()
{
  // Away from the options page the click is not accepted, and the box is set back to what the task
  // says.
  if (pcMain->currentWidget() != tsOptions) {
    cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
    return;
  }
  // Mail is switched off if the box was cleared or if mail was already on. The dialog below is
  // reached just with a ticked box and mode mmNone.
  if (!cbMail->isChecked() || FTask.MailMode != TMailMode::mmNone) {
    FTask.MailMode = TMailMode::mmNone;
    cbMail->setChecked(false);
    MarkChanged();
    return;
  }
  // A cancelled dialog leaves the task as it was, its edit status included.
  const TEditStatus before = FEditStatus;
  if (!EditMail(TMailMode::mmAlways)) {
    cbMail->setChecked(false);
    SetEditStatus(before);
  }
}

// The dialog edits a copy of the data and of the mode, and FTask receives both together after it
// was accepted. The box follows the returned mode, so mmNone clears it.
bool TBackupForm::EditMail(TMailMode mode)
{
  TMailData data = FTask.MailData;
  if (!EditMailSettings || !EditMailSettings(data, mode))
    return false;
  FTask.MailData = data;
  FTask.MailMode = mode;
  cbMail->setChecked(mode != TMailMode::mmNone);
  MarkChanged();
  return true;
}

void TBackupForm::MailBtnClick()
{
  if (!cbMail->isChecked()) {
    // The tick must be set before the call, since cbMailClick takes a cleared box as an order to
    // switch mail off. setChecked emits no clicked signal, hence the direct call.
    cbMail->setChecked(true);
    cbMailClick();
    return;
  }
  EditMail(FTask.MailMode);
}

// ------------------------------------------------------------ comparison

void TBackupForm::DstBtnClick()
{
  if (!EditComparison)
    return;
  // With "automatic" the option shown is what automatic means for these file systems.
  bool ignoreDst = FTask.DstIgnore == 1;
  if (FTask.DstIgnore == 2) {
    // The first entry stands for the whole source. A task without entries counts as fsNotAvail.
    const TFileSystem source = FTask.Entries.IsEmpty() ? TFileSystem::fsNotAvail : GetFileSystem(FTask.Entries[0].SPath);
    const auto fat = [](TFileSystem fs) { return fs == TFileSystem::fsFat || fs == TFileSystem::fsExtFat; };
    // True when the two file systems differ and at least one is FAT or exFAT. FAT to another kind
    // gives true, FAT to FAT false.
    ignoreDst = source != FTask.TargetType && (fat(source) || fat(FTask.TargetType));
  }
  // Compressed or encrypted files on an FTP server differ in size from their sources, so the size
  // option is withheld for them.
  const bool sizes = !(FTask.BuFtp && (FTask.Compress || FTask.Encrypt));
  if (!EditComparison(FTask.CompareMode, FTask.DeltaTime, ignoreDst, sizes))
    return;
  // An accepted dialog stores a definite 1 or 0 in place of "automatic", while a cancelled one
  // leaves the 2 standing.
  FTask.DstIgnore = ignoreDst ? 1 : 0;
  MarkChanged();
}
