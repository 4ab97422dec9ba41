/*
 * Reads one property of the accessibility bus service over the session bus.
 */
#include "platform/Accessibility.h"

#include "platform/DesktopServices.h"

#include <QDBusVariant>

bool ScreenReaderEnabled(int timeoutMs)
{
  const QVariant answer =
      AskSessionBus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.a11y.Status"), QStringLiteral("ScreenReaderEnabled")}, timeoutMs);
  // Properties.Get wraps its value in a variant; an invalid answer unwraps to an empty one, which
  // reads as false.
  return qvariant_cast<QDBusVariant>(answer).variant().toBool();
}
