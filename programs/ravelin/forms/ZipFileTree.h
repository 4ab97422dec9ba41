#pragma once
// The zip page's view of a loaded archive (programs/ravelin/RavelinZipList.h):
// the folders as a tree, the files of the folder chosen in it as a list,
// and a line with the count and size of the files ticked.
//
// A folder's tick goes to everything below it; its mark is ticked when
// everything below it is, empty when nothing is, and partial otherwise.
// A folder that is not empty-ticked is made by the restore. Captions carry
// the number of the folder's own files and, after "+", of the files below
// it. The list sorts by a click on a column, the second click on the same
// column reverses it. GUI thread only.

#include <QObject>
#include <QString>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TFileTransferList;

namespace ravelin {

class TZipFileTree : public QObject {
  Q_OBJECT
public:
  TZipFileTree(TFileTransferList& list, QTreeWidget* tree, QTreeWidget* files, QLabel* count, QObject* parent);

  // The tree of the list as loaded; the first folder chosen.
  void Build();
  // Every folder and file ticked or not.
  void SelectAll(bool select);
  void ExpandAll();
  // Only the root's first level open.
  void CollapseAll();
  // The entry of the file row that is current, -1 for none.
  int CurrentFile() const;
  // "No files selected!", "1 file selected", "%u files selected" with the size.
  QString CountText() const;

private:
  QTreeWidgetItem* FolderNode(QTreeWidgetItem* root, const QString& rel);
  void ShowNodeFiles();
  void TreeChanged(QTreeWidgetItem* item);
  void FileChanged(QTreeWidgetItem* item);
  void SortBy(int column);
  // Sets every node's mark and folder entry from the ticks of its files.
  void UpdateStates();
  // Whether anything below item (its files, its folders) is ticked, and
  // whether everything is.
  void NodeState(QTreeWidgetItem* item, bool& any, bool& all);
  void SelectSubTree(QTreeWidgetItem* item, bool select);
  void ShowCount();

  TFileTransferList& FList;
  QTreeWidget* FTree;
  QTreeWidget* FFiles;
  QLabel* FCount;
  int FColumn = 0;
  bool FReverse = false;
};

}  // namespace ravelin
