// The verify dialog's handlers: what each control does to the task, the
// enabling rules, and loading and saving task files.

#include "restore/forms/VerifyDlg.h"

#include "backup/forms/LogViewer.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/VerifyTaskFile.h"
#include "restore/forms/RestBakDlg.h"
#include "services/ftp/FtpParams.h"
#include "services/ftp/forms/FtpDialog.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailDialog.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShellDirDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace {

const QString HelpTopic = QStringLiteral("tn-verify.html");
const QString TaskExt = QStringLiteral("vfj");

// The age modes of the period page: older (odd) or not older (even) than
// a count of the unit (0 days, 1 weeks, 2 months, 3 years).
bool IsPeriodMode(int mode)
{
  return mode >= 3 && mode <= 10;
}

QString SecSummary(const TSecSettings& sec)
{
  QStringList lines;
  if (sec.Selection.Contains(TSecSelection::ssDirs))
    lines << SafeFormat(_("Directories with prefix \"%s\""), {sec.DirPrefix});
  if (sec.Selection.Contains(TSecSelection::ssFiles))
    lines << SafeFormat(_("Files with suffix \"%s\""), {sec.FileSuffix});
  return lines.isEmpty() ? _("none") : lines.join(u'\n');
}

void SetHistory(QComboBox* combo, const QStringList& history, const QString& text)
{
  combo->clear();
  combo->addItems(history);
  combo->setEditText(text);
}

QPoint TopRightOf(const QWidget* w)
{
  return w->mapToGlobal(QPoint(w->width(), 0));
}

QPoint BottomLeftOf(const QWidget* w)
{
  return w->mapToGlobal(QPoint(0, w->height()));
}

}  // namespace

void TVerifyDialog::ConnectHandlers()
{
  const auto onClick = [this](QAbstractButton* b, auto handler) { connect(b, &QAbstractButton::clicked, this, handler); };
  const auto layoutClick = [this](int mode) {
    if (isVisible())
      SetVerifyMode(mode);
    MarkChanged();
  };
  onClick(rbSingle, [layoutClick] { layoutClick(RestModes::SeparateFiles); });
  onClick(rbFolderZip, [layoutClick] { layoutClick(RestModes::ZipPerDirectory); });
  onClick(rbZip, [layoutClick] { layoutClick(RestModes::SingleZip); });
  onClick(rbAll, [this] { SetAgeMode(0, false); });
  onClick(rbBefore, [this] { SetAgeMode(1, false); });
  onClick(rbSince, [this] { SetAgeMode(2, false); });
  onClick(rbOlder, [this] { SetAgeMode(3 + 2 * cbTimeUnits->currentIndex(), false); });
  onClick(rbNewer, [this] { SetAgeMode(4 + 2 * cbTimeUnits->currentIndex(), false); });
  onClick(rbDate, [this] { SetAgeMode(11, false); });
  connect(cbTimeUnits, qOverload<int>(&QComboBox::activated), this,
          [this](int unit) { SetAgeMode(unit * 2 + 4 - (FTask.AgeMode & 1), false); });
  // Switching between local and FTP alone changes nothing to save.
  onClick(rbLocal, [this] { SetFtpSource(false); });
  onClick(rbFtp, [this] {
    if (!SetFtpSource(true))
      rbLocal->setChecked(true);
  });
  onClick(rbtOrigin, [this] { pcDest->setCurrentWidget(tsOrigin); MarkChanged(); });
  onClick(rbtSelect, [this] { pcDest->setCurrentWidget(tsSelection); MarkChanged(); });
  onClick(btSource, [this] { btSourceClick(); });
  onClick(btnVolume, [this] { btnVolumeClick(); });
  onClick(btnAccount, [this] { btnAccountClick(); });
  onClick(btFtp, [this] { btFtpClick(); });
  onClick(btDest, [this] { btDestClick(); });
  onClick(FilterBtn, [this] { FilterBtnClick(); });
  onClick(btnBakCopies, [this] { btnBakCopiesClick(); });
  onClick(bbPassword, [this] { bbPasswordClick(); });
  onClick(bbtDriveId, [this] { bbtDriveIdClick(); });
  onClick(cbMail, [this] { cbMailClick(); });
  onClick(MailBtn, [this] { MailBtnClick(); });
  onClick(btnLog, [this] { btnLogClick(); });
  onClick(bbtShowLog, [this] { bbtShowLogClick(); });
  onClick(LoadBtn, [this] { OpenVerifyTask(); });
  onClick(SaveBtn, [this] { SaveBtnClick(); });
  onClick(SaveAsBtn, [this] { SaveVerifyTaskAs(); });
  onClick(btnSchedTask, [this] { btnSchedTaskClick(); });
  onClick(bbtInfo, [this] { bbtInfoClick(); });
  onClick(bbtStart, [this] { bbtStartClick(); });
  onClick(bbtBack, [this] { close(); });
  for (QComboBox* combo : {cbSource, cbDest})
    connect(combo, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
  for (QCheckBox* box : {UnpackCB, cbDecrypt})
    connect(box, &QCheckBox::clicked, this, [this] { MarkChanged(); });
  connect(reCount, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
  connect(dpDate, &QDateEdit::userDateChanged, this, [this] { MarkChanged(); });
}

// ---- enabling rules

void TVerifyDialog::SetVerifyMode(int mode)
{
  FTask.VerifyMode = mode == RestModes::ZipPerDirectory || mode == RestModes::SingleZip ? mode : RestModes::SeparateFiles;
  QRadioButton* buttons[] = {rbSingle, rbFolderZip, rbZip};
  buttons[FTask.VerifyMode]->setChecked(true);
  const bool separate = FTask.VerifyMode == RestModes::SeparateFiles;
  const bool withOrigin = FTask.VerifyMode != RestModes::SingleZip;
  rbtOrigin->setVisible(withOrigin);
  rbtSelect->setVisible(withOrigin);
  UnpackCB->setVisible(separate);
  cbDecrypt->setVisible(separate);
  if (!separate)
    cbDecrypt->setChecked(false);
  gbBakFiles->setVisible(separate && !rbFtp->isChecked());
  rbFtp->setEnabled(separate);
  btSource->setIcon(style()->standardIcon(separate ? QStyle::SP_DirOpenIcon : QStyle::SP_FileIcon));
  const QString source = cbSource->currentText().trimmed();
  if (!separate) {
    rbtSelect->setChecked(true);
    pcDest->setCurrentWidget(tsSelection);
    if (!QFileInfo(source).isFile() && isVisible() && !FShowing)
      btSourceClick();
  } else if (!QFileInfo(source).suffix().isEmpty() && !QFileInfo(source).isDir()) {
    cbSource->setEditText(ExtractFilePath(source));
  }
}

bool TVerifyDialog::SetFtpSource(bool useFtp)
{
  const bool ftp = useFtp && (!isVisible() || FShowing || FTask.LoadingTask || ExecuteFtpDialog(FTask.FtpPar, false, 0, this));
  if (ftp)
    edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
  rbFolderZip->setEnabled(!ftp);
  rbZip->setEnabled(!ftp);
  gbBakFiles->setHidden(ftp || FTask.VerifyMode != RestModes::SeparateFiles);
  pcSource->setCurrentWidget(ftp ? tsFtp : tsDir);
  (ftp ? rbFtp : rbLocal)->setChecked(true);
  FTask.VfFtp = ftp;
  // Only a cancelled FTP dialog gives false.
  return ftp || !useFtp;
}

void TVerifyDialog::SetAgeMode(int mode, bool silent)
{
  FTask.AgeMode = mode;
  QRadioButton* button = rbAll;
  if (mode == 1)
    button = rbBefore;
  else if (mode == 2)
    button = rbSince;
  else if (mode == 11)
    button = rbDate;
  else if (IsPeriodMode(mode))
    button = (mode & 1) ? rbOlder : rbNewer;
  button->setChecked(true);
  if (mode == 1 || mode == 2 || mode == 11) {
    pcDate->show();
    pcDate->setCurrentWidget(tsDate);
  } else if (IsPeriodMode(mode)) {
    pcDate->show();
    pcDate->setCurrentWidget(tsPeriod);
    cbTimeUnits->setCurrentIndex((mode - 3) / 2);
    reCount->setToolTip(_("Enter number of ") + cbTimeUnits->currentText());
  } else {
    pcDate->hide();
  }
  if (!silent)
    MarkChanged();
}

void TVerifyDialog::ShowSecSettings()
{
  laBakSec->setText(SecSummary(FTask.BakSec));
  lasyncSec->setText(SecSummary(FTask.SyncSec));
}

void TVerifyDialog::ShowLogMode()
{
  lbProt->setText(GetLogModeText(FTask.ProtMode));
}

// ---- the location and the folder compared with

void TVerifyDialog::btSourceClick()
{
  const QString text = cbSource->currentText().trimmed();
  const bool volumeStart = IsVolumePath(text);
  if (FTask.VerifyMode != RestModes::SeparateFiles) {
    const bool noFile = QFileInfo(text).suffix().isEmpty();
    QString dir = noFile ? (text.isEmpty() ? FTask.LastSource : text) : ExtractFilePath(text);
    dir = GetResolvedVolumePath(dir, false);
    QString title = _("Select zip archive for verification");
    if (FTask.VerifyMode == RestModes::ZipPerDirectory) {
      // The archives lie below a root folder: that comes first.
      QString root = QFileInfo(FTask.ZipBase).isDir() ? FTask.ZipBase : GetExistingDir(dir, DocFolder);
      if (!ChooseDirectory(_("Select directory for verification"), true, true, DocFolder, root))
        return;
      dir = root;
      title = _("Select zip archive in root folder for verification");
    }
    const QString chosen = ChooseZipFile ? ChooseZipFile(title, dir, noFile ? QString() : QFileInfo(text).fileName())
                                         : QString();
    const QString volume = volumeStart && !chosen.isEmpty() ? MakeVolumePath(chosen) : QString();
    cbSource->setEditText(volume.isEmpty() ? chosen : volume);
    if (!chosen.isEmpty()) {
      FTask.ZipBase = dir;
      MarkChanged();
    }
    return;
  }
  const QString resolved = GetResolvedVolumePath(text, false);
  QString dir = resolved.isEmpty() ? DocFolder : GetExistingDir(resolved, DocFolder);
  if (!ChooseDirectory(_("Select directory for verification"), true, true, DocFolder, dir))
    return;
  const QString volume = volumeStart ? MakeVolumePath(dir) : QString();
  FTask.SetSource(volume.isEmpty() ? dir : volume);
  const QString source = FTask.Source;
  SetHistory(cbSource, FTask.SourceHistory, source);
  MarkChanged();
}

void TVerifyDialog::btnVolumeClick()
{
  const QString volume = MakeVolumePath(cbSource->currentText().trimmed());
  if (!volume.isEmpty()) {
    cbSource->setEditText(volume);
    MarkChanged();
  }
}

void TVerifyDialog::btnAccountClick()
{
  QString user = FTask.UserAccount.Username;
  QString pwd = FTask.UserAccount.Password;
  if (EditAccount(_("Verify files"), _("User account for connection to") + u'\n' + cbSource->currentText(), user, pwd,
                  false, false, 0)) {
    FTask.UserAccount.Username = user;
    FTask.UserAccount.Password = pwd;
    MarkChanged();
  }
}

void TVerifyDialog::btFtpClick()
{
  if (ExecuteFtpDialog(FTask.FtpPar, false, 0, this)) {
    edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
    MarkChanged();
  }
}

void TVerifyDialog::btDestClick()
{
  QString dir = GetExistingDir(cbDest->currentText().trimmed(), DocFolder);
  if (!ChooseDirectory(_("Select directory used for verification"), true, true, QString(), dir))
    return;
  FTask.SetDest(dir);
  SetHistory(cbDest, FTask.DestHistory, dir);
  MarkChanged();
}

// ---- which files and how

void TVerifyDialog::FilterBtnClick()
{
  if (EditFilter(_("Filter for filenames"), _("Verify files"), true, true, FTask.RFilter)) {
    ShowFilter();
    MarkChanged();
  }
}

void TVerifyDialog::btnBakCopiesClick()
{
  if (EditSecSettings(TAction::taVerify, gbBakFiles->title(), FTask.BakSec, FTask.SyncSec, FTask.BuJobName)) {
    ShowSecSettings();
    MarkChanged();
  }
}

void TVerifyDialog::bbPasswordClick()
{
  QByteArray pwd;
  if (!InputNewAnsiPassword(_("Use fixed password"), pwd, true, false, TnSettings.OtherSettings.MinPwdLength))
    return;
  FTask.DefPwd = QString::fromUtf8(pwd);
  ShowPasswordGlyph();
  MarkChanged();
}

void TVerifyDialog::bbtDriveIdClick()
{
  QString ident = FTask.DriveIdent;
  if (!ident.contains(u'?'))
    ident += u'?';
  if (!InputText(TopRightOf(bbtDriveId), _("Drive identifier"), _("Use ? as placeholder for drive letter"), ident))
    return;
  if (!ident.contains(u'?'))
    ident += u'?';
  FTask.DriveIdent = ident;
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {ident}));
  MarkChanged();
}

void TVerifyDialog::cbMailClick()
{
  if (!cbMail->isChecked()) {
    FTask.MailMode = TMailMode::mmNone;
  } else if (FTask.MailMode == TMailMode::mmNone) {
    FTask.MailMode = TMailMode::mmAlways;
    MailBtnClick();
    cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
  }
  MarkChanged();
}

void TVerifyDialog::MailBtnClick()
{
  const std::unique_ptr<TmMailer> mailer = MakeProgramMailer();
  const QString task = _("Verify task") + QStringLiteral(": ") + QFileInfo(FTask.VJobName).completeBaseName();
  const TMailMode before = FTask.MailMode;
  if (ExecuteMailDialog(*mailer, task, FTask.MailData, FTask.MailMode)) {
    MarkChanged();
  } else if (before == TMailMode::mmNone) {
    FTask.MailMode = TMailMode::mmNone;
  }
  cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
}

// ---- log

void TVerifyDialog::btnLogClick()
{
  const QPoint pos = LoadBtn->mapToGlobal(QPoint(0, 0));
  const bool ok = FTask.LoadedTask ? EditLogSettings(pos, TLogKind::lkVerify, FTask.ProtMode, FTask.TaskLogName)
                                   : EditLogMode(pos, TLogKind::lkVerify, FTask.ProtMode);
  if (ok) {
    ShowLogMode();
    MarkChanged();
  }
}

void TVerifyDialog::bbtShowLogClick()
{
  TLogViewer viewer;
  viewer.DefaultLogFile = DefLogName;
  viewer.ShowProt(MakeLogFilePath(FTask.TaskLogName, FTask.VJobName, true), false);
}

void TVerifyDialog::bbtInfoClick()
{
  InfoMessage(GetProgramTitle(3));
}

// ---- task files

QString TVerifyDialog::ChooseTask(const QString& title, const QString& start, bool save)
{
  if (ChooseTaskFile)
    return ChooseTaskFile(title, start, save);
  return ChooseTaskFileOfType(this, title, start, save, _("Verify tasks|*.%s"), TaskExt);
}

bool TVerifyDialog::ReadTask(const QString& fileName)
{
  // The snapshot the read takes is of what the window shows; a second task
  // loaded keeps the snapshot of before the first, so closing never turns
  // a loaded task into the defaults.
  TakeTask();
  const bool loaded = FTask.LoadedTask;
  const TVOptions before = FTask.VOptions;
  const TTaskFileResult read = ReadVerifyTask(fileName, FTask, DefaultTaskFileEnv());
  if (loaded)
    FTask.VOptions = before;
  if (!read.Ok) {
    ErrorMessage(read.Error);
    return false;
  }
  ShowTask();
  SetEditStatus(TEditStatus::esSaved);
  return true;
}

bool TVerifyDialog::WriteTask(const QString& fileName)
{
  TakeTask();
  // The first file of this opening: what it shows now comes back at the
  // close, as after a load (a snapshot from before would lose the edits).
  if (!FTask.LoadedTask)
    FTask.SaveOptions();
  const TTaskFileResult written = WriteVerifyTask(fileName, FTask, DefaultTaskFileEnv());
  if (!written.Ok) {
    ErrorMessage(written.Error);
    SetEditStatus(TEditStatus::esChanged);
    return false;
  }
  SetCaption(fileName);
  SetEditStatus(TEditStatus::esSaved);
  return true;
}

int TVerifyDialog::CheckTaskSaved()
{
  if (FTask.EditStatus != TEditStatus::esChanged)
    return 0;
  const QString question = FTask.VJobName.isEmpty()
                               ? _("Save verify task") + u'?'
                               : SafeFormat(_("Save changed task to \"%s\"?"), {ExtractFileName(FTask.VJobName)});
  const TModalResult answer =
      TimedMessageDialog(windowTitle(), question, TMsgDlgType::mtConfirmation,
                         TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, TMsgDlgBtn::mbNo,
                         TopRightOf(gbxDest), 0, TDefaultMonitor::dmActiveForm);
  if (answer == TModalResult::mrCancel)
    return 2;
  if (answer == TModalResult::mrYes) {
    if (FTask.VJobName.isEmpty())
      return SaveVerifyTaskAs() ? 0 : 2;
    return WriteTask(FTask.VJobName) ? 0 : 2;
  }
  if (FTask.VJobName.isEmpty())
    return 1;
  SetEditStatus(TEditStatus::esSaved);
  return 0;
}

bool TVerifyDialog::OpenVerifyTask()
{
  if (CheckTaskSaved() == 2)
    return false;
  const QString start = FTask.VJobName.isEmpty() ? TaskFolder : FTask.VJobName;
  const QString name = ChooseTask(_("Load verify task"), start, false);
  if (name.isEmpty())
    return false;
  SetCaption(name);
  return ReadTask(name);
}

bool TVerifyDialog::SaveVerifyTaskAs()
{
  const QString start = FTask.VJobName.isEmpty() ? TaskFolder : FTask.VJobName;
  const QString name = ChooseTask(_("Save verify task"), start, true);
  if (name.isEmpty())
    return false;
  return WriteTask(name);
}

void TVerifyDialog::SaveBtnClick()
{
  if (FTask.VJobName.isEmpty())
    SaveVerifyTaskAs();
  else
    WriteTask(FTask.VJobName);
}

void TVerifyDialog::btnSchedTaskClick()
{
  if (!ScheduleTask)
    return;
  const TModalResult answer = ConfirmYesNoMessageAt(BottomLeftOf(btnSchedTask), _("Use current settings?"),
                                                    TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm);
  bool ready = false;
  if (answer == TModalResult::mrYes)
    ready = FTask.LoadedTask && !FTask.VJobName.isEmpty() ? WriteTask(FTask.VJobName) : SaveVerifyTaskAs();
  else if (answer == TModalResult::mrNo)
    ready = OpenVerifyTask();
  if (ready)
    ScheduleTask(TaskFolder, FTask.VJobName);
}

// ---- the window

void TVerifyDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  FShowing = true;
  SetVerifyMode(FTask.VerifyMode);
  SetAgeMode(FTask.AgeMode, true);
  pcDest->setCurrentWidget(rbtOrigin->isChecked() ? tsOrigin : tsSelection);
  ShowLogMode();
  ShowSecSettings();
  FShowing = false;
  SaveBtn->setEnabled(FTask.EditStatus == TEditStatus::esChanged);
}

void TVerifyDialog::done(int result)
{
  // Esc and the window's close both ask first.
  if (isVisible() && CheckTaskSaved() == 2)
    return;
  if (FTask.LoadedTask) {
    FTask.RestoreOptions();
    ShowTask();
  }
  FTask.DefPwd.clear();
  FTask.CryptPwd.clear();
  SetEditStatus(TEditStatus::esSaved);
  QDialog::done(result);
}

void TVerifyDialog::keyPressEvent(QKeyEvent* event)
{
  if (HandleKitHintKey(this, event, false))
    return;
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(HelpTopic);
    return;
  }
  QDialog::keyPressEvent(event);
}
