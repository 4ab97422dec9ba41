/*
 * Converts task definitions to and from the XML of task files, with a tree of generic nodes as the
 * middle step. Reading builds the tree and FromTree hands each section to its own Read function;
 * writing assembles the sections from the matching Node functions, checks the texts and serialises
 * the tree. Where a part has an Extra field, children its reader does not know are kept there and
 * appended again on writing. The list of known names given to OtherChildren must therefore agree
 * with what the writer produces. Only ReadImportedTaskFile adds the size and count limits; the
 * plain readers do not apply them.
 */
#include "scheduling/TaskXml.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"
#include "scheduling/SchedErrors.h"
#include "scheduling/TaskIsoTexts.h"
#include "scheduling/XmlNodes.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Names of the schema, by bit: days from Sunday, months from January.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Logon types by number; 0 (none) and 4 (group) have no word of their own.
const char* const kLogonTypes[] = {"", "Password", "S4U", "InteractiveToken", "Group", "ServiceAccount",
                                   "InteractiveTokenOrPassword"};
// The index is the number held in MultipleInstances, in the order of TMultipleInstances:
// "IgnoreNew" is 2.
const char* const kInstancePolicies[] = {"Parallel", "Queue", "IgnoreNew", "StopExisting"};

QString Bool(bool value)
{
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool ReadBool(const TXmlNode& parent, const QString& name, bool fallback)
{
  const TXmlNode* child = FindChild(parent, name);
  if (!child)
    return fallback;
  // The fallback is for a missing element only. One that is present with any other text, even an
  // empty one, reads as false although the fallback may be true.
  const QString t = child->Text.trimmed().toLower();
  return t == u"true" || t == u"1";
}

int ReadInt(const TXmlNode& parent, const QString& name, int fallback)
{
  // Missing, non-numeric and overflowing texts all give the fallback without an error, unlike
  // durations and dates, which raise. The range is not checked, so "-5" comes through as -5.
  bool ok = false;
  const int n = ChildText(parent, name).toInt(&ok);
  return ok ? n : fallback;
}

// The text of a child that must be a duration, or empty.
QString ReadDuration(const TXmlNode& parent, const QString& name)
{
  // The text is checked but not converted, so a duration is written back in the form it had:
  // "PT90M" does not turn into "PT1H30M".
  const QString text = ChildText(parent, name);
  if (!text.isEmpty() && !IsIsoDuration(text))
    RaiseSchedError(SchedResult::InvalidValue, QStringLiteral("%1 \"%2\"").arg(name, text));
  return text;
}

QString ReadDateTime(const TXmlNode& parent, const QString& name)
{
  const QString text = ChildText(parent, name);
  // A parsed value of 0 is taken as not being a date. As with durations, the definition keeps the
  // text itself, so its way of writing the zone is not lost.
  if (!text.isEmpty() && ParseIsoDateTime(text).Value == 0)
    RaiseSchedError(SchedResult::InvalidValue, QStringLiteral("%1 \"%2\"").arg(name, text));
  return text;
}

// Children named in known are read by the caller; the others are kept.
TXmlNodes OtherChildren(const TXmlNode& node, std::initializer_list<const char*> known)
{
  // The order of the kept children is preserved. Names are compared exactly, case included, and a
  // second element with a known name is left out as well.
  TXmlNodes rest;
  for (const TXmlNode& child : node.Children) {
    bool isKnown = false;
    for (const char* k : known)
      isKnown = isKnown || child.Name == QLatin1String(k);
    if (!isKnown)
      rest.push_back(child);
  }
  return rest;
}

void AddIfSet(TXmlNode& parent, const char* name, const QString& text)
{
  // An empty field and a missing element mean the same, so no empty element is written.
  if (!text.isEmpty())
    AddChild(parent, QString::fromLatin1(name), text);
}

void AddExtra(TXmlNode& parent, const TXmlNodes& extra)
{
  parent.Children.insert(parent.Children.end(), extra.begin(), extra.end());
}

// A bit mask as empty elements named by the table ("<Monday />").
int ReadNameMask(const TXmlNode* parent, const char* const* names, int count)
{
  // Names not in the table are ignored, a repeated name sets the same bit again, and a null parent
  // gives 0. With the day names, Monday and Wednesday give 2 + 8 = 10.
  int mask = 0;
  if (parent)
    for (const TXmlNode& child : parent->Children)
      for (int bit = 0; bit < count; ++bit)
        if (child.Name == QLatin1String(names[bit]))
          mask |= 1 << bit;
  return mask;
}

void AddNameMask(TXmlNode& parent, const char* element, int mask, const char* const* names, int count)
{
  // The element is written even for an empty mask, and bits from count upwards are ignored. With
  // the month names, a mask of 5 yields January and March.
  TXmlNode& node = AddChild(parent, QString::fromLatin1(element));
  for (int bit = 0; bit < count; ++bit)
    if (mask & (1 << bit))
      AddChild(node, QString::fromLatin1(names[bit]));
}

// ----------------------------------------------------------------- triggers

struct TCalendarSchedule {
  const char* Element;
  int Type;
};
// A calendar trigger has the same element name for all four kinds and is told apart by its
// schedule child, so these names are searched among the children of the trigger.
const TCalendarSchedule kSchedules[] = {{"ScheduleByDay", TriggerKind::Daily},
                                        {"ScheduleByWeek", TriggerKind::Weekly},
                                        {"ScheduleByMonth", TriggerKind::Monthly},
                                        {"ScheduleByMonthDayOfWeek", TriggerKind::MonthlyDow}};

struct TTriggerElement {
  const char* Element;
  int Type;
};
// Used in both directions: ReadTrigger finds the kind by the name, TriggerElementName the name by
// the kind. A kind missing here would be read as custom.
const TTriggerElement kTriggerElements[] = {
    {"EventTrigger", TriggerKind::Event},     {"TimeTrigger", TriggerKind::Time},
    {"IdleTrigger", TriggerKind::Idle},       {"RegistrationTrigger", TriggerKind::Registration},
    {"BootTrigger", TriggerKind::Boot},       {"LogonTrigger", TriggerKind::Logon},
    {"SessionStateChangeTrigger", TriggerKind::SessionStateChange}};

void ReadSchedule(const TXmlNode& schedule, TTriggerData& t)
{
  // One reader serves all four schedule elements. Fields that the schedule at hand does not have
  // come out as an interval of 1 or an empty mask, which AddSchedule does not write for that kind.
  t.DaysInterval = ReadInt(schedule, QStringLiteral("DaysInterval"), 1);
  t.WeeksInterval = ReadInt(schedule, QStringLiteral("WeeksInterval"), 1);
  t.DaysOfWeek = ReadNameMask(FindChild(schedule, QStringLiteral("DaysOfWeek")), kDayNames, 7);
  t.MonthsOfYear = ReadNameMask(FindChild(schedule, QStringLiteral("Months")), kMonthNames, 12);
  if (const TXmlNode* days = FindChild(schedule, QStringLiteral("DaysOfMonth"))) {
    for (const TXmlNode& day : days->Children) {
      const QString text = day.Text.trimmed();
      // toInt gives 0 for anything that is not a number, so "Last" has to be tested before the
      // range, or it would raise. Day 15 sets bit 14 (16384) and day 31 sets bit 30; "0" and "32"
      // are refused.
      const int n = text.toInt();
      if (text.compare(QStringLiteral("Last"), Qt::CaseInsensitive) == 0)
        t.RunOnLastDayOfMonth = true;
      else if (n >= 1 && n <= 31)
        t.DaysOfMonth |= 1u << (n - 1);
      else
        RaiseSchedError(SchedResult::InvalidValue, QStringLiteral("Day \"%1\"").arg(text));
    }
  }
  if (const TXmlNode* weeks = FindChild(schedule, QStringLiteral("Weeks"))) {
    for (const TXmlNode& week : weeks->Children) {
      const QString text = week.Text.trimmed();
      // Weeks follow the pattern of the days with a range of 1 to 4: week 3 sets bit 2 (value 4),
      // "Last" sets its own flag, and "5" raises.
      const int n = text.toInt();
      if (text.compare(QStringLiteral("Last"), Qt::CaseInsensitive) == 0)
        t.RunOnLastWeekOfMonth = true;
      else if (n >= 1 && n <= 4)
        t.WeeksOfMonth |= 1 << (n - 1);
      else
        RaiseSchedError(SchedResult::InvalidValue, QStringLiteral("Week \"%1\"").arg(text));
    }
  }
}

std::shared_ptr<TTriggerData> ReadTrigger(const TXmlNode& node)
{
  auto t = std::make_shared<TTriggerData>();
  // An element that matches no table keeps this kind and is not an error; ElementName and Extra
  // preserve what is needed to write it again.
  t->Type = TriggerKind::Custom;
  for (const TTriggerElement& e : kTriggerElements)
    if (node.Name == QLatin1String(e.Element))
      t->Type = e.Type;
  const TXmlNode* schedule = nullptr;
  if (node.Name == u"CalendarTrigger") {
    // A calendar trigger without any known schedule counts as daily. Its schedule stays null, so
    // ReadSchedule is skipped and the schedule fields keep the values of a new TTriggerData.
    t->Type = TriggerKind::Daily;
    for (const TCalendarSchedule& s : kSchedules)
      if (const TXmlNode* found = FindChild(node, QString::fromLatin1(s.Element))) {
        // The loop runs on after a match, so of several schedules the one latest in the table
        // decides.
        t->Type = s.Type;
        schedule = found;
      }
  }
  t->Id = AttributeValue(node, QStringLiteral("id"));
  t->ElementName = node.Name;
  t->Enabled = ReadBool(node, QStringLiteral("Enabled"), true);
  // A bad date or duration in one trigger raises and ends the reading of the whole definition; no
  // half-read trigger is added.
  t->StartBoundary = ReadDateTime(node, QStringLiteral("StartBoundary"));
  t->EndBoundary = ReadDateTime(node, QStringLiteral("EndBoundary"));
  t->ExecutionTimeLimit = ReadDuration(node, QStringLiteral("ExecutionTimeLimit"));
  if (const TXmlNode* rep = FindChild(node, QStringLiteral("Repetition"))) {
    t->RepetitionInterval = ReadDuration(*rep, QStringLiteral("Interval"));
    t->RepetitionDuration = ReadDuration(*rep, QStringLiteral("Duration"));
    t->StopAtDurationEnd = ReadBool(*rep, QStringLiteral("StopAtDurationEnd"), false);
  }
  t->RandomDelay = ReadDuration(node, QStringLiteral("RandomDelay"));
  t->Delay = ReadDuration(node, QStringLiteral("Delay"));
  t->UserId = ChildText(node, QStringLiteral("UserId"));
  t->StateChange = ChildText(node, QStringLiteral("StateChange"));
  // Taken straight from the node, so the query text stays exactly as the tree holds it.
  if (const TXmlNode* query = FindChild(node, QStringLiteral("Subscription")))
    t->Subscription = query->Text;
  if (schedule)
    ReadSchedule(*schedule, *t);
  // These are the children that TriggerNode and AddSchedule write from fields. A new field needs
  // its element name here too, or the element would be written twice: once from the field and once
  // from Extra.
  t->Extra = OtherChildren(node, {"Enabled", "StartBoundary", "EndBoundary", "ExecutionTimeLimit", "Repetition",
                                  "RandomDelay", "Delay", "UserId", "StateChange", "Subscription", "ScheduleByDay",
                                  "ScheduleByWeek", "ScheduleByMonth", "ScheduleByMonthDayOfWeek"});
  return t;
}

void AddSchedule(TXmlNode& node, const TTriggerData& t)
{
  // Only the four calendar kinds have a schedule; the others add nothing here.
  switch (t.Type) {
    case TriggerKind::Daily:
      AddChild(AddChild(node, QStringLiteral("ScheduleByDay")), QStringLiteral("DaysInterval"),
               QString::number(t.DaysInterval));
      break;
    case TriggerKind::Weekly: {
      TXmlNode& s = AddChild(node, QStringLiteral("ScheduleByWeek"));
      AddNameMask(s, "DaysOfWeek", t.DaysOfWeek, kDayNames, 7);
      AddChild(s, QStringLiteral("WeeksInterval"), QString::number(t.WeeksInterval));
      break;
    }
    case TriggerKind::Monthly: {
      TXmlNode& s = AddChild(node, QStringLiteral("ScheduleByMonth"));
      TXmlNode& days = AddChild(s, QStringLiteral("DaysOfMonth"));
      // Only bits 0 to 30 are days; the last day comes from its own flag. A mask of 0x4001 gives
      // the days 1 and 15.
      for (int day = 1; day <= 31; ++day)
        if (t.DaysOfMonth & (1u << (day - 1)))
          AddChild(days, QStringLiteral("Day"), QString::number(day));
      if (t.RunOnLastDayOfMonth)
        AddChild(days, QStringLiteral("Day"), QStringLiteral("Last"));
      AddNameMask(s, "Months", t.MonthsOfYear, kMonthNames, 12);
      break;
    }
    case TriggerKind::MonthlyDow: {
      TXmlNode& s = AddChild(node, QStringLiteral("ScheduleByMonthDayOfWeek"));
      TXmlNode& weeks = AddChild(s, QStringLiteral("Weeks"));
      // The last week comes from its own flag here as well, so a WeeksOfMonth of 5 gives the weeks
      // 1 and 3 and bit 4 is not looked at.
      for (int week = 1; week <= 4; ++week)
        if (t.WeeksOfMonth & (1 << (week - 1)))
          AddChild(weeks, QStringLiteral("Week"), QString::number(week));
      if (t.RunOnLastWeekOfMonth)
        AddChild(weeks, QStringLiteral("Week"), QStringLiteral("Last"));
      AddNameMask(s, "DaysOfWeek", t.DaysOfWeek, kDayNames, 7);
      AddNameMask(s, "Months", t.MonthsOfYear, kMonthNames, 12);
      break;
    }
    default: break;
  }
}

QString TriggerElementName(const TTriggerData& t)
{
  // The range test relies on Daily, Weekly, Monthly and MonthlyDow being neighbours in the
  // numbering; a kind inserted between them would be written as a calendar trigger.
  if (t.Type >= TriggerKind::Daily && t.Type <= TriggerKind::MonthlyDow)
    return QStringLiteral("CalendarTrigger");
  for (const TTriggerElement& e : kTriggerElements)
    if (t.Type == e.Type)
      return QString::fromLatin1(e.Element);
  // A custom trigger read from a file gets its own element name back; one without a name needs
  // some element, hence the general word.
  return t.ElementName.isEmpty() ? QStringLiteral("CustomTrigger") : t.ElementName;
}

TXmlNode TriggerNode(const TTriggerData& t)
{
  TXmlNode node = XmlElement(TriggerElementName(t));
  if (!t.Id.isEmpty())
    node.Attributes.emplace_back(QStringLiteral("id"), t.Id);
  // The interval is what makes a repetition, so without one neither the duration nor the stop flag
  // is written.
  if (!t.RepetitionInterval.isEmpty()) {
    TXmlNode& rep = AddChild(node, QStringLiteral("Repetition"));
    AddChild(rep, QStringLiteral("Interval"), t.RepetitionInterval);
    AddIfSet(rep, "Duration", t.RepetitionDuration);
    AddChild(rep, QStringLiteral("StopAtDurationEnd"), Bool(t.StopAtDurationEnd));
  }
  AddIfSet(node, "StartBoundary", t.StartBoundary);
  AddIfSet(node, "EndBoundary", t.EndBoundary);
  AddIfSet(node, "ExecutionTimeLimit", t.ExecutionTimeLimit);
  // Written even when true, the value the reader assumes for a missing element, so the file states
  // it openly.
  AddChild(node, QStringLiteral("Enabled"), Bool(t.Enabled));
  AddIfSet(node, "RandomDelay", t.RandomDelay);
  AddIfSet(node, "Subscription", t.Subscription);
  AddIfSet(node, "StateChange", t.StateChange);
  AddIfSet(node, "UserId", t.UserId);
  AddIfSet(node, "Delay", t.Delay);
  AddSchedule(node, t);
  AddExtra(node, t.Extra);
  return node;
}

// ------------------------------------------------------------ other parts

std::shared_ptr<TActionData> ReadAction(const TXmlNode& node)
{
  auto a = std::make_shared<TActionData>();
  a->Id = AttributeValue(node, QStringLiteral("id"));
  // The kind is not set in this branch: it relies on a new TActionData being an exec action.
  if (node.Name == u"Exec") {
    if (const TXmlNode* c = FindChild(node, QStringLiteral("Command")))
      a->Command = c->Text;
    if (const TXmlNode* c = FindChild(node, QStringLiteral("Arguments")))
      a->Arguments = c->Text;
    if (const TXmlNode* c = FindChild(node, QStringLiteral("WorkingDirectory")))
      a->WorkingDirectory = c->Text;
    a->Extra = OtherChildren(node, {"Command", "Arguments", "WorkingDirectory"});
    return a;
  }
  a->Type = node.Name == u"ComHandler" ? ActionKind::ComHandler
            : node.Name == u"SendEmail" ? ActionKind::SendEmail
            : node.Name == u"ShowMessage" ? ActionKind::ShowMessage
                                          : ActionKind::Unknown;
  // For the other kinds no field is filled from the children. All of them go into Extra as they
  // stand, and ActionNode writes them back from there under this name or the fixed name of the
  // kind.
  a->ElementName = node.Name;
  a->Extra = node.Children;
  return a;
}

TXmlNode ActionNode(const TActionData& a)
{
  const QString name = a.Type == ActionKind::Exec         ? QStringLiteral("Exec")
                       : a.Type == ActionKind::ComHandler  ? QStringLiteral("ComHandler")
                       : a.Type == ActionKind::SendEmail   ? QStringLiteral("SendEmail")
                       : a.Type == ActionKind::ShowMessage ? QStringLiteral("ShowMessage")
                                                           : a.ElementName;
  TXmlNode node = XmlElement(name);
  if (!a.Id.isEmpty())
    node.Attributes.emplace_back(QStringLiteral("id"), a.Id);
  if (a.Type == ActionKind::Exec) {
    // The command is written even when empty, while the other two are left out, so an exec action
    // has its Command element in every case.
    AddChild(node, QStringLiteral("Command"), a.Command);
    AddIfSet(node, "Arguments", a.Arguments);
    AddIfSet(node, "WorkingDirectory", a.WorkingDirectory);
  }
  AddExtra(node, a.Extra);
  return node;
}

void ReadPrincipal(const TXmlNode& node, TPrincipalData& p)
{
  p.Id = AttributeValue(node, QStringLiteral("id"));
  p.UserId = ChildText(node, QStringLiteral("UserId"));
  p.GroupId = ChildText(node, QStringLiteral("GroupId"));
  p.DisplayName = ChildText(node, QStringLiteral("DisplayName"));
  const QString logon = ChildText(node, QStringLiteral("LogonType"));
  // Without a LogonType the number follows from the group: 4 if a GroupId is given, otherwise 3,
  // the interactive token. A word that is not in the table leaves 0. The search starts at 1
  // because entry 0 is an empty text.
  p.LogonType = logon.isEmpty() ? (p.GroupId.isEmpty() ? 3 : 4) : 0;
  for (int i = 1; i < 7; ++i)
    if (logon.compare(QLatin1String(kLogonTypes[i]), Qt::CaseInsensitive) == 0)
      p.LogonType = i;
  // Only the exact word "HighestAvailable" raises the level; a missing or unknown one reads as 0.
  p.RunLevel = ChildText(node, QStringLiteral("RunLevel")) == u"HighestAvailable" ? 1 : 0;
  p.Extra = OtherChildren(node, {"UserId", "GroupId", "DisplayName", "LogonType", "RunLevel"});
}

TXmlNode PrincipalsNode(const TPrincipalData& p)
{
  TXmlNode principals = XmlElement(QStringLiteral("Principals"));
  TXmlNode& node = AddChild(principals, QStringLiteral("Principal"));
  if (!p.Id.isEmpty())
    node.Attributes.emplace_back(QStringLiteral("id"), p.Id);
  AddIfSet(node, "UserId", p.UserId);
  AddIfSet(node, "GroupId", p.GroupId);
  AddIfSet(node, "DisplayName", p.DisplayName);
  // The range test also guards the table index. A group principal needs no element, because
  // ReadPrincipal derives 4 again from its GroupId.
  if (p.LogonType > 0 && p.LogonType < 7 && p.LogonType != 4)
    AddChild(node, QStringLiteral("LogonType"), QString::fromLatin1(kLogonTypes[p.LogonType]));
  AddChild(node, QStringLiteral("RunLevel"),
           p.RunLevel == 1 ? QStringLiteral("HighestAvailable") : QStringLiteral("LeastPrivilege"));
  AddExtra(node, p.Extra);
  return principals;
}

void ReadSettings(const TXmlNode& node, TTaskSettingsData& s)
{
  // A missing policy reads as "IgnoreNew" and so gives 2. A word that is not in the table matches
  // nothing and leaves the value that s came with.
  const QString policy = ChildText(node, QStringLiteral("MultipleInstancesPolicy"), QStringLiteral("IgnoreNew"));
  for (int i = 0; i < 4; ++i)
    if (policy == QLatin1String(kInstancePolicies[i]))
      s.MultipleInstances = i;
  // The fallbacks say what a file means when it leaves an element out, and they differ from flag
  // to flag; changing one changes how existing files are understood. SettingsNode writes all these
  // flags, so its own files do not depend on them.
  s.DisallowStartIfOnBatteries = ReadBool(node, QStringLiteral("DisallowStartIfOnBatteries"), true);
  s.StopIfGoingOnBatteries = ReadBool(node, QStringLiteral("StopIfGoingOnBatteries"), true);
  s.AllowHardTerminate = ReadBool(node, QStringLiteral("AllowHardTerminate"), true);
  s.StartWhenAvailable = ReadBool(node, QStringLiteral("StartWhenAvailable"), false);
  s.RunOnlyIfNetworkAvailable = ReadBool(node, QStringLiteral("RunOnlyIfNetworkAvailable"), false);
  s.AllowDemandStart = ReadBool(node, QStringLiteral("AllowStartOnDemand"), true);
  s.Enabled = ReadBool(node, QStringLiteral("Enabled"), true);
  s.Hidden = ReadBool(node, QStringLiteral("Hidden"), false);
  s.RunOnlyIfIdle = ReadBool(node, QStringLiteral("RunOnlyIfIdle"), false);
  s.WakeToRun = ReadBool(node, QStringLiteral("WakeToRun"), false);
  s.ExecutionTimeLimit = ReadDuration(node, QStringLiteral("ExecutionTimeLimit"));
  s.DeleteExpiredTaskAfter = ReadDuration(node, QStringLiteral("DeleteExpiredTaskAfter"));
  s.Priority = ReadInt(node, QStringLiteral("Priority"), 7);
  // Without this element the idle settings keep the values that s came with; the fallbacks inside
  // apply only when it is present but incomplete. RestartOnFailure below works the same way.
  if (const TXmlNode* idle = FindChild(node, QStringLiteral("IdleSettings"))) {
    s.Idle.Duration = ReadDuration(*idle, QStringLiteral("Duration"));
    s.Idle.WaitTimeout = ReadDuration(*idle, QStringLiteral("WaitTimeout"));
    s.Idle.StopOnIdleEnd = ReadBool(*idle, QStringLiteral("StopOnIdleEnd"), true);
    s.Idle.RestartOnIdle = ReadBool(*idle, QStringLiteral("RestartOnIdle"), false);
  }
  if (const TXmlNode* restart = FindChild(node, QStringLiteral("RestartOnFailure"))) {
    s.RestartInterval = ReadDuration(*restart, QStringLiteral("Interval"));
    s.RestartCount = ReadInt(*restart, QStringLiteral("Count"), 0);
  }
  s.Extra = OtherChildren(node, {"MultipleInstancesPolicy", "DisallowStartIfOnBatteries", "StopIfGoingOnBatteries",
                                 "AllowHardTerminate", "StartWhenAvailable", "RunOnlyIfNetworkAvailable",
                                 "AllowStartOnDemand", "Enabled", "Hidden", "RunOnlyIfIdle", "WakeToRun",
                                 "ExecutionTimeLimit", "DeleteExpiredTaskAfter", "Priority", "IdleSettings",
                                 "RestartOnFailure"});
}

TXmlNode SettingsNode(const TTaskSettingsData& s)
{
  TXmlNode node = XmlElement(QStringLiteral("Settings"));
  // The number indexes the table, so one outside 0 to 3 is replaced: 9 is written as "Parallel".
  const int policy = s.MultipleInstances >= 0 && s.MultipleInstances < 4 ? s.MultipleInstances : 0;
  AddChild(node, QStringLiteral("MultipleInstancesPolicy"), QString::fromLatin1(kInstancePolicies[policy]));
  AddChild(node, QStringLiteral("DisallowStartIfOnBatteries"), Bool(s.DisallowStartIfOnBatteries));
  AddChild(node, QStringLiteral("StopIfGoingOnBatteries"), Bool(s.StopIfGoingOnBatteries));
  AddChild(node, QStringLiteral("AllowHardTerminate"), Bool(s.AllowHardTerminate));
  AddChild(node, QStringLiteral("StartWhenAvailable"), Bool(s.StartWhenAvailable));
  AddChild(node, QStringLiteral("RunOnlyIfNetworkAvailable"), Bool(s.RunOnlyIfNetworkAvailable));
  // The element is written even if both durations are empty, because the two flags are stated in
  // any case.
  TXmlNode& idle = AddChild(node, QStringLiteral("IdleSettings"));
  AddIfSet(idle, "Duration", s.Idle.Duration);
  AddIfSet(idle, "WaitTimeout", s.Idle.WaitTimeout);
  AddChild(idle, QStringLiteral("StopOnIdleEnd"), Bool(s.Idle.StopOnIdleEnd));
  AddChild(idle, QStringLiteral("RestartOnIdle"), Bool(s.Idle.RestartOnIdle));
  AddChild(node, QStringLiteral("AllowStartOnDemand"), Bool(s.AllowDemandStart));
  AddChild(node, QStringLiteral("Enabled"), Bool(s.Enabled));
  AddChild(node, QStringLiteral("Hidden"), Bool(s.Hidden));
  AddChild(node, QStringLiteral("RunOnlyIfIdle"), Bool(s.RunOnlyIfIdle));
  AddChild(node, QStringLiteral("WakeToRun"), Bool(s.WakeToRun));
  AddIfSet(node, "ExecutionTimeLimit", s.ExecutionTimeLimit);
  AddIfSet(node, "DeleteExpiredTaskAfter", s.DeleteExpiredTaskAfter);
  AddChild(node, QStringLiteral("Priority"), QString::number(s.Priority));
  // Either value alone is enough for the element. The count is then written even when 0, the
  // interval only when it is set.
  if (!s.RestartInterval.isEmpty() || s.RestartCount > 0) {
    TXmlNode& restart = AddChild(node, QStringLiteral("RestartOnFailure"));
    AddIfSet(restart, "Interval", s.RestartInterval);
    AddChild(restart, QStringLiteral("Count"), QString::number(s.RestartCount));
  }
  AddExtra(node, s.Extra);
  return node;
}

void ReadRegistrationInfo(const TXmlNode& node, TRegistrationInfoData& r)
{
  // Description and Documentation are taken from the node as the tree holds them; the shorter
  // fields go through ChildText.
  if (const TXmlNode* d = FindChild(node, QStringLiteral("Description")))
    r.Description = d->Text;
  r.Author = ChildText(node, QStringLiteral("Author"));
  if (const TXmlNode* d = FindChild(node, QStringLiteral("Documentation")))
    r.Documentation = d->Text;
  r.Date = ReadDateTime(node, QStringLiteral("Date"));
  r.Uri = ChildText(node, QStringLiteral("URI"));
  r.Version = ChildText(node, QStringLiteral("Version"));
  r.Source = ChildText(node, QStringLiteral("Source"));
  r.Extra = OtherChildren(node, {"Description", "Author", "Documentation", "Date", "URI", "Version", "Source"});
}

TXmlNode RegistrationInfoNode(const TRegistrationInfoData& r)
{
  TXmlNode node = XmlElement(QStringLiteral("RegistrationInfo"));
  AddIfSet(node, "Date", r.Date);
  AddIfSet(node, "Author", r.Author);
  AddIfSet(node, "Version", r.Version);
  AddIfSet(node, "Description", r.Description);
  AddIfSet(node, "Documentation", r.Documentation);
  AddIfSet(node, "Source", r.Source);
  AddIfSet(node, "URI", r.Uri);
  AddExtra(node, r.Extra);
  return node;
}

// Every text of the tree must be one XML can hold.
void CheckTexts(const TXmlNode& node)
{
  // XML 1.0 cannot hold most control characters even in escaped form, so a text with one would
  // make a file that no parser reads. Attribute values are checked as well, and the error names
  // the element at fault.
  if (!IsXmlText(node.Text))
    RaiseSchedError(SchedResult::InvalidValue, QStringLiteral("%1 holds a control character").arg(node.Name));
  for (const auto& attribute : node.Attributes)
    if (!IsXmlText(attribute.second))
      RaiseSchedError(SchedResult::InvalidValue, QStringLiteral("%1 holds a control character").arg(node.Name));
  for (const TXmlNode& child : node.Children)
    CheckTexts(child);
}

TTaskDefinitionData FromTree(const TXmlNode& root)
{
  // Any other root is reported as malformed XML, with its name as the detail.
  // TaskDefinitionFromXmlBytes therefore treats it like a syntax error.
  if (root.Name != u"Task")
    RaiseSchedError(SchedResult::MalformedXml, QStringLiteral("<%1>").arg(root.Name));
  TTaskDefinitionData d;
  const QString version = AttributeValue(root, QStringLiteral("version"));
  // The digits after "1." are the compatibility: "1.4" gives 4. A version that is missing or does
  // not begin with "1." counts as 2, and "1.x" gives 0 because toInt fails.
  d.Settings.Compatibility = version.startsWith(QStringLiteral("1.")) ? version.mid(2).toInt() : 2;
  if (const TXmlNode* n = FindChild(root, QStringLiteral("RegistrationInfo")))
    ReadRegistrationInfo(*n, d.RegistrationInfo);
  if (const TXmlNode* n = FindChild(root, QStringLiteral("Triggers")))
    for (const TXmlNode& child : n->Children)
      d.Triggers.push_back(ReadTrigger(child));
  if (const TXmlNode* n = FindChild(root, QStringLiteral("Principals")))
    if (const TXmlNode* p = FindChild(*n, QStringLiteral("Principal")))
      ReadPrincipal(*p, d.Principal);
  if (const TXmlNode* n = FindChild(root, QStringLiteral("Settings")))
    ReadSettings(*n, d.Settings);
  if (const TXmlNode* n = FindChild(root, QStringLiteral("Actions"))) {
    d.ActionsContext = AttributeValue(*n, QStringLiteral("Context"));
    for (const TXmlNode& child : n->Children)
      d.Actions.push_back(ReadAction(child));
  }
  if (const TXmlNode* n = FindChild(root, QStringLiteral("Data")))
    d.Data = n->Text;
  d.Extra = OtherChildren(root, {"RegistrationInfo", "Triggers", "Principals", "Settings", "Actions", "Data"});
  return d;
}

TTaskDefinitionData ReadDocument(QXmlStreamReader& reader)
{
  TXmlNode root;
  QString error;
  // A syntax error leaves here with the code MalformedXml, on which the second attempt in
  // TaskDefinitionFromXmlBytes depends.
  if (!ReadXmlTree(reader, root, &error))
    RaiseSchedError(SchedResult::MalformedXml, error);
  return FromTree(root);
}

}  // namespace

QString TaskDefinitionToXml(const TTaskDefinitionData& d)
{
  TXmlNode root = XmlElement(QStringLiteral("Task"));
  // The version is written as "1." and one digit from 0 to 4; a number outside that range, such as
  // 7 or -1, becomes 4.
  const int compat = d.Settings.Compatibility >= 0 && d.Settings.Compatibility <= 4 ? d.Settings.Compatibility : 4;
  root.Attributes.emplace_back(QStringLiteral("version"), QStringLiteral("1.%1").arg(compat));
  root.Children.push_back(RegistrationInfoNode(d.RegistrationInfo));
  // The reference points into the children of root, so the triggers are all added before root
  // receives its next section. The same holds for the actions below.
  TXmlNode& triggers = AddChild(root, QStringLiteral("Triggers"));
  for (const auto& t : d.Triggers)
    triggers.Children.push_back(TriggerNode(*t));
  root.Children.push_back(PrincipalsNode(d.Principal));
  root.Children.push_back(SettingsNode(d.Settings));
  TXmlNode& actions = AddChild(root, QStringLiteral("Actions"));
  if (!d.ActionsContext.isEmpty())
    actions.Attributes.emplace_back(QStringLiteral("Context"), d.ActionsContext);
  for (const auto& a : d.Actions)
    actions.Children.push_back(ActionNode(*a));
  AddIfSet(root, "Data", d.Data);
  AddExtra(root, d.Extra);
  // The check runs on the finished tree, after the extras are in, so kept foreign elements are
  // covered like the fields of the definition.
  CheckTexts(root);
  return WriteXmlTree(root, TaskXmlNamespace);
}

TTaskDefinitionData TaskDefinitionFromXml(const QString& text)
{
  // The text is already decoded, so an encoding named in its XML declaration has no effect here.
  // The second attempt for raw bytes relies on that.
  QXmlStreamReader reader(text);
  return ReadDocument(reader);
}

TTaskDefinitionData TaskDefinitionFromXmlBytes(const QByteArray& bytes)
{
  // Given raw bytes, the reader works out the encoding itself from a byte-order mark or the
  // declaration.
  QXmlStreamReader reader(bytes);
  try {
    return ReadDocument(reader);
  } catch (const ETaskSchedulerError& e) {
    // Files saved as UTF-8 under a declaration that names UTF-16 are common:
    // without a byte-order mark the text is read as what it is.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // Only malformed XML is worth a second attempt: an invalid value shows that the document could
    // be read. With a byte-order mark the encoding is settled, so the first error stands.
    if (e.ErrorCode() != SchedResult::MalformedXml || marked)
      throw;
    return TaskDefinitionFromXml(DecodeText(bytes));
  }
}

bool IsIsoDuration(const QString& text)
{
  // The look-aheads demand a number after "P" and after "T", so "P" and "P1DT" are refused. "M"
  // means months before the "T" and minutes after it: "P1M" and "PT1M" both pass. Only seconds may
  // have a fraction, as in "PT1.5S", and a sign is not accepted.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^P(?=\d|T\d)(\d+Y)?(\d+M)?(\d+W)?(\d+D)?(T(?=\d)(\d+H)?(\d+M)?(\d+([.,]\d+)?S)?)?$)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(text.trimmed()).hasMatch();
}

namespace {

void CheckText(const QString& field, const QString& text)
{
  // size() counts UTF-16 units, so a character outside the basic plane counts as two. A text of
  // exactly the limit passes.
  if (text.size() > TaskLimits::MaxTextLength)
    RaiseSchedError(SchedResult::InvalidValue,
                    SafeFormat(_("%0:s holds %1:d characters; at most %2:d are allowed"),
                               {field, int(text.size()), TaskLimits::MaxTextLength}));
}

void CheckCount(const QString& list, size_t count, int limit)
{
  if (count > size_t(limit))
    RaiseSchedError(SchedResult::InvalidValue, SafeFormat(_("The task has %0:d %1:s; at most %2:d are allowed"),
                                                      {qint64(count), list, limit}));
}

}  // namespace

void CheckTaskLimits(const TTaskDefinitionData& d)
{
  // The first excess raises, so the message names one problem even if there are several. The
  // counts come first, before the loops over the single items.
  CheckCount(_("schedules"), d.Triggers.size(), TaskLimits::MaxTriggers);
  CheckCount(_("actions"), d.Actions.size(), TaskLimits::MaxActions);
  const TRegistrationInfoData& r = d.RegistrationInfo;
  // The pairs hold pointers, so even a very long text is measured without being copied. The names
  // are those of the XML elements and are not translated.
  for (const auto& [field, text] : {std::pair{"Description", &r.Description}, {"Author", &r.Author},
                                    {"Documentation", &r.Documentation}, {"Source", &r.Source},
                                    {"Version", &r.Version}, {"URI", &r.Uri}, {"UserId", &d.Principal.UserId},
                                    {"GroupId", &d.Principal.GroupId}, {"DisplayName", &d.Principal.DisplayName},
                                    {"Data", &d.Data}})
    CheckText(QString::fromLatin1(field), *text);
  // Actions of every kind go through the same check; for those that ReadAction did not read as
  // exec these fields were not filled from the file.
  for (const auto& a : d.Actions) {
    CheckText(QStringLiteral("Command"), a->Command);
    CheckText(QStringLiteral("Arguments"), a->Arguments);
    CheckText(QStringLiteral("WorkingDirectory"), a->WorkingDirectory);
  }
  for (const auto& t : d.Triggers) {
    CheckText(QStringLiteral("UserId"), t->UserId);
    CheckText(QStringLiteral("Subscription"), t->Subscription);
  }
}

TTaskDefinitionData ReadImportedTaskFile(const QString& file)
{
  QFile in(file);
  // Only a permission error is told apart; every other reason for a failed open is reported as
  // file not found.
  if (!in.open(QIODevice::ReadOnly))
    RaiseSchedError(SchedResult::FromSysError(in.error() == QFileDevice::PermissionsError ? SysErr::AccessDenied
                                                                                      : SysErr::FileNotFound),
                    file);
  const QString tooLarge =
      SafeFormat(_("\"%0:s\" is larger than %1:s, which no task definition needs; it is not read"),
                 {file, FileSizeToStr(TaskLimits::MaxFileBytes, true)});
  // The size first, then a read that stops past the limit: a file that
  // grows, or a device, is not read without end either.
  const qint32 tooLargeCode = SchedResult::FromSysError(SysErr::FileTooLarge);
  if (in.size() > TaskLimits::MaxFileBytes)
    RaiseSchedError(tooLargeCode, tooLarge);
  // One byte more than allowed is requested, because that byte tells a file of exactly the limit,
  // which is accepted, from a longer one. A device may report a size of 0 and pass the first test,
  // so the second one is needed.
  const QByteArray bytes = in.read(TaskLimits::MaxFileBytes + 1);
  if (bytes.size() > TaskLimits::MaxFileBytes)
    RaiseSchedError(tooLargeCode, tooLarge);
  // A read error can leave the bytes cut short. Tested before parsing, it is reported as a device
  // error and not as malformed XML.
  if (in.error() != QFileDevice::NoError)
    RaiseSchedError(SchedResult::FromSysError(SysErr::IoDevice), file);
  try {
    TTaskDefinitionData definition = TaskDefinitionFromXmlBytes(bytes);
    // The limits apply to the parsed definition, so the file size has already bounded the work
    // done up to here.
    CheckTaskLimits(definition);
    return definition;
  } catch (const ETaskSchedulerError& e) {
    // The file name is put in front of the message, while the code stays the same, so callers can
    // still tell malformed XML from an invalid value.
    throw ETaskSchedulerError(file + QStringLiteral(": ") + e.Message(), e.ErrorCode());
  }
}
