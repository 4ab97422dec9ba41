#pragma once
// The tools beside the source list: the folder tree with the field and the
// buttons that add folders and files to the task, and the tab that holds
// the type lists of the page "Types". The panel owns its controls; the form
// hears the commands and asks for the folders chosen.
//
// GUI thread only.

#include <QHash>
#include <QPoint>
#include <QStringList>
#include <QTabWidget>

class QAbstractButton;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

enum class TToolsCommand { AddSelected, ChooseFolder, AddFiles };
enum class TToolsTab { Directories, FileTypes };

class TToolsPanel : public QTabWidget {
  Q_OBJECT
public:
  explicit TToolsPanel(QWidget* parent);

  // As a click on the command's button.
  void Run(TToolsCommand command);
  // The hint of the command's button (the helper menu names it so).
  QString CommandHint(TToolsCommand command) const;
  // A point of the command's button on the screen: a corner, moved by offset.
  QPoint ScreenCorner(TToolsCommand command, Qt::Corner corner, const QPoint& offset = {}) const;
  void ShowTab(TToolsTab tab);

  // The folders picked in the tree, in the tree's order.
  QStringList SelectedFolders() const;
  void ClearSelection();
  // The folder field: the one folder picked or typed.
  QString FolderText() const;
  void SetFolderText(const QString& text);
  // The folder current in the tree, scrolled to, and in the field.
  void ShowFolder(const QString& path);
  // Where the page "Types" puts its type lists.
  void SetFileTypeTools(QWidget* tools);

signals:
  void CommandChosen(TToolsCommand command);

private:
  QHash<TToolsCommand, QAbstractButton*> FButtons;
  QWidget* FDirsTab;
  QWidget* FTypesTab;
  QTreeView* FTree;
  QFileSystemModel* FModel;
  QLineEdit* FFolder;
};
