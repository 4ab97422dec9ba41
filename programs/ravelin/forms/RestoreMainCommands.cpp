// The commands of the restore window besides the run: the log, the about
// box, help, the destination and archive choosers, the time tolerance, the
// selections, the previews, the key shortcuts and opening a stored file.
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "programs/ravelin/forms/RestoreMain.h"

#include "editor/FilePreview.h"
#include "editor/FilePreviewList.h"
#include "editor/dialogs/InputDialogs.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "programs/common/FileHelpers.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/LogViewerArgs.h"
#include "programs/ravelin/RavelinZipList.h"
#include "programs/ravelin/ZipPaths.h"
#include "programs/ravelin/forms/ZipFileTree.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"
#include "ui/ShellDirDialog.h"
#include "ui/ListControls.h"
#include "ui/ShowMemo.h"
#include "ui/StatusWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <memory>

namespace ravelin {

namespace {

// Empty by default, and then OpenViewed hands the file to the desktop's own opener.
TFileOpener gOpener;

QPoint BottomLeft(const QWidget* w)
{
  return w->mapToGlobal(QPoint(0, w->height()));
}

}  // namespace

void SetFileOpenerForTesting(TFileOpener opener)
{
  gOpener = std::move(opener);
}

// Needs the controls built first: the buttons and the three mode buttons are dereferenced at once.
// FZipTree is read only when a click or key arrives, so it must be set by then, not yet here.
void TMainForm::ConnectCommands()
{
  connect(btLog, &QPushButton::clicked, this, &TMainForm::btLogClick);
  connect(bbInfo, &QPushButton::clicked, this, &TMainForm::btInfoClick);
  connect(bbHelp, &QPushButton::clicked, this, &TMainForm::bbHelpClick);
  connect(btDest, &QPushButton::clicked, this, &TMainForm::btDestClick);
  connect(btnTimeSettings, &QPushButton::clicked, this, &TMainForm::btnTimeSettingsClick);
  connect(bbToday, &QPushButton::clicked, this, &TMainForm::bbTodayClick);
  connect(bbPreviewSched, &QPushButton::clicked, this, &TMainForm::bbPreviewSchedClick);
  connect(bbArchive, &QPushButton::clicked, this, &TMainForm::bbArchiveClick);
  connect(btZipOpen, &QPushButton::clicked, this, &TMainForm::btZipOpenClick);
  connect(lvFiles, &QTreeWidget::itemDoubleClicked, this, &TMainForm::btZipOpenClick);
  connect(btAllFiles, &QPushButton::clicked, this, [this] { SelectAllFiles(true); });
  connect(btNoFiles, &QPushButton::clicked, this, [this] { SelectAllFiles(false); });
  connect(btSelAll, &QPushButton::clicked, this, [this] { SelectAllFiles(true); });
  connect(btSelNone, &QPushButton::clicked, this, [this] { SelectAllFiles(false); });
  connect(bbExpand, &QPushButton::clicked, this, [this] { FZipTree->ExpandAll(); });
  connect(bbCollaps, &QPushButton::clicked, this, [this] { FZipTree->CollapseAll(); });
  // Binds one key to a slot. The shortcut is a child of the window and goes with it;
  // WindowShortcut lets the key work whichever control of this window has the focus.
  const auto key = [this](const QKeySequence& sequence, auto slot) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAllFiles(true); });
  key(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { SelectAllFiles(false); });
  key(QKeySequence(Qt::Key_F5), [this] { RefreshPage(); });
  key(QKeySequence(Qt::Key_F11), [this] { AnnounceHint(); });
  key(QKeySequence(Qt::Key_F1), [this] { bbHelpClick(); });
  // The selection buttons serve the folder's list.
  const auto showSelection = [this] {
    // Hidden rather than disabled, as the buttons mean nothing in the two other modes.
    for (QWidget* w : {static_cast<QWidget*>(btAllFiles), static_cast<QWidget*>(btNoFiles)})
      w->setVisible(rbFiles->isChecked());
  };
  // A change of mode toggles two buttons, the old one off and the new one on, so this runs twice.
  // That does no harm, because it only reads the present state of rbFiles.
  for (QRadioButton* rb : {rbFiles, rbDirs, rbSched})
    connect(rb, &QRadioButton::toggled, this, showSelection);
  // toggled is sent only on a change, so the state at start has to be applied by hand.
  showSelection();
}

// ---------------------------------------------------------- about, help, log

void TMainForm::btLogClick()
{
  // A folder of that name is refused as well as a missing file, so the viewer is opened only for a
  // real file.
  if (!QFileInfo(FFiles.LogName).isFile()) {
    ErrorMessageAt(btLog->mapToGlobal(QPoint(0, 0)), _("Log file not found: ") + FFiles.LogName,
                   TDefaultMonitor::dmMainForm);
    return;
  }
  TShowTextDialog::TShowArgs a = LogViewerArgs(windowTitle(), FFiles.LogName, QStringLiteral("Ravelin"));
  a.DlgType = TShowDlgType::stShow;
  a.Buttons = ShowBtn(sbOpen) | ShowBtn(sbPrint) | ShowBtn(sbSearch) | ShowBtn(sbSection) | ShowBtn(sbError) |
              ShowBtn(sbCodepage);
  ShowTextFile(a, TnSettings.PrinterSettings);
}

void TMainForm::btInfoClick()
{
  InfoMessageAt(bbInfo->mapToGlobal(QPoint(30, 30)), GetProgramInfoText(FFiles.TnPath, FProgVersDate, 3),
                TDefaultMonitor::dmMainForm);
}

void TMainForm::bbHelpClick()
{
  ShowHelpTopic(OnZipPage() ? QStringLiteral("tn-restore.html#zip") : QStringLiteral("tn-restore.html#tnrest"));
}

// -------------------------------------------------- destination, tolerance

void TMainForm::btDestClick()
{
  // dir goes in as the starting folder and comes back as the one chosen. When the chooser is
  // cancelled, the field and its history stay as they were.
  QString dir = AddPathDelimiter(cbTarget->currentText());
  if (!ChooseDirectory(_("Select destination directory"), true, true, FFiles.UserPath, dir))
    return;
  // The delimiter added for the chooser is taken off again. The text must be set before the next
  // call, which is given only the combo box and takes the text from there.
  cbTarget->setEditText(ExcludeTrailingPathDelimiter(dir));
  AddComboTextToHistory(cbTarget);
}

// The dialog works on copies, so cancelling it leaves FConfig untouched and both values change
// together.
void TMainForm::btnTimeSettingsClick()
{
  int diff = FConfig.Timespan;
  bool dst = FConfig.IgnoreDst;
  if (!EditTimeTolerance(btnTimeSettings->mapToGlobal(QPoint(btnTimeSettings->width(), 0)), diff, dst))
    return;
  FConfig.Timespan = diff;
  FConfig.IgnoreDst = dst;
}

// ---------------------------------------------------------------- schedule

void TMainForm::bbTodayClick()
{
  dtpRest->setDate(QDate::currentDate());
}

// The search runs on its own thread; the window shows its status with
// Cancel and, when it ends, the files found.
void TMainForm::bbPreviewSchedClick()
{
  // One preview at a time: the status window and its Cancel button are shared by all of them.
  if (FScanning)
    return;
  const QString root = edFolder->currentText();
  if (IsInZipArchive(root)) {
    ErrorMessage(_("Zip archives are not supported to restore files from schedule!"));
    return;
  }
  if (!QFileInfo(root).isDir()) {
    ErrorMessage(SafeFormat(_("Directory \"%s\" not found!"), {root}));
    return;
  }
  // Made at the first preview and kept for later ones, with this window as its owner.
  if (!FStatus)
    FStatus = new TStatusWindow(this);
  const QPoint centre = mapToGlobal(rect().center());
  FStatus->ShowStatus(centre, _("Scanning directories"), SafeFormat(_("Scan for files in \"%s\""), {root}), true, 10);
  // Set by the Cancel button on the GUI thread and read by the search on its own thread, hence
  // atomic. The lambdas share ownership, so the flag outlives this method, which returns while the
  // search still runs.
  auto cancel = std::make_shared<std::atomic_bool>(false);
  // Kept so that the end of the search can undo the connection. btnCancel lives on between
  // previews, and without this each preview would leave one more handler on it.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(FStatus->btnCancel, &QPushButton::clicked, this, [cancel] { *cancel = true; });
  // The controls are read here, before the thread starts, because widgets may be used on the GUI
  // thread only. The search gets copies, and later edits in the window don't affect it.
  const TRavelinOptions options = CollectOptions();
  const QString setMask = edDirFilter->text();
  const QString driveMask = edDriveId->text();
  // The date as a count of days from 30 December 1899: 1 January 1900 gives 2, 1 January 2024
  // gives 45292.
  const int day = int(QDate(1899, 12, 30).daysTo(dtpRest->date()));
  // Filled by the search thread and read only after its finished signal, so the two never use it
  // at once and it needs no lock.
  auto result = std::make_shared<TRavelinPreview>();
  QThread* scan = QThread::create([=] {
    *result = TRavelinRestore::PreviewSchedule(root, setMask, driveMask, day, options, cancel.get());
  });
  // Set before the thread starts, together with the disabled buttons, so that neither a second
  // preview nor a restore can be started from them during the search.
  FScanning = true;
  bbPreviewSched->setEnabled(false);
  btRestore->setEnabled(false);
  // With this window as context the handler runs on the GUI thread, and is dropped if the window
  // goes first. It restores the buttons and the flag before any return, so a cancelled or empty
  // search leaves the window usable too.
  connect(scan, &QThread::finished, this, [=, this] {
    scan->deleteLater();
    disconnect(*connection);
    FStatus->hide();
    FScanning = false;
    bbPreviewSched->setEnabled(true);
    btRestore->setEnabled(true);
    // Tested before the count, so that a cancelled search isn't reported as one that found
    // nothing.
    if (result->Cancelled)
      return;
    if (result->Files == 0) {
      ErrorMessageAt(BoxPlace(), _("No matching files for Restore found!"), TDefaultMonitor::dmMainForm);
      return;
    }
    TPreviewList list;
    for (const TRavelinPreviewLine& line : result->Lines)
      list.Lines.append({line.Text, line.Count});
    // Count and size come from the search's totals; they are not added up from the lines.
    list.Count = result->Files;
    list.Size = result->Size;
    TShowFilePreview preview(this);
    preview.Init(FFiles.IniName);
    preview.Execute(_("Files selected for restore"), root,
                    FormatCountTextEx(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"),
                                      result->Files, FileSizeToStr(result->Size, false), true),
                    0, list);
    preview.SavePosition();
  });
  scan->start();
}

// ---------------------------------------------------------------- zip page

bool TMainForm::SelectZipArchive(bool perDirectory)
{
  // perDirectory changes only the title and the mode ticked afterwards. The chooser starts from
  // the text in the field, else the configured source, else the user's folder.
  const QString text = edZipArchive->currentText();
  const QString start = text.isEmpty() ? (FConfig.Source.isEmpty() ? FFiles.UserPath : FConfig.Source) : text;
  QFileDialog dialog(this, perDirectory ? _("Select zip archive in root folder for restore")
                                        : _("Select zip archive for restore"));
  dialog.setObjectName(QStringLiteral("ZipArchiveDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({_("Zip archives") + QStringLiteral(" (*.zip)"), _("all") + QStringLiteral(" (*)")});
  dialog.setDefaultSuffix(QStringLiteral("zip"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QFileInfo given(start);
  // A folder is opened as it is, a file's folder with the file preselected: "/b/x.zip" opens "/b"
  // with "x.zip" chosen.
  dialog.setDirectory(given.isDir() ? start : given.absolutePath());
  if (!text.isEmpty() && !given.isDir())
    dialog.selectFile(given.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    // After a cancel the field holds the folder last browsed, in place of what stood there, so the
    // next call starts from it. Nothing is loaded and the mode stays.
    edZipArchive->setEditText(dialog.directory().absolutePath());
    return false;
  }
  edZipArchive->setEditText(dialog.selectedFiles().first());
  AddComboTextToHistory(edZipArchive);
  (perDirectory ? rbZipDir : rbZipFile)->setChecked(true);
  return LoadZipArchive(dialog.selectedFiles().first());
}

void TMainForm::bbArchiveClick()
{
  SelectZipArchive(rbZipDir->isChecked());
}

// The file chosen in the list, unpacked into the private folder (no
// program bits, so that opening never runs it) and opened with its program.
void TMainForm::btZipOpenClick()
{
  // An index into ZipFileList, negative when no file is current. Without a private folder the path
  // below would be a bare file name and land in the working directory, so nothing is unpacked
  // then.
  const int index = FZipTree->CurrentFile();
  if (index < 0 || FFiles.TempDir.isEmpty())
    return;
  // The list holds each archive's entry ahead of its files, so the nearest ftZipName going back is
  // the owner. With archives at 0 and 4, file 6 steps over 5 and stops at 4; running past 0 gives
  // -1.
  int archive = index;
  while (archive >= 0 && ZipFileList.GetFileType(archive) != TFileType::ftZipName)
    --archive;
  if (archive < 0)
    return;
  const TFileTransferInfo& e = ZipFileList.FileTransferInfo(index);
  // A copy, so that a password just typed isn't remembered until it has worked. The user is asked
  // only if the file is encrypted and no password is known.
  QString pwd = FZipPwd;
  if (e.Encrypted && pwd.isEmpty() &&
      AskPassword({windowTitle(),
                   SafeFormat(_("To view encrypted file:\r\n%s\r\nrequires a password!"), {ShortenPath(e.FSource, 50)})},
                  pwd) != TJobAnswer::Ok)
    return;
  // Only the file name is kept, not its folders in the archive. The two parts are simply joined,
  // so TempDir has to end with a delimiter.
  const QString dest = FFiles.TempDir + ExtractFileName(e.FSource);
  try {
    TZipRead zip(ZipFileList.FileTransferInfo(archive).FSource, pwd.toUtf8(), 0, 524288);
    // Must come before Entry and ExtractToFile, since DirIndex counts in the directory read here.
    zip.ReadDirectory();
    // The encryption mode stands in the entry's own header, so it can be set up only once the
    // directory is read.
    if (e.Encrypted)
      zip.InitEncryption(pwd.toUtf8(), zip.Entry(e.DirIndex).Header->EncMode);
    // Files of the same name from different folders share this path; the copy from an earlier
    // viewing has to go first.
    QFile::remove(dest);
    zip.ExtractToFile(e.DirIndex, dest, false);
  } catch (const EZipError& error) {
    // Number takes the reason out of the full error code. A failed decryption is reported as a
    // wrong password, other errors with their own text.
    if (TCopyResult::Number(error.ErrorCode()) == TCopyResult::DecryptionFailed)
      ErrorMessage(SafeFormat(_("The password entered for file:\r\n%s\r\nis invalid!"), {e.FSource}));
    else
      ErrorMessage(error.Message());
    return;
  } catch (const Exception& error) {
    ErrorMessage(error.Message());
    return;
  }
  // Reached only after a successful unpacking, so a mistyped password is not kept and the next try
  // asks again.
  if (e.Encrypted)
    FZipPwd = pwd;
  OpenViewed(dest);
}

void TMainForm::OpenViewed(const QString& path)
{
  if (!QFileInfo(path).isFile()) {
    ErrorMessage(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {path}));
    return;
  }
  // Done before the file is handed over. The owner can still read and change it; group and others
  // get no access.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  const bool opened =
      gOpener ? gOpener(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  if (!opened)
    ErrorMessage(_("File name association not found or invalid!"));
}

// ------------------------------------------------------ selections, keys

void TMainForm::SelectAllFiles(bool select)
{
  if (OnZipPage()) {
    FZipTree->SelectAll(select);
    return;
  }
  // isVisible is also false when a parent is hidden, so the keys leave the list alone while
  // another page or mode covers it.
  if (!fShellListView->isVisible())
    return;
  if (select)
    fShellListView->selectAll();
  else
    fShellListView->clearSelection();
}

// F5 on the directory page also sets the unpack ticks anew from the folder's content, which
// overrides ticks the user changed by hand.
void TMainForm::RefreshPage()
{
  if (OnZipPage()) {
    LoadZipArchive(edZipArchive->currentText());
    return;
  }
  ShowFolderFiles();
  FolderChosen(edFolder->currentText());
}

// The hint of the focused control as a short notice; on the zip page's
// tree and list whether the folder's or the file's entries are ticked.
void TMainForm::AnnounceHint()
{
  QWidget* focus = focusWidget();
  QString text;
  if (focus == tvFiles && tvFiles->currentItem()) {
    const QTreeWidgetItem* node = tvFiles->currentItem();
    text = _("Subdirectory") + QStringLiteral(": ") + node->text(0) + QStringLiteral(" - ") +
           (node->checkState(0) == Qt::Unchecked ? _("No files selected!") : _("All files selected!"));
  } else if (focus == lvFiles && lvFiles->currentItem()) {
    const QTreeWidgetItem* row = lvFiles->currentItem();
    text = _("File") + QStringLiteral(": ") + row->text(0) + QStringLiteral(" - ") +
           (row->checkState(0) == Qt::Checked ? _("Selected!") : _("Not selected!"));
  } else if (focus) {
    // The focus may sit in an inner part of a control, such as the edit field of a combo box,
    // while the label's buddy is the combo box itself; so parents of the focus count too. The
    // first matching label with a text wins.
    text = focus->toolTip();
    // An edit field without a hint: the text of its label.
    for (const QLabel* label : findChildren<QLabel*>())
      if (text.isEmpty() && label->buddy() && (label->buddy() == focus || label->buddy()->isAncestorOf(focus)))
        text = label->text();
  }
  if (!text.isEmpty())
    ShowMessageByType(text, TMsgDialogType::mdtInformation);
}

// ------------------------------------------------------------ folder chosen

void TMainForm::FolderChosen(const QString& folder)
{
  // Setting equal text again would move the cursor to the end while the user is typing in the
  // field.
  if (edFolder->currentText() != folder)
    edFolder->setEditText(folder);
  // For a path in a zip archive the unpack options are hidden and the ticks set below cleared; the
  // && then also skips the search for files.
  const bool plain = !IsInZipArchive(folder);
  paUnpack->setVisible(plain);
  cbCreationTime->setVisible(plain && !OnZipPage());
  // Ticked for the copies the folder holds, so that they come back unpacked.
  GzUnPackCB->setChecked(plain && (HasFilesWithExt(folder, QStringLiteral(".gz")) ||
                                   HasFilesWithExt(folder, QStringLiteral(".gze"))));
  // Set both ways: changing to a folder without such files takes the tick off again.
  cbDecrypt->setChecked(plain && HasFilesWithExt(folder, QStringLiteral(".enc")));
}

}  // namespace ravelin
