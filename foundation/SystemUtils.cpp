/*
 * Answers questions about the user, the standard folders and the machine, and carries out system
 * actions such as starting a program under another account, suspending and delaying shutdown. Most
 * functions are independent and pass their work to platform helpers, reporting failure as a bool
 * or a SysErr code. The extended attribute search is a sequence: FindFirstUserXattr builds a list
 * held by the caller's search record, FindNextUserXattr walks it and FindCloseUserXattr releases
 * it. Shutdown blocks are the only changing state shared across calls, kept in a map behind a
 * mutex.
 */
#include "foundation/SystemUtils.h"

#include "foundation/LogCategories.h"
#include "platform/LoginSessions.h"
#include "platform/SysErrors.h"
#include "platform/SysInfo.h"
#include "platform/XAttrs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <map>
#include <pwd.h>

namespace {

// The entry for the file's own content: the name between the two colons is empty. An attribute
// "note" behind the user prefix is listed as ":note:$DATA" instead.
const QString kContentEntry = QStringLiteral("::$DATA");
const QString kEntrySuffix = QStringLiteral(":$DATA");

// Attributes under the suite's own prefix are held back, so a search shows only those set by
// others.
bool IsUserDataAttribute(const QString& name)
{
  return name.startsWith(QLatin1String(UserXAttrPrefix)) && !name.startsWith(QLatin1String(SuiteXAttrPrefix));
}

}  // namespace

// The attributes of one file, listed when the search starts.
struct TUserXattrList {
  QString FileName;
  QStringList Names;  // entry names
  // Index of the entry FillEntry hands out next; the search is at its end when it equals the size
  // of Names.
  qsizetype Next = 0;
};

namespace {

// Needs a set FindHandle. At the end of the list it returns HandleEof and leaves Name and Size as
// the previous entry set them.
int FillEntry(TUserXattrSearch& data)
{
  TUserXattrList& s = *data.FindHandle;
  if (s.Next >= s.Names.size())
    return SysErr::HandleEof;
  data.Name = s.Names[s.Next++];
  data.Size = 0;
  if (data.Name == kContentEntry) {
    data.Size = QFileInfo(s.FileName).size();
  } else {
    // The list is a snapshot, so an attribute may be gone or unreadable by now; it is then still
    // reported, with size 0.
    QByteArray value;
    if (GetXAttr(s.FileName, UserXattrName(data.Name), true, &value) == SysErr::Success)
      data.Size = value.size();
  }
  return SysErr::Success;
}

}  // namespace

QString GetCurrentUserName()
{
  return CurrentUserName();
}

bool GetUserNameExText(int format, QString& name)
{
  Q_UNUSED(format);
  Q_UNUSED(name);
  return false;
}

QString GetDomainUserName()
{
  QString name;
  return GetUserNameExText(2, name) ? name : GetCurrentUserName();
}

QString GetLocalComputerName()
{
  return HostName();
}

QString GetSystemPrefixDir()
{
  return QStringLiteral("/usr");
}

QString GetSystemDir()
{
  return QStringLiteral("/usr/bin");
}

QString GetTempDir()
{
  QString dir = QDir::tempPath();
  // Callers can append a file name directly; the check avoids a doubled slash when the path is the
  // root.
  if (!dir.endsWith(u'/'))
    dir += u'/';
  return dir;
}

QString GetUserProfileDir()
{
  const QString home = HomeDir();
  return home.isEmpty() ? GetSystemPrefixDir() : home;
}

QString GetAllUsersProfileDir()
{
  const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  // Relative entries are passed over and the first absolute one wins:
  // "conf:/etc/xdg/kde/:/etc/xdg" gives "/etc/xdg/kde".
  for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(dir))
      return QDir::cleanPath(dir);
  return QStringLiteral("/etc/xdg");
}

QString GetPublicDir()
{
  return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation);
}

bool IsKernel64Bit()
{
  static const QStringList k64 = {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64",
                                  "mips64", "loongarch64", "sparc64", "alpha", "ia64"};
  return k64.contains(MachineType());
}

bool IsNative64Bit()
{
  // The pointer size belongs to this process, so a 32-bit build on a 64-bit kernel gives false.
  return IsKernel64Bit() && sizeof(void*) == 8;
}

int FindFirstUserXattr(const QString& fileName, TUserXattrSearch& data)
{
  // Reset before any check, so after a failed start FindNextUserXattr answers InvalidHandle and
  // cannot continue an older search.
  data.FindHandle.reset();
  data.Size = 0;
  data.Name.clear();
  const QFileInfo fi(fileName);
  if (!fi.exists())
    return SysErr::FileNotFound;
  QStringList attrs;
  const int code = ListXAttrs(fileName, true, &attrs);
  // A file system without attributes counts as an empty list: a regular file there still yields
  // its content entry.
  if (code != SysErr::Success && code != SysErr::NotSupported)
    return code;
  auto search = std::make_shared<TUserXattrList>();
  search->FileName = fileName;
  // Content comes first in the list; a directory has none, so without user attributes its search
  // ends at once with HandleEof.
  if (fi.isFile())
    search->Names.append(kContentEntry);
  for (const QString& attr : attrs)
    if (IsUserDataAttribute(attr))
      search->Names.append(u':' + attr.mid(static_cast<qsizetype>(strlen(UserXAttrPrefix))) + kEntrySuffix);
  if (search->Names.isEmpty())
    return SysErr::HandleEof;
  // Must be set before FillEntry, which reads the list through it. Copies of data share this list
  // and its position.
  data.FindHandle = search;
  return FillEntry(data);
}

int FindNextUserXattr(TUserXattrSearch& data)
{
  if (!data.FindHandle)
    return SysErr::InvalidHandle;
  return FillEntry(data);
}

void FindCloseUserXattr(TUserXattrSearch& data)
{
  data.FindHandle.reset();
}

QString UserXattrName(const QString& entryName)
{
  // Undoes the naming of FindFirstUserXattr: ":note:$DATA" loses the suffix, then the colon, and
  // gets the prefix back. "::$DATA" shrinks to ":" and then to nothing, so the content entry gives
  // an empty result.
  QString name = entryName;
  if (name.endsWith(kEntrySuffix))
    name.chop(kEntrySuffix.size());
  if (name.startsWith(u':'))
    name.remove(0, 1);
  return name.isEmpty() ? QString() : QLatin1String(UserXAttrPrefix) + name;
}

namespace {

// runuser lives in the system's administrator folders, which a user's PATH
// may lack.
QString RunUserTool()
{
  const QString found = QStandardPaths::findExecutable(QStringLiteral("runuser"));
  return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("runuser"),
                                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                         : found;
}

// Root's environment is not handed to the other account: only the language,
// the time zone and the standard PATH; runuser adds HOME, SHELL, USER and
// LOGNAME.
QProcessEnvironment AccountEnvironment()
{
  const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
  for (const QString& name : own.keys())
    if (name == u"LANG" || name == u"LANGUAGE" || name == u"TZ" || name.startsWith(QLatin1String("LC_")))
      env.insert(name, own.value(name));
  return env;
}

}  // namespace

bool StartProcessWithLogon(const QString& user, const QString& /*Domain*/, const QString& /*Password*/,
                           quint32 /*LogonFlags*/, const QString& applicationName, const QString& commandLine,
                           quint32 /*CreationFlags*/, const QString& currentDirectory, qint64* processId,
                           int* error)
{
  const auto fail = [error](int code) {
    if (error)
      *error = code;
    return false;
  };
  // Set to 0 up front, so each failure below leaves no stale process id with the caller.
  if (processId)
    *processId = 0;
  const QString runuser = RunUserTool();
  if (!IsUserAdmin() || runuser.isEmpty())
    return fail(SysErr::NotSupported);
  // Checked here because startDetached reports only whether runuser itself was started, not that
  // it later rejects the account.
  if (user.isEmpty() || !::getpwnam(user.toLocal8Bit().constData()))
    return fail(SysErr::LogonFailure);
  // The command line's first word is the program's own name, as there.
  QStringList arguments = QProcess::splitCommand(commandLine);
  // Taking the first word off leaves the real arguments: "tool -a b" keeps "-a" and "b". The word
  // names the program only when applicationName is empty.
  const QString name = arguments.isEmpty() ? QString() : arguments.takeFirst();
  // Bare names are looked up in the PATH of this process, not in the one the account will get.
  const QString program = QStandardPaths::findExecutable(applicationName.isEmpty() ? name : applicationName);
  if (program.isEmpty())
    return fail(SysErr::FileNotFound);
  if (!currentDirectory.isEmpty() && !QFileInfo(currentDirectory).isDir())
    return fail(SysErr::PathNotFound);
  QProcess process;
  process.setProgram(runuser);
  // "--" ends runuser's own options, so arguments beginning with a dash reach the program. They
  // are passed as a list, with no shell in between.
  process.setArguments(QStringList{QStringLiteral("-u"), user, QStringLiteral("--"), program} + arguments);
  process.setWorkingDirectory(currentDirectory);
  process.setProcessEnvironment(AccountEnvironment());
  qint64 pid = 0;
  if (!process.startDetached(&pid))
    return fail(SysErr::FileNotFound);
  if (processId)
    *processId = pid;
  if (error)
    *error = SysErr::Success;
  return true;
}

bool SuspendSystem(bool hibernate, bool /*Force*/, bool /*DisableWakeEvents*/)
{
  QString error;
  if (LogindPowerAction(hibernate ? TPowerAction::Hibernate : TPowerAction::Suspend, false, &error))
    return true;
  qCWarning(lcFoundation).noquote() << (hibernate ? "hibernation" : "suspend") << "refused:" << error;
  return false;
}

bool GetPowerCapabilities(TPowerCapabilities& caps)
{
  const QString suspend = LogindCanDo(TPowerAction::Suspend);
  // Hibernation is asked about only if the first query got an answer. An empty answer to either
  // one returns false with caps unchanged; a plain refusal such as "no" returns true with that
  // flag off.
  const QString hibernate = suspend.isEmpty() ? QString() : LogindCanDo(TPowerAction::Hibernate);
  if (hibernate.isEmpty())
    return false;
  // "challenge": the system can, once the user is authorised.
  const auto can = [](const QString& answer) { return answer == u"yes" || answer == u"challenge"; };
  caps.SystemS3 = can(suspend);
  caps.SystemS4 = can(hibernate);
  return true;
}

namespace {

// Guards gShutdownBlocks; take it for every access to the map.
QMutex gBlockMutex;
// One inhibitor per window value. The map owns it, so the block lasts as long as its entry.
std::map<quintptr, TLogindInhibitor> gShutdownBlocks;

QString ProgramIdentity()
{
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Tarnwick") : name;
}

}  // namespace

bool CreateShutdownBlockReason(quintptr wnd, const QString& reason)
{
  QString error;
  // Acquired before the mutex is taken, so a slow reply from logind holds up no other thread. A
  // "delay" lock only postpones shutdown for a limited time. If it is refused, an earlier block of
  // the same window stays in place.
  TLogindInhibitor block(QStringLiteral("shutdown"), ProgramIdentity(), reason, QStringLiteral("delay"), &error);
  if (!block.Held()) {
    qCWarning(lcFoundation).noquote() << "shutdown block refused:" << error;
    return false;
  }
  QMutexLocker lock(&gBlockMutex);
  gShutdownBlocks[wnd] = std::move(block);  // a new reason replaces the old one
  return true;
}

bool DestroyShutdownBlockReason(quintptr wnd)
{
  QMutexLocker lock(&gBlockMutex);
  // Erasing the entry destroys its inhibitor; false means that no block was registered for wnd.
  return gShutdownBlocks.erase(wnd) > 0;
}

bool ListAppWindows(QVector<TAppWindow>& list)
{
  list.clear();
  return false;
}

quintptr GetFirstAppWindow() { return 0; }

bool ReadFileVersionInfo(const QString&, TFileVersionInfo& info)
{
  info = TFileVersionInfo();
  return false;
}

QString GetFileVersionText(const QString& fileName, const QString& fallback)
{
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(fileName, info))
    return fallback;
  const qsizetype dot = info.Version.lastIndexOf(u'.');
  return dot < 0 ? info.Version : info.Version.left(dot);
}
