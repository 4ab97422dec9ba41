/*
 * Finds, shows, runs and changes tasks in the folder of a scheduler connection that the caller
 * supplies. The methods that take a task index go through TaskAt, which checks connection, folder
 * and range at once, so a stale or zero index ends in an empty result, no action or mrCancel.
 * Deleting a trigger is the one change that needs two steps, editing the definition and
 * registering it again. The free functions at the end turn scheduler codes into texts for the
 * user.
 */
#include "scheduling/SchedTaskLookup.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"
#include "scheduling/TaskScheduler.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The registered task at a 1-based folder position, or nullptr.
TRegisteredTask* TaskAt(const TTaskScheduler* scheduler, int index)
{
  TTaskFolder* folder = scheduler ? scheduler->TaskFolder() : nullptr;
  // Index 0, the "none" of GetUserTask, is refused here, so its result can be passed on unchecked.
  if (!folder || index < 1 || index > folder->TaskCount())
    return nullptr;
  return folder->Tasks(index - 1);
}

}  // namespace

int TSchedTaskLookup::GetUserTask(TTnAction kind, const QString& userId) const
{
  TTaskFolder* folder = FTaskSchedule ? FTaskSchedule->TaskFolder() : nullptr;
  if (!folder)
    return 0;
  // For the word "Backup" and the id "Home" this looks for "Backup-Home", and "backup-home"
  // matches as well.
  const QString wanted = TnActionUserWord(kind) + u'-' + userId;
  for (int i = 0; i < folder->TaskCount(); ++i)
    if (folder->Tasks(i)->Definition()->UserData().compare(wanted, Qt::CaseInsensitive) == 0)
      return i + 1;
  return 0;
}

int TSchedTaskLookup::GetActiveTasks(const QString& filter, QList<TActiveTask>& list) const
{
  // Cleared before the connection is tested, so the caller never sees entries of an earlier call.
  list.clear();
  TTaskFolder* folder = FTaskSchedule ? FTaskSchedule->TaskFolder() : nullptr;
  if (!folder)
    return 0;
  // FolderIndex is the bare position from 0; GetStatus, RunTask and the other index methods expect
  // it plus 1.
  for (int i = 0; i < folder->TaskCount(); ++i)
    if (folder->Tasks(i)->IndexOfApp(filter) >= 0)
      list << TActiveTask{folder->Tasks(i)->TaskName(), i};
  return 0;
}

QString TSchedTaskLookup::GetStatus(int index) const
{
  const TRegisteredTask* task = TaskAt(FTaskSchedule, index);
  if (!task)
    return QString();
  return _("Status") + QStringLiteral(": ") + task->StatusAsString() + kCrLf + _("Last run time") +
         QStringLiteral(": ") + task->LastRunTimeAsString() + kCrLf + _("Next run time") + QStringLiteral(": ") +
         task->NextRunTimeAsString();
}

void TSchedTaskLookup::RunTask(int index) const
{
  if (TRegisteredTask* task = TaskAt(FTaskSchedule, index))
    task->Run();
}

void TSchedTaskLookup::DeleteTask(int index) const
{
  TRegisteredTask* task = TaskAt(FTaskSchedule, index);
  if (!task)
    return;
  TTaskFolder* folder = FTaskSchedule->TaskFolder();
  if (!folder->DeleteTask(task->TaskName()))
    ErrorMessage(folder->ErrorMessage());
}

TModalResult TSchedTaskLookup::DeleteTrigger(int index, int triggerIndex) const
{
  TRegisteredTask* task = TaskAt(FTaskSchedule, index);
  if (!task)
    return TModalResult::mrCancel;
  TScheduledTask* definition = task->Definition();
  // Trigger indexes start at 0, while the message counts from 1 as a user would.
  if (!definition->DeleteTrigger(triggerIndex)) {
    ErrorMessage(SafeFormat(_("Error deleting schedule %u"), {triggerIndex + 1}));
    return TModalResult::mrCancel;
  }
  // Tasks run as the user whose store holds them: there is no password to ask for.
  TTaskFolder* folder = FTaskSchedule->TaskFolder();
  // Until this succeeds the trigger is gone from the definition in memory only. Registering under
  // the same name and account is what makes the removal last.
  if (folder->RegisterTask(task->TaskName(), *definition, definition->UserId(), QString()) >= 0)
    return TModalResult::mrOk;
  // Code and text are fetched before Refresh, so that the messages report the failed registration
  // whatever Refresh does to the folder's error state. Neither task nor definition is used after
  // it.
  const quint32 code = folder->ErrorCode();
  const QString message = folder->ErrorMessage();
  folder->Refresh();
  if (IsAccountError(code)) {
    ErrorMessage(SystemErrorText(qint32(code)) + kCrLf + _("Could not create or modify scheduled task!"));
    return TModalResult::mrRetry;
  }
  ErrorMessage(SystemErrorText(qint32(code)) + QStringLiteral(" - \"") + message + u'"');
  return TModalResult::mrCancel;
}

bool IsAccountError(quint32 code)
{
  // Codes may arrive wrapped in an HRESULT: 0x8007052E has the low half 0x052E, which is 1326 and
  // matches, while 0x80070005 leaves 5 and does not.
  const quint32 low = code & 0xFFFF;
  return low >= 1326 && low <= 1332;
}

QString GetSchedulerErrorText(qint32 code)
{
  if (code == SchedResult::NotAvailable)
    return _("The task scheduler is not available on this system");
  return SafeFormat(_("Error on connecting to the task scheduler:\r\n%s"), {SystemErrorText(code)});
}

QString SchedulerTimerNotice()
{
  return TTaskScheduler::TimersActive() ? QString() : GetSchedulerStatusText(SchedResult::TimersInactive);
}

QString GetSchedulerStatusText(qint32 code)
{
  // Tested before the sign, because this code has its own text and must not be reported as a
  // failed connection. Of the rest, negative codes are failures and the others need no words.
  if (code == SchedResult::TimersInactive)
    return _("Scheduled tasks are stored, but will not start by themselves: no service manager of the user "
             "(systemd --user) runs. A desktop session starts one; \"loginctl enable-linger\" keeps one running.");
  return code < 0 ? GetSchedulerErrorText(code) : QString();
}
