// The restore dialog's handlers: what each control does to the task, the
// enabling rules, and loading and saving task files.

#include "backup/RunEnums.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "restore/forms/RestoreDlg.h"

#include "backup/forms/LogViewer.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreTaskFile.h"
#include "restore/forms/RestBakDlg.h"
#include "services/ftp/FtpParams.h"
#include "services/ftp/forms/FtpDialog.h"
#include "services/mail/Mailer.h"
#include "services/mail/forms/MailDialog.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"
#include "ui/ProgWinUtils.h"
#include "ui/WindowUtils.h"
#include "ui/RadioGroup.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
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

// Written without a dot, because the filter text in TaskFileTexts supplies the "*." before its
// placeholder.
const QString TaskExt = QStringLiteral("rsj");

// Gives one line for the directory prefix and one for the file suffix, as far as they are
// selected. With only directories selected and the prefix "old_" the result is a single line; with
// neither selected it is "Ignore", so the label is not left blank.
QString SecSummary(const TSecSettings& sec)
{
  QStringList lines;
  if (sec.Selection.Contains(TSecSelection::ssDirs))
    lines << SafeFormat(_("%s with prefix \"%s\""), {_("Directories"), sec.DirPrefix});
  if (sec.Selection.Contains(TSecSelection::ssFiles))
    lines << SafeFormat(_("Files with suffix \"%s\""), {sec.FileSuffix});
  return lines.isEmpty() ? _("Ignore") : lines.join(u'\n');
}

}  // namespace

using namespace ToolForms;

// The buttons and check boxes are connected through clicked, which Qt sends for a user's click and
// not for setChecked. Code that fills these controls from a task therefore does not run the
// handlers or mark the task changed.
void TRestoreDialog::ConnectHandlers()
{
  const auto onClick = [this](QAbstractButton* b, auto handler) { connect(b, &QAbstractButton::clicked, this, handler); };
  onClick(rbSingle, [this] { SetRestMode(RestModes::SeparateFiles, false); });
  onClick(rbFolderZip, [this] { SetRestMode(RestModes::ZipPerDirectory, false); });
  onClick(rbZip, [this] { SetRestMode(RestModes::SingleZip, false); });
  ConnectAgeControls();
  ConnectSharedHandlers();
  onClick(rbLocal, [this] {
    if (SetFtpSource(false)) {
      cbResetChanged->setChecked(false);
      MarkChanged();
    }
  });
  onClick(rbFtp, [this] {
    // A cancelled FTP dialog gives false, and SetFtpSource has by then selected the local button
    // again. The check box and the changed state then stay as they were.
    if (SetFtpSource(true)) {
      cbResetChanged->setChecked(true);
      MarkChanged();
    }
  });
  connect(gbBakFiles, &QGroupBox::clicked, this, [this] { ShowSecSettings(); MarkChanged(); });
  connect(OverwriteRG, &TRadioGroup::ItemChanged, this, [this](int item) {
    // showEvent applies the same rule, so the button is already right before the first click.
    btnTimeSettings->setEnabled(item == OverwriteModes::WhenOlder);
    MarkChanged();
  });
  onClick(btnTimeSettings, [this] { btnTimeSettingsClick(); });
  // editTextChanged also comes when code sets the text, so the option boxes follow typed paths,
  // chosen directories and loaded tasks alike. For that reason this connection does not mark the
  // task changed.
  connect(cbSource, &QComboBox::editTextChanged, this, [this] { UpdateOptionControls(); });
  for (QCheckBox* box : {GzUnPackCB, ZipUnpackCB, cbDecrypt, cbEmptyDirs, cbResetChanged, cbSync, cbCreationTime,
                         cbXattrs, cbPerms, cbSummary, cbJunctions})
    connect(box, &QCheckBox::clicked, this, [this] { MarkChanged(); });
}

// ---- enabling rules

void TRestoreDialog::UpdateOptionControls()
{
  // The file system of the source decides which metadata boxes can be used. A path given by volume
  // name has to be resolved first.
  SourceType = GetFileSystem(GetResolvedVolumePath(cbSource->currentText().trimmed(), false));
  const bool separate = FTask.RestMode == RestModes::SeparateFiles;
  // Taken from the radio button, while the mode comes from FTask. A caller has to bring both up to
  // date before the call, as SetFtpSource and SetRestMode do.
  const bool local = !rbFtp->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(laUnpack), static_cast<QWidget*>(GzUnPackCB), static_cast<QWidget*>(ZipUnpackCB)})
    w->setVisible(separate);
  cbSync->setVisible(separate && local);
  rbFtp->setEnabled(separate);
  const bool l = separate && local;
  // Linux file systems keep modes, extended attributes and links alike.
  const bool keeps = KeepsUnixMetadata(SourceType);
  // Junctions need only separated files, so their box stays usable for an FTP source. The others
  // also need a local source, and the first three a source file system that keeps Unix metadata.
  const std::pair<QCheckBox*, bool> options[] = {
      {cbPerms, l && keeps}, {cbXattrs, l && keeps}, {cbSummary, l && keeps},
      {cbCreationTime, l},   {cbJunctions, separate},
  };
  for (const auto& [box, enabled] : options) {
    // A box that is switched off also loses its check, so that a choice which cannot apply is not
    // left standing in a grey box. Enabling the box later does not bring the check back.
    box->setEnabled(enabled);
    if (!enabled)
      box->setChecked(false);
  }
  cbDecrypt->setVisible(l);
  gbBakFiles->setVisible(l);
}

void TRestoreDialog::SetRestMode(int mode, bool silent)
{
  // The bound keeps the mode a valid index into the button array, so a number above SingleZip
  // becomes SingleZip. The array must stay in the numeric order of the RestModes constants.
  // Callers that only show a task, such as TaskOpened and showEvent, pass silent as true so that
  // it does not count as changed.
  FTask.RestMode = qBound(RestModes::SeparateFiles, mode, RestModes::SingleZip);
  QRadioButton* buttons[] = {rbSingle, rbFolderZip, rbZip};
  buttons[FTask.RestMode]->setChecked(true);
  const bool withOrigin = FTask.RestMode != RestModes::SingleZip;
  rbtOrigin->setVisible(withOrigin);
  rbtSelect->setVisible(withOrigin);
  UpdateOptionControls();
  btSource->setIcon(style()->standardIcon(FTask.RestMode == RestModes::SeparateFiles ? QStyle::SP_DirOpenIcon
                                                                                      : QStyle::SP_FileIcon));
  const QString source = cbSource->currentText().trimmed();
  if (FTask.RestMode != RestModes::SeparateFiles) {
    rbtSelect->setChecked(true);
    pcDest->setCurrentWidget(tsSelection);
    // Changing to a zip mode asks for the archive at once unless the source already names one:
    // "D:/bak" opens the chooser, "D:/bak/all.ZIP" does not, as case is ignored. FShowing keeps
    // showEvent from opening the chooser while the window is still coming up.
    if (!source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) && isVisible() && !FShowing)
      btSourceClick();
  } else if (!QFileInfo(source).suffix().isEmpty() && !QFileInfo(source).isDir()) {
    // Back at separated files, a source such as "D:/bak/all.zip" is cut to its folder. An existing
    // directory with a dot in its name, such as "D:/bak/v1.2", is kept because of the isDir test.
    cbSource->setEditText(ExtractFilePath(source));
  }
  if (!silent)
    MarkChanged();
}

bool TRestoreDialog::SetFtpSource(bool useFtp)
{
  // The result tells whether FTP is in use afterwards, and the steps below follow it and not the
  // click. After a cancelled dialog they lead back to the local page and button.
  const bool ftp = TakeFtpSource(useFtp);
  gbBakFiles->setHidden(ftp);
  cbSync->setHidden(ftp);
  pcSource->setCurrentWidget(ftp ? tsFtp : tsDir);
  (ftp ? rbFtp : rbLocal)->setChecked(true);
  FTask.RsFtp = ftp;
  // Has to come after the radio button is set, because it reads that button. It also has the last
  // word on whether gbBakFiles and cbSync are visible.
  UpdateOptionControls();
  // Only a cancelled FTP dialog gives false.
  return ftp || !useFtp;
}

void TRestoreDialog::ShowSecSettings()
{
  // Switching the group off greys the labels and shows "Disabled", but BakSec and SyncSec keep
  // their values, so the summaries come back when it is switched on again.
  const bool on = gbBakFiles->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(laBakSec), static_cast<QWidget*>(Label6),
                     static_cast<QWidget*>(lasyncSec), static_cast<QWidget*>(btnBakCopies)})
    w->setEnabled(on);
  laBakSec->setText(on ? SecSummary(FTask.BakSec) : _("Disabled"));
  lasyncSec->setText(on ? SecSummary(FTask.SyncSec) : _("Disabled"));
}

// ---- the source and the destination

void TRestoreDialog::btSourceClick()
{
  const QString text = cbSource->currentText().trimmed();
  // Noted before the choice, so that a source entered by volume name is turned back into one
  // afterwards. If no volume name can be made, the plain path is used.
  const bool volumeStart = IsVolumePath(text);
  if (FTask.RestMode != RestModes::SeparateFiles) {
    const QString title = FTask.RestMode == RestModes::ZipPerDirectory ? _("Select zip archive in root folder for restore")
                                                                       : _("Select zip archive for restore");
    // A text without a suffix is taken as a folder: "D:/bak" starts the chooser there with no file
    // preselected, "D:/bak/a.zip" starts in its folder with a.zip. An empty text starts at
    // LastSource.
    const bool noFile = QFileInfo(text).suffix().isEmpty();
    QString dir = noFile ? (text.isEmpty() ? FTask.LastSource : text) : ExtractFilePath(text);
    dir = GetResolvedVolumePath(dir, false);
    const QString chosen = ChooseZipFile ? ChooseZipFile(title, dir, noFile ? QString() : QFileInfo(text).fileName())
                                         : QString();
    const QString volume = volumeStart && !chosen.isEmpty() ? MakeVolumePath(chosen) : QString();
    cbSource->setEditText(volume.isEmpty() ? chosen : volume);
    MarkChanged();
    return;
  }
  QString dir = GetExistingDir(GetResolvedVolumePath(text, false), DocFolder);
  if (!ChooseDirectory(_("Select directory from which to restore files"), false, false, DocFolder, dir))
    return;
  const QString volume = volumeStart ? MakeVolumePath(dir) : QString();
  FTask.SetSource(volume.isEmpty() ? dir : volume);
  // Copied before the box is refilled, because clear and addItems change the edit text and so run
  // connected handlers. The text is set last, as adding items to an empty box puts the first one
  // into the edit field.
  const QString source = FTask.Source;
  cbSource->clear();
  cbSource->addItems(FTask.SourceHistory);
  cbSource->setEditText(source);
  UpdateOptionControls();
  MarkChanged();
}

void TRestoreDialog::btnVolumeClick()
{
  // An empty result means that no volume name could be made; the text then stays as it is.
  const QString volume = MakeVolumePath(cbSource->currentText().trimmed());
  if (!volume.isEmpty())
    cbSource->setEditText(volume);
}

void TRestoreDialog::btnAccountClick()
{
  EditSourceAccount(_("Restore files"));
}

void TRestoreDialog::btDestClick()
{
  QString dir = GetExistingDir(cbDest->currentText().trimmed(), DocFolder);
  if (!ChooseDirectory(_("Select directory to which to restore files"), false, false, DocFolder, dir))
    return;
  // SetDest comes first, so that the refilled list shows the history as it is after this choice.
  FTask.SetDest(dir);
  cbDest->clear();
  cbDest->addItems(FTask.DestHistory);
  cbDest->setEditText(dir);
  MarkChanged();
}

// ---- which files and how

void TRestoreDialog::FilterBtnClick()
{
  if (EditFilter(_("Filter for filenames"), _("Restore files"), true, true, FTask.RFilter)) {
    ShowFilter();
    MarkChanged();
  }
}

void TRestoreDialog::btnBakCopiesClick()
{
  if (EditSecSettings(TAction::taRestore, _("Take security copies into account on restore"), FTask.BakSec,
                      FTask.SyncSec, FTask.BuJobName)) {
    // The summaries are built from BakSec and SyncSec, which were handed over for editing, so they
    // have to be shown anew.
    ShowSecSettings();
    MarkChanged();
  }
}

void TRestoreDialog::btnTimeSettingsClick()
{
  if (EditTimeTolerance(BottomLeftOf(btnTimeSettings), FTask.DeltaTime, FTask.DstIgnore))
    MarkChanged();
}

// ---- log

void TRestoreDialog::btnLogClick()
{
  // LoadedTask decides in EditTaskLog whether the task's log name can be edited too or the log
  // mode alone.
  EditTaskLog(BottomLeftOf(LoadBtn), TLogKind::lkRestore, FTask.LoadedTask, FTask.ProtMode, FTask.TaskLogName);
}

// ---- task files

TRestoreDialog::TTaskFileTexts TRestoreDialog::TaskFileTexts() const
{
  // The values are matched to the fields by position. The false makes the save question show the
  // full path of the task file and not just its name.
  return {_("Restore tasks|*.%s"), TaskExt, _("Load restore task"), _("Save restore task"), _("Save restore task") + u'?', false,
          _("Restore task")};
}

QPoint TRestoreDialog::SaveQuestionPos() const
{
  return gbOptions->mapToGlobal(QPoint(0, 0));
}

void TRestoreDialog::TaskOpened()
{
  // Called by OpenTaskFile after a successful read. The mode is set silently, since a task just
  // read has no changes to save.
  SetRestMode(FTask.RestMode, true);
  UpdateOptionControls();
}

// ---- the window

void TRestoreDialog::showEvent(QShowEvent* event)
{
  CentreOnOwner(this);
  QDialog::showEvent(event);
  // Held while the controls are set from the task, so that SetRestMode does not open the zip
  // chooser. It has to be cleared again at the end, or a later click on a zip mode would not ask
  // for the archive.
  FShowing = true;
  SetRestMode(FTask.RestMode, true);
  SetAgeMode(FTask.AgeMode, true);
  // Comes after SetRestMode, which may have moved the choice to the selected directory.
  pcDest->setCurrentWidget(rbtOrigin->isChecked() ? tsOrigin : tsSelection);
  btnTimeSettings->setEnabled(OverwriteRG->ItemIndex() == OverwriteModes::WhenOlder);
  // The text with "\r\n" is the key for the translation and must keep it; the line break is
  // reduced to "\n" only after the lookup.
  bbtStart->setText(_("Show selected files\r\nand start restore").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  ShowLogMode();
  ShowSecSettings();
  FShowing = false;
  SaveBtn->setEnabled(FTask.EditStatus == TEditStatus::esChanged);
}

