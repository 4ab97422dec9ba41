#include "main/ProgramStart.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/BuConsts.h"
#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "main/CommandLine.h"
#include "main/CommandLineJobs.h"
#include "main/InstanceChannel.h"
#include "main/ProgramSettings.h"
#include "main/StartFlags.h"
#include "main/WindowedRun.h"
#include "platform/InterruptSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <memory>

namespace {

constexpr int HandOverTimeoutMs = 5000;

void Say(const QString& text)
{
  std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
}

// The restart through pkexec; the elevated program's exit code, or -1 when
// it could not be started (the program then goes on without elevation).
int RestartElevated(const QStringList& arguments)
{
  const TElevatedStart start = ElevatedStart(QCoreApplication::applicationFilePath(), arguments);
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start(start.Program, start.Arguments);
  if (!process.waitForStarted()) {
    Say(_("The program could not be restarted with administrator rights: %1").arg(process.errorString()));
    return -1;
  }
  process.waitForFinished(-1);
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 5;
}

// A second interactive start: the task file goes to the running instance
// (restore, verification and cleanup tasks to be opened, backup tasks to be
// shown in the task list, as long as there is no start dialog), and a start
// without flags asks it to show its window.
int HandOver(const QString& socketPath, const TStartOptions& start)
{
  const QString name = GetFirstFileArgument(start.Arguments);
  if (!name.isEmpty()) {
    const QFileInfo file(name);
    if (!file.exists()) {
      Say(FileNotFoundText(name));
    } else {
      const QString ext = file.suffix().toLower();
      const bool opens = ext == QStringLiteral("rsj") || ext == QStringLiteral("cuj") || ext == QStringLiteral("vfj");
      // The running instance has another current directory: the name goes
      // over as an absolute one.
      const TInstanceMessage message{opens ? TInstanceRequest::Open : TInstanceRequest::Panel,
                                     file.absoluteFilePath()};
      QString error;
      if (!SendToInstance(socketPath, message, HandOverTimeoutMs, &error))
        Say(_("The task could not be handed to the running Tarnwick: %1").arg(error));
    }
  }
  if (start.Flags.IsEmpty())
    SendToInstance(socketPath, TInstanceMessage{TInstanceRequest::Show, QString()}, HandOverTimeoutMs);
  return 0;
}

bool ReadPassword(TCmdLineState& cmd)
{
  if (cmd.PwdSource == TPwdSource::CommandLine) {
    Say(_("A password on the command line is not used: give it as /user:name:@file or, on standard input, "
          "as /user:name:-"));
    return true;
  }
  QFile input;
  if (!input.open(stdin, QIODevice::ReadOnly))
    return false;
  QString error;
  if (!ReadCmdPassword(cmd, input, error)) {
    Say(error);
    return false;
  }
  return true;
}

// Windows only for a start that is not a batch job and has a display; a
// batch job must run where no display can be reached.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv)
{
  QStringList raw;
  for (int i = 1; i < argc; ++i)
    raw << QString::fromLocal8Bit(argv[i]);
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (display && !ReadStartOptions(raw, QString()).Flags.Contains(TStartFlag::sfBatch))
    return std::make_unique<QApplication>(argc, argv);
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

int RunMainProgram(int argc, char** argv, const TMainWindowRunner& mainWindow)
{
  const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
  InitBuConsts();
  QString title, date;
  InitProgramInfo(QStringLiteral("Tarnwick"), QStringLiteral(TN_VERSION), GetCopyrightLine(), 3, title, date);
  const QStringList args = ProgramArguments();
  const TSettingsLocation location = GetSettingsLocation(QStringList(), QString());
  const QString settingsFolder = location.IniFolder;

  QStringList missing;
  const QStringList expanded = ExpandResponseFiles(args, settingsFolder, &missing);
  InitTranslation(settingsFolder, QStringLiteral("Tarnwick.cfg"), {RtlDomain, UnitsDomain}, expanded);
  InitDateTimeFormats();

  const TStartOptions start = ReadStartOptions(args, settingsFolder);
  if (start.Flags.Contains(TStartFlag::sfElevate) && !IsProcessElevated()) {
    const int code = RestartElevated(start.Arguments);
    if (code >= 0)
      return code;
  }

  TInstanceServer instance;
  if (!RunsBesideOtherInstances(start.Flags)) {
    QString error;
    const QString socketPath = InstanceSocketPath(&error);
    if (socketPath.isEmpty())
      Say(_("No single-instance channel: %1").arg(error));
    else if (!instance.Listen(socketPath, &error)) {
      if (error.isEmpty())
        return HandOver(socketPath, start);
      Say(_("No single-instance channel: %1").arg(error));
    }
  }

  CatchInterrupts();
  TCmdLineState cmd;
  ReadCommandLine(cmd, args, settingsFolder);
  for (const QString& name : cmd.MissingResponseFiles)
    Say(FileNotFoundText(name));
  ReadPassword(cmd);
  StartApp = cmd.StartingApp;
  try {
    const TMainSettings settings = LoadMainSettings(cmd, settingsFolder, location.IniLoc);
    if (WindowsAvailable())
      ApplyWindowStyle(cmd.UseDarkMode);
    TJobEnvironment env = ProgramJobEnvironment(settings);
    // An instance that waits for automatic backups opens its window when a
    // second start asks for it.
    auto showRequested = std::make_shared<bool>(false);
    QObject::connect(&instance, &TInstanceServer::MessageReceived, [showRequested] { *showRequested = true; });
    env.ShowRequested = [showRequested] { return *showRequested; };
    if (WindowsAvailable() && mainWindow) {
      TInstanceServer* channel = instance.IsListening() ? &instance : nullptr;
      env.RunMainWindow = [&mainWindow, &settings, &env, channel](TCmdLineState& state) {
        return mainWindow(state, settings, env, channel);
      };
    }
    return RunStartJob(cmd, settings, env);
  } catch (const Exception& e) {
    Say(e.Message());
    return 5;
  }
}
