#include "platform/DesktopServices.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int PowerCallTimeoutMs = 25000;
constexpr int PortalTimeoutMs = 1500;

bool Reply(const QDBusMessage& reply, QString* error)
{
  if (reply.type() == QDBusMessage::ReplyMessage)
    return true;
  if (error)
    *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
  return false;
}

QString ManagerMethod(TPowerAction action)
{
  switch (action) {
  case TPowerAction::PowerOff: return QStringLiteral("PowerOff");
  case TPowerAction::Reboot: return QStringLiteral("Reboot");
  case TPowerAction::Suspend: return QStringLiteral("Suspend");
  case TPowerAction::Hibernate: return QStringLiteral("Hibernate");
  case TPowerAction::HybridSleep: return QStringLiteral("HybridSleep");
  case TPowerAction::LogOff:
  case TPowerAction::LockSession: break;
  }
  return QString();
}

}  // namespace

bool OpenUrlInBrowser(const QString& url)
{
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

namespace {
QString gPowerBusAddress;
}

void SetPowerBusForTesting(const QString& address)
{
  gPowerBusAddress = address;
}

bool LogindPowerAction(TPowerAction action, bool interactive, QString* error)
{
  if (gPowerBusAddress.isEmpty())
    return LogindPowerAction(action, interactive, QDBusConnection::systemBus(), error);
  const QString name = QStringLiteral("tn-power-test");
  const bool ok = LogindPowerAction(action, interactive, QDBusConnection::connectToBus(gPowerBusAddress, name), error);
  QDBusConnection::disconnectFromBus(name);
  return ok;
}

bool LogindPowerAction(TPowerAction action, bool interactive, const QDBusConnection& bus, QString* error)
{
  if (!bus.isConnected()) {
    if (error)
      *error = bus.lastError().message();
    return false;
  }
  // Ending and locking are requests to this program's own session.
  if (action == TPowerAction::LogOff || action == TPowerAction::LockSession) {
    QDBusMessage get = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager,
                                                      QStringLiteral("GetSessionByPID"));
    get << quint32(QCoreApplication::applicationPid());
    const QDBusMessage session = bus.call(get, QDBus::Block, PowerCallTimeoutMs);
    if (!Reply(session, error) || session.arguments().isEmpty())
      return false;
    const QString path = qvariant_cast<QDBusObjectPath>(session.arguments().first()).path();
    QDBusMessage term = QDBusMessage::createMethodCall(LogindService, path, QStringLiteral("org.freedesktop.login1.Session"),
                                                       action == TPowerAction::LogOff ? QStringLiteral("Terminate")
                                                                                      : QStringLiteral("Lock"));
    return Reply(bus.call(term, QDBus::Block, PowerCallTimeoutMs), error);
  }
  QDBusMessage call = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager, ManagerMethod(action));
  call << interactive;
  return Reply(bus.call(call, QDBus::Block, PowerCallTimeoutMs), error);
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
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return QVariant();
  return reply.arguments().first();
}
