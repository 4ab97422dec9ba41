/*
 * Sends power requests to a fake login manager on a private bus and checks that each function
 * reports acceptance or refusal, so the real machine is never asked. The test address is global:
 * it is set before the calls and reset with an empty string afterwards.
 */
#include "platform/LoginSessions.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/PrivateBus.h"
#include "ui/WindowUtils.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

TEST(PowerActions, SuspendReportsWhetherTheLoginManagerAcceptedIt)
{
  TN_REQUIRE_TOOL("dbus-daemon");
  TPrivateBus bus;
  ASSERT_TRUE(bus.Ok());

  TFakeLogind logind;
  TBusService service(bus, "org.freedesktop.login1", "/org/freedesktop/login1", logind);
  ASSERT_TRUE(service.Ok());
  QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), "power-client");
  SetPowerBusForTesting(bus.Address());

  EXPECT_TRUE(SuspendComputer(false));
  EXPECT_TRUE(EndSessionPrompted("", EndReboot, 0));
  QString error;
  EXPECT_TRUE(LogindPowerAction(TPowerAction::Hibernate, true, client, &error)) << error.toStdString();
  // From here on each request is refused, but the fake still logs it.
  logind.FRefuse = true;
  EXPECT_FALSE(SuspendComputer(true));  // refused: said so, not success
  EXPECT_FALSE(ShutdownSystemPrompted("", false, 0));
  EXPECT_FALSE(LogindPowerAction(TPowerAction::Suspend, false, client, &error));
  EXPECT_EQ(error, "org.freedesktop.login1.NotAllowed: Operation not allowed");
  SetPowerBusForTesting(QString());
  QDBusConnection::disconnectFromBus("power-client");
  // Refused calls are in the list too. SuspendComputer(true) arrives as Hibernate, and
  // ShutdownSystemPrompted with false as PowerOff.
  EXPECT_EQ(logind.Calls(), QStringList({"Suspend(false)", "Reboot(false)", "Hibernate(true)", "Hibernate(false)",
                                         "PowerOff(false)", "Suspend(false)"}));
}

TEST(PowerActions, SuspendWithoutALoginManagerFails)
{
  // No socket exists at this path, so connecting fails and each function has to return false.
  SetPowerBusForTesting("unix:path=/nonexistent/system_bus_socket");
  EXPECT_FALSE(SuspendComputer(false));
  EXPECT_FALSE(SuspendComputer(true));
  EXPECT_FALSE(ShutdownSystemPrompted("", true, 0));
  SetPowerBusForTesting(QString());
}
