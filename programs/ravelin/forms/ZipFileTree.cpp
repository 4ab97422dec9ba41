/*
 * Shows the entries of a TFileTransferList as a folder tree beside the files of the chosen folder,
 * and keeps the ticks in step with the list's selection. Build turns the flat list into nodes that
 * hold entry indexes; the selection itself lives in FList, and the marks are worked out from it. A
 * click changes FList first, then UpdateStates recomputes the marks and the count line follows.
 * Signals are blocked while the code fills or marks a widget, because itemChanged would otherwise
 * be taken for a click.
 */
#include "programs/ravelin/forms/ZipFileTree.h"

#include "foundation/ProgUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "restore/TnFileList.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <functional>

namespace ravelin {

namespace {

constexpr int FoldersRole = Qt::UserRole;      // the node's folder entries
constexpr int NameRole = Qt::UserRole + 1;     // the node's own name
// The same number as FoldersRole, which works because that one is used on nodes of FTree and this
// one on rows of FFiles.
constexpr int EntryRole = Qt::UserRole;        // a row's entry
constexpr int SortRole = Qt::UserRole + 2;     // a row's key of its column

// A row of the file list, ordered by the key of the sorted column.
class TFileRow : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Compares the SortRole keys, not the shown text: as text, 10 would come before 9. The column is
  // the widget's sort column; a row outside a widget compares by column 0.
  bool operator<(const QTreeWidgetItem& other) const override
  {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant a = data(column, SortRole);
    const QVariant b = other.data(column, SortRole);
    if (column == 0)
      return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
    if (column == 1)
      return a.toDouble() < b.toDouble();
    return a.toLongLong() < b.toLongLong();
  }
};

QList<int> FoldersOf(const QTreeWidgetItem* item)
{
  QList<int> folders;
  for (const QVariant& v : item->data(0, FoldersRole).toList())
    folders << v.toInt();
  return folders;
}

bool IsFolderEntry(TFileType type)
{
  return type == TFileType::ftDir || type == TFileType::ftEmpty;
}

}  // namespace

TZipFileTree::TZipFileTree(TFileTransferList& list, QTreeWidget* tree, QTreeWidget* files, QLabel* count,
                           QObject* parent)
    : QObject(parent), FList(list), FTree(tree), FFiles(files), FCount(count)
{
  connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { ShowNodeFiles(); });
  connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { TreeChanged(item); });
  connect(FFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { FileChanged(item); });
  FFiles->setSortingEnabled(false);
  // In Qt, setSortingEnabled(false) also turns off the header's clicks and its sort indicator, so
  // both are switched on after it.
  FFiles->header()->setSectionsClickable(true);
  FFiles->header()->setSortIndicatorShown(true);
  connect(FFiles->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
}

// The files of a node: those after each of its folder entries up to the
// next folder entry.
static QList<int> OwnFiles(const TFileTransferList& list, const QTreeWidgetItem* item)
{
  // With folders at entries 3 and 6 and files at 4, 5 and 7, a node holding 3 gets 4 and 5. A node
  // that was made only as a step on a path holds no folder entry and gets none.
  QList<int> files;
  for (const int folder : FoldersOf(item))
    for (int i = folder + 1; i < list.Count() && !IsFolderEntry(list.GetFileType(i)); ++i)
      if (IsFileType(list.GetFileType(i)))
        files << i;
  return files;
}

// Walks rel from root one name at a time and adds the nodes that are lacking, so "a/b" works
// without an entry for "a", and a later entry for "a" finds its node already there. An empty rel
// gives root itself.
QTreeWidgetItem* TZipFileTree::FolderNode(QTreeWidgetItem* root, const QString& rel)
{
  QTreeWidgetItem* node = root;
  QString path;
  for (const QString& name : rel.split(u'/', Qt::SkipEmptyParts)) {
    path += name + u'/';
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i)
      if (node->child(i)->data(0, NameRole).toString() == name)
        next = node->child(i);
    if (!next) {
      next = new QTreeWidgetItem(node);
      next->setData(0, NameRole, name);
      next->setFlags(next->flags() | Qt::ItemIsUserCheckable);
    }
    node = next;
  }
  return node;
}

void TZipFileTree::Build()
{
  {
    // Setting a node's text or data emits itemChanged, and TreeChanged would answer by overwriting
    // the selection in FList. The blockers end before setCurrentItem, whose signal is wanted.
    const QSignalBlocker quietTree(FTree);
    const QSignalBlocker quietFiles(FFiles);
    FTree->clear();
    FFiles->clear();
    QTreeWidgetItem* root = nullptr;
    // The folders' nodes by their path: a folder met again (its entries
    // not together in the archive) gets the same node.
    QHash<QString, QTreeWidgetItem*> nodes;
    const auto makeRoot = [&](const QString& name) {
      root = new QTreeWidgetItem(FTree);
      root->setData(0, NameRole, name);
      root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
      // Paths are relative to their root, so a path met under the next root must not find a node
      // of this one.
      nodes.clear();
    };
    for (int i = 0; i < FList.Count(); ++i) {
      const TFileType type = FList.GetFileType(i);
      if (type == TFileType::ftRoot) {
        makeRoot(FList.Strings(i));
        continue;
      }
      if (!IsFolderEntry(type))
        continue;
      if (!root)
        makeRoot(QStringLiteral("."));
      QString rel = FList.FileTransferInfo(i).FDest;
      while (rel.endsWith(u'/'))
        rel.chop(1);
      // A reference into the hash, so nothing may be added to nodes until the new node is stored
      // through it.
      QTreeWidgetItem*& node = nodes[rel];
      if (!node)
        node = FolderNode(root, rel);
      QVariantList folders = node->data(0, FoldersRole).toList();
      folders << i;
      node->setData(0, FoldersRole, folders);
    }
    // Captions with the counts, from the leaves up.
    const std::function<int(QTreeWidgetItem*)> caption = [&](QTreeWidgetItem* item) {
      // With 2 own files and 5 below, "docs" is shown as "docs (2+5)" and 7 goes up to the parent;
      // without subfolders it is "docs (2)".
      const int own = int(OwnFiles(FList, item).size());
      int below = 0;
      for (int i = 0; i < item->childCount(); ++i)
        below += caption(item->child(i));
      const QString name = item->data(0, NameRole).toString();
      item->setText(0, item->childCount() > 0 ? SafeFormat(QStringLiteral("%s (%u+%u)"), {name, own, below})
                                              : SafeFormat(QStringLiteral("%s (%u)"), {name, own}));
      return own + below;
    };
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
      caption(FTree->topLevelItem(i));
      FTree->topLevelItem(i)->setExpanded(true);
    }
  }
  UpdateStates();
  if (FTree->topLevelItemCount() > 0)
    FTree->setCurrentItem(FTree->topLevelItem(0));
  ShowNodeFiles();
  ShowCount();
}

void TZipFileTree::NodeState(QTreeWidgetItem* item, bool& any, bool& all)
{
  // Merges the folder's own files with the results of its subfolders. One ticked file among three
  // gives any true and all false, so this node and those above it are marked partial. Since all
  // starts as true, parts is needed to tell an empty folder from one with everything ticked.
  any = false;
  all = true;
  bool parts = false;
  for (const int file : OwnFiles(FList, item)) {
    parts = true;
    if (FList.GetSelected(file))
      any = true;
    else
      all = false;
  }
  for (int i = 0; i < item->childCount(); ++i) {
    bool a = false;
    bool b = false;
    NodeState(item->child(i), a, b);
    parts = true;
    any = any || a;
    all = all && b;
  }
  const QList<int> folders = FoldersOf(item);
  if (!parts) {
    // A folder with nothing in it: its own tick.
    any = false;
    for (const int folder : folders)
      any = any || FList.GetSelected(folder);
    all = any;
  }
  item->setCheckState(0, all ? Qt::Checked : any ? Qt::PartiallyChecked : Qt::Unchecked);
  // The folder's entries follow its contents: one ticked file below selects them, and unticking
  // the last one deselects them.
  for (const int folder : folders)
    FList.SetSelected(folder, any);
}

void TZipFileTree::UpdateStates()
{
  // Without this, each mark set by NodeState would come back through TreeChanged and tick or
  // untick whole subtrees.
  const QSignalBlocker quiet(FTree);
  for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
    bool any = false;
    bool all = false;
    NodeState(FTree->topLevelItem(i), any, all);
  }
}

void TZipFileTree::SelectSubTree(QTreeWidgetItem* item, bool select)
{
  // The folder entries are set as well, because NodeState reads the tick of an empty folder from
  // them.
  for (const int folder : FoldersOf(item))
    FList.SetSelected(folder, select);
  for (const int file : OwnFiles(FList, item))
    FList.SetSelected(file, select);
  for (int i = 0; i < item->childCount(); ++i)
    SelectSubTree(item->child(i), select);
}

void TZipFileTree::TreeChanged(QTreeWidgetItem* item)
{
  // A partial mark clicked becomes a tick, as the box shows it.
  SelectSubTree(item, item->checkState(0) != Qt::Unchecked);
  UpdateStates();
  ShowNodeFiles();
  ShowCount();
}

void TZipFileTree::FileChanged(QTreeWidgetItem* item)
{
  // The list is not refilled after this: ShowNodeFiles would delete the row whose signal is being
  // handled, and lose the sorting.
  FList.SetSelected(item->data(0, EntryRole).toInt(), item->checkState(0) == Qt::Checked);
  UpdateStates();
  ShowCount();
}

void TZipFileTree::ShowNodeFiles()
{
  const QSignalBlocker quiet(FFiles);
  FFiles->clear();
  FReverse = false;
  FFiles->header()->setSortIndicator(0, Qt::AscendingOrder);
  const QTreeWidgetItem* node = FTree->currentItem();
  if (!node)
    return;
  for (const int i : OwnFiles(FList, node)) {
    const TFileTransferInfo& e = FList.FileTransferInfo(i);
    auto* row = new TFileRow(FFiles, {FList.Strings(i), TimeStampToStr(e.FTimeStamp), FileSizeToStr(e.USize, true)});
    row->setData(0, EntryRole, i);
    row->setData(0, SortRole, FList.Strings(i));
    row->setData(1, SortRole, double(e.FTimeStamp));
    row->setData(2, SortRole, e.USize);
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, e.IsSelected ? Qt::Checked : Qt::Unchecked);
  }
}

void TZipFileTree::SortBy(int column)
{
  if (FFiles->topLevelItemCount() == 0)
    return;
  // From column 0 ascending, a click on column 2 sorts it ascending, the next one descending, the
  // third ascending again. FReverse must be worked out before FColumn takes the new column.
  FReverse = column == FColumn && !FReverse;
  FColumn = column;
  const Qt::SortOrder order = FReverse ? Qt::DescendingOrder : Qt::AscendingOrder;
  FFiles->sortItems(column, order);
  FFiles->header()->setSortIndicator(column, order);
}

void TZipFileTree::SelectAll(bool select)
{
  for (int i = 0; i < FList.Count(); ++i) {
    const TFileType type = FList.GetFileType(i);
    if (IsFolderEntry(type) || IsFileType(type))
      FList.SetSelected(i, select);
  }
  UpdateStates();
  ShowNodeFiles();
  ShowCount();
}

void TZipFileTree::ExpandAll()
{
  FTree->expandAll();
}

void TZipFileTree::CollapseAll()
{
  FTree->collapseAll();
  for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    FTree->topLevelItem(i)->setExpanded(true);
}

int TZipFileTree::CurrentFile() const
{
  const QTreeWidgetItem* row = FFiles->currentItem();
  return row ? row->data(0, EntryRole).toInt() : -1;
}

QString TZipFileTree::CountText() const
{
  // Only ticked ftFile entries are counted, so ticked folder entries add neither to the number nor
  // to the size.
  int count = 0;
  qint64 size = 0;
  for (int i = 0; i < FList.Count(); ++i)
    if (FList.GetFileType(i) == TFileType::ftFile && FList.GetSelected(i)) {
      ++count;
      size += FList.FileTransferInfo(i).USize;
    }
  if (count == 0)
    return _("No files selected!");
  const QString text = count == 1 ? _("1 file selected") : SafeFormat(_("%u ") + _("files selected"), {count});
  return text + QStringLiteral(" (") + FileSizeToStr(size, true) + u')';
}

void TZipFileTree::ShowCount()
{
  FCount->setText(CountText());
}

}  // namespace ravelin
