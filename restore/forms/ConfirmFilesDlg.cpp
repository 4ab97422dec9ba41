/*
 * Shows the files or folders that a restore or a cleanup is about to handle and lets the user
 * choose among them before answering Yes or No. Execute fills a folder tree and a file list from
 * the caller's transfer list; for folder cleanup only the flat list is used. Ticks are written to
 * the caller's list at once, and tree states and totals are then worked out from it. FUpdating
 * marks changes made by the code, so that the change handlers ignore them. The list is borrowed
 * for the time of Execute only.
 */
#include "restore/forms/ConfirmFilesDlg.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "restore/TnFileList.h"
#include "transfer/FileErrors.h"
#include "ui/DialogKit.h"
#include "ui/JobThread.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Section of the ini file from which Init reads the viewer and the compare program.
const QString Utilities = QStringLiteral("Utilities");
// Lines of lvFiles use the same role for the plain list index, without the added one. Mixing the
// two up shifts a selection by one entry.
constexpr int IndexRole = Qt::UserRole;       // list index + 1 (0: no entry of its own)
constexpr int NameRole = Qt::UserRole + 1;    // a node's folder name without its counts
// Number of files directly in a node's folder, without those of its subfolders; BuildTree stores
// it for the count texts.
constexpr int OwnCountRole = Qt::UserRole + 2;

// A file line that sorts by what its column shows.
class TFileLine : public QTreeWidgetItem {
public:
  // Time and size are kept as values because their texts sort wrongly: as text, "10 KB" comes
  // before "9 KB".
  TFileLine(const TFileTransferInfo& info, qint64 size) : FTime(info.FTimeStamp), FSize(size) {}
  bool operator<(const QTreeWidgetItem& other) const override
  {
    // The cast holds because AddFileLine, the one place that fills lvFiles, creates TFileLine
    // items. An item of another type in that list would break it.
    const auto& o = static_cast<const TFileLine&>(other);
    switch (treeWidget() ? treeWidget()->sortColumn() : 0) {
      case 1: return FTime < o.FTime;
      case 2: return FSize < o.FSize;
      default: return text(0).compare(o.text(0), Qt::CaseInsensitive) < 0;
    }
  }

private:
  TDateTime FTime;
  qint64 FSize;
};

QRegularExpression SearchMask(const QString& text)
{
  // A text without wildcards is searched anywhere in the name: "abc" becomes "*abc*". With a
  // wildcard the mask has to fit the whole name, so "a*" finds only names that begin with a.
  const QString mask = text.contains(u'*') || text.contains(u'?') ? text : u'*' + text + u'*';
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                            QRegularExpression::CaseInsensitiveOption);
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

TConfirmFiles::TConfirmFiles(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ConfirmFiles"));
  setSizeGripEnabled(true);
  // OpenFile and CompareFile start programs through these two members. A detached program keeps
  // running after the dialog is closed.
  StartProgram = [](const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
  };
  OpenWithDesktop = [](const QString& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

  lblDir = new QLabel(this);
  lblBase = new QLabel(this);
  lblBase->setStyleSheet(QStringLiteral("color: #1a8a1a; font-weight: bold"));
  lblDest = new QLabel(this);
  lblDest->setStyleSheet(QStringLiteral("color: #2a5ad8; font-weight: bold"));
  for (QLabel* l : {lblBase, lblDest})
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);

  tvFiles = new QTreeWidget(this);
  tvFiles->setObjectName(QStringLiteral("tvFiles"));
  tvFiles->setHeaderHidden(true);
  lvFiles = new QTreeWidget(this);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setHeaderLabels({_("Name"), _("Date"), _("Size")});
  lvFiles->setSortingEnabled(true);
  lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvFiles->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lvFiles->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  // The name column takes the spare width; with the last section stretching as well, the size
  // column would compete for it.
  lvFiles->header()->setStretchLastSection(false);
  lvFiles->setMinimumWidth(380);
  auto* splitter = new QSplitter(this);
  splitter->addWidget(tvFiles);
  splitter->addWidget(lvFiles);
  splitter->setChildrenCollapsible(false);

  bbExpand = Button(_("Show all directories"), "bbExpand", this);
  bbCollaps = Button(_("Show only root directories"), "bbCollaps", this);
  btSelNone = Button(_("Deselect all"), "btSelNone", this);
  btSelAll = Button(_("Select all"), "btSelAll", this);
  auto* search = new QGroupBox(_("Search"), this);
  rbDir = new QRadioButton(_("Directory"), search);
  rbFile = new QRadioButton(_("File"), search);
  rbFile->setChecked(true);
  edSearch = new QLineEdit(search);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  btSearch = Button(_("Find"), "btSearch", search);
  btSearchNext = Button(_("Find next"), "btSearchNext", search);
  auto* searchLayout = new QGridLayout(search);
  searchLayout->addWidget(rbDir, 0, 0);
  searchLayout->addWidget(rbFile, 0, 1);
  searchLayout->addWidget(edSearch, 1, 0, 1, 2);
  searchLayout->addWidget(btSearch, 2, 0);
  searchLayout->addWidget(btSearchNext, 2, 1);

  lbCount = new QLabel(this);
  lbSize = new QLabel(this);
  lbSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblNotice = new QLabel(this);
  lblNotice->setWordWrap(true);
  lblConfirm = new QLabel(this);
  lblConfirm->setWordWrap(true);
  lblConfirm->setStyleSheet(QStringLiteral("color: #d02020; font-weight: bold"));
  OKBtn = Button(_("Yes"), "OKBtn", this);
  CancelBtn = Button(_("No"), "CancelBtn", this);

  auto* top = new QVBoxLayout;
  top->addWidget(lblDir);
  top->addWidget(lblBase);
  top->addWidget(lblDest);
  auto* leftButtons = new QGridLayout;
  leftButtons->addWidget(bbExpand, 0, 0);
  leftButtons->addWidget(bbCollaps, 1, 0);
  leftButtons->addWidget(btSelAll, 0, 1);
  leftButtons->addWidget(btSelNone, 1, 1);
  auto* left = new QVBoxLayout;
  left->addLayout(leftButtons);
  left->addWidget(search);
  auto* counts = new QHBoxLayout;
  counts->addWidget(lbCount);
  counts->addWidget(lbSize);
  auto* right = new QVBoxLayout;
  right->addLayout(counts);
  right->addWidget(lblNotice);
  right->addStretch();
  right->addWidget(lblConfirm);
  right->addLayout(KitButtonRow({OKBtn, CancelBtn}, CancelBtn));
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(left);
  bottom->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);
  layout->addLayout(bottom);

  pmFiles = new QMenu(this);
  itView = pmFiles->addAction(_("Show file"));
  itCompare = pmFiles->addAction(_("Compare file"));
  setMinimumSize(720, 440);
  resize(820, 540);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(bbExpand, &QPushButton::clicked, tvFiles, &QTreeWidget::expandAll);
  connect(bbCollaps, &QPushButton::clicked, this, [this] {
    tvFiles->collapseAll();
    // The roots are opened again after collapsing, so the first level of folders stays visible.
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
      tvFiles->topLevelItem(i)->setExpanded(true);
  });
  connect(btSelAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(btSelNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(btSearch, &QPushButton::clicked, this, [this] { Search(true); });
  connect(btSearchNext, &QPushButton::clicked, this, [this] { Search(false); });
  connect(edSearch, &QLineEdit::returnPressed, this, [this] { Search(true); });
  for (QRadioButton* rb : {rbDir, rbFile})
    connect(rb, &QRadioButton::clicked, this, [this] {
      // FindIndex counts tree nodes in a folder search and list entries in a file search, so a
      // position from one means nothing in the other.
      FindIndex = 0;
      edSearch->setFocus();
    });
  connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { ShowDirFiles(); });
  // Qt sends itemChanged for check states set by code as well as by the user. The handler
  // therefore returns at once while FUpdating is set; without that, each update of a parent would
  // start another round.
  connect(tvFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { TreeItemChanged(item); });
  connect(lvFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { FileItemChanged(item); });
  connect(lvFiles, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The menu appears only over a line and only if the request allows it. The line is made
    // current first, because ViewFile and CompareFile work on the current item.
    if (FRequest.Context == TContextMode::cmNone || !lvFiles->itemAt(pos))
      return;
    lvFiles->setCurrentItem(lvFiles->itemAt(pos));
    // Comparing needs both the full context mode and a compare program from the ini file.
    itCompare->setEnabled(FRequest.Context == TContextMode::cmAll && !CompProg.isEmpty());
    pmFiles->popup(lvFiles->viewport()->mapToGlobal(pos));
  });
  connect(itView, &QAction::triggered, this, [this] { ViewFile(); });
  connect(itCompare, &QAction::triggered, this, [this] { CompareFile(); });
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
}

TConfirmFiles::~TConfirmFiles() = default;

void TConfirmFiles::Init(const QString& iniName)
{
  // The first non-empty name wins and later calls change nothing. An empty viewer makes OpenFile
  // use the desktop's program, and an empty compare program turns comparing off.
  if (!FIniName.isEmpty() || iniName.isEmpty())
    return;
  FIniName = iniName;
  ViewProg = ReadIniString(iniName, Utilities, QStringLiteral("Viewer"), QString());
  CompProg = ReadIniString(iniName, Utilities, QStringLiteral("CompareProg"), QString());
  CompOpt = ReadIniString(iniName, Utilities, QStringLiteral("CompareOptions"), QString());
}

bool TConfirmFiles::Execute(const TConfirmRequest& request, TFileTransferList& list)
{
  // DirMode is the case where whole folders are deleted, and CleanMode covers both kinds of
  // cleanup. The other modes are treated as a restore.
  DirMode = request.Mode == TConfMode::cmCleanUpDirs;
  CleanMode = DirMode || request.Mode == TConfMode::cmCleanupFiles;
  const QString what = DirMode ? _("directories") : _("files");
  // With nothing to choose from, the user gets a message and the answer is No, before the list is
  // taken over or the window is touched.
  if (request.Count == 0) {
    InfoMessage(DirMode ? _("No matching directories found!") : _("No matching files found!"));
    return false;
  }
  // The request is copied, but the list is only pointed to: it must outlive this call. Selections
  // changed in it remain changed even if the user answers No.
  FRequest = request;
  FList = &list;
  FindIndex = 0;
  SelectCount = 0;
  FTempDir.reset();
  QString caption;
  if (CleanMode) {
    lblDir->setText(_("Root directory:"));
    caption = SafeFormat(_("Delete %s"), {what});
    lblDest->setText(DirMode || request.Dest.isEmpty() ? (DirMode ? _("Select directories:") : _("Select files:"))
                                                       : request.Dest);
    lblConfirm->setText(SafeFormat(_("Should all selected %s be deleted?"), {what}));
  } else {
    caption = _("Restore files");
    lblDir->setText(request.Mode == TConfMode::cmRestoreZip ? _("From zip archive:") : _("From directory:"));
    lblDest->setText(request.Dest);
    lblConfirm->setText(_("Should all selected files be restored?"));
  }
  if (!request.TaskName.isEmpty())
    caption += QStringLiteral(" [") + request.TaskName + QStringLiteral(" ]");
  setWindowTitle(caption);
  QStringList hints;
  for (const QString& line : {request.Age, request.Types, request.Filter})
    if (!line.isEmpty())
      hints << line;
  lblNotice->setText(hints.join(u'\n'));
  lblBase->setText(ExcludeTrailingPathDelimiter(request.Source));
  // set with each request, so a window kept from before a language switch follows it
  lvFiles->setHeaderLabels({_("Name"), _("Date"), DirMode ? QString() : _("Size")});
  tvFiles->setVisible(!DirMode);
  for (QWidget* w : std::initializer_list<QWidget*>{bbExpand, bbCollaps})
    w->setVisible(!DirMode);
  // In DirMode the hidden tree stays empty and lvFiles holds the folders themselves, one line
  // each.
  if (DirMode)
    ShowAllDirs();
  else
    BuildTree();
  UpdateCounts();
  // The focus starts on No, so a key pressed too early does not set off a deletion or a restore.
  CancelBtn->setFocus();
  // If the kit does not let the dialog show, exec is skipped and the answer counts as No.
  const bool ok = KitDialogMayShow(caption) && exec() == QDialog::Accepted;
  FUpdating = true;
  // The items refer to entries of the caller's list, so they are removed before FList is given up.
  // Handlers that run later stop at the null pointer.
  tvFiles->clear();
  lvFiles->clear();
  FUpdating = false;
  FList = nullptr;
  FTempDir.reset();
  return ok;
}

void TConfirmFiles::done(int result)
{
  // Yes with nothing selected is refused and the window stays open. SelectCount is current here
  // because UpdateCounts follows each change of the selection.
  if (result == QDialog::Accepted && SelectCount == 0) {
    ErrorMessage(SafeFormat(_("No %s selected!"), {DirMode ? _("directories") : _("files")}));
    return;
  }
  QDialog::done(result);
}

void TConfirmFiles::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

bool TConfirmFiles::IsDirEntry(int index) const
{
  // These entries divide the list: a folder's files are the entries after it up to the next folder
  // entry. With 0 "./a", 1 x, 2 y, 3 "./b", 4 z, the folder a owns 1 and 2, and b owns 4. An
  // ftEmpty entry ends such a section only if empty folders are shown.
  switch (FList->GetFileType(index)) {
    case TFileType::ftDir:
    case TFileType::ftRoot:
    case TFileType::ftSubRoot:
    case TFileType::ftTarget: return true;
    case TFileType::ftEmpty: return FRequest.ShowEmpty;
    default: return false;
  }
}

void TConfirmFiles::BuildTree()
{
  FUpdating = true;
  tvFiles->clear();
  int dirs = 0;
  for (int i = 0; i < FList->Count(); ++i)
    dirs += IsDirType(FList->GetFileType(i), FRequest.ShowEmpty) ? 1 : 0;
  // Above the limit the counts are left out, and TreeItemChanged then also refuses to switch a
  // folder that has subfolders.
  ShowCounts = dirs <= MaxCountedDirs;
  QTreeWidgetItem* root = nullptr;
  QHash<QString, QTreeWidgetItem*> nodes;
  // Returns the node for a relative path and creates missing levels on the way: "a/b" makes "/a"
  // and then "/a/b". A level made only as a step has index 0 until its own entry turns up in the
  // list.
  const auto nodeFor = [&](const QString& rel) {
    QTreeWidgetItem* node = root;
    QString path;
    for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
      path += u'/' + part;
      // The reference into the hash is used up before the next level is looked up, since a later
      // insertion can move the stored values.
      QTreeWidgetItem*& child = nodes[path];
      if (!child) {
        child = new QTreeWidgetItem(node);
        child->setData(0, NameRole, part);
        child->setData(0, IndexRole, 0);
        child->setData(0, OwnCountRole, 0);
      }
      node = child;
    }
    return node;
  };
  for (int i = 0; i < FList->Count(); ++i) {
    const TFileType type = FList->GetFileType(i);
    // An ftTarget entry opens a root only if none exists yet; after that it is handled like other
    // folder entries.
    if (type == TFileType::ftRoot || (type == TFileType::ftTarget && !root)) {
      root = new QTreeWidgetItem(tvFiles);
      root->setData(0, NameRole, FList->Strings(i));
      root->setData(0, IndexRole, 0);
      root->setData(0, OwnCountRole, 0);
      // The same relative path can occur under several roots, so the path table starts afresh with
      // each one. Otherwise folders of the second root would end up under the first.
      nodes.clear();
      continue;
    }
    if (!root || !IsDirType(type, FRequest.ShowEmpty))
      continue;
    const QString& name = FList->Strings(i);
    // Names beginning with "./" lie below the root and lose that prefix; other folder names stand
    // for the root itself.
    QTreeWidgetItem* node = name.startsWith(QStringLiteral("./")) ? nodeFor(name.mid(2)) : root;
    int files = 0;
    for (int j = i + 1; j < FList->Count() && !IsDirEntry(j); ++j)
      files += IsFileType(FList->GetFileType(j)) ? 1 : 0;
    // The added one keeps 0 free for nodes without an entry: the folder at list index 3 stores 4,
    // and readers subtract one again.
    node->setData(0, IndexRole, i + 1);
    node->setData(0, OwnCountRole, files);
  }
  // Counts "(own+below)" and the check states, children first.
  std::function<int(QTreeWidgetItem*)> finish = [&](QTreeWidgetItem* node) {
    // Children are finished first because both the count and the check state of a node are built
    // from theirs. A folder with 3 files of its own and 4 below shows "(3+4)" and hands 7 to its
    // parent; without subfolders it shows "(3)".
    int below = 0;
    for (int c = 0; c < node->childCount(); ++c)
      below += finish(node->child(c));
    const int own = node->data(0, OwnCountRole).toInt();
    QString text = node->data(0, NameRole).toString();
    if (ShowCounts)
      text += node->childCount() > 0 ? QStringLiteral(" (%1+%2)").arg(own).arg(below) : QStringLiteral(" (%1)").arg(own);
    node->setText(0, text);
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    UpdateNodeState(node);
    return own + below;
  };
  for (int i = 0; i < tvFiles->topLevelItemCount(); ++i) {
    finish(tvFiles->topLevelItem(i));
    tvFiles->topLevelItem(i)->setExpanded(true);
  }
  FUpdating = false;
  if (tvFiles->topLevelItemCount() > 0)
    tvFiles->setCurrentItem(tvFiles->topLevelItem(0));
  // The explicit call also covers a tree without roots, where no current item changes and the file
  // list still has to be emptied.
  ShowDirFiles();
}

void TConfirmFiles::AddFileLine(int index)
{
  const TFileTransferInfo& info = FList->FileTransferInfo(index);
  // UpdateCounts picks the size field by the same rule, so the total agrees with the sizes of the
  // lines.
  const qint64 size = CleanMode ? info.FSize : info.USize;
  auto* line = new TFileLine(info, size);
  line->setData(0, IndexRole, index);
  line->setText(0, FList->Strings(index));
  // An error entry shows only its text: it is given no date, no size and no check state, so the
  // user cannot select it.
  if (info.FType == TFileType::ftError) {
    line->setFirstColumnSpanned(true);
  } else {
    const QDateTime time = info.FromZip || CleanMode ? LocalQtFromDateTime(info.FTimeStamp)
                                                     : UtcQtFromDateTime(info.FTimeStamp).toLocalTime();
    line->setText(1, time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("???"));
    if (!DirMode)
      line->setText(2, FileSizeToStr(size, true));
    line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
    line->setCheckState(0, info.IsSelected ? Qt::Checked : Qt::Unchecked);
    if (!CleanMode && info.FType == TFileType::ftFile)
      line->setToolTip(0, _("Restore to: ") + info.FDest);
  }
  lvFiles->addTopLevelItem(line);
}

void TConfirmFiles::ShowDirFiles()
{
  if (DirMode || !FList)
    return;
  FUpdating = true;
  // Sorting is off while lines are added, so the list is ordered once at the end and not for each
  // line.
  lvFiles->setSortingEnabled(false);
  lvFiles->clear();
  const QTreeWidgetItem* node = tvFiles->currentItem();
  // The stored value is the folder's index plus one, which is also the index of the first entry
  // after it. Nodes without an entry give 0 and show no files.
  const int v = node ? node->data(0, IndexRole).toInt() : 0;
  if (v > 0) {
    if (FList->GetFileType(v) == TFileType::ftError)
      AddFileLine(v);
    else
      for (int i = v; i < FList->Count() && !IsDirEntry(i); ++i)
        if (IsFileType(FList->GetFileType(i)) || FList->GetFileType(i) == TFileType::ftError)
          AddFileLine(i);
  }
  lvFiles->setSortingEnabled(true);
  // Each newly shown folder starts sorted by name, whichever column was chosen for the previous
  // one.
  lvFiles->sortByColumn(0, Qt::AscendingOrder);
  FUpdating = false;
}

void TConfirmFiles::ShowAllDirs()
{
  FUpdating = true;
  lvFiles->clear();
  for (int i = 0; i < FList->Count(); ++i)
    if (IsDirType(FList->GetFileType(i), FRequest.ShowEmpty))
      AddFileLine(i);
  FUpdating = false;
}

// Returns 1 if all files directly in the folder are selected, 0 if none is and 2 for a mixture.
// With 3 files, 2 selected give 2. A folder without files has 0 of 0 and gives 1, because equality
// is tested first.
int TConfirmFiles::DirFilesState(int dirIndex) const
{
  int all = 0;
  int selected = 0;
  for (int i = dirIndex + 1; i < FList->Count() && !IsDirEntry(i); ++i)
    if (IsFileType(FList->GetFileType(i))) {
      ++all;
      selected += FList->GetSelected(i) ? 1 : 0;
    }
  return selected == all ? 1 : selected == 0 ? 0 : 2;
}

// Takes the plain list index of the folder entry, so callers holding a node's value pass it less
// one. The folder entry itself and error entries are not changed.
void TConfirmFiles::SelectDirFiles(int dirIndex, bool value)
{
  for (int i = dirIndex + 1; i < FList->Count() && !IsDirEntry(i); ++i)
    if (IsFileType(FList->GetFileType(i)))
      FList->SetSelected(i, value);
}

void TConfirmFiles::SelectSubTree(QTreeWidgetItem* node, bool value)
{
  // Covers the nodes below the given one, not the node itself, which TreeItemChanged handles.
  // Callers must have FUpdating set, or each setCheckState would come back as a click.
  for (int c = 0; c < node->childCount(); ++c) {
    QTreeWidgetItem* child = node->child(c);
    const int v = child->data(0, IndexRole).toInt();
    if (v > 0) {
      SelectDirFiles(v - 1, value);
      FList->SetSelected(v - 1, value);
    }
    SelectSubTree(child, value);
    child->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
  }
}

// A node's state from its children and its own files; its folder entry
// stays selected while anything of it is.
void TConfirmFiles::UpdateNodeState(QTreeWidgetItem* node)
{
  bool allChecked = true;
  bool allClear = true;
  for (int c = 0; c < node->childCount(); ++c) {
    const Qt::CheckState s = node->child(c)->checkState(0);
    allChecked = allChecked && s == Qt::Checked;
    allClear = allClear && s == Qt::Unchecked;
  }
  const int v = node->data(0, IndexRole).toInt();
  // A folder without files of its own counts as all selected.
  const int files = v > 0 ? DirFilesState(v - 1) : 1;
  // Checked needs all children checked and all own files selected; clear needs none of either.
  // With ShowEmpty a folder whose files are all deselected stays partly checked, so its entry
  // remains selected although no file of it is.
  Qt::CheckState state = Qt::PartiallyChecked;
  if (allChecked && files == 1)
    state = Qt::Checked;
  else if (allClear && files == 0)
    state = FRequest.ShowEmpty ? Qt::PartiallyChecked : Qt::Unchecked;
  node->setCheckState(0, state);
  if (v > 0)
    FList->SetSelected(v - 1, state != Qt::Unchecked);
}

void TConfirmFiles::UpdateParentStates(QTreeWidgetItem* node)
{
  // Goes from the node up to its root, because each state is computed from the children's states
  // and these must be right first.
  for (QTreeWidgetItem* p = node; p; p = p->parent())
    UpdateNodeState(p);
}

void TConfirmFiles::FileItemChanged(QTreeWidgetItem* item)
{
  if (FUpdating || !FList)
    return;
  // Lines hold the plain list index, so nothing is subtracted here.
  const int index = item->data(0, IndexRole).toInt();
  FList->SetSelected(index, item->checkState(0) == Qt::Checked);
  if (!DirMode && tvFiles->currentItem()) {
    FUpdating = true;
    // The lines shown belong to the current tree node, so only that node and its ancestors can
    // change state.
    UpdateParentStates(tvFiles->currentItem());
    FUpdating = false;
  }
  UpdateCounts();
}

void TConfirmFiles::TreeItemChanged(QTreeWidgetItem* item)
{
  if (FUpdating || !FList)
    return;
  FUpdating = true;
  const bool value = item->checkState(0) == Qt::Checked;
  // In a tree too large for counts only folders without subfolders may be switched. The box the
  // user has just clicked is set back from the real selection before the message appears.
  if (!ShowCounts && item->childCount() > 0) {
    UpdateNodeState(item);
    FUpdating = false;
    InfoMessage(_("Since there are too many subdirectories\r\nonly selection of the lowest branch is possible!"));
    return;
  }
  const int v = item->data(0, IndexRole).toInt();
  // The folder's own files and entry are switched here, then everything below it, and the
  // ancestors last because they depend on the result.
  if (v > 0) {
    SelectDirFiles(v - 1, value);
    FList->SetSelected(v - 1, value);
  }
  SelectSubTree(item, value);
  item->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
  if (item->parent())
    UpdateParentStates(item->parent());
  FUpdating = false;
  tvFiles->setCurrentItem(item);
  // If the clicked node was current already, setCurrentItem sends no signal, so the file list is
  // refreshed here to show the new ticks.
  ShowDirFiles();
  UpdateCounts();
}

void TConfirmFiles::SelectAll(bool value)
{
  // The list is changed first, then the boxes follow. Each node can be set directly, since the
  // whole tree gets the same value and nothing has to be computed from children.
  for (int i = 0; i < FList->Count(); ++i) {
    const TFileType type = FList->GetFileType(i);
    if (IsDirType(type, FRequest.ShowEmpty) || (!DirMode && IsFileType(type)))
      FList->SetSelected(i, value);
  }
  FUpdating = true;
  for (QTreeWidgetItemIterator it(tvFiles); *it; ++it)
    (*it)->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
  FUpdating = false;
  if (DirMode)
    ShowAllDirs();
  else
    ShowDirFiles();
  UpdateCounts();
}

void TConfirmFiles::UpdateCounts()
{
  SelectCount = 0;
  qint64 size = 0;
  for (int i = 0; i < FList->Count(); ++i) {
    const TFileType type = FList->GetFileType(i);
    // Only the kind being asked about is counted. Folder entries stay selected along with their
    // files in file modes and would otherwise raise the number and let Yes through with no file
    // chosen.
    if (!FList->GetSelected(i) || !(DirMode ? IsDirType(type, FRequest.ShowEmpty) : IsFileType(type)))
      continue;
    ++SelectCount;
    const TFileTransferInfo& info = FList->FileTransferInfo(i);
    size += CleanMode ? info.FSize : info.USize;
  }
  if (SelectCount == 0)
    lbCount->clear();
  else if (SelectCount == 1)
    lbCount->setText(DirMode ? _("1 directory selected") : _("1 file selected"));
  else
    lbCount->setText(SafeFormat(QStringLiteral("%u "), {SelectCount}) +
                     (DirMode ? _("directories selected") : _("files selected")));
  lbSize->setText(DirMode ? QString() : _("Total: ") + FileSizeToStr(size, true));
}

void TConfirmFiles::Search(bool fromStart)
{
  // Find starts again at the top, while Find next goes on after the last hit.
  if (fromStart)
    FindIndex = 0;
  const QString mask = edSearch->text().trimmed();
  if (mask.isEmpty())
    return;
  if (rbDir->isChecked() && !DirMode) {
    if (!FindNextDir(mask))
      ErrorMessage(_("No matching directories found!"));
  } else if (!FindNextFile(mask)) {
    ErrorMessage(_("No matching files found!"));
  }
}

bool TConfirmFiles::FindNextDir(const QString& mask)
{
  const QRegularExpression re = SearchMask(mask);
  QList<QTreeWidgetItem*> nodes;
  for (QTreeWidgetItemIterator it(tvFiles); *it; ++it)
    nodes << *it;
  // A search that found nothing more leaves FindIndex at the end, so the next one starts again
  // from the first node.
  if (FindIndex >= nodes.size())
    FindIndex = 0;
  for (; FindIndex < nodes.size(); ++FindIndex)
    if (re.match(nodes[FindIndex]->text(0)).hasMatch()) {
      tvFiles->setCurrentItem(nodes[FindIndex]);
      tvFiles->scrollToItem(nodes[FindIndex]);
      // Moves past the hit before returning; otherwise Find next would stay on the same folder.
      ++FindIndex;
      return true;
    }
  return false;
}

bool TConfirmFiles::FindNextFile(const QString& mask)
{
  const QRegularExpression re = SearchMask(mask);
  if (FindIndex >= FList->Count())
    FindIndex = 0;
  for (; FindIndex < FList->Count(); ++FindIndex) {
    const int i = FindIndex;
    if (!IsFileType(FList->GetFileType(i)) || !re.match(FList->Strings(i)).hasMatch())
      continue;
    ++FindIndex;
    // Walks back to the folder entry that owns the file. For a file at index 4 under a folder at
    // 3, the node sought is the one storing 4, the folder's index plus one.
    int dir = i;
    while (dir >= 0 && !IsDirEntry(dir))
      --dir;
    for (QTreeWidgetItemIterator it(tvFiles); *it; ++it)
      if ((*it)->data(0, IndexRole).toInt() == dir + 1) {
        // Making the folder current fills lvFiles through ShowDirFiles. The loop below relies on
        // that, as it looks for the file among the lines now shown.
        tvFiles->setCurrentItem(*it);
        tvFiles->scrollToItem(*it);
        break;
      }
    for (int line = 0; line < lvFiles->topLevelItemCount(); ++line)
      if (lvFiles->topLevelItem(line)->data(0, IndexRole).toInt() == i) {
        lvFiles->setCurrentItem(lvFiles->topLevelItem(line));
        lvFiles->scrollToItem(lvFiles->topLevelItem(line));
      }
    return true;
  }
  return false;
}

bool TConfirmFiles::PrepareViewFile(QString& file, QString& original)
{
  const QTreeWidgetItem* line = lvFiles->currentItem();
  if (!line)
    return false;
  const int index = line->data(0, IndexRole).toInt();
  const TFileTransferInfo& info = FList->FileTransferInfo(index);
  original = info.FDest;
  // Only a packed or encrypted file needs a readable copy. Plain files, files in a cleanup and
  // requests without MakeViewCopy use the source file as it is.
  const bool packed = info.FromZip || info.Compressed || info.ZipCompressed || info.Encrypted;
  if (!packed || CleanMode || !FRequest.MakeViewCopy) {
    file = info.FSource;
    return true;
  }
  // The folder is created with the first copy and reused for later ones. Execute drops it when the
  // window closes, and QTemporaryDir then removes the copies in it.
  if (!FTempDir) {
    FTempDir = std::make_unique<QTemporaryDir>();
    if (!FTempDir->isValid()) {
      ErrorMessage(FTempDir->errorString());
      FTempDir.reset();
      return false;
    }
  }
  const TResult<QString> copy = FRequest.MakeViewCopy(index, FTempDir->path());
  if (!copy) {
    // Nothing is launched on a copy that failed.
    ErrorMessage(CopyErrorText(copy.Code(), info.FSource, copy.Error()));
    return false;
  }
  file = copy.Value();
  // A copy reported as done still has to exist before a program is started on it.
  return QFileInfo::exists(file);
}

bool TConfirmFiles::OpenFile(const QString& file)
{
  const QFileInfo info(file);
  // An executable file or a desktop entry could run something when opened, so the user is asked
  // first, whichever program would open it.
  if ((info.isExecutable() || info.suffix() == QLatin1String("desktop")) &&
      !ConfirmMessage(SafeFormat(_("\"%s\" is a program or script.\r\nOpen it all the same?"), {info.fileName()})))
    return false;
  return ViewProg.isEmpty() ? OpenWithDesktop(file) : StartProgram(ViewProg, {file});
}

void TConfirmFiles::ViewFile()
{
  QString file;
  QString original;
  if (PrepareViewFile(file, original))
    OpenFile(file);
}

void TConfirmFiles::CompareFile()
{
  QString file;
  QString original;
  if (CompProg.isEmpty() || !PrepareViewFile(file, original))
    return;
  // In a restore the original is the file at the destination, which may not exist yet; then there
  // is nothing to compare with.
  if (!QFileInfo::exists(original)) {
    ErrorMessage(SafeFormat(_("Original file not found: \"%s\""), {original}));
    return;
  }
  // The original comes first, then the file from the backup, then the options. splitCommand
  // respects quotes: -a "b c" becomes the two arguments -a and b c.
  StartProgram(CompProg, QStringList{original, file} + QProcess::splitCommand(CompOpt));
}

bool ConfirmFileList(const TConfirmRequest& request, TFileTransferList& list)
{
  // A run asks from its own thread; the window lives on the GUI thread.
  if (!OnGuiThread())
    return CallOnGui<bool>([&] { return ConfirmFileList(request, list); });
  // One window for the program's life, owned by nobody but the program.
  static TConfirmFiles* window = nullptr;
  // Only the GUI thread gets this far, so creating the window needs no lock. Init runs once with
  // it, and later requests reuse the same window and program settings.
  if (!window) {
    window = new TConfirmFiles;
    window->Init(IniName);
  }
  return window->Execute(request, list);
}
