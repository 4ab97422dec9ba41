// The end side of the main window: the end actions of runs and of the
// tray menu, the end of the session or of the system, sleep and resume,
// and drives that come or go.
#include "backup/RunEnums.h"
#include "foundation/Interaction.h"
#include "foundation/ProgramState.h"
#include "foundation/ShutdownModes.h"
#include "main/forms/BuMainForm.h"

#include "editor/BackupForm.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "main/SessionEnd.h"
#include "main/SlotWait.h"
#include "main/forms/BackupPage.h"
#include "main/forms/StartScreen.h"
#include "platform/InterruptSignals.h"
#include "platform/LogindSignals.h"
#include "platform/MountWatch.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int BusyRetryMs = 200;

// A refused end action: the box where the runs show errors, and the log.
void ReportEndFailure(TInteraction interaction, const char* text, quint32 eventId, const QString& error)
{
  if (ShowsErrors(interaction))
    ErrorMessage(SafeFormat(_(text), {error}));
  const QString source = QStringLiteral("Tarnwick");
  if (IsEventSourceRegistered(source))
    WriteEventLogEntry(source, TnEvent::ErrorType, 1, eventId, {error});
}

void CloseTaskEditor()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<TBackupForm*>(w); editor && editor->isVisible())
      editor->close();
}

}  // namespace

int TBuMainForm::EditTaskAlone(const QString& taskFile)
{
  ReloadSettings();
  // The session's end (SIGTERM) closes the editor as its user would; a
  // question over it goes first.
  QTimer interrupt;
  interrupt.setInterval(100);
  connect(&interrupt, &QTimer::timeout, this, [&interrupt] {
    if (!InterruptRequested())
      return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !qobject_cast<TBackupForm*>(modal)) {
      modal->close();
      return;
    }
    interrupt.stop();
    CloseTaskEditor();
  });
  interrupt.start();
  if (taskFile.isEmpty())
    FBackupPage->NewTask();
  else
    FBackupPage->EditTask(taskFile, 0);
  interrupt.stop();
  SaveSettings();
  return 0;
}

void TBuMainForm::BuildEndHandling()
{
  tmResume = new QTimer(this);
  tmResume->setObjectName(QStringLiteral("tmResume"));
  tmResume->setSingleShot(true);
  connect(tmResume, &QTimer::timeout, this, &TBuMainForm::tmResumeTimer);

  TSessionEndHooks hooks;
  hooks.LogOffActive = [this] { return FAutoTasks.LogOffActive(); };
  hooks.RunLogoffTasks = [this] { return RunLogoffTasks(); };
  hooks.LockSession = LockSession;
  // The session end belongs to the window: a window gone ends the wait.
  hooks.Wait = [this](int seconds, std::function<void()> done) {
    AfterSeconds(seconds, [self = QPointer<TBuMainForm>(this), done = std::move(done)](bool) {
      if (self)
        done();
    });
  };
  hooks.ReleaseHold = [this] {
    if (FLogoffHold)
      FLogoffHold->Release();
  };
  FSessionEnd = std::make_unique<TSessionEnd>(std::move(hooks));

  FLogindSignals = new TLogindSignals(this);
  connect(FLogindSignals, &TLogindSignals::ShutdownStarting, this, [this](TShutdownKind kind) {
    SessionEnding(kind == TShutdownKind::Reboot     ? TSessionEndKind::Restart
                  : kind == TShutdownKind::PowerOff ? TSessionEndKind::PowerOff
                                                    : TSessionEndKind::SystemEnd);
  });
  connect(FLogindSignals, &TLogindSignals::SleepStarting, this, &TBuMainForm::SystemSleeps);
  connect(FLogindSignals, &TLogindSignals::Resumed, this, &TBuMainForm::SystemResumed);

  FMountWatch = new TMountWatch(this);
  connect(FMountWatch, &TMountWatch::MountsChanged, this, &TBuMainForm::DevicesChanged);
}

// ---------------------------------------------------------------- end actions

void TBuMainForm::PerformAction(TBuResult result)
{
  switch (result) {
    case TBuResult::brShutdown: DoEndProg(TDownMode::dmShutdown); break;
    case TBuResult::brLogOff: DoEndProg(TDownMode::dmLogOff); break;
    case TBuResult::brStandby: DoStandby(); break;
    case TBuResult::brHibernate: DoHibernate(); break;
    default: break;
  }
}

void TBuMainForm::DoEndProg(TDownMode mode)
{
  CloseTaskEditor();
  FDownTask = true;
  FLogOffMode = mode;
  SaveSettings();
  RunLogoffTasks();
  EndProgram();
}

void TBuMainForm::DoStandby()
{
  FSuspendMode = TSuspendMode::smStandby;
  ExecuteSuspend();
}

void TBuMainForm::DoHibernate()
{
  FSuspendMode = TSuspendMode::smHibernate;
  ExecuteSuspend();
}

void TBuMainForm::ExecuteSuspend()
{
  QString error;
  if (!PerformSuspendMode(FSuspendMode, &error))
    ReportEndFailure(FCmd.InterActiveMode, N_("Error on suspending system!\r\n%s"), TnEvent::SuspendFailed, error);
}

void TBuMainForm::ExecuteShutdown()
{
  if (IdleOffWaits(FLogOffMode))
    return;
  QString error;
  if (!PerformDownMode(FLogOffMode, &error))
    ReportEndFailure(FCmd.InterActiveMode, N_("Error on shutting down or logging off!\r\n%s"),
                     TnEvent::EndActionFailed, error);
}

TBuResult TBuMainForm::RunLogoffTasks()
{
  // The schedule timer and the tray wait while the runs serve events.
  const bool wasRunning = FBackupIsRunning;
  FBackupIsRunning = true;
  TBuResult result = TBuResult::brOK;
  ::RunLogoffSlots(FAutoTasks, SlotHooks(false), FSettings.IniName, &result);
  FBackupIsRunning = wasRunning;
  UpdateErrorStatus();
  return result;
}

bool TBuMainForm::BackupThenEnd(TDownMode mode)
{
  FLogOffMode = mode;
  SaveSettings();
  FDownTask = RunLogoffTasks() != TBuResult::brError;
  return FDownTask;
}

bool TBuMainForm::BackupThenSuspend(TSuspendMode mode)
{
  FSuspendMode = mode;
  SaveSettings();
  // Like the other items with backup: after a failed backup the computer
  // stays on, so that the user sees what went wrong.
  if (RunLogoffTasks() == TBuResult::brError)
    return false;
  ExecuteSuspend();
  return true;
}

void TBuMainForm::ShutdownWithoutBackup()
{
  EndWithoutBackup(TDownMode::dmPowerOff);
}

void TBuMainForm::LogoffWithoutBackup()
{
  EndWithoutBackup(TDownMode::dmLogOff);
}

void TBuMainForm::EndWithoutBackup(TDownMode mode)
{
  CloseTaskEditor();
  FDownTask = true;
  FLogOffMode = mode;
  EndProgram();
}

void TBuMainForm::EndProgram()
{
  tmStart->stop();
  FSplash.reset();
  // A run in progress refuses the close; the program then goes on. Quitting
  // ends the program whatever "Keep running in background" says.
  FEndingProgram = true;
  const bool closed = close();
  FEndingProgram = false;
  if (closed)
    QuitApplication();
}

void TBuMainForm::RunEndMenuItem(TEndMenuItem item)
{
  // The runs belong to this window's event loop: an item waits for them.
  if (FBackupIsRunning)
    return;
  const auto endAfterBackup = [this](TDownMode mode) {
    if (BackupThenEnd(mode))
      EndProgram();
  };
  switch (item) {
    case TEndMenuItem::StandbyWithBackup: BackupThenSuspend(TSuspendMode::smStandby); break;
    case TEndMenuItem::StandbyWithoutBackup: DoStandby(); break;
    case TEndMenuItem::ShutdownWithBackup: endAfterBackup(TDownMode::dmShutdown); break;
    case TEndMenuItem::ShutdownWithBackupThenHybrid: endAfterBackup(TDownMode::dmHybrid); break;
    case TEndMenuItem::ShutdownWithBackupThenRestart: endAfterBackup(TDownMode::dmRestart); break;
    case TEndMenuItem::ShutdownWithoutBackup: ShutdownWithoutBackup(); break;
    case TEndMenuItem::ShutdownAllowHybrid: EndWithoutBackup(TDownMode::dmHybrid); break;
    case TEndMenuItem::ShutdownAndRestart: EndWithoutBackup(TDownMode::dmRestart); break;
    case TEndMenuItem::LogoffWithBackup: endAfterBackup(TDownMode::dmLogOff); break;
    case TEndMenuItem::LogoffWithoutBackup: LogoffWithoutBackup(); break;
    case TEndMenuItem::QuitProgram: EndProgram(); break;
  }
}

// ---------------------------------------------------------------- end of the session

void TBuMainForm::SessionEnding(TSessionEndKind kind)
{
  if (FSessionEnd->Query(kind, TnSettings.ShutdownSettings)) {
    // The system tells of its end before it stops the program (SIGTERM).
    if (kind == TSessionEndKind::Logoff)
      EndProgram();
    return;
  }
  if (FSessionEnd->IdleBackup())
    QTimer::singleShot(0, this, &TBuMainForm::ContinueSessionEnd);
}

void TBuMainForm::ContinueSessionEnd()
{
  if (!FSessionEnd->IdleBackup())
    return;
  // A run of the window ends first; its window must not be closed under it.
  if (FBackupIsRunning) {
    QTimer::singleShot(BusyRetryMs, this, &TBuMainForm::ContinueSessionEnd);
    return;
  }
  FLogoffDone = true;
  tmSchedule->stop();
  CloseWindowsForSessionEnd();
  QPointer<TBuMainForm> self(this);
  FSessionEnd->Continue(TnSettings.ShutdownSettings, [self](TBuResult) {
    if (self)
      self->EndProgram();
  });
}

void TBuMainForm::CloseWindowsForSessionEnd()
{
  if (QWidget* active = QApplication::activeModalWidget(); active && active != this)
    active->close();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible())
      w->close();
  // The main window only hides: the backups and the end are still to come.
  hide();
}

// ---------------------------------------------------------------- sleep, resume, drives

void TBuMainForm::SystemSleeps()
{
  tmSchedule->stop();
  tmResume->stop();
}

void TBuMainForm::SystemResumed()
{
  tmResume->setInterval(TnSettings.StartSettings.StartupDelay * 1000);
  tmResume->start();
}

void TBuMainForm::tmResumeTimer()
{
  tmResume->stop();
  if (FAutoTasks.WaitActive())
    tmSchedule->start();
  if (CheckUpdateAfterResume)
    CheckUpdateAfterResume();
}

void TBuMainForm::DevicesChanged()
{
  if (isVisible())
    FBackupPage->ShowSelectedSummary();
}
