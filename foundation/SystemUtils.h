#pragma once
// System services that the suite needs in many places: system and user
// folders, user and host names, platform tests, the user extended
// attributes of a file, and the calls that Linux does not offer, which
// report failure the way a missing function does.
//
// Folders are the XDG ones: the user's profile is the home folder, the
// machine-wide profile the first XDG configuration folder, the public folder
// the XDG public-share folder. The attribute search lists the extended
// attributes of the "user." namespace, less the suite's own
// ("user.tarnwick."), each as ":<attribute name without user.>:$DATA",
// and a regular file's content first as "::$DATA". Stateless; any thread
// may call these.

#include "foundation/DateTimeUtils.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

struct TUserXattrList;

// The search over a file's user extended attributes, at one of them.
struct TUserXattrSearch {
  std::shared_ptr<TUserXattrList> FindHandle;  // empty when no search runs
  qint64 Size = 0;
  QString Name;
};

// The version block of a program file.
struct TFileVersionInfo {
  QString Company;
  QString Description;
  QString Version;
  QString InternalName;
  QString Copyright;
  QString Comments;
  QString ProductName;
  QString ProductVersion;
};

// What the power management of the system can do.
struct TPowerCapabilities {
  bool SystemS3 = false;  // suspend to memory
  bool SystemS4 = false;  // hibernate
};

// One application window: its title and handle.
struct TAppWindow {
  QString Title;
  quintptr Handle = 0;
};

// Names.
QString GetCurrentUserName();
// Linux has no extended name formats: false, name untouched.
bool GetUserNameExText(int format, QString& name);
QString GetDomainUserName();
QString GetLocalComputerName();

// Folders, without a trailing "/" except GetTempDir.
QString GetSystemPrefixDir();  // where the system is installed: /usr
QString GetSystemDir();   // the system's programs: /usr/bin
QString GetTempDir();
QString GetUserProfileDir();
// The first absolute folder of XDG_CONFIG_DIRS, cleaned; /etc/xdg when none.
// The known folder ProgramData and the common application data are this one.
QString GetAllUsersProfileDir();
QString GetPublicDir();  // empty when there is none

// Platform tests.
bool IsKernel64Bit();
bool IsNative64Bit();  // a 64-bit program on a 64-bit kernel

// The attribute search: 0, HandleEof at the end, or the error.
int FindFirstUserXattr(const QString& fileName, TUserXattrSearch& data);
int FindNextUserXattr(TUserXattrSearch& data);
void FindCloseUserXattr(TUserXattrSearch& data);
// The extended attribute of an entry of the search ("" for the content).
QString UserXattrName(const QString& entryName);

// Starts a program as the local user user and does not wait for it: the
// program is applicationName, else the first word of commandLine, whose
// other words are its arguments (split as a shell would, never run by one).
// It runs in currentDirectory when one is given, with the language, time
// zone and standard PATH of the caller's environment and nothing else of it
// (the account's own environment would need a login shell). Only root can
// do this here, through runuser, which needs no password: password is never
// passed on, so it cannot show on a command line; domain, logonFlags and
// creationFlags have no counterpart. processId receives the process id (0
// on failure). False with error: NotSupported when not running as root or
// without runuser ("not supported on this system"), LogonFailure for an
// unknown user, FileNotFound or PathNotFound for a missing program or
// folder.
bool StartProcessWithLogon(const QString& user, const QString& domain, const QString& password,
                           quint32 logonFlags, const QString& applicationName, const QString& commandLine,
                           quint32 creationFlags, const QString& currentDirectory, qint64* processId,
                           int* error = nullptr);

// Power management and shutdown blocks go to the login manager
// (platform/LoginSessions.h); each says whether it asked in vain.
// Suspends (to memory) or hibernates; true when logind accepted. logind
// decides what to force and what may wake the system: force and
// disableWakeEvents are not passed on.
bool SuspendSystem(bool hibernate, bool force, bool disableWakeEvents);
// What the system can do for this user ("yes", or "challenge": after
// authorisation); false when logind cannot be asked.
bool GetPowerCapabilities(TPowerCapabilities& caps);
// Holds a "shutdown" delay inhibitor with reason, listed under the program's
// name, until DestroyShutdownBlockReason(wnd) or the end of the process; a
// second call for the same wnd replaces the reason. False when logind
// refused.
bool CreateShutdownBlockReason(quintptr wnd, const QString& reason);
// False when wnd held no block.
bool DestroyShutdownBlockReason(quintptr wnd);

// Other programs' windows cannot be listed on Linux desktops: no entries.
bool ListAppWindows(QVector<TAppWindow>& list);
quintptr GetFirstAppWindow();

// Linux program files carry no version block: false, Default.
bool ReadFileVersionInfo(const QString& fileName, TFileVersionInfo& info);
QString GetFileVersionText(const QString& fileName, const QString& fallback);

// ---- accounts, logon sessions, privileges and the event log
//
// The user's identity is the numeric user id; administrator rights are
// those of root; privileges are capabilities; logon sessions are those of
// the login manager (platform/LoginSessions.h); the event log is the system
// log, where entries carry the source as their identity. Nothing here
// raises; any thread may call these (privileges belong to the calling
// thread and to the threads it starts afterwards).

// The kind of a logon session; the numbers are the stored ones.
enum class TSecurityLogonType {
  seltError = 0,
  seltFiller1 = 1,
  Interactive = 2,
  Network = 3,
  Batch = 4,
  Service = 5,
  Proxy = 6,
  Unlock = 7,
  NetworkCleartext = 8,
  NewCredentials = 9,
  RemoteInteractive = 10,
  CachedInteractive = 11,
  CachedRemoteInteractive = 12,
};

// One logon session. UserLuid is the login manager's session id.
struct TSessionData {
  QString UserLuid;
  QString UserName;
  QString Domain;  // the remote host of a login over the network, else empty
  TSecurityLogonType LogonType = TSecurityLogonType::seltError;
  TDateTime LogonTime = 0;  // local time
};
using TSessionList = QVector<TSessionData>;
using TLuidArray = QStringList;

// Event types and the entries of the main program (category 1).
namespace TnEvent {
inline constexpr int ErrorType = 1;
inline constexpr int WarningType = 2;
inline constexpr int InformationType = 4;

inline constexpr quint32 UnattendedRun = 0x4000000A;
inline constexpr quint32 PendingAutoBackups = 0x4000000B;
inline constexpr quint32 SessionEndHeld = 0x4000000C;
inline constexpr quint32 LogOpenFailed = 0xC000000D;
inline constexpr quint32 BackupTaskMissing = 0xC000000E;
inline constexpr quint32 RestoreTaskMissing = 0xC000000F;
inline constexpr quint32 CleanupTaskMissing = 0xC0000010;
inline constexpr quint32 RunAborted = 0xC0000011;
inline constexpr quint32 EndActionFailed = 0xC0000012;
inline constexpr quint32 SuspendFailed = 0xC0000013;
inline constexpr quint32 VerifyTaskMissing = 0xC0000014;
}  // namespace TnEvent

// The effective user id as text; the suite's per-user word.
QString GetUserSidText();
// The process is a member of the group (effective or supplementary).
bool IsUserInGroup(quint32 gid);
// The program runs with administrator rights (as root).
bool IsUserAdmin();
bool IsProcessElevated();

// Enables or disables the capabilities behind a privilege name:
// "SeBackupPrivilege" (read any file), "SeRestorePrivilege" (write any file,
// set owners), "SeCreateSymbolicLinkPrivilege" and "SeShutdownPrivilege"
// (Linux needs none). True also when a capability is not held (it stays
// off); false for an unknown name or when the change fails.
bool EnablePrivilege(const QString& name, bool enable);

// The active interactive session in which the program runs.
bool GetSessionData(TSessionData& data);
// The start of that session; now when there is none.
TDateTime GetLogonTime();
// The type of the first session of the user (names compared without regard
// to case); seltError when there is none or the sessions cannot be read.
TSecurityLogonType GetLogonType(const QString& userName);
bool IsBatchLogon(const QString& userName);
// The distinct sessions of the running processes but excludePid; 0 or the
// error of the process enumeration (ids then unchanged).
int GetProcessLogonIds(qint64 excludePid, TLuidArray& ids);
bool LogonIdInList(const QString& id, const TLuidArray& ids);
// Appends the interactive sessions that have running processes (the
// program's own process not counted); false when the sessions or the
// processes cannot be read.
bool GetSessionList(TSessionList& list);
// The number of those sessions; -1 when they cannot be read.
int GetSessionCount();

// A system log listens (any source may write to it).
bool IsEventSourceRegistered(const QString& source);
// Writes one entry with source as its identity: the text of eventId with
// the strings inserted, the identifier and the category. 0, or the error
// when the entry could not be delivered; 0 with nothing written when no log
// listens.
int WriteEventLogEntry(const QString& source, int eventType, int category, quint32 eventId,
                       const QStringList& strings);
// The text of an entry ("%1" ... replaced by the strings).
QString EventLogText(quint32 eventId, int category, const QStringList& strings);
