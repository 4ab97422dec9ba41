/*
 * Shows a window for choosing one folder and hands the answer back through ChooseDirectory. A
 * folder tree and an editable combo box show the same choice. A move in the tree rewrites the
 * combo text, while typed text moves the tree with FFollowTree off, so neither answers the other
 * in a loop. Most jumps go through GoToDir or a SetRoot and SelectDir pair: first the root that
 * the tree hangs from, then the folder below it. The combo text, not the tree's selection, is what
 * done checks and Execute returns. History and layout are read when the shared dialog is made and
 * written each time it closes.
 */
#include "ui/ShellDirDialog.h"

#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"
#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/DesktopUtils.h"
#include "platform/FileSys.h"
#include "platform/MountTable.h"
#include "platform/Volumes.h"
#include "ui/DialogKit.h"
#include "ui/InputTextDialog.h"
#include "ui/ListControls.h"
#include "ui/SelectDialog.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString Dlg(const char* text)
{
  return DialogText(text);
}

// A folder as the tree and the history name it: no trailing "/" but for the root.
QString PlainDir(const QString& dir)
{
  // cleanPath also folds doubled slashes and "..", so "/home//ann/../bob/" becomes "/home/bob".
  // The history depends on this one spelling to find an entry again.
  return dir == u'/' ? dir : ExcludeTrailingPathDelimiter(QDir::cleanPath(dir));
}

bool IsDir(const QString& dir)
{
  // QFileInfo follows symbolic links, so a link to a folder counts as a folder. A relative path is
  // tested against the current directory.
  return !dir.isEmpty() && QFileInfo(dir).isDir();
}

// Where gio mounts network shares for this user.
QString GvfsFolder()
{
  // With a runtime folder of /run/user/1000 this gives /run/user/1000/gvfs. An empty location
  // stays empty, as otherwise the result would be a "/gvfs" at the top of the file system.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/gvfs");
}

bool IsMediaMount(const QString& mountPoint)
{
  // The prefixes end in "/", so "/mnt/usb" matches, but neither "/mnt" itself nor "/mntbackup"
  // does.
  for (const char* prefix : {"/media/", "/run/media/", "/mnt/"})
    if (mountPoint.startsWith(QLatin1String(prefix)))
      return true;
  return false;
}

QToolButton* SpeedButton(const QString& hint, QStyle::StandardPixmap icon, QWidget* parent)
{
  // parent must not be null: besides owning the button it supplies the style the icon is taken
  // from.
  auto* b = new QToolButton(parent);
  b->setToolTip(hint);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

QVector<TDirRoot> DirChooserRoots()
{
  // The first five entries must keep the order of TRootButton, since SetRoot and the icons use
  // that number as an index. Network falls back to "/" when the gvfs folder does not exist, and
  // GoToDir reads that "/" as "no network root".
  QVector<TDirRoot> roots = {{N_("Home"), QDir::homePath()},
                             {N_("Desktop"), GetDesktopFolder()},
                             {N_("Documents"), GetDocumentsFolder()},
                             {N_("Computer"), QStringLiteral("/")},
                             {N_("Network"), IsDir(GvfsFolder()) ? GvfsFolder() : QStringLiteral("/")}};
  for (const TMountEntry& m : CurrentMounts()) {
    // One of the two is enough: a place in the media folders, or a removable device mounted
    // anywhere else.
    if (!IsMediaMount(m.MountPoint) && !BlockDeviceOf(m).Removable)
      continue;
    // A system running from a removable disk would otherwise list "/" a second time, next to
    // Computer.
    if (m.MountPoint == u'/')
      continue;
    const QString label = VolumeLabelOf(m);
    // A volume without a label goes by the last part of its mount point: /media/ann/BACKUP is
    // shown as BACKUP.
    roots.append({label.isEmpty() ? ExtractFileName(m.MountPoint) : label, m.MountPoint});
  }
  return roots;
}

// All widgets and both models are made as children of the dialog, or are moved below it by the
// layouts, so Qt deletes them with it and the destructor has nothing to free.
TShellDirDialog::TShellDirDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      panRoot(new QWidget(this)),
      RootButtons(new QButtonGroup(this)),
      ShellTreeView(new QTreeView(this)),
      ShellListView(new QTreeView(this)),
      PanelRight(new QWidget(this)),
      Splitter(new QSplitter(this)),
      Label1(new QLabel(QStringLiteral("Directory:"), this)),
      cbxFiles(new QCheckBox(QStringLiteral("Show files"), this)),
      spbHome(SpeedButton(QStringLiteral("Go to default folder"), QStyle::SP_DirHomeIcon, this)),
      spbUp(SpeedButton(QStringLiteral("One folder up"), QStyle::SP_FileDialogToParent, this)),
      spbNew(SpeedButton(QStringLiteral("Create new folder"), QStyle::SP_FileDialogNewFolder, this)),
      cbxSelectedDir(new QComboBox(this)),
      laVolHint(new QLabel(this)),
      btbOK(new QPushButton(QStringLiteral("OK"), this)),
      btbCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      PopupMenu(new QMenu(this)),
      FTreeModel(new QFileSystemModel(this)),
      FListModel(new QFileSystemModel(this)),
      FRoots(DirChooserRoots())
{
  setObjectName(QStringLiteral("ShellDirDialog"));
  setWindowTitle(QStringLiteral("Select directory"));
  FDirList.SetMaxLen(MaxHistory);
  FDirList.SetCaseSensitive(true);  // folder names differ by case here

  // Root buttons: one per root, only one down.
  auto* rootLayout = new QVBoxLayout(panRoot);
  rootLayout->setContentsMargins(2, 2, 2, 2);
  const QStyle::StandardPixmap rootIcons[] = {QStyle::SP_DirHomeIcon, QStyle::SP_DesktopIcon,
                                              QStyle::SP_FileDialogDetailedView, QStyle::SP_ComputerIcon,
                                              QStyle::SP_DriveNetIcon};
  for (int i = 0; i < FRoots.size(); ++i) {
    auto* b = new QToolButton(panRoot);
    b->setText(FRoots[i].Caption);
    b->setToolTip(FRoots[i].Path);
    // rootIcons has an entry for the five fixed roots only. Volumes start at index 5, beyond
    // rbNetwork, and share the disk icon.
    b->setIcon(style()->standardIcon(i <= rbNetwork ? rootIcons[i] : QStyle::SP_DriveHDIcon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(true);
    b->setAutoRaise(true);
    if (i > rbNetwork)
      b->setProperty("tn_notranslate", true);  // volume labels are no texts of ours
    // The button's id is its index in FRoots, which is what SetRoot expects.
    RootButtons->addButton(b, i);
    rootLayout->addWidget(b);
  }
  rootLayout->addStretch();
  // The buttons share the column, which is as wide as the longest caption.
  panRoot->setMinimumWidth(80);
  RootButtons->button(rbComputer)->setChecked(true);
  // idClicked comes from a click, not from setChecked, so SetRoot can press a button down without
  // being called again by it.
  connect(RootButtons, &QButtonGroup::idClicked, this, [this](int id) { SetRoot(id); });

  FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FTreeModel->setRootPath(QStringLiteral("/"));
  FTreeModel->setReadOnly(true);
  ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
  ShellTreeView->setModel(FTreeModel);
  // Leaves just the name column; the model also offers size, type and date.
  for (int c = 1; c < FTreeModel->columnCount(); ++c)
    ShellTreeView->hideColumn(c);
  ShellTreeView->setHeaderHidden(true);
  ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ShellTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu's actions work on the tree's selection, so it has to be set before the menu opens.
    // A click beside the rows keeps the earlier selection.
    const QModelIndex at = ShellTreeView->indexAt(p);
    if (at.isValid())
      ShellTreeView->setCurrentIndex(at);  // a right click selects
    itmUpdateClick();
    PopupMenu->exec(ShellTreeView->viewport()->mapToGlobal(p));
  });
  // setModel gives the view a new selection model, so this connection has to come after it.
  connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TShellDirDialog::ShellTreeViewChange);

  FListModel->setFilter(QDir::Files);
  FListModel->setReadOnly(true);
  ShellListView->setObjectName(QStringLiteral("ShellListView"));
  ShellListView->setModel(FListModel);
  ShellListView->setRootIsDecorated(false);
  ShellListView->setSortingEnabled(true);
  ShellListView->sortByColumn(0, Qt::AscendingOrder);
  auto* rightLayout = new QVBoxLayout(PanelRight);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(ShellListView);

  PopupMenu->addAction(QStringLiteral("Create folder"), this, &TShellDirDialog::spbNewClick);
  PopupMenu->addAction(QStringLiteral("Delete folder"), this, &TShellDirDialog::itmDeleteClick);
  PopupMenu->addSeparator();
  PopupMenu->addAction(QStringLiteral("Update"), this, &TShellDirDialog::itmUpdateClick);
  // Has no slot: choosing it just closes the menu.
  PopupMenu->addAction(QStringLiteral("Cancel"));

  cbxSelectedDir->setObjectName(QStringLiteral("cbxSelectedDir"));
  cbxSelectedDir->setToolTip(QStringLiteral("Directory"));
  cbxSelectedDir->setEditable(true);
  // Enter must not add typed text to the list; entries come from FDirList through FillCombo.
  cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
  cbxSelectedDir->setMaxVisibleItems(MaxHistory);
  cbxSelectedDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(cbxSelectedDir, &QComboBox::editTextChanged, this, &TShellDirDialog::cbxSelectedDirChange);
  // A picked entry goes straight to GoToDir, so one whose folder is gone leads to the fallback
  // folder there, whereas typed text of that kind moves nothing.
  connect(cbxSelectedDir, &QComboBox::activated, this,
          [this](int index) { GoToDir(cbxSelectedDir->itemText(index)); });
  laVolHint->setObjectName(QStringLiteral("laVolHint"));
  laVolHint->setProperty("tn_notranslate", true);

  // LoadFromIni ticks the box before the window is shown. The resizing is left to Execute then,
  // which calls ShowFileList itself.
  connect(cbxFiles, &QCheckBox::toggled, this, [this](bool on) {
    if (isVisible())
      ShowFileList(on);
  });
  connect(spbHome, &QToolButton::clicked, this, &TShellDirDialog::spbHomeClick);
  connect(spbUp, &QToolButton::clicked, this, &TShellDirDialog::spbUpClick);
  connect(spbNew, &QToolButton::clicked, this, &TShellDirDialog::spbNewClick);
  // An auto-default button becomes the default one when it gets the focus; switched off, OK stays
  // the default throughout.
  for (QPushButton* b : {btbOK, btbCancel})
    b->setAutoDefault(false);
  btbOK->setDefault(true);
  connect(btbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Left: roots and tree above the directory rows; right: the file list.
  auto* PanelLeft = new QWidget(Splitter);
  auto* treeRow = new QHBoxLayout;
  treeRow->addWidget(panRoot);
  treeRow->addWidget(ShellTreeView, 1);
  auto* tools = new QHBoxLayout;
  tools->addWidget(Label1);
  tools->addStretch();
  tools->addWidget(cbxFiles);
  for (QToolButton* b : {spbHome, spbUp, spbNew})
    tools->addWidget(b);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(laVolHint, 1);
  buttons->addWidget(btbOK);
  buttons->addWidget(btbCancel);
  auto* leftLayout = new QVBoxLayout(PanelLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addLayout(treeRow, 1);
  leftLayout->addLayout(tools);
  leftLayout->addWidget(cbxSelectedDir);
  leftLayout->addLayout(buttons);
  // The tree side has to be widget 0: ShowFileList, LoadFromIni and SaveToIni take its width by
  // that index, and setSizes expects the tree's width first.
  Splitter->addWidget(PanelLeft);
  Splitter->addWidget(PanelRight);
  Splitter->setChildrenCollapsible(false);
  PanelRight->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter);
  resize(520, 460);

  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
  SetFormPosition(this, ScreenCenter, false);
}

TShellDirDialog::~TShellDirDialog() = default;

QString TShellDirDialog::RootPath() const
{
  return FTreeModel->filePath(ShellTreeView->rootIndex());
}

QString TShellDirDialog::SelectedDir() const
{
  const QModelIndex current = ShellTreeView->currentIndex();
  return current.isValid() ? FTreeModel->filePath(current) : QString();
}

void TShellDirDialog::ApplyHidden(bool hidden)
{
  // setFilter replaces the whole filter, so the basic flags are given again with the extra ones.
  // This also takes hidden entries away again when a later call does not want them.
  const QDir::Filters extra = hidden ? QDir::Hidden | QDir::System : QDir::Filters();
  FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | extra);
  FListModel->setFilter(QDir::Files | extra);
}

// dir is both the start folder and the answer, and it is left untouched on cancel. The default
// folder and the filters are set before GoToDir, because an empty dir makes it use FDefaultDir.
bool TShellDirDialog::Execute(const QString& givenTitle, bool hidden, bool fileView, const QString& homeDir, QString& dir)
{
  if (!KitDialogMayShow(givenTitle))
    return false;
  setWindowTitle(givenTitle);
  FDefaultDir = homeDir;
  ApplyHidden(hidden);
  FFileView = fileView;
  FillCombo();
  GoToDir(dir);
  // When the dialog opens again on the folder it last showed, the tree reports no change and the
  // combo could still hold older text, so it is set here in any case.
  cbxSelectedDir->setEditText(SelectedDir());
  laVolHint->setText(GetFreeSpaceText(cbxSelectedDir->currentText()));
  cbxFiles->setVisible(fileView);
  // Also called to hide the list: the same dialog serves all calls, and the one before may have
  // left the pane open.
  ShowFileList(fileView && cbxFiles->isChecked());
  spbHome->setVisible(!FDefaultDir.isEmpty());
  spbHome->setToolTip(Dlg("Default: ") + FDefaultDir);
  UpdateOk();
  ShellTreeView->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  if (ok) {
    const QString text = cbxSelectedDir->currentText().trimmed();
    // Callers get the path with its delimiter: "/home/ann" is returned as "/home/ann/".
    dir = text.isEmpty() ? QString() : AddPathDelimiter(text);
  }
  return ok;
}

// OK, Cancel and closing the window all end here. The folder is tested again although UpdateOk
// disables the button, since Enter calls accept directly. Returning without QDialog::done keeps
// the window open.
void TShellDirDialog::done(int result)
{
  if (result == QDialog::Accepted) {
    if (!IsDir(cbxSelectedDir->currentText().trimmed()))
      return;  // OK is for an existing folder only
    // Has to come before SaveToIni, or the folder just chosen would be missing from the stored
    // history. FillCombo keeps the combo text, which Execute reads afterwards.
    AddDirToHistory(cbxSelectedDir->currentText().trimmed());
  }
  // Runs on cancel too, so place and layout are kept either way. A failed write is only logged, as
  // it must not stop the window from closing.
  try {
    SaveToIni();
  } catch (const std::exception& e) {
    qCWarning(lcFoundation).noquote() << "directory chooser state not saved:" << e.what();
  }
  QDialog::done(result);
}

void TShellDirDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // SelectDir usually ran before the window was shown, when the tree did not have its final size
  // yet, so the scrolling is repeated here.
  if (ShellTreeView->currentIndex().isValid())
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
}

// Pressing one button down releases the others, as the group is exclusive. An unknown number or a
// folder that does not exist shows "/" instead. Only the root of the view moves; a caller that
// wants another selection calls SelectDir afterwards.
void TShellDirDialog::SetRoot(int button)
{
  if (QAbstractButton* b = RootButtons->button(button))
    b->setChecked(true);
  const QString path = button >= 0 && button < FRoots.size() ? FRoots[button].Path : QStringLiteral("/");
  ShellTreeView->setRootIndex(FTreeModel->index(IsDir(path) ? path : QStringLiteral("/")));
}

// The model finds a path even if its parents were never expanded. The folder should lie below the
// root in view to be seen, so callers set the root first. Setting the current index runs
// ShellTreeViewChange, which updates the combo, unless FFollowTree is off.
void TShellDirDialog::SelectDir(const QString& dir)
{
  const QModelIndex index = FTreeModel->index(PlainDir(dir));
  if (!index.isValid())
    return;
  ShellTreeView->setCurrentIndex(index);
  ShellTreeView->expand(index);
  ShellTreeView->scrollTo(index);
}

void TShellDirDialog::GoToDir(const QString& givenDir)
{
  // An empty request means the default folder. If that is empty too, the Desktop root is shown
  // with nothing selected.
  QString dir = givenDir.isEmpty() ? FDefaultDir : givenDir;
  if (dir.isEmpty()) {
    SetRoot(rbDesktop);
    ShellTreeView->setCurrentIndex(QModelIndex());
    UpdateOk();
    return;
  }
  // "/" contains every folder, so the Computer root fits any path that is not on a network share.
  int root = rbComputer;
  if (!IsDir(dir)) {
    // A folder that does not exist is replaced by Documents, and by the current directory if
    // Documents is missing as well.
    dir = GetDocumentsFolder();
    if (!IsDir(dir))
      dir = QDir::currentPath();
  } else if (const QString net = FRoots[rbNetwork].Path;
             net != u'/' && AddPathDelimiter(PlainDir(QFileInfo(dir).absoluteFilePath())).startsWith(AddPathDelimiter(net))) {
    // Both sides are compared with a trailing "/", so a folder /run/user/1000/gvfs2 is not
    // mistaken for one inside /run/user/1000/gvfs.
    root = rbNetwork;  // a share that gio mounted
  }
  SetRoot(root);
  // Typed text may be relative, while the tree's model works from "/", so the path is made
  // absolute.
  SelectDir(QFileInfo(dir).absoluteFilePath());
}

// Runs at each change of the current folder. It stays out while cbxSelectedDirChange moves the
// tree, because the text then belongs to the user.
void TShellDirDialog::ShellTreeViewChange()
{
  if (!FFollowTree)
    return;
  const QString dir = SelectedDir();
  {
    // Without the blocker the new text would come back through cbxSelectedDirChange, and GoToDir
    // would change the root the user is browsing under.
    const QSignalBlocker block(cbxSelectedDir);
    cbxSelectedDir->setEditText(dir);
  }
  if (PanelRight->isVisible() && !dir.isEmpty())
    ShellListView->setRootIndex(FListModel->setRootPath(dir));
  laVolHint->setText(GetFreeSpaceText(dir));
  UpdateOk();
}

void TShellDirDialog::cbxSelectedDirChange(const QString& text)
{
  // Typing follows only folders that exist: a half-typed path moves nothing.
  if (IsDir(text.trimmed())) {
    // With the flag on, the tree would write its own spelling over the text being typed: "/usr/.."
    // is an existing folder, the tree would select "/", and the text would turn into "/" under the
    // cursor.
    FFollowTree = false;
    GoToDir(text.trimmed());
    FFollowTree = true;
    laVolHint->setText(GetFreeSpaceText(text.trimmed()));
  }
  UpdateOk();
}

void TShellDirDialog::UpdateOk()
{
  // Must stay the same test as in done, trimming included, so that the enabled button and an
  // accepted answer agree.
  btbOK->setEnabled(IsDir(cbxSelectedDir->currentText().trimmed()));
}

QString TShellDirDialog::GetFreeSpaceText(const QString& dir)
{
  if (!IsDir(dir))
    return QString();
  const qint64 total = GetDirTotalSpace(dir);
  // An unknown size gives no text at all instead of a line ending in "free of 0".
  if (total <= 0)
    return QString();
  return FileSizeToStr(GetDirFreeSpace(dir), false) + Dlg(" free of ") + FileSizeToStr(total, false);
}

void TShellDirDialog::ShowFileList(bool show)
{
  // Taken before the pane is shown or hidden, so the window grows or shrinks by the file list and
  // the tree keeps its width. With a tree of 500, a list pane of 100 and a handle of 5, the window
  // becomes 500 + 260 + 5 + 24 = 789 wide; without the list it is 524.
  const int leftWidth = Splitter->widget(0)->width();
  PanelRight->setVisible(show);
  if (show) {
    const QString dir = cbxSelectedDir->currentText().trimmed();
    if (IsDir(dir))
      SelectDir(dir);
    // ShellTreeViewChange fills the list only while the pane is visible, so the folder selected
    // before that is loaded here.
    ShellListView->setRootIndex(FListModel->setRootPath(SelectedDir()));
    resize(leftWidth + qMax(PanelRight->width(), 260) + Splitter->handleWidth() + 24, height());
  } else {
    resize(leftWidth + 24, height());
  }
  {
    const QSignalBlocker block(cbxSelectedDir);
    cbxSelectedDir->setEditText(SelectedDir());
  }
  laVolHint->setText(GetFreeSpaceText(SelectedDir()));
  UpdateOk();
}

void TShellDirDialog::FillCombo()
{
  // Clearing and refilling changes the edit text along the way, and each change would move the
  // tree. The text is therefore saved, the signals are blocked, and the text is put back at the
  // end.
  const QSignalBlocker block(cbxSelectedDir);
  const QString text = cbxSelectedDir->currentText();
  cbxSelectedDir->clear();
  cbxSelectedDir->addItems(FDirList.Texts());
  SetComboStyle(cbxSelectedDir, FDirList.IsEmpty() ? TComboStyle::csSimple : TComboStyle::csDropDown);
  cbxSelectedDir->setEditText(text);
}

void TShellDirDialog::AddDirToHistory(const QString& dir)
{
  if (dir.isEmpty())
    return;
  // Stored in the same form that RemoveDirFromHistory looks up, so "/tmp/" is found again as
  // "/tmp".
  FDirList.AddString(PlainDir(dir));
  FillCombo();
}

void TShellDirDialog::RemoveDirFromHistory(const QString& dir)
{
  const int i = FDirList.IndexOf(PlainDir(dir));
  if (i >= 0)
    FDirList.Delete(i);
  FillCombo();
  // Signals are on here, so the text of the first remaining entry also takes the tree there if
  // that folder exists. With an empty history the text stays as it was.
  if (cbxSelectedDir->count() > 0)
    cbxSelectedDir->setCurrentIndex(0);
}

void TShellDirDialog::spbHomeClick()
{
  const QFileInfo home(FDefaultDir);
  // It must be a folder the program can enter.
  if (!home.isDir() || !home.isExecutable()) {
    ErrorMessage(SafeFormat(Dlg("Directory not found:\r\n%s!"), {FDefaultDir}));
    RemoveDirFromHistory(FDefaultDir);
  } else {
    // The default folder may lie outside the root now shown, and the Computer root holds every
    // folder.
    SetRoot(rbComputer);
    SelectDir(home.absoluteFilePath());
  }
  ShellTreeView->setFocus();
}

// With nothing selected, or with "/" itself selected, there is no parent and only the root
// changes. Otherwise the parent is selected, which updates the combo as well.
void TShellDirDialog::spbUpClick()
{
  const QModelIndex current = ShellTreeView->currentIndex();
  const QModelIndex parent = current.parent();
  if (!current.isValid() || !parent.isValid()) {
    SetRoot(rbComputer);
  } else if (parent == ShellTreeView->rootIndex()) {
    // Above the root of a folder button: the whole file system.
    SetRoot(rbComputer);
    // Under the Home button with /home/ann/src selected, the parent /home/ann is the view's root
    // and has no row there. Switching to "/" first makes it visible.
    SelectDir(FTreeModel->filePath(parent));
  } else {
    ShellTreeView->setCurrentIndex(parent);
  }
  if (ShellTreeView->currentIndex().isValid())
    ShellTreeView->scrollTo(ShellTreeView->currentIndex());
  ShellTreeView->setFocus();
}

void TShellDirDialog::spbNewClick()
{
  // With nothing selected the new folder goes directly below the root in view.
  const QString base = SelectedDir().isEmpty() ? RootPath() : SelectedDir();
  QString name;
  if (!AskText(GetBottomLeftPos(spbNew), base, Dlg("New subdirectory:"), false, name) || name.trimmed().isEmpty())
    return;
  const QString path = AddPathDelimiter(base) + name.trimmed();
  // mkpath creates missing levels too, so "a/b" makes both folders. It also succeeds for a folder
  // that already exists, which is then simply selected.
  if (!QDir().mkpath(path)) {
    ErrorMessage(SafeFormat(Dlg("Could not create directory:\r\n%s!"), {path}));
    return;
  }
  SetRoot(rbComputer);
  SelectDir(path);
}

void TShellDirDialog::itmDeleteClick()
{
  const QString path = SelectedDir();
  if (path.isEmpty() || path == u'/')
    return;
  // Answers 0 for "Definitely", 1 for the trash and -1 for cancel. The last argument, -1, puts the
  // focus on the cancel button, so a hasty Enter deletes nothing.
  const int choice = ChooseButton(Dlg("Delete directory"), SafeFormat(Dlg("Delete \"%s\""), {path}),
                                  TMsgDlgType::mtConfirmation, true, {Dlg("Definitely"), Dlg("To the trash")},
                                  QString(), 0, -1);
  if (choice < 0)
    return;
  // The tree leaves the folder before it is deleted, so selection and combo name its parent
  // afterwards. path was copied above and still names the folder to delete.
  spbUpClick();
  bool ok = false;
  if (choice == 1) {
    // Here 0 means success, whereas DeleteDirTree below returns true for it.
    ok = ShellDeleteDir(this, path, true, false) == 0;
    if (ok)
      InfoMessage(SafeFormat(Dlg("%s moved to the trash!"), {path}));
  } else {
    TRemoveTally tally;
    ok = DeleteDirTree(path, true, tally);
    if (ok)
      InfoMessage(SafeFormat(Dlg("%u directories with %u files deleted!"), {tally.Dirs, tally.Files}));
  }
  if (!ok)
    ErrorMessage(SafeFormat(Dlg("Error deleting directory:\r\n%s!"), {path}));
  itmUpdateClick();
}

void TShellDirDialog::itmUpdateClick()
{
  // The model watches the folders it shows; a refresh reads the selected one anew.
  const QString dir = SelectedDir();
  if (!dir.isEmpty())
    FTreeModel->setRootPath(FTreeModel->rootPath());
}

void TShellDirDialog::keyPressEvent(QKeyEvent* event)
{
  const int key = event->key();
  if (key == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
    itmUpdateClick();
    return;
  }
  // Requires Ctrl alone; with Shift or Alt added the key goes on to the handling below. click()
  // takes the same way as the mouse, through idClicked or the button's slot.
  if (event->modifiers() == Qt::ControlModifier) {
    const auto root = [this](int id) { RootButtons->button(id)->click(); };
    switch (key) {
    case Qt::Key_C: root(rbComputer); return;
    case Qt::Key_D: root(rbDocuments); return;
    case Qt::Key_H: spbHome->click(); return;
    case Qt::Key_N: spbNew->click(); return;
    case Qt::Key_T: root(rbDesktop); return;
    case Qt::Key_U: spbUp->click(); return;
    case Qt::Key_W: root(rbNetwork); return;
    default: break;
    }
  }
  // Tests only that Ctrl is not held, because the Enter key of the number pad carries a modifier
  // of its own.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & Qt::ControlModifier)) {
    accept();
    return;
  }
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

namespace {

// The chooser's place, the widths of its two panes and its file view,
// after its folder history.
struct TChooserState {
  int Top = 0;  // 0: centred on the screen
  int Left = 0;
  int Height = 0;
  int DirWidth = 0;
  int FileWidth = 0;
  bool Fileview = false;
};

using TChooserRow = TSettingRow<TChooserState>;

// A missing key keeps the chooser's own value; the top and the file view have none.
const std::vector<TChooserRow>& ChooserRows()
{
  namespace R = SettingRows;
  using C = TChooserState;
  // One table serves both reading and writing, so the keys cannot drift apart.
  static const std::vector<TChooserRow> rows{
      R::Number<TChooserRow, &C::Top>(QStringLiteral("Top"), 0),
      R::Kept(R::Number<TChooserRow, &C::Left>(QStringLiteral("Left"), 0)),
      R::Kept(R::Number<TChooserRow, &C::Height>(QStringLiteral("Height"), 0)),
      R::Kept(R::Number<TChooserRow, &C::DirWidth>(QStringLiteral("DirWidth"), 0)),
      R::Kept(R::Number<TChooserRow, &C::FileWidth>(QStringLiteral("FileWidth"), 0)),
      R::Flag<TChooserRow>(QStringLiteral("Fileview"), &C::Fileview, false),
  };
  return rows;
}

}  // namespace

void TShellDirDialog::LoadFromIni(const QString& iniName, const QString& section)
{
  // Stored before the checks, so that on a first run, with no file yet, SaveToIni still knows
  // where to write.
  FIniName = iniName;
  FIniSection = section;
  if (FIniName.isEmpty() || FIniSection.isEmpty() || !QFileInfo::exists(FIniName))
    return;
  const TMemIniFile ini(FIniName);
  FDirList.Clear();
  FDirList.LoadFromIni(ini, FIniSection);
  // Starts from the present layout in the field order of TChooserState; rows marked Kept leave
  // these values in place when their key is missing.
  TChooserState state{0, x(), height(), Splitter->widget(0)->width(), PanelRight->width(), false};
  ReadSettingRows(ChooserRows(), TIniSettingSource(ini), FIniSection, state);
  cbxFiles->setChecked(state.Fileview);
  Splitter->setSizes({state.DirWidth, state.FileWidth});
  // The total width is not stored: ShowFileList works it out from the widths of the panes.
  resize(width(), state.Height);
  if (state.Top == 0)
    SetFormPosition(this, ScreenCenter, false);
  else
    move(state.Left, state.Top);
  FillCombo();
}

void TShellDirDialog::SaveToIni()
{
  if (FIniName.isEmpty() || FIniSection.isEmpty())
    return;
  TMemIniFile ini(FIniName);
  // The section is written anew, so entries of a longer, older history do not stay behind.
  ini.EraseSection(FIniSection);
  FDirList.SaveToIni(ini, FIniSection, true);
  WriteSettingRows(ChooserRows(), TSettingSink(ini), FIniSection,
                   TChooserState{y(), x(), height(), Splitter->widget(0)->width(), PanelRight->width(),
                                 cbxFiles->isChecked()});
  ini.UpdateFile();
}

void TShellDirDialog::ResetPosition()
{
  move(50, 50);
}

namespace {

QString gIniName, gIniSection;
TShellDirDialog* gDialog = nullptr;

}  // namespace

// Makes the dialog at the first call. The destroyed handler clears the pointer, so a call after
// the main form has deleted its child builds a new dialog instead of using a dead one.
TShellDirDialog* ShellDirDialog()
{
  if (!gDialog) {
    gDialog = new TShellDirDialog(MainForm());
    // Without a main form no parent deletes the dialog, so the end of the application has to.
    if (!gDialog->parent())
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, gDialog, &QObject::deleteLater);
    QObject::connect(gDialog, &QObject::destroyed, [] { gDialog = nullptr; });
    // Comes last, as it reads sizes from the finished widgets and sets them.
    gDialog->LoadFromIni(gIniName, gIniSection);
  }
  return gDialog;
}

// The names are read when the dialog is made; a later call does not reach a dialog that already
// exists.
void SetShellDirIni(const QString& iniName, const QString& section)
{
  gIniName = iniName;
  gIniSection = section;
}

bool ChooseDirectory(const QString& title, bool hidden, bool fileView, const QString& homeDir, QString& dir)
{
  // Asked here as well as in Execute, so that an unattended run does not even build the dialog.
  // dir is unchanged then.
  if (!KitDialogMayShow(title))
    return false;
  return ShellDirDialog()->Execute(title, hidden, fileView, homeDir, dir);
}
