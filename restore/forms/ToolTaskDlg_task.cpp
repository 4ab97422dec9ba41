// What the restore and the verify dialog do alike with their task.

#include "backup/TaskEnums.h"
#include "restore/forms/ToolTaskDlg.h"

#include "editor/dialogs/InputDialogs.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramState.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "restore/VerifyTask.h"
#include "restore/VerifyTaskFile.h"
#include "services/ftp/FtpParams.h"
#include "services/ftp/forms/FtpDialog.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailDialog.h"
#include "ui/NumberEdit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

namespace {

// Each task's file functions and the members the dialog names.
template <class Task>
struct TTaskForms;

// Ties the dialog template to the restore task: member pointers name the task's file name and its
// options snapshot, function pointers name its file and settings functions. The primary template
// above has no body, so a task type without a specialization like this one does not compile.
template <>
struct TTaskForms<TRestoreTask> {
  static constexpr auto JobName = &TRestoreTask::RJobName;
  static constexpr auto Snapshot = &TRestoreTask::ROptions;
  static constexpr auto Read = ReadRestoreTask;
  static constexpr auto Write = WriteRestoreTask;
  static constexpr auto LoadSettings = LoadRestoreSettings;
  static constexpr auto SaveSettings = SaveRestoreSettings;
};

template <>
struct TTaskForms<TVerifyTask> {
  static constexpr auto JobName = &TVerifyTask::VJobName;
  static constexpr auto Snapshot = &TVerifyTask::VOptions;
  static constexpr auto Read = ReadVerifyTask;
  static constexpr auto Write = WriteVerifyTask;
  static constexpr auto LoadSettings = LoadVerifySettings;
  static constexpr auto SaveSettings = SaveVerifySettings;
};

}  // namespace

// FTask starts from the program-wide TnSettings. Nothing is read from a file here and no control
// is touched; Init does that once the derived constructor has built the controls.
template <class Task>
TToolTaskDialogOf<Task>::TToolTaskDialogOf(QWidget* parent, const QString& helpTopic)
    : TToolTaskDialog(parent, helpTopic), FTask(TnSettings)
{
}

// The member pointer picks RJobName or VJobName, so shared code such as the log display and the
// mail title gets the file name without knowing the task type.
template <class Task>
QString TToolTaskDialogOf<Task>::TaskFileName() const
{
  return FTask.*TTaskForms<Task>::JobName;
}

template <class Task>
bool TToolTaskDialogOf<Task>::ReadTask(const QString& fileName)
{
  return ReadTaskFile(fileName, FTask, FTask.*TTaskForms<Task>::Snapshot, TTaskForms<Task>::Read);
}

template <class Task>
bool TToolTaskDialogOf<Task>::WriteTask(const QString& fileName)
{
  return WriteTaskFile(fileName, FTask, TTaskForms<Task>::Write);
}

template <class Task>
void TToolTaskDialogOf<Task>::Init(const QString& iniName)
{
  // ProgIniName goes along as a further source only while iniName does not exist; for an existing
  // file that argument is empty.
  TTaskForms<Task>::LoadSettings(FTask, iniName, QFileInfo::exists(iniName) ? QString() : ProgIniName, DefaultTaskFileEnv());
  ShowTask();
  // Comes after ShowTask, so that freshly loaded settings leave Save disabled.
  SetEditStatus(TEditStatus::esSaved);
}

// With an empty FIniName this does nothing, which lets the verify dialog's destructor call it
// unconditionally.
template <class Task>
void TToolTaskDialogOf<Task>::SaveToIni()
{
  if (FTask.FIniName.isEmpty())
    return;
  // The controls are taken over only while no task file is loaded. With one loaded they show that
  // file's task, which must not become the defaults.
  if (!FTask.LoadedTask)
    TakeTask();
  const TTaskFileResult saved = TTaskForms<Task>::SaveSettings(FTask);
  if (!saved.Ok)
    ErrorMessage(saved.Error);
}

template <class Task>
void TToolTaskDialogOf<Task>::btFtpClick()
{
  if (ExecuteFtpDialog(FTask.FtpPar, false, 0, this)) {
    edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
    MarkChanged();
  }
}

// Decides whether FTP becomes the source and returns the decision. The conditions are tried from
// left to right, so the parameter dialog opens only when a user picks FTP in a visible window.
// While a task is shown or loaded, or before the window is visible, useFtp is accepted as it is. A
// cancelled dialog gives false, and the caller falls back to the local source.
template <class Task>
bool TToolTaskDialogOf<Task>::TakeFtpSource(bool useFtp)
{
  const bool ftp = useFtp && (!isVisible() || FShowing || FTask.LoadingTask || ExecuteFtpDialog(FTask.FtpPar, false, 0, this));
  if (ftp)
    edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
  // The archive layouts are closed to an FTP source. SetVerifyMode keeps the other half of this
  // rule by disabling rbFtp for them.
  rbFolderZip->setEnabled(!ftp);
  rbZip->setEnabled(!ftp);
  return ftp;
}

template <class Task>
void TToolTaskDialogOf<Task>::EditSourceAccount(const QString& title)
{
  // The dialog edits copies, so a cancel leaves the account in the task as it was and marks no
  // change.
  QString user = FTask.UserAccount.Username;
  QString pwd = FTask.UserAccount.Password;
  if (EditAccount(title, _("User account for connection to") + u'\n' + cbSource->currentText(), user, pwd, false,
                  false, 0)) {
    FTask.UserAccount.Username = user;
    FTask.UserAccount.Password = pwd;
    MarkChanged();
  }
}

// The password lasts no longer than the window is open: done clears DefPwd.
template <class Task>
void TToolTaskDialogOf<Task>::bbPasswordClick()
{
  EditFixedPassword(FTask.DefPwd);
}

template <class Task>
void TToolTaskDialogOf<Task>::bbtDriveIdClick()
{
  EditDriveIdent(FTask.DriveIdent);
}

template <class Task>
void TToolTaskDialogOf<Task>::cbMailClick()
{
  // Unticking drops the mode at once. Ticking opens the mail dialog only when no mode is set yet,
  // with mmAlways as its starting value.
  if (!cbMail->isChecked()) {
    FTask.MailMode = TMailMode::mmNone;
  } else if (FTask.MailMode == TMailMode::mmNone) {
    FTask.MailMode = TMailMode::mmAlways;
    MailBtnClick();
    cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
  }
  MarkChanged();
}

template <class Task>
void TToolTaskDialogOf<Task>::MailBtnClick()
{
  const std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
  // completeBaseName drops only the last suffix: for photos.2.vfj the title ends in photos.2.
  const QString task = TaskFileTexts().TaskTitle + QStringLiteral(": ") + QFileInfo(TaskFileName()).completeBaseName();
  // The mail dialog gets FTask.MailMode itself to edit, so the mode is noted first. After a
  // cancel, a task that had no mail goes back to mmNone.
  const TMailMode before = FTask.MailMode;
  if (ExecuteMailDialog(*mailer, task, FTask.MailData, FTask.MailMode)) {
    MarkChanged();
  } else if (before == TMailMode::mmNone) {
    FTask.MailMode = TMailMode::mmNone;
  }
  // The box follows the mode however the dialog was left. setChecked does not emit clicked, so
  // cbMailClick is not entered again.
  cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
}

template <class Task>
void TToolTaskDialogOf<Task>::bbtShowLogClick()
{
  ShowTaskLog(FTask.TaskLogName, TaskFileName());
}

template <class Task>
void TToolTaskDialogOf<Task>::bbtInfoClick()
{
  InfoMessage(GetProgramTitle(3));
}

// Save is enabled for esChanged alone. A new task (esNew) therefore starts with Save disabled
// until an edit or Start moves it to esChanged.
template <class Task>
void TToolTaskDialogOf<Task>::SetEditStatus(TEditStatus status)
{
  FTask.EditStatus = status;
  SaveBtn->setEnabled(status == TEditStatus::esChanged);
}

template <class Task>
void TToolTaskDialogOf<Task>::ShowLogMode()
{
  lbProt->setText(GetLogModeText(FTask.ProtMode));
}

// Filling the controls from code fires some of the same signals as a user's edit. Both flags
// filter these out, so code that fills controls must hold one of them meanwhile.
template <class Task>
void TToolTaskDialogOf<Task>::MarkChanged()
{
  if (!FShowing && !FTask.LoadingTask)
    SetEditStatus(TEditStatus::esChanged);
}

// Esc, the window's close and the Back button all end here, so the refusals below hold for each of
// them. A return without QDialog::done keeps the window open.
template <class Task>
void TToolTaskDialogOf<Task>::done(int result)
{
  // A run's window stays above the dialog until the run ends.
  if (RunActive())
    return;
  // Esc and the window's close both ask first.
  if (isVisible() && CheckTaskSaved() == 2)
    return;
  // The options from before the file was read come back and are shown again, so the file's values
  // do not stay behind as the dialog's settings.
  if (FTask.LoadedTask) {
    FTask.RestoreOptions();
    ShowTask();
  }
  // Cleared after RestoreOptions, so no password that it might put back outlives the window.
  FTask.DefPwd.clear();
  FTask.CryptPwd.clear();
  SetEditStatus(TEditStatus::esSaved);
  QDialog::done(result);
}

// The caller must hold FShowing while this runs, because filling the combo boxes and the date
// fires signals that lead to MarkChanged.
template <class Task>
void TToolTaskDialogOf<Task>::ShowSharedTask()
{
  ToolForms::SetHistory(cbSource, FTask.SourceHistory, FTask.Source);
  ToolForms::SetHistory(cbDest, FTask.DestHistory, FTask.Dest);
  edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
  (FTask.Origin ? rbtOrigin : rbtSelect)->setChecked(true);
  // setChecked does not emit clicked, so the handlers that turn the page do not run and it is
  // turned here.
  pcDest->setCurrentWidget(FTask.Origin ? tsOrigin : tsSelection);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {FTask.DriveIdent}));
  // A count outside the limits is shown as the nearest limit, and TakeSharedTask later takes that
  // value back into the task.
  reCount->SetValue(qBound(MinTimeCount, FTask.TimeCount, MaxTimeCount));
  // No day after today can be shown or picked: a task dated tomorrow appears with today's date.
  dpDate->setMaximumDate(QDate::currentDate());
  dpDate->setDate(qMin(LocalQtFromDateTime(FTask.Date).date(), QDate::currentDate()));
  cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
  ShowFilter();
  ShowPasswordGlyph(FTask.DefPwd);
  ShowLogMode();
}

template <class Task>
void TToolTaskDialogOf<Task>::TakeSharedTask()
{
  FTask.Source = cbSource->currentText().trimmed();
  FTask.Dest = cbDest->currentText().trimmed();
  // isHidden looks only at the button's own hiding, as SetVerifyMode does for a single archive.
  // isVisible would also be false whenever the whole window is not shown, and Origin would then be
  // lost.
  FTask.Origin = rbtOrigin->isChecked() && !rbtOrigin->isHidden();
  FTask.TimeCount = int(reCount->Value());
  // floor drops any fraction that the start of the day leaves, so the task holds a whole number.
  FTask.Date = std::floor(DateTimeFromQt(dpDate->date().startOfDay()));
  // An unticked box wins over a mode still in the task.
  if (FTask.MailMode != TMailMode::mmNone && !cbMail->isChecked())
    FTask.MailMode = TMailMode::mmNone;
}

template <class Task>
void TToolTaskDialogOf<Task>::ShowFilter()
{
  FilterText->setText(FilterDescription(FTask.RFilter));
}

// Refills both lists after the histories changed. clear empties the edit text and addItems can put
// the first entry there, so the task's paths are set again afterwards. FShowing ends false
// whatever it was before, so a call from within ShowTask would end its protection too early.
template <class Task>
void TToolTaskDialogOf<Task>::ShowHistories()
{
  const QString source = FTask.Source, dest = FTask.Dest;
  FShowing = true;
  cbSource->clear();
  cbSource->addItems(FTask.SourceHistory);
  cbSource->setEditText(source);
  cbDest->clear();
  cbDest->addItems(FTask.DestHistory);
  cbDest->setEditText(dest);
  FShowing = false;
}

template <class Task>
void TToolTaskDialogOf<Task>::ConnectSharedHandlers()
{
  // clicked comes from a click and not from setChecked, so showing a task runs none of these
  // handlers. The lambdas make virtual calls, which reach the derived dialog's overrides.
  const auto onClick = [this](QAbstractButton* b, auto handler) { connect(b, &QAbstractButton::clicked, this, handler); };
  onClick(btSource, [this] { btSourceClick(); });
  onClick(btnVolume, [this] { btnVolumeClick(); });
  onClick(btnAccount, [this] { btnAccountClick(); });
  onClick(btFtp, [this] { btFtpClick(); });
  onClick(btDest, [this] { btDestClick(); });
  onClick(FilterBtn, [this] { FilterBtnClick(); });
  onClick(btnBakCopies, [this] { btnBakCopiesClick(); });
  onClick(btnLog, [this] { btnLogClick(); });
  onClick(bbtStart, [this] { bbtStartClick(); });
  onClick(rbtOrigin, [this] { pcDest->setCurrentWidget(tsOrigin); MarkChanged(); });
  onClick(rbtSelect, [this] { pcDest->setCurrentWidget(tsSelection); MarkChanged(); });
  onClick(bbPassword, [this] { bbPasswordClick(); });
  onClick(bbtDriveId, [this] { bbtDriveIdClick(); });
  onClick(cbMail, [this] { cbMailClick(); });
  onClick(MailBtn, [this] { MailBtnClick(); });
  onClick(bbtShowLog, [this] { bbtShowLogClick(); });
  onClick(LoadBtn, [this] { OpenTaskFile(); });
  onClick(SaveBtn, [this] { SaveBtnClick(); });
  onClick(SaveAsBtn, [this] { SaveTaskFileAs(); });
  onClick(btnSchedTask, [this] { btnSchedTaskClick(); });
  onClick(bbtInfo, [this] { bbtInfoClick(); });
  // close leads to done, so Back asks about unsaved changes as Esc does.
  onClick(bbtBack, [this] { close(); });
  for (QComboBox* combo : {cbSource, cbDest})
    connect(combo, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
  // textEdited reports typing and not setText, whereas the signals of the combo boxes and the date
  // also fire when code fills them.
  connect(reCount, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
  connect(dpDate, &QDateEdit::userDateChanged, this, [this] { MarkChanged(); });
}

// The member definitions are in this source file, so both dialogs' versions must be instantiated
// here for other files to link. A further task type needs a line here and its own TTaskForms.
template class TToolTaskDialogOf<TRestoreTask>;
template class TToolTaskDialogOf<TVerifyTask>;
