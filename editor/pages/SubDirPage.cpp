/*
 * Shows the folders below the selected entry's source as a tree and turns clicks, Space and
 * directory masks into paths in the entry's SubDirList. FillDirTree builds the root and one level;
 * NodeExpanding reads a further level when a node opens. A toggle edits the list and the node
 * images together, going down for inherited images and up for partial ones, whereas a change of
 * mode or masks edits the entry and rebuilds the tree. FillDirTree clears FDirsChanged, so
 * handlers set it after the rebuild and then report through SelectionChangedByUser.
 */
#include "editor/pages/SubDirPage.h"

#include "backup/BackupTask.h"
#include "backup/DirFilters.h"
#include "editor/dialogs/ConfirmDialogs.h"
#include "editor/dialogs/ListDialogs.h"
#include "editor/pages/PageImages.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/DirScan.h"
#include "platform/NativeNames.h"
#include "ui/InputTextDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Numbered from Qt::UserRole upwards, so they cannot collide with the roles Qt itself uses for
// text and icon.
enum TNodeRole : int {
  LinkNameRole = Qt::UserRole,  // the folder's real path (a link's target)
  ImageRole,
  LockedRole,
  DeviceRole,
  InodeRole,
  PlaceholderRole,  // the empty child that makes a node expandable
};

// Loops over children test this before using a path: a placeholder has no text, so below "/a/" it
// would yield "/a//", which names no child.
bool IsPlaceholder(const QTreeWidgetItem* node)
{
  return node->data(0, PlaceholderRole).toBool();
}

// Whether path lies strictly below dir; both end in "/".
bool LiesBelow(const QString& path, const QString& dir)
{
  return path.size() > dir.size() && path.startsWith(dir);
}

// Whether a folder (device, inode) is the node itself or one above it.
bool IsNodeOrAncestor(const QTreeWidgetItem* node, quint64 device, quint64 inode)
{
  // Identities are compared instead of names, so a folder reached through a link with another name
  // is still recognised.
  for (; node != nullptr; node = node->parent())
    if (node->data(0, DeviceRole).toULongLong() == device && node->data(0, InodeRole).toULongLong() == inode)
      return true;
  return false;
}

void SetIdentity(QTreeWidgetItem* node, dev_t device, ino_t inode)
{
  node->setData(0, DeviceRole, quint64(device));
  node->setData(0, InodeRole, quint64(inode));
}

}  // namespace

TSubDirPage::TSubDirPage(TBackupTask& task, QWidget* parent) : TTaskPage(task, parent)
{
  rbExcludeDirs = new QRadioButton(_("All except tagged"), this);
  rbIncludeDirs = new QRadioButton(_("Tagged only"), this);
  rbExcludeDirs->setChecked(true);
  DirTreeView = new QTreeWidget(this);
  DirTreeView->setHeaderHidden(true);
  DirTreeView->setRootIsDecorated(true);
  DirTreeView->setToolTip(_("Select subdirectories"));
  // AddSubdirNodes inserts the children already sorted, so the view must not reorder them.
  DirTreeView->setSortingEnabled(false);
  DirTreeView->setIconSize(QSize(16, 16));
  // Mouse presses arrive at the viewport but key presses at the tree itself, so eventFilter has to
  // watch both.
  DirTreeView->viewport()->installEventFilter(this);
  DirTreeView->installEventFilter(this);

  gbDirFilter = new QGroupBox(_("Directory filters"), this);
  DirFilterList = new QListWidget(gbDirFilter);
  DirFilterList->setToolTip(_("Predefined filters for subdirectories"));
  DirFilterList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  EditDirFilterBtn = new QPushButton(_("Edit"), gbDirFilter);
  ApplyDirFilterBtn = new QPushButton(_("Apply"), gbDirFilter);
  ApplyDirFilterBtn->setToolTip(_("Apply selected filters to subdirectories"));
  RemDirFilterBtn = new QPushButton(_("Remove"), gbDirFilter);
  RemDirFilterBtn->setToolTip(_("Remove selected filters"));

  auto* modes = new QHBoxLayout;
  modes->addWidget(rbExcludeDirs);
  modes->addWidget(rbIncludeDirs);
  modes->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(EditDirFilterBtn);
  buttons->addWidget(ApplyDirFilterBtn);
  buttons->addWidget(RemDirFilterBtn);
  auto* filterLayout = new QVBoxLayout(gbDirFilter);
  filterLayout->addWidget(DirFilterList);
  filterLayout->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(modes);
  layout->addWidget(DirTreeView, 3);
  layout->addWidget(gbDirFilter, 1);

  connect(DirTreeView, &QTreeWidget::itemExpanded, this, &TSubDirPage::NodeExpanding);
  // The clicked signal comes from the user alone; the setChecked call in ShowDirFilters does not
  // emit it, so showing an entry never counts as a change of mode.
  connect(rbExcludeDirs, &QRadioButton::clicked, this, &TSubDirPage::rbExcludeDirsClick);
  connect(rbIncludeDirs, &QRadioButton::clicked, this, &TSubDirPage::rbExcludeDirsClick);
  connect(ApplyDirFilterBtn, &QPushButton::clicked, this, &TSubDirPage::ApplyDirFilterBtnClick);
  connect(RemDirFilterBtn, &QPushButton::clicked, this, &TSubDirPage::RemDirFilterBtnClick);
  connect(EditDirFilterBtn, &QPushButton::clicked, this, &TSubDirPage::EditDirFilterBtnClick);
  connect(DirFilterList, &QListWidget::itemDoubleClicked, this, &TSubDirPage::DirFilterListDblClick);
  pmTree = new QMenu(DirTreeView);
  pmTree->setObjectName(QStringLiteral("pmTree"));
  pmiShowFiles = pmTree->addAction(_("Show files of subdirectory ..."), this, [this] {
    if (const QTreeWidgetItem* node = DirTreeView->currentItem())
      ShowDirectoryFiles(QString(), GetNodePath(node));
  });
  pmiShowFiles->setObjectName(QStringLiteral("pmiShowFiles"));
  DirTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DirTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    pmiShowFiles->setEnabled(DirTreeView->currentItem() != nullptr);
    // For a scrolling view the requested position is in viewport coordinates, hence the mapping
    // through the viewport and not through the tree.
    pmTree->popup(DirTreeView->viewport()->mapToGlobal(pos));
  });
}

// The list must be filled before ShowDirFilters runs: that method looks up the entry's masks in
// it, and a mask it does not find is removed from the entry together with its tags.
void TSubDirPage::LoadControls()
{
  DirFilterList->clear();
  DirFilterList->addItems(Task().MaskExprs);
  ShowDirFilters();
}

// The entry's masks selected in the list, its mode and its tree.
void TSubDirPage::ShowDirFilters()
{
  TExtensionList* entry = Entry();
  // Without an entry the mode buttons stay visible, as for a normal one.
  const bool normal = entry == nullptr || entry->SubDirMode == TSubDirMode::sdmNormal;
  rbExcludeDirs->setVisible(normal);
  rbIncludeDirs->setVisible(normal);
  if (entry != nullptr) {
    const QScopedValueRollback filling(FFilling, true);
    DirFilterList->clearSelection();
    // The masks of an entry of chosen files are its own (they keep out its
    // subfolders), never the task's.
    for (int i = entry->DirMask.size() - 1; i >= 0 && normal; --i) {
      // The loop runs backwards because removeAt below shifts the masks that follow; those still
      // to be visited keep their indexes.
      const QList<QListWidgetItem*> found = DirFilterList->findItems(entry->DirMask[i], Qt::MatchExactly);
      if (found.isEmpty()) {
        // The reader applied it: its tags go with it.
        ApplyDirFilter(*entry, entry->DirMask[i], false);
        entry->DirMask.removeAt(i);
      } else {
        found.first()->setSelected(true);
      }
    }
    (entry->IncludeDirs ? rbIncludeDirs : rbExcludeDirs)->setChecked(true);
    // The remaining masks are applied before the tree is filled, since FillDirTree takes the node
    // images from the tags as they stand then.
    ApplyDirFilters(*entry, true);
  }
  FillDirTree();
}

// The offset that turns an "excluded" image into the matching "included" one: in the mode "Tagged
// only" tiExcluded (1) becomes 1 + 2 = 3, tiIncluded, and 2 becomes 4.
int TSubDirPage::TagBase() const
{
  const TExtensionList* entry = Entry();
  return entry != nullptr && entry->IncludeDirs ? 2 : 0;
}

void TSubDirPage::FillDirTree()
{
  // Reset even when there is no entry to show. A caller that has changed tags must therefore set
  // the flag after this call, not before.
  FDirsChanged = false;
  DirTreeView->clear();
  const TExtensionList* entry = Entry();
  if (entry == nullptr || entry->SPath.isEmpty())
    return;
  const QString root = AddPathDelimiter(entry->SPath);
  const bool locked = entry->SubDirMode != TSubDirMode::sdmNormal;
  const QScopedValueRollback filling(FFilling, true);
  auto* node = new QTreeWidgetItem(DirTreeView, QStringList(ExcludeTrailingPathDelimiter(root)));
  node->setData(0, LinkNameRole, root);
  node->setData(0, LockedRole, locked);
  dev_t device = 0;
  ino_t inode = 0;
  StatDirIdentity(root, &device, &inode);
  SetIdentity(node, device, inode);
  // The root shows only whether there are tags at all: with a non-empty list it is 0 + 2 or 2 + 2,
  // partly excluded or partly included. A locked entry shows tiIncluded instead and gets no child
  // nodes.
  int image = tiNone;
  if (!entry->SubDirList.IsEmpty())
    image = locked ? tiIncluded : TagBase() + 2;
  SetImage(node, image);
  if (!locked)
    AddSubdirNodes(node);
  // The first level is already there, so the expansion finds no lone placeholder and NodeExpanding
  // returns without reading the folder again.
  node->setExpanded(true);
}

QString TSubDirPage::GetNodePath(const QTreeWidgetItem* node) const
{
  if (node == nullptr)
    return QString();
  // Built from the leaf upwards. The root's text is a whole path, the other texts are single
  // names: root "/home/u" with "a" and below it "b" gives "/home/u/a/b/". A link contributes its
  // own name, not its target's.
  QString path;
  for (; node->parent() != nullptr; node = node->parent())
    path.prepend(node->text(0) + u'/');
  return AddPathDelimiter(node->text(0)) + path;
}

int TSubDirPage::NodeImage(const QTreeWidgetItem* node)
{
  return node == nullptr ? tiNone : node->data(0, ImageRole).toInt();
}

void TSubDirPage::SetImage(QTreeWidgetItem* node, int image)
{
  // The number is stored beside the icon because the tagging logic reads its state back through
  // NodeImage; setting the icon alone would leave the two at odds.
  node->setData(0, ImageRole, image);
  node->setIcon(0, TagIcon(image));
}

// Reads one level of folders, sorts it and adds a node for each, with the image that follows from
// the entry's tags. A folder that cannot be opened simply gets no children. The caller must have
// removed old children and made sure an entry is selected.
void TSubDirPage::AddSubdirNodes(QTreeWidgetItem* node)
{
  const TExtensionList* entry = Entry();
  const QString path = GetNodePath(node);
  struct TSub {
    QString Name;
    QString LinkName;
    TStatInfo Stat;
  };
  std::vector<TSub> subs;
  const QString realPath = AddPathDelimiter(QFileInfo(path).canonicalFilePath());
  TDirScan scan;
  if (scan.Open(path) == 0) {
    while (scan.Next()) {
      TStatInfo st;
      if (scan.Stat(&st) != 0)
        continue;
      TSub sub;
      sub.Name = PathFromNative(scan.Name());
      sub.LinkName = path + sub.Name + u'/';
      // The first Stat describes the link itself. The second follows it and overwrites st, so a
      // node made from a link carries the identity of its target, which later loop checks further
      // down rely on.
      if (st.IsLink()) {
        if (!Task().UseJunctions || scan.Stat(&st, true) != 0 || !st.IsDir())
          continue;
        // A link to this folder or one above it would repeat the tree without end.
        const QString target = AddPathDelimiter(QFileInfo(sub.LinkName.chopped(1)).canonicalFilePath());
        // Two tests for a loop: by identity against the nodes above, and by real path, which also
        // catches folders above the tree's root. With realPath "/d/a/b/" a link to "/d/a/" is
        // skipped, as "/d/a/b/" begins with it.
        if (IsNodeOrAncestor(node, st.Device, st.Inode) || realPath.startsWith(target))
          continue;
        sub.LinkName = target;
      } else if (!st.IsDir()) {
        continue;
      }
      sub.Stat = st;
      subs.push_back(std::move(sub));
    }
  }
  std::sort(subs.begin(), subs.end(), [](const TSub& a, const TSub& b) {
    return QString::localeAwareCompare(a.Name, b.Name) < 0;
  });
  const TSubDirList& marked = entry->SubDirList;
  for (const TSub& sub : subs) {
    auto* child = new QTreeWidgetItem(node, QStringList(sub.Name));
    child->setData(0, LinkNameRole, sub.LinkName);
    SetIdentity(child, sub.Stat.Device, sub.Stat.Inode);
    const QString childPath = path + sub.Name + u'/';
    int image = tiNone;
    // Only the folder's own tag and tags below it are considered here. A tag inherited from a
    // folder above is not noticed; NodeExpanding paints that over afterwards.
    if (marked.Contains(childPath))
      image = tiExcluded;
    else if (HasTagBelow(childPath))
      image = tiPartlyExcluded;
    if (image != tiNone)
      image += TagBase();
    SetImage(child, image);
    // Each folder gets an expand button without being read, so one without subfolders shows it too
    // until it is opened.
    auto* placeholder = new QTreeWidgetItem(child);
    placeholder->setData(0, PlaceholderRole, true);
  }
}

void TSubDirPage::NodeExpanding(QTreeWidgetItem* node)
{
  // A lone placeholder means that the folder has not been read yet. Once it is replaced, expanding
  // again keeps the nodes and their images.
  const bool stale = node->childCount() == 1 && IsPlaceholder(node->child(0));
  if (!stale || EntryIndex() < 0)
    return;
  qDeleteAll(node->takeChildren());
  AddSubdirNodes(node);
  // An odd image means the whole folder is tagged, while the list holds no separate tags for its
  // children. They were just drawn as untagged and take over the parent's image here.
  const int image = NodeImage(node);
  if (image % 2 == 1)
    SetSubtreeImage(node, image);
}

// Root "/home/u/" and path "/home/u/a/b/" leave the names "a" and "b", which are looked up level
// by level. The root's own path leaves none and returns the root.
QTreeWidgetItem* TSubDirPage::FindNode(const QString& path)
{
  QTreeWidgetItem* node = DirTreeView->topLevelItem(0);
  if (node == nullptr || !path.startsWith(GetNodePath(node)))
    return nullptr;
  const QStringList names = path.mid(GetNodePath(node).size()).split(u'/', Qt::SkipEmptyParts);
  for (const QString& name : names) {
    // Expanding runs NodeExpanding at once, so the real children exist before the loop below
    // searches them.
    node->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && next == nullptr; ++i)
      if (node->child(i)->text(0) == name && !IsPlaceholder(node->child(i)))
        next = node->child(i);
    if (next == nullptr)
      return nullptr;
    node = next;
  }
  return node;
}

// Needs a selected entry, like the tag helpers that follow: the result of Entry() is used
// unchecked.
bool TSubDirPage::HasTagBelow(const QString& path) const
{
  const TSubDirList& marked = Entry()->SubDirList;
  for (int i = 0; i < marked.Count(); ++i)
    if (LiesBelow(marked.Item(i).Path, path))
      return true;
  return false;
}

void TSubDirPage::AddTag(const QString& path)
{
  Entry()->SubDirList.Add(path);
}

void TSubDirPage::RemoveTag(const QString& path)
{
  TSubDirList& marked = Entry()->SubDirList;
  const int index = marked.IndexOf(path);
  if (index >= 0)
    marked.Delete(index);
}

void TSubDirPage::RemoveTagsBelow(const QString& path)
{
  TSubDirList& marked = Entry()->SubDirList;
  // Backwards, because Delete moves the later items down. The "/" at the end of path keeps "/ab/"
  // from matching "/a/".
  for (int i = marked.Count() - 1; i >= 0; --i)
    if (marked.Item(i).Path.startsWith(path))
      marked.Delete(i);
}

// Reaches only nodes already loaded; folders still behind a placeholder get their image from
// NodeExpanding when they open.
void TSubDirPage::SetSubtreeImage(QTreeWidgetItem* node, int image)
{
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (IsPlaceholder(child))
      continue;
    SetImage(child, image);
    SetSubtreeImage(child, image);
  }
}

// Walks from the node to the root and rebuilds tags and images level by level. If "/s/a/" is
// tagged and "/s/a/b/c/" gets untagged, the first step removes the tag of "/s/a/" and tags the
// siblings of c that still look tagged; the next tags those of b. Both b and a end as partly
// tagged. The node's own image must be set before the call, as the child images decide what is
// tagged.
void TSubDirPage::UpdateParentImages(QTreeWidgetItem* node, int image)
{
  for (QTreeWidgetItem* parent = node->parent(); parent != nullptr; parent = parent->parent()) {
    if (parent->parent() != nullptr)
      RemoveTag(GetNodePath(parent->parent()));
    bool any = false;
    for (int i = 0; i < parent->childCount(); ++i) {
      const QTreeWidgetItem* child = parent->child(i);
      const int childImage = NodeImage(child);
      if (IsPlaceholder(child) || childImage == tiNone)
        continue;
      if (childImage % 2 == 1)
        AddTag(GetNodePath(child));
      any = true;
    }
    // With no marked child the image handed in is kept, so clearing the last tag clears the
    // folders above as well. Once a level is partial, the ones above it are too, since its own
    // image then counts there.
    image = any ? TagBase() + 2 : image;
    SetImage(parent, image);
  }
}

// An untagged folder becomes tagged, while a tagged or partly tagged one becomes untagged. List
// and images are changed in the same step, because UpdateParentImages derives tags from the
// images.
void TSubDirPage::ToggleSubdirTag(QTreeWidgetItem* node)
{
  TExtensionList* entry = Entry();
  if (node == nullptr || entry == nullptr || node->data(0, LockedRole).toBool() || IsPlaceholder(node))
    return;
  const int base = TagBase();
  const QString path = GetNodePath(node);
  const int image = NodeImage(node);
  int newImage = tiNone;
  // The root never gets a tag of its own: its direct children are tagged one by one and it shows
  // the partial image.
  if (node->parent() == nullptr && image == tiNone) {
    for (int i = 0; i < node->childCount(); ++i)
      if (!IsPlaceholder(node->child(i)))
        AddTag(GetNodePath(node->child(i)));
    SetImage(node, base + 2);
    SetSubtreeImage(node, base + 1);
  } else {
    if (image == tiNone) {
      AddTag(path);
      newImage = base + 1;
    } else if (image % 2 == 1) {
      // A tag inherited from the parent is dissolved into its siblings' own tags.
      QTreeWidgetItem* parent = node->parent();
      if (parent != nullptr && entry->SubDirList.Contains(GetNodePath(parent))) {
        RemoveTag(GetNodePath(parent));
        for (int i = 0; i < parent->childCount(); ++i)
          if (!IsPlaceholder(parent->child(i)))
            AddTag(GetNodePath(parent->child(i)));
      }
      // Must follow the loop above, which tags this folder along with its siblings. With "/s/a/"
      // tagged over b and c, a click on b first leaves tags for b and c, then only for c.
      RemoveTag(path);
    } else {
      RemoveTagsBelow(path);
    }
    SetImage(node, newImage);
    SetSubtreeImage(node, newImage);
    UpdateParentImages(node, newImage);
  }
  FDirsChanged = true;
  // After a manual change the tags stand on their own: their mask marks are cleared and the
  // entry's masks are dropped, so the list no longer shows a filter as selected.
  ClearEntryDirTags();
  // A click on the icon is consumed by eventFilter, so the view does not make the node current by
  // itself.
  DirTreeView->setCurrentItem(node);
  DirTreeView->scrollToItem(node);
  SelectionChangedByUser();
}

void TSubDirPage::ClearEntryDirTags()
{
  TExtensionList* entry = Entry();
  for (int i = 0; i < entry->SubDirList.Count(); ++i)
    entry->SubDirList.SetFromMask(i, false);
  entry->DirMask.clear();
  const QScopedValueRollback filling(FFilling, true);
  DirFilterList->clearSelection();
}

void TSubDirPage::SelectionChangedByUser()
{
  MarkChanged();
  emit EntrySelectionChanged(EntryIndex());
}

bool TSubDirPage::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == DirTreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* node = DirTreeView->itemAt(mouse->position().toPoint());
    if (node != nullptr && mouse->button() == Qt::LeftButton) {
      // Only a click on the icon tags; the expand button and the text do not.
      const QRect rect = DirTreeView->visualItemRect(node);
      // With 16 pixel icons and a margin of 4, an item starting at x = 40 reacts from 40 up to,
      // but not including, 60.
      const int iconRight = rect.left() + DirTreeView->iconSize().width() + 4;
      if (mouse->position().x() >= rect.left() && mouse->position().x() < iconRight) {
        ToggleSubdirTag(node);
        return true;
      }
    }
  } else if (watched == DirTreeView && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      ToggleSubdirTag(DirTreeView->currentItem());
      return true;
    }
  }
  return TTaskPage::eventFilter(watched, event);
}

QString TSubDirPage::ImageWord(int image)
{
  switch (image) {
  case tiExcluded: return _("excluded");
  case tiPartlyExcluded: return _("partially excluded");
  case tiIncluded: return _("included");
  case tiPartlyIncluded: return _("partially included");
  default: return QString();
  }
}

void TSubDirPage::rbExcludeDirsClick()
{
  TExtensionList* entry = Entry();
  if (entry == nullptr || Loading())
    return;
  if (entry->SubDirMode == TSubDirMode::sdmNormal) {
    // The tagged paths stay as they are and only their meaning flips, so the tree is rebuilt to
    // exchange crosses and ticks.
    entry->IncludeDirs = rbIncludeDirs->isChecked();
    FillDirTree();
  }
  FDirsChanged = true;
  SelectionChangedByUser();
}

// With nothing selected all masks of the task are returned, so Apply and Remove then act on the
// whole list.
QStringList TSubDirPage::ChosenMasks() const
{
  QStringList masks;
  for (int i = 0; i < DirFilterList->count(); ++i)
    if (DirFilterList->item(i)->isSelected())
      masks.append(DirFilterList->item(i)->text());
  return masks.isEmpty() ? Task().MaskExprs : masks;
}

void TSubDirPage::ApplyDirFilterBtnClick()
{
  TExtensionList* entry = Entry();
  if (entry == nullptr)
    return;
  // The old masks are undone while DirMask still names them; after the assignment below there
  // would be no record of which ones to undo.
  ApplyDirFilters(*entry, false);
  entry->DirMask = ChosenMasks();
  ApplyDirFilters(*entry, true);
  FillDirTree();
  FDirsChanged = true;
  SelectionChangedByUser();
}

void TSubDirPage::RemDirFilterBtnClick()
{
  TExtensionList* entry = Entry();
  if (entry == nullptr)
    return;
  // All the entry's masks are undone, not just the chosen ones; ShowDirFilters then applies those
  // that remain and refills the tree.
  ApplyDirFilters(*entry, false);
  for (const QString& mask : ChosenMasks())
    entry->DirMask.removeAll(mask);
  ShowDirFilters();
  FDirsChanged = true;
  SelectionChangedByUser();
}

void TSubDirPage::EditDirFilterBtnClick()
{
  // The list editor: masks are added, changed, reordered and deleted there.
  QStringList masks = Task().MaskExprs;
  const int row = DirFilterList->currentRow();
  QString current = row >= 0 && row < masks.size() ? masks[row] : QString();
  const QPoint pos = EditDirFilterBtn->mapToGlobal(QPoint(EditDirFilterBtn->width() + 20, 0));
  if (!SelectFromList(pos, _("Patterns for directory selection"), _("Text pattern:"), QString(),
                      soEdit | soOrder | soDelAll | soNoConfirm, 1, TTextChange::tcNone, QString(), masks, current))
    return;
  // Patterns are trimmed, blank ones dropped and repeats reduced to the first, in the order of the
  // editor: " a", "b", "a" becomes "a", "b".
  QStringList kept;
  for (const QString& m : masks)
    if (!m.trimmed().isEmpty() && !kept.contains(m.trimmed()))
      kept << m.trimmed();
  Task().MaskExprs = kept;
  ShowTask();
  // The search text is trimmed because the stored patterns are. If the current pattern was
  // deleted, nothing is found and no row is made current.
  const QList<QListWidgetItem*> found = DirFilterList->findItems(current.trimmed(), Qt::MatchExactly);
  if (!found.isEmpty())
    DirFilterList->setCurrentItem(found.first());
  MarkChanged();
}

void TSubDirPage::DirFilterListDblClick()
{
  // LoadControls adds the masks in order, so a row of the list is also the index into MaskExprs.
  // Both are updated below to stay in step.
  const int row = DirFilterList->currentRow();
  if (row < 0 || row >= Task().MaskExprs.size())
    return;
  QString mask = Task().MaskExprs[row];
  if (!AskText(QPoint(-1, -1), gbDirFilter->title(), gbDirFilter->title(), false, mask) || mask.trimmed().isEmpty())
    return;
  Task().MaskExprs[row] = mask.trimmed();
  DirFilterList->item(row)->setText(mask.trimmed());
  MarkChanged();
}
