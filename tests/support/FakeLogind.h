#pragma once
// The login manager as far as power requests, power questions and
// inhibitors go, to answer on a private bus (TBusService, PrivateBus.h). It
// records each call as "Method(first argument)", grants requests or
// refuses them (as logind does when polkit denies the caller), answers the
// Can... questions from a table, names this process's session
// (FSessionPath) for GetSessionByPID, and hands out inhibitors as logind does: a
// pipe whose reading end it keeps, so that it sees when every holder of the
// other end has let go. TLogindBusTest puts one on a private bus for each
// test of a fixture and sends the power calls there. Needs Qt6::DBus.

#include "platform/LoginSessions.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

class TFakeLogind : public QDBusVirtualObject {
public:
  struct TInhibitor {
    QString What, Who, Why, Mode;
  };

  ~TFakeLogind() override
  {
    for (const TGranted& g : FGranted)
      ::close(g.ReadFd);
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
  {
    const QVariant first = m.arguments().value(0);
    {
      QMutexLocker lock(&FLock);
      FCalls << m.member() + u'(' +
                    (first.typeId() == QMetaType::Bool ? QString(first.toBool() ? "true" : "false") : first.toString()) +
                    u')';
    }
    if (m.member().startsWith("Can")) {
      QMutexLocker lock(&FLock);
      return c.send(m.createReply(FCan.value(m.member(), "na")));
    }
    if (m.member() == "GetSessionByPID")
      return c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(FSessionPath))));
    if (FRefuse)
      return c.send(m.createErrorReply("org.freedesktop.login1.NotAllowed", "Operation not allowed"));
    if (m.member() == "Inhibit")
      return c.send(m.createReply(QVariant::fromValue(Grant(m.arguments()))));
    return c.send(m.createReply());
  }

  // The answer to "CanSuspend" and the like ("na" for those not set).
  void SetCan(const QString& method, const QString& answer)
  {
    QMutexLocker lock(&FLock);
    FCan[method] = answer;
  }
  QStringList Calls()
  {
    QMutexLocker lock(&FLock);
    return FCalls;
  }
  // The inhibitors whose lock someone still holds open.
  QVector<TInhibitor> Held()
  {
    QMutexLocker lock(&FLock);
    QVector<TInhibitor> held;
    for (const TGranted& g : FGranted) {
      pollfd p{g.ReadFd, POLLIN, 0};
      if (::poll(&p, 1, 0) == 0)
        held << g.Inhibitor;
    }
    return held;
  }
  // Held() once the bus has dropped its copies of the locks: waits until
  // at most count inhibitors are held, or timeoutMs passed.
  QVector<TInhibitor> HeldAfterRelease(qsizetype count, int timeoutMs = 5000)
  {
    const QDeadlineTimer deadline(timeoutMs);
    QVector<TInhibitor> held = Held();
    while (held.size() > count && !deadline.hasExpired()) {
      QThread::msleep(10);
      held = Held();
    }
    return held;
  }

  std::atomic<bool> FRefuse{false};
  static constexpr const char* FSessionPath = "/org/freedesktop/login1/session/_31";

private:
  struct TGranted {
    TInhibitor Inhibitor;
    int ReadFd;
  };

  QDBusUnixFileDescriptor Grant(const QVariantList& args)
  {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return {};
    const QDBusUnixFileDescriptor lock(fds[1]);  // a copy of its own
    ::close(fds[1]);
    QMutexLocker guard(&FLock);
    FGranted << TGranted{{args.value(0).toString(), args.value(1).toString(), args.value(2).toString(),
                          args.value(3).toString()},
                         fds[0]};
    return lock;
  }

  QMutex FLock;
  QStringList FCalls;
  QMap<QString, QString> FCan;
  QVector<TGranted> FGranted;
};

// A fixture whose tests meet FLogind instead of the login manager.
class TLogindBusTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TN_REQUIRE_TOOL("dbus-daemon");
    FBus = std::make_unique<TPrivateBus>();
    ASSERT_TRUE(FBus->Ok());
    FService = std::make_unique<TBusService>(*FBus, "org.freedesktop.login1", "/org/freedesktop/login1", FLogind);
    ASSERT_TRUE(FService->Ok());
    SetPowerBusForTesting(FBus->Address());
  }
  void TearDown() override { SetPowerBusForTesting(QString()); }

  // A signal of the login manager, sent as logind sends it.
  void EmitSignal(const QString& name, const QVariantList& args)
  {
    QDBusMessage s =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", name);
    s.setArguments(args);
    ASSERT_TRUE(FService->Send(s));
  }

  TFakeLogind FLogind;
  std::unique_ptr<TPrivateBus> FBus;
  std::unique_ptr<TBusService> FService;
};
