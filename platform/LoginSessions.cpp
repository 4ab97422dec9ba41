/*
 * Talks to logind over D-Bus in blocking calls and reads /proc for what logind need not be asked.
 * The session half lists sessions in two stages, first the list and then the properties of each,
 * and maps processes to sessions through their control group. The power half sends requests,
 * questions and inhibitors through one helper that picks the system bus or the tests' bus. Each
 * half has its own mutex, which guards only the replaceable test setting and is not held during a
 * bus call.
 */
#include "platform/LoginSessions.h"

#include "platform/SysErrors.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <functional>
#include <unistd.h>

namespace {

QMutex gMutex;
TLoginSessionSource* gTestSource = nullptr;

const QString kService = QStringLiteral("org.freedesktop.login1");

// An error or a timeout comes back as a message of another type than ReplyMessage, so the readers
// below check the type before they touch the arguments.
QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& args, int timeoutMs)
{
  QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
  m.setArguments(args);
  return QDBusConnection::systemBus().call(m, QDBus::Block, timeoutMs);
}

// ListSessions answers a(susso): id, uid, user, seat, object path.
bool ReadSessionList(const QDBusMessage& reply, QVector<TLoginSession>* sessions,
                     QVector<QDBusObjectPath>* paths)
{
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
      !reply.arguments().first().canConvert<QDBusArgument>())
    return false;
  const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
  // The extraction below relies on this exact layout, so an answer of another shape is refused
  // before anything is appended.
  if (arg.currentSignature() != QLatin1String("a(susso)"))
    return false;
  arg.beginArray();
  while (!arg.atEnd()) {
    TLoginSession s;
    QString seat;
    QDBusObjectPath path;
    arg.beginStructure();
    // The fields must be taken in the order of the signature. The seat is read only to get past it
    // to the path.
    arg >> s.Id >> s.Uid >> s.UserName >> seat >> path;
    arg.endStructure();
    // Both lists grow together: paths[i] belongs to sessions[i], which ListSessions relies on.
    sessions->append(s);
    paths->append(path);
  }
  arg.endArray();
  return true;
}

// Fills in what the session list does not carry. After an error reply, as when the session ended
// between the two calls, the fields keep their defaults and the session stays listed with id, uid
// and user name.
void ReadSessionProperties(const QDBusMessage& reply, TLoginSession* s)
{
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return;
  // A property missing from the map reads as an empty string, false or 0, so no key has to be
  // present.
  const QVariantMap p = qdbus_cast<QVariantMap>(reply.arguments().first());
  s->Type = p.value(QStringLiteral("Type")).toString();
  s->Class = p.value(QStringLiteral("Class")).toString();
  s->Remote = p.value(QStringLiteral("Remote")).toBool();
  s->Active = p.value(QStringLiteral("Active")).toBool();
  s->State = p.value(QStringLiteral("State")).toString();
  s->RemoteHost = p.value(QStringLiteral("RemoteHost")).toString();
  s->StartUsec = static_cast<qint64>(p.value(QStringLiteral("Timestamp")).toULongLong());
}

}  // namespace

// Asks once for the list and once more per session, each call with its own timeout: with 5000 ms
// and three sessions the worst case is four waits, 20 seconds. On false the list is empty, since
// nothing is appended before the reply has passed its checks.
bool TLogindSessionSource::ListSessions(QVector<TLoginSession>* sessions)
{
  sessions->clear();
  if (!QDBusConnection::systemBus().isConnected())
    return false;
  QVector<QDBusObjectPath> paths;
  const QDBusMessage reply = Call(QStringLiteral("/org/freedesktop/login1"),
                                  QStringLiteral("org.freedesktop.login1.Manager"),
                                  QStringLiteral("ListSessions"), {}, FTimeoutMs);
  if (!ReadSessionList(reply, sessions, &paths))
    return false;
  for (qsizetype i = 0; i < sessions->size(); ++i)
    ReadSessionProperties(Call(paths[i].path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("GetAll"), {QStringLiteral("org.freedesktop.login1.Session")},
                               FTimeoutMs),
                          &(*sessions)[i]);
  return true;
}

int TLogindSessionSource::ListProcesses(QVector<qint64>* pids)
{
  pids->clear();
  QDir proc(FProcRoot);
  if (!proc.exists())
    return SysErr::PathNotFound;
  // Only folders named by a positive number are processes; "self" or "sys" fail the conversion and
  // are skipped. A listed process may have ended by the time its pid is used.
  for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    if (ok && pid > 0)
      pids->append(pid);
  }
  return SysErr::Success;
}

QString TLogindSessionSource::SessionOfProcess(qint64 pid)
{
  // A process that has ended has no such file any more, which gives the same empty answer as a
  // process without a session.
  QFile f(FProcRoot + u'/' + QString::number(pid) + QStringLiteral("/cgroup"));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return SessionOfCgroup(f.readAll());
}

QString SessionOfCgroup(const QByteArray& cgroupText)
{
  static const QRegularExpression re(QStringLiteral("/session-([A-Za-z0-9]+)\\.scope(?:/|$)"));
  for (const QByteArray& line : cgroupText.split('\n')) {
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(line));
    if (m.hasMatch())
      return m.captured(1);
  }
  return {};
}

// The lock covers only the choice of the source. The reference is used after it is released, so a
// test's source must outlive every use of it, not just its registration.
TLoginSessionSource& LoginSessions()
{
  static TLogindSessionSource logind;
  QMutexLocker lock(&gMutex);
  return gTestSource ? *gTestSource : logind;
}

void SetLoginSessionsForTesting(TLoginSessionSource* source)
{
  QMutexLocker lock(&gMutex);
  gTestSource = source;
}

// ---------------------------------------------------------------- power

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// Requests that change something may wait up to 25 seconds; questions and inhibitors give up after
// 5.
constexpr int kPowerCallTimeoutMs = 25000;
constexpr int kQuestionTimeoutMs = 5000;

QMutex gPowerBusMutex;
QString gPowerBusAddress;

// Turns a reply into success or failure; a failure reads "error name: message" in error, which may
// be null and is left alone on success.
bool Reply(const QDBusMessage& reply, QString* error)
{
  if (reply.type() == QDBusMessage::ReplyMessage)
    return true;
  if (error)
    *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
  return false;
}

bool Connected(const QDBusConnection& bus, QString* error)
{
  if (bus.isConnected())
    return true;
  if (error)
    *error = bus.lastError().message();
  return false;
}

// Runs call on the system bus, or on the tests' bus over a connection of
// its own.
template <typename T>
T OnPowerBus(const std::function<T(const QDBusConnection&)>& call)
{
  const QString address = PowerBusAddress();
  if (address.isEmpty())
    return call(QDBusConnection::systemBus());
  // Connections are registered by name, so each call takes a new number and calls in parallel do
  // not share or close each other's connection.
  static QAtomicInt serial;
  const QString name = QStringLiteral("tn-power-test-%1").arg(serial.fetchAndAddRelaxed(1));
  // The connection object is a temporary that is gone after this statement. Disconnecting by name
  // then drops the last reference, and call must not keep a copy of the bus.
  T result = call(QDBusConnection::connectToBus(address, name));
  QDBusConnection::disconnectFromBus(name);
  return result;
}

// LogOff and LockSession are methods of a session, not of the manager, and give an empty name.
// Both callers deal with these two before they come here.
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

QDBusMessage ManagerCall(const QString& method)
{
  return QDBusMessage::createMethodCall(kService, kPath, kManager, method);
}

}  // namespace

void SetPowerBusForTesting(const QString& address)
{
  QMutexLocker lock(&gPowerBusMutex);
  gPowerBusAddress = address;
}

QString PowerBusAddress()
{
  QMutexLocker lock(&gPowerBusMutex);
  return gPowerBusAddress;
}

// Picks the bus and leaves the work to the overload below, which can also be called directly with
// a connection the caller already has.
bool LogindPowerAction(TPowerAction action, bool interactive, QString* error)
{
  return OnPowerBus<bool>(
      [&](const QDBusConnection& bus) { return LogindPowerAction(action, interactive, bus, error); });
}

bool LogindPowerAction(TPowerAction action, bool interactive, const QDBusConnection& bus, QString* error)
{
  if (!Connected(bus, error))
    return false;
  // Ending and locking are requests to this program's own session.
  if (action == TPowerAction::LogOff || action == TPowerAction::LockSession) {
    QDBusMessage get = ManagerCall(QStringLiteral("GetSessionByPID"));
    // The method takes an unsigned 32-bit number, and the D-Bus signature follows the C++ type, so
    // the cast is part of the call.
    get << quint32(QCoreApplication::applicationPid());
    const QDBusMessage session = bus.call(get, QDBus::Block, kPowerCallTimeoutMs);
    if (!Reply(session, error) || session.arguments().isEmpty())
      return false;
    // The manager answers with the object path of the session; Terminate or Lock is then called on
    // that object in a second request.
    const QString path = qvariant_cast<QDBusObjectPath>(session.arguments().first()).path();
    const QDBusMessage term = QDBusMessage::createMethodCall(
        kService, path, QStringLiteral("org.freedesktop.login1.Session"),
        action == TPowerAction::LogOff ? QStringLiteral("Terminate") : QStringLiteral("Lock"));
    return Reply(bus.call(term, QDBus::Block, kPowerCallTimeoutMs), error);
  }
  QDBusMessage call = ManagerCall(ManagerMethod(action));
  // Sent as a D-Bus boolean, the one argument of these manager methods.
  call << interactive;
  return Reply(bus.call(call, QDBus::Block, kPowerCallTimeoutMs), error);
}

QString LogindCanDo(TPowerAction action, QString* error)
{
  // There is no question to ask for these two, so error stays untouched and no bus is opened.
  if (action == TPowerAction::LogOff || action == TPowerAction::LockSession)
    return QString();
  return OnPowerBus<QString>([&](const QDBusConnection& bus) {
    if (!Connected(bus, error))
      return QString();
    const QDBusMessage reply =
        bus.call(ManagerCall(QStringLiteral("Can") + ManagerMethod(action)), QDBus::Block, kQuestionTimeoutMs);
    if (!Reply(reply, error) || reply.arguments().isEmpty())
      return QString();
    return reply.arguments().first().toString();
  });
}

TLogindInhibitor::TLogindInhibitor(const QString& what, const QString& who, const QString& why, const QString& mode,
                                   QString* error)
{
  // The lambda gives a descriptor that FLock takes over, or -1 when there is no lock. Since the
  // descriptor is a duplicate, the lock outlasts the reply and also the tests' connection, which
  // is closed before FLock is set.
  FLock = TFileHandle(OnPowerBus<int>([&](const QDBusConnection& bus) {
    if (!Connected(bus, error))
      return -1;
    QDBusMessage call = ManagerCall(QStringLiteral("Inhibit"));
    call << what << who << why << mode;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kQuestionTimeoutMs);
    if (!Reply(reply, error) || reply.arguments().isEmpty())
      return -1;
    const auto lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    // The message's descriptor closes with it: the lock is a copy of our own.
    const int fd = lock.isValid() ? DuplicateHandle(lock.fileDescriptor()) : -1;
    // The refusals above have returned already with their own reason, so this text does not
    // overwrite one.
    if (fd < 0 && error)
      *error = QStringLiteral("logind sent no inhibitor descriptor");
    return fd;
  }));
}
