#pragma once
// The page "Subdirectories": the folder tree of the selected source entry,
// where the user tags folders by clicking their icons (or Space), the mode
// "All except tagged" / "Tagged only", and the directory filters (the
// task's masks, applied to the entry to tag folders by name).
//
// The tags are the entry's SubDirList; the tree shows them and edits them
// in place. Folders are read when their node is expanded. A tag lies below
// a folder when its path begins with the folder's path and its "/", never
// merely when it holds the folder's name ("/a/" is not above "/x/a/b/").
// A link back to a folder above is never shown, so the tree has no loop.
//
// GUI thread only.

#include "editor/pages/TaskPage.h"

class QAction;
class QGroupBox;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TExtensionList;

// The images of a node; odd: tagged, even above 0: tags lie below.
enum TTagImage : int {
  tiNone = 0,
  tiExcluded = 1,
  tiPartlyExcluded = 2,
  tiIncluded = 3,
  tiPartlyIncluded = 4
};

class TSubDirPage : public TTaskPage {
  Q_OBJECT
public:
  explicit TSubDirPage(TBackupTask& task, QWidget* parent = nullptr);

  // Tags changed since the entry was last counted.
  bool DirsChanged() const { return FDirsChanged; }
  void SetDirsCounted() { FDirsChanged = false; }

  // The node's path: its text and its ancestors' joined by "/", with a
  // trailing "/"; empty for no node.
  QString GetNodePath(const QTreeWidgetItem* node) const;
  static int NodeImage(const QTreeWidgetItem* node);
  // The node whose path is path, expanding the nodes on the way; nullptr
  // when the tree does not show it.
  QTreeWidgetItem* FindNode(const QString& path);
  // Tags or untags a folder as a click on its icon does.
  void ToggleSubdirTag(QTreeWidgetItem* node);
  // The word for a node's image ("excluded", "partially included", ...).
  static QString ImageWord(int image);

  QRadioButton* rbExcludeDirs;
  QRadioButton* rbIncludeDirs;
  QTreeWidget* DirTreeView;
  QGroupBox* gbDirFilter;
  QListWidget* DirFilterList;
  QPushButton* EditDirFilterBtn;
  // The tree's menu: "Show files of subdirectory ...".
  QMenu* pmTree;
  QAction* pmiShowFiles;
  QPushButton* ApplyDirFilterBtn;
  QPushButton* RemDirFilterBtn;

signals:
  // The entry's selection changed: the form renews its text, and its
  // counts unless they are counted only on request.
  void EntrySelectionChanged(int index);

protected:
  void LoadControls() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TExtensionList* Entry() const { return SelectedEntry(); }
  void FillDirTree();
  void AddSubdirNodes(QTreeWidgetItem* node);
  void NodeExpanding(QTreeWidgetItem* node);
  void SetImage(QTreeWidgetItem* node, int image);
  void SetSubtreeImage(QTreeWidgetItem* node, int image);
  void UpdateParentImages(QTreeWidgetItem* node, int image);
  int TagBase() const;
  void AddTag(const QString& path);
  void RemoveTag(const QString& path);
  // Every tag at path or below it.
  void RemoveTagsBelow(const QString& path);
  bool HasTagBelow(const QString& path) const;
  void ClearEntryDirTags();
  void SelectionChangedByUser();
  void ShowDirFilters();
  void rbExcludeDirsClick();
  void ApplyDirFilterBtnClick();
  void RemDirFilterBtnClick();
  void EditDirFilterBtnClick();
  void DirFilterListDblClick();
  QStringList ChosenMasks() const;

  bool FDirsChanged = false;
  bool FFilling = false;
};
