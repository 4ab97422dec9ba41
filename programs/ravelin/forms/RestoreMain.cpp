#include "programs/ravelin/forms/RestoreMain.h"
#include "foundation/TextLocale.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "programs/common/forms/WindowHelpers.h"
#include "programs/ravelin/RavelinZipList.h"
#include "programs/ravelin/ZipPaths.h"
#include "programs/ravelin/forms/DetailInfoDlg.h"
#include "programs/ravelin/forms/ZipFileTree.h"
#include "ui/ShellDirDialog.h"
#include "ui/PasswordDialogs.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/FilePreview.h"
#include "editor/FilePreviewList.h"
#include "ui/FormTranslation.h"
#include "ui/JobThread.h"
#include "ui/ListControls.h"
#include "ui/PrinterSettings.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace ravelin {

namespace {

// The designed client size, at 96 pixels per inch.
constexpr int DesignWidth = 720;
constexpr int DesignHeight = 560;
constexpr int HistoryVisibleItems = 15;

QComboBox* HistoryBox(const QString& name, QWidget* parent)
{
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(HistoryVisibleItems);
  // Long paths in the history must not widen the window.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(16);
  box->setProperty("tn_notranslate", true);  // folders and archives, not texts
  return box;
}

template <class W>
W* Named(W* widget, const QString& name)
{
  widget->setObjectName(name);
  return widget;
}

// The items of a history box, and the box filled from a list with text in
// its edit field.
TStringList BoxItems(const QComboBox* box)
{
  return ComboItems(box);
}

void FillBox(QComboBox* box, const TStringList& items, const QString& text)
{
  SetComboItems(box, items);
  box->setEditText(text);
}

// Day numbers count from here.
const QDate DayZero(1899, 12, 30);

int Today()
{
  return static_cast<int>(std::floor(NowDateTime()));
}

// The home folder and the mounted volumes, then the whole system.
QVector<TDirRoot> ShellTreeRoots()
{
  const QVector<TDirRoot> all = DirChooserRoots();
  QVector<TDirRoot> roots{{TranslateText("default", all[TShellDirDialog::rbHome].Caption.toUtf8().constData()), all[TShellDirDialog::rbHome].Path}};
  for (qsizetype i = TShellDirDialog::rbNetwork + 1; i < all.size(); ++i)
    roots.append(all[i]);
  roots.append({TranslateText("default", all[TShellDirDialog::rbComputer].Caption.toUtf8().constData()), all[TShellDirDialog::rbComputer].Path});
  return roots;
}

}  // namespace

namespace {

// A restore's observer on the run's thread: its end is posted too, so the
// run never waits for the summary box.
class TQueuedRestore : public TQueuedObserver<TRavelinObserver, TRavelinObserver> {
public:
  explicit TQueuedRestore(TMainForm& window) : TQueuedObserver(window, &window) {}
  void Finished(const QString& info, const QStringList& errors) override
  {
    Post([info, errors](TRavelinObserver& w) { w.Finished(info, errors); });
  }
  void Idle() override {}
};

}  // namespace

TMainForm::TMainForm(const QStringList& args, QWidget* parent)
    : QWidget(parent), FQueued(std::make_unique<TQueuedRestore>(*this))
{
  setObjectName(QStringLiteral("MainForm"));
  pcMain = Named(new QStackedWidget(this), QStringLiteral("pcMain"));
  pcMain->addWidget(BuildDirectoryPage());
  pcMain->addWidget(BuildZipPage());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcMain, 1);
  // The destination and the progress serve both pages.
  auto* run = new QGridLayout;
  run->addWidget(laUncompress, 0, 0);
  run->addWidget(cbTarget, 0, 1, 1, 2);
  run->addWidget(btDest, 0, 3);
  run->addWidget(laFile, 1, 0, 1, 4);
  run->addWidget(ProgressBar, 2, 0, 1, 2);
  run->addWidget(laCount, 2, 2, 1, 2);
  run->setColumnStretch(2, 1);
  layout->addLayout(run);
  layout->addWidget(BuildButtons());
  ConnectCommands();
  // One page button at a time from the start, so the window is never
  // widened for both.
  ShowPageButtons();
  TranslateComponent(this);
  SetReadOnlyTabStops(this, ScreenReaderActive);
  FDefSize = QSize(ScaleForForm(DesignWidth, this), ScaleForForm(DesignHeight, this));

  InitProgramInfo(QStringLiteral("Ravelin"), QStringLiteral(TN_VERSION), GetCopyrightLine(), 3, FProgVersName,
                  FProgVersDate);
  FFiles = LocateRavelinFiles();
  IniFolder = FFiles.SettingsFolder;
  IniName = FFiles.IniName;
  DocFolder = FFiles.UserPath;
  ReadSettings();
  FStart.Mode = FConfig.Mode;
  FStart.Source = FConfig.Source;
  ReadRavelinCommandLine(args, QDir::currentPath(), FStart);
  ApplyConfig();
  PlaceWindow();
  ShowCaption();
  ApplyStyle();
}

TMainForm::~TMainForm() = default;

// ---------------------------------------------------------------- layout

QWidget* TMainForm::BuildDirectoryPage()
{
  tsDirectories = Named(new QWidget, QStringLiteral("tsDirectories"));
  edFolder = HistoryBox(QStringLiteral("edFolder"), tsDirectories);
  auto* folderLabel = new QLabel(QStringLiteral("Backup folder:"), tsDirectories);
  folderLabel->setBuddy(edFolder);

  auto* modes = Named(new QGroupBox(QStringLiteral("Restore"), tsDirectories), QStringLiteral("gbMode"));
  rbFiles = Named(new QRadioButton(QStringLiteral("Selected files"), modes), QStringLiteral("rbFiles"));
  rbDirs = Named(new QRadioButton(QStringLiteral("Whole directory"), modes), QStringLiteral("rbDirs"));
  rbSched = Named(new QRadioButton(QStringLiteral("Files from schedule"), modes), QStringLiteral("rbSched"));
  auto* modeLayout = new QVBoxLayout(modes);
  for (QRadioButton* rb : {rbFiles, rbDirs, rbSched})
    modeLayout->addWidget(rb);
  modeLayout->addStretch();

  fShellListView = Named(new QListWidget(tsDirectories), QStringLiteral("fShellListView"));
  fShellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fShellListView->setProperty("tn_notranslate", true);  // file names
  fShellListView->setMinimumHeight(60);
  connect(edFolder, &QComboBox::currentTextChanged, this, [this] { ShowFolderFiles(); });

  auto* overwrite = Named(new QGroupBox(QStringLiteral("Overwrite existing files"), tsDirectories),
                          QStringLiteral("gbOverwrite"));
  rbOverwriteAll = Named(new QRadioButton(QStringLiteral("Always"), overwrite), QStringLiteral("rbOverwriteAll"));
  rbOverwriteOlder =
      Named(new QRadioButton(QStringLiteral("Only older"), overwrite), QStringLiteral("rbOverwriteOlder"));
  rbOverwriteNone = Named(new QRadioButton(QStringLiteral("Never"), overwrite), QStringLiteral("rbOverwriteNone"));
  rbOverwriteOlder->setChecked(true);
  btnTimeSettings = Named(new QPushButton(QStringLiteral("..."), overwrite), QStringLiteral("btnTimeSettings"));
  btnTimeSettings->setToolTip(QStringLiteral("Settings for file comparison by timestamp"));
  auto* overwriteLayout = new QGridLayout(overwrite);
  overwriteLayout->addWidget(rbOverwriteAll, 0, 0);
  overwriteLayout->addWidget(rbOverwriteOlder, 1, 0);
  // The tolerance serves "Only older".
  overwriteLayout->addWidget(btnTimeSettings, 1, 1);
  overwriteLayout->addWidget(rbOverwriteNone, 2, 0);
  overwriteLayout->setRowStretch(3, 1);

  cbTarget = HistoryBox(QStringLiteral("cbTarget"), tsDirectories);
  btDest = Named(new QPushButton(QStringLiteral("..."), tsDirectories), QStringLiteral("btDest"));
  btDest->setToolTip(QStringLiteral("Select where to restore files"));
  laUncompress = Named(new QLabel(QStringLiteral("Restore to:"), tsDirectories), QStringLiteral("laUncompress"));
  laUncompress->setBuddy(cbTarget);
  laFile = Named(new QLabel(tsDirectories), QStringLiteral("laFile"));
  laFile->setProperty("tn_notranslate", true);
  laFile->setMinimumWidth(1);
  laCount = Named(new QLabel(tsDirectories), QStringLiteral("laCount"));
  laCount->setProperty("tn_notranslate", true);
  ProgressBar = Named(new QProgressBar(tsDirectories), QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);

  tsSched = Named(new QGroupBox(QStringLiteral("Restore the latest version of each file relative to a given date"),
                                tsDirectories),
                  QStringLiteral("tsSched"));
  edDirFilter = Named(new QLineEdit(tsSched), QStringLiteral("edDirFilter"));
  edDirFilter->setPlaceholderText(QStringLiteral("(e.g. BD* or ??)"));
  edDriveId = Named(new QLineEdit(tsSched), QStringLiteral("edDriveId"));
  edDriveId->setPlaceholderText(QStringLiteral("(e.g. DrvE)"));
  dtpRest = Named(new QDateEdit(tsSched), QStringLiteral("dtpRest"));
  dtpRest->setCalendarPopup(true);
  bbToday = Named(new QPushButton(QStringLiteral("Today"), tsSched), QStringLiteral("bbToday"));
  bbToday->setToolTip(QStringLiteral("Set to today"));
  bbPreviewSched = Named(new QPushButton(QStringLiteral("Preview"), tsDirectories), QStringLiteral("bbPreviewSched"));
  bbPreviewSched->setToolTip(QStringLiteral("Show selected files"));
  auto* masks = new QFormLayout;
  masks->addRow(QStringLiteral("Scan only matching subdirectories:"), edDirFilter);
  masks->addRow(QStringLiteral("Only for this drive identifier:"), edDriveId);
  auto* restDay = new QHBoxLayout;
  auto* dayLabel = new QLabel(QStringLiteral("Restore files up to:"), tsSched);
  dayLabel->setBuddy(dtpRest);
  restDay->addWidget(dayLabel);
  restDay->addWidget(dtpRest, 1);
  restDay->addWidget(bbToday);
  auto* schedLayout = new QVBoxLayout(tsSched);
  schedLayout->addLayout(masks);
  schedLayout->addLayout(restDay);

  gbBakFiles = Named(new QGroupBox(QStringLiteral("Security copies created on backup"), tsDirectories),
                     QStringLiteral("gbBakFiles"));
  rbBakIgnore = Named(new QRadioButton(QStringLiteral("Ignore"), gbBakFiles), QStringLiteral("rbBakIgnore"));
  rbBakExclude = Named(new QRadioButton(QStringLiteral("Exclude"), gbBakFiles), QStringLiteral("rbBakExclude"));
  rbBakUse = Named(new QRadioButton(QStringLiteral("Include"), gbBakFiles), QStringLiteral("rbBakUse"));
  edtBakSuffix = Named(new QLineEdit(gbBakFiles), QStringLiteral("edtBakSuffix"));
  bbResetSuffix = Named(new QPushButton(QStringLiteral("Default"), gbBakFiles), QStringLiteral("bbResetSuffix"));
  bbResetSuffix->setToolTip(QStringLiteral("Use default placeholder"));
  dtpBakDate = Named(new QDateEdit(gbBakFiles), QStringLiteral("dtpBakDate"));
  dtpBakDate->setCalendarPopup(true);
  bbBakToday = Named(new QPushButton(QStringLiteral("Today"), gbBakFiles), QStringLiteral("bbBakToday"));
  bbBakToday->setToolTip(QStringLiteral("Set to today"));
  auto* bakLayout = new QGridLayout(gbBakFiles);
  bakLayout->addWidget(rbBakIgnore, 0, 0);
  bakLayout->addWidget(rbBakExclude, 0, 1);
  bakLayout->addWidget(rbBakUse, 0, 2);
  bakLayout->addWidget(new QLabel(QStringLiteral("Filename suffix:"), gbBakFiles), 1, 0);
  bakLayout->addWidget(edtBakSuffix, 1, 1);
  bakLayout->addWidget(bbResetSuffix, 1, 2);
  bakLayout->addWidget(new QLabel(QStringLiteral("Latest version up to:"), gbBakFiles), 2, 0);
  bakLayout->addWidget(dtpBakDate, 2, 1);
  bakLayout->addWidget(bbBakToday, 2, 2);
  connect(rbBakIgnore, &QRadioButton::clicked, this, [this] { SetBakMode(0); });
  connect(rbBakExclude, &QRadioButton::clicked, this, [this] { SetBakMode(1); });
  connect(rbBakUse, &QRadioButton::clicked, this, [this] { SetBakMode(2); });
  connect(bbResetSuffix, &QPushButton::clicked, this, &TMainForm::bbResetSuffixClick);
  connect(bbBakToday, &QPushButton::clicked, this, &TMainForm::bbBakTodayClick);

  // The filter serves both pages; each shows it with its own button.
  const auto filterRow = [this](QWidget* parent, QLineEdit*& edit, QLabel*& regular, QPushButton*& button,
                                const QString& letter) {
    auto* row = new QHBoxLayout;
    edit = Named(new QLineEdit(parent), QStringLiteral("ed") + letter + QStringLiteral("FileFilter"));
    edit->setReadOnly(true);
    edit->setProperty("tn_notranslate", true);
    regular = Named(new QLabel(QStringLiteral("As regular expression"), parent),
                    QStringLiteral("lb") + letter + QStringLiteral("Regular"));
    button = Named(new QPushButton(QStringLiteral("Filter..."), parent),
                   QStringLiteral("bb") + letter + QStringLiteral("Filter"));
    button->setToolTip(QStringLiteral("Filter for filenames"));
    row->addWidget(new QLabel(QStringLiteral("Files:"), parent));
    row->addWidget(edit, 1);
    row->addWidget(regular);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &TMainForm::bbFilterClick);
    return row;
  };
  tsDir = Named(new QWidget(tsDirectories), QStringLiteral("tsDir"));
  auto* dirPage = new QVBoxLayout(tsDir);
  dirPage->setContentsMargins(0, 0, 0, 0);
  dirPage->addWidget(gbBakFiles);
  auto* dirFilter = filterRow(tsDir, edDFileFilter, lbDRegular, bbDFilter, QStringLiteral("D"));
  bbPreviewDir = Named(new QPushButton(QStringLiteral("Preview"), tsDir), QStringLiteral("bbPreviewDir"));
  bbPreviewDir->setToolTip(QStringLiteral("Show selected files"));
  connect(bbPreviewDir, &QPushButton::clicked, this, &TMainForm::bbPreviewDirClick);
  dirFilter->addWidget(bbPreviewDir);
  dirPage->addLayout(dirFilter);
  dirPage->addStretch();
  tsSchedPage = Named(new QWidget(tsDirectories), QStringLiteral("tsSchedPage"));
  auto* schedPage = new QVBoxLayout(tsSchedPage);
  schedPage->setContentsMargins(0, 0, 0, 0);
  schedPage->addWidget(tsSched);
  auto* schedFilter = filterRow(tsSchedPage, edSFileFilter, lbSRegular, bbSFilter, QStringLiteral("S"));
  schedFilter->addWidget(bbPreviewSched);
  schedPage->addLayout(schedFilter);
  schedPage->addStretch();
  // The folder's files, the security copies or the schedule: one at a time.
  pcSource = Named(new QStackedWidget(tsDirectories), QStringLiteral("pcSource"));
  pcSource->addWidget(fShellListView);
  pcSource->addWidget(tsDir);
  pcSource->addWidget(tsSchedPage);
  for (QRadioButton* rb : {rbFiles, rbDirs, rbSched})
    connect(rb, &QRadioButton::toggled, this, [this] { ShowModeOptions(); });

  // Rows of their own, so that no row widens another.
  auto* page = new QVBoxLayout(tsDirectories);
  page->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  top->addWidget(folderLabel);
  top->addWidget(edFolder, 1);
  page->addLayout(top);
  // The folders of the file system, read as they are opened.
  fShellTreeView = Named(new QTreeWidget(tsDirectories), QStringLiteral("fShellTreeView"));
  fShellTreeView->setHeaderHidden(true);
  fShellTreeView->setProperty("tn_notranslate", true);
  fShellTreeView->setMinimumHeight(60);
  // Room for a folder's name at the smallest size of the window.
  fShellTreeView->setMinimumWidth(ScaleForForm(170, this));
  // The home folder and the mounted volumes first; the whole system last.
  for (const TDirRoot& root : ShellTreeRoots())
    AddFolderItem(nullptr, root.Caption, root.Path);
  connect(fShellTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillFolderItem(item); });
  connect(fShellTreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    FolderChosen(AddPathDelimiter(item->data(0, Qt::UserRole).toString()));
  });
  auto* sourceSplitter = Named(new QSplitter(Qt::Horizontal, tsDirectories), QStringLiteral("DirSplitter"));
  sourceSplitter->addWidget(fShellTreeView);
  sourceSplitter->addWidget(pcSource);
  sourceSplitter->setStretchFactor(1, 2);
  sourceSplitter->setChildrenCollapsible(false);
  page->addWidget(sourceSplitter, 1);
  // The mode and the overwrite rule beside the options, so the list keeps
  // its room in a small window.
  btAllFiles = Named(new QPushButton(QStringLiteral("Select all"), tsDirectories), QStringLiteral("btAllFiles"));
  btAllFiles->setToolTip(QStringLiteral("Select all files (Ctrl+A)"));
  btNoFiles = Named(new QPushButton(QStringLiteral("Deselect all"), tsDirectories), QStringLiteral("btNoFiles"));
  btNoFiles->setToolTip(QStringLiteral("Deselect all files (Ctrl+N)"));
  auto* selection = new QHBoxLayout;
  selection->addWidget(btAllFiles);
  selection->addWidget(btNoFiles);
  top->addLayout(selection);
  auto* left = new QVBoxLayout;
  left->addWidget(modes);
  left->addWidget(overwrite);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(left);
  bottom->addWidget(BuildOptions(tsDirectories), 1);
  page->addLayout(bottom);
  return tsDirectories;
}

QWidget* TMainForm::BuildOptions(QWidget* parent)
{
  auto* options = Named(new QGroupBox(QStringLiteral("Options"), parent), QStringLiteral("gbOptions"));
  cbSubdirs = Named(new QCheckBox(QStringLiteral("Include subdirectories"), options), QStringLiteral("cbSubdirs"));
  cbEmptyDirs =
      Named(new QCheckBox(QStringLiteral("Restore empty subdirectories"), options), QStringLiteral("cbEmptyDirs"));
  cbProtected =
      Named(new QCheckBox(QStringLiteral("Overwrite write-protected files"), options), QStringLiteral("cbProtected"));
  cbResetChanged = Named(new QCheckBox(QStringLiteral("Mark files as archived"), options), QStringLiteral("cbResetChanged"));
  paUnpack = Named(new QGroupBox(QStringLiteral("Unpack"), options), QStringLiteral("paUnpack"));
  GzUnPackCB = Named(new QCheckBox(QStringLiteral("gz/gze"), paUnpack), QStringLiteral("GzUnPackCB"));
  ZipUnpackCB = Named(new QCheckBox(QStringLiteral("zip files"), paUnpack), QStringLiteral("ZipUnpackCB"));
  cbDecrypt = Named(new QCheckBox(QStringLiteral("enc files"), paUnpack), QStringLiteral("cbDecrypt"));
  auto* unpack = new QHBoxLayout(paUnpack);
  for (QCheckBox* cb : {GzUnPackCB, ZipUnpackCB, cbDecrypt})
    unpack->addWidget(cb);
  unpack->addStretch();
  cbCreationTime =
      Named(new QCheckBox(QStringLiteral("Restore creation time"), options), QStringLiteral("cbCreationTime"));
  auto* layout = new QVBoxLayout(options);
  for (QWidget* w : std::initializer_list<QWidget*>{cbSubdirs, cbEmptyDirs, cbProtected, cbResetChanged, paUnpack,
                                                    cbCreationTime})
    layout->addWidget(w);
  layout->addStretch();
  return options;
}

QWidget* TMainForm::BuildZipPage()
{
  tsZipArchive = Named(new QWidget, QStringLiteral("tsZipArchive"));
  rbZipFile = Named(new QRadioButton(QStringLiteral("Single zip archive"), tsZipArchive), QStringLiteral("rbZipFile"));
  rbZipDir =
      Named(new QRadioButton(QStringLiteral("Zip archives per directory"), tsZipArchive), QStringLiteral("rbZipDir"));
  edZipArchive = HistoryBox(QStringLiteral("edZipArchive"), tsZipArchive);
  btReload = Named(new QPushButton(QStringLiteral("Read"), tsZipArchive), QStringLiteral("btReload"));
  btReload->setToolTip(QStringLiteral("Read the zip archive"));
  connect(btReload, &QPushButton::clicked, this, &TMainForm::btReloadClick);
  bbArchive = Named(new QPushButton(QStringLiteral("..."), tsZipArchive), QStringLiteral("bbArchive"));
  bbArchive->setToolTip(QStringLiteral("Select zip archive"));
  auto* archiveLabel = new QLabel(QStringLiteral("Zip archive:"), tsZipArchive);
  archiveLabel->setBuddy(edZipArchive);

  pnZipCenter = Named(new QWidget(tsZipArchive), QStringLiteral("pnZipCenter"));
  VSplitter = Named(new QSplitter(Qt::Horizontal, pnZipCenter), QStringLiteral("VSplitter"));
  tvFiles = Named(new QTreeWidget(VSplitter), QStringLiteral("tvFiles"));
  tvFiles->setHeaderLabels({_("Folders")});
  tvFiles->setMinimumWidth(ScaleForForm(150, this));
  lvFiles = Named(new QTreeWidget(VSplitter), QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setHeaderLabels({_("Name"), _("Date"), _("Size")});
  lvFiles->header()->setStretchLastSection(false);
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvFiles->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lvFiles->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  lvFiles->setProperty("tn_notranslate", true);  // names in the archive
  tvFiles->setProperty("tn_notranslate", true);
  bbExpand = Named(new QPushButton(QStringLiteral("Expand"), tsZipArchive), QStringLiteral("bbExpand"));
  bbExpand->setToolTip(QStringLiteral("Expand all folders"));
  bbCollaps = Named(new QPushButton(QStringLiteral("Collapse"), tsZipArchive), QStringLiteral("bbCollaps"));
  bbCollaps->setToolTip(QStringLiteral("Collapse all folders"));
  btSelAll = Named(new QPushButton(QStringLiteral("Select all"), tsZipArchive), QStringLiteral("btSelAll"));
  btSelAll->setToolTip(QStringLiteral("Select all files (Ctrl+A)"));
  btSelNone = Named(new QPushButton(QStringLiteral("Deselect all"), tsZipArchive), QStringLiteral("btSelNone"));
  btSelNone->setToolTip(QStringLiteral("Deselect all files (Ctrl+N)"));
  btZipOpen = Named(new QPushButton(QStringLiteral("Open"), tsZipArchive), QStringLiteral("btZipOpen"));
  btZipOpen->setToolTip(QStringLiteral("Open selected file"));
  lbCount = Named(new QLabel(tsZipArchive), QStringLiteral("lbCount"));
  lbCount->setProperty("tn_notranslate", true);
  lbCount->setMinimumWidth(1);
  FZipTree = new TZipFileTree(ZipFileList, tvFiles, lvFiles, lbCount, this);
  VSplitter->setChildrenCollapsible(false);
  connect(VSplitter, &QSplitter::splitterMoved, this, [this] { FSplitMoved = true; });
  pnZipCenter->installEventFilter(this);
  auto* centre = new QVBoxLayout(pnZipCenter);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(VSplitter);

  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rbZipFile);
  kinds->addWidget(rbZipDir);
  kinds->addStretch();
  auto* grid = new QGridLayout(tsZipArchive);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addLayout(kinds, 0, 0, 1, 2);
  grid->addWidget(archiveLabel, 1, 0);
  grid->addWidget(edZipArchive, 1, 1);
  grid->addWidget(bbArchive, 1, 2);
  grid->addWidget(btReload, 1, 3);
  grid->addWidget(pnZipCenter, 2, 0, 1, 4);
  auto* zipButtons = new QHBoxLayout;
  for (QPushButton* b : {bbExpand, bbCollaps, btSelNone, btSelAll, btZipOpen})
    zipButtons->addWidget(b);
  zipButtons->addWidget(lbCount, 1);
  grid->addLayout(zipButtons, 3, 0, 1, 4);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  return tsZipArchive;
}

QWidget* TMainForm::BuildButtons()
{
  auto* row = Named(new QWidget(this), QStringLiteral("pnControl"));
  bbZipMode = Named(new QPushButton(QStringLiteral("Zip archives"), row), QStringLiteral("bbZipMode"));
  bbZipMode->setToolTip(QStringLiteral("Switch to zip mode"));
  bbDirMode = Named(new QPushButton(QStringLiteral("Backup folders"), row), QStringLiteral("bbDirMode"));
  bbDirMode->setToolTip(QStringLiteral("Switch to directory mode"));
  btRestore = Named(new QPushButton(QStringLiteral("Restore"), row), QStringLiteral("btRestore"));
  btRestore->setToolTip(QStringLiteral("Start restore"));
  btPause = Named(new QPushButton(QStringLiteral("Pause"), row), QStringLiteral("btPause"));
  btPause->setToolTip(QStringLiteral("Pause"));
  btPause->setEnabled(false);
  bbQuit = Named(new QPushButton(QStringLiteral("Quit"), row), QStringLiteral("bbQuit"));
  btLog = Named(new QPushButton(QStringLiteral("Log"), row), QStringLiteral("btLog"));
  btLog->setToolTip(QStringLiteral("View Restore log"));
  bbInfo = Named(new QPushButton(QStringLiteral("Info"), row), QStringLiteral("bbInfo"));
  bbInfo->setToolTip(QStringLiteral("Info about the program"));
  bbHelp = Named(new QPushButton(QStringLiteral("Help"), row), QStringLiteral("bbHelp"));
  bbHelp->setToolTip(QStringLiteral("Show help (F1)"));
  bbQuit->setToolTip(QStringLiteral("Quit program and save settings"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bbZipMode);
  layout->addWidget(bbDirMode);
  layout->addWidget(btLog);
  layout->addWidget(bbInfo);
  layout->addWidget(bbHelp);
  layout->addStretch();
  layout->addWidget(btRestore);
  layout->addWidget(btPause);
  layout->addWidget(bbQuit);
  connect(bbZipMode, &QPushButton::clicked, this, &TMainForm::bbZipModeClick);
  connect(bbDirMode, &QPushButton::clicked, this, &TMainForm::bbDirModeClick);
  connect(bbQuit, &QPushButton::clicked, this, &TMainForm::btQuitClick);
  connect(btRestore, &QPushButton::clicked, this, &TMainForm::btRestoreClick);
  connect(btPause, &QPushButton::clicked, this, &TMainForm::btPauseClick);
  return row;
}

// -------------------------------------------------------------- settings

void TMainForm::ReadSettings()
{
  TConfigDefaults defaults;
  defaults.Position = pos();
  defaults.ClientSize = FDefSize;
  defaults.PixelsPerInch = ScreenPpi(ScreenOf(this));
  defaults.UserPath = FFiles.UserPath;
  defaults.Today = Today();
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FFiles.IniName);
    FConfig = ReadRavelinConfig(ini, defaults);
    FHistories = ReadRavelinHistories(ini);
  } catch (const Exception& e) {
    // An unreadable settings file: every key takes its default.
    ErrorMessage(e.Message(), 0);
    const TMemIniFile none{QString()};
    FConfig = ReadRavelinConfig(none, defaults);
  }
}

void TMainForm::ApplyConfig()
{
  cbProtected->setChecked(FConfig.ReadProtected);
  cbResetChanged->setChecked(FConfig.ChangedMark);
  GzUnPackCB->setChecked(FConfig.Unpack & UnpackGz);
  ZipUnpackCB->setChecked(FConfig.Unpack & UnpackZip);
  cbCreationTime->setChecked(FConfig.Unpack & UnpackCreationTime);
  cbDecrypt->setChecked(FConfig.Unpack & UnpackDecrypt);
  cbSubdirs->setChecked(FConfig.SubDirs);
  cbEmptyDirs->setChecked(FConfig.EmptyDirs);
  edDirFilter->setText(FConfig.SubDirMask);
  edDriveId->setText(FConfig.DriveId);
  dtpRest->setDate(DayZero.addDays(FConfig.RestoreDate));
  edtBakSuffix->setText(FConfig.BakSuffix);
  dtpBakDate->setDate(DayZero.addDays(FConfig.BakDate));
  SetBakMode(FConfig.BakCopies);
  FFilter.SetMode(TFilterMode(FConfig.FilterMode));
  FFilter.SetRegular(FConfig.FilterRegular);
  try {
    FFilter.SetFilter(FConfig.Filter);
  } catch (const Exception&) {
    FFilter.Reset();  // read already; cannot fail here
  }
  ShowFilterText();
  FillBox(edFolder, FHistories.Source, FStart.Source);
  (FStart.ZipFileMode || !FConfig.ZipDir ? rbZipFile : rbZipDir)->setChecked(true);
  FillBox(edZipArchive, FHistories.ZipArchives, FStart.ZipArchive.isEmpty() ? FConfig.LastZipArchive : FStart.ZipArchive);
  FillBox(cbTarget, FHistories.Destination, ExcludeTrailingPathDelimiter(FConfig.Target));
}

// The stored size when it was stored at this DPI; the stored place, fitted
// into the work area on a desktop of one monitor, and on one of several
// when no monitor holds it any longer.
void TMainForm::PlaceWindow()
{
  resize(RestoredClientSize(FConfig, FDefSize, ScreenPpi(ScreenOf(this))));
  move(StoredWindowPlace(QPoint(FConfig.Left, FConfig.Top), size()));
}

// The main program's print settings and copy buffer, and the suite's dark
// mode; "dark" on the command line switches to it whatever the setting.
void TMainForm::ApplyStyle()
{
  TnSettings.PrinterSettings = LoadPrinterSettings(FFiles.MainIniName, QStringLiteral("Printer"));
  TnSettings.CopySettings.BufferSize = ReadCopyBufferSize(FFiles.MainIniName);
  TnSettings.ViewSettings.DarkMode = ReadDarkModeSetting(CfgFileName());
  SetDarkStyle(SuiteDarkStyleName);
  if (FStart.UseDarkMode)
    SelectDarkMode(true);
  else if (TnSettings.ViewSettings.DarkMode)
    ApplySystemDarkMode();
}

TRavelinConfig TMainForm::CollectConfig() const
{
  TRavelinConfig c = FConfig;
  c.Top = y();
  c.Left = x();
  c.Height = height();
  c.Width = width();
  c.PixelsPerInch = ScreenPpi(ScreenOf(this));
  if (FSplitMoved)
    c.Split = WidthToSplit(lvFiles->width(), pnZipCenter->width());
  c.Source = edFolder->currentText();
  c.Target = AddPathDelimiter(cbTarget->currentText());
  c.Mode = rbFiles->isChecked() ? ModeSelectedFiles : rbDirs->isChecked() ? ModeWholeDirectory : ModeFromSchedule;
  c.ReadProtected = cbProtected->isChecked();
  c.ChangedMark = cbResetChanged->isChecked();
  c.Unpack = (GzUnPackCB->isChecked() ? UnpackGz : 0) | (ZipUnpackCB->isChecked() ? UnpackZip : 0) |
             (cbCreationTime->isChecked() ? UnpackCreationTime : 0) | (cbDecrypt->isChecked() ? UnpackDecrypt : 0);
  c.SubDirs = cbSubdirs->isChecked();
  c.EmptyDirs = cbEmptyDirs->isChecked();
  c.SubDirMask = edDirFilter->text();
  c.DriveId = edDriveId->text();
  c.RestoreDate = int(DayZero.daysTo(dtpRest->date()));
  c.BakCopies = rbBakUse->isChecked() ? 2 : rbBakExclude->isChecked() ? 1 : 0;
  c.BakSuffix = edtBakSuffix->text();
  c.BakDate = int(DayZero.daysTo(dtpBakDate->date()));
  if (FFilterEdited) {
    c.FilterMode = int(FFilter.Mode());
    c.FilterRegular = FFilter.Regular();
    c.Filter = FFilter.Filter();
  }
  c.ZipDir = rbZipDir->isChecked();
  c.LastZipArchive = edZipArchive->currentText();
  return c;
}

TRavelinHistories TMainForm::CollectHistories() const
{
  TRavelinHistories h;
  h.Source = BoxItems(edFolder);
  h.ZipArchives = BoxItems(edZipArchive);
  h.Destination = BoxItems(cbTarget);
  return h;
}

// One file write for the settings and the histories: a failure leaves the
// previous file whole, and is shown.
void TMainForm::SaveSettings()
{
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FFiles.IniName, false);
    WriteRavelinProgramInfo(ini);
    WriteRavelinConfig(ini, CollectConfig());
    WriteRavelinHistories(ini, CollectHistories());
    ini.Save();
  } catch (const Exception& e) {
    ErrorMessage(e.Message(), 0);
  }
}

// ------------------------------------------------------------- show, close

void TMainForm::showEvent(QShowEvent* event)
{
  QWidget::showEvent(event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TMainForm::FormShow()
{
  TStringList targets = BoxItems(cbTarget);
  AddToHistory(targets, ExcludeTrailingPathDelimiter(FConfig.Target));
  FillBox(cbTarget, targets, targets.IsEmpty() ? QString() : targets.Strings(0));
  if (FStart.Mode == ModeWholeDirectory || (FStart.Mode == ModeFromSchedule && IsInZipArchive(FStart.Source)))
    rbDirs->setChecked(true);
  else if (FStart.Mode == ModeFromSchedule)
    rbSched->setChecked(true);
  else
    rbFiles->setChecked(true);
  ShowFolder(edFolder->currentText());
  FolderChosen(edFolder->currentText());
  ShowFolderFiles();
  QListWidgetItem* last = nullptr;
  for (int i = 0; i < fShellListView->count(); ++i)
    if (FStart.FileList.contains(fShellListView->item(i)->text())) {
      last = fShellListView->item(i);
      last->setSelected(true);
    }
  if (last)
    fShellListView->scrollToItem(last);
  if (FStart.ZipMode) {
    bbZipModeClick();
    if (QFileInfo(edZipArchive->currentText()).isFile())
      LoadZipArchive(edZipArchive->currentText());
  } else {
    bbDirModeClick();
  }
  SetFilterDialogIni(FFiles.IniName, QStringLiteral("FileFilter"));
  ShowModeOptions();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
  // A run in progress is stopped first; the window closes when asked again.
  if (FRun) {
    FRestore->Stop();
    event->ignore();
    return;
  }
  if (!FClosed) {
    FClosed = true;
    FormClose();
  }
  QWidget::closeEvent(event);
}

void TMainForm::FormClose()
{
  SaveSettings();
  ClearTempDir(FFiles);
}

// ---------------------------------------------------------------- commands

void TMainForm::btQuitClick()
{
  close();
}

void TMainForm::bbDirModeClick()
{
  pcMain->setCurrentWidget(tsDirectories);
  cbCreationTime->setVisible(!paUnpack->isHidden());
  ShowPageButtons();
  ShowCaption();
}

void TMainForm::bbZipModeClick()
{
  pcMain->setCurrentWidget(tsZipArchive);
  // Zip entries keep their own times.
  cbCreationTime->setVisible(false);
  ShowPageButtons();
  ShowCaption();
}

void TMainForm::ShowPageButtons()
{
  bbZipMode->setVisible(!OnZipPage());
  bbDirMode->setVisible(OnZipPage());
}

// The stored width of the file list is known in pixels only once the zip
// page has its size, when it is first shown.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == pnZipCenter && event->type() == QEvent::Show && !FSplitApplied) {
    FSplitApplied = true;
    const int centre = pnZipCenter->width();
    const int files = SplitToWidth(FConfig.Split, centre);
    VSplitter->setSizes({centre - files - VSplitter->handleWidth(), files});
  }
  return QWidget::eventFilter(watched, event);
}

bool TMainForm::OnZipPage() const
{
  return pcMain->currentWidget() == tsZipArchive;
}

void TMainForm::ShowCaption()
{
  const QString text = OnZipPage() ? _("Restore files from zip archive") : _("Restore files from backup");
  setWindowTitle(text + GetBitnessText() + QStringLiteral(" (") + GetVersionText(3, QStringLiteral("0.0.0.0")) + u')');
}

// ------------------------------------------------------------ restore run

QTreeWidgetItem* TMainForm::AddFolderItem(QTreeWidgetItem* parent, const QString& name, const QString& path)
{
  auto* item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(fShellTreeView, {name});
  item->setData(0, Qt::UserRole, path);
  // Read when opened; until then it may have subfolders.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

void TMainForm::FillFolderItem(QTreeWidgetItem* item)
{
  if (item->data(0, Qt::UserRole + 1).toBool())
    return;
  item->setData(0, Qt::UserRole + 1, true);
  const QString path = item->data(0, Qt::UserRole).toString();
  const QStringList subs =
      QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
  for (const QString& sub : subs)
    AddFolderItem(item, sub, JoinPath(path, sub));
  if (subs.isEmpty())
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Opens the tree down to folder from the root that holds it nearest and
// selects it; false when it is not there.
bool TMainForm::ShowFolder(const QString& folder)
{
  const QString path = QDir::cleanPath(folder);
  if (!path.startsWith(u'/') || !QFileInfo(path).isDir())
    return false;
  QTreeWidgetItem* item = nullptr;
  QString rootPath;
  for (int i = 0; i < fShellTreeView->topLevelItemCount(); ++i) {
    const QString p = QDir::cleanPath(fShellTreeView->topLevelItem(i)->data(0, Qt::UserRole).toString());
    const bool holds = p == u'/' || path == p || path.startsWith(p + u'/');
    if (holds && (!item || p.size() > rootPath.size())) {
      item = fShellTreeView->topLevelItem(i);
      rootPath = p;
    }
  }
  if (!item)
    return false;
  const QString below = rootPath == u'/' ? path : path.mid(rootPath.size());
  for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
    FillFolderItem(item);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (item->child(i)->text(0) == name)
        next = item->child(i);
    if (!next)
      return false;
    item->setExpanded(true);
    item = next;
  }
  fShellTreeView->setCurrentItem(item);
  fShellTreeView->scrollToItem(item);
  return true;
}

void TMainForm::ShowFolderFiles()
{
  fShellListView->clear();
  const QString folder = edFolder->currentText();
  // Inside an archive nothing is unpacked, and its folders hold no
  // security copies.
  const bool plain = !IsInZipArchive(folder);
  paUnpack->setVisible(plain);
  cbCreationTime->setVisible(plain && !OnZipPage());
  cbSubdirs->setVisible(plain);
  gbBakFiles->setVisible(plain);
  if (folder.isEmpty())
    return;
  // Inside an archive: the files of that folder of it.
  QString archive = ExcludeTrailingPathDelimiter(folder);
  QString inner;
  if (SplitZipPath(archive, inner)) {
    fShellListView->addItems(ZipFolderFiles(archive, inner));
    return;
  }
  if (IsInZipArchive(folder))
    return;
  const QDir dir(folder);
  if (!dir.exists())
    return;
  fShellListView->addItems(dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
}

TRavelinOptions TMainForm::CollectOptions() const
{
  TRavelinOptions o;
  o.Overwrite = rbOverwriteAll->isChecked()    ? TOverwrite::All
                : rbOverwriteNone->isChecked() ? TOverwrite::None
                                               : TOverwrite::Older;
  o.DeltaTime = FConfig.Timespan;
  o.DstIgnore = FConfig.IgnoreDst;
  o.ReadProtected = cbProtected->isChecked();
  o.ResetArchive = cbResetChanged->isChecked();
  o.GzUnpack = GzUnPackCB->isChecked();
  o.ZipUnpack = ZipUnpackCB->isChecked();
  o.Decrypt = cbDecrypt->isChecked();
  o.CreationTime = cbCreationTime->isChecked();
  o.SubDirs = cbSubdirs->isChecked();
  o.EmptyDirs = cbEmptyDirs->isChecked();
  o.BakMode = rbBakUse->isChecked() ? 2 : rbBakExclude->isChecked() ? 1 : 0;
  o.BakSuffix = edtBakSuffix->text();
  o.BakDate = int(DayZero.daysTo(dtpBakDate->date()));
  o.Filter.Assign(FFilter);
  return o;
}

void TMainForm::SetRestoring(bool value)
{
  btPause->setText(_("Pause"));
  btPause->setToolTip(_("Pause"));
  btPause->setEnabled(value);
  btRestore->setText(value ? _("Stop") : _("Restore"));
  bbZipMode->setEnabled(!value);
  bbDirMode->setEnabled(!value);
  bbQuit->setEnabled(!value);
}

void TMainForm::btRestoreClick()
{
  if (FRun) {
    FRestore->Stop();
    return;
  }
  if (OnZipPage()) {
    AddComboTextToHistory(edZipArchive);
    const QString zipTarget = AddPathDelimiter(cbTarget->currentText());
    if (ExcludeTrailingPathDelimiter(zipTarget).isEmpty() || ZipFileList.Count() == 0) {
      ErrorMessage(ZipFileList.Count() == 0 ? _("No zip archive read!") : _("No destination directory selected!"));
      return;
    }
    AddComboTextToHistory(cbTarget);
    const TRavelinOptions options = CollectOptions();
    StartRun([this, zipTarget, options](TRavelinRestore& restore) {
      restore.RestoreFromZip(ZipFileList, zipTarget, options, FZipPwd);
    });
    return;
  }
  const QString target = AddPathDelimiter(cbTarget->currentText());
  if (ExcludeTrailingPathDelimiter(target).isEmpty()) {
    ErrorMessage(_("No destination directory selected!"));
    return;
  }
  // The history may change the box's text, which lists the folder anew.
  QStringList names;
  for (const QListWidgetItem* item : fShellListView->selectedItems())
    names << item->text();
  names.sort();
  AddComboTextToHistory(cbTarget);
  {
    const QSignalBlocker quiet(edFolder);
    AddComboTextToHistory(edFolder);
  }
  // The run takes the window's choices now: they may change while it runs.
  const QString folder = AddPathDelimiter(edFolder->currentText());
  const TRavelinOptions options = CollectOptions();
  if (rbFiles->isChecked()) {
    StartRun([folder, names, target, options](TRavelinRestore& restore) {
      restore.RestoreSelectedFiles(folder, names, target, options);
    });
  } else if (rbSched->isChecked()) {
    const QString setMask = edDirFilter->text(), driveMask = edDriveId->text();
    const int day = int(DayZero.daysTo(dtpRest->date()));
    StartRun([=](TRavelinRestore& restore) {
      restore.RestoreFromSchedule(folder, setMask, driveMask, day, target, options);
    });
  } else {
    StartRun([folder, target, options](TRavelinRestore& restore) { restore.RestoreDirectory(folder, target, options); });
  }
}

void TMainForm::StartRun(std::function<void(TRavelinRestore& restore)> job)
{
  FRestore = std::make_unique<TRavelinRestore>(*FQueued, windowTitle(), FFiles.LogName);
  laCount->clear();
  SetRestoring(true);
  FRun = std::make_unique<TJobThread>([restore = FRestore.get(), job = std::move(job)] { job(*restore); },
                                      [this] {
                                        // Gone once this call has ended.
                                        PostToGui([done = std::shared_ptr<TJobThread>(std::move(FRun))] {});
                                        laFile->clear();
                                        ProgressBar->setValue(0);
                                        SetRestoring(false);
                                      });
}

void TMainForm::btPauseClick()
{
  if (!FRun)
    return;
  const bool pause = !FRestore->Paused();
  FRestore->SetPaused(pause);
  btPause->setText(pause ? _("Continue") : _("Pause"));
  btPause->setToolTip(pause ? _("Continue") : _("Pause"));
}

QPoint TMainForm::BoxPlace() const
{
  return laUncompress->mapToGlobal(QPoint(0, laUncompress->height()));
}

TJobAnswer TMainForm::Ask(const TJobQuestion& question, TModalResult& button)
{
  // Errors as the program's error box, questions beside the window.
  if (question.Type == TMsgDialogType::mdtError)
    button = ErrorMessage(question.Text, question.Delay);
  else
    button = ShowMessageBox(BoxPlace(), question.Text, question.Delay, question.Type, question.DefaultButton,
                            TDefaultMonitor::dmMainForm);
  return AnswerOfButton(button);
}

TJobAnswer TMainForm::AskPassword(const TPasswordQuestion& question, QString& pwd)
{
  int encMode = 0;
  switch (InputPasswordEx(BoxPlace(), question.Title, question.Prompt, question.SkipAllowed, false, pwd, encMode)) {
  case TModalResult::mrOk: return TJobAnswer::Ok;
  case TModalResult::mrYes: return TJobAnswer::Skip;
  default: return TJobAnswer::Cancel;
  }
}

void TMainForm::CurrentItem(const QString& text)
{
  laFile->setText(laFile->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(1, ProgressBar->width())));
}

void TMainForm::Progress(const TJobProgress& progress)
{
  laCount->setText(ravelin::TRavelinRestore::CountText(int(progress.Done), int(qMax<qint64>(0, progress.Total))));
}

void TMainForm::ItemProgress(const TJobProgress& progress)
{
  const qint64 total = progress.Total;
  ProgressBar->setValue(total > 0 ? int(qBound(qint64(0), progress.Done * 100 / total, qint64(100))) : 0);
}

void TMainForm::Finished(const QString& info, const QStringList& errors)
{
  if (errors.isEmpty())
    InfoMessageAt(BoxPlace(), info, TDefaultMonitor::dmMainForm);
  else
    ShowDetailInfo(BoxPlace(), windowTitle(), info, TInfoIcon::iiError, errors);
}


// -------------------------------------------------------------- zip page

void TMainForm::btReloadClick()
{
  AddComboTextToHistory(edZipArchive);
  LoadZipArchive(edZipArchive->currentText());
}

bool TMainForm::LoadZipArchive(const QString& fileName)
{
  const TZipLoadResult r =
      ravelin::LoadZipArchive(*this, windowTitle(), fileName, rbZipDir->isChecked(), FZipPwd, ZipFileList);
  FZipTree->Build();
  return r.Loaded;
}

// ------------------------------------------------- whole-directory options

void TMainForm::SetBakMode(int mode)
{
  (mode == 1 ? rbBakExclude : mode == 2 ? rbBakUse : rbBakIgnore)->setChecked(true);
  edtBakSuffix->setEnabled(mode > 0);
  bbResetSuffix->setEnabled(mode > 0);
  dtpBakDate->setEnabled(mode == 2);
  bbBakToday->setEnabled(mode == 2);
}

void TMainForm::bbResetSuffixClick()
{
  edtBakSuffix->setText(QStringLiteral("bak-#"));
}

void TMainForm::bbBakTodayClick()
{
  dtpBakDate->setDate(QDate::currentDate());
}

void TMainForm::ShowFilterText()
{
  const QString text = FFilter.Mode() == TFilterMode::fmInclude   ? SafeFormat(_("only %s"), {FFilter.Filter()})
                       : FFilter.Mode() == TFilterMode::fmExclude ? SafeFormat(_("all except %s"), {FFilter.Filter()})
                                                                  : _("All files");
  for (QLineEdit* edit : {edDFileFilter, edSFileFilter})
    edit->setText(text);
  for (QLabel* label : {lbDRegular, lbSRegular})
    label->setVisible(FFilter.Regular() && FFilter.Mode() != TFilterMode::fmOff);
}

void TMainForm::bbFilterClick()
{
  if (EditFilter(_("Filter for filenames"), _("Restore files"), true, true, FFilter)) {
    FFilterEdited = true;
    ShowFilterText();
  }
}

// "Selected files" shows the folder's files, "Whole directory" the security
// copies, "Files from schedule" the set and drive masks; both with the filter.
void TMainForm::ShowModeOptions()
{
  pcSource->setCurrentWidget(rbDirs->isChecked() ? tsDir : rbSched->isChecked() ? tsSchedPage : fShellListView);
}

void TMainForm::bbPreviewDirClick()
{
  const QString folder = edFolder->currentText();
  const TRavelinOptions options = CollectOptions();
  QString archive = ExcludeTrailingPathDelimiter(folder);
  QString inner;
  TRavelinPreview found;
  if (FindZipArchiveInPath(archive, inner)) {
    if (!QFileInfo(archive).isFile()) {
      ErrorMessage(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {archive}));
      return;
    }
    QString error;
    found = TRavelinRestore::PreviewZip(archive, inner, options, error);
    if (!error.isEmpty()) {
      ErrorMessage(error + QStringLiteral(": \r\n") + archive);
      return;
    }
  } else if (!QFileInfo(folder).isDir()) {
    ErrorMessage(SafeFormat(_("Directory \"%s\" not found!"), {folder}));
    return;
  } else {
    found = TRavelinRestore::PreviewDirectory(folder, options);
  }
  TPreviewList list;
  for (const TRavelinPreviewLine& line : found.Lines)
    list.Lines.append({line.Text, line.Count});
  list.Count = found.Files;
  list.Size = found.Size;
  QString heading = FormatCountTextEx(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"), found.Files,
                                      FileSizeToStr(found.Size, false), true);
  if (options.BakMode == 2)
    heading += QStringLiteral(" (\u2264 ") + TextLocale().toString(dtpBakDate->date(), QLocale::ShortFormat) + u')';
  TShowFilePreview preview(this);
  preview.Init(FFiles.IniName);
  preview.Execute(_("Files selected for restore"), folder, heading,
                  cbEmptyDirs->isChecked() ? 0 : TPreviewOption::OnlyNotEmpty, list);
  preview.SavePosition();
}

}  // namespace ravelin
