#pragma once
// The triggers and actions of a task definition (TScheduledTask,
// TaskDefinition.h): each item stands for one trigger or action object
// of the definition and offers its settings in the suite's units (seconds,
// bit masks, TDateTime), converting from and to the ISO texts of the task
// file (TaskIsoTexts.h).
//
// Every property reads or writes the object at the moment of the call. A
// property that does not apply to the trigger's kind reads as 0, false or
// an empty text, and writing it does nothing; a value outside a stated
// range changes nothing either.
//
// The "last day" (bit 31 of DaysOfMonth) and the "last week" (bit 4 of
// WeeksOfMonth) travel in their own flags of the task file; the masks add
// them when read and set them when written, so a chosen last day or week
// is never lost.
//
// The arguments of an exec action are an argument list (ArgumentList):
// each element reaches the program as one argument, whatever it holds. The
// text form (Arguments) is the list with blanks between and double quotes
// around elements that need them ("""" inside quotes for a quote), the
// form the task file keeps; a list written and read back is the same list
// (empty arguments are dropped).
//
// One thread at a time.

#include "foundation/DateTimeUtils.h"
#include "scheduling/TaskDefinitionData.h"
#include "scheduling/TaskTypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TScheduledTask;

class TTaskTrigger {
public:
  TTaskTrigger() = default;

  TTaskTriggerType TriggerType() const { return FTriggerType; }
  // The text of the kind the object holds now.
  QString TriggerTypeAsString() const;
  const std::shared_ptr<TTriggerData>& TaskTrigger() const { return pTrigger; }
  // Takes the object, its kind and the zone style of its start.
  void SetTaskTrigger(std::shared_ptr<TTriggerData> value);
  // Start now; the logon user for logon triggers.
  void SetToDefault(const QString& userId);

  QString Id() const;
  void SetId(const QString& value);
  bool Enabled() const;
  void SetEnabled(bool value);
  // 0 for none; writing 0 removes the boundary.
  TDateTime StartTime() const;
  void SetStartTime(TDateTime value);
  TDateTime EndTime() const;
  void SetEndTime(TDateTime value);
  bool UseTimeZone() const { return FTimeZone; }
  void SetUseTimeZone(bool value) { FTimeZone = value; }
  // Seconds; 0 for none.
  qint64 ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(qint64 value);
  qint64 Interval() const;
  void SetInterval(qint64 value);
  qint64 Duration() const;
  void SetDuration(qint64 value);
  bool StopAtDurationEnd() const;
  void SetStopAtDurationEnd(bool value);
  qint64 RandomDelay() const;  // time, daily, weekly, monthly kinds
  void SetRandomDelay(qint64 value);
  qint64 Delay() const;        // event, boot, logon
  void SetDelay(qint64 value);
  int DaysInterval() const;    // daily; written when above 0
  void SetDaysInterval(int value);
  int DaysOfWeek() const;      // weekly, monthly by weeks; bit 0 Sunday; 0 < value < 128
  void SetDaysOfWeek(int value);
  int WeeksInterval() const;   // weekly; written when above 0
  void SetWeeksInterval(int value);
  int WeeksOfMonth() const;    // monthly by weeks; bit 4 the last week; 0 < value < 32
  void SetWeeksOfMonth(int value);
  bool RunOnLastWeekOfMonth() const;
  void SetRunOnLastWeekOfMonth(bool value);
  quint32 DaysOfMonth() const; // monthly; bit 31 the last day; not 0
  void SetDaysOfMonth(quint32 value);
  bool RunOnLastDayOfMonth() const;
  void SetRunOnLastDayOfMonth(bool value);
  int MonthsOfYear() const;    // monthly kinds; bit 0 January; 0 < value < 4096
  void SetMonthsOfYear(int value);
  QString LogonUserId() const; // logon
  void SetLogonUserId(const QString& value);
  QString Subscription() const;  // event
  void SetSubscription(const QString& value);

  // The sentence that describes the trigger (TriggerString.cpp).
  QString TriggerString() const;

private:
  bool IsKind(std::initializer_list<int> kinds) const;

  std::shared_ptr<TTriggerData> pTrigger;
  TTaskTriggerType FTriggerType = TTaskTriggerType::ttTime;
  bool FTimeZone = false;
};

class TTaskTriggers {
public:
  explicit TTaskTriggers(TScheduledTask* task) : FTask(task) {}

  // A new trigger of the kind, appended to the definition and to this list.
  TTaskTrigger* New(TTaskTriggerType triggerType);
  TTaskTrigger* Add(std::shared_ptr<TTriggerData> trigger);
  void ClearAll();
  void Remove(int index);
  void Clear() { FItems.clear(); }
  TTaskTrigger* Items(int index) const { return FItems.at(size_t(index)).get(); }
  int Count() const { return int(FItems.size()); }

private:
  TScheduledTask* FTask;
  std::vector<std::unique_ptr<TTaskTrigger>> FItems;
};

class TTaskAction {
public:
  TTaskAction() = default;

  // The kind the object holds now; kinds other than com, mail and message read as exec.
  TTaskActionType ActionType() const;
  QString ActionTypeAsString() const;
  const std::shared_ptr<TActionData>& TaskAction() const { return pAction; }
  void SetTaskAction(std::shared_ptr<TActionData> value);
  QString Id() const;
  void SetId(const QString& value);

  // Exec actions only; raise ETaskSchedulerError on any other kind.
  // The program; read without one pair of enclosing double quotes.
  QString Path() const;
  void SetPath(const QString& value);
  QString Arguments() const;
  void SetArguments(const QString& value);
  QStringList ArgumentList() const;
  void SetArgumentList(const QStringList& value);
  QString WorkingDirectory() const;
  void SetWorkingDirectory(const QString& value);

private:
  TActionData& Exec() const;

  std::shared_ptr<TActionData> pAction;
  TTaskActionType FActionType = TTaskActionType::taExec;
};

class TTaskActions {
public:
  explicit TTaskActions(TScheduledTask* task) : FTask(task) {}

  TTaskAction* New(TTaskActionType actionType);
  TTaskAction* Add(std::shared_ptr<TActionData> action);
  void ClearAll();
  void Remove(int index);
  void Clear() { FItems.clear(); }
  TTaskAction* Items(int index) const { return FItems.at(size_t(index)).get(); }
  int Count() const { return int(FItems.size()); }

private:
  TScheduledTask* FTask;
  std::vector<std::unique_ptr<TTaskAction>> FItems;
};

// The kind of a service number (every unknown number is ttCustom) and back.
TTaskTriggerType TriggerTypeOf(int serviceType);
int ServiceTriggerType(TTaskTriggerType type);
// The text of a trigger kind ("Daily", "At log on", ...).
QString TriggerTypeText(int serviceType);

// Standard dequoting: one pair of enclosing double quotes removed, a
// doubled quote inside standing for one.
QString DequotedText(const QString& text);
// The argument text of a list and the list of a text (see above).
QString JoinArguments(const QStringList& args);
QStringList SplitArguments(const QString& text);
