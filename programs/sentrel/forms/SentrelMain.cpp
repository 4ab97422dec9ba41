/*
 * Runs the window around a monitoring engine: it edits the list of watched directories, starts and
 * stops the engine, and shows what the engine reports. User actions change the engine's entries
 * and RefreshList then redraws the list from them, so row i of the list stands for entry i. The
 * engine answers through callbacks such as Ticked, LogLine and TrayStatusChanged. FFilling marks
 * changes that the code itself makes to the controls, so their signals are not taken for user
 * input. FGoStandby must be set before close(), because closeEvent decides by it between going
 * into the background and quitting.
 */
#include "programs/sentrel/forms/SentrelMain.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/LogViewerArgs.h"
#include "programs/sentrel/MonTask.h"
#include "programs/sentrel/MonTaskFile.h"
#include "programs/sentrel/forms/ClkProgress.h"
#include "programs/sentrel/forms/HintWindow.h"
#include "programs/sentrel/forms/SentrelStartScreen.h"
#include "programs/sentrel/forms/WatchdogDialogs.h"
#include "services/processes/ProcessRunner.h"
#include "ui/ListSelectDlg.h"
#include "ui/PrinterSettings.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShowMemo.h"
#include "ui/StyleUtils.h"
#include "ui/SystemTray.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace sentrel {

namespace {

constexpr int TrayId = 2;
// Milliseconds for the timer here, but seconds below: the hint window multiplies its delay by 1000
// itself.
constexpr int StartScreenMs = 3000;
constexpr int NoTrayHintSeconds = 10;

// Pads to two digits so that the numbers in the lists line up: 3 gives "03", 12 gives "12", and
// 100 keeps its three digits.
QString Pos2(int n)
{
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString CountText(int n)
{
  return FormatCountText(_("No files"), _("1 file"), _("%u files"), n, false);
}

// The buttons made here carry an icon and no text, so the hint is the only wording a user gets.
// The icon comes from the parent's style.
QPushButton* ToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint)
{
  auto* b = new QPushButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  return b;
}

// A value other than 0 or 1 is shown as an invalid configuration instead of being passed over, so
// a bad entry can be seen in the details.
QString MethodText(int destMode)
{
  switch (destMode) {
  case 0: return _("Separate directories for drives");
  case 1: return _("Full original directory structure");
  default: return _("Invalid task configuration");
  }
}

QString CompressText(int compress)
{
  switch (compress) {
  case 1: return _("Compress files") + u' ' + _("as gz");
  case 2: return _("Compress files") + u' ' + _("as zip");
  default: return _("No compression");
  }
}

// A start on logon goes straight into monitoring in the background.
QString StartupArguments()
{
  // ReadSettings answers "hide" by ticking cbSysTray, and Start answers "force" by starting the
  // engine. Only both together lead past the window into the background.
  return CmdOption(QStringLiteral("hide")) + u' ' + CmdOption(QStringLiteral("force"));
}

}  // namespace

// The existence of this file is itself the setting for a start on logon: ReadSettings sets the
// menu tick from it, pmiStartupClick creates or removes it, and SaveSettings stores nothing about
// it.
QString TfrmSentrel::StartupLinkName()
{
  return AddPathDelimiter(GetStartupFolder()) + QStringLiteral("Sentrel.desktop");
}

// The engine receives this window by reference before BuildControls has run. It must not report
// from its own constructor, as LogLine would then write to a meLog that has not been made yet.
TfrmSentrel::TfrmSentrel(const QStringList& args, const TSentrelPaths& paths, QWidget* parent)
    : QWidget(parent), FMonitor(std::make_unique<TSentrelMonitor>(*this)), FPaths(paths)
{
  // Kept as a replaceable function; GoToBackground asks it on each call, so the answer can change
  // while the program runs.
  TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  setObjectName(QStringLiteral("frmSentrel"));
  InitProgramInfo(QStringLiteral("Sentrel"), QStringLiteral(TN_VERSION), GetCopyrightLine(), 3, FProgVersName,
                  FProgVersDate);
  setWindowTitle(_("File change monitoring with direct backup") + QStringLiteral(" (Sentrel") + GetBitnessText() +
                 u' ' + GetVersionText(3, QStringLiteral("0.0.0.0")) + u')');
  BuildControls();
  BuildMenus();
  ChangedFiles = new TListSelectDialog(this);
  SelectListItemDialog = new TSelectListItemDialog(this);
  ShowFilterDialog = new TShowFilterDialog(this);
  // Can be measured only after BuildControls has filled the layout, and must be known before
  // ReadSettings, which uses it as the default size and as the lower limit for a stored height.
  FDesignSize = sizeHint();
  // Shorter than designed, the controls would overlap.
  setMinimumHeight(FDesignSize.height());
  // Comes last because it sets controls, menu ticks and engine settings, all of which must exist
  // by now.
  ReadSettings(args);
}

TfrmSentrel::~TfrmSentrel()
{
  // The engine copies what still waits and ends its copy threads while the
  // window it reports into, and the engine itself, still exist; what it
  // tells while it goes is not wanted any more.
  FMonitor->StopMonitoring();
  FMonitor->WaitForCopies();
  // Moving the pointer out makes FMonitor null before the engine is destroyed. Ticked,
  // EntriesChanged, TrayStatusChanged, RefreshList and SaveSettings test for that null and return,
  // so late reports no longer touch the window.
  std::unique_ptr<TSentrelMonitor> monitor = std::move(FMonitor);
  monitor.reset();
  DeleteTrayIcon(this, TrayId);
}

// Creates the controls first, then the layouts, then the connections. The choice of signal matters
// in the last part: clicked and activated come only from the user, while currentRowChanged,
// itemChanged, valueChanged and toggled also follow changes made by code.
void TfrmSentrel::BuildControls()
{
  laMonDirs = new QLabel(_("Directories to be monitored"), this);
  laMonDirs->setObjectName("laMonDirs");
  lbDirs = new QListWidget(this);
  lbDirs->setObjectName("lbDirs");
  lbDirs->setMinimumHeight(90);
  edTask = new QLineEdit(this);
  edTask->setObjectName("edTask");
  edTask->setReadOnly(true);
  edTask->setToolTip(_("Backup task with the settings to be used"));
  auto* laTask = new QLabel(_("Associated backup task"), this);
  bbEdit = ToolButton(this, "bbEdit", QStyle::SP_FileDialogDetailedView, _("Edit backup task"));
  edBuDest = new QLineEdit(this);
  edBuDest->setObjectName("edBuDest");
  edBuDest->setReadOnly(true);
  edBuDest->setToolTip(_("Destination directory"));
  auto* laDest = new QLabel(_("Destination:"), this);
  laBuMethod = new QLabel(this);
  laBuMethod->setObjectName("laBuMethod");
  laCompress = new QLabel(this);
  laCompress->setObjectName("laCompress");
  bbFilter = ToolButton(this, "bbFilter", QStyle::SP_FileDialogContentsView, _("Show filter settings"));
  laRetainBak = new QLabel(_("Retain previous file versions:"), this);
  laRetainBak->setObjectName("laRetainBak");
  edBakCount = new QSpinBox(this);
  edBakCount->setObjectName("edBakCount");
  // At most nine earlier versions can be chosen; 0 is the value btnAddClick gives to a new entry.
  edBakCount->setRange(0, 9);
  edBakCount->setToolTip(_("Number of legacy copies to be kept"));
  btnAdd = new QPushButton(_("Add directory"), this);
  btnAdd->setObjectName("btnAdd");
  btnRemove = new QPushButton(_("Remove directory"), this);
  btnRemove->setObjectName("btnRemove");

  bbStart = ToolButton(this, "bbStart", QStyle::SP_MediaPlay, _("Start monitoring the selected directories"));
  bbStop = ToolButton(this, "bbStop", QStyle::SP_MediaStop, _("Stop monitoring"));
  cbPeriodic = new QCheckBox(_("Automatic backup every"), this);
  cbPeriodic->setObjectName("cbPeriodic");
  cbPeriodic->setToolTip(_("Enable periodic backups"));
  reInterval = new QSpinBox(this);
  reInterval->setObjectName("reInterval");
  cbIntUnit = new QComboBox(this);
  cbIntUnit->setObjectName("cbIntUnit");
  cbIntUnit->addItems({_("seconds"), _("minute(s)"), _("hour(s)")});
  cpWait = new TClkProgress(this);
  cpWait->setObjectName("cpWait");
  cpWait->setFixedSize(26, 26);
  laCount = new QLabel(this);
  laCount->setObjectName("laCount");
  laFiles = new QLabel(this);
  laFiles->setObjectName("laFiles");
  laFiles->setToolTip(_("Number of files detected as modified"));
  laNoSched = new QLabel(_("Not scheduled"), this);
  laNoSched->setObjectName("laNoSched");
  sbViewFiles = ToolButton(this, "sbViewFiles", QStyle::SP_FileDialogListView, _("Show files"));

  meLog = new QPlainTextEdit(this);
  meLog->setObjectName("meLog");
  meLog->setReadOnly(true);
  meLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  meLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  bbCopy = ToolButton(this, "bbCopy", QStyle::SP_DialogSaveButton, _("Copy log to clipboard"));
  bbClear = ToolButton(this, "bbClear", QStyle::SP_DialogResetButton, _("Clear log"));
  bbShowLog = ToolButton(this, "bbShowLog", QStyle::SP_FileDialogInfoView, _("Show log file"));
  cbWriteLog = new QCheckBox(_("Write log to file"), this);
  cbWriteLog->setObjectName("cbWriteLog");
  cbSysTray = new QCheckBox(_("Keep running in background"), this);
  cbSysTray->setObjectName("cbSysTray");
  bbMenu = ToolButton(this, "bbMenu", QStyle::SP_ToolBarHorizontalExtensionButton, _("Open menu"));
  bbQuit = ToolButton(this, "bbQuit", QStyle::SP_DialogCloseButton, QString());

  auto* details = new QGridLayout;
  details->addWidget(laTask, 0, 0, 1, 2);
  details->addWidget(edTask, 1, 0);
  details->addWidget(bbEdit, 1, 1);
  details->addWidget(laDest, 2, 0, 1, 2);
  details->addWidget(edBuDest, 3, 0, 1, 2);
  auto* method = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->addWidget(laBuMethod);
  texts->addWidget(laCompress);
  method->addLayout(texts, 1);
  method->addWidget(bbFilter);
  details->addLayout(method, 4, 0, 1, 2);
  auto* bak = new QHBoxLayout;
  bak->addWidget(laRetainBak);
  bak->addWidget(edBakCount);
  bak->addStretch();
  details->addLayout(bak, 5, 0, 1, 2);
  auto* entryButtons = new QHBoxLayout;
  entryButtons->addWidget(btnAdd);
  entryButtons->addWidget(btnRemove);
  details->addLayout(entryButtons, 6, 0, 1, 2);
  details->setRowStretch(7, 1);

  auto* upper = new QHBoxLayout;
  auto* listColumn = new QVBoxLayout;
  listColumn->addWidget(laMonDirs);
  listColumn->addWidget(lbDirs, 1);
  upper->addLayout(listColumn, 3);
  upper->addLayout(details, 2);

  auto* run = new QHBoxLayout;
  run->addWidget(bbStart);
  run->addWidget(bbStop);
  run->addSpacing(8);
  run->addWidget(cbPeriodic);
  run->addWidget(reInterval);
  run->addWidget(cbIntUnit);
  run->addWidget(cpWait);
  run->addWidget(laCount);
  run->addWidget(laNoSched);
  run->addStretch();
  run->addWidget(laFiles);
  run->addWidget(sbViewFiles);

  auto* logButtons = new QHBoxLayout;
  logButtons->addWidget(bbCopy);
  logButtons->addWidget(bbClear);
  logButtons->addWidget(bbShowLog);
  logButtons->addStretch();
  logButtons->addWidget(cbWriteLog);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbSysTray);
  bottom->addStretch();
  bottom->addWidget(bbMenu);
  bottom->addWidget(bbQuit);

  auto* all = new QVBoxLayout(this);
  all->addLayout(upper, 1);
  all->addLayout(run);
  all->addWidget(meLog, 1);
  all->addLayout(logButtons);
  all->addLayout(bottom);

  // The row is -1 when the list becomes empty, and while RefreshList works the rows may not match
  // the entries yet; neither may reach ShowTaskInfo.
  connect(lbDirs, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!FFilling && row >= 0)
      ShowTaskInfo(row);
  });
  // Qt sends itemChanged for a new text or icon as well as for a tick, so RefreshList sets it off
  // too; lbDirsClickCheck sorts that out by FFilling.
  connect(lbDirs, &QListWidget::itemChanged, this, &TfrmSentrel::lbDirsClickCheck);
  connect(lbDirs, &QListWidget::itemDoubleClicked, this, [this] { lbDirsDblClick(); });
  connect(btnAdd, &QPushButton::clicked, this, &TfrmSentrel::btnAddClick);
  connect(btnRemove, &QPushButton::clicked, this, &TfrmSentrel::btnRemoveClick);
  connect(bbEdit, &QPushButton::clicked, this, &TfrmSentrel::bbEditClick);
  connect(bbFilter, &QPushButton::clicked, this, &TfrmSentrel::bbFilterClick);
  connect(edBakCount, &QSpinBox::valueChanged, this, &TfrmSentrel::edBakCountChange);
  connect(sbViewFiles, &QPushButton::clicked, this, &TfrmSentrel::sbViewFilesClick);
  // activated, unlike currentIndexChanged, stays silent when SetIntervalControls sets the unit.
  // Otherwise a stored interval would be overwritten at once by the preset values of its unit.
  connect(cbIntUnit, &QComboBox::activated, this, &TfrmSentrel::cbIntUnitCloseUp);
  connect(cbPeriodic, &QCheckBox::clicked, this, &TfrmSentrel::cbPeriodicClick);
  connect(bbClear, &QPushButton::clicked, meLog, &QPlainTextEdit::clear);
  connect(bbCopy, &QPushButton::clicked, this, &TfrmSentrel::bbCopyClick);
  connect(bbShowLog, &QPushButton::clicked, this, &TfrmSentrel::bbShowLogClick);
  connect(bbStart, &QPushButton::clicked, this, &TfrmSentrel::bbStartClick);
  connect(bbStop, &QPushButton::clicked, this, [this] { StopMonitoring(); });
  connect(bbQuit, &QPushButton::clicked, this, &TfrmSentrel::bbQuitClick);
  // clicked is not sent by setChecked, which is why ReadSettings calls UpdateQuitButton itself
  // after setting this box.
  connect(cbSysTray, &QCheckBox::clicked, this, [this] { UpdateQuitButton(); });
  connect(cbWriteLog, &QCheckBox::toggled, this, [this](bool on) { FMonitor->Settings().WriteLog = on; });
  connect(bbMenu, &QPushButton::clicked, this, [this] { pmSettings->popup(QCursor::pos()); });
}

void TfrmSentrel::BuildMenus()
{
  pmSettings = new QMenu(this);
  pmSettings->setObjectName("pmSettings");
  pmiStartup = pmSettings->addAction(_("Start on logon"));
  pmiStartup->setObjectName("pmiStartup");
  pmiStartup->setCheckable(true);
  pmiDefaultSize = pmSettings->addAction(_("Reset window to default size"));
  pmiDefaultSize->setObjectName("pmiDefaultSize");
  pmiHelp = pmSettings->addAction(_("Help"));
  pmiHelp->setObjectName("pmiHelp");
  pmiHelp->setShortcut(QKeySequence(Qt::Key_F1));
  // The menu is closed most of the time; adding the action to the window as well lets F1 work
  // without opening it.
  addAction(pmiHelp);
  pmiInfo = pmSettings->addAction(_("Version info"));
  pmiInfo->setObjectName("pmiInfo");
  pmSettings->addSeparator();
  // Has no handler: choosing it just closes the menu. The same goes for the last action of the
  // tray menu.
  pmSettings->addAction(_("Cancel"))->setObjectName("pmiCancel");
  connect(pmiStartup, &QAction::triggered, this, &TfrmSentrel::pmiStartupClick);
  connect(pmiDefaultSize, &QAction::triggered, this, [this] { resize(FDesignSize); });
  connect(pmiHelp, &QAction::triggered, this, [] { ShowHelpTopic(QStringLiteral("tn-watchdog.html")); });
  connect(pmiInfo, &QAction::triggered, this, &TfrmSentrel::pmiInfoClick);

  pmTaskbar = new QMenu(this);
  pmTaskbar->setObjectName("pmTaskbar");
  pmiTarnwick = pmTaskbar->addAction(_("Tarnwick"));
  pmiTarnwick->setObjectName("pmiTarnwick");
  QFont bold = pmiTarnwick->font();
  bold.setBold(true);
  pmiTarnwick->setFont(bold);
  pmiStartImm = pmTaskbar->addAction(_("Start immediate backup"));
  pmiStartImm->setObjectName("pmiStartImm");
  // Stays off until a tick reports that a backup can be made now; MonitoringChanged turns it off
  // again when the monitoring ends.
  pmiStartImm->setEnabled(false);
  pmiStartStop = pmTaskbar->addAction(_("Start monitoring"));
  pmiStartStop->setObjectName("pmiStartStop");
  pmiProg = pmTaskbar->addAction(_("Edit monitoring"));
  pmiProg->setObjectName("pmiProg");
  pmiQuit = pmTaskbar->addAction(_("Quit monitoring"));
  pmiQuit->setObjectName("pmiQuit");
  pmTaskbar->addSeparator();
  pmTaskbar->addAction(_("Cancel"))->setObjectName("pmiCancel1");
  connect(pmiTarnwick, &QAction::triggered, this, &TfrmSentrel::pmiTarnwickClick);
  connect(pmiStartImm, &QAction::triggered, this, [this] { FMonitor->RequestBackup(); });
  connect(pmiStartStop, &QAction::triggered, this, &TfrmSentrel::pmiStartStopClick);
  connect(pmiProg, &QAction::triggered, this, &TfrmSentrel::pmiProgClick);
  connect(pmiQuit, &QAction::triggered, this, &TfrmSentrel::pmiQuitClick);
}

// Brings the window and the engine to their starting state in a fixed order: paths first, then the
// ini file, the command line on top of it, the engine with its entries, and at the end the
// displays that depend on all of these. Paths already given to the constructor are kept, and only
// empty ones are filled in.
void TfrmSentrel::ReadSettings(const QStringList& args)
{
  QString iniDir, documents;
  GetIniAndDocumentsDirs(iniDir, documents);
  if (FPaths.SettingsFolder.isEmpty())
    FPaths.SettingsFolder = GetIniPath(iniDir);
  FPaths.SettingsFolder = AddPathDelimiter(FPaths.SettingsFolder);
  if (FPaths.DocumentsDir.isEmpty())
    FPaths.DocumentsDir = documents;
  if (FPaths.MainProgram.isEmpty())
    FPaths.MainProgram = GetMainProgramPath();
  QDir().mkpath(FPaths.SettingsFolder);
  FIniName = FPaths.SettingsFolder + QStringLiteral("Sentrel.ini");
  // Must run before the file is read below, so that the values come from the migrated file.
  MigrateIniFile(FIniName);

  const TSentrelDefaults defaults{pos(), FDesignSize, FPaths.DocumentsDir};
  const TSentrelConfig c = ReadSentrelConfig(TUnicodeIniFile(FIniName, TIniOpen::ForRead), defaults);
  FJobDir = c.JobDir;
  // A stored size of 0 in either direction is ignored. A height below the design is raised to it:
  // with a design height of 500, a stored 420 becomes 500, while the width is taken as stored.
  if (c.Width > 0 && c.Height > 0)
    resize(c.Width, std::max(c.Height, FDesignSize.height()));
  // Without an ini file, as on a first start, there is no stored position and the placement is
  // left to the window system.
  if (QFileInfo::exists(FIniName))
    move(c.Left, c.Top);
  cbSysTray->setChecked(c.SysTray);
  cbWriteLog->setChecked(c.WriteLog);

  FOptions = ReadSentrelCommandLine(args);
  // The option can only switch the background mode on; without it the stored choice stands.
  if (FOptions.Hide)
    cbSysTray->setChecked(true);

  const TMainProgramValues main = ReadMainProgramValues(FPaths.SettingsFolder);
  // The defaults for drive and compression go into the engine before LoadEntries adds the stored
  // entries to it.
  TMonitorSettings& s = FMonitor->Settings();
  s.Defaults.DriveId = main.DriveId;
  s.Defaults.NoCompress = main.NoCompress;
  s.LogDir = main.LogDir;
  // Needed besides the toggled handler of cbWriteLog: a box that already has the stored state
  // sends no signal when it is set.
  s.WriteLog = c.WriteLog;
  LoadEntries(*FMonitor, c.Entries);
  FFileCount = FMonitor->FileCount();

  // A start on logon follows the program when it moved.
  const bool startup = QFileInfo::exists(StartupLinkName());
  pmiStartup->setChecked(startup);
  if (startup)
    CreateShellLink(StartupLinkName(), QCoreApplication::applicationFilePath(), StartupArguments(),
                    QString(), FProgVersName, false);

  laFiles->clear();
  laCount->clear();
  sbViewFiles->hide();
  SetIntervalControls(IntervalControlsOf(c.Interval));
  cpWait->hide();

  ApplySuiteStyle(FOptions.Dark, FPaths.SettingsFolder + SuiteCfgName);
  UpdateQuitButton();
  // No monitoring runs yet, so this sets the buttons and menu texts to their idle state.
  MonitoringChanged();
  RefreshList();
}

// Puts a whole set of interval values into the controls. The engine is not told; StartMonitoring
// and cbPeriodicClick read the controls when they need the interval.
void TfrmSentrel::SetIntervalControls(const TIntervalControls& c)
{
  cbPeriodic->setChecked(c.Periodic);
  cbIntUnit->setCurrentIndex(int(c.Unit));
  // The range must come before the value, because a spin box limits each value to its current
  // range. Going from seconds with a maximum of 295 to 360 minutes, the value would end at 295 if
  // it were set first.
  reInterval->setRange(c.Min, c.Max);
  reInterval->setSingleStep(c.Step);
  reInterval->setValue(c.Value);
  // Takes the unit's name from the combo box, so it has to follow the change of the index above.
  reInterval->setToolTip(_("Number of ") + cbIntUnit->currentText());
  EnableIntervalControls();
}

int TfrmSentrel::GetIntervalSeconds() const
{
  return IntervalSeconds(cbPeriodic->isChecked(), TIntervalUnit(cbIntUnit->currentIndex()), reInterval->value());
}

void TfrmSentrel::EnableIntervalControls()
{
  const bool on = cbPeriodic->isChecked();
  reInterval->setEnabled(on);
  cbIntUnit->setEnabled(on);
}

// Comes only from a click by the user. The engine gets the new interval at once, and the value and
// unit fields follow the box.
void TfrmSentrel::cbPeriodicClick()
{
  FMonitor->SetInterval(GetIntervalSeconds());
  EnableIntervalControls();
}

// Choosing a unit replaces the number by a preset for that unit instead of converting it: 120
// seconds changed to minutes gives 10 minutes, not 2. It also ticks the periodic box, as each
// preset has Periodic set.
void TfrmSentrel::cbIntUnitCloseUp(int index)
{
  static constexpr TIntervalControls units[] = {
      {true, TIntervalUnit::Seconds, 30, 5, 295, 5},
      {true, TIntervalUnit::Minutes, 10, 1, 360, 1},
      {true, TIntervalUnit::Hours, 1, 1, 12, 1},
  };
  if (index < 0 || index > 2)
    return;
  SetIntervalControls(units[index]);
}

// The window appears unless a forced start succeeds and the background mode is on. If the engine
// refuses to start, or cbSysTray is not ticked, control falls through to show().
void TfrmSentrel::Start()
{
  if (FOptions.Force && StartMonitoring()) {
    FGoStandby = cbSysTray->isChecked();
    if (FGoStandby) {
      FStartScreen = std::make_unique<TStartScreen>();
      FStartScreen->ShowMsg(GetVersionText(3, QStringLiteral("0.0.0.0")));
      // The start screen stays a window of its own: the program goes on in the tray.
      QTimer::singleShot(StartScreenMs, this, [this] { FStartScreen.reset(); });
      // The window has not been shown yet, but Qt sends the close event all the same; closeEvent
      // then saves the settings and goes into the background.
      close();
      return;
    }
  }
  show();
}

// Without the instant flag nothing happens: a request from outside does not start the monitoring
// here.
void TfrmSentrel::ForceRequest(bool instantBackup)
{
  if (instantBackup)
    FMonitor->RequestBackup();
}

void TfrmSentrel::ShowFromOutside()
{
  pmiProgClick();
}

// The entries are checked before the list is drawn, so that the warning icons already show the
// result, and the details of the selected row come last.
void TfrmSentrel::showEvent(QShowEvent* event)
{
  QWidget::showEvent(event);
  CheckEntries();
  RefreshList();
  if (lbDirs->count() == 0)
    ClearTaskInfo();
  else {
    // With entries present some row is always selected, so the buttons that work on the selection
    // have one to use.
    if (lbDirs->currentRow() < 0)
      lbDirs->setCurrentRow(0);
    ShowTaskInfo(lbDirs->currentRow());
  }
  meLog->verticalScrollBar()->setValue(meLog->verticalScrollBar()->maximum());
}

void TfrmSentrel::CheckEntries()
{
  // Each time the window comes back the entries are checked again: task
  // files and folders may have gone meanwhile.
  const auto log = [this](const QString& t) { AddLog(t); };
  for (int i = 0; i < FMonitor->Count(); ++i) {
    TMonTask& e = FMonitor->Entry(i);
    // An entry that is being watched or backed up is left alone; its settings must not be read
    // anew under a running watch.
    if (e.RunStatus() != TRunStatus::rsOff)
      continue;
    if (!QFileInfo::exists(e.BuTask)) {
      AddLog(_("Task not found") + QStringLiteral(": ") + e.BuTask);
      // This method marks entries as invalid but does not itself make them valid again. That is
      // left to TakeEditedTask after an edit, or to the user's tick.
      e.MonStatus = TMonTaskStatus::mtInvalid;
    } else if (QFileInfo(e.Dir).isDir()) {
      if (CheckTaskFile(e.BuTask) != TTaskCheck::Usable)
        e.MonStatus = TMonTaskStatus::mtInvalid;
      // Reads the settings into the entry itself, so destination, method and filter follow a task
      // file that was changed meanwhile. A result other than 0 means failure.
      if (ReadTaskSettings(e, FMonitor->Settings().Defaults, log) != 0)
        e.MonStatus = TMonTaskStatus::mtInvalid;
      if (e.MonStatus == TMonTaskStatus::mtInvalid)
        AddLog(SafeFormat(_("The backup task \"%s\" has invalid settings!"), {e.BuTask}));
    } else {
      AddLog(SafeFormat(_("Directory \"%s\" not found!"), {e.Dir}));
      e.MonStatus = TMonTaskStatus::mtInvalid;
    }
  }
}

// Makes the list match the engine's entries. It runs at every tick, so existing items are reused
// instead of the list being cleared, which would lose the selection and the scroll position each
// time.
void TfrmSentrel::RefreshList()
{
  // The engine can still report while the destructor takes it down; by then FMonitor is null.
  if (!FMonitor)
    return;
  // The flag is a plain bool without nesting. ShowTaskInfo and ClearTaskInfo also end by setting
  // it to false, so they must not be called before the end of this method.
  FFilling = true;
  const int current = lbDirs->currentRow();
  // Items carry no data of their own, so it does not matter which ones go: the last are dropped
  // here and the loop below gives every remaining row its new content.
  while (lbDirs->count() > FMonitor->Count())
    delete lbDirs->takeItem(lbDirs->count() - 1);
  while (lbDirs->count() < FMonitor->Count()) {
    auto* item = new QListWidgetItem(lbDirs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
  for (int i = 0; i < FMonitor->Count(); ++i) {
    const TMonTask& e = FMonitor->Entry(i);
    QListWidgetItem* item = lbDirs->item(i);
    item->setText(Pos2(i + 1) + QStringLiteral(": ") + e.Dir);
    // The tick is drawn from the entry's status alone. An invalid entry therefore appears
    // unticked, and a tick that was refused disappears again.
    item->setCheckState(e.MonStatus == TMonTaskStatus::mtEnabled ? Qt::Checked : Qt::Unchecked);
    QIcon icon;
    // A running watch or backup decides the icon first; the warning sign for an invalid entry
    // appears only while nothing runs on it.
    switch (e.RunStatus()) {
    case TRunStatus::rsWatch: icon = style()->standardIcon(QStyle::SP_FileDialogContentsView); break;
    case TRunStatus::rsBackup: icon = style()->standardIcon(QStyle::SP_BrowserReload); break;
    default:
      if (e.MonStatus == TMonTaskStatus::mtInvalid)
        icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    item->setIcon(icon);
  }
  if (current >= 0 && current < lbDirs->count())
    lbDirs->setCurrentRow(current);
  FFilling = false;
}

// Gives -1 when no row is selected or the row has no entry, so callers need only test for a
// negative index before they use Entry().
int TfrmSentrel::SelectedIndex() const
{
  const int row = lbDirs->currentRow();
  return row >= 0 && row < FMonitor->Count() ? row : -1;
}

// Fills the detail fields from the entry and changes nothing in it. An index out of range, such as
// the -1 of an empty selection, leaves the fields as they are.
void TfrmSentrel::ShowTaskInfo(int index)
{
  if (index < 0 || index >= FMonitor->Count())
    return;
  const TMonTask& e = FMonitor->Entry(index);
  edTask->setText(e.BuTask);
  // The task can be edited only while the entry is idle. The state is therefore set anew whenever
  // an entry is shown, and callers repeat ShowTaskInfo after starting or stopping.
  bbEdit->setEnabled(e.RunStatus() == TRunStatus::rsOff);
  edBuDest->setText(e.DestDir);
  laBuMethod->setText(_("Method: ") + MethodText(e.DestMode));
  laCompress->setText(CompressText(e.Compress));
  // setValue sends valueChanged, and edBakCountChange would write the number into the entry of the
  // selected row, which need not be the one shown here.
  FFilling = true;
  edBakCount->setValue(e.RetainBak);
  FFilling = false;
}

void TfrmSentrel::ClearTaskInfo()
{
  edTask->clear();
  edBuDest->clear();
  laBuMethod->clear();
  laCompress->clear();
  // As in ShowTaskInfo, the 0 is only for display and must not be stored as the user's choice.
  FFilling = true;
  edBakCount->setValue(0);
  FFilling = false;
  reInterval->setRange(5, 295);
  reInterval->setSingleStep(5);
  reInterval->setValue(30);
}

// Called for every change of an item. Only a change made by the user while nothing is monitored
// reaches the entry.
void TfrmSentrel::lbDirsClickCheck(QListWidgetItem* item)
{
  if (FFilling)
    return;
  const int index = lbDirs->row(item);
  if (index < 0 || index >= FMonitor->Count())
    return;
  TMonTask& e = FMonitor->Entry(index);
  // Qt has already changed the tick in the list; RefreshList puts it back to the entry's real
  // status.
  if (FMonitor->Monitoring()) {
    // The watches run on the entries as they were started.
    RefreshList();
    return;
  }
  if (item->checkState() == Qt::Checked)
    e.MonStatus = TMonTaskStatus::mtEnabled;
  else {
    // Its waiting files are given up, and nothing is looked for later.
    e.MonStatus = TMonTaskStatus::mtDisabled;
    e.ErrCount = 0;
    e.FileList.Clear();
    e.CompareFirst.Clear();
    e.ListedUntil = QDateTime();
  }
  // Giving up the files of an entry lowers the total, so the kept count is taken from the engine
  // again.
  FFileCount = FMonitor->FileCount();
  RefreshList();
}

void TfrmSentrel::lbDirsDblClick()
{
  // The double click follows the same rule as bbEdit: a running entry only has its details shown,
  // an idle one is opened in the editor.
  const int index = SelectedIndex();
  if (index < 0)
    return;
  ShowTaskInfo(index);
  if (FMonitor->Entry(index).RunStatus() == TRunStatus::rsOff)
    bbEditClick();
}

void TfrmSentrel::btnAddClick()
{
  // Starts in the folder of the task now shown, or in the stored job folder when no entry is
  // shown.
  const QString start = edTask->text().isEmpty() ? FJobDir : ExtractFilePath(edTask->text());
  const QString file = ChooseBackupTaskFile(this, _("Select a backup task with the settings to be used"), start, false);
  if (file.isEmpty())
    return;
  QVector<TTaskSource> sources;
  // Checks the file and fills the list of its source directories in one go. Each of the failures
  // handled here ends the action before an entry is made.
  switch (CheckTaskFile(file, &sources)) {
  case TTaskCheck::NotServed: ::ErrorMessage(InvalidTaskText(file)); return;
  case TTaskCheck::Missing: ::ErrorMessage(_("Task file not found") + QStringLiteral(": ") + file); return;
  case TTaskCheck::Unreadable:
    ::ErrorMessage(_("Error reading from backup task") + QStringLiteral(": ") + file);
    return;
  default: break;
  }
  QString dir;
  // A task with one source directory needs no question. Otherwise the user picks one, since an
  // entry watches a single directory; a negative answer means the choice was cancelled.
  if (sources.size() == 1)
    dir = sources.first().Dir;
  else {
    QStringList dirs;
    for (const TTaskSource& s : sources)
      dirs << s.Dir;
    const int chosen = SelectListItemDialog->Execute(
        btnAdd->mapToGlobal(QPoint(btnAdd->width(), 0)), _("Select directory to be monitored"),
        SafeFormat(_("Source directories found in the backup task \"%s\""), {ExtractFileName(file)}), dirs);
    if (chosen < 0)
      return;
    dir = dirs.at(chosen);
  }
  auto entry = std::make_unique<TMonTask>(file, dir);
  // The entry is still owned here, so returning on a failure frees it and the engine never sees
  // it. What went wrong is told through the log.
  if (ReadTaskSettings(*entry, FMonitor->Settings().Defaults, [this](const QString& t) { AddLog(t); }) != 0)
    return;
  // Set after the reading, so that a new entry starts without kept versions whatever the reading
  // left in this field.
  entry->RetainBak = 0;
  // Ownership passes to the engine. If it refuses the entry, the list and the selection stay as
  // they were.
  if (!FMonitor->AddEntry(std::move(entry)))
    return;
  RefreshList();
  lbDirs->setCurrentRow(FMonitor->Count() - 1);
  ShowTaskInfo(FMonitor->Count() - 1);
}

void TfrmSentrel::btnRemoveClick()
{
  const int index = SelectedIndex();
  // The watches work on the entries, so none may be removed while monitoring runs.
  // MonitoringChanged also disables the button for that time.
  if (index < 0 || FMonitor->Monitoring())
    return;
  if (!ConfirmMessageAt(btnRemove->mapToGlobal(QPoint(0, btnRemove->height())),
                        _("Remove selected directory from list?"), TMsgDlgBtn::mbYes, TDefaultMonitor::dmMainForm))
    return;
  FMonitor->RemoveEntry(index);
  FFileCount = FMonitor->FileCount();
  RefreshList();
  if (lbDirs->count() == 0)
    ClearTaskInfo();
  else {
    // Selects the entry that moved up into the gap, or the new last one: of three entries,
    // removing index 1 selects row 1 again, and removing index 2 also gives row 1, the smaller of
    // 2 and 1.
    const int row = std::min(index, lbDirs->count() - 1);
    lbDirs->setCurrentRow(row);
    // Called explicitly because the row number may be the same as before. Qt then sends no
    // currentRowChanged, and the details would still show the removed entry.
    ShowTaskInfo(row);
  }
}

// Starts the main program as the editor of the selected task and returns without waiting. When the
// process finishes, EditorClosed takes over the result.
void TfrmSentrel::bbEditClick()
{
  const int index = SelectedIndex();
  if (index < 0)
    return;
  TMonTask& e = FMonitor->Entry(index);
  if (!QFileInfo::exists(e.BuTask)) {
    ::ErrorMessage(_("Task not found") + QStringLiteral(": ") + e.BuTask);
    return;
  }
  TProcessCall call;
  call.Program = FPaths.MainProgram;
  call.Arguments = {e.BuTask, CmdOption(QStringLiteral("edit"))};
  QProcess* process = nullptr;
  // A program that cannot be started is reported by an exception; the message is shown and the
  // button stays usable.
  try {
    process = StartProcess(call);
  } catch (const std::exception& ex) {
    ::ErrorMessage(QString::fromUtf8(ex.what()));
    return;
  }
  // The watch and the copies go on while the editor is open; its end is
  // taken when it comes.
  bbEdit->setEnabled(false);
  process->setParent(this);
  // Captures the task's path by value and not the entry: the list can change before the editor
  // ends, and a reference to the entry could then be left dangling.
  connect(process, &QProcess::finished, this, [this, process, task = e.BuTask] {
    QProcess* ended = process;
    EditorClosed(task, WaitForProcess(ended, 0, true));
  });
}

void TfrmSentrel::EditorClosed(const QString& task, int result)
{
  // Comes first so that the button works again even if the editor failed or the entry has gone;
  // ShowTaskInfo below then sets it by the entry's run status.
  bbEdit->setEnabled(true);
  // The entry may have moved or gone while the editor was open.
  int index = -1;
  for (int i = 0; i < FMonitor->Count() && index < 0; ++i)
    if (FMonitor->Entry(i).BuTask == task)
      index = i;
  // An exit code of the main program is told in the suite's own words, a
  // failed wait in the system's.
  if (result != 0) {
    const QString text = ProcessRan(result) ? GetResultCodeText(ProcessExitCode(result)) : ProcessResultText(result);
    ErrorMessageAt(MainFormCenter, SafeFormat(_("Error on executing Tarnwick: %s"), {text}),
                   TDefaultMonitor::dmMainForm);
  } else if (index >= 0)
    TakeEditedTask(FMonitor->Entry(index));
  // Needed after success and failure alike, as TakeEditedTask may have changed the status and with
  // it the tick and the icon.
  RefreshList();
  if (index >= 0)
    ShowTaskInfo(index);
}

// Decides whether the entry still fits its task file after an edit. The file must be usable, must
// still name the entry's directory as a source, and its settings must be readable. An entry that
// passes is enabled whatever its status was before; otherwise it becomes invalid.
void TfrmSentrel::TakeEditedTask(TMonTask& e)
{
  QVector<TTaskSource> sources;
  const int check = CheckTaskFile(e.BuTask, &sources);
  if (check == TTaskCheck::NotServed)
    ::ErrorMessage(InvalidTaskText(e.BuTask));
  else if (check == TTaskCheck::Missing)
    ::ErrorMessage(_("Task not found") + QStringLiteral(": ") + e.BuTask);
  else if (check == TTaskCheck::Unreadable)
    ::ErrorMessage(_("Error reading from backup task") + QStringLiteral(": ") + e.BuTask);
  if (check != TTaskCheck::Usable)
    e.MonStatus = TMonTaskStatus::mtInvalid;
  else if (std::none_of(sources.begin(), sources.end(), [&e](const TTaskSource& s) { return s.Dir == e.Dir; })) {
    ::ErrorMessage(SafeFormat(_("Directory \"%s\" not specified in %s!"), {e.Dir, e.BuTask}));
    e.MonStatus = TMonTaskStatus::mtInvalid;
  } else
    e.MonStatus = ReadTaskSettings(e, FMonitor->Settings().Defaults, [this](const QString& t) { AddLog(t); }) == 0
                      ? TMonTaskStatus::mtEnabled
                      : TMonTaskStatus::mtInvalid;
}

void TfrmSentrel::bbFilterClick()
{
  const int index = SelectedIndex();
  if (index >= 0)
    ShowFilterDialog->Execute(FMonitor->Entry(index).MonFilter);
}

// Stores the number at once in the selected entry. FFilling keeps out values that were only set
// for display.
void TfrmSentrel::edBakCountChange(int value)
{
  const int index = SelectedIndex();
  if (!FFilling && index >= 0)
    FMonitor->Entry(index).RetainBak = value;
}

// Builds the list anew at each click from the files now waiting. The prefix is the entry's number
// in the directory list, so a file of the third entry begins with "03: ".
void TfrmSentrel::sbViewFilesClick()
{
  ChangedFiles->Clear();
  if (FMonitor->FileCount() != 0) {
    for (int i = 0; i < FMonitor->Count(); ++i) {
      const TMonTask& e = FMonitor->Entry(i);
      if (e.MonStatus == TMonTaskStatus::mtEnabled)
        ChangedFiles->AddList(e.FileList.Items(), Pos2(i + 1) + QStringLiteral(": "));
    }
  } else
    ChangedFiles->Add(_("No files"));
  ChangedFiles->ShowList(sbViewFiles->mapToGlobal(QPoint(0, sbViewFiles->height() + 2)), 0);
}

void TfrmSentrel::bbCopyClick()
{
  // textCursor() returns a copy, so it keeps the old caret position while selectAll changes the
  // selection of the editor. Setting it back at the end leaves the caret where it was, without a
  // selection.
  QTextCursor cursor = meLog->textCursor();
  if (!cursor.hasSelection())
    meLog->selectAll();
  meLog->copy();
  cursor.clearSelection();
  meLog->setTextCursor(cursor);
}

void TfrmSentrel::bbShowLogClick()
{
  QFileDialog dialog(this, _("Select log file"), LogDir(),
                     _("Watchdog logs") + QStringLiteral(" (*.log);;") + _("all") + QStringLiteral(" (*)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("log"));
  dialog.selectFile(QStringLiteral("Sentrel*.log"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  TShowTextDialog::TShowArgs a =
      LogViewerArgs(FProgVersName, dialog.selectedFiles().first(), QStringLiteral("Tarnwick -"));
  a.Pos = QPoint(0, -1);
  a.DlgType = TShowDlgType::stModal;
  a.Buttons = AllShowDlgButtons & ~ShowBtn(sbErase);  // the day's log may still be written
  ShowTextFile(a, LoadPrinterSettings(MainProgramIniName(FPaths.SettingsFolder), QStringLiteral("Printer")));
}

// ------------------------------------------------------------ monitoring

bool TfrmSentrel::StartMonitoring()
{
  // Changes to the interval's value and unit are not passed on when they are made, so the engine
  // gets the interval now in the controls just before it starts.
  FMonitor->SetInterval(GetIntervalSeconds());
  const bool started = FMonitor->StartMonitoring();
  if (started) {
    // Without periodic backups the interval can be 0. The clock is then hidden two steps below,
    // but its length is still kept at 1 or more.
    cpWait->SetInterval(std::max(1, FMonitor->Interval()));
    cpWait->SetStatus(TProgressStatus::psNudge);
    cpWait->Reset();
    cpWait->setVisible(FMonitor->Interval() > 0);
    laFiles->setText(CountText(FMonitor->FileCount()));
  }
  // Done after a failed start too, so that buttons and menus show the engine's real state in
  // either case.
  MonitoringChanged();
  RefreshList();
  return started;
}

// Ends the engine's monitoring first and then clears the displays, since the calls below ask the
// engine for its state. Calling it while nothing runs just sets the idle display again.
void TfrmSentrel::StopMonitoring()
{
  FMonitor->StopMonitoring();
  laFiles->clear();
  laCount->clear();
  cpWait->SetStatus(TProgressStatus::psOff);
  cpWait->hide();
  cpWait->SetPosition(0);
  MonitoringChanged();
  ModifyTrayIcon(this, TrayId, TrayIcon(TTaskBarStatus::tbsOff), FProgVersName, false);
  RefreshList();
  if (lbDirs->count() > 0) {
    if (lbDirs->currentRow() < 0)
      lbDirs->setCurrentRow(0);
    // The entry is idle again, and showing it anew is what enables bbEdit.
    ShowTaskInfo(lbDirs->currentRow());
  }
}

// Sets the controls by the engine's own state and not by what was asked for, so it can be called
// at any time.
void TfrmSentrel::MonitoringChanged()
{
  const bool on = FMonitor->Monitoring();
  bbStop->setEnabled(on);
  // Stays enabled during monitoring as well, because bbStartClick then uses it for an immediate
  // backup; the tooltip changes with that meaning.
  bbStart->setEnabled(true);
  btnRemove->setEnabled(!on);
  cbPeriodic->setEnabled(!on);
  laNoSched->setVisible(!on);
  // Hidden after every start and stop; the next tick that counts a changed file shows it again.
  sbViewFiles->setVisible(false);
  bbStart->setToolTip(on ? _("Start immediate backup") : _("Start monitoring the selected directories"));
  pmiStartStop->setText(on ? _("Stop monitoring") : _("Start monitoring"));
  // Only switched off here. After a start the action waits for Ticked, which knows whether a
  // backup is possible.
  if (!on)
    pmiStartImm->setEnabled(false);
}

// One button with two meanings: it starts the monitoring when idle and asks for a backup at once
// when it already runs.
void TfrmSentrel::bbStartClick()
{
  if (FMonitor->Monitoring()) {
    FMonitor->RequestBackup();
    // Keeps the request from being repeated by quick clicks; the next Ticked enables the button
    // again.
    bbStart->setEnabled(false);
    return;
  }
  const bool started = StartMonitoring();
  // The selected entry may be running now, and showing it anew blocks its edit button.
  if (SelectedIndex() >= 0)
    ShowTaskInfo(SelectedIndex());
  if (started) {
    // Closing the window after a start means going into the background here, as FGoStandby is set
    // before close() is called.
    FGoStandby = cbSysTray->isChecked();
    if (FGoStandby)
      close();
  }
}

void TfrmSentrel::LogLine(const QString& text, int)
{
  meLog->appendPlainText(text);
}

// Messages of the window itself also go to the engine and not straight into meLog, so they take
// the same way as the engine's own.
void TfrmSentrel::AddLog(const QString& text)
{
  FMonitor->AddLog(text);
}

// Hands back two results: the button that was pressed through the reference, and the answer
// derived from it as the return value.
TJobAnswer TfrmSentrel::Ask(const TJobQuestion& question, TModalResult& button)
{
  button = ShowMessageBox(MainFormCenter, question.Text, question.Delay, question.Type, question.DefaultButton,
                          TDefaultMonitor::dmActiveForm);
  return AnswerOfButton(button);
}

void TfrmSentrel::DestinationWarning(const QString& text)
{
  // The delay of 0 keeps the warning open until the user closes it. A later warning replaces its
  // text instead of opening a second window.
  ShowHintWindow(MainFormCenter, TMsgDlgType::mtError, windowTitle(), text, 0);
}

void TfrmSentrel::WatchProblem(const QString& text)
{
  ShowTrayBalloon(this, TrayId, FProgVersName, text, false);
}

void TfrmSentrel::TrayStatusChanged(TTaskBarStatus status)
{
  if (!FMonitor)
    return;
  // Remembered even while no icon is shown, so that ShowTrayIcon can later create it with the
  // present colour.
  FTbStatus = status;
  ChangeTrayIcon(this, TrayId, TrayIcon(status), false);
}

// Carries the engine's regular report to every display: the clock, the labels, the tray tip, the
// info dialog if it is open, and the list.
void TfrmSentrel::Ticked(const TMonitorTick& tick)
{
  if (!FMonitor)
    return;
  FFileCount = tick.FileCount;
  cpWait->SetBackColor(clWhite);
  // TColor holds blue, green and red from high to low: 0x3C14DC is red 220, green 20 and blue 60,
  // the same red that TrayIcon paints for waiting files, and 0x008000 is its green.
  cpWait->SetForeColor(tick.FileCount != 0 ? TColor(0x3C14DC) : TColor(0x008000));
  pmiStartImm->setEnabled(tick.CanBackupNow);
  // Ends the pause that bbStartClick set after a request for a backup.
  bbStart->setEnabled(true);
  laFiles->setText(tick.CountText);
  sbViewFiles->setVisible(tick.FileCount > 0);
  laCount->setText(tick.RemainingText);
  const QString tip = FProgVersName + QStringLiteral("\r\n") + _("Next backup: ") + tick.RemainingText +
                      QStringLiteral("\r\n") + tick.CountText + u' ' + _("recognized as changed");
  ModifyTrayIcon(this, TrayId, QIcon(), tip.left(TrayTipLength), false);
  if (FInfo) {
    // The labels are found by the object names given in ShowInfo, so the names must be changed in
    // both places together.
    if (auto* s1 = FInfo->findChild<QLabel*>("laStatus1"))
      s1->setText(_("Next backup: ") + tick.RemainingText);
    if (auto* s2 = FInfo->findChild<QLabel*>("laStatus2"))
      s2->setText(tick.CountText);
  }
  // isVisibleTo asks whether the clock would show if the window did. The clock therefore runs on
  // while the window is hidden in the background, and is right when it comes back.
  if (cpWait->isVisibleTo(this) && tick.BuInterval > 0) {
    // TimeCount is the time left. With an interval of 600, a count of 600 starts the clock afresh,
    // and 540 sets it to position 60.
    if (tick.TimeCount == tick.BuInterval)
      cpWait->Reset();
    else
      cpWait->SetPosition(tick.BuInterval - tick.TimeCount);
  }
  RefreshList();
}

void TfrmSentrel::EntriesChanged()
{
  if (!FMonitor)
    return;
  FFileCount = FMonitor->FileCount();
  RefreshList();
}

// Collects the state of the window and the entries and writes it to the ini file. closeEvent calls
// it on each close, also on the way into the background.
void TfrmSentrel::SaveSettings()
{
  if (!FMonitor)
    return;
  TSentrelConfig c;
  // x() and y() include the window frame and width() and height() do not, which is just what
  // move() and resize() expect in ReadSettings.
  c.Left = x();
  c.Top = y();
  c.Width = width();
  c.Height = height();
  c.JobDir = FJobDir;
  c.Interval = GetIntervalSeconds();
  c.SysTray = cbSysTray->isChecked();
  c.WriteLog = cbWriteLog->isChecked();
  c.Entries = StoredEntries(*FMonitor);
  // A file that cannot be written leads to a message only; the exception must not leave the close
  // event, and the closing goes on.
  try {
    TUnicodeIniFile ini(FIniName, TIniOpen::ForWrite);
    ini.DeleteKey(QStringLiteral("Unicode"), QStringLiteral("Sentrel"));  // written so by earlier versions
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Sentrel"));
    ini.WriteProgramInfo(QStringLiteral("Version"), GetVersionText(4, QStringLiteral("0.0.0.0")));
    WriteSentrelConfig(ini, c);
    ini.Save();
  } catch (const std::exception& ex) {
    ::ErrorMessage(QString::fromUtf8(ex.what()));
  }
}

// ------------------------------------------------------------ tray and menus

QIcon TfrmSentrel::TrayIcon(TTaskBarStatus status) const
{
  // Off grey, watching green, files waiting red: the colours of the clock.
  QPixmap pm(32, 32);
  // A new pixmap has undefined content, so the area around the circle must be cleared before
  // painting.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = status == TTaskBarStatus::tbsRun    ? QColor(220, 20, 60)
                      : status == TTaskBarStatus::tbsWait ? QColor(0, 128, 0)
                                                          : QColor(128, 128, 128);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(fill);
  p.drawEllipse(3, 3, 26, 26);
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(16, 16, 16, 7);
  p.drawLine(16, 16, 23, 16);
  return QIcon(pm);
}

bool TfrmSentrel::TrayIconShown() const
{
  // The lookup takes a non-const window, hence the cast; this method itself changes nothing.
  return TrayIconOf(const_cast<TfrmSentrel*>(this), TrayId) != nullptr;
}

void TfrmSentrel::ShowTrayIcon()
{
  // Removes an icon left from an earlier stay in the background, so going there repeatedly does
  // not leave a second one.
  DeleteTrayIcon(this, TrayId);
  AddTrayIcon(this, TrayId, [this](QSystemTrayIcon::ActivationReason r) { TrayActivated(int(r)); },
              TrayIcon(FTbStatus), FProgVersName,
              _("monitors selected directories and backs up changed files automatically!"), FProgVersName, false);
  // There may be no icon to find after the attempt to add one, so the menu is attached only if the
  // lookup succeeds.
  if (QSystemTrayIcon* icon = TrayIconOf(this, TrayId))
    icon->setContextMenu(pmTaskbar);
}

// Opens a small status dialog near the tray. Its file list is a snapshot from the moment of
// opening, while the two status labels start empty and are filled by Ticked.
void TfrmSentrel::ShowInfo()
{
  // A second click on the tray icon brings the open dialog forward instead of adding another.
  if (FInfo && FInfo->isVisible()) {
    FInfo->raise();
    FInfo->activateWindow();
    return;
  }
  auto* d = new QDialog(this);
  d->setObjectName("dlgTrayInfo");
  // The dialog deletes itself on closing. FInfo must become null with it, because this method and
  // Ticked test it before they use it.
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(FProgVersName);
  auto* text = new QLabel(TrayInfoText(), d);
  text->setObjectName("laInfo");
  auto* files = new QListWidget(d);
  files->setObjectName("lbInfoFiles");
  files->addItems(GetChangedFileList());
  auto* status1 = new QLabel(d);
  status1->setObjectName("laStatus1");
  auto* status2 = new QLabel(d);
  status2->setObjectName("laStatus2");
  auto* backup = new QPushButton(_("Start immediate backup"), d);
  backup->setObjectName("btnBackup");
  auto* open = new QPushButton(_("Edit monitoring"), d);
  open->setObjectName("btnOpen");
  auto* closeBtn = new QPushButton(_("Close"), d);
  closeBtn->setObjectName("btnClose");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(backup);
  buttons->addStretch();
  buttons->addWidget(open);
  buttons->addWidget(closeBtn);
  auto* all = new QVBoxLayout(d);
  all->addWidget(text);
  all->addWidget(files, 1);
  all->addWidget(status1);
  all->addWidget(status2);
  all->addLayout(buttons);
  connect(closeBtn, &QPushButton::clicked, d, &QDialog::reject);
  connect(open, &QPushButton::clicked, d, [this, d] {
    d->accept();
    pmiProgClick();
  });
  connect(backup, &QPushButton::clicked, d, [this, d] {
    FMonitor->RequestBackup();
    d->accept();
    // After the request the main window is opened, so the user can follow the backup in the log.
    pmiProgClick();
  });
  FInfo = d;
  // The bottom-right corner near the panel's corner of the work area.
  if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()) ? QGuiApplication::screenAt(QCursor::pos())
                                                                        : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const TTaskbarPos bar = GetTaskbarPosition();
    d->adjustSize();
    // The point meant for the dialog's lower right corner. On an area 1920 wide starting at 0,
    // right() is 1919, so the corner is at 1869, and a dialog 400 wide begins at 1469.
    QPoint corner(area.right() - 50, area.bottom() - 50);
    // For these two edges the dialog's width or height is added here and taken off again below,
    // which leaves its left or top side 50 from that edge.
    if (bar.Edge == 0)
      corner = QPoint(area.left() + 50 + d->width(), area.bottom() - 50);
    else if (bar.Edge == 1)
      corner = QPoint(area.right() - 50, area.top() + 50 + d->height());
    QPoint topLeft = corner - QPoint(d->width(), d->height());
    // std::clamp needs a lower limit not above the upper one. For a dialog wider than the area the
    // inner max makes both equal, and the dialog starts at the left border; the next step does the
    // same for the height.
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - d->width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - d->height())));
    d->move(topLeft);
  }
  d->show();
}

void TfrmSentrel::TrayActivated(int reason)
{
  // Only the plain click is handled; the context menu was attached to the icon in ShowTrayIcon and
  // needs no code here.
  if (reason == QSystemTrayIcon::Trigger) {
    // In the background the window is hidden and the click shows the info dialog. A minimised
    // window does not count as hidden and is restored instead.
    if (isHidden())
      ShowInfo();
    else {
      if (isMinimized())
        showNormal();
      raise();
      activateWindow();
    }
  }
}

QString TfrmSentrel::TrayInfoText() const
{
  QStringList lines;
  for (int i = 0; i < FMonitor->Count(); ++i) {
    const TMonTask& e = FMonitor->Entry(i);
    // Numbered among the lines shown and not by place in the list: if only the first and third
    // entries are watched, they get the numbers 1 and 2.
    if (e.MonStatus == TMonTaskStatus::mtEnabled && e.DirWatch)
      lines << OrdinalStr(lines.size() + 1) + _("Directory") + QStringLiteral(": ") + e.Dir;
  }
  if (lines.isEmpty())
    lines << _("The monitoring is not active!");
  return laMonDirs->text() + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n"));
}

QStringList TfrmSentrel::GetChangedFileList() const
{
  QStringList list;
  for (int i = 0; i < FMonitor->Count(); ++i)
    for (const QString& f : FMonitor->Entry(i).FileList.Items())
      list << Pos2(i + 1) + QStringLiteral(": ") + f;
  // Puts a line in place of an empty list, so the dialog says that there is nothing instead of
  // showing a blank box.
  if (list.isEmpty())
    list << _("No files");
  return list;
}

void TfrmSentrel::UpdateQuitButton()
{
  const bool tray = cbSysTray->isChecked();
  bbQuit->setIcon(style()->standardIcon(tray ? QStyle::SP_ArrowDown : QStyle::SP_DialogCloseButton));
  bbQuit->setToolTip(tray ? _("Move program to background") : _("Quit program and save settings"));
}

// The choice is read from the box at this moment. Only a real quit stops the monitoring; on the
// way into the background it goes on.
void TfrmSentrel::bbQuitClick()
{
  FGoStandby = cbSysTray->isChecked();
  if (!FGoStandby)
    StopMonitoring();
  close();
}

void TfrmSentrel::pmiStartupClick(bool checked)
{
  const QString link = StartupLinkName();
  // Clearing the tick deletes the link, and an existing link is left as it is when the tick is
  // set; ReadSettings renews it at each start.
  if (!checked)
    QFile::remove(link);
  else if (!QFileInfo::exists(link)) {
    QDir().mkpath(GetStartupFolder());  // a new account may have none yet
    const int r = CreateShellLink(link, QCoreApplication::applicationFilePath(),
                                  StartupArguments(),
                                  QString(), FProgVersName, false);
    // A negative result carries the system's error number with its sign turned, hence the -r for
    // the text.
    if (r < 0) {
      ::ErrorMessage(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorText(-r));
      // Shows that no link exists. setChecked does not send triggered, so this method is not
      // called again.
      pmiStartup->setChecked(false);
    }
  }
}

void TfrmSentrel::pmiInfoClick()
{
  InfoMessageAt(bbMenu->mapToGlobal(QPoint(30, 0)), GetProgramInfoText(FPaths.MainProgram, FProgVersDate, 3),
                TDefaultMonitor::dmMainForm);
}

void TfrmSentrel::pmiTarnwickClick()
{
  // Started detached, so the main program runs on when this one ends. With no known path the menu
  // item does nothing.
  if (!FPaths.MainProgram.isEmpty())
    QProcess::startDetached(FPaths.MainProgram, {});
}

void TfrmSentrel::pmiStartStopClick()
{
  if (FMonitor->Monitoring())
    StopMonitoring();
  else
    StartMonitoring();
  ChangeTrayIcon(this, TrayId, TrayIcon(FMonitor->TrayStatus()), false);
}

// Brings the window back from either kind of background: hidden with a tray icon, or minimised
// without a notification area. show() also sets off the check of the entries in showEvent.
void TfrmSentrel::pmiProgClick()
{
  if (isHidden())
    show();
  if (isMinimized())
    showNormal();
  raise();
  activateWindow();
}

void TfrmSentrel::pmiQuitClick()
{
  // Quits for good whatever cbSysTray says. FGoStandby has to be cleared before close(), or
  // closeEvent would only hide the window again.
  StopMonitoring();
  FGoStandby = false;
  close();
}

void TfrmSentrel::GoToBackground()
{
  ShowTrayIcon();
  if (TrayAvailable()) {
    hide();
    return;
  }
  // Hidden without a notification area, nothing would be left to click.
  showMinimized();
  // Told once per run of the program; later moves to the background minimise the window without a
  // message.
  if (!FToldNoTray) {
    FToldNoTray = true;
    const QString text = _("The desktop has no notification area: the program is minimised instead and goes on "
                           "monitoring.");
    AddLog(text);
    ShowHintWindow(MainFormCenter, TMsgDlgType::mtInformation, windowTitle(), text, NoTrayHintSeconds);
  }
}

// Ends every way of closing the window. The settings are saved first in both cases, so they are
// already on disk if the program is later ended from the background.
void TfrmSentrel::closeEvent(QCloseEvent* event)
{
  SaveSettings();
  if (FGoStandby) {
    GoToBackground();
    // Refusing the event keeps Qt from closing the window, which has just been hidden or
    // minimised, and the program goes on.
    event->ignore();
    return;
  }
  DeleteTrayIcon(this, TrayId);
  event->accept();
  // Asked for explicitly, because another window that is still open, such as the hint window,
  // would otherwise keep the application running.
  QCoreApplication::quit();
}

}  // namespace sentrel
