/*
 * Gathers options, settings file and password key into one TQuillonSetup, then moves it either
 * into the main window or into an engine whose prompts answer themselves. The interrupt handling
 * is installed before anything else, and the window path checks it again before entering the event
 * loop. Exit code 2 stands for a missing display and ExitQuillonError for an unreadable key or a
 * failed start; otherwise the event loop or the engine supplies the code.
 */
#include "programs/quillon/forms/QuillonRun.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/InterruptSignals.h"
#include "programs/common/ProgramHelpers.h"
#include "programs/common/forms/CompanionStart.h"
#include "programs/quillon/QuillonEngine.h"
#include "programs/quillon/forms/QuillonMain.h"
#include "scheduling/TaskScheduler.h"
#include "transfer/Crypt.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace quillon {

namespace {

void PrintLine(const QString& text)
{
  std::fprintf(stderr, "quillon: %s\n", text.toLocal8Bit().constData());
}

// An unattended run asks nothing: errors go to standard error.
class TConsolePrompts : public TQuillonPrompts {
public:
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    // A question is no; messages are printed.
    button = TModalResult::mrNo;
    // Other kinds of question are answered with no and leave no output.
    if (question.Type == TMsgDialogType::mdtError || question.Type == TMsgDialogType::mdtInformation)
      PrintLine(question.Text);
    return TJobAnswer::Nobody;
  }
  QString ChooseDirectory(const QString&, const QString&) override { return QString(); }
  // With nobody to choose, the directory is empty and the index -1.
  int Select(const QString&, const QString&, const QStringList&, int, const QString&, bool&) override { return -1; }
};

int RunWindow(TQuillonSetup setup, const TQuillonOptions& options)
{
  ApplySuiteStyle(options.UseDarkMode, CfgFileName());
  // Declared before the form, which gets the bare pointer: destruction runs in reverse, so the
  // scheduler outlives the form.
  std::unique_ptr<TTaskScheduler> scheduler;
  const qint32 status = ConnectTaskScheduler(scheduler);
  TMainForm form(std::move(setup), options, scheduler.get(), status);
  // The form lives on this stack, so both ways out below clear the registration before it is
  // destroyed.
  SetMainForm(&form);
  EndOnInterrupt(form);
  // A start that restores a lost profile ends from the event loop.
  bool failed = false;
  const auto ended = [&failed](bool ok) {
    if (!ok) {
      failed = true;
      QCoreApplication::exit(ExitQuillonError);
    }
  };
  if (!form.Start(ended)) {
    SetMainForm(nullptr);
    return ExitQuillonError;
  }
  // Interrupted while the start still showed a message: no loop to end yet.
  const int code = InterruptRequested() ? 0 : QApplication::exec();
  SetMainForm(nullptr);
  UseWindowMessages(false);
  // The flag wins over the loop's own code, so a failed start is reported whatever ended the loop.
  return failed ? ExitQuillonError : code;
}

}  // namespace

int RunQuillon(int argc, char** argv)
{
  CatchInterrupts();
  const QStringList args = ProgramArguments(argc, argv);
  const TQuillonOptions options = ReadQuillonCommandLine(args);
  // "/force" short-circuits the test, so an unattended run does not look for a display.
  const bool windows = !options.Force && DisplayAvailable();
  const TCompanionStart start = StartCompanionProgram(argc, argv, QStringLiteral("Quillon"), windows);
  const QString& appDataDir = start.AppDataDir;
  const QString& documents = start.Documents;
  if (!options.Force && !windows) {
    PrintLine(_("no display (DISPLAY, WAYLAND_DISPLAY) for the window; back up a profile with: quillon <profile> /force"));
    return 2;
  }

  const QString iniDir = GetProgramSettingsFolder(appDataDir);
  TQuillonSetup setup = MakeSetup(options, iniDir, documents, QDir::homePath(), GetMainProgramPath());
  setup.Version = QStringLiteral(TN_VERSION);
  // A settings file named by option is used as it is. Otherwise migration is tried first, and the
  // previous version's file is copied only when that returns false.
  if (options.IniOption.isEmpty() && !MigrateIniFile(setup.IniName))
    CopyFromPreviousVersion(GetAppDataDir(), setup.IniName);
  try {
    setup.Key = StoredPasswordKey(CfgFileName());
  } catch (const Exception& e) {
    PrintLine(e.Message());
    return ExitQuillonError;
  }
  if (!options.Force)
    return RunWindow(std::move(setup), options);

  TConsolePrompts console;
  TQuillon q(std::move(setup), options, console);
  q.ReadProfiles();
  q.LoadSettings();
  // Taken before RunForce, so that the decision below rests on the profiles as loaded.
  const bool known = q.Profiles.IsInList(q.MailProfile);
  const int code = q.RunForce();
  // A profile that is not there ends the run without its end action.
  QString error;
  // With known false and ProfFound true the end action is left out; with both false it still runs.
  // Its failure is printed but does not change the exit code.
  if ((known || !q.ProfFound) && !PerformEndAction(options.LogOffMode, options.SuspendMode, error))
    PrintLine(error);
  return code;
}

}  // namespace quillon
