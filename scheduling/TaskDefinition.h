#pragma once
// One task definition of the scheduler: registration info, principal,
// settings, triggers and actions (TScheduledTask), with its settings
// (TTaskSettings, TTaskIdleSettings) in the suite's units.
//
// Every property reads or writes the definition at the moment of the call;
// only the trigger and action lists are kept, rebuilt by Refresh. Changes
// reach the store when the definition is registered
// (TTaskFolder::RegisterTask, TaskScheduler.h).
//
// Durations are full 64-bit second counts and hours are kept exactly: a
// limit of 30 hours reads back as 30 hours.
//
// One thread at a time.

#include "foundation/DateTimeUtils.h"
#include "scheduling/TaskDefinitionData.h"
#include "scheduling/TaskTriggers.h"
#include "scheduling/TaskTypes.h"

#include <QString>

#include <memory>

class TTaskIdleSettings {
public:
  explicit TTaskIdleSettings(std::shared_ptr<TTaskDefinitionData> definition) : pDefinition(std::move(definition)) {}

  qint64 IdleDuration() const;  // seconds
  void SetIdleDuration(qint64 value);
  qint64 WaitTimeout() const;   // seconds
  void SetWaitTimeout(qint64 value);
  bool StopOnIdleEnd() const { return Idle().StopOnIdleEnd; }
  void SetStopOnIdleEnd(bool value) { Idle().StopOnIdleEnd = value; }
  bool RestartOnIdle() const { return Idle().RestartOnIdle; }
  void SetRestartOnIdle(bool value) { Idle().RestartOnIdle = value; }

private:
  TIdleSettingsData& Idle() const { return pDefinition->Settings.Idle; }

  std::shared_ptr<TTaskDefinitionData> pDefinition;
};

class TTaskSettings {
public:
  explicit TTaskSettings(std::shared_ptr<TTaskDefinitionData> definition);

  bool AllowDemandStart() const { return S().AllowDemandStart; }
  void SetAllowDemandStart(bool value) { S().AllowDemandStart = value; }
  bool AllowHardTerminate() const { return S().AllowHardTerminate; }
  void SetAllowHardTerminate(bool value) { S().AllowHardTerminate = value; }
  TTaskCompatibility Compatibility() const;
  void SetCompatibility(TTaskCompatibility value);
  // Hours; -1 never (an empty text), 0 at once ("PT0S").
  int DeleteExpiredTaskAfter() const;
  void SetDeleteExpiredTaskAfter(int hours);
  // Hours; 0 for none.
  qint64 ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(qint64 hours);
  bool RunIfMissed() const { return S().StartWhenAvailable; }
  void SetRunIfMissed(bool value) { S().StartWhenAvailable = value; }
  bool RunOnlyIfIdle() const { return S().RunOnlyIfIdle; }
  void SetRunOnlyIfIdle(bool value) { S().RunOnlyIfIdle = value; }
  bool RunOnlyIfNetwork() const { return S().RunOnlyIfNetworkAvailable; }
  void SetRunOnlyIfNetwork(bool value) { S().RunOnlyIfNetworkAvailable = value; }
  bool Hidden() const { return S().Hidden; }
  void SetHidden(bool value) { S().Hidden = value; }
  TMultipleInstances MultipleInstances() const;
  void SetMultipleInstances(TMultipleInstances value) { S().MultipleInstances = int(value); }
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority value);
  int RestartCount() const { return S().RestartCount; }
  void SetRestartCount(int value) { S().RestartCount = value; }
  // Minutes.
  qint64 RestartInterval() const;
  void SetRestartInterval(qint64 minutes);
  bool WakeToRun() const { return S().WakeToRun; }
  void SetWakeToRun(bool value) { S().WakeToRun = value; }
  bool DisallowOnBatteries() const { return S().DisallowStartIfOnBatteries; }
  void SetDisallowOnBatteries(bool value) { S().DisallowStartIfOnBatteries = value; }
  bool StopOnBatteries() const { return S().StopIfGoingOnBatteries; }
  void SetStopOnBatteries(bool value) { S().StopIfGoingOnBatteries = value; }
  TTaskIdleSettings& IdleSettings() { return FIdleSettings; }

private:
  TTaskSettingsData& S() const { return pDefinition->Settings; }

  std::shared_ptr<TTaskDefinitionData> pDefinition;
  TTaskIdleSettings FIdleSettings;
};

class TScheduledTask {
public:
  explicit TScheduledTask(std::shared_ptr<TTaskDefinitionData> definition);
  TScheduledTask(const TScheduledTask&) = delete;
  TScheduledTask& operator=(const TScheduledTask&) = delete;

  const std::shared_ptr<TTaskDefinitionData>& Definition() const { return pDefinition; }

  QString Description() const { return pDefinition->RegistrationInfo.Description; }
  void SetDescription(const QString& value) { pDefinition->RegistrationInfo.Description = value; }
  QString Author() const { return pDefinition->RegistrationInfo.Author; }
  void SetAuthor(const QString& value) { pDefinition->RegistrationInfo.Author = value; }
  QString Documentation() const { return pDefinition->RegistrationInfo.Documentation; }
  void SetDocumentation(const QString& value) { pDefinition->RegistrationInfo.Documentation = value; }
  TDateTime Date() const;
  void SetDate(TDateTime value);
  QString DateAsString() const;
  QString UserData() const { return pDefinition->Data; }
  void SetUserData(const QString& value) { pDefinition->Data = value; }
  QString Id() const { return pDefinition->Principal.Id; }
  void SetId(const QString& value) { pDefinition->Principal.Id = value; }
  QString DisplayName() const { return pDefinition->Principal.DisplayName; }
  void SetDisplayName(const QString& value) { pDefinition->Principal.DisplayName = value; }
  QString UserId() const { return pDefinition->Principal.UserId; }
  void SetUserId(const QString& value) { pDefinition->Principal.UserId = value; }
  QString GroupId() const { return pDefinition->Principal.GroupId; }
  void SetGroupId(const QString& value) { pDefinition->Principal.GroupId = value; }
  TLogonType LogonType() const;
  void SetLogonType(TLogonType value) { pDefinition->Principal.LogonType = int(value); }
  bool HighestRunLevel() const { return pDefinition->Principal.RunLevel == 1; }
  void SetHighestRunLevel(bool value) { pDefinition->Principal.RunLevel = value ? 1 : 0; }
  QString CompatibilityAsString() const;
  // The task file; writing replaces the whole definition (and refreshes
  // the lists), raising ETaskSchedulerError for a text that is no task.
  QString XmlText() const;
  void SetXmlText(const QString& value);

  TTaskSettings& Settings() { return FSettings; }
  TTaskAction* Actions(int index) const { return FActions.Items(index); }
  TTaskTrigger* Triggers(int index) const { return FTriggers.Items(index); }
  int ActionCount() const { return FActions.Count(); }
  int TriggerCount() const { return FTriggers.Count(); }
  TTaskActions& ActionList() { return FActions; }
  TTaskTriggers& TriggerList() { return FTriggers; }
  int SelectedAction() const { return FSelectedAction; }

  // Rebuilds the trigger and action lists from the definition.
  void Refresh();
  TTaskAction* NewAction(TTaskActionType actionType);
  // False only when the removal failed; an index outside the list does nothing.
  bool DeleteAction(int index);
  // A new trigger that starts now (the logon user set for logon triggers).
  TTaskTrigger* NewTrigger(TTaskTriggerType triggerType);
  bool DeleteTrigger(int index);
  // The first exec action whose program path ends with appFilter (without
  // regard to case), or -1; selected either way.
  int IndexOfApp(const QString& appFilter);
  // The first exec action from fromIndex on, or -1; selected either way.
  int IndexOfNextExecAction(int fromIndex);

private:
  std::shared_ptr<TTaskDefinitionData> pDefinition;
  TTaskActions FActions;
  int FSelectedAction = -1;
  TTaskTriggers FTriggers;
  TTaskSettings FSettings;
};

// tcWin10: the newest form of task files, which this system writes.
TTaskCompatibility GetSystemCompatibility();
