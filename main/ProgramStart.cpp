#include "main/ProgramStart.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "foundation/SystemUtils.h"
#include "main/CommandLine.h"
#include "main/CommandLineJobs.h"
#include "main/InstanceChannel.h"
#include "main/CommandLineUsage.h"
#include "main/ProgramSettings.h"
#include "main/SecondStart.h"
#include "main/StartFlags.h"
#include "main/SlotWait.h"
#include "main/WindowedRun.h"
#include "platform/InterruptSignals.h"
#include "platform/ProcessLimits.h"
#include "ui/ShowMessageDlg.h"
#include "ui/SystemTray.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <memory>

namespace {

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

// The first task file as the running instance would find it; a slot
// selector is no file.
QString FirstTaskFile(const TCmdLineState& cmd, const TMainSettings& settings)
{
  const QString first = cmd.TaskList().value(0);
  return first.isEmpty() || first.startsWith(u'#') ? QString() : ResolveTaskFile(first, settings.TaskFolder);
}

// A second interactive start; -1 when this start runs its task itself
// ("Start backup"), else its exit code.
int HandOver(const QString& socketPath, const TStartOptions& start, const TCmdLineState& cmd,
             const TMainSettings& settings, const TStartDialogRunner& startDialog)
{
  const bool windows = WindowsAvailable();
  TStartChooser choose;
  if (windows && startDialog)
    choose = [&startDialog, &settings](const QString& taskFile) {
      // The question is this start's own window: without the windowed
      // boxes it would be cancelled unseen.
      UseWindowMessages(true);
      const TStartChoice choice = startDialog(taskFile, settings);
      UseWindowMessages(false);
      return choice;
    };
  const TSecondStart second = HandOverToInstance(socketPath, FirstTaskFile(cmd, settings), start.Flags.IsEmpty(), choose);
  if (!second.Note.isEmpty())
    Say(second.Note);
  if (!second.Error.isEmpty()) {
    Say(second.Error);
    // Started from a file manager, nobody reads standard error.
    if (windows) {
      UseWindowMessages(true);
      ErrorMessage(second.Error);
      UseWindowMessages(false);
    }
  }
  return second.RunHere ? -1 : second.ExitCode;
}

// Until a main window takes them over: a request to show the window ends
// the wait for later slots, and a task handed over waits for the window,
// which opens once the job of this start has ended (a later task replaces
// an earlier one).
std::shared_ptr<bool> ServeInstanceRequests(TInstanceServer& instance, TJobEnvironment& env)
{
  auto showRequested = std::make_shared<bool>(false);
  auto pending = std::make_shared<TInstanceMessage>();
  instance.SetHandler([showRequested, pending](const TInstanceMessage& message) {
    *showRequested = true;
    if (message.Request != TInstanceRequest::Show)
      *pending = message;
    return TInstanceReply();
  });
  env.ShowRequested = [showRequested] { return *showRequested; };
  env.PendingHandOver = pending;
  return showRequested;
}

// The icon of a start at logon, on an object of its own that goes with the
// job's environment; a click on it asks for the main window, as a second
// start does.
void ProvideStartTray(TJobEnvironment& env, const TMainSettings& settings, const TTrayIconPainter& paint,
                      const std::shared_ptr<bool>& showRequested)
{
  constexpr int StartTrayId = 1;
  auto owner = std::make_shared<QObject>();
  const int style = ReadIniInteger(settings.ReadName, QStringLiteral("Config"), QStringLiteral("OldIcon"), 0);
  env.TrayNotice = [owner, paint, style, showRequested](const QString& text) {
    const QString title = QStringLiteral("Tarnwick");
    if (TrayIconOf(owner.get(), StartTrayId)) {
      ShowTrayBalloon(owner.get(), StartTrayId, title, text, false);
      return;
    }
    AddTrayIcon(owner.get(), StartTrayId,
                [showRequested](QSystemTrayIcon::ActivationReason reason) {
                  if (reason == QSystemTrayIcon::Trigger)
                    *showRequested = true;
                },
                paint(style), title, text, GetProgramTitle(3), false);
  };
  env.TrayRemove = [owner] { DeleteTrayIcon(owner.get(), StartTrayId); };
  env.Pause = [](int seconds, std::function<void()> done) {
    AfterSeconds(seconds, [done = std::move(done)](bool) { done(); });
  };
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
// batch job must run where no display can be reached, and the usage and
// the version are printed wherever the program runs. The file manager's
// one-click backup asks on the desktop for a default task it lacks.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv)
{
  QStringList raw;
  for (int i = 1; i < argc; ++i)
    raw << QString::fromLocal8Bit(argv[i]);
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  const TStartOptions start = ReadStartOptions(raw, QString());
  if (display && InfoRequestOf(raw) == TInfoRequest::None &&
      (!start.Flags.Contains(TStartFlag::sfBatch) || start.OneClick || start.ShowProgress))
    return std::make_unique<QApplication>(argc, argv);
  return std::make_unique<QCoreApplication>(argc, argv);
}

// The usage or the version, when the command line asks for it.
bool PrintInfo(TInfoRequest request)
{
  if (request == TInfoRequest::None)
    return false;
  const QString text = request == TInfoRequest::Usage ? UsageText() : VersionText();
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
  return true;
}

// A start that nobody watches: a job of the command line, or any start
// without a display.
bool IsUnattendedStart(const TCmdLineState& cmd)
{
  return ChooseStartJob(cmd) != TStartJob::Interactive || !WindowsAvailable();
}

}  // namespace

int RunMainProgram(int argc, char** argv, const TMainWindowRunner& mainWindow, const TStartDialogRunner& startDialog,
                   const TTrayIconPainter& trayIcon)
{
  RaiseOpenFileLimit();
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
  if (PrintInfo(InfoRequestOf(expanded)))
    return 0;

  const TStartOptions start = ReadStartOptions(args, settingsFolder);
  if (start.Flags.Contains(TStartFlag::sfElevate) && !IsProcessElevated()) {
    const int code = RestartElevated(start.Arguments);
    if (code >= 0)
      return code;
  }

  TCmdLineState cmd;
  ReadCommandLine(cmd, args, settingsFolder);
  for (const QString& name : cmd.MissingResponseFiles)
    Say(FileNotFoundText(name));
  for (const QString& problem : cmd.Problems)
    Say(problem);
  // Nobody could correct a guess: the start does nothing.
  if (!cmd.Problems.isEmpty() && IsUnattendedStart(cmd)) {
    Say(GetResultCodeText(6));
    return 6;
  }
  try {
    const TMainSettings settings = LoadMainSettings(cmd, settingsFolder, location.IniLoc);
    // A task without a display runs as a job does, beside any instance.
    const bool beside = RunsBesideOtherInstances(start.Flags) || (!WindowsAvailable() && !cmd.CmdTasks.isEmpty());
    TInstanceServer instance;
    if (!beside) {
      QString error;
      const QString socketPath = InstanceSocketPath(&error);
      if (socketPath.isEmpty())
        Say(_("No single-instance channel: %1").arg(error));
      else if (!instance.Listen(socketPath, &error)) {
        if (!error.isEmpty())
          Say(_("No single-instance channel: %1").arg(error));
        else if (const int code = HandOver(socketPath, start, cmd, settings, startDialog); code >= 0)
          return code;
      }
    }

    CatchInterrupts();
    ReadPassword(cmd);
    StartApp = cmd.StartingApp;
    if (WindowsAvailable())
      ApplyWindowStyle(cmd.UseDarkMode);
    TJobEnvironment env = ProgramJobEnvironment(settings);
    const std::shared_ptr<bool> showRequested = ServeInstanceRequests(instance, env);
    if (WindowsAvailable() && trayIcon)
      ProvideStartTray(env, settings, trayIcon, showRequested);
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
