#include "scheduling/WinTaskDefinition.h"

#include "foundation/Translation.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskXml.h"
#include "transfer/WorkerThread.h"

namespace {

constexpr qint64 SecondsPerHour = 3600;

// The path ends with filter as a whole name: "/usr/bin/tarnwick" runs
// "tarnwick", "/usr/bin/nottarnwick" does not.
bool EndsWithName(const QString& path, const QString& filter)
{
  if (filter.isEmpty() || !path.endsWith(filter, Qt::CaseInsensitive))
    return false;
  const qsizetype before = path.size() - filter.size() - 1;
  return before < 0 || path[before] == u'/' || path[before] == u'\\' || filter.startsWith(u'/');
}

}  // namespace

// ---------------------------------------------------------------- idle

qint64 TWinTaskIdleSettings::IdleDuration() const { return IsoDurationToSeconds(Idle().Duration); }
void TWinTaskIdleSettings::SetIdleDuration(qint64 value) { Idle().Duration = SecondsToIsoDuration(value); }
qint64 TWinTaskIdleSettings::WaitTimeout() const { return IsoDurationToSeconds(Idle().WaitTimeout); }
void TWinTaskIdleSettings::SetWaitTimeout(qint64 value) { Idle().WaitTimeout = SecondsToIsoDuration(value); }

// ---------------------------------------------------------------- settings

TWinTaskSettings::TWinTaskSettings(std::shared_ptr<TTaskDefinitionData> definition)
    : pDefinition(definition), FIdleSettings(definition)
{
}

TWinTaskCompatibility TWinTaskSettings::Compatibility() const
{
  const int n = S().Compatibility;
  return n >= 0 && n <= 3 ? TWinTaskCompatibility(n) : TWinTaskCompatibility::tcWin10;
}

void TWinTaskSettings::SetCompatibility(TWinTaskCompatibility value)
{
  S().Compatibility = int(value);
}

int TWinTaskSettings::DeleteExpiredTaskAfter() const
{
  const QString& text = S().DeleteExpiredTaskAfter;
  if (text.isEmpty())
    return -1;
  return int(qMin<qint64>(IsoDurationToSeconds(text) / SecondsPerHour, 0x7FFFFFFF));
}

void TWinTaskSettings::SetDeleteExpiredTaskAfter(int hours)
{
  if (hours < 0)
    S().DeleteExpiredTaskAfter.clear();
  else if (hours == 0)
    S().DeleteExpiredTaskAfter = QStringLiteral("PT0S");
  else
    S().DeleteExpiredTaskAfter = SecondsToIsoDuration(hours * SecondsPerHour);
}

qint64 TWinTaskSettings::ExecutionTimeLimit() const
{
  return IsoDurationToSeconds(S().ExecutionTimeLimit) / SecondsPerHour;
}

void TWinTaskSettings::SetExecutionTimeLimit(qint64 hours)
{
  S().ExecutionTimeLimit = SecondsToIsoDuration(hours * SecondsPerHour);
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const
{
  const int n = S().MultipleInstances;
  return n >= 1 && n <= 3 ? TMultipleInstances(n) : TMultipleInstances::miParallel;
}

TThreadPriority TWinTaskSettings::Priority() const
{
  switch (S().Priority) {
    case 0: return TThreadPriority::tpTimeCritical;
    case 1: return TThreadPriority::tpHighest;
    case 2:
    case 3: return TThreadPriority::tpHigher;
    case 7:
    case 8: return TThreadPriority::tpLower;
    case 9: return TThreadPriority::tpLowest;
    case 10: return TThreadPriority::tpIdle;
    default: return TThreadPriority::tpNormal;
  }
}

void TWinTaskSettings::SetPriority(TThreadPriority value)
{
  switch (value) {
    case TThreadPriority::tpTimeCritical: S().Priority = 0; break;
    case TThreadPriority::tpHighest: S().Priority = 1; break;
    case TThreadPriority::tpHigher: S().Priority = 3; break;
    case TThreadPriority::tpLower: S().Priority = 7; break;
    case TThreadPriority::tpLowest: S().Priority = 9; break;
    case TThreadPriority::tpIdle: S().Priority = 10; break;
    default: S().Priority = 5; break;
  }
}

qint64 TWinTaskSettings::RestartInterval() const
{
  return IsoDurationToSeconds(S().RestartInterval) / 60;
}

void TWinTaskSettings::SetRestartInterval(qint64 minutes)
{
  S().RestartInterval = SecondsToIsoDuration(minutes * 60);
}

// ---------------------------------------------------------------- task

TWinTask::TWinTask(std::shared_ptr<TTaskDefinitionData> definition)
    : pDefinition(std::move(definition)), FActions(this), FTriggers(this), FSettings(pDefinition)
{
}

TDateTime TWinTask::Date() const
{
  return IsoTextToDateTime(pDefinition->RegistrationInfo.Date);
}

void TWinTask::SetDate(TDateTime value)
{
  pDefinition->RegistrationInfo.Date = DateTimeToIsoText(value, false);
}

QString TWinTask::DateAsString() const
{
  return TaskDateTimeToStr(Date());
}

TLogonType TWinTask::LogonType() const
{
  const int n = pDefinition->Principal.LogonType;
  return n >= 1 && n <= 6 ? TLogonType(n) : TLogonType::ltNone;
}

QString TWinTask::CompatibilityAsString() const
{
  switch (FSettings.Compatibility()) {
    case TWinTaskCompatibility::tcAT: return _("deprecated");
    case TWinTaskCompatibility::tcXP: return _("Windows XP");
    case TWinTaskCompatibility::tcVista: return _("Windows Vista");
    case TWinTaskCompatibility::tcWin7: return _("Windows 7");
    default: return _("Windows 10");
  }
}

QString TWinTask::XmlText() const
{
  return TaskDefinitionToXml(*pDefinition);
}

void TWinTask::SetXmlText(const QString& value)
{
  *pDefinition = TaskDefinitionFromXml(value);
  Refresh();
}

void TWinTask::Refresh()
{
  FTriggers.Clear();
  for (const auto& t : pDefinition->Triggers)
    FTriggers.Add(t);
  FActions.Clear();
  for (const auto& a : pDefinition->Actions)
    FActions.Add(a);
}

TWinTaskAction* TWinTask::NewAction(TWinTaskActionType actionType)
{
  TWinTaskAction* action = FActions.New(actionType);
  FSelectedAction = FActions.Count() - 1;
  return action;
}

bool TWinTask::DeleteAction(int index)
{
  if (index < 0 || index >= ActionCount())
    return true;
  try {
    FActions.Remove(index);
    return true;
  } catch (const ETaskSchedulerError&) {
    return false;
  }
}

TWinTaskTrigger* TWinTask::NewTrigger(TWinTaskTriggerType triggerType)
{
  TWinTaskTrigger* trigger = FTriggers.New(triggerType);
  trigger->SetToDefault(UserId());
  return trigger;
}

bool TWinTask::DeleteTrigger(int index)
{
  if (index < 0 || index >= TriggerCount())
    return true;
  try {
    FTriggers.Remove(index);
    return true;
  } catch (const ETaskSchedulerError&) {
    return false;
  }
}

int TWinTask::IndexOfApp(const QString& appFilter)
{
  FSelectedAction = -1;
  for (int i = 0; i < ActionCount(); ++i) {
    const TWinTaskAction* action = Actions(i);
    if (action->TaskAction()->Type == ActionKind::Exec && EndsWithName(action->Path(), appFilter)) {
      FSelectedAction = i;
      break;
    }
  }
  return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int fromIndex)
{
  FSelectedAction = -1;
  for (int i = qMax(0, fromIndex); i < ActionCount(); ++i)
    if (Actions(i)->TaskAction()->Type == ActionKind::Exec) {
      FSelectedAction = i;
      break;
    }
  return FSelectedAction;
}

TWinTaskCompatibility GetSystemCompatibility()
{
  return TWinTaskCompatibility::tcWin10;
}
