/*
 * Builds two tabs: a folder tree with a text field and three buttons, and a page that stays empty
 * until SetFileTypeTools fills it. Selecting in the tree writes to the field, while button clicks
 * leave the panel as CommandChosen, and the selection and the field can then be read through the
 * getters. Run, CommandHint and ScreenCorner depend on the button hash that the constructor fills.
 */
#include "editor/ToolsPanel.h"

#include "editor/NamedControls.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

using namespace NamedControls;

TToolsPanel::TToolsPanel(QWidget* parent) : QTabWidget(parent)
{
  setObjectName(QStringLiteral("pcTools"));
  FDirsTab = Named(new QWidget(this), "tsDirs");
  auto* l = new QVBoxLayout(FDirsTab);
  l->addWidget(new QLabel(_("Select directory to be backed up"), FDirsTab));
  FTree = Named(new QTreeView(FDirsTab), "ShellTreeView");
  FModel = new QFileSystemModel(FTree);
  // Without QDir::Files the tree shows folders only, hidden ones included.
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  FModel->setRootPath(QDir::rootPath());
  FTree->setModel(FModel);
  for (int c = 1; c < FModel->columnCount(); ++c)
    FTree->hideColumn(c);
  FTree->header()->hide();
  FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FTree->setDragEnabled(true);
  FFolder = Named(new QLineEdit(FDirsTab), "edFolder");
  auto* bl = new QHBoxLayout;
  // The line break is part of the text looked up for translation, so it is replaced only
  // afterwards to get a caption on one line.
  auto* add = Button(FDirsTab, "AddBtn",
                     _("Add directory\r\nto task").replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                     _("Add selected directories to task"));
  auto* folder = Button(FDirsTab, "btFolder", QStringLiteral("…"), _("Select and add directory to task"));
  auto* files = Button(FDirsTab, "btAddFile", _("Files …"), _("Select and add files to task"));
  bl->addWidget(add, 1);
  bl->addWidget(folder);
  bl->addWidget(files);
  l->addWidget(FTree, 1);
  l->addWidget(FFolder);
  l->addLayout(bl);
  FTypesTab = Named(new QWidget(this), "tsFTypes");
  addTab(FDirsTab, _("Directories"));
  addTab(FTypesTab, _("File types"));

  FButtons = {{TToolsCommand::AddSelected, add}, {TToolsCommand::ChooseFolder, folder},
              {TToolsCommand::AddFiles, files}};
  // The key is copied into the handler, because the iterator is gone when a click arrives.
  for (auto it = FButtons.constBegin(); it != FButtons.constEnd(); ++it)
    connect(it.value(), &QAbstractButton::clicked, this, [this, command = it.key()] { emit CommandChosen(command); });
  // Must follow setModel, which gives the view a new selection model. When nothing is selected the
  // field keeps its text, so clearing the selection does not erase a folder name.
  connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = FTree->selectionModel()->selectedRows();
    if (rows.size() > 1)
      FFolder->setText(SafeFormat(_("%u directories selected!"), {int(rows.size())}));
    else if (rows.size() == 1)
      FFolder->setText(FModel->filePath(rows.first()));
  });
}

void TToolsPanel::Run(TToolsCommand command)
{
  FButtons.value(command)->click();
}

QString TToolsPanel::CommandHint(TToolsCommand command) const
{
  return FButtons.value(command)->toolTip();
}

QPoint TToolsPanel::ScreenCorner(TToolsCommand command, Qt::Corner corner, const QPoint& offset) const
{
  const QAbstractButton* b = FButtons.value(command);
  // A 30 by 24 button, BottomLeftCorner and offset (0, 2) give the point (0, 26) within the
  // button.
  const int x = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner ? b->width() : 0;
  const int y = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner ? b->height() : 0;
  return b->mapToGlobal(QPoint(x, y) + offset);
}

void TToolsPanel::ShowTab(TToolsTab tab)
{
  setCurrentWidget(tab == TToolsTab::FileTypes ? FTypesTab : FDirsTab);
}

QStringList TToolsPanel::SelectedFolders() const
{
  QStringList folders;
  // selectedRows yields one index per row, so a folder is not repeated for its hidden columns.
  for (const QModelIndex& row : FTree->selectionModel()->selectedRows())
    if (FModel->isDir(row))
      folders << FModel->filePath(row);
  return folders;
}

void TToolsPanel::ClearSelection()
{
  FTree->clearSelection();
}

QString TToolsPanel::FolderText() const
{
  return FFolder->text();
}

void TToolsPanel::SetFolderText(const QString& text)
{
  FFolder->setText(text);
}

void TToolsPanel::ShowFolder(const QString& path)
{
  const QModelIndex node = FModel->index(path);
  FTree->setCurrentIndex(node);
  FTree->scrollTo(node);
  // Set last, because making the node current can change the selection, whose handler writes to
  // the field too; this way the field ends up with path exactly as passed.
  FFolder->setText(path);
}

void TToolsPanel::SetFileTypeTools(QWidget* tools)
{
  // Meant for a single call: a widget holds one layout, and Qt does not install a second.
  auto* l = new QVBoxLayout(FTypesTab);
  l->addWidget(tools);
  l->addStretch();
}
