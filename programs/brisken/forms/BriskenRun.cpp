/*
 * Turns the process arguments into one of two runs and returns the exit code. The settings files
 * are located first; without Force a TMainForm is shown until it closes, otherwise the same
 * settings go into a TBatchInput and RunBatch works through them with TBatchConsole as its
 * observer. Both ways read the settings with the key from StoredPasswordKey, and an exception
 * thrown there ends either of them with BatchErrors. The display flag is worked out before the
 * companion start, which needs it.
 */
#include "programs/brisken/forms/BriskenRun.h"

#include "foundation/InitProg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Translation.h"
#include "platform/InterruptSignals.h"
#include "programs/brisken/BatchStart.h"
#include "programs/brisken/forms/StarterMain.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/CompanionStart.h"
#include "scheduling/TaskScheduler.h"
#include "transfer/Crypt.h"
#include "ui/SelectDialog.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace brisken {

namespace {

void PrintLine(const QString& text)
{
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Errors go to standard error, never into a box nobody may watch; the
// end-action question is shown only where there is a display.
class TBatchConsole : public TBatchObserver {
public:
  explicit TBatchConsole(bool windows) : FWindows(windows) {}

  bool AskEndAction(const QString& groups, TEndChoice& choice, bool& terminate) override
  {
    if (!FWindows) {
      // Returning true without touching choice or terminate lets the caller's values stand.
      PrintLine(_("brisken: no display to ask for the end action; the backups run without a change"));
      return true;
    }
    const TButtonArray buttons{_("Only backup"),      _("Backup + Standby"), _("Backup + Hibernate"),
                               _("Backup + Logoff"),  _("Backup + Restart"), _("Backup + Shutdown")};
    const int r = ChooseButton(QStringLiteral("Tarnwick"),
                               _("Start configurated backups as different user:") + u'\n' + groups,
                               TMsgDlgType::mtConfirmation, true, buttons,
                               _("Terminate all running programs before starting backups"), 200, -1);
    // The low byte of r is the button index and SelectOptionFlag carries the check box, so index 2
    // with the flag set gives TEndChoice(2), the Hibernate entry, and terminate true. The button
    // order must therefore follow TEndChoice. A negative r or an index past the last button
    // returns false with both outputs unchanged.
    if (r < 0 || (r & 0xFF) >= buttons.size())
      return false;
    choice = TEndChoice(r & 0xFF);
    terminate = (r & SelectOptionFlag) != 0;
    return true;
  }
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    PrintLine(QStringLiteral("brisken: ") + question.Text);
    return TJobObserver::Ask(question, button);
  }

private:
  bool FWindows;
};

QString SettingsFolder(const QString& appDataDir)
{
  const QString folder = AddPathDelimiter(GetIniPath(appDataDir));
  // mkpath also succeeds for a folder that exists already, so appDataDir is used only when the
  // folder cannot be made.
  return QDir().mkpath(folder) ? folder : appDataDir;
}

TReadDefaults ReadDefaults(const TBriskenOptions& options)
{
  TReadDefaults defaults;
  // The last task is read only when the command line names no groups.
  defaults.ReadLastTask = options.ConfigList.isEmpty();
  defaults.SubjectDefault = _("Brisken error report");
  return defaults;
}

// An interactive start: the window until it is closed.
int RunWindow(const TBriskenOptions& options, const TSettingsFiles& files, const QString& tnPath,
              const QString& documents, bool display)
{
  if (!display) {
    PrintLine(_("brisken: no display (DISPLAY, WAYLAND_DISPLAY) for the window; run groups with: brisken <group> /force"));
    return 2;
  }
  ApplySuiteStyle(options.UseDarkMode, CfgFileName());
  // A missing main program is reported but does not stop the window.
  if (tnPath.isEmpty())
    ErrorMessage(SafeFormat(_("\"%s\" not found on this system!"), {QStringLiteral("tarnwick")}));
  TStarterSetup setup;
  setup.Files = files;
  setup.JobDir = AddPathDelimiter(documents) + QStringLiteral("Tarnwick/");
  setup.Run = CurrentRunContext(tnPath, files.IniPath);
  try {
    setup.Key = StoredPasswordKey(CfgFileName());
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
    return BatchErrors;
  }
  // Declared before the form, so that it is destroyed after it: setup passes on only a raw
  // pointer.
  std::unique_ptr<TTaskScheduler> scheduler;
  setup.SchedulerStatus = ConnectTaskScheduler(scheduler);
  setup.Scheduler = scheduler.get();
  TBriskenSettings settings = LoadBriskenSettings(files.IniName, ReadDefaults(options), setup.Key);
  if (!options.LastTask.isEmpty())
    settings.LastTask = options.LastTask;
  TMainForm form(setup, std::move(settings));
  return RunMainWindow(form);
}

}  // namespace

int RunBrisken(int argc, char** argv)
{
  CatchInterrupts();
  const QStringList args = ProgramArguments(argc, argv);
  const TBriskenOptions options = ReadBriskenCommandLine(args);
  // The window, or the end-action question of a batch start, on a display.
  const bool windows = (!options.Force || options.ActPrompt) && DisplayAvailable();
  const TCompanionStart start = StartCompanionProgram(argc, argv, QStringLiteral("Brisken"), windows);
  const QString& appDataDir = start.AppDataDir;
  const QString& documents = start.Documents;

  const TSettingsFiles files =
      LocateSettings(ExpandPathPlaceholders(options.IniPath), appDataDir, SettingsFolder(appDataDir));
  // Older settings are brought over only for the default location, not for a path given on the
  // command line. The copy is tried only if MigrateIniFile returns false.
  if (options.IniPath.isEmpty() && !MigrateIniFile(files.IniName))
    CopyFromPreviousVersion(GetAppDataDir(), files.IniName);
  const QString tnPath = GetMainProgramPath();
  if (!options.Force)
    return RunWindow(options, files, tnPath, documents, windows);

  TBatchInput input;
  input.Options = options;
  input.Context = CurrentRunContext(tnPath, files.IniPath);
  input.LogName = files.LogName;
  input.SmtpLogName = files.Folder + QStringLiteral("TnSmtp.log");
  TBatchConsole console(windows);
  try {
    QString error;
    // A text in error is printed and the batch still runs with the settings returned; only an
    // exception ends it here.
    input.Settings = LoadBriskenSettings(files.IniName, ReadDefaults(options), StoredPasswordKey(CfgFileName()), &error);
    if (!error.isEmpty())
      PrintLine(QStringLiteral("brisken: ") + error);
  } catch (const Exception& e) {
    console.ShowError(e.Message());
    return BatchErrors;
  }
  const TBatchOutcome out = RunBatch(input, console);
  for (const QString& line : out.Log)
    PrintLine(line);
  return out.ExitCode;
}

}  // namespace brisken
