// The destination strip and the settings pages: the task into the
// controls, and the rules that keep the dependent controls consistent with
// the method, the mode and the destination.
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "backup/BackupTaskFile.h"
#include "backup/TaskChecks.h"
#include "backup/TaskDates.h"
#include "backup/TaskFields.h"
#include "editor/DestinationPanel.h"
#include "editor/ToolsPanel.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/pages/SyncPage.h"
#include "editor/pages/TaskPage.h"
#include "editor/pages/TypesPage.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileSystems.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumberUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/StringList.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpParams.h"
#include "ui/InputTextDialog.h"
#include "ui/PlaceHolderDialog.h"
#include "foundation/TextLocale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QMenu>

#include <stdexcept>

namespace {

// Linux file systems keep extended attributes and access lists; FAT and exFAT do not.
bool KeepsMetadata(TFileSystem fs)
{
  // Every value except these two passes, fsRemote included, so a remote destination still offers
  // the metadata options.
  return fs != TFileSystem::fsFat && fs != TFileSystem::fsExtFat;
}

}  // namespace

// ------------------------------------------------------------- binding

void TBackupForm::BindTaskBoxes(const QHash<QString, TBoxAction>& actions)
{
  // Ties each task field that names a control to its check box, looked up by object name.
  // FBoxFields then serves both directions: ShowTaskInControls reads the fields through it and
  // SetBox writes them.
  for (const TTaskField& row : TaskFields()) {
    if (row.Control.isEmpty())
      continue;
    auto* box = findChild<QCheckBox*>(row.Control);
    // A misspelt or missing box is a programming error, so it stops the binding at once instead of
    // leaving an option that silently does nothing.
    if (!box)
      throw std::logic_error("task field " + row.Key.toStdString() + ": no check box " + row.Control.toStdString());
    // Registered before the OwnClick test, so boxes with a click handler of their own are still
    // filled from the task and can still be set through SetBox.
    FBoxFields.insert(box, row.Flag);
    const TBoxAction action = actions.value(row.Control);
    if (action.OwnClick)
      continue;
    // The signal clicked comes from the user and not from setChecked, so filling the form does not
    // mark the task as changed. The field is written before the follow-up runs, because the
    // follow-ups read FTask and not the box.
    connect(box, &QCheckBox::clicked, this, [this, field = row.Flag, after = action.After](bool checked) {
      FTask.*field = checked;
      if (after)
        after();
      MarkChanged();
    });
  }
}

// Sets box and field together, which the rules need when they switch an option off: setChecked
// alone would leave the old value in the task. It neither marks the task as changed nor runs the
// box's follow-up, and a box without a bound field only changes on screen.
void TBackupForm::SetBox(QCheckBox* box, bool value)
{
  box->setChecked(value);
  if (auto it = FBoxFields.constFind(box); it != FBoxFields.constEnd())
    FTask.*(it.value()) = value;
}

// Each page gets the current entry index before it is shown, otherwise it would display the entry
// selected earlier.
void TBackupForm::ShowPages()
{
  for (TTaskPage* page : FPages) {
    page->SetEntryIndex(SelectedIndex());
    page->ShowTask();
  }
  UpdateFileTotals();
}

// Shows two totals: the sum over all ticked entries in the destination panel, and the current
// entry's own count on the selection pages. Entries with unknown counts are left out of the sum,
// so it can be partial while a scan is running. With ticked entries of 3 and 4 files and an
// unticked one of 5, the sum is 7 files.
void TBackupForm::UpdateFileTotals()
{
  qint32 files = 0;
  qint64 bytes = 0;
  for (int i = 0; i < FTask.Entries.Count(); ++i) {
    const TExtensionList& e = FTask.Entries[i];
    if (e.Selected && !e.CountsUnknown()) {
      files += e.ICount;
      bytes += e.IBytes;
    }
  }
  FDest->SetTotals(FilesTotalingText(files, bytes));
  const int index = SelectedIndex();
  const TExtensionList* e = index >= 0 && index < FTask.Entries.Count() ? &FTask.Entries[index] : nullptr;
  // The pending list holds folder paths and not indexes, so the note stays with its entry when the
  // list is reordered. The test of FScanTask keeps a count made for another task from showing
  // here.
  const bool counting = e && FScanTask == &FTask && FScanPending.contains(e->SPath);
  // A running count hides older figures, known counts come next, and an entry that is neither
  // counted nor being counted shows no text.
  const QString total = counting                          ? _("Counting…")
                        : e && !e->CountsUnknown() ? FilesTotalingText(e->ICount, e->IBytes)
                                                   : QString();
  // "Update view" is offered only above the limit, where changes do not trigger a count by
  // themselves.
  const bool onRequest = e && e->TCount > AutoUpdateMaxFiles;
  // The pointers are tested because CreateOptionPages creates these widgets, and the totals may be
  // asked for before that.
  for (QLabel* label : {lblDirTotal, lblFilesTotal})
    if (label)
      label->setText(total);
  for (QPushButton* button : {btnUpdate, btnFilesUpdate})
    if (button)
      button->setEnabled(onRequest);
}

void TBackupForm::ShowDestHistory()
{
  // While FUpdateBusy is set, the DestinationEdited handler returns at once, so filling the panel
  // cannot write back into the task or mark it as changed.
  const QScopedValueRollback busy(FUpdateBusy, true);
  FDest->ShowDestination(FTask.DestHistory, FTask.Destination);
}

// Loads the whole task into the form. The plain values come first and the rule methods last, since
// the rules read FTask and the mode combo and may clear options that do not fit together.
// MethodChanged is not used here because it would mark a freshly loaded task as changed.
void TBackupForm::ShowTaskInControls()
{
  // Methods called from here set the same guard again. Each rollback restores the value it found,
  // so the flag stays true until this method ends.
  const QScopedValueRollback busy(FUpdateBusy, true);
  ShowDestHistory();
  FDest->CheckFtp(FTask.BuFtp);
  FDest->ShowFtpFields(FTask.BuFtp);
  FDest->SetFtpAddress(FTask.BuFtp ? FtpParamsToUrl(FTask.FtpPar) : QString());
  edZipName->setText(FTask.ZipName);
  // A size of 0 means no splitting and is shown as the first item of the list.
  cbZipSize->setCurrentText(FTask.MaxZipSize == 0 ? cbZipSize->itemText(0) : SizeToText(FTask.MaxZipSize, false, true, TextLocale().decimalPoint().at(0)));
  for (auto it = FBoxFields.constBegin(); it != FBoxFields.constEnd(); ++it)
    it.key()->setChecked(FTask.*(it.value()));
  (FTask.EncKey == TEncKeyChoice::ek128 ? rbEnc128 : FTask.EncKey == TEncKeyChoice::ek256 ? rbEnc256 : rbEncAuto)
      ->setChecked(true);
  edNoComp->setText(FTask.AktNoComp.join(u','));
  cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
  UpdateExtProgControls();
  FDest->SetLastBackup(TaskDateTimeDisplayText(FTask.LastBuTime), !FTask.LastBuTime.isEmpty());
  ShowDestMode();
  // Must precede UpdateSettingsView, which decides from the combo's index which boxes are visible
  // and enabled.
  UpdateBackupModeCombo();
  RefillSourceList();
  ShowPages();
  UpdateTaskCaption();
  UpdateDriveIdInfo();
  UpdateDestinationView();
  UpdateSettingsView();
}

// The consequences of the bound boxes (BindTaskBoxes), by object name.
void TBackupForm::BindSettingsBoxes()
{
  // Serves the boxes whose only consequence is a refresh of the dependent controls.
  const auto view = [this] { UpdateSettingsView(); };
  BindTaskBoxes({
      {QStringLiteral("UseChangedCB"), {[this] {
         if (!FTask.UseChanged) {
           SetBox(ResetChangedCB, false);
           SetBox(cbArchFile, false);
         }
         UpdateSettingsView();
       }}},
      {QStringLiteral("ResetChangedCB"), {view}},
      {QStringLiteral("cbArchFile"), {view}},
      {QStringLiteral("cbCompress"), {[this] { UpdateProcessingControls(); }}},
      {QStringLiteral("cbZipCompress"), {[this] { MethodChanged(); }}},
      {QStringLiteral("cbEncrypt"), {{}, true}},
      {QStringLiteral("cbFixPwd"), {{}, true}},
      {QStringLiteral("cbCopySummary"), {view}},
      {QStringLiteral("cbUseVss"), {[this] { UpdateOptionControls(); }}},
      {QStringLiteral("cbSourceDelete"), {{}, true}},
      {QStringLiteral("KeepBakCB"), {[this] { BakNameBtn->setEnabled(FTask.KeepBak); }}},
      {QStringLiteral("KeepSyncCB"), {[this] {
         SyncNameBtn->setEnabled(FTask.KeepSync);
         UpdateOptionControls();
         // The synchronisation group's "Move to the trash" follows this box.
         FSyncPage->ShowTask();
       }}},
  });
}

void TBackupForm::ConnectSettingsControls()
{
  connect(FDest, &TDestinationPanel::DestinationEdited, this, [this](const QString& text) {
    if (FUpdateBusy)
      return;
    FTask.Destination = text;
    MarkChanged();
  });
  // Picking a destination may change the file system, and the metadata options depend on it, so
  // TargetType is renewed before the view.
  connect(FDest, &TDestinationPanel::DestinationPicked, this, [this] {
    FTask.TargetType = GetFileSystem(GetResolvedVolumePath(FDest->Destination(), false));
    UpdateDestinationView();
  });
  connect(paDriveId, &QPushButton::clicked, this, &TBackupForm::paDriveIdClick);
  // Determined again at every change of tab, so that the rules use the file system found at that
  // moment and not the one from when the path was entered.
  connect(pcMain, &QTabWidget::currentChanged, this, [this] {
    FTask.TargetType = GetFileSystem(GetResolvedVolumePath(FTask.Destination, false));
    UpdateDestinationView();
  });

  // method
  connect(rbSingle, &QRadioButton::clicked, this, [this] { SetDestMode(FDestModeSingle); });
  connect(rbZip, &QRadioButton::clicked, this, [this] {
    // Cleared before the method changes, because UpdateSettingsView enables the encryption
    // controls from CopySummary before it applies the archive rule. With the box still ticked they
    // would stay disabled until the next refresh.
    SetBox(cbCopySummary, false);
    SetDestMode(FDestModeZip);
  });
  connect(FMethodButtons, &QButtonGroup::idClicked, this, &TBackupForm::SetDestMode);
  connect(edZipName, &QLineEdit::textEdited, this, [this](const QString& text) {
    FTask.ZipName = text;
    // A name starting with "<" is treated as generated. Any other text is also kept as the user's
    // own name, which UpdateSettingsView brings back after an archive method that builds the name
    // itself.
    if (!text.startsWith(u'<'))
      FTask.UserZipName = text;
    MarkChanged();
  });
  connect(btZipPh, &QToolButton::clicked, this, &TBackupForm::btZipPhClick);
  // Both signals are needed, one for a size picked from the list and one for a size typed into the
  // field. The handler can therefore run more than once for the same value.
  connect(cbZipSize, &QComboBox::activated, this, &TBackupForm::cbZipSizeDone);
  connect(cbZipSize->lineEdit(), &QLineEdit::editingFinished, this, &TBackupForm::cbZipSizeDone);

  // mode
  connect(BuModeCB, &QComboBox::activated, this, &TBackupForm::BuModeCBChanged);
  connect(DstBtn, &QPushButton::clicked, this, &TBackupForm::DstBtnClick);

  // processing
  connect(cbEncrypt, &QCheckBox::clicked, this, &TBackupForm::cbEncryptClick);
  connect(cbFixPwd, &QCheckBox::clicked, this, &TBackupForm::cbFixPwdClick);
  connect(btnCryptPassword, &QToolButton::clicked, this, &TBackupForm::btnCryptPasswordClick);
  for (auto [button, choice] : {std::pair{rbEncAuto, TEncKeyChoice::ekAuto}, std::pair{rbEnc128, TEncKeyChoice::ek128},
                                std::pair{rbEnc256, TEncKeyChoice::ek256}})
    connect(button, &QRadioButton::clicked, this, [this, choice] {
      FTask.EncKey = choice;
      MarkChanged();
    });
  connect(btNoComp, &QToolButton::clicked, this, [this] {
    QStringList types = FTask.AktNoComp;
    QString typed;
    const QPoint pos = btNoComp->mapToGlobal(QPoint(btNoComp->width() + 20, 0));
    if (!SelectFromList(pos, _("File types not to be compressed"), _("Type"), QString(),
                        soEdit | soMulti | soNoConfirm, 2, TTextChange::tcLower, TnSettings.CopySettings.NoCompress,
                        types, typed))
      return;
    // The list is rebuilt trimmed, in capitals and without blank items, so " jpg", "" and "zip"
    // become JPG,ZIP.
    FTask.AktNoComp.clear();
    for (const QString& t : types)
      if (!t.trimmed().isEmpty())
        FTask.AktNoComp << t.trimmed().toUpper();
    edNoComp->setText(FTask.AktNoComp.join(u','));
    MarkChanged();
  });
  // Only the task gets the capitals. The text being typed is not rewritten, which would disturb
  // the cursor. Setting the text from the dialog above does not emit textEdited.
  connect(edNoComp, &QLineEdit::textEdited, this, [this](const QString& text) {
    FTask.AktNoComp = text.split(u',', Qt::SkipEmptyParts);
    for (QString& t : FTask.AktNoComp)
      t = t.trimmed().toUpper();
    MarkChanged();
  });

  // miscellaneous
  connect(cbSourceDelete, &QCheckBox::clicked, this, &TBackupForm::cbSourceDeleteClick);
}

void TBackupForm::ConnectOptionControls()
{
  connect(BakNameBtn, &QPushButton::clicked, this, [this] {
    // The editor works on the task's own section, and the task counts as changed only if the
    // callback exists and reports true.
    if (EditBackupCopies && EditBackupCopies(FTask.BakSec))
      MarkChanged();
  });
  connect(SyncNameBtn, &QPushButton::clicked, this, [this] {
    if (EditSyncCopies && EditSyncCopies(FTask.SyncSec))
      MarkChanged();
  });
  connect(cbMail, &QCheckBox::clicked, this, &TBackupForm::cbMailClick);
  connect(MailBtn, &QPushButton::clicked, this, &TBackupForm::MailBtnClick);
  connect(cbPreC, &QCheckBox::clicked, this, [this] { cbExtClick(true); });
  connect(cbPostC, &QCheckBox::clicked, this, [this] { cbExtClick(false); });
  connect(ExtBtn, &QPushButton::clicked, this, &TBackupForm::ExtBtnClick);
  // Refilling the list moves the current row by itself, and the guard keeps this from being taken
  // for a selection by the user.
  connect(SelectedDirBox, &QListWidget::currentRowChanged, this, [this] {
    if (!FUpdateBusy)
      ShowSelectedEntry();
  });
  connect(SelectedDirBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (FUpdateBusy)
      return;
    const int row = SelectedDirBox->row(item);
    if (row >= 0 && row < FTask.Entries.Count()) {
      // Rows and entries share the same order, so the row serves directly as the entry's index.
      FTask.Entries[row].Selected = item->checkState() == Qt::Checked;
      MarkChanged();
      UpdateFileTotals();
    }
  });
  connect(SortBtn, &QToolButton::clicked, this, [this] {
    if (FTask.Entries.IsEmpty()) {
      // The click has already flipped the button, so with nothing to sort it is set back to the
      // order in force.
      SortBtn->setChecked(FSortDirs);
      return;
    }
    // Remembered by address because sorting changes the indexes. This requires SortEntries to
    // reorder the entries without moving the objects themselves in memory.
    TExtensionList* selected = SelectedIndex() >= 0 ? &FTask.Entries[SelectedIndex()] : nullptr;
    if (SetSortDirs(!FSortDirs))
      SortEntries();
    RefillSourceList();
    for (int i = 0; i < FTask.Entries.Count(); ++i)
      if (&FTask.Entries[i] == selected)
        SelectEntry(i);
    SetEditStatus(TEditStatus::esChanged);
  });
  connect(UpBtn, &QToolButton::clicked, this, [this] { MoveEntry(-1); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { MoveEntry(1); });
  connect(RemBtn, &QToolButton::clicked, this, [this] { RemoveDirEntry(SelectedIndex()); });
  connect(FDest, &TDestinationPanel::LogLinkClicked, this, [this] { pmiLogfileItemClick(); });
  connect(FTools, &TToolsPanel::CommandChosen, this, &TBackupForm::RunToolsCommand);
  connect(pmiReplace, &QAction::triggered, this, [this] {
    // With no entry to replace, the command turns into choosing a first folder.
    if (FTask.Entries.IsEmpty()) {
      FTools->Run(TToolsCommand::ChooseFolder);
      return;
    }
    if (SelectedIndex() < 0)
      return;
    const QString dir = ChooseReplacement(SafeFormat(_("Replacement for %s"), {FTask.Entries[SelectedIndex()].VPath}),
                                          FTask.Entries[SelectedIndex()].VPath);
    if (!dir.isEmpty())
      ReplaceDirEntry(SelectedIndex(), dir);
  });
  connect(pmiRemove, &QAction::triggered, this, &TBackupForm::RemoveUnavailableDirs);
  connect(pmiReplDir, &QAction::triggered, this, [this] {
    for (int i = 0; i < FTask.Entries.Count(); ++i)
      if (!FTask.Entries[i].IsAvailable) {
        const QString dir = ChooseReplacement(SafeFormat(_("Replacement for %s"), {FTask.Entries[i].SPath}),
                                              FTask.Entries[i].VPath);
        // An empty answer skips only this entry, and the loop goes on to the next unavailable one.
        if (!dir.isEmpty())
          ReplaceDirEntry(i, dir);
      }
  });
  connect(SelectedDirBox, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmFolder->popup(SelectedDirBox->viewport()->mapToGlobal(pos)); });
}

// ---------------------------------------------------------- destination

void TBackupForm::RunDestCommand(TDestCommand command)
{
  switch (command) {
  case TDestCommand::Local:
    SelectDestinationPage(false, false);
    pcMain->setCurrentIndex(0);
    UpdateDestinationView();
    break;
  case TDestCommand::Ftp:
    rbFtpClick();
    break;
  case TDestCommand::ChooseFolder:
    btnDirClick();
    break;
  case TDestCommand::VolumeName:
    btnVolumeClick();
    break;
  case TDestCommand::Placeholder:
    PhDirBtnClick();
    break;
  case TDestCommand::Account:
    btnAccountClick();
    break;
  case TDestCommand::FtpSettings:
    pcMain->setCurrentIndex(0);
    // Accepting the settings also makes FTP the destination, while cancelling leaves the kind of
    // destination as it was.
    if (EditFtpParams && EditFtpParams(FTask.FtpPar)) {
      FTask.BuFtp = true;
      FDest->SetFtpAddress(FtpParamsToUrl(FTask.FtpPar));
      MarkChanged();
      UpdateDestinationView();
    }
    break;
  case TDestCommand::Start:
    StartBtnClick();
    break;
  }
}

// Switches the task between a local and an FTP destination and returns false only when the needed
// FTP settings were not supplied. The caller then has to reset the FTP check itself, as rbFtpClick
// does.
bool TBackupForm::SelectDestinationPage(bool ftp, bool askFtp)
{
  // Panel and task must both agree already. If only one of them does, the switch is carried out to
  // bring them together.
  if (FDest->ShowsFtpFields() == ftp && FTask.BuFtp == ftp)
    return true;
  const int copyBuffer = TnSettings.CopySettings.BufferSize;
  const int ftpBuffer = TnSettings.CopySettings.FTPBufferSize;
  if (!ftp) {
    if (FTask.BuFtp)
      MarkChanged();
    FTask.BuFtp = false;
    // The buffer size follows the destination only while it equals the default of the other kind.
    // With defaults of 100 for copying and 20 for FTP, a task at 20 goes to 100 here, while one
    // set to 50 keeps 50.
    if (FTask.TaskBufferSize == ftpBuffer)
      FTask.TaskBufferSize = copyBuffer;
  } else {
    FTask.BuFtp = true;
    if (FTask.FtpPar.Host.isEmpty() || FTask.FtpPar.Username.isEmpty() || askFtp) {
      if (!EditFtpParams || !EditFtpParams(FTask.FtpPar)) {
        // Taken back before the buffer size or the panel has been touched, so a cancelled dialog
        // leaves the task on a local destination.
        FTask.BuFtp = false;
        return false;
      }
      FDest->SetFtpAddress(FtpParamsToUrl(FTask.FtpPar));
      MarkChanged();
    }
    if (FTask.TaskBufferSize == copyBuffer)
      FTask.TaskBufferSize = ftpBuffer;
  }
  FDest->ShowFtpFields(ftp);
  return true;
}

void TBackupForm::rbFtpClick()
{
  // A click by the user opens the FTP settings even if they are complete. During a programmatic
  // update the dialog appears only if host or user name is missing.
  if (SelectDestinationPage(true, !FUpdateBusy)) {
    pcMain->setCurrentIndex(0);
    UpdateDestinationView();
  } else {
    FDest->CheckFtp(false);
  }
}

void TBackupForm::UpdateDestinationView()
{
  UpdateOptionControls();
  UpdateHelperMenu();
  FDest->ShowFtpFields(FTask.BuFtp);
  // The hint describes a local or mounted path, so FTP leaves before any lookup of volume or
  // folder.
  if (FTask.BuFtp)
    return;
  const QString dest = GetResolvedVolumePath(FTask.Destination, false);
  QString hint;
  // No volume label is looked up for a remote file system, but the folder information is still
  // added below.
  if (!dest.isEmpty() && FTask.TargetType != TFileSystem::fsRemote) {
    QString label;
    if (GetVolumeLabel(dest, label) && !label.isEmpty())
      hint = _("Destination volume: ") + label + u'\n';
  }
  if (!dest.isEmpty())
    hint += GetDestinationInfoText(dest);
  FDest->SetDestinationHint(hint);
}

QString TBackupForm::DestinationChooserStart() const
{
  // The chooser cannot open a path with unresolved placeholders, so only the part before the first
  // "%" is used: /bak/%date%/x starts at /bak/. A path without "%" is taken whole.
  const QString fixed = FTask.Destination.section(u'%', 0, 0);
  return GetExistingDir(GetResolvedVolumePath(fixed, false), DocFolder);
}

void TBackupForm::btnDirClick()
{
  pcMain->setCurrentIndex(0);
  QString dir = ChooseDir(_("Select destination directory"), DestinationChooserStart());
  if (dir.isEmpty())
    return;
  dir = ExcludeTrailingPathDelimiter(dir);
  // A destination written with a volume name keeps that form if the new folder lies on the same
  // root, so that it still does not depend on the mount point. On another root the plain path is
  // stored.
  if (IsVolumePath(FTask.Destination)) {
    QString old = FTask.Destination;
    QString label;
    if (ResolveVolumePath(old, label, false) == 1 && GetPathRoot(old) == GetPathRoot(dir))
      dir = SetVolumeInPath(dir, label);
  }
  // Removing before prepending moves a known folder to the front without listing it twice.
  FTask.DestHistory.removeAll(dir);
  FTask.DestHistory.prepend(dir);
  FTask.Destination = dir;
  // Needs both the history and the destination in place, as it shows the two together.
  ShowDestHistory();
  FTask.BuFtp = false;
  FTask.TargetType = GetFileSystem(GetResolvedVolumePath(dir, false));
  MarkChanged();
  UpdateDestinationView();
}

void TBackupForm::btnVolumeClick()
{
  const QString volumePath = MakeVolumePath(FTask.Destination);
  if (volumePath.isEmpty())
    return;
  FTask.Destination = volumePath;
  FDest->SetDestination(volumePath);
  MarkChanged();
}

// Returns an empty text in three cases: no sources, sources on different roots, or no readable
// label. PhDirBtnClick treats all of them as "placeholder not available".
QString TBackupForm::GetCommonSourceVolume() const
{
  if (FTask.Entries.IsEmpty())
    return QString();
  const QString drive = GetPathRoot(FTask.Entries[0].SPath);
  for (int i = 1; i < FTask.Entries.Count(); ++i)
    if (GetPathRoot(FTask.Entries[i].SPath) != drive)
      return QString();
  QString label;
  return GetVolumeLabel(drive, label) ? label : QString();
}

void TBackupForm::PhDirBtnClick()
{
  const QString token =
      ChoosePlaceholder(int(TPhType::ptTime), FDest->ScreenCorner(TDestCommand::Placeholder, Qt::BottomRightCorner));
  if (token.isEmpty()) {
    FDest->FocusDestination();
    return;
  }
  if (token.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0 && GetCommonSourceVolume().isEmpty()) {
    ErrorMessage(_("Placeholder for volume name is only available for source directories on same drive!"));
    return;
  }
  // The panel inserts the token into what it shows and returns the resulting text, which becomes
  // the task's destination.
  FTask.Destination = FDest->InsertIntoDestination(token);
  MarkChanged();
}

void TBackupForm::btZipPhClick()
{
  const QString token =
      ChoosePlaceholder(int(TPhType::ptTime), btZipPh->mapToGlobal(QPoint(btZipPh->width(), btZipPh->height())));
  // The focus returns to the name field even if no placeholder was chosen.
  edZipName->setFocus();
  if (token.isEmpty())
    return;
  edZipName->insert(token);
  // Both names are set, so the inserted placeholder survives a temporary switch to an archive per
  // root directory.
  FTask.ZipName = FTask.UserZipName = edZipName->text();
  MarkChanged();
}

void TBackupForm::paDriveIdClick()
{
  QString id = FTask.DriveId;
  if (!AskText(paDriveId->mapToGlobal(QPoint(paDriveId->width(), paDriveId->height())), _("Drive identifier"),
               _("Use ? as placeholder for drive letter"), false, id))
    return;
  // The identifier needs a place for the drive letter, so a missing "?" is appended: USB becomes
  // USB?.
  if (!id.contains(u'?'))
    id += u'?';
  FTask.DriveId = id;
  UpdateDriveIdInfo();
  MarkChanged();
}

// --------------------------------------------------------------- method

void TBackupForm::ShowDestMode()
{
  // Values outside 0 to 7 have no button, and a null pointer would be used below. A mode of 9, for
  // instance, is shown as OneZip.
  const int mode = FTask.DestMode < 0 || FTask.DestMode > 7 ? DestModes::OneZip : FTask.DestMode;
  FMethodButtons->button(mode)->setChecked(true);
  const bool zip = DestModes::IsZipMode(mode);
  (zip ? rbZip : rbSingle)->setChecked(true);
  // Matches the page to the method group. Since setChecked does not emit clicked, nothing here
  // leads back into SetDestMode.
  pcMethod->setCurrentWidget(zip ? tsZip : tsSingle);
  (zip ? FDestModeZip : FDestModeSingle) = mode;
}

void TBackupForm::SetDestMode(int mode)
{
  // The field must be set first, because both calls below read the mode from the task.
  FTask.DestMode = mode;
  ShowDestMode();
  MethodChanged();
}

// Does not mark the task as changed, so it can also be used while a task is being loaded. The
// callers that react to the user do the marking.
void TBackupForm::SetSyncMode(int mode)
{
  FTask.SyncMode = mode;
  ShowPages();
  UpdateTaskCaption();
}

void TBackupForm::UpdateBackupModeCombo()
{
  const QScopedValueRollback busy(FUpdateBusy, true);
  int index = DestModes::IsZipMode(FTask.DestMode) ? 1 : 0;
  if (FTask.ClearDest && !DestModes::IsZipMode(FTask.DestMode)) {
    // Combines two flags into one index: neither gives 0, ResetChanged alone 1, UseChanged alone
    // 2, both 3. BuModeCBChanged does the reverse, so the two mappings must be changed together.
    index = FTask.UseChanged ? (FTask.ResetChanged ? 3 : 2) : (FTask.ResetChanged ? 1 : 0);
    // With neither flag set the combo shows "Update", and ClearDest is dropped to match it. If it
    // stays set, synchronisation is switched off, as the two exclude each other here.
    FTask.ClearDest = FTask.UseChanged || FTask.ResetChanged;
    if (FTask.ClearDest)
      SetSyncMode(0);
  }
  BuModeCB->setCurrentIndex(index);
}

// Index 3 sets UseChanged and ResetChanged, index 2 only the first, index 1 only the second and
// index 0 neither. Every index but 0 also sets ClearDest.
void TBackupForm::BuModeCBChanged(int index)
{
  SetBox(UseChangedCB, index == 2 || index == 3);
  SetBox(ResetChangedCB, index == 1 || index == 3);
  FTask.ClearDest = index != 0;
  UpdateSettingsView();
  MarkChanged();
}

// Applies the consequences of a new method or a changed set of sources. Mode combo and flags are
// settled first, because the view updates at the end read them. It marks the task as changed in
// every case.
void TBackupForm::MethodChanged()
{
  // If the sources do not suit the method, it falls back to one that keeps drives apart, within
  // the same group: archives stay archives and copies stay copies.
  if (!CheckMethodSources(QString(), QString(), -1)) {
    FTask.DestMode = DestModes::IsZipMode(FTask.DestMode) ? DestModes::ZipPerDriveAndSubDir : DestModes::SeparateDrives;
    ShowDestMode();
  }
  const int mode = FTask.DestMode;
  const bool zip = DestModes::IsZipMode(mode);
  // Archives, and several sources in one directory, leave no choice of mode: the combo is fixed at
  // index 1 for archives and at 0 otherwise, and synchronisation is off.
  if (zip || (mode == DestModes::OneDirectory && FTask.Entries.Count() > 1)) {
    SetSyncMode(0);
    BuModeCB->setCurrentIndex(zip ? 1 : 0);
    FTask.ClearDest = zip;
    BuModeCB->setEnabled(false);
  } else {
    // A mode the user chose stays while the combo was open to him; one that
    // an archive method forced goes back to "Update".
    if (!BuModeCB->isEnabled()) {
      BuModeCB->setCurrentIndex(0);
      FTask.ClearDest = false;
    }
    BuModeCB->setEnabled(true);
  }
  const bool junctions = (mode == DestModes::SeparateDrives || mode == DestModes::ZipPerDriveAndSubDir) && !FTask.BuFtp;
  cbFollowJunction->setEnabled(junctions);
  if (!junctions)
    SetBox(cbFollowJunction, false);
  // This comparison and the next rely on the numeric order of the methods, so inserting or
  // renumbering one changes which options are cleared.
  if (mode > DestModes::OneZip)
    SetBox(KeepBakCB, false);
  if (mode > DestModes::ByRootDirectory)
    SetBox(KeepSyncCB, false);
  UpdateSettingsView();
  UpdateDestinationView();
  MarkChanged();
}

void TBackupForm::UpdateLogLink()
{
  FDest->SetLogMode(_("Log: ") + GetLogModeText(FTask.TaskProtMode));
}

// Refreshes everything that depends on the settings, and corrects the task where an option no
// longer fits. It does not mark the task as changed, since it also runs while a task is loaded.
void TBackupForm::UpdateSettingsView()
{
  const int mode = FTask.DestMode;
  const bool zip = DestModes::IsZipMode(mode);
  // Offered only if all sources share one volume and the first one is on Btrfs. The test for an
  // empty list comes before Entries[0] is read.
  const bool vss = SourcesOnOneVolume(FTask) && !FTask.Entries.IsEmpty()
                   && GetFileSystem(FTask.Entries[0].SPath) == TFileSystem::fsBTRFS;
  cbUseVss->setEnabled(vss);
  if (!vss)
    SetBox(cbUseVss, false);
  UpdateLogLink();
  // Sets the coarse state first. UpdateEncryptionControls must follow, as it narrows the password
  // controls again when encryption is off or no fixed password is used.
  for (QWidget* w : {static_cast<QWidget*>(cbEncrypt), static_cast<QWidget*>(cbFixPwd),
                     static_cast<QWidget*>(btnCryptPassword), static_cast<QWidget*>(pnEncrypt)})
    w->setEnabled(!FTask.CopySummary);
  UpdateEncryptionControls();
  pnZip->setVisible(zip);
  cbCreationTime->setEnabled(!zip);
  if (zip) {
    const QScopedValueRollback busy(FUpdateBusy, true);
    if (mode == DestModes::ZipPerRootDir) {
      // The user's name is saved before the generated one replaces it. Once a generated name is in
      // place, it is not taken for the user's.
      if (!FTask.ZipName.startsWith(u'<'))
        FTask.UserZipName = FTask.ZipName;
      // Only the part from the first "-" is kept behind the generated prefix: from docs-%date% it
      // takes -%date%. Without a "-", indexOf gives -1, qMax turns it into 0 and the whole name is
      // appended.
      if (!FTask.ZipName.startsWith(RootDirectoryText()))
        FTask.ZipName = RootDirectoryText() + FTask.UserZipName.mid(qMax(0, int(FTask.UserZipName.indexOf(u'-'))));
      edZipName->setEnabled(false);
      btZipPh->setEnabled(false);
    } else {
      // Leaving the per-root method brings back the user's name in place of the generated one.
      if (FTask.ZipName.startsWith(u'<'))
        FTask.ZipName = FTask.UserZipName;
      edZipName->setEnabled(true);
      btZipPh->setEnabled(true);
    }
    edZipName->setText(FTask.ZipName);
  }
  UpdateOptionControls();
  UpdateProcessingControls();
  // True if the combo, and not the two boxes, determines UseChanged and ResetChanged. The boxes
  // are then locked so that they cannot contradict it.
  const bool modeCleared = BuModeCB->currentIndex() != 0 && !zip;
  UseChangedCB->setEnabled(!modeCleared);
  ResetChangedCB->setEnabled(!modeCleared);
  ResetChangedCB->setVisible(modeCleared || FTask.UseChanged || zip);
  cbArchFile->setVisible(!modeCleared && !zip);
  DstBtn->setVisible(!modeCleared && !FTask.UseChanged && !zip);
  UpdateTaskCaption();
}

void TBackupForm::cbSourceDeleteClick()
{
  // The user's click on a visible box: its questions are asked.
  FSyncPage->SetSourceDelete(cbSourceDelete->isChecked(), true);
  // Read back from the task, because a declined question can leave the option off and the page may
  // also have changed Verify.
  cbSourceDelete->setChecked(FTask.SourceDelete);
  cbVerify->setChecked(FTask.Verify);
}

// Enables options by method, mode and destination, and clears those that become unavailable, so
// that a greyed box never leaves its option active in the task.
void TBackupForm::UpdateOptionControls()
{
  const int mode = FTask.DestMode;
  const bool zip = DestModes::IsZipMode(mode);
  const bool localFiles = !FTask.BuFtp && !zip;
  const bool update = BuModeCB->currentIndex() == 0;
  // Old copies can be kept only in mode "Update" and with the listed methods. One common directory
  // qualifies with at most one source.
  const bool keepAllowed = update
                           && (mode == DestModes::SeparateDrives || mode == DestModes::FullPath
                               || mode == DestModes::ByRootDirectory
                               || (mode == DestModes::OneDirectory && FTask.Entries.Count() <= 1));
  for (QGroupBox* group : {gbSecure, static_cast<QGroupBox*>(paSync)})
    group->setEnabled(keepAllowed);
  cbZipCompress->setVisible(!zip && FTask.Compress);
  gbOther->setEnabled(!FTask.BuFtp);
  cbVerify->setEnabled(true);
  paDriveId->setEnabled(true);
  paDriveId->setVisible(mode == DestModes::SeparateDrives || mode == DestModes::ZipPerDriveAndSubDir);
  // Extended attributes and permissions need a plain local copy on a file system that stores them.
  // CopySummary also excludes encryption and compression, attributes only compression.
  const bool metadata = localFiles && KeepsMetadata(FTask.TargetType);
  cbCopySummary->setEnabled(metadata && !FTask.Encrypt && !FTask.Compress);
  cbXattrs->setEnabled(metadata && !FTask.Compress);
  cbCopyPerms->setEnabled(metadata);
  for (QCheckBox* box : {cbCopySummary, cbXattrs, cbCopyPerms})
    if (!box->isEnabled())
      SetBox(box, false);
  // The two options exclude each other, and UseVss wins: the box is locked and the option cleared.
  cbSourceDelete->setEnabled(!FTask.UseVss);
  if (FTask.UseVss)
    FTask.SourceDelete = false;
  // The synchronisation group may have switched them.
  cbSourceDelete->setChecked(FTask.SourceDelete);
  cbVerify->setChecked(FTask.Verify);
  cbCreationTime->setEnabled(localFiles);
  if (!localFiles)
    SetBox(cbCreationTime, false);
  cbNoAttributes->setVisible(localFiles);
  // Besides the cases above, a single local archive qualifies if it is not split into parts, that
  // is with MaxZipSize 0.
  const bool keepBak = keepAllowed || (mode == DestModes::OneZip && FTask.MaxZipSize == 0 && !FTask.BuFtp);
  KeepBakCB->setEnabled(keepBak);
  if (!keepBak)
    SetBox(KeepBakCB, false);
  // Settled before SyncRecycle is judged below, since keeping synchronised files and moving them
  // to the trash exclude each other.
  KeepSyncCB->setEnabled(keepAllowed && FTask.SyncMode != 0);
  if (!KeepSyncCB->isEnabled())
    SetBox(KeepSyncCB, false);
  // The trash works on every local file system; the rule only needs a
  // synchronisation that deletes.
  if (FTask.BuFtp || FTask.SyncMode == 0 || FTask.KeepSync)
    FTask.SyncRecycle = false;
  BakNameBtn->setEnabled(KeepBakCB->isEnabled() && FTask.KeepBak);
  SyncNameBtn->setEnabled(KeepSyncCB->isEnabled() && FTask.KeepSync);
}

void TBackupForm::UpdateProcessingControls()
{
  const bool zip = DestModes::IsZipMode(FTask.DestMode);
  pnEncrypt->setVisible(FTask.Encrypt);
  cbEncNames->setEnabled(zip);
  // An archive has no separate choice of compression per file, so the option is cleared before the
  // rules below read it.
  if (zip)
    SetBox(cbZipCompress, false);
  if (zip) {
    // An encrypted archive is also compressed: the box is ticked and locked until encryption is
    // switched off.
    cbCompress->setEnabled(!FTask.Encrypt);
    if (FTask.Encrypt)
      SetBox(cbCompress, true);
  } else {
    // For single files the lock applies only while ZipCompress and Encrypt are both on. With
    // either one off, compression can be toggled.
    cbCompress->setEnabled(!(FTask.ZipCompress && FTask.Encrypt));
  }
  // The list of excluded types appears only where compression is a free choice. For an encrypted
  // archive Compress is on but its box is locked, so the list stays hidden.
  const bool types = FTask.Compress && cbCompress->isEnabled();
  lblNoComp->setVisible(types);
  edNoComp->setVisible(types);
  btNoComp->setVisible(types);
  cbZipCompress->setVisible(!zip && FTask.Compress);
}

void TBackupForm::UpdateEncryptionControls()
{
  cbFixPwd->setEnabled(FTask.Encrypt && !FTask.CopySummary);
  if (FTask.Encrypt) {
    // A password can be entered in advance only if it is to be stored with the task, so the button
    // follows FixPwd.
    btnCryptPassword->setEnabled(FTask.FixPwd);
  } else {
    // Without encryption a fixed password has no use, so the option is cleared as well as
    // disabled.
    SetBox(cbFixPwd, false);
    btnCryptPassword->setEnabled(false);
  }
  // The same conditions as for cbCopySummary in UpdateOptionControls. Both places set the box, so
  // a changed rule must be changed in both or the result depends on which ran last.
  const bool summary = !FTask.BuFtp && KeepsMetadata(FTask.TargetType) && !FTask.Encrypt && !FTask.Compress
                       && !DestModes::IsZipMode(FTask.DestMode);
  cbCopySummary->setEnabled(summary);
  if (!summary)
    SetBox(cbCopySummary, false);
}
