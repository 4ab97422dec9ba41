/*
 * Runs one external program to its end or to a time limit and returns its output and outcome in a
 * TToolRun.
 */
#include "platform/ToolRun.h"

#include "platform/SysErrors.h"

#include <QProcess>

QProcessEnvironment SystemToolEnvironment()
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("LANGUAGE"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  return env;
}

TToolRun RunSystemTool(const QString& program, const QStringList& args, int timeoutMs)
{
  TToolRun r;
  QProcess p;
  p.setProcessEnvironment(SystemToolEnvironment());
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  // The lower bound of 1 matters because QProcess reads -1 as no limit.
  if (!p.waitForStarted(qMax(1, timeoutMs))) {
    r.Code = SysErr::CallNotImplemented;
    r.Output = p.errorString();
    return r;
  }
  // A tool that reads its input gets end of file instead of waiting.
  p.closeWriteChannel();
  // The limit starts afresh here, so 5000 ms can take about 10 s, plus up to 1 s after a kill.
  if (!p.waitForFinished(qMax(1, timeoutMs))) {
    p.kill();
    p.waitForFinished(1000);
    r.Code = SysErr::Timeout;
    r.Output = QString::fromUtf8(p.readAll());
    return r;
  }
  r.Output = QString::fromUtf8(p.readAll());
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}
