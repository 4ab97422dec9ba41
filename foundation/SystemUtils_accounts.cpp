// Unit SystemUtils: accounts, logon sessions, privileges and the event log.

#include "foundation/SystemUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Capabilities.h"
#include "platform/LoginSessions.h"
#include "platform/SysErrors.h"
#include "platform/SysLog.h"

#include <QDateTime>

#include <linux/capability.h>
#include <unistd.h>

#include <vector>

namespace {

// The class alone picks the type; the remote flag only splits class "user" in two, so a remote
// background session is still Batch. GetSessionData and GetSessionList filter on this result, so
// mapping a class to another type also changes which sessions they report.
TSecurityLogonType LogonTypeOf(const TLoginSession& s)
{
  if (s.Class == u"user")
    return s.Remote ? TSecurityLogonType::RemoteInteractive : TSecurityLogonType::Interactive;
  if (s.Class == u"background")
    return TSecurityLogonType::Batch;
  // A prefix test, unlike the exact ones above, so a longer class name such as "manager-early"
  // counts as Service too.
  if (s.Class.startsWith(QLatin1String("manager")))
    return TSecurityLogonType::Service;
  return TSecurityLogonType::seltError;  // greeters and lock screens are no logons
}

bool IsInteractive(TSecurityLogonType t)
{
  return t == TSecurityLogonType::Interactive || t == TSecurityLogonType::RemoteInteractive;
}

TSessionData SessionDataOf(const TLoginSession& s)
{
  TSessionData d;
  d.UserLuid = s.Id;
  d.UserName = s.UserName;
  d.Domain = s.Remote ? s.RemoteHost : QString();
  d.LogonType = LogonTypeOf(s);
  // StartUsec counts microseconds since the epoch, and Qt takes milliseconds: 1500000 becomes
  // 1500, that is 1.5 seconds after the epoch, which is then turned into local time. A session
  // without a start time gets the present moment instead of 1970.
  d.LogonTime = s.StartUsec > 0
                    ? DateTimeFromQt(QDateTime::fromMSecsSinceEpoch(s.StartUsec / 1000, Qt::UTC).toLocalTime())
                    : NowDateTime();
  return d;
}

// The capabilities behind a privilege name; false for an unknown name.
bool CapabilitiesOf(const QString& name, std::vector<int>* caps)
{
  // An empty list with result true means that the name is known but needs no capability; the loop
  // in EnablePrivilege then has nothing to do and succeeds. For an unknown name *caps is left as
  // it was.
  if (name.compare(QLatin1String("SeBackupPrivilege"), Qt::CaseInsensitive) == 0)
    *caps = {CAP_DAC_READ_SEARCH};
  else if (name.compare(QLatin1String("SeRestorePrivilege"), Qt::CaseInsensitive) == 0)
    *caps = {CAP_DAC_OVERRIDE, CAP_FOWNER, CAP_CHOWN};
  else if (name.compare(QLatin1String("SeCreateSymbolicLinkPrivilege"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("SeShutdownPrivilege"), Qt::CaseInsensitive) == 0)
    caps->clear();
  else
    return false;
  return true;
}

struct TEventText {
  quint32 Id;
  const char* Text;
  int Category = 1;
};

// Entries are found by Id and Category together, and one without a third value belongs to category
// 1. N_ only marks a text for translation; EventLogText translates it when it is used. A
// placeholder's number is the position in the caller's string list, not the order in the sentence,
// so callers and texts must change together.
constexpr TEventText kEventTexts[] = {
    {TnEvent::UnattendedRun, N_("Unattended run started from the command line: %1")},
    {TnEvent::PendingAutoBackups, N_("Checking for pending automatic backups")},
    {TnEvent::SessionEndHeld, N_("Session end (%1) held back to run the backups due")},
    {TnEvent::LogOpenFailed, N_("The log file of the run could not be opened")},
    {TnEvent::BackupTaskMissing, N_("Backup task file not found: %1")},
    {TnEvent::RestoreTaskMissing, N_("Restore task file not found: %1")},
    {TnEvent::CleanupTaskMissing, N_("Cleanup task file not found: %1")},
    {TnEvent::RunAborted, N_("Backup run aborted: %1")},
    {TnEvent::EndActionFailed, N_("The action after the run failed: %1")},
    {TnEvent::SuspendFailed, N_("Standby or hibernation after the run failed: %1")},
    {TnEvent::VerifyTaskMissing, N_("Verification task file not found: %1")},
    // The schedule planner's entries.
    {0x40000017, N_("Schedule %1: %3 backup of task %2 done (step %4)"), 2},
    {0x40000018, N_("Schedule %1: backup already done for this day (backup task %2)"), 2},
    {0x40000019, N_("First full backup on next %1 (schedule %2, backup task %3)"), 2},
    {0xC0000015, N_("Schedule %2: backup task %3 failed: %1"), 2},
    {0xC0000016, N_("The main program tarnwick was not found on this system"), 2},
    {0xC000001A, N_("Schedule \"%1\" not found in the settings file %2"), 2},
    {0xC000001B, N_("Schedule %1: the next step could not be stored in %2: %3"), 2},
};

// "%1" ... "%99" replaced by the strings (empty for missing ones).
QString InsertStrings(const QString& text, const QStringList& strings)
{
  QString r;
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype j = i + 1;
    // Moves j past at most two digits after a "%". For "%12" it stops at i + 3, and the number 12
    // picks strings[11]; in "%123" the 3 stays plain text. Without a digit j remains i + 1 and the
    // character is copied as it is.
    while (text[i] == u'%' && j < text.size() && j - i <= 2 && text[j].isDigit())
      ++j;
    if (j == i + 1) {
      r += text[i];
      continue;
    }
    // value() gives an empty string for an index outside the list, so a missing string, or "%0"
    // with index -1, leaves nothing in the text. The inserted string is not scanned again, so a
    // "%1" inside a file name stays as written.
    r += strings.value(text.mid(i + 1, j - i - 1).toInt() - 1);
    i = j - 1;
  }
  return r;
}

TSysLogSeverity SeverityOf(int eventType)
{
  switch (eventType) {
    case TnEvent::ErrorType: return TSysLogSeverity::Error;
    case TnEvent::WarningType: return TSysLogSeverity::Warning;
    case TnEvent::InformationType: return TSysLogSeverity::Info;
    default: return TSysLogSeverity::Notice;  // audit entries
  }
}

}  // namespace

QString GetUserSidText()
{
  return QString::number(::geteuid());
}

bool IsUserInGroup(quint32 gid)
{
  // The effective group is tested on its own because getgroups need not include it in its list.
  if (::getegid() == gid)
    return true;
  // With size 0 getgroups only reports how many supplementary groups there are, which sizes the
  // buffer for the second call.
  const int n = ::getgroups(0, nullptr);
  if (n <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  // If the second call fails, got is -1, the loop does not run and the answer is false.
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == gid)
      return true;
  return false;
}

bool IsUserAdmin()
{
  return ::geteuid() == 0;
}

bool IsProcessElevated()
{
  return ::geteuid() == 0;
}

bool EnablePrivilege(const QString& name, bool enable)
{
  std::vector<int> caps;
  if (!CapabilitiesOf(name, &caps))
    return false;
  for (int cap : caps) {
    // Asked only when enabling; switching a capability off goes straight to the change below.
    if (enable && !HasPermittedCapability(cap))
      continue;  // not held: stays off, as a privilege one does not have
    // Stops at the first failure without undoing earlier steps: with "SeRestorePrivilege",
    // CAP_DAC_OVERRIDE may already be changed when CAP_FOWNER fails.
    if (SetEffectiveCapability(cap, enable) != SysErr::Success)
      return false;
  }
  return true;
}

bool GetSessionData(TSessionData& data)
{
  TLoginSessionSource& source = LoginSessions();
  const QString own = source.SessionOfProcess(::getpid());
  QVector<TLoginSession> sessions;
  if (own.isEmpty() || !source.ListSessions(&sessions))
    return false;
  for (const TLoginSession& s : sessions) {
    // The id ties the entry to this process; the other tests reject a session of another real
    // user, a batch or service session, and one that is not in the foreground state "active". data
    // is written only after a match.
    if (s.Id != own || s.Uid != ::getuid() || !IsInteractive(LogonTypeOf(s)) || s.State != u"active")
      continue;
    data = SessionDataOf(s);
    return true;
  }
  return false;
}

TDateTime GetLogonTime()
{
  TSessionData d;
  return GetSessionData(d) ? d.LogonTime : NowDateTime();
}

TSecurityLogonType GetLogonType(const QString& userName)
{
  QVector<TLoginSession> sessions;
  if (!LoginSessions().ListSessions(&sessions))
    return TSecurityLogonType::seltError;
  // The first session with the name decides, even when its class maps to seltError; later sessions
  // of the same user are not looked at.
  for (const TLoginSession& s : sessions)
    if (s.UserName.compare(userName, Qt::CaseInsensitive) == 0)
      return LogonTypeOf(s);
  return TSecurityLogonType::seltError;
}

bool IsBatchLogon(const QString& userName)
{
  return GetLogonType(userName) == TSecurityLogonType::Batch;
}

int GetProcessLogonIds(qint64 excludePid, TLuidArray& ids)
{
  TLoginSessionSource& source = LoginSessions();
  QVector<qint64> pids;
  if (const int code = source.ListProcesses(&pids); code != SysErr::Success)
    return code;
  TLuidArray found;
  for (qint64 pid : pids) {
    if (pid == excludePid)
      continue;
    const QString id = source.SessionOfProcess(pid);
    if (!id.isEmpty() && !found.contains(id))
      found.append(id);
  }
  // Assigned only after the whole enumeration, so an error return leaves the caller's list alone.
  // Processes without a session were skipped above, and each id appears once.
  ids = found;
  return SysErr::Success;
}

bool LogonIdInList(const QString& id, const TLuidArray& ids)
{
  return ids.contains(id);
}

bool GetSessionList(TSessionList& list)
{
  QVector<TLoginSession> sessions;
  TLuidArray ids;
  // Its own process is excluded, so a session in which nothing but this program runs is not
  // reported. Both reads come before the first append, so a failure leaves list unchanged.
  if (!LoginSessions().ListSessions(&sessions) || GetProcessLogonIds(::getpid(), ids) != SysErr::Success)
    return false;
  for (const TLoginSession& s : sessions)
    if (IsInteractive(LogonTypeOf(s)) && LogonIdInList(s.Id, ids))
      list.append(SessionDataOf(s));
  return true;
}

int GetSessionCount()
{
  TSessionList list;
  return GetSessionList(list) ? static_cast<int>(list.size()) : -1;
}

bool IsEventSourceRegistered(const QString& source)
{
  Q_UNUSED(source);
  return SysLogAvailable();
}

QString EventLogText(quint32 eventId, int category, const QStringList& strings)
{
  QString text;
  for (const TEventText& e : kEventTexts)
    if (e.Id == eventId && e.Category == category)
      text = InsertStrings(_(e.Text), strings);
  // An identifier without a text in this category still logs its strings, joined by "; ", so that
  // no detail is lost.
  if (text.isEmpty())
    text = strings.join(QStringLiteral("; "));
  // The tag is appended even to known texts, since the message is the only place where
  // WriteEventLogEntry passes on the identifier and category. Event 0x4000000B in category 1 ends
  // in "(event 0x4000000B, category 1)".
  const QString tag = SafeFormat(QStringLiteral("(event 0x%.8X, category %d)"), {eventId, category});
  return text.isEmpty() ? tag : text + u' ' + tag;
}

int WriteEventLogEntry(const QString& source, int eventType, int category, quint32 eventId,
                       const QStringList& strings)
{
  return SendSysLog(source, SeverityOf(eventType), EventLogText(eventId, category, strings));
}
