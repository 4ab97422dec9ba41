// The verify dialog's handlers: what each control does to the task, the
// enabling rules, and loading and saving task files.

#include "backup/RunEnums.h"
#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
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
#include "ui/WindowUtils.h"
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

// Held without the dot, which the file pattern in TaskFileTexts supplies.
const QString TaskExt = QStringLiteral("vfj");

}  // namespace

using namespace ToolForms;

void TVerifyDialog::ConnectHandlers()
{
  const auto onClick = [this](QAbstractButton* b, auto handler) { connect(b, &QAbstractButton::clicked, this, handler); };
  // The layout is applied only in a visible window, since SetVerifyMode may open the archive
  // selection; the change is marked either way.
  const auto layoutClick = [this](int mode) {
    if (isVisible())
      SetVerifyMode(mode);
    MarkChanged();
  };
  onClick(rbSingle, [layoutClick] { layoutClick(RestModes::SeparateFiles); });
  onClick(rbFolderZip, [layoutClick] { layoutClick(RestModes::ZipPerDirectory); });
  onClick(rbZip, [layoutClick] { layoutClick(RestModes::SingleZip); });
  ConnectAgeControls();
  ConnectSharedHandlers();
  // Switching between local and FTP alone changes nothing to save.
  onClick(rbLocal, [this] { SetFtpSource(false); });
  onClick(rbFtp, [this] {
    if (!SetFtpSource(true))
      rbLocal->setChecked(true);
  });
  for (QCheckBox* box : {UnpackCB, cbDecrypt})
    connect(box, &QCheckBox::clicked, this, [this] { MarkChanged(); });
}

// ---- enabling rules

void TVerifyDialog::SetVerifyMode(int mode)
{
  // A number that is no known layout, say 7 from a task file, becomes separate files. That also
  // keeps the value usable as an index into buttons, whose order must match the RestModes values.
  FTask.VerifyMode = mode == RestModes::ZipPerDirectory || mode == RestModes::SingleZip ? mode : RestModes::SeparateFiles;
  QRadioButton* buttons[] = {rbSingle, rbFolderZip, rbZip};
  buttons[FTask.VerifyMode]->setChecked(true);
  const bool separate = FTask.VerifyMode == RestModes::SeparateFiles;
  const bool withOrigin = FTask.VerifyMode != RestModes::SingleZip;
  // For a single archive both choices disappear, and the selected folder is the one that counts.
  rbtOrigin->setVisible(withOrigin);
  rbtSelect->setVisible(withOrigin);
  UnpackCB->setVisible(separate);
  cbDecrypt->setVisible(separate);
  // Unticked as well as hidden, so that a return to separate files does not bring back an old
  // tick.
  if (!separate)
    cbDecrypt->setChecked(false);
  // Security copies are offered for separate files from a local source only. SetFtpSource applies
  // the same rule when the source changes, so the two must be kept in step.
  gbBakFiles->setVisible(separate && !rbFtp->isChecked());
  rbFtp->setEnabled(separate);
  btSource->setIcon(style()->standardIcon(separate ? QStyle::SP_DirOpenIcon : QStyle::SP_FileIcon));
  const QString source = cbSource->currentText().trimmed();
  if (!separate) {
    rbtSelect->setChecked(true);
    pcDest->setCurrentWidget(tsSelection);
    // An archive layout needs a file as its location, so the user is asked for one at once. While
    // a task is being shown, or before the window is visible, nothing pops up.
    if (!QFileInfo(source).isFile() && isVisible() && !FShowing)
      btSourceClick();
  } else if (!QFileInfo(source).suffix().isEmpty() && !QFileInfo(source).isDir()) {
    // Back at separate files, a location such as D:/bak/all.zip is cut to its folder part. A text
    // without a suffix and an existing folder with a dot in its name stay as they are.
    cbSource->setEditText(ExtractFilePath(source));
  }
}

bool TVerifyDialog::SetFtpSource(bool useFtp)
{
  // The answer can be false although useFtp is true. Page, radio button and task below follow the
  // answer and not the request, so they agree after a cancel too.
  const bool ftp = TakeFtpSource(useFtp);
  gbBakFiles->setHidden(ftp || FTask.VerifyMode != RestModes::SeparateFiles);
  pcSource->setCurrentWidget(ftp ? tsFtp : tsDir);
  (ftp ? rbFtp : rbLocal)->setChecked(true);
  FTask.VfFtp = ftp;
  // Only a cancelled FTP dialog gives false.
  return ftp || !useFtp;
}

void TVerifyDialog::ShowSecSettings()
{
  laBakSec->setText(SecCopyNames(FTask.BakSec));
  lasyncSec->setText(SecCopyNames(FTask.SyncSec));
}

// ---- the location and the folder compared with

void TVerifyDialog::btSourceClick()
{
  const QString text = cbSource->currentText().trimmed();
  // Noted before browsing, which works on the resolved path. A location that was given by its
  // volume is turned back into that form after the choice.
  const bool volumeStart = IsVolumePath(text);
  if (FTask.VerifyMode != RestModes::SeparateFiles) {
    // A text without a suffix is taken as the folder to start in, and an empty one gives way to
    // LastSource. For D:/bak/a.zip the start is its folder, and a.zip goes along as the file name.
    const bool noFile = QFileInfo(text).suffix().isEmpty();
    QString dir = noFile ? (text.isEmpty() ? FTask.LastSource : text) : ExtractFilePath(text);
    dir = GetResolvedVolumePath(dir, false);
    QString title = _("Select zip archive for verification");
    if (FTask.VerifyMode == RestModes::ZipPerDirectory) {
      // The archives lie below a root folder: that comes first.
      QString root = QFileInfo(FTask.ZipBase).isDir() ? FTask.ZipBase : GetExistingDir(dir, DocFolder);
      // root is both the starting folder and the answer. It is a local copy, so a cancel leaves
      // ZipBase alone.
      if (!ChooseDirectory(_("Select directory for verification"), true, true, DocFolder, root))
        return;
      dir = root;
      title = _("Select zip archive in root folder for verification");
    }
    // ChooseZipFile is a replaceable function that may be unset; that counts as no file chosen.
    const QString chosen = ChooseZipFile ? ChooseZipFile(title, dir, noFile ? QString() : QFileInfo(text).fileName())
                                         : QString();
    const QString volume = volumeStart && !chosen.isEmpty() ? MakeVolumePath(chosen) : QString();
    cbSource->setEditText(volume.isEmpty() ? chosen : volume);
    if (!chosen.isEmpty()) {
      // Kept as the base of the archives. With an archive per folder this is the root chosen
      // first, and the next browse starts there while it still exists.
      FTask.ZipBase = dir;
      MarkChanged();
    }
    return;
  }
  const QString resolved = GetResolvedVolumePath(text, false);
  // Browsing starts in DocFolder when the location is empty or cannot be resolved.
  QString dir = resolved.isEmpty() ? DocFolder : GetExistingDir(resolved, DocFolder);
  if (!ChooseDirectory(_("Select directory for verification"), true, true, DocFolder, dir))
    return;
  const QString volume = volumeStart ? MakeVolumePath(dir) : QString();
  FTask.SetSource(volume.isEmpty() ? dir : volume);
  // Read back from the task after SetSource, so the combo box shows exactly what the task holds.
  const QString source = FTask.Source;
  SetHistory(cbSource, FTask.SourceHistory, source);
  MarkChanged();
}

void TVerifyDialog::btnVolumeClick()
{
  const QString volume = MakeVolumePath(cbSource->currentText().trimmed());
  // An empty result means that no volume path could be made; the location then stays as typed.
  if (!volume.isEmpty()) {
    cbSource->setEditText(volume);
    MarkChanged();
  }
}

void TVerifyDialog::btnAccountClick()
{
  EditSourceAccount(_("Verify files"));
}

void TVerifyDialog::btDestClick()
{
  // dir goes in as the starting folder and comes back as the choice. Unlike the source, it is not
  // turned into a volume path.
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
  // The filter dialog works on the task's own filter; the description and the status follow only
  // when it is accepted.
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

// ---- log

void TVerifyDialog::btnLogClick()
{
  EditTaskLog(LoadBtn->mapToGlobal(QPoint(0, 0)), TLogKind::lkVerify, FTask.LoadedTask, FTask.ProtMode, FTask.TaskLogName);
}

// ---- task files

TVerifyDialog::TTaskFileTexts TVerifyDialog::TaskFileTexts() const
{
  // The values fill the structure by position, so their order must follow that of its members.
  return {_("Verify tasks|*.%s"), TaskExt, _("Load verify task"), _("Save verify task"), _("Save verify task") + u'?', true,
          _("Verify task")};
}

QPoint TVerifyDialog::SaveQuestionPos() const
{
  return TopRightOf(gbxDest);
}

// ---- the window

void TVerifyDialog::showEvent(QShowEvent* event)
{
  CentreOnOwner(this);
  QDialog::showEvent(event);
  // The window already counts as visible here, so without FShowing the call to SetVerifyMode could
  // open the archive selection while the window appears.
  FShowing = true;
  SetVerifyMode(FTask.VerifyMode);
  SetAgeMode(FTask.AgeMode, true);
  // Comes after SetVerifyMode, which may have moved the choice to rbtSelect; the page must match
  // the button.
  pcDest->setCurrentWidget(rbtOrigin->isChecked() ? tsOrigin : tsSelection);
  ShowLogMode();
  ShowSecSettings();
  FShowing = false;
  // Set from the status and not through MarkChanged, so merely showing the window does not turn a
  // new task into a changed one.
  SaveBtn->setEnabled(FTask.EditStatus == TEditStatus::esChanged);
}

