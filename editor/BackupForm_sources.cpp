// The source list of the editor: adding folders and files with the overlap
// rules, replacing, ordering, sorting and the availability of entries.
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "backup/SourceDirs.h"
#include "backup/TaskChecks.h"
#include "editor/ToolsPanel.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/pages/EntryRemoval.h"
#include "editor/pages/TaskPage.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramState.h"
#include "foundation/StringList.h"
#include "foundation/Translation.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The folder of an entry as it stands now, with the volume label it has
// when it lies on a removable drive.
struct TNewSource {
  // The path as given, with forward slashes and its placeholders still unexpanded; it becomes the
  // entry's VPath, while Expanded becomes SPath and is what the checks work on.
  QString Path;
  QString Expanded;
  // Stays empty for a drive that is not removable, and for a removable one whose label could not
  // be read.
  QString Label;
  int Kind = 0;
};

TNewSource NewSource(const QString& path)
{
  TNewSource s;
  s.Path = QDir::fromNativeSeparators(path);
  s.Expanded = ExpandPathPlaceholders(s.Path);
  s.Kind = GetDriveKind(s.Expanded);
  QString label;
  if (s.Kind == TDriveKind::Removable && GetVolumeLabel(s.Expanded, label))
    s.Label = label;
  return s;
}

}  // namespace

// Builds an unattached list item, so the caller owns it: RefillSourceList hands it to the list,
// RenewItem copies from it and deletes it.
QListWidgetItem* TBackupForm::NewItem(const TExtensionList& entry) const
{
  auto* item = new QListWidgetItem(GetEntryText(entry));
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
  // Without the enabled flag Qt greys the row and the user can neither pick nor tick it, though
  // code can still make it current.
  if (entry.IsAvailable)
    flags |= Qt::ItemIsEnabled;
  item->setFlags(flags);
  item->setCheckState(entry.Selected ? Qt::Checked : Qt::Unchecked);
  item->setToolTip(entry.IsAvailable ? entry.SPath : SafeFormat(_("Not available: %s"), {entry.SPath}));
  return item;
}

// Rebuilds the rows so that row i stands for entry i, which the index-based methods here rely on.
// The current row is restored by number, not by entry, so a caller that has added, moved or
// removed entries must select the right one afterwards.
void TBackupForm::RefillSourceList()
{
  const QScopedValueRollback busy(FUpdateBusy, true);
  const int row = SelectedDirBox->currentRow();
  SelectedDirBox->clear();
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    SelectedDirBox->addItem(NewItem(FTask.Entries[i]));
  if (row >= 0 && row < SelectedDirBox->count())
    SelectedDirBox->setCurrentRow(row);
  UpdateReplaceMenu();
}

// Rewrites the row in place, so the current row survives, unlike with a refill. FUpdateBusy is
// raised because setting the text, flags and check state makes the list emit change signals, as a
// user's tick would.
void TBackupForm::RenewItem(int index)
{
  const QScopedValueRollback busy(FUpdateBusy, true);
  QListWidgetItem* fresh = NewItem(FTask.Entries[index]);
  QListWidgetItem* item = SelectedDirBox->item(index);
  item->setText(fresh->text());
  item->setFlags(fresh->flags());
  item->setCheckState(fresh->checkState());
  item->setToolTip(fresh->toolTip());
  delete fresh;
}

int TBackupForm::SelectedIndex() const
{
  return SelectedDirBox->currentRow();
}

// An index of -1 clears the selection. The explicit ShowSelectedEntry is needed because Qt reports
// no row change when the number stays the same, even if another entry now stands in that row.
void TBackupForm::SelectEntry(int index)
{
  SelectedDirBox->setCurrentRow(index);
  ShowSelectedEntry();
}

void TBackupForm::SelectFirstAvailableDir()
{
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    if (FTask.Entries[i].IsAvailable) {
      SelectEntry(i);
      return;
    }
  SelectEntry(-1);
}

// Hands the selected index to the pages before they redraw; it is -1 when nothing is selected, so
// a page must cope with that.
void TBackupForm::ShowSelectedEntry()
{
  const QScopedValueRollback busy(FUpdateBusy, true);
  for (TTaskPage* page : FPages) {
    page->SetEntryIndex(SelectedIndex());
    page->ShowTask();
  }
  UpdateFileTotals();
  SyncShellTree();
}

void TBackupForm::RunToolsCommand(TToolsCommand command)
{
  switch (command) {
  case TToolsCommand::AddSelected: {
    const QStringList folders = FTools->SelectedFolders();
    if (folders.size() > 1) {
      // The field only counts them: each folder is offered and added by itself.
      TStringList paths;
      // The 1 is the initial mark of each folder; after the dialog, bit 0 is read back and the
      // folders that still have it are added.
      for (const QString& folder : folders)
        paths.Add(folder, 1);
      const QPoint corner = FTools->ScreenCorner(command, Qt::BottomRightCorner) + QPoint(20, 10);
      if (SelectListEntries(corner, _("Add selected directories to task"),
                            _("All selected items will be added to the list of the directories to be backed-up"),
                            _("Directories:"), paths))
        for (int i = 0; i < paths.Count(); ++i)
          if (paths.Objects(i).toInt() & 1)
            AddDirEntry(paths.Strings(i), TSubDirMode::sdmNormal);
      // Runs whether the dialog was confirmed or cancelled, so the tree does not keep its multiple
      // selection.
      FTools->ClearSelection();
    } else if (!FTools->FolderText().isEmpty()) {
      AddDirEntry(FTools->FolderText(), TSubDirMode::sdmNormal);
    }
    pcSelection->setCurrentIndex(0);
    break;
  }
  case TToolsCommand::ChooseFolder: {
    const QString dir = ChooseDir(_("Select directory to be backed up"),
                                  GetExistingDir(ExpandPathPlaceholders(FTools->FolderText()), DocFolder));
    // The folder field and the tabs change only once the entry is really in the list; a refused
    // check or a declined overlap question leaves them as they were.
    if (!dir.isEmpty() && AddDirEntry(ExcludeTrailingPathDelimiter(dir), TSubDirMode::sdmNormal) >= 0) {
      FTools->SetFolderText(dir);
      pcMain->setCurrentIndex(0);
      pcSelection->setCurrentIndex(0);
    }
    break;
  }
  case TToolsCommand::AddFiles: {
    const QString start = GetExistingDir(ExpandPathPlaceholders(FTools->FolderText()), DocFolder);
    const QStringList files = ChooseSourceFiles(_("Select files to be backed up"), start);
    if (!files.isEmpty())
      AddFileEntries(files);
    break;
  }
  }
}

void TBackupForm::SyncShellTree()
{
  const int index = SelectedIndex();
  if (index < 0 || !QDir(FTask.Entries[index].SPath).exists())
    return;
  FTools->ShowFolder(FTask.Entries[index].SPath);
}

// The menu follows what the list holds: with two available entries and one missing, all three
// actions are enabled; with an empty list, none is.
void TBackupForm::UpdateReplaceMenu()
{
  bool available = false;
  bool missing = false;
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    (FTask.Entries[i].IsAvailable ? available : missing) = true;
  pmiReplace->setEnabled(available);
  pmiReplDir->setEnabled(missing);
  pmiRemove->setEnabled(missing);
}

// Returns true when the user wants the folder in spite of the overlap. Entries are numbered from 1
// in the question, so index 0 is shown as entry 1.
bool TBackupForm::AskOverlap(const QString& expanded, int index)
{
  const QString question =
      SafeFormat(_("Overlapping directories:\r\n%s\r\noverlaps existing entry %u:\r\n%s\r\n=> Add directory anyway?"),
                 {expanded, index + 1, FTask.Entries[index].SPath});
  return ConfirmMessageAt(FTools->ScreenCorner(TToolsCommand::AddSelected, Qt::BottomLeftCorner, QPoint(0, 20)), question, TMsgDlgBtn::mbYes,
                          TDefaultMonitor::dmActiveForm);
}

// A source that holds the destination or lies in it would back up its own backups.
static bool RefuseDestinationOverlap(const TBackupTask& task, const TExtensionList& entry)
{
  // An FTP destination or an empty one has no local folder to compare with, so the test passes.
  if (task.BuFtp || task.Destination.isEmpty() || !SourceOverlapsDestination(entry, task.Destination))
    return false;
  ErrorMessage(_("Overlapping of source and destination directories is not allowed!"));
  return true;
}

// Returns the final index of the new entry, or -1 when a check or the user refuses it. All
// refusals come before Entries.Add, so the task is untouched on -1.
int TBackupForm::AddDirEntry(const QString& path, TSubDirMode subDirMode)
{
  const TNewSource source = NewSource(path);
  // No existing entry is being replaced, hence -1 here and in the overlap search; ReplaceDirEntry
  // passes its own index instead.
  if (!CheckMethodSources(source.Expanded, source.Label, -1))
    return -1;
  TExtensionList entry(FTask.NewPeriod, subDirMode);
  entry.VPath = source.Path;
  entry.SPath = source.Expanded;
  entry.IsAvailable = source.Kind != TDriveKind::Unavailable;
  entry.VName = source.Label;
  if (RefuseDestinationOverlap(FTask, entry))
    return -1;
  const int overlap = FindOverlappingEntry(source.Expanded, subDirMode == TSubDirMode::sdmNormal, -1);
  if (overlap >= 0 && !AskOverlap(source.Expanded, overlap))
    return -1;
  // The folder test is skipped for an unavailable drive, so a source on a drive that is not
  // attached can still be listed.
  if (entry.IsAvailable && !QFileInfo(entry.SPath).isDir()) {
    ErrorMessage(SafeFormat(_("Directory \"%s\" not found!"), {source.Expanded}));
    return -1;
  }
  const int selected = SelectedIndex();
  // The entry goes right after the selected one: with row 2 selected it gets index 3. With nothing
  // selected, an available entry goes to the end (index 4 after four entries) and an unavailable
  // one to the top.
  const int index = selected < 0 ? (entry.IsAvailable ? FTask.Entries.Count() : 0) : selected + 1;
  FTask.Entries.Add(std::move(entry));
  FTask.Entries.Move(FTask.Entries.Count() - 1, index);
  // Sorting may carry the entry elsewhere, so it is remembered by address and looked up again
  // below. This works only as long as Entries.Move leaves the entries' addresses alone.
  const TExtensionList* added = &FTask.Entries[index];
  if (FSortDirs)
    SortEntries();
  RefillSourceList();
  int shown = index;
  for (int i = 0; i < FTask.Entries.Count(); ++i)
    if (&FTask.Entries[i] == added)
      shown = i;
  // Counted on the scanner's thread; the line fills in when the count is in.
  if (FTask.Entries[shown].IsAvailable)
    ScanDirEntry(shown);
  // An unavailable entry is not selected; the former selection is kept instead. With row 2
  // selected, a new entry at 3 leaves it at 2, while one sorted to 0 pushes it to 3.
  if (FTask.Entries[shown].IsAvailable) {
    SelectEntry(shown);
    FLastIndex = shown;
  } else if (selected >= 0) {
    SelectEntry(selected < shown ? selected : selected + 1);
  }
  UpdateReplaceMenu();
  MethodChanged();
  SetEditStatus(TEditStatus::esChanged);
  return shown;
}

void TBackupForm::AddFileEntries(const QStringList& files)
{
  // files.first() below needs at least one element.
  if (files.isEmpty())
    return;
  // The folder of the first file stands for the whole choice, since the filter below keeps bare
  // names. For C:/Docs/a.txt and C:/Docs/b.txt the entry is C:/Docs and the filter "a.txt|b.txt".
  if (AddDirEntry(QFileInfo(files.first()).absolutePath(), TSubDirMode::sdmFiles) < 0)
    return;
  TExtensionList& entry = FTask.Entries[SelectedIndex()];
  // Every first-level subfolder tagged: the entry is its chosen files only.
  entry.DirMask = QStringList{QStringLiteral("*")};
  QStringList names;
  for (const QString& f : files)
    names << QFileInfo(f).fileName();
  entry.FFilter.SetMode(TFilterMode::fmInclude);
  entry.FFilter.SetRegular(false);
  entry.FFilter.SetFilter(names.join(u'|'));
  // The count of the whole folder is replaced by one of the chosen files.
  ScanDirEntry(SelectedIndex());
  RenewItem(SelectedIndex());
  // AddDirEntry showed the entry before its mask and filter were set, so the pages are filled
  // again.
  ShowSelectedEntry();
}

bool TBackupForm::ReplaceDirEntry(int index, const QString& newPath)
{
  pcSelection->setCurrentIndex(0);
  // With nothing selected (-1) the first entry is replaced; an empty list then fails the range
  // test.
  index = qMax(index, 0);
  if (index >= FTask.Entries.Count())
    return false;
  const TNewSource source = NewSource(newPath);
  if (!CheckMethodSources(source.Expanded, source.Label, index))
    return false;
  // The replacement is tried on a copy: a failure keeps the entry whole,
  // its type lists included.
  TExtensionList candidate = FTask.Entries[index];
  candidate.Clear();
  candidate.VPath = source.Path;
  candidate.SPath = source.Expanded;
  candidate.VName = source.Label;
  candidate.IsAvailable = source.Kind != TDriveKind::Unavailable;
  if (RefuseDestinationOverlap(FTask, candidate))
    return false;
  // Passing the index leaves the entry being replaced out of the search, as it is about to give up
  // its old folder.
  const int overlap = FindOverlappingEntry(source.Expanded, true, index);
  if (overlap >= 0 && !AskOverlap(source.Expanded, overlap))
    return false;
  // Stricter than adding: a replacement must exist now, so an unavailable drive is refused too.
  if (!candidate.IsAvailable || !QFileInfo(candidate.SPath).isDir()) {
    ErrorMessage(SafeFormat(_("Directory \"%s\" not found!"), {source.Expanded}));
    return false;
  }
  candidate.Selected = true;
  candidate.DoUpdate = true;
  // The task changes only here, after the last check that can fail. The scan and the row must
  // follow, as both read the entry by index.
  FTask.Entries[index] = candidate;
  ScanDirEntry(index);
  RenewItem(index);
  UpdateReplaceMenu();
  SelectEntry(index);
  SetEditStatus(TEditStatus::esChanged);
  return true;
}

void TBackupForm::RemoveDirEntry(int index)
{
  if (index < 0 || index >= FTask.Entries.Count())
    return;
  const QPoint corner = RemBtn->mapToGlobal(QPoint(0, 0));
  const TExtensionList& entry = FTask.Entries[index];
  // Deleting the backed-up files is offered only where it cannot reach other entries' files.
  const TEntryBackup backup = FindEntryBackup(FTask, entry);
  bool deleteFiles = false;
  if (backup.Offer) {
    // Cancel keeps everything, Yes removes the entry with its backed-up files, and any other
    // answer removes the entry alone.
    const TModalResult answer = ConfirmRemoveDirectory(corner, entry.SPath, backup.Dir);
    if (answer == TModalResult::mrCancel)
      return;
    deleteFiles = answer == TModalResult::mrYes;
  } else if (!ConfirmMessageAt(corner, RemBtn->toolTip() + QStringLiteral("?"), TMsgDlgBtn::mbYes,
                               TDefaultMonitor::dmActiveForm)) {
    return;
  }
  // This takes the entry out of the task, so the reference taken above must not be used from here
  // on.
  const TEntryBackupDeletion deletion =
      RemoveSourceEntry(FTask, index, deleteFiles, AskPassword, ConfirmServerCertificate);
  if (!deletion.Message.isEmpty()) {
    const QPoint below = RemBtn->mapToGlobal(QPoint(RemBtn->width(), RemBtn->height()));
    if (deletion.Done)
      InfoMessageAt(below, deletion.Message, TDefaultMonitor::dmActiveForm);
    else
      ErrorMessageAt(below, deletion.Message, TDefaultMonitor::dmActiveForm);
  }
  RefillSourceList();
  // The entry that moved up into the gap is selected, or the new last one: removing index 4 of
  // five gives 3. Removing the sole entry gives -1, which clears the selection.
  const int next = qMin(index, FTask.Entries.Count() - 1);
  if (next >= 0 && !FTask.Entries[next].IsAvailable)
    SelectFirstAvailableDir();
  else
    SelectEntry(next);
  UpdateReplaceMenu();
  MethodChanged();
  SetEditStatus(TEditStatus::esChanged);
}

void TBackupForm::RemoveUnavailableDirs()
{
  const int selected = SelectedIndex();
  if (RemoveUnavailableEntries(FTask) == 0)
    return;
  RefillSourceList();
  // The row number is kept but cut to the shorter list: row 4 with two entries left becomes 1, and
  // an emptied list gives -1.
  SelectEntry(qMin(selected < 0 ? 0 : selected, FTask.Entries.Count() - 1));
  UpdateReplaceMenu();
  MethodChanged();
  SetEditStatus(TEditStatus::esChanged);
}

// Tests each entry anew and redraws its row, so the greying and tooltip follow drives that come
// and go.
void TBackupForm::CheckDirAvailability()
{
  const bool single = FTask.Entries.Count() == 1;
  const bool before = single && FTask.Entries[0].IsAvailable;
  TSourceDirOptions options;
  options.NoVolCheck = FTask.NoVolCheck;
  options.DestMode = FTask.DestMode;
  for (int i = 0; i < FTask.Entries.Count(); ++i) {
    TExtensionList& e = FTask.Entries[i];
    TSourceDir dir;
    // The readability tests go to the folder the resolver found, dir.Dir, and not to the stored
    // SPath.
    e.IsAvailable = ResolveSourceDir(e.SPath, e.VName, false, options, dir) == TSourceDirResult::Success
                    && QFileInfo(dir.Dir).isDir() && QFileInfo(dir.Dir).isReadable();
    if (i < SelectedDirBox->count())
      RenewItem(i);
  }
  UpdateReplaceMenu();
  // The pages are redrawn only for a sole entry whose state has flipped; in longer lists just the
  // rows and the menu are updated.
  if (single && before != FTask.Entries[0].IsAvailable)
    ShowSelectedEntry();
}

// Keeps the form's flag, the task's flag and the button in step. It does not sort; SortEntries has
// to be called for that.
bool TBackupForm::SetSortDirs(bool value)
{
  FSortDirs = value;
  FTask.SortDirs = value;
  SortBtn->setChecked(value);
  return value;
}

void TBackupForm::MoveEntry(int delta)
{
  if (FTask.Entries.Count() < 2)
    return;
  // An order made by hand would be undone by the next sorted insertion, so sorting is switched
  // off.
  SetSortDirs(false);
  const int from = SelectedIndex();
  const int to = from + delta;
  if (from < 0 || to < 0 || to >= FTask.Entries.Count())
    return;
  FTask.Entries.Move(from, to);
  // A step of one swaps two neighbours, so FLastIndex follows its entry: moving 2 to 3 turns 2
  // into 3 and 3 into 2.
  if (FLastIndex == from)
    FLastIndex = to;
  else if (FLastIndex == to)
    FLastIndex = from;
  RefillSourceList();
  SelectEntry(to);
  SetEditStatus(TEditStatus::esChanged);
}

void TBackupForm::SortEntries()
{
  // A stable selection sort by the shown text keeps entries' addresses.
  const int n = FTask.Entries.Count();
  // Move shifts the entries between i and least down by one instead of swapping, and the strict
  // comparison takes the first of equal texts. So "Docs", "docs", "Art" becomes "Art", "Docs",
  // "docs"; a swap would have reversed the last two. The list rows are not touched, so the caller
  // refills them.
  for (int i = 0; i < n; ++i) {
    int least = i;
    for (int j = i + 1; j < n; ++j)
      if (GetEntryText(FTask.Entries[j]).compare(GetEntryText(FTask.Entries[least]), Qt::CaseInsensitive) < 0)
        least = j;
    if (least != i)
      FTask.Entries.Move(least, i);
  }
}
