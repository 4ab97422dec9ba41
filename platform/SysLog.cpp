/*
 * Builds system log entries and delivers them over a local socket. SendSysLog takes the path from
 * SysLogSocketPath, formats the entry with SysLogDatagram and tries a datagram socket first, then
 * a stream socket if the listener is of another type. Each send opens and closes its own sockets;
 * the only shared state that changes is the test path, guarded by gMutex.
 */
#include "platform/SysLog.h"

#include "platform/SysErrors.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QMutex gMutex;
QString gTestPath;

constexpr int kFacilityUser = 1;

// A socket descriptor closed on every path.
class TSocket {
public:
  explicit TSocket(int type) : FFd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0)) {}
  ~TSocket()
  {
    if (FFd >= 0)
      ::close(FFd);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd;
};

bool FillAddress(const QByteArray& path, sockaddr_un* addr)
{
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the memset supplied; a longer one is
  // refused, since a cut path would name a different file.
  if (path.size() >= static_cast<qsizetype>(sizeof addr->sun_path))
    return false;
  std::memcpy(addr->sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

}  // namespace

QString SysLogSocketPath()
{
  QMutexLocker lock(&gMutex);
  return gTestPath.isEmpty() ? QStringLiteral("/dev/log") : gTestPath;
}

void SetSysLogSocketPathForTesting(const QString& path)
{
  QMutexLocker lock(&gMutex);
  gTestPath = path;
}

bool SysLogAvailable()
{
  struct stat st {};
  return ::stat(QFile::encodeName(SysLogSocketPath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

QByteArray SysLogDatagram(const QString& ident, TSysLogSeverity severity, const QString& text)
{
  // The number is facility times 8 plus severity, so Error (3) gives 11; the order of
  // TSysLogSeverity is therefore part of the format.
  const int pri = kFacilityUser * 8 + static_cast<int>(severity);
  // The time stamp of the traditional form: English month, day padded with a blank.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  const QString stamp = QString::asprintf("%s %2d %02d:%02d:%02d", kMonths[date.month() - 1], date.day(),
                                          time.hour(), time.minute(), time.second());
  return (u'<' + QString::number(pri) + u'>' + stamp + u' ' + ident + u'[' + QString::number(::getpid()) +
          QStringLiteral("]: ") + text)
      .toUtf8();
}

int SendSysLog(const QString& ident, TSysLogSeverity severity, const QString& text, bool* connected)
{
  // Cleared first, so that every early return reports that no listener was reached.
  if (connected)
    *connected = false;
  sockaddr_un addr {};
  if (!FillAddress(QFile::encodeName(SysLogSocketPath()), &addr))
    return SysErr::FilenameTooLong;
  const QByteArray datagram = SysLogDatagram(ident, severity, text);
  TSocket sock(SOCK_DGRAM);
  if (sock.Fd() < 0)
    return LastSysError();
  // EPROTOTYPE means that the socket there has another type, which is worth a second try; any
  // other failure returns Success with connected left false.
  if (::connect(sock.Fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A listener on a stream socket takes entries ended by a NUL.
    if (errno != EPROTOTYPE)
      return SysErr::Success;
    TSocket stream(SOCK_STREAM);
    if (stream.Fd() < 0 ||
        ::connect(stream.Fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      return SysErr::Success;
    if (connected)
      *connected = true;
    const QByteArray entry = datagram + '\0';
    // With MSG_NOSIGNAL a listener that has gone away yields an error code; without it, SIGPIPE
    // could end the process.
    return ::send(stream.Fd(), entry.constData(), static_cast<size_t>(entry.size()), MSG_NOSIGNAL) == entry.size()
               ? SysErr::Success
               : LastSysError();
  }
  if (connected)
    *connected = true;
  if (::send(sock.Fd(), datagram.constData(), static_cast<size_t>(datagram.size()), MSG_NOSIGNAL) < 0)
    return LastSysError();
  return SysErr::Success;
}
