#pragma once
// A stand-in for logind's Inhibit call on a private bus (PrivateBus.h): it
// records the request and hands out one end of a pipe as the inhibitor's
// file descriptor, keeping the other end, so a test sees whether the caller
// still holds the inhibitor (as "systemd-inhibit --list" would show it).
// Needs Qt6::DBus.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <atomic>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TFakeLogindInhibit : public QDBusVirtualObject {
public:
  ~TFakeLogindInhibit() override
  {
    if (FKept >= 0)
      ::close(FKept);
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
  {
    if (m.member() != QLatin1String("Inhibit"))
      return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return false;
    {
      QMutexLocker lock(&FMutex);
      FRequest.clear();
      for (const QVariant& a : m.arguments())
        FRequest.append(a.toString());
      if (FKept >= 0)
        ::close(FKept);
      FKept = fds[0];
    }
    const bool sent = c.send(m.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
    ::close(fds[1]);
    return sent;
  }

  // what, who, why and mode of the last request; empty when none came.
  QStringList Request() const
  {
    QMutexLocker lock(&FMutex);
    return FRequest;
  }
  // The caller holds the descriptor it was given: the pipe is not hung up.
  bool Held() const { return !HungUpWithin(0); }
  // Every copy of the descriptor is closed within ms. The bus hands copies
  // on and frees them a little later, so a release takes a moment to show.
  bool ReleasedWithin(int ms) const { return HungUpWithin(ms); }

private:
  bool HungUpWithin(int ms) const
  {
    QMutexLocker lock(&FMutex);
    if (FKept < 0)
      return true;
    pollfd p{FKept, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  mutable QMutex FMutex;
  QStringList FRequest;
  int FKept = -1;
};

// The login manager as far as the power requests go: it records each call
// as "Member(first argument)" and grants or refuses it, as logind does when
// polkit allows or denies the caller.
class TFakeLogind : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
  {
    {
      QMutexLocker lock(&FLock);
      FCalls.append(m.member() + '(' + (m.arguments().value(0).toBool() ? "true" : "false") + ')');
    }
    if (FRefuse)
      return c.send(m.createErrorReply("org.freedesktop.login1.NotAllowed", "Operation not allowed"));
    return c.send(m.createReply());
  }
  QStringList Calls() const
  {
    QMutexLocker lock(&FLock);
    return FCalls;
  }
  std::atomic<bool> FRefuse{false};

private:
  mutable QMutex FLock;
  QStringList FCalls;
};
