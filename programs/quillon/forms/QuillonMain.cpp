/*
 * Puts the mail-profile window together and ties it to the engine: clicks change the engine's task
 * or settings, and the longer jobs run on a thread of their own. A command first copies the
 * controls into the engine with TakeOptions, then hands StartRun a job that touches the engine
 * only; the controls stay disabled until it ends. Questions travel back from the engine through
 * TQueuedPrompts to TPromptBridge and from there to the functions in Prompts, which the window's
 * own handlers also use. Start has to run after the constructor, since it finds or restores a
 * profile and shows the window. Closing saves the settings once.
 */
#include "programs/quillon/forms/QuillonMain.h"

#include "programs/common/forms/WindowRun.h"
#include "ui/JobThread.h"

#include "editor/DesktopIconDlg.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/TlsFiles.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/LogViewerArgs.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailDialog.h"
#include "services/processes/ProcessRunner.h"
#include "ui/PasswordDialogs.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/PrinterSettings.h"
#include "ui/SelectDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMemo.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Applies to new passwords only; the prompt for an existing one sets no minimum, so a backup with
// a shorter password can still be opened.
constexpr int MinPasswordLength = 8;

// Blank parts are dropped and the rest trimmed: " a, ,b," gives "a" and "b". An empty text gives
// an empty list, not a list with one empty entry.
QStringList CommaList(const QString& text)
{
  QStringList r;
  for (const QString& s : text.split(u',', Qt::SkipEmptyParts))
    if (!s.trimmed().isEmpty())
      r << s.trimmed();
  return r;
}

// Called from the constructor's initializer list, before the window has controls or a size. The
// functions therefore only keep the owner pointer and work out positions when they are called;
// they must not outlive the window.
TWindowPrompts DefaultPrompts(QWidget* owner, const QString& mainIniName)
{
  TWindowPrompts p;
  p.Error = [](const QString& text) { ErrorMessage(text); };
  p.Info = [](const QString& text) { InfoMessage(text); };
  p.Confirm = [](const QString& text) { return ConfirmMessage(text); };
  // The picker changes dir in place, so it works on a copy of start. Cancel gives an empty string,
  // which callers take as "nothing chosen".
  p.ChooseDirectory = [](const QString& title, const QString& start) {
    QString dir = start;
    return ::ChooseDirectory(title, true, true, QString(), dir) ? dir : QString();
  };
  // The dialog's result packs two things: the button's index in the low byte and SelectOptionFlag
  // for the check box. A negative defaultButton adds a Cancel button and makes button 0 the
  // default.
  p.Select = [](const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                const QString& optionText, bool& option) {
    const int r = ChooseButton(title, text, TMsgDlgType::mtConfirmation, false, buttons, optionText, 0,
                               defaultButton < 0 ? 0 : defaultButton, defaultButton < 0 ? _("Cancel") : QString());
    // With three buttons, a low byte of 3 is none of the caller's buttons and becomes -1, just as
    // a negative result does. Callers need to test for -1 alone.
    if (r < 0 || (r & 0xFF) >= buttons.size())
      return -1;
    // Without an option text there is no check box to read, so the caller's variable keeps its
    // value. It also stays untouched when the dialog is cancelled.
    if (!optionText.isEmpty())
      option = (r & SelectOptionFlag) != 0;
    return r & 0xFF;
  };
  p.NewPassword = [](const QString& title, QString& password) {
    return InputNewPassword(title, password, true, false, MinPasswordLength);
  };
  p.Password = [owner](const QString& title, QString& password) {
    return AskPasswordAt(owner->mapToGlobal(QPoint(20, 20)), title, _("Password:"), password);
  };
  // Works on a split copy and writes list back only on success, so Cancel leaves the caller's text
  // exactly as it was, including blanks that CommaList would drop.
  p.EditList = [owner](const QString& title, QString& list) {
    QStringList entries = CommaList(list);
    QString text;
    const QPoint pos = owner->mapToGlobal(QPoint(owner->width(), 0));
    if (!SelectFromList(pos, title, _("Filter expressions:"), QString(), soEdit | soOrder | soDelAll | soNoConfirm, 1,
                        TTextChange::tcNone, QString(), entries, text))
      return false;
    list = entries.join(u',');
    return true;
  };
  p.EditMail = [](TMailData& data, TMailMode& mode) {
    TmMailer mailer(FindTlsFiles());
    return ExecuteMailDialog(mailer, _("Backup mail data"), data, mode);
  };
  // runAs and autoTask exist only because the dialog wants variables for them; their values are
  // not read afterwards.
  p.EditShortcut = [owner](const QString& caption, const QString& profile, QString& name, QString& description,
                           QString& options) {
    TDesktopIconDialog dialog(owner);
    int runAs = -1, autoTask = -1;
    return dialog.Execute(caption, profile, QString(), name, description, options, runAs, autoTask);
  };
  // mainIniName is captured by value because the function is called long after the constructor's
  // argument is gone. The printer settings are loaded anew for each log shown.
  p.ShowLog = [mainIniName](const QString& fileName, const QString& title) {
    TShowTextDialog::TShowArgs args = LogViewerArgs(title, fileName, QStringLiteral("Tarnwick -"));
    args.Filter = SafeFormat(_("Log files (*.%s);;All files (*)"), {QStringLiteral("log")});
    args.DlgType = TShowDlgType::stModal;
    args.Buttons = ShowBtn(sbOpen) | ShowBtn(sbPrint) | ShowBtn(sbSearch) | ShowBtn(sbSection) | ShowBtn(sbError) |
                   ShowBtn(sbFont) | ShowBtn(sbCodepage);
    ShowTextFile(args, LoadPrinterSettings(mainIniName, QStringLiteral("Printer")));
  };
  p.SelectPlaceholder = [owner]() {
    return ::SelectPlaceholder(owner->mapToGlobal(QPoint(owner->width() / 2, 0)), TPhType::ptTime, QString());
  };
  return p;
}

}  // namespace

// ---- profile selection

void TSelectProfileDialog::Prepare(TProfileList& list, QString& profile)
{
  // FIndexes maps a row to its index in list and must be refilled together with the rows, as
  // Execute reads the choice through it.
  lbProfiles->clear();
  FIndexes.clear();
  for (int i = 0; i < list.Count(); ++i) {
    lbProfiles->addItem(list.Item(i).ProfileName);
    FIndexes << i;
  }
  // This changes the caller's variable even if the dialog is cancelled later, so callers pass a
  // copy and take it over only after true.
  if (profile.isEmpty())
    profile = list.DefaultProfile();
  const int chosen = list.IndexOf(profile);
  lbProfiles->setCurrentRow(chosen < 0 ? 0 : chosen);
}

bool TSelectProfileDialog::Execute(TProfileList& list, QString& profile)
{
  Prepare(list, profile);
  if (exec() != QDialog::Accepted)
    return false;
  // Row -1 means nothing is selected; the first item is then taken, as Prepare does for an unknown
  // profile. What comes back is Name, while the rows show ProfileName.
  const int row = lbProfiles->currentRow();
  profile = list.Item(row < 0 ? 0 : FIndexes[row]).Name;
  return true;
}

// ---- the window

class TMainForm::TPromptBridge : public TQuillonPrompts {
public:
  // Keeps a reference to the window's Prompts, not a copy: a function replaced there later is also
  // the one the engine's questions reach.
  explicit TPromptBridge(TWindowPrompts& p) : P(p) {}
  // Errors and information need no decision and give mrOk; every other type becomes a yes/no
  // question. The return value is Ok even for "no", so the engine has to look at button.
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    button = TModalResult::mrOk;
    if (question.Type == TMsgDialogType::mdtError)
      P.Error(question.Text);
    else if (question.Type == TMsgDialogType::mdtInformation)
      P.Info(question.Text);
    else
      button = P.Confirm(question.Text) ? TModalResult::mrYes : TModalResult::mrNo;
    return TJobAnswer::Ok;
  }
  // A window has someone in front of it to answer, so the engine may ask.
  bool Unattended() const override { return false; }
  QString ChooseDirectory(const QString& title, const QString& start) override { return P.ChooseDirectory(title, start); }
  int Select(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
             const QString& optionText, bool& option) override
  {
    return P.Select(title, text, buttons, defaultButton, optionText, option);
  }
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override
  {
    return P.Password(question.Title, password) ? TJobAnswer::Ok : TJobAnswer::Cancel;
  }
  TWindowPrompts& P;
};

// The engine's prompts: at once on the GUI thread, handed to it from a
// run on a thread of its own.
class TMainForm::TQueuedPrompts : public TQueuedObserver<TQuillonPrompts, TPromptBridge> {
public:
  using TQueuedObserver::TQueuedObserver;
  // The lambda captures by reference, which holds because AskWindow returns the dialog's answer:
  // the caller's arguments live until then.
  QString ChooseDirectory(const QString& title, const QString& start) override
  {
    return AskWindow<QString>([&](TPromptBridge& w) { return w.ChooseDirectory(title, start); });
  }
  // option is passed on by reference as well, so the check box state set on the GUI thread is
  // there for the engine when the call returns.
  int Select(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
             const QString& optionText, bool& option) override
  {
    return AskWindow<int>(
        [&](TPromptBridge& w) { return w.Select(title, text, buttons, defaultButton, optionText, option); });
  }
};

// Members are built in the order of their declaration, and each needs the one before: Prompts, the
// bridge on it, the queue on the bridge, the engine on the queue. setup.MainIniName is read before
// setup is moved into the engine. FRun is declared last and so destroyed first, before the engine
// its job uses.
TMainForm::TMainForm(TQuillonSetup setup, const TQuillonOptions& options, TTaskScheduler* scheduler,
                     qint32 schedulerStatus, QWidget* parent)
    : QWidget(parent), Prompts(DefaultPrompts(this, setup.MainIniName)), FBridge(std::make_unique<TPromptBridge>(Prompts)),
      FQueued(std::make_unique<TQueuedPrompts>(*FBridge, this)),
      FEngine(std::make_unique<TQuillon>(std::move(setup), options, *FQueued)),
      FSelectProfileDialog(std::make_unique<TSelectProfileDialog>(this)),
      FTaskScheduleDialog(std::make_unique<TTaskScheduleDialog>(this)), FSchedulerStatus(schedulerStatus),
      FRun(std::make_unique<TWindowRun>(*this))
{
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(_("Backup and restore Thunderbird mail data"));
  BuildControls();
  Connect();
  // Without a connection the dialog is left uninitialised and the window still works;
  // bbScheduledTaskClick then shows the text for FSchedulerStatus.
  if (scheduler && FSchedulerStatus >= 0)
    FTaskScheduleDialog->InitTaskScheduler(scheduler);
  FEngine->ReadProfiles();
  FEngine->LoadSettings();
  // The defaults of -1 mean no stored position. If either value is negative, placing the window is
  // left to the window system.
  if (FEngine->Settings.Left >= 0 && FEngine->Settings.Top >= 0)
    move(FEngine->Settings.Left, FEngine->Settings.Top);
  leBackupDir->setText(FEngine->DestDir());
  cbxStatus->setCurrentIndex(FEngine->StatusChoice);
  reWait->setValue(FEngine->WaitSeconds);
  // currentIndexChanged comes only when the index really changes, so a stored choice equal to the
  // current one would leave paStat in its initial state without this call.
  cbxStatusCloseUp();
  ShowExclusions();
  laProg->setText(GetProgramTitle(3) + u'\n' + GetUserNameLine());
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types.
TMainForm::~TMainForm() = default;

// Check boxes are connected by clicked, which setChecked does not emit: ShowOptions can fill the
// controls without running the handlers. textChanged does follow setText, so code that sets
// leBackupDir updates the engine's folder too. Controls without a handler, such as cbNoComp and
// cbCalendar, are read by TakeOptions.
void TMainForm::Connect()
{
  connect(bbProfile, &QToolButton::clicked, this, [this] { bbProfileClick(); });
  connect(bbShowFiles, &QToolButton::clicked, this, [this] { bbShowFilesClick(); });
  connect(leBackupDir, &QLineEdit::textChanged, this, [this](const QString& t) { FEngine->SetDestDir(t); });
  connect(btDest, &QToolButton::clicked, this, [this] { btDestClick(); });
  connect(btnVolume, &QToolButton::clicked, this, [this] { btnVolumeClick(); });
  connect(btnPlaceholder, &QToolButton::clicked, this, [this] { btnPlaceholderClick(); });
  connect(gbEncrypt, &QGroupBox::clicked, this, [this](bool on) { gbEncryptClick(on); });
  connect(cbFixPwd, &QCheckBox::clicked, this, [this](bool on) { cbFixPwdClick(on); });
  connect(btnCryptPassword, &QToolButton::clicked, this, [this] { btnCryptPasswordClick(); });
  connect(cbSync, &QCheckBox::clicked, this, [this](bool on) { cbSyncClick(on); });
  connect(cbSyncRecycle, &QCheckBox::clicked, this, [this] { FEngine->Changed = true; });
  connect(cbMail, &QCheckBox::clicked, this, [this](bool on) { cbMailClick(on); });
  connect(MailBtn, &QPushButton::clicked, this, [this] { MailBtnClick(); });
  connect(cbxStatus, &QComboBox::currentIndexChanged, this, [this] { cbxStatusCloseUp(); });
  connect(bbEditFiles, &QToolButton::clicked, this, [this] { bbEditFilesClick(); });
  connect(bbEditTypes, &QToolButton::clicked, this, [this] { bbEditTypesClick(); });
  connect(bbBackup, &QPushButton::clicked, this, [this] { bbBackupClick(); });
  connect(bbRestore, &QPushButton::clicked, this, [this] { bbRestoreClick(); });
  connect(bbMove, &QPushButton::clicked, this, [this] { bbMoveClick(); });
  connect(bbBackupShortcut, &QToolButton::clicked, this, [this] { bbBackupShortcutClick(); });
  connect(bbScheduledTask, &QToolButton::clicked, this, [this] { bbScheduledTaskClick(); });
  connect(bbShowLog, &QToolButton::clicked, this, [this] { bbShowLogClick(); });
  connect(bbHelp, &QToolButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("tn-tbbu.html")); });
  connect(bbInfo, &QToolButton::clicked, this, [this] { bbInfoClick(); });
  connect(bbQuit, &QPushButton::clicked, this, [this] { bbQuitClick(); });
}

// On false, ended is not called and the caller has to end the program itself. True may mean that a
// restore has only begun; the outcome then comes through ended.
bool TMainForm::Start(std::function<void(bool ok)> ended)
{
  TQuillon& q = *FEngine;
  // The disaster case: the only profile's folder is gone, its backup is not.
  if (!q.ProfFound) {
    // The backup folder is asked for only when some profile is lost, as there is nothing to
    // restore otherwise. Cancel ends the start without an error message.
    if (!q.Profiles.Lost.isEmpty() && !ChooseDestination())
      return false;
    if (q.DestDir().isEmpty() || q.LostProfiles().isEmpty()) {
      Prompts.Error(_("No Thunderbird profiles found!"));
      return false;
    }
    return OfferLostProfiles(std::move(ended));
  }
  if (!FinishStart())
    return false;
  if (ended)
    ended(true);
  return true;
}

bool TMainForm::ChooseDestination()
{
  TQuillon& q = *FEngine;
  if (!q.DestDir().isEmpty())
    return true;
  const QString dir = Prompts.ChooseDirectory(_("Select destination directory"), q.Setup.UserPath);
  // On Cancel this stores an empty folder, which changes nothing: the code gets here only while
  // the folder is empty.
  q.SetDestDir(dir);
  return !dir.isEmpty();
}

// Shared by the normal start and the one after a restore. The window is shown last, so a normal
// start that is cancelled at one of the questions never shows it.
bool TMainForm::FinishStart()
{
  TQuillon& q = *FEngine;
  if (!q.CheckPreconditions())
    return false;
  if (!ChooseDestination())
    return false;
  leBackupDir->setText(q.DestDir());
  // The stored name may be empty or belong to a profile that no longer exists. One profile is
  // taken with a notice, several open the selection dialog, and Cancel there ends the start.
  if (!q.Profiles.IsInList(q.MailProfile)) {
    QString name = q.MailProfile;
    if (q.Profiles.Count() == 1) {
      name = q.Profiles.Item(0).Name;
      Prompts.Info(SafeFormat(_("Single Thunderbird profile \"%s\" found!"), {q.Profiles.GetProfileName(name)}));
    } else if (!FSelectProfileDialog->Execute(q.Profiles, name)) {
      return false;
    }
    q.MailProfile = name;
  }
  // UseProfile has to come before ShowProfile, which fills the controls from the engine's current
  // task.
  q.UseProfile(q.MailProfile);
  ShowProfile();
  pcOptions->setCurrentIndex(0);
  show();
  return true;
}

bool TMainForm::OfferLostProfiles(std::function<void(bool ok)> ended)
{
  TQuillon& q = *FEngine;
  const QVector<TMailProfile> lost = q.LostProfiles();
  int chosen = 0;
  if (lost.size() == 1) {
    if (!Prompts.Confirm(SafeFormat(_("The folder of Thunderbird profile \"%s\" is missing:\r\n\"%s\"\r\nRestore it from the backup?"),
                                    {lost[0].Name, lost[0].FullPath})))
      return false;
  } else {
    // The selection dialog works on a TProfileList, so the lost profiles are copied into a
    // temporary one. They are added in the order of lost, which is why the index found in list can
    // be used in lost.
    TProfileList list;
    for (const TMailProfile& p : lost)
      list.AddProfile(p.Name, p.Path, p.FullPath, p.Relative, false, p.Section);
    QString name = lost[0].Name;
    if (!FSelectProfileDialog->Execute(list, name))
      return false;
    chosen = list.IndexOf(name);
  }
  if (q.Setup.TnPath.isEmpty() || !QDir().mkpath(q.Setup.JobDir)) {
    // The result is not needed here: the start ends either way.
    q.CheckPreconditions();
    return false;
  }
  // The restore runs the main program and asks its questions meanwhile:
  // the window shows while it lasts, its controls held.
  FStarting = true;
  show();
  // Shared by the job, which writes it, and the end function, which reads it once the job is over.
  // It starts at -1 because only 0 counts as success; a job that sets nothing is a failure.
  auto restored = std::make_shared<int>(-1);
  // The profile and its name are captured by value, since lost is a local variable and this method
  // returns while the restore still runs.
  StartRun([engine = FEngine.get(), profile = lost[chosen], restored] { *restored = engine->RestoreLostProfile(profile); },
           [this, name = lost[chosen].Name, restored, ended = std::move(ended)] {
             FStarting = false;
             TQuillon& q = *FEngine;
             bool ok = *restored == 0;
             if (ok) {
               // The list in the engine dates from before the folder came back, so it is read
               // again. Presetting MailProfile then spares the user the selection dialog in
               // FinishStart.
               q.ReadProfiles();
               if (q.ProfFound && q.Profiles.IsInList(name))
                 q.MailProfile = name;
               ok = q.ProfFound && FinishStart();
             }
             // The window was shown for the restore, so a start that fails now has to hide it
             // again.
             if (!ok)
               hide();
             if (ended)
               ended(ok);
           });
  return true;
}

void TMainForm::ShowProfile()
{
  TQuillon& q = *FEngine;
  leProfile->setText(q.Profiles.GetProfileName(q.MailProfile));
  leMailDir->setText(q.Profiles.GetPathName(q.MailProfile));
  ShowOptions();
}

void TMainForm::ShowExclusions()
{
  lbExcludedFiles->clear();
  lbExcludedFiles->addItems(CommaList(FEngine->Settings.ExcludedFiles));
  lbExcludedTypes->clear();
  lbExcludedTypes->addItems(CommaList(FEngine->Settings.ExcludedTypes));
}

// The handlers do not run for these changes, so the enabled state of dependent controls is set
// here too. With SyncMode 0 and UseRecycler true, cbSyncRecycle shows unchecked, and the next
// TakeOptions stores false.
void TMainForm::ShowOptions()
{
  const TTaskOptions& t = FEngine->Task;
  gbEncrypt->setChecked(t.Encrypt);
  cbFixPwd->setChecked(t.FixPwd);
  cbFixPwd->setEnabled(t.Encrypt);
  btnCryptPassword->setEnabled(t.Encrypt && t.FixPwd);
  (t.LogChoice == 1 ? rbLong : rbShort)->setChecked(true);
  cbSync->setChecked(t.SyncMode != 0);
  cbSyncRecycle->setEnabled(t.SyncMode != 0);
  cbSyncRecycle->setChecked(t.SyncMode != 0 && t.UseRecycler);
  cbNoComp->setChecked(t.NoCompression);
  cbMail->setChecked(t.MailMode != TMailMode::mmNone);
  cbCalendar->setChecked(t.Calendar);
}

// Has to run on the GUI thread before a job starts, as the job cannot read the controls.
void TMainForm::TakeOptions()
{
  TQuillon& q = *FEngine;
  TTaskOptions& t = q.Task;
  t.Encrypt = gbEncrypt->isChecked();
  // A fixed password counts only with encryption: with gbEncrypt off and cbFixPwd still checked,
  // FixPwd becomes false. CryptPwd itself is not touched.
  t.FixPwd = t.Encrypt && cbFixPwd->isChecked();
  t.LogChoice = rbLong->isChecked() ? 1 : 0;
  t.SyncMode = cbSync->isChecked() ? 1 : 0;
  t.UseRecycler = cbSyncRecycle->isChecked();
  t.NoCompression = cbNoComp->isChecked();
  t.Calendar = cbCalendar->isChecked();
  // The box can only switch mail off here. Which mode applies when it is on comes from the mail
  // dialog and is already in the task.
  if (!cbMail->isChecked())
    t.MailMode = TMailMode::mmNone;
  q.StatusChoice = cbxStatus->currentIndex();
  q.WaitSeconds = reWait->value();
  q.StatusOnTop = cbStatusOnTop->isChecked();
  q.SetDestDir(leBackupDir->text());
}

// ---- profile and folders

void TMainForm::bbProfileClick()
{
  TQuillon& q = *FEngine;
  // Profiles may have been added or removed since the start, so the list is read again; with none
  // left the window has nothing to work on and closes.
  if (!q.ReadProfiles()) {
    Prompts.Error(_("No Thunderbird profiles found!"));
    close();
    return;
  }
  QString name = q.MailProfile;
  if (q.Profiles.Count() == 1) {
    name = q.Profiles.Item(0).Name;
    Prompts.Info(SafeFormat(_("Single Thunderbird profile \"%s\" found!"), {q.Profiles.GetProfileName(name)}));
  } else if (!FSelectProfileDialog->Execute(q.Profiles, name)) {
    return;
  }
  // The controls show the new profile's task; showing them changes no setting.
  q.UseProfile(name);
  ShowProfile();
}

void TMainForm::bbShowFilesClick()
{
  ShowDirectoryFiles(_("Mail profile") + QStringLiteral(": ") + leProfile->text(), FEngine->MailDir);
}

void TMainForm::btDestClick()
{
  const QString dir = Prompts.ChooseDirectory(_("Select destination directory"), GetFixedPathPart(FEngine->RealDir()));
  if (!dir.isEmpty())
    leBackupDir->setText(dir);
}

void TMainForm::btnVolumeClick()
{
  const QString path = MakeVolumePath(leBackupDir->text());
  if (!path.isEmpty())
    leBackupDir->setText(path);
}

void TMainForm::btnPlaceholderClick()
{
  const QString token = Prompts.SelectPlaceholder();
  // This placeholder needs a volume label for the mail folder. It is refused before anything is
  // added to the path if the label cannot be read or is empty.
  if (token.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0) {
    QString label;
    if (!GetVolumeLabel(FEngine->MailDir, label) || label.isEmpty()) {
      Prompts.Error(_("Placeholder for volume name is only available for source directories on same drive!"));
      return;
    }
  }
  leBackupDir->setFocus();
  if (token.isEmpty())
    return;
  // The token goes to the end of the path, not to the cursor.
  leBackupDir->setText(leBackupDir->text() + token);
  FEngine->Changed = true;
}

// ---- options

void TMainForm::gbEncryptClick(bool on)
{
  TTaskOptions& t = FEngine->Task;
  cbFixPwd->setEnabled(on);
  // Only a mode of 0 is replaced: a task with mode 2 keeps 2, also when encryption is switched off
  // and on again.
  if (on && t.CryptMode == 0)
    t.CryptMode = 1;
  t.Encrypt = on;
  btnCryptPassword->setEnabled(on && cbFixPwd->isChecked());
  FEngine->Changed = true;
}

void TMainForm::cbFixPwdClick(bool on)
{
  TTaskOptions& t = FEngine->Task;
  if (on) {
    QString pwd;
    // Cancel takes the tick back and leaves the task as it was. setChecked emits no clicked, so
    // this does not call the handler again.
    if (!Prompts.NewPassword(_("File encryption"), pwd)) {
      cbFixPwd->setChecked(false);
      return;
    }
    t.CryptPwd = pwd;
  } else {
    // Removing the tick also forgets the stored password; ticking again asks for a new one.
    t.CryptPwd.clear();
  }
  t.FixPwd = on;
  btnCryptPassword->setEnabled(on);
  FEngine->Changed = true;
}

void TMainForm::btnCryptPasswordClick()
{
  QString pwd;
  if (!Prompts.NewPassword(_("File encryption"), pwd))
    return;
  FEngine->Task.CryptPwd = pwd;
  FEngine->Changed = true;
}

void TMainForm::cbSyncClick(bool on)
{
  FEngine->Task.SyncMode = on ? 1 : 0;
  cbSyncRecycle->setEnabled(on);
  // The box is cleared along with sync; UseRecycler follows at the next TakeOptions.
  if (!on)
    cbSyncRecycle->setChecked(false);
  FEngine->Changed = true;
}

void TMainForm::cbMailClick(bool on)
{
  TTaskOptions& t = FEngine->Task;
  if (!on) {
    // MailData is kept, so the dialog offers the earlier entries when mail is switched on again.
    t.MailMode = TMailMode::mmNone;
    FEngine->Changed = true;
    return;
  }
  TMailMode mode = TMailMode::mmAlways;
  TMailData data = t.MailData;
  if (Prompts.EditMail(data, mode)) {
    t.MailData = data;
    t.MailMode = mode;
    FEngine->Changed = true;
  }
  // The user's click has already changed the box, so it is set back to what the task says: after
  // Cancel with mmNone it is unchecked again.
  cbMail->setChecked(t.MailMode != TMailMode::mmNone);
}

void TMainForm::MailBtnClick()
{
  if (!cbMail->isChecked()) {
    // setChecked does not run the click handler, hence the direct call, which opens the dialog and
    // removes the tick if it is cancelled.
    cbMail->setChecked(true);
    cbMailClick(true);
    return;
  }
  TTaskOptions& t = FEngine->Task;
  TMailMode mode = t.MailMode;
  TMailData data = t.MailData;
  if (Prompts.EditMail(data, mode)) {
    t.MailData = data;
    t.MailMode = mode;
    cbMail->setChecked(mode != TMailMode::mmNone);
    FEngine->Changed = true;
  }
}

void TMainForm::cbxStatusCloseUp()
{
  const int i = cbxStatus->currentIndex();
  // Indexes 1 and 3 show the panel; 0, 2 and -1 (no selection) hide it.
  paStat->setVisible(i == 1 || i == 3);
}

void TMainForm::bbEditFilesClick()
{
  // The editor writes straight into the engine's settings; they reach the settings file when the
  // window closes.
  if (Prompts.EditList(_("Excluded files"), FEngine->Settings.ExcludedFiles))
    ShowExclusions();
}

void TMainForm::bbEditTypesClick()
{
  if (Prompts.EditList(_("Excluded file types"), FEngine->Settings.ExcludedTypes))
    ShowExclusions();
}

// ---- commands

void TMainForm::bbBackupClick()
{
  TakeOptions();
  StartRun([engine = FEngine.get()] { engine->StartBackup(false); }, {});
}

void TMainForm::bbRestoreClick()
{
  TakeOptions();
  // The restore may change the profile's folder, so the path shown is read again afterwards.
  StartRun([engine = FEngine.get()] { engine->Restore(); },
           [this] { leMailDir->setText(FEngine->Profiles.GetPathName(FEngine->MailProfile)); });
}

void TMainForm::StartRun(std::function<void()> job, std::function<void()> ended)
{
  // The engine is the run's until it ends: the window's controls wait.
  QList<QWidget*> held;
  // Disabling a direct child also disables everything inside it. Child windows are left out,
  // because the dialogs that put the run's questions must stay usable. Children already disabled
  // are not noted in held, so they are not enabled by mistake at the end.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isWindow() && w->isEnabled()) {
      w->setEnabled(false);
      held << w;
    }
  // held is copied into the end function, as StartRun returns at once. The controls come back
  // before ended is called, so its dialogs find a usable window.
  FRun->Start(std::move(job), [held, ended = std::move(ended)] {
    for (QWidget* w : held)
      w->setEnabled(true);
    if (ended)
      ended();
  });
}

bool TMainForm::Running() const
{
  return FRun->Running();
}

void TMainForm::bbMoveClick()
{
  TakeOptions();
  // The move copies the whole mail folder: on the run's thread, its
  // questions answered here meanwhile.
  StartRun([engine = FEngine.get()] { engine->MoveMailData(); },
           [this] { leMailDir->setText(FEngine->Profiles.GetPathName(FEngine->MailProfile)); });
}

QString TMainForm::StarterProgram() const
{
  return ProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramPath;
}

bool TMainForm::PrepareStart()
{
  TakeOptions();
  TQuillon& q = *FEngine;
  // Without a task name there is nothing to start, and the command stops without a message.
  if (q.BuTaskName.isEmpty())
    return false;
  if (q.RealDir().isEmpty()) {
    Prompts.Error(_("Destination") + QStringLiteral(": ") + _("No directory specified!"));
    return false;
  }
  // A name that reads as an option would change what the stored command does.
  if (!IsSafeProfileName(q.MailProfile)) {
    Prompts.Error(SafeFormat(_("The profile name \"%s\" cannot be used in a command line!"), {q.MailProfile}));
    return false;
  }
  return true;
}

bool TMainForm::CreateBackupFolder()
{
  const QString dir = FEngine->BackupFolder(false);
  // mkpath also succeeds when the folder already exists, so repeating the command is no error.
  if (!QDir().mkpath(dir)) {
    Prompts.Error(SafeFormat(_("Could not create directory:\r\n\"%s\""), {dir}));
    return false;
  }
  return FEngine->WriteBackupTask(false);
}

void TMainForm::bbBackupShortcutClick()
{
  if (!PrepareStart())
    return;
  TQuillon& q = *FEngine;
  const QString description = _("Thunderbird mail backup") + QStringLiteral(": ") + q.Profiles.GetProfileName(q.MailProfile);
  QString name = _("Backup ") + QFileInfo(q.BuTaskName).completeBaseName();
  QString desc = description;
  QString options = GetPromptOptions(q.StatusChoice, q.WaitSeconds, q.StatusOnTop).join(u' ');
  if (!Prompts.EditShortcut(gbBackup->title(), leProfile->text(), name, desc, options))
    return;
  // Done before the path is built, so that the check for an existing file looks at the name that
  // will really be written.
  name = ReplaceInvalidFileChars(name, u'_');
  const QString folder = DesktopDir.isEmpty() ? GetDesktopFolder() : DesktopDir;
  const QString file = AddPathDelimiter(folder) + name + QStringLiteral(".desktop");
  if (QFileInfo::exists(file) && !Prompts.Confirm(SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {name})))
    return;
  // Folder and task are written only after the questions, so a cancelled command leaves nothing
  // new on the disk.
  if (!CreateBackupFolder())
    return;
  QStringList words;
  // The options were joined to one text for editing and may have been changed there, so they are
  // split into words again before StartArguments gets them.
  if (!SplitCommandLine(options, words)) {
    Prompts.Error(_("Error creating desktop shortcut!"));
    return;
  }
  QDir().mkpath(folder);
  // An icon of the desktop's theme: a program file is no image.
  const int r = CreateShellLinkEx(file, StarterProgram(), QStringLiteral("internet-mail"),
                                  JoinShellLinkArguments(q.StartArguments(words)), q.Setup.JobDir, desc, 0, false);
  // A negative result is a negated system error number: -13 shows the text for error 13.
  if (r < 0)
    Prompts.Error(_("Error creating desktop shortcut!") + u'\n' + SystemErrorText(-r));
}

void TMainForm::bbScheduledTaskClick()
{
  if (!PrepareStart())
    return;
  if (!FTaskScheduleDialog->IsAvailable()) {
    Prompts.Error(GetSchedulerErrorText(FSchedulerStatus));
    return;
  }
  if (!CreateBackupFolder())
    return;
  TQuillon& q = *FEngine;
  FTaskScheduleDialog->RunningProgram = StarterProgram();
  int index = FTaskScheduleDialog->GetUserTask(TTnAction::paQuillon, q.MailProfile);
  // An index above 0 is a task that already exists for this profile; anything else becomes -1,
  // which makes the dialog start a new one.
  if (index > 0) {
    bool none = false;
    const int r = Prompts.Select(_("Scheduled task for mail profile: ") + q.MailProfile,
                                 FTaskScheduleDialog->GetStatus(index), {_("Run"), _("Edit"), _("Remove")}, -1,
                                 QString(), none);
    // Button 0 runs the task and 2 removes it, and both end here. Button 1, Edit, falls through to
    // the dialog with the existing index.
    if (r < 0)
      return;
    if (r == 0) {
      FTaskScheduleDialog->RunTask(index);
      return;
    }
    if (r == 2) {
      FTaskScheduleDialog->DeleteTask(index);
      return;
    }
  } else {
    index = -1;
  }
  const auto options = [&q] {
    return JoinShellLinkArguments(q.StartArguments(GetPromptOptions(q.StatusChoice, q.WaitSeconds, q.StatusOnTop)));
  };
  // The dialog opens again for as long as it returns mrRetry, and the arguments are built anew
  // each time.
  while (FTaskScheduleDialog->Execute(index, TTnAction::paQuillon, QString(), q.MailProfile, options(), false) ==
         TModalResult::mrRetry) {
  }
}

void TMainForm::bbShowLogClick()
{
  TQuillon& q = *FEngine;
  if (q.BuTaskName.isEmpty())
    return;
  // When the task file exists, the log's name comes from it; otherwise the log folder and the
  // task's base name are used. completeBaseName drops the last suffix only: "a.b.c" leads to
  // "a.b.log".
  const QString log = QFileInfo(q.BuTaskName).isFile()
                          ? GetBackupLogFileName(q.BuTaskName)
                          : AddPathDelimiter(GetLogDir()) + QFileInfo(q.BuTaskName).completeBaseName() +
                                QStringLiteral(".log");
  if (!QFileInfo(log).isFile()) {
    Prompts.Error(_("Log file not found: ") + log);
    return;
  }
  Prompts.ShowLog(log, GetProgramTitle(0) + QStringLiteral(" - ") + _("Show log file"));
}

void TMainForm::bbInfoClick()
{
  Prompts.Info(GetProgramInfoText(FEngine->Setup.TnPath, QString(), 3));
}

void TMainForm::bbQuitClick()
{
  // The task is written with the current state of the controls, but only if something was marked
  // as changed. close() then leads to closeEvent, which saves the settings.
  TakeOptions();
  if (FEngine->Changed)
    FEngine->WriteBackupTask(false);
  close();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
  // The main program started goes on; the window closes after it.
  if (FRun->HoldClose(event))
    return;
  // A window can get more than one close event; FSaved keeps the later ones from writing the
  // settings and position again.
  if (!FSaved) {
    TakeOptions();
    FEngine->Settings.Left = x();
    FEngine->Settings.Top = y();
    FEngine->SaveSettings();
    FSaved = true;
  }
  event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
  // F11 shows the tooltip of the focused control just below it, for use without a mouse. The key
  // is used up even if there is no tooltip; other keys go to QWidget.
  if (event->key() == Qt::Key_F11) {
    if (QWidget* w = focusWidget(); w && !w->toolTip().isEmpty())
      QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), w->toolTip(), w);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quillon
