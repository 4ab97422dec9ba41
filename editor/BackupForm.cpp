#include "editor/BackupForm.h"

#include "backup/BackupStart.h"
#include "backup/JobResult.h"
#include "backup/RunOptions.h"
#include "backup/SelectionScan.h"
#include "backup/TaskEnums.h"
#include "backup/forms/LogViewer.h"
#include "backup/forms/QueuedRunObserver.h"
#include "backup/forms/ProgressWindow.h"
#include "editor/DesktopIconDlg.h"
#include "editor/DestinationPanel.h"
#include "editor/NewTaskWizard.h"
#include "editor/TaskCommandPanel.h"
#include "editor/pages/SelectionScanner.h"
#include "editor/pages/TaskPage.h"
#include "foundation/HistoryList.h"
#include "foundation/Interaction.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "ui/ProgWinUtils.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <utility>


TBackupForm::TBackupForm(QWidget* parent) : QDialog(parent), FTaskList(std::make_unique<THistoryList>())
{
  FTaskList->SetMaxLen(25);
  CreateControls();
  ChooseTaskFile = [this](const QString& title, const QString& dir, bool save) {
    return ChooseBackupTaskFile(this, title, dir, save);
  };
  ChooseDir = [](const QString& title, const QString& start) {
    QString dir = start;
    return ChooseDirectory(title, true, true, DocFolder, dir) ? dir : QString();
  };
  InstallDefaultPrompts();
  ConnectControls();
  CreateScheduleCommands();
  CreateSourceCommands();
  NewEmptyTask();
}

TBackupForm::~TBackupForm() = default;

void TBackupForm::AddTaskPage(TTaskPage* page)
{
  FPages.append(page);
  // A page may change what other controls depend on (synchronisation, sizes).
  connect(page, &TTaskPage::TaskChanged, this, [this] {
    MarkChanged();
    UpdateOptionControls();
    UpdateTaskCaption();
    // The log pages change the mode the link names.
    UpdateLogLink();
  });
}

void TBackupForm::MarkChanged()
{
  if (!FUpdateBusy)
    SetEditStatus(TEditStatus::esChanged);
}

void TBackupForm::SetEditStatus(TEditStatus status)
{
  FEditStatus = status;
  FCommands->SetCommandEnabled(TTaskCommand::Save, status != TEditStatus::esSaved);
  emit EditStatusChanged(status);
}

QString TBackupForm::EditBackupTask(const QString& taskName, int pageIndex)
{
  FTask.ActTaskName = taskName;
  FTaskList->AddString(taskName);
  FShowPageIndex = pageIndex;
  if (isVisible())
    close();
  InitTask();
  pcMain->setCurrentIndex(qBound(0, FShowPageIndex, pcMain->count() - 1));
  exec();
  return QFileInfo::exists(FTask.ActTaskName) ? FTask.ActTaskName : QString();
}

QString TBackupForm::NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar)
{
  if (CreateNewTask(dir, ftp, ftpPar) == TWizardResult::Cancelled)
    return QString();
  exec();
  return QFileInfo::exists(FTask.ActTaskName) ? FTask.ActTaskName : QString();
}

// The answers stay in the editor, unsaved, rather than being lost.
void TBackupForm::RefuseWizardTask(const TWizardAnswers& answers, const TWizardTaskResult& written)
{
  ErrorMessage(written.Check.Ok() ? written.File.Error : written.Check.Message);
  const QStringList history = FTask.DestHistory;
  NewEmptyTask();
  ApplyWizardAnswers(answers, FTask);
  FTask.DestHistory = history;
  ShowTaskInControls();
  SetEditStatus(TEditStatus::esChanged);
}

int TBackupForm::CreateNewTask(const QString& dir, bool ftp, const TFtpParams& ftpPar)
{
  TWizardAnswers answers;
  answers.TargetDir = dir;
  answers.FtpTarget = ftp;
  answers.FtpSettings = ftpPar;
  // The main window owns the automatic-backup slots; it offers the free one.
  TWizardServices services;
  services.GetFreeAutoTask = GetFreeAutoTask;
  services.EditFtpSettings = [this](TFtpParams& par) { return EditFtpParams(par); };
  services.SelectSaveName = [this](QString& name) { return SelectSaveName(name); };
  const int result =
      TnSettings.OtherSettings.UseWizard ? ExecuteWizardDialog(answers, services) : TWizardResult::Configure;
  if (result == TWizardResult::Done) {
    auto made = std::make_shared<TBackupTask>();
    const TWizardTaskResult checked = PrepareWizardTask(answers, *made, DefaultTaskFileEnv());
    if (!checked.Ok()) {
      RefuseWizardTask(answers, checked);
      return result;
    }
    // Counted on the scanner's thread; the file is written when the counts
    // are in (or, cancelled, with unknown counts that a reader counts).
    CountEntries(*made, EntriesToScan(*made, false), [this, answers, made](bool) {
      TWizardTaskResult written;
      written.File = WriteWizardTaskFile(answers, *made, DefaultTaskFileEnv());
      if (!written.Ok()) {
        RefuseWizardTask(answers, written);
        return;
      }
      // The file as written, shown as a new task with the counts just made
      // (the file keeps no type lists and no count of all files).
      if (OpenTask(answers.NewTaskName, false)) {
        TakeWizardCounts(*made);
        SetEditStatus(TEditStatus::esNew);
      }
      if (answers.AutoNr >= 0 && SetAutoTask)
        SetAutoTask(answers);
    });
  } else if (result == TWizardResult::Configure) {
    NewEmptyTask();
    FTask.BuFtp = answers.FtpTarget;
    if (answers.FtpTarget)
      FTask.FtpPar = answers.FtpSettings;
    else
      FTask.Destination = answers.TargetDir;
    ShowTaskInControls();
    SetEditStatus(TEditStatus::esNew);
  }
  return result;
}

void TBackupForm::TakeWizardCounts(const TBackupTask& made)
{
  for (int i = 0; i < FTask.Entries.Count() && i < made.Entries.Count(); ++i) {
    const TExtensionList& counted = made.Entries[i];
    if (counted.VPath == FTask.Entries[i].VPath && !counted.DoUpdate)
      TakeScanCounts(counted, FTask.Entries[i]);
  }
  ShowSelectedEntry();
}

void TBackupForm::closeEvent(QCloseEvent* event)
{
  // A run of the editor ends by its own window, not by the editor's.
  if (RunActive() || AskSaveTask() == 2) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TBackupForm::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  InitWindow(true);
  FUseDefault = false;
  FLastIndex = -1;
}

void TBackupForm::done(int result)
{
  if (RunActive())
    return;
  // A count in progress ends with the window; what waited for it (the
  // wizard's task file) goes on at once, without the counts.
  if (Counting()) {
    FScanner->Cancel();
    if (std::function<void(bool)> then = std::exchange(FScanThen, {}))
      then(false);
    FScanner->Cancel();
  }
  FScanStatus->hide();
  // Accept, reject and close all end here while the window is still visible.
  StoreLayout();
  QDialog::done(result);
}

void TBackupForm::dragEnterEvent(QDragEnterEvent* event)
{
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TBackupForm::dropEvent(QDropEvent* event)
{
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile())
      names << url.toLocalFile();
  raise();
  activateWindow();
  DropFiles(names);
  event->acceptProposedAction();
}

void TBackupForm::DropFiles(const QStringList& names)
{
  QStringList files;
  for (const QString& name : names) {
    const QFileInfo info(name);
    if (info.isDir() && !info.isSymLink())
      AddDirEntry(name, TSubDirMode::sdmNormal);
    else if (info.isFile())
      files << name;
  }
  if (!files.isEmpty())
    AddFileEntries(files);
}

void TBackupForm::ConnectControls()
{
  connect(FCommands, &TTaskCommandPanel::CommandChosen, this, &TBackupForm::RunCommand);
  connect(FDest, &TDestinationPanel::CommandChosen, this, &TBackupForm::RunDestCommand);
  FTaskList->OnAutoItemClick = [this](THistoryMenu*, const QString& name) { LoadFromListClick(name); };
  FCommands->RecentTasks = [this] { return FTaskList->Texts(); };
  connect(FCommands, &TTaskCommandPanel::RecentTaskChosen, this, &TBackupForm::LoadFromListClick);
  pmMain->addAction(_("New ..."), this, [this] { FCommands->Run(TTaskCommand::New); });
  pmMain->addAction(_("New for Thunderbird ..."), this, &TBackupForm::TbTaskItemClick)
      ->setObjectName(QStringLiteral("TbTaskItem"));
  pmMain->addAction(_("Open ..."), this, [this] { FCommands->Run(TTaskCommand::Open); });
  pmMain->addAction(_("Open from task directory ..."), this, [this] {
    if (AskSaveTask() == 2)
      return;
    const QString name = ChooseTaskFile(_("Select backup task"), TaskDir(), false);
    if (!name.isEmpty())
      OpenTask(name, false);
  })->setObjectName(QStringLiteral("OpenDefaultItem"));
  pmMain->addAction(_("Save"), this, [this] { FCommands->Run(TTaskCommand::Save); });
  pmMain->addAction(_("Save as ..."), this, [this] { FCommands->Run(TTaskCommand::SaveAs); });
  pmMain->addSeparator();
  pmMain->addAction(_("Import ..."), this, [this] {
    const QString name = ChooseTaskFile(_("Import directories from other task"),
                                        QFileInfo(FTask.ActTaskName).path(), false);
    if (!name.isEmpty())
      ImportTask(name);
  });
  pmMain->addAction(_("Export ..."), this, &TBackupForm::ExportItemClick)->setObjectName(QStringLiteral("itmExport"));
  pmMain->addAction(_("Reset count ..."), this, [this] {
    if (ConfirmMessage(_("Reset backup version count?")))
      FTask.BackupCount = 1;
  });
  pmMain->addSeparator();
  QAction* defaultSize = pmMain->addAction(_("Set default window size"), this, [this] {
    SetDefaultSize();
    InitWindow(false);
  });
  defaultSize->setObjectName(QStringLiteral("itmDefaultSize"));
  BindSettingsBoxes();
  ConnectSettingsControls();
  ConnectOptionControls();
}

void TBackupForm::RunCommand(TTaskCommand command)
{
  switch (command) {
  case TTaskCommand::New:
    NewTaskClick();
    break;
  case TTaskCommand::Open: {
    if (AskSaveTask() == 2)
      return;
    const QString dir = QFileInfo::exists(FTask.ActTaskName) ? QFileInfo(FTask.ActTaskName).path() : TaskDir();
    const QString name = ChooseTaskFile(_("Select backup task"), dir, false);
    if (!name.isEmpty())
      OpenTask(name, false);
    break;
  }
  case TTaskCommand::Save:
    SaveTaskItemClick();
    break;
  case TTaskCommand::SaveAs:
    SaveTaskAs(true);
    break;
  case TTaskCommand::TimeSchedule:
    sbAutoClick();
    break;
  case TTaskCommand::Scheduler:
    sbSchedulerClick();
    break;
  case TTaskCommand::Shortcut:
    // The shortcut of the task as it is saved.
    if (TaskIsSaved())
      CreateShortcut(FTask.ActTaskName, QString(), ShortcutProgram);
    break;
  case TTaskCommand::ShowLog:
    ProtViewClick();
    break;
  case TTaskCommand::Close:
    close();
    break;
  }
}

void TBackupForm::StartBtnClick()
{
  if (RunActive())
    return;
  FTask.Destination = FDest->Destination();
  if (!ValidateTask(_("Do you really want to execute this task?")))
    return;
  if (FTask.ActTaskName.isEmpty()) {
    const TModalResult answer =
        ConfirmYesNoMessageAt(MainFormCenter, _("Save new backup task?"), TMsgDlgBtn::mbNo, TDefaultMonitor::dmActiveForm);
    if (answer == TModalResult::mrCancel)
      return;
    if (answer == TModalResult::mrYes)
      SaveTaskAs(false);
  }
  // The run goes on its own thread with its progress window while the
  // editor's Start returns. The editor is modal, so a window of its own
  // would be blocked by it: the progress window is the editor's and modal
  // in its turn, which also keeps it above the editor. The run works on a
  // copy of the task taken now, which the editor takes back at its end.
  FRunWindow = std::make_unique<TProgressWindow>(this);
  FRunWindow->setWindowModality(Qt::ApplicationModal);
  FRunWindow->LoadFromIni(IniName);
  FRunWindow->SetLogViewer([this](const QString& logFile) { ShowLog(logFile); });
  auto task = std::make_shared<TBackupTask>(FTask);
  const QString taskFile = FTask.ActTaskName;
  FRun = std::make_unique<TWindowedJob>(
      *FRunWindow,
      [task, taskFile](TRunObserver& observer) {
        TBackupRunOptions options;
        options.Interaction = TInteraction::iaPrompt;
        return StartDirectBackup(*task, taskFile, options, observer);
      },
      [this, task](const TJobResult&) {
        RunEnded(*task);
        // The run's thread and window end after this call has returned.
        QMetaObject::invokeMethod(this, [this] {
          FRun.reset();
          FRunWindow.reset();
          emit RunFinished();
        }, Qt::QueuedConnection);
      });
}

bool TBackupForm::RunActive() const
{
  return FRun != nullptr;
}

void TBackupForm::RunEnded(const TBackupTask& task)
{
  // The run wrote its counters into the file and into its task alike.
  FTask = task;
  if (FTask.ActTaskName == FRunCountersFile && !ReadRunCounters(FTask.ActTaskName, FRunCounters))
    KeepRunCounters(FTask.ActTaskName);
  ShowTaskInControls();
}

void TBackupForm::ProtViewClick()
{
  if ((FTask.TaskProtMode & 3) == 0
      && ConfirmMessage(_("Logging is disabled for opened task!\r\nChange settings?"))) {
    FTask.TaskProtMode |= 1;
    if (EditTaskLog)
      EditTaskLog(FTask.TaskProtMode, FTask.TaskLogName);
    MarkChanged();
    UpdateSettingsView();
  }
  ShowLog(FTask.LastLogFile.isEmpty() ? FLastLogFile : FTask.LastLogFile);
}

void TBackupForm::ShowLog(const QString& logFile)
{
  if (!FLogViewer)
    FLogViewer = std::make_unique<TLogViewer>();
  FLogViewer->DefaultLogFile = DefLogName;
  FLogViewer->LastLogFile = logFile;
  FLogViewer->EditorVisible = isVisible();
  FLogViewer->ProtView(false, true);
}
