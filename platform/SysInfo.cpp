/*
 * Answers questions about the user and the machine from libc calls, loads shared libraries through
 * dlopen, and lowers the calling thread's priority.
 */
#include "platform/SysInfo.h"

#include <QFile>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <limits.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {
// The entry's strings point into buf, so the caller must keep buf and pw alive while it reads
// them.
const passwd* UserEntry(std::vector<char>& buf, passwd& pw)
{
  buf.resize(16384);
  passwd* result = nullptr;
  // A user without an entry is no error here: the call returns 0 and result stays null.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0)
    return nullptr;
  return result;
}
}  // namespace

QString CurrentUserName()
{
  std::vector<char> buf;
  passwd pw {};
  const passwd* entry = UserEntry(buf, pw);
  return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString HostName()
{
  char buf[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so a truncated name is still terminated.
  if (::gethostname(buf, sizeof buf - 1) != 0)
    return {};
  return QString::fromLocal8Bit(buf);
}

QString MachineType()
{
  utsname u {};
  if (::uname(&u) != 0)
    return {};
  return QString::fromLatin1(u.machine);
}

QString HomeDir()
{
  const char* home = std::getenv("HOME");
  if (home && *home)
    return QFile::decodeName(home);
  std::vector<char> buf;
  passwd pw {};
  const passwd* entry = UserEntry(buf, pw);
  return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

void* LoadSharedLibrary(const QString& name)
{
  // RTLD_NOW makes unresolved functions fail here, not at their first call.
  return ::dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
}

void FreeSharedLibrary(void* handle)
{
  if (handle)
    ::dlclose(handle);
}

void LowerCurrentThreadPriority(bool idle, int niceIncrement)
{
  if (idle) {
    // SCHED_IDLE requires a static priority of 0, hence the zeroed param.
    sched_param param {};
    (void)::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param);
    return;
  }
  if (niceIncrement <= 0)
    return;
  // Niceness belongs to each thread on Linux.
  const id_t tid = static_cast<id_t>(::gettid());
  // A niceness of -1 is valid too, so only errno tells a failure.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0)
    (void)::setpriority(PRIO_PROCESS, tid, current + niceIncrement);
}
