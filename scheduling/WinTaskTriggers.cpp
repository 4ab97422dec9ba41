#include "scheduling/WinTaskTriggers.h"

#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/WinTaskDefinition.h"

#include <cmath>
#include <QProcess>

namespace {

using namespace TriggerKind;

constexpr quint32 LastDayBit = 0x80000000u;
constexpr int LastWeekBit = 0x10;

}  // namespace

// ------------------------------------------------------------ kinds

TWinTaskTriggerType TriggerTypeOf(int serviceType)
{
  switch (serviceType) {
    case Event: return TWinTaskTriggerType::ttEvent;
    case Time: return TWinTaskTriggerType::ttTime;
    case Daily: return TWinTaskTriggerType::ttDaily;
    case Weekly: return TWinTaskTriggerType::ttWeekly;
    case Monthly: return TWinTaskTriggerType::ttMonthly;
    case MonthlyDow: return TWinTaskTriggerType::ttMonthlyDow;
    case Idle: return TWinTaskTriggerType::ttIdle;
    case Registration: return TWinTaskTriggerType::ttRegistration;
    case Boot: return TWinTaskTriggerType::ttBoot;
    case Logon: return TWinTaskTriggerType::ttLogon;
    case SessionStateChange: return TWinTaskTriggerType::ttSessionStateChange;
    default: return TWinTaskTriggerType::ttCustom;
  }
}

int ServiceTriggerType(TWinTaskTriggerType type)
{
  switch (type) {
    case TWinTaskTriggerType::ttSessionStateChange: return SessionStateChange;
    case TWinTaskTriggerType::ttCustom: return Custom;
    default: return int(type);
  }
}

QString TriggerTypeText(int serviceType)
{
  switch (serviceType) {
    case Event: return _("On an event");
    case Time: return _("One time");
    case Daily: return _("Daily");
    case Weekly: return _("Weekly");
    case Monthly:
    case MonthlyDow: return _("Monthly");
    case Idle: return _("On idle");
    case Registration: return _("On task creation/modification");
    case Boot: return _("At startup");
    case Logon: return _("At log on");
    case SessionStateChange: return _("On session state change");
    default: return _("Custom trigger");
  }
}

QString DequotedText(const QString& text)
{
  if (!text.startsWith(u'"'))
    return text;
  QString result;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text[i] != u'"') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == u'"') {
      result += u'"';
      ++i;
      continue;
    }
    return result;
  }
  return text;  // no closing quote
}

QString JoinArguments(const QStringList& args)
{
  return JoinShellLinkArguments(args);
}

QStringList SplitArguments(const QString& text)
{
  return QProcess::splitCommand(text);
}

// ------------------------------------------------------------ triggers

bool TWinTaskTrigger::IsKind(std::initializer_list<int> kinds) const
{
  if (!pTrigger)
    return false;
  for (int k : kinds)
    if (pTrigger->Type == k)
      return true;
  return false;
}

QString TWinTaskTrigger::TriggerTypeAsString() const
{
  return TriggerTypeText(pTrigger ? pTrigger->Type : Custom);
}

void TWinTaskTrigger::SetTaskTrigger(std::shared_ptr<TTriggerData> value)
{
  pTrigger = std::move(value);
  FTriggerType = TriggerTypeOf(pTrigger ? pTrigger->Type : Custom);
  FTimeZone = pTrigger && ParseIsoDateTime(pTrigger->StartBoundary).HasZone;
}

void TWinTaskTrigger::SetToDefault(const QString& userId)
{
  // Whole seconds cut off, never rounded up: a start made now is due now.
  SetStartTime(std::floor(NowDateTime() * MSecsPerDay / 1000.0) * 1000.0 / MSecsPerDay);
  SetLogonUserId(userId);
}

QString TWinTaskTrigger::Id() const { return pTrigger ? pTrigger->Id : QString(); }
void TWinTaskTrigger::SetId(const QString& value) { if (pTrigger) pTrigger->Id = value; }
bool TWinTaskTrigger::Enabled() const { return pTrigger && pTrigger->Enabled; }
void TWinTaskTrigger::SetEnabled(bool value) { if (pTrigger) pTrigger->Enabled = value; }

TDateTime TWinTaskTrigger::StartTime() const
{
  return pTrigger ? IsoTextToDateTime(pTrigger->StartBoundary) : 0;
}

void TWinTaskTrigger::SetStartTime(TDateTime value)
{
  if (pTrigger)
    pTrigger->StartBoundary = DateTimeToIsoText(value, FTimeZone);
}

TDateTime TWinTaskTrigger::EndTime() const
{
  return pTrigger ? IsoTextToDateTime(pTrigger->EndBoundary) : 0;
}

void TWinTaskTrigger::SetEndTime(TDateTime value)
{
  if (pTrigger)
    pTrigger->EndBoundary = DateTimeToIsoText(value, FTimeZone);
}

qint64 TWinTaskTrigger::ExecutionTimeLimit() const
{
  return pTrigger ? IsoDurationToSeconds(pTrigger->ExecutionTimeLimit) : 0;
}

void TWinTaskTrigger::SetExecutionTimeLimit(qint64 value)
{
  if (pTrigger)
    pTrigger->ExecutionTimeLimit = SecondsToIsoDuration(value);
}

qint64 TWinTaskTrigger::Interval() const
{
  return pTrigger ? IsoDurationToSeconds(pTrigger->RepetitionInterval) : 0;
}

void TWinTaskTrigger::SetInterval(qint64 value)
{
  if (pTrigger)
    pTrigger->RepetitionInterval = SecondsToIsoDuration(value);
}

qint64 TWinTaskTrigger::Duration() const
{
  return pTrigger ? IsoDurationToSeconds(pTrigger->RepetitionDuration) : 0;
}

void TWinTaskTrigger::SetDuration(qint64 value)
{
  if (pTrigger)
    pTrigger->RepetitionDuration = SecondsToIsoDuration(value);
}

bool TWinTaskTrigger::StopAtDurationEnd() const { return pTrigger && pTrigger->StopAtDurationEnd; }
void TWinTaskTrigger::SetStopAtDurationEnd(bool value) { if (pTrigger) pTrigger->StopAtDurationEnd = value; }

qint64 TWinTaskTrigger::RandomDelay() const
{
  return IsKind({Time, Daily, Weekly, Monthly, MonthlyDow}) ? IsoDurationToSeconds(pTrigger->RandomDelay) : 0;
}

void TWinTaskTrigger::SetRandomDelay(qint64 value)
{
  if (IsKind({Time, Daily, Weekly, Monthly, MonthlyDow}))
    pTrigger->RandomDelay = SecondsToIsoDuration(value);
}

qint64 TWinTaskTrigger::Delay() const
{
  return IsKind({Event, Boot, Logon}) ? IsoDurationToSeconds(pTrigger->Delay) : 0;
}

void TWinTaskTrigger::SetDelay(qint64 value)
{
  if (IsKind({Event, Boot, Logon}))
    pTrigger->Delay = SecondsToIsoDuration(value);
}

int TWinTaskTrigger::DaysInterval() const { return IsKind({Daily}) ? pTrigger->DaysInterval : 0; }

void TWinTaskTrigger::SetDaysInterval(int value)
{
  if (IsKind({Daily}) && value > 0)
    pTrigger->DaysInterval = value;
}

int TWinTaskTrigger::DaysOfWeek() const { return IsKind({Weekly, MonthlyDow}) ? pTrigger->DaysOfWeek : 0; }

void TWinTaskTrigger::SetDaysOfWeek(int value)
{
  if (IsKind({Weekly, MonthlyDow}) && value > 0 && value < 128)
    pTrigger->DaysOfWeek = value;
}

int TWinTaskTrigger::WeeksInterval() const { return IsKind({Weekly}) ? pTrigger->WeeksInterval : 0; }

void TWinTaskTrigger::SetWeeksInterval(int value)
{
  if (IsKind({Weekly}) && value > 0)
    pTrigger->WeeksInterval = value;
}

int TWinTaskTrigger::WeeksOfMonth() const
{
  if (!IsKind({MonthlyDow}))
    return 0;
  return pTrigger->WeeksOfMonth | (pTrigger->RunOnLastWeekOfMonth ? LastWeekBit : 0);
}

void TWinTaskTrigger::SetWeeksOfMonth(int value)
{
  if (!IsKind({MonthlyDow}) || value <= 0 || value >= 32)
    return;
  pTrigger->WeeksOfMonth = value & (LastWeekBit - 1);
  pTrigger->RunOnLastWeekOfMonth = (value & LastWeekBit) != 0;
}

bool TWinTaskTrigger::RunOnLastWeekOfMonth() const { return IsKind({MonthlyDow}) && pTrigger->RunOnLastWeekOfMonth; }

void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool value)
{
  if (IsKind({MonthlyDow}))
    pTrigger->RunOnLastWeekOfMonth = value;
}

quint32 TWinTaskTrigger::DaysOfMonth() const
{
  if (!IsKind({Monthly}))
    return 0;
  return pTrigger->DaysOfMonth | (pTrigger->RunOnLastDayOfMonth ? LastDayBit : 0);
}

void TWinTaskTrigger::SetDaysOfMonth(quint32 value)
{
  if (!IsKind({Monthly}) || value == 0)
    return;
  pTrigger->DaysOfMonth = value & ~LastDayBit;
  pTrigger->RunOnLastDayOfMonth = (value & LastDayBit) != 0;
}

bool TWinTaskTrigger::RunOnLastDayOfMonth() const { return IsKind({Monthly}) && pTrigger->RunOnLastDayOfMonth; }

void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool value)
{
  if (IsKind({Monthly}))
    pTrigger->RunOnLastDayOfMonth = value;
}

int TWinTaskTrigger::MonthsOfYear() const { return IsKind({Monthly, MonthlyDow}) ? pTrigger->MonthsOfYear : 0; }

void TWinTaskTrigger::SetMonthsOfYear(int value)
{
  if (IsKind({Monthly, MonthlyDow}) && value > 0 && value < 4096)
    pTrigger->MonthsOfYear = value;
}

QString TWinTaskTrigger::LogonUserId() const { return IsKind({Logon}) ? pTrigger->UserId : QString(); }

void TWinTaskTrigger::SetLogonUserId(const QString& value)
{
  if (IsKind({Logon}))
    pTrigger->UserId = value;
}

QString TWinTaskTrigger::Subscription() const { return IsKind({Event}) ? pTrigger->Subscription : QString(); }

void TWinTaskTrigger::SetSubscription(const QString& value)
{
  if (IsKind({Event}))
    pTrigger->Subscription = value;
}

// ------------------------------------------------------------ trigger list

TWinTaskTrigger* TWinTaskTriggers::New(TWinTaskTriggerType triggerType)
{
  auto data = std::make_shared<TTriggerData>();
  data->Type = ServiceTriggerType(triggerType);
  FTask->Definition()->Triggers.push_back(data);
  return Add(std::move(data));
}

TWinTaskTrigger* TWinTaskTriggers::Add(std::shared_ptr<TTriggerData> trigger)
{
  auto item = std::make_unique<TWinTaskTrigger>();
  item->SetTaskTrigger(std::move(trigger));
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TWinTaskTriggers::ClearAll()
{
  FTask->Definition()->Triggers.clear();
  FItems.clear();
}

void TWinTaskTriggers::Remove(int index)
{
  auto& triggers = FTask->Definition()->Triggers;
  if (index < 0 || index >= int(triggers.size()) || index >= Count())
    RaiseSchedError(HResult::FromSysError(SysErr::InvalidParameter), QStringLiteral("trigger %1").arg(index + 1));
  triggers.erase(triggers.begin() + index);
  FItems.erase(FItems.begin() + index);
}

// ------------------------------------------------------------ actions

TWinTaskActionType TWinTaskAction::ActionType() const
{
  switch (pAction ? pAction->Type : ActionKind::Exec) {
    case ActionKind::ComHandler: return TWinTaskActionType::taCom;
    case ActionKind::SendEmail: return TWinTaskActionType::taMail;
    case ActionKind::ShowMessage: return TWinTaskActionType::taMessage;
    default: return TWinTaskActionType::taExec;
  }
}

QString TWinTaskAction::ActionTypeAsString() const
{
  switch (ActionType()) {
    case TWinTaskActionType::taCom: return _("File handler");
    case TWinTaskActionType::taMail: return _("Send an email");
    case TWinTaskActionType::taMessage: return _("Display a message");
    default: return _("Start a program");
  }
}

void TWinTaskAction::SetTaskAction(std::shared_ptr<TActionData> value)
{
  pAction = std::move(value);
  FActionType = ActionType();
}

QString TWinTaskAction::Id() const { return pAction ? pAction->Id : QString(); }
void TWinTaskAction::SetId(const QString& value) { if (pAction) pAction->Id = value; }

TActionData& TWinTaskAction::Exec() const
{
  if (!pAction || pAction->Type != ActionKind::Exec)
    RaiseSchedError(HResult::FromSysError(SysErr::NotSupported), _("The action does not start a program"));
  return *pAction;
}

QString TWinTaskAction::Path() const
{
  const QString& text = Exec().Command;
  const QString path = DequotedText(text);
  if (path.isEmpty() && text.size() > 2 && text.startsWith(u'"') && text.endsWith(u'"'))
    return text.mid(1, text.size() - 2);
  return path;
}

void TWinTaskAction::SetPath(const QString& value) { Exec().Command = value; }
QString TWinTaskAction::Arguments() const { return Exec().Arguments; }
void TWinTaskAction::SetArguments(const QString& value) { Exec().Arguments = value; }
QStringList TWinTaskAction::ArgumentList() const { return SplitArguments(Exec().Arguments); }
void TWinTaskAction::SetArgumentList(const QStringList& value) { Exec().Arguments = JoinArguments(value); }
QString TWinTaskAction::WorkingDirectory() const { return Exec().WorkingDirectory; }
void TWinTaskAction::SetWorkingDirectory(const QString& value) { Exec().WorkingDirectory = value; }

TWinTaskAction* TWinTaskActions::New(TWinTaskActionType actionType)
{
  auto data = std::make_shared<TActionData>();
  static const int kinds[] = {ActionKind::Exec, ActionKind::ComHandler, ActionKind::SendEmail, ActionKind::ShowMessage};
  data->Type = kinds[int(actionType)];
  FTask->Definition()->Actions.push_back(data);
  return Add(std::move(data));
}

TWinTaskAction* TWinTaskActions::Add(std::shared_ptr<TActionData> action)
{
  auto item = std::make_unique<TWinTaskAction>();
  item->SetTaskAction(std::move(action));
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TWinTaskActions::ClearAll()
{
  FTask->Definition()->Actions.clear();
  FItems.clear();
}

void TWinTaskActions::Remove(int index)
{
  auto& actions = FTask->Definition()->Actions;
  if (index < 0 || index >= int(actions.size()) || index >= Count())
    RaiseSchedError(HResult::FromSysError(SysErr::InvalidParameter), QStringLiteral("action %1").arg(index + 1));
  actions.erase(actions.begin() + index);
  FItems.erase(FItems.begin() + index);
}
