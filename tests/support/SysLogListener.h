#pragma once
// A log daemon of our own for tests: a datagram socket at a private path,
// installed with SetSysLogSocketPathForTesting.

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TLogListener {
public:
  explicit TLogListener(const QString& path) : FFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
  {
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
    FOk = FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~TLogListener() { ::close(FFd); }
  TLogListener(const TLogListener&) = delete;
  TLogListener& operator=(const TLogListener&) = delete;
  bool Ok() const { return FOk; }
  // The next entry; empty when none waits.
  QString Next()
  {
    char buf[65536];
    const ssize_t n = ::recv(FFd, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? QString::fromUtf8(buf, n) : QString();
  }

private:
  int FFd;
  bool FOk = false;
};
