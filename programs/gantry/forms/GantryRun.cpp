/*
 * Builds one setup and one device manager from the process arguments and the settings, then takes
 * one of two paths depending on whether a display is available. Without a display the manager is
 * only lent to RunTaskUnattended, and the lines its observer gathers are saved as the log
 * afterwards. With one, the manager's ownership passes to the window, which later supplies the
 * result of its own unattended run. The task folder has to be settled before the command line is
 * read, because the reader takes it as an argument.
 */
#include "programs/gantry/forms/GantryRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/InterruptSignals.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/CompanionStart.h"
#include "programs/gantry/DeviceRun.h"
#include "programs/gantry/forms/DeviceMain.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace gantry {

namespace {

void PrintLine(const QString& text)
{
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Prints each line as it arrives and also keeps it, because the log file is written from Lines
// only once the run is over. The indent is ignored.
class TConsoleLog : public TDeviceRunObserver {
public:
  void LogLine(const QString& line, int) override
  {
    Lines << line;
    PrintLine(line);
  }
  QStringList Lines;
};

// The task folder: "JobDir" of the main program's settings when it names a
// folder, else the documents folder's "Tarnwick/".
QString TaskFolder(const QString& settingsFolder, const QString& documents)
{
  QString dir = AddPathDelimiter(documents) + QStringLiteral("Tarnwick/");
  const QString mainIni = MainProgramIniName(settingsFolder);
  if (QFileInfo::exists(mainIni)) {
    const QString job = ReadIniString(mainIni, QStringLiteral("Config"), QStringLiteral("JobDir"), QString());
    // A "JobDir" that is empty or names no existing folder leaves the default: documents
    // "/home/u/Docs" give "/home/u/Docs/Tarnwick/".
    if (!job.isEmpty() && QFileInfo(job).isDir())
      dir = AddPathDelimiter(job);
  }
  // absolutePath drops the trailing slash, so it is put back; TaskDir must end in "/".
  return AddPathDelimiter(QDir(dir).absolutePath());
}

// Joins the MTP devices with the folder devices of the settings. When the settings cannot be read
// the folder list stays empty, and the MTP source still works.
std::unique_ptr<TPortableDeviceManager> MakeManager(const QString& iniName)
{
  auto sources = std::make_unique<TDeviceSources>();
  sources->Add(CreateMtpDeviceSource());
  QList<TFolderDevice> folders;
  try {
    folders = ReadGantrySettings(TMemIniFile(iniName)).FolderDevices;
  } catch (const Exception&) {
  }
  sources->Add(std::make_unique<TFolderDeviceSource>(folders));
  return std::make_unique<TPortableDeviceManager>(std::move(sources));
}

}  // namespace

int RunGantry(int argc, char** argv)
{
  CatchInterrupts();
  const QStringList args = ProgramArguments(argc, argv);
  const bool display = DisplayAvailable();
  const TCompanionStart start = StartCompanionProgram(argc, argv, QStringLiteral("Gantry"), display);
  const QString& appDataDir = start.AppDataDir;
  const QString& documents = start.Documents;

  TGantrySetup setup;
  setup.Version = QStringLiteral(TN_VERSION);
  setup.SettingsFolder = GetProgramSettingsFolder(appDataDir);
  setup.IniName = setup.SettingsFolder + QStringLiteral("Gantry.ini");
  setup.TaskDir = TaskFolder(setup.SettingsFolder, documents);
  setup.DesktopDir = GetDesktopFolder();
  // applicationFilePath needs an application object to exist, so this cannot move to the top of
  // the function.
  setup.ProgramFile = QCoreApplication::applicationFilePath();
  setup.TnPath = GetMainProgramPath();
  setup.Options = ReadGantryCommandLine(args, setup.TaskDir);
  std::unique_ptr<TPortableDeviceManager> manager = MakeManager(setup.IniName);

  if (!display) {
    // Both a task and "force" are required here; a task name alone is not copied without a window.
    if (!setup.Options.ForceTask || setup.Options.TaskName.isEmpty()) {
      PrintLine(_("gantry: no display (DISPLAY, WAYLAND_DISPLAY) for the window; copy a task with: gantry <task> /force"));
      return ExitNotReady;
    }
    TConsoleLog log;
    TUnattendedRun run;
    run.TaskName = setup.Options.TaskName;
    run.Header = QStringLiteral("Gantry (") + setup.Version + u')';
    // With unreadable settings the run goes ahead on the Config that TUnattendedRun starts with.
    try {
      run.Config = ReadGantrySettings(TMemIniFile(setup.IniName)).Config;
    } catch (const Exception&) {
    }
    const int code = RunTaskUnattended(*manager, run, log);
    try {
      SaveLogLines(TaskLogName(setup.SettingsFolder, run.TaskName), log.Lines);
    } catch (const Exception& e) {
      PrintLine(QStringLiteral("gantry: ") + e.Message());
      // A log that cannot be saved turns a clean run into ExitErrors, but a worse result such as
      // ExitNotReady is kept.
      return code == ExitOk ? ExitErrors : code;
    }
    return code;
  }

  ApplySuiteStyle(setup.Options.UseDarkMode, CfgFileName());
  // The setup is copied and the manager moved, so manager is null from here on.
  TMainForm form(setup, std::move(manager));
  const int code = RunMainWindow(form);
  // A non-zero code from the window's own run wins; otherwise the copy's result counts, which is
  // ExitOk when none ran.
  return code != 0 ? code : form.RunResult();
}

}  // namespace gantry
