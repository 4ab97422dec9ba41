/*
 * Runs the modal dialog of five pages that collects the answers for a new backup task. The
 * constructor builds the pages, Execute sets their starting values, and only a finished dialog
 * copies the controls back to the caller. Next lets a page go once its check succeeds; from the
 * directories page on, these checks build a temporary task from the current controls and test
 * that. Done checks the whole task again and then asks for the file name. What no widget holds,
 * such as FTP parameters, password, schedule slot and file name, lives in members.
 */
#include "editor/NewTaskWizard.h"

#include "backup/BackupTask.h"
#include "backup/TaskChecks.h"
#include "backup/TaskEnums.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/DriveUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "ui/DialogKit.h"
#include "ui/PasswordDialogs.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The folder boxes of the directories page, in their order.
const char* const kFolderCaptions[] = {"Documents", "Application Data", "Music",     "Pictures",
                                       "Videos",    "Desktop",          "Downloads", "Saved Games",
                                       "Favorites", "Contacts",         "Links",     "Searches"};
// Must match the number of captions. The same index runs through the captions, the ticked boxes,
// FolderOfBox and the object names, so inserting a folder means changing all of them.
constexpr int kFolderCount = 12;
// Ticked at the start: Documents, Music, Pictures, Videos. Not the settings
// folder, which holds the suite's own settings and logs.
constexpr int kTickedFolders[] = {0, 2, 3, 4};

// The folder of a box on this desktop; empty where it has none (the
// folders of saved games, contacts, links and searches are Windows ones).
QString FolderOfBox(int index)
{
  // Indexes 7 and 9 to 11 reach the default and return an empty path, which keeps their boxes
  // hidden.
  switch (index) {
  case 0: return GetDocumentsFolder();
  case 1: return GetAppDataFolder();
  case 2: return GetMusicFolder();
  case 3: return GetPicturesFolder();
  case 4: return GetVideosFolder();
  case 5: return GetDesktopFolder();
  case 6: return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  case 8: return GetFavoritesFolder();
  default: return {};
  }
}

// The order matters: FileLayout returns the position of the checked button as the task's DestMode,
// so moving a caption would change the method it stands for.
const char* const kFileLayouts[] = {"Separate directories for drives", "Full original directory structure",
                                    "One directory without full path", "Separated by root directory"};
// ZipLayout adds the position to DestModes::OneZip. Positions 1 (by root directory) and 2 (by
// drive and subdirectory) are also addressed directly in the method page's code.
const char* const kZipLayouts[] = {"All files into one zip archive", "Separated by root directory",
                                   "Separated by drive and subdirectory", "Separated by subdirectory"};
// The combo box index is cast to TAutoStart, so the captions must stay in the order of that enum.
const char* const kAutoModes[] = {"Never",         "Always on logon",  "Daily on logon",  "Daily at selected time",
                                  "Always on logoff", "On first logon", "On first logoff", "By request"};
// The position is the bit number in AutoDays, Monday being bit 0.
const char* const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

QToolButton* ToolButton(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

QRadioButton* Radio(const QString& name, const char* caption, QWidget* parent)
{
  auto* r = new QRadioButton(QString::fromUtf8(caption), parent);
  r->setObjectName(name);
  return r;
}

QLabel* PageTitle(const char* text, QWidget* parent)
{
  QLabel* l = KitBoldLabel(QString::fromUtf8(text), parent);
  QFont f = l->font();
  f.setPointSizeF(f.pointSizeF() * 1.3);
  l->setFont(f);
  return l;
}

// The time of day of a picker as a fraction of a day.
TDateTime DayFraction(const QTime& t)
{
  // A day has 86,400,000 milliseconds, so 06:00 is 21,600,000 of them and gives 0.25.
  return t.msecsSinceStartOfDay() / 86400000.0;
}

// Drops the seconds: 14:37:52 becomes 14:37, so a suggested start falls on a whole minute.
QTime NowToTheMinute()
{
  const QTime t = QTime::currentTime();
  return QTime(t.hour(), t.minute());
}

}  // namespace

// ---- construction -----------------------------------------------------------------

TWizardDialog::TWizardDialog(const TWizardServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FServices(services)
{
  setObjectName(QStringLiteral("WizardDialog"));
  setWindowTitle(QStringLiteral("New backup task"));
  pcWizard = new QStackedWidget(this);
  pcWizard->setObjectName(QStringLiteral("pcWizard"));
  // The order of these calls fixes the page numbers: ShowPage uses the pg constants as indexes
  // into this stack.
  pcWizard->addWidget(CreateStartPage());
  pcWizard->addWidget(CreateDestinationPage());
  pcWizard->addWidget(CreateDirectoriesPage());
  pcWizard->addWidget(CreateMethodPage());
  pcWizard->addWidget(CreateSchedulePage());

  btBack = new QPushButton(QStringLiteral("Back"), this);
  btBack->setObjectName(QStringLiteral("btBack"));
  btNext = new QPushButton(QStringLiteral("Next"), this);
  btNext->setObjectName(QStringLiteral("btNext"));
  btDone = new QPushButton(QStringLiteral("Done"), this);
  btDone->setObjectName(QStringLiteral("btDone"));
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  auto* buttons = KitButtonRow({btBack, btNext, btDone, btCancel}, btNext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcWizard, 1);
  layout->addLayout(buttons);

  connect(btBack, &QPushButton::clicked, this, &TWizardDialog::btBackClick);
  connect(btNext, &QPushButton::clicked, this, &TWizardDialog::btNextClick);
  connect(btDone, &QPushButton::clicked, this, &TWizardDialog::btDoneClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
  resize(620, 440);
}

QWidget* TWizardDialog::CreateStartPage()
{
  auto* page = new QWidget(this);
  auto* text = new QLabel(QStringLiteral("This wizard helps you to set up a new backup task in a few steps: the "
                                         "destination, the directories to be backed up, the backup method and, "
                                         "if you like, a time schedule.\n\nAlternatively you can configure the "
                                         "new task in the editor yourself."),
                          page);
  text->setWordWrap(true);
  laVersion = new QLabel(page);
  laVersion->setObjectName(QStringLiteral("laVersion"));
  laVersion->setProperty("tn_notranslate", true);
  btStartWizard = new QPushButton(QStringLiteral("Start wizard"), page);
  btStartWizard->setObjectName(QStringLiteral("btStartWizard"));
  btConfigure = new QPushButton(QStringLiteral("Configure task"), page);
  btConfigure->setObjectName(QStringLiteral("btConfigure"));
  auto* l = new QVBoxLayout(page);
  l->addWidget(PageTitle("Create a new backup task", page));
  l->addWidget(text);
  l->addSpacing(12);
  auto* row = new QHBoxLayout;
  row->addWidget(btStartWizard);
  row->addWidget(btConfigure);
  row->addStretch();
  l->addLayout(row);
  l->addStretch();
  l->addWidget(laVersion);
  // The start page leaves through its own two buttons, as Back, Next and Done are hidden there.
  // Configure closes the dialog with a result of its own, and Execute then hands no answers back.
  connect(btStartWizard, &QPushButton::clicked, this, [this] { ShowPage(pgDestination); });
  connect(btConfigure, &QPushButton::clicked, this, [this] { done(TWizardResult::Configure); });
  return page;
}

QWidget* TWizardDialog::CreateDestinationPage()
{
  auto* page = new QWidget(this);
  rbLocal = Radio(QStringLiteral("rbLocal"), "Local drive or network", page);
  rbFtp = Radio(QStringLiteral("rbFtp"), "FTP server", page);
  laDestInfo = new QLabel(page);
  laDestInfo->setObjectName(QStringLiteral("laDestInfo"));
  laDestInfo->setWordWrap(true);
  // Index 0 is the local destination and index 1 the FTP server; DestKindChanged switches by these
  // numbers, so the two addWidget calls must keep their order.
  pcDest = new QStackedWidget(page);

  auto* local = new QWidget(pcDest);
  edDestination = new QLineEdit(local);
  edDestination->setObjectName(QStringLiteral("edDestination"));
  btSelectDest = ToolButton(QStringLiteral("btSelectDest"), QStringLiteral("..."),
                            QStringLiteral("Select destination directory"), local);
  btDestPlaceholder = ToolButton(QStringLiteral("btDestPlaceholder"), QStringLiteral("%"),
                                 QStringLiteral("Insert placeholder for date and/or time into name of the "
                                                "destination directory"),
                                 local);
  btVolume = ToolButton(QStringLiteral("btVolume"), QStringLiteral(":V:"),
                        QStringLiteral("Use volume name instead of drive letter"), local);
  auto* ll = new QGridLayout(local);
  ll->addWidget(new QLabel(QStringLiteral("Destination directory:"), local), 0, 0, 1, 4);
  ll->addWidget(edDestination, 1, 0);
  ll->addWidget(btSelectDest, 1, 1);
  ll->addWidget(btDestPlaceholder, 1, 2);
  ll->addWidget(btVolume, 1, 3);
  ll->setRowStretch(2, 1);
  pcDest->addWidget(local);

  auto* ftp = new QWidget(pcDest);
  edFtp = new QLineEdit(ftp);
  edFtp->setObjectName(QStringLiteral("edFtp"));
  edFtp->setReadOnly(true);
  btFtpSettings = new QPushButton(QStringLiteral("FTP settings"), ftp);
  btFtpSettings->setObjectName(QStringLiteral("btFtpSettings"));
  auto* fl = new QGridLayout(ftp);
  fl->addWidget(new QLabel(QStringLiteral("FTP server:"), ftp), 0, 0, 1, 2);
  fl->addWidget(edFtp, 1, 0);
  fl->addWidget(btFtpSettings, 1, 1);
  fl->setRowStretch(2, 1);
  pcDest->addWidget(ftp);

  auto* l = new QVBoxLayout(page);
  l->addWidget(PageTitle("Backup destination", page));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rbLocal);
  kinds->addWidget(rbFtp);
  kinds->addStretch();
  l->addLayout(kinds);
  l->addWidget(pcDest);
  l->addWidget(laDestInfo);
  l->addStretch();

  // The FTP address field is read-only and is filled through this callback, so without it the
  // choice could not be completed.
  rbFtp->setEnabled(bool(FServices.EditFtpSettings));
  // Both radio buttons share one parent and exclude each other, so the toggles of rbLocal report a
  // change in either direction.
  connect(rbLocal, &QRadioButton::toggled, this, [this] { DestKindChanged(); });
  connect(btSelectDest, &QToolButton::clicked, this, &TWizardDialog::btSelectDestClick);
  connect(btDestPlaceholder, &QToolButton::clicked, this, &TWizardDialog::btDestPlaceholderClick);
  connect(btVolume, &QToolButton::clicked, this, &TWizardDialog::btVolumeClick);
  connect(btFtpSettings, &QPushButton::clicked, this, &TWizardDialog::btFtpSettingsClick);
  return page;
}

QWidget* TWizardDialog::CreateDirectoriesPage()
{
  auto* page = new QWidget(this);
  lbDirs = new QListWidget(page);
  lbDirs->setObjectName(QStringLiteral("lbDirs"));
  lbDirs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btAddDir = ToolButton(QStringLiteral("btAddDir"), QStringLiteral("Add ..."),
                        QStringLiteral("Select and add another directory"), page);
  btProgramData = ToolButton(QStringLiteral("btProgramData"), QStringLiteral("Program data ..."),
                             QStringLiteral("Select and add \"Program Data\" subdirectory"), page);
  btUserDirs = ToolButton(QStringLiteral("btUserDirs"), QStringLiteral("Add"),
                          QStringLiteral("Add selected user directories"), page);
  btRemoveDir = ToolButton(QStringLiteral("btRemoveDir"), QStringLiteral("Remove"),
                           QStringLiteral("Remove directory from list"), page);
  auto* folders = new QGroupBox(QStringLiteral("User directories"), page);
  auto* grid = new QGridLayout(folders);
  for (int i = 0; i < kFolderCount; ++i) {
    auto* box = new QCheckBox(QString::fromUtf8(kFolderCaptions[i]), folders);
    box->setObjectName(QStringLiteral("cbFolder%1").arg(i));
    // Only folders this desktop has.
    const QString dir = FolderOfBox(i);
    // This is decided once, when the page is made. btUserDirsClick tests the folders again,
    // because one may have gone by then.
    box->setVisible(!dir.isEmpty() && QDir(dir).exists());
    // Fills two columns of six from top to bottom: box 7 lands in row 1, column 1. The Add button
    // sits below them in row 6.
    grid->addWidget(box, i % 6, i / 6);
    cbFolders.append(box);
  }
  grid->addWidget(btUserDirs, 6, 0, 1, 2, Qt::AlignLeft);

  auto* buttons = new QVBoxLayout;
  for (QToolButton* b : {btAddDir, btProgramData, btRemoveDir}) {
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(lbDirs, 1);
  row->addLayout(buttons);
  auto* l = new QVBoxLayout(page);
  l->addWidget(PageTitle("Directories to be backed up", page));
  l->addLayout(row, 1);
  l->addWidget(folders);

  connect(btAddDir, &QToolButton::clicked, this, &TWizardDialog::btAddDirClick);
  connect(btProgramData, &QToolButton::clicked, this, &TWizardDialog::btProgramDataClick);
  connect(btUserDirs, &QToolButton::clicked, this, &TWizardDialog::btUserDirsClick);
  connect(btRemoveDir, &QToolButton::clicked, this, &TWizardDialog::btRemoveDirClick);
  return page;
}

QWidget* TWizardDialog::CreateMethodPage()
{
  auto* page = new QWidget(this);
  rbSeparateFiles = Radio(QStringLiteral("rbSeparateFiles"), "As separate files", page);
  rbZipArchives = Radio(QStringLiteral("rbZipArchives"), "Into zip archive(s)", page);
  pcMethod = new QStackedWidget(page);

  auto* files = new QWidget(pcMethod);
  // Radio buttons exclude each other within one parent widget. Separate group boxes for structure,
  // processing and archives therefore allow one choice in each, independent of the two method
  // buttons on the page itself.
  auto* layouts = new QGroupBox(QStringLiteral("Directory structure"), files);
  auto* ll = new QVBoxLayout(layouts);
  for (int i = 0; i < 4; ++i) {
    rbFileLayouts.append(Radio(QStringLiteral("rbFileLayout%1").arg(i), kFileLayouts[i], layouts));
    ll->addWidget(rbFileLayouts.last());
  }
  auto* processing = new QGroupBox(QStringLiteral("File processing"), files);
  auto* pl = new QVBoxLayout(processing);
  rbNoCompress = Radio(QStringLiteral("rbNoCompress"), "Copy without compression", processing);
  rbGzCompress = Radio(QStringLiteral("rbGzCompress"), "Compress as gz", processing);
  rbZipCompress = Radio(QStringLiteral("rbZipCompress"), "Compress as zip", processing);
  for (QRadioButton* r : {rbNoCompress, rbGzCompress, rbZipCompress})
    pl->addWidget(r);
  auto* fl = new QHBoxLayout(files);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(layouts);
  fl->addWidget(processing);
  pcMethod->addWidget(files);

  auto* zip = new QWidget(pcMethod);
  auto* zlayouts = new QGroupBox(QStringLiteral("Archives"), zip);
  auto* zl = new QVBoxLayout(zlayouts);
  for (int i = 0; i < 4; ++i) {
    rbZipLayouts.append(Radio(QStringLiteral("rbZipLayout%1").arg(i), kZipLayouts[i], zlayouts));
    zl->addWidget(rbZipLayouts.last());
    // A change of layout toggles two buttons, one off and one on. Reacting to the one switched on
    // runs ZipLayoutChanged once, after its state is set.
    connect(rbZipLayouts.last(), &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        ZipLayoutChanged();
    });
  }
  edZipName = new QLineEdit(zip);
  edZipName->setObjectName(QStringLiteral("edZipName"));
  btZipPlaceholder = ToolButton(QStringLiteral("btZipPlaceholder"), QStringLiteral("%"),
                                QStringLiteral("Insert placeholder for date and/or time into name of the zip "
                                               "archive"),
                                zip);
  auto* zg = new QGridLayout(zip);
  zg->setContentsMargins(0, 0, 0, 0);
  zg->addWidget(zlayouts, 0, 0, 1, 2);
  zg->addWidget(new QLabel(QStringLiteral("Name of zip archive:"), zip), 1, 0, 1, 2);
  zg->addWidget(edZipName, 2, 0);
  zg->addWidget(btZipPlaceholder, 2, 1);
  pcMethod->addWidget(zip);

  cbVerify = new QCheckBox(QStringLiteral("Verify files after backup"), page);
  cbVerify->setObjectName(QStringLiteral("cbVerify"));
  cbEncrypt = new QCheckBox(QStringLiteral("Encrypt files"), page);
  cbEncrypt->setObjectName(QStringLiteral("cbEncrypt"));

  auto* l = new QVBoxLayout(page);
  l->addWidget(PageTitle("Backup method", page));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rbSeparateFiles);
  kinds->addWidget(rbZipArchives);
  kinds->addStretch();
  l->addLayout(kinds);
  l->addWidget(pcMethod);
  l->addWidget(cbVerify);
  l->addWidget(cbEncrypt);
  l->addStretch();

  // Index 0 holds the options for separate files and index 1 those for zip archives, in the order
  // they were added above.
  connect(rbSeparateFiles, &QRadioButton::toggled, this,
          [this](bool on) { pcMethod->setCurrentIndex(on ? 0 : 1); });
  connect(btZipPlaceholder, &QToolButton::clicked, this, &TWizardDialog::btZipPlaceholderClick);
  return page;
}

QWidget* TWizardDialog::CreateSchedulePage()
{
  auto* page = new QWidget(this);
  rbNoSchedule = Radio(QStringLiteral("rbNoSchedule"), "No", page);
  rbSchedule = Radio(QStringLiteral("rbSchedule"), "Using following time schedule", page);
  gbSchedule = new QGroupBox(QStringLiteral("Automatic backup"), page);
  gbSchedule->setObjectName(QStringLiteral("gbSchedule"));
  cbAutoMode = new QComboBox(gbSchedule);
  cbAutoMode->setObjectName(QStringLiteral("cbAutoMode"));
  for (const char* mode : kAutoModes)
    cbAutoMode->addItem(QString::fromUtf8(mode));
  laTime = new QLabel(gbSchedule);
  laTime->setObjectName(QStringLiteral("laTime"));
  tpTime = new QTimeEdit(gbSchedule);
  tpTime->setObjectName(QStringLiteral("tpTime"));
  tpTime->setDisplayFormat(TnPickerTimeFormat.isEmpty() ? QStringLiteral("HH:mm") : TnPickerTimeFormat);
  laWeekdays = new QLabel(QStringLiteral("on these days of the week"), gbSchedule);
  laWeekdays->setObjectName(QStringLiteral("laWeekdays"));
  lbWeekdays = new QListWidget(gbSchedule);
  lbWeekdays->setObjectName(QStringLiteral("lbWeekdays"));
  // In this mode a click toggles one day and leaves the other days as they are.
  lbWeekdays->setSelectionMode(QAbstractItemView::MultiSelection);
  for (const char* day : kWeekdays)
    lbWeekdays->addItem(QString::fromUtf8(day));
  lbWeekdays->setMaximumHeight(140);
  cbResume = new QCheckBox(QStringLiteral("Run on next logon if scheduled start was missed"), gbSchedule);
  cbResume->setObjectName(QStringLiteral("cbResume"));
  auto* g = new QGridLayout(gbSchedule);
  g->addWidget(new QLabel(QStringLiteral("Start of backup:"), gbSchedule), 0, 0);
  g->addWidget(cbAutoMode, 0, 1);
  g->addWidget(laTime, 1, 0);
  g->addWidget(tpTime, 1, 1, Qt::AlignLeft);
  g->addWidget(laWeekdays, 2, 0, 1, 2);
  g->addWidget(lbWeekdays, 3, 0, 1, 2);
  g->addWidget(cbResume, 4, 0, 1, 2);

  auto* l = new QVBoxLayout(page);
  l->addWidget(PageTitle("Schedule", page));
  l->addWidget(new QLabel(QStringLiteral("Run this backup automatically?"), page));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rbNoSchedule);
  kinds->addWidget(rbSchedule);
  kinds->addStretch();
  l->addLayout(kinds);
  l->addWidget(gbSchedule);
  l->addStretch();

  // A schedule needs a free slot from the caller, so without this callback the choice is disabled.
  rbSchedule->setEnabled(bool(FServices.GetFreeAutoTask));
  // The clicked signal, unlike toggled, is not sent when code calls setChecked. ResetControls can
  // thus check the "No" button without starting the search for a slot.
  connect(rbSchedule, &QRadioButton::clicked, this, [this] { ScheduleChoiceChanged(); });
  connect(rbNoSchedule, &QRadioButton::clicked, this, [this] { ScheduleChoiceChanged(); });
  // The activated signal comes from a choice by the user, not from setCurrentIndex. Code that sets
  // the index must call SetStartMode itself.
  connect(cbAutoMode, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { SetStartMode(TAutoStart(index)); });
  return page;
}

// ---- showing --------------------------------------------------------------------

int TWizardDialog::Execute(TWizardAnswers& task)
{
  // Cleared at once, so a dialog that is cancelled or left for the editor returns no file name.
  // The caller's other fields stay untouched unless the result is Done.
  task.NewTaskName.clear();
  ResetControls(task);
  if (!KitDialogMayShow(windowTitle()))
    return TWizardResult::Cancelled;
  const int result = exec();
  if (result != TWizardResult::Done)
    return result;
  // Answers() leaves NewTaskName empty, so the name chosen in done() has to be put in after the
  // assignment.
  const QString name = FName;
  task = Answers();
  task.NewTaskName = name;
  return result;
}

void TWizardDialog::ResetControls(const TWizardAnswers& task)
{
  laVersion->setText(GetProgramTitle(3));
  lbDirs->clear();
  edFtp->clear();
  // A box without a folder stays unticked. isHidden() tells this even before the dialog is on
  // screen, when isVisible() would be false for every box.
  for (int i : kTickedFolders)
    cbFolders[i]->setChecked(!cbFolders[i]->isHidden());
  rbSeparateFiles->setChecked(true);
  pcMethod->setCurrentIndex(0);
  rbFileLayouts[0]->setChecked(true);
  // Mode 0 selects no compression, 2 selects gz, and any other value selects zip.
  const int compMode = TnSettings.CopySettings.CompMode;
  (compMode == 0 ? rbNoCompress : compMode == 2 ? rbGzCompress : rbZipCompress)->setChecked(true);
  rbZipLayouts[0]->setChecked(true);
  edZipName->clear();
  rbNoSchedule->setChecked(true);
  FAtNr = -1;
  SetStartMode(TAutoStart::asNone);
  gbSchedule->setEnabled(false);
  tpTime->setTime(NowToTheMinute());
  // SetStartMode(asNone) above leaves just Monday selected, so selecting all seven days has to
  // come after it.
  for (int i = 0; i < lbWeekdays->count(); ++i)
    lbWeekdays->item(i)->setSelected(true);
  edDestination->setText(task.TargetDir);
  // The server data come from the caller, but the directory is replaced by "Backup", whatever the
  // caller had there.
  FFtpPar = task.FtpSettings;
  FFtpPar.Directory = QStringLiteral("Backup");
  if (task.FtpTarget && FServices.EditFtpSettings)
    edFtp->setText(FtpParamsToUrl(FFtpPar));
  (task.FtpTarget && FServices.EditFtpSettings ? rbFtp : rbLocal)->setChecked(true);
  // Called directly because setChecked sends a signal only on a change. With FTP preset in a new
  // dialog, rbLocal was off and stays off, so nothing else would switch pcDest to the FTP side.
  DestKindChanged();
  FLastPath.clear();
  FPwd.clear();
  FName.clear();
  FChecked = false;
  // Comes last, when the controls that ShowPage reads, such as rbLocal and edDestination, have
  // their starting values.
  ShowPage(pgStart);
}

int TWizardDialog::CurrentPage() const
{
  return pcWizard->currentIndex();
}

// Switches the page and the buttons that fit it. The folder chooser is queued, not called, so that
// the page change is complete before a modal dialog opens. The visibility test keeps it from
// opening while the wizard itself is not on screen.
void TWizardDialog::ShowPage(int page)
{
  pcWizard->setCurrentIndex(page);
  const bool inner = page > pgStart;
  // Hidden on the destination page as well, so Back does not return to the start page.
  btBack->setVisible(page > pgDestination);
  btNext->setVisible(inner && page < pgSchedule);
  btDone->setVisible(page == pgSchedule);
  btNext->setDefault(btNext->isVisible());
  btDone->setDefault(page == pgSchedule);
  // The destination page opens the chooser at once while there is none.
  if (page == pgDestination && rbLocal->isChecked() && edDestination->text().isEmpty() && isVisible())
    QMetaObject::invokeMethod(this, &TWizardDialog::btSelectDestClick, Qt::QueuedConnection);
}

// Leaves the page without checking it and keeps its entries. The subtraction stays in range
// because the button is hidden up to the destination page.
void TWizardDialog::btBackClick()
{
  ShowPage(CurrentPage() - 1);
}

// Moves on when the check of the current page returns true; the checks show their own messages.
// The start and schedule pages have no case because Next is hidden on them.
void TWizardDialog::btNextClick()
{
  switch (CurrentPage()) {
  case pgDestination:
    if (DestinationPageDone())
      ShowPage(pgDirectories);
    break;
  case pgDirectories:
    if (DirectoriesPageDone())
      ShowPage(pgMethod);
    break;
  case pgMethod:
    if (MethodPageDone())
      ShowPage(pgSchedule);
    break;
  default:
    break;
  }
}

void TWizardDialog::btDoneClick()
{
  // The whole task as a run checks it: what the wizard hands on can be run.
  const TNewTaskCheck check = CheckNewTask(CurrentTask());
  if (!check.Ok()) {
    ErrorMessageAt(BelowWidget(btDone), check.Message, TDefaultMonitor::dmActiveForm);
    return;
  }
  // Tells done() that the check has passed. It is reset afterwards because done() returns without
  // closing when no file name is chosen, and the next attempt must check the task again.
  FChecked = true;
  done(TWizardResult::Done);
  FChecked = false;
}

void TWizardDialog::done(int result)
{
  // While the dialog is visible, Done is accepted only from btDoneClick, which sets FChecked. Any
  // other result passes straight on to the base class below.
  if (result == TWizardResult::Done && isVisible()) {
    if (!FChecked)
      return;
    QString name = FName.isEmpty() ? SuggestedTaskName() : FName;
    // The callback may change name. Without a callback nothing counts as chosen, so the wizard
    // stays open.
    const bool chosen = FServices.SelectSaveName ? FServices.SelectSaveName(name) : false;
    if (!chosen || name.isEmpty())
      return;  // no name: the wizard stays open
    FName = name;
  }
  // Escape, the window's close button and Cancel arrive as QDialog::Rejected and are translated
  // into the wizard's own result.
  QDialog::done(result == QDialog::Rejected ? TWizardResult::Cancelled : result);
}

void TWizardDialog::keyPressEvent(QKeyEvent* event)
{
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

// ---- answers --------------------------------------------------------------------

int TWizardDialog::FileLayout() const
{
  for (int i = 0; i < rbFileLayouts.size(); ++i)
    if (rbFileLayouts[i]->isChecked())
      return i;
  return DestModes::SeparateDrives;
}

int TWizardDialog::ZipLayout() const
{
  // With the third button checked, i is 2 and the result is OneZip + 2.
  for (int i = 0; i < rbZipLayouts.size(); ++i)
    if (rbZipLayouts[i]->isChecked())
      return DestModes::OneZip + i;
  return DestModes::OneZip;
}

// Reads the controls afresh on each call. The page checks and the final result both come through
// here, so what is checked is what gets handed on.
TWizardAnswers TWizardDialog::Answers() const
{
  TWizardAnswers a;
  a.TargetDir = edDestination->text().trimmed();
  a.FtpTarget = rbFtp->isChecked();
  // FFtpPar has its directory preset even for a local destination, so it is copied only when FTP
  // is chosen.
  if (a.FtpTarget)
    a.FtpSettings = FFtpPar;
  QStringList dirs;
  for (int i = 0; i < lbDirs->count(); ++i)
    dirs.append(lbDirs->item(i)->text());
  // WizardSources turns this text back into a list, so both sides must use the same comma text
  // form.
  a.DirList = ListToCommaText(dirs);
  // The gz and zip buttons count only for separate files. For archives their state is ignored,
  // even if one of them is still checked on the hidden page.
  if (rbSeparateFiles->isChecked()) {
    a.TargetMode = FileLayout();
    if (rbZipCompress->isChecked())
      a.Options.Include(TBackupOption::boZipComp);
    else if (rbGzCompress->isChecked())
      a.Options.Include(TBackupOption::boGzComp);
  } else {
    a.TargetMode = ZipLayout();
    // For this layout the name field shows the "<root directory>" text, which must not end up as
    // an archive name.
    if (a.TargetMode != DestModes::ZipPerRootDir)
      a.ZipName = edZipName->text().trimmed();
  }
  if (cbVerify->isChecked())
    a.Options.Include(TBackupOption::boVerify);
  if (cbEncrypt->isChecked())
    a.Options.Include(TBackupOption::boEncrypt);
  a.EncPwd = FPwd;
  a.AutoNr = FAtNr;
  a.AutoMode = FAutoMode;
  a.AutoTime = DayFraction(tpTime->time());
  // Monday and Wednesday selected give 1 | 4 = 5.
  for (int i = 0; i < lbWeekdays->count(); ++i)
    if (lbWeekdays->item(i)->isSelected())
      a.AutoDays |= 1u << i;
  a.Resume = cbResume->isChecked();
  return a;
}

// Builds a throwaway task with the default settings argument of ApplyWizardAnswers. Each check
// calls it anew, so a change made on an earlier page is seen.
TBackupTask TWizardDialog::CurrentTask() const
{
  TBackupTask task;
  ApplyWizardAnswers(Answers(), task);
  return task;
}

// The point is the widget's lower left corner in screen coordinates, where message boxes and the
// placeholder menu are placed.
QPoint TWizardDialog::BelowWidget(const QWidget* w) const
{
  return w->mapToGlobal(QPoint(0, w->height()));
}

// ---- destination page -------------------------------------------------------------

void TWizardDialog::DestKindChanged()
{
  const bool local = rbLocal->isChecked();
  pcDest->setCurrentIndex(local ? 0 : 1);
  laDestInfo->setText(local ? _("The destination directory should not be located on the system drive. Best "
                                "practice is to use a second internal drive, an external drive (e.g. USB) or a "
                                "network location.")
                            : _("To use such a backup destination, an account on an FTP server is required. "
                                "Please enter the appropriate server, username, password and security settings."));
  // Opens the FTP editor at once when the user switches to FTP and no server is entered yet. It is
  // queued because cancelling it checks rbLocal again, which would otherwise toggle the button
  // while its own signal is still being handled.
  if (!local && isVisible() && isActiveWindow() && edFtp->text().isEmpty())
    QMetaObject::invokeMethod(this, &TWizardDialog::btFtpSettingsClick, Qt::QueuedConnection);
}

void TWizardDialog::btFtpSettingsClick()
{
  if (FServices.EditFtpSettings && FServices.EditFtpSettings(FFtpPar)) {
    edFtp->setText(FtpParamsToUrl(FFtpPar));
    return;
  }
  // Without accepted settings the choice returns to the local destination, and the toggle brings
  // back its page through DestKindChanged.
  rbLocal->setChecked(true);
}

// dir is overwritten with start before the dialog opens, so its earlier content is lost even when
// the user cancels.
bool TWizardDialog::ChooseFolder(const QString& title, const QString& start, QString& dir)
{
  dir = start;
  return ChooseDirectory(title, true, false, GetDocumentsFolder(), dir);
}

void TWizardDialog::btSelectDestClick()
{
  const QString text = edDestination->text().trimmed();
  // Remembers whether the destination was written with a volume name, so that the same form can be
  // restored after the choice.
  const bool volumeForm = IsVolumePath(text);
  QString start = GetFixedPathPart(text);
  if (volumeForm) {
    QString label;
    // Anything but exactly one match leaves no usable start folder, and the chooser opens without
    // one.
    if (ResolveVolumePath(start, label, false) != 1)
      start.clear();
  } else if (!start.isEmpty()) {
    start = GetExistingDir(start, QString());
  }
  QString dir;
  if (!ChooseFolder(_("Select destination directory"), start, dir))
    return;
  dir = ExcludeTrailingPathDelimiter(dir);
  // The volume form is kept only if the chosen folder is on the drive the old text resolved to. A
  // folder on another drive is entered as a plain path, since the old label would not fit it.
  if (volumeForm && ExtractFileDrive(dir) == ExtractFileDrive(start)) {
    QString label;
    // The call works on a copy and is made for the label, which then replaces the drive in dir.
    QString probe = text;
    ResolveVolumePath(probe, label, false);
    dir = SetVolumeInPath(dir, label);
  }
  // A bare drive root gets a "Backup" folder below it, which avoids the root warning of
  // DestinationPageDone for a folder picked here.
  if (IsDriveRoot(dir))
    dir = JoinPath(dir, QStringLiteral("Backup"));
  edDestination->setText(dir);
}

// Returns true when there is a destination to edit. If there is none, it opens the chooser and
// tests the field again, since the user may cancel.
bool TWizardDialog::EnsureDestination()
{
  if (!edDestination->text().trimmed().isEmpty())
    return true;
  ErrorMessage(_("Please select a destination directory for your backup!"));
  btSelectDestClick();
  return !edDestination->text().trimmed().isEmpty();
}

void TWizardDialog::btDestPlaceholderClick()
{
  if (!EnsureDestination())
    return;
  const QString token = SelectPlaceholder(BelowWidget(btDestPlaceholder), TPhType::ptTime, QString());
  if (token.isEmpty())
    return;
  // A cursor at position 0 is taken as not placed by the user, so the token goes to the end:
  // "/data/bak" becomes "/data/bak" plus the token. Otherwise it goes in at the cursor and
  // replaces any selected text.
  if (edDestination->cursorPosition() > 0)
    edDestination->insert(token);
  else
    edDestination->setText(edDestination->text() + token);
}

void TWizardDialog::btVolumeClick()
{
  if (!EnsureDestination())
    return;
  const QString volume = MakeVolumePath(edDestination->text().trimmed());
  // An empty result means no volume form was made; the text then stays as it is.
  if (!volume.isEmpty())
    edDestination->setText(volume);
}

bool TWizardDialog::DestinationPageDone()
{
  const bool ftp = rbFtp->isChecked();
  const QString text = (ftp ? edFtp->text() : edDestination->text()).trimmed();
  if (text.isEmpty()) {
    ErrorMessageAt(BelowWidget(btNext), _("Please select a destination directory for your backup!"),
                   TDefaultMonitor::dmActiveForm);
    return false;
  }
  // For FTP an empty directory counts as the root. A local path is resolved first, so that a root
  // written with a volume name is recognised too.
  const bool root = ftp ? FFtpPar.Directory.isEmpty() : IsDriveRoot(GetResolvedVolumePath(text, false));
  if (!root)
    return true;
  // The user may continue with a root folder, but the preset answer is No.
  return ConfirmMessageAt(BelowWidget(btNext),
                          _("Root folder selected as backup destination!\r\nThis can result in loss of data in "
                            "certain circumstances.\r\nA new, empty folder is recommended for the backup.\r\n"
                            "Continue anyway?"),
                          TMsgDlgBtn::mbNo, TDefaultMonitor::dmActiveForm);
}

// ---- directories page ---------------------------------------------------------------

void TWizardDialog::AddDirectory(const QString& dir)
{
  // The trailing delimiter goes before the comparison, so "/data/" and "/data" count as one
  // directory. The comparison is exact, including upper and lower case.
  const QString path = ExcludeTrailingPathDelimiter(dir);
  if (path.isEmpty())
    return;
  for (int i = 0; i < lbDirs->count(); ++i)
    if (lbDirs->item(i)->text() == path)
      return;
  // Passing the list as parent inserts the item, and the list then owns it.
  auto* item = new QListWidgetItem(path, lbDirs);
  item->setToolTip(path);
}

void TWizardDialog::btAddDirClick()
{
  // FLastPath is empty until a folder has been added here, so the first chooser opens in the
  // documents folder. Later ones start from the last choice or what still exists of it.
  const QString start = IsAbsolutePath(FLastPath) ? GetExistingDir(FLastPath, GetDocumentsFolder())
                                                 : GetDocumentsFolder();
  QString dir;
  if (!ChooseFolder(_("Select directory to be backed up"), start, dir))
    return;
  FLastPath = dir;
  AddDirectory(dir);
}

// Starts in the shared program data folder and leaves FLastPath alone, so the Add button goes on
// from its own last folder.
void TWizardDialog::btProgramDataClick()
{
  QString dir;
  if (ChooseFolder(_("Select directory to be backed up"), GetCommonAppDataFolder(), dir))
    AddDirectory(dir);
}

void TWizardDialog::btUserDirsClick()
{
  // What has gone since the page was made is told in one message.
  QStringList missing;
  for (int i = 0; i < cbFolders.size(); ++i) {
    if (!cbFolders[i]->isChecked() || cbFolders[i]->isHidden())
      continue;
    // The path is looked up again instead of being kept from the page's creation. Folders already
    // in the list are dropped by AddDirectory, so pressing the button twice adds nothing.
    const QString dir = FolderOfBox(i);
    if (dir.isEmpty() || !QDir(dir).exists()) {
      missing << SafeFormat(_("Directory for \"%s\" not found!"), {cbFolders[i]->text()});
      continue;
    }
    AddDirectory(dir);
  }
  if (!missing.isEmpty())
    ErrorMessage(missing.join(QStringLiteral("\r\n")));
}

void TWizardDialog::btRemoveDirClick()
{
  if (lbDirs->selectedItems().isEmpty())
    return;
  if (!ConfirmMessage(_("Remove selected directories from list?")))
    return;
  // Goes backwards because removing a row shifts the rows after it. takeItem hands the item to the
  // caller, so it must be deleted here.
  for (int i = lbDirs->count() - 1; i >= 0; --i)
    if (lbDirs->item(i)->isSelected())
      delete lbDirs->takeItem(i);
}

bool TWizardDialog::DirectoriesPageDone()
{
  // Ticked folders count as chosen while the list is empty.
  if (lbDirs->count() == 0 &&
      std::any_of(cbFolders.cbegin(), cbFolders.cend(), [](const QCheckBox* b) { return b->isChecked() && !b->isHidden(); }))
    btUserDirsClick();
  // Built after the ticked folders were added, so they are part of the check. Problems that depend
  // on the backup method are left to the next page.
  const TBackupTask task = CurrentTask();
  QString message;
  if (task.Entries.IsEmpty())
    message = _("You must select at least one directory for backup!");
  else if (DestinationOverlapsSources(task))
    message = _("Overlapping of source and destination directories is not allowed!");
  if (message.isEmpty())
    return true;
  ErrorMessageAt(BelowWidget(btNext), message, TDefaultMonitor::dmActiveForm);
  return false;
}

// "/data/Music" as the first directory gives "Music.buj". A root directory has no last name part,
// so "Backup.buj" is used, as it is for an empty list.
QString TWizardDialog::SuggestedTaskName() const
{
  QString name = lbDirs->count() > 0 ? QFileInfo(QDir::cleanPath(lbDirs->item(0)->text())).fileName() : QString();
  if (name.isEmpty())
    name = QStringLiteral("Backup");
  return name + QStringLiteral(".buj");
}

// ---- method page ------------------------------------------------------------------------

void TWizardDialog::ZipLayoutChanged()
{
  // Button 1 names archives after the root directories, so the field is locked and shows a note.
  // Changing to another layout clears text that starts with "<", which tells the note from a typed
  // name; a translation of the note must keep that character.
  const bool byRoot = rbZipLayouts[1]->isChecked();
  edZipName->setEnabled(!byRoot);
  btZipPlaceholder->setEnabled(!byRoot);
  if (byRoot)
    edZipName->setText(_("<root directory>"));
  else if (edZipName->text().startsWith(u'<'))
    edZipName->clear();
}

void TWizardDialog::btZipPlaceholderClick()
{
  const QString token = SelectPlaceholder(BelowWidget(btZipPlaceholder), TPhType::ptTime, QString());
  if (!token.isEmpty())
    edZipName->insert(token);
}

bool TWizardDialog::MethodPageDone()
{
  const TBackupTask task = CurrentTask();
  // When the sources lie on several drives, the message is followed by a switch to a layout that
  // can take them: file layout 0 or zip layout 2. The page still stays open, so the user sees the
  // change and presses Next again.
  if (const TMethodCheck m = CheckMethodSources(task, QString(), QString(), -1); m != TMethodCheck::Ok) {
    ErrorMessageAt(BelowWidget(btNext), MethodCheckMessage(m), TDefaultMonitor::dmActiveForm);
    // A layout that takes sources on several drives.
    if (m == TMethodCheck::SeveralDrives)
      (rbSeparateFiles->isChecked() ? rbFileLayouts[0] : rbZipLayouts[2])->setChecked(true);
    return false;
  }
  // Only this one error stops the user here. The other results of CheckNewTask are ignored at this
  // point and come up when Done is pressed.
  if (const TNewTaskCheck c = CheckNewTask(task); c.Error == TNewTaskError::DestOnSourceRoot) {
    ErrorMessageAt(BelowWidget(btNext), c.Message, TDefaultMonitor::dmActiveForm);
    return false;
  }
  // Layout 1 is exempt because it needs no name from the user.
  if (rbZipArchives->isChecked() && !rbZipLayouts[1]->isChecked() && edZipName->text().trimmed().isEmpty()) {
    ErrorMessageAt(BelowWidget(btNext), _("No name specified for zip archive!"), TDefaultMonitor::dmActiveForm);
    return false;
  }
  cbAutoMode->setEnabled(false);
  if (cbEncrypt->isChecked()) {
    // Encryption without a password is never handed on: a cancelled
    // prompt keeps the user on this page.
    QString pwd = FPwd;
    if (!InputNewPassword(_("File encryption"), pwd, true, false, TnSettings.OtherSettings.MinPwdLength) ||
        pwd.isEmpty())
      return false;
    // Stored only after the prompt was accepted, so cancelling a second prompt keeps the former
    // password.
    FPwd = pwd;
  } else {
    // With encryption off an earlier password must go; ApplyWizardAnswers would otherwise store it
    // in the task as a fixed one.
    FPwd.clear();
  }
  return true;
}

// ---- schedule page ------------------------------------------------------------------------

void TWizardDialog::ScheduleChoiceChanged()
{
  // Both schedule buttons lead here. Choosing a schedule asks the caller for a free slot and
  // presets a daily start; choosing none gives up the slot number.
  const bool scheduled = rbSchedule->isChecked();
  gbSchedule->setEnabled(scheduled);
  cbAutoMode->setEnabled(scheduled);
  SetStartMode(TAutoStart::asNone);
  if (!scheduled) {
    cbAutoMode->setCurrentIndex(int(TAutoStart::asNone));
    FAtNr = -1;
    return;
  }
  FAtNr = FServices.GetFreeAutoTask ? FServices.GetFreeAutoTask() : -1;
  if (FAtNr < 0) {
    ErrorMessage(_("The maximum number of 16 backup schedules is exceeded!"));
    // setChecked sends no clicked signal, so the function calls itself to reset the page. The
    // inner call finds rbSchedule off and returns early, which ends the recursion.
    rbNoSchedule->setChecked(true);
    ScheduleChoiceChanged();
    return;
  }
  // Setting the index does not send activated, so the mode is applied by the call that follows.
  cbAutoMode->setCurrentIndex(int(TAutoStart::asDailyAt));
  SetStartMode(TAutoStart::asDailyAt);
}

// Stores the mode and shows just the controls it uses. Modes without a case, asNone among them,
// leave all flags false and hide time, weekdays and the resume box. Each call also resets the
// weekday selection, so days picked before are lost when the mode changes.
void TWizardDialog::SetStartMode(TAutoStart mode)
{
  FAutoMode = mode;
  bool time = false;
  bool days = false;
  bool allDays = false;
  bool resume = false;
  switch (mode) {
  case TAutoStart::asDailyAt:
    time = days = allDays = resume = true;
    laTime->setText(_("Start backup at"));
    tpTime->setTime(NowToTheMinute());
    break;
  case TAutoStart::asLogoff:
    time = true;
    laTime->setText(_("Start backup not before"));
    tpTime->setTime(QTime(8, 0));
    break;
  case TAutoStart::asWeekly:
  case TAutoStart::asWeekDay:
    // allDays stays false here, so the loop below preselects Monday alone.
    days = resume = true;
    break;
  case TAutoStart::asByRequest:
    days = allDays = true;
    break;
  default:
    break;
  }
  tpTime->setVisible(time);
  laTime->setVisible(time);
  laWeekdays->setVisible(days);
  lbWeekdays->setVisible(days);
  // Without this a list that is disabled together with its group box could still be given a focus
  // policy meant for use.
  lbWeekdays->setFocusPolicy(lbWeekdays->isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
  for (int i = 0; i < lbWeekdays->count(); ++i)
    lbWeekdays->item(i)->setSelected(allDays || i == 0);
  cbResume->setVisible(resume);
  // A hidden box is also unticked, because Answers() reads it without regard to the mode.
  cbResume->setChecked(resume);
  // While the controls are being reset the dialog is not on screen, and the focus is left alone.
  if (time && isVisible())
    tpTime->setFocus();
}

// A new dialog is made for every call, so a password or directory list from an earlier run does
// not carry over.
int ExecuteWizardDialog(TWizardAnswers& task, const TWizardServices& services)
{
  TWizardDialog dialog(services);
  return dialog.Execute(task);
}
