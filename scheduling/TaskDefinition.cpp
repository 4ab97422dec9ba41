/*
 * Translates the texts and numbers of a shared TTaskDefinitionData into hours, minutes, enums and
 * dates, and back. The task, its settings and its idle settings hold the same data object, so a
 * change through one shows in the others at once. The trigger and action lists are separate: they
 * start empty and hold the definition's objects only after Refresh, which SetXmlText calls itself.
 * Adding or searching for an action also moves the selected action, one index that these methods
 * share.
 */
#include "scheduling/TaskDefinition.h"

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
  // Index of the character in front of the match. For "/usr/bin/tarnwick" and "tarnwick" it is 17
  // - 8 - 1 = 8, the last slash; for "/usr/bin/nottarnwick" it is 11, a letter, so there is no
  // match. It is -1 when the filter is the whole path.
  const qsizetype before = path.size() - filter.size() - 1;
  return before < 0 || path[before] == u'/' || path[before] == u'\\' || filter.startsWith(u'/');
}

}  // namespace

// ---------------------------------------------------------------- idle

qint64 TTaskIdleSettings::IdleDuration() const { return IsoDurationToSeconds(Idle().Duration); }
void TTaskIdleSettings::SetIdleDuration(qint64 value) { Idle().Duration = SecondsToIsoDuration(value); }
qint64 TTaskIdleSettings::WaitTimeout() const { return IsoDurationToSeconds(Idle().WaitTimeout); }
void TTaskIdleSettings::SetWaitTimeout(qint64 value) { Idle().WaitTimeout = SecondsToIsoDuration(value); }

// ---------------------------------------------------------------- settings

TTaskSettings::TTaskSettings(std::shared_ptr<TTaskDefinitionData> definition)
    : pDefinition(definition), FIdleSettings(definition)
{
}

TTaskCompatibility TTaskSettings::Compatibility() const
{
  // A number outside 0 to 3, such as the default 4, reads as tcWin10; reading leaves the stored
  // number alone.
  const int n = S().Compatibility;
  return n >= 0 && n <= 3 ? TTaskCompatibility(n) : TTaskCompatibility::tcWin10;
}

void TTaskSettings::SetCompatibility(TTaskCompatibility value)
{
  S().Compatibility = int(value);
}

int TTaskSettings::DeleteExpiredTaskAfter() const
{
  const QString& text = S().DeleteExpiredTaskAfter;
  if (text.isEmpty())
    return -1;
  // Whole hours, rounded down: "PT90M" gives 5400 / 3600 = 1. The cap keeps a huge duration from
  // overflowing int.
  return int(qMin<qint64>(IsoDurationToSeconds(text) / SecondsPerHour, 0x7FFFFFFF));
}

void TTaskSettings::SetDeleteExpiredTaskAfter(int hours)
{
  // SecondsToIsoDuration returns an empty text for 0, which would read back as -1, so 0 hours
  // needs a text of its own. 30 hours become 108000 seconds, "P1DT6H", and read back as 30.
  if (hours < 0)
    S().DeleteExpiredTaskAfter.clear();
  else if (hours == 0)
    S().DeleteExpiredTaskAfter = QStringLiteral("PT0S");
  else
    S().DeleteExpiredTaskAfter = SecondsToIsoDuration(hours * SecondsPerHour);
}

qint64 TTaskSettings::ExecutionTimeLimit() const
{
  return IsoDurationToSeconds(S().ExecutionTimeLimit) / SecondsPerHour;
}

void TTaskSettings::SetExecutionTimeLimit(qint64 hours)
{
  // 0 or less stores an empty text, which reads back as 0.
  S().ExecutionTimeLimit = SecondsToIsoDuration(hours * SecondsPerHour);
}

TMultipleInstances TTaskSettings::MultipleInstances() const
{
  const int n = S().MultipleInstances;
  return n >= 1 && n <= 3 ? TMultipleInstances(n) : TMultipleInstances::miParallel;
}

TThreadPriority TTaskSettings::Priority() const
{
  // Neighbouring numbers share a level: 2 with 3, and 7 with 8. 4 to 6 and anything out of range
  // read as tpNormal.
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

void TTaskSettings::SetPriority(TThreadPriority value)
{
  // One number for each level, chosen so that Priority reads the same level back. The number
  // itself may change: a stored 8 reads as tpLower and is written as 7.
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

qint64 TTaskSettings::RestartInterval() const
{
  return IsoDurationToSeconds(S().RestartInterval) / 60;
}

void TTaskSettings::SetRestartInterval(qint64 minutes)
{
  S().RestartInterval = SecondsToIsoDuration(minutes * 60);
}

// ---------------------------------------------------------------- task

TScheduledTask::TScheduledTask(std::shared_ptr<TTaskDefinitionData> definition)
    : pDefinition(std::move(definition)), FActions(this), FTriggers(this), FSettings(pDefinition)
{
}

TDateTime TScheduledTask::Date() const
{
  return IsoTextToDateTime(pDefinition->RegistrationInfo.Date);
}

void TScheduledTask::SetDate(TDateTime value)
{
  // Written without a zone, so it reads back as the same local clock time. A value below 1 clears
  // the text.
  pDefinition->RegistrationInfo.Date = DateTimeToIsoText(value, false);
}

QString TScheduledTask::DateAsString() const
{
  return TaskDateTimeToStr(Date());
}

TLogonType TScheduledTask::LogonType() const
{
  const int n = pDefinition->Principal.LogonType;
  return n >= 1 && n <= 6 ? TLogonType(n) : TLogonType::ltNone;
}

QString TScheduledTask::CompatibilityAsString() const
{
  switch (FSettings.Compatibility()) {
    case TTaskCompatibility::tcAT: return _("deprecated");
    case TTaskCompatibility::tcXP: return _("Windows XP");
    case TTaskCompatibility::tcVista: return _("Windows Vista");
    case TTaskCompatibility::tcWin7: return _("Windows 7");
    default: return _("Windows 10");
  }
}

QString TScheduledTask::XmlText() const
{
  return TaskDefinitionToXml(*pDefinition);
}

// Assigns into the existing object instead of swapping the pointer, so the settings keep seeing
// the current definition. The text is parsed before the assignment: if that raises, the old
// definition and the lists stay as they were.
void TScheduledTask::SetXmlText(const QString& value)
{
  *pDefinition = TaskDefinitionFromXml(value);
  // The assignment brought in new trigger and action objects; without this the lists would still
  // hold the old ones.
  Refresh();
}

void TScheduledTask::Refresh()
{
  FTriggers.Clear();
  for (const auto& t : pDefinition->Triggers)
    FTriggers.Add(t);
  FActions.Clear();
  for (const auto& a : pDefinition->Actions)
    FActions.Add(a);
}

TTaskAction* TScheduledTask::NewAction(TTaskActionType actionType)
{
  TTaskAction* action = FActions.New(actionType);
  FSelectedAction = FActions.Count() - 1;
  return action;
}

bool TScheduledTask::DeleteAction(int index)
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

TTaskTrigger* TScheduledTask::NewTrigger(TTaskTriggerType triggerType)
{
  TTaskTrigger* trigger = FTriggers.New(triggerType);
  trigger->SetToDefault(UserId());
  return trigger;
}

bool TScheduledTask::DeleteTrigger(int index)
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

int TScheduledTask::IndexOfApp(const QString& appFilter)
{
  // Cleared first, so a search without a hit leaves no action selected.
  FSelectedAction = -1;
  for (int i = 0; i < ActionCount(); ++i) {
    const TTaskAction* action = Actions(i);
    if (action->TaskAction()->Type == ActionKind::Exec && EndsWithName(action->Path(), appFilter)) {
      FSelectedAction = i;
      break;
    }
  }
  return FSelectedAction;
}

int TScheduledTask::IndexOfNextExecAction(int fromIndex)
{
  FSelectedAction = -1;
  // To walk the exec actions, pass 0 first and then the last result plus 1; a negative start
  // counts as 0.
  for (int i = qMax(0, fromIndex); i < ActionCount(); ++i)
    if (Actions(i)->TaskAction()->Type == ActionKind::Exec) {
      FSelectedAction = i;
      break;
    }
  return FSelectedAction;
}

TTaskCompatibility GetSystemCompatibility()
{
  return TTaskCompatibility::tcWin10;
}
