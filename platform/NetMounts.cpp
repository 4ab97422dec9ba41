/*
 * Mounts, unmounts and locates network addresses by running the gio tool, and measures folders
 * that may hang. Mount holds a dialogue with the tool and answers its questions; the other two
 * commands run to their end in one call. Failures are read from the tool's English texts, which
 * become the suite's error codes. The mounter and the folder probe can each be replaced by tests,
 * under one mutex.
 */
#include "platform/NetMounts.h"

#include "platform/DeadlineCall.h"
#include "platform/MountTable.h"
#include "platform/SysErrors.h"
#include "platform/ToolRun.h"
#include "platform/Volumes.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <memory>

namespace {

QMutex gMutex;
TNetMounter* gTestMounter = nullptr;
TFolderProbe gTestProbe;

// The message of gio's error lines ("gio: <address>: <message>").
QString ToolMessage(const QString& output, const QString& address)
{
  QStringList messages;
  for (QString line : output.split(u'\n')) {
    line = line.trimmed();
    if (!line.startsWith(QLatin1String("gio: ")))
      continue;
    line = line.mid(5);
    if (line.startsWith(address + u':'))
      line = line.mid(address.size() + 1).trimmed();
    messages << line;
  }
  // Output without any "gio: " line is returned whole, so a failure of another form still has its
  // text.
  return messages.isEmpty() ? output.trimmed() : messages.join(QStringLiteral("; "));
}

// A question of gio at the end of its output: "User [bob]: ", "Password: ".
const QRegularExpression& QuestionPattern()
{
  static const QRegularExpression re(QStringLiteral("(User|Domain|Password)(?: \\[[^\\]\\n]*\\])?: ?$"));
  return re;
}

}  // namespace

int GioMessageToSysError(const QString& message)
{
  struct TRule {
    const char* Text;
    int Code;
  };
  // The first rule that fits decides, so the order matters: "Password dialog cancelled" holds both
  // "cancel" and "password" and is Cancelled because that rule comes first.
  static const TRule kRules[] = {
      {"already mounted", SysErr::Success},
      {"not mounted", SysErr::NotConnected},
      {"cancel", SysErr::Cancelled},
      {"permission denied", SysErr::AccessDenied},
      {"access denied", SysErr::AccessDenied},
      {"login", SysErr::LogonFailure},
      {"logon", SysErr::LogonFailure},
      {"password", SysErr::LogonFailure},
      {"authentication", SysErr::LogonFailure},
      {"connection refused", SysErr::ConnectionRefused},
      {"connection reset", SysErr::NetNameDeleted},
      {"timed out", SysErr::Timeout},
      {"no route to host", SysErr::HostUnreachable},
      {"host is down", SysErr::HostUnreachable},
      {"network is unreachable", SysErr::NetworkUnreachable},
      {"no such file or directory", SysErr::BadNetPath},
      {"not found", SysErr::BadNetPath},
      {"does not exist", SysErr::BadNetPath},
      {"name or service not known", SysErr::BadNetPath},
      {"share list", SysErr::BadNetPath},
      {"not supported", SysErr::NotSupported},
  };
  for (const TRule& rule : kRules)
    if (message.contains(QLatin1String(rule.Text), Qt::CaseInsensitive))
      return rule.Code;
  return SysErr::UnexpectedNetError;
}

int TGioMounter::LocalPath(const QString& address, int timeoutMs, QString* path)
{
  path->clear();
  const TToolRun r = RunSystemTool(FProgram, {QStringLiteral("info"), address}, timeoutMs);
  if (r.Code != 0)
    return r.Code;
  if (r.ExitCode != 0) {
    const int code = GioMessageToSysError(ToolMessage(r.Output, address));
    // "already mounted" translates to Success, but the tool has failed here and no path was found,
    // so it must not pass as one.
    return code == SysErr::Success ? SysErr::UnexpectedNetError : code;
  }
  static const QRegularExpression re(QStringLiteral("^local path: (.+)$"), QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = re.match(r.Output);
  if (!m.hasMatch())
    return SysErr::NotConnected;  // reachable only through gio itself, not as a folder
  *path = m.captured(1);
  return SysErr::Success;
}

// Credentials go to the tool through its input, not on its command line. Each kind of question is
// answered once; the loop ends when the tool exits or the time is up.
TNetResult TGioMounter::Mount(const QString& address, const TMountCredentials& credentials, int timeoutMs)
{
  QProcess p;
  p.setProcessEnvironment(SystemToolEnvironment());  // gio's texts are matched in English
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(FProgram, {QStringLiteral("mount"), address});
  // Runs from the start of the tool, so a slow start uses up time for the answers. The lower bound
  // of 1 matters because Qt takes a negative time as no limit.
  const QDeadlineTimer deadline(qMax(1, timeoutMs));
  if (!p.waitForStarted(qMax(1, timeoutMs)))
    return {SysErr::CallNotImplemented, p.errorString()};

  // Waits up to a second for the killed process to end, so that the QProcess is not normally
  // destroyed while it still runs.
  auto fail = [&p](int code, const QString& message) {
    p.kill();
    p.waitForFinished(1000);
    return TNetResult{code, message};
  };
  QString output;
  QString pending;  // output since the last answer
  QSet<QString> answered;
  while (p.state() != QProcess::NotRunning) {
    if (deadline.hasExpired())
      return fail(SysErr::Timeout, QStringLiteral("no answer from %1").arg(address));
    // Waits in steps of at most 100 ms, so the deadline and the end of the process are noticed
    // even while the tool says nothing.
    p.waitForReadyRead(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime())));
    const QString chunk = QString::fromUtf8(p.readAll());
    output += chunk;
    pending += chunk;
    const QRegularExpressionMatch m = QuestionPattern().match(pending);
    if (!m.hasMatch())
      continue;
    const QString kind = m.captured(1);
    // The same question a second time means that the first answer was not accepted. Asking again
    // with the same credentials would go round until the deadline.
    if (answered.contains(kind))
      return fail(SysErr::LogonFailure, QStringLiteral("%1 refused the credentials").arg(address));
    QString answer;
    if (kind == u"User")
      answer = credentials.User;
    else if (kind == u"Domain")
      answer = credentials.Domain;
    else if (!credentials.HasPassword)
      return fail(SysErr::LogonFailure, QStringLiteral("%1 needs a password").arg(address));
    else
      answer = credentials.Password;
    // The tool reads one line per answer, so whatever follows a line break would be taken as the
    // answer to its next question.
    if (answer.contains(u'\n') || answer.contains(u'\r'))
      return fail(SysErr::InvalidParameter, QStringLiteral("line break in the credentials"));
    answered.insert(kind);
    // Without this the question just answered would match again on the next pass and look like a
    // refusal.
    pending.clear();
    p.write(answer.toUtf8() + '\n');
  }
  // Picks up what arrived between the last read and the exit, often the error line itself.
  output += QString::fromUtf8(p.readAll());
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
    return {};
  const QString message = ToolMessage(output, address);
  // Success is let through here, unlike in LocalPath and Unmount: an address that is already
  // mounted is what the caller wanted. The message is still filled in.
  return {GioMessageToSysError(message), message};
}

TNetResult TGioMounter::Unmount(const QString& address, int timeoutMs)
{
  const TToolRun r = RunSystemTool(FProgram, {QStringLiteral("mount"), QStringLiteral("-u"), address}, timeoutMs);
  if (r.Code != 0)
    return {r.Code, r.Output};
  if (r.ExitCode == 0)
    return {};
  const QString message = ToolMessage(r.Output, address);
  const int code = GioMessageToSysError(message);
  return {code == SysErr::Success ? SysErr::UnexpectedNetError : code, message};
}

TNetMounter& NetMounter()
{
  static TGioMounter gio;
  QMutexLocker lock(&gMutex);
  return gTestMounter ? *gTestMounter : gio;
}

void SetNetMounterForTesting(TNetMounter* mounter)
{
  QMutexLocker lock(&gMutex);
  gTestMounter = mounter;
}

// The default probe. It runs for as long as the file system takes, and on failure leaves both
// results unset.
int StatFolder(const QString& path, qint64* freeBytes, qint64* totalBytes)
{
  TVolumeStat st;
  if (const int code = StatVolume(path, &st); code != SysErr::Success)
    return code;
  if (freeBytes)
    *freeBytes = st.FreeBytes;
  if (totalBytes)
    *totalBytes = st.TotalBytes;
  return SysErr::Success;
}

int ProbeFolder(const QString& path, int timeoutMs, qint64* freeBytes, qint64* totalBytes)
{
  TFolderProbe probe;
  {
    QMutexLocker lock(&gMutex);
    // Copied under the lock and called without it, so a probe that hangs does not block the other
    // users of gMutex.
    probe = gTestProbe ? gTestProbe : TFolderProbe(&StatFolder);
  }
  struct TResult {
    std::atomic<int> Code{SysErr::Timeout};
    qint64 Free = 0;
    qint64 Total = 0;
  };
  // Shared with the lambda, because a probe that overruns the deadline may finish after this
  // function has returned and still needs somewhere to write.
  auto result = std::make_shared<TResult>();
  // All folders of one mount get the same key: with a mount at "/mnt/nas", both "/mnt/nas/a" and
  // "/mnt/nas/b" give "folder:/mnt/nas". MountOf reads only the mount table, so this step does not
  // touch the folder.
  const QString key = QStringLiteral("folder:") + MountOf(path).MountPoint;
  if (!RunWithDeadline(key, timeoutMs, [result, probe, path] {
        qint64 f = 0;
        qint64 t = 0;
        const int code = probe(path, &f, &t);
        result->Free = f;
        result->Total = t;
        // Stored last: the atomic code publishes the two plain numbers written before it.
        result->Code = code;
      }))
    return SysErr::Timeout;
  // After a timeout the caller's numbers are untouched; after a probe that failed in time they are
  // what it left, 0 if it set nothing.
  if (freeBytes)
    *freeBytes = result->Free;
  if (totalBytes)
    *totalBytes = result->Total;
  return result->Code;
}

void SetFolderProbeForTesting(TFolderProbe probe)
{
  QMutexLocker lock(&gMutex);
  gTestProbe = std::move(probe);
}
