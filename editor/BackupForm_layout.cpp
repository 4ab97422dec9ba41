// The controls of the task editor and where they sit: the left buttons, the
// top bar, the destination strip, and the pages of pcMain.
#include "editor/BackupForm.h"

#include "foundation/InitProg.h"
#include "foundation/Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

template <class W>
W* Named(W* widget, const char* name)
{
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
  auto* b = Named(new QPushButton(caption, parent), name);
  b->setToolTip(hint);
  return b;
}

QToolButton* Tool(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
  auto* b = Named(new QToolButton(parent), name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
  return Named(new QCheckBox(caption, parent), name);
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption)
{
  return Named(new QRadioButton(caption, parent), name);
}

}  // namespace

void TBackupForm::CreateControls()
{
  setObjectName(QStringLiteral("BackupForm"));
  setWindowTitle(MakeWindowCaption(_("Configure backup task"), QString()));
  setSizeGripEnabled(true);
  setAcceptDrops(true);
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(CreateLeftPanel());
  auto* right = new QVBoxLayout;
  outer->addLayout(right, 1);
  right->addWidget(CreateTopBar());
  right->addWidget(CreateDestPanel());
  pcMain = Named(new QTabWidget(this), "pcMain");
  tsDirectories = CreateDirectoriesPage();
  tsSettings = CreateSettingsPage();
  tsOptions = CreateOptionsPage();
  pcMain->addTab(tsDirectories, _("Directories to be backed up"));
  pcMain->addTab(tsSettings, _("Task settings"));
  pcMain->addTab(tsOptions, _("Other options"));
  right->addWidget(pcMain, 1);
  CreateOptionPages();
  CreateHelperMenu();
  resize(1100, 760);
  CreateWindowKeys();
}

QWidget* TBackupForm::CreateLeftPanel()
{
  auto* panel = Named(new QWidget(this), "paLeft");
  auto* l = new QVBoxLayout(panel);
  NewTaskBtn = Button(panel, "NewTaskBtn", _("New"), _("New backup task"));
  LoadTaskBtn = Button(panel, "LoadTaskBtn", _("Open"), _("Open backup task"));
  LoadListBtn = Tool(panel, "LoadListBtn", _("Recent"), _("Recently opened tasks"));
  pmFiles = Named(new QMenu(LoadListBtn), "pmFiles");
  LoadListBtn->setMenu(pmFiles);
  LoadListBtn->setPopupMode(QToolButton::InstantPopup);
  sbSaveTask = Button(panel, "sbSaveTask", _("Save"), _("Save backup task"));
  sbSaveTaskAs = Button(panel, "sbSaveTaskAs", _("Save as"), _("Save backup task under another name"));
  sbAuto = Button(panel, "sbAuto", _("Time schedule"));
  sbScheduler = Button(panel, "sbScheduler", _("Task Scheduler"));
  bbShortcut = Button(panel, "bbShortcut", _("Shortcut"));
  ProtBtn = Button(panel, "ProtBtn", _("Show log"));
  bbBack = Button(panel, "bbBack", _("Close"));
  for (QWidget* w : {static_cast<QWidget*>(NewTaskBtn), static_cast<QWidget*>(LoadTaskBtn),
                     static_cast<QWidget*>(LoadListBtn), static_cast<QWidget*>(sbSaveTask),
                     static_cast<QWidget*>(sbSaveTaskAs)})
    l->addWidget(w);
  l->addSpacing(12);
  for (QWidget* w : {sbAuto, sbScheduler, bbShortcut, ProtBtn})
    l->addWidget(w);
  l->addStretch();
  l->addWidget(bbBack);
  LoadListBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  LoadListBtn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return panel;
}

QWidget* TBackupForm::CreateTopBar()
{
  auto* bar = Named(new QWidget(this), "paTop");
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(0, 0, 0, 0);
  laTaskName = Named(new QLabel(bar), "laTaskName");
  QFont f = laTaskName->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  laTaskName->setFont(f);
  sbMenu = Tool(bar, "sbMenu", QStringLiteral("≡"), _("Menu"));
  pmMain = Named(new QMenu(sbMenu), "pmMain");
  sbMenu->setMenu(pmMain);
  sbMenu->setPopupMode(QToolButton::InstantPopup);
  l->addWidget(laTaskName, 1);
  l->addWidget(sbMenu);
  return bar;
}

QWidget* TBackupForm::CreateDestPanel()
{
  auto* panel = Named(new QGroupBox(_("Backup destination"), this), "DestPanel");
  auto* grid = new QGridLayout(panel);
  rbWin = Radio(panel, "rbWin", _("Local or network"));
  rbFtp = Radio(panel, "rbFtp", _("FTP server"));
  rbWin->setChecked(true);
  pcDest = Named(new QStackedWidget(panel), "pcDest");
  tsWin = Named(new QWidget(pcDest), "tsWin");
  auto* wl = new QHBoxLayout(tsWin);
  wl->setContentsMargins(0, 0, 0, 0);
  BuZiel = Named(new QComboBox(tsWin), "BuZiel");
  BuZiel->setEditable(true);
  BuZiel->setInsertPolicy(QComboBox::NoInsert);
  BuZiel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  btnDir = Tool(tsWin, "btnDir", QStringLiteral("…"), _("Select backup destination directory"));
  btnDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  btnVolume = Tool(tsWin, "btnVolume", QStringLiteral(":V:"), _("Use volume name instead of drive letter"));
  PhDirBtn = Tool(tsWin, "PhDirBtn", QStringLiteral("%"), _("Insert placeholder"));
  btnAccount = Tool(tsWin, "btnAccount", _("Account …"),
                    _("Connect to network resource using different credentials"));
  for (QWidget* w : {static_cast<QWidget*>(BuZiel), static_cast<QWidget*>(btnDir), static_cast<QWidget*>(btnVolume),
                     static_cast<QWidget*>(PhDirBtn), static_cast<QWidget*>(btnAccount)})
    wl->addWidget(w);
  tsFtp = Named(new QWidget(pcDest), "tsFtp");
  auto* fl = new QHBoxLayout(tsFtp);
  fl->setContentsMargins(0, 0, 0, 0);
  edtFtp = Named(new QLineEdit(tsFtp), "edtFtp");
  edtFtp->setReadOnly(true);
  btnFtp = Tool(tsFtp, "btnFtp", QStringLiteral("…"), _("FTP connection"));
  fl->addWidget(edtFtp, 1);
  fl->addWidget(btnFtp);
  pcDest->addWidget(tsWin);
  pcDest->addWidget(tsFtp);
  StartBtn = Button(panel, "StartBtn", _("Start backup"));
  lblLastSave = Named(new QLabel(_("Last backed up:"), panel), "lblLastSave");
  LastBuTime = Named(new QLabel(panel), "LastBuTime");
  lblSum = Named(new QLabel(panel), "lblSum");
  paTaskLog = Named(new QLabel(panel), "paTaskLog");
  paTaskLog->setTextFormat(Qt::RichText);
  grid->addWidget(rbWin, 0, 0);
  grid->addWidget(rbFtp, 1, 0);
  grid->addWidget(pcDest, 0, 1, 2, 1);
  grid->addWidget(StartBtn, 0, 2, 2, 1);
  auto* info = new QHBoxLayout;
  info->addWidget(lblLastSave);
  info->addWidget(LastBuTime);
  info->addStretch();
  info->addWidget(lblSum);
  info->addStretch();
  info->addWidget(paTaskLog);
  grid->addLayout(info, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  return panel;
}

QWidget* TBackupForm::CreateDirectoriesPage()
{
  auto* page = Named(new QWidget(this), "tsDirectories");
  auto* outer = new QHBoxLayout(page);
  spTools = Named(new QSplitter(Qt::Horizontal, page), "spTools");
  auto* split = spSelection = Named(new QSplitter(Qt::Vertical, spTools), "spSelection");
  auto* upper = new QWidget(split);
  auto* ul = new QHBoxLayout(upper);
  ul->setContentsMargins(0, 0, 0, 0);
  SelectedDirBox = Named(new QListWidget(upper), "SelectedDirBox");
  SelectedDirBox->setAcceptDrops(true);
  auto* buttons = new QVBoxLayout;
  SortBtn = Tool(upper, "SortBtn", QStringLiteral("A↓"), _("Sort alphabetically"));
  SortBtn->setCheckable(true);
  UpBtn = Tool(upper, "UpBtn", QStringLiteral("▲"), _("Move directory one up"));
  DownBtn = Tool(upper, "DownBtn", QStringLiteral("▼"), _("Move directory one down"));
  RemBtn = Tool(upper, "RemBtn", QStringLiteral("✕"), _("Remove selected directory from task"));
  for (QWidget* w : {SortBtn, UpBtn, DownBtn, RemBtn})
    buttons->addWidget(w);
  buttons->addStretch();
  ul->addWidget(SelectedDirBox, 1);
  ul->addLayout(buttons);
  pmFolder = Named(new QMenu(SelectedDirBox), "pmFolder");
  pmiRescan = Named(pmFolder->addAction(_("Rescan selected directory ...")), "pmiRescan");
  pmiReplace = Named(pmFolder->addAction(_("Replace selected directory ...")), "pmiReplace");
  pmiReplDir = Named(pmFolder->addAction(_("Replace directories no longer available ...")), "pmiReplDir");
  pmiRemove = Named(pmFolder->addAction(_("Remove all directories no longer available")), "pmiRemove");
  SelectedDirBox->setContextMenuPolicy(Qt::CustomContextMenu);
  pcSelection = Named(new QTabWidget(split), "pcSelection");
  tsSubDir = Named(new QWidget(pcSelection), "tsSubDir");
  tsFiles = Named(new QWidget(pcSelection), "tsFiles");
  tsTypes = Named(new QWidget(pcSelection), "tsTypes");
  pcSelection->addTab(tsSubDir, _("Subdirectories"));
  pcSelection->addTab(tsFiles, _("Files"));
  pcSelection->addTab(tsTypes, _("Types"));
  split->addWidget(upper);
  split->addWidget(pcSelection);
  split->setSizes({260, 340});
  spTools->addWidget(split);
  spTools->addWidget(CreateToolsPanel());
  spTools->setSizes({600, 400});
  outer->addWidget(spTools);
  return page;
}

QWidget* TBackupForm::CreateToolsPanel()
{
  pcTools = Named(new QTabWidget(this), "pcTools");
  tsDirs = Named(new QWidget(pcTools), "tsDirs");
  auto* l = new QVBoxLayout(tsDirs);
  l->addWidget(new QLabel(_("Select directory to be backed up"), tsDirs));
  ShellTreeView = Named(new QTreeView(tsDirs), "ShellTreeView");
  FShellModel = new QFileSystemModel(ShellTreeView);
  FShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  FShellModel->setRootPath(QDir::rootPath());
  ShellTreeView->setModel(FShellModel);
  for (int c = 1; c < FShellModel->columnCount(); ++c)
    ShellTreeView->hideColumn(c);
  ShellTreeView->header()->hide();
  ShellTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ShellTreeView->setDragEnabled(true);
  edFolder = Named(new QLineEdit(tsDirs), "edFolder");
  auto* bl = new QHBoxLayout;
  AddBtn = Button(tsDirs, "AddBtn", _("Add directory\r\nto task").replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                  _("Add selected directories to task"));
  btFolder = Button(tsDirs, "btFolder", QStringLiteral("…"), _("Select and add directory to task"));
  btAddFile = Button(tsDirs, "btAddFile", _("Files …"), _("Select and add files to task"));
  bl->addWidget(AddBtn, 1);
  bl->addWidget(btFolder);
  bl->addWidget(btAddFile);
  l->addWidget(ShellTreeView, 1);
  l->addWidget(edFolder);
  l->addLayout(bl);
  tsFTypes = Named(new QWidget(pcTools), "tsFTypes");
  pcTools->addTab(tsDirs, _("Directories"));
  pcTools->addTab(tsFTypes, _("File types"));
  return pcTools;
}

QWidget* TBackupForm::CreateSettingsPage()
{
  auto* page = Named(new QWidget(this), "tsSettings");
  auto* grid = new QGridLayout(page);
  grid->addWidget(CreateMethodGroup(), 0, 0);
  grid->addWidget(CreateModeGroup(), 1, 0);
  grid->addWidget(CreateOtherGroup(), 2, 0);
  grid->addWidget(CreateProcessGroup(), 0, 1, 3, 1);
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* TBackupForm::CreateMethodGroup()
{
  gbMethod = Named(new QGroupBox(_("Backup method"), this), "gbMethod");
  gbMethod->setToolTip(_("Select method how to backup files"));
  auto* l = new QVBoxLayout(gbMethod);
  auto* kinds = new QHBoxLayout;
  rbSingle = Radio(gbMethod, "rbSingle", _("Separate files"));
  rbZip = Radio(gbMethod, "rbZip", _("Zip archive(s)"));
  rbSingle->setChecked(true);
  kinds->addWidget(rbSingle);
  kinds->addWidget(rbZip);
  kinds->addStretch();
  l->addLayout(kinds);
  pcMethod = Named(new QStackedWidget(gbMethod), "pcMethod");
  tsSingle = Named(new QWidget(pcMethod), "tsSingle");
  tsZip = Named(new QWidget(pcMethod), "tsZip");
  FMethodButtons = new QButtonGroup(this);
  auto* sl = new QVBoxLayout(tsSingle);
  // No margins of their own: the group frames them, and the zip layouts
  // with the archive fields must fit the window's least height.
  sl->setContentsMargins(0, 0, 0, 0);
  rbDrives = Radio(tsSingle, "rbDrives", _("Separate directories for drives"));
  rbOrigin = Radio(tsSingle, "rbOrigin", _("Full original directory structure"));
  rbOneDir = Radio(tsSingle, "rbOneDir", _("One directory without full path"));
  rbRoot = Radio(tsSingle, "rbRoot", _("Separated by root directory"));
  auto* recommended = new QHBoxLayout;
  recommended->addWidget(rbDrives);
  recommended->addWidget(new QLabel(_("(recommended)"), tsSingle));
  recommended->addStretch();
  sl->addLayout(recommended);
  for (QRadioButton* b : {rbOrigin, rbOneDir, rbRoot})
    sl->addWidget(b);
  auto* zl = new QVBoxLayout(tsZip);
  zl->setContentsMargins(0, 0, 0, 0);
  rbOneZip = Radio(tsZip, "rbOneZip", _("All files into one zip archive"));
  rbZipRoot = Radio(tsZip, "rbZipRoot", _("Separated by root directory"));
  rbZipDir = Radio(tsZip, "rbZipDir", _("Separated by drive and subdirectory"));
  rbZipOrg = Radio(tsZip, "rbZipOrg", _("Separated by subdirectory"));
  for (QRadioButton* b : {rbOneZip, rbZipRoot, rbZipDir, rbZipOrg})
    zl->addWidget(b);
  int mode = 0;
  for (QRadioButton* b : {rbDrives, rbOrigin, rbOneDir, rbRoot, rbOneZip, rbZipRoot, rbZipDir, rbZipOrg})
    FMethodButtons->addButton(b, mode++);
  pcMethod->addWidget(tsSingle);
  pcMethod->addWidget(tsZip);
  l->addWidget(pcMethod);
  pnZip = Named(new QWidget(gbMethod), "pnZip");
  auto* pl = new QGridLayout(pnZip);
  pl->setContentsMargins(0, 0, 0, 0);
  edZipName = Named(new QLineEdit(pnZip), "edZipName");
  btZipPh = Tool(pnZip, "btZipPh", QStringLiteral("%"), _("Insert placeholder"));
  cbZipSize = Named(new QComboBox(pnZip), "cbZipSize");
  cbZipSize->setEditable(true);
  cbZipSize->addItems({_("unlimited"), QStringLiteral("10 MiB"), QStringLiteral("100 MiB"),
                       QStringLiteral("250 MiB"), QStringLiteral("650 MiB"), QStringLiteral("2 GiB"),
                       QStringLiteral("4 GiB")});
  pl->addWidget(new QLabel(_("Name of zip archive:"), pnZip), 0, 0);
  pl->addWidget(edZipName, 0, 1);
  pl->addWidget(btZipPh, 0, 2);
  pl->addWidget(new QLabel(_("Maximum size:"), pnZip), 1, 0);
  pl->addWidget(cbZipSize, 1, 1);
  l->addWidget(pnZip);
  paDriveId = Button(gbMethod, "paDriveId", QString());
  paDriveId->setFlat(true);
  l->addWidget(paDriveId, 0, Qt::AlignLeft);
  return gbMethod;
}

QWidget* TBackupForm::CreateModeGroup()
{
  gbMode = Named(new QGroupBox(_("Backup mode"), this), "gbMode");
  auto* grid = new QGridLayout(gbMode);
  BuModeCB = Named(new QComboBox(gbMode), "BuModeCB");
  BuModeCB->addItems({_("Update"), _("Full (new)"), _("Differential"), _("Incremental")});
  UseArchivCB = Check(gbMode, "UseArchivCB", _("Use"));
  ResArchivCB = Check(gbMode, "ResArchivCB", _("Reset"));
  cbArchFile = Check(gbMode, "cbArchFile", _("Only files with archive bit set"));
  DstBtn = Button(gbMode, "DstBtn", _("Comparison settings"), _("Settings for timestamp and size comparison of files"));
  grid->addWidget(BuModeCB, 0, 0);
  grid->addWidget(new QLabel(_("Archive bit:"), gbMode), 0, 1);
  grid->addWidget(UseArchivCB, 0, 2);
  grid->addWidget(ResArchivCB, 0, 3);
  grid->addWidget(cbArchFile, 1, 0, 1, 2);
  grid->addWidget(DstBtn, 1, 2, 1, 2);
  return gbMode;
}

QWidget* TBackupForm::CreateProcessGroup()
{
  gbProcess = Named(new QGroupBox(_("File processing"), this), "gbProcess");
  auto* l = new QVBoxLayout(gbProcess);
  auto* compress = new QHBoxLayout;
  cbCompress = Check(gbProcess, "cbCompress", _("Compress files"));
  cbZipCompress = Check(gbProcess, "cbZipCompress", _("as zip"));
  compress->addWidget(cbCompress);
  compress->addWidget(cbZipCompress);
  compress->addStretch();
  l->addLayout(compress);
  lblNoComp = Named(new QLabel(_("No compression for these types:"), gbProcess), "lblNoComp");
  edNoComp = Named(new QLineEdit(gbProcess), "edNoComp");
  btNoComp = Tool(gbProcess, "btNoComp", QStringLiteral("…"), _("Select file types not to be compressed"));
  l->addWidget(lblNoComp);
  auto* noComp = new QHBoxLayout;
  noComp->addWidget(edNoComp, 1);
  noComp->addWidget(btNoComp);
  l->addLayout(noComp);
  auto* enc = new QHBoxLayout;
  cbEncrypt = Check(gbProcess, "cbEncrypt", _("Encrypt files"));
  cbFixPwd = Check(gbProcess, "cbFixPwd", _("Use fixed password"));
  btnCryptPassword = Tool(gbProcess, "btnCryptPassword", _("Password …"), _("Enter fixed password for this task"));
  enc->addWidget(cbEncrypt);
  enc->addWidget(cbFixPwd);
  enc->addWidget(btnCryptPassword);
  enc->addStretch();
  l->addLayout(enc);
  pnEncrypt = Named(new QGroupBox(_("AES encryption key length"), gbProcess), "pnEncrypt");
  auto* el = new QHBoxLayout(pnEncrypt);
  rbEncAuto = Radio(pnEncrypt, "rbEncAuto", _("Automatic"));
  rbEnc128 = Radio(pnEncrypt, "rbEnc128", _("128 bit"));
  rbEnc256 = Radio(pnEncrypt, "rbEnc256", _("256 bit"));
  cbEncNames = Check(pnEncrypt, "cbEncNames", _("Encrypt filenames"));
  for (QWidget* w : {static_cast<QWidget*>(rbEncAuto), static_cast<QWidget*>(rbEnc128),
                     static_cast<QWidget*>(rbEnc256), static_cast<QWidget*>(cbEncNames)})
    el->addWidget(w);
  l->addWidget(pnEncrypt);
  cbVerify = Check(gbProcess, "cbVerify", _("Verify copied files"));
  cbCopySummary = Check(gbProcess, "cbCopySummary", _("Copy document summary"));
  cbAltStreams = Check(gbProcess, "cbAltStreams", _("Copy alternate data streams"));
  cbCopyPerms = Check(gbProcess, "cbCopyPerms", _("Copy file permissions"));
  cbCreationTime = Check(gbProcess, "cbCreationTime", _("Copy creation time"));
  cbNoAttributes = Check(gbProcess, "cbNoAttributes", _("Do not copy file attributes"));
  for (QWidget* w : {cbVerify, cbCopySummary, cbAltStreams, cbCopyPerms, cbCreationTime, cbNoAttributes})
    l->addWidget(w);
  l->addStretch();
  return gbProcess;
}

QWidget* TBackupForm::CreateOtherGroup()
{
  gbOther = Named(new QGroupBox(_("Miscellaneous"), this), "gbOther");
  auto* l = new QVBoxLayout(gbOther);
  cbUseVss = Check(gbOther, "cbUseVss", _("Use Volume Shadow Copy service"));
  cbSourceDelete = Check(gbOther, "cbSourceDelete", _("Delete source files after backup"));
  cbDelDir = Check(gbOther, "cbDelDir", _("Delete empty directories at destination"));
  cbFollowJunction = Check(gbOther, "cbFollowJunction", _("Use junction paths"));
  for (QWidget* w : {cbUseVss, cbSourceDelete, cbDelDir, cbFollowJunction})
    l->addWidget(w);
  return gbOther;
}

QWidget* TBackupForm::CreateOptionsPage()
{
  auto* page = Named(new QWidget(this), "tsOptions");
  auto* grid = new QGridLayout(page);
  paSync = Named(new QGroupBox(_("Synchronize backup directory"), page), "paSync");
  gbSecure = Named(new QGroupBox(_("Security backup of old file versions"), page), "gbSecure");
  auto* sl = new QGridLayout(gbSecure);
  KeepBakCB = Check(gbSecure, "KeepBakCB", _("During backup"));
  KeepSyncCB = Check(gbSecure, "KeepSyncCB", _("During synchronization"));
  BakNameBtn = Button(gbSecure, "BakNameBtn", _("Settings"));
  SyncNameBtn = Button(gbSecure, "SyncNameBtn", _("Settings"));
  sl->addWidget(KeepBakCB, 0, 0);
  sl->addWidget(BakNameBtn, 0, 1);
  sl->addWidget(KeepSyncCB, 1, 0);
  sl->addWidget(SyncNameBtn, 1, 1);
  sl->setColumnStretch(0, 1);
  gbMail = Named(new QGroupBox(_("Mail settings"), page), "gbMail");
  auto* ml = new QHBoxLayout(gbMail);
  cbMail = Check(gbMail, "cbMail", _("Send mail after backup"));
  MailBtn = Button(gbMail, "MailBtn", _("Edit"));
  ml->addWidget(cbMail, 1);
  ml->addWidget(MailBtn);
  gbExtProg = Named(new QGroupBox(_("External programs"), page), "gbExtProg");
  auto* xl = new QHBoxLayout(gbExtProg);
  cbPreC = Check(gbExtProg, "cbPreC", _("Before backup"));
  cbPostC = Check(gbExtProg, "cbPostC", _("After backup"));
  ExtBtn = Button(gbExtProg, "ExtBtn", _("Settings"));
  xl->addWidget(cbPreC);
  xl->addWidget(cbPostC);
  xl->addStretch();
  xl->addWidget(ExtBtn);
  grid->addWidget(paSync, 0, 0, 2, 1);
  grid->addWidget(gbSecure, 0, 1);
  grid->addWidget(gbMail, 1, 1);
  grid->addWidget(gbExtProg, 2, 1);
  auto* lower = new QHBoxLayout;
  lbOptions = Named(new QListWidget(page), "lbOptions");
  lbOptions->setMaximumWidth(220);
  pcOptions = Named(new QStackedWidget(page), "pcOptions");
  lower->addWidget(lbOptions);
  lower->addWidget(pcOptions, 1);
  grid->addLayout(lower, 3, 0, 1, 2);
  grid->setRowStretch(3, 1);
  return page;
}
