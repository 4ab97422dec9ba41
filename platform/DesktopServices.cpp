/*
 * Starts the browser and puts questions to session bus services. DesktopPrefersDark looks at the
 * environment first and asks the portal through AskSessionBus only when that does not settle it.
 * AskSessionBus reports failure as an invalid QVariant.
 */
#include "platform/DesktopServices.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

namespace {

constexpr int PortalTimeoutMs = 1500;

}  // namespace

bool OpenUrlInBrowser(const QString& url)
{
  // True means only that xdg-open started, not that a page opened.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

bool DesktopPrefersDark()
{
  if (qEnvironmentVariable("GTK_THEME").endsWith(QStringLiteral(":dark"), Qt::CaseInsensitive))
    return true;
  // The value comes wrapped in one or two variants.
  QVariant v = AskSessionBus(QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral("/org/freedesktop/portal/desktop"),
                             QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"),
                             {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")},
                             PortalTimeoutMs);
  // Unwraps until the plain value is left. An invalid QVariant skips the loop and converts to 0,
  // so no answer means not dark.
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
    v = qvariant_cast<QDBusVariant>(v).variant();
  return v.toUInt() == 1;
}

QVariant AskSessionBus(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& args, int timeoutMs)
{
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return QVariant();
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  call.setArguments(args);
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  // Errors and timeouts arrive as a message of another type; the empty test keeps first() from
  // running on an empty list.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return QVariant();
  return reply.arguments().first();
}
