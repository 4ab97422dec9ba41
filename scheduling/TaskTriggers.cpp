/*
 * Gives typed access to the triggers and actions of a task definition. Each wrapper shares its
 * data object with the definition's own list, so a setter changes the definition at once and
 * nothing has to be copied back. TTaskTriggers and TTaskActions keep their wrappers in the same
 * order as the definition's list, and New, Remove and ClearAll change both together. Trigger
 * properties that belong to certain kinds read as zero, false or empty on other kinds and ignore
 * writes there, while the program properties of an action raise instead. Times and durations lie
 * in the data as ISO texts and are converted on each access.
 */
#include "scheduling/TaskTriggers.h"

#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/TaskDefinition.h"

#include <cmath>
#include <QProcess>

namespace {

using namespace TriggerKind;

// Flags that the combined masks of DaysOfMonth and WeeksOfMonth carry for "last". They lie just
// above the ordinary bits: 31 for the days, 4 for the weeks. The data holds them as separate
// booleans.
constexpr quint32 LastDayBit = 0x80000000u;
constexpr int LastWeekBit = 0x10;

}  // namespace

// ------------------------------------------------------------ kinds

TTaskTriggerType TriggerTypeOf(int serviceType)
{
  switch (serviceType) {
    case Event: return TTaskTriggerType::ttEvent;
    case Time: return TTaskTriggerType::ttTime;
    case Daily: return TTaskTriggerType::ttDaily;
    case Weekly: return TTaskTriggerType::ttWeekly;
    case Monthly: return TTaskTriggerType::ttMonthly;
    case MonthlyDow: return TTaskTriggerType::ttMonthlyDow;
    case Idle: return TTaskTriggerType::ttIdle;
    case Registration: return TTaskTriggerType::ttRegistration;
    case Boot: return TTaskTriggerType::ttBoot;
    case Logon: return TTaskTriggerType::ttLogon;
    case SessionStateChange: return TTaskTriggerType::ttSessionStateChange;
    // A number not listed becomes ttCustom, so a definition with an unfamiliar trigger can still
    // be shown.
    default: return TTaskTriggerType::ttCustom;
  }
}

int ServiceTriggerType(TTaskTriggerType type)
{
  switch (type) {
    case TTaskTriggerType::ttSessionStateChange: return SessionStateChange;
    case TTaskTriggerType::ttCustom: return Custom;
    // The cast relies on the remaining enumerators having the same numbers as the TriggerKind
    // constants. An enumerator that breaks this needs a case of its own above.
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

// Takes the leading quoted part and drops what follows its closing quote: "/opt/my app/run" -q
// gives /opt/my app/run. A doubled quote inside stands for one quote, so "a""b" gives a"b. Text
// that does not begin with a quote, or never closes it, comes back unchanged.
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
      // Steps over the second quote of the pair, which would otherwise be taken for the closing
      // one.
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

// Follows QProcess's rules, by which -n "a b" gives the two arguments -n and a b. JoinArguments
// has to quote in a way these rules undo, or a list changes on its way through the stored text.
QStringList SplitArguments(const QString& text)
{
  return QProcess::splitCommand(text);
}

// ------------------------------------------------------------ triggers

bool TTaskTrigger::IsKind(std::initializer_list<int> kinds) const
{
  // A wrapper without data is of no kind. The callers rely on this: after a true answer they use
  // pTrigger without a test of their own.
  if (!pTrigger)
    return false;
  for (int k : kinds)
    if (pTrigger->Type == k)
      return true;
  return false;
}

QString TTaskTrigger::TriggerTypeAsString() const
{
  return TriggerTypeText(pTrigger ? pTrigger->Type : Custom);
}

// The type and the zone flag are taken once, here. The flag comes from the start boundary alone
// and then decides for both SetStartTime and SetEndTime whether a zone is written, so editing a
// time keeps the form the trigger came with.
void TTaskTrigger::SetTaskTrigger(std::shared_ptr<TTriggerData> value)
{
  pTrigger = std::move(value);
  FTriggerType = TriggerTypeOf(pTrigger ? pTrigger->Type : Custom);
  FTimeZone = pTrigger && ParseIsoDateTime(pTrigger->StartBoundary).HasZone;
}

// Rounding down happens in seconds since day zero: 10:00:00.750 becomes 10:00:00. The trigger data
// must be attached before, as the setters do nothing without it.
void TTaskTrigger::SetToDefault(const QString& userId)
{
  // Whole seconds cut off, never rounded up: a start made now is due now.
  SetStartTime(std::floor(NowDateTime() * MSecsPerDay / 1000.0) * 1000.0 / MSecsPerDay);
  // Takes effect on a logon trigger only.
  SetLogonUserId(userId);
}

QString TTaskTrigger::Id() const { return pTrigger ? pTrigger->Id : QString(); }
void TTaskTrigger::SetId(const QString& value) { if (pTrigger) pTrigger->Id = value; }
bool TTaskTrigger::Enabled() const { return pTrigger && pTrigger->Enabled; }
void TTaskTrigger::SetEnabled(bool value) { if (pTrigger) pTrigger->Enabled = value; }

TDateTime TTaskTrigger::StartTime() const
{
  // 0 stands for no data here, the same value a task uses for no time.
  return pTrigger ? IsoTextToDateTime(pTrigger->StartBoundary) : 0;
}

void TTaskTrigger::SetStartTime(TDateTime value)
{
  if (pTrigger)
    pTrigger->StartBoundary = DateTimeToIsoText(value, FTimeZone);
}

TDateTime TTaskTrigger::EndTime() const
{
  return pTrigger ? IsoTextToDateTime(pTrigger->EndBoundary) : 0;
}

void TTaskTrigger::SetEndTime(TDateTime value)
{
  if (pTrigger)
    pTrigger->EndBoundary = DateTimeToIsoText(value, FTimeZone);
}

qint64 TTaskTrigger::ExecutionTimeLimit() const
{
  // Seconds outside, ISO 8601 text inside: a stored PT1H reads as 3600.
  return pTrigger ? IsoDurationToSeconds(pTrigger->ExecutionTimeLimit) : 0;
}

void TTaskTrigger::SetExecutionTimeLimit(qint64 value)
{
  if (pTrigger)
    pTrigger->ExecutionTimeLimit = SecondsToIsoDuration(value);
}

qint64 TTaskTrigger::Interval() const
{
  return pTrigger ? IsoDurationToSeconds(pTrigger->RepetitionInterval) : 0;
}

void TTaskTrigger::SetInterval(qint64 value)
{
  if (pTrigger)
    pTrigger->RepetitionInterval = SecondsToIsoDuration(value);
}

qint64 TTaskTrigger::Duration() const
{
  return pTrigger ? IsoDurationToSeconds(pTrigger->RepetitionDuration) : 0;
}

void TTaskTrigger::SetDuration(qint64 value)
{
  if (pTrigger)
    pTrigger->RepetitionDuration = SecondsToIsoDuration(value);
}

bool TTaskTrigger::StopAtDurationEnd() const { return pTrigger && pTrigger->StopAtDurationEnd; }
void TTaskTrigger::SetStopAtDurationEnd(bool value) { if (pTrigger) pTrigger->StopAtDurationEnd = value; }

qint64 TTaskTrigger::RandomDelay() const
{
  // Only the calendar kinds have a random delay; Delay below covers event, boot and logon. The two
  // sets do not overlap, so at most one of the properties is other than 0 for a trigger.
  return IsKind({Time, Daily, Weekly, Monthly, MonthlyDow}) ? IsoDurationToSeconds(pTrigger->RandomDelay) : 0;
}

void TTaskTrigger::SetRandomDelay(qint64 value)
{
  if (IsKind({Time, Daily, Weekly, Monthly, MonthlyDow}))
    pTrigger->RandomDelay = SecondsToIsoDuration(value);
}

qint64 TTaskTrigger::Delay() const
{
  return IsKind({Event, Boot, Logon}) ? IsoDurationToSeconds(pTrigger->Delay) : 0;
}

void TTaskTrigger::SetDelay(qint64 value)
{
  if (IsKind({Event, Boot, Logon}))
    pTrigger->Delay = SecondsToIsoDuration(value);
}

int TTaskTrigger::DaysInterval() const { return IsKind({Daily}) ? pTrigger->DaysInterval : 0; }

void TTaskTrigger::SetDaysInterval(int value)
{
  // A value out of range is dropped without a word and the old one stays; the other range checks
  // below do the same. A caller that must know reads the property back.
  if (IsKind({Daily}) && value > 0)
    pTrigger->DaysInterval = value;
}

int TTaskTrigger::DaysOfWeek() const { return IsKind({Weekly, MonthlyDow}) ? pTrigger->DaysOfWeek : 0; }

void TTaskTrigger::SetDaysOfWeek(int value)
{
  // Seven bits, one for each day, so 1 to 127. Refusing 0 keeps this setter from leaving a trigger
  // without a day.
  if (IsKind({Weekly, MonthlyDow}) && value > 0 && value < 128)
    pTrigger->DaysOfWeek = value;
}

int TTaskTrigger::WeeksInterval() const { return IsKind({Weekly}) ? pTrigger->WeeksInterval : 0; }

void TTaskTrigger::SetWeeksInterval(int value)
{
  if (IsKind({Weekly}) && value > 0)
    pTrigger->WeeksInterval = value;
}

int TTaskTrigger::WeeksOfMonth() const
{
  if (!IsKind({MonthlyDow}))
    return 0;
  // Weeks mask 5 with the last week set gives 5 + 16 = 21.
  return pTrigger->WeeksOfMonth | (pTrigger->RunOnLastWeekOfMonth ? LastWeekBit : 0);
}

void TTaskTrigger::SetWeeksOfMonth(int value)
{
  if (!IsKind({MonthlyDow}) || value <= 0 || value >= 32)
    return;
  // The reverse of WeeksOfMonth: 21 is split into 21 & 15 = 5 and the flag. 16 alone leaves the
  // mask at 0 with only the last week set, which is a valid choice.
  pTrigger->WeeksOfMonth = value & (LastWeekBit - 1);
  pTrigger->RunOnLastWeekOfMonth = (value & LastWeekBit) != 0;
}

bool TTaskTrigger::RunOnLastWeekOfMonth() const { return IsKind({MonthlyDow}) && pTrigger->RunOnLastWeekOfMonth; }

// Changes the flag alone and leaves the week bits, whereas SetWeeksOfMonth overwrites both.
void TTaskTrigger::SetRunOnLastWeekOfMonth(bool value)
{
  if (IsKind({MonthlyDow}))
    pTrigger->RunOnLastWeekOfMonth = value;
}

quint32 TTaskTrigger::DaysOfMonth() const
{
  if (!IsKind({Monthly}))
    return 0;
  // Unsigned throughout, because the flag is the top bit of the 32 and would make a signed value
  // negative.
  return pTrigger->DaysOfMonth | (pTrigger->RunOnLastDayOfMonth ? LastDayBit : 0);
}

void TTaskTrigger::SetDaysOfMonth(quint32 value)
{
  if (!IsKind({Monthly}) || value == 0)
    return;
  // 0x80000001 is split into the day mask 1 and a set flag. Both fields are written each time, so
  // a value without the top bit clears the last day.
  pTrigger->DaysOfMonth = value & ~LastDayBit;
  pTrigger->RunOnLastDayOfMonth = (value & LastDayBit) != 0;
}

bool TTaskTrigger::RunOnLastDayOfMonth() const { return IsKind({Monthly}) && pTrigger->RunOnLastDayOfMonth; }

void TTaskTrigger::SetRunOnLastDayOfMonth(bool value)
{
  if (IsKind({Monthly}))
    pTrigger->RunOnLastDayOfMonth = value;
}

int TTaskTrigger::MonthsOfYear() const { return IsKind({Monthly, MonthlyDow}) ? pTrigger->MonthsOfYear : 0; }

void TTaskTrigger::SetMonthsOfYear(int value)
{
  // Twelve bits, one for each month; 4095 is the whole year.
  if (IsKind({Monthly, MonthlyDow}) && value > 0 && value < 4096)
    pTrigger->MonthsOfYear = value;
}

QString TTaskTrigger::LogonUserId() const { return IsKind({Logon}) ? pTrigger->UserId : QString(); }

void TTaskTrigger::SetLogonUserId(const QString& value)
{
  if (IsKind({Logon}))
    pTrigger->UserId = value;
}

QString TTaskTrigger::Subscription() const { return IsKind({Event}) ? pTrigger->Subscription : QString(); }

void TTaskTrigger::SetSubscription(const QString& value)
{
  if (IsKind({Event}))
    pTrigger->Subscription = value;
}

// ------------------------------------------------------------ trigger list

TTaskTrigger* TTaskTriggers::New(TTaskTriggerType triggerType)
{
  auto data = std::make_shared<TTriggerData>();
  data->Type = ServiceTriggerType(triggerType);
  // The definition and the wrapper get the same object, not copies, so what is set through the
  // returned pointer is already in the definition. The list owns the wrapper; the pointer holds
  // until Remove or ClearAll, also when more triggers are added.
  FTask->Definition()->Triggers.push_back(data);
  return Add(std::move(data));
}

// Wraps data without touching the definition. The data must already stand in the definition's list
// at the same position, or Remove would erase two entries that do not belong together.
TTaskTrigger* TTaskTriggers::Add(std::shared_ptr<TTriggerData> trigger)
{
  auto item = std::make_unique<TTaskTrigger>();
  item->SetTaskTrigger(std::move(trigger));
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TTaskTriggers::ClearAll()
{
  FTask->Definition()->Triggers.clear();
  FItems.clear();
}

void TTaskTriggers::Remove(int index)
{
  auto& triggers = FTask->Definition()->Triggers;
  // The index has to be valid in both lists, and is checked before either changes. The text counts
  // from 1, so index 0 is reported as trigger 1.
  if (index < 0 || index >= int(triggers.size()) || index >= Count())
    RaiseSchedError(SchedResult::FromSysError(SysErr::InvalidParameter), QStringLiteral("trigger %1").arg(index + 1));
  triggers.erase(triggers.begin() + index);
  FItems.erase(FItems.begin() + index);
}

// ------------------------------------------------------------ actions

TTaskActionType TTaskAction::ActionType() const
{
  // Missing data and unlisted kinds both count as starting a program. Exec is stricter and raises
  // for them, so a type of taExec does not promise that Path can be read.
  switch (pAction ? pAction->Type : ActionKind::Exec) {
    case ActionKind::ComHandler: return TTaskActionType::taCom;
    case ActionKind::SendEmail: return TTaskActionType::taMail;
    case ActionKind::ShowMessage: return TTaskActionType::taMessage;
    default: return TTaskActionType::taExec;
  }
}

QString TTaskAction::ActionTypeAsString() const
{
  switch (ActionType()) {
    case TTaskActionType::taCom: return _("File handler");
    case TTaskActionType::taMail: return _("Send an email");
    case TTaskActionType::taMessage: return _("Display a message");
    default: return _("Start a program");
  }
}

void TTaskAction::SetTaskAction(std::shared_ptr<TActionData> value)
{
  pAction = std::move(value);
  FActionType = ActionType();
}

QString TTaskAction::Id() const { return pAction ? pAction->Id : QString(); }
void TTaskAction::SetId(const QString& value) { if (pAction) pAction->Id = value; }

// The gate for the command, arguments and working directory: each of their getters and setters
// passes here and raises for an action of another kind. The reference points into the shared data,
// so assigning through it edits the definition.
TActionData& TTaskAction::Exec() const
{
  if (!pAction || pAction->Type != ActionKind::Exec)
    RaiseSchedError(SchedResult::FromSysError(SysErr::NotSupported), _("The action does not start a program"));
  return *pAction;
}

QString TTaskAction::Path() const
{
  const QString& text = Exec().Command;
  const QString path = DequotedText(text);
  // A command that begins with two quotes closes at once and dequotes to nothing. If it also ends
  // in a quote, only the outer pair is removed, so the command does not appear empty. A bare pair
  // of quotes stays empty.
  if (path.isEmpty() && text.size() > 2 && text.startsWith(u'"') && text.endsWith(u'"'))
    return text.mid(1, text.size() - 2);
  return path;
}

// Stored as given, with no quotes added. Path hands a text that does not begin with a quote back
// unchanged.
void TTaskAction::SetPath(const QString& value) { Exec().Command = value; }
QString TTaskAction::Arguments() const { return Exec().Arguments; }
void TTaskAction::SetArguments(const QString& value) { Exec().Arguments = value; }
// The argument text is the only thing stored; the list is split from it on each call, so changing
// the returned list has no effect without SetArgumentList.
QStringList TTaskAction::ArgumentList() const { return SplitArguments(Exec().Arguments); }
void TTaskAction::SetArgumentList(const QStringList& value) { Exec().Arguments = JoinArguments(value); }
QString TTaskAction::WorkingDirectory() const { return Exec().WorkingDirectory; }
void TTaskAction::SetWorkingDirectory(const QString& value) { Exec().WorkingDirectory = value; }

TTaskAction* TTaskActions::New(TTaskActionType actionType)
{
  auto data = std::make_shared<TActionData>();
  // Indexed by the number of the enumerator, so the order here must follow TTaskActionType, and a
  // new type needs an entry.
  static const int kinds[] = {ActionKind::Exec, ActionKind::ComHandler, ActionKind::SendEmail, ActionKind::ShowMessage};
  data->Type = kinds[int(actionType)];
  FTask->Definition()->Actions.push_back(data);
  return Add(std::move(data));
}

// As with triggers, the data must already be in the definition's list at this position.
TTaskAction* TTaskActions::Add(std::shared_ptr<TActionData> action)
{
  auto item = std::make_unique<TTaskAction>();
  item->SetTaskAction(std::move(action));
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TTaskActions::ClearAll()
{
  // Both lists are emptied together; pointers from New or Add are invalid afterwards.
  FTask->Definition()->Actions.clear();
  FItems.clear();
}

void TTaskActions::Remove(int index)
{
  auto& actions = FTask->Definition()->Actions;
  if (index < 0 || index >= int(actions.size()) || index >= Count())
    RaiseSchedError(SchedResult::FromSysError(SysErr::InvalidParameter), QStringLiteral("action %1").arg(index + 1));
  // The same index goes from both lists, which keeps the later entries paired.
  actions.erase(actions.begin() + index);
  FItems.erase(FItems.begin() + index);
}
