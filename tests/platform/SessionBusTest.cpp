#include "platform/Accessibility.h"
#include "platform/DesktopServices.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PrivateBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace {

// Answers every call with one value.
class TFixedAnswer : public QDBusVirtualObject {
public:
  explicit TFixedAnswer(const QVariant& value) : FValue(value) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
  {
    return c.send(m.createReply(FValue));
  }

private:
  QVariant FValue;
};

QVariant Wrapped(const QVariant& v)
{
  return QVariant::fromValue(QDBusVariant(v));
}

}  // namespace

// The session bus connects once per process: this test is the only one here
// that uses it.
TEST(SessionBus, DesktopQuestionsAreAnsweredByTheServicesOnTheSessionBus)
{
  TN_REQUIRE_TOOL("dbus-daemon");
  TPrivateBus bus;
  ASSERT_TRUE(bus.Ok());
  TEnvVar session("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
  TEnvVar theme("GTK_THEME", QByteArray());

  EXPECT_FALSE(ScreenReaderEnabled(5000));  // nobody there to answer
  EXPECT_FALSE(DesktopPrefersDark());
  EXPECT_FALSE(AskSessionBus("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get", {}, 5000)
                   .isValid());

  TFixedAnswer reader(Wrapped(true));
  TBusService a11y(bus, "org.a11y.Bus", "/org/a11y/bus", reader);
  ASSERT_TRUE(a11y.Ok());
  TFixedAnswer portal(Wrapped(Wrapped(1u)));  // the portal wraps its value twice
  TBusService settings(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", portal);
  ASSERT_TRUE(settings.Ok());
  EXPECT_TRUE(ScreenReaderEnabled(5000));
  EXPECT_TRUE(DesktopPrefersDark());
}
