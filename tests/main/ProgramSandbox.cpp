/*
 * Builds a private home in a temporary folder and runs the program in it as a child process. The
 * constructor makes the folders that Environment points to, WriteTask and MakeSource fill the
 * sandbox, and Start launches the program there. Run is Start plus input, a bounded wait and the
 * collected output.
 */
#include "tests/main/ProgramSandbox.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int HangGuardMs = 180000;

}  // namespace

TProgramSandbox::TProgramSandbox()
{
  QDir().mkpath(Home());
  QDir().mkpath(RuntimeDir());
  // The XDG rules want the runtime folder open to its owner alone.
  QFile::setPermissions(RuntimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment TProgramSandbox::Environment() const
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "DISPLAY",
                           "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
    env.remove(name);
  env.insert("HOME", Home());
  env.insert("XDG_RUNTIME_DIR", RuntimeDir());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // No child of a test may reach the real login manager (end actions).
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + FDir.File("no-system-bus"));
  return env;
}

QString TProgramSandbox::WriteTask(const QString& name, const QString& source, const QString& dest,
                                   const QString& extraGlobal) const
{
  QString text = "[Global]\r\n";
  if (!dest.isEmpty())
    text += "Destination=" + dest + "\r\n";
  // Nothing is added after extraGlobal, so its last line must bring its own line break or DirCount
  // would be glued to it.
  text += extraGlobal + "DirCount=1\r\n[Dir000]\r\nSource=" + source + "\r\nEnabled=1\r\n";
  const QString path = FDir.Write(name, text.toUtf8());
  // The mode is set explicitly because a task that others may write is refused with code 6.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return path;
}

QString TProgramSandbox::MakeSource(const QString& name) const
{
  FDir.Write(name + "/file.txt", "data\n");
  return FDir.File(name);
}

void TProgramSandbox::Start(QProcess& process, const QStringList& args) const
{
  process.setProcessEnvironment(Environment());
  process.setWorkingDirectory(FDir.Path());
  process.start(QStringLiteral(TN_TARNWICK), args);
}

TProgramRun TProgramSandbox::Run(const QStringList& args, const QByteArray& input) const
{
  QProcess p;
  Start(p, args);
  TProgramRun run;
  if (!p.waitForStarted())
    return run;
  if (!input.isEmpty())
    p.write(input);
  // Closing the channel gives the program an end of input, so reading it cannot block.
  p.closeWriteChannel();
  if (!p.waitForFinished(HangGuardMs)) {
    p.kill();
    p.waitForFinished();
    run.TimedOut = true;
    run.Err = p.readAllStandardError();
    return run;
  }
  // A program ended by a signal counts as -1, like one that never started.
  run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.Err = p.readAllStandardError();
  run.Out = p.readAllStandardOutput();
  return run;
}
