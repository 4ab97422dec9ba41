/*
 * Builds the shell script and task bodies that play program instances, and reads back what they
 * leave on disk. The script sources the task file, so a body shares its $task variable and names
 * its marker files after it. Tests read those markers through RecordedArguments and WaitForPids.
 */
#include "tests/main/FakeInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace {

constexpr int PatienceMs = 60000;

}  // namespace

QString WriteFakeInstance(const TTempDir& dir)
{
  // The empty loop leaves $task at the last argument. The arguments are written before the task is
  // sourced, because a body may exit or exec and never return.
  return dir.WriteScript("fake-tarnwick",
                         "for task; do :; done\n"
                         "{ printf '%s\\n' \"$0\"; printf '%s\\n' \"$@\"; } > \"$task.args\"\n"
                         ". \"$task\"\n");
}

QByteArray TogetherThenExit(int peers, int code)
{
  // Bounded at a minute: a launcher that runs them one after another fails
  // the test instead of hanging it.
  return "touch \"$task.started\"\n"
         "n=0\n"
         "while [ \"$(ls \"${task%/*}\" | grep -c '\\.started$')\" -lt " +
         QByteArray::number(peers) +
         " ]; do\n"
         "  n=$((n + 1)); [ $n -gt 600 ] && exit 99\n"
         "  sleep 0.1\n"
         "done\n"
         "exit " +
         QByteArray::number(code) + "\n";
}

QByteArray SleepUntilEnded(bool ignoreTerminate)
{
  QByteArray body = ignoreTerminate ? "trap '' TERM\n" : "";
  // The rename makes the id appear whole: a reader that sees the .pid file never finds it
  // half-written.
  body += "echo $$ > \"$task.pid.tmp\" && mv \"$task.pid.tmp\" \"$task.pid\"\n";
  // A bounded sleep, so that a launcher that fails to end it leaves nothing behind for long.
  body += ignoreTerminate ? "n=0; while [ $n -lt 1200 ]; do n=$((n + 1)); sleep 0.1; done\n" : "exec sleep 120\n";
  return body;
}

QStringList RecordedArguments(const QString& taskFile)
{
  QFile f(taskFile + ".args");
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

QVector<qint64> WaitForPids(const QStringList& taskFiles)
{
  // One deadline covers all tasks together. Once it expires, a missing file fails to open and the
  // ids already read are dropped.
  QDeadlineTimer deadline(PatienceMs);
  QVector<qint64> pids;
  for (const QString& task : taskFiles) {
    while (!QFile::exists(task + ".pid") && !deadline.hasExpired())
      QThread::msleep(20);
    QFile f(task + ".pid");
    if (!f.open(QIODevice::ReadOnly))
      return {};
    pids << f.readAll().trimmed().toLongLong();
  }
  return pids;
}

bool ProcessGone(qint64 pid)
{
  // Signal 0 only tests for existence. A failure other than ESRCH, such as EPERM, means the
  // process is still there.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
