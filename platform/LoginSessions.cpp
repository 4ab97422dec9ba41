#include "platform/LoginSessions.h"

#include "platform/SysErrors.h"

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

#include <fcntl.h>
#include <unistd.h>

namespace {

QMutex gMutex;
TLoginSessionSource* gTestSource = nullptr;

const QString kService = QStringLiteral("org.freedesktop.login1");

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
  if (arg.currentSignature() != QLatin1String("a(susso)"))
    return false;
  arg.beginArray();
  while (!arg.atEnd()) {
    TLoginSession s;
    QString seat;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> s.Id >> s.Uid >> s.UserName >> seat >> path;
    arg.endStructure();
    sessions->append(s);
    paths->append(path);
  }
  arg.endArray();
  return true;
}

void ReadSessionProperties(const QDBusMessage& reply, TLoginSession* s)
{
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return;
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

bool TLogindInhibitor::Acquire(const QString& what, const QString& who, const QString& why, const QString& mode,
                               QString* error, int timeoutMs)
{
  Release();
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    if (error)
      *error = QStringLiteral("no system bus");
    return false;
  }
  const QDBusMessage reply = Call(QStringLiteral("/org/freedesktop/login1"),
                                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                                  {what, who, why, mode}, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    if (error)
      *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
  }
  const QDBusUnixFileDescriptor fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
  // The descriptor object closes its copy; keep one of our own.
  FFd = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  if (FFd < 0 && error)
    *error = QStringLiteral("no file descriptor in the answer");
  return FFd >= 0;
}

void TLogindInhibitor::Release()
{
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
}
