#include "platform/Accessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

bool ScreenReaderEnabled(int timeoutMs)
{
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return false;
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}
