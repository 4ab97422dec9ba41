// The controls of the task editor and where they sit: the pages of pcMain
// around the parts with classes of their own (the left panel, the top bar,
// the destination strip, the tools beside the source list).
#include "editor/BackupForm.h"

#include "editor/DestinationPanel.h"
#include "editor/NamedControls.h"
#include "editor/TaskCommandPanel.h"
#include "editor/TaskTitleBar.h"
#include "editor/ToolsPanel.h"
#include "foundation/InitProg.h"
#include "foundation/Translation.h"
#include "ui/MenuKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace NamedControls;

// Builds the editor window: a command panel on the left, and beside it the title bar, the
// destination strip and the three tabs of pcMain, one above the other. CreateControls calls one
// function per page; these call one function per group box, and each hands its finished widget
// back to the caller, which places it. The widgets are kept in members of the form, where the
// click handlers and the helper menu find them, so the pages have to exist before CreateHelperMenu
// runs. Nothing is connected or filled from a task here; the functions set captions, hints,
// positions and a few starting states.
void TBackupForm::CreateControls()
{
  setObjectName(QStringLiteral("BackupForm"));
  setWindowTitle(MakeWindowCaption(_("Configure backup task"), QString()));
  setSizeGripEnabled(true);
  setAcceptDrops(true);
  auto* outer = new QHBoxLayout(this);
  FCommands = new TTaskCommandPanel(this);
  outer->addWidget(FCommands);
  auto* right = new QVBoxLayout;
  // The right column has stretch 1 and the command panel none, so extra window width goes to the
  // pages.
  outer->addLayout(right, 1);
  FTitle = new TTaskTitleBar(this);
  pmMain = Named(new QMenu(this), "pmMain");
  KeepMenuMnemonics(pmMain);
  FTitle->SetCommandMenu(pmMain);
  right->addWidget(FTitle);
  FDest = new TDestinationPanel(this);
  right->addWidget(FDest);
  pcMain = Named(new QTabWidget(this), "pcMain");
  // The pages are created with the form as parent and move into pcMain when addTab takes them. The
  // order of the addTab calls is the order of the tabs.
  tsDirectories = CreateDirectoriesPage();
  tsSettings = CreateSettingsPage();
  tsOptions = CreateOptionsPage();
  pcMain->addTab(tsDirectories, _("Directories to be backed up"));
  pcMain->addTab(tsSettings, _("Task settings"));
  pcMain->addTab(tsOptions, _("Other options"));
  right->addWidget(pcMain, 1);
  CreateOptionPages();
  // Must come after the pages: the menu takes captions from RemBtn, FMethodButtons and the group
  // boxes while it is being built, and looks for a TMiscOptionsPage then. If that page did not
  // exist yet, its topics would be left out of the menu.
  CreateHelperMenu();
  resize(1100, 760);
  CreateWindowKeys();
}

// Two nested splitters: spTools divides the page into the selection on the left and FTools on the
// right, and spSelection divides the left side into the directory list above and the tabs of
// pcSelection below.
QWidget* TBackupForm::CreateDirectoriesPage()
{
  auto* page = Named(new QWidget(this), "tsDirectories");
  auto* outer = new QHBoxLayout(page);
  spTools = Named(new QSplitter(Qt::Horizontal, page), "spTools");
  // The local name split and the member spSelection are the same splitter.
  auto* split = spSelection = Named(new QSplitter(Qt::Vertical, spTools), "spSelection");
  auto* upper = new QWidget(split);
  auto* ul = new QHBoxLayout(upper);
  ul->setContentsMargins(0, 0, 0, 0);
  SelectedDirBox = Named(new QListWidget(upper), "SelectedDirBox");
  SelectedDirBox->setAcceptDrops(true);
  auto* buttons = new QVBoxLayout;
  SortBtn = Tool(upper, "SortBtn", QStringLiteral("A↓"), _("Sort alphabetically"));
  // Sorting is a state that stays pressed, while the three buttons below it are plain one-time
  // actions.
  SortBtn->setCheckable(true);
  UpBtn = Tool(upper, "UpBtn", QStringLiteral("▲"), _("Move directory one up"));
  DownBtn = Tool(upper, "DownBtn", QStringLiteral("▼"), _("Move directory one down"));
  RemBtn = Tool(upper, "RemBtn", QStringLiteral("✕"), _("Remove selected directory from task"));
  for (QWidget* w : {SortBtn, UpBtn, DownBtn, RemBtn})
    buttons->addWidget(w);
  // The stretch takes the spare height, which keeps the buttons together at the top beside the
  // list.
  buttons->addStretch();
  ul->addWidget(SelectedDirBox, 1);
  ul->addLayout(buttons);
  pmFolder = Named(new QMenu(SelectedDirBox), "pmFolder");
  pmiRescan = Named(pmFolder->addAction(_("Rescan selected directory ...")), "pmiRescan");
  pmiReplace = Named(pmFolder->addAction(_("Replace selected directory ...")), "pmiReplace");
  pmiReplDir = Named(pmFolder->addAction(_("Replace directories no longer available ...")), "pmiReplDir");
  pmiRemove = Named(pmFolder->addAction(_("Remove all directories no longer available")), "pmiRemove");
  // With this policy a right click on the list emits customContextMenuRequested and goes no
  // further, so it does not also open the pmHelper menu, which the form shows for its own right
  // clicks.
  SelectedDirBox->setContextMenuPolicy(Qt::CustomContextMenu);
  pcSelection = Named(new QTabWidget(split), "pcSelection");
  // The three tabs start as empty widgets without a layout. Code that uses tsTypes must allow for
  // its tab being hidden or absent, as the helper menu does.
  tsSubDir = Named(new QWidget(pcSelection), "tsSubDir");
  tsFiles = Named(new QWidget(pcSelection), "tsFiles");
  tsTypes = Named(new QWidget(pcSelection), "tsTypes");
  pcSelection->addTab(tsSubDir, _("Subdirectories"));
  pcSelection->addTab(tsFiles, _("Files"));
  pcSelection->addTab(tsTypes, _("Types"));
  // A child created with a splitter as parent is already in it; adding it again moves it to the
  // end. These two calls therefore settle the order, list above and tabs below, whatever the order
  // of creation.
  split->addWidget(upper);
  split->addWidget(pcSelection);
  // The numbers act as proportions once the splitter has its real size: at a height of about 300
  // the parts get about 130 and 170, unless a minimum size stands in the way.
  split->setSizes({260, 340});
  spTools->addWidget(split);
  FTools = new TToolsPanel(this);
  spTools->addWidget(FTools);
  // Three fifths of the width for the selection, two fifths for the tools.
  spTools->setSizes({600, 400});
  outer->addWidget(spTools);
  return page;
}

QWidget* TBackupForm::CreateSettingsPage()
{
  auto* page = Named(new QWidget(this), "tsSettings");
  auto* grid = new QGridLayout(page);
  grid->addWidget(CreateMethodGroup(), 0, 0);
  grid->addWidget(CreateModeGroup(), 1, 0);
  grid->addWidget(CreateOtherGroup(), 2, 0);
  // Row 0, column 1, spanning three rows and one column: the tall processing group stands beside
  // the three smaller ones.
  grid->addWidget(CreateProcessGroup(), 0, 1, 3, 1);
  // Row 3 holds no widget. It takes up the spare height so that the groups are not pulled apart
  // when the window grows.
  grid->setRowStretch(3, 1);
  return page;
}

// Two radio buttons for the kind of backup stand above a stack with one page for each kind. The
// eight methods are spread over these two pages but form one choice, and the archive fields follow
// below the stack.
QWidget* TBackupForm::CreateMethodGroup()
{
  gbMethod = Named(new QGroupBox(_("Backup method"), this), "gbMethod");
  gbMethod->setToolTip(_("Select method how to backup files"));
  auto* l = new QVBoxLayout(gbMethod);
  auto* kinds = new QHBoxLayout;
  rbSingle = Radio(gbMethod, "rbSingle", _("Separate files"));
  rbZip = Radio(gbMethod, "rbZip", _("Zip archive(s)"));
  // rbSingle and rbZip exclude each other because they share the parent gbMethod. The method
  // buttons have other parents, so ticking one of them leaves this pair alone.
  rbSingle->setChecked(true);
  kinds->addWidget(rbSingle);
  kinds->addWidget(rbZip);
  kinds->addStretch();
  l->addLayout(kinds);
  pcMethod = Named(new QStackedWidget(gbMethod), "pcMethod");
  tsSingle = Named(new QWidget(pcMethod), "tsSingle");
  tsZip = Named(new QWidget(pcMethod), "tsZip");
  // Radio buttons exclude each other by themselves only among children of one parent. The methods
  // sit on two pages, so this group is needed to keep just one of the eight checked.
  FMethodButtons = new QButtonGroup(this);
  auto* sl = new QVBoxLayout(tsSingle);
  // No margins of their own: the group frames them, and the zip layouts
  // with the archive fields must fit the window's least height.
  sl->setContentsMargins(0, 0, 0, 0);
  rbDrives = Radio(tsSingle, "rbDrives", _("Separate directories for drives"));
  rbOrigin = Radio(tsSingle, "rbOrigin", _("Full original directory structure"));
  rbOneDir = Radio(tsSingle, "rbOneDir", _("One directory without full path"));
  rbRoot = Radio(tsSingle, "rbRoot", _("Separated by root directory"));
  // rbDrives shares a row with its label, which is why the loop below leaves it out.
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
  // The ids follow the order of this list: rbDrives is 0, rbRoot 3, rbOneZip 4 and rbZipOrg 7. The
  // helper menu fetches the buttons by these ids and pairs them with its own table of names, so a
  // change of order here must be made there too.
  int mode = 0;
  for (QRadioButton* b : {rbDrives, rbOrigin, rbOneDir, rbRoot, rbOneZip, rbZipRoot, rbZipDir, rbZipOrg})
    FMethodButtons->addButton(b, mode++);
  pcMethod->addWidget(tsSingle);
  pcMethod->addWidget(tsZip);
  l->addWidget(pcMethod);
  // The archive fields are children of the group and not of a stack page, so switching pcMethod
  // neither shows nor hides them.
  pnZip = Named(new QWidget(gbMethod), "pnZip");
  auto* pl = new QGridLayout(pnZip);
  pl->setContentsMargins(0, 0, 0, 0);
  edZipName = Named(new QLineEdit(pnZip), "edZipName");
  btZipPh = Tool(pnZip, "btZipPh", QStringLiteral("%"), _("Insert placeholder"));
  cbZipSize = Named(new QComboBox(pnZip), "cbZipSize");
  cbZipSize->setEditable(true);
  // "unlimited" has to stay first: SetZipSizeText recognises it by comparing with the text of item
  // 0 and goes back to index 0 after invalid input. The other entries pass through the same parser
  // as typed text.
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
  // Aligned left, the button keeps its own width; without the alignment it would stretch across
  // the whole group.
  l->addWidget(paDriveId, 0, Qt::AlignLeft);
  return gbMethod;
}

QWidget* TBackupForm::CreateModeGroup()
{
  gbMode = Named(new QGroupBox(_("Backup mode"), this), "gbMode");
  auto* grid = new QGridLayout(gbMode);
  BuModeCB = Named(new QComboBox(gbMode), "BuModeCB");
  // The captions are translated, so an entry is told by its position, from 0 for "Update" to 3 for
  // "Incremental", and not by its text.
  BuModeCB->addItems({_("Update"), _("Full (new)"), _("Differential"), _("Incremental")});
  UseChangedCB = Check(gbMode, "UseChangedCB", _("Use"));
  ResetChangedCB = Check(gbMode, "ResetChangedCB", _("Reset"));
  cbArchFile = Check(gbMode, "cbArchFile", _("Only files not marked as archived"));
  // The default comparison prompt opens its dialog at this button's screen position.
  DstBtn = Button(gbMode, "DstBtn", _("Comparison settings"), _("Settings for timestamp and size comparison of files"));
  grid->addWidget(BuModeCB, 0, 0);
  grid->addWidget(new QLabel(_("Archived mark:"), gbMode), 0, 1);
  grid->addWidget(UseChangedCB, 0, 2);
  grid->addWidget(ResetChangedCB, 0, 3);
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
  // Unlike the plain labels, this one is kept in a member, so it can be changed together with the
  // field it describes.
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
  // Usable while a fixed password is set; cbFixPwdClick enables and disables it.
  btnCryptPassword = Tool(gbProcess, "btnCryptPassword", _("Password …"), _("Enter fixed password for this task"));
  enc->addWidget(cbEncrypt);
  enc->addWidget(cbFixPwd);
  enc->addWidget(btnCryptPassword);
  enc->addStretch();
  l->addLayout(enc);
  // As children of their own group box, the three key length buttons exclude each other without a
  // button group. None of them is checked here.
  pnEncrypt = Named(new QGroupBox(_("AES encryption key length"), gbProcess), "pnEncrypt");
  auto* el = new QHBoxLayout(pnEncrypt);
  rbEncAuto = Radio(pnEncrypt, "rbEncAuto", _("Automatic"));
  rbEnc128 = Radio(pnEncrypt, "rbEnc128", _("128 bit"));
  rbEnc256 = Radio(pnEncrypt, "rbEnc256", _("256 bit"));
  cbEncNames = Check(pnEncrypt, "cbEncNames", _("Encrypt filenames"));
  // A braced list in a range-based for needs a single element type. Radio buttons and a check box
  // differ, hence the casts to their common base.
  for (QWidget* w : {static_cast<QWidget*>(rbEncAuto), static_cast<QWidget*>(rbEnc128),
                     static_cast<QWidget*>(rbEnc256), static_cast<QWidget*>(cbEncNames)})
    el->addWidget(w);
  l->addWidget(pnEncrypt);
  cbVerify = Check(gbProcess, "cbVerify", _("Verify copied files"));
  cbCopySummary = Check(gbProcess, "cbCopySummary", _("Copy document summary"));
  cbXattrs = Check(gbProcess, "cbXattrs", _("Copy extended attributes"));
  cbCopyPerms = Check(gbProcess, "cbCopyPerms", _("Copy file permissions"));
  cbCreationTime = Check(gbProcess, "cbCreationTime", _("Copy creation time"));
  cbNoAttributes = Check(gbProcess, "cbNoAttributes", _("Do not copy file attributes"));
  // A new check box needs an entry here as well; without a place in the layout it would lie in the
  // corner on top of the others.
  for (QWidget* w : {cbVerify, cbCopySummary, cbXattrs, cbCopyPerms, cbCreationTime, cbNoAttributes})
    l->addWidget(w);
  l->addStretch();
  return gbProcess;
}

// The group starts as a child of the form and becomes a child of the page when CreateSettingsPage
// adds it to the grid.
QWidget* TBackupForm::CreateOtherGroup()
{
  gbOther = Named(new QGroupBox(_("Miscellaneous"), this), "gbOther");
  auto* l = new QVBoxLayout(gbOther);
  cbUseVss = Check(gbOther, "cbUseVss", _("Read from a file system snapshot"));
  cbSourceDelete = Check(gbOther, "cbSourceDelete", _("Delete source files after backup"));
  cbDelDir = Check(gbOther, "cbDelDir", _("Delete empty directories at destination"));
  cbFollowJunction = Check(gbOther, "cbFollowJunction", _("Keep paths through folder links"));
  for (QWidget* w : {cbUseVss, cbSourceDelete, cbDelDir, cbFollowJunction})
    l->addWidget(w);
  return gbOther;
}

// The synchronization box fills the left side over two rows, the three small groups stand on the
// right, and the stack pcOptions takes the full width beneath them.
QWidget* TBackupForm::CreateOptionsPage()
{
  auto* page = Named(new QWidget(this), "tsOptions");
  auto* grid = new QGridLayout(page);
  // Gets a frame and a title here, but no layout and no content.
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
  // The check box column takes the spare width, which lines up both "Settings" buttons at the
  // right edge.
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
  // The stack has no pages yet. Its row is the one with stretch, so it receives the height the
  // groups do not need.
  pcOptions = Named(new QStackedWidget(page), "pcOptions");
  lower->addWidget(pcOptions, 1);
  grid->addLayout(lower, 3, 0, 1, 2);
  grid->setRowStretch(3, 1);
  return page;
}
