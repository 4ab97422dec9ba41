/*
 * Runs outside programs for tests, either to their end with the output collected or as Python
 * servers that stay up beside the test. A server reports its port on its first output line and is
 * asked to end by closing its input. Each wait on a running program has a time limit, after which
 * the program is killed or the call gives up.
 */
#include "tests/support/ExternalTool.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString Out(const TToolResult& r)
{
  return QString::fromLocal8Bit(r.Out).trimmed();
}

QString FindTool(const QString& name)
{
  return QStandardPaths::findExecutable(name);
}

QString FindSevenZip()
{
  for (const char* name : {"7zz", "7z"})
    if (const QString path = FindTool(name); !path.isEmpty())
      return path;
  return {};
}

// ExitCode keeps its default of -1 when the program does not start, runs out of time or crashes.
// In the first two cases Out and Err stay empty too, even if something had been printed.
TToolResult RunTool(const QString& program, const QStringList& args,
                    const QByteArray& input, int timeoutMs)
{
  TToolResult r;
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000))
    return r;
  if (!input.isEmpty())
    p.write(input);
  // Closed even without input, so that a program reading stdin sees its end instead of waiting
  // until the time-out.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

QString SystemPython()
{
  // Debian's python3 has the Debian modules; a python3 earlier on PATH may not.
  return QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : FindTool("python3");
}

TToolResult RunPython(const QString& script, const QStringList& args, const QByteArray& input)
{
  return RunTool(SystemPython(), QStringList{"-c", script} + args, input);
}

quint16 StartPythonServer(QProcess& server, const QStringList& scriptAndArgs, const QString& errFile, QString* error)
{
  server.setProgram(SystemPython());
  server.setArguments(scriptAndArgs);
  if (errFile.isEmpty())
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  else
    server.setStandardErrorFile(errFile);
  server.start();
  if (!server.waitForStarted(10000)) {
    if (error)
      *error = QStringLiteral("python3 did not start");
    return 0;
  }
  // Output may arrive in pieces, so this goes on until a whole line is there. It ends early when
  // 15 s pass without new output or the server exits.
  while (!server.canReadLine() && server.waitForReadyRead(15000)) {
  }
  // A line "40123" gives 40123; an empty line or one that is no number gives 0, which callers take
  // as failure.
  const quint16 port = quint16(server.readLine().trimmed().toUInt());
  if (port == 0 && error && !errFile.isEmpty()) {
    QFile err(errFile);
    *error = err.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(err.readAll().right(2000)) : QString();
  }
  return port;
}

void StopPythonServer(QProcess& server)
{
  if (server.state() == QProcess::NotRunning)
    return;
  server.closeWriteChannel();
  if (!server.waitForFinished(5000)) {
    server.kill();
    server.waitForFinished(2000);
  }
}
