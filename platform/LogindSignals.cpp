/*
 * Subscribes to the manager's announcements on the bus and passes them on as Qt signals. The
 * constructor chooses the bus and connects the private slots; from then on each D-Bus signal runs
 * one slot, which emits the matching signal of the class. Only a connection opened for the tests'
 * bus has a name to close again.
 */
#include "platform/LogindSignals.h"

#include "platform/LoginSessions.h"

#include <QAtomicInt>
#include <QDBusConnection>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

// The match is exact and case-sensitive; an empty or unfamiliar type is Unknown, which is also
// what metadata without a "type" entry leads to.
TShutdownKind ShutdownKindOf(const QString& type)
{
  if (type == QLatin1String("reboot") || type == QLatin1String("soft-reboot") || type == QLatin1String("kexec"))
    return TShutdownKind::Reboot;
  if (type == QLatin1String("power-off") || type == QLatin1String("halt"))
    return TShutdownKind::PowerOff;
  return TShutdownKind::Unknown;
}

TLogindSignals::TLogindSignals(QObject* parent) : QObject(parent)
{
  // The address is read once, here: setting another power bus later does not move an existing
  // object to it.
  const QString address = PowerBusAddress();
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!address.isEmpty()) {
    static QAtomicInt serial;
    FConnectionName = QStringLiteral("tn-logind-signals-%1").arg(serial.fetchAndAddRelaxed(1));
    bus = QDBusConnection::connectToBus(address, FConnectionName);
  }
  if (!bus.isConnected())
    return;
  // Both matches must succeed to count as listening. The slots are found by name and parameter
  // types at run time, so a changed slot signature still compiles but no longer connects.
  FListening = bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                           SLOT(PrepareForShutdown(bool))) &&
               bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                           SLOT(PrepareForSleep(bool)));
  // Older logind has no such signal; the match then stays silent.
  bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdownWithMetadata"), this,
              SLOT(PrepareForShutdownWithMetadata(bool, QVariantMap)));
}

TLogindSignals::~TLogindSignals()
{
  // The shared system bus leaves the name empty and must stay open for its other users.
  if (!FConnectionName.isEmpty())
    QDBusConnection::disconnectFromBus(FConnectionName);
}

void TLogindSignals::PrepareForShutdown(bool start)
{
  // False means the shutdown is over or was called off, and nothing is emitted for that.
  if (start)
    emit ShutdownStarting(TShutdownKind::Unknown);
}

// A logind that sends both announcements makes ShutdownStarting come twice for one shutdown, once
// as Unknown and once with the kind. Receivers have to cope with the repetition.
void TLogindSignals::PrepareForShutdownWithMetadata(bool start, const QVariantMap& metadata)
{
  if (start)
    emit ShutdownStarting(ShutdownKindOf(metadata.value(QStringLiteral("type")).toString()));
}

void TLogindSignals::PrepareForSleep(bool start)
{
  if (start)
    emit SleepStarting();
  else
    emit Resumed();
}
