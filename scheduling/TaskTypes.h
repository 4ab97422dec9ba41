#pragma once
// The enumerations of the scheduler's object model. Their order is their
// number in task files and in the scheduler's own numbering: append only.

enum class TLogonType { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };
enum class TTaskCompatibility { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum class TMultipleInstances { miParallel, miQueue, miIgnoreNew, miStopExisting };
enum class TTaskStatus { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };

// Each with the service's number of its kind (TriggerKind in TaskDefinitionData.h).
enum class TTaskTriggerType {
  ttEvent,
  ttTime,
  ttDaily,
  ttWeekly,
  ttMonthly,
  ttMonthlyDow,
  ttIdle,
  ttRegistration,
  ttBoot,
  ttLogon,
  ttSessionStateChange,
  ttCustom
};
enum class TTaskActionType { taExec, taCom, taMail, taMessage };

// The thread priority of the transfer engine (transfer/WorkerThread.h).
enum class TThreadPriority;
