#pragma once
// A message bus of the test's own (dbus-daemon in a private folder) and a
// fake service answering on it, so that code which calls a system service
// over the bus meets the fake instead. Tests that use them first say
// TN_REQUIRE_TOOL("dbus-daemon"). Needs Qt6::DBus.

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

// The bus runs for the life of the object. Ok() is false when the daemon did
// not start or did not listen in time.
class TPrivateBus {
public:
  TPrivateBus() : FAddress("unix:path=" + FDir.File("bus"))
  {
    // The policy of a session bus, without its service folders: a call to a
    // name nobody owns fails instead of starting the desktop's real service.
    const QString config = FDir.Write("bus.conf", QStringLiteral(R"(<busconfig>
  <type>session</type>
  <listen>%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(FAddress).toUtf8());
    FDaemon.start(FindTool("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address"});
    // The address line comes once the bus listens.
    FOk = FDaemon.waitForStarted() && FDaemon.waitForReadyRead(10000);
  }
  ~TPrivateBus()
  {
    FDaemon.kill();
    FDaemon.waitForFinished();
  }
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  bool Ok() const { return FOk; }
  QString Address() const { return FAddress; }

private:
  TTempDir FDir;  // first: the address lies in it
  QString FAddress;
  QProcess FDaemon;
  bool FOk = false;
};

// Owns the name service on the bus and lets object answer every call to
// path and below it, for the life of the helper. The calls are handled on a
// thread of its own, so the test's thread may block on its calls. object
// must outlive the helper. Ok() is false when the connection or a
// registration failed.
class TBusService {
public:
  TBusService(const TPrivateBus& bus, const QString& service, const QString& path, QDBusVirtualObject& object)
      : FConnectionName("fake " + service), FPath(path),
        FConnection(QDBusConnection::connectToBus(bus.Address(), FConnectionName))
  {
    FOk = FConnection.isConnected() && FConnection.registerService(service) &&
          FConnection.registerVirtualObject(path, &object, QDBusConnection::SubPath);
    if (!FOk)
      return;
    object.moveToThread(&FThread);
    FThread.start();
  }
  ~TBusService()
  {
    FThread.quit();
    FThread.wait();
    FConnection.unregisterObject(FPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(FConnectionName);
  }
  TBusService(const TBusService&) = delete;
  TBusService& operator=(const TBusService&) = delete;

  bool Ok() const { return FOk; }
  // Sends a message (a signal) from the service's own connection.
  bool Send(const QDBusMessage& message) { return FConnection.send(message); }

private:
  QString FConnectionName;
  QString FPath;
  QDBusConnection FConnection;
  QThread FThread;
  bool FOk = false;
};
