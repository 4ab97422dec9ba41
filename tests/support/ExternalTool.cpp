#include "tests/support/ExternalTool.h"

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

TToolResult RunPython(const QString& script, const QStringList& args, const QByteArray& input)
{
  // Debian's python3 has the Debian modules; a python3 earlier on PATH may not.
  const QString python = QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3")
                                                               : FindTool("python3");
  return RunTool(python, QStringList{"-c", script} + args, input);
}
