/*
 * Builds the main window and runs everything started from it: its pages, status bar, timers, tray
 * icon and backups. BuildForm creates widgets and idle timers; InitProgram then loads the settings
 * and starts the timers, one of which finally shows the window. A run passes through
 * BackupRunStarts and BackupRunEnded, and FBackupIsRunning keeps a second run, a timed pass or
 * closing the window out meanwhile. Slot passes work on another thread with a copy of FAutoTasks
 * and come back through CallOnGui. SaveSettings collects the state of the pages into one settings
 * file, which ReloadSettings reads back.
 */
#include "main/forms/BuMainForm.h"

#include "backup/HeadlessObserver.h"
#include "backup/JobResult.h"
#include "backup/RunEnums.h"
#include "backup/RunLog.h"
#include "backup/RunOptions.h"
#include "backup/forms/ProgressWindow.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Interaction.h"
#include "foundation/ListUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "main/AutostartEntry.h"
#include "main/RunTasks.h"
#include "main/CommandLineJobs.h"
#include "main/SessionEnd.h"
#include "main/SlotWait.h"
#include "main/WindowPlacement.h"
#include "main/WindowedRun.h"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/InfoDialogs.h"
#include "main/forms/TrayIcons.h"
#include "main/forms/MainMenu.h"
#include "main/forms/StartScreen.h"
#include "main/forms/TaskEditorAccess.h"
#include "main/forms/ToolsPage.h"
#include "main/forms/TrayMenu.h"
#include "main/forms/SchedulerPage.h"
#include "scheduling/TaskScheduler.h"
#include "scheduling/forms/TaskSchedDlg.h"
#include "main/forms/UpdateCheckDlg.h"
#include "platform/InterruptSignals.h"
#include "restore/forms/RestoreDlg.h"
#include "restore/forms/VerifyDlg.h"
#include "ui/JobThread.h"
#include "ui/PrinterSettings.h"
#include "ui/ProgWinUtils.h"
#include "ui/SelectDialog.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/ViewEnums.h"
#include "ui/SystemTray.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinterInfo>
#include <QProcess>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pause between two looks at the timed slots: a slot that falls due is noticed up to 10
// seconds later, or by the first tick after a run in progress has ended.
constexpr int ScheduleIntervalMs = 10000;

// The open log viewers of the program.
QList<TShowTextDialog*> LogViews()
{
  // The list is a snapshot, so callers may close viewers while they walk through it. Hidden
  // viewers are in it too, which is why CloseLogView asks for visibility.
  QList<TShowTextDialog*> views;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TShowTextDialog*>(w))
      views << view;
  return views;
}

// The dark palette's buttons and window share one colour, so a pressed
// page button would look like the others and a black glyph would vanish.
bool DarkPaletteOf(const QWidget* w)
{
  // Lightness runs from 0 to 255, so the lower half of the scale counts as dark.
  return w->palette().color(QPalette::Window).lightness() < 128;
}

// Under a dark palette the pressed page button takes a tint of the highlight.
void MarkPageButton(QAbstractButton* button, bool on)
{
  // Starts from the application's palette and not from the button's own, so a tint set earlier
  // never mixes into the next one, and a released button gets its plain colours back.
  QPalette palette = QApplication::palette(button);
  if (on && DarkPaletteOf(button)) {
    const QColor base = palette.color(QPalette::Button), mark = palette.color(QPalette::Highlight);
    // 55 parts of the button colour to 45 of the highlight, per channel: 50 and 200 give (2750 +
    // 9000) / 100 = 117.
    const auto mix = [](int a, int b) { return (a * 55 + b * 45) / 100; };
    palette.setColor(QPalette::Button,
                     QColor(mix(base.red(), mark.red()), mix(base.green(), mark.green()), mix(base.blue(), mark.blue())));
  }
  button->setPalette(palette);
}

// A standard glyph in the text colour of a dark palette (as it is under a light one).
QIcon ReadableIcon(const QWidget* w, QStyle::StandardPixmap which)
{
  const QIcon icon = w->style()->standardIcon(which);
  if (!DarkPaletteOf(w))
    return icon;
  QIcon tinted;
  // An icon may name no sizes at all, for instance one drawn from vector data; 32 by 32 is
  // rendered then, as otherwise the tinted icon would stay empty.
  for (QSize size : icon.availableSizes().isEmpty() ? QList<QSize>{QSize(32, 32)} : icon.availableSizes()) {
    QPixmap pixmap = icon.pixmap(size);
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha of the glyph and replaces its colour, so the fill below colours the
    // shape and leaves the surroundings transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), w->palette().color(QPalette::ButtonText));
    // The painter has to let go of the pixmap before the icon takes it over.
    painter.end();
    tinted.addPixmap(pixmap);
  }
  return tinted;
}

// A glyph at the full size of its page button. A style may offer a glyph
// only in a smaller size (the drive's is 16 pixels), which the button draws
// small and against its top edge; that one is scaled up to the others' size.
QIcon PageIcon(const QStyle* style, QStyle::StandardPixmap which, QSize size)
{
  QIcon icon = style->standardIcon(which);
  // actualSize never exceeds what the icon can offer. A glyph of 16 pixels asked for 32 reports 16
  // and goes on to be scaled; one that has 32 is returned as it is.
  if (icon.isNull() || icon.actualSize(size) == size)
    return icon;
  // A default QSize has the width -1, so the first size offered wins. If none is offered, the size
  // stays invalid and actualSize decides below.
  QSize largest;
  for (QSize s : icon.availableSizes())
    if (s.width() > largest.width())
      largest = s;
  const QPixmap source = icon.pixmap(largest.isValid() ? largest : icon.actualSize(size));
  icon.addPixmap(source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return icon;
}

}  // namespace

// The process start, the clock and the quit call are members with defaults, so they can be
// replaced from outside. The editor access exists before BuildForm, and the window registers
// itself as main form only once its widgets are there.
TBuMainForm::TBuMainForm(TCmdLineState& cmd, const TMainSettings& settings, QWidget* parent)
    : QMainWindow(parent), FCmd(cmd), FSettings(settings)
{
  setObjectName(QStringLiteral("BuMainForm"));
  StartProcess = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  InstanceProgram = QCoreApplication::applicationFilePath();
  Now = NowDateTime;
  QuitApplication = [] { QCoreApplication::quit(); };
  // FSettings is already initialised; this call is needed for the log viewer, whose default file
  // and folder are derived from the settings.
  SetSettings(settings);
  FLogViewer.Printer = LoadPrinterSettings(settings.IniName, QStringLiteral("Printer"));
  // "Show other log file?" picks through the window's "Load log" dialog.
  FLogViewer.SelectLogFile = [this] {
    QString name = FLogViewer.LastLogFile;
    return SelectLogFile(name) ? name : QString();
  };
  // The question whether a task runs unattended is answered from FAutoTasks at the time of the
  // call, so later changes to the slots count.
  FEditor = std::make_unique<TTaskEditorAccess>(this, settings.ReadName, [this](const QString& taskFile) {
    return AutoTaskRunsUnattended(FAutoTasks, taskFile);
  });
  FEditor->Configure = [this](TBackupForm& editor) { ConnectEditorCommands(editor); };
  BuildForm();
  SetMainForm(this);
  ConnectRestoreDialog();
}

// The order matters: the update thread stops first, the dialog settings are saved while the window
// is whole, then the end action runs, and the widgets go last.
TBuMainForm::~TBuMainForm()
{
  StopUpdateThread(*this);
  SaveRestoreSettings();
  SaveVerifySettings();
  // The end action follows the window; our own hold must not delay it.
  if (FDownTask) {
    FLogoffHold.reset();
    ExecuteShutdown();
  }
  // Cleared only if this window is the registered one, so a registration of another window stays.
  if (MainForm() == this)
    SetMainForm(nullptr);
  // The pages reach the slots and lists of this window while they go (a
  // closing combo box still reports): they go first.
  delete takeCentralWidget();
}

// Hands the tasks to the launcher that is still working, or to a new one. The options reach only a
// newly made launcher; files added to a running one go with the options it was created with.
void TBuMainForm::StartParallelTasks(const QStringList& taskFiles, const QStringList& options)
{
  if (FRunTasks && FRunTasks->Terminated())
    FRunTasks.reset();
  const auto newLauncher = [&] {
    FRunTasks = std::make_unique<TRunTasks>(InstanceProgram, options);
    connect(FRunTasks.get(), &TRunTasks::StartFailed, this, [](const QString& message) { ErrorMessage(message); });
  };
  if (!FRunTasks)
    newLauncher();
  // Paused while the list is filled and released once after the last file.
  FRunTasks->SetPaused(true);
  for (const QString& file : taskFiles) {
    // It may have ended meanwhile; an ended launcher is not restarted.
    if (!FRunTasks->AddTask(file)) {
      // The refused file is added again to a fresh launcher. That one has not been paused yet, so
      // the pause is repeated; the files after it then go to the new launcher as well.
      newLauncher();
      FRunTasks->SetPaused(true);
      FRunTasks->AddTask(file);
    }
  }
  FRunTasks->SetPaused(false);
}

bool TBuMainForm::ParallelTasksRunning() const
{
  return FRunTasks && !FRunTasks->Terminated();
}

void TBuMainForm::SetSettings(const TMainSettings& settings)
{
  FSettings = settings;
  FLogViewer.DefaultLogFile = settings.DefLogName;
  // Without a log folder of its own, the viewer uses the folder of the default log file:
  // /data/logs/all.log leads to /data/logs.
  FLogViewer.LogDir = settings.LogFolder.isEmpty() ? ExtractFilePath(settings.DefLogName) : settings.LogFolder;
}

QString TBuMainForm::BaseCaption() const
{
  return GetProgramTitle(3) + QStringLiteral(" - ") + _("Control Panel");
}

// Sets the texts at the end of building and again on a language switch. The page buttons, the
// background check box and the tray menu must exist by then.
void TBuMainForm::RetranslateTexts()
{
  sbBackup->setText(_("Backups"));
  sbBackup->setToolTip(_("Backup tasks (Ctrl+B)"));
  sbAuto->setText(_("Time schedules"));
  sbAuto->setToolTip(_("Backup schedules (Ctrl+A)"));
  sbTools->setText(_("Tools"));
  sbTools->setToolTip(_("Restore, Verify and Cleanup"));
  sbScheduler->setText(_("Scheduler"));
  sbScheduler->setToolTip(_("Use the task scheduler"));
  // The widest caption sets the bar's width for every page button: no page
  // name is cut and the buttons line up.
  const QList<QToolButton*> pageButtons{sbBackup, sbAuto, sbTools, sbScheduler};
  // 84 is the least width. sizeHint ignores a minimum set earlier, so a language with shorter
  // captions can narrow the bar again. Hints of 70, 102, 60 and 80 make all four buttons at least
  // 102 wide.
  int pageWidth = 84;
  for (QToolButton* b : pageButtons)
    pageWidth = qMax(pageWidth, b->sizeHint().width());
  for (QToolButton* b : pageButtons)
    b->setMinimumWidth(pageWidth);
  sbErrorStatus->setToolTip(_("Errors have occurred"));
  cbSysTray->setText(_("Keep running in background"));
  pmTaskbar->RetranslateTexts();
}

// Creates the widgets in the order they depend on each other: the pages before the menu, the menu
// before UpdateExitButton, which looks into pmMain, and all texts before the minimum size is
// measured. The timers are only prepared here and start later.
void TBuMainForm::BuildForm()
{
  setWindowTitle(BaseCaption());
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  auto* layout = new QHBoxLayout;
  auto* pageBar = new QVBoxLayout;
  auto* pageButtons = new QButtonGroup(this);
  // The group is exclusive, so checking one button releases the other. buttonToggled reports both
  // changes, and MarkPageButton tints the one and clears the other. Connected before the first
  // button is checked, so that one is marked too.
  connect(pageButtons, &QButtonGroup::buttonToggled, this, &MarkPageButton);
  const auto pageButton = [&](const char* name, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(central);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setIcon(PageIcon(style(), icon, b->iconSize()));
    pageBar->addWidget(b);
    pageButtons->addButton(b);
    return b;
  };
  sbBackup = pageButton("sbBackup", QStyle::SP_DriveHDIcon);
  sbBackup->setChecked(true);
  sbAuto = pageButton("sbAuto", QStyle::SP_FileDialogDetailedView);
  sbTools = pageButton("sbTools", QStyle::SP_DialogResetButton);
  sbScheduler = pageButton("sbScheduler", QStyle::SP_BrowserReload);
  pageBar->addStretch(1);
  sbErrorStatus = new QToolButton(central);
  sbErrorStatus->setObjectName(QStringLiteral("sbErrorStatus"));
  sbErrorStatus->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  sbErrorStatus->setIconSize(QSize(24, 24));
  sbErrorStatus->setAutoRaise(true);
  connect(sbErrorStatus, &QToolButton::clicked, this, &TBuMainForm::ErrorStatusClicked);
  pageBar->addWidget(sbErrorStatus, 0, Qt::AlignHCenter);
  sbExit = new QToolButton(central);
  sbExit->setObjectName(QStringLiteral("sbExit"));
  sbExit->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  sbExit->setIconSize(QSize(32, 32));
  sbExit->setAutoRaise(true);
  // Closing hides the window into the tray while "Keep running in background" is ticked.
  connect(sbExit, &QToolButton::clicked, this, &QWidget::close);
  pageBar->addWidget(sbExit, 0, Qt::AlignHCenter);
  layout->addLayout(pageBar);
  FPages = new QStackedWidget(central);
  FBackupPage = new TBackupPage(*this, FPages);
  FPages->addWidget(FBackupPage);
  FAutoPage = new TAutoPage(*this, FPages);
  FPages->addWidget(FAutoPage);
  FToolsPage = new TToolsPage(FPages);
  FPages->addWidget(FToolsPage);
  FSchedulerPage = new TSchedulerPage(FPages);
  FPages->addWidget(FSchedulerPage);
  layout->addWidget(FPages, 1);
  FMenu = std::make_unique<TMainMenu>(*this);
  FMenu->SelectDeletionDate = [](TDateSelection& selection, const QPoint& pos) {
    return SelectDate(pos, _("Delete Log files older than"), selection);
  };
  outer->addWidget(FMenu->BuildTitleBar(central, BuildTitleArea(central)));
  // Three cases: waitActive turns background running on; without it, the setting is turned off,
  // unless tickOnly is set, which leaves it as the user has it.
  connect(FAutoPage, &TAutoPage::KeepRunningProposed, this, [this](bool waitActive, bool tickOnly) {
    if (waitActive || !tickOnly)
      SetKeepRunningInBackground(waitActive);
  });
  connect(cbSysTray, &QCheckBox::toggled, this, &TBuMainForm::UpdateExitButton);
  UpdateExitButton();
  outer->addLayout(layout, 1);
  setCentralWidget(central);
  connect(sbBackup, &QToolButton::clicked, FMenu.get(), &TMainMenu::sbBackupClick);
  connect(sbAuto, &QToolButton::clicked, this, &TBuMainForm::ShowAutoPage);
  connect(sbTools, &QToolButton::clicked, this, [this] { ShowToolsPage(-1); });
  ConnectToolsPage();
  ConnectSchedulerPage();
  connect(sbScheduler, &QToolButton::clicked, this, [this] { ShowSchedulerPage(-1); });

  FStatusTitle = new QLabel(this);
  FStatusUser = new QLabel(this);
  FStatusPrinter = new QLabel(this);
  statusBar()->addWidget(FStatusTitle);
  statusBar()->addWidget(FStatusUser);
  statusBar()->addWidget(FStatusPrinter, 1);
  RetranslateTexts();
  ShowStatusBar();
  UpdateErrorStatus();
  // Has to follow RetranslateTexts, as the captions decide how small the window may get. The
  // resize comes after it, because Qt raises a size below the minimum to that minimum.
  FitMinimumToTexts();
  resize(DefWidth, DefHeight);

  tmStart = new QTimer(this);
  tmStart->setSingleShot(true);
  connect(tmStart, &QTimer::timeout, this, &TBuMainForm::StartTimerTick);
  tmSchedule = new QTimer(this);
  tmSchedule->setObjectName(QStringLiteral("tmSchedule"));
  tmSchedule->setInterval(ScheduleIntervalMs);
  connect(tmSchedule, &QTimer::timeout, this, &TBuMainForm::CheckTimedSlots);
  tmTitle = new QTimer(this);
  tmTitle->setInterval(250);
  connect(tmTitle, &QTimer::timeout, this, &TBuMainForm::ShowProgressInTitle);
  tmAnimate = new QTimer(this);
  tmAnimate->setObjectName(QStringLiteral("tmAnimate"));
  tmAnimate->setInterval(200);
  connect(tmAnimate, &QTimer::timeout, this, [this] {
    // Counts round: after the last frame the animation begins again at 0.
    FIconFrame = (FIconFrame + 1) % TrayAnimationFrames;
    ModifyTrayIcon(this, TaskBarId, TrayAnimationIcon(FIconStyle, FIconJob, FIconFrame), TrayTip(), false);
  });
  // The end of the session arrives as SIGTERM: the logoff slots run, then the window closes.
  tmInterrupt = new QTimer(this);
  tmInterrupt->setInterval(100);
  connect(tmInterrupt, &QTimer::timeout, this, [this] {
    // A request that arrives during a run is not lost: the timer keeps ticking, and the first tick
    // after the run has ended takes it up. FLogoffDone keeps the logoff slots from running twice.
    if (!InterruptRequested() || FLogoffDone || FBackupIsRunning)
      return;
    // Stopped before the call, so that a tick during SessionEnding cannot start it a second time.
    tmInterrupt->stop();
    SessionEnding(TSessionEndKind::Logoff);
  });
}

void TBuMainForm::ShowStatusBar()
{
  FStatusTitle->setText(GetProgramTitle(4));
  FStatusUser->setText(_("User name: ") + CurUserName);
  const QString printer = QPrinterInfo::defaultPrinterName();
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  // With printers but no default one, the first of the list is shown.
  FStatusPrinter->setText(printers.isEmpty() ? _("No printer available")
                                             : _("Printer") + QStringLiteral(": ") +
                                                   (printer.isEmpty() ? printers.first() : printer));
}

// Reads the slots first, because the tray settings below depend on them. An error is reported and
// ends the loading there; what was read before it stays in use. Reading goes by ReadName, while
// SaveSettings writes to IniName.
void TBuMainForm::ReloadSettings()
{
  try {
    LoadAutoTasks(FSettings.ReadName, FAutoTasks, FSettings.TaskFolder, Now());
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FSettings.ReadName);
    FBackupPage->Load(ini);
    for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup})
      FToolsPage->Page(kind)->Load(ini);
    FMenu->LoadUtilities(ini);
    // The shown slot is drawn anew without storing its controls first; storing would put the old
    // entries over those just loaded. On any other page nothing is needed, as opening the
    // automatic page draws the slot.
    if (FPages->currentWidget() == FAutoPage)
      FAutoPage->ShowAutoBackups(FAutoPage->AutoTaskNr());
    ApplyTraySettings(ReadTraySettings(ini, FAutoTasks.WaitActive()));
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
  }
}

// To be called once after construction. The settings come first, since the tray, the logoff hold
// and the schedule timer all go by the loaded slots.
void TBuMainForm::InitProgram()
{
  ConnectScheduler();
  ReloadSettings();
  LoadUpdateSettings(*this);
  CheckUpdateAfterResume = [this] { CheckUpdateDue(*this); };
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FSettings.ReadName);
    // The present geometry serves as the fallback for the stored placement. The result waits in
    // FFormPos until StartTimerTick applies it.
    TFormPos designed;
    designed.xprim = designed.xmult = x();
    designed.yprim = designed.ymult = y();
    designed.w = width();
    designed.h = height();
    designed.dpi = ScreenPpi(ScreenOf(this));
    FFormPos = ReadMainWindowPlacement(ini, designed, minimumWidth(), minimumHeight());
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
  }
  const bool noSplash = FCmd.NoSplash || TnSettings.StartSettings.NoSplashScreen;
  if (!noSplash) {
    FSplash = std::make_unique<TStartScreen>();
    FSplash->ShowInfo(GetProgramTitle(3), GetCopyrightLine(), _("Starting Tarnwick"));
  }
  // A start task gives 3 seconds before the window appears, with or without the start screen.
  // Otherwise it is 1.5 seconds with the start screen and half a second without.
  tmStart->setInterval(FCmd.StartTask ? 3000 : noSplash ? 500 : 1500);
  tmStart->start();
  InitTray();
  BuildTaskMenu();
  FLogoffHold = std::make_unique<TLogoffHold>(FAutoTasks);
  FLogoffHold->Update();
  // The timer runs only if a slot needs waiting for; UpdateAutoFlags starts it later when an
  // edited slot makes it necessary.
  if (FAutoTasks.WaitActive())
    tmSchedule->start();
  BuildEndHandling();
  tmInterrupt->start();
}

// The position is set before show, so the window does not appear in one place and jump to another.
// A pending hand-over is taken last, when the window is already up.
void TBuMainForm::StartTimerTick()
{
  FSplash.reset();
  RestoreFormPosition(FFormPos, this);
  show();
  raise();
  activateWindow();
  CheckUpdateDue(*this);
  TakePendingHandOver();
}

// Runs at each showing, also on the return from the tray, so a default printer changed meanwhile
// appears in the status bar.
void TBuMainForm::showEvent(QShowEvent* event)
{
  QMainWindow::showEvent(event);
  setWindowTitle(BaseCaption());
  ShowStatusBar();
}

// ---------------------------------------------------------------- runs

// Without a taskbar progress the share goes into the window title and the
// tray tip; state 0 (none) takes both back.
void TBuMainForm::SetTaskBarState(int state)
{
  FTaskBarState = state;
  if (state != 0)
    return;
  setWindowTitle(BaseCaption());
  ResetProgressInfo();
}

void TBuMainForm::UpdateTaskBar(quint32 position, quint32 maxValue)
{
  // The first progress report switches the display on by itself; no earlier SetTaskBarState is
  // needed.
  if (FTaskBarState == 0)
    FTaskBarState = 2;
  // Multiplied in 64 bits, because position * 100 leaves 32 bits from 42949673 on. 150 of 400
  // gives 37, 500 of 400 is held at 100, and a maximum of 0 gives 0 instead of a division by zero.
  const int percent = maxValue == 0 ? 0 : int(qMin<quint64>(100, quint64(position) * 100 / maxValue));
  setWindowTitle(QString::number(percent) + QStringLiteral("% - ") + BaseCaption());
  SetProgressInfo(FRunAction.isEmpty() ? _("Backup") : FRunAction, FRunName, percent);
}

void TBuMainForm::ShowProgressInTitle()
{
  // No share is shown without a progress window or while it is in its status view; the title then
  // goes back to the plain caption.
  if (!FProgress || FProgress->InStatusView()) {
    setWindowTitle(BaseCaption());
    return;
  }
  UpdateTaskBar(quint32(qMax(0, FProgress->State().Values().Total)), 100);
}

// Ties the window's display to one job. FProgress points to a window owned elsewhere and is valid
// only from Started to Finished. Both callbacks work on timers of this window and so belong on the
// GUI thread.
TWindowedRun TBuMainForm::ShownJob(QChar job, const QString& action, const QString& taskFile)
{
  TWindowedRun run;
  run.Started = [this, job, action, taskFile](TProgressWindow& window) {
    FProgress = &window;
    FRunAction = action;
    FRunName = RemoveFileExt(ExtractFileName(taskFile));
    tmTitle->start();
    StartIconAnimate(job);
  };
  run.Finished = [this] {
    tmTitle->stop();
    StopIconAnimate();
    FProgress = nullptr;
  };
  return run;
}

void TBuMainForm::StartToolInWindow(QChar job, const QString& action, const QString& taskFile, TWindowJob run,
                                    TJobDone done)
{
  // The window may be gone when the job ends, hence the guarded pointer. The caller's done is
  // called in either case, so it must not rely on this window itself.
  ProgressWindowRunner(FSettings, ShownJob(job, action, taskFile))(
      std::move(run), [form = QPointer<TBuMainForm>(this), done = std::move(done)](const TJobResult& result) {
        if (form)
          form->SetTaskBarState(0);
        if (done)
          done(result);
      });
}

void TBuMainForm::BackupRunStarts(const TBackupRunOptions& options)
{
  FBackupIsRunning = true;
  FRunInteraction = options.Interaction;
}

void TBuMainForm::BackupRunEnded(const TJobResult& result)
{
  // A pass over the slots is one run to the rest of the window.
  FBackupIsRunning = FSlotPass;
  FExitCode = result.ExitCode;
  SetTaskBarState(0);
  UpdateErrorStatus();
  FBackupPage->SelectCurrentTask();
  emit RunFinished(result.ExitCode);
  // Deferred by a zero timer, so the hand-over begins only after this call and its callers have
  // returned. Within a pass it is left to the end of the pass.
  if (!FSlotPass)
    QTimer::singleShot(0, this, &TBuMainForm::TakePendingHandOver);
}

// Starts one task at the user's request and returns at once; the callback does the rest. While
// another run is on, the call does nothing.
void TBuMainForm::RunBackupTask(const QString& taskFile)
{
  if (FBackupIsRunning)
    return;
  TBackupRunOptions options = MakeRunOptions(FCmd, taskFile);
  options.Unattended = false;
  options.Interaction = TInteraction::iaPrompt;
  // Counted anew, so that the error mark after this run speaks of this run alone.
  ErrorCount = 0;
  BackupRunStarts(options);
  TWindowedRun run = ShownJob(u'B', _("Backup"), taskFile);
  // -1 means the run belongs to no slot; slot runs put their index here.
  run.Nr = -1;
  StartTaskWithWindow(taskFile, options, FSettings, run, [form = QPointer<TBuMainForm>(this)](const TJobResult& result) {
    if (!form)
      return;
    // The run is ended before the chosen action: closeEvent refuses to close as long as
    // FBackupIsRunning is set, so an action that closes the window would otherwise fail.
    form->BackupRunEnded(result);
    // What the user chose in the status view follows the run.
    form->PerformAction(result.Result);
  });
}

// Supplies what a TAutoRunner needs from this window. With a window, RunJob expects the thread of
// a pass and waits there for the result; without one, the job runs headless on the caller's own
// thread, as at logoff.
TAutoRunHooks TBuMainForm::SlotHooks(bool withWindow)
{
  TAutoRunHooks hooks;
  hooks.Now = Now;
  hooks.LogonTime = GetLogonTime();
  hooks.RunJob = [this, withWindow](int nr, const QString& taskPath, TInteraction interaction,
                                    TThreadPriority priority, const TRunSlot& slot) {
    TBackupRunOptions options = MakeSlotRunOptions(FCmd, taskPath, nr, interaction, priority);
    TJobContext context;
    context.Slot = slot;
    if (withWindow) {
      // On the thread of the pass (StartSlotPass): the window's side on the GUI thread.
      options.Unattended = false;
      // The lambda refers to locals of this call, so CallOnGui must not return before it has run.
      CallOnGui([&] { BackupRunStarts(options); });
      TWindowedRun run = ShownJob(u'B', _("Backup"), taskPath);
      run.Nr = nr;
      run.Context = context;
      const TJobResult result = RunTaskWithWindow(taskPath, options, FSettings, run);
      CallOnGui([&] { BackupRunEnded(result); });
      return result;
    }
    THeadlessObserver observer;
    const TJobResult result = DoBackupJob(nr, taskPath, options, observer, context);
    FExitCode = result.ExitCode;
    return result;
  };
  hooks.SaveSlot = [this](int index, int exitCode, bool succeeded) {
    // A failed save is reported and not passed on, so the exception does not break off the
    // remaining slots.
    try {
      SaveAutoTaskSchedule(FSettings.IniName, FAutoTasks, index, exitCode, succeeded);
    } catch (const Exception& e) {
      ErrorMessage(e.Message());
    }
  };
  return hooks;
}

// Runs a whole pass on another thread and then, back on the GUI thread, the optional follow-up.
// Both flags are set before the thread starts, so no second run can slip in between.
void TBuMainForm::StartSlotPass(std::function<void(TAutoRunner& runner)> pass, std::function<void()> then)
{
  FSlotPass = true;
  FBackupIsRunning = true;
  // The pass works on a copy of the slots; each slot it stores comes back
  // into the window's list at once, on the GUI thread.
  auto copy = std::make_shared<TAutoTaskList>(FAutoTasks);
  TAutoRunHooks hooks = SlotHooks(true);
  hooks.SaveSlot = [this, copy, save = hooks.SaveSlot](int index, int exitCode, bool succeeded) {
    CallOnGui([&] {
      // Copied back before saving, because the save writes from FAutoTasks. The index must mean
      // the same slot in both lists for as long as the pass lasts.
      FAutoTasks[index] = (*copy)[index];
      save(index, exitCode, succeeded);
    });
  };
  auto runner = std::make_shared<TAutoRunner>(*copy, hooks);
  // The copy is captured next to the runner, which was built on it, so the slots live as long as
  // the pass.
  RunThenOnGui([runner, copy, pass = std::move(pass)] { pass(*runner); },
               [form = QPointer<TBuMainForm>(this), then = std::move(then)] {
                 if (!form)
                   return;
                 // Cleared before the follow-up, so that it may start a run of its own.
                 form->FSlotPass = false;
                 form->FBackupIsRunning = false;
                 if (then)
                   then();
                 QTimer::singleShot(0, form, &TBuMainForm::TakePendingHandOver);
               });
}

// Returns as soon as the pass has started, so brOK says nothing about the backups; the end is
// reported through the follow-up. That is not called if a run is already on, nor for the Edit
// kind.
TBuResult TBuMainForm::RunAutoTasks(const QString& selector, TAutoRunKind kind, TInteraction interaction,
                                     std::function<void()> then)
{
  if (FBackupIsRunning)
    return TBuResult::brOK;
  if (kind == TAutoRunKind::Edit) {
    QString rest = selector;
    // Only the first name of a list is opened, and quotes protect a comma: "a,b",c gives a,b. A
    // selector that begins with # yields no name, and no editor opens.
    const QString first = rest.startsWith(u'#') ? QString() : CutNextQuotedToken(rest, u',', u'"');
    if (!first.isEmpty())
      OpenTaskFile(ExpandTaskFileName(first, QStringLiteral("buj")));
    return TBuResult::brOK;
  }
  StartSlotPass([selector, kind, interaction](TAutoRunner& runner) { runner.RunAutoTasks(selector, kind, interaction); },
                std::move(then));
  return TBuResult::brOK;
}

// Called after the slots have changed. It only starts the schedule timer; once started, it keeps
// ticking even if no slot waits any more, and such ticks find nothing due.
void TBuMainForm::UpdateAutoFlags()
{
  if (FLogoffHold)
    FLogoffHold->Update();
  if (FAutoTasks.WaitActive() && !tmSchedule->isActive())
    tmSchedule->start();
}

void TBuMainForm::CheckTimedSlots()
{
  if (FBackupIsRunning)
    return;
  const TDateTime now = Now ? Now() : NowDateTime();
  // One due slot is enough to start the pass; RunTimedSlots then goes through the slots itself.
  bool due = false;
  for (int i = 0; i < FAutoTasks.Count() && !due; ++i)
    due = TimedSlotDue(FAutoTasks[i], now);
  if (due)
    StartSlotPass([](TAutoRunner& runner) { runner.RunTimedSlots(); });
}

// Runs the logoff slots without a window and returns when they are done. The flag and the stopped
// timer come first, so neither the interrupt timer nor a timed slot cuts in; the logoff hold is
// released only after the last slot.
int TBuMainForm::RunLogoffSlots()
{
  FLogoffDone = true;
  tmSchedule->stop();
  // The :: is needed: inside the class the plain name finds this method and hides the free
  // function.
  const int exitCode = ::RunLogoffSlots(FAutoTasks, SlotHooks(false), FSettings.IniName);
  if (FLogoffHold)
    FLogoffHold->Release();
  return exitCode;
}

bool TBuMainForm::CheckSchedule(const QString& taskFile) const
{
  return FAutoTasks.CheckSchedule(taskFile);
}

void TBuMainForm::UpdateErrorStatus()
{
  sbErrorStatus->setVisible(ErrorCount > 0);
}

void TBuMainForm::ErrorStatusClicked()
{
  // The answer is the index of the button: 0 for Yes, 1 for Ignore. A negative one means the
  // question was dismissed, and the mark stays; both buttons reset the count, and only Yes opens
  // the log.
  const int answer = ChooseButton(GetProgramTitle(3),
                                  _("Errors have occurred during backups!\r\nDo you want to display the error log?"),
                                  TMsgDlgType::mtConfirmation, false, {_("Yes"), _("Ignore")});
  if (answer < 0)
    return;
  ErrorCount = 0;
  UpdateErrorStatus();
  if (answer == 0)
    ShowLog(AddPathDelimiter(GetLogDir()) + ErrorLogName, false);
}

// ---------------------------------------------------------------- logs and lists

void TBuMainForm::ShowLog(const QString& logName, bool modal)
{
  CloseLogView();
  // An empty name stands for the default log. The name kept here is also where the dialog for
  // another log file starts.
  FLogViewer.LastLogFile = logName.isEmpty() ? FSettings.DefLogName : logName;
  FLogViewer.EditorVisible = !modal;
  FLogViewer.ProtView(false, true);
}

void TBuMainForm::UpdateLogView()
{
  for (TShowTextDialog* view : LogViews())
    view->ReloadText();
}

void TBuMainForm::CloseLogView()
{
  for (TShowTextDialog* view : LogViews())
    if (view->isVisible())
      view->close();
}

void TBuMainForm::AddBackupTask(const QString& taskFile)
{
  FBackupPage->AddBackupTask(taskFile);
}

// Writes the state of all parts into one settings file. Returns false after reporting an error,
// and the autostart entry is then left as it was.
bool TBuMainForm::SaveSettings()
{
  // The slot on display lives in the page's controls until it is stored; without this step
  // FAutoTasks would be saved without the latest entries.
  if (FPages->currentWidget() == FAutoPage)
    FAutoPage->StoreAutoTask(FAutoPage->AutoTaskNr());
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FSettings.IniName, false);
    WriteMainConfig(ini, FSettings, TnSettings);
    FAutoTasks.Save(ini);
    FBackupPage->Save(ini);
    for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup})
      FToolsPage->Page(kind)->Save(ini);
    FMenu->SaveUtilities(ini);
    FEditor->SaveToIni(ini);
    WriteTraySettings(ini, CurrentTraySettings());
    // A window hidden in the tray keeps the placement stored when it was last visible.
    if (isVisible()) {
      StoreFormPosition(FFormPos, this);
      FFormPos.dpi = ScreenPpi(ScreenOf(this));
      WriteMainWindowPlacement(ini, FFormPos);
    }
    // Reached only if every part has added its values without an exception.
    ini.Save();
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
    return false;
  }
  UpdateStartupShortcut();
  return true;
}

void TBuMainForm::UpdateStartupShortcut()
{
  if (FCmd.NoAutoMenu)
    return;
  const bool active = FAutoTasks.AutoActive();
  // Slots that need the program come first: with them the entry is written without stay. Without
  // them, background running alone keeps the entry, marked as stay. If neither holds, false is
  // passed as the wish for an entry.
  const bool stay = !active && KeepRunningInBackground();
  QString error;
  if (!UpdateAutostartEntry(active || stay, QCoreApplication::applicationFilePath(),
                            AutostartArguments(FSettings.IniName, FSettings.IniLoc == TIniLoc::ilCommand, stay),
                            &error))
    ErrorMessage(_("The automatic backups cannot start after logon: %1").arg(error));
}

// ---------------------------------------------------------------- window

void TBuMainForm::keyPressEvent(QKeyEvent* event)
{
  // The keypad flag is masked out, so that arrow keys that carry it still match. AutoPageKey gets
  // the full modifiers, as it has to tell keypad digits apart.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
  const int key = event->key();
  if (AutoPageKey(key, event->modifiers())) {
    event->accept();
    return;
  }
  // On the tools page the same keys act on the list shown.
  if (FPages->currentWidget() == FToolsPage) {
    TToolTaskPage* page = FToolsPage->CurrentPage();
    if (mods == Qt::AltModifier && (key == Qt::Key_B || key == Qt::Key_Up || key == Qt::Key_Down)) {
      if (key == Qt::Key_B)
        page->StartClick();
      else
        page->MoveClick(key == Qt::Key_Up);
      return;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_E) {
      page->EditClick();
      return;
    }
  }
  if (mods == Qt::AltModifier) {
    switch (key) {
      case Qt::Key_B: FBackupPage->StartSelected(); return;
      case Qt::Key_L: FBackupPage->ShowTaskLog(); return;
      case Qt::Key_Up: FBackupPage->MoveSelection(true); return;
      case Qt::Key_Down: FBackupPage->MoveSelection(false); return;
      default: break;
    }
  } else if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_B: sbBackup->click(); return;
      case Qt::Key_E: FBackupPage->EditSelectedTask(0); return;
      default: break;
    }
  } else if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_F11: ShowFocusedControlHint(this); return;
      case Qt::Key_F10:
        // Under the menu button, as a click on it opens it.
        FMenu->pmMain->popup(FMenu->sbMenu->mapToGlobal(QPoint(0, FMenu->sbMenu->height())));
        return;
      case Qt::Key_Escape: close(); return;
      default: break;
    }
  }
  QMainWindow::keyPressEvent(event);
}

bool TBuMainForm::AutoPageKey(int key, Qt::KeyboardModifiers mods)
{
  // Read before the next line masks the flag away.
  const bool keypad = mods & Qt::KeypadModifier;
  mods &= Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier;
  // Shift turns the digits into the symbols above them on most layouts.
  static const QVector<int> shiftedDigits{Qt::Key_Exclam, Qt::Key_At,      Qt::Key_NumberSign,
                                          Qt::Key_Dollar, Qt::Key_Percent, Qt::Key_AsciiCircum};
  // Slots count from 0. Ctrl+1 to Ctrl+9 give 0 to 8 and Ctrl+0 gives 9; Ctrl+Shift+1 to 6 give 10
  // to 15. If the layout turns Shift+3 into #, its place 2 in the list gives 12, the same as the
  // digit. Alt with 4 on the keypad gives 13. Anything else stays -1 and is left to the caller.
  int slot = -1;
  if (mods == Qt::ControlModifier && key == Qt::Key_A)
    slot = 0;
  else if (mods == Qt::ControlModifier && key >= Qt::Key_0 && key <= Qt::Key_9)
    slot = key == Qt::Key_0 ? 9 : key - Qt::Key_1;
  else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key >= Qt::Key_1 && key <= Qt::Key_6)
    slot = 10 + key - Qt::Key_1;
  else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && shiftedDigits.contains(key))
    slot = 10 + int(shiftedDigits.indexOf(key));
  else if (mods == Qt::AltModifier && keypad && key >= Qt::Key_1 && key <= Qt::Key_6)
    slot = 10 + key - Qt::Key_1;
  if (slot < 0)
    return false;
  ShowAutoBackups(slot);
  return true;
}

// Must run before the page is switched, as it goes by the page still shown. The controls are
// stored into their slot and the slot forgotten; then the hold and the timer follow the stored
// values.
void TBuMainForm::LeaveAutoPage()
{
  if (FPages->currentWidget() != FAutoPage)
    return;
  FAutoPage->StoreAutoTask(FAutoPage->AutoTaskNr());
  FAutoPage->ForgetShownSlot();
  UpdateAutoFlags();
}

void TBuMainForm::ShowBackupPage()
{
  LeaveAutoPage();
  sbBackup->setChecked(true);
  // Every way here (tray, second start, page button) names the page.
  FMenu->pnTitle->setText(_("Data backups"));
  SetHelpContextItem(_("Data backups"), 0);
  FPages->setCurrentWidget(FBackupPage);
  FBackupPage->SelectCurrentTask();
}

void TBuMainForm::ShowAutoPage()
{
  // Opens the slot of the current task; a task without one leads to the first slot.
  ShowAutoBackups(qMax(FAutoTasks.IndexOf(FBackupPage->CurrentTask()), 0));
}

void TBuMainForm::ShowAutoBackups(int index)
{
  sbAuto->setChecked(true);
  FMenu->pnTitle->setText(_("Backup schedules"));
  SetHelpContextItem(_("Backup schedules"), 1);
  if (FPages->currentWidget() != FAutoPage) {
    FPages->setCurrentWidget(FAutoPage);
  } else {
    // Already on the page: the slot shown so far is stored before the controls are filled with
    // another. Coming from a different page there is nothing to store, as LeaveAutoPage has done
    // it.
    FAutoPage->StoreAutoTask(FAutoPage->AutoTaskNr());
  }
  FAutoPage->ShowAutoBackups(index);
}

void TBuMainForm::UpdateExitButton()
{
  const bool background = cbSysTray->isChecked();
  const QString hint = background ? _("Move Tarnwick to background") : _("Close Tarnwick");
  sbExit->setText(background ? _("Standby") : _("End"));
  sbExit->setToolTip(hint);
  sbExit->setIcon(ReadableIcon(this, background ? QStyle::SP_TitleBarMinButton : QStyle::SP_DialogCloseButton));
  // The caption changes between two words, so the width is measured again, with the same least
  // width as the page buttons.
  sbExit->setMinimumWidth(qMax(84, sbExit->sizeHint().width()));
  if (auto* quit = FMenu->pmMain->findChild<QAction*>(QStringLiteral("pmiQuit")))
    quit->setText(hint);
}

void TBuMainForm::changeEvent(QEvent* event)
{
  QMainWindow::changeEvent(event);
  // A style chosen while the window is open: the End glyph takes the new text colour.
  if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && sbExit && FMenu) {
    UpdateExitButton();
    for (QAbstractButton* b : {sbBackup, sbAuto, sbTools, sbScheduler})
      MarkPageButton(b, b->isChecked());
  }
}

// Saves first and then decides between tray and end, so the settings are on disk in both cases.
// Ignoring the event keeps the window alive; the tray icon is removed only when it really closes.
void TBuMainForm::closeEvent(QCloseEvent* event)
{
  // The run belongs to this window's event loop: it ends first.
  if (FBackupIsRunning) {
    event->ignore();
    return;
  }
  if (TRestoreDialog* restore = RestoreDialogInstance())
    restore->SaveToIni();
  if (TVerifyDialog* verify = VerifyDialogInstance())
    verify->SaveToIni();
  SaveSettings();
  CloseLogView();
  if (CloseIntoTray()) {
    event->ignore();
    return;
  }
  DeleteTrayIcon(this, TaskBarId);
  event->accept();
}

void TBuMainForm::FitMinimumToTexts()
{
  // The larger value counts for each direction: a layout that needs 820 by 400 gives a minimum of
  // 820 by 470.
  setMinimumSize(QSize(700, 470).expandedTo(layout()->minimumSize()));
}
