#include "platform/LogindSignals.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeLogind.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace {

// The announcements of a fake logind on a private bus.
class LogindAnnouncements : public TLogindBusTest {
protected:
  void SetUp() override
  {
    TLogindBusTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    FSignals = std::make_unique<TLogindSignals>();
    QObject::connect(FSignals.get(), &TLogindSignals::ShutdownStarting, [this](TShutdownKind kind) {
      FHeard << (kind == TShutdownKind::Reboot     ? "reboot"
                 : kind == TShutdownKind::PowerOff ? "power-off"
                                                   : "shutdown");
    });
    QObject::connect(FSignals.get(), &TLogindSignals::SleepStarting, [this] { FHeard << "sleep"; });
    QObject::connect(FSignals.get(), &TLogindSignals::Resumed, [this] { FHeard << "resumed"; });
  }
  void TearDown() override
  {
    FSignals.reset();
    TLogindBusTest::TearDown();
  }
  // What was heard up to a resume sent after the signal: one connection
  // keeps the order, so the resume shows that the signal went through.
  QStringList HeardAfter(const QString& name, const QVariantList& args)
  {
    FHeard.clear();
    EmitSignal(name, args);
    EmitSignal("PrepareForSleep", {false});
    EXPECT_TRUE(ServeEventsUntil([this] { return FHeard.contains("resumed"); }));
    FHeard.removeAll("resumed");
    return FHeard;
  }

  std::unique_ptr<TLogindSignals> FSignals;
  QStringList FHeard;
};

TEST_F(LogindAnnouncements, ReachTheProgramWithTheirKind)
{
  ASSERT_TRUE(FSignals->Listening());
  const struct {
    QString Name;
    QVariantList Args;
    QStringList Heard;
  } cases[] = {
      {"PrepareForShutdown", {true}, {"shutdown"}},
      // a shutdown called off, or the end of one that went on: nothing begins
      {"PrepareForShutdown", {false}, {}},
      {"PrepareForShutdownWithMetadata", {true, QVariantMap{{"type", "reboot"}}}, {"reboot"}},
      {"PrepareForShutdownWithMetadata", {true, QVariantMap{{"type", "kexec"}}}, {"reboot"}},
      {"PrepareForShutdownWithMetadata", {true, QVariantMap{{"type", "power-off"}}}, {"power-off"}},
      {"PrepareForShutdownWithMetadata", {true, QVariantMap{{"type", "halt"}}}, {"power-off"}},
      {"PrepareForShutdownWithMetadata", {true, QVariantMap{}}, {"shutdown"}},
      {"PrepareForShutdownWithMetadata", {false, QVariantMap{{"type", "reboot"}}}, {}},
      {"PrepareForSleep", {true}, {"sleep"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HeardAfter(c.Name, c.Args), c.Heard) << c.Name.toStdString() << ' ' << c.Args.size();
}

TEST_F(LogindAnnouncements, AreTakenOnlyFromTheLoginManager)
{
  // Anyone on the bus may send a signal under logind's path and interface.
  const QString name = "impostor";
  QDBusConnection impostor = QDBusConnection::connectToBus(FBus->Address(), name);
  ASSERT_TRUE(impostor.isConnected());
  QDBusMessage fake = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                 "PrepareForShutdown");
  fake << true;
  ASSERT_TRUE(impostor.send(fake));
  // The bus answers in order: once it answers, the signal has gone out.
  impostor.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId"));
  EXPECT_EQ(HeardAfter("PrepareForSleep", {true}), QStringList{"sleep"});
  QDBusConnection::disconnectFromBus(name);
}

TEST(LogindSignals, AMissingBusIsReported)
{
  SetPowerBusForTesting("unix:path=/nonexistent/system_bus_socket");
  EXPECT_FALSE(TLogindSignals().Listening());
  SetPowerBusForTesting(QString());
}

}  // namespace
